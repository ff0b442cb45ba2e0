// Labels and envelopes through a real print system: a private CUPS whose
// queues write each job to a file, read back for where the ink landed. A
// queue without an unprintable border shows positions from the paper's
// corner; a queue with a laser's border, its minimum margins; a rejecting
// queue and a removed queue, what the user is told.
#include "labels_fixture.h"

#include "agenda/Dr_Agenda_1.h"
#include "platform/DataEnvironment.h"
#include "registers/Dr_Eleitor.h"
#include "reports/Frm_Envelope.h"
#include "support/CupsServer.h"
#include "support/PdfWords.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <sys/stat.h>

#include <cups/cups.h>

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
    // Prints the marked patients' envelopes on that printer, ten columns and
    // five lines in, from nothing shown.
    Frm_Envelope* printEnvelopes(const QString& printer) {
        script.shown.clear();
        Frm_Envelope* e = envelopes(printer);
        e->HScroll1->setValue(10);
        e->HScroll2->setValue(5);
        e->SSCommand1->click();
        return e;
    }
    // A run that did not print, as told: its cause first, the count last.
    static void expectFailure(const Seams::Message& m, const QString& cause, const QString& count) {
        EXPECT_TRUE(m.text.startsWith(cause)) << m.text.toStdString();
        EXPECT_TRUE(m.text.endsWith(count)) << m.text.toStdString();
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

    // A printer of Letter paper only, common in offices, its last output
    // gone; its name, or nothing when the print system refused it.
    QString addLetterQueue() {
        const QString carta = QStringLiteral("Vorlen-Carta");
        CupsServer::Printer letter;
        letter.paper = QStringLiteral("Letter");
        if (!cups->addQueue(carta, letter)) return {};
        cups->clearOutput(carta);
        return carta;
    }
    // Jobs of the queue still waiting, held or printing.
    static int activeJobs(const QString& queue) {
        cups_job_t* jobs = nullptr;
        const QByteArray q = queue.toUtf8();
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        return qMax(0, n);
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
    expectFailure(script.shown[1], "A impressora \"Vorlen-PDF\" não aceitou o trabalho", "Folhas impressas: 0 de 2.");
    // The program's words first; the print system's own, in whatever language, after.
    EXPECT_EQ(script.shown[1].text.section('\n', 0, 0),
              "A impressora \"Vorlen-PDF\" não aceitou o trabalho: ela está recusando trabalhos no sistema de impressão.");
    EXPECT_TRUE(script.shown[1].text.section('\n', 1, 1).startsWith("(Resposta do sistema de impressão: "));
    EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
    EXPECT_TRUE(Forms::isLoaded<PrintManager>());
    Forms::unload(manager.data());

    Frm_Envelope* e = printEnvelopes(Borderless);
    ASSERT_EQ(script.shown.size(), 1u);
    expectFailure(script.shown[0], "A impressora \"Vorlen-PDF\" não aceitou o trabalho", "Envelopes impressos: 0 de 3.");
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
    const QString carta = addLetterQueue();
    ASSERT_FALSE(carta.isEmpty());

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
        "O envelope de CARLA DIAS não cabe no papel da impressora (Carta, 21,59 x 27,94 cm): "))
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
                "A etiqueta de ANA SILVA fica fora da área de impressão do papel (Carta, 21,59 x 27,94 cm): "))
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
    // The paper and the part of it the printer reaches, told apart.
    const QString offRight = "A etiqueta de ANA SILVA fica fora da área de impressão do papel (A4 na horizontal, "
                             "29,7 x 21 cm; a impressora imprime até 28,43 cm da borda esquerda e 20,7 cm da borda de cima)";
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
        // Debian's default: the job is held to be tried again later, which
        // would print it after the user printed the run again.
        {"Vorlen-Retida", "retry-job",
         "A impressora \"Vorlen-Retida\" não conseguiu imprimir o trabalho, que o sistema de impressão reteve; "
         "ele foi cancelado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        CupsServer::Printer broken;
        // The job fails after it was taken: its output cannot be written, or
        // its device fails under the queue's policy.
        broken.device = *c.policy ? CupsServer::FailingDevice()
                                  : QStringLiteral("file:///vorlen-pasta-que-nao-existe/saida.pdf");
        broken.errorPolicy = QString::fromLatin1(c.policy);
        ASSERT_TRUE(cups->addQueue(c.queue, broken));
        Forms::unloadAll();
        script.shown.clear();
        script.answers.clear();
        markingList({1});
        printLabels(c.queue);
        ASSERT_EQ(script.shown.size(), 2u);
        expectFailure(script.shown[1], QString::fromUtf8(c.message), "Folhas impressas: 0 de 1.");
        EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
        EXPECT_TRUE(Forms::isLoaded<PrintManager>());

        Forms::unloadAll();
        Rs_Geral = PatientLists::Abre_Lista(PatientLists::PorCidade("Olinda"));  // CARLA, EVA
        Forms::get<Frm_Aniversariantes>()->grid1_Click(1);
        cups->enable(c.queue);
        printEnvelopes(c.queue);
        ASSERT_EQ(script.shown.size(), 1u);
        expectFailure(script.shown[0], QString::fromUtf8(c.message), "Envelopes impressos: 0 de 1.");
        EXPECT_FALSE(messages().contains("Aguarde sua Impressão ?"));
        cups->enable(c.queue);
        // Nothing of the run is left to come out later.
        EXPECT_EQ(activeJobs(c.queue), 0);
        cups->removeQueue(c.queue);
    }
}

// A queue that aborts every job aborts each job of a run: none of the three
// printed, whatever the first one's fate left the others.
TEST_F(PrintSystem, EachJobOfARunCountsByItsOwnEnd) {
    VORLEN_CUPS_SERVER(server);
    const QString queue = QStringLiteral("Vorlen-Aborta");
    CupsServer::Printer broken;
    broken.device = CupsServer::FailingDevice();
    broken.errorPolicy = QStringLiteral("abort-job");
    ASSERT_TRUE(cups->addQueue(queue, broken));
    const QString aborted = "A impressora \"Vorlen-Aborta\" interrompeu o trabalho, que não foi impresso.";

    markingList({1, 2, 3});
    designer()->setSheetLayout({"1", "1", "1", "1", "10", "10"});  // three sheets
    printLabels(queue);
    ASSERT_EQ(script.shown.size(), 2u);
    expectFailure(script.shown[1], aborted, "Folhas impressas: 0 de 3.");
    Forms::unload(manager.data());

    printEnvelopes(queue);
    ASSERT_EQ(script.shown.size(), 1u);
    expectFailure(script.shown[0], aborted, "Envelopes impressos: 0 de 3.");
    cups->removeQueue(queue);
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

// The day list and the record sheet printed from their preview through the
// print dialog land where the preview shows them, on each printer's own
// paper: a Letter sheet, shorter than A4, takes more pages, and the footer
// stays inside the part of the paper the printer reaches.
TEST_F(PrintSystem, ReportsPrintWhereThePreviewShowsThemOnEachPrintersPaper) {
    VORLEN_CUPS_SERVER(server);
    const QString carta = addLetterQueue();
    ASSERT_FALSE(carta.isEmpty());
    // 27 bookings fill one A4 page to its footer.
    for (int k = 0; k < 27; ++k)
        db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                     "VALUES ('16/06/2008', ?, 1, ?, 'Retorno', 1, 1, 0)",
                     {QTime(7, 0).addSecs(20 * 60 * k).toString("HH:mm"), 1 + k % 10});
    // An anamnesis of many consultations goes on over further pages.
    QStringList consultas;
    for (int k = 1; k <= 70; ++k) consultas << QStringLiteral("Consulta %1: pressão normal, retorno em trinta dias.").arg(k);
    db().Execute("UPDATE Paciente SET A_HPP = ? WHERE nome = 'ANA SILVA'", {consultas.join('\n')});
    const qint64 ana =
        db().OpenRecordset("SELECT id_paciente FROM Paciente WHERE nome = 'ANA SILVA'").Field("id_paciente").toLongLong();

    const struct {
        const char* name;
        QString queue;
        QSizeF paper;       // points
        double border;      // points the printer cannot reach
        std::size_t dayListPages;
    } queues[] = {
        {"a printer without a border", Borderless, QSizeF(595, 842), 0, 1},
        {"a laser with a 4,2 mm border", Laser, QSizeF(595, 842), 12, 1},
        {"a Letter printer", carta, QSizeF(612, 792), 0, 2},
    };
    const struct {
        const char* name;
        QString window;  // the preview's name
        std::function<void()> print;
    } reports[] = {
        {"day list", "Dr_Agenda_1",
         [] { Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. João Pereira", "Cardiologia", "07:00", "16:00"); }},
        {"record sheet", "Dr_Eleitor", [ana] { Imprime_Ficha_Paciente(QString::number(ana)); }},
    };
    for (const auto& q : queues) {
        ASSERT_TRUE(cups->setDefault(q.queue));
        for (const auto& r : reports) {
            SCOPED_TRACE(std::string(q.name) + ", " + r.name);
            cups->clearOutput(q.queue);
            script.shown.clear();
            std::vector<PdfWord> shown;
            std::vector<QSizeF> shownPages;
            bool asked = false;
            std::function<void()> answer;
            onModal[r.window] = [&](QWidget* w) {
                auto* preview = qobject_cast<QPrintPreviewDialog*>(w);
                if (!preview) return 0;
                // What the preview draws, written to a file as it draws it.
                const QString drawn = file(QStringLiteral("previa.pdf"));
                {
                    QPrinter pdf(QPrinter::HighResolution);
                    pdf.setOutputFormat(QPrinter::PdfFormat);
                    pdf.setOutputFileName(drawn);
                    pdf.setPageLayout(preview->printer()->pageLayout());
                    pdf.setFullPage(true);
                    emit preview->paintRequested(&pdf);
                }
                QFile f(drawn);
                if (f.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = f.readAll();
                    shown = pdfWords(bytes);
                    shownPages = pdfPageSizes(bytes);
                }
                // Its print button, then the print dialog's printer list.
                QAction* imprimir = nullptr;
                for (QAction* a : preview->findChildren<QAction*>())
                    if (a->text() == QStringLiteral("Print")) imprimir = a;
                if (!imprimir) return 0;
                QTimer::singleShot(20, answer);
                imprimir->trigger();
                return 0;
            };
            answer = [&] {
                auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (!dialog) {
                    QTimer::singleShot(20, answer);
                    return;
                }
                auto* list = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                if (list) list->setCurrentIndex(list->findText(q.queue));
                asked = list != nullptr;
                dialog->accept();
            };
            r.print();
            onModal.erase(r.window);
            EXPECT_TRUE(asked);
            EXPECT_TRUE(script.shown.empty()) << script.shown.front().text.toStdString();
            const QByteArray job = cups->waitForJob(q.queue);
            const std::vector<PdfWord> printed = pdfWords(job);
            const std::vector<QSizeF> pages = pdfPageSizes(job);
            ASSERT_FALSE(pages.empty());
            ASSERT_EQ(pages.size(), shownPages.size());
            for (std::size_t i = 0; i < pages.size(); ++i) {
                EXPECT_NEAR(pages[i].width(), q.paper.width(), 1);
                EXPECT_NEAR(pages[i].height(), q.paper.height(), 1);
                EXPECT_NEAR(shownPages[i].width(), q.paper.width(), 1);
                EXPECT_NEAR(shownPages[i].height(), q.paper.height(), 1);
            }
            if (QLatin1String(r.name) == QLatin1String("day list")) EXPECT_EQ(pages.size(), q.dayListPages);
            else EXPECT_GE(pages.size(), 2u);
            // Word by word where the preview put it.
            ASSERT_EQ(texts(printed), texts(shown));
            for (std::size_t i = 0; i < printed.size(); ++i) {
                SCOPED_TRACE(printed[i].text.toStdString());
                EXPECT_EQ(printed[i].page, shown[i].page);
                EXPECT_NEAR(printed[i].x, shown[i].x, Exact);
                EXPECT_NEAR(printed[i].y, shown[i].y, Exact);
            }
            // The report's own margins, not the printer's: the body starts
            // 0,635 cm from the left edge and 1 cm from the top.
            for (const PdfWord& w : printed) {
                EXPECT_GE(w.x, 18.0) << w.text.toStdString();
                EXPECT_GE(w.y, 26.0) << w.text.toStdString();
            }
            // Each page's footer inside what the printer reaches.
            int footers = 0;
            for (const PdfWord& w : printed)
                if (w.text == QLatin1String("Vorlen")) {
                    ++footers;
                    EXPECT_LE(w.bottom, q.paper.height() - std::max(q.border, 28.0)) << "page " << w.page;
                }
            EXPECT_EQ(footers, static_cast<int>(pages.size()));
            DE::CloseAll();
        }
    }
}

// The sheet dialog shows the sheet on the paper the labels will print on:
// the printer the print manager chose, else the one standing.
TEST_F(PrintSystem, TheSheetPreviewShowsThePrintersPaper) {
    VORLEN_CUPS_SERVER(server);
    const QString carta = addLetterQueue();
    ASSERT_FALSE(carta.isEmpty());
    ASSERT_TRUE(cups->setDefault(carta));
    markingList({1});
    // A business-card sheet made for Letter: 19,05 mm free at either side.
    designer()->setLabelSize(8.89, 5.08);
    designer()->setSheetLayout({"2", "5", "0", "0", "12,7", "19,05"});

    const struct {
        const char* name;
        QString printer;   // chosen in the print manager; empty: the designer's own button
        QSizeF sheet;      // preview millimetres (1:4)
    } cases[] = {
        {"from the designer, the standing Letter printer", "", QSizeF(215.9 / 4, 279.4 / 4)},
        {"from the print manager, an A4 printer chosen", Borderless, QSizeF(210.0 / 4, 297.0 / 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Labels::Preview shown;
        QSize drawn;
        when<LabelWizard>("LabelWizard", [&](LabelWizard* w) {
            shown = w->Picture3->shown();
            drawn = w->Picture3->size();
        });
        if (c.printer.isEmpty()) {
            designer()->Command3->click();
        } else {
            when<PrintManager>("PrintManager", [&](PrintManager* pm) {
                pm->Combo1->setCurrentText(c.printer);
                pm->Command3->click();  // "Configurar etiqueta"
            });
            designer()->Command1->click();
            onModal.erase(QStringLiteral("PrintManager"));
        }
        EXPECT_NEAR(shown.sheet.width(), c.sheet.width(), 1e-9);
        EXPECT_NEAR(shown.sheet.height(), c.sheet.height(), 1e-9);
        // Drawn at the paper's proportions.
        EXPECT_NEAR(drawn.width() / double(drawn.height()), c.sheet.width() / c.sheet.height(), 0.01);
        ASSERT_EQ(shown.boxes.size(), 10u);
        const double free = shown.sheet.width() - shown.boxes[1].right();
        // As printed (the designer keeps the label's width in twips).
        EXPECT_NEAR(free * 4, c.sheet.width() * 4 - 19.05 - 2 * 88.9, 0.1);
        onModal.erase(QStringLiteral("LabelWizard"));
        Forms::unloadAll();
        markingList({1});
        designer()->setLabelSize(8.89, 5.08);
        designer()->setSheetLayout({"2", "5", "0", "0", "12,7", "19,05"});
    }
}

}  // namespace
