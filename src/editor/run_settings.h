#pragma once

namespace vureroz {

// What the options that name no form change about the run.
struct RunSettings {
    // A copy of each file as it was, kept beside it before the run's first
    // write into it (file_backup.h).
    bool backups = true;
    // --set checks and tells what it would change, and writes nothing.
    bool dryRun = false;
};

}  // namespace vureroz
