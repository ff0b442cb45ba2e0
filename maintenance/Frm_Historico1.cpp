/*
 * Lists the rows of SP_Lista_Historico in a three-column grid. Form_Load has Carrega_Historico1
 * fill the grid, which first calls Define_Grid_Historico1 for an empty grid with headings and
 * widths; only then can the window be sized from the columns and centred. Without an open database
 * the grid keeps just its heading row, and a database error is shown while the window still opens.
 */
#include "maintenance/Frm_Historico1.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Historico1);

Frm_Historico1::Frm_Historico1() {
    setWindowTitle(QStringLiteral("Histórico de BACKUP´S"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    g->addWidget(image1, 0, 0, Qt::AlignTop);
    grid1 = new FlexGrid(this);
    grid1->setObjectName(QStringLiteral("grid1"));
    g->addWidget(grid1, 0, 1);
    cmdExit = Cria_Botao_Figura(this, QStringLiteral("cmdExit"), QStyle::SP_DialogCloseButton,
                                QStringLiteral("Sai da tela"));
    cmdExit->setText(QStringLiteral("&Sair"));
    g->addWidget(cmdExit, 1, 1, Qt::AlignRight);
    setTabOrder(grid1, cmdExit);
    connect(cmdExit, &QPushButton::clicked, this, [this] { Unload(); });
}

void Frm_Historico1::Form_Load() {
    Carrega_Historico1();
    // Wide enough for the three columns and the scroll bar, no wider than
    // the screen leaves room for.
    int largura = grid1->verticalHeader()->width() + 2 * grid1->frameWidth() +
                  grid1->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid1->Cols(); ++c) largura += grid1->columnWidth(c);
    // The sum is in pixels: 790 gives a grid at least 790 wide, while 1400 is cut to 1180 and the
    // rest is reached by scrolling.
    grid1->setMinimumSize(qMin(largura, 1180), 320);
    adjustSize();
    Centraliza_Form(this);
}

void Frm_Historico1::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void Frm_Historico1::Define_Grid_Historico1() {
    grid1->Clear();
    grid1->setCols(3);
    grid1->setRows(1);
    const struct {
        const char* titulo;
        int largura;
    } colunas[] = {{"Data e hora", 1800}, {"Usuário", 1500}, {"Caminho/Local", 8000}};
    for (int c = 0; c < 3; ++c) {
        grid1->setTextMatrix(0, c, QString::fromUtf8(colunas[c].titulo));
        grid1->setColWidth(c, colunas[c].largura);
    }
    // Today's fonts need more room than the old one for a whole date and time.
    const int texto = grid1->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 - 00:00:00")) + 16;
    // setColWidth takes fifteen units to the pixel, so 1800 is 120 pixels. A sample text of 130
    // pixels plus 16 gives 146 * 15 = 2190 and widens the column; one of 100 gives 1740 and 1800
    // stays.
    grid1->setColWidth(0, qMax(1800, texto * 15));
}

void Frm_Historico1::Carrega_Historico1() {
    Define_Grid_Historico1();
    if (!Banco_Dados) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_Lista_Historico").OpenRecordset();
        // The row count is set once; the cells are then filled in place.
        grid1->setRows(1 + rs.Size());
        // Row 0 holds the headings; the counter is raised before each write, so the first record
        // lands in row 1.
        int linha = 0;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            ++linha;
            // A value the backup did not write shows as an empty text.
            grid1->setTextMatrix(linha, 0, rs.Text(u"Data") + QStringLiteral(" - ") + rs.Text(u"Hora"));
            // The alignment call names no cell, so the current cell has to be moved to this row's
            // first column before it.
            grid1->setRow(linha);
            grid1->setCol(0);
            grid1->setCellAlignment(4);
            grid1->setTextMatrix(linha, 1, rs.Text(u"User"));
            grid1->setTextMatrix(linha, 2, rs.Text(u"caminho"));
        }
        // Filling moved the current row to the last record; go back to the first one, or to the
        // heading when there are no records.
        grid1->setRow(rs.Size() ? 1 : 0);
    } catch (const DbError& e) {
        // The message must not appear under the wait cursor. It is set again afterwards because
        // the restore at the end of the method runs on this path too, and each set needs one
        // restore.
        QApplication::restoreOverrideCursor();
        Mostra_Erro(e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Counts the heading as well, so 5 records give 6. The limit keeps a longer list from
    // overflowing the short.
    Linha_Grid = static_cast<short>(qMin(grid1->Rows(), 32767));
    QApplication::restoreOverrideCursor();
}
