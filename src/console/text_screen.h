#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/byte_text.h"
#include "console/cell_grid.h"
#include "console/console_device.h"
#include "console/keystroke.h"
#include "console/palette.h"
#include "console/run_time_error.h"

namespace vureroz {

// Where a fatal failure happened, shown in the fatal report as two groups of
// four hexadecimal digits.
struct FailureLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// The console's output and keyboard: a 30 x 80 grid with a cursor, the
// printing rules of the right edge, the scrolling region and the control
// characters, and the raw keys. Before the grid is set up, output goes to the
// console as found.
class TextScreen {
public:
    static constexpr int kScrollBottom = 29;
    static constexpr int kColourAfterSetUp = 15;
    // The grid set-up is the only call that can fail before the error trap:
    // 0012 is the 640 x 480 16-colour display mode it asks for, 1E50 the 30
    // rows (1E) by 80 columns (50) it needs.
    static constexpr FailureLocation kGridSetUpLocation{0x0012, 0x1E50};

    explicit TextScreen(ConsoleDevice& device);

    // Takes the display over; on failure prints the fatal report and ends the
    // program (throws ProgramEnd with the device's reason as its cause).
    void setUpGrid();
    bool gridSetUp() const { return gridSetUp_; }

    void clear();
    void setColour(int colour);
    void moveCursor(int row, int column);
    // The cursor just behind the cell: a wrap is pending when it is in the
    // last column, as if a character had just been printed there.
    void moveCursorBehind(int row, int column);
    int cursorRow() const;
    int cursorColumn() const;

    void printCharacter(std::uint8_t c);
    void printText(std::string_view text);
    void printTextLine(std::string_view text);
    void printInteger16Line(std::int16_t value);
    void printInteger32Line(std::int32_t value);
    void printSingleLine(float value);
    void lineEnd();
    void bell();

    void restoreConsole();
    // Ends with exit status 1; the cause is told once the console is restored.
    [[noreturn]] void fatalReport(std::string_view message,
                                  FailureLocation location = kGridSetUpLocation,
                                  std::string cause = {});
    [[noreturn]] void endAfterKey(ProgramEnd end = {});

    ByteText readKey();
    ByteText pollKey();
    // The wait of "pollKey until it returns a key", blocking instead of spinning.
    void waitForAnyKey();

    static ByteText toUpper(std::string_view text);
    static ByteText toLower(std::string_view text);

    bool keyLineShown() const { return keyLineShown_; }
    void flipKeyLineShown() { keyLineShown_ = !keyLineShown_; }

    // The raw keyboard, for the line input.
    Keystroke nextKeystroke();
    std::optional<Keystroke> waitingKeystroke();
    void discardWaitingKeys();
    void setCursorShape(CursorShape shape) { cursorShape_ = shape; }
    // Shows the grid now; every wait for a key does it first.
    void present();

    const CellGrid& grid() const { return grid_; }
    int colour() const { return colour_; }
    // The stored cursor; column 81 while a wrap is pending.
    int storedRow() const { return row_; }
    int storedColumn() const { return column_; }

private:
    void printGlyph(std::uint8_t c);
    void printControl(std::uint8_t c);
    void printOnStartupConsole(std::uint8_t c);
    void printCharacters(std::string_view text);
    void tab();
    void cursorRight();
    void cursorLeft();
    void drawKeyLine();
    void printNumberItem(const std::string& text);
    void presentWith(CursorShape shape);
    static bool deliversNothing(Keystroke key);

    ConsoleDevice& device_;
    CellGrid grid_;
    bool gridSetUp_ = false;
    bool restored_ = false;
    bool keyLineShown_ = false;
    int row_ = 1;
    int column_ = 1;
    int colour_ = 7;
    CursorShape cursorShape_ = CursorShape::Hidden;
};

}  // namespace vureroz
