/*
 * Checks the text form of the settings file and the IniFile that holds it in memory as sections
 * with lists of keys. Most tests spill bytes to a scratch file, load them, change or query the
 * result, and then compare the saved bytes or a second load. The rule behind many of them is that
 * whatever is saved must read back as it was in memory, so a change the text cannot hold is
 * refused. The last part covers saves that fail: the old file must then stay whole. Tests mostly
 * delete the IniFile directly, because ini_free would write it back.
 */
#include "core/settings_file.h"
#include "kal_test.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/debug_trace.h"

namespace {

namespace fs = std::filesystem;

// Replaces the whole file. The stream closes on return, so a load right after it sees all the
// bytes.
void spill(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Takes away the power to override file permissions while it lives, so that a write-protected (or
// read-protected) file stays so for a test running as root.
class NoPermissionOverride {
  public:
    // Saves the capabilities of the calling thread (pid 0) and lowers the two that bypass file
    // permissions. Only the effective set changes; the permitted set keeps them, which is what
    // lets the destructor raise them again. If reading or setting fails, active_ stays false and
    // nothing is restored.
    NoPermissionOverride() {
        hdr_.version = _LINUX_CAPABILITY_VERSION_3;
        hdr_.pid = 0;
        if (syscall(SYS_capget, &hdr_, saved_) != 0) return;
        // Version 3 of the call takes two 32-bit words for each set; both capabilities lie in the
        // first.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &hdr_, lowered) == 0;
    }
    ~NoPermissionOverride() {
        if (active_) syscall(SYS_capset, &hdr_, saved_);
    }
    // A copy would restore the capabilities when it dies, while the first object still counts on
    // their absence.
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

  private:
    __user_cap_header_struct hdr_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string base = kaltest::makeScratchDir("kal-ini");
        ASSERT_FALSE(base.empty());
        dir_ = base;
        path_ = dir_ + "/KAL32.INI";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Loads a file of the given bytes.
    IniFile* loadBytes(const std::string& bytes) {
        spill(path_, bytes);
        return ini_load(path_.c_str());
    }
    // Returns the first matching key's value, or "<missing>". The buffer cuts a value after 2047
    // characters, which is longer than a single line can hold.
    std::string get(IniFile* f, const char* section, const char* key) {
        char buf[2048];
        return ini_getValue(f, section, key, "<missing>", buf, sizeof buf) < 0 ? "<missing>" : buf;
    }
    // Frees without writing the file back.
    static void drop(IniFile* f) { delete f; }

    std::string dir_, path_;
};

// A value with line breaks is stored as one line with the key name and one line for each further
// part, with "_" after the name. Reading joins them with CR LF into a single key again.
TEST_F(IniFileTest, ThreeLineValueIsWrittenAsContinuationLinesAndReadBackAsOneKey) {
    IniFile* f = ini_load(path_.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->sections.empty());
    ASSERT_EQ(ini_setValue(f, "Sec", "K", "a\r\nb\r\nc"), 0);
    ASSERT_EQ(ini_save(f), 0);
    EXPECT_EQ(kaltest::readFile(path_), "\r\n\r\n[Sec]\r\nK=a\r\nK_=b\r\nK_=c\r\n");
    drop(f);

    f = ini_load(path_.c_str());
    ASSERT_EQ(f->sections.size(), 1u);
    ASSERT_EQ(f->sections.front().keys.size(), 1u);
    EXPECT_EQ(f->sections.front().keys.front().name, "K");
    EXPECT_EQ(f->sections.front().keys.front().value, "a\r\nb\r\nc");
    drop(f);
}

struct ReadCase {
    const char* what;
    const char* bytes;
    const char* section;
    const char* key;
    const char* expected;  // "<missing>" when the key must not exist
};

// One rule of reading in each row. A line whose name is a beginning of the previous key's name
// plus "_" continues that key, which then takes the shorter name: after KEY=a and K_=b the key is
// K and KEY is gone. The last string is split because "\xdf" directly followed by "e" would be
// read as one longer hex escape.
const ReadCase kReadCases[] = {
    {"comment cuts the value", "[S]\r\nK=a;b\r\n", "S", "K", "a"},
    {"quoted ';' stays, quotes too", "[S]\r\nK=\"a;b\"\r\n", "S", "K", "\"a;b\""},
    {"blanks before ';' stay", "[S]\r\nK=a ;b\r\n", "S", "K", "a "},
    {"leading blanks removed", "[S]\r\n   K=x\r\n", "S", "K", "x"},
    {"tabs are kept", "[S]\r\n\tK=x\r\n", "S", "\tK", "x"},
    {"blank before '=' belongs to the name", "[S]\r\nK = v\r\n", "S", "K ", " v"},
    {"further '=' belong to the value", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
    {"line without '=' is a key with no value", "[S]\r\nK\r\n", "S", "K", ""},
    {"indented section line", "  [S]\r\nK=1\r\n", "S", "K", "1"},
    {"text after ']' ignored", "[S] more\r\nK=1\r\n", "S", "K", "1"},
    {"section line without ']'", "[S\r\nK=1\r\n", "S", "K", "1"},
    {"blank and comment lines skipped", "[S]\r\n   \r\n  ; note\r\nK=1", "S", "K", "1"},
    {"keys before the first section ignored", "K=0\r\n[S]\r\n", "S", "K", "<missing>"},
    {"lone CR and LF end lines", "[S]\rA=1\nK=2\r", "S", "K", "2"},
    {"names are case-sensitive", "[S]\r\nk=1\r\n", "S", "K", "<missing>"},
    {"sections are case-sensitive", "[s]\r\nK=1\r\n[S]\r\nK=2\r\n", "S", "K", "2"},
    {"first of two sections", "[S]\r\nA=1\r\n[S]\r\nK=2\r\n", "S", "K", "<missing>"},
    {"first of two keys", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "1"},
    {"continuation by a beginning of the name", "[S]\r\nKEY=a\r\nK_=b\r\n", "S", "K", "a\r\nb"},
    {"continued key takes the shorter name", "[S]\r\nKEY=a\r\nK_=b\r\n", "S", "KEY", "<missing>"},
    {"other '_' names are plain keys", "[S]\r\nA=1\r\nB_=2\r\n", "S", "B_", "2"},
    {"no continuation across sections", "[S]\r\nK=1\r\n[T]\r\nK_=2\r\n", "T", "K_", "2"},
    {"a bare '_' continues nothing", "[S]\r\nA=1\r\n_=2\r\n", "S", "A", "1"},
    {"last line without line end", "[S]\r\nK=end", "S", "K", "end"},
    {"eight-bit text kept",
     "[S]\r\nK=Gr\xf6\xdf"
     "e\r\n",
     "S", "K",
     "Gr\xf6\xdf"
     "e"},
};

TEST_F(IniFileTest, ReadForm) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        IniFile* f = loadBytes(c.bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(get(f, c.section, c.key), c.expected);
        drop(f);
    }
}

// A line is cut at INI_LINE_CHARS characters, 1023 as 1500 less the rest of 477 shows. "K=" takes
// two of them, so 1021 x remain as the value, and the rest is read as the next line.
TEST_F(IniFileTest, LongLineIsReadAsLimitAndRest) {
    std::string line = "K=" + std::string(1498, 'x');
    ASSERT_EQ(line.size(), 1500u);
    IniFile* f = loadBytes("[S]\r\n" + line + "\r\n");
    EXPECT_EQ(get(f, "S", "K"), std::string(INI_LINE_CHARS - 2, 'x'));
    // The rest of the line is a key line of its own: 477 x without '='.
    std::string rest(1500 - INI_LINE_CHARS, 'x');
    EXPECT_EQ(get(f, "S", rest.c_str()), "");
    EXPECT_EQ(f->sections.front().keys.size(), 2u);
    drop(f);
}

// The result is the number of characters stored, not the full length: 20 characters into a buffer
// of 8 give 7 and the closing zero. For a missing key, section or file the default is copied and
// the answer is negative.
TEST_F(IniFileTest, GetValueIsBoundedAndAnswersMissingKeys) {
    IniFile* f = loadBytes("[S]\r\nK=abcdefghijklmnopqrst\r\n");
    char buf[8];
    EXPECT_EQ(ini_getValue(f, "S", "K", "dflt", buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "abcdefg");
    char big[32];
    EXPECT_EQ(ini_getValue(f, "S", "X", "dflt", big, sizeof big), INI_ERR_KEY_MISSING);
    EXPECT_STREQ(big, "dflt");
    EXPECT_EQ(ini_getValue(f, "T", "K", nullptr, big, sizeof big), INI_ERR_KEY_MISSING);
    EXPECT_STREQ(big, "");
    EXPECT_EQ(ini_getValue(nullptr, "S", "K", "d", big, sizeof big), INI_ERR_KEY_MISSING);
    EXPECT_STREQ(big, "d");
    drop(f);
}

// Setting a key removes its first occurrence and appends the new one to the section; an unknown
// section is added at the end of the file. An empty or null value deletes, and deleting a key that
// does not exist is no error.
TEST_F(IniFileTest, SettingMovesDeletesAndAppends) {
    IniFile* f = loadBytes("[A]\r\nX=1\r\nY=2\r\nX=3\r\n[B]\r\nZ=4\r\n");
    // X is set again: the first X goes, the new one is appended, the older duplicate now answers.
    ASSERT_EQ(ini_setValue(f, "A", "X", "5"), 0);
    EXPECT_EQ(get(f, "A", "X"), "3");
    ASSERT_EQ(ini_setValue(f, "B", "Z", ""), 0);  // deletes; the section stays
    ASSERT_EQ(ini_setValue(f, "C", "N", "6"), 0);
    ASSERT_EQ(ini_setValue(f, "A", "Q", nullptr), 0);  // nothing to delete
    ASSERT_EQ(ini_save(f), 0);
    EXPECT_EQ(kaltest::readFile(path_),
              "\r\n\r\n[A]\r\nY=2\r\nX=3\r\nX=5\r\n"
              "\r\n\r\n[B]\r\n"
              "\r\n\r\n[C]\r\nN=6\r\n");
    drop(f);

    EXPECT_EQ(ini_setValue(nullptr, "A", "K", "v"), INI_ERR_NO_FILE);
    f = ini_load(path_.c_str());
    EXPECT_EQ(ini_setValue(f, "", "K", "v"), INI_ERR_NO_SECTION);
    EXPECT_EQ(ini_setValue(f, "A", nullptr, "v"), INI_ERR_NO_KEY);
    drop(f);
}

// Each break becomes a line of its own, even when nothing follows it: "a\r\n" is written with an
// empty END_ line, and the doubled break in GAP gives an empty middle line. A lone CR counts as a
// break but comes back as CR LF.
TEST_F(IniFileTest, LineBreaksInsideValues) {
    IniFile* f = ini_load(path_.c_str());
    ASSERT_EQ(ini_setValue(f, "S", "CR", "a\rb"), 0);
    ASSERT_EQ(ini_setValue(f, "S", "END", "a\r\n"), 0);
    ASSERT_EQ(ini_setValue(f, "S", "GAP", "a\r\n\r\nb"), 0);
    ASSERT_EQ(ini_save(f), 0);
    EXPECT_EQ(kaltest::readFile(path_),
              "\r\n\r\n[S]\r\nCR=a\r\nCR_=b\r\nEND=a\r\nEND_=\r\nGAP=a\r\nGAP_=\r\nGAP_=b\r\n");
    drop(f);
    f = ini_load(path_.c_str());
    EXPECT_EQ(get(f, "S", "CR"), "a\r\nb");
    EXPECT_EQ(get(f, "S", "END"), "a\r\n");
    EXPECT_EQ(get(f, "S", "GAP"), "a\r\n\r\nb");
    drop(f);
}

TEST_F(IniFileTest, ValuesTheTextFormCannotHoldAreRefusedWithATrace) {
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        std::string value;
    };
    // Each row would be read back as something else. The limit covers the whole line: "K=" and
    // 1022 characters make 1024, one over 1023. A key starting with a blank would lose it, and one
    // starting with "[" would open a section.
    const Case refused[] = {
        {"';' outside quotes", "S", "K", "a;b"},
        {"';' after the closing quote", "S", "K", "\"a\";b"},
        {"lone LF", "S", "K", "a\nb"},
        {"line over the limit", "S", "K", std::string(INI_LINE_CHARS - 1, 'v')},
        {"continuation line over the limit", "S", "K", "a\r\n" + std::string(INI_LINE_CHARS, 'v')},
        {"'=' in the key", "S", "K=", "v"},
        {"key read as a section", "S", "[K", "v"},
        {"key losing its blanks", "S", " K", "v"},
        {"']' in the section", "S]", "K", "v"},
        {"line break in the section", "S\r\n", "K", "v"},
    };
    // The refusal is also reported as a trace, and the capture of stderr below can find it only
    // while tracing is on.
    dbg_switches().traceOn = 1;
    IniFile* f = loadBytes("[S]\r\nK=old\r\n");
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ini_setValue(f, c.section, c.key, c.value.c_str()), INI_ERR_NOT_STORABLE);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ini_setValue"), std::string::npos);
        EXPECT_EQ(get(f, "S", "K"), "old");
    }
    dbg_resetSwitches();

    // What the text form can hold reads back exactly.
    std::string longest = std::string(INI_LINE_CHARS - 2, 'w');
    ASSERT_EQ(ini_setValue(f, "S", "K", "\"a;b\" c"), 0);
    ASSERT_EQ(ini_setValue(f, "S", "L", longest.c_str()), 0);
    std::string name31(31, 'N');
    ASSERT_EQ(ini_setValue(f, "Section name of exactly 31 chr.", name31.c_str(), "v"), 0);
    ASSERT_EQ(ini_save(f), 0);
    drop(f);
    f = ini_load(path_.c_str());
    EXPECT_EQ(get(f, "S", "K"), "\"a;b\" c");
    EXPECT_EQ(get(f, "S", "L"), longest);
    EXPECT_EQ(get(f, "Section name of exactly 31 chr.", name31.c_str()), "v");
    // A name one character shorter must not match, so names are compared to their full length.
    EXPECT_EQ(get(f, "Section name of exactly 31 chr.", std::string(30, 'N').c_str()), "<missing>");
    drop(f);
}

// Sections with their keys, as names and values in file order.
using Snapshot =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Copies names and values, so the result outlives the IniFile. Comparing two snapshots also
// compares order and duplicate keys.
Snapshot snapshot(const IniFile* f) {
    Snapshot out;
    for (const IniSection& s : f->sections) {
        out.push_back({s.name, {}});
        for (const IniKey& k : s.keys)
            out.back().second.push_back({k.name, k.value});
    }
    return out;
}

// Read, set, save, read: the second read gives what was in memory, and a set that is refused
// leaves memory as it was. The result of the set, when `want` is not null.
void expectRoundTrip(const std::string& path, const std::string& bytes, const std::string& section,
                     const std::string& key, const std::string& value, const int* want) {
    spill(path, bytes);
    IniFile* f = ini_load(path.c_str());
    ASSERT_NE(f, nullptr);
    // Taken before the set, to prove that a refused one changes nothing.
    Snapshot before = snapshot(f);
    int rc = ini_setValue(f, section.c_str(), key.c_str(), value.c_str());
    if (want) {
        EXPECT_EQ(rc, *want);
    }
    EXPECT_TRUE(rc == 0 || rc == INI_ERR_NOT_STORABLE) << rc;
    Snapshot memory = snapshot(f);
    if (rc != 0) {
        EXPECT_EQ(memory, before);
    }
    // Saved after a refusal as well: a file that was only read must also survive being written and
    // read again.
    ASSERT_EQ(ini_save(f), 0);
    delete f;
    f = ini_load(path.c_str());
    EXPECT_EQ(snapshot(f), memory);
    delete f;
}

TEST_F(IniFileTest, WhatIsSavedReadsBackAsItWasInMemory) {
    // Fills a line completely without '='. Writing it as a key with "=" would need a character
    // more than a line holds, so such a line needs care when it is saved.
    const std::string line1023(INI_LINE_CHARS, 'k');
    // With the "[" in front it fills the line exactly, leaving no room for the closing bracket.
    const std::string section1022(INI_LINE_CHARS - 1, 's');
    struct Case {
        const char* what;
        std::string bytes;
        const char* section;
        const char* key;
        const char* value;
        int rc;
    } cases[] = {
        {"'A_' set after 'A'", "[S]\r\nA=1\r\n", "S", "A_", "2", INI_ERR_NOT_STORABLE},
        {"'A_' set after 'AB'", "[S]\r\nAB=1\r\n", "S", "A_", "2", INI_ERR_NOT_STORABLE},
        {"'A_' after another key", "[S]\r\nA=1\r\nC=3\r\n", "S", "A_", "2", 0},
        {"moving C puts 'B_' under 'B'", "[S]\r\nB=0\r\nC=1\r\nB_=2\r\n", "S", "C", "3",
         INI_ERR_NOT_STORABLE},
        {"deleting C puts 'B_' under 'B'", "[S]\r\nB=0\r\nC=1\r\nB_=2\r\n", "S", "C", "",
         INI_ERR_NOT_STORABLE},
        {"full key line without '='", "[S]\r\n" + line1023 + "\r\n", "S", "K", "v", 0},
        {"full continuation line without '='",
         "[S]\r\n" + line1023.substr(1) + "=\r\n" + line1023.substr(1) + "_\r\n", "T", "K", "v", 0},
        {"full section line without ']'", "[" + section1022 + "\r\nK=1\r\n", "T", "K", "v", 0},
        {"continuation would lose the quote before ';'", "[\nK\"=;\nK_", "T", "K", "v", 0},
        {"continuation would end in '_'", "[S]\r\nA=1\r\nA_B=2\r\nA__=3\r\n", "T", "K", "v", 0},
        {"quoted ';' in the value", "[S]\r\nK=1\r\n", "S", "Q", "\"a;b\"", 0},
    };
    // The refused rows all turn on neighbours. "A_" right after "A" or "AB" would be read as its
    // continuation, but after "C" it is a key of its own. Moving or deleting C in B, C, B_ would
    // bring B_ directly under B, so a change to one key can be refused because of two others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRoundTrip(path_, c.bytes, c.section, c.key, c.value, &c.rc);
    }
}

TEST_F(IniFileTest, RandomFilesAndChangesReadBackAsTheyWereInMemory) {
    // Pieces that meet at the edges of the text form: names that continue each other, quotes
    // around comments, brackets, '=', line breaks and lines near the limit.
    const std::string nearlyFull(INI_LINE_CHARS - 2, 'k');
    // "_" stands twice and is drawn twice as often, since it makes the continuation lines.
    const char* pieces[] = {"A", "B", "_", "_",    "\"", ";", "=",
                            "[", "]", " ", "\r\n", "\n", "x", nearlyFull.c_str()};
    const char* names[] = {"A", "A_", "AB", "B", "B_", "A\"", "A__", "_"};
    // The fixed seed gives the same files in every run, so a round number from a failure can be
    // found again.
    std::mt19937 random(20240611);
    auto text = [&](size_t maxPieces) {
        std::string s;
        for (size_t n = random() % (maxPieces + 1); n > 0; --n)
            s += pieces[random() % std::size(pieces)];
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        std::string bytes = "[S]\r\n" + text(24);
        // Half the keys come from the list of names that continue each other, the other half are
        // random pieces.
        std::string key = random() % 2 ? names[random() % std::size(names)] : text(3);
        // The round trip accepts only the results 0 and INI_ERR_NOT_STORABLE, so an empty key is
        // replaced.
        if (key.empty()) key = "K";
        // One value in four is empty on purpose, which makes the set a deletion.
        std::string value = random() % 4 ? text(4) : "";
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectRoundTrip(path_, bytes, "S", key, value, nullptr);
        // A failed ASSERT inside expectRoundTrip returns only from that function, so the loop has
        // to look for it and stop.
        if (HasFailure()) break;
    }
}

// A missing file loads as an IniFile without sections, not as null. ini_free saves before it
// frees, which here creates a file of no bytes.
TEST_F(IniFileTest, MissingFileIsEmptyAndSavingCreatesIt) {
    IniFile* f = ini_load(path_.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get(f, "S", "K"), "<missing>");
    EXPECT_EQ(ini_free(f), 0);  // writes the file
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_EQ(kaltest::readFile(path_), "");
    EXPECT_EQ(ini_free(nullptr), INI_ERR_NO_FILE);
}

// Renaming a file over another needs permission on the directory and not on the target, so the
// protection of the file itself has to be respected separately. The change stays in memory, the
// save reports failure, and no temporary file may be left behind.
TEST_F(IniFileTest, WriteProtectedFileIsReadButNotReplaced) {
    const std::string bytes = "\r\n\r\n[S]\r\nK=kept\r\n";
    spill(path_, bytes);
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    NoPermissionOverride guard;
    IniFile* f = ini_load(path_.c_str());
    EXPECT_EQ(get(f, "S", "K"), "kept");
    ASSERT_EQ(ini_setValue(f, "S", "K", "changed"), 0);
    EXPECT_EQ(ini_save(f), INI_ERR_NOT_WRITTEN);
    EXPECT_EQ(kaltest::readFile(path_), bytes);
    EXPECT_FALSE(fs::exists(ini_tempPath(path_)));
    drop(f);
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNotWrittenOver) {
    // The settings it holds were never read: a save would put the defaults in their place.
    const std::string bytes = "\r\n\r\n[S]\r\nK=kept\r\n";
    spill(path_, bytes);
    // Write-only: the file could be overwritten but not read, which is just the case where a save
    // would destroy settings nobody has seen.
    ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
    NoPermissionOverride guard;
    IniFile* f = ini_load(path_.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get(f, "S", "K"), "<missing>");
    ASSERT_EQ(ini_setValue(f, "S", "L", "new"), 0);
    EXPECT_EQ(ini_save(f), INI_ERR_NOT_WRITTEN);
    // Frees the object and answers 0 even though its save is refused.
    EXPECT_EQ(ini_free(f), 0);
    // The guard is still alive, so the test itself needs read permission to look at the bytes.
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(kaltest::readFile(path_), bytes);
}

// The new text goes to a temporary file first, so a disk that fills up must cost only that file
// and not the old settings.
TEST_F(IniFileTest, FullDiskLeavesTheOldFileWhole) {
    const std::string bytes = "\r\n\r\n[S]\r\nK=old\r\n";
    spill(path_, bytes);
    IniFile* f = ini_load(path_.c_str());
    ASSERT_EQ(ini_setValue(f, "S", "K", std::string(500, 'n').c_str()), 0);
    // The temporary file leads to a device that is always full.
    std::string temp = ini_tempPath(path_);
    ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0);
    EXPECT_EQ(ini_save(f), INI_ERR_NOT_WRITTEN);
    EXPECT_EQ(kaltest::readFile(path_), bytes);
    // symlink_status looks at the link itself; a plain exists would follow it to /dev/full and
    // always find something.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // With room again the same file saves, keeping the file's permissions.
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    // The failed save has kept the change in memory, so a second save of the same object writes
    // it.
    EXPECT_EQ(ini_save(f), 0);
    EXPECT_EQ(kaltest::readFile(path_), "\r\n\r\n[S]\r\nK=" + std::string(500, 'n') + "\r\n");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    drop(f);
}

// The section and the key are reported separately: with a known section and an unknown key, s is
// set and k becomes null, not left at the key found before. An unknown section clears s. The
// caller may pass null for the key if it does not want it.
TEST_F(IniFileTest, FindKeyReportsSectionAndKey) {
    IniFile* f = loadBytes("[S]\r\nK=1\r\n");
    IniSection* s = nullptr;
    IniKey* k = nullptr;
    EXPECT_NE(ini_findKey(f, "S", "K", &s, &k), nullptr);
    EXPECT_EQ(s->name, "S");
    EXPECT_EQ(k->value, "1");
    EXPECT_EQ(ini_findKey(f, "S", "X", &s, &k), nullptr);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(ini_findKey(f, "T", "K", &s, nullptr), nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ini_compareName("Abc", "Abc"), 0);
    EXPECT_NE(ini_compareName("Abc", "abc"), 0);
    drop(f);
}

}  // namespace
