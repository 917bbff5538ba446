#include "editor/character_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "console/run_time_error.h"
#include "editor/path_resolver.h"

namespace vureroz {

namespace {

// No text holds more bytes than this; the name is a text.
constexpr std::size_t MaxTextLength = 32767;

constexpr std::int32_t WordHighWeight = 256;
// The game weighs the third experience byte with 5190, not 65536; a value
// above 36329 cannot be written, though the file can hold up to 1388985.
constexpr std::int32_t ExperienceHighWeight = 5190;

template <typename T>
T& memberOf(CharacterRecord& record, const FieldRow& row) {
    return record.*std::get<T CharacterRecord::*>(row.member);
}

template <typename T>
const T& memberOf(const CharacterRecord& record, const FieldRow& row) {
    return record.*std::get<T CharacterRecord::*>(row.member);
}

ByteText bytesOf(std::initializer_list<std::uint8_t> values) {
    ByteText bytes;
    for (std::uint8_t value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

ByteText encodeWord(float value) {
    const std::uint8_t high = toByte(toInteger16(roundDown(value / 256.0)));
    const std::uint8_t low =
        toByte(toInteger16(static_cast<double>(value) - product16(high, WordHighWeight)));
    return bytesOf({low, high});
}

ByteText encodeExperience(std::int32_t value) {
    const std::uint8_t b2 =
        toByte(toInteger16(roundDown(value / static_cast<double>(ExperienceHighWeight))));
    const std::int32_t rest = value - product16(b2, ExperienceHighWeight);
    const std::uint8_t b1 = toByte(toInteger16(roundDown(rest / 256.0)));
    const std::uint8_t b0 = toByte(toInteger16(rest - product16(b1, WordHighWeight)));
    return bytesOf({b0, b1, b2});
}

ByteText encodeField(const FieldRow& row, const CharacterRecord& record) {
    switch (row.encoding) {
    case Encoding::Byte:
        return bytesOf({memberOf<std::uint8_t>(record, row)});
    case Encoding::Word:
        return encodeWord(memberOf<float>(record, row));
    case Encoding::ExperienceTriple:
        return encodeExperience(memberOf<std::int32_t>(record, row));
    case Encoding::Name:
        return memberOf<ByteText>(record, row);
    }
    throw RunTimeError("unknown encoding");
}

struct PendingWrite {
    Position position;
    ByteText bytes;
};

std::array<FieldRow, kItemCount>::const_iterator nameRow() {
    return std::find_if(FieldTable.begin(), FieldTable.end(),
                        [](const FieldRow& row) { return row.encoding == Encoding::Name; });
}

// A FIFO or a device would block the load or swallow the store; only plain
// files are character files.
void refuseIrregular(EntryKind kind) {
    if (kind != EntryKind::Regular) throw RunTimeError("not a regular file");
}

}  // namespace

double roundDown(double value) {
    return std::floor(value);
}

std::int16_t toInteger16(double value) {
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double nearest = std::nearbyint(value);
    if (!(nearest >= -32768.0 && nearest <= 32767.0)) throw RunTimeError("overflow");
    return static_cast<std::int16_t>(nearest);
}

std::uint8_t toByte(std::int32_t value) {
    if (value < 0 || value > 255) throw RunTimeError("not a byte");
    return static_cast<std::uint8_t>(value);
}

std::int16_t product16(std::uint8_t byte, std::int32_t factor) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte * factor));
}

CharacterFile::~CharacterFile() {
    close();
}

ByteText CharacterFile::pathFromCommandLine(std::string_view argumentText) {
    const std::size_t first = argumentText.find_first_not_of(' ');
    ByteText path;
    if (first != std::string_view::npos) path = argumentText.substr(first);
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return path;
}

void CharacterFile::rememberSpelling(std::string_view typed) {
    const std::size_t first = typed.find_first_not_of(' ');
    if (first != std::string_view::npos) spellings_.emplace_back(typed.substr(first));
}

std::string_view CharacterFile::creationSpelling(std::string_view path) const {
    for (auto spelling = spellings_.rbegin(); spelling != spellings_.rend(); ++spelling) {
        if (equalsIgnoringCase(*spelling, path)) return *spelling;
    }
    return path;
}

// Read-write first, then write only, then read only: a file that may only be
// read still loads, and its first write fails.
std::unique_ptr<OpenFile> CharacterFile::openWithFallback(const std::string& path) {
    for (Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
        try {
            return fileSystem_.open(path, access, Creation::ExistingOrNew);
        } catch (const FileAccessError&) {
        }
    }
    throw RunTimeError("cannot open file");
}

void CharacterFile::open(std::string_view path) {
    if (isOpen()) throw RunTimeError("a file is open already");
    checkPathText(path);
    const ResolvedPath resolved = fileSystem_.resolve(path, creationSpelling(path));
    if (resolved.exists) {
        const EntryKind kind = fileSystem_.kindOf(resolved.path, true);
        if (kind != EntryKind::Missing) refuseIrregular(kind);
    }
    std::unique_ptr<OpenFile> file = openWithFallback(resolved.path);
    refuseIrregular(file->kind());
    file_ = std::move(file);
    blockStart_ = -1;
}

void CharacterFile::close() {
    file_.reset();
    blockStart_ = -1;
}

void CharacterFile::fillBlock(std::int64_t blockStart) {
    blockStart_ = -1;
    blockLength_ = file_->readAt(blockStart, block_.data(), BlockSize);
    blockStart_ = blockStart;
}

std::uint8_t CharacterFile::readByte(Position position) {
    if (position <= 0) throw RunTimeError("position out of range");
    if (!isOpen()) throw RunTimeError("no file open");
    const std::int64_t offset = position - 1;
    const std::int64_t blockStart = offset - offset % static_cast<std::int64_t>(BlockSize);
    if (blockStart != blockStart_) fillBlock(blockStart);
    const auto index = static_cast<std::size_t>(offset - blockStart);
    // Beyond the end of the file every byte reads as NUL.
    return index < blockLength_ ? block_[index] : 0;
}

void CharacterFile::writeByte(Position position, std::uint8_t value) {
    writeText(position, bytesOf({value}));
}

void CharacterFile::failWrite() {
    close();
    throw RunTimeError("write cut short");
}

void CharacterFile::writeText(Position position, std::string_view text) {
    if (text.empty()) return;
    if (position <= 0) throw RunTimeError("position out of range");
    if (!isOpen()) throw RunTimeError("no file open");
    blockStart_ = -1;
    const std::size_t written = file_->writeAt(position - 1, text.data(), text.size());
    if (written < text.size()) failWrite();
}

std::int16_t CharacterFile::readWord(Position position) {
    const std::uint8_t low = readByte(position);
    const std::uint8_t high = readByte(position + 1);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

ByteText CharacterFile::readName() {
    ByteText name;
    for (Position position = nameRow()->position;; ++position) {
        if (name.size() == MaxTextLength) throw RunTimeError("name too long");
        const std::uint8_t byte = readByte(position);
        name.push_back(static_cast<char>(byte));
        if (byte == 0) return name;
    }
}

void CharacterFile::loadField(const FieldRow& row, CharacterRecord& record) {
    switch (row.encoding) {
    case Encoding::Byte:
        memberOf<std::uint8_t>(record, row) = readByte(row.position);
        return;
    case Encoding::Word:
        memberOf<float>(record, row) = readWord(row.position);
        return;
    case Encoding::ExperienceTriple:
        memberOf<std::int32_t>(record, row) =
            readByte(row.position) + WordHighWeight * readByte(row.position + 1) +
            ExperienceHighWeight * readByte(row.position + 2);
        return;
    case Encoding::Name:
        memberOf<ByteText>(record, row) = readName();
        return;
    }
}

void CharacterFile::loadAttributesAndName(std::string_view path, CharacterRecord& record) {
    open(path);
    for (auto row = FieldTable.begin(); row != nameRow() + 1; ++row) loadField(*row, record);
}

void CharacterFile::loadRemainingFields(CharacterRecord& record) {
    for (auto row = nameRow() + 1; row != FieldTable.end(); ++row) loadField(*row, record);
    close();
}

void CharacterFile::store(std::string_view path, const CharacterRecord& record) {
    std::vector<PendingWrite> writes;
    for (const FieldRow& row : FieldTable) {
        writes.push_back({row.position, encodeField(row, record)});
    }
    open(path);
    for (const PendingWrite& write : writes) writeText(write.position, write.bytes);
    close();
}

void CharacterFile::writeName(std::string_view nameWithNul) {
    writeText(nameRow()->position, nameWithNul);
}

}  // namespace vureroz
