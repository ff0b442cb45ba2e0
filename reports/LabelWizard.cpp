/*
 * Edits the six measures of a label sheet, each through a text box and a scroll bar found by the
 * same field value. The box texts are what counts: preview, saving and applying read them through
 * Texts(), while the bars only offer a way to change them. A bar that changes value writes its
 * number into its box and redraws the preview. Loading a layout or a file therefore sets the box
 * first and the bar after it, and ends with one more redraw for bars that did not move. Nothing
 * reaches the label designer until "Aplicar" is used.
 */
#include "reports/LabelWizard.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/SafeFile.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"
#include "reports/Frm_Etiqueta_CFG.h"
#include "reports/LabelSettingsFile.h"
#include "reports/PrintManager.h"
#include "reports/PrintTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

REGISTER_FORM(LabelWizard);

namespace {

const QString kFiltro = QStringLiteral("Label Wizard Settings (*.lws)");
// Blue, green, red from the high byte down, as Visual Basic orders colours: red FF, green FF, blue
// C0.
constexpr unsigned kAmareloClaro = 0xC0FFFF;

}  // namespace

// ---- the preview sheet -----------------------------------------------------------

SheetPreviewBox::SheetPreviewBox(QWidget* parent) : QWidget(parent) {
    // The paper itself is this background fill; paintEvent draws only the labels and the outline
    // over it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Keeps a copy for paintEvent and fits the widget to the new sheet. An empty sheet, which would
// divide by zero below, leaves the size as it was.
void SheetPreviewBox::setPreview(const Labels::Preview& preview) {
    m_preview = preview;
    // The sheet at its paper's proportions, as large as its backdrop holds.
    if (QWidget* backdrop = parentWidget(); backdrop && !preview.sheet.isEmpty()) {
        // The smaller ratio wins, so that neither side overflows, and the 4 pixels are a margin of
        // 2 on each side. With a backdrop of 199 by 285 and a preview sheet of 52.5 by 74.25, the
        // ratios are 3.71 and 3.78; 3.71 gives a widget of 195 by 276 pixels.
        const double s = std::min((backdrop->width() - 4) / preview.sheet.width(),
                                  (backdrop->height() - 4) / preview.sheet.height());
        setGeometry(2, 2, qRound(preview.sheet.width() * s), qRound(preview.sheet.height() * s));
    }
    update();
}

void SheetPreviewBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Taken from the width alone and used on both axes, which holds because setPreview gave the
    // widget the sheet's proportions.
    const double s = width() / m_preview.sheet.width();  // pixels per preview millimetre
    p.setPen(Qt::black);
    p.setBrush(vbColor(kAmareloClaro));
    for (const QRectF& r : m_preview.boxes) p.drawRect(QRectF(r.left() * s, r.top() * s, r.width() * s, r.height() * s));
    p.setBrush(Qt::NoBrush);
    // Drawn last, so labels touching the edge do not cover the outline. The rectangle is one pixel
    // smaller because Qt draws a one-pixel outline one pixel beyond the right and bottom of the
    // size given.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- the dialog ------------------------------------------------------------------

LabelWizard::LabelWizard() {
    using Labels::SheetField;
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Configuração da folha de Etiquetas"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(7335), twipsToPixels(5790));

    Frame1 = new QGroupBox(QStringLiteral("Disposição de página"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 6, 250, 306);
    Picture1 = new QFrame(Frame1);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    Picture1->setGeometry(8, 20, 234, 278);
    setBackColor(Picture1, VbColors::White);

    // From top to bottom: columns, rows, a line, column spacing, row spacing,
    // top margin, left margin.
    struct Linha {
        SheetField field;
        // Object name of the label widget; the text shown is the caption.
        const char* label;
        const char* caption;
        int top;
    };
    const Linha linhas[] = {
        {SheetField::Columns, "Label1", "Colunas:", 10},
        {SheetField::Rows, "Label2", "Linhas:", 42},
        {SheetField::ColumnSpacing, "Label3", "Espaço da coluna:", 90},
        {SheetField::RowSpacing, "Label4", "Espaço da linha:", 122},
        {SheetField::TopMargin, "Label5", "Margem superior:", 154},
        {SheetField::LeftMargin, "Label6", "Margem esquerda:", 186},
    };
    // Boxes, bars and their object names are numbered by the field's enum value, not by the row on
    // screen. The values must stay within 0 to 5, the size of the two arrays.
    for (const Linha& l : linhas) {
        const auto i = static_cast<std::size_t>(l.field);
        const Labels::SheetFieldInfo& info = Labels::InfoOf(l.field);
        QLabel* rotulo = Cria_Rotulo(Picture1, l.label, QString::fromUtf8(l.caption));
        rotulo->setGeometry(6, l.top, 122, 24);
        auto* box = new QLineEdit(Picture1);
        box->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        box->setGeometry(128, l.top, 46, 24);
        auto* bar = new QScrollBar(Qt::Horizontal, Picture1);
        bar->setObjectName(QStringLiteral("HScroll%1").arg(i + 1));
        bar->setRange(info.min, info.max);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        // Range and value are set before the signal is connected below. A change signalled now
        // would run ShowPreview while later boxes and the preview widget do not exist yet.
        bar->setValue(1);
        // Reacts once a change is complete, not while the thumb is dragged.
        bar->setTracking(false);
        bar->setGeometry(176, l.top + 3, 52, 18);
        m_boxes[i] = box;
        m_scrolls[i] = bar;
        // The field is copied into the lambda, since the row table it comes from is gone once the
        // constructor ends.
        connect(bar, &QScrollBar::valueChanged, this, [this, f = l.field] { Rolagem_Mudou(f); });
    }
    auto* Line1 = new QFrame(Picture1);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setGeometry(8, 74, 218, 4);
    Label7 = Cria_Rotulo(Picture1, "Label7", QStringLiteral("Medidas em milímetros"));
    Label7->setGeometry(8, 244, 218, 20);
    Label7->setAutoFillBackground(true);
    setBackColor(Label7, VbColors::White);
    setForeColor(Label7, 0xFF0000);

    // The numbered members are second names for the same widgets. Number 3 is row spacing and
    // number 4 column spacing, although column spacing stands higher on the screen.
    Text1 = Box(SheetField::Columns);
    Text2 = Box(SheetField::Rows);
    Text3 = Box(SheetField::RowSpacing);
    Text4 = Box(SheetField::ColumnSpacing);
    Text5 = Box(SheetField::TopMargin);
    Text6 = Box(SheetField::LeftMargin);
    HScroll1 = Scroll(SheetField::Columns);
    HScroll2 = Scroll(SheetField::Rows);
    HScroll3 = Scroll(SheetField::RowSpacing);
    HScroll4 = Scroll(SheetField::ColumnSpacing);
    HScroll5 = Scroll(SheetField::TopMargin);
    HScroll6 = Scroll(SheetField::LeftMargin);
    // Counts change only through their scroll bars and the file.
    Text1->setReadOnly(true);
    Text2->setReadOnly(true);
    // The default layout goes straight into the boxes; the bars keep their starting value until
    // Preenche, a file or the user moves them.
    const Labels::SheetLayout inicial;
    for (const Labels::SheetFieldInfo& f : Labels::SheetFields()) Box(f.field)->setText(Labels::TextOf(inicial, f.field));

    Frame2 = new QGroupBox(QStringLiteral("Visulalização"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(266, 6, 215, 306);
    Picture2 = new QFrame(Frame2);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(8, 18, 199, 285);
    Picture3 = new SheetPreviewBox(Picture2);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    // A starting size only; setPreview replaces it with one fitted to the paper.
    Picture3->setGeometry(2, 2, twipsToPixels(2920), twipsToPixels(4210));

    Command3 = Cria_Botao(this, "Command3", QStringLiteral("Abrir"));
    Command3->setGeometry(8, 320, 76, 28);
    Command4 = Cria_Botao(this, "Command4", QStringLiteral("Salvar"));
    Command4->setGeometry(90, 320, 76, 28);
    Command2 = Cria_Botao(this, "Command2", QStringLiteral("Aplicar"));
    Command2->setGeometry(172, 320, 86, 28);
    BT_Sair = Cria_Botao_Figura(this, QStringLiteral("BT_Sair"), QStyle::SP_DialogCloseButton,
                                QStringLiteral("Sair (ESC)"));
    BT_Sair->setGeometry(441, 318, 40, 34);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 358, twipsToPixels(7335), 28);
    Image1->setAutoFillBackground(true);
    setBackColor(Image1, 0xC0C0C0);

    connect(Command2, &QPushButton::clicked, this, &LabelWizard::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &LabelWizard::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &LabelWizard::Command4_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &LabelWizard::BT_Sair_Click);

    // Row by row down the screen, each box followed by its bar, hence Text4 before Text3. The
    // links are made in pairs from first to last, so a new control has to be placed here at its
    // position.
    QWidget* ordem[] = {Text1, HScroll1, Text2, HScroll2, Text4, HScroll4, Text3, HScroll3, Text5, HScroll5,
                        Text6, HScroll6, Command3, Command4, Command2, BT_Sair};
    for (std::size_t i = 1; i < std::size(ordem); ++i) setTabOrder(ordem[i - 1], ordem[i]);
}

void LabelWizard::Form_Load() {
    Centraliza_Form(this);
    ShowPreview();
}

void LabelWizard::Form_Activate() { Command2->setFocus(Qt::OtherFocusReason); }

// Takes the texts as they stand, unchecked. A text that is no number can thus be applied or saved;
// it is refused later, by Decode when the file is read or by the print manager before printing.
Labels::SheetLayout LabelWizard::Texts() const {
    Labels::SheetLayout l;
    for (const Labels::SheetFieldInfo& f : Labels::SheetFields()) Labels::TextOf(l, f.field) = Box(f.field)->text();
    return l;
}

// Works from the box texts, the label size and the paper. The other two windows are consulted only
// if already loaded; otherwise the default label size and the current printer in portrait serve.
void LabelWizard::ShowPreview() {
    double w = Labels::DefaultWidth, h = Labels::DefaultHeight;
    if (const Frm_Etiqueta_CFG* d = Forms::ifLoaded<Frm_Etiqueta_CFG>()) {
        w = d->LabelWidth();
        h = d->LabelHeight();
    }
    // The sheet the labels will print on: the paper of the printer and the
    // orientation the print manager has chosen, else of the current printer
    // standing (A4 when it cannot tell).
    QString printer = PrintTarget::CurrentPrinter();
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    if (const PrintManager* pm = Forms::ifLoaded<PrintManager>()) {
        if (!pm->Combo1->currentText().isEmpty()) printer = pm->Combo1->currentText();
        if (Labels::OrientationValue(pm->Combo3->currentText()) == 2) orientation = QPageLayout::Landscape;
    }
    // Asked of the print system once per printer, not at every scroll.
    if (printer != m_paperPrinter || m_paperMm.isEmpty()) {
        const PrintTarget::Paper paper = PrintTarget::PaperOf(printer);
        m_paperMm = (paper.known ? paper.size : QPageSize(QPageSize::A4)).size(QPageSize::Millimeter);
        m_paperPrinter = printer;
    }
    // The remembered paper stays portrait and is turned on each call, so a change of orientation
    // needs no new question to the printer: A4 at 210 by 297 becomes 297 by 210.
    const QSizeF mm = orientation == QPageLayout::Landscape ? m_paperMm.transposed() : m_paperMm;
    const Labels::Preview p = Labels::ShowPreview(w, h, Texts(), mm);
    Picture3->setPreview(p);
    setWindowTitle(p.caption);
}

// Runs for changes made by code as well as by the user. Setting a bar to the value it already has
// signals nothing, so callers cannot count on it to fill the box.
void LabelWizard::Rolagem_Mudou(Labels::SheetField f) {
    Box(f)->setText(QString::number(Scroll(f)->value()));
    ShowPreview();
}

// All boxes are filled before any bar moves: each moving bar redraws the preview from all six
// texts, which would otherwise mix old and new values.
void LabelWizard::Preenche(const Labels::SheetLayout& layout) {
    for (const Labels::SheetFieldInfo& f : Labels::SheetFields()) Box(f.field)->setText(Labels::TextOf(layout, f.field));
    for (const Labels::SheetFieldInfo& f : Labels::SheetFields()) {
        QScrollBar* bar = Scroll(f.field);
        const std::optional<int> v = Labels::ReadWhole(Labels::TextOf(layout, f.field));
        if (v && *v >= f.min && *v <= f.max) {
            bar->setValue(*v);
        } else {
            // The text stays as it was typed; only the bar keeps to its range.
            const QSignalBlocker quieto(bar);
            if (v) bar->setValue(std::clamp(*v, f.min, f.max));
        }
    }
    // Bars that were blocked or already in place have redrawn nothing, so the preview is brought
    // up to date here.
    ShowPreview();
}

// The texts have to be read before the window unloads.
void LabelWizard::Command2_Click() {
    Forms::get<Frm_Etiqueta_CFG>()->setSheetLayout(Texts());
    Unload();
}

void LabelWizard::Command4_Click() {
    const QString path = Seams::ChooseSaveFile(QStringLiteral("Salvar como"), QString(), kFiltro);
    if (path.isEmpty()) return;
    QString erro;
    // Both parts of the message go in with one arg call, so a "%2" inside the path is not taken
    // for a placeholder.
    if (!LabelSettingsFile::Save(path, Texts(), &erro))
        Seams::MsgBox(QStringLiteral("Não foi possível gravar o arquivo \"%1\".\n%2").arg(path, erro),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
}

// Reads the whole file before touching any box, so a file that cannot be read changes nothing. A
// file that stops halfway still applies the values before the stop.
void LabelWizard::Command3_Click() {
    const QString path = Seams::ChooseOpenFile(QStringLiteral("Abrir"), QString(), kFiltro);
    if (path.isEmpty()) return;
    // A settings file is a few lines: a device, a pipe or a huge file is
    // refused rather than read until memory runs out.
    QByteArray bytes;
    // Stays empty when the read succeeds; any text in it ends the opening below.
    QString motivo;
    switch (SafeFile::readSmallFile(path, 1024 * 1024, &bytes)) {
    case SafeFile::ReadStatus::Ok:
        break;
    case SafeFile::ReadStatus::NotAFile:
        motivo = QStringLiteral("Não é um arquivo comum.");
        break;
    case SafeFile::ReadStatus::TooLarge:
        motivo = QStringLiteral("O arquivo é grande demais para um arquivo de etiquetas.");
        break;
    case SafeFile::ReadStatus::Missing:
    case SafeFile::ReadStatus::Failed:
        motivo = QStringLiteral("O arquivo não pôde ser lido.");
        break;
    }
    if (!motivo.isEmpty()) {
        Seams::MsgBox(QStringLiteral("Não foi possível abrir o arquivo \"%1\".\n%2").arg(path, motivo),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
        return;
    }
    const LabelSettingsFile::Reading r = LabelSettingsFile::Decode(bytes);
    // Applied in file order, so for a key given as 3 and later as 5 the box and bar end at 5. The
    // box is set directly because a bar already at that value would not signal.
    for (const LabelSettingsFile::Assignment& a : r.assignments) {
        Box(a.field)->setText(a.text);
        Scroll(a.field)->setValue(a.value);
    }
    // The preview always shows what the boxes now hold, also after a stop.
    ShowPreview();
    if (r.stop != LabelSettingsFile::Stop::EndOfFile)
        Seams::MsgBox(QStringLiteral("A linha %1 do arquivo \"%2\" não pôde ser lida; a leitura parou nela.\n"
                                     "Os valores das linhas anteriores foram aplicados.")
                          .arg(r.line)
                          .arg(QFileInfo(path).fileName()),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
}

// Leaves without handing the texts on; the designer keeps the layout it had.
void LabelWizard::BT_Sair_Click() { Unload(); }

// Passes the "Aplicar" handler itself as the action, so key and button do the same work.
void LabelWizard::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Aplicar_Esc(this, KeyCode, [this] { Command2_Click(); });
}
