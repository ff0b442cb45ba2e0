// The shared form routines: key filters, field checks and their messages,
// clearing a window and the focus look.
#include "test_env.h"

#include "controls/FlexGrid.h"
#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/MaskedEdit.h"
#include "platform/PasswordHash.h"
#include "platform/VbColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace {

// Calls the routines with literal inputs and checks both what they return and what they do to real
// widgets. Tests that depend on focus put their controls in a window and pass it to showActive
// before the routine runs. Messages raised by the field checks are read back from the fixture's
// script, and the loops empty its shown list before each case so that the expected count is per
// case. The later tests cover window placement, the wait cursor, rounding and password hashing,
// which need no input fields.
class RoutinesTest : public VorlenTest {};

TEST_F(RoutinesTest, KeyFilters) {
    struct Case {
        // The key code going in, then the code expected from each filter; 0 means the key is
        // dropped.
        int in, numero, maiuscula;
    };
    // Backspace (8) passes the digit filter but Enter (13) does not. The upper-case filter shifts
    // only a to z: 'm' becomes 'M', while 0xE7 comes back unchanged.
    const Case cases[] = {
        {'0', '0', '0'}, {'9', '9', '9'}, {8, 8, 8}, {'a', 0, 'A'}, {'m', 0, 'M'}, {'z', 0, 'Z'},
        {'A', 0, 'A'},   {'-', 0, '-'},   {',', 0, ','}, {13, 0, 13}, {0xE7 /* ç */, 0, 0xE7}, {' ', 0, ' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        int k = c.in;
        // Each filter both returns the result and writes it into its argument, so the two are
        // checked separately and k is loaded again before the second filter.
        EXPECT_EQ(Filtra_Numero(k), c.numero);
        EXPECT_EQ(k, c.numero);
        k = c.in;
        EXPECT_EQ(Converte_Maiuscula(k), c.maiuscula);
    }
}

TEST_F(RoutinesTest, ValidaEmail) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Apart from the length limit, each refused text breaks a rule of its own: a space inside, no
    // @, no dot, or nothing at all.
    const Case cases[] = {
        {"a@b.co", false},   // six characters
        {"a@b.com", true},   // seven
        {"a @b.com", false}, {"ab.com.br", false}, {"ab@combr", false}, {"", false}, {"ana@clinica.com.br", true},
    };
    QWidget w;
    auto* other = new QLineEdit(&w);
    auto* box = new QLineEdit(&w);
    showActive(&w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        script.shown.clear();
        // Focus starts on the other box, so finding it on the checked box afterwards proves that
        // the refusal moved it there.
        other->setFocus();
        box->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Valida_Email(box), c.valid);
        if (c.valid) {
            EXPECT_TRUE(script.shown.empty());
        } else {
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, "Email inválido");
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
            EXPECT_EQ(script.shown[0].title, "Vorlen");
            EXPECT_TRUE(box->hasFocus());
        }
    }
}

TEST_F(RoutinesTest, ValidaTelefone) {
    QWidget w;
    auto* box = new MaskedEdit("(##)####-####", &w);
    showActive(&w);
    struct Case {
        const char* typed;
        bool valid;
    };
    // Ten digits fill every place of the mask. Six leave "(11)3456-____", which is refused, and so
    // is an untouched box: this check has no allowance for an empty field.
    const Case cases[] = {{"1134567890", true}, {"113456", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        script.shown.clear();
        // The mask's empty text and a caret at 0 undo the previous case; otherwise its digits
        // would still occupy the places.
        box->setText(box->EmptyText());
        box->setCursorPosition(0);
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(Valida_Telefone(box), c.valid) << box->Text().toStdString();
        EXPECT_EQ(script.shown.size(), c.valid ? 0u : 1u);
        if (!c.valid) EXPECT_EQ(script.shown[0].text, "Telefone inválido");
    }
}

TEST_F(RoutinesTest, ValidaHora) {
    struct Case {
        const char* text;
        bool emptyOk;
        bool focus;
        bool result;
        const char* message;  // "" none
        const char* after;    // the box's text afterwards
    };
    // 24:00 is accepted but rewritten as 23:59. A half-filled 09:__ is invalid even where empty is
    // allowed, because only the bare mask counts as empty. A refused time is wiped when the focus
    // argument is true; with false, 25:00 stays in the box.
    const Case cases[] = {
        {"09:30", false, true, true, "", "09:30"},
        {"24:00", false, true, true, "", "23:59"},
        {"__:__", true, true, true, "", "__:__"},
        {"__:__", false, true, false, "hora Obrigatória ", "__:__"},
        {"09:61", false, true, false, "hora Inválida", "__:__"},
        {"25:00", false, false, false, "hora Inválida", "25:00"},
        {"09:__", true, true, false, "hora Inválida", "__:__"},
    };
    QWidget w;
    auto* box = new MaskedEdit("##:##", &w);
    auto* other = new QLineEdit(&w);
    showActive(&w);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.emptyOk ? " empty ok" : "") + (c.focus ? " focus" : ""));
        script.shown.clear();
        other->setFocus();
        box->setText(QString::fromUtf8(c.text));
        // Stops the test if the mask altered the text on the way in, since the check would then be
        // judging a different input from the one in the table.
        ASSERT_EQ(box->Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(Valida_Hora(box, c.emptyOk, c.focus), c.result);
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after));
        if (*c.message) {
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(script.shown[0].title, "Ajuda");
            // The two messages part at their sixth letter: "hora O" is the missing time, shown as
            // an exclamation, and "hora I" the invalid one, shown as critical.
            EXPECT_EQ(script.shown[0].icon, QString::fromUtf8(c.message).startsWith("hora O") ? Seams::Icon::Exclamation
                                                                                               : Seams::Icon::Critical);
            // An invalid time takes the focus even when the focus argument is false, as the 25:00
            // case shows.
            if (c.focus || QString::fromUtf8(c.message) == "hora Inválida") EXPECT_TRUE(box->hasFocus());
        } else {
            EXPECT_TRUE(script.shown.empty());
        }
    }
}

TEST_F(RoutinesTest, LimpaControlesByKind) {
    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    auto* text = new QLineEdit("texto");
    auto* date = new MaskedEdit("##/##/####");
    date->setText("01/02/2026");
    auto* combo = new QComboBox;
    combo->addItems({"DR. A", "DR. B"});
    combo->setCurrentIndex(1);
    auto* typed = new QComboBox;
    typed->setEditable(true);
    typed->setEditText("digitado");
    lay->addWidget(typed);
    auto* list = new QListWidget;
    list->addItems({"x", "y"});
    auto* check = new QCheckBox;
    check->setChecked(true);
    auto* grid = new FlexGrid;
    grid->setRows(3);
    grid->setTextMatrix(2, 1, "fica");
    auto* label = new QLabel("rótulo");
    // The element type is spelled out because pointers to different widget classes give no common
    // type to deduce. Adding them to the layout makes them children of w, which is how a routine
    // given only the window can reach them.
    for (QWidget* c : std::initializer_list<QWidget*>{text, date, combo, list, check, grid, label}) lay->addWidget(c);

    // The narrower routine has to run first: once Limpa_Controles has reset the combo, nothing
    // would show that this one leaves it alone.
    Limpa_Controles_Sem_Combo(&w);
    EXPECT_EQ(combo->currentText(), "DR. B");
    EXPECT_EQ(text->text(), "");
    EXPECT_EQ(date->Text(), "__/__/____");

    Limpa_Controles(&w);
    // A combo loses its selection but keeps its items, whereas a list box loses the items
    // themselves. Grids and labels are left as they were.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(typed->currentText(), "");
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(grid->Rows(), 3);
    EXPECT_EQ(grid->TextMatrix(2, 1), "fica");
    EXPECT_EQ(label->text(), "rótulo");
}

TEST_F(RoutinesTest, DestacaCampoOnMaskedTimeBox) {
    QWidget w;
    auto* box = new MaskedEdit("##:##", &w);
    box->setText("08:15");
    auto* combo = new QComboBox(&w);
    showActive(&w);
    Destaca_Campo(box, true);
    EXPECT_EQ(backColor(box), VbColors::Focused);
    EXPECT_TRUE(box->font().bold());
    // Highlighting also selects the whole text, literals included, so the next key typed replaces
    // it.
    EXPECT_EQ(box->selectedText(), "08:15");
    Destaca_Campo(box, false);
    EXPECT_EQ(backColor(box), VbColors::White);
    EXPECT_FALSE(box->font().bold());
    Destaca_Campo(combo, true);
    EXPECT_EQ(backColor(combo), VbColors::Focused);
    // A combo takes the focus colour but not the bold font that the masked box gets.
    EXPECT_FALSE(combo->font().bold());
}

TEST_F(RoutinesTest, DefineFocoOnlyWhenVisibleAndEnabled) {
    QWidget w;
    auto* a = new QLineEdit(&w);
    auto* hidden = new QLineEdit(&w);
    auto* disabled = new QLineEdit(&w);
    showActive(&w);
    hidden->hide();
    disabled->setEnabled(false);
    a->setFocus();
    Define_Foco(hidden);
    Define_Foco(disabled);
    EXPECT_TRUE(a->hasFocus());
    auto* b = new QLineEdit(&w);
    // A child created after its parent is on screen stays hidden until shown itself, and
    // Define_Foco would then pass it over.
    b->show();
    Define_Foco(b);
    EXPECT_TRUE(b->hasFocus());
}

TEST_F(RoutinesTest, CentralizaForm) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget w;
    w.resize(200, 100);
    Centraliza_Form(&w);
    // Centring uses the full screen geometry and the window's frame width. On a screen 800 wide
    // starting at 0, a frame of 200 would land at (800 - 200) / 2 = 300.
    EXPECT_EQ(w.frameGeometry().left(), screen.x() + (screen.width() - w.frameGeometry().width()) / 2);
    QWidget big;
    big.setMinimumSize(screen.width() + 100, screen.height() + 50);
    big.resize(screen.width() + 100, screen.height() + 50);
    Centraliza_Form(&big);
    // A window larger than the screen is still centred, not pinned to the corner: 100 pixels too
    // wide puts its left edge 50 pixels before the screen's.
    EXPECT_LT(big.frameGeometry().left(), screen.x());
    EXPECT_LT(big.frameGeometry().top(), screen.y());
}

TEST_F(RoutinesTest, MostraAguarde) {
    QLabel label;
    Mostra_Aguarde(&label, true);
    EXPECT_EQ(label.text(), "AGUARDE.... processando a solicitação");
    EXPECT_EQ(backColor(&label), VbColors::Red);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Mostra_Aguarde(&label, false);
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(backColor(&label), VbColors::Grey);
    // Qt keeps override cursors on a stack, so each call with true needs one with false; a null
    // pointer here shows that none was left behind for the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RoutinesTest, RoundingHalvesToEven) {
    EXPECT_EQ(Arredonda_Par(2.5), 2);
    EXPECT_EQ(Arredonda_Par(3.5), 4);
    // Ties go to the even neighbour on both sides of zero, so -2.5 gives -2, while 2.4999 is no
    // tie and simply rounds to the nearest.
    EXPECT_EQ(Arredonda_Par(-2.5), -2);
    EXPECT_EQ(Arredonda_Par(2.4999), 2);
}

TEST_F(RoutinesTest, PasswordHashes) {
    const QString h = PasswordHash::hash("Segredo1");
    EXPECT_TRUE(h.startsWith("$y$"));
    // Two hashes of one password differ, so a stored hash can be checked only through verify,
    // never by comparing it with a fresh one.
    EXPECT_NE(h, PasswordHash::hash("Segredo1")) << "salted";
    EXPECT_TRUE(PasswordHash::verify("Segredo1", h));
    EXPECT_FALSE(PasswordHash::verify("segredo1", h));
    EXPECT_FALSE(PasswordHash::verify("", h));
    EXPECT_FALSE(PasswordHash::verify("Segredo1", "Segredo1")) << "a clear text never matches";
}

// A database key may be any length, and the hashing library takes less than
// 512 bytes: longer passwords hash and match too, while every hash stored
// before (of shorter passwords, made by the library as it is) still matches.
TEST_F(RoutinesTest, PasswordsOfAnyLengthHashAndStoredHashesStillMatch) {
    const struct {
        const char* name;
        QString password;
        QString storedBefore;  // a hash of it made by the library itself; empty: none
    } cases[] = {
        {"short", "Segredo1", "$y$j9T$F5Jx5fExrKuPp53xLKQ..1$mT6xOoGOKgNFd93dF2c3OPicWselw5MbOkPmxBbHYMC"},
        {"511 bytes, the longest the library takes", QString(511, u'x'),
         "$y$j9T$F5Jx5fExrKuPp53xLKQ..1$SKWEFc3JzY.BdrViNq3nv07G6mq6swgB6.1OEv5TPj2"},
        {"512 bytes", QString(512, u'x'), {}},
        {"600 bytes of accented letters", QString(300, u'ç'), {}},
        {"100,000 bytes", QString(100000, u'k'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString h;
        // Ends the test on a throw, because h would still be empty and the checks below would mean
        // nothing.
        ASSERT_NO_THROW(h = PasswordHash::hash(c.password));
        EXPECT_TRUE(PasswordHash::isHash(h));
        EXPECT_TRUE(PasswordHash::verify(c.password, h));
        // One character less and one more must both fail. If long passwords were merely cut to the
        // library's limit, 512 and 513 letters x would match the same hash. The 511 and 512 byte
        // cases also step across that limit in each direction.
        EXPECT_FALSE(PasswordHash::verify(c.password.chopped(1), h));
        EXPECT_FALSE(PasswordHash::verify(c.password + u'x', h));
        if (!c.storedBefore.isEmpty()) EXPECT_TRUE(PasswordHash::verify(c.password, c.storedBefore));
    }
}

}  // namespace
