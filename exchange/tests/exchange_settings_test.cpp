/*
 * Runs the import and export choices through a settings file in a scratch directory: loading,
 * changing and saving. Both modules are bound before the load and unbound before the settings are
 * closed.
 */
#include <gtest/gtest.h>
#include "kal_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "exchange/export.h"
#include "exchange/import.h"

namespace {

namespace fs = std::filesystem;

TEST(ExchangeSettings, ImportAndExportChoicesRoundTrip) {
    std::string base = kaltest::makeScratchDir("kal-exch");
    ASSERT_FALSE(base.empty());
    setenv("KALVIO_CONFIG_DIR", base.c_str(), 1);
    ASSERT_EQ(cfg_initIdentity(), 0);
    sys_initProgramDir();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // settings are opened.
    std::ofstream(base + "/KAL32.INI", std::ios::binary)
        << "[Kalvio/Windows]\r\nIMPTYPE=1\r\nEXPDIR=C:\\EXPORT\r\n";
    ASSERT_EQ(cfg_openSettings(), 0);
    ASSERT_EQ(imp_bindSettings(), 0);
    ASSERT_EQ(exp_bindSettings(), 0);
    exp_settings().type = 2;
    // Keys missing in the file get their defaults: the export type goes from the 2 set above back
    // to 0 and the import directory becomes the program's. The DOS path of EXPDIR is turned into
    // /EXPORT.
    cfg_loadSettings(-1);
    EXPECT_EQ(imp_settings().importAs, 1);
    EXPECT_STREQ(imp_settings().directory.path, sys_programDir());
    EXPECT_STREQ(exp_settings().directory.path, "/EXPORT");
    EXPECT_EQ(exp_settings().type, 0);

    exp_settings().type = EXP_TYPE_DXF;
    ASSERT_EQ(cfg_saveSettings(), 0);
    std::ifstream f(base + "/KAL32.INI", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string p = sys_programDir();
    EXPECT_NE(ss.str().find("IMPDIR=" + p + "\r\nIMPTYPE=1\r\nEXPDIR=/EXPORT\r\nEXPTYPE=1\r\n"),
              std::string::npos)
        << ss.str();

    imp_unbindSettings();
    exp_unbindSettings();
    cfg_closeSettings();
    cfg_freeIdentity();
    fs::remove_all(base);
}

}  // namespace
