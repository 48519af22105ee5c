// Dialogs on a real desktop, in the fonts the desktop gives them: every control stays inside its
// dialog, apart from the others, and shows its text whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ui/ui_screen.h"
#include "desktop.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "fonts/ui/text_dialog.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "shapes/ui/frame_dialog.h"
#include "shell/ui/tools.h"

using namespace desk;

namespace {

long quietHandler(WINDOW, EVENT*) {
    return 0;
}

bool dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 0x40 && ((rgb >> 8) & 0xFF) < 0x40 && (rgb & 0xFF) < 0x40;
}

Document* documentOf(WINDOW w) {
    return reinterpret_cast<Document*>(xvt_vobj_get_data(w));
}

TEST(DesktopDialogs, EveryDialogShowsItsControlsWholeAndApart) {
    struct Open {
        int index = 0;
        WINDOW dlg = NULL_WIN;
    };
    auto open = std::make_shared<Open>();
    const ResSet& set = res_german;
    std::vector<Step> steps = {settled("the windows are in place")};
    for (int i = 0; i < set.dialogCount; ++i) {
        const int rid = set.dialogs[i].id;
        steps.push_back({"dialog " + std::to_string(rid) + " shows",
                         [open, rid] {
                             open->dlg =
                                 xvt_dlg_create_res(WD_MODELESS, rid, EM_ALL, quietHandler, 0);
                             ASSERT_NE(open->dlg, NULL_WIN);
                         },
                         [open, rid] {
                             // Shown and placed by the window manager: its size is the one the user
                             // sees.
                             if (!open->dlg || !xvt_vobj_is_visible(open->dlg) ||
                                 frameBox(open->dlg).width == 0)
                                 return false;
                             for (const std::string& fault : xvt_test_layout_faults(open->dlg))
                                 ADD_FAILURE() << "dialog " << rid << ": " << fault;
                             if (::testing::Test::HasFailure())
                                 saveScreen("dialog-" + std::to_string(rid));
                             xvt_vobj_destroy(open->dlg);
                             open->dlg = NULL_WIN;
                             return true;
                         }});
    }
    runProgram({}, std::move(steps));
}

// The text dialog as the text tool opens it, with its lists filled, at the desktop's size: every
// control inside the dialog and apart, its texts whole, the dialog inside the work area.
TEST(DesktopDialogs, TheTextDialogShowsItsControlsWholeWithItsListsFilled) {
    const std::string path = writeFramesDocument("Textdialog.kal", 1);
    auto faults = [](const char* when) {
        WINDOW dlg = modalDialog();
        if (!dlg || frameBox(dlg).width == 0) return false;
        EXPECT_TRUE(workArea().contains(frameBox(dlg))) << when << ": " << describe(frameBox(dlg));
        for (const std::string& fault : xvt_test_layout_faults(dlg))
            ADD_FAILURE() << when << ": " << fault;
        if (::testing::Test::HasFailure()) saveScreen(std::string("text-dialog-") + when);
        return true;
    };
    runProgram(
        {path},
        {
            settled("the windows are in place"),
            {"Ctrl and a click on the text tool open the text dialog",
             [] {
                 WINDOW win = doc_firstWindow();
                 const Document* doc = documentOf(win);
                 const desk::Box c = clientBox(win);
                 const int index = 4;  // the text tool's place in the column
                 click(c.x + (doc->toolboxRect.left + doc->toolboxRect.right) / 2,
                       c.y + doc->toolboxRect.top + TOOL_CELL * index + TOOL_CELL / 2, 1,
                       {"Control_L"});
             },
             [faults] { return faults("opened"); }},
            {"the TrueType folder chosen",
             [] {
                 WINDOW dlg = modalDialog();
                 WINDOW list = xvt_win_get_ctl(dlg, TEXTDLG_DIRS);
                 char entry[256];
                 for (int i = 0; list && i < xvt_list_count_all(list); ++i)
                     if (std::string("TrueType") ==
                         xvt_list_get_elt(list, i, entry, sizeof entry)) {
                         ASSERT_TRUE(xvt_test_select(dlg, TEXTDLG_DIRS, i, false));
                     }
             },
             [faults] {
                 WINDOW fonts = xvt_win_get_ctl(modalDialog(), TEXTDLG_FONTS);
                 return fonts && xvt_list_count_all(fonts) > 0 && faults("filled");
             }},
            {"Escape closes it", [] { key("Escape"); }, [] { return modalDialog() == NULL_WIN; }},
        });
}

}  // namespace

// The pictures a dialog draws into its picture items show on the screen as drawn.
TEST(DesktopDialogs, TheFrameDialogShowsItsPictures) {
    const std::string path = writeFramesDocument("Rahmenbilder.kal", 1);
    auto dlg = std::make_shared<WINDOW>(NULL_WIN);
    // Pixels of the item on the screen whose ink differs from the dialog's drawing; -1 while
    // the drawing has no ink there yet. Ink is what is dark: the screen may shade the white.
    auto mismatch = [dlg](int id) {
        // Inside the item's own box line, which the item draws over the picture's.
        RCT r = ui_getItemRect(*dlg, id);
        r = RCT{short(r.top + 2), short(r.left + 2), short(r.bottom - 2), short(r.right - 2)};
        const desk::Box client = clientBox(*dlg);
        const Shot shot = grab(
            desk::Box{client.x + r.left, client.y + r.top, r.right - r.left, r.bottom - r.top});
        int ink = 0, differ = 0;
        for (int y = 0; y < shot.box.height; ++y)
            for (int x = 0; x < shot.box.width; ++x) {
                const bool drawn = dark(xvt_test_get_pixel(*dlg, r.left + x, r.top + y));
                ink += drawn;
                differ += dark(shot.at(x, y)) != drawn;
            }
        return ink < 20 ? -1 : differ;
    };
    runProgram(
        {path},
        {
            settled("the windows are in place"),
            {"Ctrl+A selects the frame", [] { key("a", {"Control_L"}); },
             [] { return documentOf(doc_firstWindow())->selectionCount == 1; }},
            {"Return opens the frame dialog", [] { key("Return"); },
             [dlg] {
                 *dlg = modalDialog();
                 return *dlg != NULL_WIN;
             }},
            {"every shape and kind shows its picture", nullptr,
             [dlg, mismatch] {
                 for (int id = FRAME_SHAPE_PICTURE; id < FRAME_LINES_PICTURE + 4; ++id)
                     if (mismatch(id) != 0) return false;
                 return true;
             }},
            {"Escape closes it", [] { key("Escape"); }, [] { return modalDialog() == NULL_WIN; }},
        });
}
