/*
 * Exercises the GUI layer through its public calls and checks the events handlers receive, the
 * pixels of backing images and the state of the Qt widgets underneath. Handlers are plain
 * functions, so most of them report through globals, which a test clears just before the step it
 * checks. Modal dialogs are driven by a script or an answer set before the call that opens them,
 * because that call returns only when the dialog is closed. Tests that need dialog 300 switch to
 * the test resources first; the others use the built-in set from the fixture.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_internal.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "xvt_fixture.h"

// Holds dialog 300. Dialogs 142 and 199 are opened without switching and come from the built-in
// set.
extern const ResSet xvt_res_test;

namespace {

// Records what a window's handler is given.
std::vector<EVENT> gEvents;
// Keeps a copy of the event, so a test can look at it after the call that sent it has returned.
long recordingHandler(WINDOW, EVENT* ep) {
    gEvents.push_back(*ep);
    return 0;
}

// The list is cleared before the window is made, not after, so that E_CREATE is the first event
// recorded. A test that is not interested in the creation clears the list again.
WINDOW makePlain(const RCT& r, EVENT_HANDLER eh = recordingHandler) {
    gEvents.clear();
    return xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, eh, 0);
}

// Checks an XOR rectangle with a pen and a brush of different colours: each pixel gets one of
// them, never both, and a second drawing brings back the old image.
TEST_F(Xvt, XorRectangleDrawnTwiceRestoresTheImage) {
    WINDOW w = makePlain(RCT{10, 10, 110, 130});
    ASSERT_NE(w, NULL_WIN);
    // A pattern to draw over.
    CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(w, &white);
    xvt_dwin_set_std_cpen(w, TL_PEN_HOLLOW);
    RCT all{0, 0, 100, 120};
    xvt_dwin_draw_rect(w, &all);
    CBRUSH red{PAT_SOLID, COLOR_RED};
    xvt_dwin_set_cbrush(w, &red);
    // Red on the left up to column 59, white on the right, so the rectangle drawn later crosses
    // two backgrounds.
    RCT half{0, 0, 100, 60};
    xvt_dwin_draw_rect(w, &half);
    std::vector<COLOR> before;
    // Every third pixel in both directions is kept, 34 rows of 40. The comparison at the end walks
    // the same loops, since the samples are found by their order alone.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 120; x += 3)
            before.push_back(xvt_test_get_pixel(w, x, y));

    DRAW_CTOOLS ct;
    xvt_dwin_get_draw_ctools(w, &ct);
    ct.mode = M_XOR;
    ct.pen = CPEN{2, PAT_SOLID, L_SOLID, 0x00123456};
    ct.brush = CBRUSH{PAT_SOLID, 0x00808080};
    xvt_dwin_set_draw_ctools(w, &ct);
    // Covers columns 30 to 99 and rows 20 to 79. The pen is 2 wide and lies inside, so columns 30
    // and 31 are border and 32 is the first of the interior.
    RCT r{20, 30, 80, 100};
    xvt_dwin_draw_rect(w, &r);
    // Border and interior were each changed once.
    EXPECT_EQ(xvt_test_get_pixel(w, 30, 20), (0xFF0000u ^ 0x123456u));
    EXPECT_EQ(xvt_test_get_pixel(w, 31, 21), (0xFF0000u ^ 0x123456u));
    EXPECT_EQ(xvt_test_get_pixel(w, 32, 22), (0xFF0000u ^ 0x808080u));
    // The last column and row still belong to the border; here the background is white.
    EXPECT_EQ(xvt_test_get_pixel(w, 99, 79), (0xFFFFFFu ^ 0x123456u));
    EXPECT_EQ(xvt_test_get_pixel(w, 100, 80), xvt_test_get_pixel(w, 101, 81));  // outside
    xvt_dwin_draw_rect(w, &r);
    size_t i = 0;
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 120; x += 3)
            ASSERT_EQ(xvt_test_get_pixel(w, x, y), before[i++]) << x << "," << y;
    xvt_vobj_destroy(w);
}

TEST_F(Xvt, CopyModeFillsExactlyTheRectangle) {
    WINDOW w = makePlain(RCT{0, 0, 50, 50});
    CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(w, &white);
    xvt_dwin_set_std_cpen(w, TL_PEN_HOLLOW);
    RCT all{0, 0, 50, 50};
    xvt_dwin_draw_rect(w, &all);
    CBRUSH blue{PAT_SOLID, COLOR_BLUE};
    xvt_dwin_set_cbrush(w, &blue);
    xvt_dwin_set_std_cpen(w, TL_PEN_BLACK);
    // none
    RCT r{10, 10, 20, 30};  // right and bottom are outside
    xvt_dwin_draw_rect(w, &r);
    // The one pixel wide border takes columns 10 and 29 and rows 10 and 19, and the blue interior
    // starts at (11, 11).
    EXPECT_EQ(xvt_test_get_pixel(w, 10, 10), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(w, 29, 19), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(w, 30, 19), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(w, 29, 20), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(w, 11, 11), 0x0000FFu);
    EXPECT_EQ(xvt_test_get_pixel(w, 9, 9), 0xFFFFFFu);
    xvt_vobj_destroy(w);
}

TEST_F(Xvt, ThinLinesStopBeforeTheirEndPoint) {
    WINDOW w = makePlain(RCT{0, 0, 40, 40});
    // The background is read, not assumed, because the test does not paint the new window.
    COLOR bg = xvt_test_get_pixel(w, 0, 0);
    // No pen has been set, so the black pixels expected below come from the pen a new window
    // starts with.
    xvt_dwin_draw_set_pos(w, PNT{5, 5});
    xvt_dwin_draw_line(w, PNT{5, 15});
    EXPECT_EQ(xvt_test_get_pixel(w, 5, 5), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(w, 14, 5), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(w, 15, 5), bg);
    // The position moves to the end point; a diagonal back in XOR mode restores the pixels.
    xvt_dwin_set_draw_mode(w, M_XOR);
    CPEN pen{1, PAT_SOLID, L_SOLID, 0x00FFFFFF};
    xvt_dwin_set_cpen(w, &pen);
    // Starts at row 5, column 15, where the line before ended without drawing that point. Its
    // first pixel is therefore still background and gets inverted.
    xvt_dwin_draw_line(w, PNT{30, 30});
    EXPECT_EQ(xvt_test_get_pixel(w, 15, 5), bg ^ 0xFFFFFFu);
    // The line has moved the position to (30, 30). It must go back to the same start, so that the
    // second XOR meets the same pixels.
    xvt_dwin_draw_set_pos(w, PNT{5, 15});
    xvt_dwin_draw_line(w, PNT{30, 30});
    EXPECT_EQ(xvt_test_get_pixel(w, 15, 5), bg);
    EXPECT_EQ(xvt_test_get_pixel(w, 20, 10), bg);
    xvt_vobj_destroy(w);
}

// Two areas marked one after the other must be merged into a single event. The smallest rectangle
// around rows 10 to 19, columns 10 to 19 and rows 30 to 49, columns 40 to 59 is {10, 10, 50, 60}.
TEST_F(Xvt, InvalidationSendsOneUpdateEventForTheUnion) {
    WINDOW w = makePlain(RCT{0, 0, 200, 200});
    xvt_app_process_pending_events();
    gEvents.clear();
    RCT a{10, 10, 20, 20}, b{30, 40, 50, 60};
    xvt_dwin_invalidate_rect(w, &a);
    xvt_dwin_invalidate_rect(w, &b);
    // Asked before events are processed, while the area still waits.
    EXPECT_TRUE(xvt_dwin_is_update_needed(w, &a));
    xvt_app_process_pending_events();
    int updates = 0;
    RCT got{};
    for (const EVENT& e : gEvents)
        if (e.type == E_UPDATE) {
            ++updates;
            got = e.v.update.rct;
        }
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(got.top, 10);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.bottom, 50);
    EXPECT_EQ(got.right, 60);
    // A null rectangle asks about the whole window.
    EXPECT_FALSE(xvt_dwin_is_update_needed(w, nullptr));
    xvt_vobj_destroy(w);
}

// What an update handler learns about the parts of its window that need drawing.
std::vector<bool> gNeedsDuringUpdate;
// Asks about a part of the area being redrawn, a part far from it and the whole window. Each
// update overwrites the answers of the one before, so the test makes sure that just one follows
// its clear().
long askWhileUpdating(WINDOW win, EVENT* ep) {
    if (ep->type == E_UPDATE) {
        RCT inside{12, 12, 18, 18}, outside{60, 60, 70, 70};
        gNeedsDuringUpdate = {xvt_dwin_is_update_needed(win, &inside),
                              xvt_dwin_is_update_needed(win, &outside),
                              xvt_dwin_is_update_needed(win, nullptr)};
    }
    return 0;
}

TEST_F(Xvt, UpdateHandlerSeesTheAreaItRedraws) {
    WINDOW w = makePlain(RCT{0, 0, 100, 100}, askWhileUpdating);
    // Works off the update of the new window, which would cover all of it and make the outside
    // part count as needed too.
    xvt_app_process_pending_events();
    RCT dirty{10, 10, 20, 20};
    xvt_dwin_invalidate_rect(w, &dirty);
    gNeedsDuringUpdate.clear();
    xvt_app_process_pending_events();
    EXPECT_EQ(gNeedsDuringUpdate, (std::vector<bool>{true, false, true}));
    // Once the event is handled nothing waits.
    EXPECT_FALSE(xvt_dwin_is_update_needed(w, &dirty));
    xvt_vobj_destroy(w);
}

// What the character hook saw, with the number of events the window had got by then.
std::vector<std::pair<long, size_t>> gHooked;
// The number of events shows the order: if the hook ran after the window's handler, the size
// stored with a key would already include that key's own event.
void hookCharacters(long msg, long ch) {
    EXPECT_EQ(msg, XVT_MSG_CHAR);
    gHooked.push_back({ch, gEvents.size()});
}

TEST_F(Xvt, TheCharacterHookSeesEveryKeyBeforeItsWindow) {
    WINDOW w = makePlain(RCT{0, 0, 100, 100});
    res_useSet(&xvt_res_test);
    WINDOW d = xvt_dlg_create_res(WD_MODELESS, 300, EM_ALL, recordingHandler, 0);
    ASSERT_NE(d, NULL_WIN);
    gEvents.clear();
    gHooked.clear();
    // The attribute is a long, so the function's address has to fit into one.
    xvt_vobj_set_attr(NULL_WIN, ATTR_CHAR_HOOK, reinterpret_cast<long>(&hookCharacters));
    xvt_test_key(w, '1');
    xvt_test_key(xvt_win_get_ctl(d, 4), '2');
    // Zero takes the hook off again; the '3' that follows must not reach it.
    xvt_vobj_set_attr(NULL_WIN, ATTR_CHAR_HOOK, 0);
    xvt_test_key(w, '3');
    // '1' was seen before any event. '2' went to a field of the dialog and was seen when only the
    // event of '1' had been recorded.
    EXPECT_EQ(gHooked, (std::vector<std::pair<long, size_t>>{{'1', 0}, {'2', 1}}));
    xvt_vobj_destroy(d);
    xvt_vobj_destroy(w);
}

// What one test leaves set in the application is not the next one's.
TEST_F(Xvt, TheTestResetPutsTheApplicationStateBack) {
    xvt_vobj_set_attr(NULL_WIN, ATTR_CHAR_HOOK, reinterpret_cast<long>(&hookCharacters));
    xvt_vobj_set_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP, 1);
    xvt_scr_set_cursor(CURSOR_CROSS);
    xvt_test_set_pixel_ratio(2);
    WINDOW w = makePlain(RCT{0, 0, 10, 10});
    xvt_test_reset();
    EXPECT_FALSE(xvt_vobj_is_valid(w));
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_CHAR_HOOK), 0);
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP), 0);
    EXPECT_EQ(xvt_scr_get_cursor(), CURSOR_ARROW);
    w = makePlain(RCT{0, 0, 10, 10});
    int width = 0, height = 0;
    xvt_test_get_image_size(w, &width, &height);
    EXPECT_EQ(width, 10);  // one device pixel per logical one again
    xvt_vobj_destroy(w);
}

// Follows one window through its life. Simulated input must reach the handler as one event per
// call, in order and with the values given.
TEST_F(Xvt, WindowsGetCreateDestroyAndInputEvents) {
    WINDOW w = makePlain(RCT{0, 0, 100, 100});
    // Stops the test when nothing was recorded, as front() must not be called on an empty vector.
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.front().type, E_CREATE);
    gEvents.clear();

    // PNT takes v first: row 12, column 34. The last two arguments are shift and control.
    xvt_test_mouse(w, E_MOUSE_DOWN, PNT{12, 34}, 1, true, false);
    xvt_test_key(w, 'a');
    xvt_test_key(w, K_ENTER);
    xvt_test_key(w, 'x', false, true);
    xvt_test_command(w, 513, true, false);
    ASSERT_EQ(gEvents.size(), 5u);
    EXPECT_EQ(gEvents[0].type, E_MOUSE_DOWN);
    EXPECT_EQ(gEvents[0].v.mouse.where.v, 12);
    EXPECT_EQ(gEvents[0].v.mouse.where.h, 34);
    EXPECT_EQ(gEvents[0].v.mouse.button, 1);
    EXPECT_TRUE(gEvents[0].v.mouse.shift);
    EXPECT_EQ(gEvents[1].v.chr.ch, 'a');
    EXPECT_EQ(gEvents[2].v.chr.ch, K_ENTER);
    EXPECT_EQ(gEvents[3].v.chr.ch, 'x');
    EXPECT_TRUE(gEvents[3].v.chr.control);
    EXPECT_EQ(gEvents[4].type, E_COMMAND);
    EXPECT_EQ(gEvents[4].v.cmd.tag, 513);
    EXPECT_TRUE(gEvents[4].v.cmd.shift);

    long t = xvt_timer_create(w, 500);
    EXPECT_EQ(xvt_test_timer_interval(t), 500);
    gEvents.clear();
    // Fires the timer directly, so the test does not wait the 500 milliseconds.
    EXPECT_TRUE(xvt_test_fire_timer(t));
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].type, E_TIMER);
    EXPECT_EQ(gEvents[0].v.timer.id, t);

    gEvents.clear();
    xvt_vobj_destroy(w);
    EXPECT_FALSE(xvt_vobj_is_valid(w));
    // Destroying sends exactly one event, and the handle is already refused once the call returns.
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].type, E_DESTROY);
    // A window's timers go with it.
    EXPECT_FALSE(xvt_test_fire_timer(t));
}

std::vector<WINDOW> gUpdated;
long recordUpdates(WINDOW win, EVENT* ep) {
    if (ep->type == E_UPDATE) gUpdated.push_back(win);
    return 0;
}

// The windows are marked in the reverse of the order they were made in. Updates sent in the order
// of marking would come out backwards, and the comparison with the list of made windows would
// fail.
TEST_F(Xvt, UpdateEventsComeInTheOrderTheWindowsWereMade) {
    std::vector<WINDOW> made;
    for (short i = 0; i < 8; ++i)
        made.push_back(makePlain(RCT{0, short(i * 20), 20, short(i * 20 + 20)}, recordUpdates));
    xvt_app_process_pending_events();
    // Drops the updates that the new windows got for being shown.
    gUpdated.clear();
    RCT r{0, 0, 5, 5};
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        xvt_dwin_invalidate_rect(*it, &r);
    xvt_app_process_pending_events();
    EXPECT_EQ(gUpdated, made);
    for (WINDOW w : made)
        xvt_vobj_destroy(w);
}

// Uses a dead handle in every way that could hit the wrong window: setting data, drawing,
// dispatching an event and destroying. None of it may reach the window made later.
TEST_F(Xvt, HandleOfADestroyedWindowNeverNamesALaterOne) {
    WINDOW stale = makePlain(RCT{0, 0, 40, 40});
    xvt_vobj_destroy(stale);
    // Later windows take the stale one's place in the layer's tables; its handle stays refused.
    for (int i = 0; i < 20; ++i) {
        WINDOW w = makePlain(RCT{0, 0, 40, 40});
        ASSERT_NE(w, stale);
        // The new window's own creation events go, so that an empty list at the end proves neither
        // the dispatched event nor the second destroy got to it.
        gEvents.clear();
        EXPECT_FALSE(xvt_vobj_is_valid(stale));
        xvt_vobj_set_data(stale, 99);
        // The window was made with data 0; 99 here would mean the old handle had found it.
        EXPECT_EQ(xvt_vobj_get_data(w), 0);
        COLOR before = xvt_test_get_pixel(w, 10, 10);
        RCT r{0, 0, 40, 40};
        xvt_dwin_draw_rect(stale, &r);
        EXPECT_EQ(xvt_test_get_pixel(w, 10, 10), before);
        EVENT e{};
        e.type = E_USER;
        xvt_win_dispatch_event(stale, &e);
        xvt_vobj_destroy(stale);
        EXPECT_TRUE(xvt_vobj_is_valid(w));
        EXPECT_TRUE(gEvents.empty());
        xvt_vobj_destroy(w);
    }
}

TEST_F(Xvt, DocumentWindowsShowTheProgramsIcon) {
    WINDOW w = xvt_win_create(W_DOC, nullptr, "Dokument", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
    ASSERT_NE(w, NULL_WIN);
    // The icon belongs to the outer frame, not to the widget that the window draws in.
    const QIcon shown = xvt::frameOf(xvt::record(w))->windowIcon();
    const QImage image = shown.pixmap(48, 48).toImage();
    ASSERT_FALSE(image.isNull());
    // The program's picture: black strokes on white, not the toolkit's own coloured logo.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            EXPECT_EQ(qRed(p), qBlue(p));
            dark += qGray(p) < 128;
        }
    // A blank white picture would pass the colour check above, so a number of dark pixels is
    // required too.
    EXPECT_GT(dark, 100);
    xvt_vobj_destroy(w);
}

TEST_F(Xvt, ClientRectAndTitleAndData) {
    // Rows 20 to 119 and columns 30 to 229 make a client area of 100 by 200. The size given is
    // that of the client area; a frame does not reduce it.
    RCT at{20, 30, 120, 230};
    WINDOW w = xvt_win_create(W_DOC, &at, "Dokument \xE4", 0, TASK_WIN, 0, EM_ALL, nullptr, 77);
    ASSERT_NE(w, NULL_WIN);
    RCT r;
    xvt_vobj_get_client_rect(w, &r);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(r.right, 200);
    char buf[64];
    // The title is a text of single bytes, \xE4 being one letter, and must come back byte for
    // byte.
    EXPECT_STREQ(xvt_vobj_get_title(w, buf, sizeof buf), "Dokument \xE4");
    EXPECT_EQ(xvt_vobj_get_data(w), 77);
    EXPECT_EQ(xvt_vobj_get_type(w), W_DOC);
    RCT m{0, 0, 50, 80};
    xvt_vobj_move(w, &m);
    xvt_vobj_get_client_rect(w, &r);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(r.right, 80);
    xvt_vobj_destroy(w);
}

// Dialog 300 of the test set edits this record.
struct Values {
    std::string width = "12";
    bool mirror = false;
    // The id of the checked radio button, 6 or 7.
    int side = 6;
    // An index of -1 means that nothing has been chosen yet.
    int listIndex = -1;
    int comboIndex = -1;
    int scroll = 0;
};

// The address of the record travels as the dialog's data, so the record must outlive the dialog.
// The record is read on E_CREATE and written only when control 1 is pressed; until then the
// entries live in the controls alone.
long values_dlg_cb(WINDOW win, EVENT* ep) {
    auto* v = reinterpret_cast<Values*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE: {
            xvt_vobj_set_title(xvt_win_get_ctl(win, 4), v->width.c_str());
            xvt_ctl_set_checked(xvt_win_get_ctl(win, 5), v->mirror);
            // The call needs the whole group, because checking one button has to clear the other.
            WINDOW radios[2] = {xvt_win_get_ctl(win, 6), xvt_win_get_ctl(win, 7)};
            xvt_ctl_check_radio_button(xvt_win_get_ctl(win, v->side), radios, 2);
            for (const char* t : {"eins", "zwei", "drei"}) {
                xvt_list_add(xvt_win_get_ctl(win, 8), -1, t);
                xvt_list_add(xvt_win_get_ctl(win, 9), -1, t);
            }
            // The range must be set before a position is: the test scrolls to 40.
            xvt_sbar_set_range(xvt_win_get_ctl(win, 10), 0, 100);
            break;
        }
        case E_CONTROL: {
            int id = ep->v.ctl.id;
            if (id == 5) {
                WINDOW c = xvt_win_get_ctl(win, 5);
                // A press only reports itself; the check mark changes because the handler turns it
                // round here.
                xvt_ctl_set_checked(c, !xvt_ctl_is_checked(c));
            } else if (id == 6 || id == 7) {
                WINDOW radios[2] = {xvt_win_get_ctl(win, 6), xvt_win_get_ctl(win, 7)};
                xvt_ctl_check_radio_button(xvt_win_get_ctl(win, id), radios, 2);
            } else if (id == 10) {
                xvt_sbar_set_pos(xvt_win_get_ctl(win, 10), ep->v.ctl.ci.v.scroll.pos);
            } else if (id == 1) {
                // All controls are read before the dialog is destroyed, since they go with it. The
                // buffer is larger than the 8 characters the field takes.
                char buf[32];
                v->width = xvt_vobj_get_title(xvt_win_get_ctl(win, 4), buf, sizeof buf);
                v->mirror = xvt_ctl_is_checked(xvt_win_get_ctl(win, 5));
                v->side = xvt_ctl_is_checked(xvt_win_get_ctl(win, 7)) ? 7 : 6;
                v->listIndex = xvt_list_get_sel_index(xvt_win_get_ctl(win, 8));
                v->comboIndex = xvt_list_get_sel_index(xvt_win_get_ctl(win, 9));
                v->scroll = xvt_sbar_get_pos(xvt_win_get_ctl(win, 10));
                xvt_vobj_destroy(win);
            } else if (id == 2) {
                // Closes without writing to the record, which is the whole of cancelling.
                xvt_vobj_destroy(win);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

// Runs the dialog twice with the same entries, once ended by control 1 and once by control 2. Only
// the first run may change the record.
TEST_F(Xvt, ModalDialogRunByScriptReturnsTheTypedValuesAndCancelChangesNothing) {
    res_useSet(&xvt_res_test);
    auto fill = [](WINDOW dlg) {
        // Ten characters are typed and the field keeps the first eight, which gives the "34,56789"
        // expected below.
        EXPECT_TRUE(xvt_test_type(dlg, 4, "34,5678901"));  // the field takes 8 characters
        EXPECT_TRUE(xvt_test_press(dlg, 5));
        EXPECT_TRUE(xvt_test_press(dlg, 7));
        EXPECT_TRUE(xvt_test_select(dlg, 8, 2, false));
        EXPECT_TRUE(xvt_test_select(dlg, 9, 1, false));
        EXPECT_TRUE(xvt_test_scroll(dlg, 10, SC_THUMB, 40));
        // The dialog has no control 99, and pressing it must be reported as failed.
        EXPECT_FALSE(xvt_test_press(dlg, 99));
    };
    Values v;
    // The script has to be set before the dialog is opened. It runs inside the call that opens it,
    // so it may refer to the test's local variables.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "12");
        fill(dlg);
        xvt_test_press(dlg, 1);
    });
    // A modal dialog is already gone when the call returns, so there is no handle to give back.
    EXPECT_EQ(xvt_dlg_create_res(WD_MODAL, 300, EM_ALL, values_dlg_cb, reinterpret_cast<long>(&v)),
              NULL_WIN);
    // The record of the last modal dialog can still be read after the dialog has closed.
    EXPECT_EQ(xvt_test_last_modal().rid, 300);
    EXPECT_EQ(xvt_test_last_modal().title, "Werte");
    EXPECT_EQ(v.width, "34,56789");
    EXPECT_TRUE(v.mirror);
    EXPECT_EQ(v.side, 7);
    EXPECT_EQ(v.listIndex, 2);
    EXPECT_EQ(v.comboIndex, 1);
    EXPECT_EQ(v.scroll, 40);

    Values before = v;
    // The box for mirror starts checked this time, so pressing it clears it. If cancelling stored
    // the entries, mirror would turn false.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        fill(dlg);
        xvt_test_press(dlg, 2);
    });
    xvt_dlg_create_res(WD_MODAL, 300, EM_ALL, values_dlg_cb, reinterpret_cast<long>(&v));
    EXPECT_EQ(v.width, before.width);
    EXPECT_EQ(v.mirror, before.mirror);
    EXPECT_EQ(v.side, before.side);
    EXPECT_EQ(v.listIndex, before.listIndex);
    EXPECT_EQ(v.scroll, before.scroll);
    EXPECT_EQ(xvt_test_modal_count(), 2);
}

// Counts the events of field 4 of dialog 300: text changes and focus changes.
struct FieldEvents {
    int changes = 0, focusIn = 0, focusOut = 0;
};
FieldEvents gField;
// An edit field reports text changes and focus changes by the same event type. focus_change tells
// them apart, and active then says whether the focus came or went.
long countFieldEvents(WINDOW, EVENT* ep) {
    if (ep->type != E_CONTROL || ep->v.ctl.id != 4) return 0;
    const CONTROL_INFO& ci = ep->v.ctl.ci;
    if (!ci.v.edit.focus_change)
        ++gField.changes;
    else if (ci.v.edit.active)
        ++gField.focusIn;
    else
        ++gField.focusOut;
    return 0;
}

TEST_F(Xvt, TypingIntoAFieldReportsOneChangeBetweenFocusInAndOut) {
    res_useSet(&xvt_res_test);
    WINDOW d = xvt_dlg_create_res(WD_MODELESS, 300, EM_ALL, countFieldEvents, 0);
    ASSERT_NE(d, NULL_WIN);
    // The order matters: the empty text comes after "abc", so that it is a real change as well.
    for (const char* text : {"abc", "", "7"}) {
        gField = FieldEvents{};
        EXPECT_TRUE(xvt_test_type(d, 4, text));
        // Three typed characters still count as one change, since the text is set as a whole.
        EXPECT_EQ(gField.changes, 1) << text;
        EXPECT_EQ(gField.focusIn, 1) << text;
        EXPECT_EQ(gField.focusOut, 1) << text;
        EXPECT_EQ(xvt_test_ctl_text(d, 4), text);
    }
    xvt_vobj_destroy(d);
}

TEST_F(Xvt, AMultiLineFieldTakesAndGivesItsLinesWithCrLf) {
    RCT r{0, 0, 200, 300};
    // The events of a control go to the handler of the window that holds it, so the counting
    // handler is given to the window.
    WINDOW w = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, countFieldEvents, 0);
    RCT f{10, 10, 100, 200};
    WINDOW e = xvt_ctl_create(WC_EDIT, &f, "eins\r\nzwei", w, CTL_FLAG_MULTIPLE, 0, 4);
    ASSERT_NE(e, NULL_WIN);
    EXPECT_EQ(xvt_test_ctl_text(w, 4), "eins\r\nzwei");
    // A text the program sets is no change.
    gField = FieldEvents{};
    xvt_vobj_set_title(e, "a\r\nb\r\nc");
    EXPECT_EQ(gField.changes, 0);
    EXPECT_EQ(xvt_test_ctl_text(w, 4), "a\r\nb\r\nc");
    // The line break must neither split the text into two changes nor come back as a bare line
    // feed.
    EXPECT_TRUE(xvt_test_type(w, 4, "x\r\ny"));
    EXPECT_EQ(gField.changes, 1);
    EXPECT_EQ(gField.focusIn, 1);
    EXPECT_EQ(gField.focusOut, 1);
    EXPECT_EQ(xvt_test_ctl_text(w, 4), "x\r\ny");
    xvt_vobj_destroy(w);
}

// Answers name the control id of the button: 1 and 2 are the first two buttons and 4 is the third,
// while 5 is the message text.
TEST_F(Xvt, QuestionBoxAnswersByButtonAndHidesAMissingThirdButton) {
    xvt_test_answer_next(2);
    EXPECT_EQ(xvt_dm_post_ask("Sichern", "Verwerfen", nullptr, "Dokument %s sichern?", "A"),
              RESP_2);
    // Refers to the record of the box just closed and is read before the next box opens and makes
    // a record of its own.
    const XvtModalRecord& r = xvt_test_last_modal();
    EXPECT_EQ(r.rid, 9051);
    EXPECT_EQ(r.texts.at(5), "Dokument A sichern?");
    EXPECT_EQ(r.texts.at(1), "Sichern");
    EXPECT_EQ(r.texts.at(2), "Verwerfen");
    // The third title was null, so its button must be hidden.
    EXPECT_FALSE(r.visible.at(4));

    xvt_test_answer_next(4);
    EXPECT_EQ(xvt_dm_post_ask("a", "b", "c", "x"), RESP_3);
    // A hidden button cannot be pressed: the box stays unanswered and is closed.
    xvt_test_answer_next(4);
    xvt_dm_post_note("nur OK");
    // TearDown() compares the number of boxes left unanswered with this value.
    expectedUnanswered = 1;
}

// Six questions are each tried with Escape and with the close box. A button called "Abbrechen" is
// the cancelling answer wherever it stands, and a lone button is one too. Without either the box
// must stay open.
TEST_F(Xvt, EscapeAndTheCloseBoxGiveAQuestionsCancellingAnswerOrNone) {
    struct Case {
        const char* b1;
        const char* b2;
        const char* b3;
        int cancel;  // -1: the question has no cancelling answer
    };
    const Case cases[] = {
        {"Sichern", "Verwerfen", "Abbrechen", RESP_3},  {"OK", "Abbrechen", nullptr, RESP_2},
        {"Abbrechen", "Weiter", nullptr, RESP_DEFAULT}, {"OK", nullptr, nullptr, RESP_DEFAULT},
        {"Weitermachen", "Unterbrechen", nullptr, -1},  {"Sichern", "Verwerfen", nullptr, -1},
    };
    for (const Case& c : cases)
        for (bool escape : {true, false}) {
            bool stayed = false;
            xvt_test_on_next_modal([&](WINDOW dlg) {
                if (escape)
                    xvt_test_key(dlg, K_ESC);
                else
                    xvt_test_close(dlg);
                // Has to be asked inside the script, because the box is closed in any case once
                // the question returns.
                stayed = xvt_vobj_is_valid(dlg);
                // A question left open is answered by its last button.
                if (stayed) {
                    EXPECT_TRUE(xvt_test_press(dlg, c.b3 ? 4 : 2));
                }
            });
            const ASK_RESPONSE answer = xvt_dm_post_ask(c.b1, c.b2, c.b3, "x");
            const std::string what = std::string(c.b1) + (escape ? " Escape" : " close box");
            EXPECT_EQ(stayed, c.cancel < 0) << what;
            // For "Sichern" and "Verwerfen" the box stays, the script presses control 2 and the
            // answer is RESP_2. With "Abbrechen" as third button it closes at once with RESP_3.
            EXPECT_EQ(answer, c.cancel < 0 ? (c.b3 ? RESP_3 : RESP_2) : c.cancel) << what;
        }
}

TEST_F(Xvt, TextPromptAnswersTheFieldOnOkAndKeepsTheResponseOnCancel) {
    // The array is both the text offered and the place for the answer. Its six bytes hold five
    // characters and the end mark, so "1234567" is stored as "12345".
    char response[6] = "250";
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "Geschwindigkeit:");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 6), "250");
        xvt_test_type(dlg, 6, "1234567");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(xvt_dm_post_string_prompt("Geschwindigkeit:", response, sizeof response), response);
    EXPECT_STREQ(response, "12345");  // cut to the buffer

    // Button 2 and the close box must act alike: the answer is null and the typed "9" does not
    // reach the array.
    for (bool close : {false, true}) {
        xvt_test_on_next_modal([close](WINDOW dlg) {
            xvt_test_type(dlg, 6, "9");
            if (close)
                xvt_test_close(dlg);
            else
                xvt_test_press(dlg, 2);
        });
        EXPECT_EQ(xvt_dm_post_string_prompt("x", response, sizeof response), nullptr);
        EXPECT_STREQ(response, "12345");
    }
}

// Dark pixels of a control as its widget paints itself.
int darkPixelsOf(WINDOW ctl) {
    // The widget paints itself into an image, so the count shows what a user would see and not
    // just the text stored in the control.
    QImage img = xvt::record(ctl)->widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) ++n;
    return n;
}

// Taken as rich text, "<b></b>" is an empty bold passage and nothing would be painted. The stored
// text would look right even then, so the painted pixels are counted as well.
TEST_F(Xvt, MessageTextThatLooksLikeMarkupIsShownAsItIs) {
    // A name from a document, passed as an argument, may hold anything.
    int dark = -1;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // Counted while the box is open, as the control is gone afterwards. The starting value of
        // -1 fails the check too if the script never runs.
        dark = darkPixelsOf(xvt_win_get_ctl(dlg, 5));
        xvt_test_press(dlg, 1);
    });
    xvt_dm_post_note("%s", "<b></b>");
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "<b></b>");
    EXPECT_GT(dark, 0);  // the characters are drawn, not taken as an empty bold text
}

TEST_F(Xvt, FatalBoxReturnsToItsCaller) {
    xvt_test_answer_next(1);
    xvt_dm_post_fatal_exit("fatal error # %d (%d) ! CONTACT YOUR DEALER FOR SUPPORT", 1002, 0);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "fatal error # 1002 (0) ! CONTACT YOUR DEALER FOR SUPPORT");
    // Despite its name the call comes back, and the task window is still there.
    EXPECT_TRUE(xvt_vobj_is_valid(TASK_WIN));
}

TEST_F(Xvt, ModalDialogWithoutScriptIsClosedAtOnceAndCounted) {
    int destroyed = 0;
    // The handler is a plain function pointer, which only a lambda without captures converts to.
    // It reaches the count through this static pointer instead.
    static int* counter;
    counter = &destroyed;
    xvt_dlg_create_res(
        WD_MODAL, 142, EM_ALL,
        [](WINDOW, EVENT* ep) -> long {
            if (ep->type == E_DESTROY) ++*counter;
            return 0;
        },
        0);
    EXPECT_EQ(destroyed, 1);
    // An unknown dialog is not opened at all and so does not add to the unanswered ones; the count
    // for TearDown() stays at one.
    EXPECT_EQ(xvt_dlg_create_res(WD_MODAL, 4711, EM_ALL, nullptr, 0), NULL_WIN);
    expectedUnanswered = 1;
}

// The call returns at once with a handle, unlike for a modal dialog, and the dialog works until it
// is destroyed.
TEST_F(Xvt, ModelessDialogStaysUntilDestroyed) {
    WINDOW d = xvt_dlg_create_res(WD_MODELESS, 199, EM_ALL, recordingHandler, 0);
    ASSERT_NE(d, NULL_WIN);
    EXPECT_TRUE(xvt_vobj_is_visible(d));
    EXPECT_EQ(xvt_test_ctl_text(d, 4), "Flag 1");
    gEvents.clear();
    EXPECT_TRUE(xvt_test_press(d, 8));
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].type, E_CONTROL);
    // The control's id tells the handler which button was pressed.
    EXPECT_EQ(gEvents[0].v.ctl.id, 8);
    // Check boxes change only when the handler says so.
    EXPECT_TRUE(xvt_test_press(d, 4));
    EXPECT_FALSE(xvt_ctl_is_checked(xvt_win_get_ctl(d, 4)));
    xvt_vobj_destroy(d);
    EXPECT_FALSE(xvt_vobj_is_valid(d));
}

// A handler that closes its dialog on a change of field 4 and then lets pending events run, as
// closing a please-wait box or updating a progress window does.
int gClosedOnChange = 0;
// Focus events of field 4 are passed over, so the dialog is destroyed on a text change only.
long closeOnChange(WINDOW win, EVENT* ep) {
    if (ep->type == E_CONTROL && ep->v.ctl.id == 4 && !ep->v.ctl.ci.v.edit.focus_change) {
        ++gClosedOnChange;
        xvt_vobj_destroy(win);
        xvt_app_process_pending_events();
    }
    return 0;
}

// The handler runs while the field's widget is still in the middle of its key event. If the widget
// were deleted as soon as the dialog is destroyed or pending events run, the widget would go on
// working in freed memory after the handler returns.
TEST_F(Xvt, DialogClosedFromAKeyInItsFieldOutlivesThePendingEvents) {
    res_useSet(&xvt_res_test);
    gClosedOnChange = 0;
    WINDOW d = xvt_dlg_create_res(WD_MODELESS, 300, EM_ALL, closeOnChange, 0);
    ASSERT_NE(d, NULL_WIN);
    // The key reaches the edit field's widget; its change event closes the dialog while the
    // field is still handling the key.
    xvt_test_key(xvt_win_get_ctl(d, 4), 'a');
    EXPECT_EQ(gClosedOnChange, 1);
    EXPECT_FALSE(xvt_vobj_is_valid(d));
    // Runs events once more after the key has been handled, so that anything put off until then is
    // carried out within this test.
    xvt_app_process_pending_events();
}

// Destroy handlers that destroy again: a child its parent, a window itself.
WINDOW gDestroyAgain = NULL_WIN;
int gDestroyCount = 0;
// Counts first and then destroys the window named by the global, which may already be on its way
// out. A layer that sent E_DESTROY again would raise the count above one per window, or never come
// to an end.
long destroyAgainOnDestroy(WINDOW, EVENT* ep) {
    if (ep->type == E_DESTROY) {
        ++gDestroyCount;
        xvt_vobj_destroy(gDestroyAgain);
    }
    return 0;
}

TEST_F(Xvt, WindowDestroyedAgainFromADestroyHandlerGetsOneDestroyEvent) {
    RCT r{0, 0, 100, 100}, c{0, 0, 50, 50};
    // The child's handler destroys its parent while the parent is destroying its children.
    WINDOW parent = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, destroyAgainOnDestroy, 0);
    WINDOW child = xvt_win_create(W_PLAIN, &c, "", 0, parent, 0, EM_ALL, destroyAgainOnDestroy, 0);
    // Set only once both windows exist, since the handler is the same for both.
    gDestroyAgain = parent;
    gDestroyCount = 0;
    xvt_vobj_destroy(parent);
    // One event for the parent and one for the child, although the child's handler destroyed the
    // parent again.
    EXPECT_EQ(gDestroyCount, 2);
    EXPECT_FALSE(xvt_vobj_is_valid(child));
    EXPECT_FALSE(xvt_vobj_is_valid(parent));

    // Destroying the child first: its handler destroys the parent, which skips the child.
    parent = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, destroyAgainOnDestroy, 0);
    child = xvt_win_create(W_PLAIN, &c, "", 0, parent, 0, EM_ALL, destroyAgainOnDestroy, 0);
    gDestroyAgain = parent;
    gDestroyCount = 0;
    // Here the child is being destroyed when its parent's destruction begins, which must not send
    // the child a second event.
    xvt_vobj_destroy(child);
    EXPECT_EQ(gDestroyCount, 2);
    EXPECT_FALSE(xvt_vobj_is_valid(child));
    EXPECT_FALSE(xvt_vobj_is_valid(parent));

    // A window that destroys itself from its own destroy event.
    WINDOW self = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, destroyAgainOnDestroy, 0);
    gDestroyAgain = self;
    gDestroyCount = 0;
    xvt_vobj_destroy(self);
    EXPECT_EQ(gDestroyCount, 1);
    EXPECT_FALSE(xvt_vobj_is_valid(self));
}

// Destroys the window from within the call that gives it the focus.
long closeOnFocus(WINDOW win, EVENT* ep) {
    if (ep->type == E_FOCUS && ep->v.active.active) xvt_vobj_destroy(win);
    return 0;
}

// The focus call still has to finish after its window is gone, and it must not leave the dead
// handle behind as the one that has the focus.
TEST_F(Xvt, WindowThatClosesWhenItGetsTheFocusIsGoneAfterwards) {
    RCT r{0, 0, 100, 100};
    WINDOW w = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, closeOnFocus, 0);
    ASSERT_NE(w, NULL_WIN);
    xvt_scr_set_focus_vobj(w);
    EXPECT_FALSE(xvt_vobj_is_valid(w));
    EXPECT_EQ(xvt_scr_get_focus_vobj(), NULL_WIN);
}

// The program's own loop: the task window's handler opens a modal dialog from an update event;
// the dialog ends itself from its own update event inside the dialog's loop, and then the task
// window ends the program. No timer is involved.
std::vector<std::string> gLoopLog;
long loopDialog(WINDOW win, EVENT* ep) {
    if (ep->type == E_CREATE) gLoopLog.push_back("dialog create");
    // The validity check keeps a late update from logging or destroying a second time.
    if (ep->type == E_UPDATE && xvt_vobj_is_valid(win)) {
        gLoopLog.push_back("dialog update");
        xvt_vobj_destroy(win);
    }
    return 0;
}
long loopTask(WINDOW win, EVENT* ep) {
    if (ep->type == E_CREATE) {
        gLoopLog.push_back("task create");
        // Marks the window so that the loop has an update event to deliver; the rest of the
        // sequence starts from it.
        xvt_dwin_invalidate_rect(win, nullptr);
    } else if (ep->type == E_UPDATE && gLoopLog.back() == "task create") {
        // Logged before the dialog opens. The last entry is then no longer "task create", so a
        // further update of the task window cannot open a second dialog.
        gLoopLog.push_back("task update");
        xvt_dlg_create_res(WD_MODAL, 142, EM_ALL, loopDialog, 0);
        gLoopLog.push_back("dialog returned");
        // Reached only after the dialog's own loop has ended; this ends the outer one.
        xvt_app_destroy();
    } else if (ep->type == E_DESTROY) {
        gLoopLog.push_back("task destroy");
    }
    return 0;
}

TEST_F(Xvt, EventLoopRunsModalDialogsAndEndsOnDestroy) {
    // With scripts on, a modal dialog without a script is closed at once. Here it has to run its
    // own event loop, so they are switched off.
    xvt_test_set_modal_scripts(false);
    gLoopLog.clear();
    char arg0[] = "kalvio";
    // The argument list ends with a null pointer, as the one given to main() does, and the name is
    // a writable array.
    char* argv[] = {arg0, nullptr};
    XVT_CONFIG config{9001, 0, "Kalvio", "Kalvio", "Kalvio"};
    // Returns when the handler has ended the program, so the log is complete afterwards.
    xvt_app_create(1, argv, 0, loopTask, &config);
    // Switched on again for the tests that follow, which rely on scripted dialogs.
    xvt_test_set_modal_scripts(true);
    std::vector<std::string> expected = {"task create",   "task update",     "dialog create",
                                         "dialog update", "dialog returned", "task destroy"};
    EXPECT_EQ(gLoopLog, expected);
    EXPECT_EQ(TASK_WIN, NULL_WIN);
    xvt_test_init();  // a task window for the tests that follow
}

TEST_F(Xvt, FontFamilyNamesAreAnsiTexts) {
    XVT_FNTID f = xvt_font_create();
    // The byte \x80 tells the code pages apart: it is the euro sign in Windows-1252 but a control
    // character in Latin-1. \xF6 is the same letter in both.
    xvt_font_set_family(f, "Sch\xF6nschrift \x80");
    EXPECT_EQ(xvt::qfont(*f).family().toStdString(), "Sch\u00F6nschrift \u20AC");
    xvt_font_destroy(f);
}

TEST_F(Xvt, TextComparisonIgnoresCaseOfAnsiLetters) {
    // The literals are split because a hex escape takes in every hex digit that follows: "\xDFE"
    // would be read as one number too large for a char. \xD6 and \xF6 are the capital and small
    // form of one letter.
    EXPECT_EQ(xvt_str_compare_ignoring_case("Gr\xD6\xDF"
                                            "E",
                                            "gr\xF6\xDF"
                                            "e"),
              0);
    EXPECT_LT(xvt_str_compare_ignoring_case("abc", "ABD"), 0);
    // When one text is the beginning of the other, the longer one counts as greater.
    EXPECT_GT(xvt_str_compare_ignoring_case("abcd", "ABC"), 0);
}

}  // namespace

namespace {

// Decides whether the handler passes its events on to the text edits or keeps them to itself.
bool gHandOn = false;
// Records the event in either case, so a test can see that it arrived even when the edit never
// gets it.
long handingOnHandler(WINDOW win, EVENT* ep) {
    gEvents.push_back(*ep);
    if (gHandOn) xvt_tx_process_event(win, ep);
    return 0;
}

}  // namespace

// Input to the Qt field must first go to the window's handler, and the edit changes only if the
// handler hands the event on.
TEST_F(Xvt, TextEditEventsPassThroughTheWindowsHandler) {
    WINDOW w = makePlain(RCT{10, 10, 110, 210}, handingOnHandler);
    RCT view{10, 10, 30, 110};
    TXEDIT tx = xvt_tx_create(w, &view, nullptr, 0);
    ASSERT_NE(tx, nullptr);
    // The edit is a Qt line field inside the window's widget. The test sends its events straight
    // there, as the toolkit would.
    auto* edit = xvt::record(w)->widget->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    xvt_tx_set_active(tx);
    gEvents.clear();
    // For the first key the handler keeps the event, so the text must stay empty.
    gHandOn = false;
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(edit, &x);
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].type, E_CHAR);
    EXPECT_EQ(gEvents[0].v.chr.ch, 'x');
    char text[16];
    EXPECT_STREQ(xvt_tx_get_first_line(tx, text, sizeof text), "");  // the handler kept it
    gHandOn = true;
    QCoreApplication::sendEvent(edit, &x);
    EXPECT_STREQ(xvt_tx_get_first_line(tx, text, sizeof text), "x");

    // A press on the edit arrives in the window's coordinates and activates the edit there.
    xvt_tx_set_active(nullptr);
    gEvents.clear();
    QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents[0].type, E_MOUSE_DOWN);
    // The view starts at 10 and the press is 5 into the field. The remaining 1 shows that the
    // field lies one pixel inside the view.
    EXPECT_EQ(gEvents[0].v.mouse.where.h, 16);
    EXPECT_EQ(gEvents[0].v.mouse.where.v, 16);
    EXPECT_EQ(xvt_tx_get_active(), tx);
    // Outside every edit the call takes nothing.
    EVENT elsewhere{};
    elsewhere.type = E_MOUSE_DOWN;
    // Row 80, column 150, while the view covers rows 10 to 29 and columns 10 to 109.
    elsewhere.v.mouse.where = PNT{80, 150};
    EXPECT_FALSE(xvt_tx_process_event(w, &elsewhere));
    xvt_tx_destroy(tx);
}

namespace {

// What the layer passed for one drawn item. The rectangle is copied, since the callback gets only
// a pointer to it.
struct DrawnItem {
    int index, state;
    RCT rct;
};
std::vector<DrawnItem> gDrawn;

// Stands in for the program's drawing: it counts its calls through the data pointer and fills the
// item with the layer's own calls. The hollow pen lets the red reach the edges.
void paintItemRed(WINDOW, int index, int state, WINDOW pict, const RCT* rct, void* data) {
    gDrawn.push_back({index, state, *rct});
    *static_cast<int*>(data) += 1;
    CBRUSH red{PAT_SOLID, COLOR_RED};
    xvt_dwin_set_cbrush(pict, &red);
    xvt_dwin_set_std_cpen(pict, TL_PEN_HOLLOW);
    xvt_dwin_draw_rect(pict, rct);
}

}  // namespace

// Calls the list's delegate directly with an image to paint on, so the drop-down need not be
// opened. The delegate has to turn Qt's request into a call of the program's function and bring
// its drawing back into the image.
TEST_F(Xvt, OwnerDrawnListItemsAreDrawnByTheProgram) {
    WINDOW w = makePlain(RCT{10, 10, 110, 210});
    RCT r{10, 10, 30, 150};
    WINDOW list = xvt_ctl_create(WC_LISTBUTTON, &r, "", w, 0, 0, 7);
    xvt_list_add(list, -1, "Eins");
    int calls = 0;
    ASSERT_TRUE(xvt_list_set_owner_draw(list, 17, paintItemRed, &calls));
    // A plain window is no list and is refused.
    EXPECT_FALSE(xvt_list_set_owner_draw(w, 17, paintItemRed, &calls));
    auto* combo = dynamic_cast<QComboBox*>(xvt::record(list)->widget.data());
    ASSERT_NE(combo, nullptr);
    QAbstractItemDelegate* delegate = combo->itemDelegate();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 17);
    option.state = QStyle::State_Selected;
    const QModelIndex index = combo->model()->index(0, 0);
    EXPECT_EQ(delegate->sizeHint(option, index).height(), 17);
    QImage image(60, 17, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    gDrawn.clear();
    delegate->paint(&painter, option, index);
    // Painting is ended before the image is read.
    painter.end();
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gDrawn[0].index, 0);
    EXPECT_EQ(gDrawn[0].state, XVT_ODS_SELECTED);
    // The item is 60 x 17, and its rectangle starts at its own corner, so right and bottom equal
    // the size.
    EXPECT_EQ(gDrawn[0].rct.right, 60);
    EXPECT_EQ(gDrawn[0].rct.bottom, 17);
    // An RGB32 image answers with the alpha byte set, so it is masked off before the comparison.
    EXPECT_EQ(image.pixel(30, 8) & 0xFFFFFFu, 0xFF0000u);
}

// The second column of every row starts at the tab stop, however long the first one is.
TEST_F(Xvt, TabsOfAListGoOnToItsStops) {
    WINDOW w = makePlain(RCT{10, 10, 110, 310});
    RCT r{10, 10, 90, 300};
    WINDOW list = xvt_ctl_create(WC_LBOX, &r, "", w, 0, 0, 7);
    xvt_list_add(list, -1, "i\tX");
    xvt_list_add(list, -1, "WWWW\tX");
    // Tab stops are given in dialog units, which depend on the font, and not in pixels.
    const int stops[] = {40};
    ASSERT_TRUE(xvt_list_set_tabs(list, stops, 1));
    EXPECT_FALSE(xvt_list_set_tabs(w, stops, 1));
    auto* widget = dynamic_cast<QListWidget*>(xvt::record(list)->widget.data());
    ASSERT_NE(widget, nullptr);
    // Converts with the font of the widget's window, so that the search below starts at the same
    // place where the list puts its stop.
    const xvt::DialogUnits units(widget->window()->font());
    // The first dark column right of the stop, in each row's picture.
    auto secondColumn = [&](int row) {
        // Each row is painted into an image of its own through the list's delegate, at the same
        // place, so the columns found can be compared directly.
        QStyleOptionViewItem option;
        option.initFrom(widget);
        option.rect = QRect(0, 0, 280, 20);
        option.widget = widget;
        QImage image(280, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        widget->itemDelegate()->paint(&painter, option, widget->model()->index(row, 0));
        painter.end();
        // Starts two pixels before the stop to allow for rounding, and goes column by column, so
        // the first hit is the left edge of the "X".
        for (int x = units.x(40) - 2; x < 280; ++x)
            for (int y = 0; y < 20; ++y)
                if (qGray(image.pixel(x, y)) < 128) return x;
        return -1;
    };
    const int a = secondColumn(0), b = secondColumn(1);
    // If no dark pixel were found, both rows would give -1 and be equal, so the first result is
    // checked on its own.
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, b);
}

// Columns of a list line up only in a font of fixed pitch.
TEST_F(Xvt, ControlShowsItsTextsInTheFontItIsGiven) {
    WINDOW w = makePlain(RCT{10, 10, 110, 210});
    RCT r{10, 10, 90, 200};
    // Two lists are made alike and only one is given the font; the other shows that the change
    // stays with the one control.
    WINDOW fixedList = xvt_ctl_create(WC_LBOX, &r, "", w, 0, 0, 7);
    WINDOW plainList = xvt_ctl_create(WC_LBOX, &r, "", w, 0, 0, 8);
    XVT_FNTID font = xvt_font_create();
    xvt_font_set_family(font, "fixed");
    xvt_font_set_size(font, 8);
    xvt_ctl_set_font(fixedList, font);
    // Destroyed before the widget is looked at, so the control must not depend on the font object
    // any longer.
    xvt_font_destroy(font);
    const QFont shown = xvt::record(fixedList)->widget->font();
    // QFontInfo describes the font really in use, while a QFont only says what was asked for.
    EXPECT_TRUE(QFontInfo(shown).fixedPitch());
    EXPECT_EQ(shown.pointSize(), 8);
    EXPECT_FALSE(QFontInfo(xvt::record(plainList)->widget->font()).fixedPitch());
}
