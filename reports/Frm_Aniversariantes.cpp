/*
 * Lists the patients of the shared record set Rs_Geral in a grid and lets the user mark rows for
 * envelopes or labels. Loading the form sets up the grid and then fills it, so Rs_Geral must hold
 * the list before that. A mark is nothing but the text X in column 0; the clicks and the two
 * mark-all buttons write it, and Marcados reads it back. Patient codes are not shown: they are
 * kept in m_codigos, where grid row r matches index r - 1. The two print buttons each open a modal
 * window.
 */
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Envelope.h"
#include "reports/Frm_Etiqueta_CFG.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/Ampulheta.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Aniversariantes);

namespace {
// Colours have blue in the high byte and red in the low one: 0xFFFF00 is full blue and green
// without red, hence cyan, where an RGB reading would give yellow.
constexpr unsigned Verde = 0xFF00;
constexpr unsigned Ciano = 0xFFFF00;
constexpr unsigned Marcado = 0xC0FFFF;

// The patient window stores a cleared address field as empty text, not as
// Null: both are a part of the address that is missing.
bool falta(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

}  // namespace

Frm_Aniversariantes::Frm_Aniversariantes() {
    setObjectName(QStringLiteral("Frm_Aniversariantes"));
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Impressão de envelopes"));

    grid1 = new FlexGrid(this);
    grid1->setObjectName(QStringLiteral("grid1"));
    // The column is dropped, so a click on any cell of a row switches that row's mark.
    connect(grid1, &FlexGrid::cellClicked, this, [this](int r, int) { grid1_Click(r); });

    cmdMarcaTodos = Cria_Botao_Figura(this, QStringLiteral("cmdMarcaTodos"), QStyle::SP_DialogApplyButton,
                                      QStringLiteral("Marca todos"));
    cmdDesmarcaTodos = Cria_Botao_Figura(this, QStringLiteral("cmdDesmarcaTodos"), QStyle::SP_DialogResetButton,
                                         QStringLiteral("Desmarca todos"));
    lbl_qtd = Cria_Rotulo(this, "lbl_qtd", QStringLiteral("0"));
    lbl_qtd->setMinimumWidth(twipsToPixels(1200));
    cmd_imprimir = Cria_Botao(this, "cmd_imprimir", QStringLiteral("Imprimir envelopes"));
    cmd_imprimir->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    Command1 = Cria_Botao(this, "Command1", QStringLiteral("Imprimir Etiquetas"));
    Command1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmd_Sair = Cria_Botao(this, "cmd_Sair", QStringLiteral("Sair"), QStringLiteral("Sai da tela"));
    for (QPushButton* b : {cmd_imprimir, Command1, cmd_Sair}) b->setIconSize(QSize(24, 24));

    connect(cmdMarcaTodos, &QPushButton::clicked, this, &Frm_Aniversariantes::cmdMarcaTodos_Click);
    connect(cmdDesmarcaTodos, &QPushButton::clicked, this, &Frm_Aniversariantes::cmdDesmarcaTodos_Click);
    connect(cmd_imprimir, &QPushButton::clicked, this, &Frm_Aniversariantes::cmd_imprimir_Click);
    connect(Command1, &QPushButton::clicked, this, &Frm_Aniversariantes::Command1_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Aniversariantes::cmd_Sair_Click);

    // The layout is installed on the form itself. The grid's stretch of 1 gives it the spare
    // height, while the button row keeps its own; addLayout hands that row's ownership to this
    // layout.
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(grid1, 1);
    auto* linha = new QHBoxLayout;
    linha->addWidget(cmdMarcaTodos);
    linha->addWidget(cmdDesmarcaTodos);
    linha->addWidget(Cria_Rotulo(this, "Label1", QStringLiteral("Pacientes:")));
    linha->addWidget(lbl_qtd);
    linha->addStretch(1);
    linha->addWidget(cmd_imprimir);
    linha->addWidget(Command1);
    linha->addWidget(cmd_Sair);
    raiz->addLayout(linha);
    // The five columns with the grid's frame and scroll bar.
    resize(twipsToPixels(12550) + 60, 560);
}

// Define_Grid must come first: it creates the columns that Exibigrid writes to and empties the old
// codes. With an empty list Exibigrid returns at once, and what Define_Grid set up is what stays
// on screen.
void Frm_Aniversariantes::Form_Load() {
    Centraliza_Form(this);
    Define_Grid();
    Exibigrid();
}

void Frm_Aniversariantes::Form_KeyDown(int& KeyCode, int) { Teclas_Enter_Esc(KeyCode); }

// Leaves the heading and one blank row. The widths add up to 300 + 4300 + 4300 + 2500 + 1150 =
// 12550, the figure the constructor sizes the window by, so a changed width has to be changed
// there too.
void Frm_Aniversariantes::Define_Grid() {
    grid1->setCols(5);
    grid1->setRows(2);
    // The postal code's column is wider than the old 900 twips: at today's
    // grid font "50000-000" would not read whole in it.
    const int larguras[] = {300, 4300, 4300, 2500, 1150};
    const char* titulos[] = {"X", "Nome", "Endereço", "Bairro/Cidade", "CEP"};
    for (int c = 0; c < 5; ++c) {
        grid1->setColWidth(c, larguras[c]);
        // Decoded as UTF-8 because a heading such as "Endereço" holds a letter outside ASCII.
        grid1->setTextMatrix(0, c, QString::fromUtf8(titulos[c]));
    }
    m_codigos.clear();
}

void Frm_Aniversariantes::Exibigrid() {
    Recordset& rs = Rs_Geral;
    if (rs.IsEOF()) return;
    Ampulheta ampulheta;
    // Counted as int: a list is not cut at 32,767 patients.
    const int total = rs.Size();
    grid1->setUpdatesEnabled(false);
    grid1->setRows(total + 1);
    // The rows are all there before their cells are written: the view needs
    // no word of each cell, one repaint at the end shows them.
    const bool quieto = grid1->model()->blockSignals(true);
    // Every code starts at 0 and stays so when the list has no Id_Paciente column.
    m_codigos.assign(static_cast<std::size_t>(total), 0);
    // Fields found once by name, not once per row.
    const auto coluna = [&rs](const char* nome) {
        const QString n = QString::fromLatin1(nome);
        for (int i = 0; i < rs.Fields().size(); ++i)
            if (rs.Fields()[i].compare(n, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    const int cCodigo = coluna("Id_Paciente"), cNome = coluna("nome"), cEnd = coluna("End"),
              cBairro = coluna("Bairro"), cCidade = coluna("Cidade"), cCep = coluna("cep");
    // An absent column reads as a null value, which falta counts as missing: a list without a cep
    // field shows its whole CEP column in red instead of failing.
    const auto campo = [](const std::vector<QVariant>& r, int c) { return c < 0 ? QVariant() : r[std::size_t(c)]; };
    int linha = 0;
    for (int i = 0; i < total; ++i) {
        const std::vector<QVariant>& r = rs.Row(i);
        ++linha;
        // linha was raised just before, so it is i + 1: the first patient has index 0 in m_codigos
        // and row 1 in the grid, below the heading.
        if (cCodigo >= 0) m_codigos[static_cast<std::size_t>(i)] = r[std::size_t(cCodigo)].toLongLong();
        grid1->setTextMatrix(linha, 1, campo(r, cNome).toString());
        // Odd rows are green and even rows cyan, starting with green in row 1.
        grid1->setCellBackColorAt(linha, 1, linha % 2 ? Verde : Ciano);

        const QVariant end = campo(r, cEnd);
        if (falta(end)) grid1->setCellBackColorAt(linha, 2, VbColors::Red);
        else grid1->setTextMatrix(linha, 2, end.toString());

        // District and city joined only when both are there: a missing one
        // leaves no dash hanging on the list, the envelopes or the labels.
        const QVariant bairro = campo(r, cBairro), cidade = campo(r, cCidade);
        QStringList local;
        if (!falta(bairro)) local << bairro.toString();
        if (!falta(cidade)) local << cidade.toString();
        grid1->setTextMatrix(linha, 3, local.join(QStringLiteral(" - ")));
        // Red when either part is missing, even if the other is shown: "Centro" without a city
        // gives "Centro" on red, while both parts give "Centro - Santos" with no red.
        if (local.size() < 2) grid1->setCellBackColorAt(linha, 3, VbColors::Red);

        const QVariant cep = campo(r, cCep);
        if (falta(cep)) grid1->setCellBackColorAt(linha, 4, VbColors::Red);
        else grid1->setTextMatrix(linha, 4, cep.toString());
    }
    // Rs_Geral is shared, so it is left on its first row for whatever reads it next.
    rs.MoveFirst();
    // Puts back the earlier blocking state rather than plain false, so a block that was already in
    // force stays.
    grid1->model()->blockSignals(quieto);
    grid1->setUpdatesEnabled(true);
    grid1->viewport()->update();
    lbl_qtd->setText(QString::number(linha));
}

// Gives the patient code of a grid row: row 1 reads index 0. The heading, a negative row and a row
// past the stored codes give 0, as does the blank row of an empty list.
qint64 Frm_Aniversariantes::Codigo(int linha) const {
    if (linha < 1 || linha > static_cast<int>(m_codigos.size())) return 0;
    return m_codigos[static_cast<std::size_t>(linha - 1)];
}

// Collects the marked rows from top to bottom. The texts come from the grid and not from Rs_Geral,
// so a missing address or CEP is empty text and district and city arrive already joined. Only the
// exact text X counts; the colour and bold type of the cell play no part.
std::vector<Paciente_Marcado> Frm_Aniversariantes::Marcados() const {
    std::vector<Paciente_Marcado> out;
    for (int r = 1; r < grid1->Rows(); ++r) {
        if (grid1->TextMatrix(r, 0) != QLatin1String("X")) continue;
        out.push_back({r, Codigo(r), grid1->TextMatrix(r, 1), grid1->TextMatrix(r, 2), grid1->TextMatrix(r, 3),
                       grid1->TextMatrix(r, 4)});
    }
    return out;
}

// Switches the mark of one row. Text, alignment, bold and colour are set on the grid's current
// cell, so the row and column 0 are made current first, and the column is put back at the end.
void Frm_Aniversariantes::grid1_Click(int linha) {
    // A click on the header row marks nothing.
    if (linha < 1 || linha >= grid1->Rows()) return;
    grid1->setRow(linha);
    const int coluna = grid1->Col();
    grid1->setCol(0);
    if (grid1->Text().isEmpty()) {
        grid1->setCellAlignment(4);
        grid1->setText(QStringLiteral("X"));
        grid1->setCellFontBold(true);
        grid1->setCellBackColor(Marcado);
    } else {
        grid1->setCellAlignment(4);
        grid1->setText(QString());
        grid1->setCellBackColor(VbColors::White);
    }
    grid1->setCol(coluna);
}

// Writes the same text to column 0 of each row below the heading; empty text clears the marks.
// Cell colour and bold type are left as they are.
void Frm_Aniversariantes::marcaTodos(const QString& marca) {
    for (int r = 1; r < grid1->Rows(); ++r) grid1->setTextMatrix(r, 0, marca);
}
void Frm_Aniversariantes::cmdMarcaTodos_Click() { marcaTodos(QStringLiteral("X")); }
void Frm_Aniversariantes::cmdDesmarcaTodos_Click() { marcaTodos(QString()); }

void Frm_Aniversariantes::cmd_imprimir_Click() {
    // No window opens when Forms::get returns null.
    if (Frm_Envelope* f = Forms::get<Frm_Envelope>()) f->Show_Modal();
}

void Frm_Aniversariantes::Command1_Click() {
    if (Frm_Etiqueta_CFG* f = Forms::get<Frm_Etiqueta_CFG>()) f->Show_Modal();
}

void Frm_Aniversariantes::cmd_Sair_Click() { Unload(); }
