#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "console/console_device.h"
#include "console/line_input.h"
#include "console/number_parser.h"
#include "console/text_screen.h"

using namespace vureroz;

namespace {

// Every key is typed ahead, as in a paste; the grid is copied on each
// present, as a terminal backend would read it.
class PasteDevice : public ConsoleDevice {
public:
    void writeStartupText(std::string_view) override {}
    bool enterGrid() override { return true; }
    void present(const CellGrid& grid, CursorView) override {
        shown = grid;
        ++presents;
    }
    void bell() override { ++bells; }
    std::optional<Keystroke> pollKey() override {
        if (keys.empty()) return std::nullopt;
        Keystroke key = keys.front();
        keys.pop_front();
        return key;
    }
    Keystroke waitKey() override { return *pollKey(); }
    void discardWaitingKeys() override { keys.clear(); }
    void pause(std::chrono::milliseconds) override {}
    void restore() override {}

    std::deque<Keystroke> keys;
    CellGrid shown;
    long presents = 0;
    long bells = 0;
};

void BM_ParseSingle(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parseSingle(" -1234.5678E-3 "));
}
BENCHMARK(BM_ParseSingle);

void BM_ParseInt32(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parseInt32("2147483647"));
}
BENCHMARK(BM_ParseInt32);

void BM_ParseHexadecimal(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parseInt32("&HFFFF&"));
}
BENCHMARK(BM_ParseHexadecimal);

// A paste of state.range(0) characters into askText. With escapeEvery set,
// an Esc after every so many characters keeps the line under its limit, so
// every character is echoed; without it the line fills and the rest of the
// paste arrives as refused batches.
void pasteIntoLine(benchmark::State& state, std::size_t escapeEvery) {
    const std::size_t length = static_cast<std::size_t>(state.range(0));
    long bells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PasteDevice device;
        TextScreen screen(device);
        screen.setUpGrid();
        LineInput input(screen);
        for (std::size_t i = 0; i < length; ++i) {
            bool escapeNow = escapeEvery != 0 && i % escapeEvery == 0;
            if (escapeNow) device.keys.push_back(Keystroke::character(27));
            device.keys.push_back(Keystroke::character(static_cast<std::uint8_t>('a' + i % 26)));
        }
        device.keys.push_back(Keystroke::character(13));
        state.ResumeTiming();
        benchmark::DoNotOptimize(input.askText("? ", false));
        bells = device.bells;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(length));
    state.counters["bells"] = static_cast<double>(bells);
}

void BM_PasteWithEsc(benchmark::State& state) { pasteIntoLine(state, 250); }
BENCHMARK(BM_PasteWithEsc)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PasteIntoFullLine(benchmark::State& state) { pasteIntoLine(state, 0); }
BENCHMARK(BM_PasteIntoFullLine)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
