// The PostgreSQL server the tests start for themselves: reached as a
// workstation reaches a clinic's server (address as rede.ini holds it, the
// password from the password setting, TLS, SCRAM), one fresh database per ask.
#include "PgServer.h"
#include "test_env.h"

#include <libpq-fe.h>

namespace {

struct Connection {
    PGconn* c = nullptr;
    ~Connection() { PQfinish(c); }
    bool ok() const { return PQstatus(c) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(c)).trimmed(); }
    // First field of the first row, or the error text.
    QString value(const char* sql) const {
        PGresult* r = PQexec(c, sql);
        QString out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                                                                                : QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return out.trimmed();
    }
};

// As the program connects: the address as the whole connection string, the
// password beside it, libpq's own defaults for the rest.
std::unique_ptr<Connection> connect(const QString& address, const QString& password, const char* sslmode = nullptr) {
    const QByteArray uri = address.toUtf8(), pw = password.toUtf8();
    const char* keys[] = {"dbname", "password", sslmode ? "sslmode" : nullptr, nullptr};
    const char* values[] = {uri.constData(), pw.constData(), sslmode, nullptr};
    auto conn = std::make_unique<Connection>();
    conn->c = PQconnectdbParams(keys, values, 1);
    return conn;
}

TEST(PgServerTest, ProgramRoleLogsInOverTlsWithItsPasswordOnly) {
    VORLEN_PG_SERVER(server);
    const QString db = server->createDatabase();
    const QString address = server->address(db);
    EXPECT_TRUE(address.startsWith(QStringLiteral("postgresql://vorlen@127.0.0.1:"))) << address.toStdString();

    auto conn = connect(address, server->password());
    ASSERT_TRUE(conn->ok()) << conn->error().toStdString();
    EXPECT_EQ(conn->value("SELECT 1"), "1");
    EXPECT_EQ(PQsslInUse(conn->c), 1) << "the server offers TLS and the default connection must take it";
    EXPECT_EQ(conn->value("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "t");
    EXPECT_EQ(conn->value("SELECT current_user"), "vorlen");
    EXPECT_EQ(conn->value("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), "f");
    EXPECT_EQ(conn->value("SHOW server_encoding"), "UTF8");
    EXPECT_EQ(conn->value("SELECT datcollate FROM pg_database WHERE datname = current_database()"), "C.UTF-8");

    // Refused: a wrong password, and any login without TLS.
    EXPECT_FALSE(connect(address, QStringLiteral("wrong"))->ok());
    auto clear = connect(address, server->password(), "disable");
    EXPECT_FALSE(clear->ok());
    EXPECT_TRUE(clear->error().contains(QStringLiteral("no encryption"))) << clear->error().toStdString();

    // The stored password is a SCRAM verifier, never the password itself.
    Connection admin;
    admin.c = PQconnectdb(server->adminConnectionString().toUtf8().constData());
    ASSERT_TRUE(admin.ok()) << admin.error().toStdString();
    EXPECT_TRUE(admin.value("SELECT rolpassword FROM pg_authid WHERE rolname = 'vorlen'").startsWith(QStringLiteral("SCRAM-SHA-256$")));
}

TEST(PgServerTest, EachDatabaseIsFreshOrACopyOfTheOneNamed) {
    VORLEN_PG_SERVER(server);
    const QString first = server->createDatabase();
    {
        auto conn = connect(server->address(first), server->password());
        ASSERT_TRUE(conn->ok()) << conn->error().toStdString();
        // The role owns its database: it creates its own tables, as the program does on a new database.
        EXPECT_EQ(conn->value("CREATE TABLE paciente (nome text); INSERT INTO paciente VALUES ('Ana'); SELECT count(*) FROM paciente"), "1");
    }
    const QString fresh = server->createDatabase();
    const QString copy = server->createDatabase(first);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(connect(server->address(fresh), server->password())->value("SELECT to_regclass('paciente') IS NULL"), "t");
    EXPECT_EQ(connect(server->address(copy), server->password())->value("SELECT nome FROM paciente"), "Ana");
    EXPECT_THROW(server->createDatabase(QStringLiteral("x; DROP DATABASE postgres")), std::runtime_error);
}

}  // namespace
