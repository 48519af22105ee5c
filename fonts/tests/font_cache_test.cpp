// The font cache: copies made when fonts open for drawing, their names, the list file, trimming
// and where the cache may live.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "fonts/font_cache.h"
#include "fonts/font_manager.h"
#include "platform/bytes.h"

namespace {

namespace fs = std::filesystem;
using fonttest::FakeDriver;
using Names = std::vector<std::string>;

// The clock lambdas capture nothing and read these globals instead. Values carry over from one
// test to the next, so a test sets those that its expectations depend on.
uint32_t gTick = 0;
int32_t gNow = 0;

// Runs the cache with a fake driver that records what it opens and copies, and with clocks the
// tests control, so that copy names and ages can be predicted.
class FontCache : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        fnt_.filter = "*.FNT,0x000F";
        fnt_.openAnswer = 1;
        fnt_.openHandle = 0x4711;
        // Chosen against the 1 MB limit used below: two copies, 819200 bytes, fit and three,
        // 1228800, do not.
        fnt_.copySize = 409600;
        add(fnt_);
        werkstatt_ = makeDir("werkstatt", {"ARIAL.FNT", "BLOCK.FNT", "ZETA.FNT", "EXTRA.FNT"});
        kunde_ = makeDir("kunde", {"KUNDE.FNT"});
    }
    // Starts with "Werkstatt" marked for copying and "Kunde" not.
    void startCache(const std::string& ini = "") {
        // Not part of SetUp, because tests add settings of their own and some lay out files before
        // the start. The number before the directory name is the copy mark.
        start("FONTPATH_CNT=2\r\nFONTPATH_1=2,Werkstatt," + werkstatt_ + "\r\nFONTPATH_2=0,Kunde," +
              kunde_ + "\r\n" + ini);
        // The clocks are fields of the font manager, so they are set after the start, and again
        // after a restart within a test.
        useTestClocks();
    }
    void useTestClocks() {
        font_manager()->tickCount = [] { return gTick; };
        // Each reading is 100 later than the last, so two copies never get the same age.
        font_manager()->now = [] { return gNow += 100; };
    }
    std::string cacheDir() { return font_manager()->cacheDir; }
    std::string data() { return dir_ + "/data"; }
    // Opens the font for drawing (flags 1) and closes it again; the path the driver opened.
    std::string draw(const char* font, const char* dirName = "Werkstatt", int32_t flags = 1) {
        // The font name is passed on as a local buffer, not as the caller's literal; names over 63
        // characters would be cut.
        char name[64];
        std::snprintf(name, sizeof name, "%s", font);
        // Cleared first, so that the last path belongs to this call, and an empty result means
        // that the driver opened nothing.
        fnt_.openPaths.clear();
        font_close(font_open(FONT_LIST_FONTS, name, dirName, flags));
        return fnt_.openPaths.empty() ? "" : fnt_.openPaths.back();
    }
    Names cachedNames() {
        // Keeps the order of the list, which the trimming tests rely on to see which copy went
        // first.
        Names names;
        for (const FontCacheEntry& e : font_manager()->cacheList)
            names.push_back(std::string(e.dirName) + "/" + e.name);
        return names;
    }
    // The names in the cache directory.
    std::set<std::string> files() {
        // A set, since a directory is read in no fixed order.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(cacheDir()))
            names.insert(e.path().filename().string());
        return names;
    }
    // The file gets content by default, unlike the empty files that hold a name.
    void put(const std::string& name, const std::string& content = "x") {
        std::ofstream(cacheDir() + "/" + name, std::ios::binary) << content;
    }

    FakeDriver fnt_;
    std::string werkstatt_, kunde_;
};

TEST_F(FontCache, BaseNamesAreTheTickCountInEightDigitsHeldByAnEmptyFile) {
    startCache();
    EXPECT_EQ(cacheDir(), data() + "/FNTCACHE");
    gTick = 123;
    std::string path;
    ASSERT_EQ(font_makeCacheFileName(&path), 0);
    EXPECT_EQ(path, cacheDir() + "/00000123");
    EXPECT_EQ(fs::file_size(path), 0u);
    // The clock stands still: the count moves on past names that are held or in use.
    put("00000125.FNT");
    // 123 is held by the empty file of the first call, so 124 is next. The call after that passes
    // 124, now held too, and 125, which is in use with an extension, and ends at 126.
    ASSERT_EQ(font_makeCacheFileName(&path), 0);
    EXPECT_EQ(path, cacheDir() + "/00000124");
    ASSERT_EQ(font_makeCacheFileName(&path), 0);
    EXPECT_EQ(path, cacheDir() + "/00000126");
    // Only the last eight digits of a longer count are kept: 1234567890 becomes 34567890.
    gTick = 1234567890;
    ASSERT_EQ(font_makeCacheFileName(&path), 0);
    EXPECT_EQ(path, cacheDir() + "/34567890");
    EXPECT_EQ(font_makeCacheFileName(nullptr), FONT_E_ARGUMENT);
}

TEST_F(FontCache, DrawingCopiesAMarkedDirectorysFontOnceAndUsesTheCopy) {
    startCache();
    gTick = 500;
    // The extension is taken off the given name, and the driver gets the path of the copy without
    // one.
    EXPECT_EQ(draw("ARIAL.FNT"), cacheDir() + "/00000500");
    EXPECT_EQ(fnt_.copies, Names{werkstatt_ + "/ARIAL"});
    EXPECT_EQ(files(), (std::set<std::string>{"00000500.FNT"}));  // the claim is gone
    ASSERT_EQ(font_manager()->cacheList.size(), 1u);
    const FontCacheEntry& e = font_manager()->cacheList[0];
    EXPECT_STREQ(e.dirName, "Werkstatt");
    EXPECT_STREQ(e.name, "ARIAL");
    EXPECT_STREQ(e.baseName, "00000500");
    EXPECT_EQ(e.size, 409600);

    // Once copied, the copy is opened and resolved; no second copy is made. Without a directory
    // name the key is the list's first directory.
    EXPECT_EQ(draw("ARIAL", ""), cacheDir() + "/00000500");
    std::string path;
    // Resolving the path has to agree with opening: both lead to the copy, not to the font in its
    // directory.
    EXPECT_EQ(font_resolvePath(FONT_LIST_FONTS, "ARIAL", "Werkstatt", &path), 0);
    EXPECT_EQ(path, cacheDir() + "/00000500");
    EXPECT_EQ(fnt_.copies.size(), 1u);

    // Previews (flags 0) and directories without the mark are not copied.
    EXPECT_EQ(draw("BLOCK", "Werkstatt", 0), werkstatt_ + "/BLOCK");
    EXPECT_EQ(draw("KUNDE", "Kunde"), kunde_ + "/KUNDE");
    EXPECT_EQ(fnt_.copies.size(), 1u);

    // Deleting the font drops its copy.
    EXPECT_EQ(font_deleteFile(FONT_LIST_FONTS, "ARIAL", "Werkstatt", 0), 0);
    EXPECT_TRUE(font_manager()->cacheList.empty());
    EXPECT_TRUE(files().empty());
}

TEST_F(FontCache, AFullCacheDropsItsOldestCopyAtTheNextTrimThatRuns) {
    startCache("FONTCACHE_LIMIT=1\r\n");
    gTick = 1000;
    for (const char* font : {"ARIAL", "BLOCK", "ZETA"})
        draw(font);
    // 1.2 MB under a 1 MB limit, but the trims after the copies only count down.
    EXPECT_EQ(cachedNames(), (Names{"Werkstatt/ARIAL", "Werkstatt/BLOCK", "Werkstatt/ZETA"}));
    // The three copies each counted down once, so these six make nine calls, and none of them has
    // deleted anything yet.
    for (int i = 0; i < 6; ++i)
        font_trimCache(0);
    EXPECT_EQ(cachedNames().size(), 3u);
    font_trimCache(0);  // the tenth
    // ARIAL is the oldest, and dropping it brings the total from 1228800 to 819200 bytes, under
    // the limit, so trimming stops there.
    EXPECT_EQ(cachedNames(), (Names{"Werkstatt/BLOCK", "Werkstatt/ZETA"}));
    EXPECT_EQ(files(), (std::set<std::string>{"00001001.FNT", "00001002.FNT"}));

    draw("EXTRA");
    EXPECT_EQ(cachedNames().size(), 3u);
    // A forced trim does not wait for the count; BLOCK is now the oldest of three and goes.
    font_trimCache(1);
    EXPECT_EQ(cachedNames(), (Names{"Werkstatt/ZETA", "Werkstatt/EXTRA"}));
    // ARIAL has lost its copy, so the original is opened, and flags 0 keeps this check from making
    // a new one.
    EXPECT_EQ(draw("ARIAL", "Werkstatt", 0), werkstatt_ + "/ARIAL");
}

TEST_F(FontCache, TheListIsWrittenAtExitAndReadAtTheNextStart) {
    startCache();
    gTick = 123;
    // The clock adds 100 before it answers, so the copy is dated exactly 1000000000, as in the
    // stored list it is compared with.
    gNow = 1000000000 - 100;
    draw("ARIAL");
    put("notes.txt");
    font_cleanupModule();
    std::string written = kaltest::readFile(data() + "/FNTCACHE/FNTCACHE.ZFC");
    EXPECT_EQ(written, kaltest::readFile(KAL_TEST_DATA_DIR "/cache_one_entry.zfc"));

    // A restart on the same directories; the entry must come from the list file, as nothing has
    // been drawn since.
    ASSERT_EQ(font_initModule(), 0);
    useTestClocks();
    EXPECT_EQ(cachedNames(), Names{"Werkstatt/ARIAL"});
    EXPECT_EQ(font_manager()->cacheList[0].created, 1000000000);
    EXPECT_EQ(font_manager()->cacheList[0].size, 409600);
    // The start's trim deletes the list file; it is written again at exit.
    EXPECT_EQ(files(), (std::set<std::string>{"00000123.FNT", "notes.txt"}));
    // The copy read from the list is used without another being made, so the list written at the
    // second exit is the same byte for byte.
    EXPECT_EQ(draw("ARIAL"), cacheDir() + "/00000123");
    font_cleanupModule();
    EXPECT_EQ(kaltest::readFile(data() + "/FNTCACHE/FNTCACHE.ZFC"), written);
}

TEST_F(FontCache, OnlyWholeWellFormedListsAreRead) {
    startCache();
    const std::string golden = kaltest::readFile(KAL_TEST_DATA_DIR "/cache_one_entry.zfc");
    // A list is a 12-byte header and entries of 172 bytes. Repeating all but the header adds a
    // second entry, and the count at offset 8 is raised to match.
    std::string twoEntries = golden + golden.substr(12);
    twoEntries[8] = 2;
    twoEntries[12 + 172 + 108 + 7] = '4';  // the second entry's copy is 00000124
    twoEntries[12 + 172 + 44] = 'B';       // of "BRIAL"
    // A base name that is not eight digits could lead out of the cache directory. Only that entry
    // is dropped; the other is still read, and the result stays 0.
    std::string badBase = twoEntries;
    badBase.replace(12 + 108, 8, "../../x\0", 8);
    std::string unterminated = twoEntries;
    // The name field has 64 bytes at offset 44 of an entry. Filled to the end it has no closing
    // zero, and the entry is skipped.
    unterminated.replace(12 + 44, 64, std::string(64, 'N'));
    struct Case {
        const char* what;
        std::string file;
        int want;
        Names entries;
    } cases[] = {
        {"whole", twoEntries, 0, {"Werkstatt/ARIAL", "Werkstatt/BRIAL"}},
        {"magic", "ffzZ" + golden.substr(4), FONT_E_DAMAGED, {}},
        {"version",
         golden.substr(0, 4) + std::string("\x01\x01\0\0", 4) + golden.substr(8),
         FONT_E_DAMAGED,
         {}},
        {"short", twoEntries.substr(0, twoEntries.size() - 1), FONT_E_DAMAGED, {}},
        {"negative count",
         golden.substr(0, 8) + "\xff\xff\xff\xff" + golden.substr(12),
         FONT_E_DAMAGED,
         {}},
        {"header only", golden.substr(0, 10), FONT_E_DAMAGED, {}},
        {"base name", badBase, 0, {"Werkstatt/BRIAL"}},
        {"unterminated name", unterminated, 0, {"Werkstatt/BRIAL"}},
    };
    // Damage to the header or the length rejects the whole list, while a bad field costs one
    // entry. Both copies are laid out anew each round, because the round before deleted those
    // without an entry.
    for (const Case& c : cases) {
        put("00000123.FNT");
        put("00000124.FNT");
        put(FONT_CACHE_LIST_FILE, c.file);
        EXPECT_EQ(font_readCacheList(), c.want) << c.what;
        EXPECT_EQ(cachedNames(), c.entries) << c.what;
        // The copies no entry has are deleted with the list file.
        EXPECT_EQ(files().size(), c.entries.size()) << c.what;
        EXPECT_FALSE(files().count(FONT_CACHE_LIST_FILE)) << c.what;
    }
    // The last round deleted the list file, so there is none left to read.
    EXPECT_EQ(font_readCacheList(), FONT_E_NOT_FOUND);
}

TEST_F(FontCache, AForcedTrimDeletesOnlyTheCachesOwnFiles) {
    startCache();
    gTick = 3;
    draw("ARIAL");
    draw("BLOCK");
    ASSERT_EQ(files(), (std::set<std::string>{"00000003.FNT", "00000004.FNT"}));
    // The entry stays in the list while its file is gone, which the trim has to notice.
    fs::remove(cacheDir() + "/00000004.FNT");
    for (const char* name : {"notes.txt", "12345678", "1234567.FNT", "00000001.FNT.bak",
                             "00000002.FNT", "00000003.KRN", "0000000X.FNT", FONT_CACHE_LIST_FILE})
        put(name);
    fs::create_directory(cacheDir() + "/00000005.DIR");
    // The link has the name of a cache file but leads to a font of the user; neither it nor its
    // target may be deleted.
    fs::create_symlink(werkstatt_ + "/ZETA.FNT", cacheDir() + "/00000006.FNT");

    font_trimCache(1);
    // BLOCK lost its copy; ARIAL keeps every file of its base name.
    EXPECT_EQ(cachedNames(), Names{"Werkstatt/ARIAL"});
    // A file counts as the cache's own if it is a regular file named with eight digits and an
    // extension. Of the files put there only 00000002.FNT, which no entry claims, and the list
    // file go.
    EXPECT_EQ(files(), (std::set<std::string>{"notes.txt", "12345678", "1234567.FNT",
                                              "00000001.FNT.bak", "00000003.FNT", "00000003.KRN",
                                              "0000000X.FNT", "00000005.DIR", "00000006.FNT"}));
    EXPECT_TRUE(fs::exists(werkstatt_ + "/ZETA.FNT"));
}

TEST_F(FontCache, TheUsageModeDecidesWhatIsCopiedKeptAndDeleted) {
    struct Case {
        int mode;
        size_t readAtStart;
        bool copies;
        std::set<std::string> afterExit;
    } cases[] = {
        {0, 0, false, {"FNTCACHE.ZFC", "notes.txt"}},
        {1, 1, true, {"FNTCACHE.ZFC", "notes.txt", "00000123.FNT", "00000777.FNT"}},
        {2, 0, true, {"FNTCACHE.ZFC", "notes.txt", "00000777.FNT"}},
        {3, 1, true, {"notes.txt"}},
    };
    const std::string golden = kaltest::readFile(KAL_TEST_DATA_DIR "/cache_one_entry.zfc");
    // Mode 0 neither reads nor copies, 1 does both and keeps the copies, 2 starts empty and keeps
    // only the new copy, and 3 uses the cache but empties it at exit. notes.txt survives in each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The directory is filled before the start, as the list is read and unclaimed copies are
        // deleted there.
        fs::create_directories(data() + "/FNTCACHE");
        for (const char* name : {"00000123.FNT", "notes.txt"})
            std::ofstream(data() + "/FNTCACHE/" + name) << "x";
        std::ofstream(data() + "/FNTCACHE/FNTCACHE.ZFC", std::ios::binary) << golden;
        startCache("FONTCACHE_USAGE=" + std::to_string(c.mode) + "\r\n");
        EXPECT_EQ(cachedNames().size(), c.readAtStart);
        gTick = 777;
        draw("ZETA");
        EXPECT_EQ(!fnt_.copies.empty(), c.copies);
        font_cleanupModule();
        EXPECT_EQ(setting("FONTCACHE_USAGE"), std::to_string(c.mode));
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(data() + "/FNTCACHE"))
            left.insert(e.path().filename().string());
        EXPECT_EQ(left, c.afterExit);
        // The settings, the data and the recorded copies are cleared, so that each mode starts
        // from the same state.
        ini_closeSettings();
        fs::remove_all(data());
        fnt_.copies.clear();
    }
}

TEST_F(FontCache, TheCacheLivesInADirectoryOfItsOwnBelowTheUserData) {
    fs::create_directories(data() + "/links");
    // The link lies below the user data but points to its parent, so comparing the path's text
    // alone would accept it.
    fs::create_symlink(dir_, data() + "/links/out");
    struct Case {
        std::string stored;
        std::string used;  // empty: the cache is off
    } cases[] = {
        {"", data() + "/FNTCACHE"},
        {data() + "/Eigen/Cache", data() + "/Eigen/Cache"},
        {data() + "/Eigen/../Cache2", data() + "/Cache2"},
        {std::string(sys_programDir()), data() + "/FNTCACHE"},
        {"C:\\KAL\\FNTCACHE", data() + "/FNTCACHE"},
        {data(), data() + "/FNTCACHE"},
        {data() + "/../elsewhere", data() + "/FNTCACHE"},
        {data() + "/links/out/cache", data() + "/FNTCACHE"},  // a link that leads out
        {data() + "/notes.txt/cache", ""},                    // cannot be made
    };
    // A regular file in place of a parent directory: the path is allowed, but no directory can be
    // made there. The cache is then off and does not fall back to the default.
    std::ofstream(data() + "/notes.txt") << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fonttest::ShownMessages shown;
        startCache("FONTCACHE_PATH=" + c.stored + "\r\n");
        // Both paths are normalised, so that a path with ".." and its short form count as equal.
        EXPECT_EQ(fs::path(cacheDir()).lexically_normal(), fs::path(c.used).lexically_normal());
        EXPECT_TRUE(shown.texts().empty());
        if (c.used.empty()) {
            // Taking the reports also empties them, so the next round does not see this one. The
            // failure is only reported and no message is shown.
            EXPECT_EQ(font_reports().take(),
                      (std::vector<UserReport>{{FONT_REPORT_CACHE_DIR_FAILED, 0, c.stored}}));
            // With the cache off, drawing still works from the original font.
            EXPECT_EQ(draw("ARIAL"), werkstatt_ + "/ARIAL");
            std::string path;
            EXPECT_EQ(font_makeCacheFileName(&path), FONT_E_ARGUMENT);
        } else {
            EXPECT_TRUE(font_reports().pending.empty());
            EXPECT_TRUE(fs::is_directory(c.used));
        }
        // Read before the cleanup, so the comparison below does not depend on what the manager
        // holds afterwards.
        std::string used = cacheDir();
        font_cleanupModule();
        // The directory in use replaces a refused setting, while a cache that is off leaves the
        // user's path as it was stored.
        EXPECT_EQ(setting("FONTCACHE_PATH"), used.empty() ? c.stored : used);
        ini_closeSettings();
    }
    EXPECT_TRUE(fnt_.copies.empty());
    // These are the places the link and the ".." path lead to; a refused path must not be created
    // even for a moment's check that leaves it behind.
    EXPECT_FALSE(fs::exists(dir_ + "/cache"));
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
}

}  // namespace
