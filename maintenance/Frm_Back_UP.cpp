/*
 * Lets the person choose a destination folder, runs one backup of the open database into it and
 * records the run in the history. The work happens inside the click on "Criar Backup": progress
 * comes back through Huffman_Progress while that click is still being handled, so other events can
 * reach the window in the middle of it. m_ocupado is the state the click handlers share, and each
 * returns at once while it is set. The window closes itself after a run, whether it went well or
 * not.
 */
#include "maintenance/Frm_Back_UP.h"
#include "maintenance/Frm_Historico1.h"

#include "controls/FileSystemLists.h"
#include "controls/Rotinas_Formulario.h"
#include "maintenance/BackupCore.h"
#include "maintenance/HuffmanCodec.h"
#include "platform/DefaultKey.h"
#include "maintenance/frm_sel_path.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Back_UP);

Frm_Back_UP::Frm_Back_UP() {
    setWindowTitle(QStringLiteral("BACKUP de base de dados ..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    g->addWidget(image2, 0, 0, 3, 1, Qt::AlignTop);

    Label1_1 = Cria_Rotulo(this, "Label1_1", QStringLiteral("Selecone local para armazenar o BACKUP"));
    QFont bold = Label1_1->font();
    bold.setBold(true);
    Label1_1->setFont(bold);
    g->addWidget(Label1_1, 0, 1, 1, 2);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMinimumWidth(380);
    g->addWidget(Text2, 1, 1);
    Command1 = Cria_Botao(this, "Command1", QStringLiteral("..."), QStringLiteral("Seleciona destino do backup"));
    g->addWidget(Command1, 1, 2);
    Label2 = Cria_Rotulo(this, "Label2", QStringLiteral("Selecione local e Click em Criar Backup."));
    setForeColor(Label2, VbColors::Red);
    g->addWidget(Label2, 2, 1, 1, 2);

    // Label3 and ProgressBar1, which the backup shows later, are inherited and not declared in
    // this class. Rows 3 and 4 of the grid are used by nothing else here; the buttons go into row
    // 5.
    criaProgresso(g, 3, 3);

    auto* botoes = new QHBoxLayout;
    but_gen_rpt = Cria_Botao_Figura(this, QStringLiteral("but_gen_rpt"), QStyle::SP_DialogSaveButton,
                                    QStringLiteral("Inicia a criação do backup"));
    but_gen_rpt->setText(QStringLiteral("Criar Backup"));
    PictureButton1 = Cria_Botao_Figura(this, QStringLiteral("PictureButton1"), QStyle::SP_FileDialogDetailedView,
                                       QStringLiteral("Visualiza histórico de criacoes de backup"));
    PictureButton1->setText(QStringLiteral("Histórico"));
    cmdExit = Cria_Botao_Figura(this, QStringLiteral("cmdExit"), QStyle::SP_DialogCloseButton,
                                QStringLiteral("Sai da tela"));
    cmdExit->setText(QStringLiteral("&Sair"));
    botoes->addStretch();
    for (QPushButton* b : {but_gen_rpt, PictureButton1, cmdExit}) botoes->addWidget(b);
    g->addLayout(botoes, 5, 0, 1, 3);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, but_gen_rpt);
    setTabOrder(but_gen_rpt, PictureButton1);
    setTabOrder(PictureButton1, cmdExit);

    connect(Command1, &QPushButton::clicked, this, &Frm_Back_UP::Command1_Click);
    connect(PictureButton1, &QPushButton::clicked, this, &Frm_Back_UP::PictureButton1_Click);
    connect(but_gen_rpt, &QPushButton::clicked, this, &Frm_Back_UP::but_gen_rpt_Click);
    connect(cmdExit, &QPushButton::clicked, this, &Frm_Back_UP::cmdExit_Click);
}

void Frm_Back_UP::Form_Load() {
    Text2->setText(Pasta_Inicial());
    preparaProgresso(&Frm_Back_UP::Huffman_Progress);
}

// A cancelled choice comes back without a value and leaves the typed folder as it is.
void Frm_Back_UP::Command1_Click() {
    if (m_ocupado) return;
    if (const std::optional<QString> pasta = frm_sel_path::Seleciona_Pasta()) Text2->setText(*pasta);
}

void Frm_Back_UP::PictureButton1_Click() {
    if (m_ocupado) return;
    if (Frm_Historico1* h = Forms::get<Frm_Historico1>()) h->Show_Modal();
}

void Frm_Back_UP::cmdExit_Click() {
    if (!m_ocupado) Unload();
}

// The order matters: first the checks that may return with the window still usable, then the busy
// flag, the backup, the history row and the closing. The success note is set on each run, empty or
// not, so one from an earlier run cannot linger in the codec.
void Frm_Back_UP::but_gen_rpt_Click() {
    // m_ocupado knows only of this window; Em_Andamento also covers a backup or restore started
    // elsewhere.
    if (m_ocupado || BackupCore::Em_Andamento()) return;
    // Outer blanks are typing slips: the file goes where the history says it
    // went, and a box of blanks alone names no folder (not the root).
    const QString pasta = Text2->text().trimmed();
    if (pasta.isEmpty()) {
        Seams::MsgBox(QStringLiteral("Selecione o local do Backup e clique no botao Criar Backup..."), Seams::Buttons::Ok,
                      Seams::Icon::Information, QStringLiteral("Selecionar local do Backup..."));
        return;
    }
    if (!Banco_Dados) return;  // nothing is open to back up

    // Must be set before processEvents below, which can deliver a click already waiting.
    m_ocupado = true;
    for (QWidget* w : std::initializer_list<QWidget*>{Text2, Command1, but_gen_rpt, PictureButton1, cmdExit})
        w->setEnabled(false);
    Label3->setVisible(true);
    ProgressBar1->setVisible(true);
    // A typed "D:/copias" gives "D:/copias/Vorlen_Backup.bk".
    const QString destino = BackupCore::Arquivo_Backup(pasta);
    Label3->setText(QStringLiteral("Iniciando backup..."));
    // Paints the label and the bar before the long call starts.
    QApplication::processEvents();

    // Stays false when Faz_Backup throws as well as when it returns false; in the second case the
    // codec has already told the person why.
    bool gravado = false;
    // A backup is keyed with the database key: under the built-in one, its
    // success message says that it protects nothing.
    Huffman->setSuccessNote(DefaultKey::inUse() ? DefaultKey::warning(QStringLiteral("Este backup foi feito"),
                                                                       Database::ShownPath(Banco_Dados->Path()))
                                                : QString());
    try {
        gravado = BackupCore::Faz_Backup(*Banco_Dados, *Huffman, destino);
    } catch (const BackupCore::Falha& f) {
        Seams::MsgBox(QString::number(f.numero()) + u'\n' + f.texto(), Seams::Buttons::Ok, Seams::Icon::Critical);
    }
    ProgressBar1->setValue(0);

    // Only a written backup file enters the history: the exit reminder
    // trusts its newest row.
    if (gravado) {
        // A failure here costs only the history row: the backup file is already written and stays.
        try {
            // The clock is read once for both columns, so a run at midnight cannot pair one day's
            // date with the other day's time.
            const QDateTime agora = Seams::Now();
            // In Qt's formats "MM" is the month and "mm" the minutes: 5 March 2024, 14:07:09 is
            // stored as "05/03/2024" and "14:07:09", the form the history's sorting relies on. The
            // folder is stored, not the full file name.
            Banco_Dados->QueryDefs(u"SP_Historico_INC")
                .SetParameter(u"pdata", agora.date().toString(QStringLiteral("dd/MM/yyyy")))
                .SetParameter(u"PHora", agora.time().toString(QStringLiteral("HH:mm:ss")))
                .SetParameter(u"Puser", Usuario_Login)
                .SetParameter(u"pcaminho", pasta)
                .Execute();
        } catch (const DbError& e) {
            Mostra_Erro(e);
        }
    }
    m_ocupado = false;
    Unload();
}

void Frm_Back_UP::Huffman_Progress(qint16 Procent) {
    mostraProgresso(Procent, QStringLiteral("compactando base de dados"), QStringLiteral("Salvando base de dados..."));
}
