#include "shell/Frm_Inicial.h"
#include "shell/Frm_Senha.h"
#include "shell/Frm_dicas.h"

#include "shell/Frm_Principal.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Inicial);

Frm_Inicial::Frm_Inicial() {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QString());
    setAutoFillBackground(true);
    setBackColor(this, 0x800000);  // dark blue behind the yellow status text

    auto* l = new QVBoxLayout(this);
    auto* titulo = new QLabel(Seams::ProgramTitle, this);
    titulo->setObjectName(QStringLiteral("Image1"));
    QFont ft = titulo->font();
    ft.setPointSize(36);
    ft.setBold(true);
    titulo->setFont(ft);
    titulo->setAlignment(Qt::AlignCenter);
    setForeColor(titulo, VbColors::White);
    l->addWidget(titulo);
    auto* sub = new QLabel(QStringLiteral("Agenda e cadastro da clínica"), this);
    sub->setObjectName(QStringLiteral("Image2"));
    sub->setAlignment(Qt::AlignCenter);
    setForeColor(sub, VbColors::White);
    l->addWidget(sub);

    lblStatus = new QLabel(QStringLiteral("Aguarde Iniciando o Sistema ..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QFont fs = lblStatus->font();
    fs.setBold(true);
    lblStatus->setFont(fs);
    setForeColor(lblStatus, VbColors::Yellow);
    l->addWidget(lblStatus);
    setFixedSize(480, 260);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &Frm_Inicial::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(2000);
    connect(Timer2, &QTimer::timeout, this, &Frm_Inicial::Timer2_Timer);
}

void Frm_Inicial::Form_Load() {
    Centraliza_Form(this);
    Timer1->start();
}

void Frm_Inicial::Form_Unload(int& Cancel) {
    // Closed by the window manager before its steps have run, the splash
    // would leave the program open without the login: it stays until then.
    if (!m_concluido) Cancel = 1;
}

void Frm_Inicial::Timer1_Timer() {
    // The login runs in a nested loop inside this tick: the timer must not
    // start a second login meanwhile.
    Timer1->stop();
    // A setting that cannot be read asks for the login all the same.
    bool loginEmUso = true;
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM tab_config");
        loginEmUso = rs.RecordCount() > 0 && rs.Field(u"login").toInt() == 0;
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    if (loginEmUso) {
        try {
            Frm_Senha* senha = Forms::get<Frm_Senha>();
            lblStatus->setText(QStringLiteral("Requisitando Autorização ..."));
            if (senha) senha->Show_Modal();
            lblStatus->setText(QStringLiteral("Autenticando Usuário e Senha..."));
        } catch (const DbError& e) {
            // A login that could not run is not a login: the start ends.
            Mostra_Erro(e);
            Seams::EndProgram(1);
            return;
        }
    }
    Timer2->start();
}

void Frm_Inicial::Timer2_Timer() {
    if (Frm_Principal* p = Forms::ifLoaded<Frm_Principal>()) {
        p->setPanelText(2, QStringLiteral("Usuário : ") + Usuario_Nome + QStringLiteral("  "));
        p->setPanelText(3, QStringLiteral("Nível : ") + Usuario_Nivel);
    }
    Timer2->stop();
    m_concluido = true;
    Unload();
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM tab_dicas");
        if (rs.RecordCount() > 0 && rs.Field(u"proxima").toInt() != 0)
            if (Frm_dicas* dicas = Forms::get<Frm_dicas>()) dicas->Show_Modal();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
