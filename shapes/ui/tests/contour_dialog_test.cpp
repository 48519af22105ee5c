/*
 * Drives the contour command through its dialog on a real document and checks what OK, Cancel and
 * a refusal leave in the object, the undo stack and the document flags. SetUp installs service
 * callbacks that only count, then builds a document with undo and one selected point-data object.
 * A script is queued before the command is called, because the modal dialog runs inside that call;
 * the script works the controls while the dialog is open, and the object is checked after the
 * command returns.
 */
#include "shapes/ui/contour_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "ui_fixture.h"

namespace {

// The service callbacks below capture nothing, so they count into globals; SetUp zeroes both,
// which keeps the counts of one test out of the next.
int gCacheInvalidations;
int gRedraws;

class ContourDialog : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        gCacheInvalidations = gRedraws = 0;
        DocServicesSnapshot d{};
        // The dialog drops every object's cache (null); undo drops the restored object's.
        d.cache.invalidateObjectCache = [](Document*, DocObject* obj) {
            // Adds 1 for a null object and 0 for a real one, so an undo or redo that drops a
            // single object's cache leaves the count alone.
            gCacheInvalidations += !obj;
        };
        ASSERT_EQ(doc_installSnapshot(&d), 0);
        CoreUiServices u{};
        u.version = UI_SERVICES_VERSION;
        u.size = sizeof u;
        u.afterModalRedraw = [](Document*) { ++gRedraws; };
        ASSERT_EQ(ui_installServices(&u), 0);

        obj_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
        obj = obj_new(doc.get(), OBJ_KIND_POINTDATA);
        ASSERT_NE(obj, nullptr);
        // Offset contours are on from the start, so the dialog opens with its distance fields
        // ready to type into.
        obj->extraContours = 1;
        sel_add(doc.get(), obj, 1);
        // Building the object and selecting it may mark the document; with the flag cleared here,
        // finding it set later is the command's doing.
        doc->flags &= ~DOC_F_MODIFIED;
    }
    void TearDown() override {
        undo_destroy(doc.get());
        // The loop ends only because obj_delete takes the head out of the list.
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        obj_resetModule();
        doc_installSnapshot(nullptr);
        ui_installServices(nullptr);
        UiTest::TearDown();
    }

    // Runs the command with the script on its dialog; what the command answers.
    int run(std::function<void(WINDOW)> script) {
        // Must come before the command, which does not return until its dialog has closed.
        xvt_test_on_next_modal(std::move(script));
        return contour_dialogCmd(doc.get());
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }
    static bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }

    std::unique_ptr<Document> doc;
    DocObject* obj = nullptr;  // the document's
};

// 0 and 0.0005 both count as empty and are stored as 0, while negative distances are real values.
// The rest is sorted upwards, so 3, 0, -1, 0.0005, 2 becomes -1, 2, 3, 0, 0.
TEST_F(ContourDialog, DistancesAreStoredSortedWithEmptySlotsLast) {
    EXPECT_EQ(run([](WINDOW dlg) {
                  const char* typed[] = {"3", "0", "-1", "0.0005", "2"};
                  for (int k = 0; k < 5; ++k)
                      ASSERT_TRUE(xvt_test_type(dlg, CONTOUR_DISTANCE_1 + k, typed[k]));
                  // Typing reformats the field to three decimals but does not sort: the first
                  // field still shows 3 after all five are filled, so the sorting belongs to OK.
                  EXPECT_EQ(xvt_test_ctl_text(dlg, CONTOUR_DISTANCE_1), "  3.000");
                  EXPECT_TRUE(xvt_test_press(dlg, 1));
              }),
              1);
    const double stored[] = {-1, 2, 3, 0, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(obj->contourDistances[k], stored[k]) << k;
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_CONTOUR);
    EXPECT_EQ(obj->extraContours, 1);
    EXPECT_EQ(obj->needsRebuild, 1);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    EXPECT_EQ(gCacheInvalidations, 1);
    EXPECT_EQ(gRedraws, 1);
    // One step, which takes the parameters back.
    ASSERT_EQ(doc->undo->top, 1);
    EXPECT_EQ(doc->undo->stack[0].name, UNDO_CONTOUR);
    undo_undo(doc.get());
    for (double d : obj->contourDistances)
        EXPECT_EQ(d, 0);
    undo_redo(doc.get());
    EXPECT_EQ(obj->contourDistances[0], -1);

    // Cancel leaves the object as it was.
    obj->needsRebuild = 0;
    // The script changes a distance and a switch and then presses 2, Cancel. Both edits have to
    // stay in the dialog, and the cache count stays at the 1 of the earlier OK.
    EXPECT_EQ(run([](WINDOW dlg) {
                  xvt_test_type(dlg, CONTOUR_DISTANCE_1, "7");
                  xvt_test_press(dlg, CONTOUR_CUT_CORNERS);
                  xvt_test_press(dlg, 2);
              }),
              0);
    EXPECT_EQ(obj->contourDistances[0], -1);
    EXPECT_EQ(obj->cutCorners, 1);
    EXPECT_EQ(obj->needsRebuild, 0);
    EXPECT_EQ(gCacheInvalidations, 1);
}

// Starts with offset contours on, the outline off and 0.0005 as the only distance, which counts as
// none. OK then turns the offsets off and the outline on; otherwise the object would be left with
// neither.
TEST_F(ContourDialog, WithoutDistancesOnlyTheOutlineIsKept) {
    obj->keepOriginal = 0;
    obj->contourDistances[1] = 0.0005;
    run([](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, CONTOUR_ADDITIONAL));
        EXPECT_FALSE(checked(dlg, CONTOUR_KEEP_ORIGINAL));
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(obj->extraContours, 0);
    EXPECT_EQ(obj->keepOriginal, 1);
    EXPECT_EQ(obj->contourDistances[0], 0);
    EXPECT_EQ(obj->contourDistances[1], 0);
}

// The limit is clamped as it is typed, before OK: 5 shows as 10, 95 as 80, and 45 passes
// unchanged.
TEST_F(ContourDialog, LimitAngleStaysWithinTenAndEighty) {
    struct Case {
        const char* typed;
        const char* shown;
        int32_t stored;
    } cases[] = {{"5", "   10", 10}, {"95", "   80", 80}, {"45", "   45", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        run([&c](WINDOW dlg) {
            // Holds on each pass because the end of the loop puts 30 back.
            EXPECT_EQ(xvt_test_ctl_text(dlg, CONTOUR_LIMIT_ANGLE), "   30");
            EXPECT_TRUE(xvt_test_type(dlg, CONTOUR_LIMIT_ANGLE, c.typed));
            EXPECT_EQ(xvt_test_ctl_text(dlg, CONTOUR_LIMIT_ANGLE), c.shown);
            xvt_test_press(dlg, 1);
        });
        EXPECT_EQ(obj->cornerAngle, c.stored);
        // Without distances OK switched the offset contours off, and the limit with them.
        obj->cornerAngle = 30;
        obj->extraContours = 1;
    }
}

// The object keeps millimetres whatever the document's unit: 50.8 shows as 2.000 inches, and a
// typed 1 is stored as 25.4, compared with a tolerance because of the conversion.
TEST_F(ContourDialog, DistancesShowAndReadInTheDocumentsUnit) {
    doc->unit = UNIT_INCH;
    obj->contourDistances[0] = 50.8;
    run([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, CONTOUR_DISTANCE_1), "  2.000");
        xvt_test_type(dlg, CONTOUR_DISTANCE_1, "1");
        xvt_test_press(dlg, 1);
    });
    EXPECT_NEAR(obj->contourDistances[0], 25.4, 1e-12);
}

TEST_F(ContourDialog, SwitchesEnableWhatDependsOnThem) {
    run([](WINDOW dlg) {
        EXPECT_TRUE(enabled(dlg, CONTOUR_LIMIT_ANGLE));
        xvt_test_press(dlg, CONTOUR_CUT_CORNERS);
        EXPECT_FALSE(checked(dlg, CONTOUR_CUT_CORNERS));
        EXPECT_FALSE(enabled(dlg, CONTOUR_LIMIT_ANGLE));
        xvt_test_press(dlg, CONTOUR_CUT_CORNERS);
        EXPECT_TRUE(enabled(dlg, CONTOUR_LIMIT_ANGLE));

        // Without offset contours: no distances, no loop check, no limit, the outline drawn.
        xvt_test_press(dlg, CONTOUR_KEEP_ORIGINAL);
        // The outline is switched off first, so that finding it checked after the offsets go off
        // shows that the dialog turned it on.
        EXPECT_FALSE(checked(dlg, CONTOUR_KEEP_ORIGINAL));
        xvt_test_press(dlg, CONTOUR_ADDITIONAL);
        EXPECT_FALSE(checked(dlg, CONTOUR_ADDITIONAL));
        EXPECT_TRUE(checked(dlg, CONTOUR_KEEP_ORIGINAL));
        for (int id = CONTOUR_DISTANCE_1; id <= CONTOUR_DISTANCE_5; ++id)
            EXPECT_FALSE(enabled(dlg, id)) << id;
        EXPECT_FALSE(enabled(dlg, CONTOUR_LOOP_CHECK));
        EXPECT_FALSE(enabled(dlg, CONTOUR_LIMIT_ANGLE));
        // With the offsets off the outline cannot be switched off, so this press changes nothing.
        xvt_test_press(dlg, CONTOUR_KEEP_ORIGINAL);
        EXPECT_TRUE(checked(dlg, CONTOUR_KEEP_ORIGINAL));

        xvt_test_press(dlg, CONTOUR_ADDITIONAL);
        EXPECT_TRUE(enabled(dlg, CONTOUR_DISTANCE_1));
        EXPECT_TRUE(xvt_test_press(dlg, CONTOUR_LOOP_CHECK));
        // Without a real distance OK would switch the offset contours off again and the check on
        // extraContours would fail.
        xvt_test_type(dlg, CONTOUR_DISTANCE_1, "2");
        xvt_test_press(dlg, 1);
    });
    EXPECT_TRUE(obj->displayFlags & OBJ_D_CHECK_DIRECTION);
    EXPECT_EQ(obj->extraContours, 1);
    EXPECT_EQ(obj->keepOriginal, 1);
}

// In point edit mode OK still stores the distances and answers 1, but it leaves the rebuild flag,
// the modified flag, the caches, the redraw and the undo stack alone.
TEST_F(ContourDialog, PointEditModeHidesTheOutlineSwitches) {
    doc->mode |= DOC_MODE_NODE_EDIT;
    obj->needsRebuild = 0;
    EXPECT_EQ(run([](WINDOW dlg) {
                  xvt_test_type(dlg, CONTOUR_DISTANCE_1, "1");
                  xvt_test_press(dlg, 1);
              }),
              1);
    for (int id : {CONTOUR_KEEP_ORIGINAL, CONTOUR_ADDITIONAL, CONTOUR_KEEP_LABEL})
        EXPECT_FALSE(xvt_test_last_modal().visible.at(id)) << id;
    EXPECT_TRUE(xvt_test_last_modal().visible.at(CONTOUR_CUT_CORNERS));
    EXPECT_EQ(obj->contourDistances[0], 1);
    // The point editor recomputes at once and keeps the modified flag of its own.
    EXPECT_EQ(obj->needsRebuild, 0);
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    EXPECT_EQ(gCacheInvalidations, 0);
    EXPECT_EQ(gRedraws, 0);
    EXPECT_EQ(doc->undo->top, 0);
}

TEST_F(ContourDialog, ObjectsRefusingContoursOnlyBeep) {
    obj->restrictions |= OBJ_NO_CONTOUR;
    // Readings taken just before the call, so only its own beep counts; an unchanged modal count
    // shows that no dialog opened.
    const int beeps = xvt_test_beep_count(), modals = xvt_test_modal_count();
    EXPECT_EQ(contour_dialogCmd(doc.get()), 0);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_EQ(xvt_test_modal_count(), modals);
}

}  // namespace
