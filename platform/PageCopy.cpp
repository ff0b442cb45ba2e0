// The database file copied onto another as its pages lie on disk, writing the
// engine's own rollback journal, and the engine's online backup when the
// files are keyed apart.

#include "platform/FileEngine.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void (*copyHook)(qint64 pages) = nullptr;
std::function<void()> copyPump;

sqlite3_file* mainFile(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) return nullptr;
    return f;
}

qint64 pragmaValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

void put32(unsigned char* p, quint32 v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

bool writeAll(int fd, const unsigned char* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w, n -= std::size_t(w), at += w;
    }
    return true;
}

void syncFolder(const QByteArray& file) {
    const int dir = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The exclusive lock, from the write lock the connection's transaction
// holds: new readers are kept out at once, and those reading are waited for
// as the busy timeout waits.
int takeExclusive(sqlite3_file* f) {
    for (int waited = 0;; waited += 10) {
        const int rc = f->pMethods->xLock(f, SQLITE_LOCK_EXCLUSIVE);
        if (rc != SQLITE_BUSY || waited >= 5000) return rc;
        sqlite3_sleep(10);
    }
}

// Copies the source's pages into the destination file as they lie on disk,
// when both are keyed alike (the same salt, hence the same page key: a backup
// of this very file), without decrypting and encrypting every page twice.
// It keeps the engine's own protocol: the engine's exclusive lock on the
// destination, a rollback journal in the engine's format holding every page
// about to change, synced before the first page is written, the file synced
// before the journal goes. A crash in between leaves a hot journal that the
// next connection plays back, so the file is then as it was. Pages whose
// bytes are already equal are neither journaled nor written.
// False, with nothing changed, when the files are not keyed alike.
// `held`: the destination's connection holds the file's write lock already
// (a restore's, since its first step), and the copy goes on under it with
// no moment in between for another writer; it is kept when the files are
// not keyed alike.
bool copyPagesAsStored(sqlite3* dst, sqlite3* src, bool held) {
    if (sqlite3_get_autocommit(dst) == held || !sqlite3_get_autocommit(src)) return false;
    sqlite3_file* const out = mainFile(dst);
    sqlite3_file* const in = mainFile(src);
    const char* const dstName = sqlite3_db_filename(dst, "main");
    if (!out || !in || !dstName || !*dstName) return false;

    // Everyone else waits for this lock (the busy timeout), and then sees
    // the whole copy or none of it.
    const int locked = sqlite3_exec(dst, held ? "SELECT count(*) FROM sqlite_master"
                                              : "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master",
                                    nullptr, nullptr, nullptr);
    bool keepHold = held;
    auto release = [&] {
        if (!keepHold) sqlite3_exec(dst, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(src, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    if (locked != SQLITE_OK) {
        keepHold = false;
        release();
        throw DbError(locked, QStringLiteral("Cópia da base: ") + Database::FileErrorText(dst, locked, true));
    }
    // Connections keep the schema they read for as long as the file's schema
    // version stays: the copy must come with one above any this file has had,
    // or a connection could go on with the old tables' pages.
    const qint64 schemaNow = pragmaValue(dst, "PRAGMA schema_version");
    if (schemaNow < 0 || schemaNow >= 0x7ffffffe) {
        release();
        return false;
    }
    if (pragmaValue(src, "PRAGMA schema_version") <= schemaNow &&
        sqlite3_exec(src, QByteArray("PRAGMA schema_version=" + QByteArray::number(schemaNow + 1)).constData(),
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        release();
        return false;
    }
    if (sqlite3_exec(src, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        release();
        return false;
    }
    const qint64 pageSize = pragmaValue(dst, "PRAGMA page_size");
    const qint64 oldPages = pragmaValue(dst, "PRAGMA page_count");
    const qint64 newPages = pragmaValue(src, "PRAGMA page_count");
    sqlite3_int64 outSize = -1, inSize = -1;
    unsigned char saltOut[16], saltIn[16];
    const bool alike = pageSize >= 512 && pageSize == pragmaValue(src, "PRAGMA page_size") && oldPages > 0 &&
                       newPages > 0 && newPages < 0x7fffffff && oldPages < 0x7fffffff &&
                       out->pMethods->xFileSize(out, &outSize) == SQLITE_OK && outSize == oldPages * pageSize &&
                       in->pMethods->xFileSize(in, &inSize) == SQLITE_OK && inSize == newPages * pageSize &&
                       out->pMethods->xRead(out, saltOut, 16, 0) == SQLITE_OK &&
                       in->pMethods->xRead(in, saltIn, 16, 0) == SQLITE_OK && std::memcmp(saltOut, saltIn, 16) == 0;
    if (!alike) {
        release();
        return false;
    }
    // A restore's lock becomes the exclusive one only now: until the copy
    // the others went on reading.
    if (const int rc = held ? takeExclusive(out) : SQLITE_OK; rc != SQLITE_OK) {
        keepHold = false;
        release();
        throw DbError(rc, QStringLiteral("Cópia da base: ") + Database::FileErrorText(dst, rc, true));
    }

    const QByteArray journal = QByteArray(dstName) + "-journal";
    struct stat dbStat {};
    const mode_t mode = ::stat(dstName, &dbStat) == 0 ? (dbStat.st_mode & 0777) : 0660;
    // Taking the lock played back any hot journal, as every connection
    // does; what is left (empty, or cut short before its header made it
    // count, by a crash) holds nothing to undo and is written over. One
    // that still counts is never overwritten.
    const int jfd = ::open(journal.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (jfd < 0) {
        const int err = errno;
        keepHold = false;
        release();
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(err)));
    }
    {
        unsigned char first[12] = {};
        struct stat js {};
        const bool plain = ::fstat(jfd, &js) == 0 && S_ISREG(js.st_mode);
        const ssize_t got = plain ? ::pread(jfd, first, sizeof first, 0) : -1;
        if (!plain || got < 0 || std::any_of(first, first + got, [](unsigned char c) { return c != 0; }) ||
            ::ftruncate(jfd, 0) != 0) {
            ::close(jfd);
            keepHold = false;
            release();
            throw DbError(SQLITE_BUSY, QStringLiteral("Cópia da base: o diário %1 ainda está em uso")
                                           .arg(QFile::decodeName(journal)));
        }
    }
    ::fchmod(jfd, mode);
    bool journalValid = false;  // once true, only a playback may undo the pages written
    auto fail = [&](int rc, const QString& text) {
        ::close(jfd);
        keepHold = false;
        if (!journalValid) {
            ::unlink(journal.constData());
            release();
        } else {
            // The journal stands as the engine's own: the next reader, this
            // connection right now, plays it back.
            release();
            sqlite3_exec(dst, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        throw DbError(rc, QStringLiteral("Cópia da base: ") + text);
    };

    // The header, its first twelve bytes left zero until the records are
    // on disk, so that a half-written journal is never taken as hot.
    constexpr std::size_t sector = 4096;
    quint32 nonce = 0;
    sqlite3_randomness(sizeof nonce, &nonce);
    std::vector<unsigned char> header(sector, 0);
    put32(&header[12], nonce);
    put32(&header[16], quint32(oldPages));
    put32(&header[20], quint32(sector));
    put32(&header[24], quint32(pageSize));
    if (!writeAll(jfd, header.data(), sector, 0)) fail(SQLITE_IOERR_WRITE, QString::fromLocal8Bit(strerror(errno)));

    const qint64 chunk = qMax<qint64>(1, (1 << 20) / pageSize);
    std::vector<unsigned char> a(std::size_t(chunk * pageSize)), b(a.size());
    std::vector<unsigned char> records;
    records.reserve(std::size_t(chunk * (pageSize + 8)));
    std::vector<quint32> toWrite;
    quint32 nRec = 0;
    off_t jpos = off_t(sector);
    const qint64 span = qMax(oldPages, newPages);
    const quint32 lockPage = quint32(0x40000000 / pageSize + 1);
    for (qint64 first = 1; first <= span; first += chunk) {
        const qint64 count = qMin(chunk, span - first + 1);
        const qint64 inOld = qBound<qint64>(0, oldPages - first + 1, count);
        const qint64 inNew = qBound<qint64>(0, newPages - first + 1, count);
        const sqlite3_int64 at = (first - 1) * pageSize;
        if (inOld > 0) {
            const int rc = out->pMethods->xRead(out, a.data(), int(inOld * pageSize), at);
            if (rc != SQLITE_OK) fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        }
        if (inNew > 0) {
            const int rc = in->pMethods->xRead(in, b.data(), int(inNew * pageSize), at);
            if (rc != SQLITE_OK) fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        }
        if (copyPump) copyPump();
        records.clear();
        for (qint64 k = 0; k < count; ++k) {
            const quint32 pgno = quint32(first + k);
            const unsigned char* old = a.data() + k * pageSize;
            // The page holding the lock bytes is never read or written by the
            // engine, and a record of it would end a playback early.
            if (pgno == lockPage) continue;
            const bool differs = k >= inOld || k >= inNew || std::memcmp(old, b.data() + k * pageSize, std::size_t(pageSize)) != 0;
            if (!differs) continue;
            if (k < inNew) toWrite.push_back(pgno);
            if (k < inOld) {
                // pgno, the page as stored, the engine's sampled checksum
                quint32 sum = nonce;
                for (qint64 i = pageSize - 200; i > 0; i -= 200) sum += old[i];
                const std::size_t r = records.size();
                records.resize(r + std::size_t(pageSize) + 8);
                put32(&records[r], pgno);
                std::memcpy(&records[r + 4], old, std::size_t(pageSize));
                put32(&records[r + 4 + std::size_t(pageSize)], sum);
                ++nRec;
            }
        }
        if (!records.empty()) {
            if (!writeAll(jfd, records.data(), records.size(), jpos))
                fail(SQLITE_IOERR_WRITE, QString::fromLocal8Bit(strerror(errno)));
            jpos += off_t(records.size());
        }
    }
    if (toWrite.empty() && newPages == oldPages) {
        ::close(jfd);
        ::unlink(journal.constData());
        keepHold = false;
        release();
        return true;  // already the same bytes
    }

    // The records on disk first, then the header that makes them count.
    if (::fdatasync(jfd) != 0) fail(SQLITE_IOERR_FSYNC, QString::fromLocal8Bit(strerror(errno)));
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char head[12];
    std::memcpy(head, magic, 8);
    put32(head + 8, nRec);
    if (!writeAll(jfd, head, sizeof head, 0)) fail(SQLITE_IOERR_WRITE, QString::fromLocal8Bit(strerror(errno)));
    if (::fdatasync(jfd) != 0) fail(SQLITE_IOERR_FSYNC, QString::fromLocal8Bit(strerror(errno)));
    syncFolder(journal);
    journalValid = true;

    qint64 written = 0;
    for (std::size_t i = 0; i < toWrite.size();) {
        std::size_t j = i + 1;
        while (j < toWrite.size() && toWrite[j] == toWrite[j - 1] + 1 && qint64(j - i) < chunk) ++j;
        const sqlite3_int64 at = (qint64(toWrite[i]) - 1) * pageSize;
        const int n = int(qint64(j - i) * pageSize);
        int rc = in->pMethods->xRead(in, b.data(), n, at);
        // The engine's file layer takes at most 128 KB a write.
        for (int done = 0; rc == SQLITE_OK && done < n; done += 65536)
            rc = out->pMethods->xWrite(out, b.data() + done, qMin(65536, n - done), at + done);
        if (rc != SQLITE_OK) fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        written += qint64(j - i);
        if (copyHook) copyHook(written);
        if (copyPump) copyPump();
        i = j;
    }
    if (newPages < oldPages) {
        const int rc = out->pMethods->xTruncate(out, newPages * pageSize);
        if (rc != SQLITE_OK) fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    const int synced = out->pMethods->xSync(out, SQLITE_SYNC_NORMAL);
    if (synced != SQLITE_OK) fail(synced, QString::fromUtf8(sqlite3_errstr(synced)));
    // Deleting the journal is the commit; made durable before anyone is let in.
    ::close(jfd);
    if (::unlink(journal.constData()) != 0) {
        const int err = errno;
        keepHold = false;
        release();
        sqlite3_exec(dst, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        throw DbError(SQLITE_IOERR_DELETE, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(err)));
    }
    syncFolder(journal);
    sqlite3_exec(dst, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
    return true;
}
// Files keyed apart while a restore holds the destination's lock: the
// source is first written under the destination's key and salt (the first
// bytes of its first page) into a working file beside it, whose pages then
// go in as they are stored, with no moment in between for another writer.
// The working file starts as a copy of the destination's pages, and the
// engine's backup writes the source over it.
void copyThroughAlike(sqlite3* dst, sqlite3* src, const QByteArray& key) {
    sqlite3_file* const out = mainFile(dst);
    const char* const dstName = sqlite3_db_filename(dst, "main");
    const qint64 pageSize = pragmaValue(dst, "PRAGMA page_size");
    const qint64 pages = pragmaValue(dst, "PRAGMA page_count");
    if (!out || !dstName || !*dstName || pageSize < 512 || pages < 1)
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: arquivo de destino ilegível"));
    const QFileInfo target(QFile::decodeName(dstName));
    std::optional<SafeFile::WorkFile> work;
    try {
        work.emplace(target.absolutePath(), target.fileName());
    } catch (const SafeFile::Error& e) {
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + e.text());
    }
    // The destination's pages as stored (nobody else writes them meanwhile).
    const qint64 chunk = qMax<qint64>(1, (1 << 20) / pageSize);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(chunk * pageSize));
    for (qint64 at = 0; at < pages; at += chunk) {
        const int n = int(qMin(chunk, pages - at) * pageSize);
        if (const int rc = out->pMethods->xRead(out, buffer.data(), n, at * pageSize); rc != SQLITE_OK)
            throw DbError(rc, QStringLiteral("Cópia da base: ") + QString::fromUtf8(sqlite3_errstr(rc)));
        if (!writeAll(work->handle(), buffer.data(), std::size_t(n), off_t(at * pageSize)))
            throw DbError(SQLITE_IOERR_WRITE, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(errno)));
        if (copyPump) copyPump();
    }

    sqlite3* alike = nullptr;
    struct Close {
        sqlite3*& db;
        ~Close() { sqlite3_close_v2(db); }
    } close{alike};
    int rc = sqlite3_open_v2(QFile::encodeName(work->path()).constData(), &alike, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_key(alike, key.constData(), int(key.size()));
    // A working file nobody else opens, thrown away on any failure.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(alike, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(alike, "main", src, "main");
        if (!b) {
            rc = sqlite3_errcode(alike);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int end = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? end : rc;
        }
    }
    if (rc != SQLITE_OK)
        throw DbError(rc, QStringLiteral("Cópia da base: ") +
                              QString::fromUtf8(alike ? sqlite3_errmsg(alike) : sqlite3_errstr(rc)));
    if (!copyPagesAsStored(dst, alike, true))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: a cópia não ficou com a chave da base"));
}
}  // namespace

void Database::SetCopyHook(void (*hook)(qint64 pages)) { copyHook = hook; }

void Database::SetCopyPump(std::function<void()> pump) { copyPump = std::move(pump); }

void FileEngine::copyFrom(DatabaseEngine& source) {
    if (source.isServer())
        throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia da base: não disponível com o servidor"));
    sqlite3* const from = source.fileHandle();
    if (!m_db || !from) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    const bool held = m_heldForRestore && !sqlite3_get_autocommit(m_db);
    m_heldForRestore = false;
    if (copyPagesAsStored(m_db, from, held)) return;
    if (held) {
        try {
            copyThroughAlike(m_db, from, m_key);
        } catch (...) {
            rollback();
            throw;
        }
        return;
    }
    sqlite3_backup* b = sqlite3_backup_init(m_db, "main", from, "main");
    if (!b) fail(sqlite3_errcode(m_db), QStringLiteral("Cópia da base"));
    // One step: both files stay locked from the first page to the last, so
    // no writer can come in between.
    const int rc = sqlite3_backup_step(b, -1);
    const int end = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(rc, QStringLiteral("Cópia da base: ") + QString::fromUtf8(sqlite3_errstr(rc)));
    if (end != SQLITE_OK) fail(end, QStringLiteral("Cópia da base"));
}
