#pragma once
// The list grid as the windows use it: row 0 is the header (fixed), columns
// of width 0 are hidden but keep their texts, the look of a cell is set by
// making it current and setting the Cell* properties.
//
// Row 0 is shown by the table's own header, so the titles stay in view while
// the rows scroll and a click on them never makes them current. A column is
// never narrower than its widest text at the font in use (its twip width is
// the least width); a text that still does not fit shows whole as a tooltip.
//
// The cells live in a compact store of the grid's own (text, colours, mark
// and alignment per cell) shown through a table model: a list of 100,000
// patients costs its texts, not an object per cell.

#include <QTableView>

class FlexGridCells;

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    int Rows() const;
    void setRows(int n);
    int Cols() const;
    void setCols(int n);
    int FixedRows() const { return 1; }

    // Current cell. Setting it by code raises no SelChange.
    int Row() const { return m_row; }
    void setRow(int r);
    int Col() const { return m_col; }
    void setCol(int c);

    QString Text() const { return TextMatrix(m_row, m_col); }
    void setText(const QString& t) { setTextMatrix(m_row, m_col, t); }
    QString TextMatrix(int r, int c) const;
    void setTextMatrix(int r, int c, const QString& t);

    // Width in twips; 0 hides the column.
    int ColWidth(int c) const;
    void setColWidth(int c, int twips);

    unsigned CellBackColor() const;
    void setCellBackColor(unsigned bgr);
    unsigned CellForeColor() const;
    void setCellForeColor(unsigned bgr);
    // 1 left, 4 centred, 7 right (middle).
    int CellAlignment() const;
    void setCellAlignment(int a);
    bool CellFontBold() const;
    void setCellFontBold(bool b);
    unsigned CellBackColorAt(int r, int c) const;
    // A cell's background without making it current (filling long lists).
    void setCellBackColorAt(int r, int c, unsigned bgr);
    // Text and back colour of a cell at once, without making it current:
    // for filling many rows (set the row count once first).
    void setCellAt(int r, int c, const QString& text, unsigned backBgr);
    unsigned CellForeColorAt(int r, int c) const;

    // Empties the texts and the looks of every cell; rows and columns stay.
    void Clear();

    // The user's pick of a row (tests and keyboard): like a click on it.
    void userSelect(int row, int col = 0);

    // Widens the columns to their texts now rather than at the next turn of
    // the event loop (columns follow their texts on their own).
    void fitColumns();
    // Least width in pixels that shows the cell's text whole at its font.
    int textWidthAt(int r, int c) const;
    // The cell's tooltip: its text when the column is too narrow for it.
    QString toolTipAt(int r, int c) const;

signals:
    void SelChange();  // current cell changed by the user only
    void Click();
    void DblClick();
    // A click on a cell, with its place (Click's receivers hear of it first).
    void cellClicked(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < Rows() && c < Cols(); }
    void syncCurrent();
    void noteText(int r, int c, int length);
    void scheduleFit();
    FlexGridCells* m_cells = nullptr;
    int m_row = 0;
    int m_col = 0;
    bool m_byCode = false;
    bool m_fitPending = false;
    QHash<int, int> m_widths;
    // Per column, the rows holding its longest texts by character count. The
    // widest text is nearly always among them, so a fill of 100,000 rows never
    // measures every cell; a rarer wider one still shows in its tooltip.
    struct Longest {
        QList<std::pair<int, int>> rows;  // (length, row)
        int shortest = 0;
    };
    QHash<int, Longest> m_longest;
};

// Twips to pixels at the screen's 96 dpi (15 twips a pixel).
inline int twipsToPixels(int twips) { return (twips + 7) / 15; }
