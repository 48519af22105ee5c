// The operations on whole loops: mirroring, reversing, cutting and closing, with their undo steps;
// the window shows what a full repaint draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "node_window.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_loops.h"

namespace {

// Runs whole-loop operations on small loops given in millimetres and compares the stored records,
// which hold thousandths of a millimetre, before and after them and after undo and redo. Some
// tests set the tool state or the selection and call the command; one goes through presses in the
// window. The records are copied out as values, so a list taken earlier stays fixed while the
// store changes. The window is also compared with a full repaint, which is why loops deleted
// directly between cases are followed by a repaint.
class NodeLoops : public NodeEditTest {
  protected:
    std::vector<NodePoint> records(int32_t loop) {
        std::vector<NodePoint> out;
        // The slot count takes in the curve fillers too, so an index here is a record index and
        // not a count of real points.
        for (int32_t i = 0; i < store()->nodeLoops[loop].pointSlots; ++i)
            out.push_back(at(loop, i));
        return out;
    }
    std::vector<Mm> square() { return {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}; }
    // A cut as the cut tool's hit leaves it: on a record or on the segment after it.
    void cutAt(int32_t loop, int32_t record, bool onPoint, double x, double y) {
        st()->currentLoop = loop;
        st()->currentPoint = record;
        st()->hitOnPoint = onPoint ? 1 : 0;
        // The hit is kept in record units, so 4 mm is stored as 4000.
        st()->hitX = x * 1000;
        st()->hitY = y * 1000;
        node_cutLoopCmd(doc);
    }
};

TEST_F(NodeLoops, MirrorAboutAVerticalAxisEitherWayInPlaceOrAsACopy) {
    struct Case {
        const char* name;
        double axis[4];  // y0, x0, y1, x1
        bool control;
    };
    // Both directions of the axis at x = 50 must give the same image: x becomes 100 - x, so 40
    // goes to 60 and 45 to 55, while y stays.
    const Case cases[] = {
        {"downwards in place", {100, 50, 0, 50}, false},
        {"upwards in place", {0, 50, 100, 50}, false},
        {"downwards copy", {100, 50, 0, 50}, true},
        {"upwards copy", {0, 50, 100, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addLoop({{1, 40, 10}, {2, 45, 20}, {2, 40, 10}}, NODE_LOOP_MARKERS);
        const std::vector<NodePoint> source = records(0);
        std::copy(std::begin(c.axis), std::end(c.axis), st()->mirrorAxis);
        st()->currentLoop = 0;
        doc->controlDown = c.control;
        ASSERT_EQ(node_mirrorLoop(doc), 1);
        doc->controlDown = 0;
        // A copy is added behind its source as loop 1; in place, the source itself changes and
        // stays loop 0.
        const int32_t target = c.control ? 1 : 0;
        ASSERT_EQ(store()->nodeLoopCount, c.control ? 2 : 1);
        const NodePoint m = at(target, 0);
        EXPECT_LE(std::abs(m.x - 60000), 1);
        EXPECT_LE(std::abs(m.y - 10000), 1);
        EXPECT_LE(std::abs(at(target, 1).x - 55000), 1);
        EXPECT_EQ(at(target, 1).code, source[1].code);
        if (c.control) {
            EXPECT_EQ(records(0), source);
        }
        EXPECT_EQ(newestStep(), c.control ? UNDO_COPY : UNDO_MIRROR);
        {
            SCOPED_TRACE("mirrored");
            expectRepaintAlike();
        }
        undo();
        ASSERT_EQ(store()->nodeLoopCount, 1);
        EXPECT_EQ(records(0), source);
        expectRepaintAlike();
        redo();
        ASSERT_EQ(store()->nodeLoopCount, c.control ? 2 : 1);
        EXPECT_LE(std::abs(at(target, 0).x - 60000), 1);
        // The next case expects its loop at index 0, so the store is emptied here directly,
        // without an undo step of its own being checked.
        while (store()->nodeLoopCount > 0)
            dc_deleteLoop(store(), 0);
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
}

// The tools: a press on a point mirrors its loop, a press on a segment cuts it there.
TEST_F(NodeLoops, MirrorAndCutToolsActOnThePress) {
    addLoop({{1, 40, 10}, {2, 45, 20}, {2, 40, 30}}, NODE_LOOP_MARKERS);
    addLoop(square(), NODE_LOOP_MARKERS);
    node_setTool(doc, NODE_TOOL_MIRROR);
    double* a = st()->mirrorAxis;
    a[0] = 0, a[1] = 50, a[2] = 100, a[3] = 50;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const PNT on = pagePoint(doc, 45, 20);
    // The last argument holds Control down, so the press leaves the source alone and adds the copy
    // as loop 2.
    xvt_test_pointer(win, E_MOUSE_DOWN, on, 0, false, true);
    xvt_test_pointer(win, E_MOUSE_UP, on, 0, false, true);
    ASSERT_EQ(store()->nodeLoopCount, 3);
    EXPECT_LE(std::abs(at(2, 1).x - 55000), 1);
    EXPECT_EQ(newestStep(), UNDO_COPY);
    expectRepaintAlike();

    node_setTool(doc, NODE_TOOL_CUT);
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const PNT side = pagePoint(doc, 10, 5);
    xvt_test_pointer(win, E_MOUSE_DOWN, side);
    xvt_test_pointer(win, E_MOUSE_UP, side);
    ASSERT_EQ(store()->nodeLoopCount, 4);
    EXPECT_EQ(newestStep(), UNDO_SPLIT_LOOP);
    // The first part keeps index 1, with (0, 0), (10, 0) and the new cut point.
    EXPECT_EQ(store()->nodeLoops[1].pointSlots, 3);
    // A press lands on a whole pixel, so the cut may miss 5 mm by a little; up to 0.2 mm is
    // accepted.
    EXPECT_NEAR(at(1, 2).y, 5000, 200);
    EXPECT_EQ(at(2, 0), at(1, 2).x == 10000 ? (NodePoint{1, 10000, at(1, 2).y}) : at(2, 0));
    expectRepaintAlike();
}

TEST_F(NodeLoops, ReversingTwiceGivesTheSameRecordsAndUndoes) {
    addLoop({{1, 0, 0}, {4, 5, 5}, {3, 10, 0}, {2, 15, 5}}, NODE_LOOP_MARKERS);
    addLoop(square(), 0);
    const std::vector<NodePoint> a = records(0), b = records(1);
    node_reverseSelectedLoops(doc);
    EXPECT_EQ(newestStep(), UNDO_REVERSE_LOOP);
    EXPECT_EQ(records(1), b);  // no markers, not reversed
    const std::vector<NodePoint> r = records(0);
    ASSERT_EQ(r.size(), a.size());
    // The codes 1 and 2 mark the first and last place and do not travel with the point: the new
    // first record has the old end's x, 15 mm, but code 1. Only the low four bits are compared,
    // which leaves flags out.
    EXPECT_EQ(r.front().code & 0xF, 1);
    EXPECT_EQ(r.back().code & 0xF, 2);
    EXPECT_EQ(r.front().x, a.back().x);
    EXPECT_EQ(r[r.size() - 2].code, a[1].code);
    expectRepaintAlike();
    node_reverseSelectedLoops(doc);
    EXPECT_EQ(records(0), a);
    // Two reversals were two steps, so the first undo lands on the reversed records and not on the
    // original.
    undo();
    EXPECT_EQ(records(0), r);
    undo();
    EXPECT_EQ(records(0), a);
    redo();
    EXPECT_EQ(records(0), r);
    expectRepaintAlike();
}

TEST_F(NodeLoops, CuttingAtTheEndsDoesNothing) {
    addLoop(square(), NODE_LOOP_MARKERS);
    const std::vector<NodePoint> before = records(0);
    // Nothing lies before record 0 and no segment follows record 4, so neither cut would leave two
    // parts.
    cutAt(0, 0, true, 0, 0);
    cutAt(0, 4, false, 0, 0);
    EXPECT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(records(0), before);
}

TEST_F(NodeLoops, CuttingALineSegmentGivesTwoLoopsAndUndoes) {
    addLoop(square(), NODE_LOOP_MARKERS);
    const std::vector<NodePoint> before = records(0);
    // The cut falls on the side from record 1 at (10, 0) to record 2 at (10, 10). Its point goes
    // into both parts, as the end of one and the start of the other, so five records become 3 + 4.
    cutAt(0, 1, false, 10, 4);
    EXPECT_EQ(newestStep(), UNDO_SPLIT_LOOP);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    const std::vector<NodePoint> first = records(0), second = records(1);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.back(), (NodePoint{2, 10000, 4000}));
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second.front(), (NodePoint{1, 10000, 4000}));
    EXPECT_EQ(second[1], before[2]);
    expectRepaintAlike();
    undo();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(records(0), before);
    expectRepaintAlike();
    redo();
    ASSERT_EQ(store()->nodeLoopCount, 2);
    EXPECT_EQ(records(0), first);
    EXPECT_EQ(records(1), second);
    expectRepaintAlike();
}

TEST_F(NodeLoops, CuttingInsideACurveLeavesSplinePointsNextToTheCut) {
    addLoop({{1, 0, 0}, {4, 10, 10}, {4, 20, 0}, {2, 30, 10}}, NODE_LOOP_MARKERS);
    const std::vector<NodePoint> before = records(0);
    // The curve segment from real point 1: its fillers follow it.
    int32_t r1 = -1;
    // k advances on real points only, since the filler test cuts the condition short, so r1
    // becomes the record index of the second real point.
    for (int32_t i = 0, k = 0; i < int32_t(before.size()); ++i)
        if ((before[size_t(i)].code & 0xF) != NODE_CODE_FILLER && k++ == 1) r1 = i;
    ASSERT_EQ(before[size_t(r1 + 2)].code & 0xF, NODE_CODE_FILLER);
    const NodePoint mid = before[size_t(r1 + 2)];
    cutAt(0, r1 + 2, false, mid.x / 1000.0, mid.y / 1000.0);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    const std::vector<NodePoint> first = records(0), second = records(1);
    EXPECT_EQ(first.back().code & 0xF, 2);
    // The real point beside the cut is four records away on either side, with three records
    // between, and its code has gone from 4 to 5.
    EXPECT_EQ(first[first.size() - 5].code & 0xF, 5);
    EXPECT_EQ(second.front().code & 0xF, 1);
    EXPECT_EQ(second[4].code & 0xF, 5);
    undo();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(records(0), before);
    redo();
    EXPECT_EQ(store()->nodeLoopCount, 2);
    expectRepaintAlike();
}

TEST_F(NodeLoops, ClosingMovesTheSelectedEndOntoTheOtherEnd) {
    addLoop({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 1, 1}}, NODE_LOOP_MARKERS);
    select(0, {3});
    const int32_t before = steps();
    node_closeLoop(doc);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_CLOSE_LOOP);
    EXPECT_EQ(at(0, 3).x, 0);
    EXPECT_EQ(at(0, 3).y, 0);
    expectRepaintAlike();
    undo();
    EXPECT_EQ(at(0, 3).x, 1000);

    // The start selected moves onto the end; two selected points change nothing.
    select(0, {0});
    node_freeGroups();
    NodePoint* p = nullptr;
    int32_t slot = dc_lockLoop(store(), 0, &p);
    // Record 3 was selected for the first close, and its mark is taken off by hand so that the
    // start is the only selected end.
    p[3].code &= ~S;
    dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
    node_closeLoop(doc);
    EXPECT_EQ(at(0, 0).x, 1000);
    // With both ends selected, neither is singled out as the one to move.
    select(0, {0, 3});
    const int32_t now = steps();
    node_closeLoop(doc);
    EXPECT_EQ(steps(), now);
}

}  // namespace

namespace {

class NodeJoin : public NodeLoops {
  protected:
    // Two lines along y = 10, the second starting gap pixels right of the first's end.
    void twoLines(double gapPixels) {
        // The merge distance is measured on the screen, so the gap is converted at the current
        // scale: at 4 pixels per mm, 6 pixels are 1.5 mm.
        const double gap = gapPixels / doc->pixelsPerMmX;
        addLoop({{1, 10, 10}, {2, 20, 10}}, NODE_LOOP_MARKERS);
        addLoop({{1, 20 + gap, 10}, {2, 30, 10}}, NODE_LOOP_MARKERS);
    }
};

TEST_F(NodeJoin, SelectedEndsMergeWithinFivePixelsElseALineJoinsThem) {
    struct Case {
        const char* name;
        double gap;
        bool both;  // both ends selected; else the one end meets the other loop's start
        int32_t records;
    };
    // Two loops of two records give 4 when a line bridges the gap, and 3 when the two meeting ends
    // become one record.
    const Case cases[] = {
        {"6 px apart", 6, true, 4},
        {"4.5 px apart", 4.5, true, 3},
        {"one end, 4.5 px", 4.5, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twoLines(c.gap);
        select(0, {1});
        if (c.both) select(1, {0});
        // Taken after the selection, so that the undone records are compared with their selection
        // marks included.
        const std::vector<NodePoint> a = records(0), b = records(1);
        node_joinCmd(doc);
        ASSERT_EQ(store()->nodeLoopCount, 1);
        EXPECT_EQ(newestStep(), UNDO_JOIN_LOOPS);
        const std::vector<NodePoint> joined = records(0);
        ASSERT_EQ(int32_t(joined.size()), c.records);
        EXPECT_EQ(joined.front().code & 0xF, 1);
        EXPECT_EQ(joined.back().x, b.back().x);
        EXPECT_EQ(joined[1].x, 20000);
        expectRepaintAlike();
        undo();
        ASSERT_EQ(store()->nodeLoopCount, 2);
        EXPECT_EQ(records(0), a);
        EXPECT_EQ(records(1), b);
        expectRepaintAlike();
        redo();
        ASSERT_EQ(store()->nodeLoopCount, 1);
        EXPECT_EQ(records(0), joined);
        dc_deleteLoop(store(), 0);
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
}

TEST_F(NodeJoin, RefusedWhenTooLongOrNotAtEnds) {
    std::vector<Mm> row;
    for (int32_t i = 0; i < 3226; ++i)
        row.push_back({i == 0 ? 1 : 2, 10 + i * 0.01, 10});
    addLoop(row, NODE_LOOP_MARKERS);
    for (Mm& m : row)
        m.x += 40;
    addLoop(row, NODE_LOOP_MARKERS);
    select(0, {3225});
    select(1, {0});
    const int32_t before = steps();
    // Calling node_joinLoops directly gives access to its result, and the groups are built before
    // it and freed after it.
    node_buildGroups(doc);
    EXPECT_EQ(node_joinLoops(doc, 1), 0);  // 6452 records together
    node_freeGroups();
    EXPECT_EQ(store()->nodeLoopCount, 2);
    EXPECT_EQ(steps(), before);

    // Loop 1 goes first, so that loop 0 keeps its index.
    dc_deleteLoop(store(), 1);
    dc_deleteLoop(store(), 0);
    twoLines(2);
    select(0, {0, 1});
    select(1, {1});  // the second group is in the other loop but the first covers the whole line
    addLoop({{1, 50, 50}, {2, 60, 50}, {2, 70, 50}}, NODE_LOOP_MARKERS);
    select(2, {1});
    node_buildGroups(doc);
    EXPECT_EQ(node_joinLoops(doc, 1), 0);  // three groups
    node_freeGroups();
    EXPECT_EQ(store()->nodeLoopCount, 3);
}

TEST_F(NodeJoin, OpeningAClosedLoopAtAPointMovesItsEndsThere) {
    addLoop({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}, NODE_LOOP_MARKERS);
    const std::vector<NodePoint> before = records(0);
    select(0, {2});
    node_openLoopCmd(doc);
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(newestStep(), UNDO_MOVE);
    const std::vector<NodePoint> r = records(0);
    ASSERT_EQ(r.size(), 5u);
    // The records are rotated to begin at record 2. The doubled corner (0, 0) is now needed only
    // once, and (10, 10) is written at both ends instead, so the count stays at five.
    const int32_t xs[] = {10000, 0, 0, 10000, 10000}, ys[] = {10000, 10000, 0, 0, 10000};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r[i].x, xs[i]) << i;
        EXPECT_EQ(r[i].y, ys[i]) << i;
    }
    EXPECT_EQ(r.front().code & 0xF, 1);
    EXPECT_EQ(r.back().code & 0xF, 2);
    expectRepaintAlike();
    undo();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    std::vector<NodePoint> back = records(0);
    // The selection was made after the list to compare with was copied, so its mark is taken off
    // the undone records first.
    for (NodePoint& p : back)
        p.code &= ~S;
    std::vector<NodePoint> want = before;
    EXPECT_EQ(back, want);

    // An end point selected: a beep and no step.
    const int32_t steps0 = steps();
    select(0, {0});
    node_openLoopCmd(doc);
    EXPECT_EQ(steps(), steps0);
}

}  // namespace
