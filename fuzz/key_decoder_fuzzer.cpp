#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using vureroz::KeyDecoder;
using vureroz::Keystroke;

std::vector<Keystroke> drain(KeyDecoder& decoder) {
    std::vector<Keystroke> keys;
    while (auto key = decoder.takeKey()) keys.push_back(*key);
    return keys;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Every key the decoder delivers is one the console knows.
void checkKeys(const std::vector<Keystroke>& keys) {
    for (const Keystroke& key : keys) {
        if (key.isCharacter()) check(key.code != 0);
        if (key.isExtended()) check(key.code >= 3 && key.code <= 140);
        if (key.isBreak()) check(key.code == 0);
    }
}

}  // namespace

// The first byte picks how the rest is cut into reads. Cutting must not
// change what is decoded; a timeout at the end leaves nothing pending; a
// complete CSI sequence with a key final never turns into typed text; and an
// old-style mouse report never turns into anything.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t chunk = data[0] % 8 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder whole;
    whole.feed(bytes);
    std::vector<Keystroke> expected = drain(whole);

    KeyDecoder pieces;
    std::vector<Keystroke> decoded;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        pieces.feed(bytes.substr(offset, chunk));
        for (const Keystroke& key : drain(pieces)) decoded.push_back(key);
    }
    check(decoded == expected);
    checkKeys(decoded);
    check(pieces.holdsPartial() == whole.holdsPartial());
    pieces.flushPending();
    checkKeys(drain(pieces));
    check(!pieces.holdsPartial());

    std::string sequence = "\x1b[";
    for (char c : bytes) {
        if (c >= 0x30 && c <= 0x3F) sequence.push_back(c);
    }
    sequence.push_back("ABCDHFPQRSZabcd"[data[0] % 15]);
    KeyDecoder single;
    single.feed(sequence);
    std::vector<Keystroke> keys = drain(single);
    check(keys.size() <= 1);
    for (const Keystroke& key : keys) check(!key.isCharacter());
    check(!single.holdsPartial());

    // An old-style mouse report delivers nothing, whatever its three bytes.
    if (bytes.size() >= 3) {
        KeyDecoder mouse;
        mouse.feed("\x1b[M");
        mouse.feed(bytes.substr(0, 3));
        check(drain(mouse).empty());
        check(!mouse.holdsPartial());
    }
    return 0;
}
