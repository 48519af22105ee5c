/*
 * Tests the progress box through its window, its timer and the message bus. The fixture owns a
 * cleared box with texts filled in; a test opens it, sets the percent and calls the update, then
 * reads single pixels of the bar to see what was drawn. Cancelling travels back through the box:
 * the button sets a field, and the next update or step of a long operation answers with it. The
 * last tests replace the window by a bus listener and let the contour file writer drive the box.
 */
#include "core/ui/progress.h"

#include <cstring>
#include <vector>

#include "core/contour_file.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/ui/ui_screen.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

// Bar geometry of the window: 250 pixels from x 15, rows 72 to 87.
constexpr int kBarLeft = 15, kBarRow = 80;
// Colour of the filled part of the bar and of the dark stripes; the rest shows the window's face
// colour.
constexpr COLOR kDark = 0x404040;

class Progress : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        std::memset(&box, 0, sizeof box);
        std::strcpy(box.title, "Export");
        std::strcpy(box.subtext, "Seite 1");
    }
    void TearDown() override {
        // Also runs after tests that have closed the box themselves, so closing has to accept a
        // box that has no window.
        ui_closeProgress(&box);
        UiTest::TearDown();
    }
    int clientHeight() {
        RCT r;
        xvt_vobj_get_client_rect(box.window, &r);
        return r.bottom;
    }
    // Counts x from the bar's left edge: 0 to 249 lie inside the bar.
    COLOR bar(int x) { return xvt_test_get_pixel(box.window, kBarLeft + x, kBarRow); }
    // The mask keeps the low 24 bits, the colour part, so that the value can be compared with a
    // pixel.
    COLOR face() { return sys_defaultBrush().color & 0xFFFFFF; }
    ProgressBox box;
};

TEST_F(Progress, PercentIsClampedAndDrawn) {
    ui_openProgress(&box, 0);
    ASSERT_NE(box.window, NULL_WIN);
    box.percent = 150;
    EXPECT_EQ(ui_updateProgress(&box), 1);
    // The clamped value is written back into the caller's box, not just used for drawing.
    EXPECT_EQ(box.percent, 100);
    EXPECT_EQ(bar(0), kDark);
    EXPECT_EQ(bar(249), kDark);
    // the sunken frame two pixels around the bar
    EXPECT_NE(xvt_test_get_pixel(box.window, kBarLeft - 2, kBarRow), face());
    EXPECT_NE(xvt_test_get_pixel(box.window, kBarLeft + 251, kBarRow), face());

    box.percent = -5;
    EXPECT_EQ(ui_updateProgress(&box), 1);
    EXPECT_EQ(box.percent, 0);
    EXPECT_EQ(bar(0), face());
    EXPECT_EQ(bar(249), face());

    // 40 percent of 250 pixels are 100, so 98 is still filled and 101 is not.
    box.percent = 40;
    ui_updateProgress(&box);
    EXPECT_EQ(bar(0), kDark);
    EXPECT_EQ(bar(98), kDark);
    EXPECT_EQ(bar(101), face());
}

TEST_F(Progress, CancelMakesTheNextUpdateAnswerZero) {
    ui_openProgress(&box, 1);
    ASSERT_NE(box.window, NULL_WIN);
    WINDOW button = xvt_win_get_ctl(box.window, PROGRESS_CANCEL_ID);
    ASSERT_NE(button, NULL_WIN);
    char text[32];
    EXPECT_STREQ(xvt_vobj_get_title(button, text, sizeof text), "Abbrechen");
    RCT br;
    xvt_vobj_get_outer_rect(button, &br);
    EXPECT_EQ(br.right - br.left, 80);
    // The button starts 15 below the bar, whose last row is 87. The window is 280 wide, the bar's
    // 250 plus 15 on either side, which centres the 80 wide button at 100.
    EXPECT_EQ(br.top, 88 + 15);
    EXPECT_EQ(br.left, (280 - 80) / 2);
    box.percent = 10;
    EXPECT_EQ(ui_updateProgress(&box), 1);
    // The press just sets cancel and leaves the window open; the operation learns of it from its
    // next update.
    EXPECT_TRUE(xvt_test_press(box.window, PROGRESS_CANCEL_ID));
    EXPECT_EQ(box.cancel, 1);
    EXPECT_EQ(ui_updateProgress(&box), 0);
}

TEST_F(Progress, WindowIsTallerWithoutADocumentWindowInFront) {
    ui_openProgress(&box, 0);
    int alone = clientHeight();
    EXPECT_EQ(xvt_vobj_get_parent(box.window), SCREEN_WIN);
    ui_closeProgress(&box);

    RCT r{0, 0, 400, 500};
    WINDOW doc = xvt_win_create(W_DOC, &r, "Dokument", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
    // The document window with the focus becomes the parent of the progress window, and closing
    // has to give the focus back to it.
    xvt_scr_set_focus_vobj(doc);
    ui_openProgress(&box, 0);
    EXPECT_EQ(xvt_vobj_get_parent(box.window), doc);
    // Over a document the client height is 103, on the screen 128; the cancel button adds 35 to
    // it, giving 138 below.
    EXPECT_EQ(alone - clientHeight(), 25);
    EXPECT_EQ(clientHeight(), 88 + 115 - 100);
    ui_closeProgress(&box);
    // Closing clears the window and the private data, so the same box can be opened again, as
    // happens below.
    EXPECT_EQ(box.window, NULL_WIN);
    EXPECT_EQ(box.priv, nullptr);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), doc);

    ui_openProgress(&box, 1);
    EXPECT_EQ(clientHeight(), 88 + 115 - 100 + 35);
}

TEST_F(Progress, UnknownAmountAnimatesStripesUntilAPercentComes) {
    ui_openProgress(&box, 0);
    // The marker for an unknown amount is INT_MAX, yet it must not be clamped to 100: it starts
    // the timer for the stripes.
    box.percent = PROGRESS_UNKNOWN;
    EXPECT_EQ(ui_updateProgress(&box), 1);
    ASSERT_EQ(xvt_test_timer_count(), 1);
    // The box does not tell its timer's id, so the id is searched for by its interval of 500.
    long timer = 0;
    for (long id = 1; id < 1000 && !timer; ++id)
        if (xvt_test_timer_interval(id) == 500) timer = id;
    ASSERT_NE(timer, 0);
    EXPECT_EQ(ui_updateProgress(&box), 1);
    EXPECT_EQ(xvt_test_timer_count(), 1);  // started once

    // Stripes are 12 pixels wide and alternate: dark from 0, face colour from 12, dark again from
    // 24. The next tick exchanges the two, which makes them appear to move.
    ASSERT_TRUE(xvt_test_fire_timer(timer));
    EXPECT_EQ(bar(0), kDark);
    EXPECT_EQ(bar(12), face());
    EXPECT_EQ(bar(24), kDark);
    EXPECT_EQ(bar(249), kDark);  // the 21st stripe, cut at the bar's end
    ASSERT_TRUE(xvt_test_fire_timer(timer));
    EXPECT_EQ(bar(0), face());
    EXPECT_EQ(bar(12), kDark);

    // A known percent stops the timer and must also wipe the stripes: 40 percent ends at 100, so
    // pixel 200 shows the face colour again.
    box.percent = 40;
    ui_updateProgress(&box);
    EXPECT_EQ(xvt_test_timer_count(), 0);
    EXPECT_EQ(bar(0), kDark);
    EXPECT_EQ(bar(200), face());
}

TEST_F(Progress, TextChangeRedrawsAndBoxWithoutWindowAnswersZero) {
    ui_openProgress(&box, 0);
    box.percent = 50;
    ui_updateProgress(&box);
    // The subtext field holds 254 bytes, so 253 characters and the terminator remain. The setter
    // marks the box for redrawing; the mark is cleared once the pending events have been
    // processed.
    ui_setProgressText(&box, std::string(300, 's').c_str());
    EXPECT_EQ(std::strlen(box.subtext), 253u);
    EXPECT_EQ(box.redraw, 1);
    xvt_app_process_pending_events();
    EXPECT_EQ(box.redraw, 0);
    ui_closeProgress(&box);

    ProgressBox none{};
    EXPECT_EQ(ui_updateProgress(&none), 0);
    // Without a window the text is not even stored.
    ui_setProgressText(&none, "x");
    EXPECT_STREQ(none.subtext, "");
    ui_closeProgress(&none);
}

// A dialog with its own bar: takes the box over when asked, records what it hears.
struct TakeOver {
    int32_t openAnswer = 1;
    std::vector<uint32_t> heard;
    // The bus calls a plain function, so the object comes back through the user pointer given at
    // registration. The code is recorded before the decision, which puts updates and the close
    // into the list too.
    static int32_t listen(uint32_t code, intptr_t data, void* user) {
        auto* self = static_cast<TakeOver*>(user);
        self->heard.push_back(code);
        auto* b = reinterpret_cast<ProgressBox*>(data);
        if (code != MSG_PROGRESS_OPEN || !b || self->openAnswer != 1) return 0;
        b->window = SCREEN_WIN;  // the dialog's own bar stands in for the window
        return 1;
    }
};

TEST_F(Progress, BusListenerTakesTheBoxOver) {
    // The bus has to be running before a listener can register; at the end the listener is removed
    // before the bus is shut down.
    ASSERT_EQ(message_initModule(), 0);
    TakeOver dialog;
    ListNode* node = message_register(TakeOver::listen, MSG_CLASS_PROGRESS, 0, &dialog);
    ASSERT_NE(node, nullptr);

    ui_openProgress(&box, 1);
    EXPECT_EQ(box.takenOver, 1);
    EXPECT_EQ(box.window, SCREEN_WIN);  // the listener's, no window of its own
    box.percent = 30;
    EXPECT_EQ(ui_updateProgress(&box), 1);
    // The listener's side cancels by setting the field directly, since there is no button of the
    // box's own. The update is still broadcast before it answers 0, hence two updates in the list
    // below.
    box.cancel = 1;
    EXPECT_EQ(ui_updateProgress(&box), 0);
    ui_closeProgress(&box);
    EXPECT_EQ(box.takenOver, 0);
    EXPECT_EQ(dialog.heard, (std::vector<uint32_t>{MSG_PROGRESS_OPEN, MSG_PROGRESS_UPDATE,
                                                   MSG_PROGRESS_UPDATE, MSG_PROGRESS_CLOSE}));

    // Any answer other than exactly 1 lets the window open.
    dialog.openAnswer = 2;
    dialog.heard.clear();
    ui_openProgress(&box, 0);
    EXPECT_EQ(box.takenOver, 0);
    EXPECT_NE(box.window, NULL_WIN);
    ui_closeProgress(&box);

    message_unregister(node);
    message_cleanupModule();
}

TEST_F(Progress, ContourFileWriterStepsTheBoxUntilCancelled) {
    ScratchTemp scratch;
    kaltest::ProgramServices services;
    ASSERT_EQ(path_initModule(), 0);
    // Builds a new path on each call: three closed unit squares whose left edges are at 0, 2 and
    // 4. The fifth point of a square repeats the first to close it.
    auto squares = []() {
        Path* p = path_create(4);
        for (int i = 0; i < 3; ++i) {
            Contour* c = contour_create(5);
            const double xy[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (int k = 0; k < 5; ++k) {
                ContourPoint pt{k == 0 ? PT_START : PT_LINE, xy[k][0] + 2 * i, xy[k][1]};
                contour_addPoint(c, &pt);
            }
            path_addLoop(p, c);
        }
        return p;
    };
    ui_openProgress(&box, 1);
    ASSERT_NE(box.window, NULL_WIN);
    char name[64] = "";
    EXPECT_EQ(contour_writeFromPath(squares(), name, sizeof name, nullptr, CFILE_DEST_TEMP, nullptr,
                                    &box, 0),
              0);
    // The last step reports 2 * 100 / 3 = 66 percent, which fills 165 of the 250 pixels: 160 is
    // dark, 170 is not.
    EXPECT_EQ(box.percent, 66);  // loops 0, 1 and 2 of 3
    EXPECT_EQ(bar(160), kDark);
    EXPECT_EQ(bar(170), face());

    // The box stays open with cancel set, so the second write is stopped by one of its steps and
    // answers 1 instead of 0.
    EXPECT_TRUE(xvt_test_press(box.window, PROGRESS_CANCEL_ID));
    name[0] = 0;
    EXPECT_EQ(contour_writeFromPath(squares(), name, sizeof name, nullptr, CFILE_DEST_TEMP, nullptr,
                                    &box, 0),
              1);
    EXPECT_EQ(path_cleanupModule(), 0);
}

}  // namespace
