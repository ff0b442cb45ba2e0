// The weekly schedule window: choosing a professional loads the week, the tick
// rules, the checks on leaving a time box, and the day-by-day save.
#include "agenda_fixture.h"
#include "lumo_fixture.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Config.h"
#include "controls/FlexGrid.h"
#include "controls/MaskedEdit.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

// The keys of the dia column, Sunday first, in the order of Frm_Config::Dias. Saturday has the
// accent here, while the control names spell it "sab", so the two spellings cannot stand in for
// each other.
const QStringList kKeys = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};

// One day's schedule as the plain texts of start, end, slot length, pause start and pause end.
// Tables may give fewer than five: {"08:00", "12:00", "00:30"} leaves both pause texts as empty
// strings. The same type holds stored rows and box contents, and they differ for a day without a
// pause: "00:00" in the database, "__:__" in the window.
struct Linha {
    QString ini, fin, intervalo, pausaIni, pausaFin;
    bool operator==(const Linha&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Linha.
// A failed comparison then prints the five texts rather than raw bytes.
void PrintTo(const Linha& l, std::ostream* os) {
    const QStringList parts = {l.ini, l.fin, l.intervalo, l.pausaIni, l.pausaFin};
    *os << parts.join(u' ').toStdString();
}

class ConfigTest : public AgendaTest {
protected:
    // The base fixture is set up first, then the three professionals are added and their ids kept
    // for the tests.
    void SetUp() override {
        AgendaTest::SetUp();
        // Registered out of name order: the list sorts them.
        paulo = addMedico(QStringLiteral("Dr. Paulo"));
        ana = addMedico(QStringLiteral("Dra. Ana"));
        bruno = addMedico(QStringLiteral("Dr. Bruno"));
    }

    // Tests that close the window call this again for a new one instead of going on with the old
    // pointer.
    Frm_Config* open() {
        Frm_Config* f = Forms::get<Frm_Config>();
        showActive(f);
        return f;
    }
    // Gives a reference into the form's own array, so ticking or typing through it acts on the
    // real window. The key must match exactly: "sab" without the accent matches no day and throws,
    // which GoogleTest reports as a failure of the running test.
    static Frm_Config::Dia& day(Frm_Config* f, const QString& key) {
        for (Frm_Config::Dia& d : f->Dias)
            if (d.dia == key) return d;
        throw std::runtime_error("no such day");
    }
    // Selects by name. An unknown name makes findText return -1, which clears the selection, and
    // with two professionals of one name the first match wins, so the namesake test selects by id
    // instead. Qt signals a change only when the index really moves: choosing the same entry twice
    // does not load the week again.
    static void choose(Frm_Config* f, const QString& nome) {
        f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findText(nome));
    }
    // Ticks the day and fills its boxes as the user would leave them.
    static void fill(Frm_Config* f, const QString& key, const QString& ini, const QString& fin,
                     const QString& intervalo) {
        // The tick comes before the texts, because it is what enables the three boxes; it also
        // puts the focus in the day's start box. An empty text leaves the box at "__:__", which is
        // how the tests make an unfilled one.
        Frm_Config::Dia& d = day(f, key);
        d.ck_hora->setChecked(true);
        d.hora_ini->setText(ini);
        d.hora_fin->setText(fin);
        d.intervalo->setText(intervalo);
    }
    // The day must already be ticked, so call fill first: on a day off the window takes the pause
    // tick back, as TickRules shows.
    static void pause(Frm_Config* f, const QString& key, const QString& ini, const QString& fin) {
        Frm_Config::Dia& d = day(f, key);
        d.ck_pau->setChecked(true);
        d.pau_ini->setText(ini);
        d.pau_fin->setText(fin);
    }
    // Real key presses from the first mask position. The colon belongs to the mask and is not
    // typed: "0800" becomes "08:00". An empty string types nothing, and the box is just entered.
    static void typeInto(MaskedEdit* box, const QString& keys) {
        box->setFocus(Qt::TabFocusReason);
        box->setCursorPosition(0);
        QTest::keyClicks(box, keys);
    }
    // Empty when no widget has the focus, so a comparison fails cleanly instead of dereferencing
    // null.
    static QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

    // The stored rows of a professional, by day key.
    std::map<QString, Linha> stored(int medico) {
        // Reads the table itself, not the window, so a test can tell what was saved from what is
        // merely on screen.
        std::map<QString, Linha> out;
        Recordset rs = db().OpenRecordset(
            "SELECT dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN FROM config_medico WHERE Id_medico = ?",
            {medico});
        // The record count is tested first, so a professional without rows gives an empty map and
        // the cursor is never moved.
        for (; rs.RecordCount() > 0 && !rs.IsEOF(); rs.MoveNext()) {
            // Checked before the assignment below, which would otherwise overwrite the first row
            // and hide that a save had inserted a second one for the same day.
            EXPECT_EQ(out.count(rs.Text(u"dia")), 0u) << "two rows for " << qPrintable(rs.Text(u"dia"));
            out[rs.Text(u"dia")] = {rs.Text(u"HORA_INI"), rs.Text(u"hora_fin"), rs.Text(u"INTERVALO"),
                                    rs.Text(u"inter_ini"), rs.Text(u"INTER_FIN")};
        }
        return out;
    }
    // Takes the text with the mask's placeholders, so an unfilled box reads "__:__" and not an
    // empty string.
    static Linha shown(Frm_Config* f, const QString& key) {
        const Frm_Config::Dia& d = day(f, key);
        return {d.hora_ini->Text(), d.hora_fin->Text(), d.intervalo->Text(), d.pau_ini->Text(), d.pau_fin->Text()};
    }
    // An empty week means three things together: no tick set, no text left over from a
    // professional shown before, and the time boxes disabled.
    static void expectEmptyWeek(Frm_Config* f) {
        for (const Frm_Config::Dia& d : f->Dias) {
            SCOPED_TRACE(qPrintable(d.dia));
            EXPECT_FALSE(d.ck_hora->isChecked());
            EXPECT_FALSE(d.ck_pau->isChecked());
            for (MaskedEdit* m : {d.hora_ini, d.hora_fin, d.intervalo, d.pau_ini, d.pau_fin}) {
                EXPECT_EQ(m->Text(), QStringLiteral("__:__")) << qPrintable(m->objectName());
                EXPECT_FALSE(m->isEnabled()) << qPrintable(m->objectName());
            }
        }
    }

    // Ids given out by addMedico in SetUp; 0 until then.
    int paulo = 0, ana = 0, bruno = 0;
};

TEST_F(ConfigTest, ControlsCarryTheirNamesAndSaturdaysKeyHasTheAccent) {
    Frm_Config* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral(" Dias e Horários dos profissionais"));
    // These spell the control names and are plain ASCII, hence fromLatin1 below. The captions have
    // accents and are read as UTF-8; mixing the two up would break "Terça" and "Sábado".
    const char* names[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sab"};
    const char* captions[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    int boxes = 0;
    for (int i = 0; i < 7; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        // Ties the array position to the key, which other tests rely on when they use Dias[1] as
        // Monday.
        EXPECT_EQ(f->Dias[i].dia, kKeys[i]);
        auto* ck = f->findChild<QCheckBox*>("ck_" + n + "_hora");
        ASSERT_TRUE(ck) << names[i];
        EXPECT_EQ(ck->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(f->findChild<QCheckBox*>("ck_" + n + "_pau_ini")->text(), QStringLiteral("Sim de:"));
        for (const QString& box : {"Txt_" + n + "_hora_ini", "Txt_" + n + "_hora_fin", "cbo_intervalo_" + n,
                                   "Txt_" + n + "_pau_ini", "Txt_" + n + "_pau_fin"}) {
            auto* m = f->findChild<MaskedEdit*>(box);
            ASSERT_TRUE(m) << qPrintable(box);
            // The slot length box is named like a combo box but is a masked time box with the same
            // mask and format as the other four.
            EXPECT_EQ(m->Mask(), QStringLiteral("##:##"));
            EXPECT_EQ(m->Format, QStringLiteral("hh:mm"));
            ++boxes;
        }
    }
    // Seven days with five boxes apiece.
    EXPECT_EQ(boxes, 35);
    EXPECT_EQ(f->Command1->text(), QStringLiteral("Cadastrar"));
    EXPECT_EQ(f->Command1->toolTip(), QStringLiteral("Cadastra profissional"));
    EXPECT_EQ(f->CMD_Confirmar->toolTip(), QStringLiteral("Cadastra/Altera Dias e horários"));
    EXPECT_EQ(f->cmd_Sair->toolTip(), QStringLiteral("Sai da tela"));
}

// Opened from the main window nothing is chosen; from the appointment book the
// professional it shows is chosen with their week loaded.
TEST_F(ConfigTest, OpenedFromTheMainWindowOrFromTheAppointmentBook) {
    // Dr. Bruno alone gets a week, so a ticked Monday shows that his rows were loaded and not just
    // his name selected.
    setSchedule(bruno, "seg", "08:00", "12:00", "00:30");
    struct Case {
        const char* name;
        bool fromAgenda;
        const char* agendaShows;  // nullptr: the appointment book's list shows no name
        const char* chosen;
        QStringList ticked;
    } cases[] = {
        {"main window", false, nullptr, "", {}},
        {"appointment book on Dr. Bruno", true, "Dr. Bruno", "Dr. Bruno", {"seg"}},
        {"appointment book on Dra. Ana", true, "Dra. Ana", "Dra. Ana", {}},
        {"appointment book without a name", true, nullptr, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frm_Config* seen = nullptr;
        // The window is closed inside the hook, so what the checks need is copied out to these
        // locals while it is still open.
        QString chosen;
        QStringList ticked;
        QStringList entries;
        // Starts as true so that the check at the end fails if the hook never got as far as
        // reading the flag.
        bool flagAfter = true;
        // Runs while the window is being shown modally and plays the user's part: it looks at the
        // window, then closes it so that the opener can carry on.
        script.onModal = [&](QWidget* w) {
            seen = qobject_cast<Frm_Config*>(w);
            if (!seen) return 0;
            showActive(seen);
            chosen = seen->Cbo_medico->currentText();
            for (const Frm_Config::Dia& d : seen->Dias)
                if (d.ck_hora->isChecked()) ticked << d.dia;
            for (int i = 0; i < seen->Cbo_medico->count(); ++i) entries << seen->Cbo_medico->itemText(i);
            // Read once the window is active. By then it must have used up the hand-over flag, or
            // the next opening from the main window would pass for one from the appointment book.
            flagAfter = Config_Da_Agenda;
            if (!c.agendaShows && !c.fromAgenda) expectEmptyWeek(seen);
            seen->cmd_Sair_Click();
            return 0;
        };
        if (c.fromAgenda) {
            Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
            showActive(agenda);
            if (c.agendaShows) {
                ASSERT_TRUE(agenda->Seleciona_Profissional(QString::fromUtf8(c.agendaShows)));
            } else {
                // Keeps the book from reacting while its selection is dropped. The blocker ends
                // with this block, so signals work again before the click that opens the window.
                QSignalBlocker b(agenda->Cbo_medico);
                agenda->Cbo_medico->setCurrentIndex(-1);
            }
            agenda->SSPanel5_Click();
            agenda->Unload();
        } else {
            Forms::get(QStringLiteral("Frm_Config"))->Show_Modal();
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ(chosen, QString::fromUtf8(c.chosen));
        EXPECT_EQ(ticked, c.ticked);
        // Sorted by the whole name, title included: "Dr." comes before "Dra.", so Ana is last
        // although her first name would put her first.
        EXPECT_EQ(entries, (QStringList{"Dr. Bruno", "Dr. Paulo", "Dra. Ana"}));
        EXPECT_FALSE(flagAfter);
        EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
    }
}

TEST_F(ConfigTest, AWeekIsReadBackDayByDay) {
    // Monday without a pause, Saturday with one, and two rows whose key is
    // spelt otherwise, which belong to no day.
    setSchedule(paulo, "seg", "08:00", "18:00", "00:30");
    setSchedule(paulo, "sab", "07:00", "09:00", "00:15");
    setSchedule(paulo, "Dom", "07:00", "09:00", "00:15");
    setSchedule(paulo, "sáb", "08:00", "14:00", "00:20", "12:00", "13:00");
    // Set to zero so that the count checked below can come only from loading this week.
    Total_Registros = 0;
    Frm_Config* f = open();
    choose(f, "Dr. Paulo");

    // Four rows were read, though just two of them fill a day: "sab" and "Dom" are counted like
    // the rest but match no key.
    EXPECT_EQ(Total_Registros, 4);
    struct Expect {
        const char* key;
        bool ticked, pause;
        Linha boxes;
    } expected[] = {
        {"dom", false, false, {"__:__", "__:__", "__:__", "__:__", "__:__"}},
        {"seg", true, false, {"08:00", "18:00", "00:30", "__:__", "__:__"}},
        {"ter", false, false, {"__:__", "__:__", "__:__", "__:__", "__:__"}},
        {"sáb", true, true, {"08:00", "14:00", "00:20", "12:00", "13:00"}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.key);
        const Frm_Config::Dia& d = day(f, QString::fromUtf8(e.key));
        // The day's tick follows from the row being there, the pause tick from the row having
        // pause hours. Monday has a row without them, so its pause boxes stay empty and disabled.
        EXPECT_EQ(d.ck_hora->isChecked(), e.ticked);
        EXPECT_EQ(d.ck_pau->isChecked(), e.pause);
        EXPECT_EQ(shown(f, d.dia), e.boxes);
        EXPECT_EQ(d.hora_ini->isEnabled(), e.ticked);
        EXPECT_EQ(d.pau_ini->isEnabled(), e.pause);
        EXPECT_EQ(d.pau_fin->isEnabled(), e.pause);
    }
    // The Saturday row with the pause was the last read.
    EXPECT_EQ(focusName(), QStringLiteral("Txt_sab_pau_ini"));

    // Another professional empties every day first, also the ones they do not work.
    setSchedule(ana, "ter", "09:00", "10:00", "00:30");
    // Ana works on Tuesday alone. Monday and Saturday were filled for Dr. Paulo and have no row of
    // hers to overwrite them, so they show whether the week is cleared before loading.
    choose(f, "Dra. Ana");
    EXPECT_TRUE(day(f, "ter").ck_hora->isChecked());
    for (const char* k : {"seg", "sáb"}) {
        EXPECT_FALSE(day(f, QString::fromUtf8(k)).ck_hora->isChecked()) << k;
        EXPECT_EQ(shown(f, QString::fromUtf8(k)), (Linha{"__:__", "__:__", "__:__", "__:__", "__:__"})) << k;
    }

    // A professional without rows: everything empty, the count left alone.
    Total_Registros = 99;
    choose(f, "Dr. Bruno");
    expectEmptyWeek(f);
    EXPECT_EQ(Total_Registros, 99);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ConfigTest, TickRules) {
    // Each case acts on Wednesday in a freshly opened window and then compares both ticks, both
    // groups of boxes, the texts and, where given, the focus.
    struct Case {
        const char* name;
        std::function<void(Frm_Config::Dia&)> act;
        bool working, pause;
        bool iniEnabled, pauEnabled;
        const char* focus;  // nullptr: not checked
        Linha texts;
    };
    const Linha empty{"__:__", "__:__", "__:__", "__:__", "__:__"};
    const Case cases[] = {
        {"tick the day", [](auto& d) { d.ck_hora->setChecked(true); }, true, false, true, false, "Txt_qua_hora_ini",
         empty},
        {"tick a pause on a day off", [](auto& d) { d.ck_pau->setChecked(true); }, false, false, false, false, nullptr,
         empty},
        {"tick a pause on a working day",
         [](auto& d) {
             // The day is ticked first because the case above shows that a pause cannot be ticked
             // without it.
             d.ck_hora->setChecked(true);
             d.ck_pau->setChecked(true);
         },
         true, true, true, true, "Txt_qua_pau_ini", empty},
        {"untick the pause",
         [](auto& d) {
             // Unticking the pause disables its boxes but does not clear them: the "12:00" typed
             // here is still there afterwards.
             d.ck_hora->setChecked(true);
             d.ck_pau->setChecked(true);
             d.pau_ini->setText("12:00");
             d.ck_pau->setChecked(false);
         },
         true, false, true, false, nullptr, {"__:__", "__:__", "__:__", "12:00", "__:__"}},
        // The day's boxes go grey with their texts; the pause boxes keep
        // theirs and stay enabled.
        {"untick a working day with a pause",
         [](auto& d) {
             // Unticking the day takes the pause tick away too, yet leaves the pause boxes
             // enabled, unlike unticking the pause itself, which disables them. The expected
             // values hold that difference.
             d.ck_hora->setChecked(true);
             d.hora_ini->setText("08:00");
             d.ck_pau->setChecked(true);
             d.pau_ini->setText("12:00");
             d.pau_fin->setText("13:00");
             d.ck_hora->setChecked(false);
         },
         false, false, false, true, nullptr, {"08:00", "__:__", "__:__", "12:00", "13:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frm_Config* f = open();
        choose(f, "Dr. Paulo");
        // Puts the focus on a known control outside the day, so that the focus found afterwards
        // was moved there by the tick.
        f->Cbo_medico->setFocus();
        Frm_Config::Dia& d = day(f, "qua");
        c.act(d);
        EXPECT_EQ(d.ck_hora->isChecked(), c.working);
        EXPECT_EQ(d.ck_pau->isChecked(), c.pause);
        EXPECT_EQ(d.hora_ini->isEnabled(), c.iniEnabled);
        EXPECT_EQ(d.hora_fin->isEnabled(), c.iniEnabled);
        EXPECT_EQ(d.intervalo->isEnabled(), c.iniEnabled);
        EXPECT_EQ(d.pau_ini->isEnabled(), c.pauEnabled);
        EXPECT_EQ(d.pau_fin->isEnabled(), c.pauEnabled);
        if (c.focus) EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
        EXPECT_EQ(shown(f, "qua"), c.texts);
        // No other day moved.
        for (const Frm_Config::Dia& o : f->Dias)
            if (o.dia != "qua") EXPECT_FALSE(o.ck_hora->isChecked() || o.hora_ini->isEnabled()) << qPrintable(o.dia);
        // Closing drops the ticks and texts, so the next case starts from an empty week again.
        f->Unload();
        EXPECT_TRUE(messages().isEmpty());
    }
}

TEST_F(ConfigTest, LeavingATimeBox) {
    // A case types into one box, leaves it with Tab, and looks at the message, the text left in
    // the box and where the focus ended. An end equal to its start passes and an empty box may be
    // left, but an end typed while its start is empty is refused like one that is too early.
    struct Case {
        const char* name;
        const char* box;       // the box left
        const char* start;     // text of its line's start box
        const char* typed;
        const char* message;   // "" none
        const char* after;     // the box's text afterwards
        bool focusBack;
    } cases[] = {
        {"end before start", "Txt_seg_hora_fin", "09:00", "0800", "Hora final superior a inicial, favor escolher outra hora !",
         "08:00", true},
        {"end with an empty start", "Txt_seg_hora_fin", "", "1800",
         "Hora final superior a inicial, favor escolher outra hora !", "18:00", true},
        {"equal hours", "Txt_seg_hora_fin", "09:00", "0900", "", "09:00", false},
        {"empty end", "Txt_seg_hora_fin", "09:00", "", "", "__:__", false},
        {"pause end before its start", "Txt_seg_pau_fin", "13:00", "1200",
         "Hora final superior a inicial, favor escolher outra hora !", "12:00", true},
        {"24:00 becomes 23:59", "Txt_seg_hora_ini", "", "2400", "", "23:59", false},
        {"hour above 23", "Txt_seg_hora_ini", "", "2500", "hora Inválida", "25:00", true},
        {"minutes above 59", "cbo_intervalo_seg", "", "0075", "hora Inválida", "00:75", true},
        {"half typed", "Txt_seg_pau_ini", "", "09", "hora Inválida", "09:__", true},
        {"empty start", "Txt_seg_hora_ini", "", "", "", "__:__", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages add up over a test, so they are emptied to keep the comparison below to
        // this case.
        script.shown.clear();
        Frm_Config* f = open();
        choose(f, "Dr. Paulo");
        Frm_Config::Dia& d = day(f, "seg");
        // Both ticks are needed here: a disabled box takes neither focus nor keys, and the cases
        // cover start, end, slot length and pause boxes.
        d.ck_hora->setChecked(true);
        d.ck_pau->setChecked(true);
        auto* box = f->findChild<MaskedEdit*>(QString::fromLatin1(c.box));
        // Pairs an end box with its own start box, the day's or the pause's. For the other boxes
        // there is no such pair and the pointer stays null.
        MaskedEdit* start = box == d.hora_fin ? d.hora_ini : box == d.pau_fin ? d.pau_ini : nullptr;
        if (start && *c.start) start->setText(QString::fromLatin1(c.start));
        typeInto(box, QString::fromLatin1(c.typed));
        // Tab is what makes the box lose the focus and so runs its check; setText alone would not.
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(messages().join('|'), QString::fromUtf8(c.message));
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after));
        if (c.focusBack) EXPECT_EQ(focusName(), QString::fromLatin1(c.box));
        else EXPECT_NE(focusName(), QString::fromLatin1(c.box));
        // Tells the two messages apart by their first letter: "Hora final..." has a capital H,
        // "hora Inválida" does not, and an empty message has neither. The icon is therefore
        // checked just for the wrong order of hours.
        if (*c.message == 'H') EXPECT_EQ(script.shown.back().icon, Seams::Icon::Information);
        if (c.focusBack) {
            // The box comes back with its text selected and alone in the
            // focus look; what is typed next replaces the refused text.
            QCoreApplication::processEvents();
            EXPECT_EQ(focusName(), QString::fromLatin1(c.box));
            EXPECT_EQ(box->selectedText(), box->Text());
            for (MaskedEdit* m : f->findChildren<MaskedEdit*>())
                EXPECT_EQ(backColor(m) == VbColors::Focused, m == box) << m->objectName().toStdString();
            // With the refused text selected, the new digits replace it instead of adding to it:
            // "08:00" becomes "19:30".
            QTest::keyClicks(box, QStringLiteral("1930"));
            EXPECT_EQ(box->Text(), QStringLiteral("19:30"));
        }
        f->Unload();
    }
}

// With no day ticked the time boxes are disabled and Enter skips them, so the walk meets two tick
// boxes per day: six presses cover Sunday to Tuesday.
TEST_F(ConfigTest, EnterWalksTheTickBoxesOfAnEmptyWeek) {
    Frm_Config* f = open();
    f->Cbo_medico->setFocus();
    QStringList walked;
    for (int i = 0; i < 6; ++i) {
        // The focused widget is looked up anew for every press, because the one before has moved
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        walked << focusName();
    }
    EXPECT_EQ(walked, (QStringList{"ck_dom_hora", "ck_dom_pau_ini", "ck_seg_hora", "ck_seg_pau_ini", "ck_ter_hora",
                                   "ck_ter_pau_ini"}));
}

TEST_F(ConfigTest, ExitStoresNothing) {
    setSchedule(paulo, "seg", "08:00", "12:00", "00:30");
    // Leaves once with Escape and once with the exit button. The second round starts from the same
    // single row, which holds because the first one stored nothing.
    for (bool esc : {true, false}) {
        Frm_Config* f = open();
        choose(f, "Dr. Paulo");
        fill(f, "ter", "08:00", "12:00", "00:30");
        // Together with the filled Tuesday this would mean one insert and one delete if the week
        // were confirmed; the checks below show that neither happened.
        day(f, "seg").ck_hora->setChecked(false);
        if (esc) QTest::keyClick(day(f, "ter").hora_fin, Qt::Key_Escape);
        else f->cmd_Sair->click();
        EXPECT_FALSE(Forms::ifLoaded<Frm_Config>()) << esc;
        EXPECT_EQ(stored(paulo).size(), 1u);
        EXPECT_EQ(stored(paulo).count("seg"), 1u);
    }
}

TEST_F(ConfigTest, SaveWithoutProfessionalTouchesNothing) {
    setSchedule(paulo, "seg", "08:00", "12:00", "00:30");
    Frm_Config* f = open();
    // Days ticked but no professional chosen.
    f->Dias[1].ck_hora->setChecked(true);
    // Dias[1] is Monday. F4 is pressed in this box and has to work as confirming from there.
    f->Dias[1].hora_ini->setText("08:00");
    QTest::keyClick(f->Dias[1].hora_ini, Qt::Key_F4);
    EXPECT_EQ(messages(), QStringList{"Favor preencher o profissioanal"});
    EXPECT_EQ(script.shown.back().icon, Seams::Icon::Information);
    EXPECT_EQ(focusName(), QStringLiteral("Cbo_medico"));
    EXPECT_TRUE(Forms::ifLoaded<Frm_Config>());
    // Counts the whole table, so a row written for no professional would show as well as a lost
    // one.
    EXPECT_EQ(count("SELECT count(*) AS n FROM config_medico", {}), 1);
}

TEST_F(ConfigTest, AWeekWithoutWorkingDaysDeletesEveryRowAndCloses) {
    // Every day starts with a row, so a day that the save skipped would leave its row behind.
    for (const QString& k : kKeys) setSchedule(paulo, k, "08:00", "12:00", "00:30");
    setSchedule(ana, "seg", "08:00", "12:00", "00:30");
    Frm_Config* f = open();
    choose(f, "Dr. Paulo");
    for (Frm_Config::Dia& d : f->Dias) d.ck_hora->setChecked(false);
    f->CMD_Confirmar->click();
    EXPECT_TRUE(stored(paulo).empty());
    EXPECT_EQ(stored(ana).size(), 1u);  // another professional's week stays
    EXPECT_FALSE(Forms::ifLoaded<Frm_Config>());
    EXPECT_TRUE(messages().isEmpty());
}

// Each check of a ticked day: its message and the box that gets the focus.
TEST_F(ConfigTest, ChecksOfATickedDay) {
    // Texts are set by code and the boxes are not left, so the check on leaving a box does not
    // speak first and the messages come from confirming. Sunday has a shorter wording for the
    // missing slot length than the other days. A slot length of "00:00" counts as missing, while
    // half typed or impossible hours get the same message as on leaving a box.
    struct Case {
        const char* name;
        const char* key;
        Linha boxes;    // an empty text leaves the box "__:__"
        bool pause;     // the pause box ticked, with the two pause texts
        const char* message;
        const char* focus;
    } cases[] = {
        {"first hour", "ter", {"", "12:00", "00:30"}, false, "Favor preencher Horario Inicial", "Txt_ter_hora_ini"},
        {"last hour", "ter", {"08:00", "", "00:30"}, false, "Favor preencher Horario final", "Txt_ter_hora_fin"},
        {"slot length on Sunday", "dom", {"08:00", "12:00", ""}, false, "Favor preencher intervalo", "cbo_intervalo_dom"},
        {"slot length on Monday", "seg", {"08:00", "12:00", ""}, false, "Favor preencher intervalo entre as consultas",
         "cbo_intervalo_seg"},
        {"slot length on Saturday", "sáb", {"08:00", "12:00", ""}, false, "Favor preencher intervalo entre as consultas",
         "cbo_intervalo_sab"},
        {"zero slot length", "qui", {"08:00", "12:00", "00:00"}, false, "Favor preencher intervalo entre as consultas",
         "cbo_intervalo_qui"},
        {"pause start", "sex", {"08:00", "12:00", "00:30", "", "13:00"}, true, "Favor preencher Horario Inicial",
         "Txt_sex_pau_ini"},
        {"pause end", "sex", {"08:00", "12:00", "00:30", "12:00", ""}, true, "Favor preencher Horario final",
         "Txt_sex_pau_fin"},
        {"hour above 23", "ter", {"08:00", "25:00", "00:30"}, false, "hora Inválida", "Txt_ter_hora_fin"},
        {"half typed first hour", "ter", {"08:__", "12:00", "00:30"}, false, "hora Inválida", "Txt_ter_hora_ini"},
        {"half typed slot length", "ter", {"08:00", "12:00", "0_:30"}, false, "hora Inválida", "cbo_intervalo_ter"},
        {"minutes above 59 in the pause", "ter", {"08:00", "12:00", "00:30", "12:60", "13:00"}, true, "hora Inválida",
         "Txt_ter_pau_ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        // Starts every case from an empty table, so the check further down that the day has no row
        // cannot be upset by an earlier case.
        db().Execute("DELETE FROM config_medico");
        Frm_Config* f = open();
        choose(f, "Dr. Paulo");
        fill(f, QString::fromUtf8(c.key), c.boxes.ini, c.boxes.fin, c.boxes.intervalo);
        if (c.pause) pause(f, QString::fromUtf8(c.key), c.boxes.pausaIni, c.boxes.pausaFin);
        // F4 saves from the box the user is in, without leaving it.
        ASSERT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
        // Ticking has put the focus in a box of the day, or of its pause, and the key goes there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        EXPECT_EQ(messages().join('|'), QString::fromUtf8(c.message));
        EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
        EXPECT_TRUE(Forms::ifLoaded<Frm_Config>());
        EXPECT_EQ(stored(paulo).count(QString::fromUtf8(c.key)), 0u);
        // The window is as the user left it.
        EXPECT_TRUE(day(f, QString::fromUtf8(c.key)).ck_hora->isChecked());
        f->Unload();
    }
}

// A later day failing its check leaves the earlier days stored; confirming
// again after the fix updates them and stores the rest.
TEST_F(ConfigTest, PartialSaveThenCompleteSave) {
    // Sunday and Saturday have rows that will be unticked. They lie on either side of the day that
    // fails, which shows how far the save got.
    setSchedule(paulo, "dom", "08:00", "12:00", "00:30");
    setSchedule(paulo, "sáb", "08:00", "12:00", "00:30");
    Frm_Config* f = open();
    choose(f, "Dr. Paulo");
    day(f, "dom").ck_hora->setChecked(false);
    day(f, "sáb").ck_hora->setChecked(false);
    fill(f, "seg", "08:00", "18:00", "00:30");
    pause(f, "seg", "12:00", "13:00");
    fill(f, "ter", "09:00", "17:00", "00:20");
    // Wednesday has no end hour. Days are saved in order from Sunday, so the save deletes Sunday,
    // stores Monday and Tuesday, and stops here before reaching Saturday.
    fill(f, "qua", "08:00", "", "00:30");
    f->CMD_Confirmar->click();

    EXPECT_EQ(messages(), QStringList{"Favor preencher Horario final"});
    EXPECT_EQ(focusName(), QStringLiteral("Txt_qua_hora_fin"));
    ASSERT_TRUE(Forms::ifLoaded<Frm_Config>());
    std::map<QString, Linha> rows = stored(paulo);
    EXPECT_EQ(rows.count("dom"), 0u);  // deleted before Monday
    // Indexing the map adds an empty entry when the key is missing, so absent days are tested with
    // count and never indexed, and the map is read again before its size is checked.
    EXPECT_EQ(rows["seg"], (Linha{"08:00", "18:00", "00:30", "12:00", "13:00"}));
    // Tuesday has no pause although Monday had one.
    EXPECT_EQ(rows["ter"], (Linha{"09:00", "17:00", "00:20", "00:00", "00:00"}));
    EXPECT_EQ(rows.count("qua"), 0u);
    EXPECT_EQ(rows.count("sáb"), 1u);  // after the failing day: untouched
    EXPECT_TRUE(day(f, "seg").ck_hora->isChecked());
    // The "00:00" stored for a missing pause does not come back into the open window; its boxes
    // still show the empty mask.
    EXPECT_EQ(shown(f, "ter"), (Linha{"09:00", "17:00", "00:20", "__:__", "__:__"}));

    day(f, "qua").hora_fin->setText("12:00");
    // Tuesday already has its row from the first attempt, so this change must reach it as an
    // update.
    day(f, "ter").hora_ini->setText("10:00");
    QTest::keyClick(day(f, "qua").hora_fin, Qt::Key_F4);
    // Still the one message from the first attempt; the second brought no new one.
    EXPECT_EQ(messages().size(), 1);
    EXPECT_FALSE(Forms::ifLoaded<Frm_Config>());
    rows = stored(paulo);  // one row per day: updated, not inserted again
    // Monday, Tuesday and Wednesday; Saturday's row goes this time, since the save now gets past
    // Wednesday.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["ter"], (Linha{"10:00", "17:00", "00:20", "00:00", "00:00"}));
    EXPECT_EQ(rows["qua"], (Linha{"08:00", "12:00", "00:30", "00:00", "00:00"}));
    EXPECT_EQ(rows.count("sáb"), 0u);
}

// A save stopped by a later day's check, or by the database refusing a
// later day, has stored the days before it: an appointment book open on that
// professional shows their new hours at once.
TEST_F(ConfigTest, APartSavedWeekReachesTheOpenBook) {
    // Both cases store a new Monday and then fail on Tuesday, one in the window's own check and
    // one in the database.
    const struct {
        const char* name;
        QString terca;     // Tuesday's end of day as typed
        bool recusaTerca;  // the database refuses to store Tuesday
        QString message;   // the start of the one message
    } cases[] = {
        {"a later day's check", "", false, "Favor preencher Horario final"},
        {"a database error on a later day", "12:00", true, "Erro "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().Execute("DELETE FROM config_medico WHERE Id_medico = ?", {paulo});
        setSchedule(paulo, "seg", "08:00", "12:00", "01:00");
        // Removes the trigger a former round may have left, so that it exists only for the case
        // that asks for it.
        db().Execute("DROP TRIGGER IF EXISTS recusa_terca");
        // The trigger refuses just an insert for "ter". Monday already has a row and is saved
        // first, so its new hours are in the table before Tuesday is turned down.
        if (c.recusaTerca)
            db().Execute("CREATE TRIGGER recusa_terca BEFORE INSERT ON config_medico WHEN NEW.dia = 'ter' "
                         "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
        // Read by the appointment book when it opens: it starts on this professional, which the
        // check below confirms.
        Ultimo_Profissional = QStringLiteral("Dr. Paulo");
        Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
        showActive(agenda);
        // Qt counts Monday as 1. The hours compared below are Monday's, so the book has to stand
        // on that day.
        ASSERT_EQ(agenda->Dia().dayOfWeek(), 1);
        ASSERT_EQ(agenda->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));
        // Row 0 is the heading; column 1 holds the hour of the slot. Called again after the save,
        // it reads the grid as it is then.
        auto horas = [&] {
            QStringList out;
            for (int r = 1; r < agenda->Grid_Agenda->Rows(); ++r) out << agenda->Grid_Agenda->TextMatrix(r, 1);
            return out;
        };
        // From 08:00 to 12:00 in steps of one hour gives five slots, since the end hour is a slot
        // too.
        ASSERT_EQ(horas(), (QStringList{"08:00", "09:00", "10:00", "11:00", "12:00"}));

        script.shown.clear();
        Frm_Config* f = open();
        choose(f, "Dr. Paulo");
        fill(f, "seg", "14:00", "16:00", "01:00");
        // An empty end makes the window's check stop at Tuesday; "12:00" passes it and leaves the
        // refusal to the trigger.
        fill(f, "ter", "08:00", c.terca, "00:30");
        f->CMD_Confirmar->click();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(c.message)) << qPrintable(script.shown[0].text);
        ASSERT_TRUE(Forms::ifLoaded<Frm_Config>());
        EXPECT_EQ(stored(paulo)["seg"].ini, QStringLiteral("14:00"));
        EXPECT_EQ(stored(paulo).count("ter"), 0u);
        // 14:00 to 16:00 by the hour, the end included. The book was neither closed nor moved to
        // another day, so the part-finished save itself must have refreshed it.
        EXPECT_EQ(horas(), (QStringList{"14:00", "15:00", "16:00"})) << "the book keeps the old hours";
        // The window is still open after a failed save and so is the book. Both are closed here so
        // that the next case loads its own schedule.
        Forms::unloadAll();
    }
}

// What the window stores, it reads back; a second save updates the rows.
TEST_F(ConfigTest, InsertThenUpdateReadsBack) {
    Frm_Config* f = open();
    choose(f, "Dra. Ana");
    fill(f, "seg", "08:00", "12:00", "00:30");
    fill(f, "sáb", "07:30", "11:30", "00:15");
    pause(f, "sáb", "09:00", "09:30");
    f->CMD_Confirmar_Click();
    ASSERT_FALSE(Forms::ifLoaded<Frm_Config>());
    std::map<QString, Linha> rows = stored(ana);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["sáb"], (Linha{"07:30", "11:30", "00:15", "09:00", "09:30"}));
    // The key is stored with its accent. A row under "sab" would match no day when the week is
    // read back.
    EXPECT_EQ(count("SELECT count(*) AS n FROM config_medico WHERE dia = 'sab'", {}), 0);

    f = open();
    choose(f, "Dra. Ana");
    // Monday was stored with "00:00" for both pause hours, and that is read back as no pause:
    // empty boxes, not midnight.
    EXPECT_EQ(shown(f, "seg"), (Linha{"08:00", "12:00", "00:30", "__:__", "__:__"}));
    EXPECT_EQ(shown(f, "sáb"), (Linha{"07:30", "11:30", "00:15", "09:00", "09:30"}));
    EXPECT_TRUE(day(f, "sáb").ck_pau->isChecked());
    // The pause boxes keep "09:00" and "09:30" when unticked, but the save goes by the tick and
    // stores "00:00" twice, as checked below.
    day(f, "sáb").ck_pau->setChecked(false);
    day(f, "seg").hora_fin->setText("13:00");
    fill(f, "dom", "08:00", "10:00", "01:00");
    f->CMD_Confirmar_Click();
    rows = stored(ana);
    // Monday and Saturday were updated in place and Sunday was inserted: three rows, not five.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["seg"], (Linha{"08:00", "13:00", "00:30", "00:00", "00:00"}));
    EXPECT_EQ(rows["sáb"], (Linha{"07:30", "11:30", "00:15", "00:00", "00:00"}));
    EXPECT_EQ(rows["dom"], (Linha{"08:00", "10:00", "01:00", "00:00", "00:00"}));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ConfigTest, CadastrarOpensTheRegisterAndRefillsTheList) {
    registerLumoForTests();
    Frm_Config* f = open();
    choose(f, "Dr. Paulo");
    bool flagWhileOpen = false;
    // Stands in for the user in the register window: notes the hand-over flag, adds a professional
    // as if by that window, and closes it, upon which the click below returns.
    script.onModal = [&](QWidget* w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("Frm_Profissional"));
        flagWhileOpen = Profissional_Da_Config;
        addMedico(QStringLiteral("Dr. Carlos"));
        static_cast<VForm*>(w)->Unload();
        return 0;
    };
    f->Command1->click();
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Profissional"});
    EXPECT_TRUE(flagWhileOpen);
    QStringList entries;
    for (int i = 0; i < f->Cbo_medico->count(); ++i) entries << f->Cbo_medico->itemText(i);
    // Dr. Carlos was added while the register was open, so finding him in his sorted place proves
    // the list was read again afterwards.
    EXPECT_EQ(entries, (QStringList{"Dr. Bruno", "Dr. Carlos", "Dr. Paulo", "Dra. Ana"}));
    // Refilling drops the choice of Dr. Paulo, and the week is emptied with it, so no hours stay
    // on screen without a professional.
    EXPECT_EQ(f->Cbo_medico->currentIndex(), -1);
    expectEmptyWeek(f);
}

// As a new user would: type a professional's week in the window, confirm with
// F4, then see that week's slots in the appointment book on a Monday.
TEST_F(ConfigTest, TriedAsANewUser) {
    Frm_Config* f = open();
    // The list starts with Dr. Bruno, so the key press loads a week before Dr. Paulo is chosen on
    // the next line.
    QTest::keyClick(f->Cbo_medico, Qt::Key_Down);  // the first professional
    choose(f, "Dr. Paulo");
    ASSERT_EQ(f->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));

    Frm_Config::Dia& seg = day(f, "seg");
    // Clicks near the left edge, where the tick mark is: Qt ignores a click on the blank part of a
    // check box beyond its caption.
    QTest::mouseClick(seg.ck_hora, Qt::LeftButton, {}, QPoint(5, seg.ck_hora->height() / 2));
    ASSERT_TRUE(seg.ck_hora->isChecked());
    ASSERT_EQ(focusName(), QStringLiteral("Txt_seg_hora_ini"));
    QTest::keyClicks(seg.hora_ini, "0800");
    // Enter leaves the box like Tab does, so the check on leaving it runs at every step of this
    // walk.
    QTest::keyClick(seg.hora_ini, Qt::Key_Return);
    ASSERT_EQ(focusName(), QStringLiteral("Txt_seg_hora_fin"));
    QTest::keyClicks(seg.hora_fin, "1000");
    QTest::keyClick(seg.hora_fin, Qt::Key_Return);
    // The order of the walk is start, end, pause tick, the two pause boxes, and last the slot
    // length.
    ASSERT_EQ(focusName(), QStringLiteral("ck_seg_pau_ini"));
    QTest::keyClick(seg.ck_pau, Qt::Key_Space);
    ASSERT_EQ(focusName(), QStringLiteral("Txt_seg_pau_ini"));
    QTest::keyClicks(seg.pau_ini, "0900");
    QTest::keyClick(seg.pau_ini, Qt::Key_Return);
    QTest::keyClicks(seg.pau_fin, "0930");
    QTest::keyClick(seg.pau_fin, Qt::Key_Return);
    ASSERT_EQ(focusName(), QStringLiteral("cbo_intervalo_seg"));
    QTest::keyClicks(seg.intervalo, "0030");
    // Saves while the slot length box still has the focus, so its text must be taken without the
    // box having been left.
    QTest::keyClick(seg.intervalo, Qt::Key_F4);
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
    ASSERT_FALSE(Forms::ifLoaded<Frm_Config>());

    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
    showActive(agenda);
    ASSERT_EQ(agenda->Dia().dayOfWeek(), 1);
    ASSERT_EQ(agenda->Cbo_medico->currentText(), QStringLiteral("Dr. Paulo"));
    QStringList horas;
    for (int r = 1; r < agenda->Grid_Agenda->Rows(); ++r) horas << agenda->Grid_Agenda->TextMatrix(r, 1);
    // Half-hour steps from 08:00 to 10:00 would give 08:00, 08:30, 09:00, 09:30 and 10:00. The
    // pause from 09:00 to 09:30 takes out both of its ends, which leaves three.
    EXPECT_EQ(horas, (QStringList{"08:00", "08:30", "10:00"}));
    EXPECT_FALSE(agenda->Frame_Atencao->isVisible());

    // Tuesday is not worked: the notice shows.
    agenda->Calendario->setSelectedDate(today().addDays(1));
    EXPECT_TRUE(agenda->Frame_Atencao->isVisible());
}

}  // namespace

namespace {

// Two professionals of one name: opened from the appointment book, the window
// starts on the professional the book shows, and a save stores that one's week.
TEST_F(ConfigTest, FromTheAppointmentBookTheNamesakeShownIsTheOneChosen) {
    const int silva1 = addMedico(QStringLiteral("Dr. Silva"));
    const int silva2 = addMedico(QStringLiteral("Dr. Silva"));
    // The two weeks share no day, so the ticked days tell whose rows were loaded.
    setSchedule(silva1, "seg", "08:00", "12:00", "00:30");
    setSchedule(silva2, "ter", "14:00", "18:00", "00:20");
    Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
    showActive(agenda);
    // Selects by the id kept with the entry, since a search by name would stop at the first Dr.
    // Silva.
    agenda->Cbo_medico->setCurrentIndex(agenda->Cbo_medico->findData(silva2));
    ASSERT_EQ(agenda->Id_Medico(), silva2);
    QStringList ticked;
    int chosen = 0;
    script.onModal = [&](QWidget* w) {
        auto* f = qobject_cast<Frm_Config*>(w);
        if (!f) return 0;
        showActive(f);
        chosen = f->Cbo_medico->currentData().toInt();
        for (const Frm_Config::Dia& d : f->Dias)
            if (d.ck_hora->isChecked()) ticked << d.dia;
        // Changes the slot length from "00:20" so that the save has something to write for the
        // second Dr. Silva.
        day(f, "ter").intervalo->setText("00:30");
        f->CMD_Confirmar_Click();
        return 0;
    };
    agenda->SSPanel5_Click();
    // The hook refers to locals of this test, so it is taken away once the window has closed.
    script.onModal = nullptr;
    EXPECT_EQ(chosen, silva2);
    EXPECT_EQ(ticked, QStringList{"ter"});
    EXPECT_EQ(stored(silva2).size(), 1u);
    EXPECT_EQ(stored(silva2)["ter"].intervalo, "00:30");
    // Saving to the wrong id would have given the namesake a Tuesday row or deleted the Monday
    // one. The slot length alone would not show it, because "00:30" is also what the other week
    // now has.
    ASSERT_EQ(stored(silva1).size(), 1u) << "the namesake's week stays as it was";
    EXPECT_EQ(stored(silva1)["seg"].intervalo, "00:30");
    EXPECT_EQ(stored(silva1)["seg"].fin, "12:00");
}

}  // namespace

namespace {

// A hand-over flag set by an opener for the window it opens is cleared however
// that window closes, also when it closes before it read the flag (hidden, or
// before its list ever took the focus): a later opening from elsewhere must
// find it clear.
TEST_F(ConfigTest, HandOverFlagsAreClearedHoweverTheWindowCloses) {
    registerLumoForTests();
    // Pairs a window with a flag that an opener may set for it. The same window can appear with
    // two flags, and one flag can serve two windows.
    struct Janela {
        const char* nome;
        bool* flag;
    };
    const Janela janelas[] = {
        {"Frm_Config", &Config_Da_Agenda},
        {"Frm_Profissional", &Profissional_Da_Agenda},
        {"Frm_Profissional", &Profissional_Da_Config},
        {"Frm_Paciente", &Paciente_Da_Agenda},
        {"Frm_Agenda_Inclui", &Profissional_Da_Agenda},
    };
    struct Fecho {
        const char* nome;
        std::function<void(VForm*)> fecha;
    };
    // Covers the exit button, the Escape key, the window's own close and an unload from code. The
    // windows are loaded but not shown, so clearing the flag cannot depend on their having been
    // active.
    const Fecho fechos[] = {
        {"Sair", [](VForm* w) { w->findChild<QPushButton*>(QStringLiteral("cmd_Sair"))->click(); }},
        {"Esc", [](VForm* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close box", [](VForm* w) { w->close(); }},
        {"unloaded by the program", [](VForm* w) { w->Unload(); }},
    };
    for (const Janela& j : janelas) {
        // Skips a window that is not registered in this test program, as it cannot be loaded here.
        if (!Forms::exists(QString::fromLatin1(j.nome))) continue;
        for (const Fecho& c : fechos) {
            SCOPED_TRACE(std::string(j.nome) + ", " + c.nome);
            *j.flag = true;
            // A QPointer turns null by itself when the window is destroyed, so no dangling pointer
            // is left after the closing step.
            QPointer<VForm> w = Forms::get(QString::fromLatin1(j.nome));
            ASSERT_TRUE(w);
            // Loading alone must leave the flag set. Otherwise the check after closing would pass
            // without saying anything about the closing.
            ASSERT_TRUE(*j.flag) << "loading reads nothing yet";
            c.fecha(w);
            // Lets work that closing has put off to the event loop finish before the window and
            // the flag are looked at.
            QApplication::processEvents();
            EXPECT_FALSE(Forms::ifLoaded(QString::fromLatin1(j.nome)));
            // A failure here does not end the loop, so the flag is then reset by hand and cannot
            // stay set for what follows.
            EXPECT_FALSE(*j.flag);
            *j.flag = false;
        }
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

}  // namespace
