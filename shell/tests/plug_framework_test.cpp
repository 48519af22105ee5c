// The plug-in framework's test plug-in (plugins/framework/tests/plugin/) loaded by the host: a
// real plug-in whose dialog is built by the host toolkit from the plug-in's own resources and
// answered by the test driver, and whose path module works on the host's pools.
#include <cstdio>
#include <string>

#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/path.h"
#include "plug_fixture.h"
#include "plugins/framework/tests/plugin/test_plugin.h"
#include "shell/ui/language.h"

namespace {

class PlugFrameworkTest : public PlugHostTest {
  protected:
    int32_t send(uint32_t code, void* data) {
        PluginEntry* e = plug_findEntry(PFT_ID);
        return e ? e->entry(PLUG_OP_MESSAGE, intptr_t(code), reinterpret_cast<intptr_t>(data))
                 : -99;
    }
};

TEST_F(PlugFrameworkTest, ThePluginExportsOnlyItsEntry) {
    std::string command = std::string("nm -D --defined-only '") + KAL_FRAMEWORK_PROBE + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        out += line;
    ASSERT_EQ(::pclose(p), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out.find(" T plugin_entry\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line: nothing else is exported
}

TEST_F(PlugFrameworkTest, ItsDialogIsTheToolkitsAndAnsweredByScript) {
    startWith({{"pf_probe", "pf_probe.so"}});
    ASSERT_NE(plug_findEntry(PFT_ID), nullptr);
    ASSERT_EQ(lang_currentSet(), 1);
    std::string shown;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        shown = xvt_test_ctl_text(dlg, PFT_EDIT);
        xvt_test_type(dlg, PFT_EDIT, "7,25");
        xvt_test_press(dlg, 1);
    });
    PftDialogRequest request{12.5, 0, {}};
    EXPECT_EQ(send(PFT_MSG_DIALOG, &request), 1);
    EXPECT_EQ(request.endValue, PFT_DIALOG_OK);
    EXPECT_EQ(xvt_test_last_modal().rid, 1001);  // the German block of language set 1
    EXPECT_EQ(xvt_test_last_modal().title, "Sonde");
    EXPECT_EQ(shown, "12.500");
    EXPECT_STREQ(request.editText, "7,25");
}

TEST_F(PlugFrameworkTest, APathOfThePluginIsTheHostsAndOutlivesIt) {
    ASSERT_EQ(list_initModule(), 0);
    ASSERT_EQ(arr_initModule(), 0);
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    PathPool* pool = path_getPool();
    startWith({{"pf_probe", "pf_probe.so"}});
    Path* path = nullptr;
    ASSERT_EQ(send(PFT_MSG_MAKE_PATH, &path), 1);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path_countPoints(path), 3);
    Contour* loop = nullptr;
    ASSERT_EQ(path_getLoop(path, 0, &loop), 0);
    ContourPoint last{};
    ASSERT_EQ(contour_getPoint(loop, 2, &last), 0);
    EXPECT_EQ(last.y, 5.0);

    // The plug-in's exit ends its copies; the host's pools stay as they are.
    plugModule_cleanup();
    EXPECT_EQ(path_getPool(), pool);
    EXPECT_EQ(path_countPoints(path), 3);
    EXPECT_EQ(path_destroy(path), 0);
    EXPECT_EQ(path_cleanupModule(), 0);
    EXPECT_EQ(contour_cleanupModule(), 0);
    EXPECT_EQ(arr_cleanupModule(), 0);
    EXPECT_EQ(list_cleanupModule(), 0);
}

TEST_F(PlugFrameworkTest, ModelessDialogsTheirItemsAndTheirEnd) {
    startWith({{"pf_probe", "pf_probe.so"}});
    for (int picture : {0, 1}) {
        PftModelessRequest request{0x00FF8000, picture, nullptr};
        ASSERT_EQ(send(PFT_MSG_MODELESS, &request), 1);
        WINDOW dlg = request.dlg;
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_EQ(xvt_vobj_get_id(dlg), 1001);
        RCT item{};
        xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, PFT_SWATCH), &item);
        const int cx = (item.left + item.right) / 2, cy = (item.top + item.bottom) / 2;
        // The swatch is filled; the picture lies in its middle.
        EXPECT_EQ(xvt_test_get_pixel(dlg, item.left + 1, item.top + 1), 0x00FF8000u);
        EXPECT_EQ(xvt_test_get_pixel(dlg, cx, cy), picture ? 0x000000FFu : 0x00FF8000u);
        EXPECT_EQ(send(PFT_MSG_CLOSE, dlg), 1);
        EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    }
}

}  // namespace
