#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/file_access.h"

namespace vureroz {

// A backup that could not be made: `path` is where it was to go.
struct BackupFailure {
    std::string path;
    std::string reason;
};

// Keeps the file as it was before the run changed it: before the first write
// of a run into a file that holds something, a whole copy of it goes to
// FILE.bak beside it. The copy is made under a temporary name and only a
// whole one replaces an older backup. Off until turned on.
class FileBackup {
public:
    // Every access goes through `fileSystem`, which must outlive this.
    explicit FileBackup(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

    void turnOn() { on_ = true; }

    // Called before each write into `file`, open under `nativePath`. The first
    // call for a file (by what it is, not by how its path is spelt) copies it
    // and returns once the copy is on the disk; later calls, or an empty
    // file, copy nothing. Raises BackupFailure, the file and an older backup
    // untouched, when the copy cannot be made: then nothing may be written
    // into the file.
    void beforeWrite(OpenFile& file, const std::string& nativePath);

    // Raises BackupFailure where beforeWrite would refuse the name of the
    // backup or find no room for a file beside it; copies nothing and leaves
    // nothing behind.
    void check(OpenFile& file, const std::string& nativePath);

    static std::string backupPathOf(const std::string& nativePath) { return nativePath + ".bak"; }

private:
    // A file by its identity, or by its path where the platform tells none.
    struct FileKey {
        std::optional<FileIdentity> identity;
        std::string path;

        bool operator==(const FileKey&) const = default;
    };

    static FileKey keyOf(OpenFile& file, const std::string& nativePath);
    bool isWritten(const FileKey& key) const;
    void copyTo(OpenFile& file, const std::string& backupPath);
    void refuseAsBackup(OpenFile& file, const std::string& backupPath);
    std::unique_ptr<OpenFile> createTemporary(OpenFile& file, const std::string& backupPath,
                                              std::string& temporaryPath);
    void removeQuietly(const std::string& path) noexcept;

    FileSystem& fileSystem_;
    bool on_ = false;
    // A run writes few files: a list is enough.
    std::vector<FileKey> written_;
};

}  // namespace vureroz
