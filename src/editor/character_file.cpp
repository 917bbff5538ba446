#include "editor/character_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "console/end_request.h"
#include "console/number_rounding.h"
#include "console/run_time_error.h"
#include "console/visible_text.h"
#include "editor/field_value.h"
#include "editor/path_resolver.h"

namespace vureroz {

namespace {

// No text holds more bytes than this; the name is a text.
constexpr std::size_t MaxTextLength = 32767;

constexpr std::int32_t WordHighWeight = 256;
// The game weighs the third experience byte with 5190, not 65536; a value
// above 36329 cannot be written, though the file can hold up to 1388985.
constexpr std::int32_t ExperienceHighWeight = 5190;

// What the conversions let through, for telling the user: a word up to the
// largest 16-bit value; an experience up to the last value whose third byte
// times 5190 does not wrap in 16 bits (6 * 5190 + 5189).
constexpr std::int32_t HighestStorableWord = 32767;
constexpr std::int32_t HighestStorableExperience =
    (HighestStorableWord / ExperienceHighWeight + 1) * ExperienceHighWeight - 1;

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

// The conversions only know that a number does not fit; the store knows
// whose number it is and what that item can hold.
template <typename Value>
ByteText encodeOrRefuse(const FieldRow& row, Value value, std::int32_t highest,
                        ByteText (*encode)(Value)) {
    try {
        return encode(value);
    } catch (const RunTimeError&) {
        throw FieldRefusal(row.item, value, 0, highest);
    }
}

ByteText encodeField(const FieldRow& row, const CharacterRecord& record) {
    switch (row.encoding) {
    case Encoding::Byte:
        return bytesOf({memberOf<std::uint8_t>(record, row)});
    case Encoding::Word:
        return encodeOrRefuse(row, memberOf<float>(record, row), HighestStorableWord, encodeWord);
    case Encoding::ExperienceTriple:
        return encodeOrRefuse(row, memberOf<std::int32_t>(record, row),
                              HighestStorableExperience, encodeExperience);
    case Encoding::Name:
        return memberOf<ByteText>(record, row);
    }
    throw RunTimeError("unknown encoding");
}

std::array<FieldRow, kItemCount>::const_iterator nameRow() {
    return std::find_if(FieldTable.begin(), FieldTable.end(),
                        [](const FieldRow& row) { return row.encoding == Encoding::Name; });
}

// Large enough that a copy of a big file does not crawl, small enough to sit
// on the heap for the moment of a save.
constexpr std::size_t CopyChunkSize = 64 * 1024;

// Every failure of the file access tells the path as the user gave it.
[[noreturn]] void fail(std::string_view path, std::string_view reason) {
    if (path.empty()) throw RunTimeError(std::string(reason));
    throw RunTimeError(visibleText(path) + ": " + std::string(reason));
}

// A FIFO or a device would block the load or swallow the store; only plain
// files are character files.
void refuseIrregular(std::string_view path, EntryKind kind) {
    if (kind == EntryKind::Directory) fail(path, "Is a directory");
    if (kind != EntryKind::Regular) fail(path, "not a regular file");
}

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::int64_t copyByPieces(OpenFile& source, OpenFile& target) {
    std::vector<std::uint8_t> chunk(CopyChunkSize);
    std::int64_t offset = 0;
    for (;;) {
        if (const int signal = takeEndRequest(); signal != 0) throw ProgramEnd{signal, 0, {}};
        const std::size_t count = source.readAt(offset, chunk.data(), chunk.size());
        // The target is empty, so zeros need no writing: a sparse file
        // stays sparse and costs no room.
        if (!allZero(chunk.data(), count)) {
            const auto* bytes = reinterpret_cast<const char*>(chunk.data());
            try {
                for (std::size_t written = 0; written < count;) {
                    written += target.writeAt(offset + static_cast<std::int64_t>(written),
                                              bytes + written, count - written);
                }
            } catch (const FileAccessError& failure) {
                throw TargetWriteError(failure);
            }
        }
        offset += static_cast<std::int64_t>(count);
        if (count < chunk.size()) return offset;
    }
}

struct CharacterFile::PendingWrite {
    Position position;
    ByteText bytes;

    std::int64_t offset() const { return position - 1; }
    std::int64_t end() const { return offset() + static_cast<std::int64_t>(bytes.size()); }
};

FieldRefusal::FieldRefusal(int item, double value, std::int32_t lowest, std::int32_t highest)
    : RunTimeError("item " + std::to_string(item) + " (" + std::string(fieldRow(item).field) +
                   "): " + plainNumber(value) + " does not fit in " + std::to_string(lowest) +
                   " to " + std::to_string(highest)),
      item_(item),
      value_(value),
      lowest_(lowest),
      highest_(highest) {}

double roundDown(double value) {
    return roundTowardNegative(value);
}

std::int16_t toInteger16(double value) {
    const double nearest = roundHalfToEven(value);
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

void CharacterFile::forbidCreation() {
    creationForbidden_ = true;
}

ResolvedPath CharacterFile::resolveChecked(std::string_view path) {
    try {
        checkPathText(path.substr(fileSystem_.systemPrefixLength(path)));
        return fileSystem_.resolve(path, creationSpelling(path));
    } catch (const RunTimeError& refusal) {
        fail(creationSpelling(path), refusal.what());
    }
}

// Read-write first, then write only, then read only: a file that may only be
// read still loads, and its first write fails with the reason the first
// way was refused for.
CharacterFile::Opened CharacterFile::openExisting(const std::string& nativePath) {
    std::optional<FileAccessError> firstRefusal;
    for (Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
        try {
            Opened opened;
            opened.file = fileSystem_.open(nativePath, access, Creation::Existing);
            opened.access = access;
            if (firstRefusal) opened.refusal = firstRefusal->what();
            return opened;
        } catch (const FileAccessError& refusal) {
            if (refusal.kind() == FailureKind::Missing) throw;
            if (!firstRefusal) firstRefusal = refusal;
        }
    }
    throw *firstRefusal;
}

// A missing file is created only where nothing is, so that a link planted
// where the file is expected cannot make the editor create the file it
// points to.
CharacterFile::Opened CharacterFile::openOrCreate(std::string_view path,
                                                  const std::string& nativePath) {
    // There is a name, yet nothing opens under it.
    auto refuseDanglingLink = [&] {
        if (fileSystem_.kindOf(nativePath, false) == EntryKind::SymbolicLink) {
            fail(creationSpelling(path), "a dangling symbolic link");
        }
    };
    std::string reason;
    // A file that appears between the two opens is taken on the next round.
    for (int round = 0; round < 2; ++round) {
        try {
            return openExisting(nativePath);
        } catch (const FileAccessError& refusal) {
            if (refusal.kind() != FailureKind::Missing) fail(creationSpelling(path), refusal.what());
            if (creationForbidden_) {
                refuseDanglingLink();
                fail(creationSpelling(path), refusal.what());
            }
        }
        try {
            Opened opened;
            opened.file = fileSystem_.open(nativePath, Access::ReadWrite, Creation::New);
            opened.created = true;
            return opened;
        } catch (const FileAccessError& refusal) {
            if (refusal.kind() != FailureKind::Exists) fail(creationSpelling(path), refusal.what());
            refuseDanglingLink();
            reason = refusal.what();
        }
    }
    fail(creationSpelling(path), reason);
}

void CharacterFile::open(std::string_view path) {
    if (isOpen()) throw RunTimeError("a file is open already");
    const ResolvedPath resolved = resolveChecked(path);
    Opened opened = openOrCreate(path, resolved.path);
    EntryKind kind;
    try {
        kind = opened.file->kind();
    } catch (const FileAccessError& failure) {
        fail(creationSpelling(path), failure.what());
    }
    refuseIrregular(creationSpelling(path), kind);
    if (locking_ && opened.access != Access::ReadOnly) lockAgainstOtherRuns(path, *opened.file);
    file_ = std::move(opened.file);
    access_ = opened.access;
    refusal_ = opened.refusal;
    created_ = opened.created;
    shownPath_ = creationSpelling(path);
    nativePath_ = resolved.path;
    blockStart_ = -1;
}

void CharacterFile::lockAgainstOtherRuns(std::string_view path, OpenFile& file) {
    try {
        for (const std::unique_ptr<WriteLock>& lock : locks_) {
            if (lock->covers(file)) return;
        }
        std::unique_ptr<WriteLock> lock = file.lockForWriting();
        if (lock) locks_.push_back(std::move(lock));
    } catch (const FileAccessError& failure) {
        fail(creationSpelling(path), failure.what());
    }
}

void CharacterFile::close() {
    file_.reset();
    blockStart_ = -1;
}

void CharacterFile::fillBlock(std::int64_t blockStart) {
    blockStart_ = -1;
    if (access_ == Access::WriteOnly) fail(shownPath_, refusal_);
    try {
        blockLength_ = file_->readAt(blockStart, block_.data(), BlockSize);
    } catch (const FileAccessError& failure) {
        fail(shownPath_, failure.what());
    }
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

void CharacterFile::failWrite(std::string_view reason) {
    const std::string path = shownPath_;
    close();
    fail(path, reason);
}

void CharacterFile::failBackup(const BackupFailure& failure) {
    throw RunTimeError("backup " + visibleText(failure.path) + ": " + failure.reason + "; " +
                       visibleText(shownPath_) + " was left as it was");
}

void CharacterFile::writeText(Position position, std::string_view text) {
    if (text.empty()) return;
    if (position <= 0) throw RunTimeError("position out of range");
    writeAtOffset(position - 1, text);
}

void CharacterFile::backUpOnce() {
    try {
        backup_.beforeWrite(*file_, nativePath_);
    } catch (const BackupFailure& failure) {
        failBackup(failure);
    }
}

void CharacterFile::writeAtOffset(std::int64_t offset, std::string_view bytes) {
    if (!isOpen()) throw RunTimeError("no file open");
    blockStart_ = -1;
    if (access_ == Access::ReadOnly) fail(shownPath_, refusal_);
    backUpOnce();
    std::size_t written = 0;
    while (written < bytes.size()) {
        try {
            written += file_->writeAt(offset + static_cast<std::int64_t>(written),
                                      bytes.data() + written, bytes.size() - written);
        } catch (const FileAccessError& failure) {
            if (written > 0) failWrite(failure.what());
            fail(shownPath_, failure.what());
        }
    }
}

void CharacterFile::sync() {
    if (!isOpen()) throw RunTimeError("no file open");
    try {
        file_->sync();
        // The file's own sync does not make its new name in the directory last.
        if (created_) {
            fileSystem_.syncDirectoryOf(nativePath_);
            created_ = false;
        }
    } catch (const FileAccessError& failure) {
        fail(shownPath_, failure.what());
    }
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

void CharacterFile::store(std::string_view path, const CharacterRecord& record,
                          std::string_view original) {
    std::vector<PendingWrite> writes;
    std::size_t nameWrite = 0;
    for (const FieldRow& row : FieldTable) {
        if (row.encoding == Encoding::Name) nameWrite = writes.size();
        writes.push_back({row.position, encodeField(row, record)});
    }
    open(path);
    const bool created = created_;
    bool copying = false;
    try {
        copying = !original.empty() && (created || file_->size() == 0);
    } catch (const FileAccessError& failure) {
        fail(path, failure.what());
    }
    // A file made a copy here had nothing of its own to keep.
    if (copying && access_ != Access::ReadOnly) backUpOnce();
    // An existing other file keeps its own bytes; an empty or new one is a
    // copy of the original with the record in it, or nothing at all.
    try {
        if (copying) copyWhole(original);
        writeRecord(writes, nameWrite);
    } catch (...) {
        if (copying) undoCopy(created);
        throw;
    }
    close();
}

// All or nothing: a file shorter than the items is grown to their end before
// any item is written, so that no size limit or full disk can stop the
// writes halfway, and any later failure puts back the bytes already
// replaced and the old length.
void CharacterFile::writeRecord(std::vector<PendingWrite> writes, std::size_t nameWrite) {
    if (!isOpen()) throw RunTimeError("no file open");
    if (access_ == Access::ReadOnly) fail(shownPath_, refusal_);
    std::int64_t length = 0;
    try {
        length = file_->size();
    } catch (const FileAccessError& failure) {
        fail(shownPath_, failure.what());
    }
    std::int64_t end = length;
    for (std::size_t index = 0; index < writes.size(); ++index) {
        if (index != nameWrite) end = std::max(end, writes[index].end());
    }
    // The end of the file ends a name as its NUL does: a name that runs to
    // the end keeps the file's length.
    ByteText& name = writes[nameWrite].bytes;
    if (!name.empty() && name.back() == '\0' && writes[nameWrite].end() == end + 1) name.pop_back();

    // A file that may only be written gives nothing to put back.
    const bool undoable = access_ != Access::WriteOnly;
    std::vector<PendingWrite> previous;
    if (undoable) {
        for (const PendingWrite& write : writes) {
            ByteText bytes;
            for (std::int64_t offset = write.offset(); offset < write.end(); ++offset) {
                bytes.push_back(static_cast<char>(readByte(offset + 1)));
            }
            previous.push_back({write.position, std::move(bytes)});
        }
    }
    backUpOnce();
    // The last moment an end asked for from outside leaves the file as it
    // was; from the first write on, nothing asks until all are done or put
    // back, and the end comes after.
    if (const int signal = takeEndRequest(); signal != 0) throw ProgramEnd{signal, 0, {}};
    blockStart_ = -1;
    std::size_t started = 0;
    try {
        if (end > length) {
            putBytes(length, ByteText(static_cast<std::size_t>(end - length), '\0'));
        }
        for (; started < writes.size(); ++started) {
            putBytes(writes[started].offset(), writes[started].bytes);
        }
        sync();
    } catch (const FileAccessError& failure) {
        if (undoable) putBack(previous, std::min(started + 1, previous.size()), length);
        failWrite(failure.what());
    } catch (const RunTimeError&) {
        if (undoable) putBack(previous, std::min(started + 1, previous.size()), length);
        close();
        throw;
    }
}

// The first failure is the one the user hears of; a disk that fails the
// undo as well leaves what it leaves. Each piece is tried on its own: the
// bytes that a size limit refused were never written, and those before it
// still go back.
void CharacterFile::putBack(const std::vector<PendingWrite>& previous, std::size_t count,
                            std::int64_t length) noexcept {
    auto attempt = [](auto&& action) {
        try {
            action();
        } catch (...) {
        }
    };
    for (std::size_t index = 0; index < count; ++index) {
        attempt([&] { putBytes(previous[index].offset(), previous[index].bytes); });
    }
    attempt([&] {
        if (file_->size() > length) file_->resize(length);
    });
    attempt([&] { file_->sync(); });
}

void CharacterFile::putBytes(std::int64_t offset, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        written += file_->writeAt(offset + static_cast<std::int64_t>(written),
                                  bytes.data() + written, bytes.size() - written);
    }
}

void CharacterFile::copyWhole(std::string_view original) {
    const ResolvedPath resolved = resolveChecked(original);
    if (access_ == Access::ReadOnly) fail(shownPath_, refusal_);
    blockStart_ = -1;
    std::int64_t length = 0;
    try {
        const std::unique_ptr<OpenFile> source =
            fileSystem_.open(resolved.path, Access::ReadOnly, Creation::Existing);
        refuseIrregular(original, source->kind());
        length = fileSystem_.copyData(*source, *file_);
    } catch (const TargetWriteError& failure) {
        fail(shownPath_, failure.what());
    } catch (const FileAccessError& failure) {
        fail(original, failure.what());
    }
    try {
        if (file_->size() < length) file_->resize(length);
    } catch (const FileAccessError& failure) {
        fail(shownPath_, failure.what());
    }
}

// The first failure is the one the user hears of; a failing undo adds nothing
// they could act on.
void CharacterFile::undoCopy(bool created) noexcept {
    close();
    try {
        if (created) {
            fileSystem_.remove(nativePath_);
        } else {
            fileSystem_.open(nativePath_, Access::WriteOnly, Creation::Existing)->resize(0);
        }
    } catch (...) {
    }
}

void CharacterFile::checkStore(std::string_view path, const CharacterRecord& record) {
    for (const FieldRow& row : FieldTable) encodeField(row, record);
    open(path);
    if (access_ == Access::ReadOnly) failWrite(refusal_);
    try {
        backup_.check(nativePath_);
    } catch (const BackupFailure& failure) {
        close();
        failBackup(failure);
    }
    close();
}

void CharacterFile::writeName(std::string_view nameWithNul) {
    writeText(nameRow()->position, nameWithNul);
}

}  // namespace vureroz
