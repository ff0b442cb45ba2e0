// The marking list filled from a patient list: its cells, colours, marks and
// count, as the envelope and label printing read them.
#include "patient_lists_fixture.h"

#include "controls/FlexGrid.h"
#include "platform/VbColor.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/PatientLists.h"
#include "controls/LumoText.h"
#include "registers/Frm_Paciente.h"
#include "support/lumo_fixture.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

using namespace PatientLists;

namespace {

// Each test begins on a newly opened database with the seeded patients. The grid is not filled
// here: a test may alter the table first and then call open().
class MarkingList : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
    }
    Frm_Aniversariantes* open(const Lista& l) {
        // The window takes its patients from the global Rs_Geral while it is being created, so the
        // list has to be placed there before Forms::get. Setting it afterwards would leave the
        // grid as it was.
        Rs_Geral = Abre_Lista(l);
        return Forms::get<Frm_Aniversariantes>();
    }
};

TEST_F(MarkingList, FillsOneRowPerPatientWithTheAddressTextsAndColours) {
    Frm_Aniversariantes* f = open(Todos());
    FlexGrid* g = f->grid1;
    ASSERT_EQ(g->Rows(), 11);
    ASSERT_EQ(g->Cols(), 5);
    EXPECT_EQ(f->lbl_qtd->text(), "10");
    const QStringList titulos{"X", "Nome", "Endereço", "Bairro/Cidade", "CEP"};
    const int larguras[] = {300, 4300, 4300, 2500, 1150};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(g->TextMatrix(0, c), titulos[c]);
        EXPECT_EQ(g->ColWidth(c), larguras[c]);
    }
    // Colour numbers keep red in the lowest byte, so 0xFF is red, 0xFF00 green and 0xFFFF00 cyan.
    // The name column alternates by row number, green on odd rows and cyan on even ones; the other
    // columns are white unless a part is missing.
    const struct {
        int linha;
        const char *nome, *end, *local, *cep;
        unsigned corNome, corEnd, corLocal, corCep;
    } casos[] = {
        {1, "ANA SILVA", "Rua A, 1", "Boa Viagem - Recife", "50000-000", 0xFF00, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {2, "BRUNO COSTA", "Rua B, 2", "Casa Forte - Recife", "50001-000", 0xFFFF00, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        // no district: the city alone, on red; no postal code: red
        {5, "EVA FARIA", "Rua E, 5", "Olinda", "", 0xFF00, 0xFFFFFF, 0xFF, 0xFF},
        // no city: the district alone, on red; no address: red
        {6, "FABIO GOMES", "", "Centro", "55000-000", 0xFFFF00, 0xFF, 0xFF, 0xFFFFFF},
        {7, "GABI HORTA", "Rua G, 7", "Recife", "50001-100", 0xFF00, 0xFFFFFF, 0xFF, 0xFFFFFF},
        // neither: an empty red cell
        {10, "JOAO LIMA", "Rua J, 10", "", "56000-000", 0xFFFF00, 0xFFFFFF, 0xFF, 0xFFFFFF},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(g->TextMatrix(c.linha, 0), "");
        EXPECT_EQ(g->TextMatrix(c.linha, 1), c.nome);
        EXPECT_EQ(g->TextMatrix(c.linha, 2), c.end);
        EXPECT_EQ(g->TextMatrix(c.linha, 3), c.local);
        EXPECT_EQ(g->TextMatrix(c.linha, 4), c.cep);
        EXPECT_EQ(g->CellBackColorAt(c.linha, 1), c.corNome);
        EXPECT_EQ(g->CellBackColorAt(c.linha, 2), c.corEnd);
        EXPECT_EQ(g->CellBackColorAt(c.linha, 3), c.corLocal);
        EXPECT_EQ(g->CellBackColorAt(c.linha, 4), c.corCep);
    }
    EXPECT_TRUE(f->Marcados().empty());
}

// The patient window saves a cleared field as empty text: it is as missing
// as a field never filled, on the grid and in what the printing reads.
TEST_F(MarkingList, ABlankAddressPartIsMissingLikeAnAbsentOne) {
    // The rows go in before open(), which reads the list. The district made of two spaces must
    // count as missing like the empty texts, so VAZIO BAIRRO shows its city alone, without a
    // separator, on red.
    db().Execute("INSERT INTO Paciente (nome, Cidade, Bairro, \"End\", cep) VALUES "
                 "('VAZIO CIDADE', '', 'Centro', 'Rua K, 11', '50002-000'), "
                 "('VAZIO BAIRRO', 'Recife', '  ', 'Rua L, 12', '50003-000'), "
                 "('VAZIO TUDO', '', '', '', '')");
    Frm_Aniversariantes* f = open(Todos());
    FlexGrid* g = f->grid1;
    const struct {
        const char *nome, *local;
        unsigned corEnd, corLocal, corCep;
    } casos[] = {
        {"VAZIO CIDADE", "Centro", 0xFFFFFF, 0xFF, 0xFFFFFF},
        {"VAZIO BAIRRO", "Recife", 0xFFFFFF, 0xFF, 0xFFFFFF},
        {"VAZIO TUDO", "", 0xFF, 0xFF, 0xFF},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        int linha = 0;
        // The new names share the list with the seeded ones, so the row is looked up by name. Row
        // 0 is the title row, which lets 0 stand for not found.
        for (int r = 1; r < g->Rows(); ++r)
            if (g->TextMatrix(r, 1) == c.nome) linha = r;
        ASSERT_GT(linha, 0);
        EXPECT_EQ(g->TextMatrix(linha, 3), c.local);
        EXPECT_EQ(g->CellBackColorAt(linha, 2), c.corEnd);
        EXPECT_EQ(g->CellBackColorAt(linha, 3), c.corLocal);
        EXPECT_EQ(g->CellBackColorAt(linha, 4), c.corCep);
        // Marking the row puts it among Marcados(), whose joined district and city are what the
        // loop below checks for a separator left hanging at either end.
        f->grid1_Click(linha);
    }
    for (const Paciente_Marcado& p : f->Marcados()) {
        EXPECT_FALSE(p.bairroCidade.startsWith(" - ")) << p.bairroCidade.toStdString();
        EXPECT_FALSE(p.bairroCidade.endsWith(" - ")) << p.bairroCidade.toStdString();
    }
}

// The same through the patient window: a patient registered with a district
// and no city, postal code or address.
TEST_F(MarkingList, APatientRegisteredWithoutCityShowsItMissing) {
    registerLumoForTests();
    Frm_Paciente* p = Forms::get<Frm_Paciente>();
    showActive(p);
    p->Txt_Nome->setText(QStringLiteral("KATIA MORAES"));
    p->txt_bairro->setText(QStringLiteral("Centro"));
    QTest::keyClick(p->CMD_Confirmar, Qt::Key_F4);
    Forms::unload(p);
    const Recordset rs = db().OpenRecordset("SELECT \"End\", Cidade, cep FROM Paciente WHERE nome = 'KATIA MORAES'");
    ASSERT_EQ(rs.RecordCount(), 1);
    Frm_Aniversariantes* f = open(Todos());
    FlexGrid* g = f->grid1;
    int linha = 0;
    for (int r = 1; r < g->Rows(); ++r)
        if (g->TextMatrix(r, 1) == "KATIA MORAES") linha = r;
    ASSERT_GT(linha, 0);
    EXPECT_EQ(g->TextMatrix(linha, 3), "Centro");
    // Column 3 shows Centro and is still red, because one missing half of the district and city
    // pair is enough to colour the cell.
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(g->CellBackColorAt(linha, c), VbColors::Red) << "column " << c;
}

TEST_F(MarkingList, AClickTogglesTheRowsMarkAndTheButtonsMarkEveryRow) {
    Frm_Aniversariantes* f = open(PorCidade("Recife"));
    FlexGrid* g = f->grid1;
    ASSERT_EQ(g->Rows(), 6);
    const QString antes = f->lbl_qtd->text();

    f->grid1_Click(2);
    EXPECT_EQ(g->TextMatrix(2, 0), "X");
    EXPECT_EQ(g->CellBackColorAt(2, 0), 0xC0FFFFu);
    // CellFontBold and CellAlignment answer for the current cell, so row and column are set first;
    // TextMatrix and CellBackColorAt take the cell as arguments.
    g->setRow(2);
    g->setCol(0);
    EXPECT_TRUE(g->CellFontBold());
    EXPECT_EQ(g->CellAlignment(), 4);
    f->grid1_Click(4);
    ASSERT_EQ(f->Marcados().size(), 2u);
    EXPECT_EQ(f->Marcados()[0].nome, "BRUNO COSTA");
    EXPECT_EQ(f->Marcados()[0].bairroCidade, "Casa Forte - Recife");
    EXPECT_EQ(f->Marcados()[1].nome, "GABI HORTA");
    EXPECT_GT(f->Marcados()[1].codigo, 0);

    // A second click unmarks: centred, white, still bold.
    f->grid1_Click(2);
    EXPECT_EQ(g->TextMatrix(2, 0), "");
    EXPECT_EQ(g->CellBackColorAt(2, 0), 0xFFFFFFu);
    g->setRow(2);
    g->setCol(0);
    EXPECT_TRUE(g->CellFontBold());
    // The header row marks nothing.
    f->grid1_Click(0);
    EXPECT_EQ(f->Marcados().size(), 1u);

    f->grid1_Click(1);  // light yellow, bold
    // Marking all sets marks and does not toggle them: rows 1 and 4 stay marked and rows 2, 3 and
    // 5 join them, which makes five.
    f->cmdMarcaTodos->click();
    EXPECT_EQ(f->Marcados().size(), 5u);
    EXPECT_EQ(g->CellBackColorAt(1, 0), 0xC0FFFFu);
    EXPECT_EQ(g->CellBackColorAt(3, 0), 0xFFFFFFu);  // marked by the button: no colour
    f->cmdDesmarcaTodos->click();
    EXPECT_TRUE(f->Marcados().empty());
    EXPECT_EQ(g->CellBackColorAt(1, 0), 0xC0FFFFu);  // keeps its look, counts as unmarked
    // The label counts the patients listed, not those marked, so none of the clicks changes it.
    EXPECT_EQ(f->lbl_qtd->text(), antes);
}

// What the shown grid paints, not only what it answers: the stripes, the red
// of a missing address and the mark's look reach the screen.
TEST_F(MarkingList, TheShownGridPaintsTheColoursAndTheMark) {
    Frm_Aniversariantes* f = open(Todos());
    FlexGrid* g = f->grid1;
    f->show();
    f->grid1_Click(2);
    g->setRow(4);  // the marked row is no longer the selected one
    QCoreApplication::processEvents();
    QImage shown = g->viewport()->grab().toImage();
    // One cell for each look: the two stripes of the name column, the missing address of FABIO,
    // the mark's light yellow and an unmarked white cell. None lies on row 4, which now has the
    // selection.
    const struct {
        int linha, coluna;
        unsigned cor;
    } casos[] = {{1, 1, 0xFF00}, {2, 1, 0xFFFF00}, {6, 2, VbColors::Red}, {2, 0, 0xC0FFFF}, {3, 0, VbColors::White}};
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << "row " << c.linha << " column " << c.coluna);
        // visualRect answers in viewport coordinates, the same ones as the image grabbed from the
        // viewport. Model rows carry the grid's row numbers, title row included.
        const QRect cell = g->visualRect(g->model()->index(c.linha, c.coluna));
        ASSERT_TRUE(cell.isValid());
        // A point of the cell's background, clear of its text and grid line.
        EXPECT_EQ(shown.pixelColor(cell.right() - 3, cell.top() + 3), vbColor(c.cor));
    }
    const QModelIndex marca = g->model()->index(2, 0);
    EXPECT_EQ(marca.data(Qt::DisplayRole).toString(), "X");
    EXPECT_TRUE(marca.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(marca.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), "Nome");
}

TEST_F(MarkingList, AnEmptyListLeavesOneEmptyRowAndTheCountAtZero) {
    Frm_Aniversariantes* f = open(PorCidade("Nenhures"));
    // The grid keeps one blank row under the titles when the list is empty, so Rows() less one is
    // not a patient count here; the label is.
    EXPECT_EQ(f->grid1->Rows(), 2);
    EXPECT_EQ(f->lbl_qtd->text(), "0");
    EXPECT_EQ(f->grid1->TextMatrix(1, 1), "");
}

TEST_F(MarkingList, ListsLongerThanSixteenBitsAreNotCut) {
    // 33000 lies just past 32767, the largest signed 16-bit number, so a row counter or total of
    // that size would overflow. The recursive query lets the database make the patients in one
    // statement.
    db().Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
                 "INSERT INTO Paciente (nome, Cidade, Bairro, \"End\", cep) "
                 "SELECT 'P' || i, 'Longa', 'B', 'R', '1' FROM n");
    Frm_Aniversariantes* f = open(PorCidade("Longa"));
    EXPECT_EQ(f->grid1->Rows(), 33001);
    EXPECT_EQ(f->lbl_qtd->text(), "33000");
    f->grid1_Click(33000);
    ASSERT_EQ(f->Marcados().size(), 1u);
    EXPECT_EQ(f->Marcados()[0].linha, 33000);
}

TEST_F(MarkingList, EscClosesAndTheLabelButtonWaitsForTheDesigner) {
    Frm_Aniversariantes* f = open(Todos());
    // The button follows whether a form named Frm_Etiqueta_CFG exists, so the check holds in
    // either state.
    EXPECT_EQ(f->Command1->isEnabled(), Forms::exists("Frm_Etiqueta_CFG"));
    showActive(f);
    f->grid1->setFocus();
    QTest::keyClick(f->grid1, Qt::Key_Return);
    EXPECT_FALSE(f->grid1->hasFocus());
    // Return has moved the focus off the grid, so Escape goes to whichever control holds it now.
    // The window is gone afterwards and f must not be used: its state is asked through Forms.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Aniversariantes>());
}

}  // namespace
