// The plug-in host's tests run the host over the test plug-ins (shell/tests/plugin/): "Beside" lies
// in modules/ beside the test executable, the other variants are copied into a directory of the
// test that MODULEDIR names. What the plug-ins are asked is read from their call log.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_identity.h"
#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/ui/documents.h"
#include "document/undo.h"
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

// A real plug-in of the program over a test document, loaded from where the program finds it,
// with the host's containers that its copies work on started as the start-up list starts them.
class PlugDocumentTest : public PlugHostTest {
  protected:
    void SetUp() override {
        PlugHostTest::SetUp();
        ASSERT_EQ(list_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        doc_ = std::unique_ptr<Document, void (*)(Document*)>(new Document{}, [](Document* d) {
            while (d->firstObject)
                obj_delete(d, d->firstObject, 0, 1);
            undo_destroy(d);
            delete d;
        });
        doc_initRecord(doc_.get(), DOC_F_NEW);
    }
    void TearDown() override {
        doc_.reset();
        PlugHostTest::TearDown();
        EXPECT_EQ(path_cleanupModule(), 0);
        EXPECT_EQ(contour_cleanupModule(), 0);
        EXPECT_EQ(arr_cleanupModule(), 0);
        EXPECT_EQ(list_cleanupModule(), 0);
    }

    // The command id of the first menu item whose text holds part.
    static long findItem(const MENU_ITEM* items, const std::string& part) {
        for (const MENU_ITEM* m = items; m && m->tag; ++m) {
            if (m->text && std::string(m->text).find(part) != std::string::npos) return m->tag;
            if (long found = findItem(m->child, part)) return found;
        }
        return 0;
    }

    // The plug-in file copied into the module directory, the settings file with the extra
    // section, the host started and the menus built; the command of the item whose text holds
    // itemText.
    void load(const char* file, int32_t id, const std::string& itemText,
              const std::string& section = "") {
        MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_DOCUMENT);
        xvt_menu_set_tree(TASK_WIN, bar);
        xvt_res_free_menu_tree(bar);
        const std::string dir = scratch_ + "/modules";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(file,
                                   dir + "/" + std::filesystem::path(file).filename().string());
        std::ofstream(scratch_ + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << dir << "\r\n"
            << section;
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(plugModule_init(), 0);
        ASSERT_NE(plug_findEntry(id), nullptr);
        pluginId_ = id;
        send(MSG_MENU_BUILD, nullptr);
        MENU_ITEM* tree = xvt_menu_get_tree(TASK_WIN);
        command_ = int16_t(findItem(tree, itemText));
        xvt_res_free_menu_tree(tree);
        ASSERT_NE(command_, 0);
    }
    int32_t send(uint32_t code, void* data) {
        PluginEntry* e = plug_findEntry(pluginId_);
        return e ? e->entry(PLUG_OP_MESSAGE, intptr_t(code), reinterpret_cast<intptr_t>(data))
                 : -99;
    }
    // The menu command over the document, as the host sends it after an update; the script
    // answers the dialog it opens.
    void run(std::function<void(WINDOW)> script = nullptr) {
        BusMenuRecord r{};
        r.header = {BUSREC_MENU, int32_t(sizeof r), doc_.get(), nullptr};
        send(MSG_MENU_UPDATE, &r);
        r.command = command_;
        if (script) xvt_test_on_next_modal(std::move(script));
        send(MSG_MENU_COMMAND, &r);
    }

    std::unique_ptr<Document, void (*)(Document*)> doc_{nullptr, nullptr};
    int32_t pluginId_ = 0;
    int16_t command_ = 0;
};
