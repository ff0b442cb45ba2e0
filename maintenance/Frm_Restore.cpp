/*
 * Lets the user pick a backup file and hands it to BackupCore::Restaura, showing progress
 * meanwhile. A drive change moves the folder list, a folder change moves the file list, and a
 * click on a file writes its full path to Label1[1]; that label is the only record of the choice
 * and is what the restore reads. While the work runs, m_ocupado and the disabled controls hold off
 * a second start, since events are still processed in between. After a success the open windows
 * are told to read their data again and this one closes.
 */
#include "maintenance/Frm_Restore.h"

#include "controls/FileSystemLists.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/TypeAhead.h"
#include "maintenance/BackupCore.h"
#include "maintenance/HuffmanCodec.h"
#include "platform/DataChanged.h"
#include "platform/DataEnvironment.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(Frm_Restore);

namespace {
// Kept outside the form so the result can still be read after the window has closed. Form_Load
// clears it, and only a restore that ended without a Falha sets it.
bool g_restaurou = false;
}

bool Frm_Restore::Restaurou() { return g_restaurou; }

Frm_Restore::Frm_Restore() {
    setWindowTitle(QStringLiteral("Restauração de base de dados ...."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    g->addWidget(image1, 0, 0, Qt::AlignTop);
    Label1[2] = Cria_Rotulo(this, "Label1_2", QStringLiteral("Selecione o local e clique no botão restaurar"));
    QFont bold = Label1[2]->font();
    bold.setBold(true);
    Label1[2]->setFont(bold);
    g->addWidget(Label1[2], 0, 1, 1, 2);

    Drive1 = new DriveList(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    g->addWidget(Drive1, 1, 1);
    Dir1 = new FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setMinimumSize(300, 220);
    g->addWidget(Dir1, 2, 1);
    File1 = new FileList(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setPattern(QStringLiteral("*.BK"));
    File1->setMinimumSize(240, 220);
    g->addWidget(File1, 1, 2, 2, 1);

    Label1[0] = Cria_Rotulo(this, "Label1_0", QStringLiteral("Selecione arquivo de backup"));
    g->addWidget(Label1[0], 3, 1, 1, 2);
    Label1[1] = Cria_Rotulo(this, "Label1_1", QString());
    Label1[1]->setFont(bold);
    Label1[1]->setAutoFillBackground(true);
    setBackColor(Label1[1], VbColors::White);
    Label1[1]->setFrameShape(QFrame::Box);
    Label1[1]->setMinimumHeight(Label1[1]->fontMetrics().height() + 6);
    // A file deep in folders must not widen the window past the screen and
    // push "&Restaurar" out of reach: the path wraps inside the box instead.
    Label1[1]->setWordWrap(true);
    // Wrapping alone cannot break a long name without spaces, so the label's own width hint is
    // ignored and it takes the width the grid gives it.
    Label1[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    g->addWidget(Label1[1], 4, 1, 1, 2);

    criaProgresso(g, 5, 3);

    auto* botoes = new QHBoxLayout;
    auto* image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    botoes->addWidget(image2);
    botoes->addStretch();
    CMD_RESTORE = Cria_Botao_Figura(this, QStringLiteral("CMD_RESTORE"), QStyle::SP_DialogApplyButton,
                                    QStringLiteral("Restaurar base de dados"));
    CMD_RESTORE->setText(QStringLiteral("&Restaurar"));
    BT_Sair = Cria_Botao_Figura(this, QStringLiteral("BT_Sair"), QStyle::SP_DialogCloseButton,
                                QStringLiteral("Sai da tela"));
    BT_Sair->setText(QStringLiteral("&Sair"));
    botoes->addWidget(CMD_RESTORE);
    botoes->addWidget(BT_Sair);
    g->addLayout(botoes, 7, 0, 1, 3);
    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, File1);
    setTabOrder(File1, CMD_RESTORE);
    setTabOrder(CMD_RESTORE, BT_Sair);

    connect(Drive1, &DriveList::Change, this, &Frm_Restore::Drive1_Change);
    connect(Dir1, &FolderList::Change, this, &Frm_Restore::Dir1_Change);
    connect(Dir1, &FolderList::Failed, this, &Frm_Restore::semAcesso);
    connect(File1, &FileList::Click, this, &Frm_Restore::File1_Click);
    connect(CMD_RESTORE, &QPushButton::clicked, this, &Frm_Restore::CMD_RESTORE_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &Frm_Restore::BT_Sair_Click);
}

void Frm_Restore::Form_Load() {
    g_restaurou = false;
    Drive1->Reset();
    Label1[1]->clear();
    preparaProgresso(&Frm_Restore::Huffman_Progress);
    // The codec's own signal leads to the same method as the stage callback given to Restaura, so
    // the text also changes when the codec starts writing.
    connect(Huffman, &HuffmanCodec::Writing, this, [this] { mostraEtapa(BackupCore::Etapa::Verificando); });
}

// Reached from a failed setPath and from the folder list's Failed signal. Reset can fail in turn
// and call this again from inside itself; m_voltando then ends the inner call after its message,
// so an unreadable first drive gives two messages and not an endless chain.
void Frm_Restore::semAcesso() {
    Seams::MsgBox(QStringLiteral("Pasta sem acesso ..."), Seams::Buttons::Ok, Seams::Icon::Information,
                  QStringLiteral("Drive sem acesso ..."));
    // Back to the first drive, unless going back is what failed.
    if (m_voltando) return;
    m_voltando = true;
    Drive1->Reset();
    m_voltando = false;
}

// The chosen path is dropped before the folder list moves, so a file from the previous drive
// cannot be restored by mistake, even if the new drive turns out to be unreadable.
void Frm_Restore::Drive1_Change() {
    Label1[1]->clear();
    if (!Dir1->setPath(Drive1->Drive())) semAcesso();
}

void Frm_Restore::Dir1_Change() {
    Label1[1]->clear();
    if (!File1->setPath(Dir1->Path())) semAcesso();
}

void Frm_Restore::File1_Click() {
    QString pasta = File1->Path();
    // A root path already ends in a slash: "D:/" and "A.BK" give "D:/A.BK", while "D:/Copias"
    // needs one added to give "D:/Copias/A.BK".
    if (!pasta.endsWith(u'/')) pasta += u'/';
    Label1[1]->setText(pasta + File1->FileName());
}

void Frm_Restore::BT_Sair_Click() {
    // CMD_RESTORE_Click still uses this window's members when Restaura returns, so the button must
    // not close it in the meantime.
    if (!m_ocupado) Unload();
}

void Frm_Restore::CMD_RESTORE_Click() {
    // Events run during the work, so a click can arrive in the middle of it. The first test covers
    // this window, the second any work BackupCore already has in progress.
    if (m_ocupado || BackupCore::Em_Andamento()) return;
    const QString arquivo = Label1[1]->text();
    if (arquivo.isEmpty()) {
        Seams::MsgBox(QStringLiteral("Selecione o arquivo de backup e clique no botão restaurar..."), Seams::Buttons::Ok,
                      Seams::Icon::Information, QStringLiteral("Selecione o caminho ..."));
        return;
    }
    // Set before processEvents below, which could otherwise deliver a second click while the flag
    // is still false.
    m_ocupado = true;
    const QList<QWidget*> controles{Drive1, Dir1, File1, CMD_RESTORE, BT_Sair};
    for (QWidget* w : controles) w->setEnabled(false);
    ProgressBar1->setVisible(true);
    Label3->setVisible(true);
    // Lets the disabled controls and the progress bar be painted before the long call begins.
    QApplication::processEvents();

    // Becomes true only when Restaura returns normally; a Falha jumps past the assignment, and the
    // code below tells the two endings apart by it.
    bool feito = false;
    try {
        // A backup made with another password asks for it once; the answer
        // lives only as long as this restore.
        BackupCore::Restaura(
            *Huffman, arquivo, Banco_Dados.get(), Caminho_Base, Senha_Base(),
            [this](BackupCore::Etapa etapa) { mostraEtapa(etapa); },
            [](const QString& motivo) {
                return Seams::AskPassword(motivo, QStringLiteral("Restauração de base de dados ...."));
            });
        feito = true;
    } catch (const BackupCore::Falha& f) {
        Seams::MsgBox(QString::number(f.numero()) + u'\n' + f.texto(), Seams::Buttons::Ok, Seams::Icon::Critical,
                      QStringLiteral("Restauração de base de dados ...."));
    }
    // Done for both endings. The controls are enabled again only after a failure, because after a
    // success the window closes.
    ProgressBar1->setValue(0);
    m_ocupado = false;
    if (!feito) {
        // The window stays for another choice; the database is as it was.
        for (QWidget* w : controles) w->setEnabled(true);
        Label3->setVisible(false);
        ProgressBar1->setVisible(false);
        return;
    }
    // Set even with no database open, since the restore itself succeeded; only the refresh below
    // depends on an open one.
    g_restaurou = true;
    if (Banco_Dados) {
        // What the windows keep from the old content is read again.
        DE::CloseAll();
        // The restore is already complete here, so an error while reading the lists is not
        // reported and does not stop the other windows from being refreshed.
        try {
            Carrega_Listas_Pacientes();
        } catch (const DbError&) {
        }
        // Every window that shows data reads the restored content.
        Dados_Alterados::Tudo();
    }
    Unload();
}

// After the decoding the window says what follows and keeps painting. While
// the open database is mid-copy no other event may run (a window's timer
// could read it), so only the window itself is painted then.
void Frm_Restore::mostraEtapa(BackupCore::Etapa etapa) {
    const bool copiando = etapa == BackupCore::Etapa::Copiando;
    // Every stage other than Copiando shows the verification text.
    const QString texto = copiando ? QStringLiteral("Gravando a base de dados restaurada ...")
                                   : QStringLiteral("Verificando a cópia de segurança ...");
    // The same stage can be reported more than once, and an unchanged text is not set again.
    if (Label3->text() != texto) Label3->setText(texto);
    // setText only schedules a paint, which would wait for the event loop; repaint draws at once
    // without running it.
    if (copiando) repaint();
    else QApplication::processEvents();
}

// Handed to preparaProgresso in Form_Load as the receiver of the decoding percentage; the shared
// mostraProgresso does the display with this window's texts.
void Frm_Restore::Huffman_Progress(qint16 Procent) {
    mostraProgresso(Procent, QStringLiteral("Descompactando base de dados"),
                    QStringLiteral("Restaurando base de dados ..."));
}
