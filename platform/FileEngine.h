#pragma once
// The file engine: the program's encrypted SQLite file (SQLCipher) on this
// machine, reached through the engine's C interface.

#include "platform/DatabaseEngine.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class FileEngine : public DatabaseEngine {
public:
    // Takes the handle over (null: a closed database, whose every command
    // fails as such).
    explicit FileEngine(sqlite3* db) : m_db(db) {}
    ~FileEngine() override;
    FileEngine(const FileEngine&) = delete;
    FileEngine& operator=(const FileEngine&) = delete;

    // Opens the file with the key, read-write, never creating it: rollback
    // journal, the busy timeout, our comparison and functions registered.
    // Wrong key, locked or damaged file: DbError(CannotOpen), whose text
    // never holds the key.
    static std::unique_ptr<FileEngine> open(const QString& path, const QString& key);
    // The same opening as a bare handle with the engine's open flags (a
    // read-only second connection, for instance); the caller closes it.
    static sqlite3* openHandle(const QString& path, const QString& key, int flags);

    Recordset select(const char* sql, const std::vector<QVariant>& values,
                     const std::vector<const char*>* names) override;
    int execute(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names) override;
    void forEachRow(const char* sql, const std::function<void(const QStringList&)>& header,
                    const std::function<bool(const std::vector<QVariant>&)>& row) override;
    void forEachRow(const char* sql, const std::function<bool(const Database::RowReader&)>& row) override;

    void begin() override;
    void commit() override;
    bool failedCommitEnds() const override { return false; }
    void rollback() override;
    qint64 lastInsertId() override;
    // The file engine's writers wait on the file itself.
    void markRestore() override {}
    void holdForRestore() override;

    bool tableExists(const char* table) override;
    int schemaVersion() override;
    void prepareSchema() override {}
    void finishSchema(int version) override;
    bool integrityOk() override;

    bool compact(int waitMs) override;
    void copyFrom(DatabaseEngine& source) override;       // PageCopy.cpp
    void snapshotTo(const QString& path) override;  // Snapshot.cpp

    sqlite3* fileHandle() const override { return m_db; }

private:
    sqlite3_stmt* prepare(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names);
    [[noreturn]] void fail(int rc, const QString& context = {});
    sqlite3* m_db = nullptr;
    // The file's lock taken for a restore, which its copy keeps (PageCopy.cpp).
    bool m_heldForRestore = false;
    // The key the file was opened with: a copy into it made under its own key.
    QByteArray m_key;
};
