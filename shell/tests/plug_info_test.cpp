/*
 * Checks how the loaded plug-ins are presented to the user: first the text lines made from a list
 * of entries, then the dialog reached through the menu command, and last the dialog's own result.
 * The first test builds its entries by hand and needs no host, while the other two take the rows
 * from the running host's list.
 */
#include "shell/ui/plug_info.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ui/ui_commands.h"
#include "plug_fixture.h"
#include "shell/ui/app.h"
#include "shell/ui/menu_dispatch.h"

namespace {

using Lines = std::vector<std::string>;

// The record starts zeroed and the copy stops one byte short of the field, so even a name that is
// too long stays terminated.
PluginEntry entry(const char* name, int32_t version) {
    PluginEntry e{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.version = version;
    return e;
}

// Each hex digit of a version is one decimal part: 0x1AF splits into 1, A and F and shows as
// 1.10.15.
TEST_F(PlugHostTest, ModuleInfoLinesAlignTheVersions) {
    List* list = list_create(int32_t(sizeof(PluginEntry)));
    ASSERT_NE(list, nullptr);
    for (const PluginEntry& e :
         {entry("First", 0x1AF), entry("Beside", 0x123), entry("X", 0x100), entry("Y", 0)})
        list_append(list, &e);
    // The longest name has 6 characters: names are padded to 10, then two blanks.
    EXPECT_EQ(plug_moduleInfoLines(plug_moduleInfoRows(list)),
              (Lines{"First       1.10.15", "Beside      1.2.3", "X           1.0.0",
                     "Y           0.0.0"}));
    list_destroy(list);
}

// The host's "Modulinfo..." command is in the program's command table while plug-ins are loaded
// and reaches the dialog through the menu dispatch.
TEST_F(PlugHostTest, ModuleInfoDialogOffersInfoOnlyToPluginsWithIt) {
    MENU_ITEM* bar = xvt_res_get_menu(9001);
    xvt_menu_set_tree(TASK_WIN, bar);
    xvt_res_free_menu_tree(bar);
    startWith({{"tp_first", "a.so"}, {"tp_bars", "b.so"}});
    const int32_t info = plug_host()->infoCommand;
    ASSERT_NE(info, 0);
    ASSERT_NE(ui_findCommand(info), nullptr);
    // The handler is set before the command is dispatched because the dialog runs inside that
    // call. An ASSERT in here leaves only the handler, not the test.
    xvt_test_on_next_modal([](WINDOW dlg) {
        WINDOW list = xvt_win_get_ctl(dlg, 4);
        ASSERT_EQ(xvt_list_count_all(list), 3);
        char line[64];
        // The longest name, BarsAndMenus, has 12 characters, so names are padded to 16 and the
        // version starts after two more blanks, at column 18.
        EXPECT_STREQ(xvt_list_get_elt(list, 0, line, sizeof line), "First             1.10.15");
        EXPECT_STREQ(xvt_list_get_elt(list, 2, line, sizeof line), "Beside            1.2.3");
        EXPECT_EQ(xvt_list_get_sel_index(list), 0);
        WINDOW info = xvt_win_get_ctl(dlg, 5);
        EXPECT_TRUE(xvt_vobj_is_enabled(info));  // First has flag bit 0
        EXPECT_TRUE(xvt_test_press(dlg, 5));
        // Selecting with the last argument true asks for the info as well. Together with the
        // button press above, this makes the two "First info 0" calls counted at the end.
        EXPECT_TRUE(xvt_test_select(dlg, 4, 0, true));
        EXPECT_TRUE(xvt_test_select(dlg, 4, 1, false));
        EXPECT_FALSE(xvt_vobj_is_enabled(info));
        EXPECT_FALSE(xvt_test_press(dlg, 5));
        EXPECT_TRUE(xvt_test_select(dlg, 4, 2, true));  // Beside: no info, not even so
        EXPECT_FALSE(xvt_vobj_is_enabled(info));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    // The flag is raised only around the two dispatches and lowered again, so that this global
    // state does not reach later tests.
    app_state().initialised = 1;
    // The neighbouring id must open nothing, which also leaves the waiting handler for the real
    // command.
    menu_dispatchCommand(TASK_WIN, info + 1, false, false);
    EXPECT_EQ(xvt_test_modal_count(), 0);
    menu_dispatchCommand(TASK_WIN, info, false, false);
    app_state().initialised = 0;
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_MODULE_INFO);
    EXPECT_EQ(countCalls("First info 0"), 2);
    EXPECT_EQ(countCalls("BarsAndMenus info 0"), 0);
    EXPECT_EQ(countCalls("Beside info 0"), 0);
    // Gone with the plug-ins.
    ASSERT_EQ(plugModule_cleanup(), 0);
    EXPECT_EQ(ui_findCommand(info), nullptr);
}

TEST_F(PlugHostTest, ModuleInfoDialogResult) {
    ASSERT_EQ(plugModule_init(), 0);
    xvt_test_answer_next(1);
    EXPECT_EQ(plug_moduleInfoDialog(plug_moduleInfoRows(plug_host()->plugins)), 1);
    // Closing the window without a button gives 0, where the button answered above gives 1.
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_close(dlg); });
    EXPECT_EQ(plug_moduleInfoDialog(plug_moduleInfoRows(plug_host()->plugins)), 0);
}

}  // namespace
