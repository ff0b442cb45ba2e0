#include "reports/ReportEngine.h"

#include "reports/PrintTarget.h"
#include "platform/AppPaths.h"
#include "platform/DataEnvironment.h"
#include "platform/Seams.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QVarLengthArray>
#include <memory>
#include <QLocale>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace Report {

// ---- sections ---------------------------------------------------------------
Control& Section::Controls(int position) {
    if (position < 1 || position > static_cast<int>(controls.size()))
        throw std::out_of_range("control position out of range");
    return controls[static_cast<std::size_t>(position - 1)];
}
const Control& Section::Controls(int position) const { return const_cast<Section*>(this)->Controls(position); }

Control* Section::find(QStringView name) {
    for (auto& c : controls)
        if (QStringView(c.Name).compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QSizeF PageSetup::paperTwips() const {
    const QSizeF pt = size.size(QPageSize::Point);
    const QSizeF twips(pt.width() * TwipsPerPoint, pt.height() * TwipsPerPoint);
    return orientation == QPageLayout::Portrait ? twips : twips.transposed();
}
int PageSetup::bodyWidth() const {
    return static_cast<int>(paperTwips().width() - margins.left() - margins.right());
}
int PageSetup::bodyHeight() const {
    return static_cast<int>(paperTwips().height() - margins.top() - margins.bottom());
}

// ---- display list helpers -----------------------------------------------------
std::vector<const DisplayItem*> Page::itemsOf(QStringView control) const {
    std::vector<const DisplayItem*> out;
    for (const auto& it : items)
        if (QStringView(it.control).compare(control, Qt::CaseInsensitive) == 0) out.push_back(&it);
    return out;
}

const DisplayItem* Page::first(QStringView control) const {
    for (const auto& it : items)
        if (QStringView(it.control).compare(control, Qt::CaseInsensitive) == 0) return &it;
    return nullptr;
}

QString Page::allText() const {
    std::vector<const DisplayItem*> texts;
    for (const auto& it : items)
        if (it.kind == ItemKind::Text) texts.push_back(&it);
    std::stable_sort(texts.begin(), texts.end(), [](const DisplayItem* a, const DisplayItem* b) {
        return a->box.top() != b->box.top() ? a->box.top() < b->box.top() : a->box.left() < b->box.left();
    });
    QStringList out;
    for (const auto* t : texts) out << t->lines.join(QLatin1Char('\n'));
    return out.join(QLatin1Char('\n'));
}

// ---- report definition ----------------------------------------------------------
Section& DataReport::Sections(QStringView name) {
    for (auto& s : sections)
        if (QStringView(s.Name).compare(name, Qt::CaseInsensitive) == 0) return s;
    throw std::out_of_range("unknown section");
}
const Section& DataReport::Sections(QStringView name) const { return const_cast<DataReport*>(this)->Sections(name); }

Section& DataReport::addSection(const QString& name, SectionKind kind, int height) {
    sections.push_back(Section{name, kind, height, {}});
    return sections.back();
}

Control DataReport::label(const QString& name, const QString& caption, int left, int top, int width, int height,
                          FontStyle font, Align align) {
    Control c;
    c.Name = name;
    c.Kind = ControlKind::Label;
    c.Caption = caption;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.Font = font;
    c.Alignment = align;
    return c;
}

Control DataReport::textBox(const QString& name, const QString& field, int left, int top, int width, int height,
                            FontStyle font, const QString& format) {
    Control c;
    c.Name = name;
    c.Kind = ControlKind::TextBox;
    c.DataField = field;
    c.DataFormat = format;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.Font = font;
    return c;
}

Control DataReport::line(const QString& name, int left, int top, int width, LineStyle style) {
    Control c;
    c.Name = name;
    c.Kind = ControlKind::Line;
    c.Left = left, c.Top = top, c.Width = width, c.Height = 0;
    c.BorderStyle = style;
    return c;
}

Control DataReport::whole(Control box) {
    box.Whole = true;
    return box;
}

Control DataReport::rect(const QString& name, int left, int top, int width, int height) {
    Control c;
    c.Name = name;
    c.Kind = ControlKind::Rectangle;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    return c;
}

namespace {

int fieldIndex(const Recordset& rows, const QString& name) {
    const QStringList& fields = rows.Fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// An item placed by the first pass; its text is finished by the second,
// once the number of pages is known.
struct Placed {
    DisplayItem item;
    const Control* control = nullptr;
    bool isLabel = false;
};

const Section* sectionOf(const std::vector<Section>& sections, SectionKind kind) {
    for (const auto& s : sections)
        if (s.Kind == kind) return &s;
    return nullptr;
}

}  // namespace

namespace {
double inkWidthOf(const QString& text, const FontStyle& fonte);

// Defined with the text measures below.
void fitAt(DisplayItem& it, const FontStyle& f, int height);
void fitDataBox(DisplayItem& it, const Control& c, int room);
int roomUnder(const Section& s, const Control& c);

// A page number is never cut: "1 / 71" on the last page of a list of 715
// pages reads as a wrong count. A label showing one grows to fit it, to the
// left when right-aligned, otherwise into the page's right margin.
void fitPageNumber(DisplayItem& it, const Control& c, int bodyWidth) {
    if (!c.Caption.contains(QLatin1String("%p")) && !c.Caption.contains(QLatin1String("%P"))) return;
    const int needed = static_cast<int>(std::ceil(inkWidthOf(it.text, it.font))) + 1;
    if (needed <= qMax(it.box.width(), it.textWidth)) return;
    if (it.align == Align::Right) {
        it.box.setLeft(it.box.right() + 1 - needed);
        it.textWidth = needed;
    } else {
        it.textWidth = qMax(needed, bodyWidth - it.box.left());
    }
}

}  // namespace

int DataReport::TextWidth(const Control& c) const {
    if (c.Kind == ControlKind::Label && c.Alignment == Align::Left && ReportWidth > c.Left)
        return qMax(c.Width, ReportWidth - c.Left);
    return c.Width;
}

Document DataReport::Layout(const Recordset& rows, const QDate& today) const {
    // Every bound field must be one the rows carry: a misspelt field would
    // otherwise print an empty box without anyone noticing.
    std::map<QString, int> columns;
    for (const auto& s : sections)
        for (const auto& c : s.controls)
            if (c.Kind == ControlKind::TextBox) {
                const int i = fieldIndex(rows, c.DataField);
                if (i < 0 && (rows.Size() > 0 || !rows.Fields().isEmpty()))
                    throw DbError(DbErrors::UnknownQuery,
                                  QStringLiteral("Relatório %1: campo %2 não encontrado").arg(Name, c.DataField));
                columns[c.Name] = i;
            }

    const Section* reportHeader = sectionOf(sections, SectionKind::ReportHeader);
    const Section* pageHeader = sectionOf(sections, SectionKind::PageHeader);
    const Section* detail = sectionOf(sections, SectionKind::Detail);
    const Section* pageFooter = sectionOf(sections, SectionKind::PageFooter);
    const Section* reportFooter = sectionOf(sections, SectionKind::ReportFooter);

    const int bodyHeight = Setup.bodyHeight();
    const int footerHeight = pageFooter ? pageFooter->Height : 0;
    const int limit = bodyHeight - footerHeight;  // where the page footer starts

    std::vector<std::vector<Placed>> pages;
    int y = 0;
    int detailsOnPage = 0;

    auto place = [&](const Section& s, int top, int row) {
        for (const auto& c : s.controls) {
            Placed p;
            p.control = &c;
            DisplayItem& it = p.item;
            it.section = s.Name;
            it.control = c.Name;
            it.box = QRect(c.Left, top + c.Top, c.Width, c.Height);
            it.font = c.Font;
            it.align = c.Alignment;
            it.style = c.BorderStyle;
            switch (c.Kind) {
            case ControlKind::Label:
                it.kind = ItemKind::Text;
                it.text = c.Caption;
                p.isLabel = true;
                it.textWidth = TextWidth(c);
                break;
            case ControlKind::TextBox: {
                it.kind = ItemKind::Text;
                const int col = columns.at(c.Name);
                if (row >= 0 && col >= 0)
                    it.text = formatValue(rows.Row(row).at(static_cast<std::size_t>(col)), c.DataFormat);
                break;
            }
            case ControlKind::Line:
                it.kind = ItemKind::Line;
                it.box.setHeight(0);
                break;
            case ControlKind::Rectangle:
                it.kind = ItemKind::Rect;
                break;
            }
            pages.back().push_back(std::move(p));
        }
    };
    // Bound boxes outside the detail read the first row, as the header of a
    // one-row report would.
    const int headerRow = rows.Size() > 0 ? 0 : -1;
    auto startPage = [&]() {
        pages.emplace_back();
        y = 0;
        detailsOnPage = 0;
        if (pages.size() == 1 && reportHeader && reportHeader->Height > 0) {
            place(*reportHeader, y, headerRow);
            y += reportHeader->Height;
        }
        if (pageHeader && pageHeader->Height > 0) {
            place(*pageHeader, y, headerRow);
            y += pageHeader->Height;
        }
    };
    auto finishPage = [&]() {
        if (pageFooter && pageFooter->Height > 0) place(*pageFooter, limit, headerRow);
    };

    startPage();
    if (detail && detail->Height > 0) {
        for (int r = 0; r < rows.Size(); ++r) {
            // A band taller than a whole page still goes on a page of its
            // own, cut by the footer, rather than looping forever.
            if (y + detail->Height > limit && detailsOnPage > 0) {
                finishPage();
                startPage();
            }
            place(*detail, y, r);
            y += detail->Height;
            ++detailsOnPage;
        }
    }
    if (reportFooter && reportFooter->Height > 0) {
        if (y + reportFooter->Height > limit && detailsOnPage > 0) {
            finishPage();
            startPage();
        }
        place(*reportFooter, y, headerRow);
        y += reportFooter->Height;
    }
    finishPage();

    // Second pass: the page count is known, so "%P" can be written.
    Document doc;
    doc.name = Name;
    doc.caption = Caption;
    doc.setup = Setup;
    const int total = static_cast<int>(pages.size());
    // A control fits the same text the same way on every row and page: each
    // caption is measured once per report, and a value the row before showed
    // in the same box (the city of a list of one city) is not measured again.
    struct Fitted {
        QString text;
        QStringList lines;
        qreal firstAdvance = -1;
        FontStyle font;
        bool cut = false;
        int height = 0;
    };
    QHash<std::pair<const Control*, QString>, Fitted> captions;
    QHash<const Control*, Fitted> lastValue;
    QHash<const Control*, int> rooms;
    for (const auto& s : sections)
        for (const auto& c : s.controls)
            if (c.Kind == ControlKind::TextBox) rooms.insert(&c, roomUnder(s, c));
    for (int i = 0; i < total; ++i) {
        Page page;
        page.number = i + 1;
        page.items.reserve(pages[static_cast<std::size_t>(i)].size());
        for (auto& p : pages[static_cast<std::size_t>(i)]) {
            DisplayItem& it = p.item;
            if (it.kind == ItemKind::Text) {
                if (p.isLabel) it.text = expandCaption(it.text, today, page.number, total);
                if (it.textWidth <= 0) it.textWidth = it.box.width();
                if (p.isLabel) fitPageNumber(it, *p.control, Setup.bodyWidth());
                const Fitted* known = nullptr;
                if (p.isLabel) {
                    const auto found = captions.constFind(std::make_pair(p.control, it.text));
                    if (found != captions.cend()) known = &*found;
                } else {
                    const auto found = lastValue.constFind(p.control);
                    if (found != lastValue.cend() && found->text == it.text) known = &*found;
                }
                if (known) {
                    it.lines = known->lines;
                    it.firstAdvance = known->firstAdvance;
                    it.font = known->font;
                    it.cut = known->cut;
                    it.box.setHeight(known->height);
                } else {
                    if (p.isLabel)
                        fitAt(it, it.font, it.box.height());
                    else
                        fitDataBox(it, *p.control, rooms.value(p.control));
                    const Fitted f{it.text, it.lines, it.firstAdvance, it.font, it.cut, it.box.height()};
                    if (p.isLabel) captions.insert(std::make_pair(p.control, it.text), f);
                    else lastValue.insert(p.control, f);
                }
            }
            page.items.push_back(std::move(it));
        }
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

void DataReport::Show() {
    if (!DE::Find(DataMember))
        throw DbError(DbErrors::UnknownQuery, QStringLiteral("Relatório %1: comando %2 desconhecido").arg(Name, DataMember));
    // The rows and captions as they are now: printing on another printer's
    // paper lays out the same report again.
    const auto rows = std::make_shared<const Recordset>(DE::Result(DataMember));
    const QDate today = Seams::Today();
    const DataReport report = *this;
    PrintTarget::Preview(Printable(Setup, [report, rows, today](const PageSetup& setup) {
        DataReport onPaper = report;
        onPaper.Setup = setup;
        return onPaper.Layout(*rows, today);
    }));
}

PageSetup OnPaper(const PageSetup& design, const QPageSize& paper, const QMarginsF& borderTwips) {
    PageSetup setup = design;
    setup.size = paper;
    const QMarginsF& m = design.margins;
    const QMarginsF& b = borderTwips;
    setup.margins = QMarginsF(std::max(m.left(), b.left()), std::max(m.top(), b.top()), std::max(m.right(), b.right()),
                              std::max(m.bottom(), b.bottom()));
    return setup;
}

namespace {
using LayoutOn = std::function<Document(const PageSetup&)>;

Document laidOut(const PageSetup& design, const PageSetup& setup, const std::shared_ptr<const LayoutOn>& layout) {
    Document doc = (*layout)(setup);
    doc.relayout = [design, layout](const QPageSize& paper, const QMarginsF& border) {
        return laidOut(design, OnPaper(design, paper, border), layout);
    };
    return doc;
}
}  // namespace

Document Printable(const PageSetup& design, std::function<Document(const PageSetup&)> layout) {
    return laidOut(design, design, std::make_shared<const LayoutOn>(std::move(layout)));
}

// ---- text -------------------------------------------------------------------------
QFont twipFont(const FontStyle& fonte) {
    QFont f;
    f.setFamilies({fonte.family, QStringLiteral("Liberation Sans")});
    f.setPixelSize(qMax(1, qRound(fonte.pointSize * TwipsPerPoint)));
    f.setBold(fonte.bold);
    f.setItalic(fonte.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

namespace {
// A report uses a handful of fonts over thousands of items: each font and its
// metrics are built once per run and kept (reports are laid out and painted
// on the GUI thread only).
struct FontEntry {
    FontStyle estilo;
    QFont font;
    QFontMetricsF metrics;
};
const FontEntry& fontEntry(const FontStyle& fonte) {
    static std::vector<std::unique_ptr<FontEntry>> cache;
    for (const auto& e : cache)
        if (e->estilo == fonte) return *e;
    const QFont f = twipFont(fonte);
    cache.push_back(std::make_unique<FontEntry>(FontEntry{fonte, f, QFontMetricsF(f)}));
    return *cache.back();
}
double inkWidthOf(const QString& text, const FontStyle& fonte) { return inkWidth(text, fontEntry(fonte).metrics); }
}  // namespace

double lineHeight(const FontStyle& fonte) { return fontEntry(fonte).metrics.height(); }

double inkWidth(const QString& text, const QFontMetricsF& fm) {
    if (text.isEmpty()) return 0;
    return fm.horizontalAdvance(text) - fm.rightBearing(text.back());
}

namespace {

// The characters of a line whose drawing lies entirely within the width, and
// their advance (shaping a text is the dearest step of measuring it, so the
// width found here is kept for the painting).
QString cutToWidth(const QString& text, const QFontMetricsF& fm, double width, bool* cut, qreal* advance) {
    if (text.isEmpty()) {
        *advance = 0;
        return text;
    }
    const qreal whole = fm.horizontalAdvance(text);
    if (whole - fm.rightBearing(text.back()) <= width) {
        *advance = whole;
        return text;
    }
    if (cut) *cut = true;
    int lo = 0, hi = static_cast<int>(text.size());
    while (lo < hi) {  // the longest prefix that fits
        const int mid = (lo + hi + 1) / 2;
        if (inkWidth(text.left(mid), fm) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QString kept = text.left(lo);
    *advance = fm.horizontalAdvance(kept);
    return kept;
}

QString trimRight(const QString& s) {
    int n = static_cast<int>(s.size());
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// What a cut leaves at its end that reads as nothing: blanks and the
// separators between the parts of an address or a heading.
QString trimSeparators(const QString& s) {
    static const QString separators = QStringLiteral(",;:-/\u2013\u2014");
    int n = static_cast<int>(s.size());
    while (n > 0 && (s.at(n - 1).isSpace() || separators.contains(s.at(n - 1)))) --n;
    return s.left(n);
}

// A line too wide for its box, cut where a word ends and closed by "…": a
// word or number shown in part reads as other data ("apartamento 21" for
// "apartamento 2103"). Only a first word wider than the box is cut inside.
QString elideAtWord(const QString& text, const QFontMetricsF& fm, double width, qreal* advance) {
    static const QString dots(QChar(0x2026));
    auto fits = [&](const QString& s) { return inkWidth(s + dots, fm) <= width; };
    // Where each word ends, in order: a longer prefix is never narrower. A
    // number written in groups ("(11) 98765-4321") ends only after its last
    // group: its area code alone would read as the whole number.
    const auto numberGroup = [](QStringView w) {
        static const QString marks = QStringLiteral("()+-./");
        bool digit = false;
        for (QChar ch : w) {
            if (ch.isDigit()) digit = true;
            else if (!marks.contains(ch)) return false;
        }
        return digit;
    };
    QList<int> ends;
    int wordStart = 0;
    for (int i = 1; i < text.size(); ++i) {
        if (text.at(i - 1).isSpace() && !text.at(i).isSpace()) wordStart = i;
        if (!text.at(i).isSpace() || text.at(i - 1).isSpace()) continue;
        int next = i;
        while (next < text.size() && text.at(next).isSpace()) ++next;
        int nextEnd = next;
        while (nextEnd < text.size() && !text.at(nextEnd).isSpace()) ++nextEnd;
        if (next < text.size() && numberGroup(QStringView(text).mid(wordStart, i - wordStart)) &&
            numberGroup(QStringView(text).mid(next, nextEnd - next)))
            continue;
        ends << i;
    }
    int lo = 0, hi = static_cast<int>(ends.size());  // words that fit: at least lo, fewer than hi + 1
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fits(trimSeparators(text.left(ends[mid - 1]))))
            lo = mid;
        else
            hi = mid - 1;
    }
    QString kept = lo > 0 ? trimSeparators(text.left(ends[lo - 1])) : QString();
    if (kept.isEmpty()) {
        int a = 0, b = static_cast<int>(text.size());
        while (a < b) {
            const int mid = (a + b + 1) / 2;
            if (fits(text.left(mid)))
                a = mid;
            else
                b = mid - 1;
        }
        kept = trimRight(text.left(a));
        if (kept.isEmpty() && !fits(QString())) {
            *advance = 0;
            return QString();
        }
    }
    kept += dots;
    *advance = fm.horizontalAdvance(kept);
    return kept;
}

}  // namespace

QString elideLine(const QString& text, const FontStyle& fonte, double width, bool* cut) {
    const FontEntry& fe = fontEntry(fonte);
    const QString line = trimRight(text);
    if (cut) *cut = false;
    if (inkWidth(line, fe.metrics) <= width) return line;
    if (cut) *cut = true;
    qreal advance = 0;
    return elideAtWord(line, fe.metrics, width, &advance);
}

QStringList fitText(const QString& text, const FontStyle& fonte, int width, int height, bool* cut) {
    QList<qreal> advances;
    return fitLines(text, fonte, width, height, cut, advances);
}

QStringList fitLines(const QString& text, const FontStyle& fonte, int width, int height, bool* cut,
                     QList<qreal>& advances) {
    if (cut) *cut = false;
    advances.clear();
    if (text.isEmpty()) return {};
    if (width <= 0) {
        advances = {0};
        return {QString()};
    }
    const FontEntry& fe = fontEntry(fonte);
    const QFont& font = fe.font;
    const QFontMetricsF& fm = fe.metrics;
    const double lh = fm.height();
    // A box always shows its first line whole, even when the font is a little
    // taller than the box; further lines must (almost) fit inside it.
    const int maxLines = qMax(1, static_cast<int>(std::floor((height + lh * 0.1) / lh)));

    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    if (maxLines == 1) {
        // One line: line breaks read as blanks; a text too wide is cut where
        // a word ends and closed by "…".
        QString one = normalised;
        one.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        one = trimRight(one);
        const qreal whole = fm.horizontalAdvance(one);
        if (one.isEmpty() || whole - fm.rightBearing(one.back()) <= width) {
            advances = {whole};
            return {one};
        }
        if (cut) *cut = true;
        qreal w = 0;
        const QString line = elideAtWord(one, fm, width, &w);
        advances = {w};
        return {line};
    }

    QStringList lines;
    QList<int> starts;  // where each line starts in the text
    int offset = 0;
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString para = QString(paragraphs[p]).replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (para.isEmpty()) {
            lines << QString();
            advances << 0;
            starts << offset;
        } else {
            QTextLayout layout(para, font);
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (;;) {
                QTextLine l = layout.createLine();
                if (!l.isValid()) break;
                l.setLineWidth(width);
                qreal w = 0;
                lines << cutToWidth(trimRight(para.mid(l.textStart(), l.textLength())), fm, width, cut, &w);
                advances << w;
                starts << offset + l.textStart();
            }
            layout.endLayout();
        }
        offset += static_cast<int>(paragraphs[p].size()) + 1;
        if (lines.size() > maxLines) break;
    }
    // Blank lines at the end of a text take no room worth showing.
    while (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
        advances.removeLast();
        starts.removeLast();
    }
    if (lines.size() > maxLines) {
        if (cut) *cut = true;
        lines = lines.mid(0, maxLines);
        advances = advances.mid(0, maxLines);
        // A box that cannot hold its text says so: its last line takes the
        // whole words of the rest of its paragraph that fit and ends in "…",
        // as a one-line box does, rather than stopping where the wrapping
        // happened to leave it.
        const int from = starts[maxLines - 1];
        const int end = static_cast<int>(normalised.indexOf(QLatin1Char('\n'), from));
        const QString rest =
            trimRight(normalised.mid(from, end < 0 ? -1 : end - from).replace(QLatin1Char('\t'), QLatin1Char(' ')));
        const QString marked = rest + QChar(0x2026);
        qreal w = 0;
        if (!rest.isEmpty() && inkWidth(marked, fm) <= width) {
            lines.back() = marked;
            w = fm.horizontalAdvance(marked);
        } else {
            lines.back() = elideAtWord(rest, fm, width, &w);
        }
        advances.back() = w;
    }
    return lines;
}

namespace {

constexpr double SizeStep = 0.25;

// Fits the item's text at a size of its font into lines as tall as `height`
// allows (one twip: one line).
void fitAt(DisplayItem& it, const FontStyle& f, int height) {
    QList<qreal> advances;
    bool cut = false;
    it.lines = fitLines(it.text, f, it.textWidth, height, &cut, advances);
    it.font = f;
    it.firstAdvance = advances.value(0, -1);
    it.cut = cut;
}

// A one-line data box whose text does not fit is drawn in a smaller size of
// its font, down to `smallest`, before anything is cut; the box keeps its
// place and size. False when the text does not fit even then.
bool shrinkOneLine(DisplayItem& it, double smallest) {
    FontStyle f = it.font;
    while (it.cut && f.pointSize - SizeStep >= smallest - 1e-9) {
        f.pointSize -= SizeStep;
        fitAt(it, f, 1);
    }
    return !it.cut;
}

// A value that must not be cut, over at most `most` lines: broken only after
// a blank or a mark that parts an address or a number ("@", ".", "-", "_",
// "/", ","), so every piece prints whole. Empty when it does not go.
QStringList wrapWhole(const QString& text, const QFontMetricsF& fm, double width, int most) {
    static const QString marks = QStringLiteral("@.-_/,");
    QStringList pieces;  // each ends where a line may break
    QString piece;
    for (int i = 0; i < text.size(); ++i) {
        piece += text.at(i);
        const bool next = i + 1 < text.size();
        if (text.at(i).isSpace() ? next && !text.at(i + 1).isSpace() : marks.contains(text.at(i))) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty()) pieces << piece;
    QStringList lines;
    QString line;
    for (const QString& p : pieces) {
        if (line.isEmpty() || inkWidth(trimRight(line + p), fm) <= width) {
            line += p;
            continue;
        }
        lines << trimRight(line);
        line = p;
    }
    if (!line.isEmpty()) lines << trimRight(line);
    if (lines.size() > most) return {};
    for (const QString& l : lines)
        if (inkWidth(l, fm) > width) return {};
    return lines;
}

// A value that must not be cut and is too wide for its box even at the
// smallest size goes on over the free room under the box, in the largest
// size at which it fits there. False when there is no such room.
bool wrapIntoRoom(DisplayItem& it, const FontStyle& design, int room) {
    const QString value = it.text.simplified();
    for (FontStyle f = design; f.pointSize >= SmallestDataPoints - 1e-9; f.pointSize -= SizeStep) {
        const FontEntry& fe = fontEntry(f);
        const int most = static_cast<int>(std::floor(room / fe.metrics.height()));
        if (most < 2) continue;
        QStringList lines = wrapWhole(value, fe.metrics, it.textWidth, most);
        if (lines.isEmpty()) continue;
        it.box.setHeight(static_cast<int>(std::ceil(fe.metrics.height() * lines.size())));
        it.lines = std::move(lines);
        it.font = f;
        it.firstAdvance = -1;
        it.cut = false;
        return true;
    }
    return false;
}

// A data box's text. A box of several lines keeps their number but never
// prints across the rule, frame or text under it (`room`, twips from the
// box's top): lines that would reach it get a smaller size until they clear
// it; a text of fewer lines keeps its size. A one-line
// box shrinks its text before cutting it; one whose value must not be cut
// (Control::Whole) then goes on under the box or, without room there, gets
// smaller still.
void fitDataBox(DisplayItem& it, const Control& c, int room) {
    const FontStyle design = it.font;
    const double lh = lineHeight(design);
    const int designed = qMax(1, static_cast<int>(std::floor((it.box.height() + lh * 0.1) / lh)));
    fitAt(it, design, it.box.height());
    if (designed >= 2) {
        if (it.lines.size() * lh <= room) return;
        int lines = designed;
        FontStyle f = design;
        while (lines * lineHeight(f) > room && f.pointSize - SizeStep >= SmallestDataPoints - 1e-9)
            f.pointSize -= SizeStep;
        if (lines * lineHeight(f) > room) {
            f = design;
            lines = qMax(1, static_cast<int>(std::floor(room / lh)));
        }
        fitAt(it, f, lines == 1 ? 1 : static_cast<int>(lines * lineHeight(f)));
        return;
    }
    if (!it.cut || shrinkOneLine(it, SmallestDataPoints) || !c.Whole) return;
    if (wrapIntoRoom(it, design, room)) return;
    shrinkOneLine(it, SizeStep);
}

// How far down from its top a data box may print before it meets the next
// rule, frame edge or text under it in its section, or the section's end:
// twips from the box's top.
int roomUnder(const Section& s, const Control& c) {
    int bottom = s.Height;
    const auto meets = [&](int edge, double keep) {
        if (edge > c.Top) bottom = qMin(bottom, static_cast<int>(std::floor(edge - keep)));
    };
    for (const Control& o : s.controls) {
        if (&o == &c || o.Left >= c.Left + c.Width || o.Left + o.Width <= c.Left) continue;
        switch (o.Kind) {
        case ControlKind::Line:
            meets(o.Top, RuleWidth / 2);
            break;
        case ControlKind::Rectangle:
            meets(o.Top, RuleWidth / 2);
            meets(o.Top + o.Height, RuleWidth / 2);
            break;
        default:
            meets(o.Top, 0);
        }
    }
    return qMax(0, bottom - c.Top);
}

}  // namespace

QString expandCaption(const QString& caption, const QDate& today, int page, int pages) {
    if (!caption.contains(QLatin1Char('%'))) return caption;
    static const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char('%') || i + 1 >= caption.size()) {
            out += c;
            continue;
        }
        const QChar code = caption.at(i + 1);
        if (code == QLatin1Char('D'))
            out += ptBR.toString(today, QLocale::LongFormat);
        else if (code == QLatin1Char('d'))
            out += today.toString(QStringLiteral("dd/MM/yyyy"));
        else if (code == QLatin1Char('p'))
            out += QString::number(page);
        else if (code == QLatin1Char('P'))
            out += QString::number(pages);
        else if (code == QLatin1Char('%'))
            out += QLatin1Char('%');
        else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

namespace {

QTime readTime(const QVariant& v) {
    if (v.typeId() == QMetaType::QTime) return v.toTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    const QString s = v.toString().trimmed();
    for (const char* f : {"H:mm", "H:mm:ss", "HH:mm", "HH:mm:ss", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"}) {
        const QString fmt = QString::fromLatin1(f);
        QTime t = QTime::fromString(s, fmt);
        if (t.isValid()) return t;
        const QDateTime dt = QDateTime::fromString(s, fmt);
        if (dt.isValid()) return dt.time();
    }
    return QTime();
}

QString generalFormat(const QVariant& value) {
    static const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        QLocale l = ptBR;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Verdadeiro") : QStringLiteral("Falso");
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

}  // namespace

QString formatValue(const QVariant& value, const QString& format) {
    if (!value.isValid() || value.isNull()) return QString();
    const QString f = format.trimmed().toLower();
    if (f == QLatin1String("hh:mm") || f == QLatin1String("hh:nn") || f == QLatin1String("short time")) {
        const QTime t = readTime(value);
        return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : generalFormat(value);
    }
    if (f == QLatin1String("hh:mm:ss") || f == QLatin1String("long time")) {
        const QTime t = readTime(value);
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : generalFormat(value);
    }
    return generalFormat(value);
}

// ---- painting -------------------------------------------------------------------------
void paintPage(QPainter& painter, const Page& page, double dpi) {
    painter.save();
    painter.scale(dpi / TwipsPerInch, dpi / TwipsPerInch);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double penWidth = 15;  // one pixel of a screen, as the rules of a form look
    // The font and the text pen are set when they change, not for every text:
    // each change makes the painter look its font up again for the device.
    const FontEntry* fontSet = nullptr;
    bool textPen = false;
    for (const auto& it : page.items) {
        switch (it.kind) {
        case ItemKind::Line: {
            QPen pen(Qt::black, penWidth, it.style == LineStyle::Dot ? Qt::DotLine : Qt::SolidLine);
            painter.setPen(pen);
            textPen = false;
            painter.drawLine(QPointF(it.box.left(), it.box.top()), QPointF(it.box.left() + it.box.width(), it.box.top()));
            break;
        }
        case ItemKind::Rect: {
            QPen pen(Qt::black, penWidth, it.style == LineStyle::Dot ? Qt::DotLine : Qt::SolidLine);
            painter.setPen(pen);
            textPen = false;
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(it.box.left(), it.box.top(), it.box.width(), it.box.height()));
            break;
        }
        case ItemKind::Text: {
            if (it.lines.isEmpty()) break;
            const FontEntry& fe = fontEntry(it.font);
            const QFontMetricsF& fm = fe.metrics;
            const double lh = fm.height();
            const double clipHeight = qMax<double>(it.box.height(), lh * it.lines.size());
            const int clipWidth = qMax(it.box.width(), it.textWidth);
            const QRectF clip(it.box.left(), it.box.top(), clipWidth, clipHeight);
            // Lines were already cut to their box; only one whose drawing
            // would still cross the box's edge needs the clip.
            struct Placed {
                double x;
                double w;
            };
            QVarLengthArray<Placed, 4> placed;
            bool needsClip = false;
            for (int i = 0; i < it.lines.size(); ++i) {
                const QString& l = it.lines[i];
                const double w = i == 0 && it.firstAdvance >= 0 ? it.firstAdvance : fm.horizontalAdvance(l);
                double x = it.box.left();
                if (it.align == Align::Right)
                    x = it.box.left() + it.box.width() - w;
                else if (it.align == Align::Center)
                    x = it.box.left() + (it.box.width() - w) / 2;
                if (!l.isEmpty())
                    needsClip = needsClip || x + qMin(0.0, fm.leftBearing(l.front())) < clip.left() ||
                                x + w - qMin(0.0, fm.rightBearing(l.back())) > clip.right();
                placed.append({x, w});
            }
            if (fontSet != &fe) {
                painter.setFont(fe.font);
                fontSet = &fe;
            }
            if (!textPen) {
                painter.setPen(Qt::black);
                textPen = true;
            }
            if (needsClip) {
                painter.save();
                painter.setClipRect(clip, Qt::IntersectClip);
            }
            for (int i = 0; i < it.lines.size(); ++i)
                painter.drawText(QPointF(placed[i].x, it.box.top() + fm.ascent() + i * lh), it.lines[i]);
            if (needsClip) painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

bool paintDocument(const Document& doc, QPagedPaintDevice& device, double dpi) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    // The body sits at the document's own margins from the paper's corner,
    // whatever margins the device was left with.
    const QPointF body(doc.setup.margins.left() * dpi / TwipsPerInch, doc.setup.margins.top() * dpi / TwipsPerInch);
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0 && !device.newPage()) return false;
        painter.save();
        painter.translate(body);
        paintPage(painter, doc.pages[i], dpi);
        painter.restore();
    }
    return painter.end();
}

bool writePdf(const Document& doc, const QString& path) {
    // Written whole as every file the program replaces (a failed write never
    // leaves half a file under the name asked for); a report holds patient
    // names, so others get no access.
    if (!QFileInfo(path).absoluteDir().exists()) return false;
    return AppPaths::replaceFileAtomically(path, [&](const QString& temp) {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        bool ok = false;
        {
            QPdfWriter writer(&file);
            writer.setResolution(1200);
            writer.setTitle(doc.caption);
            writer.setCreator(QStringLiteral("Vorlen"));
            writer.setPageLayout(
                QPageLayout(doc.setup.size, doc.setup.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
            ok = paintDocument(doc, writer, writer.resolution());
        }
        file.close();
        return ok && file.error() == QFileDevice::NoError;
    });
}

}  // namespace Report
