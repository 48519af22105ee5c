// What the program draws on a real desktop: every change shows at once, as a full redraw shows it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <chrono>
#include <memory>

#include "desktop.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "fonts/ui/text_dialog.h"
#include "output/plot_state.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "platform/xvt/xvt_test.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"

using namespace desk;

namespace {

// Drives the program with real key and mouse input and judges it by what the screen then shows. A
// test is a list of steps, each an action and a condition that is asked again until it returns
// true, and runProgram works through the list. Most scenarios grab the paper before a change, wait
// until the changed picture holds still, press Ctrl+R and demand that the redrawn picture is the
// same. The earlier grab reaches the comparing steps through a pointer, so a step placed before
// them has to fill it. The plot preview is judged differently, by counting its dark pixels.
Document* documentOf(WINDOW w) {
    return reinterpret_cast<Document*>(xvt_vobj_get_data(w));
}

// The window's client area once it has stayed the same for a while (painting is over, including
// what a scroll draws in more than one update).
struct Steady {
    // Empty until the first take. Once take has returned true, callers read the settled picture
    // from here.
    Shot last;
    // When the present run of equal grabs began. The first take sets it, because an empty last
    // counts as a change.
    std::chrono::steady_clock::time_point since;
    // Never waits itself, so a step's condition has to call it again and again with the same box.
    // If equal grabs come at 0, 100, 200 and 300 ms, the last one returns true; a difference at
    // 250 ms starts the count anew and the earliest success is then at 550 ms.
    bool take(const desk::Box& b) {
        Shot now = grab(b);
        const auto t = std::chrono::steady_clock::now();
        const bool same = !last.pixels.empty() && now.differences(last) == 0;
        if (!same) since = t;
        // Kept even when it differs, so the next call compares with the newest grab and not with
        // an outdated one.
        last = std::move(now);
        return same && t - since >= std::chrono::milliseconds(300);
    }
};

// The part of a document window that shows the paper: below its status line and ruler, right of
// its tool column and ruler (those follow the pointer).
desk::Box paper(WINDOW win) {
    // A client area of 800 by 600 at (10, 20) gives a box of 740 by 540 at (70, 80). The result is
    // in screen coordinates, ready for grab and for the mouse.
    const desk::Box c = clientBox(win);
    constexpr int kTop = 60, kLeft = 60;
    return desk::Box{c.x + kLeft, c.y + kTop, c.width - kLeft, c.height - kTop};
}

// Two steps: the window as it is after the change, then after a full redraw (Ctrl+R); they must
// agree, and the change must have shown.
std::vector<Step> drawnAsAFullRedraw(WINDOW* win, const Shot* before, const std::string& what,
                                     bool changes = true) {
    // The steps run long after this function has returned, so they share ownership of both
    // pictures. win and before are copied as plain pointers and followed only while a step runs:
    // the window may still be unknown now, but what they point to has to live until runProgram is
    // done.
    auto after = std::make_shared<Steady>();
    auto redrawn = std::make_shared<Steady>();
    return {
        {what + ": the window shows the change", nullptr,
         [=] {
             if (!after->take(paper(*win))) return false;
             // Up to 50 differences count as no change, 51 as one. With changes false the check is
             // left out, for actions that should leave the paper as it was.
             if (changes && after->last.differences(*before) <= 50) {
                 saveScreen("unchanged");
                 ADD_FAILURE() << what << ": nothing new shows";
             }
             // Returns true after a failure too, which is already recorded, so that the comparison
             // with the full redraw still takes place.
             return true;
         }},
        {what + ": a full redraw shows nothing else", [] { key("r", {"Control_L"}); },
         [=] {
             if (!redrawn->take(paper(*win))) return false;
             // Here a single difference fails, unlike the 50 allowed above: both pictures show the
             // same state of the document and differ only in how they came to be drawn.
             const int differ = redrawn->last.differences(after->last);
             if (differ > 0) {
                 saveShot(after->last, "drawn");
                 saveShot(redrawn->last, "redrawn");
             }
             EXPECT_EQ(differ, 0) << what << ": the window was not up to date in "
                                  << describe(redrawn->last.differenceBox(after->last));
             // Waiting longer could not make two settled pictures agree, so the step ends either
             // way.
             return true;
         }},
    };
}

// The document starts with one frame, so an object count of 2 tells that the command has made the
// contour. The point count is read before the comparing steps, thus before Ctrl+R could bring it
// up to date.
TEST(DesktopDrawing, TheOuterContourShowsAtOnceWithItsPointCount) {
    // Maximised, so that the command's dialog, over the middle of the main window, lies far from
    // the frame at the left: its closing does not redraw the frame's place.
    storePlacement({100, 100, 900, 700, 3});
    const std::string path = writeFramesDocument("Kontur.kal", 1);
    // Null while the list is built, since the document window exists only once the program runs.
    // The steps capture it by reference, which holds because runProgram returns before this
    // function does.
    WINDOW win = NULL_WIN;
    auto before = std::make_shared<Shot>();
    std::vector<Step> steps = {
        settled("the windows are in place"),
        {"Ctrl+A selects the frame",
         [&] {
             win = doc_firstWindow();
             key("a", {"Control_L"});
         },
         [&] { return documentOf(win)->selectionCount == 1; }},
        {"the window is drawn", nullptr,
         [&, steady = std::make_shared<Steady>()] {
             // Grabbed after Ctrl+A, so the marks of the selection are already in the picture and
             // are not taken for the contour.
             if (!steady->take(paper(win))) return false;
             *before = steady->last;
             return true;
         }},
        {"the outer contour dialog opens",
         [] {
             // Alt+M opens the menu, and N then picks the command in it by its letter; the order
             // matters.
             key("m", {"Alt_L"});
             key("n");
         },
         [] { return modalDialog() != NULL_WIN; }},
        {"Return makes the contour", [] { key("Return"); },
         [&] { return modalDialog() == NULL_WIN && documentOf(win)->objectCount == 2; }},
        {"the new contour's points are counted", nullptr,
         [&] {
             EXPECT_GT(documentOf(win)->selection->statPoints, 0);
             return true;
         }},
    };
    // The returned vector lives until the loop ends, so its steps can be moved out instead of
    // copied.
    for (Step& s : drawnAsAFullRedraw(&win, before.get(), "outer contour"))
        steps.push_back(std::move(s));
    runProgram({path}, std::move(steps));
}

// Asked anew at each use and not kept, because the value changes during the test: one step waits
// for a window here, the last one for null.
WINDOW plotWindow() {
    return static_cast<WINDOW>(plot_module().plotWindowData.window);
}

// Dark pixels inside the first copy of the plot window's preview, its outline left out.
int inkInFirstCopy() {
    const RCT c = plotwin_module().previewCopy;
    const desk::Box client = clientBox(plotWindow());
    // Three pixels go on each side: a copy from 10 to 110 leaves a box that starts at 13 and is 94
    // wide.
    const desk::Box inner{client.x + c.left + 3, client.y + c.top + 3, c.right - c.left - 6,
                          c.bottom - c.top - 6};
    // A copy of 6 pixels or less on a side has no inside left and counts as having no ink.
    if (inner.width <= 0 || inner.height <= 0) return 0;
    const Shot shot = grab(inner);
    int n = 0;
    // Dark means that red, green and blue are all below 0x40: 0x303030 counts, while 0x505050 and
    // pure blue 0x0000FF do not.
    for (uint32_t p : shot.pixels)
        n += ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
    return n;
}

// First the copy has to be free of ink, then the same count has to rise above 50 after the press.
// The button's flag and the pixels are waited for in separate steps, so a failure tells whether
// the press or the drawing did not come.
TEST(DesktopDrawing, ThePlotPreviewShowsTheObjectsWhenAsked) {
    storePlacement({100, 100, 900, 700, 3});
    const std::string path = writeFramesDocument("Vorschau.kal", 2, 250);
    auto steady = std::make_shared<Steady>();
    runProgram(
        {path},
        {
            settled("the windows are in place"),
            {"Ctrl+P opens the plot window", [] { key("p", {"Control_L"}); },
             [] { return plotWindow() && xvt_vobj_is_visible(plotWindow()); }},
            {"the preview is drawn without objects", nullptr,
             [=] {
                 // Without waiting for a still picture, the count could be zero merely because
                 // nothing had been painted yet.
                 if (!steady->take(clientBox(plotWindow()))) return false;
                 EXPECT_EQ(inkInFirstCopy(), 0);
                 const PlotState& st = plot_module().plotState;
                 // The job is the page.
                 EXPECT_NEAR(st.naturalLength, 550, 1);
                 EXPECT_NEAR(st.naturalWidth, 290, 1);
                 return true;
             }},
            {"\"Objekte anzeigen\" is pressed",
             [] {
                 const BarItem* item = bar_item(plot_optionBar(), PLOT_OPT_SHOW_OBJECTS);
                 ASSERT_NE(item, nullptr);
                 // The item's rectangle is relative to the bar's window, so the bar's origin is
                 // added: an item from 40 to 60 in a bar at x 300 is clicked at 350.
                 const desk::Box bar = clientBox(plot_optionBar()->window);
                 click(bar.x + (item->left + item->right) / 2,
                       bar.y + (item->top + item->bottom) / 2);
             },
             [] { return plot_module().plotState.showObjects != 0; }},
            {"the objects show in the copies", nullptr, [] { return inkInFirstCopy() > 50; }},
            {"Ctrl+F4 closes the plot window", [] { key("F4", {"Control_L"}); },
             [] { return plotWindow() == NULL_WIN; }},
        });
}

// A scenario whose action is followed by the comparison with a full redraw.
void expectDrawnAsAFullRedraw(const std::string& document, const std::string& what,
                              std::vector<Step> action, bool changes) {
    // Local, yet captured by reference and handed on by address: runProgram finishes inside this
    // function.
    WINDOW win = NULL_WIN;
    auto before = std::make_shared<Shot>();
    std::vector<Step> steps = {
        settled("the windows are in place"),
        {"the window is drawn", nullptr,
         [&win, before, steady = std::make_shared<Steady>()] {
             // Looked up at each asking; while there is no window yet, the null keeps the step
             // waiting.
             win = doc_firstWindow();
             if (!win || !steady->take(paper(win))) return false;
             *before = steady->last;
             return true;
         }},
    };
    // The action's steps come between the first grab and the comparison. The vector was passed by
    // value, so they can be moved from it.
    for (Step& s : action)
        steps.push_back(std::move(s));
    for (Step& s : drawnAsAFullRedraw(&win, before.get(), what, changes))
        steps.push_back(std::move(s));
    runProgram({document}, std::move(steps));
}

// Passes false for changes, since a band that has been let go leaves the paper as it was; only the
// full redraw is compared.
TEST(DesktopDrawing, ARubberBandDragLeavesNoLines) {
    const std::string path = writeFramesDocument("Band.kal", 2);
    expectDrawnAsAFullRedraw(path, "rubber band",
                             {{"a drag over empty paper draws a band and lets it go",
                               [] {
                                   // On a paper 700 wide the drag starts at (670, 10) and ends at
                                   // (520, 130). The ten moves between make the band be drawn and
                                   // taken away repeatedly before the button is released.
                                   const desk::Box c = paper(doc_firstWindow());
                                   moveTo(c.x + c.width - 30, c.y + 10);
                                   press(1);
                                   for (int i = 1; i <= 10; ++i)
                                       moveTo(c.x + c.width - 30 - 15 * i, c.y + 10 + 12 * i);
                                   release(1);
                               },
                               nullptr}},
                             false);
}

// Clicks on the horizontal scroll bar's right arrow and on its track.
Step scrollClicks() {
    return {"clicks on the horizontal scroll bar's right arrow and on its track",
            [] {
                // The bar runs along the bottom of the window's frame, its right arrow before
                // the vertical bar's width.
                const desk::Box f = frameBox(doc_firstWindow());
                // Measured from the frame's bottom right corner: with the right edge at 1000,
                // three clicks go to x 972 and the one on the track to 920. The frame is read when
                // the step runs, since no window exists when the step is built.
                const int y = f.bottom() - 10;
                for (int i = 0; i < 3; ++i)
                    click(f.right() - 28, y);
                click(f.right() - 80, y);
            },
            nullptr};
}

TEST(DesktopDrawing, ScrollClicksLeaveNothingUndrawn) {
    const std::string path = writeFramesDocument("Rollen.kal", 3, 60);
    expectDrawnAsAFullRedraw(path, "scrolling", {scrollClicks()}, true);
}

TEST(DesktopDrawing, ScrollClicksMoveTheStoredPicturesOfObjects) {
    // Every object keeps the picture of its drawing, which scrolling moves with it.
    const std::string path = writeFramesDocument("RollenBilder.kal", 3, 60);
    auto steady = std::make_shared<Steady>();
    expectDrawnAsAFullRedraw(
        path, "scrolling stored pictures",
        {{"the objects keep their pictures from a full redraw",
          [] {
              // The flag is set on all objects before Ctrl+R, because the redraw is what gives
              // them their stored pictures.
              for (DocObject* o = documentOf(doc_firstWindow())->firstObject; o; o = o->next)
                  o->displayFlags |= OBJ_D_ALWAYS_CACHE;
              key("r", {"Control_L"});
          },
          [steady] {
              // The helper keeps its window variable to itself, so this step looks the window up
              // on its own.
              WINDOW win = doc_firstWindow();
              if (!steady->take(paper(win))) return false;
              // Confirms that there are stored pictures before anything scrolls; without them the
              // scenario would run without moving one.
              for (DocObject* o = documentOf(win)->firstObject; o; o = o->next)
                  EXPECT_TRUE(o->screenCache && (o->screenCache->flags & OSC_CACHED));
              return true;
          }},
         scrollClicks()},
        true);
}

// Compares the whole text and returns the first match, or -1 if the control or the entry is
// missing.
int listIndexOf(WINDOW dlg, int id, const std::string& text) {
    WINDOW list = xvt_win_get_ctl(dlg, id);
    char entry[256];
    for (int i = 0; list && i < xvt_list_count_all(list); ++i)
        if (text == xvt_list_get_elt(list, i, entry, sizeof entry)) return i;
    return -1;
}

// From the text dialog on: a TrueType text 20 mm high follows the pointer visibly, a click places
// it, and placed it shows as a full redraw shows it (no outline left behind).
std::vector<Step> aTextFollowsTheMouseAndIsPlaced(WINDOW* win, std::shared_ptr<Shot> before,
                                                  int objectsAfter) {
    std::vector<Step> steps = {
        {"a TrueType font, 20 mm high",
         [] {
             // A failed ASSERT leaves only this lambda, so the dialog stays open and the step's
             // condition is not met.
             WINDOW dlg = modalDialog();
             ASSERT_TRUE(xvt_test_select(dlg, TEXTDLG_DIRS,
                                         listIndexOf(dlg, TEXTDLG_DIRS, "TrueType"), false));
             xvt_test_type(dlg, TEXTDLG_FONT, "DejaVu Sans");
             xvt_test_type(dlg, TEXTDLG_SIZE, "20");
             ASSERT_TRUE(xvt_test_press(dlg, TEXTDLG_OK));
         },
         [] { return modalDialog() == NULL_WIN; }},
        {"the paper as it is", nullptr,
         [win, before, steady = std::make_shared<Steady>()] {
             // Grabbed after the dialog has gone and before the pointer moves, so the paper here
             // is still without the text. The later comparisons measure the text against this
             // picture.
             if (!steady->take(paper(*win))) return false;
             *before = steady->last;
             return true;
         }},
        {"the pointer moves over the paper",
         [win] {
             // On a paper of 600 by 400 the pointer goes from (200, 100) in five places to (228,
             // 120).
             const desk::Box p = paper(*win);
             for (int i = 0; i < 5; ++i)
                 moveTo(p.x + p.width / 3 + 7 * i, p.y + p.height / 4 + 5 * i);
         },
         [win, before, steady = std::make_shared<Steady>()] {
             if (!steady->take(paper(*win))) return false;
             EXPECT_GT(steady->last.differences(*before), 20) << "the new text does not show";
             return true;
         }},
        {"a click places it",
         [win] {
             // Lies 12 pixels right of and 10 below the last place of the pointer, so the text
             // moves once more just before it is placed.
             const desk::Box p = paper(*win);
             click(p.x + p.width / 3 + 40, p.y + p.height / 4 + 30);
         },
         [win, objectsAfter] {
             // The count tells that the object is in the document, the flag that it no longer
             // hangs on the pointer.
             return documentOf(*win)->objectCount == objectsAfter &&
                    !documentOf(*win)->placementPending;
         }},
    };
    // Since before shows the paper without the text, the placed text itself is the change that has
    // to show. The steps above own that picture and keep the plain pointer valid.
    for (Step& s : drawnAsAFullRedraw(win, before.get(), "placing"))
        steps.push_back(std::move(s));
    return steps;
}

TEST(DesktopDrawing, APastedTextFollowsTheMouseVisiblyUntilItsPlacingClick) {
    const std::string path = writeFramesDocument("Einfuegen.kal", 1);
    WINDOW win = NULL_WIN;
    std::vector<Step> steps = {
        settled("the windows are in place"),
        {"a text on the clipboard; Ctrl+A (the menus learn of the clipboard)",
         [&] {
             win = doc_firstWindow();
             // Done inside a step because Qt's clipboard needs the application object, which a
             // running program has.
             QGuiApplication::clipboard()->setText("Schild");
             key("a", {"Control_L"});
         },
         [&] { return documentOf(win)->selectionCount == 1; }},
        {"Ctrl+V asks for the text's attributes", [] { key("v", {"Control_L"}); },
         [] { return modalDialog() != NULL_WIN; }},
    };
    // Two objects are expected: the document's one frame and the placed text.
    for (Step& s : aTextFollowsTheMouseAndIsPlaced(&win, std::make_shared<Shot>(), 2))
        steps.push_back(std::move(s));
    runProgram({path}, std::move(steps));
}

// Differs from the pasted text only in its beginning: here the text is typed into the dialog
// first, where the other test has it from the clipboard. The shared steps then set font and size
// and press OK.
TEST(DesktopDrawing, ANewTextFollowsTheMouseVisiblyUntilItsPlacingClick) {
    const std::string path = writeFramesDocument("Neu.kal", 1);
    WINDOW win = NULL_WIN;
    std::vector<Step> steps = {
        settled("the windows are in place"),
        {"Ctrl and a click on the text tool ask for a new text",
         [&] {
             win = doc_firstWindow();
             const Document* doc = documentOf(win);
             const desk::Box c = clientBox(win);
             const int index = 4;  // the text tool's place in the column
             // The index counts from zero: with a cell of 30 pixels the click lands 4 * 30 + 15 =
             // 135 below the top of the column.
             click(c.x + (doc->toolboxRect.left + doc->toolboxRect.right) / 2,
                   c.y + doc->toolboxRect.top + TOOL_CELL * index + TOOL_CELL / 2, 1,
                   {"Control_L"});
         },
         [] { return modalDialog() != NULL_WIN; }},
        {"the text", [] { xvt_test_type(modalDialog(), TEXTDLG_TEXT, "Neu"); }, nullptr},
    };
    for (Step& s : aTextFollowsTheMouseAndIsPlaced(&win, std::make_shared<Shot>(), 2))
        steps.push_back(std::move(s));
    runProgram({path}, std::move(steps));
}

}  // namespace
