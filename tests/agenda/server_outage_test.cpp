// The appointment book on the clinic's server while the link to it is cut
// (packets dropped, the server's machine silent) or the server is down: the
// window never freezes for more than a second at a refresh, and one failure
// says so once.
#include "PgServer.h"
#include "agenda_fixture.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/FlexGrid.h"
#include "platform/Funcoes_Gerais.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace DayGrid;

// A relay on loopback between the workstation and the server that can be
// cut as a pulled cable cuts a link: nothing it holds is passed on or
// answered, and a new connection's first packet goes unanswered (its
// queue of connections waiting to be taken is kept full).
class CableProxy {
public:
    explicit CableProxy(int serverPort) : m_serverPort(serverPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 0) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("proxy: no port");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { relay(); });
    }
    ~CableProxy() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fillers) ::close(fd);
        for (const auto& [a, b] : m_peer) ::close(a);
        ::close(m_listen);
    }
    QString address(const QString& database) const {
        return QStringLiteral("postgresql://vorlen@127.0.0.1:%1/%2").arg(m_port).arg(database);
    }
    void cut() {
        m_cut = true;
        while (!m_idle) QThread::msleep(5);
        // Connections nobody takes fill the queue; further ones get no answer.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a = loopback(m_port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(fd);
        }
        QThread::msleep(50);
    }
    void mend() {
        for (int fd : m_fillers) ::close(fd);
        m_fillers.clear();
        m_cut = false;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    void drop(int fd) {
        const int other = m_peer[fd];
        m_peer.erase(fd);
        m_peer.erase(other);
        ::close(fd);
        ::close(other);
    }
    void relay() {
        while (!m_stop) {
            if (m_cut) {
                m_idle = true;
                QThread::msleep(10);
                continue;
            }
            m_idle = false;
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const auto& [fd, other] : m_peer) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = loopback(m_serverPort);
                if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    m_peer[client] = server;
                    m_peer[server] = client;
                } else {
                    if (client >= 0) ::close(client);
                    ::close(server);
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !m_peer.count(fds[i].fd)) continue;
                char buf[65536];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0 || ::write(m_peer[fds[i].fd], buf, std::size_t(n)) != n) drop(fds[i].fd);
            }
        }
    }

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false}, m_cut{false}, m_idle{false};
    std::map<int, int> m_peer;
    std::vector<int> m_fillers;
    std::thread m_thread;
};

class ServerOutageTest : public AgendaTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        script.now = QDateTime(today(), QTime(10, 15));
        VORLEN_PG_SERVER(pg);
        server = pg;
        database = server->createDatabase();
        proxy = std::make_unique<CableProxy>(server->port());
        openNewServerDatabase(proxy->address(database), server->password());
        if (HasFatalFailure()) return;
        medico = addMedico(QStringLiteral("Dr. Paulo"));
        setSchedule(medico, QStringLiteral("seg"), "08:00", "12:00", "00:30");
        addBooking(medico, today(), QStringLiteral("08:00"), addPaciente(QStringLiteral("ANA SOUZA")));
        bia = addPaciente(QStringLiteral("BIA LIMA"));
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        book = Forms::get<Frm_Agenda>();
        ASSERT_TRUE(book);
        showActive(book);
        ASSERT_EQ(book->Grid_Agenda->TextMatrix(1, ColPaciente), QStringLiteral("ANA SOUZA"));
    }
    void TearDown() override {
        if (proxy) proxy->mend();
        AgendaTest::TearDown();
    }
    // Milliseconds the window is held by `step`.
    static qint64 frozen(const std::function<void()>& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        return clock.elapsed();
    }
    // A double click on the 08:00 booking: the booking window opens on it.
    void openBooking() {
        book->Grid_Agenda->userSelect(1, ColHora);
        script.onModal = [](QWidget*) { return 0; };
        book->CMD_Atualizar_Click();
        script.onModal = nullptr;
        if (auto* w = Forms::ifLoaded<Frm_Agenda_Inclui>()) Forms::unload(w);
    }

    // Bia at 08:30, booked by another workstation straight on the server.
    void addBookingElsewhere() {
        std::unique_ptr<Database> other = Database::Open(server->address(database), server->password());
        other->QueryDefs("SP_Agenda_Inc")
            .SetParameter("pdata", dayText(today()))
            .SetParameter("PHora", "08:30")
            .SetParameter("Pmedico", medico)
            .SetParameter("ppaciente", QString::number(bia))
            .SetParameter("pobs", "")
            .SetParameter("pTP_convenio", 1)
            .SetParameter("pTp_Atend", 1)
            .Execute();
    }

    PgServer* server = nullptr;
    QString database;
    std::unique_ptr<CableProxy> proxy;
    Frm_Agenda* book = nullptr;
    int medico = 0, bia = 0;
};

// The cable is pulled while the book is open: after a pause, each refresh
// holds the window less than a second and the outage is said once; a click
// on a booking says it once more; the book goes on once the cable is back.
TEST_F(ServerOutageTest, ACutLinkNeverHoldsTheRefreshForMoreThanASecond) {
    proxy->cut();
    QThread::msleep(1100);  // the book idle, as between two refreshes
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_LT(frozen([&] { book->Timer1_Timer(); }), 1000);
    }
    ASSERT_EQ(script.shown.size(), 1u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("Sem conexão com o servidor"))) << messages().join(u'\n').toStdString();

    QThread::msleep(1100);
    script.shown.clear();
    EXPECT_LT(frozen([&] { openBooking(); }), 3000);
    EXPECT_EQ(script.shown.size(), 1u) << "one failure, one message:\n" << messages().join(u'\n').toStdString();

    proxy->mend();
    addBookingElsewhere();
    script.shown.clear();
    book->Timer1_Timer();
    EXPECT_EQ(book->Grid_Agenda->TextMatrix(2, ColPaciente), QStringLiteral("BIA LIMA"));
    EXPECT_TRUE(script.shown.empty()) << messages().join(u'\n').toStdString();
}

// The server stopped: a click on a booking reads several things, and says
// once that there is no connection.
TEST_F(ServerOutageTest, AClickWhileTheServerIsDownSaysItOnce) {
    server->shutDown();
    openBooking();
    server->bringUp();
    ASSERT_EQ(script.shown.size(), 1u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("Sem conexão com o servidor"))) << script.shown[0].text.toStdString();
}

}  // namespace
