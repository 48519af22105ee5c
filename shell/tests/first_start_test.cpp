// The program's first start on a desktop without stored settings: the frame is tall enough that a
// new document window shows the whole tool column.
#include <gtest/gtest.h>

#include "doc_window_fixture.h"
#include "shell/ui/app.h"

namespace {

TEST(FirstStart, ANewDocumentWindowShowsTheWholeToolColumn) {
    ScratchTemp temp;
    kaltest::ProgramServices services;
    startProgram(temp.base);
    if (app_state().aboutBox) xvt_test_key(app_state().aboutBox, ' ');
    xvt_test_on_next_modal([](WINDOW dlg) {  // the new document's layout: A4 upright
        xvt_test_type(dlg, LAYOUT_HEIGHT, "297");
        xvt_test_type(dlg, LAYOUT_WIDTH, "210");
        xvt_test_press(dlg, 1);
    });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_NEW));
    Document* doc = doc_module().documentList;
    ASSERT_NE(doc, nullptr);
    RCT client{};
    xvt_vobj_get_client_rect(doc->window, &client);
    // Room for the tallest tool set, the point-edit tools.
    EXPECT_GE(client.bottom - client.top, 15 * VIEW_TOOL_ROW);
    EXPECT_LT(doc->toolboxRect.bottom, client.bottom);
    doc->flags &= ~DOC_F_MODIFIED;
    endProgram();
}

}  // namespace
