// Compares the program's own number conversions with the C and C++
// libraries' on every single-precision bit pattern, each against a reference
// of the libraries' own that shares nothing with the program's code:
// - the roundings to a whole number: nearbyint and floor;
// - the exact digits behind the screen's number format: to_chars in the
//   scientific form with a precision that holds every digit of the single
//   (libstdc++ computes the digits of a double exactly at any precision), so
//   that its first 16 digits are cut, never rounded;
// - the shortest text of the script forms: the shortest floating to_chars (of
//   the negative values, whose sign is only a prefix, one in 64);
// - the reading of typed numbers around every halfway point between two
//   singles: from_chars. The 18 digits of those points are rounded by
//   to_chars where the point is a double and by printf where only a long
//   double holds it (libstdc++'s to_chars of a long double costs as much).
// Too slow for the unit tests; scripts/test.sh runs it on a part.
//
// usage: vureroz_number_check [stride [reading-stride [threads [first end]]]]
// Every stride-th pattern is checked, its readings on every reading-stride-th
// one (the readings cost about as much as the rest). "1 1" is every pattern.
// first and end, bit patterns in hexadecimal, keep the check to the patterns
// from first up to but not including end, the same ones the whole run takes
// there.

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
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

// The text of to_chars and printf in the scientific form: "d.ddde-XX".
int exponentOfText(const char* text, const char* end) {
    const char* mark = std::find(text, end, 'e');
    const char* digits = mark + (mark[1] == '+' ? 2 : 1);
    int exponent = 0;
    std::from_chars(digits, end, exponent);
    return exponent;
}

void checkExactDigits(std::uint32_t pattern, float value) {
    char text[200];
    const char* end = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::scientific, exactPrecision(value))
                          .ptr;
    const int exponent = exponentOfText(text, end);
    const DecimalDigits ours = exactDigits(static_cast<double>(value), 16);
    if (ours.digits.size() != 16 || ours.digits[0] != text[0] ||
        ours.digits.compare(1, 15, text + 2, 15) != 0 || ours.exponent != exponent) {
        const DecimalDigits theirs{text[0] + std::string(text + 2, 15), exponent};
        fail(pattern, "exact digits", digitsText(ours), digitsText(theirs));
    }
}

void checkShortestText(std::uint32_t pattern, float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    const std::string_view theirs(text, static_cast<std::size_t>(result.ptr - text));
    const std::string ours = shortestText(static_cast<double>(value));
    if (ours != theirs) fail(pattern, "shortest text", ours, std::string(theirs));
}

void compareReading(std::uint32_t pattern, std::uint64_t significand, int exponent) {
    char text[48];
    char* end = std::to_chars(text, text + 24, significand).ptr;  // 20 digits at most
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, exponent).ptr;
    double theirs = 0.0;
    std::from_chars(text, end, theirs);
    std::optional<double> ours = nearestDouble(significand, exponent);
    if (!ours || std::bit_cast<std::uint64_t>(*ours) != std::bit_cast<std::uint64_t>(theirs)) {
        char shown[2][40];
        std::snprintf(shown[0], sizeof shown[0], "%a", ours ? *ours : INFINITY);
        std::snprintf(shown[1], sizeof shown[1], "%a", theirs);
        fail(pattern, ("reading " + std::string(text, end)).c_str(), shown[0], shown[1]);
    }
}

// 18 digits of a point where a reading changes its result, rounded half to
// even ("d.ddddddddddddddddde-XX"), and the numbers one unit of the last digit
// to either side.
void checkReadingsAround(std::uint32_t pattern, const char* text, const char* end) {
    std::uint64_t significand = static_cast<std::uint64_t>(text[0] - '0');
    for (const char* c = text + 2; *c != 'e'; ++c) significand = significand * 10 + (*c - '0');
    const int exponent = exponentOfText(text, end) - 17;
    for (std::uint64_t nearby : {significand - 1, significand, significand + 1}) {
        compareReading(pattern, nearby, exponent);
    }
}

void checkReadingsAround(std::uint32_t pattern, double point) {
    char text[64];
    const char* end =
        std::to_chars(text, text + sizeof text, point, std::chars_format::scientific, 17).ptr;
    checkReadingsAround(pattern, text, end);
}

void checkReadingsAround(std::uint32_t pattern, long double point) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.17Le", point);
    checkReadingsAround(pattern, text, text + length);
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
    checkReadingsAround(pattern, below);
    checkReadingsAround(pattern, halfway);
    checkReadingsAround(pattern, above);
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
    const std::uint64_t patterns = std::uint64_t{1} << 32;
    const std::uint64_t first = argc > 4 ? std::strtoull(argv[4], nullptr, 16) : 0;
    const std::uint64_t end = argc > 5 ? std::strtoull(argv[5], nullptr, 16) : patterns;
    if (stride == 0 || readingStride == 0 || threads <= 0 || argc == 5 || first >= end ||
        end > patterns) {
        std::fprintf(stderr, "usage: %s [stride [reading-stride [threads [first end]]]]\n",
                     argv[0]);
        return 2;
    }
    // Interleaved blocks keep the threads equally busy: the cost of a pattern
    // grows with its exponent.
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
    std::atomic<std::uint64_t> nextBlock{first / kBlock};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            for (std::uint64_t block; (block = nextBlock++) * kBlock < end;) {
                const std::uint64_t start = std::max(block * kBlock, first);
                const std::uint64_t firstChecked = start + (stride - start % stride) % stride;
                checkRange(firstChecked, std::min((block + 1) * kBlock, end), stride, readingStride);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    auto multiplesBelow = [&](std::uint64_t limit) { return (limit + stride - 1) / stride; };
    const std::uint64_t checked = multiplesBelow(end) - multiplesBelow(first);
    std::printf("%" PRIu64 " single patterns checked (every %" PRIu64 ", readings every %" PRIu64
                "), %" PRIu64 " differences\n",
                checked, stride, readingStride, failures.load());
    return failures == 0 ? 0 : 1;
}
