#include "editor/character_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/run_time_error.h"

namespace vureroz {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The game's layout, written out here on its own so that a wrong position in
// the editor's table shows as a wrong byte.
constexpr Position NamePosition = 257;
constexpr Position ExperiencePosition = 159;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Non-zero bytes, so that a byte the editor should not touch shows when it does.
std::string filler(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(1 + (i * 7) % 250);
    return bytes;
}

void put(std::string& image, Position position, const Bytes& bytes) {
    if (image.size() < position - 1 + bytes.size()) image.resize(position - 1 + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image[position - 1 + i] = static_cast<char>(bytes[i]);
    }
}

void putText(std::string& image, Position position, const std::string& text) {
    put(image, position, Bytes(text.begin(), text.end()));
}

Bytes word(int value) {
    return {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value / 256)};
}

// Every field distinct, so that two swapped fields cannot pass.
CharacterRecord distinctRecord() {
    CharacterRecord r;
    r.CharacterName = ByteText("Aldric\0", 7);
    r.CurrentStrength = 102;
    r.CurrentIntelligence = 103;
    r.CurrentConstitution = 104;
    r.CurrentDexterity = 105;
    r.NormalStrength = 106;
    r.NormalIntelligence = 107;
    r.NormalConstitution = 108;
    r.NormalDexterity = 109;
    r.CurrentHitpoints = 1010;
    r.CurrentMana = 1111;
    r.MaximumHitpoints = 1212;
    r.MaximumMana = 1313;
    r.CurrentLevel = 1414;
    r.Experience = 15015;
    r.ArmorClass = 1616;
    r.ChanceToHit = 1717;
    r.Damage = 1818;
    r.CurrentSpeed = 1919;
    r.MaximumSpeed = 2020;
    r.ResistFire = 121;
    r.ResistCold = 122;
    r.ResistLightning = 123;
    r.ResistDrainLife = 124;
    r.ResistPoison = 125;
    r.ResistDisease = 126;
    r.ResistMagic = 127;
    r.Levitate = 128;
    r.DetectMonsters = 129;
    return r;
}

// distinctRecord() laid over `image` as the game keeps it.
std::string withDistinctRecord(std::string image) {
    for (Position p = 129; p <= 136; ++p) put(image, p, {static_cast<std::uint8_t>(p - 27)});
    putText(image, NamePosition, std::string("Aldric\0", 7));
    put(image, 149, word(1010));
    put(image, 151, word(1212));
    put(image, 153, word(1111));
    put(image, 155, word(1313));
    put(image, 157, word(1414));
    put(image, ExperiencePosition, {27, 18, 2});  // 2 * 5190 + 18 * 256 + 27 = 15015
    put(image, 167, word(1616));
    put(image, 169, word(1717));
    put(image, 171, word(1818));
    put(image, 173, word(1919));
    put(image, 175, word(2020));
    const Position resistances[] = {337, 339, 341, 347, 355, 357, 359, 361, 379};
    std::uint8_t value = 121;
    for (Position p : resistances) put(image, p, {value++});
    return image;
}

// The cause a failure tells the user; empty when nothing failed.
template <typename Action>
std::string causeOf(Action action) {
    try {
        action();
    } catch (const RunTimeError& failure) {
        return failure.what();
    }
    return "";
}

// Runs `body` in a child process with a time limit, so that a blocking open
// or a changed user or resource limit stays there; its result becomes the
// child's exit status, 0 for success.
int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        int status = 100;
        try {
            status = body();
        } catch (...) {
            status = 101;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

class CharacterFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "character-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    CharacterRecord load(const std::string& path) {
        CharacterRecord record;
        file_.loadAttributesAndName(path, record);
        file_.loadRemainingFields(record);
        EXPECT_FALSE(file_.isOpen());
        return record;
    }

    CharacterRecord loadImage(const std::string& image) {
        writeFile(at("in.voq"), image);
        return load(at("in.voq"));
    }

    fs::path dir_;
    CharacterFile file_;
};

TEST_F(CharacterFileTest, PathFromCommandLineDropsLeadingBlanksAndUpperCases) {
    struct Case {
        std::string argument;
        std::string path;
    };
    const Case cases[] = {
        {"  abc.voq  ", "ABC.VOQ  "},
        {"   ", ""},
        {"", ""},
        {"\tabc", "\tABC"},
        {" ?", "?"},
        {"c:\\saves\\Hero.voq", "C:\\SAVES\\HERO.VOQ"},
        {"z\xe4{}", "Z\xe4{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharacterFile::pathFromCommandLine(c.argument), c.path) << c.argument;
    }
}

TEST_F(CharacterFileTest, LoadReadsEveryFieldFromItsPosition) {
    EXPECT_EQ(loadImage(withDistinctRecord(filler(400))), distinctRecord());
}

// The sample shipped with the editor: a save of what it loads must give back
// the very same file.
TEST_F(CharacterFileTest, SampleSurvivesALoadAndAStore) {
    const fs::path sample = fs::path(__FILE__).parent_path() / "../../examples/hero.voq";
    const std::string image = readFile(sample);
    ASSERT_EQ(image.size(), 400u);
    const CharacterRecord record = loadImage(image);
    EXPECT_EQ(record.CharacterName, ByteText("Aldric the Bold\0", 16));
    EXPECT_EQ(record.MaximumHitpoints, 52);
    EXPECT_EQ(record.Experience, 25600);
    file_.store(at("in.voq"), record);
    EXPECT_EQ(readFile(at("in.voq")), image);
}

TEST_F(CharacterFileTest, LoadOfAMissingFileCreatesItEmpty) {
    const mode_t previous = ::umask(022);
    const CharacterRecord record = load(at("new.voq"));
    ::umask(previous);

    CharacterRecord empty;
    empty.CharacterName = ByteText(1, '\0');
    EXPECT_EQ(record, empty);
    ASSERT_TRUE(fs::exists(at("new.voq")));
    EXPECT_EQ(fs::file_size(at("new.voq")), 0u);
    EXPECT_EQ(fs::status(at("new.voq")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(CharacterFileTest, LoadOfAShortFileReadsZeroBeyondItsEnd) {
    CharacterRecord expected = distinctRecord();
    expected.CharacterName = ByteText(1, '\0');
    for (int item = 21; item <= 29; ++item) {
        expected.*std::get<std::uint8_t CharacterRecord::*>(fieldRow(item).member) = 0;
    }
    EXPECT_EQ(loadImage(withDistinctRecord(filler(400)).substr(0, 200)), expected);
}

TEST_F(CharacterFileTest, LoadReadsTheNameUpToItsNul) {
    struct Case {
        std::string tail;  // the file from position 257 on
        std::string name;
    };
    const std::string run(44, 'x');
    const Case cases[] = {
        {std::string("Bob\0Smith", 9), std::string("Bob\0", 4)},
        {run, run + '\0'},
        {std::string("\0Bob", 4), std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadImage(filler(256) + c.tail).CharacterName, c.name);
    }
}

TEST_F(CharacterFileTest, LoadRefusesANameLongerThanAText) {
    EXPECT_EQ(loadImage(filler(256) + std::string(32766, 'n')).CharacterName.size(), 32767u);

    writeFile(at("long.voq"), filler(256) + std::string(32767, 'n'));
    CharacterRecord record;
    EXPECT_THROW(file_.loadAttributesAndName(at("long.voq"), record), RunTimeError);
}

TEST_F(CharacterFileTest, LoadDecodesWordsAndExperience) {
    struct Case {
        Bytes word;
        float hitpoints;
        Bytes experience;
        std::int32_t value;
    };
    const Case cases[] = {
        {{255, 255}, -1, {69, 20, 6}, 36329},
        {{0, 128}, -32768, {0, 100, 0}, 25600},
        {{255, 127}, 32767, {255, 255, 255}, 1388985},
        {{0, 1}, 256, {0, 0, 1}, 5190},
    };
    for (const Case& c : cases) {
        std::string image = filler(400);
        put(image, 149, c.word);
        put(image, ExperiencePosition, c.experience);
        const CharacterRecord record = loadImage(image);
        EXPECT_EQ(record.CurrentHitpoints, c.hitpoints) << c.value;
        EXPECT_EQ(record.Experience, c.value);
    }
}

TEST_F(CharacterFileTest, StoreIntoANewFileWritesOnlyTheFields) {
    file_.store(at("new.voq"), distinctRecord());
    EXPECT_FALSE(file_.isOpen());
    EXPECT_EQ(readFile(at("new.voq")), withDistinctRecord(std::string(379, '\0')));

    CharacterRecord longName = distinctRecord();
    longName.CharacterName = std::string(200, 'L') + '\0';
    file_.store(at("long.voq"), longName);
    EXPECT_EQ(fs::file_size(at("long.voq")), 256u + 201u);
}

TEST_F(CharacterFileTest, StoreKeepsEveryOtherByteAndTheLength) {
    writeFile(at("old.voq"), filler(500));
    file_.store(at("old.voq"), distinctRecord());
    EXPECT_EQ(readFile(at("old.voq")), withDistinctRecord(filler(500)));
}

// The store writes the name before items 21 to 29, so where a long name runs
// over them the items win.
// A file saved as another one is a copy: the record holds only the items.
TEST_F(CharacterFileTest, StoreWithAnOriginalCopiesItIntoAMissingOrEmptyFile) {
    std::string large = filler(70000);
    large.replace(1000, 66000, 66000, '\0');  // a chunk of zeros among the bytes
    struct Case {
        const char* name;
        std::string original;
        std::optional<std::string> target;  // none: missing
        std::string expected;
    };
    const Case cases[] = {
        {"missing", filler(500), std::nullopt, withDistinctRecord(filler(500))},
        {"empty", filler(500), "", withDistinctRecord(filler(500))},
        {"short", filler(200), std::nullopt, withDistinctRecord(filler(200))},
        {"large", large, std::nullopt, withDistinctRecord(large)},
        {"other", filler(500), filler(600).substr(100), withDistinctRecord(filler(600).substr(100))},
    };
    for (const Case& c : cases) {
        writeFile(at("in.voq"), c.original);
        fs::remove(at("out.voq"));
        if (c.target) writeFile(at("out.voq"), *c.target);
        file_.store(at("out.voq"), distinctRecord(), at("in.voq"));
        EXPECT_FALSE(file_.isOpen());
        EXPECT_TRUE(readFile(at("out.voq")) == c.expected) << c.name;
        EXPECT_EQ(readFile(at("in.voq")), c.original) << c.name;
    }
}

TEST_F(CharacterFileTest, CopyOfASparseFileStaysSparse) {
    constexpr std::uintmax_t Length = 4 << 20;
    writeFile(at("in.voq"), filler(400));
    fs::resize_file(at("in.voq"), Length);
    struct stat status {};
    ASSERT_EQ(::stat(at("in.voq").c_str(), &status), 0);
    if (static_cast<std::uintmax_t>(status.st_blocks) * 512 >= Length) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    file_.store(at("out.voq"), distinctRecord(), at("in.voq"));
    ASSERT_EQ(::stat(at("out.voq").c_str(), &status), 0);
    EXPECT_LT(static_cast<std::uintmax_t>(status.st_blocks) * 512, Length / 16);
    std::string expected = withDistinctRecord(filler(400));
    expected.resize(Length, '\0');
    EXPECT_TRUE(readFile(at("out.voq")) == expected);
}

TEST_F(CharacterFileTest, FailedCopyLeavesNoNewFileAndAnEmptyOneEmpty) {
    writeFile(at("in.voq"), filler(500));
    for (bool existing : {false, true}) {
        fs::remove(at("out.voq"));
        if (existing) writeFile(at("out.voq"), "");
        const int status = runInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{300, 300};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CharacterFile file;
            const std::string cause =
                causeOf([&] { file.store(at("out.voq"), distinctRecord(), at("in.voq")); });
            return cause == at("out.voq") + ": File too large" ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fs::exists(at("out.voq")), existing);
        if (existing) {
            EXPECT_EQ(fs::file_size(at("out.voq")), 0u);
        }
    }
    EXPECT_EQ(readFile(at("in.voq")), filler(500));

    // The current file gone since the load: nothing to copy, nothing made.
    fs::remove(at("out.voq"));
    EXPECT_EQ(causeOf([&] { file_.store(at("out.voq"), distinctRecord(), at("gone.voq")); }),
              at("gone.voq") + ": No such file or directory");
    EXPECT_FALSE(fs::exists(at("out.voq")));
    EXPECT_FALSE(fs::exists(at("gone.voq")));
}

TEST_F(CharacterFileTest, StoreWritesItemsTwentyOneOnOverALongName) {
    CharacterRecord record = distinctRecord();
    record.CharacterName = std::string(100, 'L') + '\0';
    file_.store(at("new.voq"), record);
    const std::string image = readFile(at("new.voq"));
    EXPECT_EQ(static_cast<std::uint8_t>(image[336]), 121);
    EXPECT_EQ(image[337], 'L');
    EXPECT_EQ(image[355], 'L');
    EXPECT_EQ(static_cast<std::uint8_t>(image[356]), 126);  // item 26 over the name's NUL
}

TEST_F(CharacterFileTest, StoreEncodesWordsAndExperienceCanonically) {
    struct Case {
        float hitpoints;
        Bytes word;
        std::int32_t experience;
        Bytes triple;
    };
    const Case cases[] = {
        {0, {0, 0}, 0, {0, 0, 0}},
        {256, {0, 1}, 25600, {232, 18, 4}},
        {32767, {255, 127}, 36329, {69, 20, 6}},
        {255, {255, 0}, 5189, {69, 20, 0}},
        {1, {1, 0}, 5190, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        CharacterRecord record = distinctRecord();
        record.CurrentHitpoints = c.hitpoints;
        record.Experience = c.experience;
        file_.store(at("out.voq"), record);
        std::string expected = withDistinctRecord(std::string(379, '\0'));
        put(expected, 149, c.word);
        put(expected, ExperiencePosition, c.triple);
        EXPECT_EQ(readFile(at("out.voq")), expected) << c.experience;
    }
}

TEST_F(CharacterFileTest, RefusedValueLeavesTheFileUnchanged) {
    using Change = std::function<void(CharacterRecord&)>;
    const Change changes[] = {
        [](CharacterRecord& r) { r.CurrentHitpoints = 32768; },
        [](CharacterRecord& r) { r.CurrentHitpoints = -1; },
        [](CharacterRecord& r) { r.MaximumSpeed = 65536; },
        [](CharacterRecord& r) { r.MaximumSpeed = NAN; },
        [](CharacterRecord& r) { r.Experience = 36330; },
        [](CharacterRecord& r) { r.Experience = -1; },
        [](CharacterRecord& r) { r.Experience = 1388985; },
        [](CharacterRecord& r) { r.Experience = INT32_MIN; },
    };
    writeFile(at("old.voq"), filler(500));
    for (const Change& change : changes) {
        CharacterRecord record = distinctRecord();
        change(record);
        EXPECT_THROW(file_.store(at("old.voq"), record), RunTimeError);
        EXPECT_FALSE(file_.isOpen());
        EXPECT_EQ(readFile(at("old.voq")), filler(500));
        EXPECT_THROW(file_.store(at("missing.voq"), record), RunTimeError);
        EXPECT_FALSE(fs::exists(at("missing.voq")));
    }
}

// The first value in the store's order that the file cannot hold is named,
// with the range its item can hold.
TEST_F(CharacterFileTest, RefusalNamesTheItemTheValueAndTheRange) {
    struct Case {
        std::function<void(CharacterRecord&)> change;
        int item;
        std::int32_t highest;
        std::string cause;
    };
    const Case cases[] = {
        {[](CharacterRecord& r) { r.CurrentLevel = 40000; }, 14, 32767,
         "item 14 (Current Level): 40000 does not fit in 0 to 32767"},
        {[](CharacterRecord& r) { r.MaximumSpeed = -1; }, 20, 32767,
         "item 20 (Maximum Speed): -1 does not fit in 0 to 32767"},
        {[](CharacterRecord& r) { r.Experience = 36330; }, 15, 36329,
         "item 15 (Current Experience): 36330 does not fit in 0 to 36329"},
        {[](CharacterRecord& r) { r.Experience = -1; }, 15, 36329,
         "item 15 (Current Experience): -1 does not fit in 0 to 36329"},
        {[](CharacterRecord& r) { r.CurrentHitpoints = 2147483648.0f; }, 10, 32767,
         "item 10 (Current Hitpoints): 2147483648 does not fit in 0 to 32767"},
        // Item 12 lies before item 11 in the file.
        {[](CharacterRecord& r) { r.CurrentMana = 32768; r.MaximumHitpoints = 32768; }, 12, 32767,
         "item 12 (Maximum Hitpoints): 32768 does not fit in 0 to 32767"},
    };
    for (const Case& c : cases) {
        CharacterRecord record = distinctRecord();
        c.change(record);
        try {
            file_.store(at("out.voq"), record);
            ADD_FAILURE() << c.cause << " was stored";
        } catch (const FieldRefusal& refusal) {
            EXPECT_EQ(refusal.what(), c.cause);
            EXPECT_EQ(refusal.item(), c.item);
            EXPECT_EQ(refusal.lowest(), 0);
            EXPECT_EQ(refusal.highest(), c.highest);
        }
    }
}

TEST_F(CharacterFileTest, ConversionsFollowTheirRules) {
    EXPECT_EQ(roundDown(-0.5), -1);
    EXPECT_EQ(roundDown(2.99), 2);
    EXPECT_EQ(toInteger16(2.5), 2);
    EXPECT_EQ(toInteger16(3.5), 4);
    EXPECT_EQ(toInteger16(-32768.4), -32768);
    EXPECT_EQ(toInteger16(32767.4), 32767);
    EXPECT_THROW(toInteger16(32767.5), RunTimeError);
    EXPECT_THROW(toInteger16(-32768.6), RunTimeError);
    EXPECT_EQ(toByte(255), 255);
    EXPECT_THROW(toByte(256), RunTimeError);
    EXPECT_THROW(toByte(-1), RunTimeError);
    EXPECT_EQ(product16(128, 256), -32768);
    EXPECT_EQ(product16(7, 5190), -29206);
    EXPECT_EQ(product16(6, 5190), 31140);
}

TEST_F(CharacterFileTest, WriteNameLeavesTheOldTailBehindTheNul) {
    std::string image = filler(400);
    putText(image, NamePosition, std::string("Aldric\0", 7));
    writeFile(at("hero.voq"), image);

    file_.open(at("hero.voq"));
    file_.writeName(std::string("Al\0", 3));
    file_.close();
    putText(image, NamePosition, std::string("Al\0", 3));
    EXPECT_EQ(readFile(at("hero.voq")), image);
}

TEST_F(CharacterFileTest, ReadAndWriteAtPositions) {
    writeFile(at("f.voq"), "abc");
    file_.open(at("f.voq"));
    EXPECT_EQ(file_.readByte(1), 'a');
    EXPECT_EQ(file_.readByte(3), 'c');
    EXPECT_EQ(file_.readByte(4), 0);
    EXPECT_EQ(file_.readByte(5000), 0);
    EXPECT_THROW(file_.readByte(0), RunTimeError);
    EXPECT_THROW(file_.readByte(-1), RunTimeError);
    file_.writeText(10, "");
    file_.writeByte(2, 'X');
    EXPECT_EQ(file_.readByte(2), 'X');  // a read after a write sees it
    file_.writeText(4, "de");
    EXPECT_EQ(file_.readByte(5), 'e');
    file_.writeByte(4097, 'Z');
    EXPECT_EQ(file_.readByte(4097), 'Z');
    EXPECT_THROW(file_.open(at("f.voq")), RunTimeError);
    file_.close();
    file_.close();
    EXPECT_EQ(readFile(at("f.voq")), "aXcde" + std::string(4091, '\0') + "Z");
}

TEST_F(CharacterFileTest, OpenFindsTheFileWithoutRegardToCase) {
    writeFile(at("hero.voq"), withDistinctRecord(filler(400)));
    const std::string upper = dir_.string() + "/HERO.VOQ";
    EXPECT_EQ(load(upper), distinctRecord());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CharacterFileTest, CreatedFileTakesTheRememberedSpelling) {
    fs::create_directory(dir_ / "saves");
    file_.rememberSpelling("  " + at("saves/Hero.voq"));
    file_.open(dir_.string() + "/SAVES/HERO.VOQ");
    file_.close();
    file_.open(dir_.string() + "/SAVES/OTHER.VOQ");
    file_.close();
    EXPECT_TRUE(fs::exists(at("saves/Hero.voq")));
    EXPECT_TRUE(fs::exists(at("saves/OTHER.VOQ")));
    EXPECT_FALSE(fs::exists(at("saves/HERO.VOQ")));
}

TEST_F(CharacterFileTest, OpenRefusesBadPathsAndMissingDirectories) {
    struct Case {
        std::string path;
        std::string cause;  // after the path and ": "
    };
    const Case cases[] = {
        {at("*.voq"), "a file name cannot hold \"*\""},
        {at("missing/hero.voq"), "No such file or directory"},
        {at("a|b.voq"), "a file name cannot hold \"|\""},
        {at(std::string(300, 'n')), "File name too long"},
        {at("a/"), "a part of the path is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(causeOf([&] { file_.open(c.path); }), c.path + ": " + c.cause);
        EXPECT_FALSE(file_.isOpen());
    }
    EXPECT_EQ(causeOf([&] { file_.open(""); }), "no file name given");
    // A control character would act on the terminal the cause is told on.
    EXPECT_EQ(causeOf([&] { file_.open("a\x7f\x1b[2J.voq"); }),
              "a\\x7f\\x1b[2J.voq: a file name cannot hold a control character");
}

TEST_F(CharacterFileTest, OpenRefusesWhatIsNoRegularFileWithoutBlocking) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0666), 0);
    fs::create_directory(dir_ / "folder");
    struct Case {
        std::string path;
        std::string cause;
    };
    const Case cases[] = {{at("pipe"), "not a regular file"},
                          {at("folder"), "Is a directory"},
                          {"/dev/null", "not a regular file"}};
    for (const Case& c : cases) {
        EXPECT_EQ(runInChild([&] {
                      CharacterFile file;
                      const std::string cause = causeOf([&] { file.open(c.path); });
                      if (file.isOpen()) return 1;
                      return cause == c.path + ": " + c.cause ? 0 : 2;
                  }),
                  0)
            << c.path;
    }
}

// A link planted where the file is expected must not make the editor create
// the file it points to; a link to a file that is there is followed.
TEST_F(CharacterFileTest, LinkToNothingIsRefusedAndItsTargetNotCreated) {
    fs::create_symlink("target.voq", dir_ / "hero.voq");
    for (bool store : {false, true}) {
        const std::string cause = causeOf([&] {
            if (store) file_.store(at("hero.voq"), distinctRecord());
            else load(at("hero.voq"));
        });
        EXPECT_EQ(cause, at("hero.voq") + ": a dangling symbolic link");
        EXPECT_FALSE(file_.isOpen());
        EXPECT_FALSE(fs::exists(at("target.voq")));
    }

    writeFile(at("target.voq"), filler(400));
    file_.store(at("hero.voq"), distinctRecord());
    EXPECT_TRUE(fs::is_symlink(at("hero.voq")));
    EXPECT_EQ(readFile(at("target.voq")), withDistinctRecord(filler(400)));
    EXPECT_EQ(load(at("HERO.VOQ")), distinctRecord());
}

TEST_F(CharacterFileTest, ForbiddenCreationRefusesAMissingFileOnly) {
    writeFile(at("hero.voq"), withDistinctRecord(filler(400)));
    file_.forbidCreation();
    EXPECT_EQ(load(at("hero.voq")), distinctRecord());
    const std::string missing = at("NEW.VOQ");
    EXPECT_EQ(causeOf([&] { load(missing); }), missing + ": No such file or directory");
    EXPECT_EQ(causeOf([&] { file_.store(missing, distinctRecord()); }),
              missing + ": No such file or directory");
    EXPECT_FALSE(file_.isOpen());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    fs::create_symlink("nowhere.voq", dir_ / "link.voq");
    EXPECT_EQ(causeOf([&] { load(at("link.voq")); }), at("link.voq") + ": a dangling symbolic link");
}

// Root may write anything, so the checks run as an ordinary user.
void becomeOrdinaryUser() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(102);
}

TEST_F(CharacterFileTest, FileThatMayOnlyBeReadLoadsButRefusesWrites) {
    const std::string image = withDistinctRecord(filler(400));
    writeFile(at("ro.voq"), image);
    fs::permissions(at("ro.voq"), fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    CharacterRecord renamed = distinctRecord();
    renamed.CharacterName = std::string("Zed\0", 4);

    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        CharacterRecord record;
        file.loadAttributesAndName(at("ro.voq"), record);
        file.loadRemainingFields(record);
        if (!(record == distinctRecord())) return 1;
        const std::string denied = at("ro.voq") + ": Permission denied";
        if (causeOf([&] { file.store(at("ro.voq"), renamed); }) != denied) return 2;
        file.close();
        file.open(at("ro.voq"));
        if (causeOf([&] { file.writeName(renamed.CharacterName); }) != denied) return 3;
        file.close();
        // nor may it create
        if (causeOf([&] { file.open(at("new.voq")); }) != at("new.voq") + ": Permission denied") {
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(at("ro.voq")), image);
    EXPECT_FALSE(fs::exists(at("new.voq")));
}

TEST_F(CharacterFileTest, FileThatMayOnlyBeWrittenStoresButRefusesTheLoad) {
    writeFile(at("wo.voq"), filler(400));
    fs::permissions(at("wo.voq"), fs::perms::owner_write);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(at("wo.voq").c_str(), 65534, 65534), 0);
    }
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        CharacterRecord record;
        if (causeOf([&] { file.loadAttributesAndName(at("wo.voq"), record); }) !=
            at("wo.voq") + ": Permission denied") {
            return 1;
        }
        file.close();
        file.store(at("wo.voq"), distinctRecord());
        return 0;
    });
    EXPECT_EQ(status, 0);
    fs::permissions(at("wo.voq"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readFile(at("wo.voq")), withDistinctRecord(filler(400)));
}

TEST_F(CharacterFileTest, WriteCutShortClosesTheFileAndRaises) {
    CharacterRecord record = distinctRecord();
    record.CharacterName = std::string(100, 'L') + '\0';
    const int status = runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{300, 300};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CharacterFile file;
        if (causeOf([&] { file.store(at("cut.voq"), record); }) !=
            at("cut.voq") + ": File too large") {
            return 1;
        }
        return file.isOpen() ? 2 : 0;
    });
    EXPECT_EQ(status, 0);
    // Items 2 to 9 come before the name, which the limit cuts after 44 bytes.
    const std::string expected = withDistinctRecord(std::string(379, '\0')).substr(0, 136) +
                                 std::string(120, '\0') + std::string(44, 'L');
    EXPECT_EQ(readFile(at("cut.voq")), expected);
}

}  // namespace
}  // namespace vureroz
