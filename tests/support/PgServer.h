#pragma once
// A private PostgreSQL server for a test program: its own cluster in a
// temporary folder, reached on 127.0.0.1 with TLS and a password (never in
// clear), as a clinic's server is reached; stopped and removed when the
// program ends, and killed with it when the program dies.
//
// Missing server programs skip the tests that need one, except under CI
// (CI=true), where they fail: a CI run must not pass by skipping.

#include <QString>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <sys/types.h>

class PgServer {
public:
    // The server of this test program, started on first use; nullptr when none
    // could be started (then unavailableReason() says why).
    static PgServer* shared();
    static QString unavailableReason();
    // True when a missing server is a failure rather than a skip.
    static bool required();

    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // A new empty database owned by role(), UTF-8 with the C.UTF-8 locale as
    // scripts/server creates it, or a copy of `templateName` (a database made
    // by an earlier call and no longer connected to). Returns its name; a
    // failure is a std::runtime_error.
    QString createDatabase(const QString& templateName = {});
    // postgresql://role@127.0.0.1:port/database, the form rede.ini holds.
    QString address(const QString& database) const;
    // The role's login password (the program's password setting).
    QString password() const { return m_password; }
    QString role() const { return QStringLiteral("vorlen"); }
    int port() const { return m_port; }
    // Where the server writes its messages (for a failing test to print).
    QString logFile() const;
    // The superuser's libpq connection string, for tests that look at the
    // server itself (settings, sessions).
    QString adminConnectionString(const QString& database = QStringLiteral("postgres")) const;
    // One statement as the superuser: the first field of the first row,
    // empty for none, or the server's error text.
    QString adminQuery(const QString& sql, const QString& database = QStringLiteral("postgres")) const;

    // Stops the server as an administrator does (fast shutdown: every
    // session ended), and brings it back on the same port with the same data.
    void shutDown();
    void bringUp();
    void restart() {
        shutDown();
        bringUp();
    }

private:
    PgServer() = default;
    void start();
    void stop();
    void launch();
    void adminExec(const QByteArray& sql) const;

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vorlen-pg-XXXXXX")};
    QString m_bin;
    QString m_adminPassword;
    QString m_password;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_databases = 0;
};

// Gives `var` the server, or ends the test: skipped with the reason, or failed
// under CI or when the server programs exist but the server does not start.
#define VORLEN_PG_SERVER(var)                                                     \
    PgServer* var = PgServer::shared();                                           \
    if (!var) {                                                                   \
        if (PgServer::required()) FAIL() << PgServer::unavailableReason().toStdString(); \
        GTEST_SKIP() << PgServer::unavailableReason().toStdString();              \
    }
