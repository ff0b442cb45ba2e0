// The labelled text box as a window uses it: key filters, blank removal,
// focus look, resize, properties and their refusals.

#include "lumo_test_support.h"

#include <QClipboard>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>

namespace {

// Drives the text box with key, input method, focus and window events, then checks its text,
// selection, look and signals. Tables of cases feed either parameterised tests, which get a fresh
// fixture for each case, or loops, which reuse one box and must reset what the case before left. A
// typed code goes first into seen, then to the host handler, which may change it by reference, and
// last through the box's own filters. Tests that move the focus first make the window active,
// because Qt gives keyboard focus only inside an active window.
struct KeyCase {
    const char* name;
    bool upper;
    bool digits;
    std::function<void(short&)> host;
    QString typed;
    QString expected;
    std::vector<short> hostSaw;
};
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the same namespace as
// KeyCase. Without it a failing case would be printed as raw bytes.
[[maybe_unused]] void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class LumoKeyFilters : public LumoBoxTest, public ::testing::WithParamInterface<KeyCase> {};

// hostSaw holds the codes before the host handler touches them, while expected is the text after
// handler and filters. In HostChangeStillFiltered the key '1' is recorded as 49, the handler turns
// it into 'z', and the upper case rule then makes it "Z".
TEST_P(LumoKeyFilters, BoxReceivesFilteredKeysAfterHostSawThemAsTyped) {
    const KeyCase& c = GetParam();
    ASSERT_TRUE(box->setUPTEXT(c.upper));
    ASSERT_TRUE(box->setNUMERICO(c.digits));
    // An empty function is a valid case: the fixture calls host only when it is set.
    host = c.host;
    type(c.typed);
    EXPECT_EQ(box->Text(), c.expected);
    EXPECT_EQ(seen, c.hostSaw);
}

// A code set to 0 drops the key, so "axb" with 'x' zeroed leaves "ab". The inner lambda captures
// by value because it is stored in the case and outlives this call.
const auto toZero = [](short from) { return [from](short& k) { if (k == from) k = 0; }; };
// The new code still goes through the filters: changing 'a' to 39, the apostrophe, turns "ab" into
// "b".
const auto change = [](short from, short to) { return [from, to](short& k) { if (k == from) k = to; }; };

// The last argument builds the test name from the case name, so names must be unique and use only
// letters and digits. With both modes on the digits rule decides: "a1b" gives "1", and the host
// still hears 97, 49 and 98. The accented codes 231 and 225 pass the upper case rule unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LumoKeyFilters,
    ::testing::Values(
        KeyCase{"ApostrophePlain", false, false, {}, "a'b", "ab", {97, 39, 98}},
        KeyCase{"ApostropheUpper", true, false, {}, "a'b", "AB", {97, 39, 98}},
        KeyCase{"ApostropheDigits", false, true, {}, "1'2", "12", {49, 39, 50}},
        KeyCase{"ApostropheBoth", true, true, {}, "'", "", {39}},
        KeyCase{"UpperLetters", true, false, {}, "abz1", "ABZ1", {97, 98, 122, 49}},
        KeyCase{"UpperLeavesAccents", true, false, {}, QStringLiteral("çá"), QStringLiteral("çá"), {231, 225}},
        KeyCase{"PlainKeepsCase", false, false, {}, "aB", "aB", {97, 66}},
        KeyCase{"DigitsOnly", false, true, {}, "1a-2 3", "123", {49, 97, 45, 50, 32, 51}},
        KeyCase{"BothDigitsDecide", true, true, {}, "a1b", "1", {97, 49, 98}},
        KeyCase{"HostCancelsKey", false, false, toZero('x'), "axb", "ab", {97, 120, 98}},
        KeyCase{"HostChangesKey", false, false, change('a', 'q'), "ab", "qb", {97, 98}},
        KeyCase{"HostChangeStillFiltered", true, false, change('1', 'z'), "1", "Z", {49}},
        KeyCase{"HostChangeToApostrophe", false, false, change('a', 39), "ab", "b", {97, 98}},
        KeyCase{"HostChangeInDigitsMode", false, true, change('1', 'b'), "12", "2", {49, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// Accented letters of a dead key (and the apostrophe of an international
// layout) reach the box as text committed by the input method, not as keys:
// the host hears them and the same rules apply.
TEST_F(LumoBoxTest, TextAnInputMethodCommitsFollowsTheSameRules) {
    // Each string in commits is sent as an event of its own, so the rules are seen to work from
    // one commit to the next. With upper on, "ã" stays as it is and "o" (111) becomes "O".
    const struct {
        const char* name;
        bool upper;
        bool digits;
        std::function<void(short&)> host;
        QStringList commits;
        QString expected;
        std::vector<short> hostSaw;
    } cases[] = {
        {"apostrophe refused", false, false, {}, {"'", QStringLiteral("á")}, QStringLiteral("á"), {39, 225}},
        {"digits only", false, true, {}, {QStringLiteral("é"), "1"}, "1", {233, 49}},
        {"upper case leaves accents", true, false, {}, {QStringLiteral("ã"), "o"}, QStringLiteral("ãO"), {227, 111}},
        {"host cancels", false, false, toZero(231), {QStringLiteral("ç"), "a"}, "a", {231, 97}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one box, so text, both modes, handler and record are all set again here.
        // A mode left on by the case before would change this one's result.
        ASSERT_TRUE(box->setText(""));
        ASSERT_TRUE(box->setUPTEXT(c.upper));
        ASSERT_TRUE(box->setNUMERICO(c.digits));
        host = c.host;
        seen.clear();
        for (const QString& s : c.commits) {
            // The event carries only a commit string and goes straight to the inner edit. No key
            // event is involved, so a filter placed on key presses alone would miss this text.
            QInputMethodEvent e;
            e.setCommitString(s);
            QApplication::sendEvent(text3(), &e);
        }
        EXPECT_EQ(box->Text(), c.expected);
        EXPECT_EQ(seen, c.hostSaw);
    }
}

TEST_F(LumoBoxTest, BackspaceWorksInDigitsModeAndKeyboardPasteIsRefused) {
    ASSERT_TRUE(box->setNUMERICO(true));
    type("123");
    // Backspace has code 8, which the digits filter lets through along with 48 to 57.
    QTest::keyClick(text3(), Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), "12");
    QApplication::clipboard()->setText("99");
    // Ctrl+V reaches the host as code 22. That is no digit, so the filter refuses the key itself
    // and nothing is pasted, although the clipboard holds only digits.
    QTest::keyClick(text3(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), "12");
    EXPECT_EQ(seen.back(), 22);

    // With the mode off the same key pastes at the caret, which stands after "12", giving "1299".
    ASSERT_TRUE(box->setNUMERICO(false));
    QTest::keyClick(text3(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), "1299");
}

TEST_F(LumoBoxTest, MaxLengthLimitsTypingZeroMeansNoLimit) {
    ASSERT_TRUE(box->setMaxLength(5));
    type("abcdefg");
    EXPECT_EQ(box->Text(), "abcde");
    ASSERT_TRUE(box->setText(""));
    // The 120 characters typed next exceed both the 5 set above and the default limit of 50, so
    // either one still in force would cut the text.
    ASSERT_TRUE(box->setMaxLength(0));
    const QString many(120, QLatin1Char('x'));
    type(many);
    EXPECT_EQ(box->Text(), many);
    EXPECT_EQ(box->MaxLength(), 0);
}

TEST_F(LumoBoxTest, TextSetByCodeIsKeptWholeEvenBeyondMaxLength) {
    ASSERT_TRUE(box->setMaxLength(10));
    const QString address = QStringLiteral("RUA DOS BANDEIRANTES, 1234 - APTO 56");
    // The address has 36 characters against a limit of 10. QLineEdit's own maximum length would
    // cut it, both here and when the limit is lowered below, so the box's limit has to act on
    // typing alone.
    ASSERT_TRUE(box->setText(address));
    EXPECT_EQ(box->Text(), address);
    type("X");  // typing cannot make it longer
    EXPECT_EQ(box->Text(), address);
    ASSERT_TRUE(box->setMaxLength(5));  // a lower limit cuts nothing
    EXPECT_EQ(box->Text(), address);
    ASSERT_TRUE(box->setText("AB"));
    // A put leaves the caret at the start, so it is moved behind "AB" first. Of "CDEF" the first
    // three letters fill the limit of 5 and the "F" is refused.
    ASSERT_TRUE(box->setSelStart(2));
    type("CDEF");
    EXPECT_EQ(box->Text(), "ABCDE");
}

// ---- blank removal

struct BlankCase {
    const char* name;
    QString before;
    QString after;
};
[[maybe_unused]] void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class LumoBlanksOnExit : public LumoBoxTest, public ::testing::WithParamInterface<BlankCase> {};

// The order of the two steps shows in "JOSE   DA  SILVA  ": collapsing leaves one blank at the
// end, and dropping that one gives "JOSE DA SILVA". Dropping one blank first would leave another
// at the end after the collapse.
TEST_P(LumoBlanksOnExit, LeavingTheBoxCollapsesRunsThenDropsOneTrailingBlank) {
    showAndActivate();
    // No key is sent in this test, so the removal on key release plays no part and only the exit
    // rule touches the text.
    ASSERT_TRUE(box->setText(GetParam().before));
    box->SetFocus();
    // Some cases expect the text unchanged and would pass even if the focus had never moved. This
    // check and the one after the move make sure that the exit took place.
    ASSERT_TRUE(box->hasFocus());
    other->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(box->hasFocus());
    EXPECT_EQ(box->Text(), GetParam().after);
}

// A pair of blanks at the very front, with no other run, stays as it is, and tabs do not count as
// blanks. A text of one blank ends up empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LumoBlanksOnExit,
    ::testing::Values(BlankCase{"ThreeWords", "JOSE   DA  SILVA  ", "JOSE DA SILVA"},
                      BlankCase{"LeadingPairOnlyIsKept", "  X", "  X"},
                      BlankCase{"OneTrailingBlank", "A ", "A"},
                      BlankCase{"SingleBlank", " ", ""},
                      BlankCase{"PairInside", "X  Y", "X Y"},
                      BlankCase{"TabIsNoBlank", "A\t\tB", "A\t\tB"},
                      BlankCase{"Clean", "MARIA", "MARIA"}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank goes; the caret and the selection stay on the characters they
// were on, so the next key lands where the user was typing.
TEST_F(LumoBoxTest, KeyReleaseRemovesOneLeadingBlank) {
    struct Case {
        QString text;
        int caret;
        std::function<void(QWidget*)> keys;
        QString after;
        int selStart;
        int selLength;
    };
    // Each key release takes off at most one leading blank and moves the caret back by one. For "
    // MARIA" with the caret at 6, "X" gives " MARIAX" and its release "MARIAX" with the caret at
    // 6, so "Y" lands at the end and the caret finishes at 7. For "  X" the Left key moves the
    // caret from 3 to 2, and the removal then puts it at 1.
    const std::vector<Case> cases = {
        {"", 0, [](QWidget* w) { QTest::keyClick(w, ' '); }, "", 0, 0},
        {"ABC", 0, [](QWidget* w) { QTest::keyClick(w, ' '); }, "ABC", 0, 0},
        {"  X", 3, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left); }, " X", 1, 0},
        {"  X", 3, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Shift); }, " X", 2, 0},
        {"AB", 2, [](QWidget* w) { QTest::keyClick(w, ' '); }, "AB ", 3, 0},
        // A name loaded with a blank in front: typing at its end goes on at its end.
        {" MARIA", 6, [](QWidget* w) { QTest::keyClicks(w, "XY"); }, "MARIAXY", 7, 0},
        // Two releases (the arrow, then Shift): two blanks, the "C" stays selected.
        {"  ABC", 5, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); }, "ABC", 2, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(box->setText(c.text));
        // This must follow the text put, which sets the caret to the start. It also leaves nothing
        // selected.
        ASSERT_TRUE(box->setSelStart(c.caret));
        c.keys(text3());
        EXPECT_EQ(box->Text(), c.after) << "from \"" << c.text.toStdString() << "\"";
        EXPECT_EQ(box->SelStart(), c.selStart) << "from \"" << c.text.toStdString() << "\"";
        EXPECT_EQ(box->SelLength(), c.selLength) << "from \"" << c.text.toStdString() << "\"";
    }
}

TEST_F(LumoBoxTest, HostHearsChangeForThePutAndAgainForTheRemovalOnExit) {
    showAndActivate();
    ASSERT_TRUE(box->setText("X  Y"));
    EXPECT_EQ(changes, 1);
    box->SetFocus();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->Text(), "X Y");
    // One Change came from the put and one from collapsing the pair of blanks. Entering the box
    // adds none, and neither does the trailing blank step, which finds nothing to drop here.
    EXPECT_EQ(changes, 2);
}

TEST_F(LumoBoxTest, MethodsWorkOnACopyAndSetTheBoxText) {
    short k = 97;
    // The code goes in by reference, so the result comes back twice: in k and in the returned
    // variant. Arithmetic on a short yields an int in C++, hence the check below that the variant
    // really holds a short.
    QVariant r = box->control()->Maiuscula(k);
    EXPECT_EQ(k, 65);
    EXPECT_EQ(r.typeId(), QMetaType::Short);
    EXPECT_EQ(r.value<short>(), 65);
    // 48 and 57 are the first and last digit, and 8 is backspace.
    for (short code : {short(8), short(48), short(57)}) {
        short c = code;
        EXPECT_EQ(box->control()->Numero_KeyPress(c).value<short>(), code);
        EXPECT_EQ(c, code);
    }
    // 47 and 58 are the direct neighbours of the digit range. A refused code becomes 0 both in the
    // argument and in the result, and 0 itself stays 0.
    for (short code : {short(47), short(58), short(65), short(45), short(22), short(0)}) {
        short c = code;
        EXPECT_EQ(box->control()->Numero_KeyPress(c).value<short>(), 0);
        EXPECT_EQ(c, 0);
    }
    short accent = 231;
    box->control()->Maiuscula(accent);
    EXPECT_EQ(accent, 231);

    struct Case {
        QString (Lumo::_Lumo_Text::*method)(QString&);
        QString in;
        QString out;
    };
    // RemoveSPACE takes off the first character without looking at what it is: "X" becomes "". A
    // caller must therefore check for the blank before calling it. RemoveSPACEend accepts an empty
    // text and returns it empty.
    const std::vector<Case> cases = {
        {&Lumo::_Lumo_Text::RemoveSPACE, " ABC", "ABC"},
        {&Lumo::_Lumo_Text::RemoveSPACE, "X", ""},
        {&Lumo::_Lumo_Text::RemoveSPACEend, "ABC ", "ABC"},
        {&Lumo::_Lumo_Text::RemoveSPACEend, "", ""},
        {&Lumo::_Lumo_Text::RemoveExtraSpaces, "A   B  ", "A B "},
        {&Lumo::_Lumo_Text::RemoveExtraSpaces, "   ", " "},
        {&Lumo::_Lumo_Text::RemoveExtraSpaces, "A B", "A B"},
    };
    for (const auto& c : cases) {
        QString arg = c.in;
        EXPECT_EQ((box->control()->*c.method)(arg), c.out);
        EXPECT_EQ(arg, c.in);  // the caller's variable is left alone
        EXPECT_EQ(box->Text(), c.out);
    }
    // A text longer than a 16-bit counter can walk is handled whole.
    QString longText = QString(40000, QLatin1Char('A')) + QStringLiteral("  B");
    // 40000 lies beyond 32767, the highest value of a signed 16-bit number, and the pair of blanks
    // comes only after that point.
    EXPECT_EQ(box->control()->RemoveExtraSpaces(longText), QString(40000, QLatin1Char('A')) + QStringLiteral(" B"));
}

// ---- focus look

TEST_F(LumoBoxTest, FocusLookOnEntryAndOffOnExit) {
    showAndActivate();
    // Qt may give the focus to the box when the window becomes active. Moving it away before the
    // handlers are connected makes the SetFocus below a real entry that is counted once.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->setBackColor(0xC0C0C0));
    ASSERT_TRUE(box->setText("MARIA"));
    int got = 0, lost = 0;
    QObject::connect(box, &LumoText::GotFocus, window.get(), [&] { ++got; });
    QObject::connect(box, &LumoText::LostFocus, window.get(), [&] { ++lost; });
    auto* label = box->widget()->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);

    box->SetFocus();
    EXPECT_EQ(got, 1);
    // The colour number keeps red in its lowest byte and blue in its highest. 0x80FFFF is
    // therefore red FF, green FF, blue 80, as the palette check on the next line spells out.
    EXPECT_EQ(box->BackColor(), 0x80FFFFu);
    EXPECT_EQ(text3()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x80));
    EXPECT_TRUE(box->Font().bold());
    EXPECT_TRUE(label->font().bold());
    EXPECT_FALSE(text3()->hasFrame());
    // Entry selects the whole text: start 0 and the five letters of "MARIA".
    EXPECT_EQ(box->SelStart(), 0);
    EXPECT_EQ(box->SelLength(), 5);

    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(box->BackColor(), 0xFFFFFFu);  // whatever was set before
    EXPECT_FALSE(box->Font().bold());
    EXPECT_FALSE(label->font().bold());
    EXPECT_TRUE(text3()->hasFrame());
}

TEST_F(LumoBoxTest, FocusGoingToAnotherWindowAndBackIsNoExit) {
    showAndActivate();
    other->setFocus(Qt::TabFocusReason);
    int got = 0, lost = 0;
    QObject::connect(box, &LumoText::GotFocus, window.get(), [&] { ++got; });
    QObject::connect(box, &LumoText::LostFocus, window.get(), [&] { ++lost; });
    box->SetFocus();
    // The text has both a pair of blanks and a trailing one, so it would show at once if the exit
    // rules ran while the other window is in front.
    ASSERT_TRUE(box->setText("A  B "));
    QWidget message;
    auto* ok = new QLineEdit(&message);
    message.show();
    // Qt also sends a focus-out event when the window stops being active, with the active window
    // change as its reason. The box has to tell this from the user moving on to another field.
    QApplication::setActiveWindow(&message);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&message));
    ok->setFocus();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(box->Text(), "A  B ");
    EXPECT_EQ(box->BackColor(), 0x80FFFFu);
    message.hide();
    // Coming back, Qt returns the focus to the box, and this must not count as a second entry: got
    // stays at 1.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(box->hasFocus());
    // Now the focus moves inside the same window, which is a real exit: "A  B " collapses to "A B
    // " and then loses its last blank.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(box->Text(), "A B");
}

// ---- geometry

TEST_F(LumoBoxTest, ResizeMovesOnlyTheTextBoxWidth) {
    Lumo::_Lumo_Text* c = box->control();
    // The text box is always 5 units narrower than the control: 1140 gives 1135 and 3000 gives
    // 2995. Its top and height stay at 225 and 285 even when the control's height changes.
    ASSERT_EQ(c->SetExtent(1140, 555), Lumo::StatusOk);
    const QRect label = c->ChildRect("Label1");
    EXPECT_EQ(c->ChildRect("Text3"), QRect(0, 225, 1135, 285));
    ASSERT_EQ(c->SetExtent(3000, 600), Lumo::StatusOk);
    EXPECT_EQ(c->ChildRect("Text3"), QRect(0, 225, 2995, 285));
    EXPECT_EQ(c->ChildRect("Label1"), label);
    EXPECT_EQ(label.topLeft(), QPoint(0, 0));
    EXPECT_EQ(label.height(), 195);

    // A size given in pixels (by a window's layout) follows the same rule.
    showAndActivate();
    // Extents count 1440 units to the inch, so this is the number of units in a pixel. At 96 dpi
    // it is 15: 400 pixels make 6000 units, the text box gets 5995, and that rounds back to 400
    // pixels. Its top of 225 lands on pixel 15.
    const double tpp = 1440.0 / box->widget()->logicalDpiX();
    box->widget()->resize(400, box->widget()->height());
    EXPECT_EQ(c->GetExtent().width(), qRound(400 * tpp));
    EXPECT_EQ(c->ChildRect("Text3").width(), qRound(400 * tpp) - 5);
    EXPECT_EQ(text3()->width(), qRound((qRound(400 * tpp) - 5) / tpp));
    EXPECT_EQ(text3()->y(), qRound(225 / tpp));
}

TEST_F(LumoBoxTest, CaptionGrowsWithItsText) {
    // Widths are compared with each other and not with fixed numbers, because they depend on the
    // fonts of the machine.
    const int before = box->control()->ChildRect("Label1").width();
    ASSERT_TRUE(box->setALABEL("Nome completo do paciente"));
    EXPECT_GT(box->control()->ChildRect("Label1").width(), before);
    EXPECT_EQ(box->ALABEL(), "Nome completo do paciente");
}

// ---- properties

TEST_F(LumoBoxTest, EnabledGetRepaintsThePutDoesNot) {
    ASSERT_TRUE(box->setBackColor(0xC0FFC0));
    ASSERT_TRUE(box->setEnabled(false));
    // BackColor is read before Enabled() on purpose. Calling Enabled() sets the colour, grey when
    // disabled and white when enabled, so swapping these checks would change their results. The
    // inner edit is asked directly in between, which repaints nothing.
    EXPECT_EQ(box->BackColor(), 0xC0FFC0u);
    EXPECT_FALSE(text3()->isEnabled());
    EXPECT_FALSE(box->Enabled());
    EXPECT_EQ(box->BackColor(), 0x808080u);
    EXPECT_EQ(text3()->palette().color(QPalette::Disabled, QPalette::Base), QColor(0x80, 0x80, 0x80));
    ASSERT_TRUE(box->setEnabled(true));
    EXPECT_EQ(box->BackColor(), 0x808080u);
    EXPECT_TRUE(box->Enabled());
    // The colour put at the start, 0xC0FFC0, does not come back: reading Enabled() on an enabled
    // box sets white.
    EXPECT_EQ(box->BackColor(), 0xFFFFFFu);
    EXPECT_EQ(text3()->palette().color(QPalette::Active, QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(LumoBoxTest, DefaultMemberIsTheText) {
    ASSERT_TRUE(box->setTXTUSUARIO("ANA"));
    EXPECT_EQ(box->Text(), "ANA");
    ASSERT_TRUE(box->setText("JOAO"));
    EXPECT_EQ(box->TXTUSUARIO(), "JOAO");
    // Late binding: the default member by the name the class gives for it.
    QWidget* w = box->widget();
    const QMetaObject* mo = w->metaObject();
    // The class info gives the member's name as text. setProperty returns true only for a property
    // the class declares, so the assert below proves that the name leads to a real one, and
    // TXTUSUARIO and Text then show the same value.
    const int ci = mo->indexOfClassInfo("DefaultProperty");
    ASSERT_GE(ci, 0);
    const char* member = mo->classInfo(ci).value();
    EXPECT_STREQ(member, "TXTUSUARIO");
    EXPECT_STREQ(mo->userProperty().name(), "TXTUSUARIO");
    ASSERT_TRUE(w->setProperty(member, QStringLiteral("PEDRO")));
    EXPECT_EQ(box->Text(), "PEDRO");
    EXPECT_EQ(w->property("Text").toString(), "PEDRO");
}

TEST_F(LumoBoxTest, RefusedPutsLeaveTheStateAsItWas) {
    ASSERT_TRUE(box->setMaxLength(30));
    ASSERT_TRUE(box->setText("ABCDEF"));
    ASSERT_TRUE(box->setSelStart(2));
    ASSERT_TRUE(box->setSelLength(3));
    ASSERT_TRUE(box->setAlignment(1));
    ASSERT_TRUE(box->setBackColor(0xFFFFFF));
    // Connected after the accepted puts above, so a notice can come only from a refused one.
    QStringList notices;
    QObject::connect(box, &LumoText::PropertyChanged, window.get(), [&](const QString& n) { notices << n; });

    struct Case {
        const char* name;
        std::function<bool()> put;
    };
    const std::vector<Case> cases = {
        {"MaxLength", [&] { return box->setMaxLength(-1); }},
        {"SelStart", [&] { return box->setSelStart(-1); }},
        {"SelLength", [&] { return box->setSelLength(-2); }},
        {"Alignment", [&] { return box->setAlignment(3); }},
        {"BackColor", [&] { return box->setBackColor(0x01000000); }},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.put()) << c.name;
    // The handle reports a refusal as false, while the control underneath gives the status code
    // for it.
    EXPECT_EQ(box->control()->put_MaxLength(-1), Lumo::ErrInvalidPropertyValue);
    EXPECT_EQ(box->MaxLength(), 30);
    EXPECT_EQ(box->Text(), "ABCDEF");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(box->SelLength(), 3);
    EXPECT_EQ(box->Alignment(), 1);
    EXPECT_EQ(box->BackColor(), 0xFFFFFFu);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(LumoBoxTest, PutsTellTheHostWhichPropertyChanged) {
    QStringList notices;
    QObject::connect(box, &LumoText::PropertyChanged, window.get(), [&](const QString& n) { notices << n; });
    // Settings loaded at creation do not count as a change, although the fixture passes a caption.
    // Only the puts below make the control dirty.
    EXPECT_FALSE(box->control()->IsDirty());
    box->setALABEL("Cidade");
    box->setMaxLength(20);
    box->setUPTEXT(true);
    box->setText("X");
    EXPECT_EQ(notices, QStringList({"ALABEL", "MaxLength", "UPTEXT", "Text"}));
    EXPECT_TRUE(box->control()->IsDirty());
}

TEST_F(LumoBoxTest, SelectionMembersAsTypeAheadUsesThem) {
    ASSERT_TRUE(box->setText("MARIA DA SILVA"));
    EXPECT_EQ(box->SelStart(), 0);  // a text set by code leaves the caret at the start
    ASSERT_TRUE(box->setSelStart(3));
    // The text has 14 characters, so from position 3 only 11 are left and the length is cut to
    // that. A value too large is cut, whereas a negative one is refused.
    ASSERT_TRUE(box->setSelLength(100));  // as far as the text goes
    EXPECT_EQ(box->SelLength(), 11);
    EXPECT_EQ(box->SelText(), "IA DA SILVA");
    // The selected tail is replaced: "MAR" stays and "CO" follows, giving "MARCO". The start of 99
    // put next is then cut to its length, 5.
    ASSERT_TRUE(box->setSelText("CO"));
    EXPECT_EQ(box->Text(), "MARCO");
    ASSERT_TRUE(box->setSelStart(99));
    EXPECT_EQ(box->SelStart(), 5);
    EXPECT_EQ(box->SelLength(), 0);
}

TEST_F(LumoBoxTest, HandleIsFoundFromTheWidgetAndItsInsidesAreNotControls) {
    // The object name is the one given to create. The outer widget counts as the control but not
    // as being inside it. For the inner edit it is the other way round, and the plain edit is
    // neither.
    QWidget* w = window->findChild<QWidget*>(QStringLiteral("Txt_Nome"));
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), "Lumo_Text");
    EXPECT_TRUE(LumoText::isLumoText(w));
    EXPECT_EQ(LumoText::fromWidget(w), box);
    EXPECT_EQ(LumoText::fromWidget(other), nullptr);
    EXPECT_FALSE(LumoText::isLumoText(text3()));
    EXPECT_TRUE(LumoText::isInsideLumoText(text3()));
    EXPECT_FALSE(LumoText::isInsideLumoText(other));
    EXPECT_FALSE(LumoText::isInsideLumoText(w));
}

}  // namespace
