// The keyboard on a real desktop: where the keys go after menus, dialogs and the editor.
#include <gtest/gtest.h>

#include "desktop.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/ui/doc_commands.h"
#include "document/ui/doc_registry.h"
#include "platform/xvt/xvt_test.h"

using namespace desk;

namespace {

// Sends real keys and clicks and finds out from the document and the menus whether they arrived.
// The selection count serves as the probe: a shortcut that reached the document changes it, one
// that went elsewhere does not. In both tests an early step waits for the document window to have
// the focus and stores that window, which the later steps read by reference, so it has to stay
// ahead of them.
Document* documentOf(WINDOW w) {
    return reinterpret_cast<Document*>(xvt_vobj_get_data(w));
}

// Closes a menu with one Escape twice, once after opening it by key and once by mouse. A shortcut
// follows each time: Ctrl+A has to select both frames, Ctrl+U has to bring the count back to 0.
TEST(DesktopFocus, AfterOneEscapeClosesAMenuTheShortcutsWorkInTheDocument) {
    const std::string path = writeFramesDocument("Tasten.kal", 2);
    WINDOW win = NULL_WIN;
    runProgram(
        {path},
        {
            settled("the windows are in place"),
            {"the document window has the focus", nullptr,
             [&] {
                 win = doc_firstWindow();
                 return win && hasFocus(win);
             }},
            {"the edit menu opens", [] { key("b", {"Alt_L"}); }, [] { return xvt_menu_is_open(); }},
            {"one Escape closes it", [] { key("Escape"); }, [] { return !xvt_menu_is_open(); }},
            {"Ctrl+A selects everything", [] { key("a", {"Control_L"}); },
             [&] { return documentOf(win)->selectionCount == 2; }},
            {"the focus is back in the document", nullptr, [&] { return hasFocus(win); }},
            {"a menu opened with the mouse and closed with Escape",
             [] {
                 // Already in screen coordinates, so no window origin is added before the click.
                 RCT r{};
                 ASSERT_TRUE(xvt_test_menu_title_rect(512, &r));
                 click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
             },
             [] { return xvt_menu_is_open(); }},
            {"Escape closes it", [] { key("Escape"); }, [] { return !xvt_menu_is_open(); }},
            {"Ctrl+U selects nothing", [] { key("u", {"Control_L"}); },
             [&] { return documentOf(win)->selectionCount == 0 && hasFocus(win); }},
        });
}

// The menus follow a selection made with the real mouse and keyboard at once.
TEST(DesktopFocus, TheMenusFollowTheSelectionMadeWithTheMouse) {
    const std::string path = writeFramesDocument("Auswahl.kal", 2);
    WINDOW win = NULL_WIN;
    // A page point of the document window on the screen.
    auto clickPage = [&](double x, double y, std::vector<const char*> modifiers = {}) {
        const desk::Box c = clientBox(win);
        // WorldPoint takes the vertical value first: clickPage(75, 35) asks for WorldPoint{35,
        // 75}. The result is relative to the client area, whose origin is added for the click.
        const Point16 p = coord_worldToWindow(documentOf(win), WorldPoint{y, x});
        click(c.x + p.h, c.y + p.v, 1, std::move(modifiers));
    };
    // All three have to hold at the same moment. One selected frame allows duplicating but not
    // grouping, two allow both, and none allows neither.
    auto states = [&](int32_t selected, bool duplicate, bool group) {
        return documentOf(win)->selectionCount == selected &&
               xvt_test_menu_item(CMD_DUPLICATE).enabled == duplicate &&
               xvt_test_menu_item(CMD_GROUP).enabled == group;
    };
    runProgram({path}, {
                           settled("the windows are in place"),
                           {"the document window has the focus", nullptr,
                            [&] {
                                win = doc_firstWindow();
                                return win && hasFocus(win);
                            }},
                           {"a click on the first frame", [&] { clickPage(35, 35); },
                            [&] { return states(1, true, false); }},
                           {"a Shift-click on the second", [&] { clickPage(75, 35, {"Shift_L"}); },
                            [&] { return states(2, true, true); }},
                           {"a click on the page between them", [&] { clickPage(55, 35); },
                            [&] { return states(0, false, false); }},
                           {"Ctrl+A", [] { key("a", {"Control_L"}); },
                            [&] { return states(2, true, true); }},
                       });
}

}  // namespace
