// The font converter on a real desktop: its main dialog, rebuilt in another language from the
// menu, comes back in front with the keyboard focus.
#include <gtest/gtest.h>

#include "desktop.h"
#include "fontconv/ui/conv_app.h"
#include "platform/xvt/xvt_test.h"

using namespace desk;

namespace {

// The focus lies in the dialog or one of its controls.
bool focusIn(WINDOW dlg) {
    for (WINDOW w = xvt_test_focus_window(); dlg && w; w = xvt_vobj_get_parent(w))
        if (w == dlg) return true;
    return false;
}

TEST(DesktopConverter, TheDialogRebuiltInGermanHasTheFocus) {
    WINDOW first = NULL_WIN;
    runConverter({
        settled("the task window is in place"),
        {"the main dialog shows with the focus, below the menu bar", nullptr,
         [&] {
             first = conv_mainDialog();
             RCT title{};
             return first && xvt_vobj_is_visible(first) && focusIn(first) &&
                    xvt_test_menu_title_rect(CONV_M_LANGUAGE, &title) &&
                    frameBox(first).y >= title.bottom;
         }},
        {"the language menu opens",
         [] {
             RCT title{};
             ASSERT_TRUE(xvt_test_menu_title_rect(CONV_M_LANGUAGE, &title));
             click((title.left + title.right) / 2, (title.top + title.bottom) / 2);
         },
         [] { return xvt_menu_is_open(); }},
        {"Deutsch is chosen",
         [] {
             key("Down");
             key("Down");
             key("Return");
         },
         [&] {
             WINDOW d = conv_mainDialog();
             return d && d != first && xvt_vobj_get_id(d) == 2130 && xvt_vobj_is_visible(d);
         }},
        {"the German dialog has the focus", nullptr, [] { return focusIn(conv_mainDialog()); }},
        {"its labels are German", nullptr,
         [] {
             EXPECT_EQ(xvt_test_ctl_text(conv_mainDialog(), 20), "Quelle:");
             EXPECT_EQ(xvt_test_menu_item(770).checked, true);
             // It leaves the menu bar free.
             RCT title{};
             EXPECT_TRUE(xvt_test_menu_title_rect(CONV_M_LANGUAGE, &title));
             EXPECT_GE(frameBox(conv_mainDialog()).y, title.bottom);
             for (const std::string& fault : xvt_test_layout_faults(conv_mainDialog()))
                 ADD_FAILURE() << fault;
             saveScreen("converter_german");
             return true;
         }},
    });
}

}  // namespace
