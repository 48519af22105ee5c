// The menus follow the selection at every change, whatever made it: the mouse, the menus, undo,
// groups and the in-place editor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doc_window_fixture.h"
#include "document/ui/doc_commands.h"
#include "text_objects.h"

namespace {

// The button of the editing tools that ends an edit in place.
constexpr int32_t kEndTextEdit = 3;

// Adds clicks and a look at an item's state to the window fixture, so that a step reads as one
// action of the user.
class MenuStates : public DocWindowTest {
  protected:
    // Press and release come at the same point, so the window gets a click and not the drag that
    // draws a band.
    void click(PNT p, bool shift = false) {
        xvt_test_pointer(win, E_MOUSE_DOWN, p, 0, shift);
        xvt_test_pointer(win, E_MOUSE_UP, p, 0, shift);
    }
    PNT middleOf(const DocObject* o) {
        return pagePoint(doc, (o->bounds.left + o->bounds.right) / 2,
                         (o->bounds.top + o->bounds.bottom) / 2);
    }
    // Asks for no menu update first, so a change that forgot to refresh the menus shows up as an
    // old state.
    bool enabled(long tag) { return xvt_test_menu_item(tag).enabled; }
};

TEST_F(MenuStates, FollowTheSelectionAtEveryChange) {
    // The greeting goes with the first key.
    if (app_state().aboutBox) xvt_test_key(app_state().aboutBox, ' ');
    xvt_scr_set_focus_vobj(win);
    DocObject* a = frame(20, 200, 30, 20);
    DocObject* b = frame(120, 200, 30, 20);
    DocObject* text = kaltest::addTrueTypeText(doc, "DejaVu Sans", 12, 20, 100, "Kalvio");
    ASSERT_NE(text, nullptr);
    obj_invalidate(doc, text, 1);
    xvt_dwin_update(win);
    xvt_test_menu_item(CMD_DUPLICATE);  // the states from before any change

    // One action and the states expected right after it. The steps build on each other: each
    // starts with the selection and undo history the one before left, so their order matters.
    struct Step {
        const char* name;
        std::function<void()> act;
        int32_t selected;  // objects selected afterwards
        // Duplicate wants a selection outside the in-place editor, group at least two objects,
        // dissolve a selected group.
        bool duplicate, group, dissolve;
    };
    // The page holds three objects. Select all gives 3, grouping leaves the 1 group selected, and
    // undo selects the 3 members again.
    const std::vector<Step> steps = {
        {"a click on a frame", [&] { click(middleOf(a)); }, 1, true, false, false},
        {"a Shift-click on another", [&] { click(middleOf(b), true); }, 2, true, true, false},
        {"a click on the empty page", [&] { click(pagePoint(doc, 100, 20)); }, 0, false, false,
         false},
        {"a band drawn round both frames",
         [&] { dragPointer(win, pagePoint(doc, 10, 230), pagePoint(doc, 160, 190)); }, 2, true,
         true, false},
        {"a click on the empty page again", [&] { click(pagePoint(doc, 100, 20)); }, 0, false,
         false, false},
        {"select all", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_SELECT_ALL)); }, 3, true, true,
         false},
        {"group", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_GROUP)); }, 1, true, false, true},
        {"undo the group", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_UNDO)); }, 3, true, true,
         false},
        {"redo it", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_REDO)); }, 1, true, false, true},
        {"dissolve it", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_DISSOLVE)); }, 3, true, true,
         false},
        {"select none", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_SELECT_NONE)); }, 0, false,
         false, false},
        {"a click on the text", [&] { click(middleOf(text)); }, 1, true, false, false},
        {"delete it", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_DELETE)); }, 0, false, false,
         false},
        {"undo the delete", [&] { ASSERT_TRUE(xvt_test_choose_menu(CMD_UNDO)); }, 1, true, false,
         false},
        {"edit it in place", [&] { click(toolButtonPoint(doc, TOOL_TEXT)); }, 1, false, false,
         false},
        {"leave the editor", [&] { click(toolButtonPoint(doc, kEndTextEdit)); }, 1, true, false,
         false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // An ASSERT that fails in a step leaves just its lambda; the checks below still run, and
        // the trace names the step.
        s.act();
        EXPECT_EQ(doc->selectionCount, s.selected);
        EXPECT_EQ(enabled(CMD_DUPLICATE), s.duplicate);
        // Needs no column of its own: it stays enabled in the in-place editor too, where one
        // object is selected but duplicate is off.
        EXPECT_EQ(enabled(CMD_SELECT_NONE), s.selected > 0);
        EXPECT_EQ(enabled(CMD_GROUP), s.group);
        EXPECT_EQ(enabled(CMD_DISSOLVE), s.dissolve);
    }
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
}

}  // namespace
