/*
 * Runs the shadow and overlap commands from the dialog to the undo stack. A test draws squares,
 * queues scripts that will answer the modal dialogs, calls the command and compares the document's
 * objects by id and area with values worked out by hand. Successful commands are then undone and
 * redone, and refused ones must leave the document as it was. The scripts have to be queued before
 * the command is called, since the dialogs open and close inside that call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/ui/ui_screen.h"
#include "document/object_flatten.h"
#include "document/selection.h"
#include "shapes/overlap.h"
#include "shapes/shadow.h"
#include "shapes/ui/overlap_dialog.h"
#include "shapes/ui/shadow_dialog.h"

namespace {

using namespace kaltest;

using Script = std::function<void(WINDOW)>;

// Adds to the shared fixture the snapshots and undo checks that both commands need, and resets the
// state the two modules keep between calls, so that accepted values of one test don't become the
// starting values of the next.
class ShapeCommands : public ShapeCommandTest {
  protected:
    void SetUp() override {
        ShapeCommandTest::SetUp();
        shadow_resetModule();
        overlap_resetModule();
        cfile_resetFlattenModule();
    }

    // The message box shows the text; its OK closes it.
    static Script message(const char* text) {
        // The script keeps only the pointer, so the text must live until the box has opened;
        // string literals do.
        return [text](WINDOW box) {
            EXPECT_EQ(xvt_test_ctl_text(box, 5), text);
            ASSERT_TRUE(xvt_test_press(box, 1));
        };
    }
    static bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }

    // Each object by id with its area, in list order.
    struct Shown {
        // Holds plain values and no object pointer, so a snapshot stays usable after the command
        // or an undo has deleted the object.
        int32_t id;
        double area;
    };
    std::vector<Shown> state() const {
        std::vector<Shown> out;
        for (DocObject* o : objects())
            out.push_back({o->id, area(o)});
        return out;
    }
    void expectState(const std::vector<Shown>& want, double tolerance = 1e-6) const {
        const std::vector<Shown> now = state();
        // Stops here on a different count, because the loop indexes both lists by the wanted size.
        // The order counts too: the same objects in another order fail.
        ASSERT_EQ(now.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(now[i].id, want[i].id) << i;
            EXPECT_NEAR(now[i].area, want[i].area, tolerance) << i;
        }
    }
    // Undo brings back the state before, redo the state after, twice over.
    void expectUndoRedo(const std::vector<Shown>& before, const std::vector<Shown>& after,
                        double tolerance = 1e-6) {
        // The second round shows that a redo leaves a step that can be undone again. Ids are
        // compared as well, so undo must restore objects under their old ids. The document ends in
        // the state after the command.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            undo_undo(doc.get());
            expectState(before);
            undo_redo(doc.get());
            expectState(after, tolerance);
        }
    }
};

// --- Shadow --------------------------------------------------------------------------------

Script shadowDialog(int radio, const char* x, const char* y, const char* distance) {
    // Fills in the dialog and presses OK. It can be queued as a whole script or called directly
    // from another script that has checked something first.
    return [=](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_press(dlg, radio));
        ASSERT_TRUE(xvt_test_type(dlg, SHADOW_OFFSET_X, x));
        ASSERT_TRUE(xvt_test_type(dlg, SHADOW_OFFSET_Y, y));
        ASSERT_TRUE(xvt_test_type(dlg, SHADOW_DISTANCE, distance));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    };
}

TEST_F(ShapeCommands, BlockShadowOfASquareIsTheBandBesideAndBelow) {
    DocObject* sq = square(0, 0, 10, 10);
    sel_add(doc.get(), sq, 1);
    const std::vector<Shown> before = state();
    const size_t files = tempFiles();
    queue({[](WINDOW dlg) {
        settle<ShadowDialogCall>(dlg);
        EXPECT_TRUE(checked(dlg, SHADOW_BLOCK_RADIO));
        EXPECT_EQ(xvt_test_ctl_text(dlg, SHADOW_DISTANCE_LABEL), "Abstand:");
        EXPECT_TRUE(focused(dlg, SHADOW_OFFSET_X));
        shadowDialog(SHADOW_BLOCK_RADIO, "2", "-2", "0")(dlg);
    }});
    ASSERT_EQ(shadow_cmd(doc.get(), sq), 1);
    const std::vector<DocObject*> all = objects();
    ASSERT_EQ(all.size(), 2u);
    DocObject* shadow = all[1];
    EXPECT_EQ(doc->selection, shadow);
    EXPECT_EQ(shadow->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(shadow->colour, 0u);
    // Moving the 10 x 10 square by (2, -2) sweeps 100 + 2 x 10 + 2 x 10 = 140. The square's own
    // 100 is left out of the shadow, so 40 remains.
    EXPECT_NEAR(area(shadow), 40, 1e-6);
    // Right of and below the square: x 0..12, y -2..10.
    const double* box = shadow->kindData.pointData.extentBox;
    EXPECT_NEAR(box[0], 0, 1e-6);
    EXPECT_NEAR(box[1], -2, 1e-6);
    EXPECT_NEAR(box[2], 12, 1e-6);
    EXPECT_NEAR(box[3], 10, 1e-6);
    EXPECT_EQ(lastStep(), UNDO_SHADOW);
    EXPECT_EQ(tempFiles(), files + 1);  // the shadow's own file only
    // The accepted values are kept for the next call.
    EXPECT_DOUBLE_EQ(shadow_module().params.offsetY, -2);
    // state() is evaluated before expectUndoRedo starts undoing, so it captures the square
    // together with its shadow.
    expectUndoRedo(before, state());
}

TEST_F(ShapeCommands, OutlineShadowAddsTheInsetOutline) {
    DocObject* sq = square(0, 0, 10, 10);
    sel_add(doc.get(), sq, 1);
    const std::vector<Shown> before = state();
    queue({[](WINDOW dlg) {
        // Pressed on its own first, so that the changed label and the cleared block radio can be
        // checked while the dialog is still open.
        ASSERT_TRUE(xvt_test_press(dlg, SHADOW_OUTLINE_RADIO));
        EXPECT_EQ(xvt_test_ctl_text(dlg, SHADOW_DISTANCE_LABEL), "Kontur:");
        EXPECT_FALSE(checked(dlg, SHADOW_BLOCK_RADIO));
        shadowDialog(SHADOW_OUTLINE_RADIO, "2", "-2", "1")(dlg);
    }});
    ASSERT_EQ(shadow_cmd(doc.get(), sq), 1);
    ASSERT_EQ(objects().size(), 2u);
    // The swept area (144 less two corners of 2 = 140) and the square inset by 1 (64).
    EXPECT_NEAR(area(objects()[1]), 140 + 64, 1e-6);
    expectUndoRedo(before, state());
}

TEST_F(ShapeCommands, RefusedShadowParametersKeepTheDialogOpen) {
    struct Case {
        int radio;
        const char *x, *y, *distance;
        // The literals are split after \xDF because a hex escape takes in the hex digits that
        // follow it, and the e would become part of the number.
        const char* refusal;
    } cases[] = {
        // The boxes show Windows-1252.
        {SHADOW_BLOCK_RADIO, "0", "0", "1",
         "Falsche Schattengr\xF6\xDF"
         "e !"},
        {SHADOW_OUTLINE_RADIO, "0", "0", "1",
         "Falsche Schattengr\xF6\xDF"
         "e !"},
        {SHADOW_OUTLINE_RADIO, "2", "-2", "0",
         "Falsche Konturgr\xF6\xDF"
         "e !"},
    };
    DocObject* sq = square(0, 0, 10, 10);
    sel_add(doc.get(), sq, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const size_t files = tempFiles();
        // The two scripts nest: the OK at the end of shadowDialog raises the message box, the
        // second script answers it, and only then does the first go on to press cancel.
        queue({[&](WINDOW dlg) {
                   shadowDialog(c.radio, c.x, c.y, c.distance)(dlg);
                   ASSERT_TRUE(xvt_test_press(dlg, 2));  // still open: cancel it
               },
               message(c.refusal)});
        EXPECT_EQ(shadow_cmd(doc.get(), sq), 0);
        EXPECT_EQ(objects().size(), 1u);
        EXPECT_EQ(tempFiles(), files);
        // Cancel keeps the values from before.
        EXPECT_EQ(shadow_module().params.offsetX, 0);
        // The outline cases had already pressed the other radio, so a mode stored before the check
        // would show here.
        EXPECT_EQ(shadow_module().params.mode, SHADOW_BLOCK);
    }
}

// --- Overlap -------------------------------------------------------------------------------

Script overlapDialog(int radio, const char* distance, int fill) {
    // The radio comes first because the distance and the fills are enabled only in the overlap
    // mode. A null distance or a fill of 0 leaves that control untouched.
    return [=](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_press(dlg, radio));
        if (distance) {
            ASSERT_TRUE(xvt_test_type(dlg, OVERLAP_DISTANCE, distance));
        }
        if (fill) {
            ASSERT_TRUE(xvt_test_press(dlg, fill));
        }
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    };
}

// The lower square A = [0,10]² and the upper B = [5,15]² (or apart from A); the command is given
// them upper first: the list order decides which is lower.
TEST_F(ShapeCommands, OverlapModesReplaceTheLowerObject) {
    struct Case {
        const char* name;
        double upper;  // B's lower-left corner
        int radio;
        const char* distance;
        int fill;
        // The area of what takes A's place. For B at 5 the two share 5 x 5 = 25: the silhouette is
        // 100 + 100 - 25 = 175, the overlap 100 - 25 = 75 and the inside 25. With a gap of 1, A
        // loses 6 x 6 = 36 and keeps 64; underfilled by 1, it loses 4 x 4 = 16 and keeps 84.
        double areaA;  // negative: A is deleted
        // False where B is used up: the silhouette and the inside leave at most one object, and
        // the inside of two squares apart leaves none.
        bool keepsB;
        int32_t step;
        double tolerance;
    } cases[] = {
        {"Silhouette", 5, OVERLAP_SILHOUETTE, nullptr, 0, 175, false, UNDO_SILHOUETTE, 1e-6},
        {"Überlappung", 5, OVERLAP_OVERLAP, "0", 0, 75, true, UNDO_OVERLAP, 1e-6},
        // B grown by 1 (sharp corners): A less [4,10]².
        {"with a gap", 5, OVERLAP_OVERLAP, "1", 0, 64, true, UNDO_OVERLAP, 1e-6},
        // B shrunk by 1: A less [6,10]².
        {"Unterfüllen", 5, OVERLAP_OVERLAP, "1", OVERLAP_UNDERFILL, 84, true, UNDO_OVERLAP, 1e-6},
        // Überfüllen by 0 is the plain overlap.
        {"Überfüllen 0", 5, OVERLAP_OVERLAP, "0", OVERLAP_OVERFILL, 75, true, UNDO_OVERLAP, 1e-6},
        {"Innen", 5, OVERLAP_INSIDE, nullptr, 0, 25, false, UNDO_INSIDE, 1e-6},
        {"Innen apart", 20, OVERLAP_INSIDE, nullptr, 0, -1, false, UNDO_INSIDE, 0},
        {"Silhouette apart", 20, OVERLAP_SILHOUETTE, nullptr, 0, 200, false, UNDO_SILHOUETTE, 1e-6},
        {"covered", -1, OVERLAP_OVERLAP, "0", 0, -1, true, UNDO_OVERLAP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocObject* a = square(0, 0, 10, 10);
        // The negative case makes B the square from -1 to 11, which covers A on all sides;
        // otherwise B is 10 wide, like A.
        const double hi = c.upper < 0 ? 11 : c.upper + 10;
        DocObject* b = square(c.upper, c.upper, hi, hi);
        const int32_t idA = a->id, idB = b->id;
        const std::vector<Shown> before = state();
        const std::set<std::string> files = fileNames();
        queue({overlapDialog(c.radio, c.distance, c.fill)});
        ASSERT_EQ(overlap_cmd(doc.get(), b, a), 1);
        std::vector<Shown> want;
        if (c.areaA >= 0) {
            // A keeps its place in the list as a new contour object.
            ASSERT_NE(doc->firstObject, nullptr);
            EXPECT_NE(doc->firstObject->id, idA);
            EXPECT_EQ(doc->firstObject->kind, OBJ_KIND_POINTDATA);
            EXPECT_EQ(doc->selection, doc->firstObject);
            want.push_back({doc->firstObject->id, c.areaA});
        }
        // B was drawn second, so it is entry 1 of the snapshot. It must keep both its id and its
        // area.
        if (c.keepsB) want.push_back({idB, before[1].area});
        expectState(want, c.tolerance);
        EXPECT_EQ(lastStep(), c.step);
        EXPECT_TRUE(onlyObjectFilesAdded(files));
        expectUndoRedo(before, state(), c.tolerance);
        // expectUndoRedo ends on a redo, so A is gone at this point; the undo that follows must
        // bring it back under the same id.
        EXPECT_EQ(obj_findById(doc.get(), idA), nullptr);
        undo_undo(doc.get());
        ASSERT_NE(obj_findById(doc.get(), idA), nullptr);
        // Each case needs a list that holds just its own two squares, as it reads A from the front
        // and B from entry 1. The undo steps go last, after the objects they belong to.
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        undo_reset(doc.get());
    }
}

// Überfüllen by 1: A loses B; B takes the strip of A within 1 of it, its ends cut (10 more).
TEST_F(ShapeCommands, TrappingSpreadsTheUpperObjectIntoTheLowerOne) {
    DocObject* a = square(0, 0, 10, 10);
    DocObject* b = square(5, 5, 15, 15);
    const int32_t idA = a->id, idB = b->id;
    const std::vector<Shown> before = state();
    const std::set<std::string> files = fileNames();
    queue({overlapDialog(OVERLAP_OVERLAP, "1", OVERLAP_OVERFILL)});
    ASSERT_EQ(overlap_cmd(doc.get(), a, b), 1);
    const std::vector<DocObject*> all = objects();
    ASSERT_EQ(all.size(), 2u);
    // Unlike the plain overlap, which leaves B alone, trapping replaces both objects, and both new
    // ones end up selected.
    EXPECT_NE(all[0]->id, idA);
    EXPECT_NE(all[1]->id, idB);
    // A loses only B's original 25. The strip B gains is not taken from A, so the two results
    // overlap there.
    EXPECT_NEAR(area(all[0]), 75, 1e-6);
    EXPECT_GT(area(all[1]), 100);
    // The full strip would be the 6 x 6 corner of A within reach less the 5 x 5 already in B, 36 -
    // 25 = 11, hence the ceiling of 111. The cut ends take 1 of that, which gives 110.
    EXPECT_LE(area(all[1]), 111);
    EXPECT_NEAR(area(all[1]), 110, 1e-6);
    EXPECT_EQ(sel_count(doc.get(), 0), 2);
    EXPECT_EQ(lastStep(), UNDO_OVERLAP);
    EXPECT_TRUE(onlyObjectFilesAdded(files));
    expectUndoRedo(before, state());
}

// When B covers A, nothing of A remains: A goes, and undo brings it back with B.
TEST_F(ShapeCommands, TrappingOfACoveredObjectDeletesItAndUndoBringsItBack) {
    // Drawn first, so it is the lower object and is reached below as doc->firstObject.
    square(2, 2, 8, 8);
    DocObject* b = square(0, 0, 10, 10);
    const std::vector<Shown> before = state();
    queue({overlapDialog(OVERLAP_OVERLAP, "1", OVERLAP_OVERFILL)});
    ASSERT_EQ(overlap_cmd(doc.get(), b, doc->firstObject), 1);
    ASSERT_EQ(objects().size(), 1u);
    // A lies wholly inside B, so there is no strip outside B to take and the area stays 10 x 10.
    EXPECT_NEAR(area(doc->firstObject), 100, 1e-6);
    expectUndoRedo(before, state());
}

TEST_F(ShapeCommands, OverlapDialogSwitchesAndRefusals) {
    DocObject* a = square(0, 0, 10, 10);
    DocObject* b = square(5, 5, 15, 15);
    queue({[](WINDOW dlg) {
        settle<OverlapDialogCall>(dlg);
        // Silhouette at first: no distance, no fills.
        EXPECT_TRUE(checked(dlg, OVERLAP_SILHOUETTE));
        EXPECT_FALSE(enabled(dlg, OVERLAP_DISTANCE));
        EXPECT_FALSE(enabled(dlg, OVERLAP_OVERFILL));
        ASSERT_TRUE(xvt_test_press(dlg, OVERLAP_OVERLAP));
        EXPECT_TRUE(checked(dlg, OVERLAP_OVERLAP));
        EXPECT_FALSE(checked(dlg, OVERLAP_SILHOUETTE));
        EXPECT_TRUE(enabled(dlg, OVERLAP_DISTANCE));
        EXPECT_TRUE(focused(dlg, OVERLAP_DISTANCE));
        // The fills exclude each other; another mode clears them.
        ASSERT_TRUE(xvt_test_press(dlg, OVERLAP_UNDERFILL));
        // Pressed while the other fill is still on, which is what shows that the one clears the
        // other.
        ASSERT_TRUE(xvt_test_press(dlg, OVERLAP_OVERFILL));
        EXPECT_TRUE(checked(dlg, OVERLAP_OVERFILL));
        EXPECT_FALSE(checked(dlg, OVERLAP_UNDERFILL));
        ASSERT_TRUE(xvt_test_press(dlg, OVERLAP_INSIDE));
        EXPECT_FALSE(checked(dlg, OVERLAP_OVERFILL));
        EXPECT_FALSE(enabled(dlg, OVERLAP_UNDERFILL));
        // A negative distance is refused with a beep, its edit selected.
        ASSERT_TRUE(xvt_test_press(dlg, OVERLAP_OVERLAP));
        ASSERT_TRUE(xvt_test_type(dlg, OVERLAP_DISTANCE, "-1"));
        const int beeps = xvt_test_beep_count();
        ASSERT_TRUE(xvt_test_press(dlg, 1));
        // Here the refusal is a beep and no message box, so this one script is enough for the
        // whole dialog.
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        EXPECT_TRUE(focused(dlg, OVERLAP_DISTANCE));
        ASSERT_TRUE(xvt_test_press(dlg, 2));  // still open: cancel does nothing
    }});
    const std::vector<Shown> before = state();
    EXPECT_EQ(overlap_cmd(doc.get(), a, b), 0);
    expectState(before);
    // No undo step may be left by a dialog that was cancelled.
    EXPECT_EQ(lastStep(), -1);
}

TEST_F(ShapeCommands, ObjectsThatRefuseOnlyBeep) {
    DocObject* a = square(0, 0, 10, 10);
    DocObject* b = square(5, 5, 15, 15);
    struct Case {
        uint32_t flags, restrictions;
    } cases[] = {{OBJ_F_HOLDS_SHAPE_TEXT, 0},
                 {OBJ_F_HOLDS_PATH_TEXT, 0},
                 {0, OBJ_NO_SHADOW | OBJ_NO_OVERLAP}};
    for (const Case& c : cases) {
        a->flags |= c.flags;
        a->restrictions |= c.restrictions;
        // Both counts are taken anew for each case: the two commands must add one beep each and
        // open no dialog, so no script is queued.
        const int beeps = xvt_test_beep_count(), modals = xvt_test_modal_count();
        EXPECT_EQ(shadow_cmd(doc.get(), a), 0);
        EXPECT_EQ(overlap_cmd(doc.get(), b, a), 0);
        EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
        EXPECT_EQ(xvt_test_modal_count(), modals);
        // Takes the marks off again so that each case tests its own reason to refuse. This relies
        // on a fresh square having none of them set.
        a->flags &= ~c.flags;
        a->restrictions &= ~c.restrictions;
    }
    // Nothing to combine with.
    const int beeps = xvt_test_beep_count();
    // Overlap needs two different objects: a missing second one and the same object given twice
    // are both refused with a beep.
    EXPECT_EQ(overlap_cmd(doc.get(), a, nullptr), 0);
    EXPECT_EQ(overlap_cmd(doc.get(), a, a), 0);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
}

}  // namespace
