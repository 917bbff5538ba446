#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.h"
#include "console/palette.h"
#include "screen_model.h"

namespace vureroz {
namespace {

using testing::ScreenModel;

constexpr std::string_view kFullRedrawStart = "\x1b[?7l\x1b[?25l\x1b[0;48;2;0;0;0m\x1b[2J";

bool sameColour(PaletteColour a, PaletteColour b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The visible part of the model shows the grid: every glyph, the colour of
// every glyph that is not blank, and black behind all of them.
void expectShows(const ScreenModel& model, const CellGrid& grid, int rows, int columns) {
    EXPECT_EQ(model.faults(), std::vector<std::string>{});
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = grid.at(row, column);
            const ScreenModel::ModelCell& shown = model.at(row, column);
            std::string_view glyph = cp437Glyph(cell.character);
            ASSERT_EQ(shown.glyph, glyph) << row << "," << column;
            ASSERT_TRUE(sameColour(shown.background, PaletteTable[0])) << row << "," << column;
            if (glyph != " ") {
                ASSERT_TRUE(sameColour(shown.foreground, PaletteTable[cell.colour]))
                    << row << "," << column;
            }
        }
    }
}

void expectCursor(const ScreenModel& model, CursorView cursor) {
    EXPECT_EQ(model.cursorVisible(), cursor.shape != CursorShape::Hidden);
    if (cursor.shape == CursorShape::Hidden) return;
    EXPECT_EQ(model.cursorRow(), cursor.row);
    EXPECT_EQ(model.cursorColumn(), cursor.column);
    EXPECT_EQ(model.cursorStyle(), cursor.shape == CursorShape::Block ? 2 : 4);
}

CellGrid everyByteGrid() {
    CellGrid grid;
    for (int index = 0; index < kGridRows * kGridColumns; ++index) {
        Cell& cell = grid.at(index / kGridColumns + 1, index % kGridColumns + 1);
        cell.character = static_cast<std::uint8_t>(index % 256);
        cell.colour = static_cast<std::uint8_t>(index / 7 % 16);
    }
    return grid;
}

// The first frame after a start or a resize: how the tests get a renderer
// that knows what the terminal shows.
std::string firstFrame(Renderer& renderer, const CellGrid& grid) {
    return renderer.render(grid, CursorView{});
}

TEST(Renderer, FullFrameShowsEveryByteAsItsGlyphOnBlack) {
    Renderer renderer;
    CellGrid grid = everyByteGrid();
    std::string frame = firstFrame(renderer, grid);
    EXPECT_TRUE(frame.starts_with(kFullRedrawStart));
    ScreenModel model(kGridRows, kGridColumns);
    model.apply(frame);
    expectShows(model, grid, kGridRows, kGridColumns);
    EXPECT_FALSE(model.autowrap());
    EXPECT_FALSE(model.cursorVisible());
}

TEST(Renderer, ControlBytesInTheGridNeverReachTheTerminalRaw) {
    Renderer renderer;
    CellGrid grid;
    firstFrame(renderer, grid);
    grid.at(1, 1) = Cell{27, 15};
    EXPECT_EQ(renderer.render(grid, CursorView{}), "\x1b[H\x1b[38;2;255;255;255m\u2190");
    grid.at(1, 2) = Cell{7, 15};
    EXPECT_EQ(renderer.render(grid, CursorView{}), "\u2022");
}

TEST(Renderer, OneCellChangeSendsItsPositionColourAndGlyph) {
    Renderer renderer;
    CellGrid grid;
    firstFrame(renderer, grid);
    grid.at(5, 10) = Cell{'A', 15};
    EXPECT_EQ(renderer.render(grid, CursorView{}), "\x1b[5;10H\x1b[38;2;255;255;255mA");
    EXPECT_EQ(renderer.render(grid, CursorView{}), "");
}

TEST(Renderer, ColourRunsShareOneChangeAndShortGapsAreResent) {
    Renderer renderer;
    CellGrid grid;
    firstFrame(renderer, grid);
    grid.at(2, 1) = Cell{'A', 12};
    grid.at(2, 2) = Cell{'B', 12};
    grid.at(2, 5) = Cell{'C', 12};
    grid.at(2, 6) = Cell{'D', 9};
    grid.at(2, 30) = Cell{'E', 9};
    EXPECT_EQ(renderer.render(grid, CursorView{}),
              "\x1b[2H\x1b[38;2;255;85;85mAB  C\x1b[38;2;85;85;255mD\x1b[23CE");
}

TEST(Renderer, CursorShapes) {
    struct Case {
        CursorShape shape;
        std::string_view bytes;
    };
    // After a shape change the cell under the cursor is drawn again, over the
    // "q" that a terminal without the sequence prints there.
    const Case cases[] = {
        {CursorShape::Block, "\x1b[3;4H\x1b[2 q\x1b[3;4Hx\x1b[3;4H\x1b[?25h"},
        {CursorShape::Underline, "\x1b[3;4H\x1b[4 q\x1b[3;4Hx\x1b[3;4H\x1b[?25h"},
        {CursorShape::Hidden, ""},
    };
    for (const Case& c : cases) {
        Renderer renderer;
        CellGrid grid;
        grid.at(3, 4) = Cell{'x', 10};
        firstFrame(renderer, grid);
        EXPECT_EQ(renderer.render(grid, CursorView{3, 4, c.shape}), c.bytes);
    }
    Renderer renderer;
    CellGrid grid;
    firstFrame(renderer, grid);
    renderer.render(grid, CursorView{3, 4, CursorShape::Block});
    EXPECT_EQ(renderer.render(grid, CursorView{3, 4, CursorShape::Hidden}), "\x1b[?25l");
}

// Random edits, frame after frame: the terminal always ends up showing the
// grid and the cursor, whatever moves the renderer picks.
TEST(Renderer, IncrementalFramesKeepTheTerminalInStep) {
    std::mt19937 random(7);
    Renderer renderer;
    CellGrid grid = everyByteGrid();
    ScreenModel model(kGridRows, kGridColumns);
    model.apply(firstFrame(renderer, grid));
    const std::uint8_t characters[] = {' ', 0, 'x', 27, 0xC4, 0xFF, 13, 0xE1};
    for (int frame = 0; frame < 300; ++frame) {
        int edits = static_cast<int>(random() % 12);
        for (int edit = 0; edit < edits; ++edit) {
            Cell& cell = grid.at(static_cast<int>(random() % kGridRows) + 1,
                                 static_cast<int>(random() % kGridColumns) + 1);
            cell = Cell{characters[random() % 8], static_cast<std::uint8_t>(random() % 16)};
        }
        CursorView cursor{static_cast<int>(random() % kGridRows) + 1,
                          static_cast<int>(random() % kGridColumns) + 1,
                          static_cast<CursorShape>(random() % 3)};
        model.apply(renderer.render(grid, cursor));
        expectShows(model, grid, kGridRows, kGridColumns);
        expectCursor(model, cursor);
        if (::testing::Test::HasFailure()) FAIL() << "frame " << frame;
    }
}

TEST(Renderer, SmallTerminalShowsWhatFitsAndRedrawsWholeWhenLargeAgain) {
    Renderer renderer;
    CellGrid grid = everyByteGrid();
    firstFrame(renderer, grid);
    renderer.setTerminalSize(24, 70);
    ScreenModel small(24, 70);
    small.apply(renderer.render(grid, CursorView{28, 5, CursorShape::Block}));
    expectShows(small, grid, 24, 70);
    EXPECT_FALSE(small.cursorVisible());

    grid.at(30, 80) = Cell{'Z', 14};
    renderer.setTerminalSize(40, 100);
    std::string frame = renderer.render(grid, CursorView{30, 80, CursorShape::Underline});
    EXPECT_TRUE(frame.starts_with(kFullRedrawStart));
    ScreenModel large(40, 100);
    large.apply(frame);
    expectShows(large, grid, kGridRows, kGridColumns);
    expectCursor(large, CursorView{30, 80, CursorShape::Underline});
}

TEST(Renderer, FullFrameSizes) {
    Renderer renderer;
    CellGrid blank;
    // 2,400 blanks, one move of at most 5 bytes per row and the set-up.
    EXPECT_LE(firstFrame(renderer, blank).size(), 2400u + 30 * 5 + kFullRedrawStart.size());
    renderer.invalidate();
    CellGrid boxes;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            boxes.at(row, column) = Cell{0xC4, 11};
        }
    }
    EXPECT_LE(renderer.render(boxes, CursorView{}).size(), 3 * 2400u + 30 * 5 + 64);
}

}  // namespace
}  // namespace vureroz
