#include "maintenance/frm_sel_path.h"

#include "controls/FileSystemLists.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

REGISTER_FORM(frm_sel_path);

frm_sel_path::frm_sel_path() {
    setWindowTitle(QStringLiteral("Diretório ..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    Drive1 = new DriveList(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    QFont bold = Drive1->font();
    bold.setBold(true);
    Drive1->setFont(bold);
    g->addWidget(Drive1, 0, 0, 1, 2);
    Dir1 = new FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setMinimumSize(360, 220);
    g->addWidget(Dir1, 1, 0, 1, 2);
    Label1[0] = Cria_Rotulo(this, "Label1_0", QStringLiteral("Arquivos do local selecionado ..."));
    Label1[0]->setFont(bold);
    g->addWidget(Label1[0], 2, 0, 1, 2);
    Label1[1] = Cria_Rotulo(this, "Label1_1", QString());
    Label1[1]->setFont(bold);
    Label1[1]->setAutoFillBackground(true);
    setBackColor(Label1[1], VbColors::White);
    setForeColor(Label1[1], 0xFF0000);  // blue
    Label1[1]->setFrameShape(QFrame::Box);
    Label1[1]->setWordWrap(true);
    // A folder with a very long name must not widen the picker past the
    // screen and push "&Ok" out of reach: the box keeps the window's width.
    Label1[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    g->addWidget(Label1[1], 3, 0, 1, 2);
    PictureButton1 = Cria_Botao_Figura(this, QStringLiteral("PictureButton1"), QStyle::SP_DialogOkButton,
                                       QStringLiteral("Seleciona o local"));
    PictureButton1->setText(QStringLiteral("&Ok"));
    g->addWidget(PictureButton1, 4, 1, Qt::AlignRight);
    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, PictureButton1);

    connect(Drive1, &DriveList::Change, this, &frm_sel_path::Drive1_Change);
    connect(Dir1, &FolderList::Change, this, &frm_sel_path::Dir1_Change);
    connect(Dir1, &FolderList::Failed, this, &frm_sel_path::Dir1_Failed);
    connect(PictureButton1, &QPushButton::clicked, this, &frm_sel_path::PictureButton1_Click);
}

void frm_sel_path::Form_Load() {
    Centraliza_Form(this);
    Drive1->Reset();
    Label1[1]->setText(Dir1->Path());
}

void frm_sel_path::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void frm_sel_path::Drive1_Change() {
    if (Dir1->setPath(Drive1->Drive())) return;
    semAcesso();
    // Back to the first drive, unless that is the one that failed.
    if (Drive1->currentIndex() != 0) Drive1->Reset();
}

void frm_sel_path::semAcesso() {
    Seams::MsgBox(QStringLiteral("Drive Can not be Accessed ..."), Seams::Buttons::Ok, Seams::Icon::Information,
                  QStringLiteral("Drive not Accessed ..."));
}

void frm_sel_path::Dir1_Failed() {
    // A folder removed (or closed to this user) since the list was filled:
    // say so, and list the first drive afresh rather than keep showing it.
    semAcesso();
    Drive1->Reset();
}

void frm_sel_path::Dir1_Change() { Label1[1]->setText(Dir1->Path()); }

void frm_sel_path::PictureButton1_Click() {
    // Handing over never keeps the picker open, whatever the opener does.
    if (m_entrega) {
        try {
            m_entrega(Label1[1]->text());
        } catch (...) {
        }
    }
    Unload();
}

std::optional<QString> frm_sel_path::Seleciona_Pasta() {
    // Every opening starts afresh at the home folder.
    if (VForm* old = Forms::ifLoaded<frm_sel_path>()) Forms::unload(old);
    QPointer<frm_sel_path> picker = Forms::get<frm_sel_path>();
    if (!picker) return std::nullopt;
    std::optional<QString> escolhida;
    picker->m_entrega = [&escolhida](const QString& pasta) { escolhida = pasta; };
    picker->Show_Modal();
    // Left open by a test that did not close it: it hands nothing more.
    if (picker) picker->m_entrega = nullptr;
    return escolhida;
}
