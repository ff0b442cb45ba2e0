#include "controls/FlexGrid.h"

#include "platform/VbColor.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace {
// How many of each column's longest texts a fit measures.
constexpr int LongestKept = 24;
const QColor HeaderBack(0xE0, 0xE0, 0xE0);
}  // namespace

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent) {
    // Column widths are given in twips for the classic 8-point grid font.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    QHeaderView* h = horizontalHeader();
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setStretchLastSection(true);
    h->setMinimumSectionSize(1);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRowCount(2);
    setColumnCount(2);
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
        if (m_byCode || r < 0) return;
        if (r == 0 && rowCount() > 1) {  // the header cannot be made current
            userSelect(1, c < 0 ? 0 : c);
            return;
        }
        m_row = r;
        m_col = c < 0 ? 0 : c;
        emit SelChange();
    });
    connect(this, &QTableWidget::cellClicked, this, [this](int, int) { emit Click(); });
}

void FlexGrid::setRows(int n) {
    // Rows taken away by code move the current cell without the user.
    m_byCode = true;
    setRowCount(n < 0 ? 0 : n);
    // Row 0 is drawn by the header, which stays in view.
    if (n > 0) setRowHidden(0, true);
    m_byCode = false;
    if (m_row >= n) m_row = n > 1 ? n - 1 : 0;
    for (auto it = m_longest.begin(); it != m_longest.end(); ++it) {
        Longest& l = it.value();
        if (l.rows.removeIf([n](const auto& e) { return e.second >= n; }) > 0) {
            l.shortest = 0;
            scheduleFit();
        }
    }
}

void FlexGrid::setCols(int n) {
    m_byCode = true;
    setColumnCount(n < 0 ? 0 : n);
    m_byCode = false;
    if (m_col >= n) m_col = n > 0 ? n - 1 : 0;
    // A column without a header item would be titled with its number.
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c)) setHorizontalHeaderItem(c, new QTableWidgetItem(TextMatrix(0, c)));
}

void FlexGrid::syncCurrent() {
    m_byCode = true;
    if (m_row < rowCount() && m_col < columnCount()) setCurrentCell(m_row, m_col);
    m_byCode = false;
}

void FlexGrid::setRow(int r) {
    m_row = r;
    syncCurrent();
}
void FlexGrid::setCol(int c) {
    m_col = c;
    syncCurrent();
}

void FlexGrid::userSelect(int row, int col) {
    if (row < 0 || row >= rowCount()) return;
    if (currentRow() == row && currentColumn() == col) {
        // Qt stays silent for the cell it already has; the user's click
        // still counts as a pick of that row.
        m_row = row;
        m_col = col;
        emit SelChange();
        return;
    }
    setCurrentCell(row, col);
}

QTableWidgetItem* FlexGrid::cell(int r, int c) {
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount()) return nullptr;
    QTableWidgetItem* it = item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        // The header row is never selected, so it never shows the selection colour.
        it->setFlags(r == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (r == 0) it->setBackground(HeaderBack);
        setItem(r, c, it);
    }
    return it;
}
const QTableWidgetItem* FlexGrid::cellConst(int r, int c) const { return item(r, c); }

QString FlexGrid::TextMatrix(int r, int c) const {
    const auto* it = cellConst(r, c);
    return it ? it->text() : QString();
}
void FlexGrid::setTextMatrix(int r, int c, const QString& t) {
    auto* it = cell(r, c);
    if (!it) return;
    it->setText(t);
    if (r == 0) {
        if (QTableWidgetItem* h = horizontalHeaderItem(c)) h->setText(t);
        else setHorizontalHeaderItem(c, new QTableWidgetItem(t));
        scheduleFit();
    } else {
        noteText(r, c, static_cast<int>(t.size()));
    }
}

void FlexGrid::noteText(int r, int c, int length) {
    Longest& l = m_longest[c];
    if (l.rows.size() >= LongestKept && length <= l.shortest) return;
    for (auto& e : l.rows)
        if (e.second == r) {
            e.first = length;
            l.shortest = 0;
            scheduleFit();
            return;
        }
    if (l.rows.size() >= LongestKept) {
        auto least = std::min_element(l.rows.begin(), l.rows.end());
        *least = {length, r};
    } else {
        l.rows.append({length, r});
    }
    l.shortest = std::min_element(l.rows.begin(), l.rows.end())->first;
    scheduleFit();
}

void FlexGrid::scheduleFit() {
    if (m_fitPending) return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, [this] { fitColumns(); }, Qt::QueuedConnection);
}

int FlexGrid::textWidthAt(int r, int c) const {
    const QString t = TextMatrix(r, c);
    if (r == 0) {
        const QHeaderView* h = horizontalHeader();
        QStyleOptionHeader opt;
        opt.initFrom(h);
        opt.text = t;
        opt.section = c;
        return h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h).width();
    }
    if (t.isEmpty()) return 0;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QModelIndex index = model()->index(r, c);
    return itemDelegate()->sizeHint(opt, index).width() + (showGrid() ? 1 : 0);
}

QString FlexGrid::toolTipAt(int r, int c) const {
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount()) return {};
    const QString t = TextMatrix(r, c);
    if (t.isEmpty() || textWidthAt(r, c) <= columnWidth(c)) return {};
    return t;
}

void FlexGrid::fitColumns() {
    m_fitPending = false;
    // One column never gets wider than the grid shows; what it still cuts
    // is in the tooltip.
    const int cap = std::max(viewport()->width(), 200);
    const int firstShown = rowAt(0);
    const int lastShown = rowAt(viewport()->height() - 1);
    for (int c = 0; c < columnCount(); ++c) {
        const int twips = ColWidth(c);
        if (twips <= 0) continue;
        int want = std::max(twipsToPixels(twips), textWidthAt(0, c));
        Longest& l = m_longest[c];
        l.rows.removeIf([this](const auto& e) { return e.second >= rowCount(); });
        for (const auto& e : l.rows) want = std::max(want, textWidthAt(e.second, c));
        if (firstShown > 0)
            for (int r = firstShown; r <= (lastShown < 0 ? rowCount() - 1 : lastShown); ++r)
                want = std::max(want, textWidthAt(r, c));
        want = std::min(want, std::max(cap, twipsToPixels(twips)));
        if (columnWidth(c) < want) setColumnWidth(c, want);
    }
}

int FlexGrid::ColWidth(int c) const { return m_widths.value(c, 960); }
void FlexGrid::setColWidth(int c, int twips) {
    m_widths[c] = twips;
    if (twips <= 0) {
        setColumnHidden(c, true);
    } else {
        setColumnHidden(c, false);
        setColumnWidth(c, twipsToPixels(twips));
        scheduleFit();
    }
}

void FlexGrid::setCellAt(int r, int c, const QString& text, unsigned backBgr) {
    if (r <= 0 || c < 0 || r >= rowCount() || c >= columnCount()) return;
    noteText(r, c, static_cast<int>(text.size()));
    if (QTableWidgetItem* it = item(r, c)) {
        it->setText(text);
        it->setBackground(vbColor(backBgr));
        return;
    }
    // A new item is given its look before it joins the grid: one change, not three.
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setBackground(vbColor(backBgr));
    setItem(r, c, it);
}

unsigned FlexGrid::CellBackColorAt(int r, int c) const {
    const auto* it = cellConst(r, c);
    if (!it || it->background().style() == Qt::NoBrush) return VbColors::White;
    return toVbColor(it->background().color());
}
void FlexGrid::setCellBackColorAt(int r, int c, unsigned bgr) {
    if (auto* it = cell(r, c)) it->setBackground(vbColor(bgr));
}
unsigned FlexGrid::CellForeColorAt(int r, int c) const {
    const auto* it = cellConst(r, c);
    if (!it || it->foreground().style() == Qt::NoBrush) return 0;
    return toVbColor(it->foreground().color());
}
unsigned FlexGrid::CellBackColor() const { return CellBackColorAt(m_row, m_col); }
void FlexGrid::setCellBackColor(unsigned bgr) {
    if (auto* it = cell(m_row, m_col)) it->setBackground(vbColor(bgr));
}
unsigned FlexGrid::CellForeColor() const { return CellForeColorAt(m_row, m_col); }
void FlexGrid::setCellForeColor(unsigned bgr) {
    if (auto* it = cell(m_row, m_col)) it->setForeground(vbColor(bgr));
}
int FlexGrid::CellAlignment() const {
    const auto* it = cellConst(m_row, m_col);
    if (!it) return 1;
    const int a = it->textAlignment();
    if (a & Qt::AlignHCenter) return 4;
    if (a & Qt::AlignRight) return 7;
    return 1;
}
void FlexGrid::setCellAlignment(int a) {
    auto* it = cell(m_row, m_col);
    if (!it) return;
    switch (a) {
    case 3: case 4: case 5: it->setTextAlignment(Qt::AlignCenter); break;
    case 6: case 7: case 8: it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
    default: it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter); break;
    }
}
bool FlexGrid::CellFontBold() const {
    const auto* it = cellConst(m_row, m_col);
    return it && it->font().bold();
}
void FlexGrid::setCellFontBold(bool b) {
    if (auto* it = cell(m_row, m_col)) {
        QFont f = it->font();
        f.setBold(b);
        it->setFont(f);
    }
}

void FlexGrid::Clear() {
    m_longest.clear();
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* h = horizontalHeaderItem(c)) h->setText(QString());
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                it->setText(QString());
                it->setBackground(r == 0 ? QBrush(HeaderBack) : QBrush());
                it->setForeground(QBrush());
                it->setFont(font());
                it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
}

void FlexGrid::keyPressEvent(QKeyEvent* e) { QTableWidget::keyPressEvent(e); }

void FlexGrid::changeEvent(QEvent* e) {
    QTableWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
        for (int c = 0; c < columnCount(); ++c)
            if (ColWidth(c) > 0) setColumnWidth(c, twipsToPixels(ColWidth(c)));
        scheduleFit();
    }
}

bool FlexGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex at = indexAt(he->pos());
        const QString tip = at.isValid() ? toolTipAt(at.row(), at.column()) : QString();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(he->globalPos(), tip, viewport(), visualRect(at));
        return true;
    }
    return QTableWidget::viewportEvent(e);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    emit DblClick();
}
