// The RIP plug-in loaded by the host's real loader: admitted with its registration, its settings
// kept in the program's settings file.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dirs.h"
#include "shell/tests/plug_fixture.h"

namespace {

constexpr int32_t kRipId = 0x1100000D;

class RipHostTest : public PlugHostTest {
  protected:
    void start(const std::string& section) {
        std::string dir = scratch_ + "/modules";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(KAL_TINTOREL_PLUGIN, dir + "/tintorel.so");
        std::ofstream(scratch_ + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << dir << "\r\n"
            << section;
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(plugModule_init(), 0);
    }
};

TEST_F(RipHostTest, LoadedKeepsItsSettingsInTheProgramsFile) {
    start(
        "[Tintorel  ]\r\nACT_DEVICE=ENCAD NovaJET-PRO-600e\r\nPLUGIN_FLAGS=49\r\n"
        "[TN-SummaPaint]\r\nWIDTH=-5\r\n");
    PluginEntry* e = plug_findEntry(kRipId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->name), "Tintorel  ");
    plugModule_cleanup();
    cfg_closeSettings();

    const std::string ini = kaltest::readFile(scratch_ + "/KAL32.INI");
    EXPECT_NE(ini.find("ACT_DEVICE=ENCAD NovaJET-PRO-600e\r\n"), std::string::npos);
    EXPECT_NE(ini.find("PLUGIN_FLAGS=16\r\n"), std::string::npos);
    EXPECT_NE(ini.find("PROFILE_PATH=" + dir_userData() + "/TINTOREL/PROFILES\r\n"),
              std::string::npos);
    EXPECT_NE(ini.find("[Settings]\r\n"), std::string::npos);
    // The row's default replaced the stored width, and went back with the fixed bits.
    size_t summa = ini.find("[TN-SummaPaint]");
    ASSERT_NE(summa, std::string::npos);
    EXPECT_NE(ini.find("WIDTH=1300", summa), std::string::npos);
    EXPECT_NE(ini.find("PROP_FLAGS=24592", summa), std::string::npos);
}

}  // namespace
