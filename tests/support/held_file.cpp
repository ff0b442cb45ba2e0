/*
 * Forks a child that opens a SafeFile replacement and reports its temporary name through one pipe,
 * then blocks on a second pipe until letGo writes a byte there. The constructor waits for that
 * name, so the child already holds its file when a test goes on.
 */
#include "held_file.h"

#include "platform/SafeFile.h"

#include <QFileInfo>
#include <sys/wait.h>
#include <unistd.h>

HeldReplacement::HeldReplacement(const QString& path) {
    int said[2], ends[2];
    if (::pipe(said) != 0) return;
    if (::pipe(ends) != 0) {
        ::close(said[0]);
        ::close(said[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(said[0]);
        ::close(ends[1]);
        SafeFile::Replacement held(path);
        const QByteArray name = QFileInfo(held.tempPath()).fileName().toUtf8() + '\n';
        (void)::write(said[1], name.constData(), std::size_t(name.size()));
        char c;
        (void)::read(ends[0], &c, 1);
        ::_exit(0);  // without finishing: its file stays behind
    }
    ::close(said[1]);
    ::close(ends[0]);
    m_said = said[0];
    m_ends = ends[1];
    // After a failed fork both descriptors are already stored, so letGo still closes them.
    if (m_pid < 0) return;
    char buf[256];
    const ssize_t n = ::read(m_said, buf, sizeof buf);
    // The child adds a newline, so n of 1 means an empty name.
    if (n > 1) m_name = QString::fromUtf8(buf, int(n) - 1);
}

bool HeldReplacement::letGo() {
    if (m_ends >= 0) {
        (void)::write(m_ends, "x", 1);
        ::close(m_ends);
        m_ends = -1;
    }
    if (m_said >= 0) {
        ::close(m_said);
        m_said = -1;
    }
    if (m_pid <= 0) return false;
    int status = 0;
    const bool waited = ::waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    return waited;
}

HeldReplacement::~HeldReplacement() { letGo(); }
