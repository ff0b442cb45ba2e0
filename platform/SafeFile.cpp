#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

Error::Error(int code, const QString& text) : std::runtime_error(text.toStdString()), m_code(code), m_text(text) {}

namespace {

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(int err, const QString& path) {
    throw Error(err, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

// Refuses what is not a regular file (a folder, a device, a pipe, a socket),
// saying what it is.
void mustBeRegular(const struct stat& st, const QString& path) {
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) fail(EISDIR, path);
    const QString what = S_ISCHR(st.st_mode)    ? QStringLiteral("um dispositivo de caracteres")
                         : S_ISBLK(st.st_mode)  ? QStringLiteral("um dispositivo de blocos")
                         : S_ISFIFO(st.st_mode) ? QStringLiteral("um pipe nomeado (FIFO)")
                         : S_ISSOCK(st.st_mode) ? QStringLiteral("um soquete")
                                                : QStringLiteral("um arquivo especial");
    throw NotAFile(EINVAL, QStringLiteral("%1 não é um arquivo comum: é %2, e não foi substituído.").arg(path, what));
}

// The lock that marks a file as held by a running program: the first byte,
// on the open file itself (not the process), so closing another handle of
// the same file elsewhere in the program does not drop it. The database
// engine locks bytes far from it, so a working database file can carry it.
enum class Lock { Taken, Held, Unsupported };
Lock lockFirstByte(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Lock::Taken;
    return errno == EAGAIN || errno == EACCES ? Lock::Held : Lock::Unsupported;
}

// The rest of a temporary file's name after its prefix: this program's
// "<8 hex digits>.tmp", or the six letters and digits earlier versions used.
bool temporarySuffix(QStringView rest) {
    auto alnum = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    if (rest.size() == 12 && rest.endsWith(u".tmp")) {
        for (QChar c : rest.first(8))
            if (!(c.isDigit() || (c >= u'a' && c <= u'f'))) return false;
        return true;
    }
    if (rest.size() != 6) return false;
    for (QChar c : rest)
        if (!alnum(c)) return false;
    return true;
}

// A new file of this call's own under prefix + random + ".tmp", held. A
// name that a clean-up is removing at the same instant is given up for
// another.
int createHeld(const QString& folder, const QString& prefix, mode_t mode, QString* path) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString name = folder + u'/' + prefix +
                             QStringLiteral("%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(nativeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            err = errno;
            if (err == EEXIST) continue;
            fail(err, name);
        }
        struct stat st {};
        // A file system without locks (some removable or shared media) still
        // takes the file; a clean-up there leaves unlocked files alone.
        if (lockFirstByte(fd, F_WRLCK) == Lock::Held || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        *path = name;
        return fd;
    }
    fail(err, folder);
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void syncFolder(const QString& folder) {
    const int dir = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

const QString kJournal = QStringLiteral("-journal");

}  // namespace

QString tempPrefix(const QString& name) { return u'.' + name + u'.'; }

Replacement::Replacement(const QString& path, Access access) {
    QFileInfo info(path);
    // Through a link: the file it names is replaced, the link stays.
    if (info.isSymLink() && info.exists()) info = QFileInfo(info.canonicalFilePath());
    m_folder = info.absolutePath();
    m_target = info.absoluteFilePath();

    struct stat old {};
    const bool replacing = ::stat(nativeName(m_target).constData(), &old) == 0;
    if (replacing) mustBeRegular(old, m_target);
    // What a writer of the same name left when it was killed.
    removeLeftovers(m_folder, {tempPrefix(info.fileName())});
    m_fd = createHeld(m_folder, tempPrefix(info.fileName()), access == Access::Private ? 0600 : 0660, &m_tempPath);
    if (replacing) {
        mode_t mode = old.st_mode & 07777;
        if (access != Access::Kept) mode &= ~mode_t(0007);
        ::fchmod(m_fd, mode);
    }
}

Replacement::~Replacement() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed) ::unlink(nativeName(m_tempPath).constData());
}

void Replacement::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(m_fd, p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(errno, m_target);
        }
        p += w, size -= std::size_t(w), m_written += w;
    }
    // The disk starts on what is written while the rest is being made, so
    // the flush at the end has less left to wait for.
    constexpr long long kWriteBehind = 8ll << 20;
    if (m_durable && m_written - m_started >= kWriteBehind) {
        ::sync_file_range(m_fd, m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
        m_started = m_written;
    }
}

void Replacement::commit() {
    // A writer that opened the file by name and put another one in its place
    // gets that one flushed, as long as it is a plain file.
    if (!sameFile(m_fd, nativeName(m_tempPath))) {
        struct stat mine {}, now {};
        const QByteArray temp = nativeName(m_tempPath);
        if (::lstat(temp.constData(), &now) != 0 || !S_ISREG(now.st_mode)) fail(EINVAL, m_target);
        const int fd = ::open(temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) fail(errno, m_target);
        if (::fstat(m_fd, &mine) == 0) ::fchmod(fd, mine.st_mode & 07777);
        ::close(m_fd);
        m_fd = fd;
    }
    // A disk that fills up may only say so when the data is forced out: the
    // old file is replaced only once the new one is really there.
    if (m_durable && ::fsync(m_fd) != 0) fail(errno, m_target);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) fail(errno, m_target);
    // A device or a pipe put under the name meanwhile stays too.
    struct stat now {};
    if (::stat(nativeName(m_target).constData(), &now) == 0) mustBeRegular(now, m_target);
    if (::rename(nativeName(m_tempPath).constData(), nativeName(m_target).constData()) != 0) fail(errno, m_target);
    m_committed = true;
    if (m_durable) syncFolder(m_folder);
}

WorkFile::WorkFile(const QString& folder, const QString& name, Access access) {
    m_fd = createHeld(QFileInfo(folder).absoluteFilePath(), tempPrefix(name), access == Access::Private ? 0600 : 0660,
                      &m_path);
}

WorkFile::~WorkFile() {
    if (!m_released) {
        const QByteArray name = nativeName(m_path);
        if (sameFile(m_fd, name)) ::unlink(name.constData());
        ::unlink((name + kJournal.toLatin1()).constData());
    }
    if (m_fd >= 0) ::close(m_fd);
}

namespace {
// The files of a working folder go, then the folder: nothing in it is
// followed (a link goes as a link), and a folder inside it (none of ours)
// keeps it there.
bool emptyAndRemove(int parentFd, const QByteArray& name, int fd) {
    if (DIR* d = ::fdopendir(::dup(fd))) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            ::unlinkat(fd, e->d_name, 0);
        }
        ::closedir(d);
    }
    return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
}
}  // namespace

WorkFolder::WorkFolder(const QString& parent, const QString& name) {
    const QString folder = QFileInfo(parent).absoluteFilePath();
    const QString prefix = tempPrefix(name);
    int err = EEXIST;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString path = folder + u'/' + prefix +
                             QStringLiteral("%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray native = nativeName(path);
        if (::mkdir(native.constData(), 0700) != 0) {
            err = errno;
            if (err == EEXIST) continue;
            fail(err, path);
        }
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // A clean-up that took the new folder for a leftover before it was
        // held has removed it: another name is taken.
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            if (fd >= 0) ::close(fd);
            continue;
        }
        m_path = path;
        m_fd = fd;
        return;
    }
    fail(err, folder);
}

WorkFolder::~WorkFolder() {
    if (m_fd < 0) return;
    const QFileInfo info(m_path);
    const int parent = ::open(nativeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        emptyAndRemove(parent, nativeName(info.fileName()), m_fd);
        ::close(parent);
    }
    ::close(m_fd);
}

int removeLeftoverFolders(const QString& parent, const QStringList& prefixes) {
    const QStringList entries =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const int parentFd = ::open(nativeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return 0;
    int removed = 0;
    for (const QString& e : entries) {
        bool ours = false;
        for (const QString& p : prefixes) ours = ours || (e.startsWith(p) && temporarySuffix(QStringView(e).mid(p.size())));
        if (!ours) continue;
        const QByteArray name = nativeName(e);
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held by a running program: its folder, not a leftover.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            emptyAndRemove(parentFd, name, fd))
            ++removed;
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}

int removeLeftovers(const QString& folder, const QStringList& prefixes, const QStringList& names) {
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    auto matches = [&](const QString& e) {
        for (const QString& p : prefixes)
            if (e.startsWith(p) && temporarySuffix(QStringView(e).mid(p.size()))) return true;
        return names.contains(e);
    };
    int removed = 0;
    QStringList journals;
    for (const QString& e : entries) {
        if (e.endsWith(kJournal)) {
            if (matches(e.chopped(kJournal.size()))) journals << e;
            continue;
        }
        if (!matches(e)) continue;
        const QByteArray path = nativeName(dir.filePath(e));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Held by a running program: its file, not a leftover.
        if (lockFirstByte(fd, F_RDLCK) == Lock::Taken && sameFile(fd, path) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    // A journal goes only with its file: one beside a file still there
    // belongs to a run that is using it.
    for (const QString& j : journals) {
        const QString main = j.chopped(kJournal.size());
        if (QFileInfo::exists(dir.filePath(main))) continue;
        const QByteArray path = nativeName(dir.filePath(j));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0) ++removed;
    }
    if (removed) syncFolder(folder);
    return removed;
}

ReadStatus readSmallFile(const QString& path, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    if (path.isEmpty()) return ReadStatus::Missing;
    // Without waiting: a pipe opened for reading would wait for a writer.
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st {};
    ReadStatus status = ReadStatus::Ok;
    if (::fstat(fd, &st) != 0) status = ReadStatus::Failed;
    else if (!S_ISREG(st.st_mode)) status = ReadStatus::NotAFile;
    else if (st.st_size > limit) status = ReadStatus::TooLarge;
    if (status == ReadStatus::Ok) {
        // One byte past the limit tells a file that grew meanwhile.
        bytes->resize(qsizetype(limit + 1));
        qsizetype done = 0;
        while (done < bytes->size()) {
            const ssize_t r = ::read(fd, bytes->data() + done, std::size_t(bytes->size() - done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                status = ReadStatus::Failed;
                break;
            }
            if (r == 0) break;
            done += r;
        }
        if (done > limit) status = ReadStatus::TooLarge;
        bytes->resize(status == ReadStatus::Ok ? done : 0);
    }
    ::close(fd);
    return status;
}

}  // namespace SafeFile
