// Address labels without windows: sizes and presets, how layout texts read as
// numbers, the sheet preview, the designer's work area, where marked patients
// land on sheets and the printed document of a sheet.
#include "test_env.h"
#include "reports/LabelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace Labels;


namespace {

// Tolerance for values that come out of floating-point arithmetic, where an exact comparison could
// fail on the last bits. The rectangle helper below uses a looser 1e-6, because its numbers went
// through a scaling first.
constexpr double kEps = 1e-9;

// Compares the four parts one by one, so that a failure names the side that is off. The failure is
// reported at the lines in here, which is why the loops over cases set SCOPED_TRACE before they
// call it.
void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-6);
    EXPECT_NEAR(r.y(), y, 1e-6);
    EXPECT_NEAR(r.width(), w, 1e-6);
    EXPECT_NEAR(r.height(), h, 1e-6);
}

// Sizes are whole hundredths of a centimetre, so 850 stands for 8,5 cm. The table checks three
// things for each name: its place in the list, the lookup by name and the text built from the size
// found.
TEST(LabelSizes, PresetsInListOrderWithTheirSizeTexts) {
    const struct {
        const char* name;
        int w, h;
        const char* text;
    } cases[] = {
        {"Business Card", 850, 550, "8,5 x 5,5 cm"},
        {"Greeting Card", 850, 1100, "8,5 x 11 cm"},
        {"Post Card (5.5 x 4.25)", 550, 425, "5,5 x 4,25 cm"},
        {"Post Card (8.5 x 5.47)", 850, 547, "8,5 x 5,47 cm"},
        {"CD Booklet", 1210, 1210, "12,1 x 12,1 cm"},
        {"CD Inlay", 1500, 1180, "15 x 11,8 cm"},
        {"DVD Booklet", 1210, 1800, "12,1 x 18 cm"},
        {"DVD Insert", 2730, 1800, "27,3 x 18 cm"},
    };
    // The list has one entry more than the table because entry 0 is the "Select..." line. This is
    // an ASSERT since the loop reads Presets()[i + 1], which would run past the end of a shorter
    // list.
    ASSERT_EQ(Presets().size(), std::size(cases) + 1);
    EXPECT_EQ(Presets()[0].name, "Select...");
    // The first entry is part of the list but has no size to offer, so looking it up gives a null
    // pointer. Callers must test the result before they use it.
    EXPECT_EQ(FindPreset("Select..."), nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Presets()[i + 1].name, c.name);
        const Preset* p = FindPreset(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, c.w);
        EXPECT_EQ(p->height, c.h);
        // SizeText writes a decimal comma and drops closing zeros: 1180 becomes "11,8", 547 keeps
        // both digits as "5,47" and 1800 becomes plain "18".
        EXPECT_EQ(SizeText(p->width, p->height), c.text);
    }
    // Names match exactly, letter case included.
    EXPECT_EQ(FindPreset("business card"), nullptr);
    EXPECT_EQ(SizeText(600, 400), "6 x 4 cm");
    EXPECT_EQ(SizeText(100, 5000), "1 x 50 cm");
}

// Runs the same texts through both readers. ReadNumber keeps the fraction, and ReadWhole rounds
// it, a half going to the even neighbour, so 1,5 and 2,5 both give 2. Blanks around a number are
// accepted, but a unit after it is not.
TEST(LabelNumbers, TextsReadInTheSystemsNumberFormat) {
    const struct {
        const char* text;
        // An empty optional means the text could not be read, which must stay distinct from a zero
        // that was read: "0,4" has the whole number 0, while "abc" has none.
        std::optional<double> number;
        std::optional<int> whole;
    } cases[] = {
        {"10", 10, 10},
        {" 4 ", 4, 4},
        {"1,5", 1.5, 2},  // a half rounds to the even neighbour
        {"2,5", 2.5, 2},
        {"0,4", 0.4, 0},
        {"-3", -3, -3},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"10 mm", std::nullopt, std::nullopt},
        {"1e40", 1e40, std::nullopt},  // a number, but no whole number fits it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = ReadNumber(c.text);
        ASSERT_EQ(n.has_value(), c.number.has_value());
        // The tolerance grows with the number. For 0.4 it stays at 1e-9, but for 1e40 it is 1e31,
        // since doubles of that size lie far more than 1e-9 apart.
        if (c.number) EXPECT_NEAR(*n, *c.number, kEps * std::max(1.0, std::fabs(*c.number)));
        EXPECT_EQ(ReadWhole(c.text), c.whole);
    }
}

// ShowPreview takes the label's size in centimetres and the layout's texts in millimetres, and
// answers in units of the picture, four millimetres to one unit.
TEST(SheetPreview, DefaultsShowOneBoxAtTheMargins) {
    const Preview p = ShowPreview(8.5, 5.5, SheetLayout{});
    ASSERT_EQ(p.boxes.size(), 1u);
    ASSERT_EQ(p.rowMarkers.size(), 1u);
    // The default margins of 10 mm become 10 / 4 = 2.5. The label of 85 x 55 mm becomes 85 / 4 =
    // 21.25 by 55 / 4 = 13.75.
    expectRect(p.boxes[0], 2.5, 2.5, 21.25, 13.75);
    // A row's marker has the same rectangle as the first box of that row.
    EXPECT_EQ(p.rowMarkers[0], p.boxes[0]);
    EXPECT_EQ(p.caption, "Configurações da folha de etiqueta - 1 etiqueta(s)");
}

TEST(SheetPreview, TheSheetIsThePapersAtOneToFour) {
    const struct {
        const char* name;
        QSizeF paperMm;
    } cases[] = {{"A4", QSizeF(210, 297)}, {"Letter", QSizeF(215.9, 279.4)}, {"A4 lying", QSizeF(297, 210)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Preview p = ShowPreview(8.5, 5.5, SheetLayout{}, c.paperMm);
        // For A4 the sheet is 210 / 4 = 52.5 wide and 297 / 4 = 74.25 high. Paper and boxes share
        // one scale, so a label keeps its true proportion to the sheet.
        EXPECT_NEAR(p.sheet.width(), c.paperMm.width() / 4, kEps);
        EXPECT_NEAR(p.sheet.height(), c.paperMm.height() / 4, kEps);
        // The boxes stay where the sheet's corner puts them.
        expectRect(p.boxes.at(0), 2.5, 2.5, 21.25, 13.75);
    }
}

// The paper named apart from the part of it the printer reaches.
TEST(PaperText, NamesThePaperAndWhereThePrinterStopsPrinting) {
    // Two thirds of a printer's inch fraction are easy to mix up here: 12 / 72 is a sixth of an
    // inch, and times 2.54 that makes about 0.423 cm.
    const double border = 12 / 72.0 * 2.54;  // 12 points
    const struct {
        const char* name;
        QPageSize paper;
        QPageLayout::Orientation orientation;
        // The area is given for the paper as it is turned, so the lying A4 has 29.7 as its width.
        // An empty rectangle stands for a border that is not known, and the text then names the
        // paper alone.
        QRectF printable;  // cm
        const char* text;
    } cases[] = {
        {"Letter without a border", QPageSize(QPageSize::Letter), QPageLayout::Portrait, QRectF(0, 0, 21.59, 27.94),
         "Carta, 21,59 x 27,94 cm"},
        {"Letter with a laser's border", QPageSize(QPageSize::Letter), QPageLayout::Portrait,
         QRectF(border, border, 21.59 - 2 * border, 27.94 - 2 * border),
         "Carta, 21,59 x 27,94 cm; a impressora imprime até 21,16 cm da borda esquerda e 27,51 cm da borda de cima"},
        {"A4 lying", QPageSize(QPageSize::A4), QPageLayout::Landscape, QRectF(0, 0, 29.7, 21), "A4 na horizontal, 29,7 x 21 cm"},
        {"a printer that cannot tell its border", QPageSize(QPageSize::A4), QPageLayout::Portrait, QRectF(),
         "A4, 21 x 29,7 cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reach is measured from the left and top edges and is cut down, not rounded: 21.59 -
        // 0.4233 = 21.1667 gives "21,16". Rounding would give 21,17 and promise more than the
        // printer can reach.
        EXPECT_EQ(PaperText(c.paper, c.orientation, c.printable), QString::fromUtf8(c.text));
    }
}

// The two gaps differ on purpose: with equal values, swapping the column gap and the row gap would
// pass unnoticed.
TEST(SheetPreview, TwoColumnsThreeRowsWithGaps) {
    SheetLayout l;
    l.columns = "2";
    l.rows = "3";
    l.columnspacing = "4";
    l.rowspacing = "5";
    const Preview p = ShowPreview(8.5, 5.5, l);
    ASSERT_EQ(p.boxes.size(), 6u);
    ASSERT_EQ(p.rowMarkers.size(), 3u);
    // The second column starts at 2.5 + 21.25 + 4 / 4 = 24.75. Rows are 13.75 + 5 / 4 = 15 apart,
    // which gives 2.5, 17.5 and 32.5.
    const double lefts[] = {2.5, 24.75}, tops[] = {2.5, 17.5, 32.5};
    for (int r = 0; r < 3; ++r) {
        expectRect(p.rowMarkers[r], 2.5, tops[r], 21.25, 13.75);
        // Boxes are stored row by row, so box r * 2 + c is column c of row r. Box 3, for example,
        // is the second one in the second row.
        for (int c = 0; c < 2; ++c) expectRect(p.boxes[r * 2 + c], lefts[c], tops[r], 21.25, 13.75);
    }
    EXPECT_EQ(p.caption, "Configurações da folha de etiqueta - 6 etiqueta(s)");
}

// The preview has to draw something while a text is half typed. Unreadable gaps and margins
// therefore do not stop it, whereas ReadSheet, used for printing, turns such layouts down.
TEST(SheetPreview, TextsThatAreNoNumbersNeverBreakIt) {
    const struct {
        const char* name;
        SheetLayout layout;
        std::size_t boxes;
        // The caption's count comes from the numbers as typed and can differ from the boxes drawn:
        // 2,5 rows draw 2 boxes but the caption says "2,5", and 1000 columns draw 100 boxes under
        // "1000".
        const char* count;
    } cases[] = {
        {"gap typed as words", {"2", "2", "muito", "x", "10", "10"}, 4, "4"},
        {"margin left empty", {"1", "1", "1", "1", "10", ""}, 1, "1"},
        {"rows as a decimal", {"1", "2,5", "1", "1", "10", "10"}, 2, "2,5"},
        {"counts past the scroll bars stop at 100", {"1000", "1", "1", "1", "10", "10"}, 100, "1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Preview p = ShowPreview(8.5, 5.5, c.layout);
        EXPECT_EQ(p.boxes.size(), c.boxes);
        EXPECT_EQ(p.caption, QStringLiteral("Configurações da folha de etiqueta - %1 etiqueta(s)").arg(c.count));
    }
    // A gap that reads as nothing counts as none.
    const Preview p = ShowPreview(8.5, 5.5, {"2", "1", "abc", "1", "10", "10"});
    // With no gap the second box touches the first: 2.5 + 21.25 = 23.75.
    EXPECT_NEAR(p.boxes[1].left(), 2.5 + 21.25, 1e-6);
}

// RedrawWorkArea turns sizes in centimetres into the rectangles of label, shadow, rulers and
// scroll bars, plus the lines and numbers on the rulers. An input left at its defaults describes
// the 8.5 x 5.5 label.
TEST(WorkArea, FirstOpeningCentresTheLabelWithItsRulers) {
    WorkAreaInput in;
    const WorkArea a = RedrawWorkArea(in);
    const double W = in.workWidth, H = in.workHeight;
    // The expected corner is derived from the input's own work area, so the test keeps holding if
    // that area's default size changes.
    const double L0 = (W - 8.5) / 2, T0 = (H - 5.5) / 2;
    expectRect(a.label, L0, T0, 8.5, 5.5);
    expectRect(a.shadow, L0 + 0.05, T0 + 0.06, 8.5, 5.5);
    const double t = in.rulerThickness, s = in.scrollThickness;
    // The rulers lie outside the label, along its top and left edges, and the empty square fills
    // the corner where they would meet.
    expectRect(a.barTop, L0, T0 - t, 8.5, t);
    expectRect(a.barLeft, L0 - t, T0, t, 5.5);
    expectRect(a.barEmpty, L0 - t, T0 - t, t, t);
    expectRect(a.vScroll, W - s, 0, s, H - 0.44);
    expectRect(a.hScroll, 0, H - s, W - 0.44, s);
    expectRect(a.corner, W - s, H - s, s, s);
    // Both bars are off because the label fits inside the work area in both directions.
    EXPECT_FALSE(a.hScrollEnabled);
    EXPECT_FALSE(a.vScrollEnabled);

    // 8.5 rounds to 8 and 5.5 to 6: numbers 0..8 and 0..6, ticks to n + 0.9.
    ASSERT_EQ(a.top.texts.size(), 9u);
    EXPECT_EQ(a.top.texts.back().text, "8");
    ASSERT_EQ(a.left.texts.size(), 7u);
    EXPECT_EQ(a.left.texts.back().text, "6");
    // Each number has ten ticks, from n to n + 0.9, so the entry at index 10 * n is the line of
    // centimetre n. Index 10 below is the line at 1, index 11 the tick at 1.1.
    EXPECT_EQ(a.top.lines.size(), 9u * 10u);
    EXPECT_NEAR(a.top.lines.back().x1(), 8.9, 1e-9);
    EXPECT_NEAR(a.left.lines.back().y1(), 6.9, 1e-9);
    // A centimetre line from 0.2, millimetre ticks from 0.3, to the inner edge.
    EXPECT_EQ(a.top.lines[10], QLineF(1, 0.2, 1, t));
    EXPECT_EQ(a.top.lines[11], QLineF(1.1, 0.3, 1.1, t));
    EXPECT_EQ(a.left.lines[10], QLineF(0.2, 1, t, 1));
    // Each number starts where the previous tick ended.
    EXPECT_EQ(a.top.texts[0].at, QPointF(0, 0));
    // Number 3 starts at 2.9, the last tick before its own centimetre line. Number 0 has no tick
    // before it and starts at 0.
    EXPECT_NEAR(a.top.texts[3].at.x(), 2.9, 1e-9);
    EXPECT_NEAR(a.left.texts[3].at.y(), 2.9, 1e-9);
    EXPECT_NEAR(a.topRulerX, 8.9, 1e-9);
}

TEST(WorkArea, LabelSizesAndTheirRulersAndScrollBars) {
    const struct {
        const char* name;
        double w, h;
        // The counts include the zero: 27.3 rounds to 27 and gives 28 numbers. Taken with 8.5,
        // which rounded to 8 above, 9.5 rounding to 10 shows that halves go to the even number and
        // not simply down.
        std::size_t topNumbers, leftNumbers;
        bool hScroll, vScroll;
    } cases[] = {
        {"9.5 cm rounds up to 10", 9.5, 5.5, 11, 7, false, false},
        {"DVD Insert", 27.3, 18.0, 28, 19, true, true},
        {"wider only", 15.0, 4.0, 16, 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkAreaInput in;
        // Label and shadow are separate inputs, so both have to be set to describe a new size.
        in.labelWidth = in.shadowWidth = c.w;
        in.labelHeight = in.shadowHeight = c.h;
        const WorkArea a = RedrawWorkArea(in);
        EXPECT_EQ(a.top.texts.size(), c.topNumbers);
        EXPECT_EQ(a.left.texts.size(), c.leftNumbers);
        EXPECT_EQ(a.hScrollEnabled, c.hScroll);
        EXPECT_EQ(a.vScrollEnabled, c.vScroll);
        // Overflowing both sides equally; the rulers follow the label.
        EXPECT_NEAR(a.label.left(), (in.workWidth - c.w) / 2, 1e-9);
        // A label wider than the work area gets a negative left edge when centred, and that is
        // exactly when the horizontal bar is enabled.
        EXPECT_EQ(a.label.left() < 0, c.hScroll);
        EXPECT_NEAR(a.barTop.left(), a.label.left(), 1e-9);
        EXPECT_NEAR(a.barLeft.top(), a.label.top(), 1e-9);
    }
}

// ---- labels on sheets -----------------------------------------------------------

std::vector<bool> marks(int rows, std::initializer_list<int> marked) {
    std::vector<bool> m(static_cast<std::size_t>(rows), false);
    // Rows are counted from 1 in the tests, as in Place::row, while the vector starts at 0. Row 5
    // is therefore element 4, and a row of 0 must not be passed.
    for (int r : marked) m[static_cast<std::size_t>(r - 1)] = true;
    return m;
}

// Sets the counts and leaves gaps and margins at their defaults, which the positions below show to
// be 0.1 cm and 1 cm.
SheetNumbers layout(int columns, int rows) {
    SheetNumbers s;
    s.columns = columns;
    s.rows = rows;
    return s;
}

TEST(LabelPlacement, TwoByThreeSheetPlacesInOrder) {
    const auto sheets = PlaceLabels(marks(6, {1, 2, 3, 4, 5, 6}), layout(2, 3), 8.5, 5.5);
    ASSERT_EQ(sheets.size(), 1u);
    // Places fill a row from left to right before going down. The second column is at 1 + 8.5 +
    // 0.1 = 9.6, the next rows at 1 + 5.5 + 0.1 = 6.6 and 12.2.
    const double xy[6][2] = {{1.0, 1.0}, {9.6, 1.0}, {1.0, 6.6}, {9.6, 6.6}, {1.0, 12.2}, {9.6, 12.2}};
    ASSERT_EQ(sheets[0].size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(sheets[0][k].row, k + 1);
        EXPECT_NEAR(sheets[0][k].x, xy[k][0], 1e-9);
        EXPECT_NEAR(sheets[0][k].y, xy[k][1], 1e-9);
    }
}

// Unmarked rows take no place on a sheet, and a new sheet begins when columns times rows places
// are taken. With 3 x 1 places, marks on 1, 4, 5, 8 and 9 give the sheets {1, 4, 5} and {8, 9}.
TEST(LabelPlacement, MarkedRowsFillSheetsWithoutGaps) {
    const struct {
        const char* name;
        std::vector<bool> marked;
        SheetNumbers sheet;
        std::vector<std::vector<int>> rows;  // grid rows of each sheet
    } cases[] = {
        {"rows 2, 5 and 9 of ten on one sheet", marks(10, {2, 5, 9}), layout(2, 3), {{2, 5, 9}}},
        {"seven marked on six places: two documents", marks(7, {1, 2, 3, 4, 5, 6, 7}), layout(2, 3),
         {{1, 2, 3, 4, 5, 6}, {7}}},
        {"default layout: one document per patient", marks(4, {1, 3, 4}), layout(1, 1), {{1}, {3}, {4}}},
        {"the last row, when marked, prints", marks(5, {5}), layout(2, 3), {{5}}},
        {"nothing marked, nothing printed", marks(5, {}), layout(2, 3), {}},
        {"a sheet of three by one across unmarked rows", marks(9, {1, 4, 5, 8, 9}), layout(3, 1), {{1, 4, 5}, {8, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sheets = PlaceLabels(c.marked, c.sheet, 8.5, 5.5);
        std::vector<std::vector<int>> rows;
        for (const Sheet& s : sheets) {
            // One inner list is added per sheet, even before its places are read. The case with no
            // marks thus proves that there is no sheet at all, not that there is an empty one.
            rows.emplace_back();
            for (const Place& p : s) rows.back().push_back(p.row);
        }
        EXPECT_EQ(rows, c.rows);
    }
    // The second sheet's one label takes the sheet's first place.
    const auto two = PlaceLabels(marks(7, {1, 2, 3, 4, 5, 6, 7}), layout(2, 3), 8.5, 5.5);
    // Counting places starts over on every sheet, so row 7 gets the corner at the margins, where
    // row 1 was on the first sheet.
    EXPECT_EQ(two[1][0], (Place{7, 1.0, 1.0}));
    const auto own = PlaceLabels(marks(2, {2}), layout(1, 1), 8.5, 5.5);
    EXPECT_EQ(own[0][0], (Place{2, 1.0, 1.0}));
}

// ReadSheet turns the six texts into numbers for printing and returns nothing when one of them
// cannot be used. A layout needs at least one column and one row.
TEST(LabelPlacement, LayoutsThatCannotPrintAreRefused) {
    const struct {
        const char* name;
        SheetLayout layout;
        bool ok;
    } cases[] = {
        {"defaults", {}, true},
        {"decimal gap", {"2", "3", "1,5", "2,5", "10", "10"}, true},
        {"no columns", {"0", "1", "1", "1", "10", "10"}, false},
        {"no rows", {"1", "0", "1", "1", "10", "10"}, false},
        {"a margin in words", {"1", "1", "1", "1", "dez", "10"}, false},
        {"an empty gap", {"1", "1", "", "1", "10", "10"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto n = ReadSheet(c.layout, &why);
        EXPECT_EQ(n.has_value(), c.ok);
        // The reason is filled in exactly when the layout is refused, so a caller can show it
        // without further checks.
        EXPECT_EQ(why.isEmpty(), c.ok) << why.toStdString();
    }
    // The pointer for the reason may be null when a caller does not want it. All six values
    // differ, which would expose two fields read in the wrong order.
    const auto n = ReadSheet({"2", "3", "1,5", "2,5", "12", "7"}, nullptr);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->columns, 2);
    EXPECT_EQ(n->rows, 3);
    EXPECT_NEAR(n->columnGap, 0.15, kEps);  // millimetres become centimetres
    EXPECT_NEAR(n->rowGap, 0.25, kEps);
    EXPECT_NEAR(n->marginTop, 1.2, kEps);
    EXPECT_NEAR(n->marginLeft, 0.7, kEps);
}

// SheetDocument turns one sheet into a one-page document, with each label's four texts as separate
// items measured in twips from the label's corner.
TEST(LabelSheetDocument, FourLinesPerLabelFromItsCorner) {
    // Places and texts run in parallel: the first text block belongs to the first place, whatever
    // row number that place carries.
    const Sheet sheet{{2, 1.0, 1.0}, {5, 9.6, 1.0}};
    const std::vector<LabelText> texts{{"ANA SILVA", "Rua A, 1", "Boa Viagem - Recife", "50000-000"},
                                       {"BRUNO COSTA", "", "Casa Forte - Recife", "50001-000"}};
    const Report::Document doc = SheetDocument(sheet, texts, 8.5, 5.5, QPageLayout::Landscape);
    EXPECT_EQ(doc.setup.orientation, QPageLayout::Landscape);
    EXPECT_EQ(doc.setup.margins, QMarginsF(0, 0, 0, 0));
    ASSERT_EQ(doc.pages.size(), 1u);
    const Report::Page& page = doc.pages[0];
    ASSERT_EQ(page.items.size(), 8u);
    const double lh = Report::lineHeight(LabelFont());
    for (int line = 0; line < 4; ++line) {
        const Report::DisplayItem& a = page.items[line];
        // The section name is built from the row in the place, 2, and not from the label's
        // position on the sheet.
        EXPECT_EQ(a.section, "Linha 2");
        EXPECT_EQ(a.box.left(), qRound(1.0 * TwipsPerCm));
        // The height of a line is added before rounding. Rounding each line first would let small
        // errors add up down the label.
        EXPECT_EQ(a.box.top(), qRound(1.0 * TwipsPerCm + line * lh));
        EXPECT_EQ(a.box.width(), qRound(8.5 * TwipsPerCm));
        EXPECT_EQ(a.text, texts[0][line]);
    }
    EXPECT_EQ(page.items[4].box.left(), qRound(9.6 * TwipsPerCm));
    EXPECT_EQ(page.items[4].lines, QStringList{"BRUNO COSTA"});
    // An empty text still gets its item and its line, so the lines below keep their position and
    // each label here has four items.
    EXPECT_TRUE(page.items[5].lines.isEmpty());  // no address: an empty line
}

TEST(LabelSheetDocument, TextsWrapInsideTheLabelAndAreCutOnlyAtItsFoot) {
    // The name is 19 characters repeated six times, 114 in all, far too long for one line of a
    // label 3 cm wide.
    const QString longName = QString("MARIA DA CONCEICAO ").repeated(6);
    const Sheet sheet{{1, 1.0, 1.0}};
    const Report::Document doc = SheetDocument(sheet, {{longName, "b", "c", "d"}}, 3.0, 1.0, QPageLayout::Portrait);
    const Report::Page& page = doc.pages[0];
    // A label 1 cm high holds only the lines that fit in it: the name takes
    // them all, wrapped, and the lines after it find no room.
    const double lh = Report::lineHeight(LabelFont());
    // The extra twip keeps a line that fits exactly from being lost to a rounding difference.
    const int fit = static_cast<int>(std::floor((1.0 * TwipsPerCm + 1) / lh));
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_TRUE(page.items[0].cut);
    EXPECT_EQ(page.items[0].lines.size(), fit);
    EXPECT_TRUE(page.items[0].lines[0].startsWith("MARIA"));
    EXPECT_LT(page.items[0].lines.join(' ').size(), longName.size());
    EXPECT_TRUE(LayOutLabel({longName, "b", "c", "d"}, 3.0, 1.0).cut);
    // The same texts at the same width fit once the label is 5.5 cm high, so it is the height that
    // decides whether anything is cut.
    EXPECT_FALSE(LayOutLabel({longName, "b", "c", "d"}, 3.0, 5.5).cut);
}

// Every name goes through both functions. One that is unknown to a function gives 0 there, which
// holds for quality names asked as orientations and also for "medium" in the wrong letter case.
TEST(PrintChoices, QualityAndOrientationValues) {
    const struct {
        const char* name;
        int quality, orientation;
    } cases[] = {
        {"Draft", -1, 0}, {"Low", -2, 0}, {"Medium", -3, 0}, {"High", -4, 0},
        {"Portrait", 0, 1}, {"Landscape", 0, 2}, {"medium", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QualityValue(c.name), c.quality);
        EXPECT_EQ(OrientationValue(c.name), c.orientation);
    }
    EXPECT_EQ(QualityNames(), (QStringList{"Draft", "Low", "Medium", "High"}));
    EXPECT_EQ(OrientationNames(), (QStringList{"Portrait", "Landscape"}));
}

}  // namespace
