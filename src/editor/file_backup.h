#pragma once

#include <set>
#include <string>

#include "editor/file_access.h"

namespace vureroz {

// A backup that could not be made: `path` is where it was to go.
struct BackupFailure {
    std::string path;
    std::string reason;
};

// Keeps the file as it was before the run changed it: before the first write
// of a run into a file that holds something, a whole copy of it goes to
// FILE.bak beside it, replacing an older one. Off until turned on.
class FileBackup {
public:
    // Every access goes through `fileSystem`, which must outlive this.
    explicit FileBackup(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

    void turnOn() { on_ = true; }

    // Called before each write into `file`, open under `nativePath`. The first
    // call for a path copies the file and returns once the copy is on the
    // disk; later calls, or an empty file, copy nothing. Raises BackupFailure,
    // the file untouched, when the copy cannot be made: then nothing may be
    // written into the file.
    void beforeWrite(OpenFile& file, const std::string& nativePath);

    // Raises BackupFailure where beforeWrite would find no room for the copy;
    // copies nothing.
    void check(const std::string& nativePath);

    static std::string backupPathOf(const std::string& nativePath) { return nativePath + ".bak"; }

private:
    void copyTo(OpenFile& file, const std::string& backupPath);
    void makeRoomFor(const std::string& backupPath);
    void refuseAllButRegular(const std::string& backupPath);

    FileSystem& fileSystem_;
    bool on_ = false;
    std::set<std::string> written_;
};

}  // namespace vureroz
