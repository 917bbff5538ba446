#pragma once

// What the tests of the character file share: file images laid out as the
// game keeps them, the cause a failure tells, and on a real file system a
// fresh directory per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "editor/storage/character_file.h"
#include "support/temporary_directory.h"
#include "platform/platform.h"

namespace vureroz::testing {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The game's layout, written out here on its own so that a wrong position in
// the editor's table shows as a wrong byte.
constexpr Position NamePosition = 257;
constexpr Position ExperiencePosition = 159;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Non-zero everywhere, so that a byte the editor should not touch shows when
// it does, as does one a copy drops; another `seed`, another file's bytes.
inline std::string filler(std::size_t length, int seed = 0) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(1 + (i * 7 + static_cast<std::size_t>(seed)) % 250);
    }
    return bytes;
}

inline void put(std::string& image, Position position, const Bytes& bytes) {
    if (image.size() < position - 1 + bytes.size()) image.resize(position - 1 + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image[position - 1 + i] = static_cast<char>(bytes[i]);
    }
}

inline void putText(std::string& image, Position position, const std::string& text) {
    put(image, position, Bytes(text.begin(), text.end()));
}

inline Bytes word(int value) {
    return {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value / 256)};
}

// Every field distinct, so that two swapped fields cannot pass.
inline CharacterRecord distinctRecord() {
    CharacterRecord r;
    r.CharacterName = ByteText("Aldric\0", 7);
    r.CurrentStrength = 102;
    r.CurrentIntelligence = 103;
    r.CurrentConstitution = 104;
    r.CurrentDexterity = 105;
    r.NormalStrength = 106;
    r.NormalIntelligence = 107;
    r.NormalConstitution = 108;
    r.NormalDexterity = 109;
    r.CurrentHitpoints = 1010;
    r.CurrentMana = 1111;
    r.MaximumHitpoints = 1212;
    r.MaximumMana = 1313;
    r.CurrentLevel = 1414;
    r.Experience = 15015;
    r.ArmorClass = 1616;
    r.ChanceToHit = 1717;
    r.Damage = 1818;
    r.CurrentSpeed = 1919;
    r.MaximumSpeed = 2020;
    r.ResistFire = 121;
    r.ResistCold = 122;
    r.ResistLightning = 123;
    r.ResistDrainLife = 124;
    r.ResistPoison = 125;
    r.ResistDisease = 126;
    r.ResistMagic = 127;
    r.Levitate = 128;
    r.DetectMonsters = 129;
    return r;
}

// distinctRecord() laid over `image` as the game keeps it.
inline std::string withDistinctRecord(std::string image) {
    for (Position p = 129; p <= 136; ++p) put(image, p, {static_cast<std::uint8_t>(p - 27)});
    putText(image, NamePosition, std::string("Aldric\0", 7));
    put(image, 149, word(1010));
    put(image, 151, word(1212));
    put(image, 153, word(1111));
    put(image, 155, word(1313));
    put(image, 157, word(1414));
    put(image, ExperiencePosition, {27, 18, 2});  // 2 * 5190 + 18 * 256 + 27 = 15015
    put(image, 167, word(1616));
    put(image, 169, word(1717));
    put(image, 171, word(1818));
    put(image, 173, word(1919));
    put(image, 175, word(2020));
    const Position resistances[] = {337, 339, 341, 347, 355, 357, 359, 361, 379};
    std::uint8_t value = 121;
    for (Position p : resistances) put(image, p, {value++});
    return image;
}

// The cause a failure tells the user; empty when nothing failed.
template <typename Action>
std::string causeOf(Action action) {
    try {
        action();
    } catch (const RunTimeError& failure) {
        return failure.what();
    }
    return "";
}

class CharacterFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTemporaryDirectory("character-"); }
    // A load that failed leaves the file open, and Windows removes no
    // directory that still holds an open file.
    void TearDown() override {
        file_.close();
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    CharacterRecord load(const std::string& path) {
        CharacterRecord record;
        file_.loadAttributesAndName(path, record);
        file_.loadRemainingFields(record);
        EXPECT_FALSE(file_.isOpen());
        return record;
    }

    CharacterRecord loadImage(const std::string& image) {
        writeFile(at("in.voq"), image);
        return load(at("in.voq"));
    }

    fs::path dir_;
    CharacterFile file_{platformFileSystem()};
};

}  // namespace vureroz::testing
