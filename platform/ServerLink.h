#pragma once
// The database server engine: a connection to a PostgreSQL server through
// libpq, speaking the same SQL texts as the file engine (made the server's
// by ServerDialect). Used by Database only; the windows never see which
// engine holds their data.

#include "platform/Recordset.h"
#include "platform/ServerDialect.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <exception>
#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

class ServerLink {
public:
    // Connects to the address (postgresql://…) with the login's password.
    // TLS always for another machine, whenever offered for this one; a
    // failure is DbError(CannotOpen) whose text names the server, never the
    // password.
    ServerLink(const QString& address, const QString& password);
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // The address as it may be shown: without any password written in it.
    static QString displayAddress(const QString& address);
    // The TLS the connection asks for (libpq's sslmode).
    static QByteArray sslModeFor(const QString& address);
    Recordset select(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names);
    int execute(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names);
    // Every row of a select, one at a time, without holding them all.
    void forEachRow(const char* sql, const std::vector<QVariant>& values,
                    const std::function<void(const QStringList&)>& header,
                    const std::function<bool(const std::vector<QVariant>&)>& row);
    // Runs a text of several statements, without parameters, as it stands.
    void script(const char* sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;
    qint64 lastInsertId();
    bool tableExists(const QString& table);
    bool tlsInUse() const;
    // The connection itself, for the tests that look at its settings.
    pg_conn* connection() const { return m_conn; }
    // Marks the write transaction under way as a restore onto the server:
    // another workstation that waits for it in vain is told why.
    void markRestore();
    // Begins the transaction of a restore onto the server, holding alone the
    // key every write shares: from here until it ends, every other
    // workstation's write is refused at once with the restore's message.
    // Waits for the writes in progress as a write would; refused
    // (DbError(NetworkFolder)) when one goes on past the wait or another
    // restore runs.
    void holdForRestore();
    // Whether the transaction under way holds it.
    bool holdsRestore();
    void close();

    // COPY … TO STDOUT (a fixed text): `row` gets each row's data as the
    // server sends it, one row at a time. A failure of `row` reads the rest
    // away before it goes on up, so the connection stays usable.
    void copyOut(const char* sql, const std::function<void(const char* data, int size)>& row);
    // COPY … FROM STDIN (a fixed text): `more` appends the next rows to its
    // buffer and returns false once there are none left. A failure of `more`
    // ends the copy unfinished, and nothing of it stays.
    void copyIn(const char* sql, const std::function<bool(QByteArray& buffer)>& more);
    // Takes the lock every write transaction takes first, inside a
    // transaction begun with a plain BEGIN, when no write is in progress;
    // false, without waiting, when one is.
    bool tryWriteLock();

private:
    struct Prepared {
        QByteArray name;
        std::vector<unsigned int> types;
    };
    using Ready = ServerDialect::Ready;
    const Ready& ready(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names);
    pg_result* run(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names,
                   bool rowByRow = false);
    const Prepared& prepared(const Ready& ready, const std::vector<QVariant>& values);
    // Connected before a command is sent: a session the server ended since
    // the last command (a restart) is opened anew.
    void ensureConnected();
    bool closedByServer();
    enum class Answer { Answered, Ended, Silent };
    Answer ping();
    bool reconnect(QString& why);
    void quietNotices();
    // A failure of the link, of the outage under way (a new one if none).
    DbError outage(const QString& text);
    // Why a write waited in vain for the lock every write takes first.
    QString whyTheWriteLockIsHeld();
    // Inside a write transaction: refused while a restore runs (the key it
    // holds alone is shared by every write).
    void refuseDuringRestore();
    // BEGIN, refused inside a transaction already under way.
    void beginOutsideAny();
    [[noreturn]] void failOn(pg_result* res, const QString& context = {});
    void endCopy(const std::exception_ptr& failure);
    void lost();
    QStringList spelledFields(const pg_result* res, const QByteArray& source);

    pg_conn* m_conn = nullptr;
    QString m_shown;  // the server as error texts name it
    QString m_database, m_user;  // as the address names them
    QHash<QByteArray, Ready> m_ready;
    QHash<QByteArray, Prepared> m_prepared;
    ServerDialect::FieldSpelling m_spelling;
    int m_statements = 0;
    // Before the command under way: whether a transaction was open, and
    // whether the command is its COMMIT (what a lost connection took).
    int m_statusBefore = 0;
    bool m_committing = false;
    bool m_closed = false;
    // What a connection made anew needs (the first one's keywords and values).
    std::vector<QByteArray> m_keys, m_values;
    // Since the last command began.
    QElapsedTimer m_lastUse;
    int m_outage = 0;  // the outage under way, 0 while the link works
};
