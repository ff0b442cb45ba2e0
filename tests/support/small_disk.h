#pragma once
// Full disks for the tests of what a failed write leaves behind.

#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

// A temporary folder with a tmpfs of `bytes` mounted on it, when this process
// may mount one (root); otherwise a plain temporary folder and mounted() is
// false, so the test falls back on FileSizeLimit.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// While it lives, no file of this process can grow past `bytes`: the write
// fails with "file too large", as it would on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    bool m_set = false;
};
