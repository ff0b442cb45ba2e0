/*
 * Does the arithmetic of label printing, from the typed sheet settings to pages ready to print,
 * without touching a window. ReadSheet turns the layout texts into numbers, PlaceLabels spreads
 * the marked rows over sheets, CheckSheets looks for the first label that would lose text, and
 * SheetDocument makes one page of a sheet. The last two share layOut, so what is checked is broken
 * into lines just like what is printed. Gaps and margins are typed in millimetres, places are in
 * centimetres, and text is measured in twips. The functions keep no state besides constant tables.
 */
#include "reports/LabelLayout.h"

#include "platform/Funcoes_Gerais.h"

#include <QFontMetricsF>
#include <QLocale>
#include <cmath>
#include <limits>

namespace Labels {

// ---- numbers ----------------------------------------------------------------

std::optional<double> ReadNumber(const QString& text) {
    // Reads by the application's default locale, so where the comma is the decimal sign "3,5"
    // gives 3.5. Blank text fails, and the finite test keeps out infinity and NaN, which would
    // pass through all later sums.
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> ReadWhole(const QString& text) {
    const std::optional<double> v = ReadNumber(text);
    // The range is tested before the cast, because converting a double that does not fit into an
    // int is undefined. A fraction is rounded, not refused.
    if (!v || std::fabs(*v) > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(Arredonda_Par(*v));
}

QString WriteNumber(double v, int decimals) {
    // Without this option a locale may write 1234 as "1.234", which reads like a decimal number.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(v, 'f', decimals);
    const QString point = locale.decimalPoint();
    // Zeros are stripped only behind a decimal point, so "100" written without decimals keeps its
    // zeros. With two decimals 8.5 goes from "8,50" to "8,5", and 3 from "3,00" by way of "3," to
    // "3".
    if (s.contains(point)) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    // A tiny negative such as -0.001 rounds to "-0,00", which the stripping above leaves as "-0".
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

QString WriteNear(double v, bool up) {
    // A hundredth of a centimetre is the finest a margin is typed in; the
    // epsilon keeps a value that printer descriptions give in points of
    // single precision (3 mm read back as 0,3000003 cm) itself.
    const double hundredths = up ? std::ceil(v * 100 - 1e-3) : std::floor(v * 100 + 1e-3);
    return WriteNumber(hundredths / 100);
}

// ---- label size -------------------------------------------------------------

const std::vector<Preset>& Presets() {
    // Sizes are hundredths of a centimetre: 850 by 550 is 8.5 x 5.5 cm. The first entry is the
    // prompt of the list, and its zero size marks it as no real choice. The vector is built once
    // and stays, so pointers into it from FindPreset remain valid.
    static const std::vector<Preset> list{
        {QStringLiteral("Select..."), 0, 0},
        {QStringLiteral("Business Card"), 850, 550},
        {QStringLiteral("Greeting Card"), 850, 1100},
        {QStringLiteral("Post Card (5.5 x 4.25)"), 550, 425},
        {QStringLiteral("Post Card (8.5 x 5.47)"), 850, 547},
        {QStringLiteral("CD Booklet"), 1210, 1210},
        {QStringLiteral("CD Inlay"), 1500, 1180},
        {QStringLiteral("DVD Booklet"), 1210, 1800},
        {QStringLiteral("DVD Insert"), 2730, 1800},
    };
    return list;
}

// Needs the exact name. The prompt entry is passed over by its zero width, so it gives null like
// an unknown name.
const Preset* FindPreset(const QString& name) {
    for (const Preset& p : Presets())
        if (p.width > 0 && p.name == name) return &p;
    return nullptr;
}

// Takes hundredths of a centimetre, as the presets hold them: 850 and 547 give "8,5 x 5,47 cm"
// under a decimal comma.
QString SizeText(int w, int h) {
    return WriteNumber(w / 100.0) + QStringLiteral(" x ") + WriteNumber(h / 100.0) + QStringLiteral(" cm");
}

// ---- sheet layout -----------------------------------------------------------

const std::array<SheetFieldInfo, 6>& SheetFields() {
    // The rows must stand in the order of the SheetField values, because InfoOf uses the value as
    // an index. A swapped row would put the wrong caption into messages.
    static const std::array<SheetFieldInfo, 6> fields{{
        {SheetField::Columns, 1, 100, "columns", "Colunas"},
        {SheetField::Rows, 1, 100, "rows", "Linhas"},
        {SheetField::RowSpacing, 1, 10000, "rowspacing", "Espaço da linha"},
        {SheetField::ColumnSpacing, 1, 1000, "columnspacing", "Espaço da coluna"},
        {SheetField::TopMargin, 1, 1000, "topmargin", "Margem superior"},
        {SheetField::LeftMargin, 1, 1000, "leftmargin", "Margem esquerda"},
    }};
    return fields;
}

const SheetFieldInfo& InfoOf(SheetField f) { return SheetFields()[static_cast<std::size_t>(f)]; }

// Returns a reference into the layout, so the caller can write the field as well as read it.
QString& TextOf(SheetLayout& l, SheetField f) {
    switch (f) {
    case SheetField::Columns: return l.columns;
    case SheetField::Rows: return l.rows;
    case SheetField::RowSpacing: return l.rowspacing;
    case SheetField::ColumnSpacing: return l.columnspacing;
    case SheetField::TopMargin: return l.pagemargintop;
    case SheetField::LeftMargin: return l.pagemarginleft;
    }
    // Reached only by a value outside the six named fields; it gives the function a valid
    // reference to return.
    return l.columns;
}

// Casting const away does no harm here: the other overload merely picks a member, and the result
// is const again.
const QString& TextOf(const SheetLayout& l, SheetField f) { return TextOf(const_cast<SheetLayout&>(l), f); }

std::optional<SheetNumbers> ReadSheet(const SheetLayout& layout, QString* problem) {
    // Callers may pass null when they want no message; the result is empty either way.
    auto fail = [&](const QString& why) -> std::optional<SheetNumbers> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // Stops at the first bad field in table order. Once this loop is through, the gap and margin
    // texts below can be read without another test.
    for (const SheetFieldInfo& f : SheetFields()) {
        if (!ReadNumber(TextOf(layout, f.field)))
            return fail(QStringLiteral("A configuração da folha de etiquetas tem um valor que não é número em \"%1\": \"%2\".\n"
                                       "Corrija-o em \"Configurar folha de etiquetas\".")
                            .arg(QString::fromUtf8(f.caption), TextOf(layout, f.field)));
    }
    SheetNumbers n;
    n.columns = *ReadWhole(layout.columns);
    n.rows = *ReadWhole(layout.rows);
    // Tested after rounding, so what counts is the whole number that PlaceLabels will use.
    if (n.columns < 1 || n.rows < 1 || n.columns > 100 || n.rows > 100)
        return fail(QStringLiteral("A folha de etiquetas precisa ter de 1 a 100 colunas e de 1 a 100 linhas.\n"
                                   "Corrija-a em \"Configurar folha de etiquetas\"."));
    // Gaps and margins are millimetres; labels are placed in centimetres.
    n.columnGap = *ReadNumber(layout.columnspacing) / 10.0;
    // 3 mm typed becomes 0.3 cm.
    n.rowGap = *ReadNumber(layout.rowspacing) / 10.0;
    n.marginTop = *ReadNumber(layout.pagemargintop) / 10.0;
    n.marginLeft = *ReadNumber(layout.pagemarginleft) / 10.0;
    // A negative gap lays labels over each other, a negative margin off the paper.
    for (const SheetField f : {SheetField::ColumnSpacing, SheetField::RowSpacing, SheetField::TopMargin,
                               SheetField::LeftMargin}) {
        // Zero is allowed: labels may touch each other and start at the paper's edge.
        if (*ReadNumber(TextOf(layout, f)) < 0)
            return fail(QStringLiteral("A configuração da folha de etiquetas tem um valor negativo em \"%1\": \"%2\".\n"
                                       "Corrija-o em \"Configurar folha de etiquetas\".")
                            .arg(QString::fromUtf8(InfoOf(f).caption), TextOf(layout, f)));
    }
    return n;
}

// ---- preview ----------------------------------------------------------------

Preview ShowPreview(double w, double h, const SheetLayout& t, const QSizeF& paperMm) {
    // Scales the sheet down to one unit for 4 mm. Unlike ReadSheet it refuses nothing: an
    // unreadable text counts as 0, so the preview can follow a field that is still empty or half
    // typed.
    Preview p;
    p.sheet = paperMm / 4.0;
    const double rowsText = ReadNumber(t.rows).value_or(0);
    const double columnsText = ReadNumber(t.columns).value_or(0);
    // Counts beyond the scroll bars' reach would only freeze the dialog.
    const int R = std::clamp(ReadWhole(t.rows).value_or(0), 0, 100);
    const int C = std::clamp(ReadWhole(t.columns).value_or(0), 0, 100);
    const double rowGap = ReadNumber(t.rowspacing).value_or(0) / 4.0;
    const double columnGap = ReadNumber(t.columnspacing).value_or(0) / 4.0;
    const double top = ReadNumber(t.pagemargintop).value_or(0) / 4.0;
    const double left = ReadNumber(t.pagemarginleft).value_or(0) / 4.0;
    // Label sizes come in centimetres and need the factor 10 that paper, gaps and margins do not:
    // 8.5 cm is 85 mm, or 21.25 units.
    const double bw = w / 4.0 * 10.0, bh = h / 4.0 * 10.0;

    p.rowMarkers.reserve(static_cast<std::size_t>(R));
    p.boxes.reserve(static_cast<std::size_t>(R) * static_cast<std::size_t>(C));
    double y = 0;
    for (int i = 1; i <= R; ++i) {
        // The first row sits at the top margin and a later one follows the row before. With a 12
        // mm margin, 4 cm labels and a 4 mm gap, the rows start at 3, 14 and 25.
        y = i == 1 ? top : y + bh + rowGap;
        p.rowMarkers.emplace_back(left, y, bw, bh);
        double x = 0;
        for (int j = 1; j <= C; ++j) {
            x = j == 1 ? left : x + bw + columnGap;
            p.boxes.emplace_back(x, y, bw, bh);
        }
    }
    // Multiplies the counts as typed, not the rounded and limited ones that are drawn. Six
    // decimals let a fractional count show.
    p.caption = QStringLiteral("Configurações da folha de etiqueta - ") + WriteNumber(rowsText * columnsText, 6) +
                QStringLiteral(" etiqueta(s)");
    return p;
}

// ---- work area --------------------------------------------------------------

WorkArea RedrawWorkArea(const WorkAreaInput& in) {
    // Computes where the parts of the work area go and what the rulers show, and leaves applying
    // it to the caller. Bars, label and shadow are placed in the work area's coordinates, while
    // ruler marks count in the ruler's own centimetres from 0.
    WorkArea a;
    const double W = in.workWidth, H = in.workHeight;
    const double L0 = (W - in.labelWidth) / 2.0, T0 = (H - in.labelHeight) / 2.0;
    const double s = in.scrollThickness, t = in.rulerThickness;

    // Centred in the work area: a label 8.5 wide in an area of 20 starts at 5.75. A label larger
    // than the area gets a negative start and sticks out equally on both sides.
    a.label = QRectF(L0, T0, in.labelWidth, in.labelHeight);
    // Centred by its own size and then moved a little right and down, so that a shadow as large as
    // the label shows along those two edges.
    a.shadow = QRectF((W - in.shadowWidth) / 2.0 + 0.05, (H - in.shadowHeight) / 2.0 + 0.06, in.shadowWidth,
                      in.shadowHeight);
    a.vScroll = QRectF(W - s, 0, s, H - 0.44);
    a.corner = QRectF(W - s, H - s, s, s);
    a.hScroll = QRectF(0, H - s, W - 0.44, s);
    a.barTop = QRectF(L0, T0 - t, in.labelWidth, t);
    a.barLeft = QRectF(L0 - t, T0, t, in.labelHeight);
    a.barEmpty = QRectF(L0 - t, T0 - t, t, t);

    // Each number is written where the previous tick left the drawing
    // position, so a number starts 0.1 cm before its own centimetre line.
    double x = in.topRulerX;
    // The loop includes both ends: a label 9 cm wide gets the numbers 0 to 9, and behind each of
    // them nine short ticks, so the last ticks lie past the label's edge.
    const long long nw = Arredonda_Par(in.labelWidth);
    for (long long k = 0; k <= nw; ++k) {
        // Number 0 goes where the caller's topRulerX says; from then on x is 0.9 past the previous
        // line, so number 1 stands at 0.9 and number 2 at 1.9.
        a.top.texts.push_back({QPointF(x, 0), QString::number(k)});
        a.top.lines.emplace_back(k, 0.2, k, t);
        for (int j = 1; j <= 9; ++j) a.top.lines.emplace_back(k + j / 10.0, 0.3, k + j / 10.0, t);
        x = k + 0.9;
    }
    // Handed back because the drawing position carries over: it is the counterpart of the input's
    // topRulerX, 9.9 for a label of 9 cm.
    a.topRulerX = x;

    double y = in.leftRulerY;
    const long long nh = Arredonda_Par(in.labelHeight);
    for (long long k = 0; k <= nh; ++k) {
        a.left.texts.push_back({QPointF(0, y), QString::number(k)});
        a.left.lines.emplace_back(0.2, k, t, k);
        for (int j = 1; j <= 9; ++j) a.left.lines.emplace_back(0.3, k + j / 10.0, t, k + j / 10.0);
        y = k + 0.9;
    }
    a.leftRulerY = y;

    // A scroll bar is enabled when the label without its border is larger than the work area in
    // that direction.
    a.hScrollEnabled = in.labelWidth - in.labelBorder > W;
    a.vScrollEnabled = in.labelHeight - in.labelBorder > H;
    return a;
}

// ---- placement --------------------------------------------------------------

std::vector<Sheet> PlaceLabels(const std::vector<bool>& marked, const SheetNumbers& sheet, double w, double h) {
    // Fills sheets row by row, from left to right, with the marked rows; row numbers start at 1,
    // the vector at 0. With rows 1, 3 and 4 marked and one line of two columns, the first sheet
    // gets 1 and 3 and the second gets 4. It expects at least one row and one column, which
    // ReadSheet ensures.
    std::vector<Sheet> sheets;
    const int n = static_cast<int>(marked.size());
    auto isMarked = [&](int row) { return marked[static_cast<std::size_t>(row - 1)]; };
    for (int i = 1; i <= n; ++i) {
        if (!isMarked(i)) continue;
        // The sheet starts with row i; every further place takes the next
        // marked row, and i is left on the last row used.
        Sheet s;
        // Says that the next place needs a new row. It starts false because row i itself takes the
        // first place, and it is set on moving to a new column or line.
        bool advance = false;
        double y = 0;
        for (int r = 1; r <= sheet.rows && i <= n; ++r) {
            if (r == 1) {
                y = sheet.marginTop;
            } else {
                y += h + sheet.rowGap;
                advance = true;
            }
            double x = 0;
            for (int c = 1; c <= sheet.columns; ++c) {
                if (c == 1) {
                    x = sheet.marginLeft;
                } else {
                    x += w + sheet.columnGap;
                    advance = true;
                }
                if (advance) {
                    ++i;
                    advance = false;
                }
                while (i <= n && !isMarked(i)) ++i;
                // Leaves the column loop; the i <= n test of the line loop then ends the sheet,
                // which may stay partly filled.
                if (i > n) break;
                s.push_back({i, x, y});
            }
        }
        // The sheet has at least the row it began with. The outer loop's ++i then steps past the
        // last row used, so no row is placed twice.
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// The one source of the label font: line breaking, checking and printing must measure with the
// same font, or a label that passed the check could break differently on paper.
Report::FontStyle LabelFont() { return Report::DefaultFont(); }

namespace {

// The sum of the characters' own advances, and the last one's overhang: never
// less than the shaped line's ink, and far cheaper to find than shaping it.
double roughInk(const QString& t, const QFontMetricsF& fm) {
    if (t.isEmpty()) return 0;
    double sum = 0;
    for (const QChar c : t) sum += fm.horizontalAdvance(c);
    // A negative right bearing means that the last letter's ink reaches beyond its advance, as a
    // slanted letter may; a positive one is not subtracted.
    return sum + std::max(0.0, -fm.rightBearing(t.back()));
}

double exactInk(const LabelLines& l, const QFontMetricsF& fm, int width) {
    // Finds the widest line by shaping each of them, which is slow, so CheckSheets asks for it
    // only when the quick estimate passes the printable edge. Ink is capped at the label's width.
    double ink = 0;
    for (const QStringList& lines : l.lines)
        for (const QString& line : lines) ink = std::max(ink, std::min<double>(Report::inkWidth(line, fm), width));
    return ink;
}

// The label font's metrics are made once per sheet or check, not per label.
LabelLines layOut(const LabelText& text, double w, double h, const QFontMetricsF& fm) {
    // Stacks the four texts of a label from the top and records for each its first line, its
    // broken lines and whether it was cut. The number of lines that fit is rounded down, with one
    // twip added first: if rounding left a label at 1199.6 twips with lines of 240, it would still
    // hold five lines, not four.
    LabelLines out;
    const Report::FontStyle font = LabelFont();
    const double lh = Report::lineHeight(font);
    const int width = qRound(w * TwipsPerCm);
    // The label is a picture of its own size: lines below its foot are lost.
    const int maxLines = static_cast<int>(std::floor((h * TwipsPerCm + 1) / lh));
    for (int k = 0; k < 4; ++k) {
        const QString& t = text[static_cast<std::size_t>(k)];
        // The label is full. Text that still has something to show marks the label as cut, a blank
        // one is no loss. Neither counts in started, so SheetDocument makes no item for it.
        if (out.used >= maxLines) {
            if (!t.trimmed().isEmpty()) out.cut = true;
            continue;
        }
        out.first[static_cast<std::size_t>(k)] = out.used;
        QStringList& lines = out.lines[static_cast<std::size_t>(k)];
        // Most lines fit as they are; only those that do not are wrapped.
        const bool oneLine = !t.contains(u'\n') && !t.contains(u'\r');
        // A text with its own line breaks cannot be measured as one line and goes straight to
        // wrapping.
        const double rough = oneLine ? roughInk(t, fm) : 0;
        if (t.isEmpty()) {
        } else if (oneLine && rough <= width) {
            lines = QStringList{t};
            // The estimate is at least as wide as the real ink, so using it can lead to a needless
            // exact check but not to a missed overrun.
            out.inkRight = std::max(out.inkRight, rough);
        } else if (oneLine && Report::inkWidth(t, fm) <= width) {
            lines = QStringList{t};
            // The quick sum was too wide but the shaped line fits. The full width is recorded as
            // the upper bound.
            out.inkRight = std::max<double>(out.inkRight, width);
        } else {
            bool cut = false;
            // Only the height left below the earlier texts is offered; what does not fit there is
            // reported through cut.
            lines = Report::fitText(t, font, width, qRound((maxLines - out.used) * lh), &cut);
            out.cutText[static_cast<std::size_t>(k)] = cut;
            out.cut = out.cut || cut;
            out.inkRight = width;
        }
        out.used += std::max<int>(1, static_cast<int>(lines.size()));
        // Remembers the foot of the last text with something in it, so blank lines at the bottom
        // may hang over the printable edge without counting as lost.
        if (!t.trimmed().isEmpty()) out.inked = out.used;
        out.started = k + 1;
    }
    return out;
}

}  // namespace

LabelLines LayOutLabel(const LabelText& text, double w, double h) {
    // Makes the font metrics for a single label; code that goes through many labels calls layOut
    // with metrics made once.
    return layOut(text, w, h, QFontMetricsF(Report::twipFont(LabelFont())));
}

QString PaperText(const QPageSize& paper, QPageLayout::Orientation orientation, const QRectF& printableCm) {
    QString name;
    switch (paper.id()) {
    case QPageSize::A4: name = QStringLiteral("A4"); break;
    case QPageSize::Letter: name = QStringLiteral("Carta"); break;
    case QPageSize::Legal: name = QStringLiteral("Ofício"); break;
    default: name = paper.name(); break;
    }
    QSizeF cm = paper.size(QPageSize::Millimeter) / 10.0;
    // The page size is given upright, so landscape swaps the sides: A4 reads "A4 na horizontal,
    // 29,7 x 21 cm".
    if (orientation == QPageLayout::Landscape) {
        cm.transpose();
        name += QStringLiteral(" na horizontal");
    }
    QString text = QStringLiteral("%1, %2 x %3 cm").arg(name, WriteNumber(cm.width()), WriteNumber(cm.height()));
    // A hundredth short of an edge is the paper's own rounding, not a border.
    if (!printableCm.isEmpty() &&
        (printableCm.right() < cm.width() - 0.005 || printableCm.bottom() < cm.height() - 0.005))
        text += QStringLiteral("; a impressora imprime até %1 cm da borda esquerda e %2 cm da borda de cima")
                    .arg(WriteNear(printableCm.right(), false), WriteNear(printableCm.bottom(), false));
    return text;
}

std::optional<LostLabel> CheckSheets(const std::vector<Sheet>& sheets, const std::vector<LabelText>& textsByRow,
                                     double w, double h, const QRectF& printableCm, const QString& paper) {
    // Returns the first label, in printing order, that would lose something, or nothing when all
    // fit. For a label the causes are tried from the inside out: text too long for the label, a
    // start inside the unprintable border, then an end beyond the printable area.
    const double lh = Report::lineHeight(LabelFont());
    // No slack against the printer's border: a letter inside it is clipped.
    // Only the rounding of sums (a place computed to end on the edge) is
    // forgiven.
    const double slack = RoundingSlackTwips;
    const QFontMetricsF fm(Report::twipFont(LabelFont()));
    for (const Sheet& s : sheets) {
        for (const Place& p : s) {
            // Indexed by row number, so textsByRow must hold all rows of the list, marked or not.
            // SheetDocument expects its texts differently.
            const LabelText& t = textsByRow[static_cast<std::size_t>(p.row - 1)];
            const LabelLines l = layOut(t, w, h, fm);
            // A patient without a name is called by row number, so the message still points to a
            // label.
            const QString nome = t[0].trimmed().isEmpty() ? QStringLiteral("linha %1").arg(p.row) : t[0].trimmed();
            if (l.cut)
                return LostLabel{p.row, QStringLiteral("O endereço de %1 não cabe inteiro numa etiqueta de %2 x %3 cm.\n"
                                                       "Aumente a etiqueta em \"Configurar tamanho da etiqueta\".")
                                            .arg(nome, WriteNumber(w), WriteNumber(h))};
            // Starts from the cheap upper bound; if that passes the edge, the real ink is measured
            // below before the label is called lost.
            double right = p.x * TwipsPerCm + l.inkRight;
            // Counts down to the last line with text, not to the label's foot: an empty strip at
            // the bottom may leave the printable area.
            const double bottom = p.y * TwipsPerCm + l.inked * lh;
            const double edge = printableCm.right() * TwipsPerCm + slack;
            if (right > edge) right = p.x * TwipsPerCm + exactInk(l, fm, qRound(w * TwipsPerCm));
            // A label's text starts at its top left corner: that corner must
            // lie inside the border the printer cannot print.
            if (l.inked > 0 && (p.x * TwipsPerCm < printableCm.left() * TwipsPerCm - slack ||
                                p.y * TwipsPerCm < printableCm.top() * TwipsPerCm - slack))
                return LostLabel{p.row, QStringLiteral("A etiqueta de %1 começa na borda que a impressora não imprime "
                                                       "(%2 cm à esquerda, %3 cm no alto): aumente as margens.\n"
                                                       "Corrija a folha em \"Configurar etiqueta\".")
                                            .arg(nome, WriteNear(printableCm.left(), true),
                                                 WriteNear(printableCm.top(), true))};
            if (p.x < 0 || p.y < 0 || right > edge || bottom > printableCm.bottom() * TwipsPerCm + slack)
                return LostLabel{p.row, QStringLiteral("A etiqueta de %1 fica fora da área de impressão do papel "
                                                       "(%2): colunas, linhas, espaços ou margens demais.\n"
                                                       "Corrija a folha em \"Configurar etiqueta\".")
                                            .arg(nome, paper)};
        }
    }
    return std::nullopt;
}

Report::Document SheetDocument(const Sheet& sheet, const std::vector<LabelText>& texts, double w, double h,
                               QPageLayout::Orientation orientation, const QPageSize& paper) {
    // In the order of the four texts of a LabelText; the index is shared with first, lines and
    // cutText.
    static const char* const lineNames[4] = {"Nome", "Endereco", "Bairro_Cidade", "CEP"};
    Report::Document doc;
    doc.name = QStringLiteral("Etiquetas");
    doc.caption = QStringLiteral("Etiquetas");
    doc.setup.size = paper;
    doc.setup.orientation = orientation;
    // Places count from the page's corner.
    doc.setup.margins = QMarginsF(0, 0, 0, 0);
    Report::Page page;
    // One document holds one sheet, so its page is number 1 for all sheets.
    page.number = 1;
    const Report::FontStyle font = LabelFont();
    const double lh = Report::lineHeight(font);
    const int width = qRound(w * TwipsPerCm);
    const QFontMetricsF fm(Report::twipFont(font));
    for (std::size_t k = 0; k < sheet.size(); ++k) {
        const Place& p = sheet[k];
        // Here texts run parallel to the places of this sheet: texts[k] belongs to sheet[k],
        // whatever its row number.
        const LabelLines l = layOut(texts[k], w, h, fm);
        const double left = p.x * TwipsPerCm, top = p.y * TwipsPerCm;
        // Stops at the last text that still had room on the label.
        for (int line = 0; line < l.started; ++line) {
            const auto i = static_cast<std::size_t>(line);
            Report::DisplayItem it;
            it.kind = Report::ItemKind::Text;
            it.section = QStringLiteral("Linha %1").arg(p.row);
            it.control = QString::fromLatin1(lineNames[line]);
            // A blank text has no lines but still gets a box one line high, matching the line that
            // layOut reserved for it.
            const int n = std::max<int>(1, static_cast<int>(l.lines[i].size()));
            it.box = QRect(qRound(left), qRound(top + l.first[i] * lh), width, qRound(n * lh));
            it.text = texts[k][i];
            it.textWidth = width;
            it.font = font;
            // The breaks found by layOut go along with the full text, so the page shows the lines
            // that CheckSheets measured.
            it.lines = l.lines[i];
            it.cut = l.cutText[i];
            page.items.push_back(std::move(it));
        }
    }
    doc.pages.push_back(std::move(page));
    return doc;
}

QString NoAddressWarning(const std::vector<LabelText>& marked, const QString& what) {
    // Limits the names so the message stays readable: with 12 patients concerned it lists ten and
    // adds "e mais 2".
    constexpr int Shown = 10;
    QStringList names;
    int more = 0;
    for (const LabelText& t : marked) {
        // One filled line among the three below the name is enough to pass; spaces alone count as
        // blank.
        if (!t[1].trimmed().isEmpty() || !t[2].trimmed().isEmpty() || !t[3].trimmed().isEmpty()) continue;
        if (names.size() < Shown) names << t[0].trimmed();
        else ++more;
    }
    // An empty result tells the caller that there is nothing to warn about.
    if (names.isEmpty()) return {};
    QString list = names.join(QStringLiteral(", "));
    if (more > 0) list += QStringLiteral(" e mais %1").arg(more);
    return QStringLiteral("%1 sem endereço nenhum: %2 sairia só com o nome.\n%3")
        .arg(names.size() + more == 1 ? QStringLiteral("Paciente") : QStringLiteral("Pacientes"), what, list);
}

// ---- print manager choices ---------------------------------------------------

const QStringList& QualityNames() {
    // The position gives the value in QualityValue, so reordering the names would change what a
    // choice means.
    static const QStringList names{QStringLiteral("Draft"), QStringLiteral("Low"), QStringLiteral("Medium"),
                                   QStringLiteral("High")};
    return names;
}

const QStringList& OrientationNames() {
    static const QStringList names{QStringLiteral("Portrait"), QStringLiteral("Landscape")};
    return names;
}

// Numbers the names downwards from -1: "Draft" is -1 and "High" is -4. A name that is not in the
// list gives 0, which no listed name does.
int QualityValue(const QString& name) {
    const int i = static_cast<int>(QualityNames().indexOf(name));
    return i < 0 ? 0 : -(i + 1);
}

// Counts upwards from 1: "Portrait" is 1, "Landscape" 2, and an unknown name 0.
int OrientationValue(const QString& name) {
    const int i = static_cast<int>(OrientationNames().indexOf(name));
    return i < 0 ? 0 : i + 1;
}

}  // namespace Labels
