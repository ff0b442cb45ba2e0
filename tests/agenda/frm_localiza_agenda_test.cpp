// The appointment finder: the prefix search by patient name, the striping of
// the rows, and the jump to a booking's day in the appointment book.
#include "agenda_fixture.h"
#include "grid_checks.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Localiza_Agenda.h"
#include "controls/FlexGrid.h"
#include "platform/VbColor.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class LocalizaTest : public AgendaTest {
protected:
    Frm_Localiza_Agenda* open() {
        Frm_Localiza_Agenda* f = Forms::get<Frm_Localiza_Agenda>();
        showActive(f);
        return f;
    }
    // Sets the box as typed text would and runs the timer's tick.
    static void search(Frm_Localiza_Agenda* f, const QString& text) {
        f->txtnome->setText(text);
        f->Timer1_Timer();
    }
    static QStringList column(Frm_Localiza_Agenda* f, int c) {
        QStringList out;
        for (int r = 1; r < f->msgrid->Rows(); ++r) out << f->msgrid->TextMatrix(r, c);
        return out;
    }
    static QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    static void doubleClick(Frm_Localiza_Agenda* f, int row, int col = 0) {
        if (row == 0) {  // the titles stay in the grid's header
            QHeaderView* h = f->msgrid->horizontalHeader();
            const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
            QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        ASSERT_LT(row, f->msgrid->Rows());
        const QPoint at = f->msgrid->visualRect(f->msgrid->model()->index(row, col)).center();
        QTest::mouseDClick(f->msgrid->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(LocalizaTest, GridHeadingsAndTimerOnLoad) {
    Frm_Localiza_Agenda* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral(" Pesquisa agenda"));
    EXPECT_EQ(f->msgrid->Cols(), 5);
    EXPECT_EQ(f->msgrid->Rows(), 1);
    const char* titles[] = {"Paciente", "Data", "Hora", "Profissional", ""};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->msgrid->TextMatrix(0, c), QString::fromLatin1(titles[c])) << c;
    // Date and time may grow to show their text at the grid's font, at the
    // patient column's expense; the professional keeps its width, the key is hidden.
    EXPECT_GE(f->msgrid->ColWidth(1), 1000);
    EXPECT_GE(f->msgrid->ColWidth(2), 500);
    EXPECT_EQ(f->msgrid->ColWidth(3), 2500);
    EXPECT_EQ(f->msgrid->ColWidth(4), 0);
    EXPECT_EQ(f->msgrid->ColWidth(0) + f->msgrid->ColWidth(1) + f->msgrid->ColWidth(2), 3500 + 1000 + 500);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_EQ(f->Timer1->interval(), 2500);
    // The first tick on the empty box searches nothing and switches the timer off.
    f->Timer1_Timer();
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->msgrid->Rows(), 1);
    EXPECT_TRUE(f->boxmensagem->text().isEmpty());
}

TEST_F(LocalizaTest, TypingConvertsToCapitalsAndArmsOneSearch) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    addBooking(m, today(), "09:00", addPaciente(QStringLiteral("ANA MARIA")));
    Frm_Localiza_Agenda* f = open();
    f->Timer1_Timer();
    ASSERT_FALSE(f->Timer1->isActive());
    f->txtnome->setFocus();
    QTest::keyClicks(f->txtnome, "ana m");
    EXPECT_EQ(f->txtnome->text(), QStringLiteral("ANA M"));
    EXPECT_TRUE(f->Timer1->isActive());  // armed by the key release
    EXPECT_EQ(f->msgrid->Rows(), 1);     // but nothing searched yet
    f->Timer1_Timer();
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(column(f, 0), QStringList{"ANA MARIA"});
}

TEST_F(LocalizaTest, PrefixMatch) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    for (const char* nome : {"ANA MARIA", "ANALIA", "Ângela Dias", "ÂNGELO", "JOÃO D'ÁVILA", "BRUNA", "100% SILVA",
                             "ANA_B"})
        addBooking(m, today(), "09:00", addPaciente(QString::fromUtf8(nome)));
    struct Case {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"ANA ", {"ANA MARIA"}},  // the trailing blank is part of the text
        {"ANA", {"ANALIA", "ANA MARIA", "ANA_B"}},
        {"ana", {"ANALIA", "ANA MARIA", "ANA_B"}},
        {"ÂNG", {"Ângela Dias", "ÂNGELO"}},
        {"ângel", {"Ângela Dias", "ÂNGELO"}},
        {"JOÃO D'Á", {"JOÃO D'ÁVILA"}},
        {"'", {}},
        {"100%", {"100% SILVA"}},
        {"%", {}},  // no wildcard
        {"AN_", {}},
        {"ANA_", {"ANA_B"}},
        {"RUNA", {}},  // only the beginning of the name
    };
    Frm_Localiza_Agenda* f = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        search(f, QString::fromUtf8(c.typed));
        QStringList want;
        for (const QString& s : c.found) want << s;
        EXPECT_EQ(sorted(column(f, 0)), sorted(want));
        EXPECT_EQ(f->msgrid->Rows(), 1 + want.size());
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(LocalizaTest, OneRowPerBookingWithItsDayTimeAndProfessional) {
    const int paulo = addMedico(QStringLiteral("Dr. Paulo"));
    const int ana = addMedico(QStringLiteral("Dra. Ana"));
    const int p = addPaciente(QStringLiteral("CARLA SOUZA"));
    addBooking(paulo, QDate(2023, 12, 1), "08:30", p, QVariant(), true);
    addBooking(ana, QDate(2024, 5, 20), "14:05", p);
    addBooking(paulo, QDate(2024, 5, 20), "9:05", p);  // a time stored without its leading zero
    addBooking(paulo, today(), "10:00", addPaciente(QStringLiteral("OUTRA")));
    Frm_Localiza_Agenda* f = open();
    search(f, "CARLA");
    QStringList rows;
    for (int r = 1; r < f->msgrid->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << f->msgrid->TextMatrix(r, c);
        rows << cells.join(u'|');
    }
    EXPECT_EQ(sorted(rows), sorted({"CARLA SOUZA|01/12/2023|08:30|Dr. Paulo|" + QString::number(paulo),
                                    "CARLA SOUZA|20/05/2024|14:05|Dra. Ana|" + QString::number(ana),
                                    "CARLA SOUZA|20/05/2024|09:05|Dr. Paulo|" + QString::number(paulo)}));

    // Date and time are shown whole at the grid's font, and the columns fit
    // inside the grid without a sideways scroll.
    auto* view = static_cast<QAbstractItemView*>(f->msgrid);
    for (int c : {1, 2}) EXPECT_GE(f->msgrid->columnWidth(c), view->sizeHintForColumn(c)) << c;
    expectColumnsReadable(f->msgrid);
    int total = 0;
    for (int c = 0; c < 5; ++c) total += f->msgrid->isColumnHidden(c) ? 0 : f->msgrid->columnWidth(c);
    EXPECT_LE(total, f->msgrid->viewport()->width());

    // Blanks only: no search, the grid keeps what it shows.
    search(f, "   ");
    EXPECT_EQ(f->msgrid->Rows(), 4);
    // A search that finds nothing leaves the heading only, without a message.
    search(f, "ZÉ");
    EXPECT_EQ(f->msgrid->Rows(), 1);
    EXPECT_EQ(f->msgrid->TextMatrix(0, 0), QStringLiteral("Paciente"));
    EXPECT_TRUE(messages().isEmpty());
}

// Rows alternate light yellow and white, every cell; the alternation goes on
// into the next search unless the window was left with its exit button.
TEST_F(LocalizaTest, Striping) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    for (int i = 0; i < 5; ++i) addBooking(m, today(), QStringLiteral("0%1:00").arg(i + 1), addPaciente("LIA " + QString::number(i)));
    addBooking(m, today(), "11:00", addPaciente(QStringLiteral("RUI")));
    auto colours = [](Frm_Localiza_Agenda* f) {
        std::vector<unsigned> out;
        for (int r = 1; r < f->msgrid->Rows(); ++r) {
            for (int c = 1; c < 5; ++c)
                EXPECT_EQ(f->msgrid->CellBackColorAt(r, c), f->msgrid->CellBackColorAt(r, 0)) << r << "," << c;
            out.push_back(f->msgrid->CellBackColorAt(r, 0));
        }
        return out;
    };
    const unsigned Y = VbColors::Stripe, W = VbColors::White;
    Frm_Localiza_Agenda* f = open();
    search(f, "LIA");
    EXPECT_EQ(colours(f), (std::vector<unsigned>{Y, W, Y, W, Y}));
    EXPECT_EQ(Linha_Colorida, QStringLiteral("D"));
    search(f, "RUI");
    EXPECT_EQ(colours(f), (std::vector<unsigned>{W}));
    EXPECT_EQ(Conta_Coluna, 0);

    // Closed with the close box: the alternation carries on.
    f->close();
    f = open();
    search(f, "RUI");
    EXPECT_EQ(colours(f), (std::vector<unsigned>{Y}));
    // Closed with the exit button (or Esc): the next search starts yellow.
    f->cmd_Sair->click();
    EXPECT_FALSE(Forms::ifLoaded<Frm_Localiza_Agenda>());
    EXPECT_TRUE(Linha_Colorida.isEmpty());
    f = open();
    search(f, "RUI");
    EXPECT_EQ(colours(f), (std::vector<unsigned>{Y}));
    QTest::keyClick(f->txtnome, Qt::Key_Escape);
    EXPECT_FALSE(Forms::ifLoaded<Frm_Localiza_Agenda>());
    EXPECT_TRUE(Linha_Colorida.isEmpty());
}

// A double click on a booking sets the appointment book to its day and
// professional and closes the finder; on the heading or an empty result it
// does nothing.
TEST_F(LocalizaTest, DoubleClickJumpsToTheBooking) {
    addMedico(QStringLiteral("Dr. Paulo"));
    db().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO) VALUES (7, 'Dra. Sete')");
    setSchedule(7, "qui", "08:00", "09:00", "00:30");
    addBooking(7, QDate(2009, 3, 5), "08:30", addPaciente(QStringLiteral("ANA MARIA")));
    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
    showActive(agenda);
    ASSERT_EQ(agenda->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));

    struct Case {
        const char* name;
        const char* typed;
        int row;  // row double-clicked
        bool jumps;
    } cases[] = {
        {"empty result", "ZZZ", 0, false},
        {"heading", "ANA", 0, false},
        {"booking", "ANA", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frm_Localiza_Agenda* f = open();
        search(f, QString::fromLatin1(c.typed));
        doubleClick(f, c.row, c.row ? 0 : 1);
        if (c.jumps) {
            EXPECT_FALSE(Forms::ifLoaded<Frm_Localiza_Agenda>());
            EXPECT_EQ(agenda->Calendario->selectedDate(), QDate(2009, 3, 5));
            EXPECT_EQ(agenda->Cbo_medico->currentText(), QStringLiteral("Dra. Sete"));
            EXPECT_EQ(agenda->Id_Medico(), 7);
            // The book shows the booking's day.
            QStringList pacientes;
            for (int r = 1; r < agenda->Grid_Agenda->Rows(); ++r) pacientes << agenda->Grid_Agenda->TextMatrix(r, 3);
            EXPECT_TRUE(pacientes.contains(QStringLiteral("ANA MARIA"))) << qPrintable(pacientes.join('|'));
        } else {
            EXPECT_TRUE(Forms::ifLoaded<Frm_Localiza_Agenda>());
            EXPECT_EQ(agenda->Calendario->selectedDate(), today());
            EXPECT_EQ(agenda->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));
            f->Unload();
        }
    }
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
}

// Found from the appointment book's button: the double click leaves the book
// on the booking picked, selected and marked, not on the day's first slot.
TEST_F(LocalizaTest, DoubleClickSelectsThePickedBookingInTheBook) {
    db().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO) VALUES (7, 'Dra. Sete')");
    setSchedule(7, "qui", "08:00", "11:00", "00:30");
    const QDate dia(2009, 3, 5);
    addBooking(7, dia, "08:00", addPaciente(QStringLiteral("BRUNO COSTA")));
    addBooking(7, dia, "09:30", addPaciente(QStringLiteral("ANA MARIA")));
    // Two workstations booked 10:30 at once: each booking has its row.
    addBooking(7, dia, "10:30", addPaciente(QStringLiteral("ANA PAULA")));
    addBooking(7, dia, "10:30", addPaciente(QStringLiteral("ANA LUIZA")));
    struct Case {
        const char* picked;
        const char* hora;
        int bookRow;  // the book's row of that booking
    } cases[] = {
        {"ANA MARIA", "09:30", 4},
        {"ANA PAULA", "10:30", 6},
        {"ANA LUIZA", "10:30", 7},
        {"BRUNO COSTA", "08:00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        Forms::unloadAll();
        Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
        showActive(agenda);
        script.onModal = [&](QWidget* w) {
            auto* f = qobject_cast<Frm_Localiza_Agenda*>(w);
            EXPECT_TRUE(f);
            if (!f) return 0;
            showActive(f);
            search(f, QString::fromLatin1(c.picked).left(3));
            const int row = static_cast<int>(column(f, 0).indexOf(QString::fromLatin1(c.picked))) + 1;
            EXPECT_GT(row, 0);
            if (row > 0) doubleClick(f, row, 0);
            return 0;
        };
        agenda->Cmd_localizar->click();
        EXPECT_FALSE(Forms::ifLoaded<Frm_Localiza_Agenda>());
        EXPECT_EQ(agenda->Calendario->selectedDate(), dia);
        ASSERT_EQ(agenda->Id_Medico(), 7);
        const int r = agenda->Grid_Agenda->Row();
        EXPECT_EQ(r, c.bookRow);
        EXPECT_EQ(agenda->Grid_Agenda->TextMatrix(r, DayGrid::ColPaciente), QString::fromLatin1(c.picked));
        EXPECT_EQ(agenda->Grid_Agenda->TextMatrix(r, DayGrid::ColHora), QString::fromLatin1(c.hora));
        // The selection mark sits on that row only.
        for (int k = 1; k < agenda->Grid_Agenda->Rows(); ++k)
            EXPECT_EQ(agenda->Grid_Agenda->TextMatrix(k, DayGrid::ColMarca) == QLatin1String("X"), k == c.bookRow) << k;
        // The row commands act on it.
        EXPECT_TRUE(agenda->cmd_exclui->isEnabled());
    }
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
}

// Opened from the appointment book's button, modally.
TEST_F(LocalizaTest, OpenedFromTheAppointmentBook) {
    addMedico(QStringLiteral("Dr. Paulo"));
    Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
    showActive(agenda);
    ASSERT_TRUE(agenda->Cmd_localizar->isEnabled());
    script.onModal = [](QWidget* w) {
        static_cast<VForm*>(w)->Unload();
        return 0;
    };
    agenda->Cmd_localizar->click();
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Localiza_Agenda"});
}

}  // namespace

namespace {

// Two professionals of one name: the jump goes to the booking's own
// professional, not to the first of that name in the list.
TEST_F(LocalizaTest, DoubleClickFindsTheBookingsProfessionalAmongNamesakes) {
    db().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO) VALUES (7, 'Dr. Silva')");
    db().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO) VALUES (8, 'Dr. Silva')");
    for (int m : {7, 8}) setSchedule(m, "qui", "08:00", "09:00", "00:30");
    addBooking(8, QDate(2009, 3, 5), "08:30", addPaciente(QStringLiteral("ANA MARIA")));
    struct Case {
        const char* name;
        int shownBefore;  // the professional the book shows before the jump
    } cases[] = {{"the namesake shown", 7}, {"the same professional shown", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
        showActive(agenda);
        agenda->Cbo_medico->setCurrentIndex(agenda->Cbo_medico->findData(c.shownBefore));
        ASSERT_EQ(agenda->Id_Medico(), c.shownBefore);
        Frm_Localiza_Agenda* f = open();
        search(f, QStringLiteral("ANA"));
        doubleClick(f, 1, 0);
        EXPECT_EQ(agenda->Id_Medico(), 8);
        EXPECT_EQ(agenda->Calendario->selectedDate(), QDate(2009, 3, 5));
        QStringList pacientes;
        for (int r = 1; r < agenda->Grid_Agenda->Rows(); ++r) pacientes << agenda->Grid_Agenda->TextMatrix(r, 3);
        EXPECT_TRUE(pacientes.contains(QStringLiteral("ANA MARIA"))) << qPrintable(pacientes.join('|'));
        Forms::unloadAll();
    }
}

}  // namespace
