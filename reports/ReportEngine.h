#pragma once
// A small banded report engine. A report is data: sections (report header,
// page header, detail, page footer, report footer) holding labels, text boxes
// bound to fields of a result set, lines and rectangles, all placed in twips.
// Laying a report out over its rows gives a document: one display list per
// page, with every text already wrapped and cut to its box and the special
// captions ("%D", "%d", "%p", "%P") replaced. A document is then painted on
// any paint device: the preview window, a printer or a PDF file.

#include "platform/Database.h"

#include <QDate>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QFont;
class QFontMetricsF;
class QPainter;
class QPagedPaintDevice;

namespace Report {

constexpr int TwipsPerPoint = 20;
constexpr int TwipsPerInch = 1440;

enum class SectionKind { ReportHeader, PageHeader, Detail, PageFooter, ReportFooter };
enum class ControlKind { Label, TextBox, Line, Rectangle };
enum class Align { Left, Right, Center };
enum class LineStyle { Solid, Dot };

struct FontStyle {
    QString family = QStringLiteral("Arial");
    double pointSize = 8.25;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle&) const = default;
};

// The font every control without one of its own uses.
inline FontStyle DefaultFont() { return {}; }
inline FontStyle Font(double pointSize, bool bold = false) {
    FontStyle f;
    f.pointSize = pointSize;
    f.bold = bold;
    return f;
}

struct Control {
    QString Name;
    ControlKind Kind = ControlKind::Label;
    QString Caption;     // labels; may hold the special captions
    QString DataField;   // text boxes: the field of the current row
    QString DataFormat;  // text boxes: "" is the general format; "hh:mm" a time
    int Left = 0, Top = 0, Width = 0, Height = 0;
    FontStyle Font;
    Align Alignment = Align::Left;
    LineStyle BorderStyle = LineStyle::Solid;  // lines and rectangles
    // Text boxes whose value reads as another when shown in part (an e-mail
    // address, a phone, a place name): printed smaller, or wrapped onto the
    // free room under the box, but never cut.
    bool Whole = false;
};

struct Section {
    QString Name;
    SectionKind Kind = SectionKind::Detail;
    int Height = 0;
    std::vector<Control> controls;

    // The control at a position counted from 1 in the section's order, as
    // callers address them. Out of range: std::out_of_range.
    Control& Controls(int position);
    const Control& Controls(int position) const;
    Control* find(QStringView name);
};

// How a report sits on paper. Positions of the display list count from the
// top-left corner of the body (inside the margins).
struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // In twips. The left and right margins leave room for the widest body of
    // our reports on A4; printers keep about this much unprintable anyway.
    QMarginsF margins = QMarginsF(360, 567, 360, 567);

    QSizeF paperTwips() const;
    int bodyWidth() const;
    int bodyHeight() const;
};

// ---- display list ---------------------------------------------------------
enum class ItemKind { Text, Line, Rect };

struct DisplayItem {
    ItemKind kind = ItemKind::Text;
    QString section;  // name of the section the item came from
    QString control;  // name of the control
    QRect box;        // twips, body coordinates
    // Texts: the whole text after the special captions were replaced, and the
    // lines that fit in the box (wrapped, cut at the edges).
    QString text;
    QStringList lines;
    // The advance of the first line as measured when it was fitted, so the
    // painting need not measure it again; negative when not measured.
    qreal firstAdvance = -1;
    // The width the lines may take: the box's, except that a left-aligned
    // label may run on past its box up to the body's right edge, so a caption
    // a little wider than its label still reads whole.
    int textWidth = 0;
    bool cut = false;  // some of the text did not fit in the box
    FontStyle font;
    Align align = Align::Left;
    LineStyle style = LineStyle::Solid;
};

struct Page {
    int number = 0;  // from 1
    std::vector<DisplayItem> items;

    // Items of one control on this page, in the order they were placed.
    std::vector<const DisplayItem*> itemsOf(QStringView control) const;
    const DisplayItem* first(QStringView control) const;
    // Every text of the page, top to bottom, joined by newlines.
    QString allText() const;
};

struct Document {
    QString name;     // the report's name (file names, window names)
    QString caption;  // the preview window's caption
    PageSetup setup;
    std::vector<Page> pages;
    // Lays the same report out again on another paper, given the border
    // (twips, in the page's orientation) its printer cannot reach, so that
    // its pages break where that paper ends. Empty for a document placed on
    // one paper for good (labels, envelopes).
    std::function<Document(const QPageSize& paper, const QMarginsF& borderTwips)> relayout;
};

// The page setup of a report on another paper: the same orientation, and its
// own margins, each widened to the printer's border where that reaches
// further in (nothing prints into the border).
PageSetup OnPaper(const PageSetup& design, const QPageSize& paper, const QMarginsF& borderTwips);
// The document `layout` gives on the design's page setup, able to lay itself
// out again on other paper through the same `layout`.
Document Printable(const PageSetup& design, std::function<Document(const PageSetup&)> layout);

// ---- the report definition ------------------------------------------------
class DataReport {
public:
    virtual ~DataReport() = default;

    QString Name;
    QString Caption;     // the preview window's caption
    QString DataMember;  // the data environment command whose rows the report shows
    int ReportWidth = 0; // body width in twips
    PageSetup Setup;
    std::vector<Section> sections;

    // The section of that name; unknown name: std::out_of_range.
    Section& Sections(QStringView name);
    const Section& Sections(QStringView name) const;

    // The width a control's line of text may take: its box's, except that a
    // left-aligned label may run on up to the body's right edge.
    int TextWidth(const Control& c) const;
    // Lays the report out over the rows. today gives "%D" and "%d".
    // A bound field that the rows lack is a DbError.
    Document Layout(const Recordset& rows, const QDate& today) const;
    // Lays the report out over the current result of its data member and shows
    // it in the preview window (or the installed print target), modally.
    void Show();

protected:
    Section& addSection(const QString& name, SectionKind kind, int height);
    static Control label(const QString& name, const QString& caption, int left, int top, int width, int height,
                         FontStyle font = DefaultFont(), Align align = Align::Left);
    static Control textBox(const QString& name, const QString& field, int left, int top, int width, int height,
                           FontStyle font = DefaultFont(), const QString& format = QString());
    static Control line(const QString& name, int left, int top, int width, LineStyle style = LineStyle::Solid);
    static Control rect(const QString& name, int left, int top, int width, int height);
    // The same text box, its value never cut (see Control::Whole).
    static Control whole(Control box);
};

// ---- text measure and paint -----------------------------------------------
// The smallest size a one-line data box shrinks its text to before cutting it.
constexpr double SmallestDataPoints = 7.0;
// The width of the pen of lines and rectangles, in twips.
constexpr double RuleWidth = 15;

// The font of a description, sized in twips: one pixel of the font is one twip, so the
// layout does not depend on any screen or printer resolution.
QFont twipFont(const FontStyle& fonte);
// Line height of a font in twips.
double lineHeight(const FontStyle& fonte);
// Width of a line as drawn: its advance less the blank the last character
// leaves after its ink, so a text that ends exactly at a box's edge is whole.
double inkWidth(const QString& text, const QFontMetricsF& fm);
// Splits a text into the lines that fit a box: wrapped at word boundaries (a
// word wider than the box is broken) when the box has room for more than one
// line, otherwise one line, cut as elideLine cuts. A text with more lines
// than the box holds ends its last line where a word ends, closed by "…".
QStringList fitText(const QString& text, const FontStyle& font, int width, int height, bool* cut = nullptr);
// One line of text within a width: whole when it fits, otherwise cut where a
// word ends and closed by "…" (a first word wider than the width is cut
// inside). A one-line box fits its text this way.
QString elideLine(const QString& text, const FontStyle& font, double width, bool* cut = nullptr);
// fitText, also giving the advance of each line it returns.
QStringList fitLines(const QString& text, const FontStyle& font, int width, int height, bool* cut,
                     QList<qreal>& advances);

// The special captions: "%D" the long date, "%d" the short date, "%p" the page,
// "%P" the page count, "%%" a percent sign.
QString expandCaption(const QString& caption, const QDate& today, int page, int pages);
// A value in a text box's format: "" the general format; a time format
// ("hh:mm", "hh:mm:ss") for times and texts that read as times.
QString formatValue(const QVariant& value, const QString& format);

// Paints one page of a document with the painter's origin at the body's
// top-left corner and the given device resolution (dots per inch).
void paintPage(QPainter& painter, const Page& page, double dpi);
// Paints every page on a paged device (a printer set to its full page, a PDF
// writer without margins) whose origin is the paper's corner, each page's
// body at the document's margins.
bool paintDocument(const Document& doc, QPagedPaintDevice& device, double dpi);
// Writes the document as a PDF; false when the file cannot be written.
bool writePdf(const Document& doc, const QString& path);

}  // namespace Report
