/*
 * Checks how the program settings travel between KAL32.INI and variables that belong to other
 * parts of the program. Each fixture test gets a scratch configuration directory and binds the
 * fields of one Values record to their keys, then writes a settings file and opens it.
 * cfg_loadSettings fills the bound fields, which the tests compare; cfg_saveSettings writes back,
 * and the tests read the file from disk. The recent lists and the device are reached through
 * function pointers in CoreServices, for which doubles note in globals what they were given.
 * Bindings hold addresses inside the record, so they must be taken off before it goes away.
 */
#include "core/program_settings.h"
#include "kal_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/core_services.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "trace_capture.h"

namespace {

namespace fs = std::filesystem;

// Stand-ins for the records of the subsystems that own the settings.
struct Values {
    DirRecord spool{}, doc{}, imp{}, exp{};
    int32_t impType = 0, expType = 0;
    char lastTemplate[256] = "";
    char labels[8][20] = {};
    // Companion of the eighth label: a load sets it to 1 even when the file holds no label at all.
    int32_t labelsRead = 0;
    int32_t writeDouble = 0;
    double hpglX = 0, hpglY = 0, marker = 0;
    int32_t showPreview = 0, savePreview = 0, unit = 0, irefv = 0, digiglbl = 0, linexor = 0;
    int32_t measure = 0;
    char creator[20] = "";
    int16_t legendOn = 0;
    FileSpec legend{};
    // Starts away from zero so that a load without PS_LIMIT can be seen to leave it alone.
    int32_t psLimit = 1000;
    double copyX = 0, copyY = 0, overlapX = 0, overlapY = 0, fill = 0, weed = 0;
    int32_t returnPos = 0;
    int16_t segCutX = 0, segCutY = 0;
    int32_t segMark = 0, quality = 0;
    int32_t tabId = 0;
    // Companion of TAB_ID, 16 bits wide: 1 after TAB_ID=3 was read, 0 when the key is missing and
    // the id becomes -1.
    int16_t tabPresent = 0;
    int32_t baud = 0, dataBits = 0, stopBits = 0, parity = 0;
    int16_t hardProt = 0;
    int32_t cts = 0, comPort = 0;
    // tabRes holds the reciprocal of the number in the file, not the number itself.
    double tabWidth = 0, tabHeight = 0, tabRes = 0;
};

// Binds the fields of v to their keys. The bind calls run while the table is initialised, and the
// loop after it looks at their results, so one refused key does not hide the others. v must stay
// where it is until its bindings are removed, since they keep its addresses.
void bindAll(Values& v) {
    struct {
        // Serves the failure message alone; a "+" at the end marks the companion of a key, and is
        // not part of the key that is bound.
        const char* key;
        int rc;
    } rcs[] = {
        {"SPOOLDIR", cfg_bindDirectory("SPOOLDIR", &v.spool)},
        {"DOCDIR", cfg_bindDirectory("DOCDIR", &v.doc)},
        {"IMPDIR", cfg_bindDirectory("IMPDIR", &v.imp)},
        {"IMPTYPE", cfg_bindInt("IMPTYPE", &v.impType)},
        {"LAST_TEMPLATE", cfg_bindText("LAST_TEMPLATE", v.lastTemplate, sizeof v.lastTemplate)},
        {"EXPDIR", cfg_bindDirectory("EXPDIR", &v.exp)},
        {"EXPTYPE", cfg_bindInt("EXPTYPE", &v.expType)},
        {"WRITE_DOUBLE_POINTS", cfg_bindInt("WRITE_DOUBLE_POINTS", &v.writeDouble)},
        {"IMPORT_UNIT_HPGL_X", cfg_bindDouble("IMPORT_UNIT_HPGL_X", &v.hpglX)},
        {"IMPORT_UNIT_HPGL_Y", cfg_bindDouble("IMPORT_UNIT_HPGL_Y", &v.hpglY)},
        {"MARKER_SIZE", cfg_bindDouble("MARKER_SIZE", &v.marker)},
        {"SHOWPREVIEW", cfg_bindInt("SHOWPREVIEW", &v.showPreview)},
        {"SAVEPREVIEW", cfg_bindInt("SAVEPREVIEW", &v.savePreview)},
        {"UNIT", cfg_bindInt("UNIT", &v.unit)},
        {"IREFV", cfg_bindInt("IREFV", &v.irefv)},
        {"DIGIGLBL", cfg_bindInt("DIGIGLBL", &v.digiglbl)},
        {"LINEXOR", cfg_bindInt("LINEXOR", &v.linexor)},
        {"MEASURE", cfg_bindInt("MEASURE", &v.measure)},
        {"CREATOR", cfg_bindText("CREATOR", v.creator, sizeof v.creator)},
        {"LEGEND_ON", cfg_bindShort("LEGEND_ON", &v.legendOn)},
        {"LEGEND", cfg_bindFileSpec("LEGEND", &v.legend)},
        {"PS_LIMIT", cfg_bindInt("PS_LIMIT", &v.psLimit)},
        {"PLOT_COPYDIST_X", cfg_bindDouble("PLOT_COPYDIST_X", &v.copyX)},
        {"PLOT_COPYDIST_Y", cfg_bindDouble("PLOT_COPYDIST_Y", &v.copyY)},
        {"PLOT_SEGOVERLAP_X", cfg_bindDouble("PLOT_SEGOVERLAP_X", &v.overlapX)},
        {"PLOT_SEGOVERLAP_Y", cfg_bindDouble("PLOT_SEGOVERLAP_Y", &v.overlapY)},
        {"PLOT_FILLDIST", cfg_bindDouble("PLOT_FILLDIST", &v.fill)},
        {"PLOT_WEEDDIST", cfg_bindDouble("PLOT_WEEDDIST", &v.weed)},
        {"PLOT_RETURNPOS", cfg_bindInt("PLOT_RETURNPOS", &v.returnPos)},
        {"PLOT_SEGCUT_X", cfg_bindShort("PLOT_SEGCUT_X", &v.segCutX)},
        {"PLOT_SEGCUT_Y", cfg_bindShort("PLOT_SEGCUT_Y", &v.segCutY)},
        {"PLOT_SEGMARK_ONZERO", cfg_bindInt("PLOT_SEGMARK_ONZERO", &v.segMark)},
        {"PLOT_QUALITY", cfg_bindInt("PLOT_QUALITY", &v.quality)},
        {"TAB_ID", cfg_bindInt("TAB_ID", &v.tabId)},
        {"TAB_ID+", cfg_bindCompanion("TAB_ID", &v.tabPresent)},
        {"TAB_BAUDRATE", cfg_bindInt("TAB_BAUDRATE", &v.baud)},
        {"TAB_DATABITS", cfg_bindInt("TAB_DATABITS", &v.dataBits)},
        {"TAB_STOPBITS", cfg_bindInt("TAB_STOPBITS", &v.stopBits)},
        {"TAB_PARITY", cfg_bindInt("TAB_PARITY", &v.parity)},
        {"TAB_HARDPROT", cfg_bindShort("TAB_HARDPROT", &v.hardProt)},
        {"TAB_HARDPROT+", cfg_bindCompanion("TAB_HARDPROT", &v.cts)},
        {"TAB_PORT", cfg_bindInt("TAB_PORT", &v.comPort)},
        {"TAB_WIDTH", cfg_bindDouble("TAB_WIDTH", &v.tabWidth)},
        {"TAB_HEIGHT", cfg_bindDouble("TAB_HEIGHT", &v.tabHeight)},
        {"TAB_RES", cfg_bindDouble("TAB_RES", &v.tabRes)},
        {"DOC_INFOLABEL_8+", cfg_bindCompanion("DOC_INFOLABEL_8", &v.labelsRead)},
    };
    for (auto& r : rcs)
        EXPECT_EQ(r.rc, 0) << r.key;
    // Keys count from 1 and the array from 0: labels[0] belongs to DOC_INFOLABEL_1, labels[7] to
    // DOC_INFOLABEL_8.
    for (int i = 0; i < 8; ++i) {
        std::string key = "DOC_INFOLABEL_" + std::to_string(i + 1);
        EXPECT_EQ(cfg_bindText(key.c_str(), v.labels[i], sizeof v.labels[i]), 0) << key;
    }
}

// Owns the scratch directory and the record that the keys are bound to. GoogleTest builds a new
// object for each test, so no value in v_ comes from the test before.
class ProgramSettingsTest : public ::testing::Test {
  protected:
    // The variable is set before the identity and the program directory are initialised, so that
    // nothing after it can work with the user's own configuration directory.
    void SetUp() override {
        std::string base = kaltest::makeScratchDir("kal-prog");
        ASSERT_FALSE(base.empty());
        dir_ = base;
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        bindAll(v_);
    }
    // Undoes SetUp in an order that matters: the bindings go first because they point into v_, the
    // doubles are taken out so that the next test does not meet them, and the directory goes only
    // after the settings file is closed.
    void TearDown() override {
        cfg_unbindAll();
        core_installServices(nullptr);
        cfg_closeSettings();
        cfg_freeIdentity();
        fs::remove_all(dir_);
    }
    // Binary mode keeps each "\r\n" as written. The stream is a temporary that is closed at the
    // end of its statement, so the bytes are on disk before the settings are opened.
    void open(const std::string& bytes) {
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << bytes;
        ASSERT_EQ(cfg_openSettings(), 0);
    }
    // Reads from disk, so it shows what a save has written and not what is merely held in memory.
    std::string file() { return kaltest::readFile(dir_ + "/KAL32.INI"); }

    std::string dir_;
    Values v_;
};

// UNIT and TAB_ID stand in a foreign section here and must not be picked up.
TEST_F(ProgramSettingsTest, FileWithoutTheMainSectionGivesTheDefaults) {
    open("[Other]\r\nUNIT=2\r\nTAB_ID=3\r\n");
    // These three start with values other than the defaults, so a load that skipped missing keys
    // would be noticed: cts must go from 1 to 0, unit from 2 to 0, and the font directory to "@".
    v_.cts = 1;
    v_.unit = 2;
    sys_setKindDirectory(FILE_KIND_FONT, "/old/fonts");
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.unit, 0);
    EXPECT_EQ(v_.irefv, 1);
    EXPECT_EQ(v_.quality, 5);
    EXPECT_EQ(v_.fill, 0.25);
    EXPECT_EQ(v_.weed, 10.0);
    EXPECT_EQ(v_.tabWidth, 300.0);
    EXPECT_EQ(v_.tabHeight, 300.0);
    EXPECT_EQ(v_.hpglX, 0.025);
    EXPECT_EQ(v_.hpglY, 0.025);
    EXPECT_EQ(v_.marker, 1.5);
    EXPECT_EQ(v_.tabId, -1);
    EXPECT_EQ(v_.tabPresent, 0);
    EXPECT_STREQ(sys_kindDirectory(FILE_KIND_FONT), "@");
    EXPECT_STREQ(sys_kindDirectory(FILE_KIND_LOGO), "@");
    // The rest of the table.
    EXPECT_STREQ(v_.spool.path, sys_programDir());
    EXPECT_STREQ(v_.doc.path, sys_programDir());
    EXPECT_STREQ(v_.imp.path, sys_programDir());
    EXPECT_STREQ(v_.exp.path, sys_programDir());
    EXPECT_EQ(v_.psLimit, 1000);  // keeps what it held
    EXPECT_EQ(v_.baud, 8);
    EXPECT_EQ(v_.dataBits, 3);
    EXPECT_EQ(v_.stopBits, 2);
    EXPECT_EQ(v_.parity, 0);
    EXPECT_EQ(v_.hardProt, 1);
    EXPECT_EQ(v_.cts, 0);
    EXPECT_EQ(v_.tabRes, 0.0);
    EXPECT_EQ(v_.labelsRead, 1);
    EXPECT_EQ(v_.legendOn, 0);
    EXPECT_STREQ(v_.creator, "");
}

// Out-of-range numbers do not share one rule: UNIT=7 and UNIT=-1 fall back to 0 and IREFV=5 to its
// default 1, while PLOT_QUALITY=0 is raised to 1 although its default is 5, and SHOWPREVIEW=5
// becomes 1.
TEST_F(ProgramSettingsTest, RangeRules) {
    struct Case {
        const char* line;
        // A pointer to member lets each row name the field its key is bound to; v_.*c.field reads
        // it below.
        int32_t Values::*field;
        int32_t expected;
    } ints[] = {
        {"UNIT=7", &Values::unit, 0},
        {"UNIT=2", &Values::unit, 2},
        {"UNIT=-1", &Values::unit, 0},
        {"IREFV=5", &Values::irefv, 1},
        {"IREFV=0", &Values::irefv, 0},
        {"PLOT_QUALITY=0", &Values::quality, 1},
        {"PLOT_QUALITY=3", &Values::quality, 3},
        {"SHOWPREVIEW=5", &Values::showPreview, 1},
        {"PLOT_RETURNPOS=abc", &Values::returnPos, 2},  // unreadable text keeps the value
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(c.line);
        open(std::string("[Kalvio/Windows]\r\n") + c.line + "\r\n");
        // Set before each load for the row PLOT_RETURNPOS=abc, which must still find the 2; the
        // other rows look at other fields.
        v_.returnPos = 2;
        cfg_loadSettings(-1);
        EXPECT_EQ(v_.*c.field, c.expected);
        cfg_closeSettings();
    }
    // The reader stores 1 divided by the text: 0.5 gives 2.0 and 100 gives 0.01. Zero has no
    // reciprocal and stays 0.0.
    struct DCase {
        const char* line;
        double expected;
    } res[] = {{"TAB_RES=0.5", 2.0}, {"TAB_RES=0", 0.0}, {"TAB_RES=100", 0.01}};
    for (const DCase& c : res) {
        SCOPED_TRACE(c.line);
        open(std::string("[Kalvio/Windows]\r\n") + c.line + "\r\n");
        cfg_loadSettings(-1);
        EXPECT_DOUBLE_EQ(v_.tabRes, c.expected);
        cfg_closeSettings();
    }
    open("[Kalvio/Windows]\r\nTAB_ID=3\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.tabPresent, 1);
}

// LEGEND_ON=1 counts only together with a usable LEGEND. The key is first missing, then NONE, and
// both times the switch must come out as 0. The third file names a Windows path, which is split
// and loses its drive: C:\KAL\LEGENDE.KAL becomes directory /KAL and name LEGENDE.KAL.
TEST_F(ProgramSettingsTest, MissingOrRejectedLegendSwitchesTheLegendOff) {
    open("[Kalvio/Windows]\r\nLEGEND_ON=1\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.legendOn, 0);
    cfg_closeSettings();
    open("[Kalvio/Windows]\r\nLEGEND_ON=1\r\nLEGEND=NONE\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.legendOn, 0);
    cfg_closeSettings();
    open("[Kalvio/Windows]\r\nLEGEND_ON=1\r\nLEGEND=C:\\KAL\\LEGENDE.KAL\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.legendOn, 1);
    EXPECT_STREQ(v_.legend.dir.path, "/KAL");
    EXPECT_STREQ(v_.legend.name, "LEGENDE.KAL");
}

// Test doubles of the recent lists and of the current device.
std::vector<std::string> gSeen;
// What getRecent answers. The tests use 3, 0 and -1 to see for which answers a save writes each
// list.
int gGetAnswer = 0;
int32_t gDeviceId = 0;

// Notes each record as "directory|name", so an empty record shows up as "|". Both recent lists use
// this double and each call clears gSeen, so a test that wants to see one list must leave the
// other one out.
int setRecent(const FileSpec* items, int count) {
    gSeen.clear();
    for (int i = 0; i < count; ++i)
        gSeen.push_back(std::string(items[i].dir.path) + "|" + items[i].name);
    return 0;
}
// Fills the records 0 and 2 and leaves 1 empty, whatever gGetAnswer says, so that a save can be
// seen to skip the gap without renumbering. count must be at least 3.
int getRecent(FileSpec* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = FileSpec{};
    std::strcpy(out[0].dir.path, "/docs");
    std::strcpy(out[0].name, "A.KAL");
    std::strcpy(out[2].dir.path, "/docs");
    std::strcpy(out[2].name, "C.KAL");
    return gGetAnswer;
}
void loadDevice(int32_t id) {
    gDeviceId = id;
}
// Writes one key into the main section and one into a section of its own. The place of
// AKT_PLOTTER_ID in the saved file thus shows when the save calls this hook.
void saveDevice() {
    ini_putInt(cfg_iniSection(), "AKT_PLOTTER_ID", 42);
    ini_putString("Device", "WIDTH", "1.000000");
}

// Installs the doubles as core's services: the recent documents, the recent colour tables, the
// device, each when asked for.
void useDoubles(bool files, bool tables, bool device) {
    // Starts from the services now installed, so the entries not named here stay as they are. The
    // six named ones are always set, to a double or to null, so nothing remains from an earlier
    // call.
    CoreServices services = core_services();
    services.setRecentFiles = files ? setRecent : nullptr;
    services.getRecentFiles = files ? getRecent : nullptr;
    services.setRecentTables = tables ? setRecent : nullptr;
    services.getRecentTables = tables ? getRecent : nullptr;
    services.loadDevice = device ? loadDevice : nullptr;
    services.saveDevice = device ? saveDevice : nullptr;
    ASSERT_EQ(core_installServices(&services), 0);
}

// The key's number is the index in the list: MRU_DOC_1 arrives as the second of four documents,
// MRU_CTAB_9 as the last of ten colour tables. Missing entries arrive as empty records. The device
// id is handed on unchanged, -1 included.
TEST_F(ProgramSettingsTest, RecentListsAndTheDeviceGoThroughTheirHooks) {
    open("[Kalvio/Windows]\r\nMRU_DOC_1=/a/B.KAL\r\nMRU_CTAB_9=/c/T.CTB\r\n");
    useDoubles(true, false, false);
    cfg_loadSettings(7);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"|", "/a|B.KAL", "|", "|"}));
    useDoubles(false, true, true);
    cfg_loadSettings(-1);
    // Stops the test if the list is shorter, since the next line reads element 9.
    ASSERT_EQ(gSeen.size(), 10u);
    EXPECT_EQ(gSeen[9], "/c|T.CTB");
    EXPECT_EQ(gDeviceId, -1);
    cfg_loadSettings(7);
    EXPECT_EQ(gDeviceId, 7);

    // Colour tables are written for any count, documents only for the answer 0.
    cfg_unbindAll();
    useDoubles(true, true, false);
    gGetAnswer = 3;
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::string text = file();
    EXPECT_EQ(text.find("MRU_DOC_0"), std::string::npos);
    // Record 1 is empty and gets no key, while record 2 keeps its number.
    EXPECT_NE(text.find("MRU_CTAB_0=/docs/A.KAL\r\nMRU_CTAB_2=/docs/C.KAL\r\n"), std::string::npos);
    EXPECT_NE(text.find("MRU_CTAB_9=/c/T.CTB"), std::string::npos);  // old keys stay
    gGetAnswer = 0;
    ASSERT_EQ(cfg_saveSettings(), 0);
    EXPECT_NE(file().find("MRU_DOC_0=/docs/A.KAL\r\nMRU_DOC_2=/docs/C.KAL\r\n"), std::string::npos);
    gGetAnswer = -1;
    useDoubles(false, true, false);
    // An empty value deletes the key. Without this, MRU_CTAB_0 from the earlier save would still
    // stand in the file and hide that the answer -1 writes no tables.
    ini_putString(cfg_iniSection(), "MRU_CTAB_0", "");
    ASSERT_EQ(cfg_saveSettings(), 0);
    EXPECT_EQ(file().find("MRU_CTAB_0"), std::string::npos);
}

// A missing service is traced and passed over: load and save both go on, and the file keeps the
// recent entries it had.
TEST_F(ProgramSettingsTest, WithoutServicesTheRecentListsAndTheDeviceAreLeftOut) {
    open("[Kalvio/Windows]\r\nMRU_DOC_1=/a/B.KAL\r\n");
    std::string trace = kaltest::traceOf([] {
        cfg_loadSettings(-1);
        EXPECT_EQ(cfg_saveSettings(), 0);
    });
    for (const char* entry : {"setRecentFiles", "setRecentTables", "loadDevice", "getRecentFiles",
                              "getRecentTables", "saveDevice"})
        EXPECT_TRUE(kaltest::tracesMissingService(trace, entry)) << entry;
    std::string text = file();
    EXPECT_NE(text.find("MRU_DOC_1=/a/B.KAL\r\n"), std::string::npos);  // as it was
    EXPECT_EQ(text.find("MRU_DOC_0"), std::string::npos);
    EXPECT_EQ(text.find("AKT_PLOTTER"), std::string::npos);
}

// Setting a key removes the old line and appends a new one, so the file ends up in the order of
// the write calls. UNIT=1 therefore moves from the top to its place in the list, while TAB_RES and
// OWN_KEY, which a save does not write, stay in front with their old text.
TEST_F(ProgramSettingsTest, SaveWritesTheKeysInTheirOrder) {
    open("[Kalvio/Windows]\r\nUNIT=1\r\nTAB_RES=2\r\nOWN_KEY=x\r\n");
    useDoubles(false, false, true);
    cfg_loadSettings(-1);
    std::strcpy(v_.creator, "Me");
    std::strcpy(v_.legend.dir.path, "/kal");
    std::strcpy(v_.legend.name, "L.KAL");
    v_.legendOn = 1;
    // Any value but 0 or 1 would do as well to show that the flag is not written as it stands: 3
    // comes out as SHOWPREVIEW=1.
    v_.showPreview = 3;
    v_.segCutX = 1;
    v_.quality = 4;
    v_.tabId = 2;
    sys_setKindDirectory(FILE_KIND_FONT, "/fonts");
    ASSERT_EQ(cfg_saveSettings(), 0);
    // The program directory differs from run to run, so it is put into the expected text here.
    std::string p = sys_programDir();
    std::string expected =
        "\r\n\r\n[Kalvio/Windows]\r\nTAB_RES=2\r\nOWN_KEY=x\r\n"
        "APPLDIR=" +
        p + "\r\nSPOOLDIR=" + p + "\r\nDOCDIR=" + p +
        "\r\nFONTDIR=/fonts\r\nSYMBOLDIR=@\r\nIMPDIR=" + p + "\r\nIMPTYPE=0\r\nEXPDIR=" + p +
        "\r\nEXPTYPE=0\r\nSHOWPREVIEW=1\r\nSAVEPREVIEW=0\r\nUNIT=1\r\nIREFV=1\r\nDIGIGLBL=0\r\n"
        "MEASURE=0\r\nCREATOR=Me\r\nLEGEND_ON=1\r\nLEGEND=/kal/L.KAL\r\nAKT_PLOTTER_ID=42\r\n"
        "PLOT_COPYDIST_X=0.000000\r\nPLOT_COPYDIST_Y=0.000000\r\nPLOT_SEGOVERLAP_X=0.000000\r\n"
        "PLOT_SEGOVERLAP_Y=0.000000\r\nPLOT_FILLDIST=0.250000\r\nPLOT_WEEDDIST=10.000000\r\n"
        "PLOT_RETURNPOS=0\r\nPLOT_SEGCUT_X=1\r\nPLOT_SEGCUT_Y=0\r\nPLOT_QUALITY=4\r\n"
        "TAB_ID=2\r\nTAB_BAUDRATE=8\r\nTAB_DATABITS=3\r\nTAB_STOPBITS=2\r\nTAB_PARITY=0\r\n"
        "TAB_HARDPROT=1\r\nTAB_PORT=0\r\nTAB_WIDTH=300.000000\r\nTAB_HEIGHT=300.000000\r\n"
        "\r\n\r\n[Device]\r\nWIDTH=1.000000\r\n";
    EXPECT_EQ(file(), expected);

    // Without bindings only the keys of core itself are written.
    cfg_unbindAll();
    // Deleted by hand, because a save leaves old keys in place; if UNIT were still bound, the save
    // would bring it back.
    ini_putString(cfg_iniSection(), "UNIT", "");
    ASSERT_EQ(cfg_saveSettings(), 0);
    EXPECT_EQ(file().find("UNIT="), std::string::npos);
}

// A missing directory gives the program directory and type 0, still with result 0. The 9 in type
// shows that the default is really stored.
TEST_F(ProgramSettingsTest, BitmapDirectory) {
    open("");
    DirRecord dir{};
    int32_t type = 9;
    EXPECT_EQ(cfg_loadBitmapDir(&dir, &type), 0);
    EXPECT_STREQ(dir.path, sys_programDir());
    EXPECT_EQ(type, 0);
    std::strcpy(dir.path, "/pictures");
    EXPECT_EQ(cfg_saveBitmapDir(&dir, 2), 0);
    DirRecord back{};
    EXPECT_EQ(cfg_loadBitmapDir(&back, &type), 0);
    EXPECT_STREQ(back.path, "/pictures");
    EXPECT_EQ(type, 2);
}

// An unknown key and a null target share one error code; a known key bound to the wrong type has
// another. UNIT has no companion, which also counts as a wrong type.
TEST_F(ProgramSettingsTest, BindingChecksKeyAndType) {
    int32_t i = 0;
    double d = 0;
    int16_t s = 0;
    EXPECT_EQ(cfg_bindInt("NO_SUCH_KEY", &i), CFG_ERR_NO_KEY);
    EXPECT_EQ(cfg_bindInt("UNIT", nullptr), CFG_ERR_NO_KEY);
    EXPECT_EQ(cfg_bindDouble("UNIT", &d), CFG_ERR_KEY_TYPE);
    EXPECT_EQ(cfg_bindInt("TAB_WIDTH", &i), CFG_ERR_KEY_TYPE);
    EXPECT_EQ(cfg_bindCompanion("UNIT", &s), CFG_ERR_KEY_TYPE);
    // A record that goes away takes its bindings with it.
    open("[Kalvio/Windows]\r\nUNIT=2\r\n");
    // Removes bindings by the address range of their targets, so the owner of a record need not
    // list its keys. The load must then leave unit at 9 although the file says 2.
    cfg_unbindRange(&v_, sizeof v_);
    v_.unit = 9;
    cfg_loadSettings(-1);
    EXPECT_EQ(v_.unit, 9);
}

}  // namespace
