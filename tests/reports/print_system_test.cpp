// Labels and envelopes through a real print system: a private CUPS whose
// queues write each job to a file, read back for where the ink landed. A
// queue without an unprintable border shows positions from the paper's
// corner; a queue with a laser's border, its minimum margins; a rejecting
// queue and a removed queue, what the user is told.
#include "labels_fixture.h"

#include "reports/Frm_Envelope.h"
#include "support/CupsServer.h"
#include "support/PdfWords.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <sys/stat.h>

namespace {

constexpr double PointsPerCm = 72.0 / 2.54;
// How far from where it was designed a printed place may land: 0,1 mm.
constexpr double Exact = 0.1 / 10 * PointsPerCm;

const PdfWord* find(const std::vector<PdfWord>& words, const QString& text) {
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

class PrintSystem : public LabelsTest {
protected:
    void SetUp() override {
        LabelsTest::SetUp();
        // The real print system, not the capture.
        PrintTarget::Install(nullptr);
        cups = CupsServer::shared();
        if (!cups) return;
        QString error;
        ASSERT_TRUE(cups->addQueue(Borderless, 0, &error)) << error.toStdString();
        ASSERT_TRUE(cups->addQueue(Laser, 12, &error)) << error.toStdString();  // 4,2 mm all round
        cups->accept(Borderless);
        cups->accept(Laser);
        cups->clearOutput(Borderless);
        cups->clearOutput(Laser);
    }
    // Opens the print manager from the designer on that printer and presses
    // "Imprimir", answering Yes; `between` runs once the window shows.
    void printLabels(const QString& printer, std::function<void()> between = {}) {
        script.answers.push_back(Seams::vbYes);
        when<PrintManager>("PrintManager", [&](PrintManager* pm) {
            manager = pm;
            pm->Combo1->setCurrentText(printer);
            if (between) between();
            pm->Command2->click();
        });
        designer()->Command1->click();
    }
    // A case of a table from scratch: no window, nothing shown, the queue's
    // last output gone; the jobs the queue held so far.
    int startAgain(const QString& queue) {
        Forms::unloadAll();
        script.shown.clear();
        script.answers.clear();
        cups->clearOutput(queue);
        return cups->jobCount(queue);
    }
    Frm_Envelope* envelopes(const QString& printer) {
        Frm_Envelope* e = Forms::get<Frm_Envelope>();
        e->CboImpressora->setCurrentText(printer);
        return e;
    }

    // The words of every text of the marking grid's row (columns 1 to 4).
    static QStringList wordsOfRow(int row) {
        const Frm_Aniversariantes* lista = Forms::get<Frm_Aniversariantes>();
        QStringList out;
        for (int c = 1; c <= 4; ++c) out << lista->grid1->TextMatrix(row, c).split(' ', Qt::SkipEmptyParts);
        return out;
    }
    static QStringList texts(const std::vector<PdfWord>& words) {
        QStringList out;
        for (const PdfWord& w : words) out << w.text;
        return out;
    }

    const QString Borderless = QStringLiteral("Vorlen-PDF");
    const QString Laser = QStringLiteral("Vorlen-Laser");
    CupsServer* cups = nullptr;
    QPointer<PrintManager> manager;
};

TEST_F(PrintSystem, LabelsLandWhereTheSheetPutsThemFromThePapersCorner) {
    VORLEN_CUPS_SERVER(server);
    // Both queues: the laser's border does not move what lies inside it.
    for (const QString& queue : {Borderless, Laser}) {
        SCOPED_TRACE(queue.toStdString());
        Forms::unloadAll();
        script.shown.clear();
        cups->clearOutput(queue);
        markingList({1, 2, 3});  // ANA, BRUNO, CARLA
        designer()->setSheetLayout({"2", "5", "1", "1", "10", "10"});
        printLabels(queue);
        ASSERT_EQ(messages(), QStringList{"Deseja imprimir as etiquetas?"});
        EXPECT_FALSE(Forms::isLoaded<PrintManager>());
        const std::vector<PdfWord> words = pdfWords(cups->waitForJob(queue));
        const struct {
            const char* word;
            double xCm, yCm;
        } labels[] = {{"ANA", 1.0, 1.0}, {"BRUNO", 9.6, 1.0}, {"CARLA", 1.0, 6.6}};
        for (const auto& l : labels) {
            SCOPED_TRACE(l.word);
            const PdfWord* w = find(words, QString::fromLatin1(l.word));
            ASSERT_NE(w, nullptr) << "the printed job holds no such word (" << words.size() << " words)";
            // The ink of a capital starts within a point of the label's corner;
            // Qt's default margin would move it 10 points.
            EXPECT_NEAR(w->x, l.xCm * PointsPerCm, 1.5);
            EXPECT_NEAR(w->y, l.yCm * PointsPerCm, 3.0);
        }
    }
}

TEST_F(PrintSystem, ALayoutInsideTheLasersBorderIsRefusedBeforeTheQuestion) {
    VORLEN_CUPS_SERVER(server);
    const struct {
        const char* name;
        QString queue;
        Labels::SheetLayout layout;
        const char* message;  // empty: printed
    } cases[] = {
        {"2 mm margins on the laser", Laser, {"1", "1", "1", "1", "2", "2"},
         "A etiqueta de ANA SILVA começa na borda que a impressora não imprime"},
        {"a top margin of 3 mm on the laser", Laser, {"1", "1", "1", "1", "3", "10"},
         "A etiqueta de ANA SILVA começa na borda"},
        {"5 mm margins on the laser", Laser, {"1", "1", "1", "1", "5", "5"}, ""},
        // The laser's border is 4,23 mm: a tenth of a millimetre inside it
        // clips the first letters, and is told as the margin that clears it.
        {"a left margin of 4,1 mm on the laser", Laser, {"1", "1", "1", "1", "10", "4,1"},
         "A etiqueta de ANA SILVA começa na borda que a impressora não imprime (0,43 cm à esquerda, 0,43 cm no alto)"},
        {"a left margin of 4,3 mm on the laser", Laser, {"1", "1", "1", "1", "10", "4,3"}, ""},
        {"2 mm margins on a printer without a border", Borderless, {"1", "1", "1", "1", "2", "2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = startAgain(c.queue);
        markingList({1});
        designer()->setSheetLayout(c.layout);
        printLabels(c.queue);
        ASSERT_FALSE(script.shown.empty());
        if (*c.message) {
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_TRUE(script.shown[0].text.startsWith(QString::fromUtf8(c.message))) << script.shown[0].text.toStdString();
            EXPECT_EQ(cups->jobCount(c.queue), before);
            EXPECT_TRUE(Forms::isLoaded<PrintManager>());
        } else {
            const std::vector<PdfWord> words = pdfWords(cups->waitForJob(c.queue));
            const PdfWord* w = find(words, QStringLiteral("ANA"));
            ASSERT_NE(w, nullptr);
            EXPECT_NEAR(w->x, Labels::ReadNumber(c.layout.pagemarginleft).value() / 10.0 * PointsPerCm, 1.5);
        }
    }
}

TEST_F(PrintSystem, EnvelopesPrintFromThePapersCornerAndRespectTheBorder) {
    VORLEN_CUPS_SERVER(server);
    Rs_Geral = PatientLists::Abre_Lista(PatientLists::PorCidade("Olinda"));  // CARLA, EVA
    Frm_Aniversariantes* lista = Forms::get<Frm_Aniversariantes>();
    lista->grid1_Click(1);
    // Ten columns and five lines in: 1200 twips both ways, 60 points.
    Frm_Envelope* e = envelopes(Borderless);
    e->Option3->click();  // portrait
    e->HScroll1->setValue(10);
    e->HScroll2->setValue(5);
    e->SSCommand1->click();
    EXPECT_EQ(messages(), QStringList{"Aguarde sua Impressão ?"});
    const std::vector<PdfWord> words = pdfWords(cups->waitForJob(Borderless));
    const PdfWord* w = find(words, QStringLiteral("CARLA"));
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x, 60.0, 1.5);
    EXPECT_NEAR(w->y, 60.0, 3.0);

    // Lying vertical, the envelope is printed across the sheet: its top left
    // corner is the paper's lower left one, the lines running up the page.
    script.shown.clear();
    cups->clearOutput(Borderless);
    e->Option4->click();
    e->SSCommand1->click();
    EXPECT_EQ(messages(), QStringList{"Aguarde sua Impressão ?"});
    const std::vector<PdfWord> across = pdfWords(cups->waitForJob(Borderless));
    w = find(across, QStringLiteral("CARLA"));
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x, 60.0, 3.0);
    EXPECT_NEAR(w->bottom, 842 - 60.0, 1.5);

    // At the paper's corner the laser would lose the first letters.
    script.shown.clear();
    const int before = cups->jobCount(Laser);
    e = envelopes(Laser);
    e->HScroll1->setValue(0);
    e->HScroll2->setValue(0);
    e->SSCommand1->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("O envelope de CARLA DIAS começa na borda que a impressora não imprime"))
        << script.shown[0].text.toStdString();
    EXPECT_EQ(cups->jobCount(Laser), before);
}

TEST_F(PrintSystem, AQueueThatRejectsJobsIsReportedAsAFailure) {
    VORLEN_CUPS_SERVER(server);
    ASSERT_TRUE(cups->reject(Borderless));
    markingList({1, 2, 3});
    designer()->setSheetLayout({"1", "2", "1", "1", "10", "10"});  // two sheets
    printLabels(Borderless);
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_TRUE(script.shown[1].text.startsWith("A impressora \"Vorlen-PDF\" não aceitou o trabalho"))
        << script.shown[1].text.toStdString();
    EXPECT_TRUE(script.shown[1].text.endsWith("Folhas impressas: 0 de 2.")) << script.shown[1].text.toStdString();
    // The program's words first; the print system's own, in whatever language, after.
    EXPECT_EQ(script.shown[1].text.section('\n', 0, 0),
              "A impressora \"Vorlen-PDF\" não aceitou o trabalho: ela está recusando trabalhos no sistema de impressão.");
    EXPECT_TRUE(script.shown[1].text.section('\n', 1, 1).startsWith("(Resposta do sistema de impressão: "));
    EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
    EXPECT_TRUE(Forms::isLoaded<PrintManager>());
    Forms::unload(manager.data());

    script.shown.clear();
    Frm_Envelope* e = envelopes(Borderless);
    e->HScroll1->setValue(10);
    e->HScroll2->setValue(5);
    e->SSCommand1->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("A impressora \"Vorlen-PDF\" não aceitou o trabalho"))
        << script.shown[0].text.toStdString();
    EXPECT_TRUE(script.shown[0].text.endsWith("Envelopes impressos: 0 de 3.")) << script.shown[0].text.toStdString();
    EXPECT_FALSE(messages().contains("Aguarde sua Impressão ?"));

    // Accepting again, the same window prints.
    ASSERT_TRUE(cups->accept(Borderless));
    script.shown.clear();
    e->SSCommand1->click();
    EXPECT_EQ(messages(), QStringList{"Aguarde sua Impressão ?"});
    EXPECT_FALSE(cups->waitForJob(Borderless).isEmpty());
}

TEST_F(PrintSystem, AQueueRemovedWhileItIsShownIsRefusedByName) {
    VORLEN_CUPS_SERVER(server);
    const QString sala = QStringLiteral("Vorlen-Sala-2");
    ASSERT_TRUE(cups->addQueue(sala, 0));
    const int others = cups->jobCount(Borderless) + cups->jobCount(Laser);
    markingList({1, 2});
    printLabels(sala, [&] { ASSERT_TRUE(cups->removeQueue(sala)); });
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text,
              "A impressora \"Vorlen-Sala-2\" não está mais instalada neste computador.\nEscolha outra impressora.");
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_TRUE(Forms::isLoaded<PrintManager>());
    // The list no longer offers it.
    EXPECT_EQ(manager->Combo1->findText(sala), -1);
    EXPECT_GE(manager->Combo1->findText(Borderless), 0);
    Forms::unload(manager.data());

    // The envelope window too, with the queue gone after it was listed.
    ASSERT_TRUE(cups->addQueue(sala, 0));
    Frm_Envelope* e = envelopes(sala);
    ASSERT_EQ(e->CboImpressora->currentText(), sala);
    ASSERT_TRUE(cups->removeQueue(sala));
    script.shown.clear();
    e->SSCommand1->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("A impressora \"Vorlen-Sala-2\" não está mais instalada"));
    EXPECT_EQ(e->CboImpressora->findText(sala), -1);
    EXPECT_EQ(cups->jobCount(Borderless) + cups->jobCount(Laser), others);
}

// The other reports print from their preview or the print dialog: a job the
// queue does not take is told there too, not taken for printed.
TEST_F(PrintSystem, AReportPrintedThroughThePrintDialogIsCheckedToo) {
    VORLEN_CUPS_SERVER(server);
    ASSERT_TRUE(cups->setDefault(Borderless));
    const Report::Document doc = Labels::SheetDocument({Labels::Place{1, 2.0, 3.0}}, {{"ANA SILVA", "Rua A, 1", "", ""}},
                                                       8.5, 5.5, QPageLayout::Portrait);
    script.onModal = [&](QWidget* w) {
        if (auto* dialog = qobject_cast<QPrintDialog*>(w)) dialog->printer()->setPrinterName(Borderless);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(cups->reject(Borderless));
    EXPECT_FALSE(PrintTarget::Print(doc));
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("A impressora \"Vorlen-PDF\" não aceitou o trabalho"))
        << script.shown[0].text.toStdString();
    ASSERT_TRUE(cups->accept(Borderless));
    script.shown.clear();
    EXPECT_TRUE(PrintTarget::Print(doc));
    EXPECT_TRUE(script.shown.empty());
    EXPECT_NE(find(pdfWords(cups->waitForJob(Borderless)), "ANA"), nullptr);

    // From the preview: its print button asks in a dialog of its own, then
    // prints on the printer chosen there.
    ASSERT_TRUE(cups->reject(Borderless));
    std::unique_ptr<QWidget> preview(PrintTarget::makePreviewWindow(doc));
    preview->show();
    QAction* imprimir = nullptr;
    for (QAction* a : preview->findChildren<QAction*>())
        if (a->text() == QStringLiteral("Print")) imprimir = a;
    ASSERT_NE(imprimir, nullptr);
    bool asked = false;
    std::function<void()> answer = [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->accept();
        } else {
            QTimer::singleShot(20, answer);
        }
    };
    QTimer::singleShot(20, answer);
    script.shown.clear();
    imprimir->trigger();
    EXPECT_TRUE(asked);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("A impressora \"Vorlen-PDF\" não aceitou o trabalho"))
        << script.shown[0].text.toStdString();
    ASSERT_TRUE(cups->accept(Borderless));
}

// A printer with Letter paper only, common in offices: labels and
// envelopes are laid out on its Letter sheet, sent as Letter and land
// exactly where designed; what fits A4 but not Letter is refused by name.
TEST_F(PrintSystem, OnALetterPrinterLabelsAndEnvelopesLandWholeWhereDesigned) {
    VORLEN_CUPS_SERVER(server);
    const QString carta = QStringLiteral("Vorlen-Carta");
    CupsServer::Printer letter;
    letter.paper = QStringLiteral("Letter");
    ASSERT_TRUE(cups->addQueue(carta, letter));
    cups->clearOutput(carta);

    // A business-card sheet made for Letter: 2 x 5 cards of 8,89 x 5,08 cm,
    // 19,05 mm from the left and 12,7 mm from the top, without gaps.
    markingList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    designer()->setLabelSize(8.89, 5.08);
    designer()->setSheetLayout({"2", "5", "0", "0", "12,7", "19,05"});
    printLabels(carta);
    ASSERT_EQ(messages(), QStringList{"Deseja imprimir as etiquetas?"});
    QByteArray job = cups->waitForJob(carta);
    EXPECT_EQ(pdfPageSizes(job), std::vector<QSizeF>{QSizeF(612, 792)});
    std::vector<PdfWord> words = pdfWords(job);
    const Frm_Aniversariantes* lista = Forms::get<Frm_Aniversariantes>();
    for (int k = 0; k < 10; ++k) {
        const QString first = lista->grid1->TextMatrix(k + 1, 1).section(' ', 0, 0);
        SCOPED_TRACE(first.toStdString());
        const PdfWord* w = find(words, first);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->x, (1.905 + (k % 2) * 8.89) * PointsPerCm, Exact);
        EXPECT_NEAR(w->y, (1.27 + (k / 2) * 5.08) * PointsPerCm, Exact);
        for (const QString& word : wordsOfRow(k + 1)) EXPECT_TRUE(texts(words).contains(word)) << word.toStdString();
    }

    // An envelope either way round: lying horizontal from the sheet's corner,
    // lying vertical across it with its top left corner at the lower left.
    Rs_Geral = PatientLists::Abre_Lista(PatientLists::PorCidade("Olinda"));  // CARLA, EVA
    Forms::unloadAll();
    Forms::get<Frm_Aniversariantes>()->grid1_Click(1);
    Frm_Envelope* e = envelopes(carta);
    e->HScroll1->setValue(10);  // 60 points
    e->HScroll2->setValue(5);   // 60 points
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        script.shown.clear();
        cups->clearOutput(carta);
        (vertical ? e->Option4 : e->Option3)->click();
        e->SSCommand1->click();
        EXPECT_EQ(messages(), QStringList{"Aguarde sua Impressão ?"});
        job = cups->waitForJob(carta);
        EXPECT_EQ(pdfPageSizes(job), std::vector<QSizeF>{QSizeF(612, 792)});
        words = pdfWords(job);
        const PdfWord* w = find(words, QStringLiteral("CARLA"));
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->x, 60.0, Exact);
        if (vertical) EXPECT_NEAR(w->bottom, 792 - 60.0, Exact);
        else EXPECT_NEAR(w->y, 60.0, Exact);
        for (const QString& word : wordsOfRow(1)) EXPECT_TRUE(texts(words).contains(word)) << word.toStdString();
    }

    // Fitting A4 is not fitting Letter, 1,76 cm shorter.
    const int before = cups->jobCount(carta);
    script.shown.clear();
    e->Option3->click();
    e->HScroll1->setValue(0);
    e->HScroll2->setValue(64);  // the last line starts at 28,4 cm
    e->SSCommand1->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith(
        "O envelope de CARLA DIAS não cabe no papel da impressora (21,59 x 27,94 cm)"))
        << script.shown[0].text.toStdString();
    script.shown.clear();
    envelopes(Borderless)->SSCommand1->click();
    EXPECT_EQ(messages(), QStringList{"Aguarde sua Impressão ?"});
    Forms::unloadAll();

    markingList({1});
    designer()->setSheetLayout({"1", "1", "1", "1", "270", "10"});
    for (const QString& queue : {carta, Borderless}) {
        SCOPED_TRACE(queue.toStdString());
        if (manager) Forms::unload(manager.data());
        script.shown.clear();
        script.answers.clear();
        printLabels(queue);
        ASSERT_EQ(script.shown.size(), 1u);
        if (queue == carta)
            EXPECT_TRUE(script.shown[0].text.startsWith(
                "A etiqueta de ANA SILVA fica fora da área de impressão do papel (21,59 x 27,94 cm)"))
                << script.shown[0].text.toStdString();
        else
            EXPECT_EQ(script.shown[0].text, "Deseja imprimir as etiquetas?");
    }
    EXPECT_EQ(cups->jobCount(carta), before);
}

// An inkjet cannot print the last 12,7 mm at the sheet's foot (3 mm on the
// other sides). A landscape page is turned onto the sheet, and that wide
// border lands on the page's left edge or its right one, as the printer's
// description says; the check follows it, on labels and envelopes.
TEST_F(PrintSystem, AnUnevenBorderIsCheckedWhereTheLandscapePageTurnsIt) {
    VORLEN_CUPS_SERVER(server);
    const QString left = QStringLiteral("Vorlen-Jato-Esquerda"), right = QStringLiteral("Vorlen-Jato-Direita");
    CupsServer::Printer inkjet;
    inkjet.border = QMarginsF(3 / 10.0 * PointsPerCm, 3 / 10.0 * PointsPerCm, 3 / 10.0 * PointsPerCm, 36);
    ASSERT_TRUE(cups->addQueue(left, inkjet));  // turned counter-clockwise: the foot on the page's left
    inkjet.minus90 = true;
    ASSERT_TRUE(cups->addQueue(right, inkjet));  // turned clockwise: the foot on the page's right
    // A street without spaces wraps letter by letter: its lines fill the
    // 4 cm label's width.
    db().Execute("UPDATE Paciente SET \"End\" = ? WHERE nome = 'ANA SILVA'", {QString(40, QChar('X'))});

    const QString intoLeft = "A etiqueta de ANA SILVA começa na borda que a impressora não imprime (1,27 cm à esquerda, 0,3 cm no alto)";
    const QString offRight = "A etiqueta de ANA SILVA fica fora da área de impressão do papel (28,43 x 20,7 cm)";
    const struct {
        const char* name;
        QString queue;
        const char* leftMargin;  // mm
        QString message;         // empty: printed
    } labels[] = {
        {"5 mm in from the left, where the foot lies", left, "5", intoLeft},
        {"12,6 mm in from the left, where the foot lies", left, "12,6", intoLeft},
        {"12,7 mm in from the left clears the foot", left, "12,7", ""},
        {"ending 3,4 mm short of the right edge, where the top lies", left, "252", ""},
        {"5 mm in from the left, where the top lies", right, "5", ""},
        {"ending 3,4 mm short of the right edge, where the foot lies", right, "252", offRight},
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.name);
        const int before = startAgain(c.queue);
        markingList({1});
        designer()->setLabelSize(4.0, 5.5);
        designer()->setSheetLayout({"1", "1", "1", "1", "10", c.leftMargin});
        printLabels(c.queue, [&] { manager->Combo3->setCurrentText("Landscape"); });
        ASSERT_EQ(script.shown.size(), 1u);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(script.shown[0].text.section('\n', 0, 0).section(':', 0, 0), c.message);
            EXPECT_EQ(cups->jobCount(c.queue), before);
            continue;
        }
        EXPECT_EQ(script.shown[0].text, "Deseja imprimir as etiquetas?");
        const std::vector<PdfWord> words = pdfWords(cups->waitForJob(c.queue));
        const PdfWord* w = find(words, QStringLiteral("ANA"));
        ASSERT_NE(w, nullptr);
        // The page's corner (x, y) lands on the sheet turned.
        const double x = Labels::ReadNumber(c.leftMargin).value() / 10 * PointsPerCm, y = 1.0 * PointsPerCm;
        if (c.queue == left) {
            EXPECT_NEAR(w->x, y, Exact);
            EXPECT_NEAR(w->bottom, 842 - x, Exact);
        } else {
            EXPECT_NEAR(595 - w->right, y, Exact);
            EXPECT_NEAR(w->y, x, Exact);
        }
    }

    // An envelope lying vertical, two columns (4,2 mm) in.
    Rs_Geral = PatientLists::Abre_Lista(PatientLists::PorCidade("Olinda"));  // CARLA, EVA
    Forms::unloadAll();
    Forms::get<Frm_Aniversariantes>()->grid1_Click(1);
    for (const QString& queue : {left, right}) {
        SCOPED_TRACE(queue.toStdString());
        script.shown.clear();
        Frm_Envelope* e = envelopes(queue);
        ASSERT_TRUE(e->Option4->isChecked());
        e->HScroll1->setValue(2);
        e->HScroll2->setValue(5);
        e->SSCommand1->click();
        ASSERT_EQ(script.shown.size(), 1u);
        if (queue == left)
            EXPECT_TRUE(script.shown[0].text.startsWith("O envelope de CARLA DIAS começa na borda que a impressora não "
                                                        "imprime (1,27 cm à esquerda, 0,3 cm no alto)"))
                << script.shown[0].text.toStdString();
        else
            EXPECT_EQ(script.shown[0].text, "Aguarde sua Impressão ?");
    }
}

// A job the printer took and then could not print is not a printed sheet:
// the run watches its jobs and says so, naming the printer, and cancels what
// the stopped printer holds so that it does not come out after a reprint.
TEST_F(PrintSystem, AJobThePrinterStopsIsReportedNotPrinted) {
    VORLEN_CUPS_SERVER(server);
    const struct {
        const char* queue;
        const char* policy;  // the print system's answer to a failed job
        const char* message;
    } cases[] = {
        {"Vorlen-Parada", "", "A impressora \"Vorlen-Parada\" parou e não imprimiu o trabalho, que foi cancelado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        CupsServer::Printer broken;
        // Its output cannot be written: the job fails after it was taken.
        broken.device = QStringLiteral("file:///vorlen-pasta-que-nao-existe/saida.pdf");
        broken.errorPolicy = QString::fromLatin1(c.policy);
        ASSERT_TRUE(cups->addQueue(c.queue, broken));
        Forms::unloadAll();
        script.shown.clear();
        script.answers.clear();
        markingList({1});
        printLabels(c.queue);
        ASSERT_EQ(script.shown.size(), 2u);
        EXPECT_TRUE(script.shown[1].text.startsWith(c.message)) << script.shown[1].text.toStdString();
        EXPECT_TRUE(script.shown[1].text.endsWith("Folhas impressas: 0 de 1.")) << script.shown[1].text.toStdString();
        EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
        EXPECT_TRUE(Forms::isLoaded<PrintManager>());

        Forms::unloadAll();
        Rs_Geral = PatientLists::Abre_Lista(PatientLists::PorCidade("Olinda"));  // CARLA, EVA
        Forms::get<Frm_Aniversariantes>()->grid1_Click(1);
        cups->enable(c.queue);
        script.shown.clear();
        Frm_Envelope* e = envelopes(c.queue);
        e->HScroll1->setValue(10);
        e->HScroll2->setValue(5);
        e->SSCommand1->click();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(c.message)) << script.shown[0].text.toStdString();
        EXPECT_TRUE(script.shown[0].text.endsWith("Envelopes impressos: 0 de 1.")) << script.shown[0].text.toStdString();
        EXPECT_FALSE(messages().contains("Aguarde sua Impressão ?"));
        cups->enable(c.queue);
        cups->removeQueue(c.queue);
    }
}

// The day list, the record sheet and the patient list saved as PDF from the
// print dialog hold patient data: the file is private, as the labels' is.
TEST_F(PrintSystem, APdfSavedFromThePrintDialogIsPrivate) {
    const Report::Document doc = Labels::SheetDocument({Labels::Place{1, 2.0, 3.0}}, {{"ANA SILVA", "Rua A, 1", "", ""}},
                                                       8.5, 5.5, QPageLayout::Portrait);
    const QString path = file("lista.pdf");
    script.onModal = [&](QWidget* w) {
        if (auto* dialog = qobject_cast<QPrintDialog*>(w)) dialog->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    };
    const mode_t old = ::umask(022);
    const bool printed = PrintTarget::Print(doc);
    ::umask(old);
    ASSERT_TRUE(printed);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_NE(find(pdfFileWords(path), "ANA"), nullptr);
}

}  // namespace
