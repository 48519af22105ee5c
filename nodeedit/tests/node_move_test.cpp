// Moving, turning and copying the selected points: the record of a step field by field, what undo
// and redo make of it, the nudge off a neighbour and the copies as new loops.
#include "nodeedit/node_move.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "document/undo.h"
#include "edited_object.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_undo.h"
#include "platform/bytes.h"
#include "scratch_temp.h"

namespace {

constexpr int32_t S = NODE_POINT_SELECTED;

struct NodeMove : ::testing::Test {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    Document* doc = edit.doc.get();
    void SetUp() override {
        ASSERT_EQ(undo_create(doc), UNDO_OK);
        node_freeGroups();
    }
    void TearDown() override {
        node_freeGroups();
        undo_destroy(doc);
    }
    int64_t position() { return lseek(undo_fd(doc), 0, SEEK_CUR); }
    NodePoint at(int32_t loop, int32_t i) { return edit.loops()[size_t(loop)][size_t(i)]; }
    // The step as a drag records it: the table of the selection, the change, the table freed.
    void step(int32_t code, int16_t rotate, double angle, CentrePoint c, int32_t dx, int32_t dy,
              int16_t copy) {
        node_buildGroups(doc);
        node_transformStep(doc, code, rotate, angle, c, dx, dy, copy);
        node_freeGroups();
    }
};

TEST_F(NodeMove, ATranslationIsRecordedFieldByFieldAndUndoneByTheOppositeMove) {
    edit.addLoop({{1, 0, 0}, {2 | S, 10000, 0}, {2, 10000, 10000}, {2, 0, 0}},
                 NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    const int64_t start = position();
    step(UNDO_MOVE, 0, 0, {}, 1500, -2000, 0);
    ASSERT_EQ(position() - start, 12 + 84);
    std::vector<uint8_t> raw(96);
    ASSERT_EQ(pread(undo_fd(doc), raw.data(), raw.size(), start), 96);
    bytes::Reader in(raw.data(), raw.size());
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i32le(), 1500);
    EXPECT_EQ(in.i32le(), -2000);
    EXPECT_EQ(in.i16le(), 0);  // no copy
    EXPECT_EQ(in.i16le(), 0);  // Control
    EXPECT_EQ(in.i16le(), 0);  // Shift
    EXPECT_EQ(in.i32le(), 1);
    EXPECT_EQ(in.i32le(), 1);  // the group: the point's record, twice
    EXPECT_EQ(in.i32le(), 1);
    in.skip(20);
    EXPECT_EQ(in.i32le(), 1);
    EXPECT_EQ(in.i32le(), 4);  // the loop's records
    EXPECT_EQ(at(0, 1).x, 11500);
    EXPECT_EQ(at(0, 1).y, -2000);
    EXPECT_EQ(edit.store()->nodeLoops[0].minY, -2000);

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 10000, 0}));
    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 11500, -2000}));
    EXPECT_EQ(at(0, 2), (NodePoint{2, 10000, 10000}));
}

// Undo turns by the opposite angle about the stored centre and keeps what that computes.
TEST_F(NodeMove, ARotationKeepsItsAngleAndCentreAndUndoKeepsTheRecomputedPoint) {
    edit.addLoop({{1, 20000, 20000}, {2 | S, 0, -10000}, {2, 20000, 0}},
                 NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    const int64_t start = position();
    step(UNDO_ROTATE, 1, M_PI / 4, CentrePoint{0, 0}, 0, 0, 0);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 7071, -7071}));
    uint8_t raw[28];
    ASSERT_EQ(pread(undo_fd(doc), raw, sizeof raw, start), 28);
    bytes::Reader in(raw, sizeof raw);
    EXPECT_EQ(in.i16le(), 1);
    EXPECT_DOUBLE_EQ(in.f64le(), 0.7853981633974483);
    EXPECT_EQ(in.f64le(), 0.0);
    EXPECT_EQ(in.f64le(), 0.0);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(at(0, 1).x, 0);
    EXPECT_EQ(at(0, 1).y, -9999);
}

// A record that lands on one of its neighbours moves 0.002 mm right; a whole loop moves as it is.
TEST_F(NodeMove, AMovedPointOnANeighbourIsNudgedButAWholeLoopNever) {
    const struct {
        const char* what;
        std::vector<NodePoint> loop;
        int32_t dx;
        std::vector<int32_t> xs;  // afterwards
    } cases[] = {
        {"onto the point before",
         {{1, 0, 0}, {2, 1000, 0}, {2 | S, 3000, 0}, {2, 9000, 0}},
         -2000,
         {0, 1000, 1002, 9000}},
        {"onto the next, then onto the one after",
         {{1, 0, 0}, {2 | S, 1000, 0}, {2, 2000, 0}, {2, 2002, 0}},
         1000,
         {0, 2004, 2000, 2002}},
        {"onto the record four before",
         {{1, 0, 0}, {2, 3000, 0}, {2, 3000, 0}, {2, 3000, 0}, {2 | S, 5000, 0}, {2, 9000, 0}},
         -5000,
         {0, 3000, 3000, 3000, 2, 9000}},
        {"onto the record four after",
         {{1 | S, 0, 0}, {2, 3000, 0}, {2, 3000, 0}, {2, 3000, 0}, {2, 5000, 0}, {2, 9000, 0}},
         5000,
         {5000, 3000, 3000, 3000, 5000, 9000}},
        {"the whole loop", {{1 | S, 0, 0}, {2 | S, 1000, 0}, {2 | S, 1000, 0}}, 0, {0, 1000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit.addLoop(c.loop, NODE_LOOP_SELECTED);
        node_buildGroups(doc);
        node_transformPoints(doc, c.dx, 0, 0, 0, nullptr);
        node_freeGroups();
        const auto after = edit.loops()[0];
        ASSERT_EQ(after.size(), c.xs.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].x, c.xs[i]) << i;
        dc_deleteLoop(edit.store(), 0);
    }
}

// A run of two points is copied as a new selected loop, a single point is not; undo takes exactly
// the copy away with the selection of before, redo makes it again and ends behind the record.
TEST_F(NodeMove, ACopyAddsOneLoopPerRunAndUndoRemovesIt) {
    const std::vector<NodePoint> source = {{1, 0, 0},    {2 | S, 1000, 0}, {2 | S, 2000, 0},
                                           {2, 3000, 0}, {2 | S, 4000, 0}, {2, 0, 0}};
    edit.addLoop(source, NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    edit.addLoop({{1, 0, 9000}, {2, 5000, 9000}}, NODE_LOOP_MARKERS);
    step(UNDO_COPY, 0, 0, {}, 500, 700, 1);
    const int64_t end = position();
    ASSERT_EQ(edit.store()->nodeLoopCount, 3);
    const NodeLoop& copy = edit.store()->nodeLoops[2];
    EXPECT_EQ(copy.flags, NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    EXPECT_EQ(edit.loops()[2], (std::vector<NodePoint>{{1 | S, 1500, 700}, {2 | S, 2500, 700}}));
    EXPECT_EQ(copy.selectedPoints, 2);
    // The originals stay where they were, no longer selected.
    EXPECT_EQ(edit.store()->nodeLoops[0].selectedPoints, 0);
    EXPECT_EQ(edit.store()->nodeLoops[0].flags, 0u);
    EXPECT_EQ(edit.loops()[0][1], (NodePoint{2, 1000, 0}));

    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    ASSERT_EQ(edit.store()->nodeLoopCount, 2);
    EXPECT_EQ(edit.loops()[0], source);
    EXPECT_EQ(edit.store()->nodeLoops[0].flags, NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    EXPECT_EQ(edit.store()->nodeLoops[0].selectedPoints, 3);

    EXPECT_EQ(undo_redo(doc), UNDO_OK);
    ASSERT_EQ(edit.store()->nodeLoopCount, 3);
    EXPECT_EQ(edit.loops()[2], (std::vector<NodePoint>{{1 | S, 1500, 700}, {2 | S, 2500, 700}}));
    EXPECT_EQ(position(), end);
    EXPECT_EQ(node_groupModule().groups, nullptr);
}

// The apply routines draw every loop they change once before and once after, so that XOR leaves
// the new picture; a restore draws everything once around its work.
TEST_F(NodeMove, TheChangedLoopsAreDrawnBeforeAndAfter) {
    static std::vector<int32_t> drawn;
    drawn.clear();
    node_screenHooks().xorLoop = [](Document*, int32_t loop) { drawn.push_back(loop); };
    edit.addLoop({{1, 0, 0}, {2, 1000, 0}}, 0);
    edit.addLoop({{1 | S, 0, 0}, {2, 1000, 0}}, NODE_LOOP_SELECTED);
    step(UNDO_MOVE, 0, 0, {}, 10, 10, 0);
    EXPECT_EQ(drawn, (std::vector<int32_t>{1, 1}));
    drawn.clear();
    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 0, 1}));
    node_screenHooks().xorLoop = nullptr;
}

}  // namespace
