/*
 * Lets a user who has just been verified type a new password twice and stores its hash. Form_Load
 * copies the user name and row key out of the login window, which must therefore still be loaded
 * with its verified key set. BtnOK_Click checks the two boxes, runs the stored procedure for that
 * key, closes this window and hands the focus back to the login window. A key of 0 stores nothing
 * and ends in the invalid-user message.
 */
#include "shell/Frm_Troca_Senha.h"

#include "shell/Frm_Senha.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/PasswordHash.h"
#include "platform/Seams.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Troca_Senha);

Frm_Troca_Senha::Frm_Troca_Senha() {
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    lblUser = new QLabel(this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    grid->addWidget(lblUser, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Nova Senha"), this), 1, 0);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Confirme a Senha"), this), 2, 0);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    grid->addWidget(Text2, 2, 1);
    // Both boxes take the login box's limit of 10 characters, so a password accepted here can also
    // be typed in full at login.
    for (QLineEdit* e : {Text1, Text2}) {
        e->setMaxLength(Frm_Senha::Tamanho_Senha);
        Caixa_Senha(e);
    }
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BtnOK->setToolTip(QStringLiteral("Confirma alteração"));
    BT_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    BT_Sair->setObjectName(QStringLiteral("BT_Sair"));
    for (QPushButton* b : {BtnOK, BT_Sair}) b->setAutoDefault(false);
    grid->addWidget(BtnOK, 3, 0);
    grid->addWidget(BT_Sair, 3, 1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, BtnOK);
    setTabOrder(BtnOK, BT_Sair);
    connect(BtnOK, &QPushButton::clicked, this, &Frm_Troca_Senha::BtnOK_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &Frm_Troca_Senha::BT_Sair_Click);
    Text1->installEventFilter(this);
}

// Colours Text1 as the focus enters and leaves it. The event still goes on to the base class, so
// the box handles its own focus change as usual.
bool Frm_Troca_Senha::eventFilter(QObject* o, QEvent* e) {
    if (o == Text1 && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        Destaca_Campo(Text1, e->type() == QEvent::FocusIn);
    return VForm::eventFilter(o, e);
}

void Frm_Troca_Senha::Form_Load() {
    adjustSize();
    Centraliza_Form(this);
    // Without a loaded login window the label stays blank and m_codigo stays 0, which BtnOK_Click
    // treats as no user to update.
    if (Frm_Senha* s = Forms::ifLoaded<Frm_Senha>()) {
        lblUser->setText(s->txtUser->text());
        m_codigo = s->Codigo_Verificado();
    }
}

void Frm_Troca_Senha::BtnOK_Click() {
    // Both boxes left empty would match, and the user would from then on log
    // in with no password at all: the old one stays until a new one is typed.
    if (Text1->text().trimmed().isEmpty()) {
        Seams::MsgBox(QStringLiteral("Digite a nova senha."), Seams::Buttons::Ok, Seams::Icon::Exclamation,
                      QStringLiteral("Troca de Senha..."));
        Define_Foco(Text1);
        return;
    }
    // The comparison is exact: case and outer spaces count, so "abc" and "abc " do not match. The
    // blank test above trims only for its own check; the text is hashed as typed.
    if (Text1->text() != Text2->text()) {
        Seams::MsgBox(QStringLiteral("Senha não Confere! Re-entre novamente..."), Seams::Buttons::Ok,
                      Seams::Icon::Critical, QStringLiteral("Troca de Senha..."));
        Define_Foco(Text1);
        return;
    }
    // Starts at 0 so that a skipped update (no verified key) and an update that touches no row
    // take the same path below.
    int alterados = 0;
    try {
        if (m_codigo > 0)
            alterados = Banco_Dados->QueryDefs(u"SP_TROCA_SENHA")
                            .SetParameter(u"pcod", m_codigo)
                            .SetParameter(u"pSenha", PasswordHash::hash(Text1->text()))
                            .Execute();
    } catch (const DbError& e) {
        // The window stays open after a database error, with both boxes still filled, so the user
        // can try again.
        Mostra_Erro(e);
        return;
    }
    // The login window is looked up before Unload, and after it only the locals s and alterados
    // are used. Keep it that way: members of this window should not be touched once it has been
    // unloaded.
    Frm_Senha* s = Forms::ifLoaded<Frm_Senha>();
    Unload();
    if (alterados == 0) {
        // The user was removed meanwhile: nothing was stored.
        Seams::MsgBox(QStringLiteral("Usuário Inválido! Tente Novamente ... "), Seams::Buttons::Ok,
                      Seams::Icon::Critical, QStringLiteral("Login..."));
        if (s) Define_Foco(s->txtUser);
        return;
    }
    if (s) {
        // The box still holds the old password, which no longer matches the stored hash; it is
        // emptied and focused for the new one.
        s->txtSenha->clear();
        Define_Foco(s->txtSenha);
    }
}

void Frm_Troca_Senha::BT_Sair_Click() { Unload(); }
