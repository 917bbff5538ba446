#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vureroz::testing {

using Bytes = std::vector<unsigned char>;

// A character file laid out by offsets, independent of the program's table;
// the bytes no item uses hold a filler, so that a stray write shows.
struct CharacterBytes {
    Bytes bytes;

    // The sample: every item set.
    CharacterBytes() : CharacterBytes(400) { withSampleItems(); }
    // The filler alone.
    explicit CharacterBytes(std::size_t length) : bytes(length) {
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i % 7);
    }
    CharacterBytes& withSampleItems() {
        return at(128, {16, 12, 15, 200, 17, 13, 15, 14})  // items 2 to 9
            .at(148, {45, 0, 52, 0, 20, 0, 30, 0, 7, 0})    // items 10, 12, 11, 13, 14
            .at(158, {0, 100, 0})                           // experience 25600, not canonical
            .at(166, {3, 0, 8, 0, 6, 1, 10, 0, 12, 0})      // items 16 to 20
            .at(336, {5}).at(338, {4}).at(340, {3}).at(346, {2}).at(354, {1})
            .at(356, {0}).at(358, {9}).at(360, {1}).at(378, {0})
            .name("Aldric");
    }
    CharacterBytes& at(std::size_t offset, std::initializer_list<unsigned char> values) {
        if (bytes.size() < offset + values.size()) bytes.resize(offset + values.size());
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    CharacterBytes& name(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) bytes[256 + i] = static_cast<unsigned char>(text[i]);
        bytes[256 + text.size()] = 0;
        return *this;
    }
};

}  // namespace vureroz::testing
