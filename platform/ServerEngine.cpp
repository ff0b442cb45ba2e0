/*
 * Runs the database engine's operations on a PostgreSQL server through one owned ServerLink, which
 * translates the SQL, keeps the session and its transaction state, and throws DbError on failure.
 * The schema steps depend on order: prepareSchema creates the version table that finishSchema
 * writes and schemaVersion reads. Copying a whole base through this interface is refused.
 */
#include "platform/ServerEngine.h"

#include "platform/ServerDialect.h"
#include "platform/ServerLink.h"

// The link logs in while it is constructed, so an unreachable server or a refused login throws
// DbError here and no engine comes to exist.
ServerEngine::ServerEngine(const QString& address, const QString& password)
    : m_link(std::make_unique<ServerLink>(address, password)) {}

ServerEngine::~ServerEngine() = default;

Recordset ServerEngine::select(const char* sql, const std::vector<QVariant>& values,
                               const std::vector<const char*>* names) {
    return m_link->select(sql, values, names);
}

// Outside a transaction the link wraps a write in its own BEGIN and COMMIT, and refuses it while a
// restore runs.
int ServerEngine::execute(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names) {
    return m_link->execute(sql, values, names);
}

void ServerEngine::forEachRow(const char* sql, const std::function<void(const QStringList&)>& header,
                              const std::function<bool(const std::vector<QVariant>&)>& row) {
    m_link->forEachRow(sql, {}, header, row);
}

void ServerEngine::forEachRow(const char* sql, const std::function<bool(const Database::RowReader&)>& row) {
    // The server's rows arrive as values already.
    struct Values : Database::RowReader {
        // Points at the row being delivered, which lives only until the callback returns; a reader
        // kept longer would dangle.
        const std::vector<QVariant>* v = nullptr;
        bool isNull(int c) const override { return (*v)[static_cast<std::size_t>(c)].isNull(); }
        QString text(int c) const override { return (*v)[static_cast<std::size_t>(c)].toString(); }
        qint64 number(int c) const override { return (*v)[static_cast<std::size_t>(c)].toLongLong(); }
    } reader;
    // The link calls the header function on the first result without testing it, so an empty
    // lambda is passed, not a null function.
    m_link->forEachRow(sql, {}, [](const QStringList&) {}, [&](const std::vector<QVariant>& values) {
        reader.v = &values;
        return row(reader);
    });
}

void ServerEngine::begin() { m_link->begin(); }
void ServerEngine::commit() { m_link->commit(); }
void ServerEngine::rollback() { m_link->rollback(); }
qint64 ServerEngine::lastInsertId() { return m_link->lastInsertId(); }
void ServerEngine::markRestore() { m_link->markRestore(); }
void ServerEngine::holdForRestore() { m_link->holdForRestore(); }

bool ServerEngine::tableExists(const char* table) { return m_link->tableExists(QString::fromUtf8(table)); }

int ServerEngine::schemaVersion() {
    if (!m_link->tableExists(QStringLiteral("vorlen_esquema"))) return 0;
    // On an empty table max() still gives one row, holding null, which toInt() turns into 0.
    Recordset r = select("SELECT max(versao) FROM vorlen_esquema", {}, nullptr);
    return r.Size() ? r.Row(0)[0].toInt() : 0;
}

void ServerEngine::prepareSchema() { m_link->script(ServerDialect::prelude()); }

void ServerEngine::finishSchema(int version) {
    // Seed rows may give their keys; new rows are numbered after them.
    execute("SELECT vorlen_sincroniza_chaves()", {}, nullptr);
    // Clearing first leaves a single row, so max() reads back the new version even when it is
    // lower than the old.
    execute("DELETE FROM vorlen_esquema", {}, nullptr);
    execute("INSERT INTO vorlen_esquema (versao) VALUES (?)", {version}, nullptr);
}

bool ServerEngine::integrityOk() {
    // The server keeps its own files sound; a command that runs is the check.
    try {
        // An idle session found closed is replaced before the command runs, so true can come from
        // a new connection.
        return select("SELECT 1", {}, nullptr).Size() == 1;
    } catch (const DbError&) {
        return false;
    }
}

// The server frees its own space as it goes.
bool ServerEngine::compact(int) { return true; }

void ServerEngine::copyFrom(DatabaseEngine&) {
    throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia da base: não disponível com o servidor"));
}

void ServerEngine::snapshotTo(const QString&) {
    throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia da base: não disponível com o servidor"));
}
