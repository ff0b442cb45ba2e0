#pragma once
// How the program writes files whole, keeps the working files of a run as
// its own, clears what a crashed run left behind, and reads its small
// settings files without trusting their size or kind.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <stdexcept>

namespace SafeFile {

// A failed file operation: the system's error number and a text naming it.
class Error : public std::runtime_error {
public:
    Error(int code, const QString& text);
    int code() const { return m_code; }
    const QString& text() const { return m_text; }

private:
    int m_code;
    QString m_text;
};

// A target that is there but is no regular file (a device, a pipe, a
// socket): writing "over" it would replace a system's file or feed a pipe,
// so it is refused; the text says what it is.
class NotAFile : public Error {
public:
    using Error::Error;
};

// Who may read a file written. Patient data (databases, backups, workbooks,
// documents) gets no access for others and the group as the umask allows (a
// clinic's shared folder); files that hold secrets (passwords, addresses
// with a login) only the owner's. Either way others lose any access an
// existing file gave them. Files of no one's data (a label sheet's
// settings) are made as patient data and keep an existing file's mode.
enum class Access { Shared, Private, Kept };

// The one way a file is written whole: into a temporary file of the
// target's folder, flushed to disk, given the old file's mode (less what
// `Access` takes away), renamed over the target, and the folder flushed so
// the rename itself outlives a crash. A target that is a folder or no
// regular file (NotAFile) is refused before anything is written.
// Until commit() the old file stays exactly as it was; a temporary file not
// committed is removed, and one left by a crash is removed by the next
// writer of the same name (it holds a lock while it lives, so no running
// writer loses its file). A symbolic link stays: the file it names gets the
// content.
class Replacement {
public:
    explicit Replacement(const QString& path, Access access = Access::Shared);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The temporary file, for writers that open it by name (they must write
    // into it, not replace it).
    QString tempPath() const { return m_tempPath; }
    int handle() const { return m_fd; }
    void write(const void* data, std::size_t size);
    // Whether the file must outlive a crash (a file only read back by this
    // run need not).
    void setDurable(bool durable) { m_durable = durable; }
    void commit();

private:
    QString m_folder;
    QString m_target;
    QString m_tempPath;
    int m_fd = -1;
    bool m_durable = true;
    bool m_committed = false;
    long long m_written = 0;
    long long m_started = 0;
};

// A working file of one run, ".<name>.<random>.tmp" in `folder`: new, empty,
// and held (locked) for as long as the object lives, so that another run
// working beside it keeps off it. Removed when the object goes, unless
// released (put in place under another name).
class WorkFile {
public:
    WorkFile(const QString& folder, const QString& name, Access access = Access::Shared);
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    QString path() const { return m_path; }
    int handle() const { return m_fd; }
    // The file has been renamed elsewhere: it is no longer removed.
    void release() { m_released = true; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_released = false;
};

// A working folder of one run, ".<name>.<random>.tmp" in `parent`, for a
// run that has no folder of its own to work in (a backup or restore on the
// server works in the system's temporary folder): new, open to this account
// only, and held (locked) for as long as the object lives, so that a
// clean-up of another run keeps off it. Removed with the files it holds
// when the object goes.
class WorkFolder {
public:
    WorkFolder(const QString& parent, const QString& name);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    int m_fd = -1;
};

// Removes the working folders (see WorkFolder) named one of `prefixes` that
// killed runs left in `parent`, with the files in them: only this account's
// and only those no running program holds. Never follows a symbolic link.
// Returns how many folders went.
int removeLeftoverFolders(const QString& parent, const QStringList& prefixes);

// The hidden temporary name prefix of a file name (".<name>."): what a
// Replacement or a WorkFile of that name is called, whatever its suffix.
QString tempPrefix(const QString& name);

// Removes what crashed runs left in `folder`: regular files named one of
// `prefixes` followed by a temporary file's ending (this program's or an
// earlier version's), or one of `names`, with the engine's journal of each,
// unless a running program holds them (or the folder cannot tell). Never
// follows a symbolic link. Returns how many files went.
int removeLeftovers(const QString& folder, const QStringList& prefixes, const QStringList& names = {});

// Reads a small file the program keeps its settings in. Only a regular file
// is read (a link to one is followed), never more than `limit` bytes, and
// without waiting on a device or a pipe.
enum class ReadStatus { Ok, Missing, NotAFile, TooLarge, Failed };
ReadStatus readSmallFile(const QString& path, qint64 limit, QByteArray* bytes);

}  // namespace SafeFile
