/*
 * Lets the user pick a label size and hands it to the designer window. The two scroll bars hold
 * the size in hundredths of a centimetre and are its single source: a preset only moves them, the
 * size text follows their signals, and Command2_Click reads them. Form_Load fills the presets
 * first and sets the designer's present size last, so that opening the dialog does not replace
 * that size with a preset's.
 */
#include "reports/Frm_Etiqueta.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/VbColor.h"
#include "reports/Frm_Etiqueta_CFG.h"
#include "reports/LabelLayout.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

REGISTER_FORM(Frm_Etiqueta);

namespace {

// The range is set before the value, since a scroll bar clamps its value to the range it has at
// that moment; 600 would be cut to the default maximum of 99.
QScrollBar* barra(QWidget* pai, const char* nome, int minimo, int maximo, int valor, QRect r) {
    auto* b = new QScrollBar(Qt::Horizontal, pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setRange(minimo, maximo);
    b->setSingleStep(1);
    b->setPageStep(1);
    b->setValue(valor);
    b->setGeometry(r);
    return b;
}

}  // namespace

Frm_Etiqueta::Frm_Etiqueta() {
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Configurações da etiqueta"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(3510), twipsToPixels(4320));

    label = new QFrame(this);
    label->setObjectName(QStringLiteral("label"));
    label->setAutoFillBackground(true);
    label->setGeometry(8, 8, 218, 36);
    setBackColor(label, 0xC0FFFF);

    Frame1 = new QGroupBox(QStringLiteral("Tamanho da etiqueta"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 50, 218, 186);
    Label1 = Cria_Rotulo(Frame1, "Label1", QStringLiteral("Largura:"));
    Label1->setGeometry(10, 22, 56, 18);
    // Widths run from 1 to 30 cm and heights from 1 to 50 cm. The starting 600 and 400 agree with
    // the "6 x 4 cm" written in Label3, because no signal is connected yet to fill it.
    HScroll1 = barra(Frame1, "HScroll1", 100, 3000, 600, QRect(70, 22, 138, 18));
    Label2 = Cria_Rotulo(Frame1, "Label2", QStringLiteral("Altura:"));
    Label2->setGeometry(10, 48, 56, 18);
    HScroll2 = barra(Frame1, "HScroll2", 100, 5000, 400, QRect(70, 48, 138, 18));
    Label4 = Cria_Rotulo(Frame1, "Label4", QStringLiteral("Modelos"));
    Label4->setGeometry(10, 72, 198, 20);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(false);
    // Full width: the longest preset names read whole.
    Combo1->setGeometry(10, 94, 198, 24);
    Label3 = Cria_Rotulo(Frame1, "Label3", QStringLiteral("6 x 4 cm"));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setGeometry(10, 124, 198, 20);
    QFont grande = Label3->font();
    grande.setBold(true);
    Label3->setFont(grande);
    Command2 = Cria_Botao(Frame1, "Command2", QStringLiteral("Aplicar"));
    Command2->setGeometry(69, 150, 80, 28);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 262, 234, 26);
    Image1->setAutoFillBackground(true);
    setBackColor(Image1, 0xC0C0C0);
    cmdfim = Cria_Botao_Figura(this, QStringLiteral("cmdfim"), QStyle::SP_DialogCloseButton, QStringLiteral("Sair"));
    cmdfim->setGeometry(190, 237, 36, 24);

    connect(HScroll1, &QScrollBar::valueChanged, this, &Frm_Etiqueta::Mostra_Tamanho);
    connect(HScroll2, &QScrollBar::valueChanged, this, &Frm_Etiqueta::Mostra_Tamanho);
    // `activated` also fires when the user picks the entry already shown, which brings a preset
    // back after the bars were moved. The index signal covers changes made by code; when both
    // fire, the second run sets the same values again.
    connect(Combo1, &QComboBox::activated, this, &Frm_Etiqueta::Combo1_Click);
    connect(Combo1, &QComboBox::currentIndexChanged, this, &Frm_Etiqueta::Combo1_Click);
    connect(Command2, &QPushButton::clicked, this, &Frm_Etiqueta::Command2_Click);
    connect(cmdfim, &QPushButton::clicked, this, &Frm_Etiqueta::cmdfim_Click);

    setTabOrder(HScroll1, HScroll2);
    setTabOrder(HScroll2, Combo1);
    setTabOrder(Combo1, Command2);
    setTabOrder(Command2, cmdfim);
}

void Frm_Etiqueta::Form_Load() {
    Centraliza_Form(this);
    // Adding the first item to an empty list already selects it, which runs Combo1_Click and moves
    // the bars. The setValue calls at the end must therefore stay after this.
    for (const Labels::Preset& p : Labels::Presets()) Combo1->addItem(p.name);
    Combo1->setCurrentIndex(0);
    double w = Labels::DefaultWidth, h = Labels::DefaultHeight;
    if (const Frm_Etiqueta_CFG* d = Forms::ifLoaded<Frm_Etiqueta_CFG>()) {
        w = d->LabelWidth();
        h = d->LabelHeight();
    }
    // Rounded before the cast, which would otherwise cut a product such as 409.9999 to 409. A size
    // outside a bar's range is clamped to its nearest end.
    HScroll1->setValue(static_cast<int>(Arredonda_Par(w * 100.0)));
    HScroll2->setValue(static_cast<int>(Arredonda_Par(h * 100.0)));
}

void Frm_Etiqueta::Mostra_Tamanho() { Label3->setText(Labels::SizeText(HScroll1->value(), HScroll2->value())); }

void Frm_Etiqueta::Combo1_Click() {
    const Labels::Preset* p = Labels::FindPreset(Combo1->currentText());
    // A name without a preset leaves the bars as they are.
    if (!p) return;
    HScroll1->setValue(p->width);
    HScroll2->setValue(p->height);
}

void Frm_Etiqueta::Command2_Click() {
    Frm_Etiqueta_CFG* d = Forms::get<Frm_Etiqueta_CFG>();
    // Back from hundredths to centimetres: 650 becomes 6.5.
    const double w = HScroll1->value() / 100.0, h = HScroll2->value() / 100.0;
    // Label and shadow take the new size before the redraw, which reads both from the designer.
    d->setLabelSize(w, h);
    d->setShadowSize(w, h);
    // The designer is disabled while this dialog is open. It is enabled before the dialog closes,
    // and its own guard doing so again afterwards changes nothing.
    d->setEnabled(true);
    Functions::RedrawWorkArea();
    Unload();
}

void Frm_Etiqueta::cmdfim_Click() { Unload(); }

void Frm_Etiqueta::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    // The key helper receives the button's own action, so applying by keyboard and by mouse run
    // the same code.
    Teclas_Aplicar_Esc(this, KeyCode, [this] { Command2_Click(); });
}
