#pragma once
// The list grid as the windows use it: row 0 is the header (fixed), columns
// of width 0 are hidden but keep their texts, the look of a cell is set by
// making it current and setting the Cell* properties.

#include <QTableWidget>

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);

    int Rows() const { return rowCount(); }
    void setRows(int n);
    int Cols() const { return columnCount(); }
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

signals:
    void SelChange();  // current cell changed by the user only
    void Click();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QTableWidgetItem* cell(int r, int c);
    const QTableWidgetItem* cellConst(int r, int c) const;
    void syncCurrent();
    int m_row = 0;
    int m_col = 0;
    bool m_byCode = false;
    QHash<int, int> m_widths;
};

// Twips to pixels at the screen's 96 dpi (15 twips a pixel).
inline int twipsToPixels(int twips) { return (twips + 7) / 15; }
