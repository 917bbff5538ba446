#include "support/scripted_device.h"

namespace vureroz::testing {

void ScriptedDevice::typeKeys(std::initializer_list<Keystroke> typed) {
    keys.insert(keys.end(), typed.begin(), typed.end());
}

void ScriptedDevice::typeText(std::string_view characters) {
    for (char c : characters) keys.push_back(Keystroke::character(static_cast<std::uint8_t>(c)));
}

bool ScriptedDevice::enterGrid() {
    gridEntered = gridAvailable;
    return gridAvailable;
}

void ScriptedDevice::present(const CellGrid& grid, CursorView cursor) {
    ++presents;
    presentedGrid = grid;
    presentedCursor = cursor;
}

std::optional<Keystroke> ScriptedDevice::pollKey() {
    if (keys.empty()) return std::nullopt;
    Keystroke key = keys.front();
    keys.pop_front();
    return key;
}

Keystroke ScriptedDevice::waitKey() {
    if (keys.empty()) keys.swap(laterKeys);
    if (keys.empty()) throw ScriptExhausted{};
    Keystroke key = keys.front();
    keys.pop_front();
    return key;
}

void ScriptedDevice::discardWaitingKeys() {
    discardedKeys += keys.size();
    keys.clear();
}

}  // namespace vureroz::testing
