#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/keystroke.h"

namespace vureroz {

// Turns the bytes a terminal sends for key presses into Keystrokes. It does no
// I/O: the caller feeds what it read and calls flushPending when no further
// byte came within the Esc timeout, because a lone Esc and the start of an
// escape sequence look the same until then.
class KeyDecoder {
public:
    // No key sequence is this long; longer ones are garbage and skipped whole.
    static constexpr std::size_t kMaxSequence = 64;

    void feed(std::string_view bytes);
    std::optional<Keystroke> takeKey();
    // True while the bytes fed so far end inside a possible sequence.
    bool holdsPartial() const { return !pending_.empty() || skipping_ != Skip::None; }
    // The timeout: a lone ESC is Esc, ESC and one character is Alt with it,
    // anything longer is dropped.
    void flushPending();
    void reset();

    // What is left of a sequence that reached kMaxSequence: the rest of a
    // control sequence (up to its final byte), or the rest of a string (up to
    // its terminator or the next ESC).
    enum class Skip : std::uint8_t { None, Sequence, String };

private:
    void feedByte(unsigned char byte);
    bool skipByte(unsigned char byte);
    void decodePending();

    std::string pending_;
    std::deque<Keystroke> keys_;
    Skip skipping_ = Skip::None;
};

}  // namespace vureroz
