// The appointment book with the clinic's data on the server, as the
// receptionist sees it while another workstation books: the booking appears
// in this one's grid at its next refresh, and the slot is no longer free.
#include "PgServer.h"
#include "agenda_fixture.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/FlexGrid.h"
#include "controls/LumoText.h"

#include <libpq-fe.h>

#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <QtTest/QTest>
#include <atomic>
#include <thread>

namespace {

using namespace DayGrid;

class ServerAgendaTest : public AgendaTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        script.now = QDateTime(today(), QTime(10, 15));
        VORLEN_PG_SERVER(pg);
        server = pg;
        database = server->createDatabase();
        address = server->address(database);
        password = server->password();
        openNewServerDatabase(address, password);
    }

    // One statement as the server's superuser, on this test's database; the
    // first field of the first row, or the error text.
    QString asAdmin(const QString& sql) const {
        return server->adminQuery(sql, database);
    }
    // Waits until `sql` (as the superuser) gives "1"; false after 10 s.
    bool waitUntil(const QString& sql) const {
        for (int i = 0; i < 400; ++i) {
            if (asAdmin(sql) == QLatin1String("1")) return true;
            QThread::msleep(25);
        }
        return false;
    }

    // The other workstation's booking, through the booking window's queries.
    static bool bookElsewhere(Database& other, int medico, const QString& hora, int paciente,
                              const QDate& dia = today()) {
        Transaction livre(other);
        Recordset taken = other.QueryDefs("sp_aGENDA_cONSULTA_hora")
                              .SetParameter("pdata", dayText(dia))
                              .SetParameter("PHora", hora)
                              .SetParameter("Pmedico", medico)
                              .OpenRecordset();
        if (taken.RecordCount() != 0) return false;
        other.QueryDefs("SP_Agenda_Inc")
            .SetParameter("pdata", dayText(dia))
            .SetParameter("PHora", hora)
            .SetParameter("Pmedico", medico)
            .SetParameter("ppaciente", QString::number(paciente))
            .SetParameter("pobs", QStringLiteral("marcado na recepção 2"))
            .SetParameter("pTP_convenio", 1)
            .SetParameter("pTp_Atend", 1)
            .Execute();
        livre.Commit();
        return true;
    }

    PgServer* server = nullptr;
    QString database, address, password;
};

TEST_F(ServerAgendaTest, BookingFromAnotherWorkstationAppearsAtTheNextRefresh) {
    const int medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
    setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"), QStringLiteral("00:30"));
    const int ana = addPaciente(QStringLiteral("Ana"));
    const int bia = addPaciente(QStringLiteral("Bia"));
    addBooking(medico, today(), QStringLiteral("08:00"), ana, QStringLiteral("retorno"));

    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    auto* f = Forms::get<Frm_Agenda>();
    ASSERT_TRUE(f);
    showActive(f);
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(1, ColPaciente), QStringLiteral("Ana"));
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(2, ColPaciente), QString());

    std::unique_ptr<Database> other = Database::Open(address, password);
    ASSERT_TRUE(bookElsewhere(*other, medico, QStringLiteral("08:30"), bia));
    f->Timer1_Timer();
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(2, ColHora), QStringLiteral("08:30"));
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(2, ColPaciente), QStringLiteral("Bia"));
    EXPECT_TRUE(f->Grid_Agenda->TextMatrix(2, ColObs).startsWith(QStringLiteral("marcado na recepção 2")));
    // Neither workstation can take a slot the other holds.
    EXPECT_FALSE(bookElsewhere(*other, medico, QStringLiteral("08:00"), bia));
    EXPECT_FALSE(bookElsewhere(*Banco_Dados, medico, QStringLiteral("08:30"), ana));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// The booking window on the server, with the day's book open behind it.
class ServerBookingTest : public ServerAgendaTest {
protected:
    void SetUp() override {
        ServerAgendaTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        medico = addMedico(QStringLiteral("Dr. Paulo"));
        setSchedule(medico, QStringLiteral("seg"), "08:00", "18:00", "00:30");
        ana = addPaciente(QStringLiteral("ANA SOUZA"));
        bia = addPaciente(QStringLiteral("BIA LIMA"));
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        book = Forms::get<Frm_Agenda>();
        ASSERT_TRUE(book);
        showActive(book);
        book->Calendario->setSelectedDate(day);
        ASSERT_TRUE(book->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
        book->Monta_Grid();
    }
    int rowOf(const QString& hora) const {
        for (int r = 1; r < book->Grid_Agenda->Rows(); ++r)
            if (book->Grid_Agenda->TextMatrix(r, ColHora) == hora) return r;
        return -1;
    }
    // Opens the booking window on the slot as a double click does and runs
    // `drive` while it is up.
    void openSlot(const QString& hora, const std::function<void(Frm_Agenda_Inclui*)>& drive) {
        const int row = rowOf(hora);
        ASSERT_GT(row, 0) << hora.toStdString();
        book->Grid_Agenda->userSelect(row, ColHora);
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                drive(inclui);
            }
            return 0;
        };
        book->CMD_Atualizar_Click();
        script.onModal = nullptr;
    }
    // Ana in the window, confirmed with F4.
    static void chooseAna(Frm_Agenda_Inclui* w) {
        w->Txt_Paciente->setText(QStringLiteral("ANA SOUZA"));
        w->Txt_Paciente_LostFocus();
    }
    static void confirmAna(Frm_Agenda_Inclui* w) {
        chooseAna(w);
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
    }
    int bookingsAt(const QString& hora) { return AgendaTest::bookingsAt(medico, day, hora); }
    // Another session takes `lock` (a table held in a transaction), and this
    // workstation's connection is cut as soon as it waits on it. The holder
    // lets go and the cut is over when the returned object goes.
    struct Corte {
        PGconn* holder = nullptr;
        std::thread cut;
        ~Corte() {
            if (cut.joinable()) cut.join();
            PQfinish(holder);
        }
    };
    std::unique_ptr<Corte> cutWhenWaiting(const char* lock) {
        auto c = std::make_unique<Corte>();
        const qlonglong session = sessionOfThisWorkstation();
        c->holder = PQconnectdb(server->adminConnectionString(database).toUtf8().constData());
        PQclear(PQexec(c->holder, lock));
        c->cut = std::thread([this, session] {
            if (waitUntil(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'")
                              .arg(session)))
                asAdmin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session));
        });
        return c;
    }
    qlonglong sessionOfThisWorkstation() {
        return db().OpenRecordset("SELECT pg_backend_pid()").Row(0)[0].toLongLong();
    }

    const QDate day = today().addDays(7);
    Frm_Agenda* book = nullptr;
    int medico = 0, ana = 0, bia = 0;
};

// Both reception desks confirm 09:00 at the same moment: the slot's check
// and the booking are one write transaction on each, so one books it and the
// other, having waited, finds it taken.
TEST_F(ServerBookingTest, TwoWorkstationsConfirmingTheSameFreeSlotAtOnceBookItOnce) {
    // The other desk's booking lingers on the server before it is stored,
    // so this desk's confirmation comes while it is under way.
    ASSERT_EQ(asAdmin(QStringLiteral(
                  "CREATE FUNCTION devagar() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.obs = 'marcado na recepção 2' THEN PERFORM pg_sleep(3); END IF; RETURN NEW; END $$; "
                  "CREATE TRIGGER devagar BEFORE INSERT ON agenda FOR EACH ROW EXECUTE FUNCTION devagar()")),
              QString());
    std::unique_ptr<Database> other = Database::Open(address, password);
    std::atomic<int> tookOther{-1};
    std::thread desk2([&] {
        try {
            tookOther = bookElsewhere(*other, medico, QStringLiteral("09:00"), bia, day) ? 1 : 0;
        } catch (const DbError&) {
        }
    });
    const bool underWay = waitUntil(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'"));
    script.answers = {Seams::vbNo};  // "Deseja Alterar": no
    if (underWay) openSlot(QStringLiteral("09:00"), confirmAna);
    desk2.join();
    ASSERT_TRUE(underWay);

    EXPECT_EQ(tookOther, 1);
    EXPECT_EQ(bookingsAt(QStringLiteral("09:00")), 1) << "the slot was booked twice";
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Hora já agendada !\rDeseja Alterar")});
    EXPECT_EQ(book->Grid_Agenda->TextMatrix(rowOf(QStringLiteral("09:00")), ColPaciente), QStringLiteral("BIA LIMA"));
}

// The book's refresh runs every minute: a restart of the server between two
// refreshes goes unnoticed, and an outage is said once, not at every refresh.
TEST_F(ServerBookingTest, TheRefreshSaysAnOutageOnceAndGoesOnWhenTheServerIsBack) {
    std::unique_ptr<Database> other = Database::Open(address, password);
    server->restart();
    ASSERT_TRUE(bookElsewhere(*other, medico, QStringLiteral("08:30"), bia, day));
    book->Timer1_Timer();
    EXPECT_EQ(book->Grid_Agenda->TextMatrix(rowOf(QStringLiteral("08:30")), ColPaciente), QStringLiteral("BIA LIMA"));
    EXPECT_EQ(messages(), QStringList{}) << "a restart between two refreshes";

    server->shutDown();
    for (int tick = 0; tick < 3; ++tick) book->Timer1_Timer();
    ASSERT_EQ(script.shown.size(), 1u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("Sem conexão com o servidor"))) << script.shown[0].text.toStdString();
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("não pôde ser alcançado"))) << script.shown[0].text.toStdString();

    server->bringUp();
    ASSERT_TRUE(bookElsewhere(*other, medico, QStringLiteral("09:00"), bia, day));
    book->Timer1_Timer();
    EXPECT_EQ(book->Grid_Agenda->TextMatrix(rowOf(QStringLiteral("09:00")), ColPaciente), QStringLiteral("BIA LIMA"));
    EXPECT_EQ(script.shown.size(), 1u) << "the server is back";

    // The next outage is said again.
    server->shutDown();
    book->Timer1_Timer();
    EXPECT_EQ(script.shown.size(), 2u);
    server->bringUp();
}

// The booking window opened while the server is out of reach says why its
// lists of plans and kinds are empty.
TEST_F(ServerBookingTest, TheBookingWindowSaysWhyItsListsAreEmpty) {
    server->shutDown();
    openSlot(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
        EXPECT_EQ(w->Cbo_Convenio->count(), 0);
        EXPECT_EQ(w->Cbo_TP_ATEND->count(), 0);
    });
    server->bringUp();
    ASSERT_FALSE(script.shown.empty());
    const QString text = script.shown.front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("As listas de convênios e tipos de atendimento não puderam ser lidas")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("não pôde ser alcançado"))) << text.toStdString();
}

// The booking is stored, then the connection drops while the book reads the
// day back: the message says the booking was saved.
TEST_F(ServerBookingTest, ABookingSavedBeforeTheConnectionDropsSaysItWasSaved) {
    openSlot(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
        chooseAna(w);
        // The day's read-back waits on a table held elsewhere, and the
        // connection is cut while it waits.
        const auto corte = cutWhenWaiting("BEGIN; LOCK TABLE tipo_atendimento IN ACCESS EXCLUSIVE MODE");
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
    });
    EXPECT_EQ(bookingsAt(QStringLiteral("09:00")), 1);
    ASSERT_EQ(script.shown.size(), 1u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[0].text.startsWith(QStringLiteral("O agendamento foi gravado, mas a agenda não pôde ser atualizada")))
        << script.shown[0].text.toStdString();
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("foi perdida"))) << script.shown[0].text.toStdString();
    EXPECT_FALSE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "the window closes: its booking is stored";
}

TEST_F(ServerBookingTest, AMoveToAnotherDayWhoseReadBackIsCutSaysItWasSaved) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    book->Monta_Grid();
    script.answers = {Seams::vbYes};  // "Deseja excluir Data/Hora Selecionada"
    openSlot(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
        w->Txt_data->setDate(day.addDays(7));
        // The book reads its day back, the day the booking left, and waits.
        const auto corte = cutWhenWaiting("BEGIN; LOCK TABLE tipo_atendimento IN ACCESS EXCLUSIVE MODE");
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
    });
    EXPECT_EQ(bookingsAt(QStringLiteral("09:00")), 0);
    EXPECT_EQ(AgendaTest::bookingsAt(medico, day.addDays(7), QStringLiteral("09:00")), 1);
    ASSERT_EQ(script.shown.size(), 2u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[1].text.startsWith(QStringLiteral("O agendamento foi gravado, mas a agenda não pôde ser atualizada")))
        << script.shown[1].text.toStdString();
}

// The connection is cut while the move is being saved, after the question
// about the old hour: nothing of the move is stored, the old booking included.
TEST_F(ServerBookingTest, AMoveCutWhileSavingKeepsTheOldBooking) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    book->Monta_Grid();
    std::unique_ptr<Corte> corte;
    // While the question is up, the patients' table is held elsewhere: the
    // save waits on it, and the connection is cut while it waits.
    script.onMessage = [&](const Seams::Message& m) {
        if (m.text.startsWith(QStringLiteral("Data ou Hora diferentes")))
            corte = cutWhenWaiting("BEGIN; LOCK TABLE paciente IN ACCESS EXCLUSIVE MODE");
    };
    script.answers = {Seams::vbYes};
    openSlot(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
        w->Txt_HORA->setText(QStringLiteral("10:00"));
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
        corte.reset();
        EXPECT_TRUE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "nothing was saved: the window stays";
        w->cmd_Sair_Click();
    });
    script.onMessage = nullptr;
    EXPECT_EQ(bookingsAt(QStringLiteral("09:00")), 1) << "the old booking is kept";
    EXPECT_EQ(bookingsAt(QStringLiteral("10:00")), 0);
    ASSERT_EQ(script.shown.size(), 2u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[1].text.contains(QStringLiteral("foi perdida"))) << script.shown[1].text.toStdString();
}

}  // namespace
