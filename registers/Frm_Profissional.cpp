/*
 * Builds the window that registers, changes and deletes professionals, and moves their data
 * between the boxes and the stored queries. The hidden Txt_cod decides the mode: empty means the
 * next save inserts, filled means it updates, and a change of its text loads that record. Saving
 * runs through confere, then the query, then the notice to other windows, and ends either by
 * handing the name to the window that asked for it or by emptying the form. The flag m_porCodigo
 * is raised while the code itself writes to the boxes, so that district and city complete typed
 * text only.
 */
#include "registers/Frm_Profissional.h"

#include "registers/Frm_Pesquisar.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "platform/DataChanged.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"
#include "controls/TypeAhead.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Profissional);

namespace {
// Used both to show a null phone and, in confere, to recognise an unfilled one, so it must stay
// equal to what an empty "9999-9999" box returns as its text.
const QString PhoneEmpty = QStringLiteral("____-____");

// A phone as the box shows it: characters 1-4, a dash, characters 6-9.
QString telefone(const QVariant& v) {
    // Only a null gets the empty mask here. A phone saved unfilled already holds the prompts, and
    // the rebuild below gives it back unchanged: "____", the dash, "____".
    if (v.isNull()) return PhoneEmpty;
    const QString s = v.toString();
    // The rebuild below fits nine characters: "1234 5678" becomes "1234-5678", whatever the fifth
    // character was. A ten-character mobile must leave before it, since "91234-5678" would come
    // out as "9123--567".
    if (s.size() > 9) return s;  // a nine-digit mobile, "91234-5678"
    return s.left(4) + u'-' + s.mid(5, 4);
}

// Guards a change the window makes itself, so type-ahead leaves it alone.
struct PorCodigo {
    // Remembers the earlier value instead of assuming false, so guards can nest: an inner one that
    // ends inside an outer one puts back true, and the outer one still holds.
    explicit PorCodigo(bool& f) : flag(f), old(f) { flag = true; }
    // Runs on every way out of the scope, early returns and exceptions included, so the flag
    // cannot stay raised and silence type-ahead for good.
    ~PorCodigo() { flag = old; }
    // A reference to the window's own flag, so a guard must not outlive the window.
    bool& flag;
    bool old;
};
}  // namespace

Frm_Profissional::Frm_Profissional() {
    // The next opening from elsewhere is a plain register again.
    Limpa_Ao_Fechar(Profissional_Da_Agenda);
    Limpa_Ao_Fechar(Profissional_Da_Config);
    setWindowTitle(QStringLiteral(" Cadastro de Profissionais"));
    // CustomizeWindowHint switches off the default title bar, so the title and the close button
    // are asked for by name. The mask then removes maximize, minimize and help in case the flags
    // already held them.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    KeyPreview = true;

    auto* root = new QVBoxLayout(this);

    // ---- main data
    auto* sscliente = new QGroupBox(QStringLiteral("Dados principais"), this);
    sscliente->setObjectName(QStringLiteral("sscliente"));
    auto* g1 = new QGridLayout(sscliente);
    Txt_Nome = caixa("Txt_Nome", "Nome", 0, "Nome completo do profissional");
    Txt_Nome_ABRE = caixa("Txt_Nome_ABRE", "Nome abreviado", 30, "Nome comumente conhecido. Ex. Dr. Fulano");
    txt_RG = caixa("txt_RG", "RG", 30, "Documento de identificação");
    Txt_Especialidade = caixa("Txt_Especialidade", "Especialidade", 30, "Especialidade, função ou serviço exercido");
    txt_Crm = caixa("txt_Crm", "Doc. Profissional", 30, "Nome e Número do registro profissional. Ex. CRM 999999");
    g1->addWidget(Txt_Nome->widget(), 0, 0, 1, 2);
    g1->addWidget(Txt_Nome_ABRE->widget(), 1, 0);
    g1->addWidget(txt_RG->widget(), 1, 1);
    g1->addWidget(Txt_Especialidade->widget(), 2, 0);
    g1->addWidget(txt_Crm->widget(), 2, 1);
    // Holds the code of the record on screen and is state more than a control: it is hidden, sits
    // in no layout and takes no focus. Code writes it, and its textChanged signal starts the load.
    Txt_cod = new QLineEdit(sscliente);
    Txt_cod->setObjectName(QStringLiteral("Txt_cod"));
    Txt_cod->setMaxLength(10);
    Txt_cod->setVisible(false);
    Txt_cod->setFocusPolicy(Qt::NoFocus);
    root->addWidget(sscliente);

    // ---- phones
    auto* SSFrame3 = new QGroupBox(QStringLiteral("Telefones"), this);
    SSFrame3->setObjectName(QStringLiteral("SSFrame3"));
    auto* g2 = new QGridLayout(SSFrame3);
    auto rotulo = [](QWidget* p, const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), p);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    // The labels come before their boxes because mascara takes the box's parent from the label and
    // keeps the label to turn it bold on focus.
    QLabel* Label9 = Cria_Rotulo(SSFrame3, "Label9", "Res.");
    QLabel* LBLcelular = Cria_Rotulo(SSFrame3, "LBLcelular", "Cel.");
    QLabel* Label29 = Cria_Rotulo(SSFrame3, "Label29", "Com.");
    QLabel* Label1 = Cria_Rotulo(SSFrame3, "Label1", "Fax.");
    QLabel* Label2 = Cria_Rotulo(SSFrame3, "Label2", "Outro");
    txttelefone = mascara("txttelefone", "9999-9999", Label9, "Telefone residencial");
    txt_Celular = mascara("txt_Celular", "9999-9999", LBLcelular, "Telefone celular");
    // The mobile box alone accepts two shapes, eight digits or nine. This matches telefone, which
    // passes a ten-character number through whole.
    txt_Celular->setTwoLengths(QStringLiteral("9999-9999"), QStringLiteral("99999-9999"));
    TxttelCOMERCIAL = mascara("TxttelCOMERCIAL", "9999-9999", Label29, "Telefone comercial");
    txt_fax = mascara("txt_fax", "9999-9999", Label1, "Telefone fax");
    txt_teloutro = mascara("txt_teloutro", "9999-9999", Label2, "Telefone outros");
    int col = 0;
    // Each pair fills one column, label in row 0 and box in row 1, with equal stretch. The order
    // of the pairs is the order on screen; the tab order is set separately further down.
    for (auto [l, m] : {std::pair<QLabel*, MaskedEdit*>{Label9, txttelefone}, {LBLcelular, txt_Celular},
                        {Label29, TxttelCOMERCIAL}, {Label1, txt_fax}, {Label2, txt_teloutro}}) {
        g2->addWidget(l, 0, col);
        g2->addWidget(m, 1, col);
        g2->setColumnStretch(col, 1);
        ++col;
    }
    root->addWidget(SSFrame3);

    // ---- address
    auto* SSFrame4 = new QGroupBox(QStringLiteral("Dados Cadastrais"), this);
    SSFrame4->setObjectName(QStringLiteral("SSFrame4"));
    auto* g3 = new QGridLayout(SSFrame4);
    Txt_End = caixa("Txt_End", "Logradouro", 0, "Nome da rua residente");
    txt_bairro = caixa("txt_bairro", "Bairro", 20, "Bairro residente");
    Txt_Cidade = caixa("Txt_Cidade", "Cidade / UF", 20, "Cidade residente");
    QLabel* Label14 = Cria_Rotulo(SSFrame4, "Label14", "Cep");
    Txt_CEP = mascara("Txt_CEP", "#####-###", Label14, "Código de endereçamento postal");
    Txt_CEP->setToolTip(QStringLiteral("CEP residencial"));
    QLabel* Label4 = Cria_Rotulo(SSFrame4, "Label4", "Observações");
    Txtobs = new QPlainTextEdit(SSFrame4);
    Txtobs->setObjectName(QStringLiteral("Txtobs"));
    Txtobs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txtobs->setTabChangesFocus(true);
    // The remarks box is not made by mascara, so it is joined by hand to the same filter, hint and
    // label tables that serve the masked boxes.
    Txtobs->installEventFilter(this);
    m_hints[Txtobs] = QStringLiteral("Observações em geral");
    m_labels[Txtobs] = Label4;
    // The remarks column holds up to 255 characters.
    connect(Txtobs, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Txtobs->toPlainText();
        if (t.size() <= 255) return;
        // Setting the text would emit textChanged again from inside its own handler, so the signal
        // is held back until the cut is done.
        QSignalBlocker b(Txtobs);
        // Keeps the first 255 characters, so a paste that brings the text to 300 loses the last
        // 45. Replacing the text also sends the cursor to the start, which is why it is moved to
        // the end afterwards.
        Txtobs->setPlainText(t.left(255));
        QTextCursor c = Txtobs->textCursor();
        c.movePosition(QTextCursor::End);
        Txtobs->setTextCursor(c);
    });
    g3->addWidget(Txt_End->widget(), 0, 0, 1, 3);
    g3->addWidget(txt_bairro->widget(), 1, 0);
    g3->addWidget(Txt_Cidade->widget(), 1, 1);
    auto* cepBox = new QVBoxLayout;
    cepBox->addWidget(Label14);
    cepBox->addWidget(Txt_CEP);
    g3->addLayout(cepBox, 1, 2);
    // District and city share the row with the postal code instead of
    // leaving it all to the postal code's box.
    for (int c = 0; c < 3; ++c) g3->setColumnStretch(c, 1);
    g3->addWidget(Label4, 2, 0, 1, 3);
    g3->addWidget(Txtobs, 3, 0, 1, 3);
    root->addWidget(SSFrame4);

    A = new QLabel(this);
    A->setObjectName(QStringLiteral("A"));
    A->setFrameShape(QFrame::Panel);
    A->setFrameShadow(QFrame::Sunken);
    root->addWidget(A);

    // ---- buttons
    auto* row = new QHBoxLayout;
    cmd_exclui = Cria_Botao(this, "cmd_exclui", "Excluir", "Excluir profissional");
    cmd_pesquisar = Cria_Botao(this, "cmd_pesquisar", "Localizar", "Localizar profissional");
    cmdAtualiza = Cria_Botao(this, "cmdAtualiza", "Confirmar", "Cadastra/Altera profissional");
    CMD_Cancelar = Cria_Botao(this, "CMD_Cancelar", "Cancelar", "Limpa campos");
    cmd_Sair = Cria_Botao(this, "cmd_Sair", "Sair", "Sai da tela");
    // Delete and search take the focus by mouse only, so the Tab key passes them by; they are left
    // out of the tab order below for the same reason.
    cmd_exclui->setFocusPolicy(Qt::ClickFocus);
    cmd_pesquisar->setFocusPolicy(Qt::ClickFocus);
    // Stays hidden until txt_cod_Change has loaded a record, so there is nothing to delete on an
    // empty form.
    cmd_exclui->setVisible(false);
    for (QPushButton* b : {cmd_exclui, cmd_pesquisar, cmdAtualiza, CMD_Cancelar, cmd_Sair}) row->addWidget(b);
    root->addLayout(row);

    // Tab order as the clinic's staff type a record.
    QList<QWidget*> order = {Txt_Nome->widget(), Txt_Nome_ABRE->widget(), txt_RG->widget(),
                             Txt_Especialidade->widget(), txt_Crm->widget(), txttelefone, txt_Celular,
                             TxttelCOMERCIAL, txt_fax, txt_teloutro, Txt_End->widget(), txt_bairro->widget(),
                             Txt_Cidade->widget(), Txt_CEP, Txtobs, cmdAtualiza, CMD_Cancelar, cmd_Sair};
    // Links neighbours in pairs, 17 links for the 18 widgets. The pairs must run from first to
    // last, because each call places the second widget right after the first.
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    // The lists are passed as functions, not as objects, so each completion asks for the list at
    // that moment and not when the window was built.
    ligaTypeAhead(txt_bairro, &HiddenLists::List3);
    ligaTypeAhead(Txt_Cidade, &HiddenLists::List2);

    // textChanged also fires when code sets the text, unlike textEdited. The load depends on that,
    // since nobody types in this box.
    connect(Txt_cod, &QLineEdit::textChanged, this, &Frm_Profissional::txt_cod_Change);
    connect(cmdAtualiza, &QPushButton::clicked, this, &Frm_Profissional::cmdAtualiza_Click);
    connect(cmd_exclui, &QPushButton::clicked, this, &Frm_Profissional::cmd_exclui_Click);
    connect(cmd_pesquisar, &QPushButton::clicked, this, &Frm_Profissional::cmd_pesquisar_Click);
    connect(CMD_Cancelar, &QPushButton::clicked, this, &Frm_Profissional::CMD_Cancelar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Profissional::cmd_Sair_Click);
}

LumoText* Frm_Profissional::caixa(const char* name, const char* caption, int maxLength, const char* hint) {
    LumoText* t = LumoText::create(this, QString::fromLatin1(name),
                                   {{QStringLiteral("ALABEL"), QString::fromUtf8(caption)},
                                    {QStringLiteral("BackColor"), Lumo::OleColor(VbColors::White)},
                                    {QStringLiteral("MaxLength"), maxLength}});
    const QString h = QString::fromUtf8(hint);
    // The hint is captured as a QString by value, and A is read only when the focus arrives,
    // because the panel is created after the boxes.
    connect(t, &LumoText::GotFocus, this, [this, h] { A->setText(h); });
    return t;
}

// Makes a masked box that starts out showing its empty mask. Unlike the boxes from caixa, it gets
// its hint, bold label and highlight from eventFilter, which finds them through the two tables
// filled here.
MaskedEdit* Frm_Profissional::mascara(const char* name, const char* mask, QLabel* label, const char* hint) {
    auto* m = new MaskedEdit(QString::fromLatin1(mask), label->parentWidget());
    m->setObjectName(QString::fromLatin1(name));
    m->setText(m->EmptyText());
    m->installEventFilter(this);
    m_hints[m] = QString::fromUtf8(hint);
    m_labels[m] = label;
    return m;
}

// District and city complete what the user types from the lists of the
// registered patients. Only typed changes complete: a text the window sets
// (a loaded professional, a cleared window) is shown as stored.
void Frm_Profissional::ligaTypeAhead(LumoText* box, TypeAheadList& (*list)()) {
    // One mark per box, shared by the four handlers below and kept alive by them after this method
    // returns. A key press sets it, the first change uses it up, and key up or loss of focus
    // clears it.
    auto typed = std::make_shared<bool>(false);
    connect(box, &LumoText::KeyPress, this, [typed](short& KeyAscii) {
        TypeAhead::KeyPress(KeyAscii);
        *typed = true;
    });
    connect(box, &LumoText::LostFocus, this, [typed] { *typed = false; });
    // A key that changes nothing (the refused apostrophe, a copy) leaves no
    // mark: the box's own trimming of blanks is no typing.
    connect(box, &LumoText::KeyUp, this, [typed](short&, short&) { *typed = false; });
    connect(box, &LumoText::Change, this, [this, box, list, typed] {
        // A change completes only if the window is not writing, a key press came just before it
        // and the box has the focus. The mark is dropped before completing, so one key gives at
        // most one completion.
        if (m_porCodigo || !*typed || !box->hasFocus()) return;
        *typed = false;
        // Deleting the last character leaves nothing to look up.
        if (box->Text().isEmpty()) return;
        CompletionBox cb;
        cb.text = [box] { return box->Text(); };
        cb.setText = [this, box](const QString& s) {
            // Writing the completed text raises Change again while Completa is still running; the
            // guard makes that inner change return at once.
            PorCodigo g(m_porCodigo);
            box->setText(s);
        };
        cb.selStart = [box] { return box->SelStart(); };
        cb.select = [box](int start, int length) {
            box->setSelStart(start);
            box->setSelLength(length);
        };
        TypeAhead::Completa(cb, list(), false);
    });
}

bool Frm_Profissional::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        const bool in = e->type() == QEvent::FocusIn;
        if (in && m_hints.contains(w)) A->setText(m_hints.value(w));
        // value gives a null pointer for a widget that has no label in the table, so such a widget
        // skips the bold step.
        if (QLabel* l = m_labels.value(w)) {
            QFont f = l->font();
            f.setBold(in);
            l->setFont(f);
        }
        if (w == Txtobs) {
            // While this is set, Form_KeyDown returns at once, so Enter, Esc, F1 and F4 are not
            // taken as window commands while remarks are being typed.
            Editando_Texto = in;
        } else if (qobject_cast<MaskedEdit*>(w)) {
            Destaca_Campo(w, in);
        }
    }
    // The event is always passed on. The filter only watches, and the widget must still receive
    // its own focus event.
    return VForm::eventFilter(watched, e);
}

void Frm_Profissional::Form_Activate() { Define_Foco(Txt_Nome->widget()); }

void Frm_Profissional::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (Editando_Texto) return;  // the remarks box keeps its keys
    if (Teclas_Enter_Esc(KeyCode)) return;
    switch (KeyCode) {
    case vbKey::F4:
        // Zeroed through the reference before the action runs, so the caller finds no key left to
        // handle, even if saving closes the window.
        KeyCode = 0;
        cmdAtualiza_Click();
        break;
    case vbKey::F1:
        KeyCode = 0;
        cmd_pesquisar_Click();
        break;
    default:
        break;
    }
}

void Frm_Profissional::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    // The window can close with the cursor still in the remarks, so the flag is lowered here
    // without waiting for a focus-out event.
    Editando_Texto = false;
}

// Only writes the code; the connected txt_cod_Change does the loading.
void Frm_Profissional::carregaCodigo(const QString& codigo) { Define_Texto(Txt_cod, codigo); }

// Loads the record named by Txt_cod into the boxes. An empty code only hides the delete button,
// and a database error or an unknown code leaves the boxes as they were.
void Frm_Profissional::txt_cod_Change() {
    const QString codigo = Txt_cod->text().trimmed();
    if (codigo.isEmpty()) {
        cmd_exclui->setVisible(false);
        return;
    }
    Recordset rs;
    try {
        // The code goes as text and the query casts it to an integer, so a zero-padded "00012"
        // finds the professional with Id_medico 12.
        rs = Banco_Dados->QueryDefs(u"sp_consulta_prof").SetParameter(u"PID_Medico", codigo).OpenRecordset();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    if (rs.RecordCount() == 0) return;
    // Holds to the end of the method, so the stored district and city are shown as they are and
    // not completed.
    PorCodigo g(m_porCodigo);
    Txt_Nome->setText(rs.Text(u"NOME_MEDICO"));
    // Passes the raw field instead of its text, because telefone has to tell a null from a string.
    txttelefone->setText(telefone(rs.Field(u"telefone")));
    txt_Celular->setText(telefone(rs.Field(u"tel_celular")));
    TxttelCOMERCIAL->setText(telefone(rs.Field(u"Tel_COM")));
    Txt_End->setText(rs.Text(u"End"));
    txt_bairro->setText(rs.Text(u"Bairro"));
    Txt_Cidade->setText(rs.Text(u"Cidade"));
    Txt_Especialidade->setText(rs.Text(u"Especialidade"));
    Txt_CEP->setText(rs.IsNull(u"cep") ? Txt_CEP->EmptyText() : rs.Text(u"cep"));
    Txtobs->setPlainText(rs.Text(u"obs"));
    txt_fax->setText(telefone(rs.Field(u"tel_fax")));
    txt_teloutro->setText(telefone(rs.Field(u"tel_outro")));
    txt_RG->setText(rs.Text(u"rg"));
    txt_Crm->setText(rs.Text(u"crm"));
    Txt_Nome_ABRE->setText(rs.Text(u"nome_abre"));
    cmd_exclui->setVisible(true);
}

// Tests the required fields in screen order and stops at the first gap: with both the short name
// and the specialty blank, only the short name is reported and focused. Either the home phone or
// the mobile is enough.
bool Frm_Profissional::confere() {
    struct Check {
        bool vazio;
        const char* msg;
        QWidget* foco;
    };
    const Check checks[] = {
        {Txt_Nome->Text().trimmed().isEmpty(), "Favor preencher nome do profissional", Txt_Nome->widget()},
        {Txt_Nome_ABRE->Text().trimmed().isEmpty(), "Favor preencher nome abreviado do profissional",
         Txt_Nome_ABRE->widget()},
        {Txt_Especialidade->Text().trimmed().isEmpty(), "Favor preencher a especialidade",
         Txt_Especialidade->widget()},
        {txttelefone->Text().trimmed() == PhoneEmpty && txt_Celular->Text().trimmed() == PhoneEmpty,
         "Favor preencher o telefone", txttelefone},
    };
    for (const Check& c : checks) {
        if (!c.vazio) continue;
        Seams::MsgBox(QString::fromUtf8(c.msg), Seams::Buttons::Ok, Seams::Icon::Information);
        // The phone check points at a masked box, for which fromWidget gives null, so that one is
        // focused directly.
        if (LumoText* l = LumoText::fromWidget(c.foco)) l->SetFocus();
        else c.foco->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void Frm_Profissional::cmdAtualiza_Click() {
    if (!confere()) return;
    const QString codigo = Txt_cod->text().trimmed();
    // Decided before anything is written, since clearing the form later would lose the answer that
    // the closing message needs.
    const bool novo = codigo.isEmpty();
    try {
        QueryDef q = Banco_Dados->QueryDefs(novo ? u"SP_INSERI_PROFISSIONAL" : u"SP_ALTERA_PROFISSIONAL");
        // The insert query declares no PID_Medico; the table numbers new rows by itself.
        if (!novo) q.SetParameter(u"PID_Medico", codigo);
        q.SetParameter(u"PNome_medico", Txt_Nome->Text())
            .SetParameter(u"Ptelefone", txttelefone->Text())
            .SetParameter(u"pTel_Celular", txt_Celular->Text())
            .SetParameter(u"ptel_com", TxttelCOMERCIAL->Text())
            .SetParameter(u"ptel_fax", txt_fax->Text())
            .SetParameter(u"ptel_outro", txt_teloutro->Text())
            .SetParameter(u"Pespecialidade", Txt_Especialidade->Text())
            .SetParameter(u"pEnd", Txt_End->Text())
            .SetParameter(u"pbairro", txt_bairro->Text())
            .SetParameter(u"pcidade", Txt_Cidade->Text())
            .SetParameter(u"pcep", Txt_CEP->Text())
            .SetParameter(u"pobs", Txtobs->toPlainText())
            .SetParameter(u"pNome_abre", Txt_Nome_ABRE->Text())
            .SetParameter(u"prg", txt_RG->Text())
            .SetParameter(u"pcrm", txt_Crm->Text());
        // Execute must stay on the left of the test: it runs for inserts too, and with the
        // operands swapped a new professional would never be written.
        if (q.Execute() == 0 && !novo) {
            // The code names nobody (removed from another workstation, or a
            // code that loaded no one): say so, and keep what was typed.
            Seams::MsgBox(QStringLiteral("Nenhum profissional tem o código ") + codigo +
                              QStringLiteral(". Nada foi gravado."),
                          Seams::Buttons::Ok, Seams::Icon::Information);
            return;
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    // Reached only after a successful write; the error and no-row cases have already returned.
    Dados_Alterados::Profissionais();

    // Opened from the appointment book or the schedule window: their list of
    // professionals shows the saved one and the register closes. A flag left
    // by a window that has closed since is ignored.
    const QString nome = Txt_Nome->Text();
    bool devolvido = false;
    if (Profissional_Da_Agenda) {
        // The flag is lowered before the call, so it serves one save only. The pointer is tested
        // first, because it stays null until the other window installs its function.
        Profissional_Da_Agenda = false;
        devolvido = Devolve_Agenda && Devolve_Agenda(nome);
    } else if (Profissional_Da_Config) {
        Profissional_Da_Config = false;
        devolvido = Devolve_Config && Devolve_Config(nome);
    }
    // If nobody took the name, the save ends like a plain one, with the message and an emptied
    // form.
    if (devolvido) {
        Unload();
        return;
    }

    Seams::MsgBox(novo ? QStringLiteral("Cadastrado com Sucesso !!!") : QStringLiteral("Alterado com Sucesso !!!"),
                  Seams::Buttons::Ok, Seams::Icon::None, QStringLiteral("Mensagem"));
    {
        PorCodigo g(m_porCodigo);
        Limpa_Controles(this);
    }
    Define_Foco(Txt_Nome->widget());
}

void Frm_Profissional::cmd_exclui_Click() {
    const QString codigo = Txt_cod->text().trimmed();
    if (codigo.isEmpty()) return;
    if (Seams::MsgBox(QStringLiteral("Deseja Realmente Excluir o Registro?"), Seams::Buttons::YesNo,
                      Seams::Icon::Question, QStringLiteral("Exclusão")) != Seams::vbYes)
        return;
    const qint64 id = codigo.toLongLong();
    // Declared outside the try block to carry the refusal out of it, so the message box waits for
    // the user only after the transaction has ended.
    QString recusa;
    try {
        // The professional and their weekly schedule go together or not at all.
        Transaction t(*Banco_Dados);
        // The search for appointments sits in the same transaction as the deletes that depend on
        // its result.
        Recordset rs = Banco_Dados->QueryDefs(u"SP_CONSULTA_SE_EXISTE_AGENDA").SetParameter(u"Pmedico", id).OpenRecordset();
        if (rs.RecordCount() == 0) {
            Banco_Dados->QueryDefs(u"SP_EXCLUI_PROF").SetParameter(u"Pmedico", id).Execute();
            Banco_Dados->QueryDefs(u"SP_EXCLUI_CONFIG_MED").SetParameter(u"Pmedico", id).Execute();
        } else {
            recusa = QStringLiteral("Existe consulta marcada para este profissional, em ") + rs.Text(u"Data") +
                     QChar(13) + QStringLiteral("Não sera possivel excluir este profissional");
        }
        // Also reached on a refusal, where nothing was changed and the commit merely ends the
        // transaction.
        t.Commit();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    // Other windows are told only of a real delete; a refusal changed nothing.
    if (recusa.isEmpty()) Dados_Alterados::Profissionais();
    // A refused delete says why and keeps the professional on screen, as
    // the patient window does: an emptied form would read as done.
    if (!recusa.isEmpty()) {
        Seams::MsgBox(recusa, Seams::Buttons::Ok, Seams::Icon::Information);
        return;
    }
    {
        PorCodigo g(m_porCodigo);
        Limpa_Controles(this);
    }
    Define_Foco(Txt_Nome->widget());
}

void Frm_Profissional::cmd_pesquisar_Click() {
    // Set for as long as the search window is up and cleared afterwards, also when no window could
    // be obtained, so a later search does not inherit this origin.
    Origem_Pesquisa = QStringLiteral("B");
    Frm_Pesquisar* p = Forms::get<Frm_Pesquisar>();
    if (p) p->Show_Modal();
    Origem_Pesquisa.clear();
}

// Drops whatever was typed without asking and writes nothing to the database.
void Frm_Profissional::CMD_Cancelar_Click() {
    {
        PorCodigo g(m_porCodigo);
        Limpa_Controles(this);
    }
    // Hidden directly, because txt_cod_Change runs only when the code's text really changes.
    cmd_exclui->setVisible(false);
    Define_Foco(Txt_Nome->widget());
}

void Frm_Profissional::cmd_Sair_Click() { Unload(); }
