/*
 * Builds a small fixed-size dialog in code: an icon, a heading, three lines read from the
 * settings, the build text and two buttons. The constructor lays everything out and connects the
 * buttons; Form_Load then fills the version label, which has to happen before the window is sized
 * and centred. OK and Escape both end in Unload, while the other button runs StartSysInfo, which
 * launches an external program named in the settings and leaves the dialog open.
 */
#include "shell/Frm_Sobre.h"

#include "shell/Frm_Principal.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Seams.h"

#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Sobre);

Frm_Sobre::Frm_Sobre() {
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    g->addWidget(image, 0, 0, 5, 1, Qt::AlignTop);
    auto* label1 = new QLabel(QStringLiteral("Informações do desenvolvedor"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont f = label1->font();
    f.setBold(true);
    label1->setFont(f);
    g->addWidget(label1, 0, 1, 1, 2);
    // The maker's details are settings, so each installation shows its own.
    const QString detalhes[3] = {
        Le_Configuracao(QStringLiteral("Sobre"), QStringLiteral("Empresa"), QStringLiteral("Vorlen Sistemas")),
        Le_Configuracao(QStringLiteral("Sobre"), QStringLiteral("Email"), QStringLiteral("suporte@example.com")),
        Le_Configuracao(QStringLiteral("Sobre"), QStringLiteral("Analista"), QStringLiteral("Analista responsável")),
    };
    // Index i fills grid row i + 1 under the name Label(i + 2): i = 0 gives Label2 in row 1 and i
    // = 2 gives Label4 in row 3. Row 4 stays free for lblVersion, so a fourth detail would need
    // the rows below moved.
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(detalhes[i], this);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        g->addWidget(l, i + 1, 1, 1, 2);
    }
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    g->addWidget(lblVersion, 4, 1, 1, 2);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Sai da tela"));
    cmdSysInfo = new QPushButton(QStringLiteral("&Sistema..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setToolTip(QStringLiteral("Informação do sistema operacional"));
    for (QPushButton* b : {cmdOK, cmdSysInfo}) b->setAutoDefault(false);
    g->addWidget(cmdOK, 5, 2);
    g->addWidget(cmdSysInfo, 6, 2);
    connect(cmdOK, &QPushButton::clicked, this, [this] { Unload(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, &Frm_Sobre::StartSysInfo);
}

void Frm_Sobre::Form_Load() {
    lblVersion->setText(QStringLiteral("Compilação ") + Versao_Programa());
    // The size is taken after the version text is set, because the label's width depends on it,
    // and before centring, which works from the final size.
    adjustSize();
    Centraliza_Form(this);
}

void Frm_Sobre::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == vbKey::Escape) {
        KeyCode = 0;
        Unload();
    }
}

void Frm_Sobre::StartSysInfo() {
    const QString comando =
        Le_Configuracao(QStringLiteral("Utilitarios"), QStringLiteral("Info_Sistema"), QStringLiteral("hardinfo"));
    // splitCommand cuts at spaces but keeps double-quoted parts whole, so a setting of "tool -a"
    // gives the program "tool" and one argument, "-a". A blank setting gives an empty list, on
    // which takeFirst must not be called.
    QStringList partes = QProcess::splitCommand(comando);
    const QString programa = partes.isEmpty() ? QString() : partes.takeFirst();
    // An empty program name short-circuits the test, so nothing is started and the user sees the
    // same message as after a failed start.
    if (programa.isEmpty() || !Seams::StartProgram(programa, partes))
        Seams::MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), Seams::Buttons::Ok,
                      Seams::Icon::None);
}
