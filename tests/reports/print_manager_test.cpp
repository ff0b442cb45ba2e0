// The print manager opened from the label designer: its choices, and the
// labels of the patients marked in the marking list printed sheet by sheet,
// as the print target records them.
#include "labels_fixture.h"
#include "support/PdfWords.h"
#include "reports/Frm_Envelope.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

// Drives the print manager through its own widgets against a recording print target, then checks
// the messages shown, the sheets recorded and which windows stay open. A test marks rows in the
// marking list, gives the designer a sheet layout, and calls print(), which queues the answer to
// the question and scripts what happens once the window opens. The helpers then turn the recorded
// documents back into names and corners, to be compared with the grid the labels came from. The
// fixture's script, its capture and the open windows are shared state, so tests that loop over
// cases close the windows and clear what they count before each case.
class LabelPrinting : public LabelsTest {
protected:
    // The printer names go in before a window is opened, because the print manager's list is
    // filled from them.
    void SetUp() override {
        LabelsTest::SetUp();
        capture.installed = {"Balcao", "Etiquetas"};
    }
    // Opens the print manager from the designer, lets the step choose, and
    // presses "Imprimir" with the given answer to the question.
    void print(int answer, std::function<void(PrintManager*)> choose = {}) {
        // The answer is queued and the handler registered before the designer's button is clicked,
        // since the window opens and is dealt with inside that click. The handler refers to this
        // call's own parameters, so it has to run before print() returns.
        script.answers.push_back(answer);
        when<PrintManager>("PrintManager", [&](PrintManager* pm) {
            // Kept before anything is pressed, so that a test can still reach the window when a
            // refusal leaves it open.
            manager = pm;
            if (choose) choose(pm);
            pm->Command2->click();
        });
        designer()->Command1->click();
    }
    // The grid rows of each printed sheet, by the labels' name lines.
    std::vector<QStringList> namesBySheet() const {
        // Each recorded document counts as one sheet and gives one list, even if it holds no name.
        // Only its first page is read.
        std::vector<QStringList> out;
        for (const Report::Document& d : capture.documents) {
            out.emplace_back();
            for (const Report::DisplayItem& it : d.pages.at(0).items)
                if (it.control == "Nome") out.back() << it.text;
        }
        return out;
    }
    // Top-left corners of the labels of a sheet, in centimetres.
    static std::vector<QPointF> places(const Report::Document& d) {
        // The corners come out in the order of the items, so index k here is the same label as
        // index k in namesBySheet().
        std::vector<QPointF> out;
        for (const Report::DisplayItem& it : d.pages.at(0).items)
            if (it.control == "Nome")
                out.emplace_back(it.box.left() / Labels::TwipsPerCm, it.box.top() / Labels::TwipsPerCm);
        return out;
    }
    // Reads column 1 of the open marking list, so expected names follow the grid instead of being
    // written out. The list must still hold the rows that were printed.
    QStringList namesOfRows(std::initializer_list<int> rows) {
        QStringList out;
        for (int r : rows) out << Forms::get<Frm_Aniversariantes>()->grid1->TextMatrix(r, 1);
        return out;
    }
    // A QPointer turns null when the window is destroyed, so a test can tell a window that closed
    // itself from one that stayed.
    QPointer<PrintManager> manager;
};

TEST_F(LabelPrinting, LoadsThePrintersAndTheQualityAndOrientationChoices) {
    // Set before the window is created, and to the second printer, so that a list merely opening
    // on its first entry would fail the check below.
    PrintTarget::SetCurrentPrinter("Etiquetas");
    PrintManager* pm = Forms::get<PrintManager>();
    EXPECT_EQ(pm->windowTitle(), "Impressão");
    // Two installed printers plus the PDF entry, which comes last at index 2.
    EXPECT_EQ(pm->Combo1->count(), 3);
    EXPECT_EQ(pm->Combo1->itemText(0), "Balcao");
    EXPECT_EQ(pm->Combo1->itemText(2), "Imprimir para arquivo (PDF)");
    EXPECT_EQ(pm->Combo1->currentText(), "Etiquetas");
    EXPECT_EQ(pm->Combo2->currentText(), "Medium");
    EXPECT_EQ(pm->Combo2->count(), 4);
    EXPECT_EQ(pm->Combo3->currentText(), "Portrait");
    EXPECT_EQ(pm->Combo3->count(), 2);
    EXPECT_EQ(pm->Text3->text(), "1");
    EXPECT_EQ(pm->HScroll3->maximum(), 10000);
    // Moving the scroll bar must write the number of copies into the text field.
    pm->HScroll3->setValue(3);
    EXPECT_EQ(pm->Text3->text(), "3");
    EXPECT_EQ(pm->BT_Sair->toolTip(), "Sair (ESC)");
}

TEST_F(LabelPrinting, LongPrinterNamesReadWholeInTheList) {
    // The two names differ only in their last character, so a list that cut them short would show
    // two entries nobody could tell apart.
    capture.installed = {"HP-LaserJet-Pro-M404-M405-Recepcao-Sala-1", "HP-LaserJet-Pro-M404-M405-Recepcao-Sala-2"};
    PrintTarget::SetCurrentPrinter(capture.installed[1]);
    PrintManager* pm = Forms::get<PrintManager>();
    showActive(pm);
    // The list must be open before it is measured: its viewport has its real width only once it is
    // laid out on the screen.
    pm->Combo1->showPopup();
    const QFontMetrics fm(pm->Combo1->view()->font());
    for (const QString& nome : capture.installed)
        EXPECT_GT(pm->Combo1->view()->viewport()->width(), fm.horizontalAdvance(nome)) << nome.toStdString();
    pm->Combo1->hidePopup();
    // The tooltip has to follow the selection: first the current printer, then the entry picked by
    // index.
    EXPECT_EQ(pm->Combo1->toolTip(), capture.installed[1]);
    pm->Combo1->setCurrentIndex(0);
    EXPECT_EQ(pm->Combo1->toolTip(), capture.installed[0]);
}

TEST_F(LabelPrinting, ThreeMarkedPatientsFillTheFirstPlacesOfOneSheet) {
    markingList({2, 5, 9});
    // In order: columns, rows, column gap, row gap, top margin and left margin, with gaps and
    // margins in millimetres. With labels of 8.5 x 5.5 cm the second column starts at 1.0 + 8.5 +
    // 0.1 = 9.6 cm and the second row at 1.0 + 5.5 + 0.1 = 6.6 cm. Places fill across before down,
    // so the third label opens the second row.
    designer()->setSheetLayout({"2", "3", "1", "1", "10", "10"});
    print(Seams::vbYes);

    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Deseja imprimir as etiquetas?");
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Question);
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
    EXPECT_EQ(script.shown[0].title, "Print");

    ASSERT_EQ(capture.documents.size(), 1u);
    EXPECT_EQ(namesBySheet()[0], namesOfRows({2, 5, 9}));
    const std::vector<QPointF> at = places(capture.documents[0]);
    ASSERT_EQ(at.size(), 3u);
    const QPointF expected[] = {{1.0, 1.0}, {9.6, 1.0}, {1.0, 6.6}};
    for (int k = 0; k < 3; ++k) {
        // A twip is 1/1440 inch, about 0.0018 cm, so this tolerance leaves room for one twip of
        // rounding.
        EXPECT_NEAR(at[k].x(), expected[k].x(), 0.002);
        EXPECT_NEAR(at[k].y(), expected[k].y(), 0.002);
    }
    // The four lines are the grid's columns 1 to 4, as they stand.
    const Frm_Aniversariantes* lista = Forms::get<Frm_Aniversariantes>();
    QStringList lines;
    // The section name carries the grid row, not the place on the sheet: row 5 is the second label
    // here.
    for (const Report::DisplayItem& it : capture.documents[0].pages[0].items)
        if (it.section == "Linha 5") lines << it.text;
    EXPECT_EQ(lines, (QStringList{lista->grid1->TextMatrix(5, 1), lista->grid1->TextMatrix(5, 2),
                                   lista->grid1->TextMatrix(5, 3), lista->grid1->TextMatrix(5, 4)}));
    // Medium quality on the current printer; the print surface holds the last label.
    EXPECT_EQ(capture.qualities, std::vector<int>{-3});
    // No printer was picked in this test, so the job is expected on the first installed one.
    EXPECT_EQ(capture.printers, QStringList{"Balcao"});
    EXPECT_EQ(designer()->LabelImageLines().value(0), lista->grid1->TextMatrix(9, 1));
    // The print manager closes itself; the designer and the marks stay.
    EXPECT_FALSE(Forms::isLoaded<PrintManager>());
    EXPECT_TRUE(designer()->isEnabled());
    EXPECT_EQ(lista->Marcados().size(), 3u);
}

TEST_F(LabelPrinting, SheetsFilledAcrossTheMarkedRows) {
    const struct {
        const char* name;
        // An initializer_list only refers to its numbers. They live as long as this table, so a
        // case copied out of it must not outlive it.
        std::initializer_list<int> marked;
        Labels::SheetLayout layout;
        // The grid rows expected on each sheet, in printing order. Two columns by three rows give
        // six places, so the seventh mark starts a second sheet.
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {"seven marked on six places: two documents", {1, 2, 3, 4, 5, 6, 7}, {"2", "3", "1", "1", "10", "10"},
         {{1, 2, 3, 4, 5, 6}, {7}}},
        {"the default layout: one document per patient, the last row too", {3, 10}, {}, {{3}, {10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the windows drops the previous case's marks and layout, and the documents are
        // cleared because namesBySheet() reads all that were recorded.
        Forms::unloadAll();
        capture.documents.clear();
        markingList(c.marked);
        designer()->setSheetLayout(c.layout);
        print(Seams::vbYes);
        std::vector<QStringList> expected;
        for (const auto& sheet : c.rows) {
            expected.emplace_back();
            for (int r : sheet) expected.back() << namesOfRows({r});
        }
        EXPECT_EQ(namesBySheet(), expected);
        for (const Report::Document& d : capture.documents) {
            // Stops here on a sheet without labels, since the next lines index the first place.
            ASSERT_FALSE(places(d).empty());
            EXPECT_NEAR(places(d)[0].x(), 1.0, 0.002);  // every sheet starts at its first place
            EXPECT_NEAR(places(d)[0].y(), 1.0, 0.002);
        }
        EXPECT_FALSE(Forms::isLoaded<PrintManager>());
    }
}

TEST_F(LabelPrinting, ChoicesSetPrinterQualityAndOrientation) {
    const struct {
        const char *printer, *quality, *orientation;
        // The number the print target must receive for the quality: Draft -1, Low -2 and High -4
        // here, with Medium's -3 checked in the three-patient test.
        int value;
        QPageLayout::Orientation pageOrientation;
    } cases[] = {
        {"Etiquetas", "Draft", "Portrait", -1, QPageLayout::Portrait},
        {"Balcao", "High", "Landscape", -4, QPageLayout::Landscape},
        {"Etiquetas", "Low", "Landscape", -2, QPageLayout::Landscape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quality) + " " + c.orientation);
        Forms::unloadAll();
        // Replacing the whole capture empties the qualities and printers along with the documents,
        // so each case can expect exactly one entry. The installed names are lost with it and have
        // to be given again.
        capture = PrintTarget::Capture{};
        capture.installed = {"Balcao", "Etiquetas"};
        PrintTarget::Install(&capture);
        markingList({1});
        print(Seams::vbYes, [&](PrintManager* pm) {
            // On a list that cannot be edited, setCurrentText changes nothing when no entry
            // matches. A misspelt choice would leave the default standing and show up in the
            // checks below.
            pm->Combo1->setCurrentText(c.printer);
            pm->Combo2->setCurrentText(c.quality);
            pm->Combo3->setCurrentText(c.orientation);
        });
        ASSERT_EQ(capture.documents.size(), 1u);
        EXPECT_EQ(capture.qualities, std::vector<int>{c.value});
        EXPECT_EQ(capture.documents[0].setup.orientation, c.pageOrientation);
        // The chosen printer stays the current one for the rest of the run.
        EXPECT_EQ(capture.printers, QStringList{c.printer});
        EXPECT_EQ(PrintTarget::CurrentPrinter(), c.printer);
    }
}

TEST_F(LabelPrinting, NoToTheQuestionPrintsNothingAndKeepsTheWindow) {
    markingList({1, 2});
    print(Seams::vbNo);
    EXPECT_TRUE(capture.documents.empty());
    EXPECT_TRUE(Forms::isLoaded<PrintManager>());
}

// Each case spoils one thing, either the layout or the copies, and leaves the other printable, so
// the message can only come from the spoilt value. The one message expected is the refusal, which
// shows that the question was never asked.
TEST_F(LabelPrinting, ALayoutThatCannotPrintIsRefusedBeforeTheQuestion) {
    const struct {
        const char* name;
        Labels::SheetLayout layout;
        const char* copies;
        // Compared as the start of the message. The cases without columns and without rows expect
        // the same opening words.
        const char* message;
    } cases[] = {
        {"no columns", {"0", "1", "1", "1", "10", "10"}, "1", "A folha de etiquetas precisa ter de 1 a 100 colunas"},
        {"no rows", {"1", "0", "1", "1", "10", "10"}, "1", "A folha de etiquetas precisa ter de 1 a 100 colunas"},
        {"a gap in words", {"1", "1", "largo", "1", "10", "10"}, "1",
         "A configuração da folha de etiquetas tem um valor que não é número em \"Espaço da coluna\""},
        {"copies that are no number", {}, "duas", "O número de cópias deve ser"},
        {"no copies", {}, "0", "O número de cópias deve ser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        script.shown.clear();
        // A refusal comes before the question and leaves the queued Yes unused, so it is dropped
        // here instead of piling up for the next case.
        script.answers.clear();
        markingList({1});
        designer()->setSheetLayout(c.layout);
        // Typed into the text field and not set on the scroll bar, because the bar could not hold
        // a word.
        print(Seams::vbYes, [&](PrintManager* pm) { pm->Text3->setText(c.copies); });
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(QString::fromUtf8(c.message))) << script.shown[0].text.toStdString();
        EXPECT_TRUE(capture.documents.empty());
        EXPECT_TRUE(Forms::isLoaded<PrintManager>());
    }
}

// What counts is where the text ends, not the label's box. With a left margin of 4 cm the second
// label runs to 4.0 + 8.5 + 0.1 + 8.5 = 21.1 cm, past A4's 21 cm, yet prints because its text is
// shorter. A top margin of 28.6 cm leaves 1.1 cm for four lines, which is enough for row 5, whose
// last line is empty, and too little for row 6.
TEST_F(LabelPrinting, LabelsWhoseTextWouldBeLostAreRefusedBeforeTheQuestion) {
    const struct {
        const char* name;
        std::initializer_list<int> marked;
        Labels::SheetLayout layout;
        const char* orientation;
        // With 9.5 cm labels the third column starts at 1.0 + 2 x 9.6 = 20.2 cm. That leaves 0.8
        // cm on portrait A4, while on landscape the label ends exactly at 29.7 cm.
        double width, height;  // the label, cm
        const char* message;   // empty: printed
        std::size_t sheets;
    } cases[] = {
        {"three columns of 9,5 cm are wider than portrait A4", {1, 2, 3}, {"3", "1", "1", "1", "10", "10"},
         "Portrait", 9.5, 5.5, "A etiqueta de CARLA DIAS fica fora da área de impressão do papel (A4, 21 x 29,7 cm)", 0},
        {"the same three columns fit across landscape", {1, 2, 3}, {"3", "1", "1", "1", "10", "10"}, "Landscape", 9.5,
         5.5, "", 1},
        {"six rows of 5,5 cm run past the foot of the page", {1, 2, 3, 4, 5, 6}, {"1", "6", "1", "1", "10", "10"},
         "Portrait", 8.5, 5.5, "fica fora da área de impressão", 0},
        {"a label past the edge whose text ends inside the page prints", {1, 2}, {"2", "1", "1", "1", "10", "40"},
         "Portrait", 8.5, 5.5, "", 1},
        {"a negative top margin", {1}, {"1", "1", "1", "1", "-5", "10"}, "Portrait", 8.5, 5.5,
         "A configuração da folha de etiquetas tem um valor negativo em \"Margem superior\": \"-5\"", 0},
        {"a negative column gap", {1}, {"2", "1", "-3", "1", "10", "10"}, "Portrait", 8.5, 5.5,
         "valor negativo em \"Espaço da coluna\"", 0},
        {"zero margins and gaps", {1, 2}, {"2", "1", "0", "0", "0", "0"}, "Portrait", 8.5, 5.5, "", 1},
        {"an empty last line may fall past the foot", {5}, {"1", "1", "1", "1", "286", "10"}, "Portrait", 8.5, 5.5,
         "", 1},
        {"a last line with text may not", {6}, {"1", "1", "1", "1", "286", "10"}, "Portrait", 8.5, 5.5,
         "A etiqueta de FABIO GOMES fica fora", 0},
        {"a label too small for its address", {1}, {}, "Portrait", 2.0, 1.0,
         "O endereço de ANA SILVA não cabe inteiro numa etiqueta de 2 x 1 cm.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        script.shown.clear();
        script.answers.clear();
        capture.documents.clear();
        markingList(c.marked);
        designer()->setSheetLayout(c.layout);
        // Set in every case, as most keep the usual 8.5 x 5.5 cm and a size left from another case
        // would change the result.
        designer()->setLabelSize(c.width, c.height);
        print(Seams::vbYes, [&](PrintManager* pm) { pm->Combo3->setCurrentText(c.orientation); });
        ASSERT_FALSE(script.shown.empty());
        if (*c.message) {
            ASSERT_EQ(script.shown.size(), 1u);
            // Searched for anywhere in the message, because some cases give only a middle part of
            // it.
            EXPECT_TRUE(script.shown[0].text.contains(QString::fromUtf8(c.message))) << script.shown[0].text.toStdString();
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
            EXPECT_TRUE(Forms::isLoaded<PrintManager>());
        } else {
            EXPECT_EQ(script.shown[0].text, "Deseja imprimir as etiquetas?");
        }
        // Tells a refusal from a print on its own: nothing may reach the print target in a refused
        // case, and one sheet must in the others.
        EXPECT_EQ(capture.documents.size(), c.sheets);
    }
}

// A long street with accents wraps inside its label: every word is printed,
// and the lines under it move down instead of being overwritten.
TEST_F(LabelPrinting, ALongStreetWrapsInsideItsLabel) {
    const QString rua = QString::fromUtf8(
        "Avenida Governador Agamenon Magalhães, 4775, Edifício Conceição, bloco B, apartamento 1502, fundos");
    // The patient is changed before the marking list is opened, so that the grid shows the long
    // street and the label takes it from there.
    db().Execute("UPDATE Paciente SET \"End\" = ? WHERE nome = 'ANA SILVA'", {rua});
    markingList({1});
    print(Seams::vbYes);
    ASSERT_EQ(capture.documents.size(), 1u);
    // Keyed by control name, which works because a single label is printed; with two, the later
    // label would replace the earlier one's items.
    std::map<QString, Report::DisplayItem> items;
    for (const Report::DisplayItem& it : capture.documents[0].pages[0].items) items[it.control] = it;
    // The lookups further down may add entries to the map, but std::map keeps references to
    // existing ones valid, so this one stays good.
    const Report::DisplayItem& end = items["Endereco"];
    ASSERT_GT(end.lines.size(), 1);
    EXPECT_FALSE(end.cut);
    // A break may leave a space at a line's end, so the joined lines are reduced to single spaces
    // before they are compared. Equality then proves that no word was lost or doubled.
    EXPECT_EQ(end.lines.join(' ').simplified(), rua);
    EXPECT_EQ(end.text, rua);
    const double lh = Report::lineHeight(Labels::LabelFont());
    // The next line starts below as many line heights as the street took, so a street on two lines
    // pushes it down by two. The tolerance is one twip.
    EXPECT_NEAR(items["Bairro_Cidade"].box.top(), end.box.top() + end.lines.size() * lh, 1.0);
    EXPECT_EQ(items["Bairro_Cidade"].lines, QStringList{"Boa Viagem - Recife"});
    EXPECT_EQ(items["CEP"].lines, QStringList{"50000-000"});
}

// Three labels on two places make two sheets, the least that can show the order: two copies must
// come as 1, 2, 1, 2 and not 1, 1, 2, 2.
TEST_F(LabelPrinting, CopiesRepeatTheWholeRunInOrder) {
    markingList({1, 2, 3});
    designer()->setSheetLayout({"2", "1", "1", "1", "10", "10"});
    print(Seams::vbYes, [](PrintManager* pm) { pm->HScroll3->setValue(2); });
    const std::vector<QStringList> expected{namesOfRows({1, 2}), namesOfRows({3}), namesOfRows({1, 2}),
                                            namesOfRows({3})};
    EXPECT_EQ(namesBySheet(), expected);
}

TEST_F(LabelPrinting, APrinterThatRefusesIsReportedAndTheWindowStays) {
    capture.refuse = true;
    markingList({1, 2});
    print(Seams::vbYes);
    // The question comes first and the failure second. Two marks with one label to a sheet make
    // the total of 2 in its count.
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_TRUE(script.shown[1].text.startsWith("A impressora \"Balcao\" não aceitou o trabalho"));
    EXPECT_TRUE(script.shown[1].text.contains("Folhas impressas: 0 de 2."));
    EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
    ASSERT_TRUE(manager);
    // A failed run must give up its printing state and enable the button again; a window that
    // still counted as printing would refuse to close or to start another run.
    EXPECT_FALSE(manager->Printing());
    EXPECT_TRUE(manager->Command2->isEnabled());
}

// Nothing to print and nowhere to print are said before the question, and
// the window stays for the user to mend it.
TEST_F(LabelPrinting, NothingMarkedOrAPrinterGoneIsSaidBeforeTheQuestion) {
    const struct {
        const char* name;
        QStringList installed;
        // The two can differ: with nothing picked in the list, the message names the current
        // printer, which is how "Sumida" gets reported without being chosen.
        QString current, chosen;  // chosen: the entry picked in the list ("": none)
        std::initializer_list<int> marked;
        const char* message;
    } cases[] = {
        {"no patient marked", {"Balcao"}, "Balcao", "Balcao", {},
         "Nenhum paciente está marcado na lista: não há etiquetas a imprimir."},
        {"the chosen printer uninstalled since the list was filled", {"Balcao"}, "Sumida", "", {1},
         "A impressora \"Sumida\" não está mais instalada neste computador.\nEscolha outra impressora."},
        {"no printer at all and none chosen", {}, "", "", {1}, "Nenhuma impressora está instalada neste computador."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        script.shown.clear();
        script.answers.clear();
        capture = PrintTarget::Capture{};
        capture.installed = c.installed;
        PrintTarget::Install(&capture);
        PrintTarget::SetCurrentPrinter(c.current);
        markingList(c.marked);
        print(Seams::vbYes, [&](PrintManager* pm) {
            // findText gives -1 for a name that is not in the list, and setting that index leaves
            // nothing selected, not even the PDF entry.
            pm->Combo1->setCurrentIndex(pm->Combo1->findText(c.chosen));
        });
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(capture.documents.empty());
        EXPECT_TRUE(Forms::isLoaded<PrintManager>());
    }
}

// Without a printer the labels are still not a dead end: the list offers
// the PDF file, as the other reports' print dialog does, and the file holds
// every sheet with each label in its place from the paper's corner.
TEST_F(LabelPrinting, WithoutAPrinterTheLabelsAreSavedAsOnePdf) {
    // Emptied before the window is opened, so the PDF entry is the only one its list can offer.
    capture.installed.clear();
    markingList({1, 2, 3});
    designer()->setSheetLayout({"2", "1", "1", "1", "10", "10"});  // two places: two sheets
    const QString path = file("etiquetas");  // ".pdf" is added
    script.files = {path};
    PrintManager* pm = Forms::get<PrintManager>();
    ASSERT_EQ(pm->Combo1->count(), 1);
    EXPECT_EQ(pm->Combo1->currentText(), "Imprimir para arquivo (PDF)");
    // Opened just to look at the list. It is closed again so that print() opens the window anew
    // and its handler runs.
    Forms::unload(pm);
    print(Seams::vbYes);
    // Said first, before the file is asked for; and where the file went, after.
    EXPECT_EQ(messages(), (QStringList{"Nenhuma impressora está instalada neste computador.\n"
                                       "Deseja salvar as etiquetas num arquivo PDF, para imprimir depois?",
                                       QStringLiteral("Etiquetas salvas em \"%1.pdf\".").arg(path)}));
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
    EXPECT_EQ(script.shown[1].icon, Seams::Icon::Information);
    EXPECT_FALSE(Forms::isLoaded<PrintManager>());
    ASSERT_EQ(capture.savedPdfs, QStringList{path + ".pdf"});
    // The sheets went to the file alone; no job was sent to a printer as well.
    EXPECT_EQ(capture.printed, 0);
    const std::vector<PdfWord> words = pdfFileWords(path + ".pdf");
    ASSERT_FALSE(words.empty());
    // Two places for three labels put the last one on page 2.
    EXPECT_EQ(words.back().page, 2);
    QStringList seen;
    for (const PdfWord& w : pdfWordsAmong(words, {"ANA", "BRUNO", "CARLA"})) {
        seen << w.text;
        // PDF positions are in points of 1/72 inch, hence the factor. BRUNO has the second column
        // at 9.6 cm, while CARLA opens the second sheet and so lands on the same corner as ANA.
        EXPECT_NEAR(w.x * 2.54 / 72, w.text == "BRUNO" ? 9.6 : 1.0, 0.05) << w.text.toStdString();
        EXPECT_NEAR(w.y * 2.54 / 72, 1.0, 0.1) << w.text.toStdString();
    }
    // Needed besides the positions, because a name missing from the file would simply be skipped
    // by the loop.
    EXPECT_EQ(seen, (QStringList{"ANA", "BRUNO", "CARLA"}));

    // Giving up in the file chooser, or at the question, saves nothing and keeps the window.
    for (int answer : {int(Seams::vbYes), int(Seams::vbNo)}) {
        script.shown.clear();
        // With no file scripted, the chooser returns as if the user had cancelled it.
        script.files.clear();
        script.fileOffered.clear();
        capture.savedPdfs.clear();
        print(answer);
        EXPECT_TRUE(capture.savedPdfs.isEmpty());
        // The chooser opens after a Yes and not after a No, which tells the two ways of giving up
        // apart.
        EXPECT_EQ(script.fileOffered.size(), answer == Seams::vbYes ? 1u : 0u);
        EXPECT_TRUE(Forms::isLoaded<PrintManager>());
        // The window stayed open, so it is closed here for the next print() to start from a new
        // one.
        Forms::unload(manager.data());
    }
}

// The file chooser opens on a file named as the print dialog names its
// own, in the user's documents folder (the home folder when there is none).
TEST_F(LabelPrinting, ThePdfFileIsOfferedInTheDocumentsFolder) {
    const QString home = file("casa");
    // HOME belongs to the whole process and is put back at the end. Keep the checks in between as
    // EXPECT: a failing ASSERT would return early and leave later tests with the temporary home.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    capture.installed.clear();
    markingList({1});
    for (bool documents : {true, false}) {
        SCOPED_TRACE(documents);
        // Clears the Documents folder made by the first pass, without which the second could not
        // test the fallback to the home folder.
        QDir(home).removeRecursively();
        QDir().mkpath(documents ? home + "/Documents" : home);
        script.fileOffered.clear();
        print(Seams::vbYes);
        EXPECT_EQ(script.fileOffered, std::vector<QString>{documents ? home + "/Documents/Etiquetas.pdf"
                                                                     : home + "/Etiquetas.pdf"});
        Forms::unload(manager.data());
    }
    qputenv("HOME", oldHome);
}

TEST_F(LabelPrinting, ARunCannotStartTwiceNorItsWindowCloseUnderIt) {
    markingList({1, 2, 3});
    bool checked = false;
    print(Seams::vbYes, [&](PrintManager* pm) {
        // Runs while the labels go out, when the run yields to the event loop.
        QTimer::singleShot(0, pm, [&, pm] {
            checked = true;
            EXPECT_TRUE(pm->Printing());
            EXPECT_FALSE(pm->Command2->isEnabled());
            EXPECT_FALSE(pm->BT_Sair->isEnabled());
            // The handlers are called directly, as a click on a disabled button would do nothing
            // and would not test their own guard.
            pm->Command2_Click();
            pm->Command3_Click();
            int esc = vbKey::Escape;
            pm->Form_KeyDown(esc, 0);
            EXPECT_FALSE(pm->Unload());
            EXPECT_TRUE(Forms::isLoaded<PrintManager>());
        });
    });
    // Proves that the timer fired during the run; otherwise none of the checks inside it would
    // have been made.
    EXPECT_TRUE(checked);
    EXPECT_EQ(script.shown.size(), 1u);  // one question, one run
    // One sheet for each of the three marks; a second run slipping through would make six.
    EXPECT_EQ(capture.documents.size(), 3u);
    EXPECT_EQ(script.modalShown, std::vector<QString>{"PrintManager"});  // the sheet dialog did not open
    EXPECT_FALSE(Forms::isLoaded<PrintManager>());
}

TEST_F(LabelPrinting, ConfigurarEtiquetaOpensTheSheetDialogWithTheCurrentValues) {
    // Six different values, so that any two fields swapped would be noticed. The dialog shows the
    // gaps in the opposite order to the layout: its third field holds the row gap, 5, and its
    // fourth the column gap, 4.
    designer()->setSheetLayout({"2", "3", "4", "5", "12", "8"});
    PrintManager* pm = Forms::get<PrintManager>();
    bool seen = false;
    when<LabelWizard>("LabelWizard", [&](LabelWizard* w) {
        seen = true;
        // The print manager is blocked while the sheet dialog is open and must be usable again
        // once it closes.
        EXPECT_FALSE(pm->isEnabled());
        EXPECT_EQ(w->Text1->text(), "2");
        EXPECT_EQ(w->Text2->text(), "3");
        EXPECT_EQ(w->Text3->text(), "5");
        EXPECT_EQ(w->Text4->text(), "4");
        EXPECT_EQ(w->Text5->text(), "12");
        EXPECT_EQ(w->Text6->text(), "8");
        EXPECT_EQ((std::vector<int>{w->HScroll1->value(), w->HScroll2->value(), w->HScroll3->value(),
                                    w->HScroll4->value(), w->HScroll5->value(), w->HScroll6->value()}),
                  (std::vector<int>{2, 3, 5, 4, 12, 8}));
        w->HScroll2->setValue(4);
        w->Command2->click();
    });
    pm->Command3->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(pm->isEnabled());
    // Accepting the dialog has to carry the new number of rows back to the designer, which holds
    // the layout that will be printed.
    EXPECT_EQ(designer()->rows->text(), "4");
}

// What a receptionist does: marks three patients, opens the designer from
// the marking list, sets two columns and three rows in the sheet dialog, and
// prints; on paper (a PDF here) each name lies in its label's place.
TEST_F(LabelPrinting, ThreeMarkedPatientsFromTheMarkingListToPdf) {
    capture.pdfFolder = file("pdf");
    QDir().mkpath(capture.pdfFolder);
    Frm_Aniversariantes* lista = markingList({1, 2, 6});
    script.answers = {Seams::vbYes};
    // All three handlers are registered before the first click, because the windows open inside
    // one another: the list's button opens the designer, whose handler opens the sheet dialog,
    // then the print manager, and finally closes the designer.
    when<LabelWizard>("LabelWizard", [](LabelWizard* w) {
        w->HScroll1->setValue(2);
        w->HScroll2->setValue(3);
        w->Command2->click();
    });
    when<PrintManager>("PrintManager", [](PrintManager* pm) { pm->Command2->click(); });
    when<Frm_Etiqueta_CFG>("Frm_Etiqueta_CFG", [](Frm_Etiqueta_CFG* d) {
        d->Command3->click();
        d->Command1->click();
        d->cmdfim->click();
    });
    lista->Command1->click();
    EXPECT_EQ(script.modalShown, (std::vector<QString>{"Frm_Etiqueta_CFG", "LabelWizard", "PrintManager"}));
    EXPECT_FALSE(Forms::isLoaded<Frm_Etiqueta_CFG>());
    EXPECT_TRUE(Forms::isLoaded<Frm_Aniversariantes>());

    ASSERT_EQ(capture.pdfFiles.size(), 1);
    const QString folder = QStringLiteral(VORLEN_BINARY_DIR "/report-pdfs");
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so the copy from an earlier run is removed first.
    QFile::remove(folder + "/Etiquetas.pdf");
    QFile::copy(capture.pdfFiles[0], folder + "/Etiquetas.pdf");
    // Each name, as pdftotext finds it on a page of 1/10 cm cells: in the
    // column and row band of its label.
    QProcess p;
    p.start("pdftotext", {"-bbox", capture.pdfFiles[0], "-"});
    // Also fails when pdftotext is not installed, since a process that never started does not
    // finish.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList names = namesOfRows({1, 2, 6});
    // Only columns and rows were set in the dialog, so these corners also rely on the default gaps
    // of 1 mm and margins of 10 mm.
    const QPointF corners[] = {{1.0, 1.0}, {9.6, 1.0}, {1.0, 6.6}};
    for (int k = 0; k < 3; ++k) {
        // pdftotext reports each word on its own, so a label is looked up by the patient's first
        // name alone.
        const QString first = names[k].section(' ', 0, 0);
        const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                     "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">%1</word>")
                                          .arg(first));
        const QRegularExpressionMatch m = word.match(html);
        ASSERT_TRUE(m.hasMatch()) << first.toStdString();
        const double cmPerPoint = 2.54 / 72;
        const double x = m.captured(1).toDouble() * cmPerPoint, y = m.captured(2).toDouble() * cmPerPoint;
        const double right = m.captured(3).toDouble() * cmPerPoint, bottom = m.captured(4).toDouble() * cmPerPoint;
        // The whole word has to lie inside its label. For the second one that means between 9.6
        // and 18.1 cm across and between 1.0 and 6.5 cm down.
        EXPECT_GE(x, corners[k].x());
        EXPECT_LE(right, corners[k].x() + 8.5);
        EXPECT_GE(y, corners[k].y());
        EXPECT_LE(bottom, corners[k].y() + 5.5);
    }
}

// A label or envelope with only a name reaches nobody: the patients without
// any part of an address are named once, before anything is printed.
TEST_F(LabelPrinting, PatientsWithoutAnyAddressAreNamedOnceBeforePrinting) {
    // All four parts are emptied, since a patient with any one of them left would not be named.
    // BRUNO keeps his address and must not appear.
    db().Execute("UPDATE Paciente SET \"End\" = NULL, Bairro = NULL, Cidade = NULL, cep = NULL "
                 "WHERE nome IN ('ANA SILVA', 'CARLA DIAS')");
    for (int answer : {int(Seams::vbNo), int(Seams::vbYes)}) {
        SCOPED_TRACE(answer);
        Forms::unloadAll();
        script.shown.clear();
        capture.documents.clear();
        markingList({1, 2, 3});  // ANA, BRUNO, CARLA
        print(answer);
        // This warning takes the place of the usual question instead of coming before it, so a
        // single answer decides the run.
        EXPECT_EQ(messages(), QStringList{"Pacientes sem endereço nenhum: a etiqueta sairia só com o nome.\n"
                                          "ANA SILVA, CARLA DIAS\nDeseja imprimir as etiquetas assim mesmo?"});
        EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
        // A Yes prints all three labels, the two without an address included.
        EXPECT_EQ(capture.documents.size(), answer == Seams::vbYes ? 3u : 0u);
    }

    Forms::unloadAll();
    script.shown.clear();
    capture.documents.clear();
    markingList({1, 2});
    script.answers = {Seams::vbNo};
    // The envelopes give the same warning. Of the two patients marked only ANA lacks an address,
    // so the wording is in the singular.
    Forms::get<Frm_Envelope>()->SSCommand1->click();
    EXPECT_EQ(messages(), QStringList{"Paciente sem endereço nenhum: o envelope sairia só com o nome.\n"
                                      "ANA SILVA\nDeseja imprimir os envelopes assim mesmo?"});
    EXPECT_TRUE(capture.documents.empty());
}

}  // namespace
