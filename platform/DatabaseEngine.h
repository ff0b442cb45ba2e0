#pragma once
// The engine that holds the data, behind the one interface Database speaks
// to: the encrypted file on this machine (FileEngine) or a database server
// shared by several workstations (ServerEngine). Whatever the two engines do
// apart is done here, never by a test of the engine in Database.

#include "platform/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

struct sqlite3;
class ServerLink;

class DatabaseEngine {
public:
    virtual ~DatabaseEngine() = default;

    // Any SQL text with positional values; with `names`, each :name of the
    // text takes the value at the same place in `names` (without regard to
    // case).
    virtual Recordset select(const char* sql, const std::vector<QVariant>& values,
                             const std::vector<const char*>* names) = 0;
    virtual int execute(const char* sql, const std::vector<QVariant>& values,
                        const std::vector<const char*>* names) = 0;
    virtual void forEachRow(const char* sql, const std::function<void(const QStringList&)>& header,
                            const std::function<bool(const std::vector<QVariant>&)>& row) = 0;
    virtual void forEachRow(const char* sql, const std::function<bool(const Database::RowReader&)>& row) = 0;

    // A write transaction: on either engine one at a time across every
    // workstation.
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Whether a COMMIT that failed ended the transaction all the same.
    virtual bool failedCommitEnds() const = 0;
    virtual void rollback() = 0;
    virtual qint64 lastInsertId() = 0;
    // The write transaction under way is a restore (see Database::MarkRestore).
    virtual void markRestore() = 0;
    // See Database::HoldForRestore.
    virtual void holdForRestore() = 0;

    virtual bool tableExists(const char* table) = 0;
    // The schema's version as this program last wrote it; 0 for none.
    virtual int schemaVersion() = 0;
    // Before the schema's statements run, inside their transaction.
    virtual void prepareSchema() = 0;
    // After them: records the version the schema now has.
    virtual void finishSchema(int version) = 0;
    virtual bool integrityOk() = 0;

    // The whole file's upkeep and copies (see Database).
    virtual bool compact(int waitMs) = 0;
    virtual void copyFrom(DatabaseEngine& source) = 0;
    virtual void snapshotTo(const QString& path) = 0;

    virtual bool isServer() const { return false; }
    // The file engine's own handle; null on the server.
    virtual sqlite3* fileHandle() const { return nullptr; }
    // The server engine's own connection; null on the file.
    virtual ServerLink* serverLink() const { return nullptr; }
};
