/*
 * Runs SQL on one keyed SQLite file through the C interface and turns the engine's failures into
 * DbError. openKeyed prepares a connection, both for the engine itself and for the bare handles of
 * openHandle. prepare compiles a statement and binds its values, then select, execute or a
 * forEachRow steps it to its end; the schema number, the table test and the integrity check are
 * built on these, while ROLLBACK and VACUUM go straight to the handle. The methods share m_db,
 * closed by the destructor, and the restore flag, which holdForRestore sets and commit and
 * rollback clear.
 */
#include "platform/FileEngine.h"

#include "platform/SqlFunctions.h"
#include "platform/SqlValues.h"

#include <sqlite3.h>

#include <cerrno>

namespace {
// Finalizes the statement however the scope is left, including by a thrown DbError or a row
// callback that stops early. A statement left unfinalized could keep the file locked and the
// connection alive after sqlite3_close_v2.
struct StmtGuard {
    sqlite3_stmt* st;
    ~StmtGuard() { sqlite3_finalize(st); }
};

// Why the engine could not open a file, in the clinic's words.
QString openCause(sqlite3* db, int rc) {
    // The low byte is the primary code, so extended codes land in the same case: SQLITE_IOERR_READ
    // is 266, and 266 & 0xff is 10, SQLITE_IOERR.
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

// Returns a handle the caller must close, or throws. The order matters: the key goes in before
// anything reads the file, and the first read then proves it.
sqlite3* openKeyed(const QString& path, const QString& key, int flags) {
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    // Throws rather than returns; the return type only allows `return bail()`. It sees the latest
    // rc by reference, and reads the cause before closing because openCause asks the handle for
    // the system error. A failed open can still leave a handle to close.
    auto bail = [&]() -> sqlite3* {
        const QString cause = openCause(db, rc);
        sqlite3_close_v2(db);
        // The key never enters the text of an error.
        throw DbError(DbErrors::CannotOpen, QStringLiteral("Não foi possível abrir a base de dados %1: %2").arg(path, cause));
    };
    if (rc != SQLITE_OK) return bail();
    // The length passed on is in bytes, not characters: "ção" has 3 characters but 5 bytes in
    // UTF-8.
    const QByteArray k = key.toUtf8();
    if ((rc = sqlite3_key(db, k.constData(), static_cast<int>(k.size()))) != SQLITE_OK) return bail();
    // Set before the first read, so that a file held briefly is waited for, up to 5 seconds,
    // instead of being refused at once.
    sqlite3_busy_timeout(db, 5000);
    // A wrong key shows only when the first page is read.
    if ((rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)) != SQLITE_OK) return bail();
    // The file may sit in a shared folder: a rollback journal, never WAL.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
    // SQLite keeps functions per connection, not in the file, so each new handle needs them again.
    SqlFunctions::registerOn(db);
    return db;
}
}  // namespace

sqlite3* FileEngine::openHandle(const QString& path, const QString& key, int flags) {
    return openKeyed(path, key, flags);
}

FileEngine::~FileEngine() {
    if (m_db) sqlite3_close_v2(m_db);
}

std::unique_ptr<FileEngine> FileEngine::open(const QString& path, const QString& key) {
    // SQLite falls back to read-only when the system write-protects the file, so a successful open
    // does not prove that writes will work.
    auto engine = std::make_unique<FileEngine>(openKeyed(path, key, SQLITE_OPEN_READWRITE));
    engine->m_key = key.toUtf8();
    return engine;
}

// Busy and locked, extended forms included, get the clinic's own wording, where nothingSaved fills
// %1 or leaves it empty. Other codes use the handle's message, or the code's general text when
// there is no handle.
QString Database::FileErrorText(sqlite3* handle, int rc, bool nothingSaved) {
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return QStringLiteral("O arquivo da base de dados está ocupado por outro programa ou estação (uma gravação, "
                              "uma cópia de segurança ou uma restauração em andamento) e a espera passou do limite%1. "
                              "Tente novamente em alguns instantes.")
            .arg(nothingSaved ? QStringLiteral("; nada foi gravado") : QString());
    return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
}

void FileEngine::fail(int rc, const QString& context) {
    // A statement refused for a held file stored nothing (its transaction, if
    // any, goes back too): the receptionist reads that rather than the engine's words.
    QString text = Database::FileErrorText(m_db, rc, /*nothingSaved=*/true);
    if (!context.isEmpty()) text = context + ": " + text;
    throw DbError(rc, text);
}

// The caller owns the returned statement and finalizes it; when this throws, nothing is left to
// finalize. With names given, values must run parallel to them, since an index found in one is
// used in the other.
sqlite3_stmt* FileEngine::prepare(const char* sql, const std::vector<QVariant>& values,
                                const std::vector<const char*>* names) {
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    // This is the highest parameter index, not the number of marks: `a=:x OR b=:x` wants one
    // value, while a lone `?3` wants three.
    const int n = sqlite3_bind_parameter_count(st);
    if (n != static_cast<int>(values.size())) {
        sqlite3_finalize(st);
        throw DbError(DbErrors::ParameterNotSet,
                      QStringLiteral("A instrução espera %1 parâmetros e recebeu %2").arg(n).arg(values.size()));
    }
    for (int i = 0; i < n; ++i) {
        // Position is the default, and a numbered mark such as ?1 keeps it even when names are
        // given.
        std::size_t from = static_cast<std::size_t>(i);
        const char* sqlName = sqlite3_bind_parameter_name(st, i + 1);
        if (names && sqlName && (sqlName[0] == ':' || sqlName[0] == '@' || sqlName[0] == '$')) {
            const QString wanted = QString::fromUtf8(sqlName + 1);
            // The size stands for "not found". With names {"a","b"} and SQL using :b first,
            // parameter 1 takes values[1].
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

// Copies every row into memory before returning, so the Recordset outlives the statement. An error
// midway throws and drops the rows already read.
Recordset FileEngine::select(const char* sql, const std::vector<QVariant>& values,
                             const std::vector<const char*>* names) {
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

int FileEngine::execute(const char* sql, const std::vector<QVariant>& values,
                         const std::vector<const char*>* names) {
    StmtGuard g{prepare(sql, values, names)};
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    // Counts the latest INSERT, UPDATE or DELETE; other statements leave it as it was. After an
    // UPDATE of 3 rows, a COMMIT also returns 3.
    return sqlite3_changes(m_db);
}


// Holds one row at a time, so a large table need not fit in memory. The header comes once, even
// with no rows. The values vector is reused, so the callback must copy what it keeps; returning
// false stops without error.
void FileEngine::forEachRow(const char* sql, const std::function<void(const QStringList&)>& header,
                            const std::function<bool(const std::vector<QVariant>&)>& row) {
    StmtGuard g{prepare(sql, {}, nullptr)};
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

// The reader looks straight into the current row, so it serves only during the callback.
void FileEngine::forEachRow(const char* sql, const std::function<bool(const Database::RowReader&)>& row) {
    StmtGuard g{prepare(sql, {}, nullptr)};
    struct Columns : Database::RowReader {
        sqlite3_stmt* st = nullptr;
        // Ask this before text() or number() on the same column: SQLite leaves the type undefined
        // after a conversion.
        bool isNull(int c) const override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
        QString text(int c) const override {
            // The text is fetched before its byte count, because fetching may convert the value to
            // UTF-8. NULL gives a null QString, empty text an empty one.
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

// Takes the write lock now, so a busy file is met here and not at a write halfway through the
// transaction.
void FileEngine::begin() { execute("BEGIN IMMEDIATE", {}, nullptr); }
// COMMIT may be refused while others are still reading; the transaction then stays open for a
// retry or a rollback.
void FileEngine::commit() {
    m_heldForRestore = false;
    execute("COMMIT", {}, nullptr);
}
void FileEngine::rollback() {
    m_heldForRestore = false;
    // SQLite ends the transaction itself after some errors, such as a full disk; autocommit shows
    // that none is open and ROLLBACK is skipped.
    if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void FileEngine::holdForRestore() {
    // The file's write lock, taken at once: the others read on, and their
    // writes wait for it and past the wait are told the file is held. The
    // copy makes it the exclusive one (PageCopy.cpp).
    execute("BEGIN IMMEDIATE", {}, nullptr);
    // Reached only with the lock in hand, since execute throws when it is refused.
    m_heldForRestore = true;
}

qint64 FileEngine::lastInsertId() { return sqlite3_last_insert_rowid(m_db); }

bool FileEngine::tableExists(const char* table) {
    // Views do not count. NOCASE folds only A to Z, so accented letters must match exactly.
    return select("SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                  {QString::fromUtf8(table)}, nullptr)
               .Size() > 0;
}

int FileEngine::schemaVersion() {
    Recordset r = select("PRAGMA user_version", {}, nullptr);
    return r.Size() ? r.Row(0)[0].toInt() : 0;
}

void FileEngine::finishSchema(int version) {
    execute(QStringLiteral("PRAGMA user_version=%1").arg(version).toUtf8().constData(), {}, nullptr);
}

bool FileEngine::integrityOk() {
    try {
        // A sound file gives the single row "ok", a damaged one its problems. A DbError also
        // counts as false, so a busy file answers like a damaged one.
        Recordset r = select("PRAGMA integrity_check", {}, nullptr);
        return r.Size() == 1 && r.Row(0)[0].toString() == QLatin1String("ok");
    } catch (const DbError&) {
        return false;
    }
}

// VACUUM rewrites the whole file and is refused inside a transaction; a refusal returns false. The
// wait is put back to openKeyed's 5 seconds either way.
bool FileEngine::compact(int waitMs) {
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    sqlite3_busy_timeout(m_db, waitMs);
    const int rc = sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, 5000);
    return rc == SQLITE_OK;
}
