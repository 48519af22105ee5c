/*
 * Runs the plug-in host against small test libraries and checks which of them it admits, in what
 * order it calls them and what it does with their answers. A test usually hands startWith pairs of
 * library and file name, then compares the admitted names with the call log that the libraries
 * write themselves. "Beside" comes from the program's own modules directory, so it joins the
 * expected lists without being asked for, unless the environment variable makes it decline. That
 * variable is read during init and has to be set before the host starts.
 */
#include "shell/plug_host.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "core/ui/ui_commands.h"
#include "plug_fixture.h"
#include "shell/plug_data.h"
#include "trace_capture.h"

namespace {

using Names = std::vector<std::string>;

BusMenuRecord menuCommand(int16_t command) {
    BusMenuRecord r{};
    r.header.tag = BUSREC_MENU;
    r.header.size = int32_t(sizeof r);
    r.command = command;
    return r;
}

// The host learns an id only from the record a plug-in fills during init. So each refused library
// is started first, then told to exit and unloaded. The modal answer is queued beforehand because
// the conflict box opens inside startWith.
TEST_F(PlugHostTest, AdmitsOnlyAWantedNewIdOfTheRange) {
    xvt_test_answer_next(1);
    startWith({{"tp_first", "a_first.so"},
               {"tp_low", "b_low.so"},
               {"tp_negative", "c_negative.so"},
               {"tp_duplicate", "d_duplicate.so"},
               {"tp_declines", "e_declines.so"}});
    EXPECT_EQ(admitted(), (Names{"First", "Beside"}));
    // Only the repeated id is shown, naming the file and the plug-in.
    EXPECT_EQ(xvt_test_modal_count(), 1);
    // 268435456 is 0x10000000 in decimal, the id that First already holds.
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "WIN_PLUG: id-conflict 268435456: 'd_duplicate.so' 'Duplicate'");
    for (const char* name : {"Low", "Negative", "Duplicate", "Declines"}) {
        EXPECT_EQ(countCalls(std::string(name) + " init 1"), 1) << name;
        EXPECT_EQ(countCalls(std::string(name) + " exit 0"), 1) << name;
    }
    EXPECT_EQ(countCalls("First exit 0"), 0);
    const std::string dir = scratch_ + "/modules/";
    EXPECT_TRUE(isMapped(dir + "a_first.so"));
    // Refusal has to unmap the library as well as leave it out of the list, while First stays
    // mapped.
    for (const char* file : {"b_low.so", "c_negative.so", "d_duplicate.so", "e_declines.so"})
        EXPECT_FALSE(isMapped(dir + file)) << file;
    EXPECT_TRUE(plug_isLoaded(0x10000000));
    EXPECT_FALSE(plug_isLoaded(0x10000001));
}

TEST_F(PlugHostTest, LibrariesAreLoadedByAbsolutePathOnly) {
    ASSERT_EQ(plugModule_init(), 0);
    const std::string plugins = KAL_TEST_PLUGINS;
    // Even with the file in the current directory, a bare or relative name is no library.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // In this directory tp_first.so does exist under its bare name, so a refusal can only come
    // from the form of the path and not from a missing file.
    ASSERT_EQ(chdir(plugins.c_str()), 0);
    struct Case {
        std::string path;
        int32_t result;
    } cases[] = {
        {"tp_first.so", PLUG_E_PATH},
        {"./tp_first.so", PLUG_E_PATH},
        {"../plugins/tp_first.so", PLUG_E_PATH},
        {"", PLUG_E_PATH},
        {plugins + "/missing.so", PLUG_E_LOAD},
    };
    // The last case is absolute and passes the path check, so it fails one step later with the
    // load error instead.
    for (const Case& c : cases)
        EXPECT_EQ(plug_loadFile(c.path), c.result) << c.path;
    // The current directory belongs to the whole process. The loop above uses EXPECT, so a failing
    // case still gets here and the directory is restored.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(countCalls("First init 1"), 0);
    EXPECT_EQ(admitted(), (Names{"Beside"}));
}

TEST_F(PlugHostTest, ALibraryWithoutTheEntryIsSkippedAndUnloaded) {
    ASSERT_EQ(plugModule_init(), 0);
    const std::string path = std::string(KAL_TEST_PLUGINS) + "/tp_noentry.so";
    std::string trace = kaltest::traceOf([&] { EXPECT_EQ(plug_loadFile(path), PLUG_E_NO_ENTRY); });
    EXPECT_NE(trace.find("WIN_PLUG: no plugin_entry in '" + path + "'"), std::string::npos);
    EXPECT_FALSE(isMapped(path));
    EXPECT_EQ(xvt_test_modal_count(), 0);
    EXPECT_EQ(admitted(), (Names{"Beside"}));
}

// Both the list and the init calls follow this order. Within the module directory z_bars.so comes
// before zz_first.so, as '_' sorts below 'z' in byte order.
TEST_F(PlugHostTest, ModuleDirComesBeforeTheModulesBesideTheProgram) {
    // Named to sort after "Beside": the directories decide the order, not the names.
    startWith({{"tp_bars", "z_bars.so"}, {"tp_first", "zz_first.so"}});
    EXPECT_EQ(admitted(), (Names{"BarsAndMenus", "First", "Beside"}));
    EXPECT_EQ(calls(), (Names{"BarsAndMenus init 1", "First init 1", "Beside init 1"}));
}

TEST_F(PlugHostTest, ModuleDirValues) {
    std::string dir = copyPlugins({{"tp_first", "first.so"}});
    // A directory such as /tmp/x becomes C:\tmp\x here. First is admitted only if the host turns
    // the drive and backslashes back into the real path.
    std::string windows = "C:" + dir;
    for (char& c : windows)
        if (c == '/') c = '\\';
    struct Case {
        std::string moduleDir;
        Names admitted;
    } cases[] = {
        {"", {"Beside"}},
        {"modules", {"Beside"}},  // relative: it would depend on the current directory
        {windows, {"First", "Beside"}},
        // The program's own modules/ again: each library is loaded and started once.
        {KAL_TEST_MODULES, {"Beside"}},
    };
    for (const Case& c : cases) {
        setModuleDir(c.moduleDir);
        ASSERT_EQ(plugModule_init(), 0);
        EXPECT_EQ(admitted(), c.admitted) << c.moduleDir;
        // Each round ends the host and closes the settings, so the next module directory meets a
        // fresh start and counts one init and one exit of its own.
        plugModule_cleanup();
        cfg_closeSettings();
    }
    // Four rounds give four starts. If the last case loaded the same directory twice, there would
    // be a fifth.
    EXPECT_EQ(countCalls("Beside init 1"), 4);
    EXPECT_EQ(countCalls("Beside exit 0"), 4);
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

// The longer name fills the record's 20-byte field with no end mark, so the host has to end it
// itself after 19 characters. The other name is exactly 19 long and must lose nothing.
TEST_F(PlugHostTest, NamesAreCutTo19Characters) {
    startWith({{"tp_nineteen", "a.so"}, {"tp_long", "b.so"}});
    EXPECT_EQ(admitted(), (Names{"NameOfNineteenChars", "NameLongerThanNinet", "Beside"}));
}

TEST_F(PlugHostTest, MessagesReachThePluginsOfTheirClasses) {
    startWith({{"tp_first", "a.so"}, {"tp_bars", "b.so"}});
    BusMenuRecord menu = menuCommand(4000);
    BusBarRecord bar{};
    bar.header.tag = BUSREC_BAR;
    bar.header.size = int32_t(sizeof bar);
    message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&menu), 0);
    message_send(MSG_BAR_ITEM_EVENT, reinterpret_cast<intptr_t>(&bar), 0);
    // No plug-in logs this message: it reaches neither the menu nor the bar listeners, so the
    // expected log ends with the bar event.
    message_send(MSG_APP_READY, 0, 0);
    // Priority 20 before 10; mask 0x20000000 hears menus only, 0x30000000 menus and bars.
    EXPECT_EQ(calls(), (Names{"First init 1", "BarsAndMenus init 1", "Beside init 1",
                              "BarsAndMenus message 20000003", "First message 20000003",
                              "BarsAndMenus message 10000002"}));
}

TEST_F(PlugHostTest, APluginsNegativeAnswerEndsABroadcast) {
    // Beside refuses to load, which leaves its id 0x10000002 without a listener for the lookup
    // below.
    setenv("KAL_TEST_PLUGIN_DECLINE", "Beside", 1);
    startWith({{"tp_first", "a.so"}});
    // Static because a lambda passed as a plain function cannot capture a local. It is set to 0
    // separately, since a static keeps its count if the test is run again in one process.
    static int lowerCalls;
    lowerCalls = 0;
    // Priority 5 lies below First's 10, so this listener hears a message only after First has let
    // it pass.
    ListNode* lower =
        message_register([](uint32_t, intptr_t, void*) -> int32_t { return ++lowerCalls, 0; },
                         MSG_CLASS_MENU, 5, nullptr);
    ASSERT_NE(lower, nullptr);
    // First answers with the data word itself. The -3 stops the broadcast before the lower
    // listener and becomes its result, while the 2 below lets it go on and is not lost to the
    // lower listener's 0.
    EXPECT_EQ(message_send(TP_MSG_ANSWER, -3, 0), -3);
    EXPECT_EQ(lowerCalls, 0);
    EXPECT_EQ(message_send(TP_MSG_ANSWER, 2, 0), 2);
    EXPECT_EQ(lowerCalls, 1);
    // One plug-in alone, through its listener.
    EXPECT_EQ(message_sendTo(plug_findListener(0x10000000), TP_MSG_ANSWER, 7), 7);
    EXPECT_EQ(plug_findListener(0x10000002), nullptr);  // declined
    EXPECT_EQ(message_sendTo(plug_findListener(0x10000002), TP_MSG_ANSWER, 7), -1);
    // This listener belongs to no plug-in, so the test takes it off the bus itself.
    message_unregister(lower);
}

// The exits run in the same order as the inits, not in reverse.
TEST_F(PlugHostTest, CleanupEndsThePluginsInLoadingOrder) {
    startWith({{"tp_first", "a.so"}, {"tp_bars", "b.so"}});
    const std::string dir = scratch_ + "/modules/";
    ASSERT_EQ(plugModule_cleanup(), 0);
    EXPECT_EQ(plug_host(), nullptr);
    EXPECT_EQ(calls(), (Names{"First init 1", "BarsAndMenus init 1", "Beside init 1",
                              "First exit 0", "BarsAndMenus exit 0", "Beside exit 0"}));
    EXPECT_FALSE(isMapped(dir + "a.so"));
    EXPECT_FALSE(isMapped(dir + "b.so"));
    // Nobody hears the bus for them any more.
    BusMenuRecord menu = menuCommand(4000);
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&menu), 0), 0);
    // Three inits and three exits make six, so the menu command sent after cleanup added no line.
    EXPECT_EQ(calls().size(), 6u);
    EXPECT_EQ(plug_findListener(0x10000000), nullptr);
}

TEST_F(PlugHostTest, TheHostRegistersItsMenuCommandOnlyWithPlugins) {
    // The menu has to be in place before the host starts, because the id of the info command is
    // derived from the Help menu's items.
    MENU_ITEM* bar = xvt_res_get_menu(9001);
    xvt_menu_set_tree(TASK_WIN, bar);
    xvt_res_free_menu_tree(bar);
    setenv("KAL_TEST_PLUGIN_DECLINE", "Beside", 1);
    ASSERT_EQ(plugModule_init(), 0);
    EXPECT_EQ(list_query(plug_host()->plugins, LIST_Q_COUNT), 0);
    EXPECT_EQ(plug_host()->infoCommand, 0);
    EXPECT_EQ(ui_findCommand(32470), nullptr);
    plugModule_cleanup();
    unsetenv("KAL_TEST_PLUGIN_DECLINE");
    ASSERT_EQ(plugModule_init(), 0);
    // Behind "I&nfo..." (32452), the Help menu's second item: 32452 + 2 + 16.
    EXPECT_EQ(plug_host()->infoCommand, 32470);
    EXPECT_NE(ui_findCommand(32470), nullptr);
    XvtShownItem item = xvt_test_menu_item(32470);
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.text, "Modulinfo...");
}

TEST_F(PlugHostTest, HostServiceRoutesByGroup) {
    EXPECT_EQ(plug_hostService(SVC_DATA_FIND_SLOT, 0, 1), SVC_UNSERVED);  // no host yet
    ASSERT_EQ(plugModule_init(), 0);
    // Outside the 19 groups, a group not served yet, a function group 0 does not have.
    for (int32_t code : {0x1300, 0x7FFF, -1, -256, INT32_MIN, 0x0100, 0x1201, 0x0006, 0x0000})
        EXPECT_EQ(plug_hostService(code, 0, 0), SVC_UNSERVED) << std::hex << code;
    PlugDataList* list = nullptr;
    // Allocating takes the address of the list pointer, because it creates the list when the
    // pointer is null. Finding takes the list itself.
    EXPECT_EQ(plug_hostService(SVC_DATA_ALLOC_SLOT, reinterpret_cast<intptr_t>(&list), 7), 0);
    EXPECT_EQ(plug_hostService(SVC_DATA_FIND_SLOT, reinterpret_cast<intptr_t>(list), 7), 0);
    plug_freeDataList(&list);
}

TEST_F(PlugHostTest, APluginKeepsDataThroughTheHostServices) {
    startWith({{"tp_first", "a.so"}, {"tp_bars", "b.so"}});
    PlugDataList* list = nullptr;
    // Both hear the message; each takes a slot of its own on the same list.
    message_send(TP_MSG_KEEP_DATA, reinterpret_cast<intptr_t>(&list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    int32_t first = findDataListItem(list, 0x10000000);
    int32_t bars = findDataListItem(list, 0x10000003);
    ASSERT_TRUE(first >= 0 && bars >= 0 && first != bars);
    EXPECT_EQ(list->items[first].size, 8);
    EXPECT_EQ(std::string(static_cast<char*>(list->items[first].data), 5), "First");
    // The 8-byte block holds the start of "BarsAndMenus" without an end mark, so the length must
    // be given.
    EXPECT_EQ(std::string(static_cast<char*>(list->items[bars].data), 8), "BarsAndM");
    plug_freeDataList(&list);
}

}  // namespace
