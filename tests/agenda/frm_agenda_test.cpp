// The appointment book window driven as a receptionist would.
#include "agenda_fixture.h"
#include "lumo_fixture.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Config.h"
#include "controls/LumoText.h"
#include "registers/Frm_Paciente.h"
#include "registers/Frm_Profissional.h"
#include "controls/FlexGrid.h"
#include "controls/MaskedEdit.h"
#include "platform/VbColor.h"
#include "grid_checks.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using namespace DayGrid;

// Drives the real appointment window against a test database: each test seeds professionals,
// patients, bookings and blocks, opens the window, acts through clicks, keys or handler calls,
// then checks the grid cells, the stored rows and the messages shown. Answers to questions and the
// behaviour of modal windows come from `script`, which has to be filled before the command that
// needs it runs. The window and the tests also share program-wide variables such as
// `Ultimo_Profissional` and `Atendido_Alterado`, so tests that loop over cases set them again
// before each opening. Changes written straight to the database play the part of another
// workstation, and `Timer1_Timer()` is called by hand instead of waiting for the clock.
class FrmAgendaTest : public AgendaTest {
protected:
    // Professional "Dr. Paulo" working Mondays 08:00-09:30 in 30-minute
    // slots. On this Monday and on the Monday before: 08:30 booked for Ana,
    // 09:00 attended booking of Bia, 09:30 blocked.
    //   row 1 08:00 free, row 2 08:30 booked, row 3 09:00 "A", row 4 09:30 "B"
    void seedDay() {
        medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
        // The closing hour is itself a slot: 08:00 to 09:30 in steps of 00:30 gives 08:00, 08:30,
        // 09:00 and 09:30, four rows below the header. The block at 09:30 relies on this.
        setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"),
                    QStringLiteral("00:30"));
        ana = addPaciente(QStringLiteral("Ana"));
        bia = addPaciente(QStringLiteral("Bia"));
        for (const QDate& d : {today(), past()}) {
            // The comparison serves as the index: false is 0 and true is 1, so `anaId[1]` and
            // `biaId[1]` are today's bookings and `anaId[0]` and `biaId[0]` those of the Monday
            // before.
            anaId[d == today()] = addBooking(medico, d, QStringLiteral("08:30"), ana, QStringLiteral("retorno"));
            biaId[d == today()] = addBooking(medico, d, QStringLiteral("09:00"), bia, QVariant(), true);
            addBlock(medico, d, QStringLiteral("09:30"));
        }
    }
    // This has to fall on a Monday, exactly a week before `today()`, so that the same "seg"
    // schedule builds the same four rows on both days and a test can change the date without
    // changing row numbers.
    static QDate past() { return QDate(2024, 2, 26); }

    // Which professional appears depends on what was set up before this call: a sole professional
    // is chosen at load, otherwise the one named in `Ultimo_Profissional`. With several registered
    // and none remembered the grid holds just its header.
    Frm_Agenda* open() {
        Frm_Agenda* f = Forms::get<Frm_Agenda>();
        showActive(f);
        return f;
    }
    static QString cell(Frm_Agenda* f, int r, int c) { return f->Grid_Agenda->TextMatrix(r, c); }
    // Starts at row 1 because row 0 holds the column titles. A day without slots therefore gives
    // an empty list, and element 0 of the result is grid row 1.
    static QStringList column(Frm_Agenda* f, int c) {
        QStringList out;
        for (int r = 1; r < f->Grid_Agenda->Rows(); ++r) out << f->Grid_Agenda->TextMatrix(r, c);
        return out;
    }

    int medico = 0, ana = 0, bia = 0;
    // Index 0 is the past Monday and index 1 is today, as filled by `seedDay()`. Some tests
    // overwrite element 1 when they insert today's booking again, because the new row has a new
    // id.
    int anaId[2] = {0, 0};
    int biaId[2] = {0, 0};
};

// Marta is the sole professional, so she is chosen without any click, yet she has no weekly hours.
// The window must then show the notice in place of slots, keep the refresh timer stopped and raise
// no message.
TEST_F(FrmAgendaTest, NewUserSeesTheNoticeForAProfessionalWithoutSchedule) {
    // A fresh database with one professional registered in the register and nothing else.
    db().QueryDefs(u"SP_INSERI_PROFISSIONAL")
        .SetParameter(u"PNome_medico", QStringLiteral("Dra. Marta"))
        .SetParameter(u"Ptelefone", QString()).SetParameter(u"pTel_Celular", QString())
        .SetParameter(u"ptel_com", QString()).SetParameter(u"ptel_fax", QString())
        .SetParameter(u"ptel_outro", QString()).SetParameter(u"Pespecialidade", QStringLiteral("Dermatologia"))
        .SetParameter(u"pEnd", QString()).SetParameter(u"pbairro", QString()).SetParameter(u"pcidade", QString())
        .SetParameter(u"pcep", QString()).SetParameter(u"pobs", QString()).SetParameter(u"pNome_abre", QString())
        .SetParameter(u"prg", QString()).SetParameter(u"pcrm", QString())
        .Execute();

    // The window is fetched by its name here, not by its type as `open()` does, so this also
    // checks that the name is registered and leads to a window of the right class.
    auto* f = static_cast<Frm_Agenda*>(Forms::get(QStringLiteral("Frm_Agenda")));
    ASSERT_TRUE(f);
    showActive(f);

    EXPECT_EQ(f->Cbo_medico->currentText(), QStringLiteral("Dra. Marta"));
    EXPECT_EQ(f->Lbl_Esp->text(), QStringLiteral("Dermatologia"));
    EXPECT_TRUE(f->Frame_Atencao->isVisible());
    EXPECT_EQ(f->Frame_Atencao->title(), QStringLiteral("Atenção"));
    auto* aviso = f->Frame_Atencao->findChild<QLabel*>();
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->text(), QStringLiteral("Se desejar este dia da semana para este Profissional, clique no botão "
                                            "abaixo para configurar dias e horários."));
    EXPECT_EQ(f->SSPanel5->text(), QStringLiteral("Dias e horários"));
    // One row means the header alone; no slot row is made for a day without hours.
    EXPECT_EQ(f->Grid_Agenda->Rows(), 1);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Agendamento de Consultas 04/março - segunda-feira"));
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_TRUE(messages().isEmpty());
}

// Checks the first picture of a seeded day, before any selection by the user. Dr. Paulo is the
// only professional, so the day is built during loading.
TEST_F(FrmAgendaTest, BuildsTheDayWithItsLooksAndLabels) {
    seedDay();
    Frm_Agenda* f = open();
    ASSERT_EQ(f->Grid_Agenda->Rows(), 5);
    EXPECT_EQ(column(f, ColHora), (QStringList{"08:00", "08:30", "09:00", "09:30"}));
    // The free first row carries "X" because it is selected as soon as the day is built. Ana's
    // booking shows no mark until it is picked, while "A" and "B" come from the stored data.
    EXPECT_EQ(column(f, ColMarca), (QStringList{"X", "", "A", "B"}));
    EXPECT_EQ(column(f, ColPaciente), (QStringList{"", "Ana", "Bia", TextoBloqueado}));
    // A stored remark is shown with " - " after it, so "retorno" reads "retorno - ". The blocked
    // row gets its text in the patient column and leaves this one empty.
    EXPECT_EQ(column(f, ColObs), (QStringList{"", "retorno - ", "", ""}));
    EXPECT_EQ(column(f, ColId), (QStringList{"", QString::number(anaId[1]), QString::number(biaId[1]), ""}));
    EXPECT_EQ(column(f, ColIdPaciente), (QStringList{"", QString::number(ana), QString::number(bia), ""}));
    EXPECT_EQ(cell(f, 2, ColTipo), QStringLiteral("Consulta"));
    EXPECT_EQ(cell(f, 2, ColConvenio), QStringLiteral("Particular"));
    // The colour belongs to the whole row, including the zero-width id columns, so every column is
    // compared and not just the visible ones.
    for (int c = 0; c < NumCols; ++c) {
        EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(1, c), VbColors::Yellow);
        EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(3, c), VbColors::Attended);
        EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(4, c), VbColors::Red);
    }
    EXPECT_EQ(f->Grid_Agenda->CellForeColorAt(4, ColPaciente), VbColors::White);
    // The two id columns stay in the grid at width 0. The text is still there to be read, as the
    // checks on `ColId` and `ColIdPaciente` above show, but the user doesn't see it.
    EXPECT_EQ(f->Grid_Agenda->ColWidth(ColId), 0);
    EXPECT_EQ(f->Grid_Agenda->ColWidth(ColIdPaciente), 0);
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(0, ColPaciente), QStringLiteral("Paciente"));

    EXPECT_EQ(f->lBL_dia_seMANA->text(), QStringLiteral("04/março - segunda-feira"));
    EXPECT_EQ(f->lBl_hORARIO_INI->text(), QStringLiteral("08:00"));
    EXPECT_EQ(f->lBl_hORARIO_FIN->text(), QStringLiteral("09:30"));
    EXPECT_EQ(f->Lbl_INTER->text(), QStringLiteral("Intervalo de 00:30"));
    EXPECT_TRUE(f->Lbl_HORA->isVisible());
    EXPECT_FALSE(f->LBL_INTERVALO->isVisible());  // no pause
    EXPECT_FALSE(f->Frame_Atencao->isVisible());
    EXPECT_TRUE(f->Timer1->isActive());
    // The interval is held in minutes: the schedule's "00:30" becomes 30.
    EXPECT_EQ(Intervalo_Agenda, 30);
    // Ana's and Bia's bookings make 2. The blocked slot at 09:30 is not counted, and neither is
    // the free one.
    EXPECT_EQ(Total_Consultas, 2);
    EXPECT_EQ(Total_Registros, 1);
    EXPECT_EQ(Linha_Grid, 1);
}

// One situation at load: who is registered, whose name was remembered, and who should end up
// chosen.
struct Preselect {
    const char* name;
    QStringList medicos;
    QString lembrado;
    QString selecionado;  // empty: none
};

// A sole professional wins over the remembered name, even when that name is someone else's. With
// several, the remembered name counts if it is still in the list; otherwise nobody is chosen and
// the user has to pick.
TEST_F(FrmAgendaTest, PreselectionAtLoad) {
    const std::vector<Preselect> cases = {
        {"one professional", {"Dr. Único"}, "", "Dr. Único"},
        {"the one remembered", {"Dr. A", "Dr. B", "Dr. C"}, "Dr. B", "Dr. B"},
        {"neither", {"Dr. A", "Dr. B"}, "", ""},
        {"remembered name no longer listed", {"Dr. A", "Dr. B"}, "Dr. Z", ""},
        {"one professional and another remembered", {"Dr. Único"}, "Dr. Z", "Dr. Único"},
    };
    for (const auto& c : cases) {
        // Each case needs its own list of professionals, so those of the previous case go first.
        // Otherwise the "one professional" cases would find more than one.
        db().Execute("DELETE FROM medico");
        for (const QString& n : c.medicos) {
            // Each specialty contains the professional's own name, so the label check further down
            // also proves that the specialty belongs to the one selected.
            const int m = addMedico(n, QStringLiteral("Esp ") + n);
            setSchedule(m, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:00"),
                        QStringLiteral("00:30"));
        }
        Ultimo_Profissional = c.lembrado;
        Frm_Agenda* f = open();
        EXPECT_EQ(f->Cbo_medico->count(), c.medicos.size()) << c.name;
        EXPECT_EQ(f->Cbo_medico->currentText(), c.selecionado) << c.name;
        if (c.selecionado.isEmpty()) {
            EXPECT_EQ(f->Grid_Agenda->Rows(), 1) << c.name;
            EXPECT_EQ(f->Lbl_Esp->text(), QString()) << c.name;
            EXPECT_FALSE(f->Lbl_HORA->isVisible()) << c.name;
            EXPECT_FALSE(f->lBl_hORARIO_INI->isVisible()) << c.name;
            EXPECT_FALSE(f->Timer1->isActive()) << c.name;
        } else {
            // Hours from 08:00 to 09:00 in half-hour steps give 08:00, 08:30 and 09:00, which with
            // the header makes 4 rows.
            EXPECT_EQ(f->Grid_Agenda->Rows(), 4) << c.name;
            EXPECT_EQ(f->Lbl_Esp->text(), QStringLiteral("Esp ") + c.selecionado) << c.name;
            // A sole professional chosen automatically is remembered too: in the last case "Dr. Z"
            // is replaced by "Dr. Único".
            EXPECT_EQ(Ultimo_Profissional, c.selecionado) << c.name;
        }
        f->cmd_Sair_Click();
        EXPECT_FALSE(Forms::ifLoaded<Frm_Agenda>()) << c.name;
        // Qt carries out a `deleteLater()` when its event is delivered, and no event loop runs
        // between the cases. Delivering these events here gets rid of the closed window before the
        // next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Covers the ways a day gets built: another name chosen, a date picked, the selection function
// called from code, and the same name picked again by the user.
TEST_F(FrmAgendaTest, ChoosingAProfessionalRemembersAndBuilds) {
    seedDay();
    const int outro = addMedico(QStringLiteral("Dra. Ana Lúcia"), QStringLiteral("Ortopedia"));
    Frm_Agenda* f = open();
    // With a second professional registered and none remembered, nothing is chosen at load, so the
    // selections below are real changes of index.
    EXPECT_EQ(f->Cbo_medico->currentIndex(), -1);
    f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findData(medico));
    EXPECT_EQ(Ultimo_Profissional, QStringLiteral("Dr. Paulo"));
    EXPECT_EQ(f->Grid_Agenda->Rows(), 5);
    f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findData(outro));
    EXPECT_EQ(f->Lbl_Esp->text(), QStringLiteral("Ortopedia"));
    EXPECT_TRUE(f->Frame_Atencao->isVisible());
    EXPECT_EQ(f->Grid_Agenda->Rows(), 1);

    // Picking a day in the calendar builds it; so does re-choosing the same name.
    f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findData(medico));
    // 11 March 2024 is also a Monday, so the schedule still gives four slots, but nothing was
    // seeded on it: four empty patient cells show that the date was read again.
    f->Calendario->setSelectedDate(QDate(2024, 3, 11));
    EXPECT_EQ(column(f, ColPaciente), (QStringList{"", "", "", ""}));
    // A free row has an empty kind, so this text can only vanish if the row is written again. The
    // same trick detects rebuilds in the refresh tests.
    f->Grid_Agenda->setTextMatrix(1, ColTipo, QStringLiteral("sentinela"));
    EXPECT_TRUE(f->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
    EXPECT_EQ(cell(f, 1, ColTipo), QString());
    // The user picking the name already shown re-reads the day as well.
    f->Grid_Agenda->setTextMatrix(1, ColTipo, QStringLiteral("sentinela"));
    // The label is emptied as well, so that its return shows the professional's data being read
    // again and not just the grid.
    f->Lbl_Esp->setText(QString());
    QCoreApplication::processEvents();  // the user's click comes on a later turn
    // `QComboBox` emits `activated` on a user's pick even when the index stays the same, whereas
    // `currentIndexChanged` would stay silent. Re-reading on the same name therefore depends on
    // the window listening to `activated`.
    emit f->Cbo_medico->activated(f->Cbo_medico->currentIndex());
    EXPECT_EQ(cell(f, 1, ColTipo), QString());
    EXPECT_EQ(f->Lbl_Esp->text(), QStringLiteral("Pediatria"));
}

// The "X" marks the selected row only if it is free or booked. "A" and "B" are states of the slot
// and must survive selection, or the row would lose what it shows. Cancelling and the attended
// toggle are offered for booked and attended rows.
TEST_F(FrmAgendaTest, SelectionMarksOneRowAndEnablesRowCommands) {
    seedDay();
    Frm_Agenda* f = open();
    FlexGrid* g = f->Grid_Agenda;

    struct Pick {
        int row;
        QStringList markers;
        bool rowCommands;
        bool focusOnText1;
    };
    // The order matters, because each pick also has to remove the mark left by the one before.
    // Picking row 3 after row 1 leaves no "X" anywhere, since an attended row doesn't take it.
    const std::vector<Pick> picks = {
        {2, {"", "X", "A", "B"}, true, true},    // booked row
        {1, {"X", "", "A", "B"}, false, true},   // free row
        {3, {"", "", "A", "B"}, true, false},    // attended: not marked, previous mark gone
        {4, {"", "", "A", "B"}, false, false},   // blocked
    };
    for (const auto& p : picks) {
        g->userSelect(p.row);
        EXPECT_EQ(column(f, ColMarca), p.markers) << p.row;
        EXPECT_EQ(Linha_Grid, p.row);
        EXPECT_EQ(f->Command4->isEnabled(), p.rowCommands) << p.row;
        EXPECT_EQ(f->cmd_exclui->isEnabled(), p.rowCommands) << p.row;
        // `Text1` receives the focus on rows that can be marked; it is the control that handles
        // the arrow keys. Attended and blocked rows leave the focus elsewhere.
        EXPECT_EQ(f->focusWidget() == f->Text1, p.focusOnText1) << p.row;
        // Only rows 1 and 2 change colour with the selection. Rows 3 and 4 keep their attended and
        // blocked colours and are left out of this check.
        for (int r = 1; r <= 2; ++r)
            EXPECT_EQ(g->CellBackColorAt(r, ColHora), r == p.row ? VbColors::Yellow : VbColors::White) << p.row;
    }
}

// The row commands stay live only while the selected row holds a booking:
// not on the empty grid of a professional without hours that day, not on a
// row just cancelled or blocked.
TEST_F(FrmAgendaTest, RowCommandsFollowWhatTheRowHolds) {
    seedDay();
    addMedico(QStringLiteral("Dra. Sem Horas"));
    // Two professionals are registered, so without a remembered name the window would open with
    // nobody chosen and the first step would have no row 2.
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool live;
    };
    // The steps build on one another in a single window and can't be reordered. Once cancelled,
    // row 2 stays without a booking for the later steps, and the last step blocks that same slot.
    const Step steps[] = {
        {"booked row", [&] { f->Grid_Agenda->userSelect(2); }, true},
        {"professional without hours",
         [&] { f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findText(QStringLiteral("Dra. Sem Horas"))); }, false},
        {"back to the booked row",
         [&] {
             f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findText(QStringLiteral("Dr. Paulo")));
             f->Grid_Agenda->userSelect(2);
         },
         true},
        {"row cancelled",
         [&] {
             // One answer for the one question that cancelling asks. The buttons must go off as
             // soon as the row is emptied, without waiting for another selection.
             script.answers = {Seams::vbYes};
             f->cmd_exclui_Click();
         },
         false},
        {"cancelled row picked again", [&] { f->Grid_Agenda->userSelect(2); }, false},
        {"attended row", [&] { f->Grid_Agenda->userSelect(3); }, true},
        {"free row", [&] { f->Grid_Agenda->userSelect(1); }, false},
        {"cancelled row blocked",
         [&] {
             f->Grid_Agenda->userSelect(2);
             f->BT_Bloquear_Click();
         },
         false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(f->cmd_exclui->isEnabled(), s.live);
        EXPECT_EQ(f->Command4->isEnabled(), s.live);
        // The patient button needs both a booking in the row and the patient register in the
        // program, hence the second condition.
        EXPECT_EQ(f->Command3->isEnabled(), s.live && Forms::exists(QStringLiteral("Frm_Paciente")));
    }
}

// An arrow key steps over a single attended or blocked row and then stops, whatever the next row
// holds. At the first and last rows it stays put.
TEST_F(FrmAgendaTest, ArrowKeysJumpOneAttendedOrBlockedRow) {
    // Rows: 1 08:00, 2 08:30 "A", 3 09:00, 4 09:30 "B", 5 10:00 "B"
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    setSchedule(m, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("10:00"), QStringLiteral("00:30"));
    addBooking(m, today(), QStringLiteral("08:30"), addPaciente(QStringLiteral("Ana")), QVariant(), true);
    addBlock(m, today(), QStringLiteral("09:30"));
    addBlock(m, today(), QStringLiteral("10:00"));

    struct Move {
        int from;
        Qt::Key key;
        int to;
        bool marked;
    };
    // From row 3, Down passes the block in row 4 and lands on row 5, which is blocked too and so
    // isn't marked. From row 1, Down passes attended row 2 and lands on free row 3, which gets the
    // "X".
    const std::vector<Move> moves = {
        {1, Qt::Key_Down, 3, true},   // over the attended row
        {3, Qt::Key_Up, 1, true},
        {3, Qt::Key_Down, 5, false},  // two blocked rows: only one jumped, the last reached unmarked
        {1, Qt::Key_Up, 1, true},     // first row: no move
        {5, Qt::Key_Down, 5, false},  // last row: no move
    };
    Frm_Agenda* f = open();
    for (const auto& mv : moves) {
        // Places the selection directly and runs the selection handler, so every move starts from
        // its own `from` row whatever the previous one left behind.
        f->Grid_Agenda->setRow(mv.from);
        f->Grid_Agenda_SelChange();
        // The key goes to `Text1`, not to the grid, because that is where the window handles the
        // arrows.
        QTest::keyClick(f->Text1, mv.key);
        EXPECT_EQ(f->Grid_Agenda->Row(), mv.to) << mv.from << " " << mv.key;
        EXPECT_EQ(cell(f, mv.to, ColMarca) == QLatin1String("X"), mv.marked) << mv.from << " " << mv.key;
        EXPECT_EQ(f->focusWidget(), f->Grid_Agenda);  // every key ends on the grid
    }
    // Up on row 3 when row 2 is attended and row 1 free: row 1; from row 2's
    // neighbour at the top the header is never reached.
    f->Grid_Agenda->setRow(3);
    f->Grid_Agenda_SelChange();
    f->Text1_KeyDown(vbKey::Up, 0);
    EXPECT_EQ(f->Grid_Agenda->Row(), 1);
}

// The marker x command matrix, on today and on a past day.
enum class Cmd { Cancel, Block, Attended };
// The order of these values is the index into `rowOf` and `hourOf` in the test below; adding or
// moving one means changing both arrays.
enum class Kind { HeaderOnly, Blocked, Attended, FreeX, BookedX };

// One combination of row, day and command, with the scripted answers, the messages expected and
// the state afterwards. The counts refer to the row's own hour on the chosen day.
struct MatrixCase {
    Kind kind;
    bool pastDay;
    Cmd cmd;
    std::vector<int> answers;
    QStringList messages;
    // Expected afterwards at the row's hour (-1: not checked).
    int bookings;
    int blocks;
    int atendido;
    QString marker;
};

// Three rules run through the table. On a past day, cancelling and blocking are refused on rows
// that have a slot, while the attended mark can still be changed. A question appears only where a
// booking would be lost. With no slot row, no command does anything.
TEST_F(FrmAgendaTest, MarkerByCommandMatrix) {
    const QString refuse = QStringLiteral("Agenda já realizada");
    const QString ask = QStringLiteral("Existe consulta Marcada neste período\rDeseja excluir");
    // An attended booking is protected even from a "yes": blocking it asks the question, but the
    // booking, its attended state and the "A" all remain. Blocking an already blocked row works as
    // a toggle and frees it, which explains the 0 blocks and empty marker.
    const std::vector<MatrixCase> cases = {
        // header only (a Tuesday: no schedule)
        {Kind::HeaderOnly, false, Cmd::Cancel, {}, {}, -1, -1, -1, ""},
        {Kind::HeaderOnly, false, Cmd::Block, {}, {}, -1, -1, -1, ""},
        {Kind::HeaderOnly, false, Cmd::Attended, {}, {}, -1, -1, -1, ""},
        {Kind::HeaderOnly, true, Cmd::Cancel, {}, {}, -1, -1, -1, ""},
        {Kind::HeaderOnly, true, Cmd::Block, {}, {}, -1, -1, -1, ""},
        // blocked row 09:30
        {Kind::Blocked, false, Cmd::Cancel, {}, {}, 0, 1, -1, "B"},
        {Kind::Blocked, false, Cmd::Block, {}, {}, 0, 0, -1, ""},
        {Kind::Blocked, false, Cmd::Attended, {}, {}, 0, 1, -1, "B"},
        {Kind::Blocked, true, Cmd::Cancel, {}, {refuse}, 0, 1, -1, "B"},
        {Kind::Blocked, true, Cmd::Block, {}, {refuse}, 0, 1, -1, "B"},
        {Kind::Blocked, true, Cmd::Attended, {}, {}, 0, 1, -1, "B"},
        // attended row 09:00
        {Kind::Attended, false, Cmd::Cancel, {}, {}, 1, 0, 1, "A"},
        {Kind::Attended, false, Cmd::Block, {Seams::vbYes}, {ask}, 1, 0, 1, "A"},
        {Kind::Attended, false, Cmd::Attended, {}, {}, 1, 0, 0, ""},
        {Kind::Attended, true, Cmd::Cancel, {}, {refuse}, 1, 0, 1, "A"},
        {Kind::Attended, true, Cmd::Block, {}, {refuse}, 1, 0, 1, "A"},
        {Kind::Attended, true, Cmd::Attended, {}, {}, 1, 0, 0, ""},
        // free selected row 08:00
        {Kind::FreeX, false, Cmd::Cancel, {}, {}, 0, 0, -1, "X"},
        {Kind::FreeX, false, Cmd::Block, {}, {}, 0, 1, -1, "B"},
        {Kind::FreeX, false, Cmd::Attended, {}, {}, 0, 0, -1, "X"},
        {Kind::FreeX, true, Cmd::Cancel, {}, {refuse}, 0, 0, -1, "X"},
        {Kind::FreeX, true, Cmd::Block, {}, {refuse}, 0, 0, -1, "X"},
        // booked selected row 08:30
        {Kind::BookedX, false, Cmd::Cancel, {Seams::vbYes}, {ask}, 0, 0, -1, "X"},
        {Kind::BookedX, false, Cmd::Cancel, {Seams::vbNo}, {ask}, 1, 0, 0, "X"},
        {Kind::BookedX, false, Cmd::Block, {Seams::vbYes}, {ask}, 0, 1, -1, "B"},
        {Kind::BookedX, false, Cmd::Attended, {}, {}, 1, 0, 1, "A"},
        {Kind::BookedX, true, Cmd::Cancel, {}, {refuse}, 1, 0, 0, "X"},
        {Kind::BookedX, true, Cmd::Block, {}, {refuse}, 1, 0, 0, "X"},
        {Kind::BookedX, true, Cmd::Attended, {}, {}, 1, 0, 1, "A"},
    };
    // Indexed by `Kind`: Blocked is 1 and gives row 4 at 09:30, Attended is 2 and gives row 3 at
    // 09:00. Row 0 means that nothing is selected.
    const int rowOf[] = {0, 4, 3, 1, 2};
    const char* hourOf[] = {"", "09:30", "09:00", "08:00", "08:30"};

    seedDay();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MatrixCase& c = cases[i];
        // A fresh copy of the day for each case.
        db().Execute("DELETE FROM Agenda");
        // Both tables are emptied and filled again for each case, because commands such as cancel
        // and block really change them and the next case counts on the seeded state.
        db().Execute("DELETE FROM bloqueio");
        for (const QDate& d : {today(), past()}) {
            addBooking(medico, d, QStringLiteral("08:30"), ana, QStringLiteral("retorno"));
            addBooking(medico, d, QStringLiteral("09:00"), bia, QVariant(), true);
            addBlock(medico, d, QStringLiteral("09:30"));
        }
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        Frm_Agenda* f = open();
        QDate day = c.pastDay ? past() : today();
        // One day after either Monday is a Tuesday, for which no hours are configured, so the grid
        // comes down to its header on both the current and the past week.
        if (c.kind == Kind::HeaderOnly) day = day.addDays(1);  // Tuesday
        f->Calendario->setSelectedDate(day);
        const int row = rowOf[static_cast<int>(c.kind)];
        if (row) f->Grid_Agenda->userSelect(row);
        // The flag is shared by the whole program and earlier cases leave it set. It is cleared
        // just before the command so that its value afterwards belongs to this case; the message
        // list is cleared for the same reason.
        Atendido_Alterado = false;
        script.shown.clear();
        script.answers.assign(c.answers.begin(), c.answers.end());

        switch (c.cmd) {
        // F11 cancels and F12 blocks, sent to the grid as real keys so that the key handling is
        // tested too. The attended toggle is run through its button handler.
        case Cmd::Cancel: QTest::keyClick(f->Grid_Agenda, Qt::Key_F11); break;
        case Cmd::Block: QTest::keyClick(f->Grid_Agenda, Qt::Key_F12); break;
        case Cmd::Attended: f->Command4_Click(); break;
        }

        const std::string name = "case " + std::to_string(i);
        EXPECT_EQ(messages(), c.messages) << name;
        if (c.kind == Kind::HeaderOnly) {
            EXPECT_EQ(f->Grid_Agenda->Rows(), 1) << name;
            // Two bookings and one block on each of two Mondays make 4 bookings and 2 blocks, so
            // unchanged totals mean that nothing was written on any day.
            EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda", {}), 4) << name;
            EXPECT_EQ(count("SELECT count(*) AS n FROM bloqueio", {}), 2) << name;
            EXPECT_FALSE(Atendido_Alterado) << name;
        } else {
            const QString hora = QString::fromLatin1(hourOf[static_cast<int>(c.kind)]);
            EXPECT_EQ(bookingsAt(medico, day, hora), c.bookings) << name;
            EXPECT_EQ(blocksAt(medico, day, hora), c.blocks) << name;
            // -1 stands for rows where no booking is expected to remain or none ever existed, so
            // there is no stored mark to compare.
            if (c.atendido >= 0) {
                Recordset rs = db().OpenRecordset("SELECT atendido FROM Agenda WHERE Medico = ? AND Data = ? AND Hora = ?",
                                                  {medico, dayText(day), hora});
                ASSERT_GT(rs.RecordCount(), 0) << name;
                EXPECT_EQ(rs.Field(u"atendido").toInt(), c.atendido) << name;
            }
            EXPECT_EQ(cell(f, row, ColMarca), c.marker) << name;
            EXPECT_EQ(cell(f, row, ColHora), hora) << name;  // the hour stays
            // The attended command raises the refresh flag on a free row as well, although nothing
            // is stored there. A blocked row leaves the flag down.
            EXPECT_EQ(Atendido_Alterado, c.cmd == Cmd::Attended && c.kind != Kind::Blocked) << name;
            // The other day is never touched.
            const QDate other = c.pastDay ? today() : past();
            EXPECT_EQ(bookingsAt(medico, other, QStringLiteral("08:30")), 1) << name;
            EXPECT_EQ(blocksAt(medico, other, QStringLiteral("09:30")), 1) << name;
        }
        f->cmd_Sair_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Two bookings share 08:30, each in its own row. Cancelling must go by the booking's id: going by
// professional, day and hour would delete Bia's as well.
TEST_F(FrmAgendaTest, CancelAndBlockChangeOnlyTheirRow) {
    seedDay();
    addBooking(medico, today(), QStringLiteral("08:30"), bia);  // a double booking of 08:30
    Frm_Agenda* f = open();
    // rows: 08:00, 08:30 Ana, 08:30 Bia, 09:30 (09:00 taken by the run), ...
    ASSERT_EQ(cell(f, 3, ColPaciente), QStringLiteral("Bia"));
    f->Grid_Agenda->userSelect(2);
    script.answers = {Seams::vbYes};
    f->cmd_exclui_Click();
    // The row's own booking goes; the other booking of the slot, in a row of
    // its own, stays.
    EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("08:30")), 1);
    EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE id = ?", {anaId[1]}), 0);
    // The visible cells of the row are emptied in place and the day is not built again, so the row
    // keeps its position, its hour and its "X".
    for (int c : {ColTipo, ColConvenio, ColPaciente, ColObs}) EXPECT_EQ(cell(f, 2, c), QString()) << c;
    EXPECT_EQ(cell(f, 2, ColMarca), QStringLiteral("X"));
    // The ids in the hidden columns outlive the cancelled booking. Code that reads them must not
    // take them as a sign that the booking still exists.
    EXPECT_EQ(cell(f, 2, ColId), QString::number(anaId[1]));
    EXPECT_EQ(cell(f, 2, ColIdPaciente), QString::number(ana));
    EXPECT_EQ(cell(f, 3, ColPaciente), QStringLiteral("Bia"));  // only the selected row is emptied
}

TEST_F(FrmAgendaTest, BlockingABookedRowAndAnsweringNoRestoresIt) {
    seedDay();
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    f->Grid_Agenda->userSelect(2);
    // Spoils the patient's name on screen while the database still holds Ana. After "no", seeing
    // "Ana" again proves that the row was filled from stored data and not simply left alone.
    f->Grid_Agenda->setTextMatrix(2, ColPaciente, QStringLiteral("apagado"));
    script.answers = {Seams::vbNo};
    QTest::keyClick(f->Grid_Agenda, Qt::Key_F12);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Existe consulta Marcada neste período\rDeseja excluir")});
    EXPECT_EQ(script.shown.back().title, QStringLiteral("Atenção"));
    EXPECT_EQ(blocksAt(medico, today(), QStringLiteral("08:30")), 0);
    EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("08:30")), 1);
    EXPECT_EQ(cell(f, 2, ColHora), QStringLiteral("08:30"));
    EXPECT_EQ(cell(f, 2, ColPaciente), QStringLiteral("Ana"));
    // The restored remark is the bare stored text. It differs from a newly built day, where the
    // same remark reads "retorno - ".
    EXPECT_EQ(cell(f, 2, ColObs), QStringLiteral("retorno"));
    EXPECT_EQ(cell(f, 2, ColMarca), QStringLiteral("X"));

    // Yes: the row turns red and keeps its kind, plan and note.
    script.answers = {Seams::vbYes};
    // The same handler does both jobs: on a booked row it asks, deletes the booking and stores the
    // block, and on the row it has just blocked it removes the block without a question.
    f->BT_Bloquear_Click();
    EXPECT_EQ(cell(f, 2, ColMarca), QStringLiteral("B"));
    EXPECT_EQ(cell(f, 2, ColPaciente), TextoBloqueado);
    EXPECT_EQ(cell(f, 2, ColTipo), QStringLiteral("Consulta"));
    EXPECT_EQ(cell(f, 2, ColConvenio), QStringLiteral("Particular"));
    EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(2, ColTipo), VbColors::Red);
    EXPECT_EQ(blocksAt(medico, today(), QStringLiteral("08:30")), 1);
    EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("08:30")), 0);

    // Freeing it: white, black text, marker, patient and note emptied.
    f->BT_Bloquear_Click();
    EXPECT_EQ(cell(f, 2, ColMarca), QString());
    EXPECT_EQ(cell(f, 2, ColPaciente), QString());
    EXPECT_EQ(cell(f, 2, ColObs), QString());
    // Kind and plan pass through both steps, blocking and freeing, so a freed row still reads
    // "Consulta" although its booking is gone.
    EXPECT_EQ(cell(f, 2, ColTipo), QStringLiteral("Consulta"));
    EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(2, ColPaciente), VbColors::White);
    EXPECT_EQ(f->Grid_Agenda->CellForeColorAt(2, ColPaciente), 0u);
    EXPECT_EQ(blocksAt(medico, today(), QStringLiteral("08:30")), 0);
}

// The toggle starts from what the screen shows and compares it with the stored value. If they
// agree, the value is flipped; if not, the stored value stays, a message appears and the day is
// read again.
TEST_F(FrmAgendaTest, AttendedToggleActsOnTheBookingAsShown) {
    seedDay();
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    f->Grid_Agenda->userSelect(2);
    f->Command4_Click();
    EXPECT_EQ(atendido(anaId[1]).toInt(), 1);
    EXPECT_EQ(cell(f, 2, ColMarca), QStringLiteral("A"));
    EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(2, ColHora), VbColors::Attended);
    f->Command4_Click();
    EXPECT_EQ(atendido(anaId[1]).toInt(), 0);
    // Taking the mark off leaves the marker empty rather than "X", although the row is still the
    // current one. The next clicks work on it all the same.
    EXPECT_EQ(cell(f, 2, ColMarca), QString());
    EXPECT_EQ(f->Grid_Agenda->CellBackColorAt(2, ColHora), VbColors::White);
    EXPECT_TRUE(messages().isEmpty());
    // Marked attended on another workstation after this day was built: the
    // receptionist meant to mark it, and it is marked; nothing is undone.
    db().Execute("UPDATE Agenda SET atendido = 1 WHERE id = ?", {anaId[1]});
    f->Command4_Click();
    EXPECT_EQ(atendido(anaId[1]).toInt(), 1);
    EXPECT_EQ(messages(), QStringList{TextoAgendaAlterada});
    EXPECT_EQ(cell(f, 2, ColMarca), QStringLiteral("A")) << "the day is read again";
    // Deleted elsewhere: nothing to toggle, the refresh is still asked for.
    db().Execute("DELETE FROM Agenda WHERE id = ?", {anaId[1]});
    // Earlier clicks in this test left the flag up; it has to start low for the check below to say
    // anything about this click.
    Atendido_Alterado = false;
    f->Grid_Agenda->userSelect(2);
    f->Command4_Click();
    EXPECT_TRUE(Atendido_Alterado);
    // One message from the mismatch above and one from this deleted booking, since the list isn't
    // cleared in between.
    EXPECT_EQ(messages().size(), 2);
}

// A tick must compare the content of the day and not just the number of bookings: moves, swaps,
// renames, plans and kinds leave the count equal and still call for a rebuild. Changes to other
// days or to other professionals' bookings must not disturb the screen.
TEST_F(FrmAgendaTest, RefreshRebuildsExactlyWhenTheDayChanged) {
    struct RefreshCase {
        const char* name;
        std::function<void(Frm_Agenda*)> change;
        bool rebuilt;
    };
    // Each change runs after the window has built the day, so what it read at opening is the
    // baseline. The lambdas capture `this` because they use the fixture's ids at the time they
    // run.
    const std::vector<RefreshCase> cases = {
        {"nothing changed", [](Frm_Agenda*) {}, false},
        {"booking added elsewhere",
         [this](Frm_Agenda*) { addBooking(medico, today(), QStringLiteral("08:00"), bia); }, true},
        {"booking deleted elsewhere",
         [this](Frm_Agenda*) { db().Execute("DELETE FROM Agenda WHERE id = ?", {anaId[1]}); }, true},
        {"every booking deleted elsewhere",
         [this](Frm_Agenda*) { db().Execute("DELETE FROM Agenda"); }, true},
        {"booking moved elsewhere within the day, same count",
         [this](Frm_Agenda*) {
             db().Execute("UPDATE Agenda SET Hora = '08:00' WHERE id = ?", {anaId[1]});
         },
         true},
        {"one cancelled and another booked between two ticks",
         [this](Frm_Agenda*) {
             // One booking goes and another takes the same hour, so count and hours are the same
             // as before; the difference lies in the booking's id and patient.
             db().Execute("DELETE FROM Agenda WHERE id = ?", {anaId[1]});
             addBooking(medico, today(), QStringLiteral("08:30"), bia);
         },
         true},
        {"booking handed to another patient elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE Agenda SET Paciente = ? WHERE id = ?", {bia, anaId[1]}); }, true},
        {"attended mark changed elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE Agenda SET atendido = 0 WHERE id = ?", {biaId[1]}); }, true},
        {"remark added elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE Agenda SET obs = 'outra' WHERE id = ?", {anaId[1]}); }, true},
        {"patient renamed elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE Paciente SET nome = 'Ana Maria' WHERE id_paciente = ?", {ana}); },
         true},
        {"booking's plan changed elsewhere",
         [this](Frm_Agenda*) {
             db().Execute("INSERT INTO convenio (convenio) VALUES ('Vida')");
             db().Execute("UPDATE Agenda SET TP_convenio = ? WHERE id = ?", {db().LastInsertId(), anaId[1]});
         },
         true},
        {"booking's kind changed elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE tipo_atendimento SET descr = 'Retorno'"); }, true},
        {"weekly hours changed elsewhere",
         [this](Frm_Agenda*) { db().Execute("UPDATE config_medico SET hora_fin = '18:00' WHERE Id_medico = ?", {medico}); },
         true},
        {"slot blocked elsewhere", [this](Frm_Agenda*) { addBlock(medico, today(), QStringLiteral("08:00")); }, true},
        {"another professional's booking", [this](Frm_Agenda*) { addBooking(999, today(), "08:00", bia); }, false},
        {"professional registered elsewhere", [this](Frm_Agenda*) { addMedico(QStringLiteral("Dra. Rita")); }, true},
        {"another day's booking moved",
         [this](Frm_Agenda*) {
             addBooking(medico, past(), QStringLiteral("08:00"), bia);
             db().Execute("UPDATE Agenda SET Hora = '08:00' WHERE Data = ?", {dayText(past())});
         },
         false},
        {"attended mark changed here", [](Frm_Agenda*) { Atendido_Alterado = true; }, true},
        {"no professional chosen",
         [this](Frm_Agenda* f) {
             // With nobody chosen there is no day to compare, so a tick must leave the grid alone
             // even though Dr. Paulo has a new booking.
             f->Cbo_medico->setCurrentIndex(-1);
             addBooking(medico, today(), QStringLiteral("08:00"), bia);
         },
         false},
    };
    seedDay();
    for (const auto& c : cases) {
        // Undoes what the previous case may have changed: bookings, the 08:00 block, closing hour,
        // patient name and kind. The 09:30 block of `seedDay()` stays, as the day's rows depend on
        // it.
        db().Execute("DELETE FROM Agenda");
        db().Execute("DELETE FROM bloqueio WHERE Data_bloq = ? AND hora_bloq = '08:00'", {dayText(today())});
        db().Execute("UPDATE config_medico SET hora_fin = '09:30'");
        db().Execute("UPDATE Paciente SET nome = 'Ana' WHERE id_paciente = ?", {ana});
        db().Execute("UPDATE Agenda SET TP_convenio = 1");
        db().Execute("UPDATE tipo_atendimento SET descr = 'Consulta'");
        // Insertion gives new ids, which are stored again because the change functions address the
        // bookings by id.
        anaId[1] = addBooking(medico, today(), QStringLiteral("08:30"), ana, QStringLiteral("retorno"));
        biaId[1] = addBooking(medico, today(), QStringLiteral("09:00"), bia, QVariant(), true);
        // Needed at the latest after the case that registers Dra. Rita. From then on there are two
        // professionals, and without a remembered name the window would open with nobody chosen.
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        Atendido_Alterado = false;
        Frm_Agenda* f = open();
        // Row 1 is the free 08:00 slot. A rebuild overwrites the text with an empty kind, or with
        // the kind of a booking that now sits there, so its survival means no rebuild took place.
        f->Grid_Agenda->setTextMatrix(1, ColTipo, QStringLiteral("sentinela"));
        c.change(f);
        f->Timer1_Timer();
        // The row count is tested first because the case with nobody chosen may leave just the
        // header, and then there is no row 1 to read. Such a grid counts as not rebuilt.
        EXPECT_EQ(f->Grid_Agenda->Rows() > 1 && cell(f, 1, ColTipo) != QLatin1String("sentinela"), c.rebuilt)
            << c.name;
        // A rebuild has to lower the flag. If it stayed up, every later tick would rebuild the day
        // again.
        EXPECT_FALSE(Atendido_Alterado && c.rebuilt) << c.name;
        // A second tick with nothing new does not rebuild again.
        if (f->Grid_Agenda->Rows() > 1) {
            f->Grid_Agenda->setTextMatrix(1, ColTipo, QStringLiteral("sentinela"));
            // The first tick must also have stored the new state as the baseline; otherwise the
            // same change would be found again and the day redrawn at each tick.
            f->Timer1_Timer();
            if (f->Tem_Profissional()) EXPECT_EQ(cell(f, 1, ColTipo), QStringLiteral("sentinela")) << c.name;
        }
        f->cmd_Sair_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another workstation moves Ana from 08:30 to 09:30 (a free slot there): the
// next tick shows her at 09:30 and 08:30 free.
TEST_F(FrmAgendaTest, RefreshShowsABookingMovedWithinTheDayElsewhere) {
    medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
    // `seedDay()` isn't used because it blocks 09:30, the slot the booking moves to.
    setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"), QStringLiteral("00:30"));
    ana = addPaciente(QStringLiteral("Ana"));
    anaId[1] = addBooking(medico, today(), QStringLiteral("08:30"), ana, QStringLiteral("retorno"));
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    ASSERT_EQ(column(f, ColPaciente), (QStringList{"", "Ana", "", ""}));
    db().Execute("UPDATE Agenda SET Hora = '09:30' WHERE id = ?", {anaId[1]});
    // The day has one booking before and after the move, so a comparison by count alone would miss
    // it. Row 4 is 09:30 and must now carry the same booking id.
    f->Timer1_Timer();
    EXPECT_EQ(column(f, ColPaciente), (QStringList{"", "", "", "Ana"}));
    EXPECT_EQ(cell(f, 4, ColId), QString::number(anaId[1]));
}

// A window opened over the book that fails while it is up (the database out
// of reach) leaves the book's refresh working afterwards.
TEST_F(FrmAgendaTest, RefreshGoesOnAfterAWindowOverTheBookFailed) {
    medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
    setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"), QStringLiteral("00:30"));
    ana = addPaciente(QStringLiteral("Ana"));
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    script.onModal = [](QWidget*) -> int { throw DbError(DbErrors::CannotOpen, QStringLiteral("sem rede")); };
    f->Command2_Click();  // the professional register, shown modally
    // Taken away before going on, so that no later modal window in this test throws as well.
    script.onModal = nullptr;
    ASSERT_FALSE(script.shown.empty()) << "the failure is shown";
    // Ticks are ignored while a window is open over the book. If the exception skipped the step
    // that lifts this, the tick below would do nothing and Ana would not appear.
    addBooking(medico, today(), QStringLiteral("08:30"), ana);
    f->Timer1_Timer();
    EXPECT_EQ(column(f, ColPaciente), (QStringList{"", "Ana", "", ""}));
}

// A booking made without a remark keeps its remark column empty; one with a
// remark shows it followed by " - ".
TEST_F(FrmAgendaTest, RemarksColumnIsEmptyForBookingsWithoutRemark) {
    medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
    setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"), QStringLiteral("00:30"));
    const int p = addPaciente(QStringLiteral("Ana"));
    addBooking(medico, today(), QStringLiteral("08:00"), p, QString(""));          // as the booking window stores it
    addBooking(medico, today(), QStringLiteral("08:30"), p, QStringLiteral("  "));  // blanks only
    addBooking(medico, today(), QStringLiteral("09:00"), p, QVariant());            // null
    addBooking(medico, today(), QStringLiteral("09:30"), p, QStringLiteral("retorno"));
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    EXPECT_EQ(column(f, ColObs), (QStringList{"", "", "", "retorno - "}));
}

// The first day shown has 2 bookings, the second has none and then gets 2. If the empty day failed
// to reset the remembered state, the old 2 would match the new 2 and the tick would change
// nothing.
TEST_F(FrmAgendaTest, RefreshAfterAnEmptyDayNoticesBookingsOfTheSameCount) {
    seedDay();  // today has 2 bookings
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    f->Calendario->setSelectedDate(QDate(2024, 3, 11));  // a Monday without bookings
    ASSERT_EQ(cell(f, 2, ColPaciente), QString());
    addBooking(medico, QDate(2024, 3, 11), QStringLiteral("08:00"), ana);
    addBooking(medico, QDate(2024, 3, 11), QStringLiteral("08:30"), bia);
    f->Timer1_Timer();
    EXPECT_EQ(cell(f, 1, ColPaciente), QStringLiteral("Ana"));
    EXPECT_EQ(cell(f, 2, ColPaciente), QStringLiteral("Bia"));
}

// The window fits a 1366x768 desk with room for a title bar and a task bar,
// with the day's slots or with the notice, also at a larger desktop font; and
// the grid shows its visible columns without a sideways scroll.
TEST_F(FrmAgendaTest, FitsA1366x768Screen) {
    seedDay();
    // The font is set for the whole application, so it is kept here and put back at the end;
    // otherwise the following tests would run with the larger one.
    const QFont antes = QApplication::font();
    struct Case {
        const char* name;
        int pointSize;  // 0: the desktop's own
        QDate dia;
    };
    const Case cases[] = {
        {"slots", 0, today()},
        {"notice", 0, today().addDays(1)},
        {"slots, 12 points", 12, today()},
        {"notice, 12 points", 12, today().addDays(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont fonte = antes;
        if (c.pointSize) fonte.setPointSize(c.pointSize);
        // Set before the window is opened so that its widgets and layout are made with this font
        // from the start.
        QApplication::setFont(fonte);
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        Frm_Agenda* f = open();
        f->Calendario->setSelectedDate(c.dia);
        f->adjustSize();
        // Takes the larger of the two hints in each direction, because a layout can't shrink below
        // its minimum even when the preferred size is smaller.
        const QSize tamanho = f->sizeHint().expandedTo(f->minimumSizeHint());
        EXPECT_LE(tamanho.width(), 1366);
        // 768 less 30 and 40 leaves 698 pixels of height for the window's content.
        EXPECT_LE(tamanho.height(), 768 - 30 - 40);
        int colunas = 0;
        for (int col = 0; col < NumCols; ++col)
            colunas += f->Grid_Agenda->isColumnHidden(col) ? 0 : f->Grid_Agenda->columnWidth(col);
        // Hidden columns count as 0. If the visible ones add up to no more than the viewport, no
        // sideways scroll is needed.
        EXPECT_LE(colunas, f->Grid_Agenda->viewport()->width());
        f->cmd_Sair_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setFont(antes);
}

// Every shown column reads whole at the grid's font and at a larger one (20-
// minute slots included), and the window keeps its size when the notice for
// a day without hours comes and goes.
TEST_F(FrmAgendaTest, DayColumnsReadableAndWindowSizeSteady) {
    seedDay();
    const int vinte = addMedico(QStringLiteral("Dra. Vinte"));
    // From 09:00 to 10:00 in 20-minute steps gives 09:00, 09:20, 09:40 and 10:00, so the booking
    // at 09:20 is in row 2. Its long name and remark put the column widths to the test.
    setSchedule(vinte, QStringLiteral("seg"), QStringLiteral("09:00"), QStringLiteral("10:00"), QStringLiteral("00:20"));
    addBooking(vinte, today(), QStringLiteral("09:20"), addPaciente(QStringLiteral("MARIA DA CONCEIÇÃO APARECIDA")),
               QStringLiteral("trazer exames de sangue e raio-x"));
    struct Case {
        const char* name;
        const char* profissional;
        int pointSize;  // 0: the grid's own
    };
    const Case cases[] = {
        {"30-minute slots", "Dr. Paulo", 0},
        {"20-minute slots", "Dra. Vinte", 0},
        {"20-minute slots at 14 points", "Dra. Vinte", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ultimo_Profissional = QString::fromUtf8(c.profissional);
        Frm_Agenda* f = open();
        if (c.pointSize) {
            QFont fonte = f->Grid_Agenda->font();
            fonte.setPointSize(c.pointSize);
            // Changed on a window that is already open, so the columns have to follow a font
            // change and not just be measured once at loading.
            f->Grid_Agenda->setFont(fonte);
        }
        expectColumnsReadable(f->Grid_Agenda);
        // Confirms that the intended professional's day is on screen: row 2 reads 09:20 with
        // 20-minute slots and 08:30 with Dr. Paulo's half hours.
        EXPECT_EQ(cell(f, 2, ColHora), c.pointSize || QString::fromUtf8(c.profissional) == "Dra. Vinte"
                                           ? QStringLiteral("09:20")
                                           : QStringLiteral("08:30"));
        // Measured after the font change, so the comparisons below show the effect of the notice
        // alone.
        const QSize antes = f->size();
        f->Calendario->setSelectedDate(today().addDays(1));  // no hours on Tuesdays
        // Lets pending layout work finish. Without it the size could be read before the notice has
        // had its effect and the check would pass too early.
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->Frame_Atencao->isVisible());
        EXPECT_EQ(f->size(), antes);
        f->Calendario->setSelectedDate(today());
        QCoreApplication::processEvents();
        EXPECT_EQ(f->size(), antes);
        expectColumnsReadable(f->Grid_Agenda);
        f->cmd_Sair_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FrmAgendaTest, KeysAndButtonsOfWindowsNotYetInTheProgram) {
    seedDay();
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    struct Button {
        QPushButton* b;
        const char* window;
    };
    // A button that opens another window is live only if that window is registered in the program.
    // Comparing with `Forms::exists` keeps the test valid whichever windows are built in.
    for (const Button& b : {Button{f->CMD_Atualizar, "Frm_Agenda_Inclui"}, Button{f->Command1, "Frm_Profissional"},
                            Button{f->Command2, "Frm_Profissional"}, Button{f->Cmd_localizar, "Frm_Localiza_Agenda"},
                            Button{f->SSPanel5, "Frm_Config"}})
        EXPECT_EQ(b.b->isEnabled(), Forms::exists(QString::fromLatin1(b.window))) << b.window;
    // In a Qt dialog an auto-default button can react to Enter. Enter on the grid opens the
    // selected slot, so this button must not take the key.
    EXPECT_FALSE(f->CMD_Atualizar->autoDefault());

    // Esc closes the window at once.
    QTest::keyClick(f->Grid_Agenda, Qt::Key_Escape);
    EXPECT_FALSE(Forms::ifLoaded<Frm_Agenda>());
    EXPECT_TRUE(messages().isEmpty());
}

// Both buttons open the same register. `Command1` raises `Profissional_Da_Agenda` and `Command2`
// leaves it alone, so the order here matters: `Command2` runs first, while the flag is still down.
TEST_F(FrmAgendaTest, ProfessionalRegisterButtonsSetTheFlagOrNot) {
    if (!Forms::exists(QStringLiteral("Frm_Profissional"))) GTEST_SKIP() << "professional register not built in";
    seedDay();
    Frm_Agenda* f = open();
    QStringList shown;
    script.onModal = [&](QWidget* w) {
        shown << w->objectName();
        return 0;
    };
    Profissional_Da_Agenda = false;
    f->Command2_Click();
    EXPECT_FALSE(Profissional_Da_Agenda);
    f->Command1_Click();
    EXPECT_TRUE(Profissional_Da_Agenda);
    EXPECT_EQ(shown, (QStringList{"Frm_Profissional", "Frm_Profissional"}));
}

TEST_F(FrmAgendaTest, PatientRegisterOpensOnTheRowsPatient) {
    if (!Forms::exists(QStringLiteral("Frm_Paciente"))) GTEST_SKIP() << "patient register not built in";
    seedDay();
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* f = open();
    script.onModal = [](QWidget*) { return 0; };
    f->Grid_Agenda->userSelect(1);
    EXPECT_FALSE(f->Command3->isEnabled());
    // Calls the handler although the button is off, so the handler has to check the row itself and
    // not count on the button being disabled.
    f->Command3_Click();  // free row: nothing
    EXPECT_TRUE(script.modalShown.empty());
    f->Grid_Agenda->userSelect(2);
    EXPECT_TRUE(f->Command3->isEnabled());
    f->Command3_Click();
    ASSERT_EQ(script.modalShown.size(), 1u);
    EXPECT_EQ(script.modalShown[0], QStringLiteral("Frm_Paciente"));

    // A Tuesday has no schedule: only the header row is left; the button is
    // off, and a click that comes anyway opens nothing.
    addBooking(medico, today(), QStringLiteral("08:00"), bia);
    f->Monta_Grid();
    ASSERT_TRUE(f->Command3->isEnabled());
    f->Calendario->setSelectedDate(today().addDays(1));
    ASSERT_EQ(f->Grid_Agenda->Rows(), 1);
    EXPECT_FALSE(f->Command3->isEnabled());
    f->Command3_Click();
    // Still the one window from before: the click on the header-only grid added none.
    EXPECT_EQ(script.modalShown.size(), 1u);
    EXPECT_TRUE(messages().isEmpty());
}

}  // namespace

namespace {

// A free slot is handed over by date, hour and caption, with `Codigo_Consulta` empty. An existing
// booking is handed over by its id, with `Carregando_Consulta` set while the window opens. Blocked
// slots and days without slots open nothing.
TEST_F(FrmAgendaTest, BookOrOpenHandsTheRowToTheBookingWindow) {
    if (!Forms::exists(QStringLiteral("Frm_Agenda_Inclui"))) GTEST_SKIP() << "booking window not built in";
    seedDay();
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");

    struct Seen {
        QString data, hora, caption, codigo;
        bool carregando = false;
    };
    struct OpenCase {
        const char* name;
        int row;  // 0: a Tuesday without schedule
        Qt::Key key;  // Qt::Key_unknown: double click
        bool shown;
        Seen expected;
    };
    const std::vector<OpenCase> cases = {
        {"free slot by Enter", 1, Qt::Key_Return, true,
         {"04/03/2024", "08:00", "Marcando consulta para Dr. Paulo", "", false}},
        {"booked slot by F4", 2, Qt::Key_F4, true, {"", "", "", "BOOKED", true}},
        {"attended slot by double click", 3, Qt::Key_unknown, true, {"", "", "", "ATTENDED", true}},
        {"blocked slot", 4, Qt::Key_F4, false, {}},
        {"day without schedule", 0, Qt::Key_F4, false, {}},
    };
    for (const auto& c : cases) {
        Frm_Agenda* f = open();
        if (c.row == 0) f->Calendario->setSelectedDate(today().addDays(1));
        else f->Grid_Agenda->userSelect(c.row);
        Seen seen;
        script.modalShown.clear();
        // Runs in place of the modal window, at the moment the user would see it. The values are
        // copied here because `Carregando_Consulta` is lowered again once the window has closed.
        script.onModal = [&](QWidget* w) {
            if (auto* d = w->findChild<QWidget*>(QStringLiteral("Txt_data"))) seen.data = d->property("Text").toString();
            if (auto* h = w->findChild<MaskedEdit*>(QStringLiteral("Txt_HORA"))) seen.hora = h->Text();
            seen.caption = w->windowTitle();
            seen.carregando = Carregando_Consulta;
            // A tick while the booking window is open leaves the day alone.
            addBooking(medico, today(), QStringLiteral("08:00"), bia);
            // The booking just added would normally make this tick rebuild the day. The text
            // surviving shows that ticks are held back, so rows can't move under the booking
            // window.
            f->Grid_Agenda->setTextMatrix(1, ColTipo, QStringLiteral("sentinela"));
            f->Timer1_Timer();
            EXPECT_EQ(cell(f, 1, ColTipo), QStringLiteral("sentinela"));
            return 0;
        };
        // Emptied so that an id from the previous case can't pass for the result of this one. A
        // free slot must leave it empty.
        Codigo_Consulta.clear();
        if (c.key == Qt::Key_unknown) emit f->Grid_Agenda->DblClick();
        else QTest::keyClick(f->Grid_Agenda, c.key);

        EXPECT_EQ(!script.modalShown.empty(), c.shown) << c.name;
        EXPECT_FALSE(Carregando_Consulta) << c.name;  // cleared once the window has closed
        if (c.shown) {
            EXPECT_EQ(seen.carregando, c.expected.carregando) << c.name;
            QString codigo = c.expected.codigo;
            // The words in the table are turned into the ids of today's seeded bookings, Ana's for
            // row 2 and Bia's for row 3.
            if (codigo == QLatin1String("BOOKED")) codigo = QString::number(anaId[1]);
            if (codigo == QLatin1String("ATTENDED")) codigo = QString::number(biaId[1]);
            EXPECT_EQ(Codigo_Consulta, codigo) << c.name;
            // Date, hour and caption are compared for free slots only. For an existing booking the
            // table expects just the id and the loading flag.
            if (codigo.isEmpty()) {
                EXPECT_EQ(seen.data, c.expected.data) << c.name;
                EXPECT_EQ(seen.hora, c.expected.hora) << c.name;
                EXPECT_EQ(seen.caption, c.expected.caption) << c.name;
            }
        }
        script.onModal = nullptr;
        // Removes the 08:00 booking added while the window was up, so that row 1 is free again for
        // the next case.
        db().Execute("DELETE FROM Agenda WHERE Hora = '08:00'");
        Forms::unloadAll();
    }
}

}  // namespace

namespace {

// While the cancel or block question is up, a refresh falls due and another
// workstation's bookings earlier in the day would shift every row: the answer
// still acts on the slot the question was about.
TEST_F(FrmAgendaTest, RefreshDuringTheQuestionLeavesTheSlotAskedAbout) {
    struct Case {
        const char* what;
        void (Frm_Agenda::*command)();
        int blocksAt0830;
    };
    // The handlers are called through member pointers, so both commands go through the same steps
    // and differ only in the block left at 08:30: none after cancelling, one after blocking.
    const Case cases[] = {{"cancel", &Frm_Agenda::cmd_exclui_Click, 0}, {"block", &Frm_Agenda::BT_Bloquear_Click, 1}};
    seedDay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().Execute("DELETE FROM Agenda WHERE Data = ? AND Hora IN ('07:00', '07:30', '08:30')",
                     {DayGrid::dayText(today())});
        // The seeded 09:30 block is kept; any other block would belong to an earlier case.
        db().Execute("DELETE FROM bloqueio WHERE hora_bloq <> '09:30'");
        anaId[1] = addBooking(medico, today(), QStringLiteral("08:30"), ana);
        Frm_Agenda* f = open();
        f->Grid_Agenda->userSelect(2);
        ASSERT_EQ(cell(f, 2, ColPaciente), QStringLiteral("Ana"));
        script.answers = {Seams::vbYes};
        // Runs while the question is on screen, before the answer takes effect: two earlier
        // bookings are stored and a tick comes due at the worst moment.
        script.onMessage = [&](const Seams::Message&) {
            addBooking(medico, today(), QStringLiteral("07:00"), bia);
            addBooking(medico, today(), QStringLiteral("07:30"), bia);
            f->Timer1_Timer();
        };
        (f->*c.command)();
        script.onMessage = nullptr;
        // The scripted answer is used up when a question takes it, so an empty list proves that
        // the question really appeared.
        EXPECT_TRUE(script.answers.empty()) << "the question was asked";
        EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("08:30")), 0) << "the slot asked about";
        EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("07:00")), 1);
        EXPECT_EQ(bookingsAt(medico, today(), QStringLiteral("07:30")), 1);
        EXPECT_EQ(blocksAt(medico, today(), QStringLiteral("08:30")), c.blocksAt0830);
        EXPECT_EQ(blocksAt(medico, today(), QStringLiteral("07:30")), 0);
        // The tick during the question was held back, not lost: the next one still finds the
        // difference and builds the rows from 07:00 on.
        f->Timer1_Timer();  // the next refresh shows the other workstation's bookings
        EXPECT_EQ(cell(f, 1, ColHora), QStringLiteral("07:00"));
        Forms::unloadAll();
    }
}

}  // namespace

namespace {

// A professional, a patient or a week changed in its own window shows in the
// book without the book doing anything: at once when the book is on screen,
// when it is shown again when it was hidden.
TEST_F(FrmAgendaTest, ChangesSavedInOtherWindowsShowInTheBook) {
    registerLumoForTests();
    struct Caso {
        const char* nome;
        // These return nothing because the `ASSERT` macros need a void function. A failing one
        // leaves just the lambda, and the test goes on with the checks after it.
        std::function<void()> grava;
        std::function<void(Frm_Agenda*)> confere;
    };
    const Caso casos[] = {
        {"professional renamed",
         [this] {
             db().Execute("UPDATE medico SET telefone = '1111-2222' WHERE Id_medico = ?", {medico});
             Frm_Profissional* p = Forms::get<Frm_Profissional>();
             // Setting the code is enough to load the professional, as the name check on the next
             // line shows. The patient register below needs its lost-focus handler called as well.
             p->Txt_cod->setText(QString::number(medico));
             ASSERT_EQ(p->Txt_Nome->Text(), QStringLiteral("Dr. Paulo"));
             p->Txt_Nome->setText(QStringLiteral("Dr. Paulo Lima"));
             p->Txt_Especialidade->setText(QStringLiteral("Cardiologia"));
             p->cmdAtualiza_Click();
             p->Unload();
         },
         [](Frm_Agenda* f) {
             EXPECT_EQ(f->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo Lima"));
             EXPECT_EQ(f->Lbl_Esp->text(), QStringLiteral("Cardiologia"));
         }},
        {"patient renamed",
         [this] {
             Frm_Paciente* p = Forms::get<Frm_Paciente>();
             p->Txt_cod->setText(QString::number(ana));
             // Called by hand because setting the text moves no focus; this is the step that loads
             // the patient before the name is changed.
             p->txt_cod_LostFocus();
             ASSERT_EQ(p->Txt_Nome->Text(), QStringLiteral("Ana"));
             p->Txt_Nome->setText(QStringLiteral("Ana Souza"));
             p->CMD_Confirmar_Click();
             p->Unload();
         },
         [](Frm_Agenda* f) {
             EXPECT_EQ(cell(f, 2, ColPaciente), QStringLiteral("Ana Souza"));
             // Adding the new name must not throw the selection back to the first row, or the next
             // command would act on another slot.
             EXPECT_EQ(f->Grid_Agenda->Row(), 2) << "the row selected before stays selected";
         }},
        {"week lengthened",
         [this] {
             Frm_Config* c = Forms::get<Frm_Config>();
             c->Cbo_medico->setCurrentIndex(c->Cbo_medico->findData(medico));
             for (Frm_Config::Dia& d : c->Dias)
                 if (d.dia == QLatin1String("seg")) d.hora_fin->setText(QStringLiteral("10:30"));
             c->CMD_Confirmar_Click();
             // Confirming also closes the configuration window, unlike the two registers, which
             // the test unloads itself.
             ASSERT_FALSE(Forms::isLoaded<Frm_Config>());
         },
         [](Frm_Agenda* f) {
             // Moving the end from 09:30 to 10:30 adds two half-hour slots, 10:00 and 10:30,
             // giving six in all.
             EXPECT_EQ(column(f, ColHora),
                       (QStringList{"08:00", "08:30", "09:00", "09:30", "10:00", "10:30"}));
         }},
    };
    for (const bool escondido : {false, true}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + (escondido ? ", book hidden" : ", book shown"));
            // Seeded again in every round because the end of the loop empties the tables; the ids
            // in the fixture are renewed with it.
            seedDay();
            Frm_Agenda* f = open();
            ASSERT_TRUE(f->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
            f->Grid_Agenda->userSelect(2);
            // Hidden before the save and shown again before the checks, so the change has to be
            // picked up on showing.
            if (escondido) f->hide();
            c.grava();
            if (escondido) showActive(f);
            c.confere(f);
            // The only message allowed last is the confirmation of a saved change; anything else
            // there would be an error raised by the save or the refresh.
            EXPECT_TRUE(messages().isEmpty() ||
                        messages().back().contains(QStringLiteral("Alterado com Sucesso")))
                << messages().join(u'\n').toStdString();
            script.shown.clear();
            // The windows go before the data, so none is left on screen showing rows that the
            // deletions below remove.
            Forms::unloadAll();
            db().Execute("DELETE FROM Agenda");
            db().Execute("DELETE FROM bloqueio");
            db().Execute("DELETE FROM config_medico");
            db().Execute("DELETE FROM medico");
            db().Execute("DELETE FROM Paciente");
        }
    }
}

}  // namespace
