// Start-up, settings, the language switch and the main dialog's directory lists.
#include <fcntl.h>
#include <unistd.h>

#include "conv_fixture.h"
#include "core/settings_file.h"

namespace {

// Checks what the converter takes from the INI file at start and what it leaves there on exit,
// with the language switch, the directory labels and the source list in between. Most tests write
// an INI, start the converter, look at the menu, the dialog or conv_state(), and some then stop it
// and read the file again. The helper loads the file anew for each value, so it sees what is on
// disk and not what the converter holds in memory.
std::string iniValue(const std::string& path, const char* section, const char* key) {
    std::unique_ptr<IniFile> f(ini_load(path.c_str()));
    char buf[256];
    // A negative result also becomes "<missing>", so an absent key cannot be mistaken for an empty
    // value.
    return ini_getValue(f.get(), section, key, "<missing>", buf, sizeof buf) >= 0 ? buf
                                                                                  : "<missing>";
}

TEST_F(ConvTest, StoredLanguageChoosesTheTextsAndIsWrittenBackClamped) {
    struct Case {
        int stored;
        const char* file;
        const char* start;
        const char* source;
        int written;
    };
    // Numbers outside the four languages fall back to 0, English, and are stored so: 7 becomes 0,
    // not the nearest valid number 3.
    const Case cases[] = {{7, "&File", "&Start Conversion", "Source:", 0},
                          {-2, "&File", "&Start Conversion", "Source:", 0},
                          {1, "&Datei", "&Konvertierung starten", "Quelle:", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeIni(folders(c.stored));
        start();
        EXPECT_EQ(xvt_test_menu_bar().at(0), c.file);
        EXPECT_EQ(xvt_test_menu_item(CONV_M_START).text, c.start);
        for (long tag = CONV_M_ENGLISH; tag <= CONV_M_DUTCH; ++tag)
            EXPECT_EQ(xvt_test_menu_item(tag).checked, tag == CONV_M_ENGLISH + c.written);
        EXPECT_EQ(xvt_test_ctl_text(dlg(), 20), c.source);
        stop();
        EXPECT_EQ(iniValue(iniPath(), CONV_SECTION, "Language"), std::to_string(c.written));
    }
}

TEST_F(ConvTest, LanguageMenuRebuildsTheDialogInGermanAndTheProgramGoesOn) {
    writeIni(folders(0));
    start();
    WINDOW before = dlg();
    ASSERT_TRUE(xvt_test_choose_menu(770));
    ASSERT_NE(dlg(), NULL_WIN);
    // The switch destroys the dialog and builds another, so a window handle taken before it is no
    // longer valid and dlg() must be asked again.
    EXPECT_FALSE(xvt_vobj_is_valid(before));
    EXPECT_EQ(xvt_vobj_get_id(dlg()), 2130);
    EXPECT_EQ(xvt_test_ctl_text(dlg(), 20), "Quelle:");
    EXPECT_EQ(xvt_test_ctl_text(dlg(), 21), "Schriften:");
    EXPECT_EQ(xvt_test_ctl_text(dlg(), 22), "Symbole:");
    EXPECT_EQ(xvt_test_menu_bar().at(0), "&Datei");
    EXPECT_TRUE(xvt_test_menu_item(770).checked);
    EXPECT_FALSE(xvt_test_menu_item(769).checked);
    // Still the program's dialog: a menu command after the switch reaches it.
    EXPECT_TRUE(xvt_test_choose_menu(CONV_M_START));
}

TEST_F(ConvTest, SourceDirThatIsGoneLeavesTheStartDirectory) {
    writeIni("[Kalvio-FontConverter]\r\nSourceDir=" + base + "/gone/\r\n");
    start();
    char cwd[256];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(conv_state().sourceDirText), std::string(cwd) + "/");
}

TEST_F(ConvTest, MissingFontDirGivesTheMainProgramsFontDirectory) {
    // Two ways to reach the default: FONTDIR is absent and SYMBOLDIR is "@". Both lead to folders
    // below the data directory, and the fonts folder is created if needed.
    writeIni("[Kalvio/Windows]\r\nSYMBOLDIR=@\r\n");
    start();
    EXPECT_EQ(std::string(conv_state().fontsDirText), base + "/data/KalData/Fonts/");
    EXPECT_EQ(std::string(conv_state().logosDirText), base + "/data/KalData/Logos/");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/data/KalData/Fonts"));
}

TEST_F(ConvTest, ExitKeepsWhatTheMainProgramSavedMeanwhile) {
    writeIni(folders(0));
    start();
    // The main program saves its settings while the converter runs.
    std::unique_ptr<IniFile> f(ini_load(iniPath().c_str()));
    // Saved while the converter is running with settings read earlier. If it wrote back its old
    // copy of the file on exit, this value would be lost.
    ini_setValue(f.get(), "Kalvio/Windows", "LANGUAGESET", "3");
    ASSERT_EQ(ini_save(f.get()), 0);
    ASSERT_TRUE(xvt_test_choose_menu(770));
    stop();
    EXPECT_EQ(iniValue(iniPath(), "Kalvio/Windows", "LANGUAGESET"), "3");
    EXPECT_EQ(iniValue(iniPath(), "Kalvio/Windows", "FONTDIR"), fontsDir());
    EXPECT_EQ(iniValue(iniPath(), CONV_SECTION, "Language"), "1");
    EXPECT_EQ(iniValue(iniPath(), CONV_SECTION, "SourceDir"), srcDir());
}

// The closing slash does not count: "/" and 39 letters make 40 characters and stay whole. With one
// more, the label is cut to the first 31 characters and "...", 34 in all.
TEST_F(ConvTest, DirectoryLabelsAreCutAfterFortyCharacters) {
    const std::string forty = "/" + std::string(39, 'd');
    EXPECT_EQ(conv_dirLabel((forty + "/").c_str()), forty);
    EXPECT_EQ(conv_dirLabel((forty + "e/").c_str()), forty.substr(0, 31) + "...");
}

// The endings are compared with their case, so B.AFM is left out while C.afm stays.
TEST_F(ConvTest, SourceListLeavesOutDirectoriesAndTheSideFilesInCapitals) {
    for (const char* name : {"A.PFB", "B.AFM", "C.afm", "D.INX", "E.SPT"})
        writeText(srcDir() + name, "x");
    std::filesystem::create_directory(srcDir() + "F");
    writeIni(folders(0));
    start();
    EXPECT_EQ(lines(CONV_ID_SOURCE_LIST), (std::vector<std::string>{"A.PFB", "C.afm"}));
    // The count is padded with spaces to five characters.
    EXPECT_EQ(xvt_test_ctl_text(dlg(), CONV_ID_SOURCE_COUNT), "    2");
}

// One file more than the limit is created. Only the size of the result is checked, not which file
// is dropped.
TEST_F(ConvTest, ListingKeepsTheFirstFiveThousandFiles) {
    for (int i = 0; i < 5001; ++i) {
        const std::string p = srcDir() + "F" + std::to_string(i);
        ::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    EXPECT_EQ(conv_listFiles(srcDir(), false, {}).size(), 5000u);
}

}  // namespace
