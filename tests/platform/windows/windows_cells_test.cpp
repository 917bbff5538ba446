#include "platform/windows/windows_cells.h"

#include <gtest/gtest.h>

namespace vureroz {
namespace {

TEST(WindowsCells, CellsTakeTheirGlyphAndTheirColourOnBlack) {
    struct Case {
        Cell cell;
        WCHAR glyph;
        WORD attributes;
    };
    const Case cases[] = {
        {{'A', 11}, L'A', 0x0B},        // light cyan: intensity, green, blue
        {{'x', 12}, L'x', 0x0C},        // light red: intensity, red
        {{'5', 5}, L'5', 0x05},         // magenta: red, blue
        {{0xB3, 9}, L'\u2502', 0x09},   // box drawing, light blue
        {{0x01, 10}, L'\u263a', 0x0A},  // the picture form of a control byte
        {{0x00, 12}, L' ', 0x0C},       // NUL and the no-break space draw blank
        {{0xFF, 15}, L' ', 0x0F},
    };
    for (const Case& c : cases) {
        const CHAR_INFO info = consoleCell(c.cell);
        EXPECT_EQ(info.Char.UnicodeChar, c.glyph) << int{c.cell.character};
        EXPECT_EQ(info.Attributes, c.attributes) << int{c.cell.character};
        // Under NO_COLOR every cell takes the console's own attribute.
        const CHAR_INFO plain = consoleCell(c.cell, WORD{0x1E});
        EXPECT_EQ(plain.Char.UnicodeChar, c.glyph) << int{c.cell.character};
        EXPECT_EQ(plain.Attributes, 0x1E) << int{c.cell.character};
    }
}

TEST(WindowsCells, OnlyTheChangedPartOfEachRowIsWritten) {
    CellGrid shown;
    EXPECT_EQ(changedSpans(shown, shown), std::vector<CellSpan>{});

    std::vector<CellSpan> everything;
    for (int row = 1; row <= kGridRows; ++row) everything.push_back({row, 1, kGridColumns});
    EXPECT_EQ(changedSpans(std::nullopt, shown), everything) << "nothing known is shown";

    CellGrid grid = shown;
    grid.at(3, 10) = Cell{'a', 11};
    grid.at(3, 20) = Cell{'b', 11};
    grid.at(30, 80) = Cell{'c', 12};
    grid.at(7, 5).colour = 9;
    EXPECT_EQ(changedSpans(shown, grid),
              (std::vector<CellSpan>{{3, 10, 20}, {7, 5, 5}, {30, 80, 80}}));
}

}  // namespace
}  // namespace vureroz
