#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/cp437.h"
#include "console/palette.h"

namespace vureroz {
namespace {

// Autowrap off for the whole session, so that writing the last column, the
// bottom-right cell included, never scrolls.
constexpr std::string_view kAutowrapOffAndHide = "\x1b[?7l\x1b[?25l";
constexpr std::string_view kEraseDisplay = "\x1b[2J";
constexpr std::string_view kEraseToEndOfLine = "\x1b[K";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

struct ShapeSequences {
    std::string_view block, underline, reset;
};
constexpr ShapeSequences kCursorStyle{"\x1b[2 q", "\x1b[4 q", "\x1b[0 q"};
// The Linux console prints the final "q" of the sequence above; it has its
// own, in which 6 is a full block and 2 an underline.
constexpr ShapeSequences kLinuxCursorSize{"\x1b[?6c", "\x1b[?2c", "\x1b[?0c"};

// The background is set black explicitly: the user's terminal may have any
// default. Erasing with it paints the area outside the grid black too on a
// larger window. Without colour the terminal's own background stays.
std::string_view backgroundStart(ColourForm colours) {
    switch (colours) {
    case ColourForm::None: return "\x1b[0m";
    case ColourForm::Sixteen: return "\x1b[0;40m";
    case ColourForm::Palette256: return "\x1b[0;48;5;16m";
    case ColourForm::Direct: return "\x1b[0;48;2;0;0;0m";
    }
    return "\x1b[0m";
}

std::string sequence(std::string_view parameters, char final) {
    std::string text = "\x1b[";
    text.append(parameters);
    text.push_back(final);
    return text;
}

std::string countedSequence(int count, char final) {
    return sequence(count == 1 ? "" : std::to_string(count), final);
}

std::string cursorPosition(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    if (column == 1) return sequence(std::to_string(row), 'H');
    return sequence(std::to_string(row) + ";" + std::to_string(column), 'H');
}

std::string foreground(const OutputForm& form, int colour, int previousColour) {
    const auto index = static_cast<std::size_t>(colour);
    switch (form.colours) {
    case ColourForm::None: return {};
    case ColourForm::Sixteen: {
        std::string parameter = std::to_string(kSixteenColourForeground[index]);
        // Only SGR 0 or 22 takes the bold of a bright colour away there.
        if (form.linuxConsole && colour < 8 && previousColour >= 8) parameter = "22;" + parameter;
        return sequence(parameter, 'm');
    }
    case ColourForm::Palette256:
        return sequence("38;5;" + std::to_string(kPalette256Index[index]), 'm');
    case ColourForm::Direct: {
        const PaletteColour& rgb = PaletteTable[index];
        return sequence("38;2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
                            std::to_string(rgb.blue),
                        'm');
    }
    }
    return {};
}

using CellFlags = std::array<std::array<bool, kGridColumns>, kGridRows>;

struct Position {
    int row, column;
};

// Every byte's glyph in one character set, looked up once.
struct GlyphTable {
    std::array<std::string_view, 256> text;
    std::array<bool, 256> blank;

    explicit GlyphTable(CharacterSet characters) {
        for (int byte = 0; byte < 256; ++byte) {
            text[byte] = cp437Glyph(static_cast<std::uint8_t>(byte), characters);
            blank[byte] = text[byte] == " ";
        }
    }
};

const GlyphTable& glyphTable(CharacterSet characters) {
    static const GlyphTable utf8(CharacterSet::Utf8);
    static const GlyphTable ascii(CharacterSet::Ascii);
    return characters == CharacterSet::Utf8 ? utf8 : ascii;
}

}  // namespace

// Writes one frame's cells and cursor onto a copy of the pen, so that two
// orders of drawing can be tried and the shorter kept.
class FrameWriter {
public:
    FrameWriter(const OutputForm& form, const CellGrid& grid, int terminalColumns,
                int visibleColumns, Renderer::Pen pen)
        : form_(form),
          glyphs_(glyphTable(form.characters)),
          grid_(grid),
          terminalColumns_(terminalColumns),
          visibleColumns_(visibleColumns),
          pen_(pen) {}

    std::string_view glyph(const Cell& cell) const { return glyphs_.text[cell.character]; }
    // A blank looks the same in every colour, so it never needs a colour change.
    bool drawsBlank(const Cell& cell) const { return glyphs_.blank[cell.character]; }
    // Most glyphs are one byte; appending those one by one is the hot path
    // of a full frame.
    void appendGlyph(std::string& out, const Cell& cell) const {
        std::string_view text = glyph(cell);
        if (text.size() == 1) out.push_back(text[0]);
        else out.append(text);
    }
    bool colourFits(const Cell& cell, int colour) const {
        return form_.colours == ColourForm::None || drawsBlank(cell) || cell.colour == colour;
    }

    // The cell, or with it the rest of its row when that is all blank and an
    // erase is shorter than the blanks; the cells drawn leave `pending`.
    void drawCellAt(int row, int column, CellFlags& pending) {
        if (eraseRestOfRow(row, column, pending)) return;
        pending[row - 1][column - 1] = false;
        moveToDraw(row, column);
        const Cell& cell = grid_.at(row, column);
        if (!colourFits(cell, pen_.colour)) {
            out_.append(foreground(form_, cell.colour, pen_.colour));
            pen_.colour = cell.colour;
        }
        appendGlyph(out_, cell);
        // Without autowrap the cursor stays on the last column; terminals
        // differ in the details, so the next cell is positioned absolutely.
        if (column >= terminalColumns_) {
            pen_.row = 0;
            pen_.column = 0;
        } else {
            pen_.column = column + 1;
        }
    }

    void moveToDraw(int row, int column) {
        // A visible cursor would be seen jumping across the screen; moving
        // along the row it stands on, it only follows the typing.
        if (pen_.cursorShown && (pen_.row == 0 || row != pen_.row)) {
            out_.append(kHideCursor);
            pen_.cursorShown = false;
        }
        moveTo(row, column);
    }

    void moveTo(int row, int column) {
        if (row == pen_.row && column == pen_.column) return;
        out_.append(cheapestMove(row, column));
        pen_.row = row;
        pen_.column = column;
    }

    void append(std::string_view bytes) { out_.append(bytes); }
    Renderer::Pen& pen() { return pen_; }
    const Renderer::Pen& pen() const { return pen_; }
    const std::string& bytes() const { return out_; }

private:
    // Erased cells take the current background only where the terminal has
    // bce; without colour the default background is the right one anyway.
    bool eraseRestOfRow(int row, int column, CellFlags& pending) {
        if (form_.colours != ColourForm::None && !form_.eraseTakesBackground) return false;
        int lastPending = 0;
        for (int after = column; after <= visibleColumns_; ++after) {
            if (!drawsBlank(grid_.at(row, after))) return false;
            if (pending[row - 1][after - 1]) lastPending = after;
        }
        if (lastPending - column + 1 <= static_cast<int>(kEraseToEndOfLine.size())) return false;
        moveToDraw(row, column);
        out_.append(kEraseToEndOfLine);
        for (int after = column; after <= visibleColumns_; ++after) {
            pending[row - 1][after - 1] = false;
        }
        return true;
    }

    std::string cheapestMove(int row, int column) const {
        std::string best = cursorPosition(row, column);
        auto consider = [&best](std::string candidate) {
            if (candidate.size() < best.size()) best = std::move(candidate);
        };
        if (std::optional<std::string> cells = resentCells(row, 1, column)) {
            consider(cursorPosition(row, 1) + *cells);
        }
        if (pen_.row == 0) return best;
        std::string vertical;
        if (row > pen_.row) vertical = countedSequence(row - pen_.row, 'B');
        if (row < pen_.row) vertical = countedSequence(pen_.row - row, 'A');
        consider(vertical + horizontalMove(row, pen_.column, column));
        consider(vertical + sequence(std::to_string(column), 'G'));
        if (row == pen_.row + 1) consider("\r\n" + horizontalMove(row, 1, column));
        return best;
    }

    // From one column to another on the row the cursor is already on.
    std::string horizontalMove(int row, int from, int to) const {
        if (to == from) return {};
        if (to == 1) return "\r";
        std::string best;
        auto consider = [&best](std::string candidate) {
            if (best.empty() || candidate.size() < best.size()) best = std::move(candidate);
        };
        if (to > from) {
            consider(countedSequence(to - from, 'C'));
            if (std::optional<std::string> cells = resentCells(row, from, to)) consider(*cells);
            consider("\r" + countedSequence(to - 1, 'C'));
        } else {
            consider(countedSequence(from - to, 'D'));
            if (from - to <= 3) consider(std::string(static_cast<std::size_t>(from - to), '\b'));
        }
        return best;
    }

    // The cells between, sent again as they stand: the cheapest move over
    // short gaps, as long as they need no colour change.
    std::optional<std::string> resentCells(int row, int from, int to) const {
        // No move is longer than this; resending more cells never pays.
        constexpr int kLongestUsefulGap = 8;
        if (to - from > kLongestUsefulGap) return std::nullopt;
        std::string cells;
        for (int between = from; between < to; ++between) {
            const Cell& cell = grid_.at(row, between);
            if (!colourFits(cell, pen_.colour)) return std::nullopt;
            appendGlyph(cells, cell);
        }
        return cells;
    }

    const OutputForm& form_;
    const GlyphTable& glyphs_;
    const CellGrid& grid_;
    int terminalColumns_;
    int visibleColumns_;
    Renderer::Pen pen_;
    std::string out_;
};

namespace {

// Row after row, left to right.
FrameWriter drawInRowOrder(FrameWriter writer, const std::vector<Position>& cells,
                           CellFlags pending) {
    for (Position cell : cells) {
        if (pending[cell.row - 1][cell.column - 1]) writer.drawCellAt(cell.row, cell.column, pending);
    }
    return writer;
}

// One colour after another, each in row order, starting with the colour the
// terminal already has: the left and right blocks of a screen then cost one
// colour change each instead of one per row. Blanks go with the first colour.
FrameWriter drawByColour(FrameWriter writer, const CellGrid& grid, const std::vector<int>& colours,
                         const std::vector<Position>& cells, CellFlags pending) {
    std::vector<int> order = colours;
    auto penColour = std::find(order.begin(), order.end(), writer.pen().colour);
    if (penColour != order.end()) std::rotate(order.begin(), penColour, penColour + 1);
    for (int colour : order) {
        for (Position cell : cells) {
            if (pending[cell.row - 1][cell.column - 1] &&
                writer.colourFits(grid.at(cell.row, cell.column), colour)) {
                writer.drawCellAt(cell.row, cell.column, pending);
            }
        }
    }
    return writer;
}

}  // namespace

Renderer::Renderer(OutputForm form) : form_(form) {}

void Renderer::setTerminalSize(int rows, int columns) {
    if (rows == terminalRows_ && columns == terminalColumns_) return;
    terminalRows_ = rows;
    terminalColumns_ = columns;
    invalidate();
}

void Renderer::invalidate() { shown_.reset(); }

int Renderer::visibleRows() const { return std::min(kGridRows, terminalRows_); }
int Renderer::visibleColumns() const { return std::min(kGridColumns, terminalColumns_); }

std::string_view Renderer::cursorShapeReset() const {
    return (form_.linuxConsole ? kLinuxCursorSize : kCursorStyle).reset;
}

// Attributes reset, the cursor back in its own shape and shown, autowrap on
// again, the screen blanked, and the shell's screen back. The blanking serves
// terminals without an alternate screen, such as the Linux console.
std::string Renderer::leaveGridText() const {
    return "\x1b[0m" + std::string(cursorShapeReset()) +
           "\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";
}

std::string Renderer::render(const CellGrid& grid, CursorView cursor) {
    std::string out;
    bool paintEveryCell = false;
    if (!shown_) {
        out.append(kAutowrapOffAndHide);
        out.append(backgroundStart(form_.colours));
        out.append(kEraseDisplay);
        pen_ = Pen{};
        shown_ = CellGrid{};
        // Where the erase leaves the default background, the blanks are
        // painted black too.
        paintEveryCell = !form_.eraseTakesBackground && form_.colours != ColourForm::None;
    }
    FrameWriter writer(form_, grid, terminalColumns_, visibleColumns(), pen_);
    CellFlags changed{};
    std::vector<Position> cells;
    // The colours of the changed glyphs, in the order they first appear.
    std::vector<int> colours;
    for (int row = 1; row <= visibleRows(); ++row) {
        for (int column = 1; column <= visibleColumns(); ++column) {
            const Cell& wanted = grid.at(row, column);
            const Cell& had = shown_->at(row, column);
            if (!paintEveryCell && (wanted == had || (writer.glyph(wanted) == writer.glyph(had) &&
                                                      writer.colourFits(wanted, had.colour)))) {
                continue;
            }
            changed[row - 1][column - 1] = true;
            cells.push_back({row, column});
            if (!writer.drawsBlank(wanted) &&
                std::find(colours.begin(), colours.end(), wanted.colour) == colours.end()) {
                colours.push_back(wanted.colour);
            }
        }
    }
    FrameWriter byRows = drawInRowOrder(writer, cells, changed);
    placeCursor(byRows, cursor);
    std::optional<FrameWriter> byColours;
    if (colours.size() > 1 && form_.colours != ColourForm::None) {
        byColours.emplace(drawByColour(writer, grid, colours, cells, changed));
        placeCursor(*byColours, cursor);
    }
    const FrameWriter& best =
        byColours && byColours->bytes().size() < byRows.bytes().size() ? *byColours : byRows;
    out.append(best.bytes());
    pen_ = best.pen();
    shown_ = grid;
    return out;
}

void Renderer::placeCursor(FrameWriter& writer, CursorView cursor) const {
    Pen& pen = writer.pen();
    bool visible = cursor.shape != CursorShape::Hidden && cursor.row >= 1 &&
                   cursor.row <= visibleRows() && cursor.column >= 1 &&
                   cursor.column <= visibleColumns();
    if (!visible) {
        if (pen.cursorShown) writer.append(kHideCursor);
        pen.cursorShown = false;
        return;
    }
    writer.moveTo(cursor.row, cursor.column);
    if (pen.shape != cursor.shape) {
        const ShapeSequences& shapes = form_.linuxConsole ? kLinuxCursorSize : kCursorStyle;
        writer.append(cursor.shape == CursorShape::Block ? shapes.block : shapes.underline);
        pen.shape = cursor.shape;
    }
    if (!pen.cursorShown) writer.append(kShowCursor);
    pen.cursorShown = true;
}

}  // namespace vureroz
