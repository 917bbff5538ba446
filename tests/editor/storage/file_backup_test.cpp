// The copy kept before a run first writes into a file, through a file
// system that records its calls: what the copy holds, when it reaches the
// disk, and what a failure in it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "editor/storage/character_file.h"
#include "editor/character_file_fixture.h"
#include "editor/memory_file_system.h"

namespace vureroz {
namespace {

using testing::causeOf;
using testing::filler;
using testing::MemoryFileSystem;

CharacterRecord someRecord() {
    CharacterRecord record;
    record.CharacterName = ByteText("Zora\0", 5);
    record.CurrentStrength = 18;
    return record;
}

void writeName(CharacterFile& file, const std::string& path) {
    file.open(path);
    file.writeName(ByteText("Al\0", 3));
    file.sync();
    file.close();
}

std::map<std::string, std::string> backupsIn(const MemoryFileSystem& files) {
    std::map<std::string, std::string> found;
    for (const auto& [path, bytes] : files.files) {
        if (path.ends_with(".bak")) found[path] = bytes;
    }
    return found;
}

TEST(Backup, KeepsEachFileAsTheRunFoundIt) {
    const std::string hero = filler(500, 0);
    const std::string other = filler(300, 5);
    struct Case {
        const char* name;
        std::map<std::string, std::string> before;
        std::function<void(CharacterFile&)> run;
        std::map<std::string, std::string> backups;
        bool on = true;
    };
    const Case cases[] = {
        {"a store in place",
         {{"C.VOQ", hero}},
         [](CharacterFile& f) { f.store("C.VOQ", someRecord()); },
         {{"C.VOQ.bak", hero}}},
        {"the name written",
         {{"C.VOQ", hero}},
         [](CharacterFile& f) { writeName(f, "C.VOQ"); },
         {{"C.VOQ.bak", hero}}},
        // Once per file per run: the second write keeps the first copy.
        {"the name written, then a store",
         {{"C.VOQ", hero}},
         [](CharacterFile& f) {
             writeName(f, "C.VOQ");
             f.store("C.VOQ", someRecord());
         },
         {{"C.VOQ.bak", hero}}},
        {"an older copy replaced",
         {{"C.VOQ", hero}, {"C.VOQ.bak", "older and longer than the file itself"}},
         [](CharacterFile& f) { f.store("C.VOQ", someRecord()); },
         {{"C.VOQ.bak", hero}}},
        {"a save into another file that holds something",
         {{"C.VOQ", hero}, {"T.VOQ", other}},
         [](CharacterFile& f) { f.store("T.VOQ", someRecord(), "C.VOQ"); },
         {{"T.VOQ.bak", other}}},
        {"a save into a new file",
         {{"C.VOQ", hero}},
         [](CharacterFile& f) { f.store("T.VOQ", someRecord(), "C.VOQ"); },
         {}},
        {"an empty file",
         {{"C.VOQ", ""}},
         [](CharacterFile& f) { f.store("C.VOQ", someRecord()); },
         {}},
        {"backups off",
         {{"C.VOQ", hero}},
         [](CharacterFile& f) { f.store("C.VOQ", someRecord()); },
         {},
         false},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.files = c.before;
        CharacterFile file(files);
        if (c.on) file.keepBackups();
        c.run(file);
        EXPECT_EQ(backupsIn(files), c.backups) << c.name;
    }
}

std::size_t firstIndex(const std::vector<std::string>& log, const std::string& prefix) {
    const auto found = std::find_if(log.begin(), log.end(), [&](const std::string& call) {
        return call.starts_with(prefix);
    });
    return static_cast<std::size_t>(found - log.begin());
}

TEST(Backup, IsOnTheDiskBeforeTheFirstWriteIntoTheFile) {
    MemoryFileSystem files;
    files.files["C.VOQ"] = filler(500, 0);
    CharacterFile file(files);
    file.keepBackups();
    file.store("C.VOQ", someRecord());
    const std::size_t firstWrite = firstIndex(files.log, "write C.VOQ at ");
    ASSERT_LT(firstWrite, files.log.size());
    const std::vector<std::string> before(files.log.begin(), files.log.begin() + firstWrite);
    const std::vector<std::string> lastThree(before.end() - 3, before.end());
    EXPECT_EQ(lastThree, (std::vector<std::string>{"sync C.VOQ.bak.tmp",
                                                   "replace C.VOQ.bak by C.VOQ.bak.tmp",
                                                   "sync directory of C.VOQ.bak"}));
    EXPECT_EQ(std::count(before.begin(), before.end(), "open C.VOQ.bak.tmp read-write new"), 1);
}

// Whichever call of the copy fails, the file keeps every byte, no half copy
// passes for a backup, and the older backup stays until a whole new one
// takes its name.
TEST(Backup, AFailureAnywhereInItWritesNothingIntoTheFileAndKeepsTheOlderBackup) {
    const std::string hero = filler(70000, 0);
    const std::string older = filler(900, 3);
    auto prepared = [&](MemoryFileSystem& files) {
        files.files["C.VOQ"] = hero;
        files.files["C.VOQ.bak"] = older;
    };
    MemoryFileSystem clean;
    prepared(clean);
    CharacterFile cleanFile(clean);
    cleanFile.keepBackups();
    cleanFile.store("C.VOQ", someRecord());
    const std::size_t firstCall = firstIndex(clean.log, "open C.VOQ.bak.tmp");
    const std::size_t firstWrite = firstIndex(clean.log, "write C.VOQ at ");
    ASSERT_LT(firstCall, firstWrite);
    ASSERT_GE(firstWrite - firstCall, 6u) << "open, two reads, a write, the sync, the replace";

    for (std::size_t failing = firstCall; failing < firstWrite; ++failing) {
        const std::string& call = clean.log[failing];
        MemoryFileSystem files;
        prepared(files);
        std::size_t count = 0;
        files.failWhen = [&](const std::string&) { return count++ == failing; };
        CharacterFile file(files);
        file.keepBackups();
        std::string cause;
        try {
            file.store("C.VOQ", someRecord());
        } catch (const RunTimeError& failure) {
            cause = failure.what();
        }
        // Once renamed, the new copy is whole, though its name may not last,
        // and the older backup is gone: the cause says so.
        const bool renamed = call.starts_with("sync directory of");
        EXPECT_EQ(cause, std::string("backup C.VOQ.bak: Input/output error") +
                             (renamed ? " once the copy had replaced the older backup" : "") +
                             "; C.VOQ was left as it was")
            << call;
        EXPECT_EQ(files.files["C.VOQ"], hero) << call;
        EXPECT_EQ(files.files["C.VOQ.bak"], renamed ? hero : older) << call;
        EXPECT_EQ(files.files.count("C.VOQ.bak.tmp"), 0u) << call;
        EXPECT_EQ(firstIndex(files.log, "write C.VOQ at "), files.log.size()) << call;
    }
}

// The backup's name leads to the file itself: replacing it would put the
// copy in the file's place and every later write into a file no name leads
// to.
TEST(Backup, ABackupNameThatIsTheFileItselfRefusesTheWrite) {
    const std::string hero = filler(500, 0);
    MemoryFileSystem files;
    files.files["C.VOQ.bak"] = hero;
    files.links["C.VOQ"] = "C.VOQ.bak";
    CharacterFile file(files);
    file.keepBackups();
    EXPECT_EQ(causeOf([&] { file.store("C.VOQ", someRecord()); }),
              "backup C.VOQ.bak: the file itself, under another name; C.VOQ was left as it was");
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{"C.VOQ.bak", hero}}));
    // As the error notice does.
    file.close();
    EXPECT_EQ(causeOf([&] { file.checkStore("C.VOQ", someRecord()); }),
              "backup C.VOQ.bak: the file itself, under another name; C.VOQ was left as it was");
}

// A copy a power cut left under the temporary name, or whatever else holds
// it, stays as it is; the copy takes the next free name.
TEST(Backup, ATemporaryNameTakenIsPassedOver) {
    const std::string hero = filler(500, 0);
    MemoryFileSystem files;
    files.files["C.VOQ"] = hero;
    files.files["C.VOQ.bak.tmp"] = "left by a power cut";
    files.links["C.VOQ.bak.tmp2"] = "ELSEWHERE";
    CharacterFile file(files);
    file.keepBackups();
    file.store("C.VOQ", someRecord());
    EXPECT_EQ(files.files["C.VOQ.bak"], hero);
    EXPECT_EQ(files.files["C.VOQ.bak.tmp"], "left by a power cut");
    EXPECT_EQ(files.files.count("C.VOQ.bak.tmp3"), 0u);
    EXPECT_EQ(files.files.count("ELSEWHERE"), 0u);

    MemoryFileSystem full;
    full.files["C.VOQ"] = hero;
    for (const char* suffix : {"", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) {
        full.files[std::string("C.VOQ.bak.tmp") + suffix] = "taken";
    }
    CharacterFile fullFile(full);
    fullFile.keepBackups();
    EXPECT_EQ(causeOf([&] { fullFile.store("C.VOQ", someRecord()); }),
              "backup C.VOQ.bak.tmp10: File exists; C.VOQ was left as it was");
    EXPECT_EQ(full.files["C.VOQ"], hero);
}

// A dry run asks what the real run asks of the backup's folder, and leaves
// nothing there.
TEST(Backup, ADryRunTriesTheBackupsFolderAndLeavesNothing) {
    const std::string hero = filler(500, 0);
    MemoryFileSystem files;
    files.files["C.VOQ"] = hero;
    files.files["C.VOQ.bak"] = "older";
    const std::map<std::string, std::string> before = files.files;
    CharacterFile file(files);
    file.keepBackups();
    file.checkStore("C.VOQ", someRecord());
    EXPECT_EQ(files.files, before);
    EXPECT_EQ(firstIndex(files.log, "open C.VOQ.bak.tmp read-write new") + 1,
              firstIndex(files.log, "remove C.VOQ.bak.tmp"));

    files.failWhen = [](const std::string& call) { return call.starts_with("open C.VOQ.bak.tmp"); };
    EXPECT_EQ(causeOf([&] { file.checkStore("C.VOQ", someRecord()); }),
              "backup C.VOQ.bak: Input/output error; C.VOQ was left as it was");
    EXPECT_EQ(files.files, before);

    // A temporary file that cannot be removed is no success.
    files.failWhen = [](const std::string& call) { return call == "remove C.VOQ.bak.tmp"; };
    EXPECT_EQ(causeOf([&] { file.checkStore("C.VOQ", someRecord()); }),
              "backup C.VOQ.bak.tmp: left behind, an empty file that cannot be removed: "
              "Input/output error; C.VOQ was left as it was");
}

// Under the write lock no other run can be making the backup: a temporary
// copy of the run's own found there was left by a killed run, and goes. A
// link under the name is passed over, never followed.
TEST(Backup, UnderTheLockAStaleTemporaryCopyIsRemoved) {
    const std::string hero = filler(500, 0);
    MemoryFileSystem files;
    files.files["C.VOQ"] = hero;
    for (const char* suffix : {"", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) {
        files.files[std::string("C.VOQ.bak.tmp") + suffix] = "left by a kill";
    }
    files.links["C.VOQ.bak.tmp"] = "ELSEWHERE";
    files.files["ELSEWHERE"] = "kept";
    CharacterFile file(files);
    file.keepBackups();
    file.lockWhileWriting();
    // A dry run tells what the run will do: the stale copies are no refusal.
    EXPECT_EQ(causeOf([&] { file.checkStore("C.VOQ", someRecord()); }), "");
    file.store("C.VOQ", someRecord());
    EXPECT_EQ(files.files["C.VOQ.bak"], hero);
    EXPECT_EQ(files.files["ELSEWHERE"], "kept");
    EXPECT_EQ(files.files.count("C.VOQ.bak.tmp2"), 0u);
    EXPECT_EQ(files.files.count("C.VOQ.bak.tmp3"), 1u) << "only the first name freed is needed";
}

}  // namespace
}  // namespace vureroz
