/*
 * Checks how a device's settings travel between three places: its definition in a DeviceRecord,
 * its own section of KAL32.INI and the live plotterSettings of the device module. Selecting a
 * device fills the live settings from the definition, reading the section lays the saved keys over
 * them, and saving writes them back under the device's name. The fixtures bring the modules up on
 * a scratch directory; the tests write settings files as raw bytes, run these steps and compare
 * fields and resulting text. The module records are shared by the whole process, so the teardown
 * has to reset them.
 */
#include "output/device_settings.h"
#include "kal_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "program_services.h"

namespace {

namespace fs = std::filesystem;

// A device list as the definition reader leaves it: sorted by name.
PlotterListEntry kList[] = {
    {"Alpha", 10, 0},
    {"Beta", 20, 0},
    {"Gamma", 30, 0},
};

class DeviceSettingsTest : public ::testing::Test {
  protected:
    kaltest::ProgramServices services;
    void SetUp() override {
        std::string base = kaltest::makeScratchDir("kal-dev");
        ASSERT_FALSE(base.empty());
        dir_ = base;
        // The variable has to be set before the identity and the program directory are
        // initialised, so that cfg_openSettings later finds the KAL32.INI that open() writes to
        // dir_.
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        ASSERT_EQ(port_initModule(), 0);
        ASSERT_EQ(plot_initModule(), 1);
        dev_.plotterList = kList;
        dev_.plotterCount = 3;
        // All three listed devices share this one record, so switching devices changes the section
        // that is read but not the definition behind it.
        dev_.deviceRecord = &record_;
        ASSERT_EQ(dev_bindSettings(), 0);
    }
    void TearDown() override {
        dev_unbindSettings();
        cfg_closeSettings();
        cfg_unbindAll();
        plot_cleanupModule();
        port_cleanupModule();
        dev_resetModule();
        cfg_freeIdentity();
        fs::remove_all(dir_);
    }
    // The unnamed stream is closed at the end of its statement, so the file is complete before
    // cfg_openSettings reads it. A failing ASSERT leaves only this helper, not the test that
    // called it.
    void open(const std::string& bytes) {
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << bytes;
        ASSERT_EQ(cfg_openSettings(), 0);
    }
    std::string file() { return kaltest::readFile(dir_ + "/KAL32.INI"); }

    std::string dir_;
    DeviceRecord record_;
    DeviceModule& dev_ = dev_module();
};

// The file pairs id 20 with the name Wrong. Loading goes by the id and finds index 1, and saving
// takes the name from the list entry there, which gives Beta.
TEST_F(DeviceSettingsTest, SaveWritesTheDeviceNameBesideItsId) {
    open("[Kalvio/Windows]\r\nAKT_PLOTTER_ID=20\r\nAKT_PLOTTER_NAME=Wrong\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(dev_.currentDeviceId, 20);
    EXPECT_EQ(dev_.currentDeviceIndex, 1);
    ASSERT_EQ(cfg_saveSettings(), 0);
    EXPECT_NE(file().find("\r\nAKT_PLOTTER_ID=20\r\nAKT_PLOTTER_NAME=Beta\r\n"), std::string::npos);
}

TEST_F(DeviceSettingsTest, EachDeviceReadsItsOwnSection) {
    open(
        "[Kalvio/Windows]\r\nAKT_PLOTTER_ID=10\r\n"
        "[Alpha]\r\nWIDTH=500\r\nXOFFSET=3\r\nBAUDRATE=9\r\nNETQUEUE=lp-queue\r\n"
        "[Beta]\r\nWIDTH=700\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(dev_.plotterSettings.width, 500.0);
    EXPECT_EQ(dev_.plotterSettings.xOffset, 3.0);
    EXPECT_EQ(dev_.plotterSettings.port.baudIndex, 9);
    EXPECT_STREQ(dev_.plotterSettings.port.portName, "lp-queue");
    // The id passed here wins over the 10 in the file. Beta's section holds only WIDTH, so the
    // rest must fall back to the definition instead of keeping Alpha's values: the offset goes
    // from 3 to 10, the baud index from 9 to 0.
    cfg_loadSettings(20);
    EXPECT_EQ(dev_.plotterSettings.width, 700.0);
    EXPECT_EQ(dev_.plotterSettings.xOffset, 10.0);  // the definition's value
    EXPECT_EQ(dev_.plotterSettings.port.baudIndex, 0);
    EXPECT_STREQ(dev_.plotterSettings.port.portName, "");
    // A device without a section keeps its definition's values.
    cfg_loadSettings(30);
    EXPECT_EQ(dev_.currentDeviceId, 30);
    EXPECT_EQ(dev_.plotterSettings.width, 0.0);
    EXPECT_EQ(dev_.plotterSettings.port.xonChar, 17);
    EXPECT_EQ(dev_.plotterSettings.port.xoffChar, 19);
    // An id no device has selects the first of the list.
    cfg_loadSettings(99);
    EXPECT_EQ(dev_.currentDeviceId, 10);
    EXPECT_EQ(dev_.plotterSettings.width, 500.0);
}

TEST_F(DeviceSettingsTest, WithoutDevicesNothingIsCurrent) {
    dev_.plotterCount = 0;
    open("[Kalvio/Windows]\r\nAKT_PLOTTER_ID=10\r\n");
    cfg_loadSettings(-1);
    EXPECT_EQ(dev_.currentDeviceId, -1);
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::string text = file();
    EXPECT_NE(text.find("AKT_PLOTTER_ID=-1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("AKT_PLOTTER_NAME"), std::string::npos);
}

// A definition with handshake by CTS, a knife, the window query, automatic transport and two free
// doubles, as the definition reader would leave it.
struct Definition {
    double dblValues[2] = {1.25, 7.5};
    double userDoubles[2] = {};
    // Stores the addresses of this object's arrays in the record and the settings, so the object
    // must stay alive while the device is selected, read or saved.
    void apply() {
        DeviceRecord* deviceRecord = dev_module().deviceRecord;
        deviceRecord->flags = DEV_F_CTS_HANDSHAKE | DEV_F_CAN_CUT | DEV_F_QUERY_WINDOW;
        deviceRecord->options = DEV_OPT_AUTO_TRANSPORT;
        deviceRecord->optionsDefault = 0x4;
        deviceRecord->width = 1200;
        deviceRecord->defSpeed = 2;
        deviceRecord->defTool = 3;
        // The byte is above 127 and is widened as a signed value: 0x91 is 145, which arrives in
        // the port's 32-bit xonChar as 145 - 256 = -111.
        deviceRecord->xonChar = char(0x91);
        deviceRecord->rint[5] = 66;
        deviceRecord->dblCount = 2;
        deviceRecord->dblValues = dblValues;
        dev_module().plotterSettings.userDoubles = userDoubles;
    }
};

TEST_F(DeviceSettingsTest, SectionKeysDefaultToTheDefinition) {
    open("[Alpha]\r\nDBL1=2.5\r\nHARDPROT=0\r\nINITFILE_ON=1\r\nFLAGS=12\r\n");
    Definition def;
    def.apply();
    // Selection does not read the section: after it DBL1 is still 7.5 and the handshake still on,
    // although the file says 2.5 and HARDPROT=0. Those keys take effect in dev_readDeviceSection
    // below.
    ASSERT_EQ(dev_selectDevice(10, 1, 1), 1);
    // Two option fields feed the settings: the auto-transport bit in options gives the stripe
    // distance of 20, while the options value itself is taken from optionsDefault, here 0x4.
    EXPECT_EQ(dev_.plotterSettings.yStripeDist, 20.0);
    EXPECT_EQ(dev_.plotterSettings.cut, 1);
    EXPECT_EQ(dev_.plotterSettings.usePlotterWindow, 1);
    EXPECT_EQ(dev_.plotterSettings.options, 0x4);
    EXPECT_EQ(dev_.plotterSettings.speed, 2);
    EXPECT_EQ(dev_.plotterSettings.rint[5], 66);
    EXPECT_EQ(dev_.plotterSettings.port.hardwareHandshake, 1);
    EXPECT_EQ(dev_.plotterSettings.port.ctsHandshake, 1);
    EXPECT_EQ(dev_.plotterSettings.port.xonChar, int32_t(static_cast<signed char>(0x91)));
    EXPECT_EQ(def.userDoubles[1], 7.5);

    dev_.plotterSettings.port.ctsHandshake = 0;
    // HARDPROT, FLAGS and DBL1 now come from the file, the width and DBL0 still from the
    // definition. HARDPROT and HARDPROTTYPE are independent, so the handshake ends up off with its
    // CTS type set.
    dev_readDeviceSection("Alpha");
    EXPECT_EQ(dev_.plotterSettings.width, 1200.0);
    EXPECT_EQ(dev_.plotterSettings.port.hardwareHandshake, 0);
    EXPECT_EQ(dev_.plotterSettings.port.ctsHandshake, 1);  // set again from the definition
    EXPECT_EQ(dev_.plotterSettings.flags, 12);
    EXPECT_EQ(def.userDoubles[0], 1.25);
    EXPECT_EQ(def.userDoubles[1], 2.5);
    EXPECT_EQ(plot_module().plotWindowData.currentTool, 3);
    EXPECT_EQ(plot_state()->initFileOn, 0);  // INITFILE missing
    EXPECT_EQ(plot_state()->arcMinAngle, 0.1);
}

TEST_F(DeviceSettingsTest, SelectingWithOnlyThePortKeepsThePlotValues) {
    Definition def;
    def.apply();
    dev_.plotterSettings.width = 55;
    dev_.plotterSettings.options = 0x10;
    // The arguments after the id choose what is filled from the definition: first the port, then
    // the plot values. With 1 and 0 the CTS handshake arrives, while the width stays 55 instead of
    // becoming 1200.
    ASSERT_EQ(dev_selectDevice(20, 1, 0), 1);
    EXPECT_EQ(dev_.plotterSettings.width, 55.0);
    EXPECT_EQ(dev_.plotterSettings.options, 0x10);
    EXPECT_EQ(dev_.plotterSettings.port.ctsHandshake, 1);
    // Unlike cfg_loadSettings, which falls back to the first device, this call answers an unknown
    // id with 0 and leaves the current device as it was.
    EXPECT_EQ(dev_selectDevice(77, 1, 1), 0);
    EXPECT_EQ(dev_.currentDeviceId, 20);
}

TEST_F(DeviceSettingsTest, DeviceSectionIsWrittenInItsOrder) {
    open("");
    Definition def;
    def.apply();
    ASSERT_EQ(dev_selectDevice(30, 1, 1), 1);
    std::strcpy(dev_.plotterSettings.port.portName, "queue");
    std::strcpy(plot_state()->initFile.dir.path, "/init");
    std::strcpy(plot_state()->initFile.name, "I.TXT");
    plot_state()->initFileOn = 1;
    dev_saveSettings();
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::string text = file();
    // FLAGS is 84 because the definition's three flags add up to 0x54. RINT6 is rint[5], since
    // these keys count from 1, while DBL0 and DBL1 count from 0. Doubles are written with six
    // decimals, and INITFILE joins directory and name with a slash. The XON and XOFF characters
    // have no key here, so a reload takes them from the definition.
    const std::string section =
        "\r\n\r\n[Gamma]\r\nBAUDRATE=0\r\nDATABITS=0\r\nSTOPBITS=0\r\nPARITY=0\r\nHARDPROT=1\r\n"
        "HARDPROTTYPE=1\r\nPORT=0\r\nPORTNUMBER=0\r\nPORTTYPE=0\r\nNETQUEUE=queue\r\n"
        "XOFFSET=10.000000\r\nYOFFSET=10.000000\r\nCUT=1\r\nWIDTH=1200.000000\r\n"
        "HEIGHT=0.000000\r\nUSEPLOTTERWINDOW=1\r\nYSTRIPEDIST=20.000000\r\nSPEED=2\r\nACCEL=0\r\n"
        "OPTIONS=4\r\nRINT1=0\r\nRINT2=0\r\nRINT3=0\r\nRINT4=0\r\nRINT5=0\r\nRINT6=66\r\n"
        "FLAGS=84\r\nDBL0=1.250000\r\nDBL1=7.500000\r\nINITFILE_ON=1\r\nINITFILE=/init/I.TXT\r\n";
    ASSERT_NE(text.find(section), std::string::npos) << text;
    EXPECT_EQ(text.find("DEF_TOOL"), std::string::npos);

    // With a tool list file the tool keys follow the doubles.
    std::strcpy(plot_module().plotWindowData.toolListFile.name, "T.ZTL");
    std::strcpy(plot_module().plotWindowData.toolListFile.dir.path, "/tools");
    plot_module().plotWindowData.currentTool = 2;
    // This time dev_saveSettings is not called: cfg_saveSettings gathers the current device's
    // section on its own.
    ASSERT_EQ(cfg_saveSettings(), 0);
    EXPECT_NE(
        file().find("DBL1=7.500000\r\nDEF_TOOL=2\r\nTOOLLIST=/tools/T.ZTL\r\nINITFILE_ON=1\r\n"),
        std::string::npos);
}

// A field of the device section, the value it is saved with and the key that holds it.
template <typename T>
struct Case {
    const char* key;
    T* field;
    T value;
};

// Every key the section writes reads back into its own field, whatever the field held before.
TEST_F(DeviceSettingsTest, EveryWrittenKeyReadsBackIntoItsField) {
    open("");
    Definition def;
    def.apply();
    ASSERT_EQ(dev_selectDevice(20, 1, 1), 1);
    PlotterSettings& s = dev_.plotterSettings;
    PortSettings& p = s.port;
    PlotModule& m = plot_module();
    // The values differ from what the definition supplies, for instance CUT 0 against 1, SPEED 1
    // against 2 and RINT6 16 against 66. A key lost on the way would therefore show up as the
    // definition's value.
    const Case<int32_t> ints[] = {
        {"BAUDRATE", &p.baudIndex, 7},
        {"DATABITS", &p.dataBitsIndex, 2},
        {"STOPBITS", &p.stopBitsIndex, 1},
        {"PARITY", &p.parityIndex, 2},
        {"HARDPROTTYPE", &p.ctsHandshake, 0},  // the definition says CTS
        {"PORT", &p.comIndex, 3},
        {"PORTNUMBER", &p.lptIndex, 2},
        {"PORTTYPE", &p.kind, PORT_KIND_NAMED},
        {"CUT", &s.cut, 0},
        {"USEPLOTTERWINDOW", &s.usePlotterWindow, 0},
        {"SPEED", &s.speed, 1},
        {"ACCEL", &s.accel, 3},
        {"OPTIONS", &s.options, 0x13},
        {"RINT1", &s.rint[0], 11},
        {"RINT2", &s.rint[1], 12},
        {"RINT3", &s.rint[2], 13},
        {"RINT4", &s.rint[3], 14},
        {"RINT5", &s.rint[4], 15},
        {"RINT6", &s.rint[5], 16},
        {"FLAGS", &s.flags, 0x12345},
        {"DEF_TOOL", &m.plotWindowData.currentTool, 5},
    };
    const Case<int16_t> shorts[] = {
        {"HARDPROT", &p.hardwareHandshake, 0},
        {"INITFILE_ON", &m.plotState.initFileOn, 1},
    };
    // Each value is an exact binary fraction with at most three decimals, so it survives being
    // written with six and can be compared without a tolerance.
    const Case<double> doubles[] = {
        {"XOFFSET", &s.xOffset, 1.5},         {"YOFFSET", &s.yOffset, 2.25},
        {"WIDTH", &s.width, 812.5},           {"HEIGHT", &s.height, 610.75},
        {"YSTRIPEDIST", &s.yStripeDist, 7.5}, {"DBL0", &def.userDoubles[0], 3.125},
        {"DBL1", &def.userDoubles[1], 9.5},
    };
    auto each = [&](auto fn) {
        for (const auto& c : ints)
            fn(c);
        for (const auto& c : shorts)
            fn(c);
        for (const auto& c : doubles)
            fn(c);
    };
    each([](const auto& c) { *c.field = c.value; });
    std::strcpy(p.portName, "queue-9");
    // A tool list file must be named here, or DEF_TOOL would not be written and the tool would
    // come back as the definition's 3. INITFILE_ON likewise needs an INITFILE to be read as 1.
    std::strcpy(m.plotWindowData.toolListFile.dir.path, "/tools");
    std::strcpy(m.plotWindowData.toolListFile.name, "T.ZTL");
    std::strcpy(m.plotState.initFile.dir.path, "/init");
    std::strcpy(m.plotState.initFile.name, "I.TXT");
    dev_saveSettings();

    // Shifting each field by 100 means that a match after the read cannot be a leftover: CUT goes
    // from 0 to 100 and must return to 0.
    each([](const auto& c) { *c.field = decltype(c.value)(c.value + 100); });
    std::strcpy(p.portName, "other");
    m.plotWindowData.toolListFile = FileSpec{};
    m.plotState.initFile = FileSpec{};
    dev_readDeviceSection("Beta");
    each([](const auto& c) { EXPECT_EQ(*c.field, c.value) << c.key; });
    EXPECT_STREQ(p.portName, "queue-9");
    EXPECT_STREQ(m.plotWindowData.toolListFile.dir.path, "/tools");
    EXPECT_STREQ(m.plotWindowData.toolListFile.name, "T.ZTL");
    EXPECT_STREQ(m.plotState.initFile.dir.path, "/init");
    EXPECT_STREQ(m.plotState.initFile.name, "I.TXT");
}

TEST_F(DeviceSettingsTest, MainSectionKeysReachThePlotRecords) {
    open(
        "[Kalvio/Windows]\r\nPLOT_QUALITY=0\r\nLEGEND_ON=1\r\nMEASURE=3\r\nPLOT_SEGCUT_Y=1\r\n"
        "SPOOLDIR=/spool\r\nPLOT_WEEDDIST=4.5\r\n");
    cfg_loadSettings(-1);
    // Start values that the file does not name stay.
    EXPECT_EQ(plot_state()->scale, 1.0);
    EXPECT_EQ(plot_state()->arcMinAngle, 0.1);
    // Some keys do not arrive as written: PLOT_QUALITY=0 is read as 1, neither 0 nor the start
    // value 5, and LEGEND_ON=1 leaves legendOn at 0. MEASURE=3 ends up in legendLevel.
    EXPECT_EQ(plot_module().plotQuality, 1);
    EXPECT_EQ(plot_state()->legendOn, 0);
    EXPECT_EQ(plot_state()->legendLevel, 3);
    EXPECT_EQ(plot_state()->fillDistance, 0.25);
    EXPECT_EQ(plot_module().plotWindowData.weedFrameDistanceSetting, 4.5);
    EXPECT_EQ(plot_module().cutSegmentBordersAcross, 1);
    EXPECT_STREQ(plot_module().spoolFile.dir.path, "/spool");
    EXPECT_EQ(plot_module().psLimit, 1000);
    // Freeing the plot records takes their bindings along.
    plot_cleanupModule();
    // The file still holds MEASURE=3, but no field is bound to it any more, so the fresh records
    // start with a level of 0.
    cfg_loadSettings(-1);
    ASSERT_EQ(plot_initModule(), 1);
    EXPECT_EQ(plot_state()->legendLevel, 0);
}

// Devices read from a definition file: test device T with lines added to its section.
class DefinedDeviceSettingsTest : public DeviceSettingsTest {
  protected:
    // Writes a new copy of the test definition into the scratch directory, so the shared data file
    // stays unchanged and a second call does not add to the lines of the first. The extra lines
    // land in the last section.
    void define(const std::string& extra) {
        std::string path = dir_ + "/plotter.def";
        std::ofstream(path, std::ios::binary)
            << kaltest::readFile(KAL_TEST_DATA_DIR "/plotter.def") + extra;
        dev_.definitionFile = path;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
    }
};

TEST_F(DefinedDeviceSettingsTest, ASectionWithoutKeysTakesTheDefinitionsValues) {
    struct Case {
        const char* lines;
        int16_t hardProt;
        int32_t cts, cut, useWindow;
        double stripe;
    };
    // FLAGS 2 switches on the hardware handshake alone, 4 the handshake with CTS, and 0x50 the
    // knife and the window query without a handshake. OPTIONS 1 and 3 give a stripe distance of 20
    // and 2 gives none, so the lowest bit decides.
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0.0},
        {"FLAGS=2\r\nOPTIONS=1\r\n", 1, 0, 0, 0, 20.0},
        {"FLAGS=4\r\nOPTIONS=2\r\n", 1, 1, 0, 0, 0.0},
        {"FLAGS=0x50\r\nOPTIONS=3\r\nOPTIONSDEFAULT=4\r\nDEFSPEED=2\r\n", 0, 0, 1, 1, 20.0},
    };
    for (const Case& c : cases) {
        define(c.lines);
        open("[Kalvio/Windows]\r\nAKT_PLOTTER_ID=1\r\n[T]\r\n");
        cfg_loadSettings(-1);
        const PlotterSettings& s = dev_.plotterSettings;
        EXPECT_EQ(dev_.currentDeviceId, 1) << c.lines;
        EXPECT_EQ(s.width, 1000.0) << c.lines;
        EXPECT_EQ(s.height, 600.0) << c.lines;
        EXPECT_EQ(s.xOffset, 0.0) << c.lines;
        EXPECT_EQ(s.port.hardwareHandshake, c.hardProt) << c.lines;
        EXPECT_EQ(s.port.ctsHandshake, c.cts) << c.lines;
        EXPECT_EQ(s.cut, c.cut) << c.lines;
        EXPECT_EQ(s.usePlotterWindow, c.useWindow) << c.lines;
        EXPECT_EQ(s.yStripeDist, c.stripe) << c.lines;
        EXPECT_EQ(s.flags, dev_.deviceRecord->flags) << c.lines;
        EXPECT_EQ(s.options, dev_.deviceRecord->optionsDefault) << c.lines;
        EXPECT_EQ(s.speed, dev_.deviceRecord->defSpeed) << c.lines;
        EXPECT_EQ(s.port.xonChar, 17) << c.lines;
        cfg_closeSettings();
    }
}

TEST_F(DefinedDeviceSettingsTest, SavedValuesWinOverTheDefinitionAtTheNextStart) {
    const std::string doubles = "DBLCNT=2\r\nDBLVAL[1]=1.5\r\nDBLVAL[2]=2.5\r\nDEFTOOL=3\r\n";
    define(doubles + "XONCHAR=0x11\r\n");
    open("");
    cfg_loadSettings(1);
    PlotterSettings& s = dev_.plotterSettings;
    PlotModule& m = plot_module();
    // Nothing here points userDoubles at a buffer as Definition::apply does, so loading the device
    // must have provided one.
    ASSERT_NE(s.userDoubles, nullptr);
    EXPECT_EQ(s.userDoubles[0], 1.5);
    EXPECT_EQ(s.userDoubles[1], 2.5);
    EXPECT_EQ(m.plotWindowData.currentTool, 3);
    s.userDoubles[1] = 9.25;
    s.width = 800;
    s.port.baudIndex = 5;
    m.plotState.arcMinAngle = 0.5;
    std::strcpy(m.plotWindowData.toolListFile.dir.path, "/tools");
    std::strcpy(m.plotWindowData.toolListFile.name, "T.ZTL");
    m.plotWindowData.currentTool = 2;
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::string text = file();
    EXPECT_EQ(text.find("ARCMINANGLE"), std::string::npos);
    EXPECT_NE(text.find("\r\nDBL0=1.500000\r\nDBL1=9.250000\r\nDEF_TOOL=2\r\n"
                        "TOOLLIST=/tools/T.ZTL\r\n"),
              std::string::npos)
        << text;

    // The next start: another XON character in the definition, the section as saved.
    cfg_closeSettings();
    define(doubles + "XONCHAR=0x13\r\n");
    m.plotWindowData.toolListFile = FileSpec{};
    m.plotWindowData.currentTool = 0;
    // cfg_openSettings is called directly because open() would overwrite the file just saved. The
    // load then finds the device by its saved AKT_PLOTTER_ID.
    ASSERT_EQ(cfg_openSettings(), 0);
    cfg_loadSettings(-1);
    ASSERT_NE(s.userDoubles, nullptr);
    EXPECT_EQ(s.userDoubles[0], 1.5);
    EXPECT_EQ(s.userDoubles[1], 9.25);
    EXPECT_EQ(dev_.deviceRecord->dblValues[1], 2.5);
    EXPECT_EQ(s.width, 800.0);
    EXPECT_EQ(s.port.baudIndex, 5);
    EXPECT_EQ(m.plotWindowData.currentTool, 2);
    EXPECT_STREQ(m.plotWindowData.toolListFile.name, "T.ZTL");
    // XON is not among the saved keys, so the changed definition shows through here, while the
    // saved values above hold.
    EXPECT_EQ(s.port.xonChar, 0x13);
}

TEST(PlotRecords, StartValues) {
    ASSERT_EQ(plot_initModule(), 1);
    EXPECT_EQ(plot_state()->scale, 1.0);
    EXPECT_EQ(plot_state()->fillDistance, 0.25);
    EXPECT_EQ(plot_state()->arcMinAngle, 0.1);
    EXPECT_EQ(plot_module().plotWindowData.window, nullptr);
    // Every start begins from the start values, whatever the last run left.
    plot_module().plotQuality = 2;
    plot_module().copiesAlong = 4;
    plot_state()->scale = 3;
    plot_cleanupModule();
    // The record stays, back at its start values, with no plot state to hand out.
    EXPECT_EQ(plot_state(), nullptr);
    EXPECT_FALSE(plot_module().started);
    EXPECT_EQ(plot_module().plotQuality, 5);
    EXPECT_EQ(plot_module().copiesAlong, 1);
    ASSERT_EQ(plot_initModule(), 1);
    EXPECT_EQ(plot_module().plotQuality, 5);
    EXPECT_EQ(plot_module().copiesAlong, 1);
    EXPECT_EQ(plot_module().psLimit, 1000);
    EXPECT_EQ(plot_state()->scale, 1.0);
    plot_cleanupModule();
    dev_module().plotterSettings.port.handle = 7;
    ASSERT_EQ(port_initModule(), 0);
    EXPECT_EQ(port_block()->sendFilePort.handle, -1);
    EXPECT_EQ(port_block()->tabletPort.handle, -1);
    EXPECT_EQ(dev_module().plotterSettings.port.handle, -1);
    port_cleanupModule();
    dev_resetModule();
    DeviceRecord r;
    // The reset sizes the string pool from poolLen, so that is set beforehand; flags and strSetPen
    // are filled to show that they are cleared.
    r.poolLen = 64;
    r.flags = 5;
    r.strSetPen.assign(3, nullptr);
    dev_resetDeviceRecord(&r);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.xOffset, 10.0);
    EXPECT_EQ(r.timeout, 450);
    EXPECT_EQ(r.xonChar, 17);
    EXPECT_EQ(r.pool.size(), 64u);
    EXPECT_EQ(r.poolUsed, 3);
    EXPECT_STREQ(r.strInit, "");
    // This compares addresses, not text: both empty strings point at the same characters.
    EXPECT_EQ(r.strInit, r.strSpoolExt);
    EXPECT_TRUE(r.strSetPen.empty());
}

}  // namespace
