/*
 * Checks how the tablet's settings pass between an INI file and the program's modules. The fixture
 * points the configuration at a scratch directory, then brings up the identity, the ports and the
 * tablet's settings. A test writes the INI text with open(), loads it, and looks at the values in
 * the tablet and port modules; file() returns the text after a save.
 */
#include "nodeedit/tablet.h"
#include "kal_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "output/port.h"

namespace {

namespace fs = std::filesystem;

class TabletSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string base = kaltest::makeScratchDir("kal-tab");
        ASSERT_FALSE(base.empty());
        dir_ = base;
        // Set before the identity is initialised, so the test works on KAL32.INI in the scratch
        // directory.
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        ASSERT_EQ(cfg_initIdentity(), 0);
        ASSERT_EQ(port_initModule(), 0);
        ASSERT_EQ(digi_bindSettings(), 0);
    }
    void TearDown() override {
        digi_unbindSettings();
        cfg_closeSettings();
        port_cleanupModule();
        cfg_freeIdentity();
        fs::remove_all(dir_);
    }
    void open(const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is opened as settings.
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << bytes;
        ASSERT_EQ(cfg_openSettings(), 0);
    }
    std::string file() {
        std::ifstream f(dir_ + "/KAL32.INI", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::string dir_;
};

TEST_F(TabletSettingsTest, DefaultsWithoutTheMainSection) {
    open("");
    TabletModule& t = digi_module();
    // Values other than the defaults, so the checks show that loading sets them even when the file
    // is empty.
    t.tabletType = 4;
    t.tabletWidth = 1;
    port_block()->tabletPort.ctsHandshake = 1;
    cfg_loadSettings(-1);
    EXPECT_EQ(t.tabletType, TABLET_NONE);
    EXPECT_EQ(t.tabletConfigured, 0);
    EXPECT_EQ(t.tabletWidth, 300.0);
    EXPECT_EQ(t.tabletHeight, 300.0);
    EXPECT_EQ(t.tabletResolution, 0.0);
    const PortSettings& p = port_block()->tabletPort;
    EXPECT_EQ(p.baudIndex, 8);
    EXPECT_EQ(p.dataBitsIndex, 3);
    EXPECT_EQ(p.stopBitsIndex, 2);
    EXPECT_EQ(p.parityIndex, 0);
    EXPECT_EQ(p.hardwareHandshake, 1);
    EXPECT_EQ(p.ctsHandshake, 0);
    EXPECT_EQ(p.comIndex, 0);
}

TEST_F(TabletSettingsTest, StoredValuesAndTheResolutionAsItsReciprocal) {
    open("[Kalvio/Windows]\r\nTAB_ID=5\r\nTAB_RES=0.5\r\nTAB_PORT=2\r\nTAB_HARDPROT=0\r\n");
    cfg_loadSettings(-1);
    const TabletModule& t = digi_module();
    EXPECT_EQ(t.tabletType, 5);
    EXPECT_EQ(t.tabletConfigured, 1);
    // TAB_RES=0.5 is held as 1 / 0.5 = 2.
    EXPECT_EQ(t.tabletResolution, 2.0);
    EXPECT_EQ(port_block()->tabletPort.comIndex, 2);
    EXPECT_EQ(port_block()->tabletPort.hardwareHandshake, 0);
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::string text = file();
    // Keys that were missing from the file, such as TAB_BAUDRATE, are written with their defaults.
    EXPECT_NE(text.find("TAB_ID=5\r\nTAB_BAUDRATE=8\r\nTAB_DATABITS=3\r\nTAB_STOPBITS=2\r\n"
                        "TAB_PARITY=0\r\nTAB_HARDPROT=0\r\nTAB_PORT=2\r\nTAB_WIDTH=300.000000\r\n"
                        "TAB_HEIGHT=300.000000\r\n"),
              std::string::npos)
        << text;
    // Read only: the stored resolution is not written back in its reciprocal form.
    EXPECT_NE(text.find("TAB_RES=0.5\r\n"), std::string::npos);
}

}  // namespace
