// The label-sheet settings file: written byte for byte, read line by line
// under its stop rules, and saved so that a failure never leaves half a file.
#include "test_env.h"
#include "reports/LabelSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

using namespace LabelSettingsFile;
using Labels::SheetField;


namespace {

// Encode writes a section line and six key=value lines, each closed by CR LF, the last one
// included. The key order is fixed, and the comparison covers every byte.
TEST(LabelSettingsFile, WritesSevenLinesWithCrLfAndTheBoxTextsUnchanged) {
    EXPECT_EQ(Encode(Labels::SheetLayout{}),
              QByteArray("[LABEL WIZARD SETTINGS]\r\ncolumns=1\r\nrows=1\r\ncolumnspacing=1\r\nrowspacing=1\r\n"
                         "topmargin=10\r\nleftmargin=10\r\n"));
    // Values are not checked: decimals, blanks and words go out as typed,
    // in the Windows Western code page.
    Labels::SheetLayout l;
    l.columns = "3";
    l.rows = "7";
    l.columnspacing = "2,5";
    l.rowspacing = " 4";
    l.pagemargintop = "dez";
    l.pagemarginleft = QStringLiteral("1ª€");
    // The last value shows the code page: ª becomes the byte AA and € the byte 80. In UTF-8 they
    // would take two and three bytes, and Latin-1 has no € at all.
    EXPECT_EQ(Encode(l), QByteArray("[LABEL WIZARD SETTINGS]\r\ncolumns=3\r\nrows=7\r\ncolumnspacing=2,5\r\n"
                                    "rowspacing= 4\r\ntopmargin=dez\r\nleftmargin=1\xAA\x80\r\n"));
}

// The six values all differ, so a key written or read under the wrong field would show up in the
// comparison at the end.
TEST(LabelSettingsFile, WhatSavingWritesReadsBackTheSame) {
    Labels::SheetLayout l;
    l.columns = "2";
    l.rows = "5";
    l.columnspacing = "3";
    l.rowspacing = "4";
    l.pagemargintop = "12";
    l.pagemarginleft = "8";
    const Reading r = Decode(Encode(l));
    EXPECT_EQ(r.stop, Stop::EndOfFile);
    Labels::SheetLayout back;
    // Decode does not fill a layout. It returns a list of assignments, which the caller applies in
    // order to a layout of its own, so a field that the file does not name keeps the value it had.
    for (const Assignment& a : r.assignments) Labels::TextOf(back, a.field) = a.text;
    EXPECT_EQ(back, l);
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    // Holds the assignments in file order with repeats kept: "columns=2" followed by "columns=5"
    // gives two entries, and applying them in turn leaves 5.
    std::vector<std::pair<SheetField, int>> applied;  // field and whole value, in order
    Stop stop;
    // Counts from 1 and names the line that stopped the reading. It is 0 when the file was read to
    // its end.
    int line;
};

TEST(LabelSettingsFile, ReadingRules) {
    const ReadCase cases[] = {
        {"only a rows line", "rows=4\r\n", {{SheetField::Rows, 4}}, Stop::EndOfFile, 0},
        {"keys in any order, section and unknown keys skipped",
         "[LABEL WIZARD SETTINGS]\r\nleftmargin=7\r\npaper=A4\r\n; note\r\ncolumns=3\r\n",
         {{SheetField::LeftMargin, 7}, {SheetField::Columns, 3}}, Stop::EndOfFile, 0},
        {"a key twice ends with its last value", "columns=2\r\ncolumns=5\r\n",
         {{SheetField::Columns, 2}, {SheetField::Columns, 5}}, Stop::EndOfFile, 0},
        {"keys compare exactly: letter case and blanks", "Columns=4\r\nrows =4\r\n rows=4\r\n", {}, Stop::EndOfFile, 0},
        {"the value ends at a second =", "rows=6=9\r\n", {{SheetField::Rows, 6}}, Stop::EndOfFile, 0},
        {"a line may end at CR alone, the last at the file's end", "rows=2\rcolumns=3", 
         {{SheetField::Rows, 2}, {SheetField::Columns, 3}}, Stop::EndOfFile, 0},
        {"lines ending at LF alone, as editors here save them", "[LABEL WIZARD SETTINGS]\ncolumns=3\nrows=7\n",
         {{SheetField::Columns, 3}, {SheetField::Rows, 7}}, Stop::EndOfFile, 0},
        {"LF and CR LF mixed", "rows=2\ncolumns=3\r\nleftmargin=5\n",
         {{SheetField::Rows, 2}, {SheetField::Columns, 3}, {SheetField::LeftMargin, 5}}, Stop::EndOfFile, 0},
        {"an empty line in an LF file stops", "rows=2\n\ncolumns=3\n", {{SheetField::Rows, 2}}, Stop::EmptyLine, 2},
        {"empty lines at the end are the file's end", "rows=2\r\n\r\n\n\r\n", {{SheetField::Rows, 2}},
         Stop::EndOfFile, 0},
        {"a comma decimal rounds to the even neighbour", "rowspacing=1,5\r\ncolumnspacing=2,5\r\n",
         {{SheetField::RowSpacing, 2}, {SheetField::ColumnSpacing, 2}}, Stop::EndOfFile, 0},
        {"an empty line stops", "rows=2\r\n\r\ncolumns=3\r\n", {{SheetField::Rows, 2}}, Stop::EmptyLine, 2},
        {"a key of ours without =", "rows=2\r\ncolumns\r\nleftmargin=5\r\n", {{SheetField::Rows, 2}},
         Stop::MissingEquals, 2},
        {"columns 0 is out of range", "rows=2\r\ncolumns=0\r\nrows=3\r\n", {{SheetField::Rows, 2}}, Stop::BadValue, 2},
        {"row spacing 20000 is out of range", "rowspacing=20000\r\n", {}, Stop::BadValue, 1},
        {"row spacing 10000 is within range", "rowspacing=10000\r\n", {{SheetField::RowSpacing, 10000}},
         Stop::EndOfFile, 0},
        {"column spacing 1001 is out of range", "columnspacing=1001\r\n", {}, Stop::BadValue, 1},
        {"an empty top margin", "topmargin=\r\n", {}, Stop::BadValue, 1},
        {"a left margin that is no number", "leftmargin=dez\r\n", {}, Stop::BadValue, 1},
        {"an empty file", "", {}, Stop::EndOfFile, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = Decode(c.bytes);
        std::vector<std::pair<SheetField, int>> applied;
        for (const Assignment& a : r.assignments) applied.emplace_back(a.field, a.value);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.line, c.line);
    }
    // The box takes the value as written, the scroll bar its whole number.
    const Reading r = Decode("rowspacing=1,5\r\n");
    ASSERT_EQ(r.assignments.size(), 1u);
    // Each assignment carries the value twice: the whole number, here 2, and the text just as it
    // stood in the file.
    EXPECT_EQ(r.assignments[0].text, "1,5");
}

// Save has to leave either the complete new file or what was there before. The three parts cover a
// replaced file, a missing folder and a name that belongs to a folder.
TEST(LabelSettingsFile, SavingReplacesAFileWholeOrReportsWhyNot) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("folha.lws");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old text is longer than the new one, so writing over it without cutting the file would
    // leave a tail that the comparison below catches.
    old.write("old contents that are longer than the new file will be, to show nothing of it remains\r\n");
    old.close();

    QString why;
    ASSERT_TRUE(Save(path, Labels::SheetLayout{}, &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Encode(Labels::SheetLayout{}));
    f.close();
    // Nothing else is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"folha.lws"});

    // A folder that does not exist: reported, nothing written.
    why.clear();
    // Save does not create missing folders. The reason was cleared just before, so text left from
    // an earlier call cannot satisfy the next check.
    EXPECT_FALSE(Save(QDir(dir.path()).filePath("nao/existe.lws"), Labels::SheetLayout{}, &why));
    EXPECT_FALSE(why.isEmpty());

    // A name taken by a folder: reported, the folder as it was, no
    // temporary file left behind.
    const QString taken = QDir(dir.path()).filePath("pasta.lws");
    // The folder gets a child so that the test can tell afterwards that its contents survived as
    // well.
    ASSERT_TRUE(QDir().mkpath(taken + "/dentro"));
    why.clear();
    EXPECT_FALSE(Save(taken, Labels::SheetLayout{}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(taken + "/dentro").isDir());
    // Hidden files are listed too, because a temporary file may have a name that starts with a
    // dot. The folder itself does not appear, as the filter asks for files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"folha.lws"});
}

}  // namespace
