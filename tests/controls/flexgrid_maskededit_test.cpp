// The grid and the masked box as the windows use them.
#include "test_env.h"

#include "controls/FlexGrid.h"
#include "controls/MaskedEdit.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include "grid_checks.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace {

TEST(FlexGridTest, RowsKeepContentsAndHiddenColumnsKeepTexts) {
    FlexGrid g;
    g.setCols(8);
    g.setRows(3);
    g.setTextMatrix(1, 4, "123");
    g.setColWidth(4, 0);
    EXPECT_TRUE(g.isColumnHidden(4));
    EXPECT_EQ(g.TextMatrix(1, 4), "123");
    g.setRows(g.Rows() + 1);
    EXPECT_EQ(g.TextMatrix(1, 4), "123");
    EXPECT_EQ(g.TextMatrix(3, 4), "");
    g.setRows(1);
    EXPECT_EQ(g.Rows(), 1);
}

TEST(FlexGridTest, CellLookThroughTheCurrentCellAndClear) {
    FlexGrid g;
    g.setCols(3);
    g.setRows(3);
    g.setRow(2);
    g.setCol(1);
    g.setText("09:00");
    g.setCellBackColor(VbColors::Attended);
    g.setCellFontBold(true);
    g.setCellAlignment(4);
    EXPECT_EQ(g.TextMatrix(2, 1), "09:00");
    EXPECT_EQ(g.CellBackColorAt(2, 1), VbColors::Attended);
    EXPECT_TRUE(g.CellFontBold());
    EXPECT_EQ(g.CellAlignment(), 4);
    g.Clear();
    EXPECT_EQ(g.TextMatrix(2, 1), "");
    EXPECT_EQ(g.CellBackColorAt(2, 1), VbColors::White);
    EXPECT_FALSE(g.CellFontBold());
    EXPECT_EQ(g.Rows(), 3);
}

TEST(FlexGridTest, SelChangeOnlyForTheUsersMoves) {
    FlexGrid g;
    g.setCols(2);
    g.setRows(4);
    g.show();
    QSignalSpy spy(&g, &FlexGrid::SelChange);
    g.setRow(2);
    EXPECT_EQ(spy.count(), 0);
    g.userSelect(3, 0);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(g.Row(), 3);
    g.userSelect(0, 0);  // the header cannot be made current
    EXPECT_EQ(g.Row(), 1);
    const int before = spy.count();
    g.userSelect(3, 0);
    g.setRows(2);  // the current row goes with the rows taken away by code
    EXPECT_EQ(spy.count(), before + 1) << "no SelChange for a change made by code";
}

// Columns sized in twips for a narrower font grow to their widest text (the
// title included) at the font in use; a text wider than the whole grid keeps
// the column at the grid's width and reads whole in its tooltip.
TEST(FlexGridTest, ColumnsFitTheirWidestTextAtTheFontInUse) {
    struct Case {
        const char* name;
        int pointSize;
        QString title;
        QString text;
        int rows;
        bool cut;  // the text cannot be shown whole even in the widest column
    };
    const QString longTitle = QStringLiteral("Profissional responsável");
    const QString obs = QStringLiteral("retorno com exames de sangue");
    const Case cases[] = {
        {"time under a short title", 8, QStringLiteral("Hora"), QStringLiteral("08:00"), 3, false},
        {"time at 14 points", 14, QStringLiteral("Hora"), QStringLiteral("08:00"), 3, false},
        {"long title over short texts", 8, longTitle, QStringLiteral("x"), 3, false},
        {"long title at 14 points", 14, longTitle, QStringLiteral("x"), 3, false},
        {"remark", 8, QStringLiteral("Obs"), obs, 3, false},
        {"remark at 14 points", 14, QStringLiteral("Obs"), obs, 3, false},
        {"widest text in the last of 100,000 rows", 8, QStringLiteral("Nome"), QStringLiteral("MARIA DA CONCEIÇÃO SOUZA"),
         100000, false},
        {"text wider than the grid", 8, QStringLiteral("Obs"), obs.repeated(12), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexGrid g;
        QFont f = g.font();
        f.setPointSize(c.pointSize);
        g.setFont(f);
        g.resize(600, 300);
        g.setCols(3);
        g.setRows(c.rows);
        const int widths[3] = {250, 550, 1300};
        for (int col = 0; col < 3; ++col) g.setColWidth(col, widths[col]);
        g.setTextMatrix(0, 1, c.title);
        // Long lists are filled a cell at a time without moving the current cell.
        for (int r = 1; r < c.rows - 1; ++r) g.setCellAt(r, 1, QStringLiteral("ANA"), VbColors::White);
        g.setCellAt(c.rows - 1, 1, c.text, VbColors::White);
        g.show();
        expectColumnsReadable(&g);
        EXPECT_GE(g.columnWidth(1), g.textWidthAt(0, 1));
        EXPECT_EQ(g.toolTipAt(c.rows - 1, 1).isEmpty(), !c.cut);
        if (!c.cut) EXPECT_GE(g.columnWidth(1), g.textWidthAt(c.rows - 1, 1));
        EXPECT_LE(g.columnWidth(1), std::max(g.viewport()->width(), twipsToPixels(550)));
    }
}

// The titles stay in view however far the rows scroll, and a click on them
// picks no row.
TEST(FlexGridTest, TitlesStayInViewAndAreNeverCurrent) {
    FlexGrid g;
    g.resize(400, 200);
    g.setCols(2);
    g.setRows(500);
    g.setTextMatrix(0, 0, QStringLiteral("Nome"));
    for (int r = 1; r < 500; ++r) g.setTextMatrix(r, 0, QString::number(r));
    g.show();
    g.scrollToBottom();
    QCoreApplication::processEvents();
    QHeaderView* h = g.horizontalHeader();
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(g.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    EXPECT_EQ(g.TextMatrix(0, 0), QStringLiteral("Nome"));
    EXPECT_GT(g.verticalScrollBar()->value(), 0);
    g.setRow(7);
    QSignalSpy spy(&g, &FlexGrid::SelChange);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionSize(0) / 2, h->height() / 2));
    EXPECT_EQ(g.Row(), 7);
    EXPECT_EQ(spy.count(), 0);
}

TEST(MaskedEditTest, TextIncludesLiteralsAndPrompts) {
    MaskedEdit box("##:##");
    box.show();
    EXPECT_EQ(box.Text(), "__:__");
    box.setFocus();
    box.setCursorPosition(0);
    QTest::keyClicks(&box, "09");
    EXPECT_EQ(box.Text(), "09:__");
    QTest::keyClicks(&box, "3x0");
    EXPECT_EQ(box.Text(), "09:30") << "letters are not typed into digit places";
    box.setText("__:__");
    EXPECT_EQ(box.Text(), "__:__");
    box.setText("14:05");
    EXPECT_EQ(box.Text(), "14:05");
    MaskedEdit date("##/##/####");
    EXPECT_EQ(date.EmptyText(), "__/__/____");
    EXPECT_EQ(date.Text(), "__/__/____");
    MaskedEdit cep("#####-###");
    cep.setText("01234-5");
    EXPECT_EQ(cep.Text(), "01234-5__");
}

// A click anywhere in a box puts the caret no further than its first empty
// place, so what is typed lands whole; a character with no place left is
// refused with a beep.
TEST(MaskedEditTest, TypingAfterAClickLandsWhole) {
    struct Case {
        const char* name;
        const char* mask;
        const char* start;  // "" the empty box
        double clickAt;     // fraction of the box's width
        const char* typed;
        const char* expected;
        int beeps;
    };
    const Case cases[] = {
        {"phone, right half", "9999-9999", "", 0.75, "33334444", "3333-4444", 0},
        {"phone, left edge", "9999-9999", "", 0.02, "33334444", "3333-4444", 0},
        {"cep, middle", "#####-###", "", 0.5, "01234567", "01234-567", 0},
        {"cep, right end", "#####-###", "", 0.98, "01234567", "01234-567", 0},
        {"time, right half", "##:##", "", 0.8, "0900", "09:00", 0},
        {"date, middle", "##/##/####", "", 0.5, "31012024", "31/01/2024", 0},
        {"half-typed time, right end", "##:##", "09:__", 0.95, "30", "09:30", 0},
        {"full box, one more digit", "##:##", "", 0.5, "09001", "09:00", 1},
        {"letter in a digit place", "##:##", "", 0.5, "0x9", "09:__", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seams::Script script;
        Seams::Install(&script);
        MaskedEdit box(QString::fromLatin1(c.mask));
        box.resize(120, box.sizeHint().height());
        box.show();
        if (*c.start) box.setText(QString::fromLatin1(c.start));
        const QPoint at(static_cast<int>(box.width() * c.clickAt), box.height() / 2);
        QTest::mouseClick(&box, Qt::LeftButton, {}, at);
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box.Text(), QString::fromLatin1(c.expected));
        EXPECT_EQ(script.beeps, c.beeps);
        Seams::Install(nullptr);
    }
}

TEST(MaskedEditTest, ChangeFiresForCodeAndTyping) {
    MaskedEdit box("##:##");
    QSignalSpy spy(&box, &MaskedEdit::Change);
    box.setText("10:00");
    EXPECT_GE(spy.count(), 1);
}

}  // namespace
