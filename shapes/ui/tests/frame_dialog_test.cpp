/*
 * Runs the frame and sphere commands with scripted dialogs and checks the resulting object, the
 * recorded undo step and the answer of the command. The scripts are queued first and run inside
 * the command call, where they fire the dialog's timer if they need its refreshed state, type
 * values and press buttons. Objects come from selectedFrame, from a band set in the document, or
 * from the sign frame. The last test makes the allocation of a dialog's working record fail and
 * expects the command to end as if cancelled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "command_fixture.h"
#include "core/ui/ui_screen.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "shapes/frame.h"
#include "shapes/ui/distortion_dialog.h"
#include "shapes/ui/frame_dialog.h"

namespace {

using namespace kaltest;

using Script = std::function<void(WINDOW)>;

class FrameCommands : public ShapeCommandTest {
  protected:
    // std::stod skips the leading blanks of a padded field, but it throws when the field holds no
    // number.
    static double number(WINDOW dlg, int id) { return std::stod(xvt_test_ctl_text(dlg, id)); }

    // A frame 100 x 50 at (10, 20), the selection head.
    DocObject* selectedFrame() {
        DocObject* f = obj_new(doc.get(), OBJ_KIND_FRAME);
        f->posX = 10;
        f->posY = 20;
        f->width = 100;
        f->height = 50;
        // Position and size were written directly into the fields, so the box has to be recomputed
        // from them before a command uses it.
        obj_updateBox(f);
        sel_add(doc.get(), f, 1);
        return f;
    }
};

TEST_F(FrameCommands, OkRefusesAMissingCornerValueAndRecordsTheChange) {
    DocObject* f = selectedFrame();
    queue({[](WINDOW dlg) {
        // The pictures, the focus and the enabled states are checked only after this first
        // refresh, which does not come by itself within the script.
        settle<FrameDialogCall>(dlg);
        // The pictures show the frames: the rectangle's line 4 pixels inside its item.
        const RCT r = ui_getItemRect(dlg, FRAME_SHAPE_PICTURE);
        const int mid = (r.top + r.bottom) / 2;
        auto white = [&](int h) {
            // The mask drops the top byte, so only the colour part of the pixel is compared.
            return (xvt_test_get_pixel(dlg, h, mid) & 0xFFFFFF) == 0xFFFFFF;
        };
        EXPECT_FALSE(white(r.left + 4));
        EXPECT_TRUE(white(r.left + 2));
        EXPECT_TRUE(white((r.left + r.right) / 2));
        EXPECT_TRUE(focused(dlg, FRAME_POS_Y));
        EXPECT_FALSE(enabled(dlg, FRAME_PARAM1));
        EXPECT_FALSE(enabled(dlg, FRAME_SPACING_1));
        // The radio buttons follow the shape constants, so base plus shape gives the control's id.
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_SHAPE_RADIO + FRAME_CUT_CORNERS));
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_PARAM1_LABEL), "Eckenbreite");
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_PARAM2_LABEL), "Eckenh\xF6he");
        EXPECT_TRUE(enabled(dlg, FRAME_PARAM2));
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_SHAPE_RADIO + FRAME_ROUNDED));
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_PARAM1_LABEL), "Eckenradius");
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_PARAM2_LABEL), "");
        EXPECT_FALSE(enabled(dlg, FRAME_PARAM2));
        EXPECT_TRUE(focused(dlg, FRAME_PARAM1));
        // Too small for a rounded corner: OK beeps, moves the focus back to this field and leaves
        // the dialog open, so the script can go on.
        ASSERT_TRUE(xvt_test_type(dlg, FRAME_PARAM1, "0.0005"));
        const int beeps = xvt_test_beep_count();
        ASSERT_TRUE(xvt_test_press(dlg, 1));
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        EXPECT_TRUE(focused(dlg, FRAME_PARAM1));

        // Four lines: every spacing is asked for; "alle gleich" copies the first.
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_LINES_RADIO + 3));
        // Button base + 3 stands for four lines, which have three gaps between them; the third
        // spacing is therefore the last one in use and gets the focus.
        EXPECT_TRUE(enabled(dlg, FRAME_SPACING_1 + 2) && enabled(dlg, FRAME_ALL_EQUAL));
        EXPECT_TRUE(focused(dlg, FRAME_SPACING_1 + 2));
        ASSERT_TRUE(xvt_test_type(dlg, FRAME_SPACING_1, "3"));
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_ALL_EQUAL));
        EXPECT_DOUBLE_EQ(number(dlg, FRAME_SPACING_1 + 2), 3);

        // The same value with a plain rectangle is taken.
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_SHAPE_RADIO + FRAME_RECTANGLE));
        ASSERT_TRUE(xvt_test_type(dlg, FRAME_WIDTH, "80"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    }});
    ASSERT_EQ(frame_editCmd(doc.get()), 1);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    // A reference into the live object, so the checks after undo read the restored values through
    // it; this relies on undo restoring the object in place.
    const FramePart& p = f->kindData.frame;
    EXPECT_EQ(p.frameShape, FRAME_RECTANGLE);
    EXPECT_EQ(p.frameStyle, 4);
    EXPECT_DOUBLE_EQ(p.frameParam1, 0.0005);
    EXPECT_DOUBLE_EQ(p.frameSpacings[2], 3);
    EXPECT_DOUBLE_EQ(f->width, 80);
    // Left edge 10 plus the new width 80, which shows that the command recomputed the box as well.
    EXPECT_DOUBLE_EQ(f->rawBounds.right, 90);
    EXPECT_EQ(lastStep(), UNDO_CHANGE_FRAME);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    undo_undo(doc.get());
    EXPECT_EQ(p.frameStyle, 1);
    EXPECT_DOUBLE_EQ(f->width, 100);
}

TEST_F(FrameCommands, TheFrameToolsBandBecomesAFrameUnlessCancelled) {
    // The band from (10, 60) to (110, 10).
    doc->pressX = 10;
    doc->pressY = 60;
    doc->bandX = 110;
    doc->bandY = 10;
    queue({[](WINDOW dlg) { ASSERT_TRUE(xvt_test_press(dlg, 2)); }});
    // Cancel has to leave no trace: no object in the list, no selection, and an empty undo stack,
    // for which lastStep answers -1.
    EXPECT_EQ(frame_insertCmd(doc.get()), 0);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_EQ(lastStep(), -1);

    queue({[](WINDOW dlg) {
        EXPECT_DOUBLE_EQ(number(dlg, FRAME_WIDTH), 100);
        EXPECT_DOUBLE_EQ(number(dlg, FRAME_HEIGHT), 50);
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_SHAPE_RADIO + FRAME_ELLIPSE));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    }});
    EXPECT_EQ(frame_insertCmd(doc.get()), 1);
    ASSERT_EQ(objects().size(), 1u);
    DocObject* f = objects()[0];
    EXPECT_EQ(doc->selection, f);
    EXPECT_EQ(f->kindData.frame.frameShape, FRAME_ELLIPSE);
    // The band was drawn from y 60 down to y 10, so the position takes the smaller value on each
    // axis, (10, 10), and the size is the difference, 100 x 50.
    EXPECT_DOUBLE_EQ(f->posX, 10);
    EXPECT_DOUBLE_EQ(f->posY, 10);
    EXPECT_EQ(doc->placementPending, 0);
    EXPECT_EQ(lastStep(), UNDO_INSERT_FRAME);
    undo_undo(doc.get());
    EXPECT_TRUE(objects().empty());
    undo_redo(doc.get());
    ASSERT_EQ(objects().size(), 1u);
    // The frame is fetched from the list again, since f was taken before undo removed the object.
    EXPECT_EQ(objects()[0]->kindData.frame.frameShape, FRAME_ELLIPSE);
}

// The sign frame goes through the same edit command, but its position and size fields are locked,
// and OK changes its lines without recording an undo step.
TEST_F(FrameCommands, TheSignFrameKeepsItsPlaceAndRecordsNoStep) {
    DocObject* sign = doc_createSignFrame(doc.get(), 120, 200);
    ASSERT_NE(sign, nullptr);
    doc->signFrameOn = 1;
    doc->selection = sign;
    queue({[](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, FRAME_TITLE_LABEL), "Schild-Rahmen");
        settle<FrameDialogCall>(dlg);
        // Relies on the position and size controls having consecutive ids.
        for (int id = FRAME_POS_Y; id <= FRAME_HEIGHT; ++id)
            EXPECT_FALSE(enabled(dlg, id)) << id;
        ASSERT_TRUE(xvt_test_press(dlg, FRAME_LINES_RADIO + 1));
        ASSERT_TRUE(xvt_test_type(dlg, FRAME_SPACING_1, "4"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    }});
    EXPECT_EQ(frame_editCmd(doc.get()), 1);
    // Cleared before the sign frame is deleted below, so that the document does not go on pointing
    // at it.
    doc->selection = nullptr;
    EXPECT_EQ(sign->kindData.frame.frameStyle, 2);
    EXPECT_DOUBLE_EQ(sign->kindData.frame.frameSpacings[0], 4);
    EXPECT_EQ(lastStep(), -1);
    obj_delete(doc.get(), sign, 0, 0);
}

TEST_F(FrameCommands, TheSphereTakesUsedAreasFrom20To95Percent) {
    DocObject* f = selectedFrame();
    queue({[](WINDOW dlg) {
        settle<SphereDialogCall>(dlg);
        EXPECT_TRUE(focused(dlg, SPHERE_AREA_X));
        EXPECT_EQ(std::stoi(xvt_test_ctl_text(dlg, SPHERE_AREA_X)), 80);
        EXPECT_DOUBLE_EQ(number(dlg, SPHERE_SIZE_X), 50);  // both sizes the height
        // Kept equal, a new size goes into the other field.
        ASSERT_TRUE(xvt_test_type(dlg, SPHERE_SIZE_Y, "70"));
        EXPECT_DOUBLE_EQ(number(dlg, SPHERE_SIZE_X), 70);
        // Values just outside the range are refused one by one, each with a beep and the focus
        // back on the field; the limits 95 and 20 are then accepted.
        for (const char* refused : {"19", "96", "100"}) {
            ASSERT_TRUE(xvt_test_type(dlg, SPHERE_AREA_Y, refused));
            const int beeps = xvt_test_beep_count();
            ASSERT_TRUE(xvt_test_press(dlg, 1));
            EXPECT_EQ(xvt_test_beep_count(), beeps + 1) << refused;
            EXPECT_TRUE(focused(dlg, SPHERE_AREA_Y)) << refused;
        }
        ASSERT_TRUE(xvt_test_type(dlg, SPHERE_AREA_Y, "95"));
        ASSERT_TRUE(xvt_test_type(dlg, SPHERE_AREA_X, "20"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    }});
    // This command answers 0 after OK, 1 when cancelled and -1 when it refuses, unlike
    // frame_editCmd, which answers 1 after OK.
    EXPECT_EQ(sphere_effectCmd(doc.get()), 0);
    // Both areas share one integer with the flag: Y is in the second byte and X in the lowest, so
    // 95 and 20 give 95 * 256 + 20 = 24340 besides the flag.
    EXPECT_EQ(f->sphere, OBJ_SPHERE_ON | (95 << 8) | 20);
    EXPECT_DOUBLE_EQ(f->sphereWidth, 70);
    EXPECT_DOUBLE_EQ(f->sphereHeight, 70);
    EXPECT_EQ(lastStep(), UNDO_SPHERE_TEXT);
    // The handles span the sphere.
    EXPECT_NEAR(f->handles[2].x - f->handles[0].x, 70, 1e-9);

    sphere_removeEffect(doc.get(), f);
    EXPECT_EQ(f->sphere, 0);
    EXPECT_EQ(lastStep(), UNDO_DISSOLVE);
    undo_undo(doc.get());
    EXPECT_EQ(f->sphere, OBJ_SPHERE_ON | (95 << 8) | 20);

    // An object that takes no sphere, or one without an extent to spread over it, is refused
    // without a dialog.
    f->restrictions |= OBJ_NO_SPHERE;
    int beeps = xvt_test_beep_count();
    EXPECT_EQ(sphere_effectCmd(doc.get()), -1);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    // The restriction is lifted again so that the zero width alone causes the second refusal.
    f->restrictions &= ~OBJ_NO_SPHERE;
    f->width = 0;
    obj_updateBox(f);
    beeps = xvt_test_beep_count();
    EXPECT_EQ(sphere_effectCmd(doc.get()), -1);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
}

// The dialogs' working records are the only memory they ask for: without it the user is told,
// the command is cancelled and the document stays as it was.
template <typename Call>
Script failStatics(const char* name) {
    // The dialog has already been created when a script runs, so its record is taken away and
    // E_CREATE is sent a second time, now with the allocation failing.
    return [name](WINDOW dlg) {
        auto* call = reinterpret_cast<Call*>(xvt_vobj_get_data(dlg));
        ASSERT_TRUE(call && call->statics);
        // The timer belongs to the record that is about to go, so it is destroyed first, while its
        // id can still be read.
        xvt_timer_destroy(call->statics->timer);
        delete call->statics;
        call->statics = nullptr;
        // Queued before the event is sent, because the message box opens while E_CREATE is being
        // handled.
        xvt_test_on_next_modal([name](WINDOW box) {
            EXPECT_EQ(xvt_test_ctl_text(box, 5), std::string(name) + ": no memory for statics !");
            ASSERT_TRUE(xvt_test_press(box, 1));
        });
        EVENT e{};
        e.type = E_CREATE;
        // Armed only just before the dispatch, so that the preparations above are not what gets
        // refused.
        failAllocationAfter(0);
        xvt_win_dispatch_event(dlg, &e);
        // Without this check the test could pass although the dialog never asked for memory.
        EXPECT_TRUE(allocationRefused());
        allowAllocations();
    };
}

TEST_F(FrameCommands, AShortageOfMemoryInADialogCancelsTheCommand) {
    doc->pressX = 0;
    doc->pressY = 50;
    doc->bandX = 100;
    doc->bandY = 0;
    // The script presses no button in the dialog itself; the failed creation has to close it, or
    // the command would not return.
    xvt_test_on_next_modal(failStatics<FrameDialogCall>("frame_dlg_cb"));
    EXPECT_EQ(frame_insertCmd(doc.get()), 0);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(lastStep(), -1);

    DocObject* f = selectedFrame();
    xvt_test_on_next_modal(failStatics<SphereDialogCall>("sphere_dlg_cb"));
    // 1 is this command's answer for a cancelled dialog, where frame_insertCmd above answers 0.
    EXPECT_EQ(sphere_effectCmd(doc.get()), 1);
    EXPECT_EQ(f->sphere, 0);
    EXPECT_EQ(lastStep(), -1);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

}  // namespace
