/*
 * Checks how the font manager builds its font and logo directory lists from the settings, writes
 * them back and joins file names to the listed directories. Each test writes its own settings text
 * with start(), which also starts the manager, and then looks at the lists through entry() or
 * font_getDirList(). The fixture's SetUp() registers one driver double beforehand, so the pseudo
 * directory it names is already in the first font list a test reads. That entry is part of the
 * list in memory but is left out when the list is written to the settings.
 */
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
#include "font_test_support.h"
#include "fonts/font_manager.h"
#include "kal_test.h"
#include "program_services.h"
#include "resources/res_set.h"

namespace {

class FontDirs : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        trueType_.priority = 9000;
        // The text before the comma becomes the pseudo directory's path, the text after it the
        // display name.
        trueType_.sources = "TrueType-Fonts,TrueType";
        add(trueType_);
    }
    fonttest::FakeDriver trueType_;
};

TEST_F(FontDirs, WithoutStoredListsTheProgramsOwnDirectoriesAndThePseudoDirectory) {
    start("");
    DynArray* fonts = font_getDirList(FONT_LIST_FONTS);
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->count, 2);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Kalvio-Fonts");
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path),
              std::string(std::getenv("KALVIO_DATA_DIR")) + "/KalData/Fonts");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).displayName, "TrueType");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 1).flags, FONT_DIR_PSEUDO);
    // The double answers the query for sources for the font list only, so no pseudo directory
    // follows the logo directory.
    ASSERT_EQ(font_getDirList(FONT_LIST_LOGOS)->count, 1);
    EXPECT_STREQ(entry(FONT_LIST_LOGOS, 0).displayName, "Kalvio-Logos");
    EXPECT_EQ(font_getDirList(7), nullptr);
}

TEST_F(FontDirs, StoredListsAreReadAndWrittenBack) {
    // Flags are read with C number prefixes: 0x0 gives 0, 16 stays 16, 010 gives 8. Entry 1 loses
    // its drive letter and gets forward slashes, entry 3 loses its trailing slash.
    start(
        "FONTPATH_CNT=4\r\nFONTPATH_1=0x0,Werkstatt,C:\\KAL\\FONTS\r\n"
        "FONTPATH_2=0,Kaputt\r\nFONTPATH_3=16,Kunde,/srv/kunde/fonts/\r\n"
        "FONTPATH_4=010,Archiv,/srv/archiv\r\n");
    DynArray* fonts = font_getDirList(FONT_LIST_FONTS);
    ASSERT_EQ(fonts->count, 4);  // the two-field line is skipped; the pseudo directory follows
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).path, "/KAL/FONTS");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 0).flags, 0);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).path, "/srv/kunde/fonts");
    EXPECT_EQ(entry(FONT_LIST_FONTS, 1).flags, 16);
    EXPECT_EQ(entry(FONT_LIST_FONTS, 2).flags, 8);  // a leading 0 reads octal
    EXPECT_EQ(entry(FONT_LIST_FONTS, 3).flags, FONT_DIR_PSEUDO);

    // Three stored entries and the pseudo directory: three keys, numbered without a gap.
    ASSERT_EQ(font_writeDirList(FONT_LIST_FONTS, "FONTPATH"), 0);
    EXPECT_EQ(setting("FONTPATH_CNT"), "3");
    EXPECT_EQ(setting("FONTPATH_1"), "0,Werkstatt,/KAL/FONTS");
    EXPECT_EQ(setting("FONTPATH_2"), "16,Kunde,/srv/kunde/fonts");
    // Flags are written in decimal, so the 010 that was read comes back as 8.
    EXPECT_EQ(setting("FONTPATH_3"), "8,Archiv,/srv/archiv");
    // Writing the list also stores the first entry's path on its own under FONTDIR.
    EXPECT_EQ(setting("FONTDIR"), "/KAL/FONTS");
}

TEST_F(FontDirs, TheListsKeysAreNamedByTheStringResources) {
    // Another language set names the keys differently; the lists are read and written under its
    // names only.
    static const ResString strings[] = {{RES_STR_FONTPATH, "SCHRIFTPFAD"},
                                        {RES_STR_LOGOPATH, "BILDPFAD"}};
    // Static storage keeps the set valid after the test body, because TearDown() still ends the
    // manager before it calls res_useSet(nullptr).
    static const ResSet set{strings, 2, nullptr, 0, nullptr, 0, nullptr, 0};
    // Has to come before start(), which already reads the lists under the key names of the set in
    // use.
    res_useSet(&set);
    start(
        "SCHRIFTPFAD_CNT=1\r\nSCHRIFTPFAD_1=0,Werkstatt,/w\r\n"
        "FONTPATH_CNT=1\r\nFONTPATH_1=0,Alt,/alt\r\nBILDPFAD_CNT=1\r\nBILDPFAD_1=0,Kunde,/k\r\n");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
    EXPECT_STREQ(entry(FONT_LIST_LOGOS, 0).displayName, "Kunde");

    // Ending the manager writes both lists. The settings stay open until TearDown(), so the stored
    // keys can still be read below.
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
        "FONTPATH_CNT=99999999999\r\nFONTPATH_1=0,Werkstatt,/w\r\n"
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
    start("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + path + "\r\n");
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path), path);

    font_cleanupModule();
    ASSERT_EQ(font_initModule(), 0);
    EXPECT_EQ(std::string(entry(FONT_LIST_FONTS, 0).path), path);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Werkstatt");
}

TEST_F(FontDirs, ResolvePathJoinsOnlyPlainNames) {
    kaltest::ProgramServices services;
    start(
        "LOGOPATH_CNT=2\r\nLOGOPATH_1=0,Logos,/data/logos\r\n"
        "LOGOPATH_2=0,Kunden,/data/kunden\r\n");
    std::string path;
    // "kunden" finds the directory "Kunden": this lookup ignores case, unlike the one in
    // font_registerFile().
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, "FIRMA.LGO", "kunden", &path), 0);
    EXPECT_EQ(path, "/data/kunden/FIRMA.LGO");
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, "FIRMA.LGO", "Unbekannt", &path), 0);
    EXPECT_EQ(path, "/data/logos/FIRMA.LGO");  // unknown directory names fall back to the first

    // These names are either empty or could lead out of the listed directory, by a parent step, a
    // separator or a drive prefix.
    struct Case {
        const char* name;
        int16_t want;
    } refused[] = {{"", -5},          {nullptr, -5},   {"../../etc/passwd", -5},
                   {"sub/x.lgo", -5}, {"C:x.lgo", -5}, {"..", -5}};
    for (const Case& c : refused) {
        EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, c.name, "Logos", &path), c.want)
            << (c.name ? c.name : "null");
        // The first round starts with /data/logos/FIRMA.LGO still in path, so this shows that a
        // refusal clears the previous result.
        EXPECT_EQ(path, "");
    }
    // Contour files of symbol libraries are found the same way while the manager runs.
    EXPECT_EQ(cfile_resolveLibraryPath("FIRMA.LGO", "Kunden", &path), 0);
    EXPECT_EQ(path, "/data/kunden/FIRMA.LGO");
    EXPECT_EQ(cfile_resolveLibraryPath("../FIRMA.LGO", "Kunden", &path), CFILE_E_PATH);
    EXPECT_EQ(path, "");
    EXPECT_EQ(font_resolvePath(5, "x.lgo", "Logos", &path), -10);
    // A plain name that is too long gets the same answer as an unknown list, not the -5 of the
    // names refused above.
    EXPECT_EQ(font_resolvePath(FONT_LIST_LOGOS, std::string(300, 'a').c_str(), "Logos", &path),
              -10);
    // The lookup for symbol libraries depends on the running manager: the same call succeeded
    // before this line.
    font_cleanupModule();
    EXPECT_EQ(cfile_resolveLibraryPath("FIRMA.LGO", "Kunden", &path), CFILE_E_PATH);
}

}  // namespace
