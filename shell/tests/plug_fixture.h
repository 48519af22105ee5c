// The plug-in host's tests run the host over the test plug-ins (shell/tests/plugin/): "Beside" lies
// in modules/ beside the test executable, the other variants are copied into a directory of the
// test that MODULEDIR names. What the plug-ins are asked is read from their call log.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "kal_test.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "shell/plug_host.h"
#include "shell/tests/plugin/test_plugin.h"

class PlugHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
        scratch_ = kaltest::makeScratchDir("kal-plug");
        ASSERT_FALSE(scratch_.empty());
        setenv("KALVIO_CONFIG_DIR", scratch_.c_str(), 1);
        setenv("KAL_TEST_PLUGIN_LOG", (scratch_ + "/calls.log").c_str(), 1);
        unsetenv("KAL_TEST_PLUGIN_DECLINE");
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        ASSERT_EQ(message_initModule(), 0);
    }
    void TearDown() override {
        plugModule_cleanup();
        message_cleanupModule();
        cfg_closeSettings();
        cfg_freeIdentity();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        unsetenv("KAL_TEST_PLUGIN_LOG");
        unsetenv("KAL_TEST_PLUGIN_DECLINE");
        std::filesystem::remove_all(scratch_);
    }

    // Copies test plug-ins (variant, file name) into the test's module directory.
    std::string copyPlugins(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string dir = scratch_ + "/modules";
        std::filesystem::create_directories(dir);
        for (const auto& [variant, name] : files)
            std::filesystem::copy_file(std::string(KAL_TEST_PLUGINS) + "/" + variant + ".so",
                                       dir + "/" + name);
        return dir;
    }
    // The settings file with MODULEDIR set to the text, opened.
    void setModuleDir(const std::string& text) {
        std::ofstream(scratch_ + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << text << "\r\n";
        ASSERT_EQ(cfg_openSettings(), 0);
    }
    // The plug-ins copied, MODULEDIR naming them, the host started.
    void startWith(const std::vector<std::pair<std::string, std::string>>& files) {
        setModuleDir(copyPlugins(files));
        ASSERT_EQ(plugModule_init(), 0);
    }

    // The calls the plug-ins logged, in order.
    std::vector<std::string> calls() {
        std::vector<std::string> lines;
        std::istringstream in(kaltest::readFile(scratch_ + "/calls.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int countCalls(const std::string& line) {
        int n = 0;
        for (const std::string& l : calls())
            n += l == line;
        return n;
    }

    // The names of the admitted plug-ins, in list order.
    static std::vector<std::string> admitted() {
        std::vector<std::string> names;
        if (!plug_host()) return names;
        for (ListNode* n = list_first(plug_host()->plugins); n; n = list_next(n))
            names.push_back(static_cast<PluginEntry*>(list_payload(n))->name);
        return names;
    }

    // Whether the library is mapped into the process.
    static bool isMapped(const std::string& path) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }

    std::string scratch_;
};
