#include "platform/Database.h"

#include "platform/NetworkFolder.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "platform/SqlFunctions.h"
#include "platform/SqlValues.h"
#include "platform/ServerLink.h"
#include "platform/TextCompare.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <algorithm>
#include <map>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString foldText(const QString& s) { return s.toCaseFolded(); }

// ---------------------------------------------------------------- database

namespace {
struct StmtGuard {
    sqlite3_stmt* st;
    ~StmtGuard() { sqlite3_finalize(st); }
};
}  // namespace

Database::~Database() { Close(); }

bool Database::IsServerAddress(const QString& path) {
    return path.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString Database::ShownPath(const QString& path) {
    return IsServerAddress(path) ? ServerLink::displayAddress(path) : path;
}

void Database::Close() {
    m_server.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::fail(int rc, const QString& context) {
    QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) text = context + ": " + text;
    throw DbError(rc, text);
}

namespace {
// Why the engine could not open a file, in the clinic's words.
QString openCause(sqlite3* db, int rc) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        // The engine cannot tell a wrong key from a file that is no database.
        return QStringLiteral("a senha da base não confere, ou o arquivo não é uma base de dados ou está danificado");
    case SQLITE_CORRUPT: return QStringLiteral("o arquivo está danificado");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("o arquivo está bloqueado por outro programa");
    case SQLITE_PERM:
    case SQLITE_READONLY: return QStringLiteral("sem permissão para gravar no arquivo");
    case SQLITE_CANTOPEN:
        if (db && sqlite3_system_errno(db) == EACCES) return QStringLiteral("sem permissão para abrir o arquivo");
        return QStringLiteral("o arquivo não pôde ser aberto");
    case SQLITE_IOERR: return QStringLiteral("erro de leitura do disco");
    case SQLITE_NOMEM: return QStringLiteral("memória insuficiente");
    default: return QString::fromUtf8(sqlite3_errstr(rc));
    }
}

sqlite3* openKeyed(const QString& path, const QString& key, int flags) {
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    auto bail = [&]() -> sqlite3* {
        const QString cause = openCause(db, rc);
        sqlite3_close_v2(db);
        // The key never enters the text of an error.
        throw DbError(DbErrors::CannotOpen, QStringLiteral("Não foi possível abrir a base de dados %1: %2").arg(path, cause));
    };
    if (rc != SQLITE_OK) return bail();
    const QByteArray k = key.toUtf8();
    if ((rc = sqlite3_key(db, k.constData(), static_cast<int>(k.size()))) != SQLITE_OK) return bail();
    sqlite3_busy_timeout(db, 5000);
    // A wrong key shows only when the first page is read.
    if ((rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)) != SQLITE_OK) return bail();
    // The file may sit in a shared folder: a rollback journal, never WAL.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
    SqlFunctions::registerOn(db);
    return db;
}
}  // namespace

namespace {
bool networkFolderAllowed = false;

void refuseNetworkFolder(const QString& path) {
    if (networkFolderAllowed) return;
    const QString type = NetworkFolder::networkTypeOf(path);
    if (!type.isEmpty()) throw DbError(DbErrors::NetworkFolder, NetworkFolder::refusalMessage(path, type));
}
}  // namespace

void Database::SetNetworkFolderAllowed(bool allowed) { networkFolderAllowed = allowed; }

std::unique_ptr<Database> Database::Open(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        std::unique_ptr<Database> d(new Database);
        d->m_server = std::make_unique<ServerLink>(path, key);
        d->m_path = path;
        // A database this program never filled is not ours to fill.
        if (d->SchemaVersion() <= 0)
            throw DbError(DbErrors::CannotOpen, QStringLiteral("A base de dados %1 não foi criada pelo programa")
                                                    .arg(ServerLink::displayAddress(path)));
        d->applySchema(false);
        return d;
    }
    auto cannotOpen = [&path](const char* cause) {
        return DbError(DbErrors::CannotOpen,
                       QStringLiteral("Não foi possível abrir a base de dados %1: %2").arg(path, QString::fromUtf8(cause)));
    };
    // An empty file (a truncated shared file) would otherwise become a new
    // database with the default user: opening never creates.
    const QFileInfo info(path);
    if (path.isEmpty()) throw cannotOpen("nenhum arquivo foi indicado");
    if (!info.exists()) throw cannotOpen("o arquivo não existe");
    if (!info.isFile()) throw cannotOpen("não é um arquivo");
    if (info.size() == 0) throw cannotOpen("o arquivo está vazio");
    refuseNetworkFolder(path);
    std::unique_ptr<Database> d(new Database);
    d->m_db = openKeyed(path, key, SQLITE_OPEN_READWRITE);
    d->m_path = path;
    // Every file this program creates carries its schema version; a file
    // without one is not ours to fill.
    if (d->SchemaVersion() <= 0) throw cannotOpen("o arquivo não é uma base de dados deste programa");
    if (d->schemaWorkNeeded()) {
        Seams::RunWithProgress(QString(),
                               QStringLiteral("Atualizando a base de dados %1 para esta versão do programa: os índices "
                                              "são refeitos e o arquivo é verificado. Aguarde...")
                                   .arg(path),
                               [&](const Seams::ProgressReport& report) { d->upgradeFile(key, report); });
        // A connection keeps the table definitions it read before they were
        // rewritten: a new one reads them as they now stand.
        sqlite3_close_v2(d->m_db);
        d->m_db = nullptr;
        d->m_db = openKeyed(path, key, SQLITE_OPEN_READWRITE);
    }
    return d;
}

void Database::Create(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        // The server's database is made empty by its administrator; the
        // program fills it once.
        std::unique_ptr<Database> d(new Database);
        d->m_server = std::make_unique<ServerLink>(path, key);
        d->m_path = path;
        if (d->m_server->tableExists(QStringLiteral("vorlen_esquema")))
            throw DbError(DbErrors::CannotOpen,
                          QStringLiteral("A base de dados %1 já existe").arg(ServerLink::displayAddress(path)));
        d->applySchema(true);
        return;
    }
    refuseNetworkFolder(path);
    // Made here first, so that it is this call's own file (never one that
    // appeared meanwhile) and so that others get no access to patient data;
    // the journal takes the same mode.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        throw DbError(DbErrors::CannotOpen, errno == EEXIST ? QStringLiteral("O arquivo %1 já existe").arg(path)
                                                             : QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                                                   .arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
    try {
        std::unique_ptr<Database> d(new Database);
        d->m_db = openKeyed(path, key, SQLITE_OPEN_READWRITE);
        d->m_path = path;
        d->applySchema(true);
    } catch (...) {
        // A half-made file (a full disk) would later be taken for a database.
        ::unlink(name.constData());
        ::unlink((name + "-journal").constData());
        throw;
    }
}

std::unique_ptr<Database> Database::OpenAsIs(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        std::unique_ptr<Database> d(new Database);
        d->m_server = std::make_unique<ServerLink>(path, key);
        d->m_path = path;
        return d;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(DbErrors::CannotOpen, QStringLiteral("Não foi possível abrir a base de dados %1").arg(path));
    refuseNetworkFolder(path);
    std::unique_ptr<Database> d(new Database);
    d->m_db = openKeyed(path, key, SQLITE_OPEN_READWRITE);
    d->m_path = path;
    return d;
}

bool Database::Compact(int waitMs) {
    // The server frees its own space as it goes.
    if (m_server) return true;
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    sqlite3_busy_timeout(m_db, waitMs);
    const int rc = sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, 5000);
    return rc == SQLITE_OK;
}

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
bool copyPagesAsStored(sqlite3* dst, sqlite3* src) {
    if (!sqlite3_get_autocommit(dst) || !sqlite3_get_autocommit(src)) return false;
    sqlite3_file* const out = mainFile(dst);
    sqlite3_file* const in = mainFile(src);
    const char* const dstName = sqlite3_db_filename(dst, "main");
    if (!out || !in || !dstName || !*dstName) return false;

    // Everyone else waits for this lock (the busy timeout), and then sees
    // the whole copy or none of it.
    const int locked = sqlite3_exec(dst, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    auto release = [&] {
        sqlite3_exec(dst, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(src, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    if (locked != SQLITE_OK) {
        release();
        throw DbError(locked, QStringLiteral("Cópia da base: ") + QString::fromUtf8(sqlite3_errstr(locked)));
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
            release();
            throw DbError(SQLITE_BUSY, QStringLiteral("Cópia da base: o diário %1 ainda está em uso")
                                           .arg(QFile::decodeName(journal)));
        }
    }
    ::fchmod(jfd, mode);
    bool journalValid = false;  // once true, only a playback may undo the pages written
    auto fail = [&](int rc, const QString& text) {
        ::close(jfd);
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
        release();
        sqlite3_exec(dst, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        throw DbError(SQLITE_IOERR_DELETE, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(err)));
    }
    syncFolder(journal);
    sqlite3_exec(dst, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
    return true;
}
}  // namespace

void Database::SetCopyHook(void (*hook)(qint64 pages)) { copyHook = hook; }

void Database::SetCopyPump(std::function<void()> pump) { copyPump = std::move(pump); }

void Database::CopyFrom(Database& source) {
    if (m_server || source.m_server)
        throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia da base: não disponível com o servidor"));
    if (!m_db || !source.m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    if (copyPagesAsStored(m_db, source.m_db)) return;
    sqlite3_backup* b = sqlite3_backup_init(m_db, "main", source.m_db, "main");
    if (!b) fail(sqlite3_errcode(m_db), QStringLiteral("Cópia da base"));
    // One step: both files stay locked from the first page to the last, so
    // no writer can come in between.
    const int rc = sqlite3_backup_step(b, -1);
    const int end = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(rc, QStringLiteral("Cópia da base: ") + QString::fromUtf8(sqlite3_errstr(rc)));
    if (end != SQLITE_OK) fail(end, QStringLiteral("Cópia da base"));
}

void Database::SnapshotTo(const QString& path) {
    if (m_server) throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia da base: não disponível com o servidor"));
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    if (!sqlite3_get_autocommit(m_db)) throw DbError(DbErrors::NotASelect, "Cópia da base dentro de uma transação");
    // A file of this call's own: new, or the empty working file its caller
    // made and holds; others get no access, as to the database itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0)
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(errno)));
    struct stat novo {};
    if (::fstat(fd, &novo) != 0 || !S_ISREG(novo.st_mode) || novo.st_size != 0) {
        ::close(fd);
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: o arquivo %1 já existe").arg(path));
    }
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + out.errorString());
    }
    auto falha = [&](int rc, const QString& texto) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        out.close();
        QFile::remove(path);
        throw DbError(rc, QStringLiteral("Cópia da base: ") + texto);
    };
    // The read transaction's lock is taken by its first read and held until
    // the end: a writer may prepare changes but commits none meanwhile.
    Recordset tamanho;
    try {
        executeRaw("BEGIN", {});
        selectRaw("SELECT count(*) FROM sqlite_master", {});
        const Recordset paginas = selectRaw("PRAGMA page_count", {});
        const Recordset pagina = selectRaw("PRAGMA page_size", {});
        tamanho = Recordset({"n", "t"}, {{paginas.Row(0)[0], pagina.Row(0)[0]}});
    } catch (const DbError& e) {
        falha(e.number(), e.text());
    }
    sqlite3_file* arquivo = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &arquivo) != SQLITE_OK || !arquivo ||
        !arquivo->pMethods)
        falha(SQLITE_MISUSE, QStringLiteral("arquivo da base inacessível"));
    const qint64 total = tamanho.Row(0)[0].toLongLong() * tamanho.Row(0)[1].toLongLong();
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    for (qint64 pos = 0; pos < total; pos += bloco.size()) {
        const int n = static_cast<int>(qMin<qint64>(bloco.size(), total - pos));
        const int rc = arquivo->pMethods->xRead(arquivo, bloco.data(), n, pos);
        if (rc != SQLITE_OK) falha(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (out.write(bloco.constData(), n) != n) falha(SQLITE_FULL, out.errorString());
    }
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (!out.flush()) falha(SQLITE_FULL, out.errorString());
    out.close();
}

bool Database::tableExists(const char* table) {
    if (m_server) return m_server->tableExists(QString::fromUtf8(table));
    return selectRaw("SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                     {QString::fromUtf8(table)})
               .Size() > 0;
}

bool Database::schemaWorkNeeded() {
    if (SchemaVersion() != SchemaCatalog::Version) return true;
    for (const SchemaPart* part : SchemaCatalog::all())
        if (!tableExists(part->table)) return true;
    return false;
}

namespace {

// Whether the entries of an index, read in the order they are stored, stand
// in the order the engine itself keeps for the index's key columns: each
// column compared under its collation (the engine's own NOCASE or BINARY),
// equal keys by their row. An older file's index on text that holds no
// letter whose case the old order folded and the engine's does not (every
// ASCII text, and much else) already stands so and can stay. Anything this
// cannot read as plainly as that (other collations, descending columns,
// expressions, a partial index, a plan that is not the index read in its
// own order) is not plain. `entries` takes the number of entries read.
enum class IndexOrder { NotPlain, OutOfOrder, EngineOrder };
IndexOrder storedOrder(sqlite3* db, const QByteArray& index, qint64* entries = nullptr) {
    const QByteArray quoted = '"' + QByteArray(index).replace('"', "\"\"") + '"';
    auto rows = [db](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) each(st);
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    };
    QByteArray table;
    bool partial = true;
    if (!rows("SELECT tbl_name, sql FROM sqlite_master WHERE type='index' AND name=" +
                  QByteArray("'") + QByteArray(index).replace('\'', "''") + "'",
              [&](sqlite3_stmt* st) {
                  table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                  static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption);
                  partial = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).contains(where);
              }) ||
        table.isEmpty() || partial)
        return IndexOrder::NotPlain;
    enum Collation { Binary, NoCase };
    std::vector<Collation> collations;
    QByteArray columns, order;
    bool plain = true;
    rows("PRAGMA index_xinfo(" + quoted + ")", [&](sqlite3_stmt* st) {
        if (sqlite3_column_int(st, 5) != 1) return;  // the row's key, not a column of the key
        const QByteArray coll = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        const auto* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        if (sqlite3_column_int(st, 1) < 0 || !col || sqlite3_column_int(st, 3) != 0) plain = false;
        else if (coll.compare("NOCASE", Qt::CaseInsensitive) == 0) collations.push_back(NoCase);
        else if (coll.compare("BINARY", Qt::CaseInsensitive) == 0) collations.push_back(Binary);
        else plain = false;
        if (col) {
            const QByteArray quotedColumn = '"' + QByteArray(col).replace('"', "\"\"") + '"';
            columns += quotedColumn + ", ";
            order += (order.isEmpty() ? " ORDER BY " : ", ") + quotedColumn + " COLLATE " + coll;
        }
    });
    if (!plain || collations.empty()) return IndexOrder::NotPlain;
    const QByteArray select = "SELECT " + columns + "rowid FROM \"" + QByteArray(table).replace('"', "\"\"") +
                              "\" INDEXED BY " + quoted + order;
    // The index read from its first leaf to its last, nothing sorted after
    // (the order asked for is the index's own, so the engine reads it even
    // where its entries are as long as the rows).
    QList<QByteArray> plan;
    rows("EXPLAIN QUERY PLAN " + select, [&](sqlite3_stmt* st) { plan << reinterpret_cast<const char*>(sqlite3_column_text(st, 3)); });
    if (plan.size() != 1 || !plan[0].startsWith("SCAN ") || !plan[0].endsWith("USING COVERING INDEX " + index))
        return IndexOrder::NotPlain;
    struct Value {
        int type = SQLITE_NULL;
        qint64 i = 0;
        double r = 0;
        std::string bytes;  // keeps its room from row to row
    };
    const std::size_t n = collations.size();
    std::vector<Value> previous(n), current(n);
    qint64 previousRow = 0;
    bool first = true, ordered = true;
    // <0, 0 or >0 as the engine orders a before b; 2 where it cannot be told
    // here for certain (an integer and a real equal as reals).
    auto compare = [](const Value& a, const Value& b, Collation c) -> int {
        auto rank = [](int t) { return t == SQLITE_NULL ? 0 : t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 1 : t == SQLITE_TEXT ? 2 : 3; };
        if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type) ? -1 : 1;
        switch (rank(a.type)) {
        case 0:
            return 0;
        case 1:
            if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i < b.i ? -1 : a.i > b.i;
            {
                const double x = a.type == SQLITE_INTEGER ? static_cast<double>(a.i) : a.r;
                const double y = b.type == SQLITE_INTEGER ? static_cast<double>(b.i) : b.r;
                if (x != y) return x < y ? -1 : 1;
                return a.type == b.type ? 0 : 2;
            }
        default: {
            const std::size_t common = std::min(a.bytes.size(), b.bytes.size());
            int r = c == NoCase && a.type == SQLITE_TEXT
                        ? sqlite3_strnicmp(a.bytes.data(), b.bytes.data(), static_cast<int>(common))
                        : std::memcmp(a.bytes.data(), b.bytes.data(), common);
            if (r == 0 && a.bytes.size() != b.bytes.size()) r = a.bytes.size() < b.bytes.size() ? -1 : 1;
            return r < 0 ? -1 : r > 0;
        }
        }
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return IndexOrder::NotPlain;
    }
    qint64 count = 0;
    int rc = SQLITE_DONE;
    while (ordered && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (std::size_t c = 0; c < n; ++c) {
            Value& v = current[c];
            const int col = static_cast<int>(c);
            v.type = sqlite3_column_type(st, col);
            if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, col);
            else if (v.type == SQLITE_FLOAT) v.r = sqlite3_column_double(st, col);
            else if (v.type == SQLITE_TEXT) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                v.bytes.assign(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            } else if (v.type == SQLITE_BLOB) {
                const auto* b = static_cast<const char*>(sqlite3_column_blob(st, col));
                v.bytes.assign(b ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            }
        }
        const qint64 row = sqlite3_column_int64(st, static_cast<int>(n));
        if (!first) {
            int r = 0;
            for (std::size_t c = 0; c < n && r == 0; ++c) r = compare(previous[c], current[c], collations[c]);
            ordered = r < 0 || (r == 0 && previousRow < row);
        }
        first = false;
        ++count;
        std::swap(previous, current);
        previousRow = row;
    }
    sqlite3_finalize(st);
    // A page that cannot be read fails the upgrade as the rebuild would.
    if (ordered && rc != SQLITE_DONE) throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (entries) *entries = count;
    return ordered ? IndexOrder::EngineOrder : IndexOrder::OutOfOrder;
}

}  // namespace

// Files written before text had a comparison of its own name declared their
// text columns with the engine's NOCASE and built those indexes in another
// order: the columns take UNOCASE and their old indexes go, to be built anew
// in the order every tool agrees on, unless their entries already stand in
// it. Everything an older file needs is done in one transaction and checked
// before it is committed, so a failure (or a crash) leaves the file as it
// was. The check costs a quick check: every page of the file as it was, on
// a connection of its own while this one works, and every index written
// here read whole, in order and against its table. The full check would
// also compare every index with its table, which for indexes just built
// from those tables only costs time.
void Database::upgradeFile(const QString& key, const Seams::ProgressReport& report) {
    const bool oldTextOrder =
        SchemaVersion() < 2 &&
        selectRaw("SELECT 1 FROM sqlite_master WHERE type='table' AND sql LIKE '%nocase%'", {}).Size() > 0;
    // Rows of a table, near enough to weigh the steps: the largest key, read
    // at the end of the table instead of counting every row.
    auto rowsOf = [this](const QString& table) -> qint64 {
        if (!tableExists(table.toUtf8().constData())) return 0;
        const QByteArray sql = "SELECT max(rowid) FROM \"" + table.toUtf8().replace('"', "\"\"") + "\"";
        return selectRaw(sql.constData(), {}).Row(0)[0].toLongLong();
    };
    // Each index built reads its whole table: with the pages kept in memory
    // the table is read from the file (and decrypted) once, not once an index.
    // The sorts that build the indexes may use the machine's other cores.
    const qint64 cache = selectRaw("PRAGMA cache_size", {}).Row(0)[0].toLongLong();
    executeRaw("PRAGMA cache_size=-262144", {});
    executeRaw("PRAGMA threads=4", {});
    struct RestoreCache {
        Database* db;
        qint64 pages;
        ~RestoreCache() {
            if (!db->m_db) return;
            sqlite3_exec(db->m_db, QByteArray("PRAGMA cache_size=" + QByteArray::number(pages)).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db->m_db, "PRAGMA threads=0", nullptr, nullptr, nullptr);
        }
    } restoreCache{this, cache};
    // The file as it stands is checked on a connection of its own while
    // this one works: a quick check of every page, those the rebuild reads
    // and those it leaves as they are. Its read lock is taken before this
    // connection writes anything, so it sees the file as it was; this
    // connection's changes stay in its own memory until the commit, which
    // waits for the check. What the rebuild writes is checked here after.
    struct Checker {
        std::promise<void> lockedPromise;
        std::future<void> locked = lockedPromise.get_future();
        std::atomic<bool> cancel{false};
        bool started = false;  // its read lock taken
        QString problem;
        std::thread thread;
        ~Checker() {
            // On a failure here the check has nothing left to tell.
            cancel = true;
            if (thread.joinable()) thread.join();
        }
        QString result() {
            if (thread.joinable()) thread.join();
            return problem;
        }
    } checker;
    checker.thread = std::thread([this, &checker, key] {
        sqlite3* h = nullptr;
        bool signalled = false;
        try {
            h = openKeyed(m_path, key, SQLITE_OPEN_READONLY);
            char* err = nullptr;
            if (sqlite3_exec(h, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
                checker.problem = QString::fromUtf8(err ? err : "");
                sqlite3_free(err);
            } else {
                checker.started = true;
                checker.lockedPromise.set_value();
                signalled = true;
                QStringList lines;
                // The check runs whole once begun: begun only while wanted.
                const int rc = checker.cancel ? SQLITE_OK : sqlite3_exec(h, "PRAGMA quick_check", [](void* out, int, char** v, char**) {
                    *static_cast<QStringList*>(out) << QString::fromUtf8(v[0] ? v[0] : "");
                    return 0;
                }, &lines, &err);
                if (rc != SQLITE_OK) checker.problem = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
                else if (lines != QStringList{QStringLiteral("ok")}) checker.problem = lines.value(0);
                sqlite3_free(err);
            }
        } catch (const DbError& e) {
            checker.problem = e.text();
        } catch (const std::exception& e) {
            checker.problem = QString::fromLocal8Bit(e.what());
        }
        if (h) sqlite3_close_v2(h);
        if (!signalled) checker.lockedPromise.set_value();
    });
    auto refuse = [](const QString& problem) {
        throw DbError(DbErrors::CorruptFile, QStringLiteral("o arquivo não passou na verificação: %1").arg(problem));
    };
    // This connection only reads until the check holds its lock.
    bool checkerLocked = false;
    auto beforeWriting = [&] {
        if (checkerLocked) return;
        checker.locked.wait();
        checkerLocked = true;
        if (!checker.started) refuse(checker.result());
    };
    BeginTrans();
    try {
        QList<QByteArray> kept;  // older indexes that stay as they are
        if (oldTextOrder) {
            // An index this program would build as it stands (its text
            // columns named NOCASE in its own definition, so the new column
            // order does not reach it) whose entries already stand in the
            // engine's order stays: rebuilding it would write the same pages.
            // Any other index on the old order goes, to be built anew.
            // Names read from the file enter the statements only as quoted identifiers.
            static const QRegularExpression ifNotExists(QStringLiteral("^(\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+)IF\\s+NOT\\s+EXISTS\\s+"),
                                                        QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression namedNocase(QStringLiteral("\\bCOLLATE\\s+NOCASE\\b"),
                                                        QRegularExpression::CaseInsensitiveOption);
            QSet<QString> ours;
            for (const SchemaPart* part : SchemaCatalog::all())
                for (const char* sql : part->create) {
                    QString plain = QString::fromUtf8(sql);
                    if (plain.contains(ifNotExists)) ours.insert(plain.replace(ifNotExists, QStringLiteral("\\1")).trimmed());
                }
            Recordset indexes = selectRaw("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", {});
            QList<QByteArray> drop;
            for (int i = 0; i < indexes.Size(); ++i) {
                const QByteArray plainName = indexes.Row(i)[0].toString().toUtf8();
                const QByteArray name = QByteArray(plainName).replace('"', "\"\"");
                Recordset cols = selectRaw(("PRAGMA index_xinfo(\"" + name + "\")").constData(), {});
                int nocase = 0;
                for (int c = 0; c < cols.Size(); ++c)
                    if (cols.Row(c)[5].toInt() == 1 &&
                        cols.Row(c)[4].toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                        ++nocase;
                if (nocase == 0) continue;
                const QString sql = indexes.Row(i)[1].toString();
                if (ours.contains(sql.trimmed()) && sql.count(namedNocase) == nocase &&
                    storedOrder(m_db, plainName) == IndexOrder::EngineOrder) {
                    kept << plainName;
                    continue;
                }
                drop << name;
            }
            beforeWriting();
            for (const QByteArray& name : drop) executeRaw(("DROP INDEX \"" + name + "\"").constData(), {});
            const int cookie = selectRaw("PRAGMA schema_version", {}).Row(0)[0].toInt();
            executeRaw("PRAGMA writable_schema=ON", {});
            static const QRegularExpression oldName(QStringLiteral("\\bCOLLATE\\s+NOCASE\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            Recordset tables = selectRaw("SELECT name, sql FROM sqlite_master WHERE type='table' AND sql IS NOT NULL", {});
            for (int i = 0; i < tables.Size(); ++i) {
                QString sql = tables.Row(i)[1].toString();
                if (!sql.contains(oldName)) continue;
                sql.replace(oldName, QStringLiteral("COLLATE ") + QLatin1String(TextCompare::Collation));
                executeRaw("UPDATE sqlite_master SET sql=?1 WHERE type='table' AND name=?2", {sql, tables.Row(i)[0]});
            }
            executeRaw(QByteArray("PRAGMA schema_version=" + QByteArray::number(cookie + 1)).constData(), {});
            executeRaw("PRAGMA writable_schema=OFF", {});
        }
        // Each statement weighs what it reads: an index to build the rows of
        // its table, the check every row, the statistics the rows of the
        // tables whose indexes were built.
        static const QRegularExpression createIndex(
            QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+IF\\s+NOT\\s+EXISTS\\s+(\\w+)\\s+ON\\s+(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        struct Step {
            const SchemaPart* part;
            const char* sql;
            qint64 weight;
            QString index, table;  // an index this step builds
        };
        std::vector<Step> steps;
        std::map<QString, qint64> rows;
        qint64 total = 0, built = 0;
        for (const SchemaPart* part : SchemaCatalog::all())
            for (const char* sql : part->create) {
                qint64 w = 1;
                QString index, onTable;
                const QRegularExpressionMatch m = createIndex.match(QString::fromUtf8(sql));
                if (m.hasMatch() &&
                    selectRaw("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE", {m.captured(1)})
                            .Size() == 0) {
                    const QString table = m.captured(2).toLower();
                    if (!rows.count(table)) rows[table] = rowsOf(table);
                    w += rows[table];
                    built += rows[table];
                    index = m.captured(1);
                    onTable = m.captured(2);
                }
                steps.push_back({part, sql, w, index, onTable});
                total += w;
            }
        qint64 all = 0;
        for (const SchemaPart* part : SchemaCatalog::all()) {
            const QString table = QString::fromUtf8(part->table).toLower();
            if (!rows.count(table)) rows[table] = rowsOf(table);
        }
        for (const auto& r : rows) all += r.second;
        total += all + built + 1;
        qint64 done = 0;
        auto advance = [&](qint64 w) {
            done += w;
            report(static_cast<int>(1000 * done / total));
        };
        beforeWriting();
        const SchemaPart* current = nullptr;
        bool isNew = false;
        for (const Step& st : steps) {
            if (st.part != current) {
                if (current && isNew) {
                    for (const char* sql : current->seed) executeRaw(sql, {});
                    if (current->afterSeed) current->afterSeed(*this);
                }
                current = st.part;
                isNew = !tableExists(current->table);
            }
            executeRaw(st.sql, {});
            advance(st.weight);
        }
        if (current && isNew) {
            for (const char* sql : current->seed) executeRaw(sql, {});
            if (current->afterSeed) current->afterSeed(*this);
        }
        executeRaw(QStringLiteral("PRAGMA user_version=%1").arg(SchemaCatalog::Version).toUtf8().constData(), {});
        // What was written: each index built read whole through its own
        // order, every entry in the engine's order and one for each row of
        // its table. An index this cannot read plainly has the whole file
        // checked again here, as it now stands.
        bool wholeCheck = false;
        for (const Step& st : steps) {
            if (st.index.isEmpty()) continue;
            qint64 entries = 0;
            const IndexOrder order = storedOrder(m_db, st.index.toUtf8(), &entries);
            if (order == IndexOrder::NotPlain) {
                wholeCheck = true;
                continue;
            }
            const QByteArray count = "SELECT count(rowid) FROM \"" + st.table.toUtf8().replace('"', "\"\"") + "\" NOT INDEXED";
            if (order == IndexOrder::OutOfOrder || entries != selectRaw(count.constData(), {}).Row(0)[0].toLongLong())
                refuse(QStringLiteral("o índice %1 não confere com a tabela %2").arg(st.index, st.table));
        }
        if (wholeCheck) {
            Recordset check = selectRaw("PRAGMA quick_check", {});
            if (check.Size() != 1 || check.Row(0)[0].toString() != QLatin1String("ok"))
                refuse(check.Size() ? check.Row(0)[0].toString() : QString());
        }
        const QString problem = checker.result();
        if (!problem.isEmpty()) refuse(problem);
        advance(all);
        // The planner's statistics, gathered for the indexes just built or
        // taken over from the older file: those this connection has just
        // read, still in its memory; the others would be read from the file
        // for them alone.
        for (const Step& st : steps)
            if (!st.index.isEmpty()) kept << st.index.toUtf8();
        for (const QByteArray& index : kept)
            executeRaw(("ANALYZE \"" + QByteArray(index).replace('"', "\"\"") + "\"").constData(), {});
        advance(built + 1);
        CommitTrans();
    } catch (const DbError& e) {
        Rollback();
        throw DbError(DbErrors::UpgradeFailed,
                      QStringLiteral("A atualização da base de dados %1 para esta versão do programa não foi concluída "
                                     "(%2). O arquivo ficou como estava.")
                          .arg(m_path, e.text()));
    } catch (...) {
        Rollback();
        throw;
    }
}

void Database::applySchema(bool fresh) {
    const bool known = !fresh && SchemaVersion() == SchemaCatalog::Version;
    // Quick path: every table of this program is already there.
    bool missing = !known;
    if (!missing) {
        for (const SchemaPart* part : SchemaCatalog::all()) {
            if (!tableExists(part->table)) {
                missing = true;
                break;
            }
        }
    }
    if (!missing) return;
    Transaction t(*this);
    if (m_server) m_server->script(ServerLink::prelude());
    for (const SchemaPart* part : SchemaCatalog::all()) {
        const bool isNew = !tableExists(part->table);
        for (const char* sql : part->create) executeRaw(sql, {});
        if (isNew) {
            for (const char* sql : part->seed) executeRaw(sql, {});
            if (part->afterSeed) part->afterSeed(*this);
        }
    }
    if (m_server) {
        // Seed rows may give their keys; new rows are numbered after them.
        executeRaw("SELECT vorlen_sincroniza_chaves()", {});
        executeRaw("DELETE FROM vorlen_esquema", {});
        executeRaw("INSERT INTO vorlen_esquema (versao) VALUES (?)", {SchemaCatalog::Version});
    } else {
        executeRaw(QStringLiteral("PRAGMA user_version=%1").arg(SchemaCatalog::Version).toUtf8().constData(), {});
    }
    t.Commit();
}

int Database::SchemaVersion() {
    if (m_server) {
        if (!m_server->tableExists(QStringLiteral("vorlen_esquema"))) return 0;
        Recordset r = selectRaw("SELECT max(versao) FROM vorlen_esquema", {});
        return r.Size() ? r.Row(0)[0].toInt() : 0;
    }
    Recordset r = selectRaw("PRAGMA user_version", {});
    return r.Size() ? r.Row(0)[0].toInt() : 0;
}

sqlite3_stmt* Database::prepare(const char* sql, const std::vector<QVariant>& values,
                                const std::vector<const char*>* names) {
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    const int n = sqlite3_bind_parameter_count(st);
    if (n != static_cast<int>(values.size())) {
        sqlite3_finalize(st);
        throw DbError(DbErrors::ParameterNotSet,
                      QStringLiteral("A instrução espera %1 parâmetros e recebeu %2").arg(n).arg(values.size()));
    }
    for (int i = 0; i < n; ++i) {
        std::size_t from = static_cast<std::size_t>(i);
        const char* sqlName = sqlite3_bind_parameter_name(st, i + 1);
        if (names && sqlName && (sqlName[0] == ':' || sqlName[0] == '@' || sqlName[0] == '$')) {
            const QString wanted = QString::fromUtf8(sqlName + 1);
            from = names->size();
            for (std::size_t j = 0; j < names->size(); ++j)
                if (wanted.compare(QString::fromUtf8((*names)[j]), Qt::CaseInsensitive) == 0) from = j;
            if (from == names->size()) {
                sqlite3_finalize(st);
                throw DbError(DbErrors::UnknownParameter, QStringLiteral("Parâmetro %1 sem declaração").arg(wanted));
            }
        }
        rc = SqlValues::bind(st, i + 1, values[from]);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(rc);
        }
    }
    return st;
}

Recordset Database::selectRaw(const char* sql, const std::vector<QVariant>& values,
                             const std::vector<const char*>* names) {
    if (m_server) return m_server->select(sql, values, names);
    StmtGuard g{prepare(sql, values, names)};
    QStringList fields;
    const int cols = sqlite3_column_count(g.st);
    for (int i = 0; i < cols; ++i) fields << QString::fromUtf8(sqlite3_column_name(g.st, i));
    std::vector<std::vector<QVariant>> rows;
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW) {
        std::vector<QVariant> row(static_cast<std::size_t>(cols));
        for (int i = 0; i < cols; ++i) row[static_cast<std::size_t>(i)] = SqlValues::column(g.st, i);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc);
    return Recordset(fields, std::move(rows));
}

int Database::executeRaw(const char* sql, const std::vector<QVariant>& values,
                         const std::vector<const char*>* names) {
    if (m_server) return m_server->execute(sql, values, names);
    StmtGuard g{prepare(sql, values, names)};
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes(m_db);
}

QueryDef Database::QueryDefs(QStringView name) {
    const QueryEntry* e = QueryCatalog::find(name);
    if (!e) throw DbError(DbErrors::UnknownQuery, QStringLiteral("Item não encontrado nesta coleção: %1").arg(name));
    return QueryDef(this, e);
}

Recordset Database::OpenRecordset(FixedSql sql, const QVariantList& params) {
    return selectRaw(sql.text(), std::vector<QVariant>(params.begin(), params.end()));
}

int Database::Execute(FixedSql sql, const QVariantList& params) {
    return executeRaw(sql.text(), std::vector<QVariant>(params.begin(), params.end()));
}

void Database::BeginTrans() {
    if (m_server) m_server->begin();
    else executeRaw("BEGIN IMMEDIATE", {});
    m_inTransaction = true;
}
void Database::CommitTrans() {
    if (m_server) {
        // On the server a failed COMMIT ends the transaction all the same.
        m_inTransaction = false;
        m_server->commit();
        return;
    }
    executeRaw("COMMIT", {});
    m_inTransaction = false;
}
void Database::Rollback() {
    if (m_server) m_server->rollback();
    else if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
}

qint64 Database::LastInsertId() const {
    if (m_server) return m_server->lastInsertId();
    return sqlite3_last_insert_rowid(m_db);
}

void Database::ForEachRow(FixedSql sql, const std::function<void(const QStringList&)>& header,
                          const std::function<bool(const std::vector<QVariant>&)>& row) {
    if (m_server) return m_server->forEachRow(sql.text(), {}, header, row);
    StmtGuard g{prepare(sql.text(), {}, nullptr)};
    QStringList fields;
    const int cols = sqlite3_column_count(g.st);
    for (int i = 0; i < cols; ++i) fields << QString::fromUtf8(sqlite3_column_name(g.st, i));
    header(fields);
    std::vector<QVariant> values(static_cast<std::size_t>(cols));
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) values[static_cast<std::size_t>(i)] = SqlValues::column(g.st, i);
        if (!row(values)) return;
    }
    if (rc != SQLITE_DONE) fail(rc);
}

void Database::ForEachRow(FixedSql sql, const std::function<bool(const RowReader&)>& row) {
    if (m_server) {
        // The server's rows arrive as values already.
        struct Values : RowReader {
            const std::vector<QVariant>* v = nullptr;
            bool isNull(int c) const override { return (*v)[static_cast<std::size_t>(c)].isNull(); }
            QString text(int c) const override { return (*v)[static_cast<std::size_t>(c)].toString(); }
            qint64 number(int c) const override { return (*v)[static_cast<std::size_t>(c)].toLongLong(); }
        } reader;
        m_server->forEachRow(sql.text(), {}, [](const QStringList&) {}, [&](const std::vector<QVariant>& values) {
            reader.v = &values;
            return row(reader);
        });
        return;
    }
    StmtGuard g{prepare(sql.text(), {}, nullptr)};
    struct Columns : RowReader {
        sqlite3_stmt* st = nullptr;
        bool isNull(int c) const override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
        QString text(int c) const override {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, c)) : QString();
        }
        qint64 number(int c) const override { return sqlite3_column_int64(st, c); }
    } reader;
    reader.st = g.st;
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW)
        if (!row(reader)) return;
    if (rc != SQLITE_DONE) fail(rc);
}

bool Database::IntegrityOk() {
    if (m_server) {
        // The server keeps its own files sound; a command that runs is the check.
        try {
            return selectRaw("SELECT 1", {}).Size() == 1;
        } catch (const DbError&) {
            return false;
        }
    }
    try {
        Recordset r = selectRaw("PRAGMA integrity_check", {});
        return r.Size() == 1 && r.Row(0)[0].toString() == QLatin1String("ok");
    } catch (const DbError&) {
        return false;
    }
}

void Database::MarkRestore() {
    if (m_server && m_inTransaction) m_server->markRestore();
}

Transaction::Transaction(Database& db) : m_db(db) { m_db.BeginTrans(); }
Transaction::~Transaction() {
    if (!m_done) m_db.Rollback();
}
void Transaction::Commit() {
    m_db.CommitTrans();
    m_done = true;
}
