/*
 * Shows a heading and three fixed hints on a white panel, with a check box that decides whether
 * they appear again. The constructor builds the labels from a table of names and texts. Form_Load
 * reads the stored choice into the check box, and Form_Unload writes it back. OK, Return and
 * Escape all go through Unload, so the choice is saved whichever of them closes the window.
 */
#include "shell/Frm_dicas.h"

#include "controls/Rotinas_Formulario.h"
#include "platform/VbColor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

REGISTER_FORM(Frm_dicas);

Frm_dicas::Frm_dicas() {
    setWindowTitle(QStringLiteral("Dicas do sitemas"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* root = new QVBoxLayout(this);
    auto* painel = new QWidget(this);
    painel->setObjectName(QStringLiteral("Painel"));
    painel->setAutoFillBackground(true);
    setBackColor(painel, VbColors::White);
    auto* l = new QVBoxLayout(painel);
    // Each pair is an object name and its text. The order is the order on screen, and the first
    // entry becomes the bold heading, so a new hint belongs after it.
    const char* textos[][2] = {
        {"Label1", "Dica de utilização do sistema"},
        {"lblTipText", "Para passar de um campo para outro, basta teclar em <enter> ou <Tab>, ou apontar o mouse "
                       "para o campo desejado e clicar."},
        {"Label2", "Para voltar ao campo anterior, aperte <Shift> + <Tab>, ou aponte o mouse para o campo desejado "
                   "e clique."},
        {"Label3", "Campos que apresentarem caixas de seleção devem ser preenchidos com o auxílio do mouse (clicar "
                   "sobre a opção desejada), ou digitando-se a primeira letra da opção desejada."},
    };
    QLabel* titulo = nullptr;
    for (const auto& t : textos) {
        auto* lb = new QLabel(QString::fromUtf8(t[1]), painel);
        lb->setObjectName(QString::fromUtf8(t[0]));
        lb->setTextFormat(Qt::PlainText);  // the hints show "<enter>" as typed
        lb->setWordWrap(true);
        l->addWidget(lb);
        if (!titulo) titulo = lb;  // Label1, the heading
    }
    QFont f = titulo->font();
    f.setBold(true);
    titulo->setFont(f);
    root->addWidget(painel);
    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Não mostre novamente ao iniciar"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    root->addWidget(chkLoadTipsAtStartup);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Sai da tela"));
    cmdOK->setDefault(true);
    root->addWidget(cmdOK, 0, Qt::AlignRight);
    connect(cmdOK, &QPushButton::clicked, this, [this] { Unload(); });
    // The width is fixed because the labels wrap: their height follows from the width, and
    // adjustSize in Form_Load can then find the height the text needs.
    setFixedWidth(460);
}

void Frm_dicas::Form_Load() {
    adjustSize();
    Centraliza_Form(this);
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM tab_dicas");
        // The flag is the reverse of the tick: proxima = 0 ticks "do not show again", and any
        // other number clears it. With no row in the table the box keeps its initial unticked
        // state.
        if (rs.RecordCount() > 0) chkLoadTipsAtStartup->setChecked(rs.Field(u"proxima").toInt() == 0);
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_dicas::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    // OK is the default and the cancel button.
    if (KeyCode == vbKey::Return || KeyCode == vbKey::Escape) {
        // KeyCode is passed by reference, so setting it to 0 tells the caller that the key has
        // been dealt with before the window goes.
        KeyCode = 0;
        Unload();
    }
}

// Saves on each unload, even if the tick was not changed: 0 when ticked and 1 when not, the same
// sense in which Form_Load reads proxima. A database error is shown, but Cancel is left alone, so
// a failed save does not keep the window open.
void Frm_dicas::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    try {
        Banco_Dados->QueryDefs(u"SP_ATUALIZA_DICA")
            .SetParameter(u"pcod", chkLoadTipsAtStartup->isChecked() ? 0 : 1)
            .Execute();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}
