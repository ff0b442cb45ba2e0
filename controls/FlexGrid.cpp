#include "controls/FlexGrid.h"

#include "platform/VbColor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent) {
    // Column widths are given in twips for the classic 8-point grid font.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    horizontalHeader()->hide();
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
    m_byCode = false;
    if (m_row >= n) m_row = n > 1 ? n - 1 : 0;
}

void FlexGrid::setCols(int n) {
    m_byCode = true;
    setColumnCount(n < 0 ? 0 : n);
    m_byCode = false;
    if (m_col >= n) m_col = n > 0 ? n - 1 : 0;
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
        if (r == 0) it->setBackground(QColor(0xE0, 0xE0, 0xE0));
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
    if (auto* it = cell(r, c)) it->setText(t);
}

int FlexGrid::ColWidth(int c) const { return m_widths.value(c, 960); }
void FlexGrid::setColWidth(int c, int twips) {
    m_widths[c] = twips;
    if (twips <= 0) {
        setColumnHidden(c, true);
    } else {
        setColumnHidden(c, false);
        setColumnWidth(c, twipsToPixels(twips));
    }
}

void FlexGrid::setCellAt(int r, int c, const QString& text, unsigned backBgr) {
    if (r <= 0 || c < 0 || r >= rowCount() || c >= columnCount()) return;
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
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                it->setText(QString());
                it->setBackground(r == 0 ? QBrush(QColor(0xE0, 0xE0, 0xE0)) : QBrush());
                it->setForeground(QBrush());
                it->setFont(font());
                it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
}

void FlexGrid::keyPressEvent(QKeyEvent* e) { QTableWidget::keyPressEvent(e); }

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    emit DblClick();
}
