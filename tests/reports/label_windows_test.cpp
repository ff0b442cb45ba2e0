// The label designer opened from the marking list, the label-size dialog and
// the sheet-layout dialog with its settings file.
#include "labels_fixture.h"
#include "support/device_targets.h"

#include <QElapsedTimer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <sys/stat.h>

namespace {

using Labels::SheetField;

// Gives the designer's tests a group name of their own over the shared fixture, which supplies the
// windows, the scripted answers and the handlers for dialogs.
class LabelDesigner : public LabelsTest {};

// The click opens the designer as a dialog, so the checks must run while it is open. They go into
// a handler registered beforehand with when(), which is called during the click.
TEST_F(LabelDesigner, OpensFromTheMarkingListWithTheDefaultLayout) {
    Frm_Aniversariantes* lista = markingList({1});
    ASSERT_TRUE(lista->Command1->isEnabled());
    // Without this flag a dialog that never opened would pass, since none of the expectations
    // inside the handler would have run.
    bool seen = false;
    when<Frm_Etiqueta_CFG>("Frm_Etiqueta_CFG", [&](Frm_Etiqueta_CFG* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), "Configuração da etiqueta");
        EXPECT_EQ(d->size(), QSize(297, 282));
        EXPECT_DOUBLE_EQ(d->LabelWidth(), 8.5);
        EXPECT_DOUBLE_EQ(d->LabelHeight(), 5.5);
        EXPECT_EQ(d->ShadowSize(), QSizeF(8.5, 5.5));
        EXPECT_EQ(d->SheetLayout(), Labels::SheetLayout{});
        EXPECT_EQ(d->rows->text(), "1");
        EXPECT_EQ(d->pagemargintop->text(), "10");
        EXPECT_EQ(d->Command2->toolTip(), "Imprime estatísticas");
        EXPECT_EQ(d->cmdfim->toolTip(), "Sair");
        EXPECT_FALSE(d->WorkBar->isVisible());
    });
    lista->Command1->click();
    EXPECT_TRUE(seen);
    // Compares the whole list, so a second dialog opened by the same click would fail here as
    // well.
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Etiqueta_CFG"});
}

// The work area is laid out when the designer is shown, although the user cannot see it: it lies
// outside the window. The test reads both the computed figures and the positions of the widgets.
TEST_F(LabelDesigner, ShowingItLaysOutTheHiddenWorkArea) {
    Frm_Etiqueta_CFG* d = designer();
    d->show();
    // Lets the pending events of showing the window run before the layout is read.
    QCoreApplication::processEvents();
    const Labels::WorkArea& a = d->WorkAreaShown();
    ASSERT_EQ(a.top.texts.size(), 9u);  // 0 to 8
    ASSERT_EQ(a.left.texts.size(), 7u);  // 0 to 6
    EXPECT_FALSE(d->HScroll1->isEnabled());
    EXPECT_FALSE(d->VScroll1->isEnabled());
    // The rulers lie along the label's top and left edges.
    EXPECT_EQ(d->BarTop->geometry().left(), d->label->geometry().left());
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
    // it. The same holds for right() on the next line.
    EXPECT_EQ(d->BarTop->geometry().bottom() + 1, d->label->geometry().top());
    EXPECT_EQ(d->BarLeft->geometry().right() + 1, d->label->geometry().left());
    // It lies beyond the window's right edge.
    EXPECT_GE(d->WorkBar->geometry().left(), d->width());
}

// Command1 sets up the label's image and then opens the print dialog. The designer is disabled
// while that dialog is open and enabled again after it.
TEST_F(LabelDesigner, PrintButtonPreparesThePrintSurfaceForTheLabel) {
    Frm_Etiqueta_CFG* d = designer();
    bool seen = false;
    when<PrintManager>("PrintManager", [&](PrintManager*) {
        seen = true;
        EXPECT_FALSE(d->isEnabled());
        EXPECT_EQ(d->LabelImageSize(), QSizeF(8.5, 5.5));
        // The drawing width is the label's width less 30 twips. That is 30 / 1440 of an inch,
        // about 0.053 cm, which leaves roughly 8.447 of the 8.5 cm.
        EXPECT_NEAR(d->LabelImageScale().width(), 8.5 - Labels::cmOfTwips(30), 1e-9);
    });
    d->Command1->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(d->isEnabled());
}

// Size and layout live in the designer window and go away with it. Both are changed first, so that
// defaults seen in the next window cannot be values that were simply left alone.
TEST_F(LabelDesigner, EscClosesItAndTheNextOpeningStartsFromTheDefaults) {
    Frm_Etiqueta_CFG* d = designer();
    d->setLabelSize(12.1, 12.1);
    d->setSheetLayout({"2", "3", "1", "1", "5", "5"});
    showActive(d);
    // The key goes to the widget with the focus, as a real key press would, and to the window
    // itself when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape);
    ASSERT_FALSE(Forms::isLoaded<Frm_Etiqueta_CFG>());
    QCoreApplication::processEvents();
    Frm_Etiqueta_CFG* again = designer();
    EXPECT_DOUBLE_EQ(again->LabelWidth(), 8.5);
    EXPECT_EQ(again->SheetLayout(), Labels::SheetLayout{});
}

// ---- label sizes ---------------------------------------------------------------

class LabelSizeDialog : public LabelsTest {};

// The dialog takes its start values from the designer and shows them in hundredths of a centimetre
// on the bars, so 8.5 cm is 850.
TEST_F(LabelSizeDialog, OpensWithTheDesignersSizeOnItsScrollBars) {
    Frm_Etiqueta_CFG* d = designer();
    bool seen = false;
    when<Frm_Etiqueta>("Frm_Etiqueta", [&](Frm_Etiqueta* s) {
        seen = true;
        EXPECT_FALSE(d->isEnabled());
        EXPECT_EQ(s->windowTitle(), "Configurações da etiqueta");
        EXPECT_EQ(s->HScroll1->value(), 850);
        EXPECT_EQ(s->HScroll2->value(), 550);
        EXPECT_EQ(s->Label3->text(), "8,5 x 5,5 cm");
        EXPECT_EQ(s->Combo1->currentText(), "Select...");
        // The eight presets and the "Select..." line in front of them.
        EXPECT_EQ(s->Combo1->count(), 9);
        // The bars limit a label to between 1 and 30 cm in width, and to 50 cm in height.
        EXPECT_EQ(s->HScroll1->minimum(), 100);
        EXPECT_EQ(s->HScroll1->maximum(), 3000);
        EXPECT_EQ(s->HScroll2->maximum(), 5000);
    });
    d->Command2->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(d->isEnabled());
}

// Each case runs its steps inside the open dialog and then looks at the designer. Applying must
// change label, shadow and rulers together, and leaving in any other way must change none of them.
TEST_F(LabelSizeDialog, ChoosingAndApplying) {
    const struct {
        const char* name;
        std::function<void(Frm_Etiqueta*)> act;
        double w, h;
        // Zero marks the cases in which nothing may be redrawn. Elsewhere the counts include the
        // zero on the ruler: 11.8 cm rounds to 12 and shows 13 numbers.
        std::size_t topNumbers, leftNumbers;
    } cases[] = {
        {"DVD Insert and Aplicar",
         [](Frm_Etiqueta* s) {
             s->Combo1->setCurrentText("DVD Insert");
             EXPECT_EQ(s->Label3->text(), "27,3 x 18 cm");
             s->Command2->click();
         },
         27.3, 18.0, 28, 19},
        {"Select... after a preset keeps the preset",
         [](Frm_Etiqueta* s) {
             s->Combo1->setCurrentText("CD Inlay");
             s->Combo1->setCurrentText("Select...");
             // "Select..." has no size, so choosing it leaves the bars where the preset before it
             // had put them.
             EXPECT_EQ(s->HScroll1->value(), 1500);
             s->Command2->click();
         },
         15.0, 11.8, 16, 13},
        {"547 hundredths become 5.47 cm, and Enter applies",
         [](Frm_Etiqueta* s) {
             s->HScroll2->setValue(547);
             EXPECT_EQ(s->Label3->text(), "8,5 x 5,47 cm");
             showActive(s);
             // Enter is pressed on a scroll bar and not on the button, which shows that the dialog
             // applies without the focus on "Aplicar".
             QTest::keyClick(s->HScroll1, Qt::Key_Return);
         },
         8.5, 5.47, 9, 6},
        {"Esc after moving the bars changes nothing",
         [](Frm_Etiqueta* s) {
             s->HScroll1->setValue(2000);
             showActive(s);
             QTest::keyClick(s->HScroll1, Qt::Key_Escape);
         },
         8.5, 5.5, 0, 0},
        {"Sair changes nothing",
         [](Frm_Etiqueta* s) {
             s->Combo1->setCurrentText("Greeting Card");
             s->cmdfim->click();
         },
         8.5, 5.5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unloads the windows of the previous case, so that each one starts from a new designer
        // with the 8.5 x 5.5 label.
        Forms::unloadAll();
        Frm_Etiqueta_CFG* d = designer();
        d->show();
        QCoreApplication::processEvents();
        // The count is taken after the first drawing. A redraw adds one drawing to this list, so
        // the difference tells whether the dialog's result reached the rulers.
        const std::size_t drawings = d->BarTop->drawings().size();
        when<Frm_Etiqueta>("Frm_Etiqueta", c.act);
        d->Command2->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Forms::isLoaded<Frm_Etiqueta>());
        EXPECT_TRUE(d->isEnabled());
        EXPECT_NEAR(d->LabelWidth(), c.w, 1e-9);
        EXPECT_NEAR(d->LabelHeight(), c.h, 1e-9);
        EXPECT_EQ(d->ShadowSize(), QSizeF(d->LabelWidth(), d->LabelHeight()));
        if (c.topNumbers) {
            // Redrawn: the rulers' new numbers drawn over the old ones.
            ASSERT_EQ(d->BarTop->drawings().size(), drawings + 1);
            EXPECT_EQ(d->WorkAreaShown().top.texts.size(), c.topNumbers);
            EXPECT_EQ(d->WorkAreaShown().left.texts.size(), c.leftNumbers);
        } else {
            EXPECT_EQ(d->BarTop->drawings().size(), drawings);
        }
    }
}

// ---- sheet layout --------------------------------------------------------------

class SheetLayoutDialog : public LabelsTest {
protected:
    // The dialog as the designer's "Configurar folha de etiquetas" opens it,
    // with the designer's layout set first.
    LabelWizard* openFrom(const Labels::SheetLayout& layout) {
        designer()->setSheetLayout(layout);
        // Stays null if the click does not open the dialog, which callers can check before they
        // use the pointer.
        LabelWizard* opened = nullptr;
        when<LabelWizard>("LabelWizard", [&](LabelWizard* w) { opened = w; });
        // The layout has to be set before this click, because the dialog copies it into its boxes
        // as it opens.
        designer()->Command3->click();
        return opened;
    }
    // The order of the boxes is not that of the layout's fields: Text3 holds the row spacing and
    // Text4 the column spacing, while SheetLayout lists the column spacing first. A layout of 2,
    // 3, 4, 5 therefore shows as 2, 3, 5, 4.
    static QStringList boxes(LabelWizard* w) {
        return {w->Text1->text(), w->Text2->text(), w->Text3->text(),
                w->Text4->text(), w->Text5->text(), w->Text6->text()};
    }
    // The bars are numbered like the boxes, so HScroll3 is the row spacing and HScroll4 the column
    // spacing.
    static std::vector<int> bars(LabelWizard* w) {
        return {w->HScroll1->value(), w->HScroll2->value(), w->HScroll3->value(),
                w->HScroll4->value(), w->HScroll5->value(), w->HScroll6->value()};
    }
};

// Box and bar of one value affect each other. A text that reads as a number moves the bar, and a
// bar that moves writes its whole number back into the box.
TEST_F(SheetLayoutDialog, OpensWithTheDesignersSixValuesInBoxesAndScrollBars) {
    const struct {
        const char* name;
        Labels::SheetLayout layout;
        QStringList boxes;  // Text1..Text6
        // Bars stay within their range: the row spacing 20000 puts its bar at 10000, while the box
        // keeps the text. A text that is no number leaves its bar at 1.
        std::vector<int> bars;
    } cases[] = {
        {"defaults", {}, {"1", "1", "1", "1", "10", "10"}, {1, 1, 1, 1, 10, 10}},
        {"two by three with gaps", {"2", "3", "4", "5", "12", "8"}, {"2", "3", "5", "4", "12", "8"}, {2, 3, 5, 4, 12, 8}},
        // A decimal moves its bar, whose reaction writes the whole number.
        {"row spacing 1,5", {"1", "1", "1", "1,5", "10", "10"}, {"1", "1", "2", "1", "10", "10"}, {1, 1, 2, 1, 10, 10}},
        // Texts that no scroll bar can take stay as typed.
        {"no number and out of range",
         {"1", "1", "abc", "20000", "10", ""},
         {"1", "1", "20000", "abc", "10", ""},
         {1, 1, 10000, 1, 10, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        LabelWizard* w = openFrom(c.layout);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(boxes(w), c.boxes);
        EXPECT_EQ(bars(w), c.bars);
        EXPECT_TRUE(w->windowTitle().startsWith("Configurações da folha de etiqueta - "));
        // The boxes, the file and the printing all count in millimetres.
        EXPECT_EQ(w->Label7->text(), "Medidas em milímetros");
        // Unlike the size dialog, this one leaves the designer enabled while it is open.
        EXPECT_TRUE(designer()->isEnabled());
    }
}

// Moves the bars one after another and expects boxes, caption and preview to follow each move,
// with no button pressed in between.
TEST_F(SheetLayoutDialog, PreviewFollowsTheScrollBars) {
    LabelWizard* w = openFrom({});
    EXPECT_EQ(w->windowTitle(), "Configurações da folha de etiqueta - 1 etiqueta(s)");
    ASSERT_EQ(w->Picture3->shown().boxes.size(), 1u);
    EXPECT_EQ(w->Picture3->shown().boxes[0], QRectF(2.5, 2.5, 21.25, 13.75));
    w->HScroll1->setValue(2);
    w->HScroll2->setValue(3);
    w->HScroll4->setValue(4);
    w->HScroll3->setValue(5);
    EXPECT_EQ(boxes(w), (QStringList{"2", "3", "5", "4", "10", "10"}));
    EXPECT_EQ(w->windowTitle(), "Configurações da folha de etiqueta - 6 etiqueta(s)");
    const auto& b = w->Picture3->shown().boxes;
    ASSERT_EQ(b.size(), 6u);
    // The first gap is 4 mm, one unit of the preview: 2.5 + 21.25 + 1 = 24.75.
    EXPECT_EQ(b[1].topLeft(), QPointF(24.75, 2.5));
    // Box 4 is the first one in the third row, two steps of 13.75 + 1.25 below the top margin: 2.5
    // + 30 = 32.5.
    EXPECT_EQ(b[4].topLeft(), QPointF(2.5, 32.5));
    // Typing a word into a gap leaves the dialog working.
    w->Text4->setText("largo");
    // Moving another bar draws the preview again while the gap holds a word. All six boxes must
    // still be there, and the word must not be overwritten.
    w->HScroll6->setValue(20);
    EXPECT_EQ(w->Picture3->shown().boxes.size(), 6u);
    EXPECT_EQ(w->Text4->text(), "largo");
}

// "Aplicar" passes on the texts of the boxes and not the values of the bars, so decimals and
// blanks reach the designer unchanged.
TEST_F(SheetLayoutDialog, AplicarHandsTheTextsAsTheyStandAndSairNothing) {
    LabelWizard* w = openFrom({});
    w->HScroll1->setValue(2);
    w->Text3->setText("1,5");
    w->Text6->setText(" 7 ");
    w->Command2->click();
    EXPECT_FALSE(Forms::isLoaded<LabelWizard>());
    // Text3, the row spacing, arrives as the fourth field of the layout, with its decimal. The
    // blanks around the 7 are kept as well.
    EXPECT_EQ(designer()->SheetLayout(), (Labels::SheetLayout{"2", "1", "1", "1,5", "10", " 7 "}));

    // Opened again, each bar's reaction writes its whole number.
    w = openFrom(designer()->SheetLayout());
    // On opening, 1,5 rounds to 2, the bar moves from 1 to 2 and its reaction replaces the text.
    // Merely opening the dialog can thus change what a later "Aplicar" hands over.
    EXPECT_EQ(w->Text3->text(), "2");
    EXPECT_EQ(w->Text6->text(), "7");
    w->HScroll2->setValue(9);
    showActive(w);
    QTest::keyClick(w->Text5, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<LabelWizard>());
    // The bar had already moved to 9, but Esc closes the dialog without passing anything on.
    EXPECT_EQ(designer()->rows->text(), "1");

    // Enter presses "Aplicar", also from a box.
    w = openFrom(designer()->SheetLayout());
    w->HScroll2->setValue(4);
    showActive(w);
    EXPECT_EQ(QApplication::focusWidget(), w->Command2);
    // Enter goes to a text box here, so it is the dialog that has to press the button, whatever
    // has the focus.
    QTest::keyClick(w->Text5, Qt::Key_Return);
    EXPECT_EQ(designer()->rows->text(), "4");
}

// Saves from one dialog and reads in another that starts from the defaults, so that the values
// shown at the end must have come from the file.
TEST_F(SheetLayoutDialog, SalvarWritesTheFileAndAbrirReadsItBack) {
    LabelWizard* w = openFrom({"3", "7", "2", "4", "12", "8"});
    const QString path = file("folha.lws");  // no extension is added to a typed name
    // Holds the answers for the file chooser. An empty list, as used further down, stands for a
    // cancelled one.
    script.files = {path};
    w->Command4->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[LABEL WIZARD SETTINGS]\r\ncolumns=3\r\nrows=7\r\ncolumnspacing=2\r\n"
                                      "rowspacing=4\r\ntopmargin=12\r\nleftmargin=8\r\n"));
    f.close();
    EXPECT_TRUE(script.shown.empty());
    // Closes the designer too, since its layout would otherwise fill the next dialog with the
    // saved values.
    Forms::unloadAll();

    w = openFrom({});
    script.files = {path};
    w->Command3->click();
    EXPECT_EQ(boxes(w), (QStringList{"3", "7", "4", "2", "12", "8"}));
    EXPECT_EQ(bars(w), (std::vector<int>{3, 7, 4, 2, 12, 8}));
    // Three columns by seven rows: the preview is drawn again after reading, without any bar being
    // touched by hand.
    EXPECT_EQ(w->Picture3->shown().boxes.size(), 21u);
    EXPECT_TRUE(script.shown.empty());

    // Cancelling either chooser does nothing.
    script.files.clear();
    w->Command3->click();
    w->Command4->click();
    EXPECT_EQ(boxes(w), (QStringList{"3", "7", "4", "2", "12", "8"}));
}

// Lines take effect one by one, so a line that cannot be read leaves the earlier ones applied. The
// user is told through a message, and the preview must match whatever the boxes then hold.
TEST_F(SheetLayoutDialog, AbrirAppliesLinesUntilOneCannotBeRead) {
    const struct {
        const char* name;
        QByteArray bytes;
        // With "rows=1,4" the whole number is 1, where the bar already stands. It does not move,
        // so it does not rewrite the box and "1,4" stays. With "rowspacing=1,5" the bar goes to 2
        // and the box with it.
        QStringList boxes;
        bool message;
    } cases[] = {
        {"only rows", "rows=4\r\n", {"1", "4", "1", "1", "10", "10"}, false},
        {"comma decimal row spacing: the bar moves and rewrites the box", "rowspacing=1,5\r\n",
         {"1", "1", "2", "1", "10", "10"}, false},
        {"a decimal the bar already shows stays in its box", "rows=1,4\r\n", {"1", "1,4", "1", "1", "10", "10"}, false},
        {"case and blanks in keys change nothing", "Columns=5\r\nrows =5\r\n", {"1", "1", "1", "1", "10", "10"}, false},
        {"an empty line stops and says so", "columns=2\r\n\r\nrows=9\r\n", {"2", "1", "1", "1", "10", "10"}, true},
        {"a file with LF line ends reads as one with CR LF",
         "[LABEL WIZARD SETTINGS]\ncolumns=3\nrows=7\ncolumnspacing=2\nrowspacing=4\ntopmargin=12\nleftmargin=8\n",
         {"3", "7", "4", "2", "12", "8"}, false},
        {"an empty line in an LF file stops and says so", "columns=2\n\nrows=9\n", {"2", "1", "1", "1", "10", "10"},
         true},
        {"empty lines closing the file are no stop", "rows=3\n\n", {"1", "3", "1", "1", "10", "10"}, false},
        {"out of range stops, earlier lines kept", "columns=2\r\nrowspacing=20000\r\nrows=9\r\n",
         {"2", "1", "1", "1", "10", "10"}, true},
        {"a margin that is no number", "topmargin=5\r\nleftmargin=dez\r\n", {"1", "1", "1", "1", "5", "10"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        // The recorded messages belong to the script and not to the windows, so they are emptied
        // separately before each case.
        script.shown.clear();
        LabelWizard* w = openFrom({});
        QFile f(file("ler.lws"));
        // All cases share one file name, so the file is cut first, or a short case could keep the
        // end of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        script.files = {f.fileName()};
        w->Command3->click();
        EXPECT_EQ(boxes(w), c.boxes);
        ASSERT_EQ(script.shown.size(), c.message ? 1u : 0u);
        if (c.message) EXPECT_TRUE(script.shown[0].text.contains("a leitura parou nela")) << qPrintable(script.shown[0].text);
        // The preview shows what the boxes hold.
        EXPECT_EQ(w->Picture3->shown().boxes.size(),
                  static_cast<std::size_t>(*Labels::ReadWhole(c.boxes[0]) * *Labels::ReadWhole(c.boxes[1])));
    }
}

// Neither failure may pass in silence: saving into a missing folder and opening a missing file
// each add one message, and after the failed save the dialog stays open with its values.
TEST_F(SheetLayoutDialog, AFileThatCannotBeWrittenIsReportedNotShownAsSaved) {
    LabelWizard* w = openFrom({});
    script.files = {file("nao-existe/folha.lws")};
    w->Command4->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("Não foi possível gravar o arquivo"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_FALSE(QFile::exists(file("nao-existe/folha.lws")));
    EXPECT_TRUE(Forms::isLoaded<LabelWizard>());

    script.files = {file("sumiu.lws")};
    w->Command3->click();
    // The messages pile up here, as the list is not cleared in between, so the second failure is
    // found at index 1.
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_TRUE(script.shown[1].text.startsWith("Não foi possível abrir o arquivo"));
}

// Saved onto a device, a pipe or a link to a device, the settings are
// refused with what the target is, and it stays as it was (as root, choosing
// /dev/null would otherwise replace the system's).
TEST_F(SheetLayoutDialog, SalvarOntoADeviceOrAPipeIsRefusedAndReplacesNothing) {
    LabelWizard* w = openFrom({"3", "7", "2", "4", "12", "8"});
    // The helper is given two functions: one that makes a separate path for each kind of target,
    // and one that saves onto such a path and checks the message.
    expectEachNonFileTargetUntouched(
        [&](TargetKind k) { return file(QStringLiteral("alvo-%1.lws").arg(int(k))); },
        [&](const QString& path) {
            script.shown.clear();
            script.files = {path};
            w->Command4->click();
            ASSERT_EQ(script.shown.size(), 1u);
            // The message must quote the chosen path, so the user can tell which file was meant,
            // and must also say what kind of thing the target is.
            EXPECT_TRUE(script.shown[0].text.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(path)));
            EXPECT_TRUE(namesTargetKind(script.shown[0].text)) << qPrintable(script.shown[0].text);
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
        });
}

// A settings file is a few lines: a device, a pipe or a huge file is refused
// at once, the boxes as they were.
TEST_F(SheetLayoutDialog, ADeviceAPipeOrAHugeFileIsRefusedAtOnce) {
    LabelWizard* w = openFrom({});
    // The boxes before the first attempt. Each refused file must leave them exactly like this.
    const QStringList antes = boxes(w);
    const struct {
        const char* name;
        // A function and not a finished path, so that the pipe and the large file are created when
        // their own case runs.
        std::function<QString()> make;
        const char* why;
    } cases[] = {
        {"/dev/zero", [] { return QStringLiteral("/dev/zero"); }, "Não é um arquivo comum."},
        {"a pipe nobody writes to",
         [&] {
             ::mkfifo(QFile::encodeName(file("cano.lws")).constData(), 0600);
             return file("cano.lws");
         },
         "Não é um arquivo comum."},
        {"300 MB",
         [&] {
             QFile f(file("enorme.lws"));
             f.open(QIODevice::WriteOnly);
             // Sets the length without writing any data: 300 shifted by 20 bits is 314,572,800
             // bytes.
             f.resize(300ll << 20);
             return file("enorme.lws");
         },
         "O arquivo é grande demais para um arquivo de etiquetas."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        script.files = {c.make()};
        QElapsedTimer clock;
        clock.start();
        w->Command3->click();
        // The time limit is part of the rule: /dev/zero has no end, so reading before checking
        // would not finish, and reading the large file whole would take needless time and memory.
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith("Não foi possível abrir o arquivo"));
        EXPECT_TRUE(script.shown[0].text.endsWith(QString::fromUtf8(c.why))) << qPrintable(script.shown[0].text);
        EXPECT_EQ(boxes(w), antes);
    }
}

}  // namespace
