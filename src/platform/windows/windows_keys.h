#pragma once

#include <windows.h>

#include <vector>

#include "console/keystroke.h"

namespace vureroz {

// The keystrokes one key event of the Windows console delivers: its repeat
// count times the key, or none for a release, a modifier alone and a
// combination the PC keyboard has no code for.
std::vector<Keystroke> keystrokesOf(const KEY_EVENT_RECORD& event);

}  // namespace vureroz
