/*
 * Holds the label's size and the sheet's settings, and opens the dialogs that change or print
 * them. Sizes are kept in centimetres and turned into pixels only when a widget is placed.
 * Functions::RedrawWorkArea is the one path for the drawing: it takes workAreaInput from the
 * window, has Labels compute the positions and gives them to applyWorkArea, which also stores the
 * ruler positions for the next round. Each dialog runs modally under a Desabilita guard that keeps
 * this window disabled until it closes.
 */
#include "reports/Frm_Etiqueta_CFG.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/VbColor.h"
#include "reports/Frm_Etiqueta.h"
#include "reports/LabelWizard.h"
#include "reports/PrintManager.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>

REGISTER_FORM(Frm_Etiqueta_CFG);

namespace {

// The work area measures in centimetres; its widgets in screen pixels (15 twips).
double pixelsOfCm(double cm) { return cm * Labels::TwipsPerCm / 15.0; }
// Rounds to the nearest pixel: 6 cm is about 226.8 pixels and becomes 227.
int px(double cm) { return static_cast<int>(std::lround(pixelsOfCm(cm))); }
// The origin is already in pixels and is added after the conversion. Position and size are rounded
// separately, so two rectangles that touch in centimetres may be a pixel apart or overlap by one.
QRect pxRect(const QRectF& cm, QPoint origin) {
    return QRect(origin.x() + px(cm.left()), origin.y() + px(cm.top()), px(cm.width()), px(cm.height()));
}

// The box fills its own background; without that the parent would show through and the background
// roles and palettes set on these boxes would not be seen.
QFrame* caixa(QWidget* pai, const char* nome, QFrame::Shape forma = QFrame::NoFrame) {
    auto* f = new QFrame(pai);
    f->setObjectName(QString::fromLatin1(nome));
    f->setFrameShape(forma);
    f->setAutoFillBackground(true);
    return f;
}

QLabel* rotuloOculto(QWidget* pai, const char* nome, const QString& texto) {
    QLabel* l = Cria_Rotulo(pai, nome, texto);
    l->hide();
    return l;
}

// A picture button whose picture carries its caption.
QToolButton* botaoFigura(QWidget* pai, const char* nome, const QString& legenda, QStyle::StandardPixmap figura,
                         QRect r) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setIcon(pai->style()->standardIcon(figura));
    b->setIconSize(QSize(32, 32));
    // The caption wraps onto two lines to fit the button.
    QString texto = legenda;
    // Takes the first blank from three characters before the middle. "Configurar tamanho da
    // etiqueta" has 30 characters, so the search starts at 12 and finds the blank at 18, giving
    // "Configurar tamanho" over "da etiqueta". A caption with no blank from there on stays on one
    // line.
    const qsizetype meio = texto.indexOf(u' ', texto.size() / 2 - 3);
    if (meio > 0) texto[meio] = u'\n';
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setToolTip(QStringLiteral("Imprime estatísticas"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    b->setFont(f);
    b->setGeometry(r);
    return b;
}

// Disables the window while a dialog it opened is open, whichever way that
// dialog closes.
struct Desabilita {
    explicit Desabilita(QWidget* w) : janela(w) { janela->setEnabled(false); }
    ~Desabilita() {
        // The QPointer turns null if the window was destroyed while the dialog was open, so the
        // destructor does not touch a window that is gone.
        if (janela) janela->setEnabled(true);
    }
    QPointer<QWidget> janela;
};

}  // namespace

// ---- rulers -------------------------------------------------------------------

RulerBox::RulerBox(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(4.5);
    setFont(f);
}

// Drawings are kept and painted in the order they were added, a later one over the earlier ones.
// update() only schedules the painting.
void RulerBox::add(const Labels::RulerDrawing& drawing) {
    m_drawings.push_back(drawing);
    update();
}

void RulerBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Pixels per centimetre, left unrounded (about 37.8), so the error of one pixel does not grow
    // along the ruler.
    const double s = pixelsOfCm(1.0);
    const QFontMetricsF fm(font());
    for (const auto& d : m_drawings) {
        for (const QLineF& l : d.lines) p.drawLine(QLineF(l.p1() * s, l.p2() * s));
        // drawText takes the baseline, while the drawing gives the top of the text; adding the
        // ascent moves from one to the other.
        for (const auto& t : d.texts) p.drawText(QPointF(t.at.x() * s, t.at.y() * s + fm.ascent()), t.text);
    }
}

// ---- the designer -------------------------------------------------------------

Frm_Etiqueta_CFG::Frm_Etiqueta_CFG() {
    Inicia_Controles_XP();
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Configuração da etiqueta"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(4455), twipsToPixels(4230));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    Frame1->setGeometry(4, 2, 289, 208);
    Command2 = botaoFigura(Frame1, "Command2", QStringLiteral("Configurar tamanho da etiqueta"),
                           QStyle::SP_FileDialogDetailedView, QRect(6, 8, 136, 94));
    Command3 = botaoFigura(Frame1, "Command3", QStringLiteral("Configurar folha de etiquetas"),
                           QStyle::SP_FileDialogListView, QRect(147, 8, 136, 94));
    Command1 = botaoFigura(Frame1, "Command1", QStringLiteral("Imprimir etiquetas"), QStyle::SP_DialogSaveButton,
                           QRect(76, 108, 136, 94));
    connect(Command1, &QToolButton::clicked, this, &Frm_Etiqueta_CFG::Command1_Click);
    connect(Command2, &QToolButton::clicked, this, &Frm_Etiqueta_CFG::Command2_Click);
    connect(Command3, &QToolButton::clicked, this, &Frm_Etiqueta_CFG::Command3_Click);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 256, 297, 26);
    Image1->setAutoFillBackground(true);
    setBackColor(Image1, 0xC0C0C0);

    cmdfim = Cria_Botao_Figura(this, QStringLiteral("cmdfim"), QStyle::SP_DialogCloseButton, QStringLiteral("Sair"));
    cmdfim->setGeometry(249, 213, 44, 40);
    cmdfim->raise();
    connect(cmdfim, &QPushButton::clicked, this, &Frm_Etiqueta_CFG::cmdfim_Click);

    // The work area lies hidden beyond the window's right edge.
    WorkBar = caixa(this, "WorkBar", QFrame::Panel);
    WorkBar->setFrameShadow(QFrame::Sunken);
    WorkBar->setLineWidth(2);
    // Starts 40 pixels past the window's fixed width, so it would stay out of sight even if shown.
    // Its children still hold the geometry that applyWorkArea gives them.
    WorkBar->setGeometry(twipsToPixels(4455) + 40, 0, twipsToPixels(6165), twipsToPixels(7500));
    WorkBar->setBackgroundRole(QPalette::Dark);
    WorkBar->hide();
    LabelShadow = caixa(WorkBar, "LabelShadow");
    LabelShadow->setPalette(QPalette(Qt::black));
    label = caixa(WorkBar, "label", QFrame::Box);
    label->setBackgroundRole(QPalette::Base);
    BarTop = new RulerBox(WorkBar);
    BarTop->setObjectName(QStringLiteral("BarTop"));
    BarLeft = new RulerBox(WorkBar);
    BarLeft->setObjectName(QStringLiteral("BarLeft"));
    BarEmpty = caixa(WorkBar, "BarEmpty");
    VScroll1 = new QScrollBar(Qt::Vertical, WorkBar);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    HScroll1 = new QScrollBar(Qt::Horizontal, WorkBar);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    Picture1 = caixa(WorkBar, "Picture1");
    LabelImage = new QLabel(WorkBar);
    LabelImage->setObjectName(QStringLiteral("LabelImage"));
    LabelImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelImage->setAutoFillBackground(true);
    LabelImage->setBackgroundRole(QPalette::Base);
    LabelImage->resize(twipsToPixels(3012), twipsToPixels(1932));
    LabelImage->hide();
    // The image size is kept in centimetres, while the widget above is sized in pixels from the
    // same twips.
    m_imageSize = QSizeF(Labels::cmOfTwips(3012), Labels::cmOfTwips(1932));
    m_imageScale = m_imageSize;

    // The sheet settings live as text in six hidden labels, filled here from a default layout.
    // SheetLayout() reads them and setSheetLayout() writes them, so a new setting needs its place
    // in all three.
    const Labels::SheetLayout padrao;
    columns = rotuloOculto(this, "columns", padrao.columns);
    rows = rotuloOculto(this, "rows", padrao.rows);
    columnspacing = rotuloOculto(this, "columnspacing", padrao.columnspacing);
    rowspacing = rotuloOculto(this, "rowspacing", padrao.rowspacing);
    pagemargintop = rotuloOculto(this, "pagemargintop", padrao.pagemargintop);
    pagemarginleft = rotuloOculto(this, "pagemarginleft", padrao.pagemarginleft);

    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command1);
    setTabOrder(Command1, cmdfim);
}

void Frm_Etiqueta_CFG::Form_Load() {
    Centraliza_Form(this);
    // Label and shadow start at the same size; a different one would leave the shadow out of step
    // with the label.
    setLabelSize(Labels::DefaultWidth, Labels::DefaultHeight);
    setShadowSize(Labels::DefaultWidth, Labels::DefaultHeight);
}

// The lookup in RedrawWorkArea makes a resize harmless while the form is not counted as loaded:
// nothing is drawn then.
void Frm_Etiqueta_CFG::resizeEvent(QResizeEvent* e) {
    VForm::resizeEvent(e);
    Functions::RedrawWorkArea();
}

// The exact centimetres stay in m_label and only the widget gets the rounded pixels, so repeated
// changes do not add up rounding errors. Nothing is rearranged here: the caller follows with
// Functions::RedrawWorkArea.
void Frm_Etiqueta_CFG::setLabelSize(double w, double h) {
    m_label = QSizeF(w, h);
    label->resize(px(w), px(h));
}

void Frm_Etiqueta_CFG::setShadowSize(double w, double h) {
    m_shadow = QSizeF(w, h);
    LabelShadow->resize(px(w), px(h));
}

// Copies the texts as they are, with no conversion or check; whoever uses the layout has to
// interpret them.
Labels::SheetLayout Frm_Etiqueta_CFG::SheetLayout() const {
    Labels::SheetLayout l;
    l.columns = columns->text();
    l.rows = rows->text();
    l.columnspacing = columnspacing->text();
    l.rowspacing = rowspacing->text();
    l.pagemargintop = pagemargintop->text();
    l.pagemarginleft = pagemarginleft->text();
    return l;
}

void Frm_Etiqueta_CFG::setSheetLayout(const Labels::SheetLayout& l) {
    columns->setText(l.columns);
    rows->setText(l.rows);
    columnspacing->setText(l.columnspacing);
    rowspacing->setText(l.rowspacing);
    pagemargintop->setText(l.pagemargintop);
    pagemarginleft->setText(l.pagemarginleft);
}

Labels::WorkAreaInput Frm_Etiqueta_CFG::workAreaInput() const {
    Labels::WorkAreaInput in;
    in.labelWidth = m_label.width();
    in.labelHeight = m_label.height();
    in.shadowWidth = m_shadow.width();
    in.shadowHeight = m_shadow.height();
    // The ruler positions come from the last applied work area and not from the widgets, so each
    // computation continues from the one before.
    in.topRulerX = m_workArea.topRulerX;
    in.leftRulerY = m_workArea.leftRulerY;
    return in;
}

void Frm_Etiqueta_CFG::applyWorkArea(const Labels::WorkArea& a) {
    m_workArea = a;
    // The positions are relative to the inside of the frame. Without this offset the children
    // would cover the sunken border, which is two pixels wide.
    const QPoint o = WorkBar->contentsRect().topLeft();
    // This replaces the size setLabelSize gave the widget, but m_label stays untouched and remains
    // the size that the next computation reads.
    label->setGeometry(pxRect(a.label, o));
    LabelShadow->setGeometry(pxRect(a.shadow, o));
    VScroll1->setGeometry(pxRect(a.vScroll, o));
    HScroll1->setGeometry(pxRect(a.hScroll, o));
    Picture1->setGeometry(pxRect(a.corner, o));
    BarTop->setGeometry(pxRect(a.barTop, o));
    BarLeft->setGeometry(pxRect(a.barLeft, o));
    BarEmpty->setGeometry(pxRect(a.barEmpty, o));
    BarTop->add(a.top);
    BarLeft->add(a.left);
    HScroll1->setEnabled(a.hScrollEnabled);
    VScroll1->setEnabled(a.vScrollEnabled);
}

// Empties the label image and fits it to the present label size, so text from an earlier size does
// not remain.
void Frm_Etiqueta_CFG::DrawPicture() {
    m_imageLines.clear();
    LabelImage->clear();
    // Drawn in the label's inner coordinates, the surface as large as the label.
    const double border = Labels::cmOfTwips(30);
    m_imageScale = QSizeF(m_label.width() - border, m_label.height() - border);
    m_imageSize = m_label;
    LabelImage->resize(px(m_label.width()), px(m_label.height()));
}

// Keeps the lines as well as showing them; the next DrawPicture clears both.
void Frm_Etiqueta_CFG::DrawLabelImage(const QStringList& lines) {
    m_imageLines = lines;
    LabelImage->setText(lines.join(QLatin1Char('\n')));
}

void Frm_Etiqueta_CFG::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void Frm_Etiqueta_CFG::Command1_Click() {
    // Done before the print window opens, because Show_Modal returns only when that window closes;
    // the image must already have the label's size by then.
    DrawPicture();
    Desabilita d(this);
    Forms::get<PrintManager>()->Show_Modal();
}

void Frm_Etiqueta_CFG::Command2_Click() {
    // The guard needs a name: an unnamed temporary would end with its own statement and enable the
    // window before the dialog opened.
    Desabilita d(this);
    Forms::get<Frm_Etiqueta>()->Show_Modal();
}

void Frm_Etiqueta_CFG::Command3_Click() {
    Desabilita d(this);
    LabelWizard* w = Forms::get<LabelWizard>();
    // Filled before it is shown, so the wizard opens on the present sheet settings; a call after
    // Show_Modal would come only once it had closed.
    w->Preenche(SheetLayout());
    w->Show_Modal();
}

void Frm_Etiqueta_CFG::cmdfim_Click() { Unload(); }

namespace Functions {

void RedrawWorkArea() {
    // Only looks the form up, so a redraw never opens the designer; with none loaded there is
    // nothing to draw.
    Frm_Etiqueta_CFG* f = Forms::ifLoaded<Frm_Etiqueta_CFG>();
    if (!f) return;
    f->applyWorkArea(Labels::RedrawWorkArea(f->workAreaInput()));
}

}  // namespace Functions
