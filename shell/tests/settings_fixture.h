// Dialog tests over a settings file of their own, with the font manager started on a font and a
// logo directory of the scratch directory ("Werkstatt" and "Logos").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "fonts/fnt_driver.h"
#include "fonts/font_manager.h"
#include "fonts/logo_driver.h"
#include "kal_test.h"
#include "ui_fixture.h"

// Base for tests that need settings on disk. SetUp only prepares directories, environment and
// identity; a test then calls openSettings, or startFonts, which opens the settings itself.
class SettingsTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-shell-settings");
        ASSERT_FALSE(dir_.empty());
        for (const char* name : {"KALVIO_CONFIG_DIR", "KALVIO_DATA_DIR"}) {
            const char* v = std::getenv(name);
            // getenv gives null for an unset variable, from which no std::string may be built, so
            // empty text is kept instead.
            saved_.emplace_back(name, v ? v : "");
        }
        std::filesystem::create_directories(dir_ + "/config");
        // Set before the identity and program directory are initialised, so that what these take
        // from the environment lies in the scratch directory.
        setenv("KALVIO_CONFIG_DIR", (dir_ + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (dir_ + "/data").c_str(), 1);
        cfg_initIdentity();
        sys_initProgramDir();
        message_initModule();
    }
    void TearDown() override {
        // Fonts are taken down before the settings, the message bus and the identity, all of which
        // were started earlier.
        if (fontsStarted_) {
            font_cleanupModule();
            fnt_unregisterDriver();
            lgo_unregisterDriver();
            font_useBuiltinDrivers(1);
        }
        ini_closeSettings();
        message_cleanupModule();
        cfg_freeIdentity();
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }
    // The settings file with the main section's lines, opened.
    void openSettings(const std::string& lines = "") {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened below. Binary mode keeps the line ends as written.
        std::ofstream(dir_ + "/config/KAL32.INI", std::ios::binary) << "[Kalvio/Windows]\r\n"
                                                                    << lines;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    }
    // Settings with the two directories, and the font manager on them.
    void startFonts(const std::vector<std::string>& fonts, const std::vector<std::string>& logos) {
        fonts_ = makeDir("fonts", fonts);
        logos_ = makeDir("logos", logos);
        font_useBuiltinDrivers(0);
        lgo_registerDriver();
        fnt_registerDriver();
        // Set before the assertions that follow, so that TearDown unregisters the drivers even
        // when one of them fails.
        fontsStarted_ = true;
        openSettings("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + fonts_ +
                     "\r\nLOGOPATH_CNT=1\r\nLOGOPATH_1=0,Logos," + logos_ + "\r\n");
        ASSERT_EQ(font_initModule(), 0);
    }
    std::string setting(const char* key) {
        char v[1024];
        // A missing key gives the empty default, which lets a test tell "not written" from a
        // stored value.
        ini_getString(cfg_iniSection(), key, v, sizeof v, "");
        return v;
    }
    std::string makeDir(const std::string& name, const std::vector<std::string>& files = {}) {
        std::string path = dir_ + "/" + name;
        std::filesystem::create_directories(path);
        // A file's content is just its name: STERN.LGO holds those nine characters and no glyphs.
        for (const std::string& f : files)
            std::ofstream(path + "/" + f) << f;
        return path;
    }
    static std::string listItem(WINDOW dlg, int id, int index) {
        // Starts empty, so a row that is not filled in reads as an empty string.
        char buf[256] = "";
        xvt_list_get_elt(xvt_win_get_ctl(dlg, id), index, buf, sizeof buf);
        return buf;
    }
    static int listCount(WINDOW dlg, int id) {
        return xvt_list_count_all(xvt_win_get_ctl(dlg, id));
    }

    std::string dir_, fonts_, logos_;
    bool fontsStarted_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;
};
