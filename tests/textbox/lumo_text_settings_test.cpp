// Stored settings: what a window's layout hands to each box when it loads,
// and what the box writes back.

#include "lumo_test_support.h"

namespace {

// Builds boxes from bags of stored settings, reads the properties back, and checks what Save puts
// into a new bag. makeBox replaces the fixture's box, so what is read comes from the given bag or
// from the defaults. Save, as called here, leaves out settings that hold their default, except the
// caption and the font. A saved bag can go straight back into makeBox.
TEST_F(LumoBoxTest, OnlySizeKeysGiveEveryDefault) {
    makeBox({{"Width", 3000}, {"Height", 555}});
    EXPECT_EQ(box->ALABEL(), "Nome_label");
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->MaxLength(), 50);
    EXPECT_FALSE(box->UPTEXT());
    EXPECT_FALSE(box->NUMERICO());
    EXPECT_EQ(box->Alignment(), 0);
    EXPECT_EQ(box->ToolTipText(), "");
    EXPECT_EQ(box->BackColor(), 0x80000005u);
    EXPECT_EQ(box->ForeColor(), 0x80000008u);
    EXPECT_EQ(box->Font(), window->font());  // the window's font
    EXPECT_EQ(box->control()->GetExtent(), QSize(3000, 555));
    EXPECT_TRUE(box->Enabled());
}

TEST_F(LumoBoxTest, LowerCaseKeysAreReadAndDefaultsAreLeftOutWhenSaving) {
    const QFont font(QStringLiteral("Liberation Sans"), 10);
    makeBox({{"alabel", "Nome"}, {"backcolor", 0xFFFFFF}, {"font", font}, {"maxlength", 30},
             {"enabled", false}, {"numerico", true}, {"uptext", false}});
    EXPECT_EQ(box->ALABEL(), "Nome");
    EXPECT_EQ(box->BackColor(), 0xFFFFFFu);
    EXPECT_EQ(box->Font(), font);
    EXPECT_EQ(box->MaxLength(), 30);
    EXPECT_TRUE(box->NUMERICO());
    EXPECT_FALSE(box->UPTEXT());

    Lumo::PropertyBag saved;
    ASSERT_EQ(box->control()->Save(saved, true), Lumo::StatusOk);
    // The keys come out in the box's own spelling and order, not the bag's: Enabled stands before
    // MaxLength. "uptext" was given, but false is its default, so it is not written.
    EXPECT_EQ(saved.keys(), QStringList({"ALABEL", "BackColor", "Font", "Enabled", "MaxLength", "NUMERICO"}));
    EXPECT_EQ(saved.read("NUMERICO").toBool(), true);
    EXPECT_EQ(saved.read("Enabled").toBool(), false);
    // Read only after saving, because Enabled() repaints a disabled box and the saved BackColor
    // would then be the grey.
    EXPECT_FALSE(box->Enabled());
}

TEST_F(LumoBoxTest, SaveWritesEveryChangedSettingInOrderAndLoadsBack) {
    // The values put here differ from the defaults, since Save would leave out a key whose value
    // does not.
    box->setALABEL("Cidade");
    box->setBackColor(0x808080);
    box->setFont(QFont(QStringLiteral("Liberation Serif"), 12));
    box->setText("SAO PAULO");
    box->setEnabled(false);
    box->setForeColor(0xFF);
    box->setMaxLength(4);
    box->setToolTipText("Cidade do paciente");
    box->setUPTEXT(true);
    box->setNUMERICO(true);
    box->setAlignment(2);
    Lumo::PropertyBag saved;
    ASSERT_EQ(box->control()->Save(saved, true), Lumo::StatusOk);
    EXPECT_EQ(saved.keys(), QStringList({"ALABEL", "BackColor", "Font", "Text", "Enabled", "ForeColor", "MaxLength",
                                         "ToolTipText", "UPTEXT", "NUMERICO", "Alignment"}));

    makeBox(saved);
    EXPECT_EQ(box->ALABEL(), "Cidade");
    EXPECT_EQ(box->BackColor(), 0x808080u);
    EXPECT_EQ(box->Font(), QFont(QStringLiteral("Liberation Serif"), 12));
    EXPECT_EQ(box->Text(), "SAO PAULO");  // kept whole, though longer than MaxLength
    EXPECT_EQ(box->ForeColor(), 0xFFu);
    EXPECT_EQ(box->MaxLength(), 4);
    EXPECT_EQ(box->ToolTipText(), "Cidade do paciente");
    EXPECT_TRUE(box->UPTEXT());
    EXPECT_TRUE(box->NUMERICO());
    EXPECT_EQ(box->Alignment(), 2);
    // Comes last because reading Enabled() changes BackColor.
    EXPECT_FALSE(box->Enabled());
}

TEST_F(LumoBoxTest, DefaultBoxSavesOnlyCaptionAndFont) {
    makeBox({});
    Lumo::PropertyBag saved;
    box->control()->Save(saved, true);
    EXPECT_EQ(saved.keys(), QStringList({"ALABEL", "Font"}));
    EXPECT_EQ(saved.read("ALABEL").toString(), "Nome_label");
}

TEST_F(LumoBoxTest, CaptionWrittenTwiceLoadsEitherCopy) {
    // Both copies hold the same caption, so the result does not depend on which one is used.
    makeBox({{"ALABEL", "Bairro"}, {"ALABEL", "Bairro"}, {"MaxLength", 20}});
    EXPECT_EQ(box->ALABEL(), "Bairro");
    EXPECT_EQ(box->MaxLength(), 20);
}

TEST_F(LumoBoxTest, LoadedDigitsModeFiltersTyping) {
    makeBox({{"NUMERICO", true}});
    type("a1-2b");
    EXPECT_EQ(box->Text(), "12");
}

TEST_F(LumoBoxTest, FontMayBeStoredAsText) {
    const QFont font(QStringLiteral("Liberation Sans"), 9, QFont::Bold);
    // QFont::toString packs the whole font into one string, which the box has to turn back into a
    // font.
    makeBox({{"Font", font.toString()}});
    EXPECT_EQ(box->Font().family(), font.family());
    EXPECT_EQ(box->Font().pointSize(), 9);
}

TEST_F(LumoBoxTest, StoredValueTheBoxRefusesFailsTheWindowLoadWithTheControlNamed) {
    struct Case {
        const char* key;
        QVariant value;
    };
    // One value is negative, one is past the highest alignment, and one is a text that gives no
    // colour.
    for (const auto& c : {Case{"MaxLength", -5}, Case{"Alignment", 7}, Case{"BackColor", "azul"}}) {
        try {
            LumoText::create(window.get(), "Txt_Cidade", {{c.key, c.value}});
            // create must throw here. The failure line after it is reached only when the value was
            // accepted.
            ADD_FAILURE() << c.key << " accepted";
        } catch (const ControlError& e) {
            EXPECT_TRUE(e.message().contains("Txt_Cidade")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("Lumo.Lumo_Text"));
        }
        // The widget is created as a child of the window, so a failed load has to remove it or the
        // window would go on owning it under that name.
        EXPECT_EQ(window->findChild<QWidget*>("Txt_Cidade"), nullptr);  // nothing half-made is left
    }
}

TEST_F(LumoBoxTest, NewInstanceSettings) {
    // createNew takes no bag, so makeBox cannot be used. The old handle is of no use after this
    // delete until the next line replaces it, and the fixture's key and change records are not
    // connected to the new box.
    delete box->widget();
    box = LumoText::createNew(window.get(), "Txt_Novo");
    EXPECT_EQ(box->ALABEL(), "Nome_label");
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->MaxLength(), 50);
    EXPECT_FALSE(box->UPTEXT());
    EXPECT_FALSE(box->NUMERICO());
    EXPECT_EQ(box->control()->GetExtent(), QSize(1140, 555));
    // The default width of 1140 less the fixed 5.
    EXPECT_EQ(box->control()->ChildRect("Text3").width(), 1135);
}

}  // namespace
