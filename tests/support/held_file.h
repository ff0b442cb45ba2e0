#pragma once
// Another program writing a file whole right now: a child process that holds
// the temporary file of a SafeFile replacement of `path` until it is let go,
// and then ends without finishing, as if killed, leaving that file behind.

#include <QString>
#include <sys/types.h>

class HeldReplacement {
public:
    explicit HeldReplacement(const QString& path);
    ~HeldReplacement();
    HeldReplacement(const HeldReplacement&) = delete;
    HeldReplacement& operator=(const HeldReplacement&) = delete;

    // The name (without folder) of the file the child holds; empty when the
    // child could not start or hold it.
    const QString& tempName() const { return m_name; }
    // Lets the child end and waits for it; false when it could not be waited for.
    bool letGo();

private:
    pid_t m_pid = -1;
    int m_said = -1;    // the child says the name of its file here
    int m_ends = -1;    // a byte here lets the child end
    QString m_name;
};
