// Point-edit mode on a real desktop: entered and left through the tool column with the mouse,
// its menu in the menu bar, its tools switched with the keyboard, the focus kept by the window.
#include <gtest/gtest.h>

#include "desktop.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "nodeedit/node_tools.h"
#include "platform/xvt/xvt_test.h"
#include "shell/ui/tools.h"

using namespace desk;

namespace {

// Enters point-edit mode, switches its tools and leaves it again, checking after each input the
// document's mode and tool, the menu bar or the focus. The two menu tags tell the modes apart,
// since one menu takes the other's place. The steps build on one another: Space switches between
// the pointer and the tool used before, so the cut tool has to be chosen first.
constexpr long kManipulate = 768, kDigitize = 1536;

// The cast is unchecked: the window has to be a document window, whose data pointer is its
// Document.
Document* documentOf(WINDOW w) {
    return reinterpret_cast<Document*>(xvt_vobj_get_data(w));
}

// Clicks the middle of the tool's button in the window's tool column.
void clickTool(WINDOW win, int32_t tool) {
    const Document* doc = documentOf(win);
    const desk::Box client = clientBox(win);
    // The button index counts from one: index 3 gives row 2, clicked two cells and 14 pixels below
    // the top of the column. An index of 0 becomes -1 and stops at the assertion, before any
    // click.
    const int32_t i = tool_toolButtonIndex(doc, tool) - 1;
    ASSERT_GE(i, 0);
    click(client.x + doc->toolboxRect.left + 14,
          client.y + doc->toolboxRect.top + TOOL_CELL * i + 14);
}

// The document holds one frame. Entering the mode adds an empty object, so a count of 1 at the end
// shows that leaving took it away again.
TEST(DesktopPointEdit, TheToolColumnEntersAndLeavesAndTheWindowKeepsTheKeys) {
    const std::string path = writeFramesDocument("Punkte.kal", 1);
    WINDOW win = NULL_WIN;
    auto inMode = [&] { return (documentOf(win)->mode & DOC_MODE_NODE_EDIT) != 0; };
    runProgram({path},
               {
                   settled("the windows are in place"),
                   {"the document window has the focus", nullptr,
                    [&] {
                        win = doc_firstWindow();
                        return win && hasFocus(win);
                    }},
                   {"the point-edit tool enters the mode", [&] { clickTool(win, TOOL_NODES); },
                    [&] {
                        // The presence of one menu is not enough: the other has to be gone as
                        // well.
                        return inMode() && xvt_test_menu_item(kDigitize).found &&
                               !xvt_test_menu_item(kManipulate).found;
                    }},
                   {"the cut tool from the column", [&] { clickTool(win, NODE_TOOL_CUT); },
                    [&] { return documentOf(win)->tool == NODE_TOOL_CUT; }},
                   {"Space goes to the pointer", [] { key("space"); },
                    [&] { return documentOf(win)->tool == NODE_TOOL_POINTER && hasFocus(win); }},
                   {"Space again goes back", [] { key("space"); },
                    [&] { return documentOf(win)->tool == NODE_TOOL_CUT; }},
                   {"the leave tool ends the mode without a question",
                    [&] { clickTool(win, NODE_TOOL_LEAVE); },
                    [&] {
                        return !inMode() && xvt_test_menu_item(kManipulate).found &&
                               !xvt_test_menu_item(kDigitize).found && hasFocus(win);
                    }},
                   {"the new empty object went with it", nullptr,
                    [&] { return documentOf(win)->objectCount == 1; }},
               });
}

}  // namespace
