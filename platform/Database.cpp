// The database the windows use, over whichever engine holds the data (see
// DatabaseEngine.h). Opening and creating: DatabaseOpen.cpp; the schema and the
// upgrade of older files: SchemaUpgrade.cpp; the whole-file copies:
// PageCopy.cpp and Snapshot.cpp.

#include "platform/Database.h"

#include "platform/DatabaseEngine.h"
#include "platform/FileEngine.h"
#include "platform/QueryCatalog.h"

QString foldText(const QString& s) { return s.toCaseFolded(); }

Database::~Database() { Close(); }

DatabaseEngine& Database::engine() const {
    // A closed database answers every command as a file that is not open.
    static FileEngine closed(nullptr);
    return m_engine ? *m_engine : closed;
}

// Replaces the engine and its cached handle together; m_db would otherwise point into the engine
// just destroyed. It becomes null for a null engine or one without a file handle.
void Database::setEngine(std::unique_ptr<DatabaseEngine> engine) {
    m_engine = std::move(engine);
    m_db = m_engine ? m_engine->fileHandle() : nullptr;
}

void Database::Close() {
    m_engine.reset();
    m_db = nullptr;
}

bool Database::IsServer() const { return engine().isServer(); }

ServerLink* Database::Server() const { return engine().serverLink(); }

Recordset Database::selectRaw(const char* sql, const std::vector<QVariant>& values,
                             const std::vector<const char*>* names) {
    return engine().select(sql, values, names);
}

int Database::executeRaw(const char* sql, const std::vector<QVariant>& values,
                         const std::vector<const char*>* names) {
    return engine().execute(sql, values, names);
}

QueryDef Database::QueryDefs(QStringView name) {
    const QueryEntry* e = QueryCatalog::find(name);
    if (!e) throw DbError(DbErrors::UnknownQuery, QStringLiteral("Item não encontrado nesta coleção: %1").arg(name));
    return QueryDef(this, e);
}

Recordset Database::OpenRecordset(FixedSql sql, const QVariantList& params) {
    // No names are passed, so the values bind by position: the first in params goes to the first
    // parameter of the text.
    return selectRaw(sql.text(), std::vector<QVariant>(params.begin(), params.end()));
}

int Database::Execute(FixedSql sql, const QVariantList& params) {
    return executeRaw(sql.text(), std::vector<QVariant>(params.begin(), params.end()));
}

void Database::BeginTrans() {
    engine().begin();
    // Set only once begin() has returned: if it throws, InTransaction() keeps its earlier value.
    m_inTransaction = true;
}
void Database::CommitTrans() {
    // commit() may throw, so the flag is settled beforehand. Where a failed commit ends the
    // transaction, it is cleared now; otherwise it stays true through the failure, and the caller
    // still has a transaction to roll back.
    if (engine().failedCommitEnds()) m_inTransaction = false;
    engine().commit();
    m_inTransaction = false;
}
void Database::Rollback() {
    engine().rollback();
    m_inTransaction = false;
}

qint64 Database::LastInsertId() const { return engine().lastInsertId(); }

void Database::ForEachRow(FixedSql sql, const std::function<void(const QStringList&)>& header,
                          const std::function<bool(const std::vector<QVariant>&)>& row) {
    engine().forEachRow(sql.text(), header, row);
}

void Database::ForEachRow(FixedSql sql, const std::function<bool(const RowReader&)>& row) {
    engine().forEachRow(sql.text(), row);
}

bool Database::IntegrityOk() { return engine().integrityOk(); }

int Database::SchemaVersion() { return engine().schemaVersion(); }

bool Database::tableExists(const char* table) { return engine().tableExists(table); }

void Database::MarkRestore() {
    // Outside a transaction begun through BeginTrans there is nothing to mark, and the call does
    // nothing.
    if (m_inTransaction) engine().markRestore();
}

void Database::HoldForRestore() { engine().holdForRestore(); }

bool Database::Compact(int waitMs) { return engine().compact(waitMs); }

void Database::CopyFrom(Database& source) { engine().copyFrom(source.engine()); }

void Database::SnapshotTo(const QString& path) { engine().snapshotTo(path); }

// If BeginTrans throws, the object was never constructed and its destructor does not run, so no
// rollback is tried for a transaction that did not start.
Transaction::Transaction(Database& db) : m_db(db) { m_db.BeginTrans(); }
Transaction::~Transaction() {
    // Reached on an early return or an exception as well as at the normal end of the scope;
    // without a completed Commit() the group is undone.
    if (!m_done) m_db.Rollback();
}
void Transaction::Commit() {
    m_db.CommitTrans();
    // Comes after CommitTrans so that a commit that throws leaves m_done false, and the destructor
    // then rolls back.
    m_done = true;
}
