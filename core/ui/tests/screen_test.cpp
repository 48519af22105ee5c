/*
 * Drives the wait cursor, system colours, timers, beeps, modal hooks and the item and drawing
 * helpers on the offscreen xvt layer, then reads back cursors, pixels and counters. Screen tests
 * work on module state, while Drawing tests paint on the window win, whose untouched pixels read
 * kBackground. Screen state and installed services outlive a single test. Screen therefore resets
 * its module in TearDown, and tests that install services end by installing null.
 */
#include "core/ui/ui_screen.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/debug_trace.h"
#include "core/ui/ui_services.h"
#include "ui_fixture.h"

namespace {

// The wait cursor and the colours read by one test are not the next one's.
class Screen : public UiTest {
  protected:
    void TearDown() override {
        // Runs while the offscreen layer still stands, because the base TearDown ends by resetting
        // that layer.
        screen_resetModule();
        UiTest::TearDown();
    }
};

TEST_F(Screen, OneEndRestoresTheCursorFromBeforeTheFirstBegin) {
    xvt_scr_set_cursor(CURSOR_CROSS);
    sys_beginWait();
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_WAIT);
    sys_beginWait();  // changes nothing: the cross stays the cursor to restore
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_WAIT);
    // The result is the cursor showing at the time of the call, not the restored one: the wait
    // cursor here, the cross on the next call.
    EXPECT_EQ(sys_endWait(), CURSOR_WAIT);
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_CROSS);
    // A second end, and an end without a begin, change nothing.
    EXPECT_EQ(sys_endWait(), CURSOR_CROSS);
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_CROSS);
    // A later wait keeps the cursor of its own time.
    xvt_scr_set_cursor(CURSOR_IBEAM);
    sys_beginWait();
    sys_beginWait();
    EXPECT_EQ(sys_endWait(), CURSOR_WAIT);
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_IBEAM);
}

using Drawing = PaintedWindowTest;

TEST_F(Drawing, GreyAndInvertedRectanglesUndoThemselves) {
    DRAW_CTOOLS before;
    xvt_dwin_get_draw_ctools(win, &before);
    std::vector<COLOR> original = pixels();
    // PNT holds the row first, but pixel reads take x first: PNT{10, 20} is pixel (20, 10). The
    // second corner is exclusive, so (60, 50) keeps the background.
    sys_greyRect(win, PNT{10, 20}, PNT{50, 60});
    EXPECT_EQ(xvt_test_get_pixel(win, 20, 10), kBackground ^ 0x808080u);
    EXPECT_EQ(xvt_test_get_pixel(win, 60, 50), kBackground);
    // The grey is an XOR with 0x808080, so the same call a second time must give back every
    // original pixel.
    sys_greyRect(win, PNT{10, 20}, PNT{50, 60});
    EXPECT_EQ(pixels(), original);
    sys_invertRect(win, PNT{50, 60}, PNT{10, 20});  // corners in any order
    EXPECT_EQ(xvt_test_get_pixel(win, 30, 30), kBackground ^ 0xFFFFFFu);
    sys_invertRect(win, PNT{10, 20}, PNT{50, 60});
    EXPECT_EQ(pixels(), original);
    DRAW_CTOOLS after;
    xvt_dwin_get_draw_ctools(win, &after);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.brush.color, before.brush.color);
}

TEST_F(Drawing, PictureItemWithoutBitmapIsWhiteWithACross) {
    // RCT is top, left, bottom, right. The item covers pixels 20 to 60 both ways, and its odd side
    // of 41 puts (40, 40) at the centre, where the diagonals meet.
    RCT r{20, 20, 61, 61};
    xvt_ctl_create(WC_FRAME, &r, "", win, 0, 0, 9);
    ui_drawItemPicture(win, 0, 9, nullptr, 0, 0, 0);
    EXPECT_EQ(xvt_test_get_pixel(win, 20, 20), 0x000000u);  // on both diagonals
    EXPECT_EQ(xvt_test_get_pixel(win, 40, 40), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(win, 60, 20), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(win, 30, 40), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(win, 62, 40), kBackground);  // outside the item
}

// A bitmap module for the tests: a solid 20 x 10 picture.
int gDraws = 0;
RCT gDest{};
// Starts from the current table, so the other entries stay as they are. Only id 5 loads, as a heap
// int that bitmapFree deletes. The lambdas capture nothing, so the draw call leaves its count and
// rectangle in the globals.
void useTestBitmaps() {
    CoreUiServices services = ui_services();
    services.bitmapLoad = [](int id, int) -> void* { return id == 5 ? new int(5) : nullptr; };
    services.bitmapSize = [](void*, int* w, int* h) {
        *w = 20;
        *h = 10;
    };
    services.bitmapDraw = [](void*, int, int, WINDOW, const RCT* dest) {
        ++gDraws;
        gDest = *dest;
    };
    services.bitmapFree = [](void* b) { delete static_cast<int*>(b); };
    ASSERT_EQ(ui_installServices(&services), 0);
}

TEST_F(Drawing, ItemBitmapsAreCentredWhenTheyFit) {
    RCT item{10, 10, 50, 90};  // 80 x 40
    // Centred: left is 10 + (80 - 20) / 2 = 40 and top is 10 + (40 - 10) / 2 = 25.
    RCT r = ui_itemBitmapRect(item, 20, 10, 0);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 25);
    // With this flag the picture stays at the item's top left corner.
    r = ui_itemBitmapRect(item, 20, 10, 0x8000);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    // Centring would start at 10 + (80 - 100) / 2 = 0, left of the item, so the left edge is held
    // at 10. The width is not cut: right is 110, past the item's 90.
    r = ui_itemBitmapRect(item, 100, 10, 0);  // wider than the item: from its left edge
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 110);

    xvt_ctl_create(WC_FRAME, &item, "", win, 0, 0, 9);
    useTestBitmaps();
    // The counter is global and keeps its value between tests.
    gDraws = 0;
    ui_drawItemBitmap(win, 9, 5, 0);
    EXPECT_EQ(gDraws, 1);
    EXPECT_EQ(gDest.left, 40);
    ui_drawItemBitmap(win, 9, 6, 0);   // no such bitmap
    ui_drawItemBitmap(win, 99, 5, 0);  // no such item
    EXPECT_EQ(gDraws, 1);
    ui_installServices(nullptr);
}

TEST_F(Drawing, ItemTextRectFocusAndVisibility) {
    RCT r{5, 5, 25, 85};
    WINDOW edit = xvt_ctl_create(WC_EDIT, &r, "Beschriftung", win, 0, 0, 4);
    char buf[8];
    // The text has 12 characters; 8 bytes hold 7 and the terminator. A negative result gives the
    // copied length and tells that the text was cut.
    EXPECT_EQ(ui_getItemText(win, 4, buf, sizeof buf), -7);
    EXPECT_STREQ(buf, "Beschri");
    char full[64];
    EXPECT_EQ(ui_getItemText(win, 4, full, sizeof full), 12);
    // A long text comes whole into a buffer that holds it.
    const std::string longText(1500, 'x');
    xvt_vobj_set_title(edit, longText.c_str());
    std::vector<char> big(4096);
    EXPECT_EQ(ui_getItemText(win, 4, big.data(), int(big.size())), 1500);
    EXPECT_EQ(std::string(big.data()), longText);
    // One byte short: 1500 characters need 1501 bytes, so 1499 are copied.
    EXPECT_EQ(ui_getItemText(win, 4, big.data(), 1500), -1499);
    // In the dialog's coordinates, where its drawing goes.
    RCT ir = ui_getItemRect(win, 4);
    EXPECT_EQ(ir.left, 5);
    EXPECT_EQ(ir.top, 5);
    EXPECT_EQ(ir.right, 85);
    EXPECT_EQ(ir.bottom, 25);
    ui_focusItem(win, 4);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), edit);

    RCT in{90, 90, 120, 120}, out{100, 100, 120, 120};
    EXPECT_EQ(sys_rectVisible(win, &in), 1);
    EXPECT_EQ(sys_rectVisible(win, &out), 0);
    // In a hidden window even the rectangle that was visible a moment ago counts as not visible.
    xvt_vobj_set_visible(win, false);
    EXPECT_EQ(sys_rectVisible(win, &in), 0);
}

TEST_F(Screen, ColoursTimersBeepsAndDoubleClick) {
    sys_initSystemColours();
    const SystemColours& c = sys_systemColours();
    EXPECT_EQ(c.buttonFace, xvt_scr_get_sys_colour(SYSCOL_BTNFACE));
    EXPECT_EQ(sys_defaultBrush().pat, PAT_SOLID);
    EXPECT_EQ(sys_defaultBrush().color, c.buttonFace);
    EXPECT_EQ(sys_defaultPen().width, 1);
    EXPECT_EQ(c.frame,
              xvt_vobj_get_attr(SCREEN_WIN, ATTR_SCREEN_DEPTH) > 8 ? 0x878787u : COLOR_BLACK);
    RCT s = sys_screenSize();
    EXPECT_GT(s.right, 0);
    EXPECT_GT(s.bottom, 0);

    RCT r{0, 0, 10, 10};
    WINDOW w = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    // The requested 99 comes out as an interval of 200.
    EXPECT_EQ(xvt_test_timer_interval(sys_startTimer(w, 99)), 200);

    sys_beep();
    EXPECT_EQ(xvt_test_beep_count(), 1);
    dbg_beep();
    // dbg_beep stays silent until traceOn is set, so the count moves to 2 only after the switch.
    EXPECT_EQ(xvt_test_beep_count(), 1);
    dbg_switches().traceOn = 1;
    dbg_beep();
    // The switches are shared state; left on, they would make later tests trace and beep.
    dbg_resetSwitches();
    EXPECT_EQ(xvt_test_beep_count(), 2);

    sys_initDoubleClickTime();
    // Multiplies before the integer division: a system time of 500 gives 750.
    EXPECT_EQ(sys_doubleClickTime(), xvt_app_get_double_click_time() * 3 / 2);
}

TEST_F(Screen, ModalHooksPassTheDocumentOn) {
    static int redraws;
    redraws = 0;
    CoreUiServices services = ui_services();
    services.afterModalRedraw = [](Document*) { ++redraws; };
    ASSERT_EQ(ui_installServices(&services), 0);
    // Only an address to compare. It points at an int, so nothing may read a Document through it.
    auto* doc = reinterpret_cast<Document*>(&redraws);
    int hook = ui_beforeModal(177, 0, 0);
    EXPECT_EQ(hook, 0);
    EXPECT_EQ(ui_afterModal(doc, hook, 0), doc);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(ui_afterModal(doc, hook, 1), doc);
    EXPECT_EQ(redraws, 1);
    // Without a document there is nothing to redraw, even when the redraw is asked for.
    EXPECT_EQ(ui_afterModal(nullptr, hook, 1), nullptr);
    EXPECT_EQ(redraws, 1);
    ui_installServices(nullptr);
}

}  // namespace
