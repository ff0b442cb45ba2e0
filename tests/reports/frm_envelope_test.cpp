// Envelope printing from the marking list: one document per marked patient,
// four lines at the margin and height set in character units, recorded by
// the print target.
#include "patient_lists_fixture.h"

#include "controls/FlexGrid.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Envelope.h"
#include "reports/PatientLists.h"
#include "reports/PrintTarget.h"
#include "support/PdfWords.h"
#include "support/device_targets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <sys/stat.h>

using namespace Report;
using namespace PatientLists;

namespace {

// Each test starts with the Recife list open, rows 1 to 5, and the envelope window beside it.
// Printing goes to capture, which keeps the documents and printer names for the checks.
class Envelopes : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
        capture.installed = QStringList{"Laser-Recepcao", "Jato-Sala2"};
        // The envelope window reads the installed printers when it is created, so the names and
        // the target are in place before Forms::get. The first name becomes its starting choice.
        PrintTarget::Install(&capture);
        Rs_Geral = Abre_Lista(PorCidade("Recife"));  // ANA, BRUNO, DANIEL, GABI, IARA
        lista = Forms::get<Frm_Aniversariantes>();
        e = Forms::get<Frm_Envelope>();
    }
    void TearDown() override {
        // capture is a member of the fixture and dies with it, so the print target has to let go
        // of its address here.
        PrintTarget::Install(nullptr);
        VorlenTest::TearDown();
    }
    // The four lines of an envelope: text, left, top, bold, italic, size.
    static std::vector<const DisplayItem*> lines(const Document& d) {
        std::vector<const DisplayItem*> out;
        // The pointers lead into the captured document's own items and may dangle once
        // capture.documents is cleared or grows.
        for (const auto& it : d.pages.at(0).items) out.push_back(&it);
        return out;
    }

    PrintTarget::Capture capture;
    Frm_Aniversariantes* lista = nullptr;
    Frm_Envelope* e = nullptr;
};

TEST_F(Envelopes, StartsVerticalAtSizeTenWithBothCountersAtZero) {
    EXPECT_EQ(e->Combo1->currentText(), "10");
    EXPECT_EQ(e->Combo1->count(), 13);
    EXPECT_TRUE(e->Option4->isChecked());
    // The window has not been shown, so isVisible would be false for both pictures; isVisibleTo(e)
    // tells which one would appear with it.
    EXPECT_FALSE(e->Image5->isVisibleTo(e));
    EXPECT_TRUE(e->Image4->isVisibleTo(e));
    EXPECT_EQ(e->Label1->text(), "0");
    EXPECT_EQ(e->Label5->text(), "0");
    e->HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    e->HScroll2->setValue(7);
    EXPECT_EQ(e->Label1->text(), "1");
    EXPECT_EQ(e->Label5->text(), "7");
    e->Option3->click();
    EXPECT_TRUE(e->Image5->isVisibleTo(e));
    EXPECT_FALSE(e->Image4->isVisibleTo(e));
}

TEST_F(Envelopes, OneDocumentPerMarkedRowWithTheFourLinesAtTheTopLeft) {
    // The rows are clicked as 4, 1, 2 while the documents come out as 1, 2, 4: printing follows
    // the list's order, not the order of marking.
    lista->grid1_Click(4);  // GABI (no district)
    lista->grid1_Click(1);  // ANA
    lista->grid1_Click(2);  // BRUNO
    e->SSCommand1->click();
    ASSERT_EQ(capture.documents.size(), 3u);
    EXPECT_EQ(capture.printers, (QStringList{"Laser-Recepcao", "Laser-Recepcao", "Laser-Recepcao"}));
    EXPECT_EQ(capture.qualities, (std::vector<int>{-2, -2, -2}));
    QStringList nomes;
    for (const Document& d : capture.documents) {
        nomes << lines(d)[0]->text;
        EXPECT_EQ(d.setup.orientation, QPageLayout::Landscape);  // "Vertical"
        EXPECT_EQ(d.pages.size(), 1u);
    }
    EXPECT_EQ(nomes, (QStringList{"ANA SILVA", "BRUNO COSTA", "GABI HORTA"}));

    const auto l = lines(capture.documents[0]);
    ASSERT_EQ(l.size(), 4u);
    // Positions are in units of 20 to the point, and a row of text takes 240 of them, so the four
    // lines start at 0, 240, 480 and 720. The street is followed by a separator even with nothing
    // after it.
    const struct {
        const char* text;
        int top;
        bool bold, italic;
    } esperado[] = {
        {"ANA SILVA", 0, true, false},
        {"Rua A, 1 , ", 240, false, true},
        {"Boa Viagem - Recife", 480, false, true},
        {"50000-000", 720, false, true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[i]->text, esperado[i].text);
        EXPECT_EQ(l[i]->box.left(), 0);
        EXPECT_EQ(l[i]->box.top(), esperado[i].top);
        EXPECT_EQ(l[i]->font.bold, esperado[i].bold);
        EXPECT_EQ(l[i]->font.italic, esperado[i].italic);
        EXPECT_EQ(l[i]->font.family, "Arial");
        EXPECT_EQ(l[i]->font.pointSize, 10);
    }
    EXPECT_EQ(lines(capture.documents[2])[2]->text, "Recife");
    EXPECT_EQ(lastMessage(), "Aguarde sua Impressão ?");
    EXPECT_EQ(script.shown.back().icon, Seams::Icon::Information);
}

TEST_F(Envelopes, MarginAndHeightCountCharacterColumnsAndRows) {
    lista->grid1_Click(1);
    e->HScroll1->setValue(10);
    e->HScroll2->setValue(5);
    e->Combo1->setCurrentText("14");
    e->Option3->click();  // "Horizontal": portrait
    e->SSCommand1->click();
    ASSERT_EQ(capture.documents.size(), 1u);
    const auto l = lines(capture.documents[0]);
    EXPECT_EQ(capture.documents[0].setup.orientation, QPageLayout::Portrait);
    for (const DisplayItem* it : l) {
        // A column is 120 units wide, so a margin of 10 puts the lines at 1200. Size 14 does not
        // change the step.
        EXPECT_EQ(it->box.left(), 1200);
        EXPECT_EQ(it->font.pointSize, 14);
    }
    // Height 5 at 240 units a row starts the name at 1200, and the fourth line lies three rows
    // lower, at 5 + 3 = 8 rows, 1920 units.
    EXPECT_EQ(l[0]->box.top(), 1200);
    EXPECT_EQ(l[3]->box.top(), 8 * 240);
}

// A line that would run off the paper is found before the first envelope is
// printed: a cut address is a letter that never arrives.
TEST_F(Envelopes, EnvelopesThatRunOffThePaperAreRefusedBeforeAnyIsPrinted) {
    const QString rua = QString::fromUtf8(
        "Avenida Governador Agamenon Magalhães, 4775, Edifício Conceição, bloco B, apartamento 1502, fundos");
    db().Execute("UPDATE Paciente SET \"End\" = ? WHERE nome = 'BRUNO COSTA'", {rua});
    // The numbers follow from 120 units a column and 240 a row, 1440 to the inch. A margin of 200
    // columns is 24000 units, over 16 inches; row 120 is 28800 units, 20 inches down; from row 60
    // the last line starts at 63 x 240 = 15120, or 10.5 inches. When both envelopes fail, as in
    // the third and fourth cases, the first in the list is the one named.
    const struct {
        const char* name;
        int margin, height;
        const char* size;
        bool horizontal;
        const char* refused;  // whose envelope; empty: all printed
    } cases[] = {
        {"the long street at size 20 runs past the right edge", 0, 0, "20", false, "BRUNO COSTA"},
        {"the long street at size 10 fits a landscape page", 0, 0, "10", false, ""},
        {"a left margin of 200 columns is off the paper", 200, 0, "10", false, "ANA SILVA"},
        {"the address starting on row 120 is below the foot", 0, 120, "10", true, "ANA SILVA"},
        {"row 60 of a portrait page still holds all four lines", 0, 60, "10", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both windows are built anew for each case, so margins, orientation and marks from the
        // one before do not carry over; the list is reopened first because the marking window
        // reads it while it is created.
        Rs_Geral = Abre_Lista(PorCidade("Recife"));
        Forms::unload(lista);
        Forms::unload(e);
        lista = Forms::get<Frm_Aniversariantes>();
        e = Forms::get<Frm_Envelope>();
        script.shown.clear();
        capture.documents.clear();
        lista->grid1_Click(1);  // ANA
        lista->grid1_Click(2);  // BRUNO, the long street
        e->HScroll1->setValue(c.margin);
        e->HScroll2->setValue(c.height);
        e->Combo1->setCurrentText(c.size);
        if (c.horizontal) e->Option3->click();
        e->SSCommand1->click();
        ASSERT_EQ(script.shown.size(), 1u);
        // An empty name means that nothing is refused. Otherwise no document may exist at all,
        // even where the envelope of ANA fits and that of BRUNO does not.
        if (*c.refused) {
            EXPECT_TRUE(capture.documents.empty());
            EXPECT_TRUE(script.shown[0].text.startsWith(
                QStringLiteral("O envelope de %1 não cabe no papel da impressora").arg(c.refused)))
                << script.shown[0].text.toStdString();
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
        } else {
            EXPECT_EQ(capture.documents.size(), 2u);
            EXPECT_EQ(lastMessage(), "Aguarde sua Impressão ?");
        }
    }
}

TEST_F(Envelopes, AnEmptyAddressStillPrintsItsSeparator) {
    db().Execute("UPDATE Paciente SET \"End\" = '' WHERE nome = 'ANA SILVA'");
    // SetUp has already filled the list with the old address, so it is read again and its window
    // rebuilt. The envelope window stays open and still prints from the new list window.
    Rs_Geral = Abre_Lista(PorCidade("Recife"));
    Forms::unload(lista);
    lista = Forms::get<Frm_Aniversariantes>();
    lista->grid1_Click(1);
    e->SSCommand1->click();
    ASSERT_EQ(capture.documents.size(), 1u);
    EXPECT_EQ(lines(capture.documents[0])[1]->text, " , ");
}

TEST_F(Envelopes, NoMarkedRowSaysSoInsteadOfClaimingToPrint) {
    e->SSCommand1->click();
    EXPECT_TRUE(capture.documents.empty());
    EXPECT_EQ(messages(), QStringList{"Nenhum paciente está marcado na lista: não há envelopes a imprimir."});
    EXPECT_EQ(script.shown.back().icon, Seams::Icon::Exclamation);
}

// The envelope window lists the printers and the PDF file; without a printer
// the PDF is what it starts on, and the file holds one page per envelope.
TEST_F(Envelopes, EnvelopesAreSavedAsOnePdfWithAPagePerEnvelope) {
    EXPECT_EQ(e->CboImpressora->count(), 3);
    EXPECT_EQ(e->CboImpressora->currentText(), "Laser-Recepcao");
    EXPECT_EQ(e->CboImpressora->itemText(2), "Imprimir para arquivo (PDF)");
    Forms::unload(e);
    capture.installed.clear();
    e = Forms::get<Frm_Envelope>();
    ASSERT_EQ(e->CboImpressora->count(), 1);
    EXPECT_EQ(e->CboImpressora->currentText(), "Imprimir para arquivo (PDF)");

    lista->grid1_Click(1);  // ANA
    lista->grid1_Click(2);  // BRUNO
    e->Option3->click();    // portrait
    e->HScroll1->setValue(10);
    e->HScroll2->setValue(5);
    const QString path = file("envelopes.pdf");
    // The click runs the question and the file dialog to their end before it returns, so the
    // scripted file and answer must be waiting beforehand.
    script.files = {path};
    script.answers = {Seams::vbYes};
    e->SSCommand1->click();
    // No printer is said first, with the file offered instead.
    EXPECT_EQ(messages(), (QStringList{"Nenhuma impressora está instalada neste computador.\n"
                                       "Deseja salvar os envelopes num arquivo PDF, para imprimir depois?",
                                       QStringLiteral("Envelopes salvos em \"%1\".").arg(path)}));
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
    ASSERT_EQ(script.fileOffered.size(), 1u);
    EXPECT_TRUE(script.fileOffered[0].endsWith("/Envelopes.pdf")) << script.fileOffered[0].toStdString();
    EXPECT_EQ(capture.savedPdfs, QStringList{path});
    const std::vector<PdfWord> words = pdfFileWords(path);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back().page, 2);
    // Ten columns and five lines from the paper's corner: 60 points each way.
    QStringList seen;
    for (const PdfWord& w : pdfWordsAmong(words, {"ANA", "BRUNO"})) {
        seen << w.text;
        // Both distances are 1200 units, 10 x 120 and 5 x 240, and 20 units make a point.
        EXPECT_NEAR(w.x, 60.0, 1.5);
        EXPECT_NEAR(w.y, 60.0, 3.0);
    }
    EXPECT_EQ(seen, (QStringList{"ANA", "BRUNO"}));
}

// The PDF holds patients' addresses: written over an old file, others keep
// no access to it; aimed at a device or a pipe, it is refused and that stays.
TEST_F(Envelopes, APdfGoesOnlyOverARegularFileAndGivesOthersNoAccess) {
    capture.installed.clear();
    Forms::unload(e);
    // With no printer installed the rebuilt window offers the PDF alone. Saving then gives two
    // messages, the question first and the outcome second, which is why the checks below read
    // message 1.
    e = Forms::get<Frm_Envelope>();
    lista->grid1_Click(1);  // ANA
    const QString falhou = QStringLiteral("Não foi possível gravar o arquivo \"%1\": os envelopes não foram salvos.");
    expectEachNonFileTargetUntouched(
        [&](TargetKind k) { return file(QStringLiteral("alvo-%1.pdf").arg(int(k))); },
        [&](const QString& path) {
            script.shown.clear();
            script.files = {path};
            script.answers = {Seams::vbYes};
            e->SSCommand1->click();
            EXPECT_TRUE(messages().value(1).startsWith(falhou.arg(path))) << qPrintable(messages().value(1));
            EXPECT_TRUE(namesTargetKind(messages().value(1))) << qPrintable(messages().value(1));
        });
    // 0 stands for no file at that path. The other two are old files that others could read, or
    // read and write, before the save.
    for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666)}) {
        SCOPED_TRACE(before);
        const QString path = file(QStringLiteral("envelopes-%1.pdf").arg(before, 0, 8));
        if (before) {
            QFile velho(path);
            ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
            velho.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), before), 0);
        }
        script.shown.clear();
        script.files = {path};
        script.answers = {Seams::vbYes};
        e->SSCommand1->click();
        EXPECT_EQ(messages().value(1), QStringLiteral("Envelopes salvos em \"%1\".").arg(path));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // 0007 takes in the bits of others and 0600 the owner's read and write. An old file with
        // 0644 must therefore lose its last 4, and the owner keeps access in all three cases.
        EXPECT_EQ(st.st_mode & 0007, 0u);
        EXPECT_EQ(st.st_mode & 0600, 0600u);
        EXPECT_FALSE(pdfFileWords(path).empty());
    }
}

TEST_F(Envelopes, APrinterThatCannotStartIsNamedAndNothingClaimsToPrint) {
    lista->cmdMarcaTodos_Click();
    // The refusal comes at the start of printing. Five rows are marked but one message appears, so
    // the first failure ends the run instead of being repeated for each envelope.
    capture.refuse = true;
    e->CboImpressora->setCurrentText("Jato-Sala2");
    e->SSCommand1->click();
    EXPECT_TRUE(capture.documents.empty());
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.contains("Jato-Sala2"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_FALSE(messages().contains("Aguarde sua Impressão ?"));
    // The window stays usable: once the printer answers, all five print.
    capture.refuse = false;
    e->SSCommand1->click();
    EXPECT_EQ(capture.documents.size(), 5u);
    EXPECT_EQ(capture.printers.back(), "Jato-Sala2");
}

TEST_F(Envelopes, OneLineAlignsAndDefaultsAsAsked) {
    const int largura = 10000;
    const FontStyle arial = Report::Font(10);
    const struct {
        const char* nome;
        bool centro, direita;
    } casos[] = {{"left", false, false}, {"right", false, true}, {"centre", true, false}, {"centre wins", true, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Page p;
        // The position 3000 is where a left-aligned text begins and where a right-aligned one
        // ends. Centred text ignores it and has its middle at half the width, 5000; with both
        // flags set, centring is applied. The result is the height for what follows, below the
        // line's top of 480.
        const double depois = Envelope::Imprime_Linha(p, largura, "FULANO DE TAL", 480, 3000, arial, c.centro, c.direita);
        ASSERT_EQ(p.items.size(), 1u);
        const QRect b = p.items[0].box;
        EXPECT_EQ(b.top(), 480);
        EXPECT_GT(depois, 480 + 200);
        if (c.centro) EXPECT_NEAR(b.left() + b.width() / 2.0, largura / 2.0, 20);
        else if (c.direita) EXPECT_NEAR(b.left() + b.width(), 3000, 20);
        else EXPECT_EQ(b.left(), 3000);
    }
    lista->grid1_Click(1);
    // Both variables are passed by reference and start at 0, so the 9 and the 3 read below come
    // from the call: the size it used and the value it leaves in depois.
    short tamanho = 0, depois = 0;
    // Through the window's own routine: size 0 prints at 9 and says so; no font name is Arial.
    e->Imprime_Carta();
    capture.documents.clear();
    e->IMPmsg3("X", 2, "3", tamanho, false, false, false, "", false, depois);
    EXPECT_EQ(tamanho, 9);
    EXPECT_EQ(depois, 3);
}

}  // namespace
