// The converter under the GUI layer's test driver: its own resource set, a scratch directory
// with the configuration, the user data, a source, fonts and logos folder, and its own TMPDIR.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fontconv/conv_queue.h"
#include "fontconv/converter.h"
#include "fontconv/ui/conv_app.h"
#include "kal_test.h"
#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "scratch_temp.h"

// Gives each test a converter of its own: scratch folders, environment variables pointing to them,
// the converter's resource set and a freshly initialised test driver. A test writes its source
// files and the INI first, then calls start(), since the converter takes its settings from there,
// and afterwards works through dlg() and lines(). stop() shuts the converter down early for tests
// that read the INI it leaves; otherwise TearDown does it.
class ConvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = std::make_unique<ScratchTemp>();
        base = temp_->base;
        for (const char* d : {"config", "data", "src", "fonts", "logos"})
            std::filesystem::create_directories(base + "/" + d);
        // The final 1 replaces the value left by the previous test, whose scratch folder is gone.
        setenv("KALVIO_CONFIG_DIR", (base + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (base + "/data").c_str(), 1);
        res_useSet(&res_glyphmill);
        xvt_test_init();
        MENU_ITEM* tree = xvt_res_get_menu(CONV_MENU_BAR);
        xvt_menu_set_tree(TASK_WIN, tree);
        xvt_res_free_menu_tree(tree);
        xvt_test_set_task_handler(conv_task_win_cb);
        conv_resetTypes();
    }
    void TearDown() override {
        // stop() clears the flag, so the shutdown does not run a second time here.
        if (started_) conv_cleanup();
        // A modal without a scripted answer, or a script that was not used up, fails the test.
        // Both counts must be read before xvt_test_reset().
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_set_task_handler(nullptr);
        xvt_test_reset();
        res_useBuiltinSet();
        conv_resetTypes();
        temp_.reset();
    }

    std::string iniPath() const { return base + "/config/KAL32.INI"; }
    void writeIni(const std::string& text) const { writeText(iniPath(), text); }
    static void writeText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string srcDir() const { return base + "/src/"; }
    std::string fontsDir() const { return base + "/fonts/"; }
    // Settings that point the converter at the scratch folders.
    std::string folders(int language = 0) const {
        return "[Kalvio/Windows]\r\nFONTDIR=" + fontsDir() + "\r\nSYMBOLDIR=" + base +
               "/logos/\r\n[Kalvio-FontConverter]\r\nLanguage=" + std::to_string(language) +
               "\r\nSourceDir=" + srcDir() + "\r\n";
    }
    void start() {
        conv_init(TASK_WIN);
        started_ = true;
    }
    void stop() {
        conv_cleanup();
        started_ = false;
    }
    WINDOW dlg() const { return conv_mainDialog(); }
    // Texts of a list control from top to bottom; empty when the dialog has no such control.
    std::vector<std::string> lines(int id) const {
        std::vector<std::string> out;
        WINDOW list = xvt_win_get_ctl(dlg(), id);
        char buf[512];
        for (int i = 0; list && i < xvt_list_count_all(list); ++i)
            out.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
        return out;
    }
    std::vector<std::string> filesIn(const std::string& dir) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string base;

  private:
    std::unique_ptr<ScratchTemp> temp_;
    bool started_ = false;
};
