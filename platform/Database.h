#pragma once
// The program's one database: an encrypted SQLite file reached through a thin
// layer that behaves the way the windows expect of their stored queries:
// queries taken by name from a catalogue compiled into the program, parameters
// set by name, selects read as snapshots, actions executed.

#include "platform/DbError.h"
#include "platform/QueryDef.h"
#include "platform/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
class DatabaseEngine;
class ServerLink;

// A fragment of SQL that the database server spells apart from the file
// engine: the file engine reads `fileText`, the server `serverText`. Not
// nested; neither text holds a comment.
#define VORLEN_SERVER_FORM(fileText, serverText) "/*server{" serverText "}server*/" fileText "/*}file*/"

// A fixed SQL text. Only compile-time strings convert to it, so an ad-hoc
// statement can never carry text typed by a user.
class FixedSql {
public:
    template <std::size_t N>
    consteval FixedSql(const char (&text)[N]) : m_text(text) {}
    const char* text() const { return m_text; }

private:
    const char* m_text;
};

// Where the data lives: an encrypted file on this machine (the default), or a
// database server for several workstations, named by an address
// "postgresql://user@host:port/database" in place of the file's path. Each
// text below that says "file" holds for the server too unless it says
// otherwise; for the server, the key is the login's password.
class Database {
public:
    static bool IsServerAddress(const QString& path);
    // The path or address as a window may show it: an address without any
    // password written into it.
    static QString ShownPath(const QString& path);
    // Opens (never creates) the file with the key. Wrong key, missing file,
    // locked or damaged file: DbError(CannotOpen).
    static std::unique_ptr<Database> Open(const QString& path, const QString& key);
    // Creates a new file with the current schema and its first rows.
    static void Create(const QString& path, const QString& key);
    // Refuses, with the cause, a file that Open would not try: none named,
    // missing, not a file, empty, or in a network folder.
    static void RefuseUnusableFile(const QString& path);
    // Opens the file with the key as it stands: no table is added.
    static std::unique_ptr<Database> OpenAsIs(const QString& path, const QString& key);
    // Open and Create refuse a file on a network file system
    // (DbError(NetworkFolder)) unless this workstation is allowed to use one.
    static void SetNetworkFolderAllowed(bool allowed);
    ~Database();

    QueryDef QueryDefs(QStringView name);
    QueryDef QueryDefs(const char* name) { return QueryDefs(QString::fromUtf8(name)); }
    Recordset OpenRecordset(FixedSql sql, const QVariantList& params = {});
    int Execute(FixedSql sql, const QVariantList& params = {});

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }
    qint64 LastInsertId() const;
    // Marks the write transaction under way as a restore: on the server,
    // another workstation that waits for it past the limit is told a restore
    // is running. (The file engine's writers wait on the file itself.)
    void MarkRestore();
    // From the first step of a restore into this database: every other
    // connection's write is kept out until the restore's content is in place
    // (CopyFrom on the file, ServerSnapshot::PutFrom on the server, both
    // inside this hold) or Rollback gives up. On the server the others are
    // refused at once with the restore's message; on the file they wait for
    // its lock, and past the wait are told the file is held.
    void HoldForRestore();

    // PRAGMA integrity_check on this connection: true when the file is sound.
    bool IntegrityOk();
    int SchemaVersion();
    QString Path() const { return m_path; }
    bool IsServer() const;
    // The file engine's own handle; null on the server.
    sqlite3* Handle() const { return m_db; }
    // Why a call on a file engine's handle failed with `rc`: the engine's
    // own words, except for a file another program held past the wait,
    // which the clinic is told in its own.
    static QString FileErrorText(sqlite3* handle, int rc, bool nothingSaved = false);
    // The server engine's own connection; null on the file.
    ServerLink* Server() const;
    // Reads a fixed select row by row without holding every row: `header`
    // gets the field names once, `row` each row until it returns false.
    void ForEachRow(FixedSql sql, const std::function<void(const QStringList&)>& header,
                    const std::function<bool(const std::vector<QVariant>&)>& row);
    // The cheapest read the engine allows, for long lists read at start-up:
    // each row's columns as the row reader gives them, nothing built that
    // the caller does not ask for; `row` returns false to stop.
    class RowReader {
    public:
        virtual ~RowReader() = default;
        virtual bool isNull(int column) const = 0;
        virtual QString text(int column) const = 0;
        virtual qint64 number(int column) const = 0;
    };
    void ForEachRow(FixedSql sql, const std::function<bool(const RowReader&)>& row);
    void Close();

    // Rebuilds the file in place without its free pages, under the engine's
    // own locking. False, with nothing changed, when another connection
    // holds the file for longer than waitMs.
    bool Compact(int waitMs);
    // Replaces this database's whole content with the source's through the
    // engine's online backup: one write transaction, which other connections
    // wait for and then see whole. Fails (DbError) when they hold the file
    // past the busy timeout; this file is then as it was.
    void CopyFrom(Database& source);
    // Called after each run of pages CopyFrom writes into the file, with the
    // number of pages written so far: lets a test cut a copy short.
    static void SetCopyHook(void (*hook)(qint64 pages));
    // Called now and then while CopyFrom works through the file, so a window
    // can repaint; it must not use the database.
    static void SetCopyPump(std::function<void()> pump);
    // Writes a copy of the file as it stands to `path` (a new file): its
    // keyed pages, read through the engine's own handle while a read
    // transaction keeps every writer from committing, so no write can tear
    // it. Much cheaper than CopyFrom, which decrypts and encrypts each page.
    void SnapshotTo(const QString& path);

    // Runs any SQL text with positional values: used by the catalogue and
    // the data environment, whose texts are compiled into the program.
    // With `names`, each :name of the text takes the value at the same place
    // in `names` (without regard to case); without, values go in order.
    Recordset selectRaw(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names = nullptr);
    int executeRaw(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names = nullptr);

private:
    Database() = default;
    // The engine that holds the data; a closed database has none, and then
    // answers as a file that is not open.
    DatabaseEngine& engine() const;
    void setEngine(std::unique_ptr<DatabaseEngine> engine);
    void applySchema(bool fresh);
    bool schemaWorkNeeded();
    void upgradeFile(const QString& key, const std::function<void(int)>& report);
    bool tableExists(const char* table);
    std::unique_ptr<DatabaseEngine> m_engine;
    // The file engine's handle, kept beside it (null on the server): the
    // upgrade tunes the file's connection directly.
    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_inTransaction = false;
};

// Runs a group of statements as one: rolled back unless Commit() is reached.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Folds text for comparison without regard to case, as the database does.
QString foldText(const QString& s);
