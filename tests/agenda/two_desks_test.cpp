// Two reception desks on one book: this one drives the real windows, the
// other writes through its own connection between this one's look at the day
// and its command. A booking changes only as this desk saw it; a move never
// loses the booking it moves.
#include "agenda_fixture.h"
#include "engines.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "controls/TypeAhead.h"
#include "platform/Funcoes_Gerais.h"

#include <QLineEdit>
#include <QtTest/QTest>
#include <functional>

namespace {

using namespace DayGrid;

const QString Sim = QStringLiteral("Data ou Hora diferentes !\rDeseja excluir Data/Hora Selecionada");
const QString Alterar = QStringLiteral("Hora já agendada !\rDeseja Alterar");
const QString Excluir = QStringLiteral("Existe consulta Marcada neste período\rDeseja excluir");

class TwoDesks : public AgendaRows<EngineTest> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        script.now = QDateTime(today(), QTime(10, 15));
        openNewEngineDatabase();
        other = Database::Open(location, onServer() ? server->password() : Funcoes_Gerais::Senha_Base());
        medico = addMedico(QStringLiteral("Dr. Paulo"));
        setSchedule(medico, QStringLiteral("seg"), "08:00", "18:00", "00:30");
        ana = addPaciente(QStringLiteral("ANA SOUZA"));
        bia = addPaciente(QStringLiteral("BIA LIMA"));
        caio = addPaciente(QStringLiteral("CAIO REIS"));
    }
    void TearDown() override {
        other.reset();
        EngineTest::TearDown();
    }
    // The book on the day, as the receptionist opens it.
    void openBook() {
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        book = Forms::get<Frm_Agenda>();
        ASSERT_TRUE(book);
        showActive(book);
        book->Calendario->setSelectedDate(day);
        book->Monta_Grid();
    }
    int rowOf(const QString& hora) const {
        for (int r = 1; r < book->Grid_Agenda->Rows(); ++r)
            if (book->Grid_Agenda->TextMatrix(r, ColHora) == hora) return r;
        return -1;
    }
    QString patientAt(const QString& hora) const { return book->Grid_Agenda->TextMatrix(rowOf(hora), ColPaciente); }
    void select(const QString& hora) {
        const int row = rowOf(hora);
        ASSERT_GT(row, 0) << hora.toStdString();
        book->Grid_Agenda->userSelect(row, ColHora);
    }
    // Opens the row's booking in the booking window, moves it to `hora` and
    // confirms.
    void moveTo(const QString& from, const QString& hora) {
        select(from);
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                inclui->Txt_HORA->setText(hora);
                QTest::keyClick(inclui->txt_OBS, Qt::Key_F4);
            }
            return 0;
        };
        book->CMD_Atualizar_Click();
        script.onModal = nullptr;
    }
    // The other desk's booking, as its booking window stores one.
    int bookElsewhere(const QString& hora, int paciente) {
        return bookOn(*other, medico, day, hora, paciente, QStringLiteral("recepção 2"));
    }
    // Whose booking each hour holds, in key order: "09:00 ANA SOUZA".
    QStringList stored() {
        Recordset rs = db().OpenRecordset(
            "SELECT a.Hora AS Hora, p.nome AS nome, a.atendido AS atendido FROM Agenda a "
            "LEFT JOIN paciente p ON p.id_paciente = a.Paciente WHERE a.Data = ? ORDER BY a.Hora, a.id",
            {dayText(day)});
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.Text(u"Hora") + u' ' + rs.Text(u"nome") + (rs.Field(u"atendido").toInt() ? QStringLiteral(" A") : QString());
        return out;
    }
    int at(const QString& hora) { return bookingsAt(medico, day, hora); }

    const QDate day = today().addDays(7);
    std::unique_ptr<Database> other;
    Frm_Agenda* book = nullptr;
    int medico = 0, ana = 0, bia = 0, caio = 0;
};

// The other desk books the target slot while this one is asked about the
// move; "Não" to overwriting it keeps the patient's booking where it was.
TEST_P(TwoDesks, AMoveToASlotTakenMeanwhileAnsweredNoKeepsTheOldBooking) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    openBook();
    script.onMessage = [&](const Seams::Message& m) {
        if (m.text == Sim) bookElsewhere(QStringLiteral("10:00"), bia);
    };
    script.answers = {Seams::vbYes, Seams::vbNo};
    moveTo(QStringLiteral("09:00"), QStringLiteral("10:00"));
    EXPECT_EQ(messages(), (QStringList{Sim, Alterar}));
    EXPECT_EQ(stored(), (QStringList{"09:00 ANA SOUZA", "10:00 BIA LIMA"}));
    EXPECT_EQ(patientAt(QStringLiteral("09:00")), QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(patientAt(QStringLiteral("10:00")), QStringLiteral("BIA LIMA"));
}

// One desk alone: the booking moved onto another patient's hour, "Sim" to
// freeing the old hour, then "Não" to overwriting: both bookings stay.
TEST_P(TwoDesks, YesThenNoOnOneDeskKeepsTheOldBooking) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    addBooking(medico, day, QStringLiteral("09:30"), bia);
    openBook();
    script.answers = {Seams::vbYes, Seams::vbNo};
    moveTo(QStringLiteral("09:00"), QStringLiteral("09:30"));
    EXPECT_EQ(messages(), (QStringList{Sim, Alterar}));
    EXPECT_EQ(stored(), (QStringList{"09:00 ANA SOUZA", "09:30 BIA LIMA"}));
}

// "Sim" to both questions overwrites the other booking and frees the old
// hour, in one write.
TEST_P(TwoDesks, YesThenYesMovesTheBookingOverTheOther) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    addBooking(medico, day, QStringLiteral("09:30"), bia);
    openBook();
    script.answers = {Seams::vbYes, Seams::vbYes};
    moveTo(QStringLiteral("09:00"), QStringLiteral("09:30"));
    EXPECT_EQ(stored(), (QStringList{"09:30 ANA SOUZA"}));
    EXPECT_EQ(patientAt(QStringLiteral("09:00")), QString());
    EXPECT_EQ(patientAt(QStringLiteral("09:30")), QStringLiteral("ANA SOUZA"));
}

// The other desk holds the database while this one saves the move (a
// stalled workstation): the save fails, says so, and the booking it was
// moving is where it was.
TEST_P(TwoDesks, AMoveWhoseSaveFailsKeepsTheOldBookingAndSaysNothingWasSaved) {
    addBooking(medico, day, QStringLiteral("09:00"), ana);
    addBooking(medico, day, QStringLiteral("10:00"), bia);
    openBook();
    script.onMessage = [&](const Seams::Message& m) {
        if (m.text == Alterar) other->BeginTrans();
    };
    script.answers = {Seams::vbYes, Seams::vbYes};
    moveTo(QStringLiteral("09:00"), QStringLiteral("10:00"));
    other->Rollback();
    ASSERT_EQ(script.shown.size(), 3u) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(script.shown[2].text.contains(QStringLiteral("nada foi gravado"), Qt::CaseInsensitive)) << script.shown[2].text.toStdString();
    EXPECT_EQ(stored(), (QStringList{"09:00 ANA SOUZA", "10:00 BIA LIMA"}));
    EXPECT_TRUE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "nothing was saved: the window stays for another try";
}

// A command given on a day built before the other desk's change acts on
// nothing: it says why and shows the day as it is now.
TEST_P(TwoDesks, ACommandFromAStaleGridChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        const char* hora;
        std::function<void()> before;     // what this desk sees when the day is built
        std::function<void()> elsewhere;  // the other desk's change after that
        std::function<void()> command;
        QStringList questions;
        QStringList after;  // the day as stored afterwards
        const char* shown;  // the patient the rebuilt row shows
    };
    int anaId = 0;
    const std::vector<Case> cases = {
        {"cancel of a booking cancelled and rebooked elsewhere", "09:00",
         [&] { anaId = addBooking(medico, day, QStringLiteral("09:00"), ana); },
         [&] {
             other->Execute("DELETE FROM Agenda WHERE id = ?", {anaId});
             bookElsewhere(QStringLiteral("09:00"), caio);
         },
         [&] { book->cmd_exclui_Click(); }, {Excluir}, {"09:00 CAIO REIS"}, "CAIO REIS"},
        {"attended mark of a booking handed to another patient", "09:00",
         [&] { anaId = addBooking(medico, day, QStringLiteral("09:00"), ana); },
         [&] { other->Execute("UPDATE Agenda SET Paciente = ? WHERE id = ?", {caio, anaId}); },
         [&] { book->Command4_Click(); }, {}, {"09:00 CAIO REIS"}, "CAIO REIS"},
        {"block of a slot booked elsewhere", "09:00", [] {},
         [&] { bookElsewhere(QStringLiteral("09:00"), caio); }, [&] { book->BT_Bloquear_Click(); }, {},
         {"09:00 CAIO REIS"}, "CAIO REIS"},
        {"unblock of a slot freed and booked elsewhere", "09:00",
         [&] { addBlock(medico, day, QStringLiteral("09:00")); },
         [&] {
             other->Execute("DELETE FROM bloqueio");
             bookElsewhere(QStringLiteral("09:00"), caio);
         },
         [&] { book->BT_Bloquear_Click(); }, {Excluir}, {"09:00 CAIO REIS"}, "CAIO REIS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().Execute("DELETE FROM Agenda");
        db().Execute("DELETE FROM bloqueio");
        c.before();
        openBook();
        select(QString::fromLatin1(c.hora));
        c.elsewhere();
        script.shown.clear();
        script.answers = {Seams::vbYes};
        c.command();
        script.answers.clear();
        EXPECT_EQ(messages(), c.questions + QStringList{TextoAgendaAlterada});
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(blocksAt(medico, day, QString::fromLatin1(c.hora)), 0);
        EXPECT_EQ(patientAt(QString::fromLatin1(c.hora)), QString::fromLatin1(c.shown)) << "the day is read again";
    }
}

// What the other desk changes shows in this desk's open book, or in the lists
// it completes typing from, at the next refresh; a refresh with nothing new
// reads no list again.
TEST_P(TwoDesks, EachChangeAtTheOtherDeskShowsWithinOneRefresh) {
    struct Case {
        const char* name;
        std::function<void()> elsewhere;
        std::function<void()> check;
    };
    int anaId = 0;
    const auto offers = [](TypeAheadList& list, const char* text) {
        const int i = list.FindString(QString::fromUtf8(text));
        return i >= 0 && list.List(i) == QString::fromUtf8(text);
    };
    const std::vector<Case> cases = {
        {"patient renamed",
         [&] { other->Execute("UPDATE Paciente SET nome = 'ANA SOUZA LIMA' WHERE id_paciente = ?", {ana}); },
         [&] {
             EXPECT_EQ(patientAt(QStringLiteral("09:00")), QStringLiteral("ANA SOUZA LIMA"));
             EXPECT_TRUE(offers(HiddenLists::List1(), "ANA SOUZA LIMA"));
         }},
        {"name's capital letters mended",
         [&] { other->Execute("UPDATE Paciente SET nome = 'Ana Souza Lima' WHERE id_paciente = ?", {ana}); },
         [&] { EXPECT_TRUE(offers(HiddenLists::List1(), "Ana Souza Lima")); }},
        {"remark added to the booking",
         [&] { other->Execute("UPDATE Agenda SET obs = 'trazer exames' WHERE id = ?", {anaId}); },
         [&] { EXPECT_TRUE(book->Grid_Agenda->TextMatrix(rowOf(QStringLiteral("09:00")), ColObs).startsWith(u"trazer exames")); }},
        {"weekly hours lengthened",
         [&] { other->Execute("UPDATE config_medico SET hora_fin = '19:00' WHERE Id_medico = ?", {medico}); },
         [&] {
             EXPECT_GT(rowOf(QStringLiteral("18:00")), 0);
             EXPECT_GT(rowOf(QStringLiteral("18:30")), 0);
         }},
        {"professional registered",
         [&] {
             other->Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES ('Dra. Rita', 'Dra. Rita', 'Pediatria')");
         },
         [&] {
             EXPECT_GE(book->Cbo_medico->findText(QStringLiteral("Dra. Rita")), 0);
             EXPECT_EQ(book->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));
         }},
        {"patient registered with a new city, district and birthplace",
         [&] {
             other->Execute("INSERT INTO Paciente (nome, Cidade, Bairro, a_natu) VALUES ('DORA MELO', 'Itabuna', 'Pontalzinho', 'Ilhéus')");
         },
         [&] {
             EXPECT_TRUE(offers(HiddenLists::List1(), "DORA MELO"));
             EXPECT_TRUE(offers(HiddenLists::List2(), "Itabuna"));
             EXPECT_TRUE(offers(HiddenLists::List3(), "Pontalzinho"));
             EXPECT_TRUE(offers(HiddenLists::List4(), "Ilhéus"));
         }},
        {"patient deleted",
         [&] { other->Execute("DELETE FROM Paciente WHERE id_paciente = ?", {caio}); },
         [&] { EXPECT_FALSE(offers(HiddenLists::List1(), "CAIO REIS")); }},
    };
    const QString sentinela = QStringLiteral("ZZ SENTINELA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().Execute("DELETE FROM Agenda");
        anaId = addBooking(medico, day, QStringLiteral("09:00"), ana);
        Carrega_Listas_Pacientes();
        openBook();
        // Nothing new: the lists are not read again (what was added to one stays).
        other->Execute("UPDATE Paciente SET telefone = '3333-4444' WHERE id_paciente = ?", {bia});
        bookElsewhere(QStringLiteral("10:00"), bia);
        HiddenLists::List1().AddItem(sentinela);
        book->Timer1_Timer();
        EXPECT_TRUE(offers(HiddenLists::List1(), "ZZ SENTINELA")) << "read again with nothing new";
        c.elsewhere();
        book->Timer1_Timer();
        c.check();
        Forms::unload(book);
    }
}

VORLEN_BOTH_ENGINES(TwoDesks);

}  // namespace
