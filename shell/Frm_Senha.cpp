/*
 * Asks for user and password at start-up and ends the program unless they are accepted. Form_Load
 * fills the list of names for completion and empties the boxes. Both the login and the password
 * change go through Confere_Usuario, which hands the user's row back to its caller. A good login
 * copies that row into the shared Usuario_ variables, sets m_autenticado and unloads the window;
 * Form_Unload ends the program when that flag is not set.
 */
#include "shell/Frm_Senha.h"
#include "shell/Frm_Troca_Senha.h"

#include "controls/Rotinas_Formulario.h"
#include "platform/PasswordHash.h"
#include "platform/Seams.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Senha);

namespace {
// The desktop style draws a dot or a bullet for a hidden character; the
// staff know their password boxes by the asterisks.
class EstiloAsterisco : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The hint is returned as the character's code; all other hints go on to the normal style.
        if (hint == SH_LineEdit_PasswordCharacter) return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

void Caixa_Senha(QLineEdit* box) {
    // The style belongs to the box's window, which outlives the box.
    auto* estilo = new EstiloAsterisco;
    // The box must already have its parent here, since window() of a box without one is the box
    // itself. setStyle() does not take ownership, so this parent is what frees the style.
    estilo->setParent(box->window());
    box->setStyle(estilo);
    box->setEchoMode(QLineEdit::Password);
}

// Builds the dialog; the names, the date line and the empty boxes come from Form_Load.
Frm_Senha::Frm_Senha() {
    setWindowTitle(QString());
    KeyPreview = true;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Usuário"), this), 1, 0);
    txtUser = new QLineEdit(this);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtUser->setMaxLength(Tamanho_Usuario);
    grid->addWidget(txtUser, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha"), this), 2, 0);
    txtSenha = new QLineEdit(this);
    txtSenha->setObjectName(QStringLiteral("txtSenha"));
    txtSenha->setMaxLength(Tamanho_Senha);
    Caixa_Senha(txtSenha);
    grid->addWidget(txtSenha, 2, 1);

    auto* botoes = new QHBoxLayout;
    BtnOK = Cria_Botao_Figura(this, QStringLiteral("BtnOK"), QStyle::SP_DialogOkButton, QStringLiteral("Valida senha"));
    BtnCancelar = Cria_Botao_Figura(this, QStringLiteral("BtnCancelar"), QStyle::SP_DialogCancelButton,
                                QStringLiteral("Sair do sistema"));
    btnNSenha = Cria_Botao_Figura(this, QStringLiteral("btnNSenha"), QStyle::SP_BrowserReload,
                              QStringLiteral("Altera senha"));
    botoes->addWidget(BtnOK);
    botoes->addWidget(btnNSenha);
    botoes->addWidget(BtnCancelar);
    grid->addLayout(botoes, 3, 0, 1, 2);
    setTabOrder(txtUser, txtSenha);
    setTabOrder(txtSenha, BtnOK);
    setTabOrder(BtnOK, BtnCancelar);
    // By Tab the password change comes last, although on screen it stands between the other two
    // buttons.
    setTabOrder(BtnCancelar, btnNSenha);

    connect(BtnOK, &QPushButton::clicked, this, &Frm_Senha::BtnOK_Click);
    connect(btnNSenha, &QPushButton::clicked, this, &Frm_Senha::btnNSenha_Click);
    connect(BtnCancelar, &QPushButton::clicked, this, &Frm_Senha::BtnCancelar_Click);

    // The login name completes from the list, on the user's edits only.
    connect(txtUser, &QLineEdit::textEdited, this,
            [this] { TypeAhead::Completa(completionBoxOf(txtUser), List4, true); });
    // The filter serves two ends: the typed keys of txtUser for the completion, and the focus
    // highlight of both boxes.
    for (QLineEdit* e : {txtUser, txtSenha}) e->installEventFilter(this);
}

bool Frm_Senha::eventFilter(QObject* o, QEvent* e) {
    if (o == txtUser && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The filter sees the key before the box does, so TypeAhead knows it by the time
        // textEdited asks for a completion. Backspace is passed as 8, a key without text such as
        // Shift as 0, and "a" as 97.
        TypeAhead::KeyPress(k->key() == Qt::Key_Backspace ? 8 : (k->text().isEmpty() ? 0 : k->text()[0].unicode()));
    }
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        Destaca_Campo(static_cast<QWidget*>(o), e->type() == QEvent::FocusIn);
    // Nothing is swallowed here; the base class decides whether the event goes on to the box.
    return VForm::eventFilter(o, e);
}

void Frm_Senha::Form_Load() {
    List4.Clear();
    // A list that cannot be read costs only the completion: after the message the load goes on and
    // a name can still be typed in full.
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT Usuario FROM Passwords ORDER BY Usuario");
        if (rs.RecordCount() > 0) {
            // The empty first entry is added only when there are users; with none, the list stays
            // empty.
            List4.AddItem(QString());
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                if (!rs.IsNull(u"Usuario")) List4.AddItem(rs.Text(u"Usuario"));
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    // Read once, so date and time belong to the same moment even around midnight. The label is not
    // updated afterwards.
    const QDateTime agora = Seams::Now();
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    Label1->setText(br.toString(agora.date(), QStringLiteral("dddd, dd MMMM yyyy")) + QStringLiteral("  -  ") +
                    agora.time().toString(QStringLiteral("HH:mm:ss")));
    txtUser->clear();
    txtSenha->clear();
    txtUser->setEnabled(true);
    txtSenha->setEnabled(true);
    btnNSenha->setEnabled(true);
    adjustSize();
    // Centred after adjustSize(), as the position depends on the final size.
    Centraliza_Form(this);
}

void Frm_Senha::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    // Only a successful login lets the program go on.
    if (!m_autenticado) Seams::EndProgram(0);
}

// A key handled here goes back to the caller as 0; all others are left unchanged.
void Frm_Senha::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    switch (KeyCode) {
    case vbKey::Return:
        KeyCode = 0;
        SendTab();
        // With only the name typed, Return just moves on; with both boxes filled it also logs in.
        // Trimming serves this test alone, the check uses the text as typed. F5 goes straight to
        // the check without it.
        if (!txtUser->text().trimmed().isEmpty() && !txtSenha->text().trimmed().isEmpty()) BtnOK_Click();
        break;
    case vbKey::F5:
        KeyCode = 0;
        BtnOK_Click();
        break;
    case vbKey::F3:
        KeyCode = 0;
        BtnCancelar_Click();
        break;
    case vbKey::Escape:
        KeyCode = 0;
        Seams::EndProgram(0);
        break;
    default:
        break;
    }
}

void Frm_Senha::BtnCancelar_Click() { Seams::EndProgram(0); }

// Finds the typed user and checks the typed password against its hash, as
// typed. A refusal shows its message and puts the focus on the field to
// correct; the login also empties the wrong password.
bool Frm_Senha::Confere_Usuario(Recordset& rs, bool limpaSenhaErrada) {
    // The row is opened in the caller's recordset, so after a true result the caller can read the
    // level or the code without a second query. A DbError is left to the caller.
    rs = Banco_Dados->QueryDefs(u"SP_SENHA").SetParameter(u"Pusuario", txtUser->text()).OpenRecordset();
    if (rs.RecordCount() == 0) {
        Seams::MsgBox(QStringLiteral("Usuário Inválido! Tente Novamente ... "), Seams::Buttons::Ok,
                      Seams::Icon::Critical, QStringLiteral("Login..."));
        Define_Foco(txtUser);
        return false;
    }
    // A user without a stored hash is refused like a wrong password; the null test stands first so
    // that verify() is not reached then.
    if (rs.IsNull(u"Senha") || !PasswordHash::verify(txtSenha->text(), rs.Text(u"Senha"))) {
        Seams::MsgBox(QStringLiteral("Senha Inválida! Tente Novamente ..."), Seams::Buttons::Ok,
                      Seams::Icon::Critical, QStringLiteral("Password..."));
        if (limpaSenhaErrada) txtSenha->clear();
        Define_Foco(txtSenha);
        return false;
    }
    return true;
}

void Frm_Senha::BtnOK_Click() {
    try {
        Recordset rs;
        if (!Confere_Usuario(rs, true)) return;
        Usuario_Login = txtUser->text();
        // A row without a level gets the least rights.
        Usuario_Nivel = rs.IsNull(u"Nivel") ? QStringLiteral("Usuario") : rs.Text(u"Nivel");
        Usuario_Nome = rs.Text(u"Nome_Usuario");
        Usuario_Codigo = rs.Text(u"Cod_user");
        // Must be set before Unload(), because Form_Unload reads it and would otherwise end the
        // program after a good login.
        m_autenticado = true;
        txtSenha->clear();
        Unload();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// Changes the password only after the current one is confirmed. It does not log in: m_autenticado
// is not touched, so the user still has to confirm with OK.
void Frm_Senha::btnNSenha_Click() {
    try {
        Recordset rs;
        if (!Confere_Usuario(rs, false)) return;
        // Keeps the code of the user just checked while the change window is shown; it goes back
        // to 0 afterwards, so no earlier check is left standing.
        m_codigoVerificado = rs.Field(u"Cod_user").toLongLong();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        // Without a completed check the change window is not opened.
        return;
    }
    if (Frm_Troca_Senha* troca = Forms::get<Frm_Troca_Senha>()) troca->Show_Modal();
    m_codigoVerificado = 0;
}
