#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/palette.h"

namespace vureroz::testing {

// A colour as a terminal holds it: its default, an entry of its palette, or
// a direct RGB value.
struct ModelColour {
    enum class Kind { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = 0;
    PaletteColour rgb{0, 0, 0};

    static ModelColour indexed(int index) { return {Kind::Indexed, index, {}}; }
    static ModelColour direct(PaletteColour rgb) { return {Kind::Rgb, 0, rgb}; }
    bool operator==(const ModelColour& other) const;
};
std::string describe(const ModelColour& colour);

// How the modelled terminal differs from the xterm family.
struct ModelQuirks {
    // GNU screen (bce off): erased cells take the default background.
    bool eraseTakesBackground = true;
    // The Linux console: SGR 90-97 set bold, 30-37 leave it on, and a bold
    // colour shows as its bright twin; the cursor shape is `CSI ? n c`.
    bool linuxConsole = false;
};

// A small terminal that understands exactly the sequences the renderer may
// send; anything else (a raw control byte, an unknown sequence, a move off
// the screen, a line feed that would scroll, a byte above 0x7F where only
// ASCII may go) is recorded as a fault.
class ScreenModel {
public:
    struct ModelCell {
        std::string glyph = " ";
        ModelColour foreground;
        ModelColour background;
    };

    ScreenModel(int rows, int columns, ModelQuirks quirks = {});
    void apply(std::string_view bytes);
    // Any byte 0x80-0xFF from now on is a fault.
    void acceptAsciiOnly() { asciiOnly_ = true; }

    const ModelCell& at(int row, int column) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    // The DECSCUSR style; on the Linux console the `CSI ? n c` size.
    int cursorStyle() const { return cursorStyle_; }
    bool autowrap() const { return autowrap_; }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    std::size_t applySequence(std::string_view bytes);
    void runSequence(std::string_view parameters, std::string_view intermediates, char final);
    void moveBy(int rows, int columns, std::string_view name);
    void setGraphics(const std::vector<int>& parameters);
    ModelColour shownForeground() const;
    void putGlyph(std::string glyph);
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    int rows_, columns_;
    ModelQuirks quirks_;
    bool asciiOnly_ = false;
    std::vector<ModelCell> cells_;
    int row_ = 1, column_ = 1;
    bool cursorVisible_ = true;
    int cursorStyle_ = 0;
    bool autowrap_ = true;
    bool bold_ = false;
    ModelColour foreground_;
    ModelColour background_;
    std::vector<std::string> faults_;
};

}  // namespace vureroz::testing
