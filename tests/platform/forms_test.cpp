// The window registry and the key preview.
#include "test_env.h"

#include "controls/LumoText.h"
#include "lumo_fixture.h"
#include "platform/Forms.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Lives outside the form so the count carries on from one loaded instance to the next; a test that
// reads it sets it to zero first, since other tests load the form too.
int g_loads = 0;

class Frm_Teste : public VForm {
public:
    Frm_Teste() {
        box = new QLineEdit(this);
        box->setObjectName("Txt_Teste");
        next = new QLineEdit(this);
        KeyPreview = true;
    }
    void Form_Load() override { ++g_loads; }
    // A nonzero Cancel keeps the form loaded. The tests flip refuseUnload to take both ways out,
    // through Unload() and through close().
    void Form_Unload(int& Cancel) override { Cancel = refuseUnload ? 1 : 0; }
    void Form_KeyDown(int& KeyCode, int) override {
        // Recorded before the code is zeroed, so keys still ends with F4 although the handler
        // swallows it.
        keys.push_back(KeyCode);
        if (KeyCode == vbKey::F4) KeyCode = 0;
    }
    // KeyAscii is changed in place, and the box gets what is left: 0 drops the character, another
    // value replaces it. After Return the zeroed value falls through the two later tests
    // untouched. Only plain a to z is raised, as 'a' 97 - 32 = 65 'A'; accented letters stay as
    // typed.
    void Form_KeyPress(int& KeyAscii) override {
        if (KeyAscii == vbKey::Return) {
            KeyAscii = 0;
            SendTab();
        }
        if (KeyAscii == '\'') KeyAscii = 0;
        if (KeyAscii >= 'a' && KeyAscii <= 'z') KeyAscii -= 32;
    }
    QLineEdit* box;
    QLineEdit* next;
    std::vector<int> keys;
    bool refuseUnload = false;
};
REGISTER_FORM(Frm_Teste);

// Records what its key preview sees and swallows nothing.
class Frm_Teclas : public VForm {
public:
    Frm_Teclas() { KeyPreview = true; }
    // Pairs are code first, then shift state, the same layout the labelled-box test collects, so
    // the two lists compare directly.
    void Form_KeyDown(int& KeyCode, int Shift) override { down.push_back({KeyCode, Shift}); }
    void Form_KeyUp(int& KeyCode, int Shift) override { up.push_back({KeyCode, Shift}); }
    std::vector<std::pair<int, int>> down, up;
};
REGISTER_FORM(Frm_Teclas);

class FormsTest : public VorlenTest {};

TEST_F(FormsTest, OneInstanceLoadedOnceAndAfreshAfterUnload) {
    g_loads = 0;
    EXPECT_FALSE(Forms::isLoaded<Frm_Teste>());
    Frm_Teste* a = Forms::get<Frm_Teste>();
    EXPECT_EQ(Forms::get<Frm_Teste>(), a);
    // Lookup by name ignores case and finds the instance the typed call loaded, so Form_Load does
    // not run again.
    EXPECT_EQ(Forms::get("frm_teste"), a);
    EXPECT_EQ(g_loads, 1);
    EXPECT_FALSE(a->isVisible()) << "loaded hidden";
    EXPECT_EQ(a->objectName(), "Frm_Teste");

    a->refuseUnload = true;
    EXPECT_FALSE(a->Unload());
    EXPECT_TRUE(Forms::isLoaded<Frm_Teste>());
    a->refuseUnload = false;
    EXPECT_TRUE(a->Unload());
    EXPECT_FALSE(Forms::isLoaded<Frm_Teste>());
    // Called only for its effect: with the first instance gone, this must load a new one and raise
    // the count to 2.
    Forms::get<Frm_Teste>();
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(Forms::get("Frm_Nao_Existe"), nullptr);
    EXPECT_FALSE(Forms::exists("Frm_Nao_Existe"));
}

TEST_F(FormsTest, WindowSeesKeysBeforeItsControls) {
    Frm_Teste* f = Forms::get<Frm_Teste>();
    f->Show_Modal();
    ASSERT_EQ(script.modalShown.size(), 1u);
    EXPECT_EQ(script.modalShown[0], "Frm_Teste");
    // Key and focus checks need a shown, active window; the modal call above is only recorded by
    // the script.
    showActive(f);
    f->box->setFocus();
    // Four keys, three characters: a and b become A and B, the quote is zeroed and dropped, c
    // becomes C.
    QTest::keyClicks(f->box, "ab'c");
    EXPECT_EQ(f->box->text(), "ABC");
    QTest::keyClick(f->box, Qt::Key_F4);
    EXPECT_EQ(f->keys.back(), vbKey::F4);
    // Form_KeyPress turns Return into SendTab(), and next follows box in the tab order because it
    // was created after it.
    QTest::keyClick(f->box, Qt::Key_Return);
    EXPECT_TRUE(f->next->hasFocus()) << "Enter moves to the next field";
    QTest::keyClick(f->next, Qt::Key_Escape);
    EXPECT_TRUE(Forms::isLoaded<Frm_Teste>()) << "Esc means only what the window says";
}

TEST_F(FormsTest, ClosingByTheFrameRunsTheClosingStep) {
    Frm_Teste* f = Forms::get<Frm_Teste>();
    f->show();
    f->refuseUnload = true;
    // Closing the widget has to reach Form_Unload as Unload() does, so a refusal there leaves the
    // form loaded.
    f->close();
    EXPECT_TRUE(Forms::isLoaded<Frm_Teste>());
    f->refuseUnload = false;
    f->close();
    EXPECT_FALSE(Forms::isLoaded<Frm_Teste>());
}

}  // namespace

// A key typed in a labelled box reaches the window's key preview and the
// box's own key events with one code and one shift state: a handler written
// against either sees the key the same way (Insert 45, Shift 16).
TEST_F(FormsTest, WindowPreviewAndLabelledBoxGiveAKeyTheSameCode) {
    registerLumoForTests();
    Frm_Teclas* f = Forms::get<Frm_Teclas>();
    LumoText* box = LumoText::create(f, QStringLiteral("Txt_Teclas"));
    std::vector<std::pair<int, int>> boxDown, boxUp;
    QObject::connect(box, &LumoText::KeyDown, f, [&](short& k, short& s) { boxDown.push_back({k, s}); });
    QObject::connect(box, &LumoText::KeyUp, f, [&](short& k, short& s) { boxUp.push_back({k, s}); });
    showActive(f);
    box->SetFocus();
    // Keys go to the inner widget that really takes the input, which the outer one names as its
    // focus proxy.
    QWidget* digita = box->widget()->focusProxy();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int code;
        // Shift states add up as bits: 1 for Shift, 2 for Ctrl, 4 for Alt.
        int shift;
    } casos[] = {
        // A modifier key pressed alone holds its own state, as it is down.
        {Qt::Key_Insert, Qt::NoModifier, 45, 0},        {Qt::Key_Shift, Qt::NoModifier, 16, 1},
        {Qt::Key_Control, Qt::NoModifier, 17, 2},       {Qt::Key_Alt, Qt::NoModifier, 18, 4},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},        {Qt::Key_Home, Qt::ShiftModifier, 36, 1},
        {Qt::Key_Down, Qt::NoModifier, 40, 0},          {Qt::Key_F4, Qt::NoModifier, 115, 0},
        {Qt::Key_F12, Qt::NoModifier, 123, 0},          {Qt::Key_A, Qt::ShiftModifier, 65, 1},
        {Qt::Key_7, Qt::NoModifier, 55, 0},             {Qt::Key_Backspace, Qt::NoModifier, 8, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.code);
        f->down.clear();
        f->up.clear();
        boxDown.clear();
        boxUp.clear();
        QTest::keyPress(digita, c.key, c.mods);
        QTest::keyRelease(digita, c.key, c.mods);
        // A key typed with a modifier comes after the modifier's own press.
        ASSERT_FALSE(f->down.empty());
        EXPECT_EQ(f->down.back(), std::make_pair(c.code, c.shift));
        // Compares the whole sequence, including a modifier's own press: Shift+Home must give 16
        // and then 36 on both sides.
        EXPECT_EQ(boxDown, f->down);
        ASSERT_FALSE(f->up.empty());
        // Releases come in the opposite order, the key before its modifier, so the key under test
        // is first here and last among the presses.
        EXPECT_EQ(f->up.front(), std::make_pair(c.code, c.shift));
        EXPECT_EQ(boxUp, f->up);
    }
}

// A window that places a labelled box, opened where the box's library is not
// registered: it names the missing control once, critically, and closes;
// nothing of it stays loaded for the next opening.
TEST_F(FormsTest, WindowMissingItsLabelledBoxTellsWhyAndCloses) {
    QTemporaryDir vazio;
    const QByteArray antes = qgetenv("VORLEN_CONTROLS");
    // An empty folder as the controls path leaves the box's library nowhere to be found.
    qputenv("VORLEN_CONTROLS", QFile::encodeName(vazio.path()));
    for (const char* nome : {"Frm_Profissao", "Frm_Paciente", "Frm_Email", "Frm_Sugestao", "Frm_Relatorios"}) {
        SCOPED_TRACE(nome);
        // Emptied for each window, so the count of one below covers this window's messages alone.
        script.shown.clear();
        Forms::get(QString::fromLatin1(nome));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.contains("Lumo.Lumo_Text")) << qPrintable(script.shown[0].text);
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
        // Asks without opening; another Forms::get would try to load the window again.
        EXPECT_EQ(Forms::ifLoaded(QString::fromLatin1(nome)), nullptr);
    }
    qputenv("VORLEN_CONTROLS", antes);
}
