/*
 * Makes pipes, character devices and links to them at a given path, and checks that a write aimed
 * there leaves them as they were. expectEachNonFileTargetUntouched() drives the rest: for each
 * kind it makes the target, records nodeState(), runs the caller's write and compares the state
 * again. The states are plain text, so a failed comparison shows what changed.
 */
#include "device_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

const std::vector<NonFileTarget>& nonFileTargets() {
    static const std::vector<NonFileTarget> all = {
        {"a pipe", TargetKind::Pipe},
        {"a character device", TargetKind::Device},
        {"a link to a character device", TargetKind::LinkToDevice},
    };
    return all;
}

bool makeNonFileTarget(TargetKind kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case TargetKind::Pipe:
        return ::mkfifo(name.constData(), 0666) == 0;
    case TargetKind::Device:
        // Making a device node needs privileges, so an ordinary user gets the link instead.
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
               ::symlink("/dev/null", name.constData()) == 0;
    case TargetKind::LinkToDevice: {
        // For out.pdf the device is out.pdf.dispositivo, and out.pdf is the link to it. Where
        // device nodes are not allowed, that device is itself a link, so the chain has two steps.
        const QString device = path + QStringLiteral(".dispositivo");
        return makeNonFileTarget(TargetKind::Device, device) &&
               ::symlink(QFile::encodeName(device).constData(), name.constData()) == 0;
    }
    }
    return false;
}

namespace {
QString describe(const QByteArray& name) {
    // With a umask of 022 a new pipe reads "mode 10644 size 0 device 0:0". A regular file put in
    // its place changes the leading type digits.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return QStringLiteral("nothing");
    QString s = QStringLiteral("mode %1 size %2 device %3:%4")
                    .arg(st.st_mode, 0, 8)
                    .arg(st.st_size)
                    .arg(major(st.st_rdev))
                    .arg(minor(st.st_rdev));
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink adds no terminating zero, so the length is passed on; a failure gives an empty
        // target.
        const ssize_t n = ::readlink(name.constData(), target, sizeof target - 1);
        s += QStringLiteral(" -> ") + QString::fromLocal8Bit(target, n < 0 ? 0 : int(n));
    }
    return s;
}
}  // namespace

QString nodeState(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QString s = describe(name);
    const QFileInfo info(path);
    // Describes what the link names, again without following it if that is a link too.
    if (info.isSymLink()) s += QStringLiteral(" (") + describe(QFile::encodeName(info.symLinkTarget())) + u')';
    return s + QStringLiteral("; /dev/null: ") + describe("/dev/null");
}

void expectEachNonFileTargetUntouched(const std::function<QString(TargetKind)>& pathOf,
                                const std::function<void(const QString&)>& write) {
    for (const NonFileTarget& s : nonFileTargets()) {
        SCOPED_TRACE(s.name);
        const QString path = pathOf(s.kind);
        // `pathOf` must give an unused path for each kind, as nothing is made over an existing
        // entry. A failure here leaves this function, so the remaining kinds are not tried.
        ASSERT_TRUE(makeNonFileTarget(s.kind, path));
        const QString before = nodeState(path);
        write(path);
        EXPECT_EQ(nodeState(path), before);
        const QFileInfo info(path);
        // Looks for temporary files such as .out.pdf.abc beside the target. Hidden is needed for
        // the leading dot, and System to list pipes and devices too. out.pdf.dispositivo has no
        // leading dot and does not match.
        EXPECT_TRUE(QDir(info.absolutePath())
                        .entryList({u'.' + info.fileName() + QStringLiteral(".*")},
                                   QDir::Files | QDir::Hidden | QDir::System)
                        .isEmpty());
    }
}

// True for either phrase, without checking that it fits the kind in use. A link to a device has no
// phrase of its own.
bool namesTargetKind(const QString& message) {
    return message.contains(QStringLiteral("não é um arquivo comum: é um dispositivo de caracteres")) ||
           message.contains(QStringLiteral("não é um arquivo comum: é um pipe nomeado (FIFO)"));
}
