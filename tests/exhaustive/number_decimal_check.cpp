// Compares the program's own number conversions with the C and C++
// libraries' on every single-precision bit pattern: the roundings to a whole
// number (against nearbyint and floor), the exact digits behind the screen's number
// format (against printf), the shortest text of the script forms (against
// floating to_chars; of the negative values, whose sign is only a prefix, one
// in 64), and the reading of typed numbers around every halfway point between
// two singles (against from_chars). Too slow for the unit tests;
// scripts/test.sh runs it on a part.
//
// usage: vureroz_number_check [stride [reading-stride [threads]]]
// Every stride-th pattern is checked, its readings on every reading-stride-th
// one (the readings cost three times the rest). "1 1" is every pattern.

#include <atomic>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/number_decimal.h"
#include "console/number_rounding.h"

using namespace vureroz;

namespace {

std::mutex reportLock;
std::atomic<std::uint64_t> failures{0};

void fail(std::uint32_t pattern, const char* what, const std::string& ours,
          const std::string& theirs) {
    std::lock_guard<std::mutex> lock(reportLock);
    if (failures++ < 20) {
        std::fprintf(stderr, "0x%08" PRIX32 " %s: ours %s, the library's %s\n", pattern, what,
                     ours.c_str(), theirs.c_str());
    }
}

std::string digitsText(const DecimalDigits& decimal) {
    return decimal.digits + "e" + std::to_string(decimal.exponent);
}

// As many digits as the value has, or more: "%.*e" then cuts nothing.
int exactPrecision(float value) {
    int exponent = 0;
    const float fraction = std::frexp(value, &exponent);
    int lastBit = exponent - 24;
    for (std::uint32_t bits = static_cast<std::uint32_t>(std::ldexp(fraction, 24)); bits % 2 == 0;
         bits /= 2) {
        ++lastBit;
    }
    if (lastBit >= 0) return 40;
    // -lastBit digits after the point, and at most ceil(log10(value)) before it.
    return std::max(16, -lastBit + static_cast<int>(std::ceil(std::log10(value))) + 1);
}

// "%.*e" with enough digits holds every single exactly, so its first 16
// digits are cut, never rounded.
void checkExactDigits(std::uint32_t pattern, float value) {
    char text[200];
    std::snprintf(text, sizeof text, "%.*e", exactPrecision(value), static_cast<double>(value));
    DecimalDigits theirs;
    theirs.digits.push_back(text[0]);
    theirs.digits.append(text + 2, 15);
    theirs.exponent = std::atoi(std::strchr(text, 'e') + 1);
    DecimalDigits ours = exactDigits(static_cast<double>(value), 16);
    if (ours.digits != theirs.digits || ours.exponent != theirs.exponent) {
        fail(pattern, "exact digits", digitsText(ours), digitsText(theirs));
    }
}

void checkShortestText(std::uint32_t pattern, float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    std::string theirs(text, result.ptr);
    std::string ours = shortestText(static_cast<double>(value));
    if (ours != theirs) fail(pattern, "shortest text", ours, theirs);
}

void compareReading(std::uint32_t pattern, std::uint64_t significand, int exponent) {
    const std::string text = std::to_string(significand) + "e" + std::to_string(exponent);
    double theirs = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), theirs);
    std::optional<double> ours = nearestDouble(significand, exponent);
    if (!ours || std::bit_cast<std::uint64_t>(*ours) != std::bit_cast<std::uint64_t>(theirs)) {
        char shown[2][40];
        std::snprintf(shown[0], sizeof shown[0], "%a", ours ? *ours : INFINITY);
        std::snprintf(shown[1], sizeof shown[1], "%a", theirs);
        fail(pattern, ("reading " + text).c_str(), shown[0], shown[1]);
    }
}

// 18 digits, rounded by printf, of a point where a reading changes its
// result, and the numbers one unit of the last digit to either side.
void checkReadingsAround(std::uint32_t pattern, long double point) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17Le", point);
    std::uint64_t significand = static_cast<std::uint64_t>(text[0] - '0');
    for (const char* c = text + 2; *c != 'e'; ++c) significand = significand * 10 + (*c - '0');
    const int exponent = std::atoi(std::strchr(text, 'e') + 1) - 17;
    for (std::uint64_t nearby : {significand - 1, significand, significand + 1}) {
        compareReading(pattern, nearby, exponent);
    }
}

// A reading lands on one single or the next as its double falls on either
// side of their halfway point, which is a double; the double itself changes
// halfway to its neighbours. Those three points, held exactly in a long
// double, are where the readings must agree.
void checkReadings(std::uint32_t pattern, float value) {
    const float next = std::nextafter(value, INFINITY);
    if (std::isinf(next)) return;
    const double halfway = (static_cast<double>(value) + static_cast<double>(next)) / 2;
    const long double below = (static_cast<long double>(halfway) + std::nextafter(halfway, 0.0)) / 2;
    const long double above =
        (static_cast<long double>(halfway) + std::nextafter(halfway, INFINITY)) / 2;
    for (long double point : {below, static_cast<long double>(halfway), above}) {
        checkReadingsAround(pattern, point);
    }
}

void compareRounding(std::uint32_t pattern, const char* what, double ours, double theirs) {
    if (std::bit_cast<std::uint64_t>(ours) != std::bit_cast<std::uint64_t>(theirs)) {
        fail(pattern, what, std::to_string(ours), std::to_string(theirs));
    }
}

void checkRounding(std::uint32_t pattern, float value) {
    const double wide = static_cast<double>(value);
    compareRounding(pattern, "halves to even", roundHalfToEven(wide), std::nearbyint(wide));
    compareRounding(pattern, "toward negative", roundTowardNegative(wide), std::floor(wide));
}

void checkRange(std::uint64_t first, std::uint64_t end, std::uint64_t stride,
                std::uint64_t readingStride) {
    for (std::uint64_t pattern = first; pattern < end; pattern += stride) {
        const std::uint32_t bits = static_cast<std::uint32_t>(pattern);
        const float value = std::bit_cast<float>(bits);
        // The sign is a prefix of its own; the magnitude is what converts.
        checkRounding(bits, value);
        if (!std::signbit(value) || pattern % 64 == 0) checkShortestText(bits, value);
        if (!std::isfinite(value) || value <= 0.0f) continue;
        checkExactDigits(bits, value);
        if (pattern % readingStride == 0) checkReadings(bits, value);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t stride = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    const std::uint64_t readingStride = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int threads = argc > 3 ? std::atoi(argv[3])
                                 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (stride == 0 || readingStride == 0 || threads <= 0) {
        std::fprintf(stderr, "usage: %s [stride [reading-stride [threads]]]\n", argv[0]);
        return 2;
    }
    const std::uint64_t patterns = std::uint64_t{1} << 32;
    // Interleaved blocks keep the threads equally busy: the cost of a pattern
    // grows with its exponent.
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
    std::atomic<std::uint64_t> nextBlock{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            for (std::uint64_t block; (block = nextBlock++) * kBlock < patterns;) {
                const std::uint64_t start = block * kBlock;
                const std::uint64_t first = start + (stride - start % stride) % stride;
                checkRange(first, start + kBlock, stride, readingStride);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const std::uint64_t checked = (patterns + stride - 1) / stride;
    std::printf("%" PRIu64 " single patterns checked (every %" PRIu64 ", readings every %" PRIu64
                "), %" PRIu64 " differences\n",
                checked, stride, readingStride, failures.load());
    return failures == 0 ? 0 : 1;
}
