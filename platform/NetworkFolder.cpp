#include "platform/NetworkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace NetworkFolder {

namespace {
struct Kind {
    unsigned long magic;
    const char* name;
};
// Magic numbers of the kernel's network and cluster file systems.
constexpr Kind networkKinds[] = {
    {0xFF534D42UL, "cifs"}, {0xFE534D42UL, "smb3"},  {0x0000517BUL, "smb"},      {0x00006969UL, "nfs"},
    {0x5346414FUL, "afs"},  {0x00C36400UL, "ceph"},  {0x73757245UL, "coda"},     {0x0000564CUL, "ncp"},
    {0x01021997UL, "9p"},   {0x47504653UL, "gpfs"},  {0x0BD00BD0UL, "lustre"},   {0x7461636FUL, "ocfs2"},
};
constexpr unsigned long fuseMagic = 0x65735546UL;
// FUSE file systems that reach another machine.
const QStringList networkFuse = {QStringLiteral("sshfs"), QStringLiteral("glusterfs"), QStringLiteral("s3fs"),
                                 QStringLiteral("rclone"), QStringLiteral("davfs"), QStringLiteral("gvfsd-fuse"),
                                 QStringLiteral("smbnetfs"), QStringLiteral("curlftpfs"), QStringLiteral("moosefs"),
                                 QStringLiteral("cephfs"), QStringLiteral("gcsfuse"), QStringLiteral("juicefs")};

// The FUSE subtype ("sshfs") of the mount holding device `dev`, from mountinfo.
QString fuseSubtypeOf(dev_t dev) {
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString wanted = QStringLiteral("%1:%2").arg(major(dev)).arg(minor(dev));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3 || QString::fromUtf8(parts[2]) != wanted) continue;
        const int sep = parts.indexOf("-");
        if (sep < 0 || sep + 1 >= parts.size()) return {};
        const QString type = QString::fromUtf8(parts[sep + 1]);  // "fuse.sshfs"
        const int dot = type.indexOf(u'.');
        return dot < 0 ? type : type.mid(dot + 1);
    }
    return {};
}
}  // namespace

QString networkTypeName(unsigned long statfsType, const QString& fuseSubtype) {
    for (const Kind& k : networkKinds)
        if (k.magic == statfsType) return QString::fromLatin1(k.name);
    if (statfsType == fuseMagic) {
        for (const QString& n : networkFuse)
            if (fuseSubtype.compare(n, Qt::CaseInsensitive) == 0) return QStringLiteral("fuse.") + n;
    }
    return {};
}

QString networkTypeOf(const QString& path) {
    // The file may not exist yet (a new database): its folder decides.
    QFileInfo info(path);
    const QString probe = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    const QByteArray native = QFile::encodeName(probe);
    struct statfs fs {};
    if (statfs(native.constData(), &fs) != 0) return {};
    const auto type = static_cast<unsigned long>(static_cast<unsigned int>(fs.f_type));
    QString subtype;
    if (type == fuseMagic) {
        struct stat st {};
        if (stat(native.constData(), &st) == 0) subtype = fuseSubtypeOf(st.st_dev);
    }
    return networkTypeName(type, subtype);
}

QString refusalMessage(const QString& path, const QString& typeName) {
    return QStringLiteral(
               "A base de dados %1 está numa pasta de rede (%2), que não pode ser travada com segurança entre "
               "estações: abri-la ali corromperia os dados.\n"
               "Para várias estações, use um servidor de banco de dados (Caminho=postgresql://... no rede.ini); "
               "para uma só estação, copie a base para uma pasta deste computador.")
        .arg(QDir::toNativeSeparators(path), typeName);
}

}  // namespace NetworkFolder
