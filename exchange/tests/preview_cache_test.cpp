/*
 * Exercises a cache that keeps reduced previews of large images as files, from making and naming
 * them to reading back, classifying, compacting and dropping them. Each test works in its own
 * scratch directory: start() writes the settings, opens them and only then starts the cache, and
 * image() writes files that a small filter on the message bus decodes. The globals steer and
 * observe this: gTicks feeds the numbers in preview names, gNow the times of use, and gLoads tells
 * a cache hit from a fresh load.
 */
#include "exchange/preview_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "dib_image.h"
#include "exchange/bitmap.h"
#include "kal_test.h"
#include "platform/bytes.h"

namespace {

namespace fs = std::filesystem;

// Tick count handed to the cache; its hex digits end up in the preview names, so 0x1234 gives
// schi1234.zpf. A test raises it when a remade preview must get another name.
uint32_t gTicks = 0x1234;
// Clock handed to the cache, fixed so that times in the records can be compared exactly. SetUp
// does not reset it, so tests compare with gNow and not with the number.
int64_t gNow = 1700000000;
// Full loads the filter has delivered; probes do not count.
int gLoads = 0;

// A filter that claims files beginning "PIC" and delivers a 6 x 4 image of the colour after it
// (the third byte: its red), the same for a preview.
int32_t filter(uint32_t code, intptr_t data, void*) {
    auto* r = reinterpret_cast<BitmapRequest*>(data);
    std::ifstream in(r->info->path, std::ios::binary);
    // Zeroed, so a file shorter than the mark does not match by chance.
    char head[4] = {};
    in.read(head, 4);
    if (std::memcmp(head, "PIC", 3) != 0) return 0;
    if (code == MSG_IMPORT_PROBE) {
        r->info->pluginId = 7;
        r->info->width = 6;
        r->info->height = 4;
        r->info->bits = 24;
        return 1;
    }
    if (code != MSG_IMPORT_LOAD) return 0;
    ++gLoads;
    // The cast to uint8_t comes first because char may be signed: 0x80 must become 0x800000, while
    // a sign-extended value would spill into the byte above red.
    r->dib = kaltest::solidDib(6, 4, uint32_t(uint8_t(head[3])) << 16);
    r->flags |= BMPREQ_LAST | BMPREQ_TOP_DOWN;
    return 1;
}

// A header of ours with version 512.
const std::string kWrongVersion("fpzZ\x00\x02\x00\x00\x10\x01\x00\x00", 12);

class PreviewCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = kaltest::makeScratchDir("kal-pvw");
        ASSERT_FALSE(base_.empty());
        // Set before the identity and the program directory are initialised, so that these find
        // the scratch paths and not the user's own.
        setenv("KALVIO_CONFIG_DIR", base_.c_str(), 1);
        setenv("KALVIO_DATA_DIR", (base_ + "/data").c_str(), 1);
        fs::create_directories(base_ + "/data");
        fs::create_directories(base_ + "/img");
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        ASSERT_EQ(message_initModule(), 0);
        node_ = message_register(filter, MSG_CLASS_IMPORT_FILTER, 210, nullptr);
        preview_module().tickCount = [] { return gTicks; };
        preview_module().now = [] { return gNow; };
        gLoads = 0;
        gTicks = 0x1234;
        cache_ = base_ + "/data/BMPPVIEW";
    }
    void TearDown() override {
        // Shutdown writes the times of last use back into the cache files, so it runs while the
        // clock, the settings and the directory are still there.
        preview_exit();
        preview_module().reports.take();
        preview_module().tickCount = nullptr;
        preview_module().now = nullptr;
        message_unregister(node_);
        message_cleanupModule();
        cfg_closeSettings();
        cfg_freeIdentity();
        unsetenv("KALVIO_DATA_DIR");
        fs::remove_all(base_);
    }
    // Starts the cache with these settings lines.
    void start(const std::string& settings = "BMPPREVIEW_SIZE=1\r\n") {
        // The stream is a temporary and closes at the end of this statement, so the settings are
        // on disk before they are opened.
        std::ofstream(base_ + "/KAL32.INI", std::ios::binary) << "[Kalvio/Windows]\r\n" << settings;
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(preview_init(), 0);
    }
    // An image file of size bytes that the filter reads as red level red.
    FileSpec image(const char* name, size_t size, uint8_t red = 0x80) {
        std::string bytes(size, 'x');
        // The mark replaces filler instead of adding to it, so the file keeps exactly size bytes
        // as long as size is at least 4. Calling image() again with the same name overwrites the
        // file.
        bytes.replace(0, 4, std::string("PIC") + char(red));
        std::ofstream(base_ + "/img/" + name, std::ios::binary) << bytes;
        FileSpec f{};
        std::snprintf(f.dir.path, sizeof f.dir.path, "%s/img", base_.c_str());
        std::snprintf(f.name, sizeof f.name, "%s", name);
        return f;
    }
    std::vector<std::string> cacheFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(cache_))
            names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Red of the first pixel: 0x550000 gives 0x55. An empty image gives 0xFFFFFFFF, which no red
    // level can equal.
    static uint32_t red(BitmapHandle* bmp) {
        const std::vector<uint32_t> px = bmp_rgbRows(bmp_getDibHandle(bmp));
        return px.empty() ? 0xFFFFFFFF : px[0] >> 16;
    }
    std::string base_, cache_;
    ListNode* node_ = nullptr;
};

TEST_F(PreviewCacheTest, APreviewFileIsByteExactAndReadsBackAsTheImage) {
    start();
    FileSpec f = image("schild.pic", 3000, 0x55);
    // Passed in and written back by preview_get, so it is set anew before each call.
    int32_t flags = BMPREQ_LOCKED;
    BitmapHandle* first = preview_get(&f, &flags);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(flags & BMPREQ_PREVIEW);
    EXPECT_EQ(red(first), 0x55u);
    bmp_free(first);
    ASSERT_EQ(cacheFiles(), std::vector<std::string>{"schi1234.zpf"});

    const std::string bytes = kaltest::readFile(cache_ + "/schi1234.zpf");
    // A preview is a 284-byte record followed by a complete BMP, whose two headers take 54 bytes.
    ASSERT_GT(bytes.size(), 284u + 54u);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    struct stat st {};
    ASSERT_EQ(stat((base_ + "/img/schild.pic").c_str(), &st), 0);
    EXPECT_EQ(bytes.substr(0, 4), "fpzZ");
    EXPECT_EQ(bytes::getU32le(p + 4), 256u);
    EXPECT_EQ(bytes::getU32le(p + 8), 272u);
    EXPECT_EQ(bytes::getU32le(p + 12), 0u);  // status
    EXPECT_EQ(bytes::getU32le(p + 16), uint32_t(gNow));
    EXPECT_EQ(bytes::getU32le(p + 20), 3000u);
    EXPECT_EQ(bytes::getU32le(p + 24), uint32_t(st.st_mtime));
    EXPECT_STREQ(bytes.c_str() + 28, (base_ + "/img/schild.pic").c_str());
    EXPECT_EQ(bytes.substr(284, 2), "BM");
    // The BMP's own size field, at offset 2 within it, counts the BMP alone without the record in
    // front.
    EXPECT_EQ(bytes::getU32le(p + 286), bytes.size() - 284);

    // Later gets come from the file, whatever the filter would deliver now.
    image("schild.pic", 3000, 0x66);
    flags = BMPREQ_LOCKED;
    BitmapHandle* again = preview_get(&f, &flags);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(red(again), 0x55u);
    EXPECT_EQ(gLoads, 1);
    bmp_free(again);
}

TEST_F(PreviewCacheTest, APreviewDamagedAfterStartUpIsRemovedAndMadeAgain) {
    struct Case {
        const char* what;
        int error;
    } cases[] = {{"magic", PREVIEW_E_MAGIC}, {"cut", PREVIEW_E_BMP}};
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSpec f = image("bild.pic", 3000, 0x20);
        // Drops what the previous case left, so that each case begins with a fresh load.
        preview_remove(&f, true);
        int32_t flags = 0;
        bmp_free(preview_get(&f, &flags));
        const PreviewCacheEntry* e = preview_find((base_ + "/img/bild.pic").c_str());
        ASSERT_NE(e, nullptr);
        // Copied out of the entry, because the next get replaces that entry and e no longer holds;
        // it is looked up again afterwards.
        const std::string name = e->fileName, path = cache_ + "/" + name;
        std::string bytes = kaltest::readFile(path);
        if (c.error == PREVIEW_E_MAGIC)
            bytes[0] = 'X';
        else
            bytes.resize(284 + 60);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        int error = 0;
        EXPECT_EQ(preview_readFile(name.c_str(), false, &error), nullptr);
        EXPECT_EQ(error, c.error);

        // With another tick the remade preview gets another name, so the check that the old path
        // is gone shows a real removal and not an overwrite.
        ++gTicks;
        const int loads = gLoads;
        flags = 0;
        BitmapHandle* bmp = preview_get(&f, &flags);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(red(bmp), 0x20u);
        bmp_free(bmp);
        EXPECT_EQ(gLoads, loads + 1);
        EXPECT_FALSE(fs::exists(path));
        e = preview_find((base_ + "/img/bild.pic").c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(fs::exists(cache_ + "/" + e->fileName));
    }
}

// At the limit of 1048576 bytes or above, the least recently used previews go until at most 943718
// bytes are left. In the third case 1143718 less the 200000 used at time 1 is exactly 943718, so
// it stops there; in the fourth 943719 is still too much and the preview used at time 2 goes as
// well.
TEST_F(PreviewCacheTest, CompactionBeginsAtTheLimitAndStopsAtNinetyPercentOldestFirst) {
    start("BMPPREVIEW_LIMIT=1\r\n");
    PreviewCache& c = preview_module();
    ASSERT_EQ(c.limit, 1 << 20);
    struct Case {
        int64_t sizes[4];  // of previews used at times 4, 1, 3, 2
        size_t left;
    } cases[] = {
        {{262144, 262144, 262144, 262143}, 4},  // one byte below the limit
        {{262144, 262144, 262144, 262144}, 3},  // at the limit: the oldest goes (0.75 MB left)
        {{400000, 200000, 343718, 200000}, 3},  // 943718 = trunc(0.9 MB) may stay
        {{400000, 200000, 343719, 200000}, 2},  // one byte more: the two oldest go
    };
    const uint32_t used[4] = {4, 1, 3, 2};
    for (const Case& k : cases) {
        c.entries.clear();
        for (int i = 0; i < 4; ++i) {
            // Entries without files behind them: only the sizes and times given here decide.
            PreviewCacheEntry e{};
            std::snprintf(e.fileName, sizeof e.fileName, "e%d.zpf", i);
            std::snprintf(e.record.path, sizeof e.record.path, "/bilder/%d", i);
            e.record.lastUse = used[i];
            e.fileSize = k.sizes[i];
            c.entries.push_back(e);
        }
        preview_compact();
        ASSERT_EQ(c.entries.size(), k.left);
        if (k.left < 4) {
            EXPECT_EQ(c.entries.back().record.lastUse, 4u);
            // What is left runs from oldest to newest, ending with time 4: three left begin at
            // time 2, two left at time 3.
            EXPECT_EQ(c.entries.front().record.lastUse, 5u - k.left);
        }
    }
    // Emptied before shutdown, so that it does not meet entries that have no files.
    c.entries.clear();

    preview_exit();
    cfg_closeSettings();
    start("BMPPREVIEW_LIMIT=4096\r\n");
    ASSERT_EQ(c.limit, int64_t(4096) << 20);
    for (int i = 0; i < 3; ++i) {
        PreviewCacheEntry e{};
        std::snprintf(e.record.path, sizeof e.record.path, "/bilder/%d", i);
        e.record.lastUse = uint32_t(i);
        // Needs 64-bit sums: three times 1536 MB is 4608 MB, above the limit of 4096 MB, but would
        // wrap to 512 MB in 32 bits and nothing would go. Dropping the oldest leaves 3072 MB,
        // below nine tenths of the limit.
        e.fileSize = int64_t(1536) << 20;
        c.entries.push_back(e);
    }
    preview_compact();
    ASSERT_EQ(c.entries.size(), 2u);
    EXPECT_EQ(c.entries.front().record.lastUse, 1u);
    c.entries.clear();
}

TEST_F(PreviewCacheTest, TheSettingsAreReadAtStartAndWrittenWithTheOthers) {
    start("BMPPREVIEW_LIMIT=4096\r\nBMPPREVIEW_SIZE=2\r\n");
    EXPECT_EQ(preview_module().limit, int64_t(4096) << 20);
    EXPECT_EQ(preview_module().threshold, 2048);
    EXPECT_EQ(preview_module().directory, cache_);
    ASSERT_EQ(cfg_saveSettings(), 0);
    // The cache holds both values in bytes, yet the file gets back its own units: 2048 is written
    // as 2 again.
    EXPECT_NE(kaltest::readFile(base_ + "/KAL32.INI")
                  .find("BMPPREVIEW_LIMIT=4096\r\nBMPPREVIEW_SIZE=2\r\n"),
              std::string::npos);
}

TEST_F(PreviewCacheTest, PreviewNamesTakeFourLettersOfTheImageAndANumberThatIsFree) {
    start();
    // This file is in the directory but not among the entries. The tick stays at 1234 for both
    // images, so the second finds 1234 taken by the first and 1235 by this file, and gets 1236.
    std::ofstream(cache_ + "/Logo1235.zpf") << "someone else's";
    FileSpec one = image("Logo1.tif", 3000), two = image("Logo2.tif", 3000);
    int32_t flags = 0;
    bmp_free(preview_get(&one, &flags));
    flags = 0;
    bmp_free(preview_get(&two, &flags));
    EXPECT_EQ(cacheFiles(),
              (std::vector<std::string>{"Logo1234.zpf", "Logo1235.zpf", "Logo1236.zpf"}));
    EXPECT_STREQ(preview_find((base_ + "/img/Logo2.tif").c_str())->fileName, "Logo1236.zpf");
}

TEST_F(PreviewCacheTest, ClassifyingTellsMissingWorthwhileAndStaleImages) {
    start();
    // Written only to obtain a FileSpec whose file can then be removed.
    FileSpec missing = image("weg.pic", 10);
    fs::remove(base_ + "/img/weg.pic");
    EXPECT_EQ(preview_classify(&missing), PREVIEW_SOURCE_MISSING);
    // The boundary under this setting: 2048 bytes are not yet worth a preview, 2049 are.
    FileSpec small = image("klein.pic", 2048);
    EXPECT_EQ(preview_classify(&small), 0);
    FileSpec big = image("gross.pic", 2049, 0x11);
    EXPECT_EQ(preview_classify(&big), PREVIEW_WORTHWHILE);
    int32_t flags = 0;
    bmp_free(preview_get(&big, &flags));
    EXPECT_EQ(preview_classify(&big), PREVIEW_WORTHWHILE | PREVIEW_CACHED);

    // The image changes later: stale, and drawing keeps the old preview until it is rebuilt.
    image("gross.pic", 2049, 0x22);
    // Size and name stay the same, so only the modification time can tell the change. It is put
    // 100 seconds ahead because a rewrite within the same second might not show; the access time
    // is left alone.
    struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (base_ + "/img/gross.pic").c_str(), later, 0), 0);
    EXPECT_EQ(preview_classify(&big), PREVIEW_WORTHWHILE | PREVIEW_CACHED | PREVIEW_STALE);
    flags = 0;
    BitmapHandle* old = preview_get(&big, &flags);
    EXPECT_EQ(red(old), 0x11u);
    bmp_free(old);
    ++gTicks;
    EXPECT_EQ(preview_build(&big), 0);
    EXPECT_EQ(preview_classify(&big), PREVIEW_WORTHWHILE | PREVIEW_CACHED);
    flags = 0;
    BitmapHandle* renewed = preview_get(&big, &flags);
    EXPECT_EQ(red(renewed), 0x22u);
    bmp_free(renewed);
    // Rebuilding also removed the old file, gros1234.zpf.
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"gros1235.zpf"});
}

TEST_F(PreviewCacheTest, StartUpDropsPreviewsOfGoneImagesAndKeepsFilesThatAreNotOurs) {
    start();
    FileSpec kept = image("bleibt.pic", 3000), gone = image("weg.pic", 3000);
    int32_t flags = 0;
    bmp_free(preview_get(&kept, &flags));
    ++gTicks;
    flags = 0;
    bmp_free(preview_get(&gone, &flags));
    // Last use is written back at shutdown and read at the next start.
    gNow += 50;
    preview_touch(&kept, nullptr);
    preview_exit();
    fs::remove(base_ + "/img/weg.pic");
    std::ofstream(cache_ + "/notes.zpf") << "meine Notizen";
    std::ofstream(cache_ + "/alt.zpf", std::ios::binary) << kWrongVersion;
    ASSERT_EQ(preview_init(), 0);
    // The preview of the removed image goes, and so does alt.zpf, which carries our mark with a
    // wrong version. The notes share the extension but not the mark, so they stay.
    EXPECT_EQ(cacheFiles(), (std::vector<std::string>{"blei1234.zpf", "notes.zpf"}));
    ASSERT_EQ(preview_module().entries.size(), 1u);
    EXPECT_EQ(preview_module().entries[0].record.lastUse, uint32_t(gNow));
    EXPECT_EQ(kaltest::readFile(cache_ + "/notes.zpf"), "meine Notizen");
}

TEST_F(PreviewCacheTest, AnUncreatableCacheDirectoryIsToldAndTheCacheStaysOff) {
    // An ordinary file in the place of a parent directory, so creating the cache directory below
    // it has to fail.
    std::ofstream(base_ + "/data/datei") << "x";
    std::ofstream(base_ + "/data/alt.zpf", std::ios::binary) << kWrongVersion;
    start("BMPPREVIEW_SIZE=1\r\nBMPPREVIEW_PATH=" + base_ + "/data/datei/BMPPVIEW\r\n");
    EXPECT_EQ(preview_module().reports.take(),
              (std::vector<UserReport>{
                  {PREVIEW_REPORT_NO_DIRECTORY, 0, base_ + "/data/datei/BMPPVIEW"}}));
    // Start-up removes such a file from a working cache directory, so its survival shows that no
    // clean-up ran over the data directory instead.
    EXPECT_TRUE(fs::exists(base_ + "/data/alt.zpf"));
    FileSpec f = image("bild.pic", 3000, 0x44);
    int32_t flags = 0;
    BitmapHandle* bmp = preview_get(&f, &flags);
    ASSERT_NE(bmp, nullptr);  // drawn from a reduced load, stored nowhere
    EXPECT_EQ(red(bmp), 0x44u);
    bmp_free(bmp);
    EXPECT_EQ(preview_classify(&f), PREVIEW_WORTHWHILE);
    // Just the two files written above: neither a preview nor a cache directory has been added.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ + "/data"), {}), 2);
}

}  // namespace
