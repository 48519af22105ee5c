/*
 * Checks the typed readers and writers that turn settings text into numbers, directories and file
 * specifications and back. Each test writes a KAL32.INI into a scratch directory, opens it as the
 * current settings and calls the functions by section and key. Writers change the settings in
 * memory; only a flush or a close carries them to disk, where file() reads them.
 */
#include "core/settings_access.h"
#include "kal_test.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/settings_file.h"
#include "core/system.h"

namespace {

namespace fs = std::filesystem;

class SettingsAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string base = kaltest::makeScratchDir("kal-cfg");
        ASSERT_FALSE(base.empty());
        dir_ = base;
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        sys_initProgramDir();
    }
    // The close comes before the directory is removed because it writes pending changes. The
    // removable-media test is shared by the whole process, so it is reset for the tests that
    // follow.
    void TearDown() override {
        ini_closeSettings();
        ini_setRemovableTest(nullptr);
        fs::remove_all(dir_);
    }
    void open(const std::string& bytes) {
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << bytes;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    }
    std::string file() { return kaltest::readFile(dir_ + "/KAL32.INI"); }

    std::string dir_;
};

// NONE in capitals makes the number and directory readers answer as for a missing key, and the
// default is stored along with the error code. The string reader hands out the lower-case "none"
// as ordinary text, and a null default becomes an empty string.
TEST_F(SettingsAccessTest, NoneStandsForAMissingKey) {
    open("[S]\r\nA=NONE\r\nB=none\r\n");
    int32_t v = 5;
    EXPECT_EQ(ini_getInt("S", "A", &v, 9), INI_ERR_NO_VALUE);
    EXPECT_EQ(v, 9);
    double d = 0;
    EXPECT_EQ(ini_getDouble("S", "A", &d, 1.5), INI_ERR_NO_VALUE);
    EXPECT_EQ(d, 1.5);
    DirRecord dir{};
    DirRecord dflt{};
    std::strcpy(dflt.path, "/dflt");
    EXPECT_EQ(ini_getDirectory("S", "A", &dir, &dflt), INI_ERR_NO_VALUE);
    EXPECT_STREQ(dir.path, "/dflt");
    char text[16];
    ini_getString("S", "B", text, sizeof text, "x");
    EXPECT_STREQ(text, "none");
    ini_getString("S", "missing", text, sizeof text, nullptr);
    EXPECT_STREQ(text, "");
}

// Text after the number is ignored, and a number too large is held at INT32_MAX. "abc" counts as
// present, so the result is 0 and the variable keeps its 4; only the missing key X stores the
// default 8.
TEST_F(SettingsAccessTest, NumberReadersTakeTheLeadingNumber) {
    open("[S]\r\nA=12abc\r\nB=abc\r\nC=  -7\r\nD=2.5e1x\r\nE=99999999999\r\n");
    struct Case {
        const char* key;
        int rc;
        int32_t value;  // before: 4
    } cases[] = {
        {"A", 0, 12}, {"B", 0, 4}, {"C", 0, -7}, {"E", 0, INT32_MAX}, {"X", INI_ERR_NO_VALUE, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int32_t v = 4;
        EXPECT_EQ(ini_getInt("S", c.key, &v, 8), c.rc);
        EXPECT_EQ(v, c.value);
        int32_t l = 4;
        EXPECT_EQ(ini_getLong("S", c.key, &l, 8), c.rc);
        EXPECT_EQ(l, c.value);
    }
    double d = 1;
    EXPECT_EQ(ini_getDouble("S", "D", &d, 0), 0);
    EXPECT_EQ(d, 25.0);
    // Set again so that the unreadable "abc" leaves a 1, which differs from the default 0.
    d = 1;
    EXPECT_EQ(ini_getDouble("S", "B", &d, 0), 0);
    EXPECT_EQ(d, 1.0);
}

// German number format has a decimal comma, but the file must keep the point: 0.1 is written as
// 0.100000 and reads back as 0.1. The machine needs the de_DE.UTF-8 locale for this test.
TEST_F(SettingsAccessTest, NumbersIgnoreTheProcessLocale) {
    const char* oldLang = std::getenv("LANG");
    std::string savedLang = oldLang ? oldLang : "";
    setenv("LANG", "de_DE.UTF-8", 1);
    // Copied into a string because the next setlocale may overwrite the text it points to.
    std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the German locale is missing";
    open("");
    EXPECT_EQ(ini_putDouble("S", "D", 0.1), 0);
    EXPECT_EQ(ini_putDouble("S", "E", -2.5), 0);
    EXPECT_EQ(ini_putInt("S", "I", -5), 0);
    EXPECT_EQ(ini_putLong("S", "L", 123456789), 0);
    double d = 0;
    EXPECT_EQ(ini_getDouble("S", "D", &d, 0), 0);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(ini_flushSettings(), 0);
    std::setlocale(LC_ALL, oldLocale.c_str());
    if (oldLang)
        setenv("LANG", savedLang.c_str(), 1);
    else
        unsetenv("LANG");
    EXPECT_EQ(file(), "\r\n\r\n[S]\r\nD=0.100000\r\nE=-2.500000\r\nI=-5\r\nL=123456789\r\n");
}

TEST_F(SettingsAccessTest, DoublesWhoseTextDoesNotFitAreRefused) {
    // "%f" writes all digits before the point; a value holds 253 characters.
    struct Case {
        double value;
        bool stored;
    } cases[] = {
        {1e245, true},  // 246 digits and ".000000": 253 characters
        {9.9e245, true}, {-1e244, true},  {1e246, false},   {-1e245, false},
        {1e300, false},  {-1e300, false}, {DBL_MAX, false},
    };
    open("[S]\r\nD=2.500000\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Puts back a known value before each row, so that a refused write must leave 2.5 and not
        // the number of the row before.
        ASSERT_EQ(ini_putDouble("S", "D", 2.5), 0);
        EXPECT_EQ(ini_putDouble("S", "D", c.value), c.stored ? 0 : INI_ERR_NOT_STORABLE);
        double back = 0;
        EXPECT_EQ(ini_getDouble("S", "D", &back, 0), 0);
        EXPECT_EQ(back, c.stored ? c.value : 2.5);
    }
    // The last row was refused, so the file must hold 2.5 when it is read again from disk.
    ASSERT_EQ(ini_flushSettings(), 0);
    ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    double back = 0;
    EXPECT_EQ(ini_getDouble("S", "D", &back, 0), 0);
    EXPECT_EQ(back, 2.5);
}

// Compares the 7 characters of "/media/" with the slash, so "/mediathek" does not match.
bool onMediaMount(const char* path) {
    return std::strncmp(path, "/media/", 7) == 0;
}

// Writing a directory on removable media replaces it by the program directory, in the caller's
// record too. SAVE_ALL_PATH=1 turns this off only from the section that is written to: in [Other]
// it has no effect, in [S] the path is kept.
TEST_F(SettingsAccessTest, DirectoriesOnRemovableMediaBecomeTheProgramDirectory) {
    ini_setRemovableTest(onMediaMount);
    open("[Other]\r\nSAVE_ALL_PATH=1\r\n");
    DirRecord dir{};
    std::strcpy(dir.path, "/media/stick/work");
    EXPECT_EQ(ini_putDirectory("S", "D", &dir), 0);
    EXPECT_STREQ(dir.path, sys_programDir());
    char text[300];
    ini_getString("S", "D", text, sizeof text, nullptr);
    EXPECT_STREQ(text, sys_programDir());

    std::strcpy(dir.path, "/home/user/work");
    EXPECT_EQ(ini_putDirectory("S", "F", &dir), 0);
    EXPECT_STREQ(dir.path, "/home/user/work");

    ASSERT_EQ(ini_putInt("S", "SAVE_ALL_PATH", 1), 0);
    std::strcpy(dir.path, "/media/stick/work");
    EXPECT_EQ(ini_putDirectory("S", "D", &dir), 0);
    EXPECT_STREQ(dir.path, "/media/stick/work");
    DirRecord back{};
    EXPECT_EQ(ini_getDirectory("S", "D", &back, nullptr), 0);
    EXPECT_STREQ(back.path, "/media/stick/work");
}

TEST_F(SettingsAccessTest, FileSpecificationsAndDirectoriesAsText) {
    open("[S]\r\nWIN=C:\\KAL\\DOCS\\A.KAL\r\nEMPTY=\r\nWINDIR=D:\\KAL\\FONTS\r\nLONG=/" +
         std::string(299, 'd') + "\r\n");
    FileSpec spec{};
    EXPECT_EQ(ini_getFileSpec("S", "WIN", &spec, nullptr), 0);
    EXPECT_STREQ(spec.dir.path, "/KAL/DOCS");
    EXPECT_STREQ(spec.name, "A.KAL");
    FileSpec cleared{};
    // Makes the record dirty, so that the comparison shows that an empty value clears all its
    // bytes.
    std::strcpy(spec.name, "X");
    EXPECT_EQ(ini_getFileSpec("S", "EMPTY", &spec, nullptr), 0);
    EXPECT_EQ(std::memcmp(&spec, &cleared, sizeof spec), 0);
    FileSpec dflt{};
    std::strcpy(dflt.name, "DEFAULT");
    EXPECT_EQ(ini_getFileSpec("S", "MISSING", &spec, &dflt), INI_ERR_NO_VALUE);
    EXPECT_STREQ(spec.name, "DEFAULT");

    FileSpec out{};
    std::strcpy(out.dir.path, "/home/user/docs");
    std::strcpy(out.name, "Schild 1.KAL");
    EXPECT_EQ(ini_putFileSpec("S", "P", &out), 0);
    char text[300];
    ini_getString("S", "P", text, sizeof text, nullptr);
    EXPECT_STREQ(text, "/home/user/docs/Schild 1.KAL");
    EXPECT_EQ(ini_getFileSpec("S", "P", &spec, nullptr), 0);
    EXPECT_STREQ(spec.dir.path, "/home/user/docs");
    EXPECT_STREQ(spec.name, "Schild 1.KAL");

    DirRecord dir{};
    EXPECT_EQ(ini_getDirectory("S", "WINDIR", &dir, nullptr), 0);
    EXPECT_STREQ(dir.path, "/KAL/FONTS");
    // Typed readers see at most 253 characters of a value.
    EXPECT_EQ(ini_getDirectory("S", "LONG", &dir, nullptr), 0);
    EXPECT_EQ(std::strlen(dir.path), 253u);
}

// /dev/null is no directory, so no file can be opened below it. Writers still answer 0 but keep
// nothing, as the second read shows by giving its own default 5. Closing twice is allowed.
TEST_F(SettingsAccessTest, WithoutASettingsFileReadersGiveDefaultsAndWritersNothing) {
    setenv("KALVIO_CONFIG_DIR", "/dev/null/kalvio", 1);
    EXPECT_EQ(ini_openSettings("KAL32.INI"), INI_ERR_NOT_LOADED);
    int32_t v = 0;
    EXPECT_EQ(ini_getInt("S", "K", &v, 3), INI_ERR_NO_VALUE);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(ini_putInt("S", "K", 4), 0);
    EXPECT_EQ(ini_getInt("S", "K", &v, 5), INI_ERR_NO_VALUE);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ini_flushSettings(), 0);
    EXPECT_EQ(ini_closeSettings(), 0);
    EXPECT_EQ(ini_closeSettings(), 0);
}

// A put is seen on disk only after the flush, which writes the whole file anew with two empty
// lines before the section. An unquoted ';' is refused since it would start a comment. The empty
// value deletes K but leaves its section.
TEST_F(SettingsAccessTest, ChangesReachTheFileOnFlushAndClose) {
    open("[S]\r\nK=1\r\n");
    ASSERT_EQ(ini_putString("S", "K", "2"), 0);
    EXPECT_EQ(file(), "[S]\r\nK=1\r\n");
    EXPECT_EQ(ini_flushSettings(), 0);
    EXPECT_EQ(file(), "\r\n\r\n[S]\r\nK=2\r\n");
    EXPECT_LT(ini_putString("S", "K", "a;b"), 0);
    ASSERT_EQ(ini_putString("S", "K", ""), 0);
    EXPECT_EQ(ini_closeSettings(), 0);
    EXPECT_EQ(file(), "\r\n\r\n[S]\r\n");
}

}  // namespace
