/*
 * Caps what a test can write, through a tmpfs of fixed size or a lowered file-size limit, and
 * undoes it in the destructors.
 */
#include "small_disk.h"

#include <QFile>
#include <csignal>
#include <sys/mount.h>

SmallDisk::SmallDisk(qint64 bytes) {
    if (!m_dir.isValid()) return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    // Detaching works even while a file there is still open.
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
    // The signal a process gets for such a write would end the test program.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = m_saved;
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
    // privileges.
    lim.rlim_cur = rlim_t(bytes);
    m_set = setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (m_set) setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, SIG_DFL);
}
