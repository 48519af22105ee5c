/*
 * Drives a document window with menu commands, pointer and scroll events and direct calls, and
 * checks what becomes of its view: drawing area, zoom and origin, rulers, status line, cursor,
 * selection and swatch bar. The fixture supplies the window and its document, and results are read
 * from the document's fields, from bar items or from the window's pixels. Pointer tests turn page
 * millimetres into window points with at(), so they hold at whatever zoom the page is shown. The
 * tablet mapping and the plot state belong to modules and not to the document, so the tests that
 * change them put them back before they end.
 */
#include "shell/ui/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/message_bus.h"
#include "core/ui/ui_screen.h"
#include "doc_window_fixture.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "document/undo.h"
#include "exchange/colour.h"
#include "nodeedit/tablet.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "shapes/ui/frame_dialog.h"
#include "shell/ui/app.h"
#include "shell/ui/colour_bar.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"

namespace {

// Fills the window before a scroll; a pixel that no longer has this colour afterwards has been
// painted.
constexpr COLOR kMarker = 0x123456;

class ViewTest : public DocWindowTest {};

TEST_F(ViewTest, RulersOffPutTheDrawingAreaAtTheBarAndTheToolColumn) {
    // The right and bottom edges are the last pixels inside, so the neighbour starts one further
    // on. With rulers the drawing area begins at 28 + 1 + 22 + 1 = 52, without them at 29.
    EXPECT_EQ(doc->toolboxRect.right, 28);
    EXPECT_EQ(doc->toolboxRect.bottom, 13 * 29 - 1);
    ASSERT_TRUE(doc->viewFlags & VIEW_F_RULERS);
    EXPECT_EQ(doc->viewRect.top, doc->barRect.bottom + 16 + 1);
    EXPECT_EQ(doc->viewRect.left, 28 + 1 + 22 + 1);

    command(1035);
    ASSERT_FALSE(doc->viewFlags & VIEW_F_RULERS);
    EXPECT_EQ(doc->viewRect.top, doc->barRect.bottom + 1);
    EXPECT_EQ(doc->viewRect.left, 28 + 1);
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    EXPECT_EQ(doc->viewRect.bottom, client.bottom);
    EXPECT_EQ(doc->viewRect.right, client.right);

    // Without the tool column the bar starts at the window's left edge.
    command(1037);
    // An edge of -1 stands for no column: one further on gives 0, where the bar then begins.
    EXPECT_EQ(doc->toolboxRect.right, -1);
    EXPECT_EQ(doc->barRect.left, 0);
}

TEST_F(ViewTest, TheWholePageFitsWithFivePercentFreeAndCentred) {
    EXPECT_NEAR(doc->zoom, fittingZoom(210, 297), 1e-9);
    // The page's centre lies on the drawing area's centre.
    const Point16 centre = at(105, 148.5);
    EXPECT_NEAR(centre.h, (doc->viewRect.left + doc->viewRect.right) / 2.0, 1.0);
    EXPECT_NEAR(centre.v, (doc->viewRect.top + doc->viewRect.bottom) / 2.0, 1.0);
    // A box without height changes nothing.
    const double zoom = doc->zoom;
    // A Box lists top, left, bottom, right, and the page's y grows upwards, so top is the larger
    // value in a box with height. Here both are 10.
    const Box flat{10, 10, 10, 50};
    EXPECT_EQ(view_showWholePage(doc, &flat), 0);
    EXPECT_EQ(doc->zoom, zoom);
}

TEST_F(ViewTest, ZoomingInStopsWhereThePageSpans32000Pixels) {
    // Filling the area with one millimetre would need far more than the limit allows. The zoom is
    // cut to 32000 / 297, about 107.7 pixels per millimetre, and the call still reports success.
    // 32000 stays below 32767, the most a 16-bit coordinate holds.
    const Box tiny{1.0, 0, 0, 1.0};
    ASSERT_EQ(view_showWholePage(doc, &tiny), 1);
    // The page's height, the longer side, spans the limit.
    EXPECT_NEAR(297 * doc->pixelsPerMmY, 32000, 0.5);
    EXPECT_LT(doc->zoom, fittingZoom(1, 1));
}

// Six fits store six views, but only five are kept, so the oldest, before[0], drops out. Five
// steps back bring before[5] to before[1]. The sixth finds nothing stored and shows the whole
// page, which has the same zoom as the lost view because the window opened that way.
TEST_F(ViewTest, FiveViewsAreKeptAndTheSixthStepBackShowsTheWholePage) {
    const double whole = doc->zoom;
    std::vector<double> before;
    for (int i = 0; i < 6; ++i) {
        // Each time the objects reach further, so each fit has another zoom.
        frame(10, 10, 20.0 + 60 * i, 20.0 + 80 * i);
        before.push_back(doc->zoom);
        command(1025);
        EXPECT_NE(doc->zoom, before.back());
    }
    // The top is the index of the newest view, so 4 means that all five places are taken.
    EXPECT_EQ(doc->viewHistoryTop, 4);
    for (int i = 5; i >= 1; --i) {
        command(1027);
        EXPECT_DOUBLE_EQ(doc->zoom, before[i]) << i;
    }
    command(1027);
    EXPECT_DOUBLE_EQ(doc->zoom, whole);
}

TEST_F(ViewTest, AllObjectsWithCtrlFramesTheSelection) {
    DocObject* small = frame(100, 100, 10, 10);
    // Much larger than the selected frame, so a fit to all objects would give a clearly different
    // zoom and centre.
    frame(0, 0, 200, 280);
    sel_add(doc, small, 1);
    doc->controlDown = 1;
    // The border is 30 pixels at the scale before the zoom.
    const double border = 30 / doc->pixelsPerMmX;
    view_showAllObjects(doc);
    EXPECT_NEAR(doc->zoom, fittingZoom(10 + 2 * border, 10 + 2 * border), 1e-9);
    const Point16 centre = at(105, 105);
    EXPECT_NEAR(centre.h, (doc->viewRect.left + doc->viewRect.right) / 2.0, 1.0);
    EXPECT_NEAR(centre.v, (doc->viewRect.top + doc->viewRect.bottom) / 2.0, 1.0);
}

TEST_F(ViewTest, ALineIsAnEighthOfAPageDownAndATenthAcross) {
    // A view in the middle of the page leaves room to scroll both ways.
    const Box middle{170, 85, 130, 125};
    view_showWholePage(doc, &middle);
    struct Case {
        EVENT_TYPE type;
        SCROLL_TYPE bar;
        int lines;
    } cases[] = {{E_VSCROLL, VSCROLL, 8}, {E_HSCROLL, HSCROLL, 10}};
    for (const Case& c : cases) {
        // How far the bar's position moves.
        auto shift = [&](SCROLL_CONTROL what) {
            // The handler changes the origin and the bar follows, so the distance comes from the
            // bar's position before and after. Line down and line up cancel out, and the page step
            // starts from the same place as the line step.
            const int before = xvt_sbar_get_pos(win, c.bar);
            EVENT e{};
            e.type = c.type;
            e.v.scroll.what = what;
            xvt_win_dispatch_event(win, &e);
            return xvt_sbar_get_pos(win, c.bar) - before;
        };
        const int line = shift(SC_LINE_DOWN);
        EXPECT_EQ(shift(SC_LINE_UP), -line);
        const int page = shift(SC_PAGE_DOWN);
        // Keeps the comparison below meaningful: with at least three units to a line, the one unit
        // of tolerance cannot hide a line that does not move at all.
        ASSERT_GE(page, 3 * c.lines) << c.type;
        // The bar's position is read back from the moved origin: a unit either way.
        EXPECT_NEAR(line, page / c.lines, 1) << c.type;
    }
}

TEST_F(ViewTest, ScrollingMovesTheCachedPicturesAndRepaintsOnlyTheUncoveredStrip) {
    const Box square{100, 0, 0, 100};
    view_showWholePage(doc, &square);
    command(1035);  // rulers off: only the drawing area is drawn again
    frame(20, 20, 30, 30);
    DocObject* o = frame(2000, 2000, 30, 30);  // off the view: its picture is not drawn again
    xvt_dwin_update(win);
    ASSERT_NE(o->screenCache, nullptr);
    // The cache entry is filled by hand with a known rectangle, so its shift can be read off
    // exactly. As the object lies outside the view, no drawing replaces these values.
    o->screenCache->flags = OSC_CACHED;
    o->screenCache->windowRect = Rect16{100, 100, 150, 150};

    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    const CBRUSH marker{PAT_SOLID, kMarker};
    xvt_dwin_set_cbrush(win, &marker);
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_draw_rect(win, &client);

    const double y = doc->originY;
    EVENT e{};
    e.type = E_VSCROLL;
    e.v.scroll.what = SC_LINE_DOWN;
    xvt_win_dispatch_event(win, &e);
    // Scrolling down lowers originY, so the difference is positive. In pixels it is the distance
    // the picture moves up and the height of the uncovered strip.
    const auto dv = int16_t(std::lround((y - doc->originY) * doc->pixelsPerMmY));
    ASSERT_GT(dv, 0);
    EXPECT_EQ(o->screenCache->windowRect.top, 100 - dv);
    EXPECT_EQ(o->screenCache->windowRect.left, 100);

    // Pixels that were only moved still have the marker colour and are not counted. The strip must
    // be painted over its full width, less one row for rounding, while a repaint of the whole
    // window would go far past the quarter allowed.
    long repainted = 0;
    for (int v = client.top; v < client.bottom; ++v)
        for (int h = client.left; h < client.right; ++h)
            if (xvt_test_get_pixel(win, h, v) != kMarker) ++repainted;
    const long width = doc->viewRect.right - doc->viewRect.left;
    EXPECT_GE(repainted, width * (dv - 1));
    EXPECT_LT(repainted, long(client.bottom - client.top) * (client.right - client.left) / 4);
}

TEST_F(ViewTest, AnAxisWithoutRangeDoesNotScroll) {
    // With a range of 0 the page step must leave the origin exactly as it was, hence the
    // comparison without tolerance.
    doc->scrollRangeY = 0;
    const double y = doc->originY;
    EVENT e{};
    e.type = E_VSCROLL;
    e.v.scroll.what = SC_PAGE_DOWN;
    xvt_win_dispatch_event(win, &e);
    EXPECT_EQ(doc->originY, y);
}

TEST_F(ViewTest, TheStatusLineDescribesTheSelectionAndTheTool) {
    // With nothing selected the text gives the page, height first.
    view_updateStatusLine(doc);
    // The description is cut to 19 characters: the unit does not fit.
    EXPECT_EQ(statusText(), "297.000 x 210.000  ");
    for (int32_t id : {0, 3, 4, 6, 7, 10})
        EXPECT_TRUE(hidden(id)) << id;

    DocObject* a = frame(10, 10, 20, 20);
    DocObject* b = frame(50, 10, 20, 20);
    sel_add(doc, a, 1);
    sel_add(doc, b, 1);
    view_updateStatusLine(doc);
    EXPECT_EQ(statusText(), "2 Objekte");
    EXPECT_TRUE(hidden(0));
    EXPECT_TRUE(hidden(10));

    // The text counts the members of the group, so it still says two objects although only one is
    // selected. Item 0, hidden for two separate objects, now appears with the kind of the one.
    grp_groupSelection(doc, 0, -1);
    ASSERT_EQ(doc->selectionCount, 1);
    view_updateStatusLine(doc);
    EXPECT_EQ(statusText(), "2 Objekte");
    EXPECT_FALSE(hidden(0));
    EXPECT_EQ(bar_item(doc->itemBar, 0)->value.i, OBJ_KIND_GROUP);

    sel_clear(doc);
    DocObject* c = frame(100, 100, 10, 10);
    // A single object shows its angle in item 6 while the rotate tool is active.
    c->rotation = 30;
    sel_add(doc, c, 1);
    tool_select(doc, TOOL_ROTATE);
    view_updateStatusLine(doc);
    EXPECT_EQ(bar_item(doc->itemBar, 5)->value.i, 9);
    EXPECT_DOUBLE_EQ(bar_item(doc->itemBar, 6)->value.d, 30);
    EXPECT_EQ(statusText(), "");  // a frame has no description
    EXPECT_TRUE(hidden(7));
    EXPECT_FALSE(hidden(10));
}

// The step changes by factors of ten, from 0.05 to 500, until the ticks are far enough apart. In
// these cases they end between 5 pixels (500 mm at 0.01) and 25 pixels (50 mm at 0.5). For inches
// the step is in inches: 0.5 at one pixel per millimetre is 12.7 pixels.
TEST_F(ViewTest, RulerStepsFollowTheScaleAndLabelsTheUnit) {
    struct Case {
        double pixelsPerMm;
        int32_t unit;
        double step, divisor;
    } cases[] = {
        {0.5, UNIT_MM, 50, 10},     // 5-mm ticks would be 2.5 pixels apart: labels in tens
        {3.0, UNIT_MM, 5, 1},       // 15 pixels: kept
        {200, UNIT_MM, 0.05, 1},    // very close up
        {0.01, UNIT_MM, 500, 100},  // far off
        {1.0, UNIT_INCH, 0.5, 1},  {4.0, UNIT_INCH, 0.05, 1},
    };
    for (const Case& c : cases) {
        RulerScale s{};
        ASSERT_EQ(view_rulerScale(c.pixelsPerMm, c.unit, 297, &s), 0) << c.pixelsPerMm;
        // The tolerance grows with the step, as the expected steps are up to ten thousand times
        // apart.
        EXPECT_NEAR(s.step, c.step, c.step * 1e-9) << c.pixelsPerMm;
        EXPECT_DOUBLE_EQ(s.divisor, c.divisor) << c.pixelsPerMm;
    }
    char label[16];
    view_rulerLabel(label, sizeof label, UNIT_INCH, 1.5, 1);
    EXPECT_STREQ(label, "1.5");
    // The label is the position over the divisor, here 250 / 10.
    view_rulerLabel(label, sizeof label, UNIT_MM, 250, 10);
    EXPECT_STREQ(label, "25");
    // Scales the tick loops could never finish with.
    RulerScale s{};
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(view_rulerScale(bad, UNIT_MM, 297, &s), -1) << bad;
    EXPECT_EQ(view_rulerScale(2.0, UNIT_MM, INFINITY, &s), -1);
}

TEST_F(ViewTest, TheRulerAlternatesLongAndShortTicksFromThePagesEdge) {
    view_paintRulers(doc);
    RulerScale scale{};
    ASSERT_EQ(view_rulerScale(doc->pixelsPerMmX, UNIT_MM, doc->pageHeight, &scale), 0);
    ASSERT_LT(doc->originX, 0);  // the centred page: the first tick is at 0
    const COLOR ink = sys_systemColours().buttonText;
    const int bottom = doc->hRulerRect.bottom;
    // The column of tick k. As originX is negative, tick 0 lies to the right of the drawing area's
    // left edge, on the edge of the page.
    auto tickAt = [&](int k) {
        return int(
            std::lround(doc->viewRect.left + (k * scale.step - doc->originX) * doc->pixelsPerMmX));
    };
    for (int k = 0; k < 4; ++k) {
        const int h = tickAt(k);
        EXPECT_EQ(xvt_test_get_pixel(win, h, bottom - 4), ink) << k;
        // Long ticks at even steps reach 4 pixels up, short ones 2.
        EXPECT_EQ(xvt_test_get_pixel(win, h, bottom - 6) == ink, k % 2 == 0) << k;
    }
}

TEST_F(ViewTest, TheCursorRoundsToTheSnapGridOnlyWhileADragRuns) {
    doc->viewFlags |= VIEW_F_SNAP;
    doc->snapStepX = doc->snapStepY = 10;
    doc->cursorStepX = doc->cursorStepY = 2;
    // One pixel is one millimetre and the origin is 0, so the pointer, 13 pixels in from the left
    // and up from the bottom, stands at 13, 13. The cursor step of 2 makes that 12; during a drag
    // the snap step of 10 makes it 10.
    doc->zoom = 1;
    doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
    doc->originX = doc->originY = 0;
    EVENT e{};
    e.type = E_MOUSE_MOVE;
    e.v.mouse.where = PNT{short(doc->viewRect.bottom - 13), short(doc->viewRect.left + 13)};
    view_trackCursorPosition(doc, &e);
    EXPECT_DOUBLE_EQ(doc->cursorX, 12);  // an exact half rounds down
    EXPECT_DOUBLE_EQ(doc->cursorY, 12);
    // The previous position is kept, also when the pointer did not move.
    doc->dragOperation = 10;
    view_trackCursorPosition(doc, &e);
    EXPECT_DOUBLE_EQ(doc->cursorX, 10);
    EXPECT_DOUBLE_EQ(doc->lastCursor[1], 12);
    view_trackCursorPosition(doc, &e);
    EXPECT_DOUBLE_EQ(doc->lastCursor[1], 10);

    // The tablet: its mapping, the window point from the position before rounding.
    doc->dragOperation = 0;
    doc->cursorStepTablet = 5;
    // Without an event the position comes from this mapping: the tablet point less its origin,
    // turned, then shifted. The first gives 130 - 100 = 30 and 70 - 50 = 20. The second turns by a
    // quarter, so the 32 across become 32 up, and the shift of 1 remains as x.
    TabletMapping& t = digi_module().mapping;
    t = TabletMapping{130, 70, 100, 50, 1.0, 0.0, 0.0, 0.0};
    view_trackCursorPosition(doc, nullptr);
    EXPECT_DOUBLE_EQ(doc->cursorX, 30);
    EXPECT_DOUBLE_EQ(doc->cursorY, 20);
    t = TabletMapping{132, 50, 100, 50, 0.0, 1.0, 1.0, 0.0};
    view_trackCursorPosition(doc, nullptr);
    EXPECT_DOUBLE_EQ(doc->cursorX, 0);   // 1 rounded to the tablet step
    EXPECT_DOUBLE_EQ(doc->cursorY, 30);  // 32 rounded
    EXPECT_EQ(doc->cursorPoint.h, doc->viewRect.left + 1);
    EXPECT_EQ(doc->cursorPoint.v, doc->viewRect.bottom - 32);
    // The mapping outlives the document, so it is cleared for whatever runs next.
    t = TabletMapping{};
}

TEST_F(ViewTest, AClickSelectsButTheReleaseAfterADoubleClickDoesNothing) {
    DocObject* a = frame(20, 20, 40, 40);
    const Point16 inside = at(40, 40), empty = at(150, 250);
    mouse(E_MOUSE_DOWN, inside);
    mouse(E_MOUSE_UP, inside);
    EXPECT_EQ(doc->selection, a);

    // The double click inside opens the frame's dialog, cancelled here.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_TITLE_LABEL), "Rahmen...");
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    mouse(E_MOUSE_DBL, inside);
    EXPECT_EQ(doc->selection, a);
    // This release belongs to the double click. Taken as a click of its own it would clear the
    // selection, since no object lies there.
    mouse(E_MOUSE_UP, empty);
    EXPECT_EQ(doc->selection, a);
    // Without the double click the same release on the empty page clears the selection.
    mouse(E_MOUSE_DOWN, empty);
    mouse(E_MOUSE_UP, empty);
    EXPECT_EQ(doc->selectionCount, 0);
}

// The sign frame is a frame: two lines 5 apart from the layout's frame dialog make a band of 5
// around the page, which the margins take as theirs.
TEST_F(ViewTest, TheSignFrameOfTheLayoutIsDrawnWithItsLines) {
    // Both answers are queued before the command, in the order in which the dialogs open: the
    // layout dialog first, then the frame dialog, which its options button opens while the first
    // handler is still running.
    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_press(dlg, LAYOUT_FRAME_ON));
        ASSERT_TRUE(xvt_test_press(dlg, LAYOUT_FRAME_OPTIONS));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_TITLE_LABEL), "Schild-Rahmen");
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_LINES_RADIO + 1));  // two lines
        ASSERT_TRUE(xvt_test_type(dlg, FRAME_SPACING_1, "5"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    command(262);
    xvt_dwin_update(win);
    ASSERT_NE(doc->signFrame, nullptr);
    EXPECT_EQ(doc->signFrameOn, 1);
    EXPECT_EQ(doc->signFrame->kindData.frame.frameStyle, 2);
    EXPECT_DOUBLE_EQ(doc->margins[0], 5);
    // Any colour but white counts; the mask drops the top byte, which is not part of the red,
    // green and blue values.
    auto dark = [&](double x, double y) {
        const Point16 p = at(x, y);
        return (xvt_test_get_pixel(win, p.h, p.v) & 0xFFFFFF) != 0xFFFFFF;
    };
    const double w = doc->pageWidth, h = doc->pageHeight;
    // 2.5 is the middle of the 5 wide band, tried at the left and at the top; the middle of the
    // page must stay white.
    EXPECT_TRUE(dark(2.5, h / 2));
    EXPECT_TRUE(dark(w / 2, h - 2.5));
    EXPECT_FALSE(dark(w / 2, h / 2));
}

TEST_F(ViewTest, AClickMayMoveThreePixelsTheFourthStartsADrag) {
    frame(20, 20, 40, 40);
    const Point16 p = at(40, 40);
    mouse(E_MOUSE_DOWN, p);
    mouse(E_MOUSE_MOVE, Point16{p.v, int16_t(p.h + 3)});
    EXPECT_EQ(view_module().pendingClick, 1);
    // Point16 takes v before h. This point is four pixels above the press and still three beside
    // it, so the fourth pixel ends the pending click.
    mouse(E_MOUSE_MOVE, Point16{int16_t(p.v - 4), int16_t(p.h + 3)});
    EXPECT_EQ(view_module().pendingClick, 0);
    mouse(E_MOUSE_UP, p);
}

TEST_F(ViewTest, WhileThePlotWindowShowsTheDocumentItIgnoresClicksAndClose) {
    DocObject* a = frame(20, 20, 40, 40);
    PlotModule& plot = plot_module();
    PlotState* state = plot_state();
    ASSERT_TRUE(plot.started);
    // Any address that is not null passes for an open plot window here. Together with the source
    // document it makes the window ignore pointer and close.
    int stand = 0;
    plot.plotWindowData.window = &stand;
    state->sourceDocument = doc;
    mouse(E_MOUSE_DOWN, at(40, 40));
    mouse(E_MOUSE_UP, at(40, 40));
    EXPECT_EQ(doc->selectionCount, 0);
    xvt_test_close(win);
    EXPECT_EQ(doc_module().documentList, doc);
    // Menu commands still work.
    command(CMD_SELECT_ALL);
    EXPECT_EQ(doc->selection, a);
    // The address is that of a local variable and would dangle in the module once the test
    // returns.
    plot.plotWindowData.window = nullptr;
    state->sourceDocument = nullptr;
}

TEST_F(ViewTest, ThePreferencesRefuseGridAndSnapStepsOfZeroOrLess) {
    const int beeps = xvt_test_beep_count();
    xvt_test_on_next_modal([](WINDOW dlg) {
        // Field 6 is the grid step across, 8 the snap step across and 9 the one upwards. The two
        // refused entries beep once each and leave their old values, while the 2,5, typed with a
        // decimal comma, is still taken.
        xvt_test_type(dlg, 6, "0");
        xvt_test_type(dlg, 9, "-5");
        xvt_test_type(dlg, 8, "2,5");
        xvt_test_press(dlg, 1);
    });
    command(1040);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
    EXPECT_GT(doc->gridStepX, 0);
    EXPECT_DOUBLE_EQ(doc->snapStepY, 10);
    EXPECT_DOUBLE_EQ(doc->snapStepX, 2.5);
}

TEST_F(ViewTest, TheSwatchBarScrollsWithinItsTableAndColoursTheSelection) {
    // A table of 100 colours, the newest recent one.
    const std::string path = temp_.base + "/hundred.ctb";
    {
        std::ofstream out(path, std::ios::binary);
        out << "Hundert\r\n100\r\n";
        for (int i = 0; i < 100; ++i)
            out << "F" << i << "," << i << ",0,0,0\r\n";
    }
    FileSpec spec{};
    ASSERT_EQ(fsys_splitPath(path.c_str(), &spec), 0);
    // The table has to be on the recent list before the bar is switched on, because the bar shows
    // the newest one.
    ASSERT_EQ(col_addRecentTable(&spec), 0);
    CsBarModule* m = csbar_module();
    ASSERT_TRUE(m && m->command);
    command(m->command);
    ASSERT_TRUE(m->on && m->bar);
    ASSERT_EQ(m->entries.size(), 100u);
    // The drawing area ends where the bar begins.
    EXPECT_GT(doc->swatchBarRect.bottom, doc->swatchBarRect.top);
    EXPECT_LE(doc->viewRect.bottom, doc->swatchBarRect.top);

    // With 44 swatches showing, the last possible start is 100 - 44 = 56. Six steps of ten would
    // reach 60 and stop there instead; one step back gives 55, so the fourth swatch is entry 55 +
    // 3 = 58.
    m->slots = 44;
    for (int i = 0; i < 6; ++i)
        csbar_callback(m->bar, CSBAR_FORWARD_10, BAR_EV_CLICK, 0, 0);
    EXPECT_EQ(m->first, 56);
    EXPECT_TRUE(bar_getItemFlags(m->bar, CSBAR_FORWARD_10) & BAR_ITEM_DISABLED);
    EXPECT_FALSE(bar_getItemFlags(m->bar, CSBAR_BACK_1) & BAR_ITEM_DISABLED);
    csbar_callback(m->bar, CSBAR_BACK_1, BAR_EV_CLICK, 0, 0);
    EXPECT_EQ(m->first, 55);

    // A click on the fourth swatch colours the selection with entry 58, as one undo step.
    DocObject* a = frame(10, 10, 20, 20);
    const uint32_t before = a->colour;
    csbar_callback(m->bar, CSBAR_FIRST_SWATCH + 3, BAR_EV_CLICK, 0, 0);
    EXPECT_EQ(a->colour, before);  // nothing selected: nothing coloured
    sel_add(doc, a, 1);
    csbar_callback(m->bar, CSBAR_FIRST_SWATCH + 3, BAR_EV_CLICK, 0, 0);
    EXPECT_STREQ(a->colourEntry.name, "F58");
    EXPECT_EQ(a->colour & 0xFFFFFF, 0x6CFFFFu);  // cyan 58: red ceil(42 x 2.55) = 108
    undo_undo(doc);
    // The object is fetched from the document again after the undo; the pointer from before is not
    // relied on.
    DocObject* back = doc->firstObject;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->colour, before);

    // Switched off, the bar goes and the drawing area reaches the window's bottom again.
    command(m->command);
    EXPECT_EQ(m->bar, nullptr);
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    EXPECT_EQ(doc->viewRect.bottom, client.bottom);
}

}  // namespace
