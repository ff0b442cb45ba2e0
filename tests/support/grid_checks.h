#pragma once
// What a receptionist reads in a grid: every shown column at least as wide as
// its title and its widest text at the grid's font, or the cut text in the
// cell's tooltip.

#include "controls/FlexGrid.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

inline void expectColumnsReadableAtItsFont(FlexGrid* g) {
    QCoreApplication::processEvents();  // the grid fits its columns on the next turn
    for (int c = 0; c < g->Cols(); ++c) {
        if (g->isColumnHidden(c)) continue;
        EXPECT_GE(g->columnWidth(c), twipsToPixels(g->ColWidth(c))) << "column " << c;
        for (int r = 0; r < g->Rows(); ++r) {
            const QString t = g->TextMatrix(r, c);
            if (t.isEmpty()) continue;
            if (g->textWidthAt(r, c) <= g->columnWidth(c)) continue;
            EXPECT_EQ(g->toolTipAt(r, c), t) << "row " << r << " column " << c << " cut without a tooltip";
            EXPECT_NE(r, 0) << "title of column " << c << " cut";
        }
    }
}

// At the grid's own font and at a font six points larger.
inline void expectColumnsReadable(FlexGrid* g) {
    const QFont own = g->font();
    {
        SCOPED_TRACE("grid font");
        expectColumnsReadableAtItsFont(g);
    }
    QFont larger = own;
    larger.setPointSize(own.pointSize() + 6);
    g->setFont(larger);
    {
        SCOPED_TRACE("larger font");
        expectColumnsReadableAtItsFont(g);
    }
    g->setFont(own);
    QCoreApplication::processEvents();
}
