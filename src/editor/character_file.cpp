#include "editor/character_file.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include "console/run_time_error.h"
#include "console/visible_text.h"
#include "editor/path_failure.h"
#include "editor/record_encoding.h"
#include "editor/path_resolver.h"

namespace vureroz {

namespace {

// No text holds more bytes than this; the name is a text.
constexpr std::size_t MaxTextLength = 32767;

}  // namespace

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

void CharacterFile::writeName(std::string_view nameWithNul) {
    writeText(nameRow()->position, nameWithNul);
}

}  // namespace vureroz
