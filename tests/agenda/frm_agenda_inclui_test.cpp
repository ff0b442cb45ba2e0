// The booking window, driven from the appointment book as the receptionist
// uses it: free slots, loaded bookings, moves, the checks and their order.
#include "agenda_fixture.h"
#include "grid_checks.h"
#include "lumo_fixture.h"

#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "registers/Frm_Codigos.h"
#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "controls/TypeAhead.h"
#include "platform/DataChanged.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Sets up one doctor with a Monday schedule and two patients, and gives the tests helpers that
// open a day, open the booking window from a grid row and read back what was stored. The booking
// window is modal, so a test cannot act on it after the call that opens it. Its steps go into a
// callback that runs while the window is shown, and checks on the stored rows follow once the call
// returns. The scripted answers and the list of shown messages belong to the fixture's script, so
// a test that loops over cases resets them itself.
class BookingTest : public AgendaTest {
protected:
    void SetUp() override {
        AgendaTest::SetUp();
        medico = addMedico(QStringLiteral("Dr. Paulo"));
        // Mondays 08:00-18:00 in 30-minute slots, pause 12:00-13:00.
        setSchedule(medico, QStringLiteral("seg"), "08:00", "18:00", "00:30", "12:00", "13:00");
        // These patients enter the table in this order, so Ana has the lower id. The test with two
        // patients of one name relies on hers being the earlier row.
        ana = addPaciente(QStringLiteral("ANA SOUZA"));
        bia = addPaciente(QStringLiteral("BIA LIMA"));
    }

    // Picks the date and the doctor before building the grid, since the grid shows the day of
    // both. The checks use EXPECT because ASSERT needs a void function; a doctor who is not found
    // is reported and the test still goes on.
    Frm_Agenda* openDay(const QDate& day) {
        Frm_Agenda* f = Forms::get<Frm_Agenda>();
        f->Calendario->setSelectedDate(day);
        EXPECT_TRUE(f->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
        f->Monta_Grid();
        return f;
    }
    // Searches column 1 for the hour text, starting at row 1 because row 0 is the header. With two
    // bookings at one hour it gives the upper row, and -1 when the day has no such row. Rows shift
    // when the grid is rebuilt, so look the row up again after a booking, a move or a refresh.
    int rowOf(Frm_Agenda* f, const QString& hora) {
        for (int r = 1; r < f->Grid_Agenda->Rows(); ++r)
            if (f->Grid_Agenda->TextMatrix(r, 1) == hora) return r;
        return -1;
    }
    // Opens the booking window from a row of the day, as a double click does,
    // and runs `drive` while it is shown modally.
    void book(Frm_Agenda* f, const QString& hora, const std::function<void(Frm_Agenda_Inclui*)>& drive) {
        const int row = rowOf(f, hora);
        // ASSERT leaves this helper but not the test that called it. With a missing hour the
        // callback does not run, and the test carries on to its later checks.
        ASSERT_GT(row, 0) << hora.toStdString();
        f->Grid_Agenda->userSelect(row, 1);
        // The handler takes `drive` by reference, which works because the window opens and closes
        // inside this call. Windows other than the booking window just get 0, so a patient
        // register opened from here closes again without a save. Tests that need the register to
        // act install a handler of their own.
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                drive(inclui);
            }
            return 0;
        };
        f->CMD_Atualizar_Click();
        // Cleared before returning, because the handler refers to arguments of this call that are
        // gone afterwards.
        script.onModal = nullptr;
    }
    // Sets the text by code and sends no keys, so no name completion starts and the patient's code
    // is not looked up yet. The lookup comes with leaveName or with the confirmation.
    void typeName(Frm_Agenda_Inclui* w, const QString& nome) {
        w->Txt_Paciente->setText(nome);
    }
    // Calls the handler directly and leaves the real focus where it is. When the name is unknown,
    // the patient register opens and closes inside this call, so the lines after it see the
    // outcome.
    void leaveName(Frm_Agenda_Inclui* w) { w->Txt_Paciente_LostFocus(); }
    int bookings() { return count("SELECT count(*) AS n FROM Agenda", {}); }
    // Gives the patient id as text, ready to compare with QString::number, and an empty string
    // when the doctor has no booking at that day and hour. With several bookings in one slot it
    // reports just one of them, so tests about double bookings also count rows or read by id.
    QString patientAt(const QDate& dia, const QString& hora) {
        Recordset rs = db().OpenRecordset("SELECT Paciente FROM Agenda WHERE Medico = ? AND Data = ? AND Hora = ?",
                                          {medico, DayGrid::dayText(dia), hora});
        return rs.RecordCount() ? rs.Text("Paciente") : QString();
    }

    int medico = 0, ana = 0, bia = 0;
    // The schedule exists for "seg" alone, so the tests need the fixture's today to be a Monday. A
    // week later is again a Monday and lies in the future, which keeps the check for past dates
    // out of tests that are not about it.
    const QDate monday = today();
    const QDate nextMonday = today().addDays(7);
};

// The window opened from a free row comes with day, hour, plan and kind already filled, so a name
// is enough to book. The lower-case name must find the patient stored in capitals.
TEST_F(BookingTest, FreeSlotOpensFilledAndBooksThePatient) {
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        EXPECT_EQ(w->windowTitle(), "Marcando consulta para Dr. Paulo");
        EXPECT_EQ(w->Txt_data->Text(), DayGrid::dayText(nextMonday));
        EXPECT_EQ(w->Txt_HORA->Text(), "09:00");
        EXPECT_EQ(w->Cbo_Convenio->currentText(), "Particular");
        EXPECT_EQ(w->Cbo_TP_ATEND->currentText(), "Consulta");
        // One row is the header alone: no patient is chosen yet, so there are no earlier
        // appointments to list.
        EXPECT_EQ(w->grid1->Rows(), 1);
        typeName(w, QStringLiteral("ana souza"));  // the database compares names without case
        leaveName(w);
        EXPECT_EQ(w->Txt_cod->text(), QString::number(ana));
        w->txt_OBS->setText(QStringLiteral("retorno"));
        // F4 confirms from whichever field has the keyboard; here it is sent to the note box,
        // elsewhere to the name box.
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
    });
    EXPECT_FALSE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "the window closes after a confirmation";
    EXPECT_EQ(patientAt(nextMonday, "09:00"), QString::number(ana));
    const int row = rowOf(f, "09:00");
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(row, 3), "ANA SOUZA") << "the grid was rebuilt";
    EXPECT_TRUE(script.shown.empty()) << "a booking shows no message";
}

// Each case spoils one field and leaves the others good, so the message shows which check stopped
// the booking. The comparison is with a list of exactly one message, which also proves that the
// confirmation ends at the first failed check and does not go on to report others.
TEST_F(BookingTest, ChecksInOrderWithTheirMessagesAndFocus) {
    struct Case {
        const char* what;
        std::function<void(Frm_Agenda_Inclui*)> arrange;
        const char* message;
        const char* focus;  // objectName of the focused field, "" when not checked
    };
    const Case cases[] = {
        {"no name", [](Frm_Agenda_Inclui*) {}, "Favor preencher nome do paciente", "Txt_Paciente"},
        {"blank name", [this](Frm_Agenda_Inclui* w) { typeName(w, "   "); }, "Favor preencher nome do paciente",
         "Txt_Paciente"},
        {"name of nobody", [this](Frm_Agenda_Inclui* w) { typeName(w, "NINGUEM"); },
         "Favor preencher nome do paciente", "Txt_Paciente"},
        {"no kind",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             // Entry 0 of the list counts as no choice, so selecting it is how a test leaves the
             // kind empty. The plan list works the same way.
             w->Cbo_TP_ATEND->setCurrentIndex(0);
         },
         "Favor preencher o tipo do atendimento", "Cbo_TP_ATEND"},
        {"no plan",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             w->Cbo_Convenio->setCurrentIndex(0);
         },
         "Favor preencher o convênio", "Cbo_Convenio"},
        {"empty hour",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             // This is the mask with no digit typed, which is reported as a missing hour. One
             // digit pair, as in 09:__ below, already counts as an hour and is reported as invalid
             // instead. The message is compared exactly, including the blank at its end.
             w->Txt_HORA->setText("__:__");
         },
         "hora Obrigatória ", "Txt_HORA"},
        {"half-typed hour",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             w->Txt_HORA->setText("09:__");
         },
         "hora Inválida", "Txt_HORA"},
        {"yesterday",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             // Goes back a whole week and not one day, so the date is still a Monday with a
             // schedule and the check for past dates is the one that refuses it.
             w->Txt_data->setDate(monday.addDays(-7));
         },
         "Agenda já realizada", ""},
        {"a day without schedule",
         [this](Frm_Agenda_Inclui* w) {
             typeName(w, "ANA SOUZA");
             // The day after a Monday, for which the doctor has no schedule.
             w->Txt_data->setDate(nextMonday.addDays(1));
         },
         "Data sem agenda, favor escolher outra data !", ""},
    };
    Frm_Agenda* f = openDay(nextMonday);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.shown.clear();
        book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
            c.arrange(w);
            w->CMD_Confirmar_Click();
            // A failed ASSERT returns from this lambda only. The closing click below is then
            // skipped and the booking window may still be loaded when the next case starts.
            ASSERT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
            if (*c.focus) {
                // The focus sits in the field, or in the text box inside a labelled box.
                QWidget* fw = QApplication::focusWidget();
                // Climbs from the focused widget to the nearest parent with a field name. If none
                // is found the loop ends with null, which the next check reports.
                while (fw && !fw->objectName().startsWith(QLatin1String("Txt_")) &&
                       !fw->objectName().startsWith(QLatin1String("Cbo_")))
                    fw = fw->parentWidget();
                ASSERT_TRUE(fw);
                EXPECT_EQ(fw->objectName(), QString::fromUtf8(c.focus));
            }
            EXPECT_TRUE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "the window stays open to correct the field";
            // A refused booking leaves the window open, so it has to be closed here before the
            // next case opens it again from the same row.
            w->cmd_Sair_Click();
        });
        EXPECT_EQ(bookings(), 0);
    }
}

// Both ends of the pause are refused: with 12:00 to 13:00, the hour 13:00 is still in the pause
// and 13:01 is the first minute that books. The end of the day is itself bookable, so 18:00 passes
// and 18:01 does not. An hour ahead of the 08:00 start, such as 07:00, is booked too.
TEST_F(BookingTest, PauseAndEndOfDayBoundaries) {
    struct Case {
        const char* hora;
        const char* message;  // "" passes and books
    };
    const Case cases[] = {
        {"12:00", "Hora em pausa, favor escolher outra hora !"},
        {"12:30", "Hora em pausa, favor escolher outra hora !"},
        {"13:00", "Hora em pausa, favor escolher outra hora !"},
        {"13:01", ""},
        {"18:00", ""},
        {"07:00", ""},
        {"18:01", "Hora superior a agenda, favor escolher outra hora !"},
    };
    Frm_Agenda* f = openDay(nextMonday);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hora);
        script.shown.clear();
        // Each case opens from the free 09:00 row and types its hour over it. No case books 09:00
        // itself, so the row stays free for the next one, and since no booking is loaded no
        // question about freeing an old slot comes up.
        book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
            typeName(w, "BIA LIMA");
            w->Txt_HORA->setText(QString::fromLatin1(c.hora));
            w->CMD_Confirmar_Click();
            if (*c.message) {
                EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
                // Needed for refused hours only; an accepted booking closes the window itself.
                w->cmd_Sair_Click();
            }
        });
        EXPECT_EQ(bookingsAt(medico, nextMonday, QString::fromLatin1(c.hora)), *c.message ? 0 : 1);
    }
}

// A booking opened to change its note keeps its own plan and kind, also when
// another plan bears the same name.
TEST_F(BookingTest, ChangingANoteKeepsTheBookingsPlanAndKind) {
    db().Execute("INSERT INTO tipo_atendimento (descr) VALUES ('Retorno')");
    const int retorno = static_cast<int>(db().LastInsertId());
    db().Execute("INSERT INTO convenio (convenio) VALUES ('Saúde Total')");
    db().Execute("INSERT INTO convenio (convenio) VALUES ('Saúde Total')");
    // Read after the second insert, so this is the id of the later of the two plans with the same
    // name.
    const int segundo = static_cast<int>(db().LastInsertId());
    const int id = addBooking(medico, nextMonday, "09:00", ana, QStringLiteral("primeira"));
    // Kind and plan are set by a separate update because addBooking takes neither of them.
    db().Execute("UPDATE Agenda SET Tp_Atend = ?, TP_convenio = ? WHERE id = ?", {retorno, segundo, id});
    Frm_Agenda* f = openDay(nextMonday);
    // Keeping the hour of an existing booking brings the question whether to change it, and yes
    // lets the change through.
    script.answers = {Seams::vbYes};
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        EXPECT_EQ(w->Cbo_TP_ATEND->currentText(), "Retorno");
        // Compares the id held with the entry, because the text is the same for both plans. A
        // window that chose its plan by name could select the earlier one and pass a check on the
        // text.
        EXPECT_EQ(w->Cbo_Convenio->currentData().toInt(), segundo);
        w->txt_OBS->setText(QStringLiteral("trazer exames"));
        w->CMD_Confirmar_Click();
    });
    // Reads by the old id, so a row means the booking was changed in place and not replaced by a
    // new one.
    Recordset rs = db().OpenRecordset("SELECT obs, Tp_Atend, TP_convenio FROM Agenda WHERE id = ?", {id});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text("obs"), "trazer exames");
    EXPECT_EQ(rs.Field("Tp_Atend").toInt(), retorno);
    EXPECT_EQ(rs.Field("TP_convenio").toInt(), segundo);
}

// A move is noticed by comparing the date and hour in the window with those it was opened from,
// 09:00 here. Were the selected grid row used at confirmation, the comparison and the deletion
// would fall on the 08:00 booking of the other patient.
TEST_F(BookingTest, MoveComparesWithTheRowTheWindowWasOpenedFrom) {
    const int id = addBooking(medico, nextMonday, "09:00", ana);
    Frm_Agenda* f = openDay(nextMonday);
    script.answers = {Seams::vbYes};
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        // Another workstation books earlier in the day; the refresh rebuilds
        // the grid underneath and the selected row now holds another slot.
        addBooking(medico, nextMonday, "08:00", bia);
        Atendido_Alterado = true;
        // The timer's handler is called directly, so the rebuild happens at this very point while
        // the booking window is still open.
        f->Timer1_Timer();
        // Row 1 is now the 08:00 slot that the other workstation booked, no longer the slot this
        // window came from.
        f->Grid_Agenda->setRow(1);
        w->Txt_HORA->setText("10:00");
        w->CMD_Confirmar_Click();
    });
    ASSERT_FALSE(script.shown.empty());
    EXPECT_EQ(script.shown[0].text, "Data ou Hora diferentes !\rDeseja excluir Data/Hora Selecionada");
    EXPECT_EQ(script.shown[0].title, "Atenção");
    // The old id is gone although the patient has a booking at 10:00: moving stores a new row and
    // deletes the old one, so an id does not survive a move.
    EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE id = ?", {id}), 0);
    EXPECT_EQ(bookingsAt(medico, nextMonday, "08:00"), 1) << "the other workstation's booking stays";
    EXPECT_EQ(patientAt(nextMonday, "10:00"), QString::number(ana));
}

// The code box still holds Ana's id when the name already reads Bia. Confirming must compare the
// two and look the name up again, or the booking would go to Ana.
TEST_F(BookingTest, StaleCodeAfterRetypingTheNameIsLookedUpAgain) {
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, "ANA SOUZA");
        leaveName(w);
        ASSERT_EQ(w->Txt_cod->text(), QString::number(ana));
        typeName(w, "BIA LIMA");  // F4 before leaving the box
        QTest::keyClick(w->Txt_Paciente->widget(), Qt::Key_F4);
    });
    EXPECT_EQ(patientAt(nextMonday, "09:00"), QString::number(bia));
}

TEST_F(BookingTest, TwoPatientsOfOneNameTakeTheFirst) {
    const int other = addPaciente(QStringLiteral("ANA SOUZA"));
    // Makes sure that "the first" has one meaning here, the patient with the lower id.
    ASSERT_GT(other, ana);
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, "ANA SOUZA");
        leaveName(w);
        EXPECT_EQ(w->Txt_cod->text(), QString::number(ana));
        w->CMD_Confirmar_Click();
    });
    EXPECT_EQ(patientAt(nextMonday, "09:00"), QString::number(ana));
}

TEST_F(BookingTest, NewPatientRegisteredFromTheBookingWindowIsBooked) {
    Frm_Agenda* f = openDay(nextMonday);
    bool registerShown = false;
    const int row = rowOf(f, "11:00");
    f->Grid_Agenda->userSelect(row, 1);
    // This handler serves two windows. Leaving the name box opens the register while the booking
    // window's branch is still running, so the handler is entered a second time from inside
    // leaveName and returns there once the register is done.
    script.onModal = [&](QWidget* w) {
        if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
            showActive(inclui);
            typeName(inclui, "CARLOS NOVO");
            leaveName(inclui);  // opens the patient register for the new name
            EXPECT_EQ(inclui->Txt_Paciente->Text(), "CARLOS NOVO");
            // Filled by now, because the register has saved the patient and closed before
            // leaveName returned.
            EXPECT_FALSE(inclui->Txt_cod->text().isEmpty());
            inclui->CMD_Confirmar_Click();
        } else if (w->objectName() == "Frm_Paciente") {
            registerShown = true;
            auto* nome = w->findChild<QWidget*>("Txt_Nome");
            EXPECT_EQ(LumoText::fromWidget(nome)->Text(), "CARLOS NOVO");
            // The flag tells the register that it was opened for a booking, so it must be set
            // while the register is shown.
            EXPECT_TRUE(Paciente_Da_Agenda);
            // The register is found by its object name and its class is not included here, so the
            // button's handler is called by name. The direct connection runs it at once, and the
            // patient is stored before this handler returns.
            QMetaObject::invokeMethod(w, "CMD_Confirmar_Click", Qt::DirectConnection);
        }
        return 0;
    };
    f->CMD_Atualizar_Click();
    EXPECT_TRUE(registerShown);
    Recordset rs = db().OpenRecordset("SELECT id_paciente FROM paciente WHERE nome = 'CARLOS NOVO'");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(patientAt(nextMonday, "11:00"), rs.Text("id_paciente"));
}

// A plan typed for the first time in the patient register opened from here is
// stored with the patient; the booking takes it, not the plan chosen before.
TEST_F(BookingTest, NewPatientWithAPlanNewToTheListIsBookedOnThatPlan) {
    Frm_Agenda* f = openDay(nextMonday);
    const int row = rowOf(f, "11:00");
    f->Grid_Agenda->userSelect(row, 1);
    QString escolhido;
    QString antes;
    script.onModal = [&](QWidget* w) {
        if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
            showActive(inclui);
            antes = inclui->Cbo_Convenio->currentText();
            typeName(inclui, "CARLOS NOVO");
            leaveName(inclui);  // opens the patient register for the new name
            // Read after leaveName, when the register has stored the patient and closed. The
            // earlier value was read before it, so the two show the plan changing from
            // "Particular" to the new one.
            escolhido = inclui->Cbo_Convenio->currentText();
            inclui->CMD_Confirmar_Click();
        } else if (w->objectName() == "Frm_Paciente") {
            // Only the plan is typed; the name has already been handed over by the booking window.
            LumoText::fromWidget(w->findChild<QWidget*>("Cbo_Convenio"))->setText("SAÚDE NOVA");
            QMetaObject::invokeMethod(w, "CMD_Confirmar_Click", Qt::DirectConnection);
        }
        return 0;
    };
    f->CMD_Atualizar_Click();
    script.onModal = nullptr;
    EXPECT_EQ(antes, "Particular");
    EXPECT_EQ(escolhido, "SAÚDE NOVA");
    // The booking holds the plan's id, so the join fetches the name. It also shows that the new
    // plan got a row of its own in the plan table.
    Recordset rs = db().OpenRecordset(
        "SELECT c.convenio AS convenio FROM Agenda a JOIN convenio c ON c.Id_Conv = a.TP_convenio "
        "WHERE a.Medico = ? AND a.Data = ? AND a.Hora = '11:00'",
        {medico, DayGrid::dayText(nextMonday)});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text("convenio"), "SAÚDE NOVA");
}

// Another patient registered through "+" with a plan new to the list: the
// list takes the new plan, and the plan chosen for this booking stays chosen.
TEST_F(BookingTest, APlanAddedThroughThePatientButtonKeepsTheChosenPlan) {
    db().Execute("INSERT INTO convenio (convenio) VALUES ('Vida Plena')");
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, "ANA SOUZA");
        leaveName(w);
        w->Cbo_Convenio->setCurrentIndex(w->Cbo_Convenio->findText("Vida Plena"));
        // Replaces the handler that book installed, because that one would let the register close
        // without saving. The booking window is already shown at this point and needs no further
        // handling, and book clears the handler at the end.
        script.onModal = [&](QWidget* p) {
            if (p->objectName() != "Frm_Paciente") return 0;
            LumoText::fromWidget(p->findChild<QWidget*>("Txt_Nome"))->setText("CARLOS NOVO");
            LumoText::fromWidget(p->findChild<QWidget*>("Cbo_Convenio"))->setText("SAÚDE NOVA");
            QMetaObject::invokeMethod(p, "CMD_Confirmar_Click", Qt::DirectConnection);
            return 0;
        };
        w->Command3_Click();
        EXPECT_GE(w->Cbo_Convenio->findText("SAÚDE NOVA"), 0) << "the list holds the new plan";
        // The list has been read again by now. The choice has to be restored by what it stood for,
        // since a position may belong to another plan once an entry is added.
        EXPECT_EQ(w->Cbo_Convenio->currentText(), "Vida Plena");
        w->CMD_Confirmar_Click();
    });
    // This message would appear if reading the list again had dropped the choice back to the empty
    // entry.
    EXPECT_FALSE(messages().contains(QStringLiteral("Favor preencher o convênio"))) << messages().join(u'\n').toStdString();
    Recordset rs = db().OpenRecordset(
        "SELECT c.convenio AS convenio FROM Agenda a JOIN convenio c ON c.Id_Conv = a.TP_convenio "
        "WHERE a.Medico = ? AND a.Data = ? AND a.Hora = '09:00'",
        {medico, DayGrid::dayText(nextMonday)});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text("convenio"), "Vida Plena");
}

// The patient renamed in the register while this window is open: the window
// shows the new name, and confirming a move still frees the old hour.
TEST_F(BookingTest, APatientRenamedWhileTheWindowIsOpenTakesTheNewName) {
    addBooking(medico, nextMonday, "09:00", ana);
    Frm_Agenda* f = openDay(nextMonday);
    script.answers = {Seams::vbYes};
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        db().Execute("UPDATE Paciente SET nome = 'ANA SOUZA LIMA' WHERE id_paciente = ?", {ana});
        // Sends the notice of changed patients within this program. The window reacts during the
        // call, so the new name can be checked on the next line.
        Dados_Alterados::Pacientes();
        EXPECT_EQ(w->Txt_Paciente->Text(), "ANA SOUZA LIMA");
        w->Txt_HORA->setText("10:00");
        w->CMD_Confirmar_Click();
    });
    // Exactly one question: the changed hour alone makes this a move. The new name must not be
    // taken for another patient or stop the old 09:00 booking from being found and freed.
    EXPECT_EQ(messages(), QStringList{"Data ou Hora diferentes !\rDeseja excluir Data/Hora Selecionada"});
    EXPECT_EQ(bookingsAt(medico, nextMonday, "09:00"), 0);
    EXPECT_EQ(patientAt(nextMonday, "10:00"), QString::number(ana));
}

// The patient renamed at another workstation, which sends no notice here:
// leaving the name box of her booking takes her current name by code instead
// of offering to register the old name as a new patient.
TEST_F(BookingTest, APatientRenamedElsewhereIsNotSentToTheRegisterOnLeavingTheName) {
    addBooking(medico, nextMonday, "09:00", ana);
    Frm_Agenda* f = openDay(nextMonday);
    f->Grid_Agenda->userSelect(rowOf(f, "09:00"), 1);
    bool registerShown = false;
    script.onModal = [&](QWidget* w) {
        if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
            showActive(inclui);
            db().Execute("UPDATE Paciente SET nome = 'ANA SOUZA LIMA' WHERE id_paciente = ?", {ana});
            leaveName(inclui);  // the first leave of a loaded booking looks nothing up
            // This second leave does look the patient up. The old name no longer matches anybody,
            // so without the code the window would treat it as a new patient and open the
            // register.
            leaveName(inclui);
            EXPECT_EQ(inclui->Txt_Paciente->Text(), "ANA SOUZA LIMA");
            EXPECT_EQ(inclui->Txt_cod->text(), QString::number(ana));
            inclui->cmd_Sair_Click();
        } else if (w->objectName() == "Frm_Paciente") {
            // Reaching this branch at all is the failure; the flag carries it out to the check
            // after the window has closed.
            registerShown = true;
        }
        return 0;
    };
    f->CMD_Atualizar_Click();
    script.onModal = nullptr;
    EXPECT_FALSE(registerShown);
    EXPECT_EQ(bookings(), 1);
}

// Name and code are emptied together, so no text is left behind that looks like a chosen patient
// but has no record.
TEST_F(BookingTest, RegisterClosedWithoutSaveEmptiesTheName) {
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, "NINGUEM AINDA");
        leaveName(w);  // the register is shown and closed without a save
        EXPECT_EQ(w->Txt_Paciente->Text(), "");
        EXPECT_EQ(w->Txt_cod->text(), "");
        w->cmd_Sair_Click();
    });
    EXPECT_EQ(bookings(), 0);
}

// The buttons beside the plan and the kind open their code tables; the list
// is read again when the table changes, so an entry added there is offered
// and one deleted there can no longer be booked.
TEST_F(BookingTest, CodeTableButtonsOpenTheirRegisterAndOfferWhatItHolds) {
    // The pointers to members let one loop body press the button and read the list of either pair.
    const struct {
        const char* nome;
        QPushButton* Frm_Agenda_Inclui::*botao;
        QComboBox* Frm_Agenda_Inclui::*lista;
        const char* janela;
        const char* tabela;
        const char* novo;
        const char* velho;
    } casos[] = {
        {"plan", &Frm_Agenda_Inclui::SSCommand1, &Frm_Agenda_Inclui::Cbo_Convenio, "Frm_Convenio", "convenio",
         "PLANO NOVO", "PLANO VELHO"},
        {"kind", &Frm_Agenda_Inclui::SSCommand2, &Frm_Agenda_Inclui::Cbo_TP_ATEND, "Frm_Tipo_Atendimento",
         "tipo_atendimento", "RETORNO NOVO", "RETORNO VELHO"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Two statements are needed because the name column differs between the tables, and a
        // placeholder can stand for a value but not for a table or column.
        if (QByteArray(c.tabela) == "convenio")
            db().Execute("INSERT INTO convenio (convenio) VALUES (?)", {QString::fromUtf8(c.velho)});
        else
            db().Execute("INSERT INTO tipo_atendimento (descr) VALUES (?)", {QString::fromUtf8(c.velho)});
        Frm_Agenda* f = openDay(monday);
        const int row = rowOf(f, "09:00");
        ASSERT_GT(row, 0);
        f->Grid_Agenda->userSelect(row, 1);
        bool salvo = false, excluido = false;
        // The booking window opens the register; there the new entry is typed
        // and saved and the old one deleted, as the receptionist would.
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                EXPECT_EQ((inclui->*c.lista)->findText(QString::fromUtf8(c.novo)), -1);
                EXPECT_GE((inclui->*c.lista)->findText(QString::fromUtf8(c.velho)), 0);
                // Forgets the booking window itself, so that the list afterwards holds just the
                // register opened by the click.
                script.modalShown.clear();
                (inclui->*c.botao)->click();
                EXPECT_EQ(script.modalShown, std::vector<QString>{QString::fromLatin1(c.janela)});
                // The click returns only after the register has closed, so both flags already tell
                // whether the saving and the deleting were reached.
                EXPECT_TRUE(salvo);
                EXPECT_TRUE(excluido);
                EXPECT_GE((inclui->*c.lista)->findText(QString::fromUtf8(c.novo)), 0);
                EXPECT_EQ((inclui->*c.lista)->findText(QString::fromUtf8(c.velho)), -1) << "a deleted entry is offered";
            } else if (auto* registro = qobject_cast<Frm_Codigos*>(w)) {
                showActive(registro);
                registro->Txt_Nome->setText(QString::fromUtf8(c.novo));
                // F5 saves the entry. The key goes to the inner text box that takes the focus for
                // the labelled control, where a user's key would arrive.
                QTest::keyClick(registro->Txt_Nome->widget()->focusProxy(), Qt::Key_F5);
                salvo = true;
                for (int r = 1; r < registro->grid1->Rows(); ++r) {
                    if (registro->grid1->TextMatrix(r, 1) != QString::fromUtf8(c.velho)) continue;
                    registro->grid1->userSelect(r, 1);
                    // userSelect only places the selection; the double click is what loads the row
                    // into the register, and the deletion then applies to that entry.
                    emit registro->grid1->DblClick();
                    // Queued before the click, because the question is asked and answered while
                    // the click is still running.
                    script.answers.push_back(Seams::vbYes);
                    registro->BT_excluir->click();
                    excluido = true;
                    // Stop here: the deletion changes the grid's rows, and the loop would go on
                    // with numbers that no longer fit.
                    break;
                }
                Forms::unload(registro);
            }
            return 0;
        };
        f->CMD_Atualizar_Click();
        script.onModal = nullptr;
        // Closes the booking window, which this test does not confirm or leave, and the day
        // window, so the second case starts with fresh ones.
        Forms::unloadAll();
    }
}

// The step is the doctor's slot length, 30 minutes. From 09:00 one step forward gives 09:30 and
// two back give 08:30. Past midnight the hour wraps, so 23:45 becomes 00:15, and an empty mask
// stays empty.
TEST_F(BookingTest, HourStepsBySlotLength) {
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        w->Command2_Click();
        EXPECT_EQ(w->Txt_HORA->Text(), "09:30");
        w->Command1_Click();
        w->Command1_Click();
        EXPECT_EQ(w->Txt_HORA->Text(), "08:30");
        w->Txt_HORA->setText("__:__");
        w->Command2_Click();
        EXPECT_EQ(w->Txt_HORA->Text(), "__:__") << "nothing to step from";
        w->Txt_HORA->setText("23:45");
        w->Command2_Click();
        EXPECT_EQ(w->Txt_HORA->Text(), "00:15");
        w->cmd_Sair_Click();
    });
}

TEST_F(BookingTest, KnownPatientBringsPlanAndAttendedAppointments) {
    db().Execute("INSERT INTO convenio (convenio) VALUES ('UNIMED')");
    const int unimed = static_cast<int>(db().LastInsertId());
    db().Execute("UPDATE paciente SET a_CONV = ? WHERE id_paciente = ?", {unimed, ana});
    // The last argument marks the booking as attended, which is what makes it appear among the
    // patient's past appointments.
    addBooking(medico, monday.addDays(-7), "08:00", ana, QString(), true);
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, "ANA SOUZA");
        leaveName(w);
        EXPECT_EQ(w->Cbo_Convenio->currentText(), "UNIMED");
        // The header and the one attended appointment. Its date and hour share a single column,
        // joined by " - ".
        ASSERT_EQ(w->grid1->Rows(), 2);
        EXPECT_EQ(w->grid1->TextMatrix(0, 1), "Data e hora");
        EXPECT_EQ(w->grid1->TextMatrix(1, 1), DayGrid::dayText(monday.addDays(-7)) + " - 08:00");
        expectColumnsReadable(w->grid1);
        w->cmd_Sair_Click();
    });
}

}  // namespace

namespace {

// A receptionist's morning: a new patient is booked, attended, moved and the
// booking cancelled, all through the windows.
TEST_F(BookingTest, NewPatientBookedAttendedMovedAndCancelled) {
    Frm_Agenda* f = openDay(monday);  // today, 10:15
    f->Grid_Agenda->userSelect(rowOf(f, "14:00"), 1);
    script.onModal = [&](QWidget* w) {
        if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
            showActive(inclui);
            typeName(inclui, "DORA NOVAES");
            leaveName(inclui);
            inclui->CMD_Confirmar_Click();
        } else if (w->objectName() == "Frm_Paciente") {
            // Saves with the name handed over from the booking window; nothing else is typed.
            QMetaObject::invokeMethod(w, "CMD_Confirmar_Click", Qt::DirectConnection);
        }
        return 0;
    };
    f->CMD_Atualizar_Click();
    script.onModal = nullptr;
    int row = rowOf(f, "14:00");
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(row, 3), "DORA NOVAES");

    f->Grid_Agenda->userSelect(row, 1);
    f->Command4_Click();
    // Looked up again because the grid may have been rebuilt. Column 0 shows "A" for an attended
    // booking.
    row = rowOf(f, "14:00");
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(row, 0), "A");

    script.answers = {Seams::vbYes};  // free the old slot
    // The attended booking is moved like any other: the changed hour brings the question about the
    // old slot, and the yes queued above frees 14:00.
    book(f, "14:00", [&](Frm_Agenda_Inclui* w) {
        w->Txt_HORA->setText("15:00");
        w->CMD_Confirmar_Click();
    });
    EXPECT_EQ(bookingsAt(medico, monday, "14:00"), 0);
    row = rowOf(f, "15:00");
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(row, 3), "DORA NOVAES");

    script.answers = {Seams::vbYes};
    f->Grid_Agenda->userSelect(row, 1);
    f->cmd_exclui_Click();
    EXPECT_EQ(bookingsAt(medico, monday, "15:00"), 0);
    // The row stays in the grid as a slot of the day; just its name column is emptied.
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(rowOf(f, "15:00"), 3), "");
}

}  // namespace

namespace {

TEST_F(BookingTest, NameCompletesFromThePatientListOnTypingOnly) {
    // Fills the list the name box completes from. It has to come after the patients were added in
    // SetUp, or their names would not be in it.
    Carrega_Nomes_Pacientes();
    Frm_Agenda* f = openDay(nextMonday);
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        QWidget* box = w->Txt_Paciente->widget();
        w->Txt_Paciente->SetFocus();
        // The focus may land on a text box inside the control, and keys must go to the widget that
        // really has it. The check below guards against typing into some other widget.
        QWidget* inner = QApplication::focusWidget();
        ASSERT_TRUE(inner && (inner == box || box->isAncestorOf(inner)));
        QTest::keyClicks(inner, "bi");
        EXPECT_EQ(w->Txt_Paciente->Text(), "biA LIMA");  // the typed letters as typed
        // The suggested part is selected so that the next letter replaces it. Here "bi" is kept as
        // typed and "A LIMA" is appended to it.
        EXPECT_EQ(w->Txt_Paciente->SelText(), "A LIMA");
        // A name handed back by code stays as it came.
        w->Txt_Paciente->setText("AN");
        EXPECT_EQ(w->Txt_Paciente->Text(), "AN");
        w->cmd_Sair_Click();
    });
}

// The receptionist types a new patient's name, takes back the suggested rest
// with Backspace and leaves a blank behind; a key the box turns into no change
// (the refused apostrophe, a copy) must not make the blank trimmed on leaving
// complete the name to another patient, who would get the booking.
TEST_F(BookingTest, KeyThatChangesNothingLeavesNoCompletionForTheTrimOnLeaving) {
    Carrega_Nomes_Pacientes();
    Frm_Agenda* f = openDay(nextMonday);
    for (const KeyThatChangesNothing& c : keysThatChangeNothing()) {
        SCOPED_TRACE(c.name);
        // A starting value that is no patient name, so a register that did not open can be told
        // apart from one that received an empty name.
        QString handedToRegister = QStringLiteral("(register not shown)");
        const int row = rowOf(f, "09:00");
        f->Grid_Agenda->userSelect(row, 1);
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                inclui->Txt_Paciente->SetFocus();
                QWidget* inner = QApplication::focusWidget();
                // Typing completes to "ANA SOUZA" with "SOUZA" selected, so the Backspace below
                // removes the suggestion and leaves "ANA " with its blank.
                QTest::keyClicks(inner, "ANA ");
                EXPECT_EQ(inclui->Txt_Paciente->Text(), "ANA SOUZA");
                QTest::keyClick(inner, Qt::Key_Backspace);
                EXPECT_EQ(inclui->Txt_Paciente->Text(), "ANA ");
                c.send(inner);
                EXPECT_EQ(inclui->Txt_Paciente->Text(), "ANA ");
                // The trim turns "ANA " into "ANA", which is itself a change of text. If the box
                // still expected a typed letter, it would complete this to "ANA SOUZA" and find
                // her code. Instead the unknown name "ANA" goes to the register, shown while this
                // key is being handled.
                QTest::keyClick(inner, Qt::Key_Tab);  // leaving trims the blank
                EXPECT_NE(inclui->Txt_cod->text(), QString::number(ana)) << "booked to another patient";
                inclui->cmd_Sair_Click();
            } else if (w->objectName() == "Frm_Paciente") {
                handedToRegister = LumoText::fromWidget(w->findChild<QWidget*>("Txt_Nome"))->Text();
            }
            return 0;
        };
        f->CMD_Atualizar_Click();
        script.onModal = nullptr;
        EXPECT_EQ(handedToRegister, QStringLiteral("ANA")) << "a name no patient has goes to the register";
    }
    EXPECT_EQ(bookings(), 0);
}

}  // namespace

namespace {

// The date is typed like any date box, after a click, Home or Ctrl+A; a date
// that is no day of the calendar is refused; a refused hour takes the retyping.
TEST_F(BookingTest, TypedDatesAndRetypedHours) {
    struct Case {
        const char* name;
        const char* how;  // "click", "home", "selectall"
        const char* typed;
        const char* message;  // "" the booking is stored
        const char* stored;   // day of the booking when stored
    };
    const Case cases[] = {
        {"click in the middle", "click", "18032024", "", "18/03/2024"},
        {"Home", "home", "25032024", "", "25/03/2024"},
        {"Ctrl+A", "selectall", "01042024", "", "01/04/2024"},
        {"31 February", "selectall", "31022024", "Data Invalida, Favor verificar", ""},
        {"half typed", "selectall", "1803", "Data Invalida, Favor verificar", ""},
    };
    Frm_Agenda* f = openDay(nextMonday);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        // The refused cases expect an empty table, so the booking stored by the case before has to
        // go.
        db().Execute("DELETE FROM Agenda");
        book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
            typeName(w, QStringLiteral("ANA SOUZA"));
            leaveName(w);
            DateField* d = w->Txt_data;
            const QString how = QString::fromLatin1(c.how);
            if (how == "click") {
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(d->width() / 3, d->height() / 2));
                // a click leaves the caret where it lands: clear the box as a user would
                d->selectAll();
                QTest::keyClick(d, Qt::Key_Delete);
                // With the box empty, a click a third of the way in must not make the digits start
                // there: "18032024" still has to read 18/03/2024.
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(d->width() / 3, d->height() / 2));
            } else if (how == "home") {
                d->setFocus();
                QTest::keyClick(d, Qt::Key_Home);
            } else {
                d->setFocus();
                QTest::keyClick(d, Qt::Key_A, Qt::ControlModifier);
            }
            QTest::keyClicks(d, QString::fromLatin1(c.typed));
            // The hour: a refused one comes back selected and takes the retyping.
            w->Txt_HORA->setFocus();
            w->Txt_HORA->selectAll();
            // Fills the mask as 25:70, which is complete but no hour of the day.
            QTest::keyClicks(w->Txt_HORA, QStringLiteral("2570"));
            QTest::keyClick(w->Txt_HORA, Qt::Key_Tab);
            // Lets events still waiting in the queue run before the focus is checked, in case the
            // return to the box is posted and not immediate.
            QCoreApplication::processEvents();
            // Just the hour is reported, even in the cases where the date typed before is wrong.
            // Leaving the date box says nothing; the date is judged at the confirmation below.
            EXPECT_EQ(messages().join('|'), QStringLiteral("hora Inválida"));
            EXPECT_EQ(QApplication::focusWidget(), w->Txt_HORA);
            EXPECT_EQ(w->Txt_HORA->selectedText(), w->Txt_HORA->Text());
            QTest::keyClicks(w->Txt_HORA, QStringLiteral("0930"));
            EXPECT_EQ(w->Txt_HORA->Text(), QStringLiteral("09:30"));
            // Drops the message about the hour, so what follows holds only what the confirmation
            // says.
            script.shown.clear();
            QTest::keyClick(w->txt_OBS, Qt::Key_F4);
            EXPECT_EQ(messages().join('|'), QString::fromUtf8(c.message));
            if (*c.message) {
                EXPECT_EQ(QApplication::focusWidget(), d);
                // Closes the window after a refused date; a stored booking has closed it already.
                w->Unload();
            }
        });
        if (*c.stored) EXPECT_EQ(patientAt(QDate::fromString(QString::fromLatin1(c.stored), "dd/MM/yyyy"), "09:30"),
                                 QString::number(ana));
        else EXPECT_EQ(bookings(), 0);
    }
}

// Another workstation takes the same free slot while this one confirms: it
// holds its booking uncommitted when the receptionist here presses F4, then
// commits. This workstation must wait for it and see the slot taken.
TEST_F(BookingTest, SlotTakenByAnotherWorkstationMeanwhileIsNotBookedTwice) {
    Frm_Agenda* f = openDay(nextMonday);
    const QString path = db().Path();
    const QString dia = DayGrid::dayText(nextMonday);
    // Tells the main thread that the other booking is written but not committed. Without it the
    // window could confirm before the insert, and the test would not meet the overlap it is about.
    std::promise<void> holding;
    // Uses a connection of its own, as another workstation would. The lambda borrows local
    // variables, so the thread must be joined before they go. Avoid an ASSERT in this test body
    // before the join: an early return would destroy a running thread, which ends the program.
    std::thread outra([&] {
        std::unique_ptr<Database> b = Database::Open(path, Senha_Base());
        b->BeginTrans();
        b->Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) VALUES (?, '09:00', ?, ?, 0)",
                   {dia, medico, bia});
        holding.set_value();
        // Holds the transaction open long enough for the main thread to open the window, type the
        // name and press F4 while the slot is still being written.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        b->CommitTrans();
    });
    holding.get_future().wait();
    script.answers = {Seams::vbNo};  // "Hora já agendada !  Deseja Alterar": no
    book(f, "09:00", [&](Frm_Agenda_Inclui* w) {
        typeName(w, QStringLiteral("ANA SOUZA"));
        leaveName(w);
        QTest::keyClick(w->txt_OBS, Qt::Key_F4);
    });
    outra.join();
    // Counted without the doctor or the patient, so a second row for that day and hour would show
    // up whoever it was for.
    EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE Data = ? AND Hora = '09:00'", {dia}), 1);
    EXPECT_EQ(patientAt(nextMonday, "09:00"), QString::number(bia)) << "the other workstation's booking stays";
    ASSERT_FALSE(script.shown.empty());
    EXPECT_TRUE(script.shown.front().text.startsWith(QStringLiteral("Hora já agendada !")));
}

}  // namespace

namespace {

// A booking cancelled here (its row keeps the old id until the next build) or
// deleted by another workstation: Enter on its row books that slot again, on
// the day and hour the row shows.
TEST_F(BookingTest, RowWhoseBookingIsGoneBooksItsSlotAgain) {
    struct Case {
        const char* what;
        bool cancelledHere;
    };
    const Case cases[] = {{"cancelled in this window", true}, {"deleted by another workstation", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().Execute("DELETE FROM Agenda");
        const int id = addBooking(medico, nextMonday, "09:00", ana);
        Frm_Agenda* f = openDay(nextMonday);
        f->Grid_Agenda->userSelect(rowOf(f, "09:00"), 1);
        if (c.cancelledHere) {
            script.answers = {Seams::vbYes};
            f->cmd_exclui_Click();
            ASSERT_EQ(bookingsAt(medico, nextMonday, "09:00"), 0);
        } else {
            db().Execute("DELETE FROM Agenda WHERE id = ?", {id});
        }
        // Column 4 holds the booking's id. In both cases it still names a booking that no longer
        // exists, and that is the state this test needs before opening the row.
        ASSERT_EQ(f->Grid_Agenda->TextMatrix(f->Grid_Agenda->Row(), 4), QString::number(id));
        // Removes the question asked by the cancellation, so that the later check for no messages
        // covers the new booking alone.
        script.shown.clear();
        script.onModal = [&](QWidget* w) {
            auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w);
            if (!inclui) return 0;
            showActive(inclui);
            EXPECT_EQ(inclui->windowTitle(), "Marcando consulta para Dr. Paulo");
            EXPECT_EQ(inclui->Txt_data->Text(), DayGrid::dayText(nextMonday));
            EXPECT_EQ(inclui->Txt_HORA->Text(), "09:00");
            typeName(inclui, "BIA LIMA");
            leaveName(inclui);
            // One leave is enough here. A window that still took the row for a loaded booking
            // would skip the lookup on the first leave, and the code would be missing.
            EXPECT_EQ(inclui->Txt_cod->text(), QString::number(bia)) << "the name is looked up at once";
            QTest::keyClick(inclui->txt_OBS, Qt::Key_F4);
            return 0;
        };
        QTest::keyClick(f->Grid_Agenda, Qt::Key_Return);
        script.onModal = nullptr;
        // No question may appear: there is no old slot to free and no booking left to change.
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(patientAt(nextMonday, "09:00"), QString::number(bia));
        EXPECT_EQ(bookings(), 1);
        Forms::unloadAll();
    }
}

}  // namespace

namespace {

// A blocked slot takes no booking, whether the hour is typed over a loaded
// booking or the free slot was blocked at another workstation meanwhile.
TEST_F(BookingTest, BlockedSlotTakesNoBooking) {
    struct Case {
        const char* what;
        bool moveLoaded;  // a loaded booking at 09:00 moved to 10:00; otherwise a free 10:00
    };
    const Case cases[] = {{"loaded booking moved onto it", true}, {"free slot blocked elsewhere meanwhile", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().Execute("DELETE FROM Agenda");
        // Blocks live in a table of their own, so one left by the first case would have the 10:00
        // slot blocked before the second case opens it.
        db().Execute("DELETE FROM bloqueio");
        const int id = addBooking(medico, nextMonday, "09:00", ana);
        if (c.moveLoaded) addBlock(medico, nextMonday, "10:00");
        Frm_Agenda* f = openDay(nextMonday);
        script.shown.clear();
        script.answers = {Seams::vbYes, Seams::vbYes};  // any question would be answered yes
        book(f, c.moveLoaded ? "09:00" : "10:00", [&](Frm_Agenda_Inclui* w) {
            if (c.moveLoaded) {
                w->Txt_HORA->setText("10:00");
            } else {
                // Added while the window is open and written straight to the database, so the grid
                // still shows 10:00 as free. The confirmation has to ask the database again to
                // notice it.
                addBlock(medico, nextMonday, "10:00");
                typeName(w, "BIA LIMA");
                leaveName(w);
            }
            QTest::keyClick(w->txt_OBS, Qt::Key_F4);
            // A single message means the block is checked before the question about freeing the
            // old slot. With that order reversed, the queued yes could delete the 09:00 booking
            // although the new hour is then refused.
            EXPECT_EQ(messages(), QStringList{QStringLiteral("Horário Não Disponivél, favor escolher outra hora !")});
            EXPECT_EQ(QApplication::focusWidget(), w->Txt_HORA);
            EXPECT_TRUE(Forms::isLoaded<Frm_Agenda_Inclui>()) << "the window stays open for another hour";
            w->cmd_Sair_Click();
        });
        EXPECT_EQ(bookingsAt(medico, nextMonday, "10:00"), 0);
        EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE id = ?", {id}), 1) << "the old booking stays";
        EXPECT_EQ(blocksAt(medico, nextMonday, "10:00"), 1);
        Forms::unloadAll();
    }
}

}  // namespace

namespace {

// Two workstations booked the same hour. Editing the second booking and
// keeping its hour changes that booking, never the other patient's.
TEST_F(BookingTest, EditingOneOfTwoBookingsOfAnHourChangesThatOne) {
    const int first = addBooking(medico, nextMonday, "09:00", ana, QStringLiteral("da Ana"));
    const int second = addBooking(medico, nextMonday, "09:00", bia, QStringLiteral("da Bia"));
    // Gives patient and note as one text, such as "7/da Ana" for id 7, so a swapped patient is
    // noticed as well as a changed note. It is empty when the booking is gone.
    auto obsOf = [&](int id) {
        Recordset rs = db().OpenRecordset("SELECT Paciente, obs FROM Agenda WHERE id = ?", {id});
        return rs.RecordCount() ? rs.Text("Paciente") + '/' + rs.Text("obs") : QString();
    };
    struct Case {
        const char* what;
        int row;  // which of the two 09:00 rows is opened
        int changed, untouched;
        QString patient;
    };
    const Case cases[] = {{"the second booking", 2, second, first, QString::number(bia)},
                          {"the first booking", 1, first, second, QString::number(ana)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew in each case, because the first one changes Bia's note to "nota nova" and that
        // is the value the second case must find untouched.
        const QString before = obsOf(c.untouched);
        Frm_Agenda* f = openDay(nextMonday);
        // rowOf gives the upper of the two rows, so row 2 is one below it. This relies on both
        // bookings standing next to each other in the order they were added, which the id check on
        // the next line confirms.
        int row = rowOf(f, "09:00") + c.row - 1;
        ASSERT_EQ(f->Grid_Agenda->TextMatrix(row, 4), QString::number(c.changed));
        f->Grid_Agenda->userSelect(row, 1);
        script.answers = {Seams::vbYes};  // "Hora já agendada !  Deseja Alterar"
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                showActive(inclui);
                inclui->txt_OBS->setText(QStringLiteral("nota nova"));
                QTest::keyClick(inclui->txt_OBS, Qt::Key_F4);
            }
            return 0;
        };
        f->CMD_Atualizar_Click();
        script.onModal = nullptr;
        // The queued yes was used, so the question about the hour being taken did come up before
        // the change was stored.
        EXPECT_TRUE(script.answers.empty());
        EXPECT_EQ(obsOf(c.changed), c.patient + "/nota nova");
        EXPECT_EQ(obsOf(c.untouched), before) << "the other patient's booking stays as it was";
        Forms::unloadAll();
    }
}

}  // namespace
