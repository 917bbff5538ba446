#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "console/byte_text.h"
#include "editor/character_record.h"
#include "editor/field_table.h"
#include "editor/file_access.h"

namespace vureroz {

// The store's conversions, one rule each; the ones that can refuse a value
// raise RunTimeError.
double roundDown(double value);
// To the nearest whole number, halves to the even one; -32768 to 32767 only.
std::int16_t toInteger16(double value);
// 0 to 255 only.
std::uint8_t toByte(std::int32_t value);
// Wraps modulo 65536 into -32768 to 32767: 16-bit arithmetic, which is what
// makes the store refuse words from 32768 and experience from 36330 on.
std::int16_t product16(std::uint8_t byte, std::int32_t factor);

// The editor's only access to the character file: at most one open file, every
// read and write at a named position, every write reaching the file at once.
// Every failure raises RunTimeError.
class CharacterFile {
public:
    // Every access goes through `fileSystem`, which must outlive this.
    explicit CharacterFile(FileSystem& fileSystem = platformFileSystem())
        : fileSystem_(fileSystem) {}
    CharacterFile(const CharacterFile&) = delete;
    CharacterFile& operator=(const CharacterFile&) = delete;
    ~CharacterFile();

    static ByteText pathFromCommandLine(std::string_view argumentText);

    // The path as the user typed it, before it was upper-cased: a file that
    // open has to create under a path equal to it without regard to case gets
    // this spelling instead of the upper-cased one.
    void rememberSpelling(std::string_view typed);

    void open(std::string_view path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    std::uint8_t readByte(Position position);
    void writeByte(Position position, std::uint8_t value);
    void writeText(Position position, std::string_view text);

    void loadAttributesAndName(std::string_view path, CharacterRecord& record);
    void loadRemainingFields(CharacterRecord& record);
    // Refuses the whole record, before the file is opened, when any field
    // does not fit its encoding: a half-written character is worse than none.
    void store(std::string_view path, const CharacterRecord& record);
    void writeName(std::string_view nameWithNul);

private:
    static constexpr std::size_t BlockSize = 4096;

    std::string_view creationSpelling(std::string_view path) const;
    void fillBlock(std::int64_t blockStart);
    void loadField(const FieldRow& row, CharacterRecord& record);
    ByteText readName();
    std::int16_t readWord(Position position);
    [[noreturn]] void failWrite();

    std::unique_ptr<OpenFile> openWithFallback(const std::string& path);

    FileSystem& fileSystem_;
    std::unique_ptr<OpenFile> file_;
    std::vector<ByteText> spellings_;
    // The block of the file that reads are served from; writes drop it.
    std::array<std::uint8_t, BlockSize> block_{};
    std::int64_t blockStart_ = -1;
    std::size_t blockLength_ = 0;
};

}  // namespace vureroz
