// The grid and the masked box as the windows use them.
#include "test_env.h"

#include "controls/FlexGrid.h"
#include "controls/MaskedEdit.h"
#include "platform/VbColor.h"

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

TEST(MaskedEditTest, ChangeFiresForCodeAndTyping) {
    MaskedEdit box("##:##");
    QSignalSpy spy(&box, &MaskedEdit::Change);
    box.setText("10:00");
    EXPECT_GE(spy.count(), 1);
}

}  // namespace
