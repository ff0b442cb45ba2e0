#include "shell/Frm_Base_Dados.h"

#include "platform/AppPaths.h"
#include "platform/Database.h"
#include "platform/Funcoes_Gerais.h"
#include "controls/Rotinas_Formulario.h"
#include "maintenance/Frm_Restore.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Base_Dados);

const QString Frm_Base_Dados::Aviso = QStringLiteral(
    "A base de dados deve ficar no disco deste computador: uma pasta compartilhada na rede é recusada. "
    "Para usar o sistema em vários computadores, a base fica num servidor: informe aqui o endereço "
    "postgresql://… que o servidor indicou (veja o README, \"One server, several workstations\").");

// A database that cannot be opened, at start-up or after a backup reopens it,
// leads here to choose another.
static const bool Frm_Base_Dados_escolhe_local = [] {
    Escolhe_Local_Base = [] {
        if (Frm_Base_Dados* f = Forms::get<Frm_Base_Dados>()) f->Show_Modal();
    };
    return true;
}();

namespace {
// A file-name pattern that matches the name in any letter case, as the
// program's own files are matched.
QString anyCase(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.isLetter()) out += u'[' + c.toUpper() + c.toLower() + u']';
        else out += c;
    }
    return out;
}

// Whether the program could open the chosen place at its next start: a file
// (or server database) that opens with this workstation's key and carries
// the program's schema. Nothing is changed in it. False, with why, if not.
bool abreComoBase(const QString& caminho, QString* porque) {
    try {
        if (!Database::IsServerAddress(caminho)) Database::RefuseUnusableFile(caminho);
        std::unique_ptr<Database> d = Database::OpenAsIs(caminho, Senha_Base());
        const bool nossa = d->SchemaVersion() > 0;
        d->Close();
        if (!nossa) *porque = QStringLiteral("O arquivo não é uma base de dados do Vorlen.");
        return nossa;
    } catch (const DbError& e) {
        // The cause, as the start-up names it: a missing file, a key that
        // does not match, a shared folder, a server out of reach.
        *porque = e.text();
        return false;
    }
}

QPushButton* pictureButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& text) {
    auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

Frm_Base_Dados::Frm_Base_Dados() {
    setWindowTitle(QStringLiteral("Base de dados"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* label1 = new QLabel(QStringLiteral("Caminho da base de dados"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    g->addWidget(label1, 0, 0, 1, 2);
    txtArquivo = new QLineEdit(this);
    txtArquivo->setObjectName(QStringLiteral("txtArquivo"));
    txtArquivo->setMinimumWidth(420);
    g->addWidget(txtArquivo, 1, 0);
    SSCommand3 = pictureButton(this, QStringLiteral("SSCommand3"), QStyle::SP_DirOpenIcon, QString());
    g->addWidget(SSCommand3, 1, 1);
    auto* label2 = new QLabel(QStringLiteral("Caminho Atual"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    g->addWidget(label2, 2, 0, 1, 2);
    lbl_cam = new QLabel(QStringLiteral("Sem Caminho"), this);
    lbl_cam->setObjectName(QStringLiteral("lbl_cam"));
    g->addWidget(lbl_cam, 3, 0, 1, 2);
    auto* label4 = new QLabel(QStringLiteral("Atenção"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    setForeColor(label4, VbColors::Red);
    g->addWidget(label4, 4, 0, 1, 2);
    // A database in a shared folder is refused (its locks are not safe
    // between machines): the warning says where it belongs instead.
    auto* aviso = new QLabel(Aviso, this);
    aviso->setObjectName(QStringLiteral("issues"));
    aviso->setWordWrap(true);
    setForeColor(aviso, 0x000080);
    g->addWidget(aviso, 5, 0, 1, 2);
    Bt_salvar = pictureButton(this, QStringLiteral("Bt_salvar"), QStyle::SP_DialogSaveButton, QStringLiteral("Salvar"));
    cmd_Sair = pictureButton(this, QStringLiteral("cmd_Sair"), QStyle::SP_DialogCloseButton, QStringLiteral("Sair"));
    g->addWidget(Bt_salvar, 6, 0, Qt::AlignRight);
    g->addWidget(cmd_Sair, 6, 1);
    setTabOrder(txtArquivo, SSCommand3);
    setTabOrder(SSCommand3, Bt_salvar);
    setTabOrder(Bt_salvar, cmd_Sair);

    connect(SSCommand3, &QPushButton::clicked, this, &Frm_Base_Dados::SSCommand3_Click);
    connect(Bt_salvar, &QPushButton::clicked, this, &Frm_Base_Dados::Bt_salvar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Base_Dados::cmd_Sair_Click);
}

void Frm_Base_Dados::Form_Load() {
    DialogTitle = QStringLiteral("Abre base de dados");
    Filter = QStringLiteral("BASE (Vorlen.mdb) (%1);;BACKUP (Vorlen_Backup.bk) (%2)")
                 .arg(anyCase(QStringLiteral("Vorlen.mdb")), anyCase(QStringLiteral("Vorlen_Backup.bk")));
    lbl_cam->setText(Database::ShownPath(Caminho_Base));
    adjustSize();
    Centraliza_Form(this);
}

void Frm_Base_Dados::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void Frm_Base_Dados::SSCommand3_Click() {
    QString pasta = QFileInfo(Caminho_Base).absolutePath();
    if (Caminho_Base.isEmpty() || !QFileInfo(pasta).isDir()) pasta = AppPaths::programFolder();
    const QString escolhido = Seams::ChooseOpenFile(DialogTitle, pasta, Filter);
    if (escolhido.isEmpty()) return;  // cancelled: the box keeps its text
    txtArquivo->setText(escolhido);
}

void Frm_Base_Dados::Bt_salvar_Click() {
    if (txtArquivo->text().trimmed().isEmpty()) {
        Seams::MsgBox(QStringLiteral(" Favor Selecionar caminho da base de dados"), Seams::Buttons::Ok,
                      Seams::Icon::Critical);
        Define_Foco(txtArquivo);
        return;
    }
    const QString arquivo = txtArquivo->text();
    if (arquivo.endsWith(QLatin1String(".bk"), Qt::CaseSensitive)) {
        if (Frm_Restore* restore = Forms::get<Frm_Restore>()) restore->Show_Modal();
        // Nothing was restored (left, or refused with its reason shown): no
        // "saved", and the window stays for another choice.
        if (!Frm_Restore::Restaurou()) return;
    } else {
        // The next start opens the path as rede.ini reads it back, without
        // its outer blanks: one it could not open would leave the program
        // without a database.
        QString porque;
        if (!abreComoBase(arquivo.trimmed(), &porque)) {
            QString texto = QStringLiteral("Não foi possível abrir \"%1\" como base de dados do Vorlen.")
                                .arg(Database::ShownPath(arquivo.trimmed()));
            if (!porque.isEmpty()) texto += QLatin1Char('\n') + porque;
            texto += QStringLiteral("\nEscolha o arquivo da base de dados ou um backup (.bk).");
            Seams::MsgBox(texto, Seams::Buttons::Ok, Seams::Icon::Critical);
            Define_Foco(txtArquivo);
            return;
        }
        const QString ini = AppPaths::programFile(QStringLiteral("rede.ini"));
        QString motivo;
        if (!Grava_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), arquivo, ini, &motivo)) {
            // Nothing was written: the old location stays and the window stays open.
            Seams::MsgBox(QStringLiteral("Não foi possível gravar o caminho em ") + ini +
                              QStringLiteral(". Verifique se a pasta do programa permite gravação.") +
                              (motivo.isEmpty() ? QString() : QLatin1Char('\n') + motivo),
                          Seams::Buttons::Ok, Seams::Icon::Critical);
            Define_Foco(txtArquivo);
            return;
        }
    }
    Seams::Beep();
    Seams::Beep();
    Seams::MsgBox(QStringLiteral("Arquivo salvo com Sucesso!"), Seams::Buttons::Ok, Seams::Icon::Exclamation);
    Seams::MsgBox(QStringLiteral("Este sistema sera fechado para realizar as novas alteracoes!"), Seams::Buttons::Ok,
                  Seams::Icon::Critical);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    Seams::EndProgram(0);
}

void Frm_Base_Dados::cmd_Sair_Click() { Unload(); }
