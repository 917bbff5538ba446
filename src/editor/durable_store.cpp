#include "editor/character_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/end_request.h"

#include "editor/data_copy.h"
#include "editor/path_failure.h"
#include "editor/record_encoding.h"

namespace vureroz {

struct CharacterFile::PendingWrite {
    Position position;
    ByteText bytes;

    std::int64_t offset() const { return position - 1; }
    std::int64_t end() const { return offset() + static_cast<std::int64_t>(bytes.size()); }
};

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
    try {
        const std::unique_ptr<OpenFile> source =
            fileSystem_.open(resolved.path, Access::ReadOnly, Creation::Existing);
        refuseIrregular(original, source->kind());
        copyWholeFile(fileSystem_, *source, *file_);
    } catch (const TargetWriteError& failure) {
        fail(shownPath_, failure.what());
    } catch (const FileAccessError& failure) {
        fail(original, failure.what());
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
        backup_.check(*file_, nativePath_);
    } catch (const BackupFailure& failure) {
        close();
        failBackup(failure);
    }
    close();
}

}  // namespace vureroz
