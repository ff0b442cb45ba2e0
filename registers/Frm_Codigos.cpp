/*
 * Runs three small windows that keep lists of coded descriptions, all on one form class whose
 * texts, queries, field names and measures come from a Membro_Codigos value. Loading fills the
 * grid; a double click puts a row's code in the hidden Txt_Matricula and reads its description
 * into the name box. That code then steers the buttons: saving updates the row it finds and
 * otherwise inserts, and deleting needs it filled. After a successful write the form announces the
 * changed table before it reloads the list.
 */
#include "registers/Frm_Codigos.h"

#include "controls/Ampulheta.h"
#include "platform/DataChanged.h"
#include "platform/ControlRegistry.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Values are taken by position, so their order must follow the fields of Membro_Codigos; two texts
// swapped would still compile. The closing false picks the tab order name, grid, Sair, Confirmar.
const Membro_Codigos Profissoes{
    "Frm_Profissao",
    QStringLiteral("Cadastro de Profissões"),
    QStringLiteral("Profissão"),
    QStringLiteral("Exclui Profissão"),
    QStringLiteral("Cadastra Profissão"),
    QStringLiteral("COD"),
    QStringLiteral("Profissão"),
    QStringLiteral("Favor preencher descrição da profissão"),
    QStringLiteral("Esta profissão esta relacionado com seu cadastro "),
    QStringLiteral("Não sera possivél excluir esta profissão"),
    "SP_Select_profissao",
    "SP_SELECT_PROFISSAO_P",
    "SP_Insert_Profissao",
    "SP_update_Profissao",
    "SP_CONSULTA_profissao",
    "SP_EXCLUI_profissao",
    "pDesc_profissao",
    "pprofissao",
    "Cod_profissao",
    "Desc_profissao",
    4620, 5025,
    90, 45, 4500, 510,
    45, 585, 4560, 3660,
    45, 1620, 3240, 4500,
    4275,
    false,
};

// Both parameter names have to be those its queries declare: the first carries the description to
// insert and update, the second the code to the in-use check and the delete.
const Membro_Codigos Convenios{
    "Frm_Convenio",
    QStringLiteral("Cadastro de convênios"),
    QStringLiteral("Convênio"),
    QStringLiteral("Exclui Convênio"),
    QStringLiteral("Cadastra/Altera Convênio"),
    QStringLiteral("Cod"),
    QStringLiteral("Convênio"),
    QStringLiteral("Favor preencher descrição do convênio"),
    QStringLiteral("Esta profissão esta relacionado com seu cadastro "),
    QStringLiteral("Não sera possivél excluir esta profissão"),
    "SP_Select_convenio",
    "SP_SELECT_convenio_P",
    "SP_Insert_Convenio",
    "SP_update_Convenio",
    "SP_CONSULTA_Convenio",
    "SP_EXCLUI_Convenio",
    "pconvenio",
    "pprofissao",
    "Id_Conv",
    "convenio",
    4590, 4980,
    45, 45, 4545, 510,
    45, 585, 4560, 3615,
    0, 1575, 3195, 4410,
    4230,
    true,
};

const Membro_Codigos Tipos{
    "Frm_Tipo_Atendimento",
    QStringLiteral("Tipo de Atendimento "),
    QStringLiteral("Convênio"),
    QStringLiteral("Exclui Convênio"),
    QStringLiteral("Cadastra/Altera Convênio"),
    QStringLiteral("Cod"),
    QStringLiteral("Tipo de atendimento"),
    QStringLiteral("Favor preencher descrição do tipo de atendimento"),
    QStringLiteral("Este tipo de atendimento esta relacionado com seu cadastro "),
    QStringLiteral("Não sera possivél exclui-lo!"),
    "SP_LISTA_TP_ATEND",
    "SP_SELECT_TP_ATEND_P",
    "SP_INSERT_TP_ATEND",
    "SP_Update_TP_ATEND",
    "SP_VERIFICA_TP_ATEND",
    "SP_EXCLUI_TP_ATEND",
    "pdescr",
    "pcod",
    "Id_tipo",
    "descr",
    4620, 4965,
    45, 45, 4545, 510,
    45, 630, 4560, 3615,
    0, 1575, 3195, 4410,
    4230,
    true,
};

QRect twips(int l, int t, int w, int h) {
    return QRect(twipsToPixels(l), twipsToPixels(t), twipsToPixels(w), twipsToPixels(h));
}

QPushButton* botao(QWidget* pai, const char* nome, const QString& face, const QString& dica, QRect r) {
    auto* b = new QPushButton(face, pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(dica);
    // In a dialog an auto-default button would answer Return, which Form_KeyDown uses to move to
    // the next control.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(r);
    return b;
}

}  // namespace

Frm_Codigos::Frm_Codigos(const Membro_Codigos& membro) : m(membro) {
    KeyPreview = true;
    setWindowTitle(m.caption);
    setFixedSize(twipsToPixels(m.innerW), twipsToPixels(m.innerH));

    // Made before the other controls, so it lies beneath them: for Profissoes the strip runs from
    // 4275 to 5025 twips, and the buttons at 4500 stand on it.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twips(0, m.imageT, 12750, 750));
    Image1->setAutoFillBackground(true);
    setBackColor(Image1, 0xC0C0C0);

    try {
        Txt_Nome = LumoText::create(this, QStringLiteral("Txt_Nome"),
                                    {{"ALABEL", m.nameCaption},
                                     {"BackColor", Lumo::OleColor(VbColors::White)},
                                     {"Width", m.nomeW},
                                     {"Height", m.nomeH}});
        Txt_Nome->widget()->move(twipsToPixels(m.nomeL), twipsToPixels(m.nomeT));
        Txt_Nome->setToolTipText(QStringLiteral("Nome do Funcionário"));
    } catch (const ControlError& e) {
        // Shown when the window loads; the window then closes itself.
        Falta_Controle(e.message());
    }

    grid1 = new FlexGrid(this);
    grid1->setObjectName(QStringLiteral("grid1"));
    grid1->setGeometry(twips(m.gridL, m.gridT, m.gridW, m.gridH));
    connect(grid1, &FlexGrid::DblClick, this, &Frm_Codigos::grid1_DblClick);

    // The key of the row being edited, empty for a new one. Hidden and without focus, it is never
    // left by the user, so grid1_DblClick calls its LostFocus routine directly.
    Txt_Matricula = new QLineEdit(this);
    Txt_Matricula->setObjectName(QStringLiteral("Txt_Matricula"));
    Txt_Matricula->setFocusPolicy(Qt::NoFocus);
    Txt_Matricula->hide();

    BT_excluir = botao(this, "BT_excluir", QStringLiteral("Excluir"), m.deleteTip,
                       twips(m.btExcluirL, m.buttonsT, 1380, 405));
    BT_excluir->setFocusPolicy(Qt::NoFocus);  // not a tab stop
    Bt_salvar = botao(this, "Bt_salvar", QStringLiteral("Confirmar"), m.saveTip,
                      twips(m.btSalvarL, m.buttonsT, 1365, 390));
    cmd_Sair = botao(this, "cmd_Sair", QStringLiteral("Sair"), QStringLiteral("Sai da tela"),
                     twips(m.cmdSairL, m.buttonsT, 1365, 390));
    connect(BT_excluir, &QPushButton::clicked, this, &Frm_Codigos::BT_excluir_Click);
    connect(Bt_salvar, &QPushButton::clicked, this, &Frm_Codigos::Bt_salvar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Codigos::cmd_Sair_Click);

    // setTabOrder links two controls at a time, so the pairs must run in chain order, each
    // starting where the last one ended.
    if (Txt_Nome) {
        QWidget* nome = Txt_Nome->widget();
        if (m.conventionTabOrder) {
            setTabOrder(nome, Bt_salvar);
            setTabOrder(Bt_salvar, cmd_Sair);
            setTabOrder(cmd_Sair, grid1);
        } else {
            setTabOrder(nome, grid1);
            setTabOrder(grid1, cmd_Sair);
            setTabOrder(cmd_Sair, Bt_salvar);
        }
    }
}

void Frm_Codigos::Form_Load() {
    if (Fecha_Sem_Controles()) return;
    Centraliza_Form(this);
    Carrega_Grid();
}

void Frm_Codigos::Form_Activate() {
    if (Txt_Nome) Txt_Nome->SetFocus();
}

// Return moves on as Tab does. Escape and F5 run the handlers of Sair and Confirmar, with KeyCode
// set to zero first, the Visual Basic way of dropping a key.
void Frm_Codigos::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    switch (KeyCode) {
    case vbKey::Return:
        SendTab();
        break;
    case vbKey::Escape:
        KeyCode = 0;
        cmd_Sair_Click();
        break;
    case vbKey::F5:
        KeyCode = 0;
        Bt_salvar_Click();
        break;
    default:
        break;
    }
}

// Two rows mean the heading and one blank row, which is what an empty table shows. Column 0 has no
// width: it keeps each row's code out of sight for grid1_DblClick to read.
void Frm_Codigos::Define_Grid() {
    grid1->setRows(2);
    grid1->setCols(2);
    grid1->Clear();
    grid1->setColWidth(0, 0);
    grid1->setColWidth(1, 4400);
    grid1->setTextMatrix(0, 0, m.titleCol0);
    grid1->setTextMatrix(0, 1, m.titleCol1);
}

void Frm_Codigos::Carrega_Grid() {
    // Done before the query, so one that fails to open leaves an empty list and not the old rows.
    Define_Grid();
    try {
        Ampulheta ampulheta;
        Recordset rs = Banco_Dados->QueryDefs(QString::fromLatin1(m.qList)).OpenRecordset();
        if (rs.RecordCount() > 0) {
            // Counts the heading too: the first record makes it 2 and fills row 1, the blank row
            // of Define_Grid, and three records end with 4 rows.
            Linha_Grid = 1;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                ++Linha_Grid;
                grid1->setRows(Linha_Grid);
                const int r = Linha_Grid - 1;
                grid1->setTextMatrix(r, 0, rs.Text(QString::fromLatin1(m.keyField)));
                // setCellAlignment names no cell, so the current row and column are pointed at it
                // first.
                grid1->setRow(r);
                grid1->setCol(0);
                grid1->setCellAlignment(4);
                grid1->setTextMatrix(r, 1, rs.Text(QString::fromLatin1(m.nameField)));
            }
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Codigos::Txt_Matricula_LostFocus() {
    if (Txt_Matricula->text().trimmed().isEmpty()) return;
    try {
        Recordset rs = Banco_Dados->QueryDefs(QString::fromLatin1(m.qByCode))
                           .SetParameter(u"pcod", Txt_Matricula->text())
                           .OpenRecordset();
        if (rs.RecordCount() > 0) Txt_Nome->setText(rs.Text(QString::fromLatin1(m.nameField)));
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// On the blank row of an empty list the code becomes empty, and the lookup returns without
// touching the name box.
void Frm_Codigos::grid1_DblClick() {
    Txt_Matricula->setText(grid1->TextMatrix(grid1->Row(), 0));
    Txt_Matricula_LostFocus();
}

void Frm_Codigos::Bt_salvar_Click() {
    if (Txt_Nome->Text().trimmed().isEmpty()) {
        Seams::MsgBox(m.msgEmpty, Seams::Buttons::Ok, Seams::Icon::Information, Seams::ProgramTitle);
        Txt_Nome->SetFocus();
        return;
    }
    try {
        QueryDef q;
        bool alterar = false;
        // The code is looked up again because its row may be gone: BT_excluir_Click leaves the
        // boxes filled, so after deleting code 7 a save finds no row, alterar stays false and the
        // name is inserted without a pcod.
        if (!Txt_Matricula->text().isEmpty()) {
            Recordset rs = Banco_Dados->QueryDefs(QString::fromLatin1(m.qByCode))
                               .SetParameter(u"pcod", Txt_Matricula->text())
                               .OpenRecordset();
            alterar = rs.RecordCount() > 0;
        }
        if (alterar) {
            q = Banco_Dados->QueryDefs(QString::fromLatin1(m.qUpdate));
            q.SetParameter(u"pcod", Txt_Matricula->text());
        } else {
            // No code, or a code the table no longer holds: a new row.
            q = Banco_Dados->QueryDefs(QString::fromLatin1(m.qInsert));
        }
        q.SetParameter(QString::fromLatin1(m.nameParam), Txt_Nome->Text());
        q.Execute();
    } catch (const DbError& e) {
        // The boxes keep what was typed, so the save can be tried again.
        Mostra_Erro(e);
        return;
    }
    // Reached only once Execute has succeeded. A code left in Txt_Matricula would make the next
    // save update this same row, so the boxes are cleared before another entry.
    Avisa_Alteracao();
    Carrega_Grid();
    Limpa_Controles(this);
    Txt_Nome->SetFocus();
}

void Frm_Codigos::BT_excluir_Click() {
    if (Txt_Matricula->text().isEmpty()) return;
    if (Seams::MsgBox(QStringLiteral("Deseja Realmente Excluir o Registro?"), Seams::Buttons::YesNo,
                      Seams::Icon::Question, QStringLiteral("Exclusão")) != Seams::vbYes)
        return;
    bool emUso = false;
    try {
        // The in-use check and the delete share one transaction. emUso carries the answer out of
        // the block, so the message box waits for the user after t has ended and not while it is
        // open.
        Transaction t(*Banco_Dados);
        Recordset rs = Banco_Dados->QueryDefs(QString::fromLatin1(m.qInUse))
                           .SetParameter(QString::fromLatin1(m.useParam), Txt_Matricula->text())
                           .OpenRecordset();
        emUso = rs.RecordCount() > 0;
        if (!emUso) {
            Banco_Dados->QueryDefs(QString::fromLatin1(m.qDelete))
                .SetParameter(QString::fromLatin1(m.useParam), Txt_Matricula->text().trimmed())
                .Execute();
            t.Commit();
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    if (emUso) {
        Seams::MsgBox(m.msgInUse1 + QChar(13) + m.msgInUse2, Seams::Buttons::Ok, Seams::Icon::Information,
                      Seams::ProgramTitle);
        return;
    }
    Avisa_Alteracao();
    Carrega_Grid();
}

void Frm_Codigos::cmd_Sair_Click() { Unload(); }

// Told apart by the form name in the table, with Tipos taking the last branch: a further window
// added without a branch of its own would be announced as Tipo_Atendimento.
void Frm_Codigos::Avisa_Alteracao() {
    const QString janela = QString::fromLatin1(m.formName);
    if (janela == QLatin1String("Frm_Convenio")) Dados_Alterados::Tabela(DataChanged::Convenio);
    else if (janela == QLatin1String("Frm_Profissao")) Dados_Alterados::Tabela(DataChanged::Profissao);
    else Dados_Alterados::Tabela(DataChanged::Tipo_Atendimento);
}

// The three tables have static storage, so they outlast the forms built on them.
Frm_Profissao::Frm_Profissao() : Frm_Codigos(Profissoes) {}
Frm_Convenio::Frm_Convenio() : Frm_Codigos(Convenios) {}
Frm_Tipo_Atendimento::Frm_Tipo_Atendimento() : Frm_Codigos(Tipos) {}

REGISTER_FORM(Frm_Profissao);
REGISTER_FORM(Frm_Convenio);
REGISTER_FORM(Frm_Tipo_Atendimento);
