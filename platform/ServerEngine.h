#pragma once
// The server engine: a PostgreSQL server shared by several workstations,
// reached through ServerLink, which makes the program's SQL texts the
// server's.

#include "platform/DatabaseEngine.h"

#include <memory>

class ServerEngine : public DatabaseEngine {
public:
    // Connects to the address (postgresql://…) with the login's password.
    ServerEngine(const QString& address, const QString& password);
    ~ServerEngine() override;

    Recordset select(const char* sql, const std::vector<QVariant>& values,
                     const std::vector<const char*>* names) override;
    int execute(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names) override;
    void forEachRow(const char* sql, const std::function<void(const QStringList&)>& header,
                    const std::function<bool(const std::vector<QVariant>&)>& row) override;
    void forEachRow(const char* sql, const std::function<bool(const Database::RowReader&)>& row) override;

    void begin() override;
    void commit() override;
    // On the server a failed COMMIT ends the transaction all the same.
    bool failedCommitEnds() const override { return true; }
    void rollback() override;
    qint64 lastInsertId() override;
    void markRestore() override;
    void holdForRestore() override;

    bool tableExists(const char* table) override;
    int schemaVersion() override;
    void prepareSchema() override;
    void finishSchema(int version) override;
    bool integrityOk() override;

    bool compact(int waitMs) override;
    void copyFrom(DatabaseEngine& source) override;
    void snapshotTo(const QString& path) override;

    bool isServer() const override { return true; }
    ServerLink* serverLink() const override { return m_link.get(); }

private:
    std::unique_ptr<ServerLink> m_link;
};
