// The login to the clinic's server and the limits of its connection: a
// server that is not the clinic's (it asks for the password itself, or lets
// anyone in) gets nothing; a refused login says which names to check; the
// connection really carries the limits the README promises.
#include "engines.h"

#include "platform/ServerLink.h"

#include <libpq-fe.h>

#include <QFile>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A server on loopback that speaks just enough of the database's protocol
// to answer a login with `reply` (after turning down TLS), and keeps every
// byte the client sends after its start-up message.
class FakeServer {
public:
    explicit FakeServer(QByteArray reply) : m_reply(std::move(reply)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("fake server: no port");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QString address(const QString& database) const {
        return QStringLiteral("postgresql://vorlen@127.0.0.1:%1/%2").arg(m_port).arg(database);
    }
    // What clients sent after their start-up messages.
    QByteArray received() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_received;
    }

    // A message of the protocol: its type, then its length and body.
    static QByteArray message(char type, const QByteArray& body) {
        QByteArray m(1, type);
        const quint32 n = htonl(static_cast<quint32>(body.size() + 4));
        m.append(reinterpret_cast<const char*>(&n), 4);
        return m + body;
    }
    static QByteArray authRequest(quint32 kind, const QByteArray& extra = {}) {
        const quint32 k = htonl(kind);
        return message('R', QByteArray(reinterpret_cast<const char*>(&k), 4) + extra);
    }
    static QByteArray fatal(const char* code, const QByteArray& text) {
        return message('E', QByteArray("SFATAL") + '\0' + "VFATAL" + '\0' + 'C' + code + '\0' + 'M' + text + '\0' + '\0');
    }

private:
    bool readExactly(int fd, char* out, int n) {
        for (int got = 0; got < n;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t r = ::read(fd, out + got, std::size_t(n - got));
            if (r <= 0) return false;
            got += int(r);
        }
        return true;
    }
    void serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            talk(fd);
            ::close(fd);
        }
    }
    void talk(int fd) {
        // Requests for TLS or GSS encryption are turned down; then the start-up message.
        for (;;) {
            char head[8];
            if (!readExactly(fd, head, 8)) return;
            quint32 len, code;
            std::memcpy(&len, head, 4);
            std::memcpy(&code, head + 4, 4);
            len = ntohl(len);
            code = ntohl(code);
            if (len == 8 && (code == 80877103 || code == 80877104)) {
                if (::write(fd, "N", 1) != 1) return;
                continue;
            }
            QByteArray rest(int(len) - 8, '\0');
            if (len < 8 || len > 10000 || !readExactly(fd, rest.data(), rest.size())) return;
            break;
        }
        if (::write(fd, m_reply.constData(), std::size_t(m_reply.size())) != m_reply.size()) return;
        // Whatever comes back until the client closes.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) return;
            char buf[4096];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0) return;
            std::lock_guard<std::mutex> g(m_mutex);
            m_received.append(buf, int(r));
        }
    }

    QByteArray m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_received;
};

// A server that is not the clinic's asks for the password in clear or as
// MD5, or lets the login in without one: the connection is refused before
// the password leaves this machine, and the message says why.
TEST(ServerLogin, AServerThatDoesNotOfferTheBoundLoginGetsNoPassword) {
    const QString password = QStringLiteral("SenhaDaClinica123");
    const struct {
        const char* what;
        QByteArray reply;
    } impostors[] = {
        {"password in clear", FakeServer::authRequest(3)},
        {"MD5 password", FakeServer::authRequest(5, QByteArray("salt"))},
        {"no password at all", FakeServer::authRequest(0) + FakeServer::message('Z', "I")},
    };
    for (const auto& impostor : impostors) {
        SCOPED_TRACE(impostor.what);
        FakeServer fake(impostor.reply);
        try {
            Database::Open(fake.address(QStringLiteral("vorlen")), password);
            ADD_FAILURE() << "connected to the impostor";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), DbErrors::CannotOpen);
            EXPECT_TRUE(e.text().contains(QStringLiteral("não ofereceu o login seguro"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("a senha não foi enviada"))) << e.text().toStdString();
        }
        const QByteArray sent = fake.received();
        EXPECT_FALSE(sent.contains(password.toUtf8())) << "the password went to the impostor";
        EXPECT_FALSE(sent.startsWith('p')) << "a password message went to the impostor";
    }
}

// The refusals a mistyped rede.ini meets name the database and the user it
// gives: a server that lets no one in under those names says so in the same
// words as one that lets this computer in under no name at all.
TEST(ServerLogin, ARefusedLoginNamesTheDatabaseAndUserToCheck) {
    FakeServer fake(FakeServer::fatal("28000", "no pg_hba.conf entry for host \"127.0.0.1\", user \"vorlen\", "
                                               "database \"clinca\", no encryption"));
    try {
        Database::Open(fake.address(QStringLiteral("clinca")), QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        for (const char* part : {"\"clinca\"", "\"vorlen\"", "nome da base de dados", "deste computador"})
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(part))) << part << ": " << e.text().toStdString();
    }
}

TEST_F(ServerEngineTest, AMissingDatabaseIsNamed) {
    try {
        Database::Open(server->address(QStringLiteral("clinica_nova")), server->password());
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), DbErrors::CannotOpen);
        EXPECT_TRUE(e.text().contains(QStringLiteral("a base de dados \"clinica_nova\" não existe no servidor")))
            << e.text().toStdString();
    }
}

// The limits the README promises for the link to the server, as its table
// gives them: `keyword=value` in the workstation's column and in the
// server's.
struct Promised {
    std::map<QString, QString> workstation, server;
};

Promised promisedLimits() {
    QFile readme(QStringLiteral(VORLEN_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    Promised out;
    static const QRegularExpression pair(QStringLiteral("`([a-z_]+)=([0-9a-z]+)`"));
    bool inTable = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("| limit | workstation"))) inTable = true;
        else if (!line.startsWith(u'|')) inTable = false;
        if (!inTable) continue;
        const QStringList cells = line.split(u'|');
        if (cells.size() < 4) continue;
        for (int side = 2; side <= 3; ++side) {
            for (auto m = pair.globalMatch(cells[side]); m.hasNext();) {
                const auto found = m.next();
                (side == 2 ? out.workstation : out.server)[found.captured(1)] = found.captured(2);
            }
        }
    }
    return out;
}

int socketOption(int fd, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    return ::getsockopt(fd, level, name, &value, &len) == 0 ? value : -1;
}

// The connection as it stands, first made and made again after a restart:
// libpq's settings, the socket's own options, and the server's settings for
// this session, each as the README says.
TEST_F(ServerEngineTest, TheConnectionKeepsTheLimitsTheReadmePromises) {
    const Promised promised = promisedLimits();
    const std::map<QString, int> socketOptionOf = {{QStringLiteral("keepalives_idle"), TCP_KEEPIDLE},
                                                   {QStringLiteral("keepalives_interval"), TCP_KEEPINTVL},
                                                   {QStringLiteral("keepalives_count"), TCP_KEEPCNT},
                                                   {QStringLiteral("tcp_user_timeout"), TCP_USER_TIMEOUT}};
    for (const auto& [keyword, option] : socketOptionOf) {
        ASSERT_TRUE(promised.workstation.count(keyword)) << keyword.toStdString() << " missing from the README's table";
    }
    for (const char* setting : {"tcp_keepalives_idle", "tcp_keepalives_interval", "tcp_keepalives_count",
                                "tcp_user_timeout", "idle_in_transaction_session_timeout", "lock_timeout"})
        ASSERT_TRUE(promised.server.count(QString::fromUtf8(setting))) << setting << " missing from the README's table";

    openNewEngineDatabase();
    for (const char* when : {"first connection", "after a server restart"}) {
        SCOPED_TRACE(when);
        if (std::strcmp(when, "first connection") != 0) {
            server->restart();
            db().OpenRecordset("SELECT 1");
        }
        PGconn* conn = db().Server()->connection();
        ASSERT_TRUE(conn);
        std::map<QString, QString> given;
        PQconninfoOption* options = PQconninfo(conn);
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (o->val) given[QString::fromUtf8(o->keyword)] = QString::fromUtf8(o->val);
        PQconninfoFree(options);
        EXPECT_EQ(given[QStringLiteral("channel_binding")], QStringLiteral("require"));
        EXPECT_EQ(given[QStringLiteral("keepalives")], QString()) << "keepalives are on unless turned off";

        const int fd = PQsocket(conn);
        EXPECT_EQ(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
        for (const auto& [keyword, option] : socketOptionOf) {
            const QString value = promised.workstation.at(keyword);
            EXPECT_EQ(given[keyword], value) << keyword.toStdString();
            EXPECT_EQ(QString::number(socketOption(fd, IPPROTO_TCP, option)), value) << keyword.toStdString();
        }
        for (const auto& [setting, value] : promised.server) {
            EXPECT_EQ(db().OpenRecordset("SELECT current_setting(?)", {setting}).Row(0)[0].toString(), value)
                << setting.toStdString();
        }
    }
}

}  // namespace
