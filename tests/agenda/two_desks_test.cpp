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

#include <QApplication>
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
    // Opens the row's booking in the booking window and runs `drive` while
    // it is shown.
    void openAt(const QString& from, const std::function<void(Frm_Agenda_Inclui*)>& drive) {
        select(from);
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
    // Opens the row's booking in the booking window, moves it to `hora` and
    // confirms.
    void moveTo(const QString& from, const QString& hora) {
        openAt(from, [&](Frm_Agenda_Inclui* inclui) {
            inclui->Txt_HORA->setText(hora);
            QTest::keyClick(inclui->txt_OBS, Qt::Key_F4);
        });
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
    // The day's bookings as the book's grid shows them, in the form of stored().
    QStringList shown() const {
        QStringList out;
        for (int r = 1; r < book->Grid_Agenda->Rows(); ++r) {
            const QString nome = book->Grid_Agenda->TextMatrix(r, ColPaciente);
            if (nome.isEmpty()) continue;
            const bool a = book->Grid_Agenda->TextMatrix(r, ColMarca) == QLatin1String("A");
            out << book->Grid_Agenda->TextMatrix(r, ColHora) + u' ' + nome + (a ? QStringLiteral(" A") : QString());
        }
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

// A booking loaded from the book and confirmed at its own hour, moved to a
// free hour or onto another patient's booking, with each answer to the
// questions: what is stored where afterwards, attended marks included, and
// the book shows it so.
TEST_P(TwoDesks, LoadedBookingKeptMovedOrOverwritten) {
    const QString anaMarcada = QStringLiteral("09:00 ANA SOUZA A");
    struct Case {
        const char* what;
        const char* newHour;
        bool slotTaken;           // BIA's attended booking already at the new hour
        std::deque<int> answers;  // Yes/No to the questions, in order
        QStringList questions;
        QStringList after;        // the day as stored afterwards
        bool sameKeyKept;         // the loaded booking's key still exists
    };
    const std::vector<Case> cases = {
        // A change of the same patient's booking keeps her attended mark.
        {"unchanged, Yes rewrites it", "09:00", false, {Seams::vbYes}, {Alterar}, {anaMarcada}, true},
        {"unchanged, No writes nothing", "09:00", false, {Seams::vbNo}, {Alterar}, {anaMarcada}, true},
        {"moved to a free slot, Yes deletes the old", "10:00", false, {Seams::vbYes}, {Sim}, {"10:00 ANA SOUZA"},
         false},
        {"moved to a free slot, No keeps both", "10:00", false, {Seams::vbNo}, {Sim}, {anaMarcada, "10:00 ANA SOUZA"},
         true},
        {"moved to a taken slot, Yes then No keeps both", "10:00", true, {Seams::vbYes, Seams::vbNo}, {Sim, Alterar},
         {anaMarcada, "10:00 BIA LIMA A"}, true},
        // Another patient's booking written over loses its attended mark.
        {"moved to a taken slot, Yes then Yes moves it over the other", "10:00", true, {Seams::vbYes, Seams::vbYes},
         {Sim, Alterar}, {"10:00 ANA SOUZA"}, false},
        {"moved to a taken slot, No then Yes", "10:00", true, {Seams::vbNo, Seams::vbYes}, {Sim, Alterar},
         {anaMarcada, "10:00 ANA SOUZA"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().Execute("DELETE FROM Agenda");
        const int id = addBooking(medico, day, QStringLiteral("09:00"), ana, QStringLiteral("primeira"), true);
        if (c.slotTaken) addBooking(medico, day, QString::fromLatin1(c.newHour), bia, QString(), true);
        openBook();
        script.answers = c.answers;
        script.shown.clear();
        openAt(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
            EXPECT_EQ(w->windowTitle(), " Marcando consulta");
            EXPECT_EQ(w->Txt_Paciente->Text(), "ANA SOUZA");
            EXPECT_EQ(w->Txt_HORA->Text(), "09:00");
            EXPECT_EQ(w->txt_OBS->text(), "primeira");
            w->Txt_HORA->setText(QString::fromLatin1(c.newHour));
            w->txt_OBS->setText(QStringLiteral("alterada"));
            w->CMD_Confirmar_Click();
        });
        EXPECT_FALSE(Forms::isLoaded<Frm_Agenda_Inclui>());
        EXPECT_TRUE(script.answers.empty()) << "every expected question was asked";
        EXPECT_EQ(messages(), c.questions);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(shown(), c.after) << "the book shows the day as stored";
        EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE id = ?", {id}), c.sameKeyKept ? 1 : 0);
        Forms::unloadAll();
    }
}

// The booking window is open on ANA's 09:00 booking (or asks one of its
// questions) while the other desk changes the day. What this desk confirms
// acts only on what is still there as it was asked about, and says so
// otherwise; a slot blocked meanwhile takes nothing.
TEST_P(TwoDesks, AConfirmationAfterTheOtherDeskChangedTheDay) {
    const QString Bloqueado = QStringLiteral("Horário Não Disponivél, favor escolher outra hora !");
    const QString Renomeada = QStringLiteral("ANA SOUZA LIMA");
    int anaId = 0, biaId = 0;
    const auto blockElsewhere = [&](const char* hora) {
        other->QueryDefs(u"SP_Agenda_Inc_BLOQUEO")
            .SetParameter(u"PData_bloq", dayText(day))
            .SetParameter(u"PHora_bloq", QString::fromLatin1(hora))
            .SetParameter(u"PMedico_bloq", medico)
            .Execute();
    };
    const auto renameAna = [&] {
        other->Execute("UPDATE Paciente SET nome = ? WHERE id_paciente = ?", {Renomeada, ana});
    };
    struct Case {
        const char* what;
        const char* hour;          // typed over the loaded 09:00
        bool biaAtTen;             // BIA booked at 10:00 before the book opens
        const QString* during;     // the question the other desk acts during; none: before confirming
        std::function<void()> elsewhere;
        std::deque<int> answers;   // to whatever is asked
        QStringList messages;
        QStringList after;         // the day as stored afterwards
        bool stays;                // the window stays open for another try
        bool noteSaved;            // the new note was stored
    };
    const std::vector<Case> cases = {
        {"edit after another patient was moved onto the slot", "09:00", false, nullptr,
         [&] {
             const int caioId = bookElsewhere(QStringLiteral("11:00"), caio);
             other->Execute("UPDATE Agenda SET Paciente = ? WHERE id = ?", {caio, anaId});
             other->Execute("DELETE FROM Agenda WHERE id = ?", {caioId});
         },
         {Seams::vbYes}, {TextoAgendaAlterada}, {"09:00 CAIO REIS"}, false, false},
        {"edit after it was cancelled and the slot booked for another", "09:00", false, nullptr,
         [&] {
             other->Execute("DELETE FROM Agenda WHERE id = ?", {anaId});
             bookElsewhere(QStringLiteral("09:00"), caio);
         },
         {Seams::vbYes}, {TextoAgendaAlterada}, {"09:00 CAIO REIS"}, false, false},
        {"edit after it was cancelled", "09:00", false, nullptr,
         [&] { other->Execute("DELETE FROM Agenda WHERE id = ?", {anaId}); }, {Seams::vbYes}, {TextoAgendaAlterada},
         {}, false, false},
        {"edit after the patient was renamed", "09:00", false, nullptr, renameAna, {Seams::vbYes}, {Alterar},
         {"09:00 ANA SOUZA LIMA"}, false, true},
        {"move after the patient was renamed", "10:00", false, nullptr, renameAna, {Seams::vbYes}, {Sim},
         {"10:00 ANA SOUZA LIMA"}, false, true},
        {"move to an hour blocked while the first question was up", "10:00", false, &Sim,
         [&] { blockElsewhere("10:00"); }, {Seams::vbYes}, {Sim, Bloqueado}, {"09:00 ANA SOUZA"}, true, false},
        {"overwrite of a booking whose hour was blocked while asked", "10:00", true, &Alterar,
         [&] { blockElsewhere("10:00"); }, {Seams::vbYes, Seams::vbYes}, {Sim, Alterar, Bloqueado},
         {"09:00 ANA SOUZA", "10:00 BIA LIMA"}, true, false},
        {"overwrite of a booking cancelled while asked", "10:00", true, &Alterar,
         [&] { other->Execute("DELETE FROM Agenda WHERE id = ?", {biaId}); }, {Seams::vbYes, Seams::vbYes},
         {Sim, Alterar, TextoAgendaAlterada}, {"09:00 ANA SOUZA"}, false, false},
        {"overwrite of a booking handed to another patient while asked", "10:00", true, &Alterar,
         [&] { other->Execute("UPDATE Agenda SET Paciente = ? WHERE id = ?", {caio, biaId}); },
         {Seams::vbYes, Seams::vbYes}, {Sim, Alterar, TextoAgendaAlterada}, {"09:00 ANA SOUZA", "10:00 CAIO REIS"},
         false, false},
        {"move to a free hour of a booking cancelled and rebooked while asked", "10:00", false, &Sim,
         [&] {
             other->Execute("DELETE FROM Agenda WHERE id = ?", {anaId});
             bookElsewhere(QStringLiteral("09:00"), caio);
         },
         {Seams::vbYes}, {Sim, TextoAgendaAlterada}, {"09:00 CAIO REIS"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().Execute("DELETE FROM Agenda");
        db().Execute("DELETE FROM bloqueio");
        db().Execute("UPDATE Paciente SET nome = 'ANA SOUZA' WHERE id_paciente = ?", {ana});
        anaId = addBooking(medico, day, QStringLiteral("09:00"), ana, QStringLiteral("primeira"));
        if (c.biaAtTen) biaId = addBooking(medico, day, QStringLiteral("10:00"), bia);
        openBook();
        script.shown.clear();
        script.answers = c.answers;
        script.onMessage = [&](const Seams::Message& m) {
            if (c.during && m.text == *c.during) c.elsewhere();
        };
        bool stayed = false;
        openAt(QStringLiteral("09:00"), [&](Frm_Agenda_Inclui* w) {
            if (!c.during) c.elsewhere();
            w->Txt_HORA->setText(QString::fromLatin1(c.hour));
            w->txt_OBS->setText(QStringLiteral("nota nova"));
            QTest::keyClick(w->txt_OBS, Qt::Key_F4);
            stayed = Forms::isLoaded<Frm_Agenda_Inclui>();
            if (stayed) w->cmd_Sair_Click();
        });
        script.onMessage = nullptr;
        script.answers.clear();
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(stayed, c.stays);
        EXPECT_EQ(stored(), c.after);
        if (!c.stays) EXPECT_EQ(shown(), c.after) << "the day is read again";
        EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE obs = 'nota nova'", {}), c.noteSaved ? 1 : 0);
        Forms::unloadAll();
    }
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
        int blocks = 0;     // block rows of the hour afterwards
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
        {"block of a free slot blocked elsewhere", "09:00", [] {},
         [&] {
             other->QueryDefs(u"SP_Agenda_Inc_BLOQUEO")
                 .SetParameter(u"PData_bloq", dayText(day))
                 .SetParameter(u"PHora_bloq", QStringLiteral("09:00"))
                 .SetParameter(u"PMedico_bloq", medico)
                 .Execute();
         },
         [&] { book->BT_Bloquear_Click(); }, {}, {}, "Horário Não Disponivél", 1},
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
        EXPECT_EQ(blocksAt(medico, day, QString::fromLatin1(c.hora)), c.blocks);
        EXPECT_EQ(patientAt(QString::fromLatin1(c.hora)), QString::fromUtf8(c.shown)) << "the day is read again";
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
        {"professional renamed",
         [&] { other->Execute("UPDATE medico SET NOME_MEDICO = 'Dr. Paulo Lima' WHERE Id_medico = ?", {medico}); },
         [&] {
             EXPECT_EQ(book->Cbo_medico->findText(QStringLiteral("Dr. Paulo")), -1);
             EXPECT_EQ(book->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo Lima"));
             EXPECT_EQ(book->Cbo_medico->currentData().toInt(), medico);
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
        db().Execute("UPDATE medico SET NOME_MEDICO = 'Dr. Paulo' WHERE Id_medico = ?", {medico});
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

// A patient registered at the other desk is completed in the booking window
// at its next opening here, before the book's next refresh.
TEST_P(TwoDesks, APatientRegisteredElsewhereCompletesAtTheBookingWindowsNextOpening) {
    Carrega_Listas_Pacientes();
    openBook();
    other->Execute("INSERT INTO Paciente (nome) VALUES ('DORA MELO')");
    QString completed;
    openAt(QStringLiteral("11:00"), [&](Frm_Agenda_Inclui* w) {
        w->Txt_Paciente->SetFocus();
        QTest::keyClicks(QApplication::focusWidget(), "DOR");
        completed = w->Txt_Paciente->Text();
        w->cmd_Sair_Click();
    });
    EXPECT_EQ(completed, QStringLiteral("DORA MELO"));
}

VORLEN_BOTH_ENGINES(TwoDesks);

}  // namespace
