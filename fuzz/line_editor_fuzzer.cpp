#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "console/console_device.h"
#include "console/line_editor.h"
#include "console/line_input.h"
#include "console/run_time_error.h"
#include "console/text_screen.h"

using namespace vureroz;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

struct KeysUsedUp {};

// Every key is typed ahead, so the line input sees them in batches.
class FuzzDevice : public ConsoleDevice {
public:
    explicit FuzzDevice(std::vector<Keystroke> typed) : keys_(typed.begin(), typed.end()) {}

    void writeStartupText(std::string_view) override {}
    bool enterGrid() override { return true; }
    void present(const CellGrid&, CursorView cursor) override {
        require(cursor.row >= 1 && cursor.row <= kGridRows);
        require(cursor.column >= 1 && cursor.column <= kGridColumns);
    }
    void bell() override {}
    std::optional<Keystroke> pollKey() override {
        if (keys_.empty()) return std::nullopt;
        Keystroke key = keys_.front();
        keys_.pop_front();
        return key;
    }
    Keystroke waitKey() override {
        if (keys_.empty()) throw KeysUsedUp{};
        return *pollKey();
    }
    void discardWaitingKeys() override { keys_.clear(); }
    void pause(std::chrono::milliseconds) override {}
    void restore() override {}

private:
    std::deque<Keystroke> keys_;
};

// Two bytes a key: the first picks the class, the second is the code. A break
// is rare so that most inputs get to edit for a while.
std::vector<Keystroke> decodeKeys(const std::uint8_t* data, std::size_t size) {
    std::vector<Keystroke> keys;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint8_t code = data[i + 1];
        switch (data[i] % 8) {
        case 0: keys.push_back(Keystroke::extended(code)); break;
        case 1:
            keys.push_back(code == 0 ? Keystroke::breakKey() : Keystroke::character(code));
            break;
        default: keys.push_back(Keystroke::character(code)); break;
        }
    }
    return keys;
}

void checkModel(const std::vector<Keystroke>& keys) {
    LineEditor editor;
    for (Keystroke key : keys) {
        EditEffect effect = editor.applyKey(key);
        require(editor.text().size() <= LineEditor::kMaxLength);
        require(editor.cursor() <= editor.text().size());
        if (effect.changedFrom != EditEffect::kUnchanged) {
            require(effect.changedFrom <= std::max(effect.oldLength, editor.text().size()));
        }
    }
}

// The echo must keep every cursor move inside the grid wherever the line
// starts; a RunTimeError escaping here is a fault.
void checkLineInput(const std::uint8_t* data, std::size_t size, std::vector<Keystroke> keys) {
    if (size < 2) return;
    keys.push_back(Keystroke::character(13));
    FuzzDevice device(std::move(keys));
    TextScreen screen(device);
    screen.setUpGrid();
    screen.moveCursor(1 + data[0] % TextScreen::kScrollBottom, 1 + data[1] % kGridColumns);
    LineInput input(screen);
    try {
        input.askText("? ", false);
        require(screen.cursorColumn() == 1);
    } catch (const ProgramEnd&) {
    } catch (const KeysUsedUp&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Keystroke> keys = decodeKeys(data, size);
    checkModel(keys);
    checkLineInput(data, size, keys);
    return 0;
}
