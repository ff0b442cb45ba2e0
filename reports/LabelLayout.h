#pragma once
// Address labels without windows: label sizes and their presets, the sheet
// layout and how its texts read as numbers, the designer's work area, the
// sheet preview at 1:4, where each marked patient lands on a sheet, and the
// printed document of one sheet. The windows only show what these return.

#include "reports/ReportEngine.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace Labels {

// ---- numbers as the label windows read them ---------------------------------
// A decimal number in the system's number format, blanks around it allowed.
std::optional<double> ReadNumber(const QString& text);
// A whole number: the decimal number rounded, a half to the even neighbour.
std::optional<int> ReadWhole(const QString& text);
// A number written in the system's format without trailing zeros ("8,5", "12").
QString WriteNumber(double v, int decimals = 2);
// A distance in centimetres to the hundredth, rounded up (`up`) or down: a
// printer's border told so that the margin it names clears it.
QString WriteNear(double cm, bool up);

// ---- label size -------------------------------------------------------------
constexpr double DefaultWidth = 8.5;   // cm
constexpr double DefaultHeight = 5.5;  // cm

struct Preset {
    QString name;
    int width = 0;   // hundredths of a centimetre; 0: no preset
    int height = 0;
};
// The size dialog's list, in order; the first entry, "Select...", is no preset.
const std::vector<Preset>& Presets();
// The preset of exactly that name (letter case included); nullptr otherwise.
const Preset* FindPreset(const QString& name);
// "8,5 x 5,5 cm" for 850 and 550 hundredths.
QString SizeText(int widthHundredths, int heightHundredths);

// ---- sheet layout -----------------------------------------------------------
// The six texts as the designer keeps them: counts and millimetres, unchecked.
struct SheetLayout {
    QString columns = QStringLiteral("1");
    QString rows = QStringLiteral("1");
    QString columnspacing = QStringLiteral("1");
    QString rowspacing = QStringLiteral("1");
    QString pagemargintop = QStringLiteral("10");
    QString pagemarginleft = QStringLiteral("10");
    bool operator==(const SheetLayout&) const = default;
};

// The six fields of the sheet dialog in the order of its boxes Text1..Text6
// and scroll bars HScroll1..HScroll6, with their scroll ranges and file keys.
enum class SheetField { Columns, Rows, RowSpacing, ColumnSpacing, TopMargin, LeftMargin };
struct SheetFieldInfo {
    SheetField field;
    int min, max;
    const char* fileKey;
    const char* caption;  // the dialog's label of the field
};
const std::array<SheetFieldInfo, 6>& SheetFields();
const SheetFieldInfo& InfoOf(SheetField f);
// The designer's text of a field, and setting it.
QString& TextOf(SheetLayout& layout, SheetField f);
const QString& TextOf(const SheetLayout& layout, SheetField f);

// The layout as numbers, ready to print: counts, and gaps and margins in cm.
struct SheetNumbers {
    int columns = 1, rows = 1;
    double columnGap = 0.1, rowGap = 0.1, marginTop = 1.0, marginLeft = 1.0;
};
// Reads the six texts; on failure names what cannot be used (nullopt and a
// message for the user): a text that is no number, no rows or columns, or
// more than a sheet can hold.
std::optional<SheetNumbers> ReadSheet(const SheetLayout& layout, QString* problem);

// ---- the sheet preview (1 preview millimetre = 4 mm of the sheet) ------------
struct Preview {
    std::vector<QRectF> rowMarkers;  // one per row, preview millimetres
    std::vector<QRectF> boxes;       // one per label, row by row
    QString caption;
    QSizeF sheet{210 / 4.0, 297 / 4.0};  // the paper, preview millimetres
};
// The preview of a label of w × h cm for the dialog's six box texts (a text
// that is no number counts as 0; counts stop at the scroll bars' 100), on
// paper of that size in millimetres as the page lies (the labels' printer's).
Preview ShowPreview(double w, double h, const SheetLayout& texts, const QSizeF& paperMm = QSizeF(210, 297));

// ---- the designer's work area -----------------------------------------------
// Sizes in centimetres, as the work area measures. One twip is 1/567 cm.
constexpr double TwipsPerCm = 1440.0 / 2.54;
// What a check against a printer's border forgives: the rounding of sums of
// centimetres, nothing a letter could lose.
constexpr double RoundingSlackTwips = 0.01;
inline double cmOfTwips(double twips) { return twips / TwipsPerCm; }

struct RulerDrawing {
    struct Text {
        QPointF at;
        QString text;
    };
    std::vector<Text> texts;
    std::vector<QLineF> lines;
};

struct WorkAreaInput {
    double workWidth = cmOfTwips(6165 - 60);   // inner size of WorkBar (3-D border of 2 pixels)
    double workHeight = cmOfTwips(7500 - 60);
    double labelWidth = DefaultWidth, labelHeight = DefaultHeight;  // outer size of the label box
    double labelBorder = cmOfTwips(30);        // both borders of the label box together
    double shadowWidth = DefaultWidth, shadowHeight = DefaultHeight;
    double rulerThickness = cmOfTwips(198);
    double scrollThickness = cmOfTwips(252);
    // Where each ruler's drawing position was left by the previous redraw.
    double topRulerX = 0, leftRulerY = 0;
};

struct WorkArea {
    QRectF label, shadow, vScroll, hScroll, corner, barTop, barLeft, barEmpty;
    bool hScrollEnabled = false, vScrollEnabled = false;
    RulerDrawing top, left;  // in each ruler's own centimetres; added to what it holds
    double topRulerX = 0, leftRulerY = 0;  // drawing positions left for the next redraw
};
WorkArea RedrawWorkArea(const WorkAreaInput& in);

// ---- labels on sheets --------------------------------------------------------
struct Place {
    int row = 0;           // marking-grid row
    double x = 0, y = 0;   // cm from the page's top-left corner
    bool operator==(const Place&) const = default;
};
using Sheet = std::vector<Place>;
// marked[i] tells whether grid row i + 1 is marked. Each sheet starts with a
// marked row and takes the next marked rows place by place, row by row.
std::vector<Sheet> PlaceLabels(const std::vector<bool>& marked, const SheetNumbers& sheet, double w, double h);

// One patient's label: the four texts of the marking grid's columns 1 to 4.
using LabelText = std::array<QString, 4>;

// One label's printed lines: the four texts one below the other from its top,
// a text wider than the label wrapped onto the next lines so that no part of
// an address is lost; only what still falls below the label's foot is cut.
struct LabelLines {
    std::array<QStringList, 4> lines;  // each text's lines; empty: a blank line
    std::array<int, 4> first{};        // the line each text starts on
    int started = 0;                   // texts that got a line inside the label
    int used = 0;                      // lines taken
    int inked = 0;                     // lines down to the last that holds text
    double inkRight = 0;               // at least the widest line's ink, twips from the label's left
    std::array<bool, 4> cutText{};     // that text lost lines below the label's foot
    bool cut = false;                  // some text does not fit in the label
};
LabelLines LayOutLabel(const LabelText& text, double w, double h);

// The first label whose text would not print whole: cut by the label's own
// size, or falling outside the printable area (cm from the paper's corner:
// the printer's unprintable border and the paper's edges). Empty when every
// label prints whole.
struct LostLabel {
    int row = 0;       // marking-grid row
    QString problem;   // for the user
};
// `paper` names the paper for the user, as PaperText gives it.
std::optional<LostLabel> CheckSheets(const std::vector<Sheet>& sheets, const std::vector<LabelText>& textsByRow,
                                     double w, double h, const QRectF& printableCm, const QString& paper);
// The paper, laid in that orientation, and the part of it the printer
// reaches, told apart for the user: "Carta, 21,59 x 27,94 cm", followed,
// when the printer cannot reach the right or bottom edge, by how far from
// the paper's left and top edges it prints.
QString PaperText(const QPageSize& paper, QPageLayout::Orientation orientation, const QRectF& printableCm);

// The printed document of one sheet of that paper: each label's lines from
// its top left corner, as LayOutLabel gives them.
Report::Document SheetDocument(const Sheet& sheet, const std::vector<LabelText>& texts, double w, double h,
                               QPageLayout::Orientation orientation, const QPageSize& paper = QPageSize(QPageSize::A4));
// The font labels are written in.
Report::FontStyle LabelFont();

// The warning given once before labels or envelopes go out for patients
// without any address (their names, the first ten of them): `what` is what
// would come out with only a name ("a etiqueta"); empty when every patient has
// some part of an address.
QString NoAddressWarning(const std::vector<LabelText>& marked, const QString& what);

// ---- print manager choices ---------------------------------------------------
const QStringList& QualityNames();      // "Draft", "Low", "Medium", "High"
const QStringList& OrientationNames();  // "Portrait", "Landscape"
// The printer value of a quality choice (-1 .. -4); 0 for an unknown name.
int QualityValue(const QString& name);
// 1 for "Portrait", 2 for "Landscape"; 0 for an unknown name.
int OrientationValue(const QString& name);

}  // namespace Labels
