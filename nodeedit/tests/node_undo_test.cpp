// The node undo records in the document's undo file: the selection state's bytes, and the step of
// one loop undone and redone.
#include "nodeedit/node_undo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "document/undo.h"
#include "edited_object.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "platform/bytes.h"
#include "scratch_temp.h"

namespace {

constexpr int32_t S = NODE_POINT_SELECTED;
constexpr int32_t kCodeCapture = 13, kCodeCorner = 12, kCodePaste = 24, kCodePointType = 11;

// Points 100 apart in x, with the run from selectedFrom to to selected, both ends included. With
// the defaults no index is <= -1, so nothing is selected.
std::vector<NodePoint> line(int32_t n, int32_t y, int32_t selectedFrom = -1, int32_t to = -1) {
    std::vector<NodePoint> p;
    for (int32_t i = 0; i < n; ++i)
        p.push_back({(i == 0 ? 1 : 2) | (i >= selectedFrom && i <= to ? S : 0), i * 100, y});
    return p;
}

// Each test gets a fresh undo file and no groups. doc is initialised from edit, so it has to stay
// declared after it.
struct NodeUndo : ::testing::Test {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    Document* doc = edit.doc.get();
    void SetUp() override {
        ASSERT_EQ(undo_create(doc), UNDO_OK);
        // The groups belong to the module and not to the document, so they are dropped before and
        // after a test.
        node_freeGroups();
    }
    void TearDown() override {
        node_freeGroups();
        undo_destroy(doc);
    }
    // A seek by 0 moves nothing and returns the offset at which the undo file stands.
    int64_t position() { return lseek(undo_fd(doc), 0, SEEK_CUR); }
    // The loop's records replaced (the loop stays where it is).
    void replace(int32_t loop, const std::vector<NodePoint>& points) {
        // The resize takes &p again because the points may move to another buffer. An ASSERT in
        // here ends just this helper; the calling test runs on.
        NodePoint* p = nullptr;
        int32_t slot = dc_lockLoop(edit.store(), loop, &p);
        ASSERT_GE(slot, 0);
        slot = dc_resizeLoop(edit.store(), slot, int32_t(points.size()), &p);
        ASSERT_GE(slot, 0);
        for (size_t i = 0; i < points.size(); ++i)
            p[i] = points[i];
        edit.store()->nodeLoops[loop].pointSlots = int32_t(points.size());
        dc_unlockLoop(edit.store(), slot, DC_SLOT_CHANGED);
    }
};

TEST_F(NodeUndo, ASelectionStateIsItsGroupsAndTheLoopTableFieldByField) {
    // Loop 0 has points 1 and 2 selected, loop 2 points 4 to 7 and loop 1 none, which makes two
    // groups over three table entries.
    edit.addLoop(line(8, 0, 1, 2), NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    edit.addLoop(line(8, 1000), NODE_LOOP_MARKERS);
    edit.addLoop(line(8, 2000, 4, 7), NODE_LOOP_SELECTED);
    node_buildGroups(doc);
    ASSERT_EQ(node_groupModule().groupCount, 2);
    // Different values for the two keys, so that swapping them in the record would show.
    doc->controlDown = 1, doc->shiftDown = 0;
    const int64_t start = position();
    node_undoWriteSelection(doc);
    // Two 16-bit keys and a 32-bit group count make 8 bytes, two groups of 28 make 56, the loop
    // count 4, and three loop entries of 44 make 132: 200 together.
    ASSERT_EQ(position() - start, 200);
    std::vector<uint8_t> raw(200);
    ASSERT_EQ(pread(undo_fd(doc), raw.data(), raw.size(), start), 200);
    bytes::Reader in(raw.data(), raw.size());
    EXPECT_EQ(in.i16le(), 1);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i32le(), 2);
    // The run from point 4 to point 7 in loop 2, followed by the group's other fields.
    const int32_t second[7] = {4, 7, 2, 0x02, -1, 0, 0};  // it ends the loop
    // The first group: seven 32-bit fields.
    in.skip(28);
    for (int32_t v : second)
        EXPECT_EQ(in.i32le(), v);
    EXPECT_EQ(in.i32le(), 3);
    // Loop 0's entry; the three reads after it are the start of loop 1's.
    in.skip(44);
    EXPECT_EQ(in.i32le(), 8);  // loop 1: its records, real points, selected points
    EXPECT_EQ(in.i32le(), 8);
    EXPECT_EQ(in.i32le(), 0);

    // Read back over a changed selection: the groups select again, the flags are the stored ones.
    node_freeGroups();
    // Both the points' selection and the loop's flags are wiped, so what is checked below can come
    // from the record alone.
    replace(0, line(8, 0));
    edit.store()->nodeLoops[0].flags = 0;
    // The read starts where the file stands, and the write has left it behind the record.
    lseek(undo_fd(doc), start, SEEK_SET);
    EXPECT_EQ(node_undoReadSelection(doc, 1, 0, 1), 1);
    EXPECT_EQ(edit.store()->nodeLoops[0].selectedPoints, 2);
    EXPECT_EQ(edit.store()->nodeLoops[0].flags, NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    // The read leaves no groups behind in the module.
    EXPECT_EQ(node_groupModule().groups, nullptr);
}

TEST_F(NodeUndo, ANewLoopGoesOnUndoAndComesBackAtItsIndexOnRedo) {
    edit.addLoop(line(5, 0), NODE_LOOP_MARKERS);
    // The step begins before the loop exists and names index 1, the one that addLoop will give it.
    node_undoBeginLoopChange(doc, 1, 1, kCodeCapture);
    edit.addLoop(line(6, 500, 2, 3), NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    node_undoEndLoopChange(doc, 1);
    const std::vector<NodePoint> made = edit.loops()[1];
    // Taken behind the finished record, to be compared with the place where the file stands after
    // undo and redo.
    const int64_t end = position();

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(edit.store()->nodeLoopCount, 1);
    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    ASSERT_EQ(edit.store()->nodeLoopCount, 2);
    EXPECT_EQ(edit.loops()[1], made);
    const NodeLoop& e = edit.store()->nodeLoops[1];
    EXPECT_EQ(e.flags, NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    EXPECT_EQ(e.realPoints, 6);
    EXPECT_EQ(e.selectedPoints, 2);
    EXPECT_EQ(e.extentOffset, -1);

    // The next step follows the redone record in the file.
    EXPECT_EQ(position(), end);
    node_undoBeginLoopChange(doc, 0, 0, kCodeCorner);
    // The start of the new step's first section: it must not overwrite the record that was just
    // redone.
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].fPtr[0], end);
}

TEST_F(NodeUndo, AnExistingLoopGetsItsImageBackWithTheStoresCounts) {
    // The image taken before is much larger than the loop that undo finds, 2000 records against
    // 10, so undo has to make the loop's buffer grow again.
    edit.addLoop(line(2000, 0), NODE_LOOP_MARKERS);
    const std::vector<NodePoint> before = edit.loops()[0];
    node_undoBeginLoopChange(doc, 0, 0, kCodeCorner);
    replace(0, line(10, 700, 0, 9));  // now in a 400-record buffer
    node_undoEndLoopChange(doc, 0);
    const std::vector<NodePoint> after = edit.loops()[0];

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(edit.loops()[0], before);
    const NodeLoop& e = edit.store()->nodeLoops[0];
    EXPECT_EQ(e.realPoints, 2000);
    // The counts follow the restored records: none was selected before the change, and all 10 are
    // after it.
    EXPECT_EQ(e.selectedPoints, 0);
    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    EXPECT_EQ(edit.loops()[0], after);
    EXPECT_EQ(edit.store()->nodeLoops[0].selectedPoints, 10);
}

TEST_F(NodeUndo, RedoOfAStepEndedWithoutALoopClearsTheHistory) {
    edit.addLoop(line(5, 0), NODE_LOOP_MARKERS);
    node_undoBeginLoopChange(doc, 1, 1, kCodeCapture);
    // -1 stands for no loop made, so the step has nothing that redo could bring back.
    node_undoEndLoopChange(doc, -1);
    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_NE(undo_redo(doc), UNDO_OK);
    // The failed redo empties the undo side as well as the redo side, while the document's own
    // loop stays.
    EXPECT_EQ(doc->undo->top, 0);
    EXPECT_EQ(doc->undo->redoLimit, 0);
    EXPECT_EQ(edit.store()->nodeLoopCount, 1);
}

// The after list is counted anew: undo gives the before list back, redo the after list.
TEST_F(NodeUndo, AFlaggedLoopsStepRestoresEachListInItsDirection) {
    // Loops 0 and 2 carry the selected flag when the step begins, loops 0 and 1 when it ends. So
    // loop 0 is in both lists, loop 2 in the first alone and loop 1 in the second alone.
    edit.addLoop(line(4, 0, 0, 3), NODE_LOOP_SELECTED);
    edit.addLoop(line(4, 100), 0);
    edit.addLoop(line(4, 200, 1, 1), NODE_LOOP_SELECTED);
    const auto before = edit.loops();
    node_undoBeginLoopsChange(doc, 0, kCodePointType);
    replace(0, line(6, 50, 0, 5));
    replace(1, line(3, 150, 0, 0));
    // The flags have to change before the step ends, since the second list is made from them
    // there.
    edit.store()->nodeLoops[1].flags = NODE_LOOP_SELECTED;
    edit.store()->nodeLoops[2].flags = 0;
    replace(2, line(4, 250));
    node_undoEndLoopsChange(doc, 0);
    const auto after = edit.loops();
    const int64_t end = position();

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(edit.loops()[0], before[0]);
    EXPECT_EQ(edit.loops()[2], before[2]);
    // Not in the before list: its points stay, its selection is the one before.
    EXPECT_EQ(edit.loops()[1], line(3, 150));
    // Loop 2 is not compared here, as it is not in the after list.
    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    EXPECT_EQ(edit.loops()[0], after[0]);
    EXPECT_EQ(edit.loops()[1], after[1]);
    EXPECT_EQ(edit.store()->nodeLoops[0].realPoints, 6);
    EXPECT_EQ(position(), end);
}

// The delete step as the delete command records it.
void recordDelete(Document* doc, int16_t control) {
    // The step has three sections: 0 holds the selection before, 1 the selected points, 2 the
    // selection after, and mark 3 closes the last. The points must be written before they are
    // deleted. Groups are built anew for section 2 because the delete changes loop and point
    // indices.
    doc->controlDown = control;
    node_buildGroups(doc);
    undo_push(doc, 2, node_undoRestoreDelete);
    node_undoWriteSelection(doc);
    undo_tell(doc, 1);
    node_undoWriteSelectedPoints(doc);
    node_deleteSelectedPoints(doc, control);
    node_freeGroups();
    undo_tell(doc, 2);
    node_buildGroups(doc);
    node_undoWriteSelection(doc);
    node_freeGroups();
    undo_tell(doc, 3);
}

TEST_F(NodeUndo, UndoOfADeleteBringsBackLoopsAndPointsAndRedoDeletesThemAgain) {
    for (int16_t control : {0, 1}) {
        SCOPED_TRACE(control);
        edit.addLoop(line(5, 0), NODE_LOOP_MARKERS);
        // Loop 1 is selected from end to end and goes as a whole in both passes, so the old loop 2
        // is found at index 1 afterwards.
        edit.addLoop(line(6, 100, 0, 5), NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
        edit.addLoop(line(8, 200, 2, 5), NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
        const auto before = edit.loops();
        // A copy and not a reference, as the delete changes the loop table.
        const NodeLoop entryBefore = edit.store()->nodeLoops[2];
        recordDelete(doc, control);
        const auto after = edit.loops();
        ASSERT_EQ(after.size(), 2u);
        // Points 2 to 5 go; with Control points 2 and 5 stay.
        EXPECT_EQ(after[1].size(), control ? 6u : 4u);

        EXPECT_EQ(undo_undo(doc), UNDO_OK);
        EXPECT_EQ(edit.loops(), before);
        const NodeLoop& e = edit.store()->nodeLoops[2];
        EXPECT_EQ(e.realPoints, 8);
        EXPECT_EQ(e.selectedPoints, entryBefore.selectedPoints);
        // Points 2 to 5 lie side by side and count as one run.
        EXPECT_EQ(e.selectedRuns, 1);
        EXPECT_EQ(edit.store()->nodeLoops[1].selectedPoints, 6);

        EXPECT_EQ(undo_redo(doc), UNDO_OK);
        EXPECT_EQ(edit.loops(), after);
        // The second pass expects its loops at indices 0 to 2 and a history without the first
        // pass's step.
        while (edit.store()->nodeLoopCount > 0)
            dc_deleteLoop(edit.store(), 0);
        undo_reset(doc);
    }
}

// Undo of added loops removes exactly those, also while points of the others stay selected; redo
// brings them back selected.
TEST_F(NodeUndo, AddedLoopsGoOnUndoAndComeBackSelectedOnRedo) {
    // The points are added through the object's edit state, which the fixture does not provide.
    NodeEditState state{0, -1, nullptr, {}};
    edit.obj->nodeEdit = &state;
    edit.addLoop(line(5, 0, 1, 2), NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    const std::vector<NodePoint> original = edit.loops()[0];
    // Code 1 at i == 0 starts a new loop, so the second loop's first point ends the first loop;
    // the last one needs node_finishLoop. One loop and two added make three.
    node_undoBeginAddLoops(doc, kCodePaste);
    for (int32_t loop = 0; loop < 2; ++loop)
        for (int32_t i = 0; i < 4; ++i)
            node_addPoint(doc, edit.obj.get(), i == 0 ? 1 : 2, i, 10.0 + loop,
                          NODE_ADD_UNDO | NODE_ADD_SELECTED);
    node_finishLoop(doc, NODE_ADD_UNDO);
    node_undoEndAddLoops(doc);
    ASSERT_EQ(edit.store()->nodeLoopCount, 3);
    const auto added = edit.loops();

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    ASSERT_EQ(edit.store()->nodeLoopCount, 1);
    EXPECT_EQ(edit.loops()[0], original);
    // Points 1 and 2 of the old loop were selected before the step and must neither be deleted
    // with the added loops nor lose their selection.
    EXPECT_EQ(edit.store()->nodeLoops[0].selectedPoints, 2);

    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    ASSERT_EQ(edit.store()->nodeLoopCount, 3);
    EXPECT_EQ(edit.loops(), added);
    for (int32_t L = 1; L < 3; ++L) {
        EXPECT_EQ(edit.store()->nodeLoops[L].selectedPoints, 4);
        EXPECT_TRUE(edit.store()->nodeLoops[L].flags & NODE_LOOP_SELECTED);
    }
    edit.obj->nodeEdit = nullptr;
}

}  // namespace
