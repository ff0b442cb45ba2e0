/*
 * Builds and runs the patient registration window: record sheet, clinical notes, history texts and
 * a grid of past appointments. Leaving the code box loads a patient into the controls and notes
 * the loaded code in m_carregado; leaving the name box of a record without a code looks one up by
 * name and then follows the same load. Saving and deleting first make sure that the code typed is
 * the one loaded, then work inside a database transaction and tell other windows of the change
 * after it. While code rather than the user fills the boxes, m_porCodigo keeps the type-ahead
 * quiet. Editando_Texto switches the window's shortcut keys off while a multi-line notes box has
 * the focus.
 */
#include "registers/Frm_Paciente.h"

#include "registers/Dr_Eleitor.h"
#include "registers/Frm_Pesquisar.h"
#include "registers/PatientChecks.h"

#include "platform/DataChanged.h"
#include "platform/ControlRegistry.h"
#include "platform/DataEnvironment.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "platform/Seams.h"
#include "controls/TypeAhead.h"
#include "platform/VbColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The texts the masked boxes hold when nothing is typed. They serve both ways: a box showing one
// of them counts as empty, and an empty database field is shown by writing it into the box. They
// must match the masks given in montaCadastro, or an empty box would be taken for a typed value.
const QString MascaraData = PatientChecks::EmptyDate;
const QString MascaraFone = PatientChecks::EmptyPhone;
const QString MascaraCep = PatientChecks::EmptyCep;
const QString MascaraDDD = QStringLiteral("__");

// The twelve history texts: field, box caption.
struct Historico {
    // Column of the patient row that the load reads into the box with the same index. The UPDATE
    // in CMD_Confirmar_Click spells out these columns by hand and binds the boxes by position, so
    // a change of order here needs the same change there, or texts would be stored under the wrong
    // heading.
    const char* campo;
    // Held as UTF-8 bytes, so it has to be decoded with fromUtf8 when the box is built; a Latin-1
    // conversion would garble the accents.
    const char* rotulo;
};
const Historico Historicos[12] = {
    {"diversos", "Diversos"},
    {"personalidadeinfantil", "Infância / Personalidade infantil"},
    {"tracosdeneurose", "Traços de neurose"},
    {"saude", "Saúde"},
    {"consideracoesgerais", "Considerações Gerais"},
    {"medicamentos", "Medicamentos"},
    {"menstruacao", "Menstruação"},
    {"gestacaoabortos", "Gestação / Parto / Gestação / Abortos"},
    {"vidasexual", "Vida sexual"},
    {"instrucao", "Instrução"},
    {"trabalho", "Trabalho"},
    {"tracosdepersonalidade", "Traços de personalidade"},
};

// Works on a copy of the widget's own font, so size and family stay as they are. A null widget is
// ignored.
void negrito(QWidget* w, bool b) {
    if (!w) return;
    QFont f = w->font();
    f.setBold(b);
    w->setFont(f);
}

// Width of a text in the bold of a widget's font: a label that turns bold on
// focus keeps this width from the start, so nothing beside it moves.
int larguraNegrito(const QWidget* w, const QString& texto) {
    // Measures with a bold copy of the font and leaves the widget's own font alone. The two extra
    // pixels are a margin over the bare text width.
    QFont f = w->font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(texto) + 2;
}

// A multi-line box that lets at most maxLen characters in (0: no limit).
QPlainTextEdit* texto(QWidget* pai, const QString& nome, int maxLen, unsigned cor) {
    auto* t = new QPlainTextEdit(pai);
    t->setObjectName(nome);
    t->setTabChangesFocus(true);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setBackColor(t, cor);
    if (maxLen > 0) {
        // The limit is applied after the change, so pasted text is cut as well as typed text. With
        // a limit of 255 and the cursor at 300 the cursor ends at 255; a cursor at 10 stays at 10.
        // Replacing the text moves the cursor to the start, which is why it is put back. The
        // replacement raises textChanged again, but that nested call finds the text within the
        // limit and returns at once.
        QObject::connect(t, &QPlainTextEdit::textChanged, t, [t, maxLen] {
            const QString s = t->toPlainText();
            if (s.size() <= maxLen) return;
            QTextCursor c = t->textCursor();
            const int pos = std::min<int>(c.position(), maxLen);
            t->setPlainText(s.left(maxLen));
            c = t->textCursor();
            c.setPosition(pos);
            t->setTextCursor(c);
        });
    }
    return t;
}

// "12345678" → "1234-5678", as the phone boxes show a stored number.
QString comTraco(const QString& s) {
    // Nine digits split after the fifth, so "912345678" becomes "91234-5678"; up to eight split
    // after the fourth. An empty text would come out as a lone "-", so the caller tests for empty
    // first and shows the mask instead.
    if (s.size() > 8) return s.left(5) + u'-' + s.mid(5, 4);  // a nine-digit mobile
    return s.left(4) + u'-' + s.mid(4, 4);
}
// "1234-5678" → "12345678", "91234-5678" → "912345678"; the empty mask gives empty text.
QString semTraco(const MaskedEdit* m) {
    const QString t = m->Text();
    if (t == MascaraFone) return QString();
    return QString(t).remove(u'-');
}

// The labelled box holding the widget, if any.
LumoText* caixaDe(QWidget* w) {
    // Starts at the widget itself and climbs through its parents, because the widget with the
    // focus may be an inner part of the box. A null widget, or one outside any such box, gives
    // null.
    for (; w; w = w->parentWidget())
        if (LumoText* b = LumoText::fromWidget(w)) return b;
    return nullptr;
}

// Compares as numbers, so "007" and " 7" both match "7". Text that is not a whole number matches
// nothing, not even itself: two empty codes are not the same patient, which is what
// garanteCarregado relies on.
bool mesmoCodigo(const QString& a, const QString& b) {
    bool okA = false, okB = false;
    const qlonglong x = a.trimmed().toLongLong(&okA);
    const qlonglong y = b.trimmed().toLongLong(&okB);
    return okA && okB && x == y;
}

// The code of the named row of a code table, adding the row when no row has
// that name (compared without regard to case). An empty name is Null. The
// row the patient refers to is kept while the box shows its name: two rows
// may share a name, and a save must not move the patient to the other one.
// `novas` gets the table's name when a row was added.
QVariant codigoDaTabela(const QString& digitado, bool profissao, const Frm_Paciente::Codigo& carregado,
                        QStringList& novas) {
    const QString nome = digitado.trimmed();
    if (nome.isEmpty()) return QVariant();
    // Example: the patient refers to code 8, "Professor", while code 3 has the same name. With the
    // box still showing "professor", 8 is returned here; the query below would have given 3, the
    // lowest code.
    if (!carregado.codigo.isNull() && foldText(nome) == foldText(carregado.nome.trimmed())) return carregado.codigo;
    // Both queries name their key "cod", so one read serves either table. With several rows of the
    // same name, the order makes the lowest code win.
    Recordset rs = profissao
                       ? Banco_Dados->OpenRecordset(
                             "SELECT Cod_profissao AS cod FROM Profissao WHERE Desc_profissao = ? ORDER BY Cod_profissao",
                             {nome})
                       : Banco_Dados->OpenRecordset(
                             "SELECT Id_Conv AS cod FROM convenio WHERE convenio = ? ORDER BY Id_Conv", {nome});
    if (rs.RecordCount() > 0) return rs.Field(u"cod");
    // Noted before the insert runs. If the insert fails, the exception leaves the save before the
    // list is used, so no window is told of a row that was not stored.
    novas << (profissao ? DataChanged::Profissao : DataChanged::Convenio);
    if (profissao)
        Banco_Dados->QueryDefs(u"SP_Insert_Profissao").SetParameter(u"pDesc_profissao", nome).Execute();
    else
        Banco_Dados->QueryDefs(u"SP_Insert_Convenio").SetParameter(u"pconvenio", nome).Execute();
    // Has to be read straight after the insert: another insert on this connection in between would
    // change the answer.
    return QVariant(Banco_Dados->LastInsertId());
}

}  // namespace

// ------------------------------------------------------------------ layout

Frm_Paciente::Frm_Paciente() {
    // A window closed without a save hands nothing back, and no later save
    // elsewhere may write into the booking window.
    Limpa_Ao_Fechar(Paciente_Da_Agenda);
    // Lets Form_KeyDown see the keys before the focused control does; Enter, Esc, F1 and F4 depend
    // on it.
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Pacientes"));
    try {
        montaTela();
    } catch (const ControlError& e) {
        // Shown when the window loads; the window then closes itself.
        Falta_Controle(e.message());
    }
}

// Creates a captioned text box and ties its hint to the label A at the foot of the window: when
// the box gets the focus, the hint appears there.
LumoText* Frm_Paciente::caixa(QWidget* pai, const char* nome, const QString& rot, int maxLen, const QString& dica) {
    // Laid out on white, the look a box returns to when it loses the focus.
    LumoText* b = LumoText::create(pai, QString::fromLatin1(nome),
                                   {{"ALABEL", rot}, {"BackColor", Lumo::OleColor(VbColors::White)}, {"MaxLength", maxLen}});
    // Room for what the field stores (the longest fields span a whole row
    // anyway), and for its caption in bold.
    QWidget* w = b->widget();
    // Width is estimated from the average character, capped at 36 characters: a limit of 50 counts
    // as 36, a limit of 20 counts as 20. The larger of this and the bold caption becomes the
    // minimum, so a short field such as the code still shows its whole caption.
    const int texto = w->fontMetrics().averageCharWidth() * std::min(maxLen, 36) + 14;
    w->setMinimumWidth(std::max(texto, larguraNegrito(w, rot)));
    connect(b, &LumoText::GotFocus, this, [this, dica] { A->setText(dica); });
    return b;
}

// The list is passed as a function and fetched at each completion, so a name added to it while the
// window is open is offered at the next key. The three handlers below share one flag that says
// whether the coming change was typed.
void Frm_Paciente::ligaTypeAhead(LumoText* box, TypeAheadList& (*lista)(), bool nameBox) {
    // Completion follows the user's typing only: a key press announces an
    // edit, and the change it causes completes. Texts set by code (a loaded
    // patient, a name handed in) are left as they are.
    auto* digitando = new bool(false);
    // The flag lives on the heap because the handlers outlast this method. It is tied to the box,
    // whose end is also the end of the signals that use it.
    connect(box, &QObject::destroyed, [digitando] { delete digitando; });
    connect(box, &LumoText::KeyPress, this, [digitando](short& KeyAscii) {
        TypeAhead::KeyPress(KeyAscii);
        *digitando = true;
    });
    // A key that changes nothing (the refused apostrophe, a copy) leaves no
    // mark: the box's own trimming of blanks, on the key's release or on
    // leaving, is no typing, and completing it would show another patient.
    connect(box, &LumoText::KeyUp, this, [digitando](short&, short&) { *digitando = false; });
    connect(box, &LumoText::Change, this, [this, box, lista, nameBox, digitando] {
        // Read and cleared before anything else. Completing writes into the box and raises Change
        // again; that inner call finds the flag down and stops, where otherwise it would complete
        // its own completion.
        const bool digitado = *digitando;
        *digitando = false;
        // Three things have to hold: the change came from a key, the window is not filling its
        // boxes itself, and the box still has the focus.
        if (!digitado || m_porCodigo || !box->hasFocus()) return;
        // Adapter that lets the shared completion code read and write the text and the selection
        // without knowing the kind of box.
        CompletionBox cb{[box] { return box->Text(); }, [box](const QString& s) { box->setText(s); },
                         [box] { return box->SelStart(); },
                         [box](int start, int len) {
                             // The start is set before the length, since the length counts from
                             // it. A negative length is taken as no selection.
                             box->setSelStart(start);
                             box->setSelLength(len > 0 ? len : 0);
                         }};
        TypeAhead::Completa(cb, lista(), nameBox);
    });
}

// Builds the whole window in code. The order matters at the end: the tab change is connected after
// the pages are filled, and the tab order is set last because it names controls from several
// pages.
void Frm_Paciente::montaTela() {
    auto* raiz = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    raiz->addWidget(SSTab1, 1);

    A = new QLabel(this);
    A->setObjectName(QStringLiteral("A"));
    A->setFrameShape(QFrame::Panel);
    A->setFrameShadow(QFrame::Sunken);
    raiz->addWidget(A);

    auto* linhaBotoes = new QHBoxLayout;
    cmd_exclui = Cria_Botao(this, "cmd_exclui", QStringLiteral("Excluir"), QStringLiteral("Exclui paciente"));
    cmd_imprimir = Cria_Botao(this, "cmd_imprimir", QStringLiteral("Imprimir"), QStringLiteral("Imprimir ficha cadastral"));
    cmd_pesquisar = Cria_Botao(this, "cmd_pesquisar", QStringLiteral("Pesquisar"), QStringLiteral("Localiza paciente (F1)"));
    CMD_Confirmar = Cria_Botao(this, "CMD_Confirmar", QStringLiteral("Confirmar"),
                          QStringLiteral("Cadastra/Altera paciente (F4)"));
    CMD_Cancelar = Cria_Botao(this, "CMD_Cancelar", QStringLiteral("Limpar"), QStringLiteral("Limpa campos"));
    cmd_Sair = Cria_Botao(this, "cmd_Sair", QStringLiteral("Sair"), QStringLiteral("ESC - Sair da tela"));
    for (QPushButton* b : {cmd_exclui, cmd_imprimir, cmd_pesquisar, CMD_Confirmar, CMD_Cancelar, cmd_Sair})
        linhaBotoes->addWidget(b);
    raiz->addLayout(linhaBotoes);

    // The record sheet is printed by the report when the program has it.

    connect(cmd_exclui, &QPushButton::clicked, this, &Frm_Paciente::cmd_exclui_Click);
    connect(cmd_imprimir, &QPushButton::clicked, this, &Frm_Paciente::cmd_imprimir_Click);
    connect(cmd_pesquisar, &QPushButton::clicked, this, &Frm_Paciente::cmd_pesquisar_Click);
    connect(CMD_Confirmar, &QPushButton::clicked, this, &Frm_Paciente::CMD_Confirmar_Click);
    connect(CMD_Cancelar, &QPushButton::clicked, this, &Frm_Paciente::CMD_Cancelar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Paciente::cmd_Sair_Click);

    const QStringList abas = {QStringLiteral(" Cadastro"), QStringLiteral(" Prontuário"),
                              QStringLiteral(" Histórico"), QStringLiteral(" Exame"), QStringLiteral("Histórico")};
    // Page positions are used as numbers elsewhere: SSTab1_Click, SSTab1_MouseUp and the load
    // treat 4 as the appointments page and 1 as the notes. Moving a page means changing those too.
    QWidget* tabs[5];
    for (int i = 0; i < 5; ++i) {
        tabs[i] = new QWidget;
        tabs[i]->setObjectName(QStringLiteral("Tab%1").arg(i));
        SSTab1->addTab(tabs[i], abas[i]);
    }
    montaCadastro(tabs[0]);
    montaProntuario(tabs[1]);
    montaHistorico(tabs[2]);
    montaAtendimentos(tabs[4]);

    // Connected only now because adding the first page already changes the current tab. The
    // handler reads Txt_cod, which does not exist until montaCadastro has run.
    connect(SSTab1, &QTabWidget::currentChanged, this, &Frm_Paciente::SSTab1_Click);
    // The tab bar is watched as well, since currentChanged is silent when the user clicks the tab
    // that is already open; eventFilter passes such clicks to SSTab1_MouseUp.
    SSTab1->tabBar()->installEventFilter(this);

    // Tab order, which Enter follows.
    QList<QWidget*> ordem = {Txt_cod->widget(),  Txt_Nome->widget(),   txtdata,         PM,
                             PF,                 Cbo_Estado,           txt_Natural->widget(),
                             Txt_CUTIS->widget(), Txt_ESCOLA->widget(), txt_DDD,         txttelefone,
                             txt_Celular,        TxttelCOMERCIAL,      Txt_email->widget(),
                             Txt_End->widget(),  txt_bairro->widget(), Txt_Cidade->widget(),
                             Txt_CEP,            txt_RG->widget(),     Cbo_Convenio->widget(),
                             Cbo_Profissao->widget(), Txtobs,          Txt_TEXTO,       txt_HF,
                             txt_HS,             CK_FUM,               CK_ALE,          CK_DIA,
                             CK_HIP};
    for (QPlainTextEdit* t : TXT) ordem << t;
    ordem << CMD_Confirmar << CMD_Cancelar << cmd_Sair << cmd_pesquisar << cmd_exclui << SSTab1 << Check1
          << cmd_imprimir << grid1;
    // Each call links one pair, so the list becomes a single chain. A new input control has to be
    // put into the list at its place, or Tab and Enter will reach it out of turn.
    for (int i = 0; i + 1 < ordem.size(); ++i) setTabOrder(ordem[i], ordem[i + 1]);
}

void Frm_Paciente::montaCadastro(QWidget* tab) {
    auto* g = new QGridLayout(tab);

    // Dados principais
    auto* principais = new QGroupBox(QStringLiteral("Dados principais"), tab);
    auto* gp = new QGridLayout(principais);
    // Codes pass 99999 at a clinic's size: five characters would load the
    // patient of the first five digits typed.
    Txt_cod = caixa(principais, "Txt_cod", QStringLiteral("Código"), 9, QStringLiteral("Código do paciente"));
    Txt_Nome = caixa(principais, "Txt_Nome", QStringLiteral("Nome"), 50, QStringLiteral("Nome completo do paciente"));
    gp->addWidget(Txt_cod->widget(), 0, 0);
    gp->addWidget(Txt_Nome->widget(), 0, 1, 1, 4);

    Label15 = Cria_Rotulo(principais, "Label15", QStringLiteral("Nascimento"));
    // The year sits at positions 6 to 9 of this mask, and Mostra_Idade cuts it out from there.
    txtdata = new MaskedEdit(QStringLiteral("##/##/####"), principais);
    txtdata->setObjectName(QStringLiteral("txtdata"));
    Lbl_Idade = Cria_Rotulo(principais, "Lbl_Idade", QString());
    auto* anos = Cria_Rotulo(principais, nullptr, QStringLiteral("anos"));
    auto* nasc = new QVBoxLayout;
    nasc->addWidget(Label15);
    auto* nascLinha = new QHBoxLayout;
    nascLinha->addWidget(txtdata);
    nascLinha->addWidget(Lbl_Idade);
    nascLinha->addWidget(anos);
    nascLinha->addStretch(1);
    nasc->addLayout(nascLinha);
    // A date needs a short box; the room goes to the name.
    txtdata->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gp->addLayout(nasc, 1, 0);

    Frame2 = new QGroupBox(QStringLiteral("Sexo"), principais);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* sexo = new QHBoxLayout(Frame2);
    // The two buttons exclude each other because they share Frame2 as parent; giving one another
    // parent would let both be on.
    PM = new QRadioButton(QStringLiteral("M"), Frame2);
    PM->setObjectName(QStringLiteral("PM"));
    PF = new QRadioButton(QStringLiteral("F"), Frame2);
    PF->setObjectName(QStringLiteral("PF"));
    sexo->addWidget(PM);
    sexo->addWidget(PF);
    // One of the two is on from the start. The save relies on that choice: it writes "F" when PF
    // is on and "M" in the other case.
    PM->setChecked(true);
    gp->addWidget(Frame2, 1, 1);

    Label4 = Cria_Rotulo(principais, "Label4", QStringLiteral("Estado Civil"));
    Cbo_Estado = new QComboBox(principais);
    Cbo_Estado->setObjectName(QStringLiteral("Cbo_Estado"));
    auto* estado = new QVBoxLayout;
    estado->addWidget(Label4);
    estado->addWidget(Cbo_Estado);
    gp->addLayout(estado, 1, 2);

    txt_Natural = caixa(principais, "txt_Natural", QStringLiteral("Naturalidade / Nacionalidade"), 30,
                        QStringLiteral("Local de nascimento do paciente"));
    Txt_CUTIS = caixa(principais, "Txt_CUTIS", QStringLiteral("Cor da pele (Cútis)"), 30,
                      QStringLiteral("Cor da pele do paciente"));
    Txt_ESCOLA = caixa(principais, "Txt_ESCOLA", QStringLiteral("Escolaridade"), 30,
                       QStringLiteral("Escolaridade, Grau de instrução"));
    gp->addWidget(txt_Natural->widget(), 2, 0, 1, 2);
    gp->addWidget(Txt_CUTIS->widget(), 2, 2);
    gp->addWidget(Txt_ESCOLA->widget(), 2, 3, 1, 2);
    // The five-digit code keeps a short box; the name and the other fields
    // take the width.
    for (int c = 1; c < 5; ++c) gp->setColumnStretch(c, 1);
    g->addWidget(principais, 0, 0, 1, 2);

    // Telefones
    auto* fones = new QGroupBox(QStringLiteral("Telefones"), tab);
    auto* gf = new QGridLayout(fones);
    Label20 = Cria_Rotulo(fones, "Label20", QStringLiteral("DDD"));
    txt_DDD = new MaskedEdit(QStringLiteral("99"), fones);
    txt_DDD->setObjectName(QStringLiteral("txt_DDD"));
    txt_DDD->setToolTip(QStringLiteral("Código do DDD"));
    Label9 = Cria_Rotulo(fones, "Label9", QStringLiteral("Res."));
    txttelefone = new MaskedEdit(QStringLiteral("9999-9999"), fones);
    txttelefone->setObjectName(QStringLiteral("txttelefone"));
    LBLcelular = Cria_Rotulo(fones, "LBLcelular", QStringLiteral("Cel."));
    txt_Celular = new MaskedEdit(QString(), fones);
    // Takes eight or nine digits. comTraco and semTraco handle the same two lengths when a number
    // is loaded and saved.
    txt_Celular->setTwoLengths(QStringLiteral("9999-9999"), QStringLiteral("99999-9999"));
    txt_Celular->setObjectName(QStringLiteral("txt_Celular"));
    Label29 = Cria_Rotulo(fones, "Label29", QStringLiteral("Com."));
    TxttelCOMERCIAL = new MaskedEdit(QStringLiteral("9999-9999"), fones);
    TxttelCOMERCIAL->setObjectName(QStringLiteral("TxttelCOMERCIAL"));
    int col = 0;
    for (auto [l, m] : {std::pair<QLabel*, MaskedEdit*>{Label20, txt_DDD}, {Label9, txttelefone},
                        {LBLcelular, txt_Celular}, {Label29, TxttelCOMERCIAL}}) {
        gf->addWidget(l, 0, col);
        gf->addWidget(m, 1, col);
        ++col;
    }
    Txt_email = caixa(fones, "Txt_email", QStringLiteral("Email (correio eletrônico)"), 50,
                      QStringLiteral("E-mail (Endereço eletrônico)"));
    gf->addWidget(Txt_email->widget(), 2, 0, 1, 4);
    // Extra height of the frame goes below the boxes, so each label stays on its box.
    gf->setRowStretch(3, 1);
    g->addWidget(fones, 1, 0);

    // Dados Cadastrais
    auto* cadastrais = new QGroupBox(QStringLiteral("Dados Cadastrais"), tab);
    auto* gc = new QGridLayout(cadastrais);
    Txt_End = caixa(cadastrais, "Txt_End", QStringLiteral("Endereço"), 50, QStringLiteral("Nome do logradouro"));
    txt_bairro = caixa(cadastrais, "txt_bairro", QStringLiteral("Bairro"), 20, QStringLiteral("Bairro residente"));
    Txt_Cidade = caixa(cadastrais, "Txt_Cidade", QStringLiteral("Cidade / UF"), 20, QStringLiteral("Cidade residente"));
    Label14 = Cria_Rotulo(cadastrais, "Label14", QStringLiteral("Cep"));
    Txt_CEP = new MaskedEdit(QStringLiteral("#####-###"), cadastrais);
    Txt_CEP->setObjectName(QStringLiteral("Txt_CEP"));
    Txt_CEP->setToolTip(QStringLiteral("CEP residencial"));
    txt_RG = caixa(cadastrais, "txt_RG", QStringLiteral("Documento"), 30,
                   QStringLiteral("Documento de identificação ou nº do convênio"));
    Cbo_Convenio = caixa(cadastrais, "Cbo_Convenio", QStringLiteral("Convênio"), 30,
                         QStringLiteral("Nome do convênio do paciente"));
    Cbo_Profissao = caixa(cadastrais, "Cbo_Profissao", QStringLiteral("Profissão"), 30,
                          QStringLiteral("Profissão do paciente"));
    gc->addWidget(Txt_End->widget(), 0, 0, 1, 3);
    gc->addWidget(txt_bairro->widget(), 1, 0);
    gc->addWidget(Txt_Cidade->widget(), 1, 1);
    auto* cep = new QVBoxLayout;
    cep->addWidget(Label14);
    cep->addWidget(Txt_CEP);
    gc->addLayout(cep, 1, 2);
    for (int c = 0; c < 3; ++c) gc->setColumnStretch(c, 1);
    gc->addWidget(txt_RG->widget(), 2, 0);
    gc->addWidget(Cbo_Convenio->widget(), 2, 1);
    gc->addWidget(Cbo_Profissao->widget(), 2, 2);
    g->addWidget(cadastrais, 1, 1);
    // The phones take the room their masks need; the rest goes to the address.
    g->setColumnStretch(1, 1);

    Label13 = Cria_Rotulo(tab, "Label13", QStringLiteral("Observações"));
    Txtobs = texto(tab, QStringLiteral("Txtobs"), 0, 0xC0FFFF);
    g->addWidget(Label13, 2, 0);
    g->addWidget(Txtobs, 3, 0, 1, 2);

    Check1 = new QCheckBox(QStringLiteral("Inativo"), tab);
    Check1->setObjectName(QStringLiteral("Check1"));
    auto* rodape = new QHBoxLayout;
    rodape->addWidget(Check1);
    rodape->addStretch(1);
    rodape->addWidget(Cria_Rotulo(tab, "Label16", QStringLiteral("Cadastrado em:")));
    Lbl_DATA = Cria_Rotulo(tab, "Lbl_DATA", QString());
    rodape->addWidget(Lbl_DATA);
    g->addLayout(rodape, 4, 0, 1, 2);

    // Labels that turn bold on focus keep their bold width; the age keeps
    // room for three digits and a sign: filling them moves nothing.
    for (QLabel* l : tab->findChildren<QLabel*>())
        if (!l->text().isEmpty()) l->setMinimumWidth(larguraNegrito(l, l->text()));
    // The age label is empty at this point and so was skipped by the loop above. It gets a fixed
    // width of its own, measured on the widest text foreseen.
    Lbl_Idade->setFixedWidth(larguraNegrito(Lbl_Idade, QStringLiteral("-000")));

    // type-ahead over the main window's hidden lists
    ligaTypeAhead(Txt_Nome, &HiddenLists::List1, true);
    ligaTypeAhead(txt_bairro, &HiddenLists::List3, false);
    ligaTypeAhead(Txt_Cidade, &HiddenLists::List2, false);
    ligaTypeAhead(txt_Natural, &HiddenLists::List4, false);

    connect(Txt_cod, &LumoText::LostFocus, this, &Frm_Paciente::txt_cod_LostFocus);
    connect(Txt_Nome, &LumoText::LostFocus, this, &Frm_Paciente::Txt_Nome_LostFocus);
    // The address is checked on leaving the box, and an empty one is accepted without a message.
    // The result is not used here, and the save does not repeat the check.
    connect(Txt_email, &LumoText::LostFocus, this, [this] {
        if (!Txt_email->Text().trimmed().isEmpty()) Valida_Email(Txt_email->widget());
    });
    for (LumoText* b : {Cbo_Convenio, Cbo_Profissao}) {
        connect(b, &LumoText::GotFocus, this, [b] { Destaca_Campo(b->widget(), true); });
        connect(b, &LumoText::LostFocus, this, [b] { Destaca_Campo(b->widget(), false); });
    }
    // Reacts to changes made by code as well as by keys, so loading a patient fills in the age
    // without a separate call.
    connect(txtdata, &MaskedEdit::Change, this, &Frm_Paciente::Mostra_Idade);

    // These controls are not LumoText boxes and have no GotFocus or LostFocus signals connected
    // here. Hint, highlight and exit checks for them are done in eventFilter, so a new control of
    // this kind needs an entry both here and there.
    for (QWidget* w : std::initializer_list<QWidget*>{txtdata, PM, PF, Cbo_Estado, txt_DDD, txttelefone, txt_Celular,
                                                      TxttelCOMERCIAL, Txt_CEP, Txtobs})
        w->installEventFilter(this);
}

void Frm_Paciente::montaProntuario(QWidget* tab) {
    auto* g = new QGridLayout(tab);
    // Repeats the patient's name on this page. It is filled by the load and emptied by
    // Limpa_Janela, since clearing the input controls is not relied on for labels.
    Label17 = Cria_Rotulo(tab, "Label17", QString());
    negrito(Label17, true);
    g->addWidget(Label17, 0, 0, 1, 2);
    g->addWidget(Cria_Rotulo(tab, nullptr, QStringLiteral("Anamnese")), 1, 0, 1, 2);
    Txt_TEXTO = texto(tab, QStringLiteral("Txt_TEXTO"), 0, 0xFFFFC0);
    g->addWidget(Txt_TEXTO, 2, 0, 1, 2);
    g->setRowStretch(2, 3);
    g->addWidget(Cria_Rotulo(tab, nullptr, QStringLiteral("História familiar")), 3, 0);
    g->addWidget(Cria_Rotulo(tab, nullptr, QStringLiteral("História Social")), 3, 1);
    txt_HF = texto(tab, QStringLiteral("txt_HF"), 255, 0x80C0FF);
    txt_HS = texto(tab, QStringLiteral("txt_HS"), 255, VbColors::White);
    g->addWidget(txt_HF, 4, 0);
    g->addWidget(txt_HS, 4, 1);
    auto* marcas = new QHBoxLayout;
    CK_FUM = new QCheckBox(QStringLiteral("Fumante"), tab);
    CK_ALE = new QCheckBox(QStringLiteral("Alérgico"), tab);
    CK_DIA = new QCheckBox(QStringLiteral("Diabético"), tab);
    CK_HIP = new QCheckBox(QStringLiteral("Hipertenso"), tab);
    CK_FUM->setObjectName(QStringLiteral("CK_FUM"));
    CK_ALE->setObjectName(QStringLiteral("CK_ALE"));
    CK_DIA->setObjectName(QStringLiteral("CK_DIA"));
    CK_HIP->setObjectName(QStringLiteral("CK_HIP"));
    for (QCheckBox* c : {CK_FUM, CK_ALE, CK_DIA, CK_HIP}) marcas->addWidget(c);
    g->addLayout(marcas, 5, 0, 1, 2);
    // The casts give the list one element type; without them the two kinds of pointer could not be
    // told apart from a mistake by the reader adding a different control. The filter sets
    // Editando_Texto for these boxes, so Enter starts a new line in them.
    for (QWidget* w : {static_cast<QWidget*>(Txt_TEXTO), static_cast<QWidget*>(txt_HF), static_cast<QWidget*>(txt_HS)})
        w->installEventFilter(this);
}

void Frm_Paciente::montaHistorico(QWidget* tab) {
    auto* g = new QGridLayout(tab);
    for (int i = 0; i < 12; ++i) {
        auto* box = new QGroupBox(QString::fromUtf8(Historicos[i].rotulo), tab);
        auto* v = new QVBoxLayout(box);
        TXT[i] = texto(box, QStringLiteral("TXT_%1").arg(i + 1), 255, VbColors::White);
        v->addWidget(TXT[i]);
        // Fills three columns row by row: index 7 goes to row 2, column 1. Object names count from
        // 1, so that same box is called TXT_8.
        g->addWidget(box, i / 3, i % 3);
    }
}

void Frm_Paciente::montaAtendimentos(QWidget* tab) {
    auto* v = new QVBoxLayout(tab);
    Label19 = Cria_Rotulo(tab, "Label19", QString());
    negrito(Label19, true);
    v->addWidget(Label19);
    v->addWidget(Cria_Rotulo(tab, "Label2", QStringLiteral("Atendimentos realizados")));
    grid1 = new FlexGrid(tab);
    grid1->setObjectName(QStringLiteral("grid1"));
    v->addWidget(grid1, 1);
    Define_Grid_Atendimentos();
}

// ------------------------------------------------------------------ opening, keys, focus

void Frm_Paciente::Form_Load() {
    // Has to come first. When building the window failed in the constructor, some controls are
    // still null, and the lines below would use them.
    if (Fecha_Sem_Controles()) return;
    Centraliza_Form(this);
    SSTab1->setCurrentIndex(0);
    Cbo_Estado->clear();
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM estado_civil order by Desc_civil");
        if (rs.RecordCount() > 0) {
            // A blank entry comes first so that the user can take the choice back. It puts the
            // real entries at index 1 and above, which is the test the save uses.
            Cbo_Estado->addItem(QString());
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                Cbo_Estado->addItem(rs.Text(u"desc_civil"), rs.Field(u"id"));
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    // Nothing is chosen at the start. The save treats this and the blank entry at 0 alike and
    // stores Null.
    Cbo_Estado->setCurrentIndex(-1);
    // Allows one date stamp in the notes box. The flag goes up when the stamp is written and comes
    // down again when a patient is loaded.
    Data_Inserida = false;
    // A patient, city or district written at another workstation since the
    // lists were read is offered too.
    Atualiza_Listas_Pacientes();
    Txt_cod->SetFocus();
}

void Frm_Paciente::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    // Closed while a multi-line box had the focus: the flag must not outlive it.
    Editando_Texto = false;
}

void Frm_Paciente::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    // In a multi-line box Enter has to make a new line instead of moving on. The early exit covers
    // every shortcut, so F1, F4 and Esc do nothing there either.
    if (Editando_Texto) return;
    switch (KeyCode) {
    case vbKey::Return:
        SendTab();
        break;
    case vbKey::Escape:
        KeyCode = 0;
        cmd_Sair_Click();
        break;
    case vbKey::F4:
        KeyCode = 0;
        CMD_Confirmar_Click();
        break;
    case vbKey::F1:
        KeyCode = 0;
        cmd_pesquisar_Click();
        break;
    default:
        break;
    }
}

// One filter serves the tab bar, the date stamp of the notes and the focus changes of the controls
// that are not LumoText boxes. It returns false for the events it handles on the input controls,
// so they still get their normal treatment.
bool Frm_Paciente::eventFilter(QObject* watched, QEvent* e) {
    if (SSTab1 && watched == SSTab1->tabBar()) {
        if (e->type() == QEvent::MouseButtonRelease) {
            // The release is offered to the base class first, and its answer is kept and returned,
            // so the extra tab handling does not change what happens to the event.
            const bool r = VForm::eventFilter(watched, e);
            SSTab1_MouseUp();
            return r;
        }
        return VForm::eventFilter(watched, e);
    }
    if (e->type() == QEvent::KeyRelease && watched == Txt_TEXTO) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Acts on the release of Enter, when the key press has already put its line break into the
        // text. The stamp goes to the end of the notes: on 5 March 2024 it reads "05/03/24 - ",
        // with the cursor behind it. Further Enters add no stamp until a patient is loaded again.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !Data_Inserida) {
            Data_Inserida = true;
            Txt_TEXTO->moveCursor(QTextCursor::End);
            Txt_TEXTO->insertPlainText(Seams::Today().toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(" - "));
            Txt_TEXTO->moveCursor(QTextCursor::End);
        }
        return false;
    }
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return VForm::eventFilter(watched, e);
    const bool entra = e->type() == QEvent::FocusIn;
    // A message box or menu taking the focus away is no leaving of the field.
    const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
    // Because nothing runs in this case, the highlight and Editando_Texto stay as they were and no
    // exit check starts. The field carries on unchanged when the focus returns.
    if (!entra && (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)) return false;
    auto* w = static_cast<QWidget*>(watched);

    if (w == txtdata) {
        if (entra) A->setText(QStringLiteral("Data de nascimento"));
        Destaca_Campo(txtdata, entra);
        negrito(Label15, entra);
        if (!entra) txtdata_LostFocus();
    } else if (w == PM || w == PF) {
        if (entra) A->setText(QStringLiteral("Sexo do paciente"));
        negrito(Frame2, entra);
        // The radio buttons inherit the font of their frame, so making the frame's title bold
        // would make them bold too. They are set back each time.
        for (QRadioButton* r : {PM, PF}) negrito(r, false);
    } else if (w == Cbo_Estado) {
        if (entra) A->setText(QStringLiteral("Estado civil do paciente"));
        Destaca_Campo(Cbo_Estado, entra);
        negrito(Label4, entra);
    } else if (w == txt_DDD) {
        if (entra) A->setText(QStringLiteral("DDD código de área"));
        Destaca_Campo(txt_DDD, entra);
    } else if (w == txttelefone || w == txt_Celular || w == TxttelCOMERCIAL) {
        auto* m = static_cast<MaskedEdit*>(w);
        QLabel* l = w == txttelefone ? Label9 : w == txt_Celular ? LBLcelular : Label29;
        if (entra)
            A->setText(w == txttelefone  ? QStringLiteral("Telefone residencial")
                       : w == txt_Celular ? QStringLiteral("Telefone celular")
                                          : QStringLiteral("Telefone comercial ou recados"));
        negrito(l, entra);
        Destaca_Campo(m, entra);
        // An empty phone is accepted without a check. A typed one is checked on leaving the box,
        // after its highlight has been removed.
        if (!entra && m->Text() != MascaraFone) Valida_Telefone(m);
    } else if (w == Txt_CEP) {
        if (entra) A->setText(QStringLiteral("Código de endereçamento postal"));
        Destaca_Campo(Txt_CEP, entra);
        negrito(Label14, entra);
    } else if (w == Txtobs) {
        if (entra) A->setText(QStringLiteral("Observações gerais do paciente"));
        Editando_Texto = entra;
        Destaca_Campo(Txtobs, entra);
        // The remarks are not left all selected: an Enter or a key would
        // replace them at once.
        if (entra) Txtobs->moveCursor(QTextCursor::End);
        negrito(Label13, entra);
    } else if (w == Txt_TEXTO) {
        Editando_Texto = entra;
        QFont f = Txt_TEXTO->font();
        f.setBold(entra);
        // The notes are shown larger and bold while they are edited, and go back to 10 points on
        // leaving.
        f.setPointSize(entra ? 12 : 10);
        Txt_TEXTO->setFont(f);
        if (entra) {
            A->setText(QStringLiteral("Recordação / Histórico relatos  do paciente"));
            Txt_TEXTO->moveCursor(QTextCursor::End);
        }
    } else if (w == txt_HF) {
        if (entra) A->setText(QStringLiteral("Histórico de doenças hereditárias do paciente"));
        Editando_Texto = entra;
    } else if (w == txt_HS) {
        if (entra) A->setText(QStringLiteral("Atividades sociais do paciente"));
        Editando_Texto = entra;
    }
    return false;
}

// ------------------------------------------------------------------ birth date

void Frm_Paciente::Mostra_Idade() {
    const QString t = txtdata->Text();
    if (t == MascaraData) {
        Lbl_Idade->setText(QString());
        return;
    }
    bool ok = false;
    const int ano = t.mid(6, 4).toInt(&ok);
    // The blank test is needed besides toInt, which tolerates surrounding blanks: " 199" would be
    // read as the year 199.
    if (!ok || t.mid(6, 4).contains(u' ')) return;  // a year not typed yet keeps the label
    // Counts from the year of birth alone. In 2024, 1990 gives "34", 2020 gives "04" with the
    // leading zero, and 2026 gives "-02".
    const int idade = Seams::Today().year() - ano;
    const QString n = QString::number(std::abs(idade)).rightJustified(2, u'0');
    Lbl_Idade->setText(idade < 0 ? u'-' + n : n);
}

// Shared by leaving the box and by saving; aoGravar tells the check which of the two it is. True
// means the caller may go on, and an empty date passes. On a refusal the message is shown, the age
// is emptied and the focus goes back to the date.
bool Frm_Paciente::Confere_Nascimento(bool aoGravar) {
    const QString t = txtdata->Text();
    if (t == MascaraData) {
        Lbl_Idade->setText(QString());
        return true;
    }
    if (auto r = PatientChecks::checkBirthDate(t, Seams::Today(), aoGravar)) {
        Seams::MsgBox(r->message, Seams::Buttons::Ok, Seams::Icon::Information);
        Lbl_Idade->setText(QString());
        Devolve_Foco(txtdata);
        return false;
    }
    Mostra_Idade();
    return true;
}

void Frm_Paciente::txtdata_LostFocus() { Confere_Nascimento(false); }

// ------------------------------------------------------------------ loading

QString Frm_Paciente::codigoDigitado() const { return Txt_cod->Text().trimmed(); }

void Frm_Paciente::txt_cod_LostFocus() {
    Recordset rs;
    try {
        rs = Banco_Dados->QueryDefs(u"SP_CONSULTA_pACIENTE").SetParameter(u"PID", Txt_cod->Text()).OpenRecordset();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        Data_Inserida = false;
        return;
    }
    // With no such patient the window keeps what it shows, and m_carregado still names the earlier
    // patient. That mismatch with the typed code is what garanteCarregado detects before a save or
    // delete.
    if (rs.RecordCount() == 0) {
        Data_Inserida = false;
        return;
    }

    // Held up for the whole fill, so that writing names and cities into the boxes does not set off
    // the type-ahead. It has to come down again at the end, or completion would stay off.
    m_porCodigo = true;
    // Old contents go first, because the steps below can skip a field. Without this, a skipped
    // field would keep the previous patient's value and a save would store it for this one.
    Limpa_Controles(this);
    m_profissao = m_convenio = {};
    const QString id = rs.Text(u"id_paciente");
    // The code is written back as the database gives it and remembered as the loaded one, which
    // later comparisons use.
    Txt_cod->setText(id);
    m_carregado = id;

    // From here a field that cannot be shown is skipped and the load goes on.
    auto passo = [](auto&& f) {
        // Only database errors are swallowed, one field at a time; any other exception still
        // leaves the method.
        try {
            f();
        } catch (const DbError&) {
        }
    };
    passo([&] {
        const QString nome = rs.Text(u"nome");
        Txt_Nome->setText(nome);
        Label17->setText(nome);
        Label19->setText(nome);
    });
    // The search window asked for this one change of the name box to go
    // uncompleted; it is done.
    Sem_Autocompletar = false;
    passo([&] {
        const QString nasc = rs.Text(u"Nasc");
        txtdata->setText(nasc.isEmpty() ? MascaraData : nasc);
    });
    passo([&] { txt_RG->setText(rs.Text(u"rg")); });
    passo([&] { txt_Natural->setText(rs.Text(u"a_natu")); });
    passo([&] { Txt_email->setText(rs.Text(u"EMAIL")); });
    passo([&] { Txt_CUTIS->setText(rs.Text(u"cor")); });
    passo([&] { Txt_ESCOLA->setText(rs.Text(u"Escolaridade")); });
    for (int i = 0; i < 12; ++i)
        passo([&] { TXT[i]->setPlainText(rs.Text(QString::fromLatin1(Historicos[i].campo))); });
    passo([&] { Lbl_DATA->setText(rs.Text(u"Data")); });
    for (auto [campo, caixa] : {std::pair<const char*, MaskedEdit*>{"telefone", txttelefone},
                                {"Tel_CEL", txt_Celular},
                                {"Tel_COM", TxttelCOMERCIAL}}) {
        passo([&] {
            const QString s = rs.Text(QString::fromLatin1(campo));
            // An empty number is shown as the eight-digit mask, which is also the text semTraco
            // recognises as no number.
            caixa->setText(s.isEmpty() ? MascaraFone : comTraco(s));
        });
    }
    passo([&] {
        const QString s = rs.Text(u"DDD");
        // The empty field is shown as the mask's own blanks; the save compares with the same text
        // and stores an empty value.
        txt_DDD->setText(s.isEmpty() ? MascaraDDD : s);
    });
    passo([&] { Txt_End->setText(rs.Text(u"End")); });
    passo([&] { txt_bairro->setText(rs.Text(u"Bairro")); });
    passo([&] { Txt_Cidade->setText(rs.Text(u"Cidade")); });
    passo([&] {
        const QString s = rs.Text(u"cep");
        Txt_CEP->setText(s.isEmpty() ? MascaraCep : s);
    });
    passo([&] { Txtobs->setPlainText(rs.Text(u"obs")); });
    passo([&] { Txt_TEXTO->setPlainText(rs.Text(u"A_HPP")); });
    passo([&] { txt_HF->setPlainText(rs.Text(u"A_hf")); });
    passo([&] { txt_HS->setPlainText(rs.Text(u"A_hs")); });

    passo([&] {
        const QString sexo = rs.Text(u"SEXO");
        if (sexo == QLatin1String("M")) PM->setChecked(true);
        else if (sexo == QLatin1String("F")) PF->setChecked(true);
    });
    for (auto [campo, marca] : {std::pair<const char*, QCheckBox*>{"inativo", Check1},
                                {"CK_FUM", CK_FUM},
                                {"CK_ALE", CK_ALE},
                                {"CK_HIP", CK_HIP},
                                {"CK_DIA", CK_DIA}})
        passo([&] { marca->setChecked(rs.Field(QString::fromLatin1(campo)).toInt() != 0); });

    // Codes shown by their names; a code its table no longer holds shows empty.
    passo([&] {
        // No code stored means nothing to look up. The box stays empty and m_profissao without a
        // code, so a name typed later is searched for in the table.
        if (rs.IsNull(u"profissão")) return;
        Recordset rsBusca = Banco_Dados->QueryDefs(u"SP_SELECT_PROFISSAO_P")
                                .SetParameter(u"pcod", rs.Field(u"profissão"))
                                .OpenRecordset();
        if (rsBusca.RecordCount() == 0) return;
        Cbo_Profissao->setText(rsBusca.Text(u"Desc_profissao"));
        // Code and name are remembered together. At the save, codigoDaTabela keeps this code as
        // long as the box still shows this name.
        m_profissao = {rs.Field(u"profissão"), rsBusca.Text(u"Desc_profissao")};
    });
    passo([&] {
        if (rs.IsNull(u"a_CONV")) return;
        Recordset rsBusca = Banco_Dados->QueryDefs(u"SP_SELECT_convenio_P")
                                .SetParameter(u"pcod", rs.Field(u"a_CONV"))
                                .OpenRecordset();
        if (rsBusca.RecordCount() == 0) return;
        Cbo_Convenio->setText(rsBusca.Text(u"convenio"));
        m_convenio = {rs.Field(u"a_CONV"), rsBusca.Text(u"convenio")};
    });
    passo([&] {
        if (rs.IsNull(u"a_esci")) return;
        Recordset rsBusca = Banco_Dados->QueryDefs(u"SP_SELECT_ESTADO_CIVIL_P")
                                .SetParameter(u"PID", rs.Field(u"a_esci"))
                                .OpenRecordset();
        // A name missing from the list gives -1 from findText, which leaves nothing selected.
        if (rsBusca.RecordCount() > 0) Cbo_Estado->setCurrentIndex(Cbo_Estado->findText(rsBusca.Text(u"desc_civil")));
    });
    m_porCodigo = false;

    Rola_Anamnese_Fim();
    Data_Inserida = false;

    // The appointments grid shows this patient, not the one shown before.
    Define_Grid_Atendimentos();
    // Fetched now only when its page is in view. Otherwise the grid keeps just its headings, and
    // changing to the page fetches the rows.
    if (SSTab1->currentIndex() == 4) Carrega_Atendimentos();
}

void Frm_Paciente::Rola_Anamnese_Fim() {
    Txt_TEXTO->verticalScrollBar()->setValue(Txt_TEXTO->verticalScrollBar()->maximum());
}

// Does by code what typing a code and leaving the box does, so both ways run the same load.
void Frm_Paciente::carregaCodigo(const QString& codigo) {
    Define_Texto(Txt_cod->widget(), codigo);
    txt_cod_LostFocus();
}

void Frm_Paciente::recebeNome(const QString& nome) { Define_Texto(Txt_Nome->widget(), nome); }

// Returns whether the window really shows the patient whose code is typed. With 12 loaded, "012"
// passes without a query; "15" is loaded first and passes if that patient exists. If not, 12 stays
// loaded, the codes differ and the answer is false, so the caller must write nothing.
bool Frm_Paciente::garanteCarregado() {
    const QString codigo = codigoDigitado();
    if (!m_carregado.isEmpty() && mesmoCodigo(codigo, m_carregado)) return true;
    txt_cod_LostFocus();
    return !m_carregado.isEmpty() && mesmoCodigo(codigo, m_carregado);
}

void Frm_Paciente::mostraNaoEncontrado() {
    Seams::MsgBox(QStringLiteral("Nenhum paciente tem o código ") + codigoDigitado() + QStringLiteral(". Nada foi gravado."),
                  Seams::Buttons::Ok, Seams::Icon::Information);
    Txt_cod->SetFocus();
}

void Frm_Paciente::Txt_Nome_LostFocus() {
    // Runs for a record without a code and with a name typed. Once a code is present, editing the
    // name means renaming that patient, and a search would replace the record being edited.
    if (!codigoDigitado().isEmpty() || Txt_Nome->Text().trimmed().isEmpty()) return;
    try {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_Consulta_nome").SetParameter(u"Pnome", Txt_Nome->Text()).OpenRecordset();
        if (rs.RecordCount() == 0) return;
        m_porCodigo = true;
        // The first row found supplies the code, and the load below does the rest. The flag is
        // lowered on the error path too, or completion would stay off after a failed search.
        Txt_cod->setText(rs.Text(u"id_paciente"));
        m_porCodigo = false;
    } catch (const DbError& e) {
        m_porCodigo = false;
        Mostra_Erro(e);
        return;
    }
    txt_cod_LostFocus();
}

// ------------------------------------------------------------------ clearing

void Frm_Paciente::Limpa_Janela() {
    m_porCodigo = true;
    Limpa_Controles(this);
    m_porCodigo = false;
    // Labels that name the patient shown go with it.
    Lbl_DATA->setText(QString());
    Label17->setText(QString());
    Label19->setText(QString());
    // With the loaded code and the remembered table codes gone, nothing of the former patient can
    // enter the next save. The grid is emptied for the same reason.
    m_carregado.clear();
    m_profissao = m_convenio = {};
    Define_Grid_Atendimentos();
}

void Frm_Paciente::CMD_Cancelar_Click() {
    Limpa_Janela();
    txtdata->setText(MascaraData);
    Lbl_DATA->setText(QString());
    m_porCodigo = true;
    Txt_Nome->setText(QString());
    m_porCodigo = false;
    SSTab1->setCurrentIndex(0);
    Define_Foco(Txt_Nome->widget());
}

// ------------------------------------------------------------------ save

void Frm_Paciente::CMD_Confirmar_Click() {
    // F4 saves without leaving the box being typed: its blanks go as leaving
    // it takes them, or "Recife " would stand apart from "Recife" in the lists
    // by city and a name ending in a blank would not be found by name again.
    // The box's own routines do it, under the conditions of its exit: runs of
    // blanks become one when a pair stands past the first character, then
    // one trailing blank goes.
    if (LumoText* b = caixaDe(focusWidget())) {
        m_porCodigo = true;
        QString t = b->Text();
        // Example: "Ana  Maria " first becomes "Ana Maria " and then "Ana Maria". The text is read
        // again between the two steps because the first one may have changed the box. m_porCodigo
        // is up meanwhile, so these changes complete nothing.
        if (t.indexOf(QLatin1String("  "), 1) >= 0) b->control()->RemoveExtraSpaces(t);
        t = b->Text();
        if (t.endsWith(u' ')) b->control()->RemoveSPACEend(t);
        m_porCodigo = false;
    }
    if (auto r = PatientChecks::checkName(Txt_Nome->Text())) {
        Seams::MsgBox(r->message, Seams::Buttons::Ok, Seams::Icon::Information);
        Txt_Nome->SetFocus();
        return;
    }
    // F4 typed in the name box of a new record does what leaving the box
    // does: a patient registered under that very name is brought up, not
    // registered a second time.
    if (codigoDigitado().isEmpty() && caixaDe(focusWidget()) == Txt_Nome) {
        Txt_Nome_LostFocus();
        // A code appearing here means an existing patient has just been loaded over what was
        // typed. The save stops so that the user sees that record; a second F4 would then save it
        // as a change.
        if (!codigoDigitado().isEmpty()) return;
    }
    // F4 typed in the birth-date box saves without leaving it: the date the
    // box would refuse is refused here too, and nothing is written.
    if (!Confere_Nascimento(true)) return;
    // The code box decides between the two ways of saving: empty means a new patient, filled means
    // a change to an existing one.
    const bool alterar = !codigoDigitado().isEmpty();
    // A change writes over the patient the window shows: a code typed but not
    // loaded yet is loaded first.
    if (alterar && !garanteCarregado()) {
        mostraNaoEncontrado();
        return;
    }

    // Checks that only warn: the values are saved as typed.
    for (const PatientChecks::Finding& w :
         PatientChecks::warnings({Txt_CEP->Text(), txt_Celular->Text(), TxttelCOMERCIAL->Text()})) {
        Seams::MsgBox(w.message, Seams::Buttons::Ok, Seams::Icon::Critical);
        Devolve_Foco(w.focus == PatientChecks::Field::Cep      ? static_cast<QWidget*>(Txt_CEP)
                     : w.focus == PatientChecks::Field::Mobile ? static_cast<QWidget*>(txt_Celular)
                                                               : static_cast<QWidget*>(TxttelCOMERCIAL));
    }

    // Copied now because the name is still needed after the commit, for the name list and for the
    // booking window.
    const QString nome = Txt_Nome->Text();
    QString codigo = alterar ? codigoDigitado() : QString();
    bool semLinha = false;
    QStringList tabelasNovas;  // code tables that got a row typed here
    try {
        // Covers the new profession or plan, the patient row and the history texts as one unit.
        // Leaving the block without Commit, by an exception or because the patient's row is gone,
        // drops all of them together.
        Transaction t(*Banco_Dados);
        const QVariant profissao = codigoDaTabela(Cbo_Profissao->Text(), true, m_profissao, tabelasNovas);
        const QVariant convenio = codigoDaTabela(Cbo_Convenio->Text(), false, m_convenio, tabelasNovas);

        QueryDef q;
        if (alterar) {
            q = Banco_Dados->QueryDefs(u"SP_ALTERA_PACIENTE");
            q.SetParameter(u"PID", codigo);
            Banco_Dados->Execute("UPDATE Paciente SET A_HPP = ? WHERE Id_Paciente = CAST(? AS INTEGER)",
                                 {Txt_TEXTO->toPlainText(), codigo});
        } else {
            q = Banco_Dados->QueryDefs(u"SP_PACIENTE_INC_TOTAL");
            q.SetParameter(u"pdata", Seams::Today().toString(QStringLiteral("dd/MM/yyyy")));
        }
        // The masks of empty boxes are turned into empty text, so that no mask characters are
        // stored as a postal or area code.
        const QString cep = Txt_CEP->Text() == MascaraCep ? QString() : Txt_CEP->Text().trimmed();
        const QString ddd = txt_DDD->Text() == MascaraDDD ? QString() : txt_DDD->Text();
        // Index 0 is the blank entry and -1 means no choice; both store Null. From 1 on, the
        // entry's own id is stored.
        const QVariant estado = Cbo_Estado->currentIndex() > 0 ? Cbo_Estado->currentData() : QVariant();
        auto flag = [](QCheckBox* c) { return QVariant(static_cast<short>(c->isChecked() ? 1 : 0)); };
        q.SetParameter(u"Pnome", nome)
            .SetParameter(u"pNasc", txtdata->Text())
            .SetParameter(u"pA_CONV", convenio)
            .SetParameter(u"pEnd", Txt_End->Text())
            .SetParameter(u"pbairro", txt_bairro->Text())
            .SetParameter(u"pcidade", Txt_Cidade->Text())
            .SetParameter(u"pa_natu", txt_Natural->Text())
            .SetParameter(u"Pemail", Txt_email->Text())
            .SetParameter(u"pcep", cep)
            .SetParameter(u"Ptelefone", semTraco(txttelefone))
            .SetParameter(u"ptel_cel", semTraco(txt_Celular))
            .SetParameter(u"ptel_com", semTraco(TxttelCOMERCIAL))
            .SetParameter(u"PDDD", ddd)
            .SetParameter(u"pobs", Txtobs->toPlainText())
            .SetParameter(u"pa_hf", txt_HF->toPlainText())
            .SetParameter(u"prg", txt_RG->Text())
            .SetParameter(u"pa_hs", txt_HS->toPlainText())
            .SetParameter(u"pprofissão", profissao)
            .SetParameter(u"pa_esci", estado)
            .SetParameter(u"psexo", PF->isChecked() ? QStringLiteral("F") : QStringLiteral("M"))
            .SetParameter(u"pCK_FUM", flag(CK_FUM))
            .SetParameter(u"pinativo", flag(Check1))
            .SetParameter(u"pCK_ALE", flag(CK_ALE))
            .SetParameter(u"pCK_HIP", flag(CK_HIP))
            .SetParameter(u"pCK_DIA", flag(CK_DIA));
        const int linhas = q.Execute();
        // No row touched by a change means that the patient no longer exists. It is only noted
        // here, and the message is shown after the transaction has ended, so none stays open while
        // the user reads.
        if (alterar && linhas == 0) {
            semLinha = true;  // removed from another workstation meanwhile; nothing is kept
        } else {
            if (!alterar) {
                Recordset rs = Banco_Dados->QueryDefs(u"SP_LEMBRA_CODIGO_CADASTRADO").OpenRecordset();
                // The new code is needed at once, for the UPDATE below and for the closing
                // message. If the stored query gives no row, the connection's last inserted id is
                // taken.
                codigo = rs.RecordCount() > 0 ? rs.Text(u"COD") : QString::number(Banco_Dados->LastInsertId());
            }
            // Colour, schooling and the history texts are edited in this
            // window too: they are written with the rest.
            QVariantList v = {Txt_CUTIS->Text(), Txt_ESCOLA->Text()};
            // The values are bound by position: two texts, the twelve history boxes and the code
            // last, fifteen for the fifteen question marks. The boxes follow the order of
            // Historicos.
            for (QPlainTextEdit* h : TXT) v << h->toPlainText();
            v << codigo;
            Banco_Dados->Execute(
                "UPDATE Paciente SET cor = ?, Escolaridade = ?, diversos = ?, personalidadeinfantil = ?, "
                "tracosdeneurose = ?, saude = ?, consideracoesgerais = ?, medicamentos = ?, menstruacao = ?, "
                "gestacaoabortos = ?, vidasexual = ?, instrucao = ?, trabalho = ?, tracosdepersonalidade = ? "
                "WHERE id_paciente = CAST(? AS INTEGER)",
                v);
            t.Commit();
        }
    } catch (const DbError& e) {
        // Nothing was kept; the window still holds what was typed.
        Mostra_Erro(e);
        return;
    }
    if (semLinha) {
        mostraNaoEncontrado();
        return;
    }
    // Stored: a plan or profession typed for the first time is listed by the
    // windows that offer them (the booking window takes the patient's plan).
    for (const QString& tabela : tabelasNovas) Dados_Alterados::Tabela(tabela);
    // Sent after the commit, so a window that reads its list again finds the stored rows. The
    // early returns above skip it, as nothing was changed in those cases.
    Dados_Alterados::Pacientes();

    // The lists behind the type-ahead get the new values directly, so they are offered for the
    // next patient without reading the tables again.
    HiddenLists::List1().AddItem(nome);
    Lembra_Valor(HiddenLists::List2(), Txt_Cidade->Text());
    Lembra_Valor(HiddenLists::List3(), txt_bairro->Text());
    Lembra_Valor(HiddenLists::List4(), txt_Natural->Text());

    // The booking window that asked for this patient gets the name back.
    bool devolvido = false;
    if (Paciente_Da_Agenda) {
        // The request is used up before the name is handed over, so that it is answered once. The
        // name counts as delivered only if a receiver is set and accepts it; then the window
        // closes without the success message. Otherwise the save ends as an ordinary one.
        Paciente_Da_Agenda = false;
        devolvido = Devolve_Nome_Agenda && Devolve_Nome_Agenda(nome);
    }
    if (devolvido) {
        Unload();
        return;
    }
    Paciente_Da_Agenda = false;

    if (alterar)
        Seams::MsgBox(QStringLiteral("Alterado com Sucesso !!!"), Seams::Buttons::Ok, Seams::Icon::None,
                      QStringLiteral("Código: ") + Txt_cod->Text());
    else
        Seams::MsgBox(QStringLiteral("Cadastrado com Sucesso !!!"), Seams::Buttons::Ok, Seams::Icon::None,
                      QStringLiteral("Código: ") + codigo);
    // Comes after the message, which for a change still reads the code from the box.
    Limpa_Janela();
    SSTab1->setCurrentIndex(0);
    Txt_Nome->SetFocus();
    // A warning above hands its box the focus once more on the next turn; the
    // emptied window is typed from the name, so the name takes it last.
    QTimer::singleShot(0, this, [this] { Txt_Nome->SetFocus(); });
}

// ------------------------------------------------------------------ delete

void Frm_Paciente::cmd_exclui_Click() {
    if (codigoDigitado().isEmpty()) return;
    // The user confirms the deletion looking at the window, so the patient shown has to be the one
    // whose code is typed. A code typed but not loaded is loaded before the question is asked.
    if (!garanteCarregado()) {
        mostraNaoEncontrado();
        return;
    }
    if (Seams::MsgBox(QStringLiteral("Deseja Realmente Excluir o Registro?"), Seams::Buttons::YesNo,
                      Seams::Icon::Question, QStringLiteral("Exclusão")) != Seams::vbYes)
        return;
    const QString codigo = codigoDigitado();
    QString recusa;
    try {
        // The search for a booked appointment and the deletion share one transaction, so they
        // count as one step. On a refusal nothing is committed.
        Transaction t(*Banco_Dados);
        Recordset rs =
            Banco_Dados->QueryDefs(u"SP_CONSULTA_PAC_EM_AGENDA").SetParameter(u"ppaciente", codigo).OpenRecordset();
        if (rs.RecordCount() > 0) {
            // Only put together here, with date and doctor taken from the first row found. It is
            // shown once the transaction is over, and a text in it also tells the code below that
            // nothing was deleted.
            recusa = QStringLiteral("Existe consulta marcada para este paciente, em ") + rs.Text(u"Data") + QChar(13) +
                     QStringLiteral("para ") + rs.Text(u"NOME_MEDICO") + QChar(13) +
                     QStringLiteral("Não sera possivel excluir este cliente");
        } else {
            Banco_Dados->QueryDefs(u"SPexcluirPaciente").SetParameter(u"ppaciente", codigo).Execute();
            t.Commit();
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    if (recusa.isEmpty()) Dados_Alterados::Pacientes();
    if (!recusa.isEmpty()) {
        Seams::MsgBox(recusa, Seams::Buttons::Ok, Seams::Icon::Information);
        return;
    }
    Limpa_Janela();
    Define_Foco(Txt_Nome->widget());
}

// ------------------------------------------------------------------ tabs, grid, search, print

void Frm_Paciente::SSTab1_Click(int tab) {
    if (codigoDigitado().isEmpty()) {
        if (tab != 0) {
            // Without a patient code the other pages are closed to the user. Going back to the
            // first page calls this method once more with 0, which falls through to the return, so
            // it does not loop.
            SSTab1->setCurrentIndex(0);
            Define_Foco(Txt_Nome->widget());
        }
        return;
    }
    if (tab == 4) Carrega_Atendimentos();
}

// Handles clicks on the tabs, including one on the page already open, which raises no change of
// tab: there it puts the focus in the page's main box or reads the appointments again. The history
// and exam pages leave the focus where it is.
void Frm_Paciente::SSTab1_MouseUp() {
    if (codigoDigitado().isEmpty()) {
        SSTab1->setCurrentIndex(0);
        return;
    }
    switch (SSTab1->currentIndex()) {
    case 0:
        Define_Foco(Txt_Nome->widget());
        break;
    case 1:
        if (!Txt_Nome->Text().isEmpty()) Define_Foco(Txt_TEXTO);
        break;
    case 4:
        Carrega_Atendimentos();
        break;
    default:
        break;
    }
}

// Leaves the grid with its heading row alone. It runs when the window is built, when a patient is
// loaded or cleared, and before each fill.
void Frm_Paciente::Define_Grid_Atendimentos() {
    grid1->setRows(1);
    grid1->setCols(4);
    grid1->Clear();
    const char* titulos[4] = {"Convênio", "Tipo Atendimento", "Data e hora", "Profissional / Especialidade"};
    const int larguras[4] = {1700, 1700, 1700, 3950};
    for (int c = 0; c < 4; ++c) {
        grid1->setTextMatrix(0, c, QString::fromUtf8(titulos[c]));
        grid1->setColWidth(c, larguras[c]);
    }
}

void Frm_Paciente::Carrega_Atendimentos() {
    // Starting from the bare headings lets this run twice in a row, as a change of tab followed by
    // the mouse release can do, without doubling the rows.
    Define_Grid_Atendimentos();
    // The grid belongs to the patient shown; with none it stays empty.
    if (m_carregado.isEmpty()) return;
    try {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_LISTA_AGENDA_FEITA").SetParameter(u"PID", m_carregado).OpenRecordset();
        // Leaving here also protects the end of the fill, which selects row 1: with no
        // appointments the grid has just row 0.
        if (rs.RecordCount() == 0) return;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            // The row count before growing is the index of the new row: with the headings alone it
            // is 1, so the first appointment goes to row 1.
            const int r = grid1->Rows();
            grid1->setRows(r + 1);
            grid1->setTextMatrix(r, 0, rs.Text(u"convenio"));
            grid1->setTextMatrix(r, 1, rs.Text(u"descr"));
            QString hora = rs.Text(u"Hora");
            // Gives the hour two digits, so "8:05" is shown as "08:05" and the times line up. A
            // text that is no time of this form is shown as stored.
            const QTime t = QTime::fromString(hora, QStringLiteral("H:mm"));
            if (t.isValid()) hora = t.toString(QStringLiteral("HH:mm"));
            grid1->setTextMatrix(r, 2, rs.Text(u"Data") + QStringLiteral(" - ") + hora);
            // The alignment applies to the current cell, so row and column have to be chosen
            // before it is set.
            grid1->setRow(r);
            grid1->setCol(2);
            grid1->setCellAlignment(4);
            grid1->setTextMatrix(r, 3, rs.Text(u"nome_abre") + QStringLiteral(" - ") + rs.Text(u"Especialidade"));
        }
        // The newest visit comes first and is the one in view, not the oldest
        // the fill ended on.
        grid1->setRow(1);
        grid1->setCol(0);
        grid1->scrollToTop();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Paciente::cmd_pesquisar_Click() {
    // Tells the search window who opened it, for as long as it is open. Show_Modal returns after
    // the window closes, and the mark is emptied then, so a later search from elsewhere does not
    // find it.
    Origem_Pesquisa = QStringLiteral("A");
    if (Frm_Pesquisar* f = Forms::get<Frm_Pesquisar>()) f->Show_Modal();
    Origem_Pesquisa = QString();
}

void Frm_Paciente::cmd_imprimir_Click() {
    // Without a code there is no stored patient to print. Changes typed but not saved do not
    // appear on the sheet.
    if (codigoDigitado().isEmpty()) return;
    // The sheet shows the patient as stored: its command runs afresh.
    Imprime_Ficha_Paciente(Txt_cod->Text());
}

void Frm_Paciente::cmd_Sair_Click() { Unload(); }

REGISTER_FORM(Frm_Paciente);
