// A program of the end-to-end tests only: the console device on the
// process's own console shows a grid, and after a key the program crashes
// as its argument says: "stack" (a stack overflow), "access" (a write
// through a null pointer), "terminate" (an exception nobody catches),
// "abort" (std::abort), or "parameter" and "purecall" (the C run-time's
// handler for an invalid parameter or a pure virtual call, called as the
// run-time calls it).
// What the console looks like afterwards is the crash path's doing alone.

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "console/cell_grid.h"
#include "platform/windows/windows_console.h"

namespace {

constexpr std::string_view kShown = "CRASH PROBE";
constexpr int kLightCyan = 11;

// Never reached; the compiler cannot know.
volatile int deepest = -1;

// Each call keeps a frame of its own: the recursion can be neither a loop
// nor a tail call.
__attribute__((noinline)) int overflow(int depth) {
    if (depth == deepest) return 0;
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return overflow(depth + 1) + frame[0];
}

volatile int* nowhere = nullptr;

int crash(std::string_view how) {
    if (how == "stack") return overflow(0);
    if (how == "access") {
        *nowhere = 1;
        return 1;
    }
    if (how == "terminate") throw std::runtime_error("not caught");
    if (how == "abort") std::abort();
    // Wine's run-time never calls the handlers itself. Without one set, the
    // probe ends with a status of its own instead of crashing.
    if (how == "parameter") {
        _invalid_parameter_handler handler = _get_invalid_parameter_handler();
        if (handler == nullptr) return 100;
        handler(nullptr, nullptr, nullptr, 0, 0);
        return 101;
    }
    if (how == "purecall") {
        // The run-time here has no getter; setting one hands back the old.
        _purecall_handler handler = _set_purecall_handler(nullptr);
        if (handler == nullptr) return 100;
        handler();
        return 101;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // No debugger or error box for the crash: the test sees its status.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    vureroz::WindowsConsole console;
    if (!console.enterGrid()) return 2;
    vureroz::CellGrid grid;
    for (std::size_t index = 0; index < kShown.size(); ++index) {
        grid.at(1, static_cast<int>(index) + 1) =
            vureroz::Cell{static_cast<std::uint8_t>(kShown[index]), kLightCyan};
    }
    console.present(grid, vureroz::CursorView{2, 1, vureroz::CursorShape::Underline});
    console.waitKey();
    return crash(argv[1]);
}
