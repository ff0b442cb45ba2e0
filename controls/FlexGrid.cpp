/*
 * Draws a table from a column-by-column store and widens its columns to the texts put in it.
 * Setters write into the store and have the model tell the view, which reads it back through
 * data(). A text write also notes the text's length and queues one fit, run later from the event
 * loop. The current cell is held both in m_row and m_col and as Qt's current index; m_byCode is up
 * while code moves the latter, so that only the user's moves raise SelChange.
 */
#include "controls/FlexGrid.h"

#include "platform/VbColor.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <vector>

namespace {
// How many of each column's longest texts a fit measures.
constexpr int LongestKept = 24;
const QColor HeaderBack(0xE0, 0xE0, 0xE0);

// One cell: its text and the look the windows gave it. Colours are kept as
// the windows write them (BGR), in the 24 bits a colour has.
struct FlexCell {
    QString text;
    unsigned back = 0;
    unsigned fore = 0;
    quint8 align = 0;  // 0 as it came; else 1 left, 4 centred, 7 right
    // Needed because 0 is black, a colour a cell can really be given.
    bool hasBack = false;
    bool hasFore = false;
    bool bold = false;
};
}  // namespace

// The cells column by column, and the titles the header shows (row 0's texts,
// kept apart as a title stays when its row is taken away).
class FlexGridCells : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_cols.size());
    }

    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        const FlexCell& c = at(i.row(), i.column());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return c.text.isEmpty() ? QVariant() : QVariant(c.text);
        case Qt::BackgroundRole:
            if (c.hasBack) return QBrush(vbColor(c.back));
            return i.row() == 0 ? QVariant(QBrush(HeaderBack)) : QVariant();
        case Qt::ForegroundRole:
            return c.hasFore ? QVariant(QBrush(vbColor(c.fore))) : QVariant();
        case Qt::FontRole:
            if (c.bold) {
                // Only the weight is set: the rest comes from the grid's font.
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            switch (c.align) {
            case 4: return int(Qt::AlignCenter);
            case 7: return int(Qt::AlignRight | Qt::AlignVCenter);
            case 1: return int(Qt::AlignLeft | Qt::AlignVCenter);
            default: return {};
            }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return m_titles[static_cast<std::size_t>(section)];
        return QAbstractTableModel::headerData(section, o, role);
    }

    // The header row is never selected, so it never shows the selection colour.
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid()) return Qt::NoItemFlags;
        return i.row() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    // No bounds check: data() relies on a valid index, the grid's methods on inside(). The store
    // is subscripted column first.
    FlexCell& at(int r, int c) { return m_cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]; }
    const FlexCell& at(int r, int c) const { return m_cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]; }

    // Qt needs the rows named before the store changes, and the new count in place before the end
    // call. Going from 2 rows to 5 adds rows 2 to 4; an equal count does nothing.
    void setRowCount(int n) {
        if (n > m_rows) {
            beginInsertRows({}, m_rows, n - 1);
            for (auto& col : m_cols) col.resize(static_cast<std::size_t>(n));
            m_rows = n;
            endInsertRows();
        } else if (n < m_rows) {
            beginRemoveRows({}, n, m_rows - 1);
            for (auto& col : m_cols) col.resize(static_cast<std::size_t>(n));
            m_rows = n;
            endRemoveRows();
        }
    }

    void setColumnCount(int n) {
        const int cols = columnCount();
        if (n > cols) {
            beginInsertColumns({}, cols, n - 1);
            // New columns start with m_rows empty cells, so that all columns stay equally long, as
            // at() needs.
            m_cols.resize(static_cast<std::size_t>(n), std::vector<FlexCell>(static_cast<std::size_t>(m_rows)));
            m_titles.resize(static_cast<std::size_t>(n));
            endInsertColumns();
        } else if (n < cols) {
            beginRemoveColumns({}, n, cols - 1);
            m_cols.resize(static_cast<std::size_t>(n));
            m_titles.resize(static_cast<std::size_t>(n));
            endRemoveColumns();
        }
    }

    void setTitle(int c, const QString& t) {
        m_titles[static_cast<std::size_t>(c)] = t;
        emit headerDataChanged(Qt::Horizontal, c, c);
    }

    void changed(int r, int c) {
        const QModelIndex i = index(r, c);
        emit dataChanged(i, i);
    }

    // Every text and look back to none; rows and columns stay.
    void clear() {
        for (auto& col : m_cols)
            for (FlexCell& cell : col) cell = FlexCell();
        for (QString& t : m_titles) t.clear();
        if (m_rows > 0 && !m_cols.empty()) emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        if (!m_cols.empty()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

private:
    int m_rows = 0;
    std::vector<std::vector<FlexCell>> m_cols;
    std::vector<QString> m_titles;
};

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), m_cells(new FlexGridCells(this)) {
    // Must come before the connect to selectionModel() below, as setModel gives the view a new
    // selection model.
    setModel(m_cells);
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
    m_cells->setRowCount(2);
    m_cells->setColumnCount(2);
    // Mouse, keys and userSelect all end here. Row 0 is sent on to row 1 through userSelect, which
    // re-enters this handler, so SelChange is raised once, for the final row.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                const int r = current.row(), c = current.column();
                if (m_byCode || r < 0) return;
                if (r == 0 && Rows() > 1) {  // the header cannot be made current
                    userSelect(1, c < 0 ? 0 : c);
                    return;
                }
                m_row = r;
                m_col = c < 0 ? 0 : c;
                emit SelChange();
            });
    // Connected before outside receivers can be, so Click goes out ahead of them: Qt calls direct
    // connections in the order they were made.
    connect(this, &FlexGrid::cellClicked, this, [this](int, int) { emit Click(); });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.row(), i.column()); });
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::Rows() const { return m_cells->rowCount(); }
int FlexGrid::Cols() const { return m_cells->columnCount(); }

void FlexGrid::setRows(int n) {
    // Rows taken away by code move the current cell without the user.
    m_byCode = true;
    m_cells->setRowCount(n < 0 ? 0 : n);
    // Row 0 is drawn by the header, which stays in view.
    if (n > 0) setRowHidden(0, true);
    m_byCode = false;
    // Keeps m_row on a row that exists: with m_row 7, setRows(5) gives 4 and setRows(1) gives 0.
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
    m_cells->setColumnCount(n < 0 ? 0 : n);
    m_byCode = false;
    if (m_col >= n) m_col = n > 0 ? n - 1 : 0;
}

void FlexGrid::syncCurrent() {
    m_byCode = true;
    // For a place outside the table Qt's index stays put while m_row and m_col keep the given
    // values; the Cell* getters then answer defaults and the setters do nothing.
    if (m_row < Rows() && m_col < Cols()) setCurrentIndex(m_cells->index(m_row, m_col));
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
    if (row < 0 || row >= Rows()) return;
    if (currentIndex().row() == row && currentIndex().column() == col) {
        // Qt stays silent for the cell it already has; the user's click
        // still counts as a pick of that row.
        m_row = row;
        m_col = col;
        emit SelChange();
        return;
    }
    setCurrentIndex(m_cells->index(row, col));
}

QString FlexGrid::TextMatrix(int r, int c) const { return inside(r, c) ? m_cells->at(r, c).text : QString(); }
// Row 0's text goes both into its cell and into the header title. It is not noted for the fit,
// which measures the title each time.
void FlexGrid::setTextMatrix(int r, int c, const QString& t) {
    if (!inside(r, c)) return;
    m_cells->at(r, c).text = t;
    m_cells->changed(r, c);
    if (r == 0) {
        m_cells->setTitle(c, t);
        scheduleFit();
    } else {
        noteText(r, c, static_cast<int>(t.size()));
    }
}

// Keeps up to LongestKept rows per column. With a full list whose shortest is 12, a 12-character
// text returns at once, while one of 15 from a new row replaces the smallest entry. The lengths
// only choose rows; the fit measures the text a row holds by then.
void FlexGrid::noteText(int r, int c, int length) {
    Longest& l = m_longest[c];
    if (l.rows.size() >= LongestKept && length <= l.shortest) return;
    for (auto& e : l.rows)
        if (e.second == r) {
            // The text may now be the shortest in the list, so the old bound is dropped; 0 lets
            // any non-empty text past the quick test until the bound is worked out again.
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

// Many writes in a row share one fit. The call is queued on the grid, so Qt drops it if the grid
// is destroyed first.
void FlexGrid::scheduleFit() {
    if (m_fitPending) return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, [this] { fitColumns(); }, Qt::QueuedConnection);
}

// Titles are measured as header sections, other cells through the delegate, so the width includes
// the padding each is drawn with. The extra pixel is for the grid line.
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
    if (!inside(r, c)) return {};
    const QString t = TextMatrix(r, c);
    if (t.isEmpty() || textWidthAt(r, c) <= columnWidth(c)) return {};
    return t;
}

void FlexGrid::fitColumns() {
    m_fitPending = false;
    // One column never gets wider than the grid shows; what it still cuts
    // is in the tooltip.
    const int cap = std::max(viewport()->width(), 200);
    // rowAt gives -1 where no row lies; with rows ending above the bottom edge, the loop below
    // therefore runs to the last row.
    const int firstShown = rowAt(0);
    const int lastShown = rowAt(viewport()->height() - 1);
    for (int c = 0; c < Cols(); ++c) {
        const int twips = ColWidth(c);
        if (twips <= 0) continue;
        int want = std::max(twipsToPixels(twips), textWidthAt(0, c));
        Longest& l = m_longest[c];
        l.rows.removeIf([this](const auto& e) { return e.second >= Rows(); });
        for (const auto& e : l.rows) want = std::max(want, textWidthAt(e.second, c));
        // Wide letters can make a shorter text the widest, so the rows on screen are measured
        // besides the noted ones.
        if (firstShown > 0)
            for (int r = firstShown; r <= (lastShown < 0 ? Rows() - 1 : lastShown); ++r)
                want = std::max(want, textWidthAt(r, c));
        // The cap yields to the column's own width. With a 250-pixel viewport, a column of 4500
        // twips (300 pixels) and a text needing 600, the result is min(600, max(250, 300)) = 300.
        want = std::min(want, std::max(cap, twipsToPixels(twips)));
        if (columnWidth(c) < want) setColumnWidth(c, want);
    }
}

int FlexGrid::ColWidth(int c) const { return m_widths.value(c, 960); }
// Starts the column at its twip width, which may narrow it, and lets the queued fit widen it
// again: 1500 twips give 100 pixels to begin with. Hidden columns keep a stored width of 0 or
// less, by which the fit skips them.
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

// Row 0 is refused, since its text must also reach the header title. Text and colour go out in one
// change signal.
void FlexGrid::setCellAt(int r, int c, const QString& text, unsigned backBgr) {
    if (r <= 0 || !inside(r, c)) return;
    noteText(r, c, static_cast<int>(text.size()));
    FlexCell& cell = m_cells->at(r, c);
    cell.text = text;
    cell.back = backBgr & 0xFFFFFF;
    cell.hasBack = true;
    m_cells->changed(r, c);
}

unsigned FlexGrid::CellBackColorAt(int r, int c) const {
    if (!inside(r, c)) return VbColors::White;
    const FlexCell& cell = m_cells->at(r, c);
    if (cell.hasBack) return cell.back;
    return r == 0 ? toVbColor(HeaderBack) : VbColors::White;
}
void FlexGrid::setCellBackColorAt(int r, int c, unsigned bgr) {
    if (!inside(r, c)) return;
    FlexCell& cell = m_cells->at(r, c);
    cell.back = bgr & 0xFFFFFF;
    cell.hasBack = true;
    m_cells->changed(r, c);
}
unsigned FlexGrid::CellForeColorAt(int r, int c) const {
    if (!inside(r, c)) return 0;
    const FlexCell& cell = m_cells->at(r, c);
    return cell.hasFore ? cell.fore : 0;
}
unsigned FlexGrid::CellBackColor() const { return CellBackColorAt(m_row, m_col); }
void FlexGrid::setCellBackColor(unsigned bgr) { setCellBackColorAt(m_row, m_col, bgr); }
unsigned FlexGrid::CellForeColor() const { return CellForeColorAt(m_row, m_col); }
void FlexGrid::setCellForeColor(unsigned bgr) {
    if (!inside(m_row, m_col)) return;
    FlexCell& cell = m_cells->at(m_row, m_col);
    cell.fore = bgr & 0xFFFFFF;
    cell.hasFore = true;
    m_cells->changed(m_row, m_col);
}
int FlexGrid::CellAlignment() const {
    if (!inside(m_row, m_col)) return 1;
    const int a = m_cells->at(m_row, m_col).align;
    return a == 4 || a == 7 ? a : 1;
}
// Values 3 to 5 are stored as 4, 6 to 8 as 7, and the rest as 1. A cell never set holds 0, which
// CellAlignment reports as 1.
void FlexGrid::setCellAlignment(int a) {
    if (!inside(m_row, m_col)) return;
    quint8 stored = 1;
    switch (a) {
    case 3: case 4: case 5: stored = 4; break;
    case 6: case 7: case 8: stored = 7; break;
    default: break;
    }
    m_cells->at(m_row, m_col).align = stored;
    m_cells->changed(m_row, m_col);
}
bool FlexGrid::CellFontBold() const { return inside(m_row, m_col) && m_cells->at(m_row, m_col).bold; }
void FlexGrid::setCellFontBold(bool b) {
    if (!inside(m_row, m_col)) return;
    m_cells->at(m_row, m_col).bold = b;
    m_cells->changed(m_row, m_col);
}

// Old lengths left in a full list would turn away new, shorter texts, so they go with the texts.
// Column widths stay.
void FlexGrid::Clear() {
    m_longest.clear();
    m_cells->clear();
}

void FlexGrid::keyPressEvent(QKeyEvent* e) { QTableView::keyPressEvent(e); }

void FlexGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // At least 18 pixels: a font 20 high gives 24, one 12 high still 18.
        verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
        // Back to the twip widths first, as the fit only widens: after a change to a smaller font
        // the columns would otherwise stay wide.
        for (int c = 0; c < Cols(); ++c)
            if (ColWidth(c) > 0) setColumnWidth(c, twipsToPixels(ColWidth(c)));
        scheduleFit();
    }
}

// Answers tooltip events itself and reports them handled, so the base class adds no tip of its
// own. An empty tip hides one left from another cell.
bool FlexGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex at = indexAt(he->pos());
        const QString tip = at.isValid() ? toolTipAt(at.row(), at.column()) : QString();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(he->globalPos(), tip, viewport(), visualRect(at));
        return true;
    }
    return QTableView::viewportEvent(e);
}

// The base class goes first, so its selection change is in place when DblClick is raised. A double
// click below the last row raises it too.
void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    emit DblClick();
}
