// The save and the name write through a file system that records its calls:
// what reaches the disk when, and what is left after a failure at any call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/run_time_error.h"
#include "console/text_screen.h"
#include "editor/storage/character_file.h"
#include "editor/character_file_fixture.h"
#include "editor/editor_test_support.h"
#include "editor/memory_file_system.h"
#include "editor/screens/name_editor.h"
#include "editor/screens/save_dialogue.h"
#include "support/scripted_device.h"

namespace vureroz {
namespace {

using testing::filler;
using testing::MemoryFileSystem;
using testing::screenDump;
using testing::ScriptedDevice;

CharacterRecord someRecord() {
    CharacterRecord record;
    record.CharacterName = ByteText("Zora\0", 5);
    record.CurrentStrength = 18;
    record.MaximumHitpoints = 300;
    record.Experience = 25600;
    record.DetectMonsters = 3;
    return record;
}

// What the store writes, laid over `image`; the name is the only text.
std::string withRecord(std::string image) {
    if (image.size() < 379) image.resize(379);
    image[128] = 18;
    for (std::size_t offset = 129; offset < 136; ++offset) image[offset] = 0;
    for (std::size_t offset = 148; offset < 161; ++offset) image[offset] = 0;
    image[150] = static_cast<char>(300 % 256);
    image[151] = static_cast<char>(300 / 256);
    image[158] = static_cast<char>(232);  // 25600 = 232 + 256 * 18 + 5190 * 4
    image[159] = 18;
    image[160] = 4;
    for (std::size_t offset = 166; offset < 176; ++offset) image[offset] = 0;
    image.replace(256, 5, std::string("Zora\0", 5));
    for (std::size_t offset : {336, 338, 340, 346, 354, 356, 358, 360}) image[offset] = 0;
    image[378] = 3;
    return image;
}

bool isWrite(const std::string& call) { return call.rfind("write ", 0) == 0; }

struct Dialogue {
    MemoryFileSystem files;
    ScriptedDevice device;
    TextScreen screen{device};
    LineInput input{screen};
    CharacterFile file{files};
    // The log, with the screen's state at each call.
    std::vector<std::string> seen;

    Dialogue() {
        screen.setUpGrid();
        files.afterCall = [this](const std::string& call) {
            const bool done = screenDump(screen.grid()).find("Done.") != std::string::npos;
            seen.push_back(call + (done ? " (Done. shown)" : ""));
        };
    }
    // True when the dialogue ended the program; false when it raised.
    bool save(ByteText path, std::string_view keys) {
        device.typeText(keys);
        try {
            SaveDialogue(screen, input, file).run(path, someRecord());
        } catch (const ProgramEnd&) {
            return true;
        } catch (const RunTimeError& failure) {
            cause = failure.what();
        }
        return false;
    }
    bool shows(std::string_view text) const {
        return screenDump(screen.grid()).find(text) != std::string::npos;
    }
    std::string cause;
};

TEST(DurableSave, DoneOnlyAfterTheLastWriteIsSynced) {
    Dialogue run;
    run.files.files["C.VOQ"] = filler(500, 0);
    ASSERT_TRUE(run.save("C.VOQ", "nx"));
    EXPECT_TRUE(run.shows("|Saving...   Done.\n"));
    const std::vector<std::string>& seen = run.seen;
    const auto sync = std::find(seen.begin(), seen.end(), "sync C.VOQ");
    ASSERT_NE(sync, seen.end()) << ::testing::PrintToString(seen);
    // One write of the items and the bytes between them: a kill finds the
    // sector written or not.
    EXPECT_EQ(std::vector<std::string>(std::find_if(seen.begin(), sync, isWrite), sync),
              std::vector<std::string>{"write C.VOQ at 128 251"});
    EXPECT_EQ(sync + 1, seen.end()) << "nothing after the sync, and the file existed";
    EXPECT_EQ(run.files.files["C.VOQ"], withRecord(filler(500, 0)));
}

// The new file is whole and on the disk before it takes its name.
TEST(DurableSave, ANewFileIsMadeAsideAndPutInPlaceBeforeDone) {
    Dialogue run;
    run.files.files["C.VOQ"] = filler(500, 0);
    ASSERT_TRUE(run.save("C.VOQ", "y" "NEW.VOQ\r"));
    const std::vector<std::string> tail(run.seen.end() - 3, run.seen.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"sync NEW.VOQ.tmp", "place NEW.VOQ by NEW.VOQ.tmp",
                                              "sync directory of NEW.VOQ"}));
    EXPECT_EQ(std::count(run.seen.begin(), run.seen.end(), "open NEW.VOQ.tmp read-write new"), 1);
    EXPECT_EQ(std::count_if(run.seen.begin(), run.seen.end(),
                            [](const std::string& call) { return call.starts_with("open NEW.VOQ "); }),
              0);
    EXPECT_TRUE(run.shows("Done."));
    EXPECT_EQ(run.files.files["NEW.VOQ"], withRecord(filler(500, 0)));
    EXPECT_EQ(run.files.files.count("NEW.VOQ.tmp"), 0u);
}

// A run killed while it made the new file left it under the temporary name;
// the next save as that file takes the name again and leaves nothing.
TEST(DurableSave, ATemporaryNewFileLeftByAKilledRunIsTakenOver) {
    Dialogue run;
    run.files.files["C.VOQ"] = filler(500, 0);
    run.files.files["NEW.VOQ.tmp"] = filler(100, 3);
    ASSERT_TRUE(run.save("C.VOQ", "y" "NEW.VOQ\r"));
    EXPECT_EQ(run.files.files["NEW.VOQ"], withRecord(filler(500, 0)));
    EXPECT_EQ(run.files.files.count("NEW.VOQ.tmp"), 0u);
    EXPECT_EQ(run.files.files.count("NEW.VOQ.tmp2"), 0u);
}

// A file that took the name while the copy was being made is never replaced.
TEST(DurableSave, AFileThatAppearsUnderTheNameMeanwhileIsKept) {
    Dialogue run;
    run.files.files["C.VOQ"] = filler(500, 0);
    run.files.afterCall = [&](const std::string& call) {
        if (call == "sync NEW.VOQ.tmp") run.files.files["NEW.VOQ"] = "theirs";
    };
    EXPECT_FALSE(run.save("C.VOQ", "y" "NEW.VOQ\r"));
    EXPECT_EQ(run.cause, "NEW.VOQ: File exists");
    EXPECT_EQ(run.files.files["NEW.VOQ"], "theirs");
    EXPECT_EQ(run.files.files.count("NEW.VOQ.tmp"), 0u);
    EXPECT_FALSE(run.shows("Done."));
}

TEST(DurableSave, AFailingSyncEndsInTheNoticeWithoutDone) {
    for (const std::string failing : {"sync C.VOQ", "sync directory of C.VOQ"}) {
        Dialogue run;
        run.files.failWhen = [&](const std::string& call) { return call == failing; };
        ASSERT_FALSE(run.save("C.VOQ", "nx")) << failing;  // the save creates C.VOQ
        EXPECT_EQ(run.cause, "C.VOQ: Input/output error");
        EXPECT_TRUE(run.shows("|Saving...\n"));
        EXPECT_FALSE(run.shows("Done."));
    }
}

TEST(DurableSave, TheNameIsSyncedOnceWritten) {
    MemoryFileSystem files;
    files.files["C.VOQ"] = filler(400, 0);
    ScriptedDevice device;
    TextScreen screen{device};
    screen.setUpGrid();
    CharacterFile file{files};
    CharacterRecord record = someRecord();
    device.typeText("Al\rx");
    NameEditor(screen, file).run("C.VOQ", record);
    const std::vector<std::string> tail(files.log.end() - 2, files.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"write C.VOQ at 256 3", "sync C.VOQ"}));
    EXPECT_FALSE(file.isOpen());
}

struct CopyCase {
    const char* name;
    std::optional<std::string> target;  // none: the target does not exist
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class SaveAsCopy : public ::testing::TestWithParam<CopyCase> {};

// A refused open may fall back to another way in and still succeed; a
// failure of any other call ends the store with its cause.
bool mayFallBack(const std::string& call) { return call.rfind("open ", 0) == 0; }

// A failure at any one call leaves either the whole copy or the target as it
// was; nothing half-done.
TEST_P(SaveAsCopy, IsAllOrNothingWhereverItFails) {
    const CopyCase& c = GetParam();
    const std::string original = filler(5000, 0);
    const std::string whole = withRecord(original);

    auto prepare = [&](MemoryFileSystem& files) {
        files.files["C.VOQ"] = original;
        if (c.target) files.files["T.VOQ"] = *c.target;
    };
    MemoryFileSystem clean;
    prepare(clean);
    CharacterFile(clean).store("T.VOQ", someRecord(), "C.VOQ");
    ASSERT_EQ(clean.files["T.VOQ"], whole);
    const std::size_t calls = clean.log.size();

    for (std::size_t failing = 0; failing < calls; ++failing) {
        MemoryFileSystem files;
        prepare(files);
        std::size_t count = 0;
        files.failWhen = [&](const std::string&) { return count++ == failing; };
        bool raised = false;
        std::string cause;
        try {
            CharacterFile(files).store("T.VOQ", someRecord(), "C.VOQ");
        } catch (const RunTimeError& failure) {
            raised = true;
            cause = failure.what();
        }
        const std::string& call = clean.log[failing];
        // The cause names the file whose call failed: the original or the target.
        const std::string failedFile = call.find("C.VOQ") != std::string::npos ? "C.VOQ" : "T.VOQ";
        if (!mayFallBack(call)) {
            EXPECT_EQ(cause, failedFile + ": Input/output error") << call;
        }
        EXPECT_EQ(files.files["C.VOQ"], original) << call;
        if (!raised) {
            EXPECT_EQ(files.files["T.VOQ"], whole) << call;
        } else if (c.target) {
            EXPECT_EQ(files.files["T.VOQ"], *c.target) << call;
        } else {
            EXPECT_EQ(files.files.count("T.VOQ"), 0u) << call;
        }
        EXPECT_EQ(files.files.count("T.VOQ.tmp"), 0u) << call;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveAsCopy,
                         ::testing::Values(CopyCase{"missing", std::nullopt},
                                           CopyCase{"empty", std::string()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vureroz

namespace vureroz {
namespace {

// A store into a file that holds no copy: a failure at any one call leaves
// the file as it was, its length included, or the whole record in it.
TEST(DurableSave, StoreInPlaceIsAllOrNothingWhereverItFails) {
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {{"short", filler(300, 1)}, {"whole", filler(5000, 1)}};
    for (const Case& c : cases) {
        MemoryFileSystem clean;
        clean.files["T.VOQ"] = c.target;
        CharacterFile(clean).store("T.VOQ", someRecord());
        const std::string whole = withRecord(c.target);
        ASSERT_EQ(clean.files["T.VOQ"], whole) << c.name;

        for (std::size_t failing = 0; failing < clean.log.size(); ++failing) {
            MemoryFileSystem files;
            files.files["T.VOQ"] = c.target;
            std::size_t count = 0;
            files.failWhen = [&](const std::string&) { return count++ == failing; };
            std::string cause;
            try {
                CharacterFile(files).store("T.VOQ", someRecord());
            } catch (const RunTimeError& failure) {
                cause = failure.what();
            }
            const std::string& call = clean.log[failing];
            if (!mayFallBack(call)) {
                EXPECT_EQ(cause, "T.VOQ: Input/output error") << c.name << ", failing " << call;
            }
            EXPECT_EQ(files.files["T.VOQ"], cause.empty() ? whole : c.target)
                << c.name << ", failing " << call;
        }
    }
}

}  // namespace
}  // namespace vureroz
