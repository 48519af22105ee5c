#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_identity.h"
#include "core/array.h"
#include "core/contour_file.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "fonts/font_manager.h"
#include "kal_test.h"
#include "resources/res_set.h"

namespace {

// A font driver that reports one pseudo directory of its own.
int32_t trueTypeDriver(uint32_t code, intptr_t data, void*) {
    if (code != FONT_DRV_LIST_SOURCES) return 0;
    struct Request {
        BusRecordHeader header;
        char* buffer;
        int32_t size;
        int32_t list;
    };
    auto* r = reinterpret_cast<Request*>(data);
    if (r->list == FONT_LIST_FONTS)
        std::snprintf(r->buffer, size_t(r->size), "TrueType-Fonts,TrueType");
    return 1;
}

class FontDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-fonts");
        ASSERT_FALSE(dir_.empty());
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        res_useBuiltinSet();
        cfg_initIdentity();
        sys_initProgramDir();
        message_initModule();
        driver_ = message_register(trueTypeDriver, FONT_DRV_GROUP, 0, nullptr);
    }
    void TearDown() override {
        font_cleanupModule();
        ini_closeSettings();
        message_unregister(driver_);
        message_cleanupModule();
        cfg_freeIdentity();
        res_useSet(nullptr);
        std::filesystem::remove_all(dir_);
    }
    void start(const std::string& ini) {
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << ini;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
        ASSERT_EQ(font_initModule(), 0);
    }
    FontDirEntry entry(int32_t list, int i) {
        FontDirEntry e{};
        arr_get(font_getDirList(list), i, &e);
        return e;
    }

    std::string dir_;
    ListNode* driver_ = nullptr;
};

TEST_F(FontDirs, WithoutStoredListsTheProgramsOwnDirectoriesAndThePseudoDirectory) {
    start("[Kalvio/Windows]\r\n");
    DynArray* fonts = font_getDirList(FONT_LIST_FONTS);
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->count, 2);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Kalvio-Fonts");
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path),
              std::string(sys_programDir()) + "/KalData/Fonts");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).displayName, "TrueType");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 1).flags, FONT_DIR_PSEUDO);
    ASSERT_EQ(font_getDirList(FONT_LIST_LOGOS)->count, 1);
    EXPECT_STREQ(entry(FONT_LIST_LOGOS, 0).displayName, "Kalvio-Logos");
    EXPECT_EQ(font_getDirList(7), nullptr);
}

TEST_F(FontDirs, StoredListsAreReadAndWrittenBack) {
    start(
        "[Kalvio/Windows]\r\nFONTPATH_CNT=3\r\nFONTPATH_1=0x0,Werkstatt,C:\\KAL\\FONTS\r\n"
        "FONTPATH_2=0,Kaputt\r\nFONTPATH_3=16,Kunde,/srv/kunde/fonts/\r\n");
    DynArray* fonts = font_getDirList(FONT_LIST_FONTS);
    ASSERT_EQ(fonts->count, 3);  // the two-field line is skipped; the pseudo directory follows
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).path, "/KAL/FONTS");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 0).flags, 0);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).path, "/srv/kunde/fonts");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 1).flags, 16);

    ASSERT_EQ(font_writeDirList(FONT_LIST_FONTS, "FONTPATH"), 0);
    char v[256];
    ini_getString("Kalvio/Windows", "FONTPATH_CNT", v, sizeof v, "");
    EXPECT_STREQ(v, "2");
    ini_getString("Kalvio/Windows", "FONTPATH_2", v, sizeof v, "");
    EXPECT_STREQ(v, "16,Kunde,/srv/kunde/fonts");
    ini_getString("Kalvio/Windows", "FONTDIR", v, sizeof v, "");
    EXPECT_STREQ(v, "/KAL/FONTS");
}

TEST_F(FontDirs, TheListsKeysAreNamedByTheStringResources) {
    // Another language set names the keys differently; the lists are read and written under its
    // names only.
    static const ResString strings[] = {{RES_STR_FONTPATH, "SCHRIFTPFAD"},
                                        {RES_STR_LOGOPATH, "BILDPFAD"}};
    static const ResSet set{strings, 2, nullptr, 0, nullptr, 0, nullptr, 0};
    res_useSet(&set);
    start(
        "[Kalvio/Windows]\r\nSCHRIFTPFAD_CNT=1\r\nSCHRIFTPFAD_1=0,Werkstatt,/w\r\n"
        "FONTPATH_CNT=1\r\nFONTPATH_1=0,Alt,/alt\r\nBILDPFAD_CNT=1\r\nBILDPFAD_1=0,Kunde,/k\r\n");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
    EXPECT_STREQ(entry(FONT_LIST_LOGOS, 0).displayName, "Kunde");

    ASSERT_EQ(font_cleanupModule(), 0);
    char v[256];
    ini_getString("Kalvio/Windows", "BILDPFAD_1", v, sizeof v, "");
    EXPECT_STREQ(v, "0,Kunde,/k");
    ini_getString("Kalvio/Windows", "FONTPATH_1", v, sizeof v, "");
    EXPECT_STREQ(v, "0,Alt,/alt");
}

TEST_F(FontDirs, ACountBeyondTheStoredEntriesReadsTheEntriesThatAreThere) {
    // A damaged count (here beyond 32 bits, read as the largest int32) sizes nothing: the
    // entries end with the last stored key.
    start(
        "[Kalvio/Windows]\r\nFONTPATH_CNT=99999999999\r\nFONTPATH_1=0,Werkstatt,/w\r\n"
        "FONTPATH_2=0,Kunde,/k\r\n");
    DynArray* fonts = font_getDirList(FONT_LIST_FONTS);
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->count, 3);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).displayName, "Kunde");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 2).displayName, "TrueType");
}

TEST_F(FontDirs, LongPathsSurviveASaveAndTheNextStart) {
    // The entry's path field holds 255 characters; flags and display name come on top of it.
    const std::string path = "/" + std::string(249, 'p');
    start("[Kalvio/Windows]\r\nFONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + path + "\r\n");
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path), path);

    font_cleanupModule();
    ASSERT_EQ(font_initModule(), 0);
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path), path);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
}

TEST_F(FontDirs, ResolvePathJoinsOnlyPlainNames) {
    start(
        "[Kalvio/Windows]\r\nLOGOPATH_CNT=2\r\nLOGOPATH_1=0,Logos,/data/logos\r\n"
        "LOGOPATH_2=0,Kunden,/data/kunden\r\n");
    std::string path;
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, "FIRMA.LGO", "kunden", &path), 0);
    EXPECT_EQ(path, "/data/kunden/FIRMA.LGO");
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, "FIRMA.LGO", "Unbekannt", &path), 0);
    EXPECT_EQ(path, "/data/logos/FIRMA.LGO");  // unknown directory names fall back to the first

    struct Case {
        const char* name;
        int16_t want;
    } refused[] = {{"", -5},          {nullptr, -5},   {"../../etc/passwd", -5},
                   {"sub/x.lgo", -5}, {"C:x.lgo", -5}, {"..", -5}};
    for (const Case& c : refused) {
        EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, c.name, "Logos", &path), c.want)
            << (c.name ? c.name : "null");
        EXPECT_EQ(path, "");
    }
    // Contour files of symbol libraries are found the same way while the manager runs.
    EXPECT_EQ(cfile_resolveLibraryPath("FIRMA.LGO", "Kunden", &path), 0);
    EXPECT_EQ(path, "/data/kunden/FIRMA.LGO");
    EXPECT_EQ(cfile_resolveLibraryPath("../FIRMA.LGO", "Kunden", &path), CFILE_E_PATH);
    EXPECT_EQ(path, "");
    EXPECT_EQ(font_resolvePath(5, "x.lgo", "Logos", &path), -10);
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, std::string(300, 'a').c_str(), "Logos", &path),
              -10);
    font_cleanupModule();
    EXPECT_EQ(cfile_resolveLibraryPath("FIRMA.LGO", "Kunden", &path), CFILE_E_PATH);
}

}  // namespace
