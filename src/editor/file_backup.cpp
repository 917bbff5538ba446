#include "editor/file_backup.h"

#include <memory>

namespace vureroz {

void FileBackup::beforeWrite(OpenFile& file, const std::string& nativePath) {
    if (!on_ || written_.count(nativePath) != 0) return;
    const std::string backupPath = backupPathOf(nativePath);
    try {
        // The file as the run found it is the one worth keeping: an empty
        // one, or one this run created, has nothing to keep.
        if (file.size() > 0) copyTo(file, backupPath);
    } catch (const FileAccessError& failure) {
        throw BackupFailure{backupPath, failure.what()};
    }
    written_.insert(nativePath);
}

// The copy goes into a file created for it, never through a link planted
// under the backup's name; a copy that fails half way is not left to pass
// for a whole one.
void FileBackup::copyTo(OpenFile& file, const std::string& backupPath) {
    makeRoomFor(backupPath);
    std::unique_ptr<OpenFile> backup =
        fileSystem_.open(backupPath, Access::ReadWrite, Creation::New);
    try {
        // Before a byte goes in: the copy of a private file stays private.
        fileSystem_.copyPermissions(file, *backup);
        const std::int64_t length = fileSystem_.copyData(file, *backup);
        if (backup->size() < length) backup->resize(length);
        backup->sync();
        backup.reset();
        fileSystem_.syncDirectoryOf(backupPath);
    } catch (...) {
        // An ending signal between pieces as much as a failing write.
        backup.reset();
        try {
            fileSystem_.remove(backupPath);
        } catch (const FileAccessError&) {
        }
        throw;
    }
}

void FileBackup::check(const std::string& nativePath) {
    if (!on_ || written_.count(nativePath) != 0) return;
    const std::string backupPath = backupPathOf(nativePath);
    try {
        refuseAllButRegular(backupPath);
    } catch (const FileAccessError& failure) {
        throw BackupFailure{backupPath, failure.what()};
    }
}

void FileBackup::makeRoomFor(const std::string& backupPath) {
    refuseAllButRegular(backupPath);
    if (fileSystem_.kindOf(backupPath, false) == EntryKind::Regular) fileSystem_.remove(backupPath);
}

// Only an older backup, a regular file, is replaced: whatever else has the
// name was put there by someone for a reason.
void FileBackup::refuseAllButRegular(const std::string& backupPath) {
    switch (fileSystem_.kindOf(backupPath, false)) {
    case EntryKind::Missing:
    case EntryKind::Regular:
        return;
    case EntryKind::Directory:
        throw FileAccessError(FailureKind::IsDirectory, "Is a directory");
    case EntryKind::SymbolicLink:
        throw FileAccessError(FailureKind::Other, "a symbolic link, not a regular file");
    case EntryKind::Other:
        break;
    }
    throw FileAccessError(FailureKind::Other, "not a regular file");
}

}  // namespace vureroz
