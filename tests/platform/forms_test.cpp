// The window registry and the key preview.
#include "test_env.h"

#include "platform/Forms.h"

#include <QLineEdit>
#include <QtTest/QTest>

namespace {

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
    void Form_Unload(int& Cancel) override { Cancel = refuseUnload ? 1 : 0; }
    void Form_KeyDown(int& KeyCode, int) override {
        keys.push_back(KeyCode);
        if (KeyCode == vbKey::F4) KeyCode = 0;
    }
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

class FormsTest : public VorlenTest {};

TEST_F(FormsTest, OneInstanceLoadedOnceAndAfreshAfterUnload) {
    g_loads = 0;
    EXPECT_FALSE(Forms::isLoaded<Frm_Teste>());
    Frm_Teste* a = Forms::get<Frm_Teste>();
    EXPECT_EQ(Forms::get<Frm_Teste>(), a);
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
    showActive(f);
    f->box->setFocus();
    QTest::keyClicks(f->box, "ab'c");
    EXPECT_EQ(f->box->text(), "ABC");
    QTest::keyClick(f->box, Qt::Key_F4);
    EXPECT_EQ(f->keys.back(), vbKey::F4);
    QTest::keyClick(f->box, Qt::Key_Return);
    EXPECT_TRUE(f->next->hasFocus()) << "Enter moves to the next field";
    QTest::keyClick(f->next, Qt::Key_Escape);
    EXPECT_TRUE(Forms::isLoaded<Frm_Teste>()) << "Esc means only what the window says";
}

TEST_F(FormsTest, ClosingByTheFrameRunsTheClosingStep) {
    Frm_Teste* f = Forms::get<Frm_Teste>();
    f->show();
    f->refuseUnload = true;
    f->close();
    EXPECT_TRUE(Forms::isLoaded<Frm_Teste>());
    f->refuseUnload = false;
    f->close();
    EXPECT_FALSE(Forms::isLoaded<Frm_Teste>());
}

}  // namespace
