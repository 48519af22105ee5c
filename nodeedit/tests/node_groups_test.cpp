// Point groups: the runs built from the selection with their flags and fillers, the redraw range
// of a group, thinning marks, trimmed run ends and the selection's extent.
#include "nodeedit/node_groups.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "edited_object.h"
#include "nodeedit/node_display.h"
#include "scratch_temp.h"

namespace {

constexpr int32_t S = NODE_POINT_SELECTED;
// Three of these sit on either side of the curve point P2, so record numbers run ahead of point
// numbers: P3 is record 9.
constexpr NodePoint F{15, 0, 0};

// Real points P0 (code 1), P1 (2), P2 (5), P3 (2), P4 (2) at records 0, 1, 5, 9, 10.
std::vector<NodePoint> curveLoop(std::set<int32_t> selected) {
    std::vector<NodePoint> p = {{1, 0, 0}, {2, 1000, 0}, F,           F, F, {5, 2000, 1000}, F, F,
                                F,         {2, 3000, 0}, {2, 4000, 0}};
    for (int32_t i : selected)
        p[size_t(i)].code |= S;
    return p;
}

// The group table and the hit marks live in module state that outlasts a fixture, so both are
// reset before a test and the table is freed again after it.
struct Groups : ::testing::Test {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    void SetUp() override {
        node_freeGroups();
        node_groupModule().hitLoop = node_groupModule().hitPoint = -1;
        node_groupModule().currentGroup = 0;
    }
    void TearDown() override { node_freeGroups(); }
    // Copies the table, so the result stays usable after node_freeGroups; with no table it is
    // empty.
    std::vector<PointGroup> table() {
        const NodeGroupModule& m = node_groupModule();
        return std::vector<PointGroup>(m.groups, m.groups + m.groupCount);
    }
    std::set<int32_t> selectedOf(int32_t loop) {
        std::set<int32_t> out;
        const auto loops = edit.loops();
        for (size_t i = 0; i < loops[size_t(loop)].size(); ++i)
            if (loops[size_t(loop)][i].code & S) out.insert(int32_t(i));
        return out;
    }
};

TEST_F(Groups, RunsGetTheirEndsFlagsAndFillers) {
    struct Case {
        std::set<int32_t> selected;
        int32_t hitPoint;
        int32_t first, last;
        uint32_t flags;
        int32_t fillers;
    };
    // A single point gets 0x20 when fillers follow it (record 1), 0x10 when they precede it
    // (record 9) and both at record 5; being the hit point adds 0x80, which turns 0x30 into 0xB0.
    // The run from 1 to 9 has its six fillers inside and none beyond its ends, so its flags are 0,
    // while the run over the whole loop has 0x07.
    const Case cases[] = {
        {{1}, -1, 1, 1, 0x20, 0},    {{5}, -1, 5, 5, 0x30, 0},
        {{5}, 5, 5, 5, 0xB0, 0},     {{9}, -1, 9, 9, 0x10, 0},
        {{1, 5, 9}, -1, 1, 9, 0, 6}, {{0, 1, 5, 9, 10}, -1, 0, 10, 0x07, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 100 + c.last);
        const int32_t loop = edit.addLoop(curveLoop(c.selected), NODE_LOOP_SELECTED);
        node_groupModule().hitLoop = c.hitPoint < 0 ? -1 : loop;
        node_groupModule().hitPoint = c.hitPoint;
        node_buildGroups(edit.doc.get());
        const auto t = table();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].first, c.first);
        EXPECT_EQ(t[0].last, c.last);
        EXPECT_EQ(t[0].loop, loop);
        EXPECT_EQ(t[0].flags, c.flags);
        EXPECT_EQ(t[0].fillers, c.fillers);
        EXPECT_EQ(t[0].previewStart, -1);
        node_freeGroups();
        dc_deleteLoop(edit.store(), loop);
    }
}

TEST_F(Groups, PreviewRangesReachTheNearestCornerAcrossCurves) {
    const std::vector<NodePoint> p = curveLoop({1});
    edit.addLoop(p, NODE_LOOP_SELECTED);
    node_buildGroups(edit.doc.get());
    int32_t from = -5, to = -5;
    node_groupPreviewRange(0, &from, &to, p.data(), int32_t(p.size()));
    // Record 0 is the straight neighbour of record 1; on the other side record 5 lies between two
    // curves, so the range goes on to 9.
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 9);
    node_freeGroups();
    dc_deleteLoop(edit.store(), 0);
    edit.addLoop(curveLoop({5}), NODE_LOOP_SELECTED);
    node_buildGroups(edit.doc.get());
    // p still has its selected bit on record 1, yet the range expected is that of record 5, the
    // group in the table.
    node_groupPreviewRange(0, &from, &to, p.data(), int32_t(p.size()));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 9);
}

TEST_F(Groups, FillersNeitherCountNorBreakRunsAndNoSelectionLeavesNoTable) {
    const std::vector<NodePoint> p = {{1 | S, 0, 0}, F, F, F, {2, 1, 0},
                                      {4 | S, 2, 0}, F, F, F, {2 | S, 3, 0}};
    // The runs are record 0 and records 5 to 9: the unselected point at 4 separates them, the
    // fillers at 6 to 8 do not.
    EXPECT_EQ(node_countSelectedRuns(p.data(), int32_t(p.size())), 2);
    edit.addLoop(curveLoop({}), NODE_LOOP_SELECTED);
    node_buildGroups(edit.doc.get());
    EXPECT_EQ(node_groupModule().groups, nullptr);
    EXPECT_EQ(node_groupModule().groupCount, 0);
}

TEST_F(Groups, BuildingOverATableNotFreedIsToldOnceAndTheNewTableStays) {
    edit.addLoop(curveLoop({1}), NODE_LOOP_SELECTED);
    node_reports().take();
    node_buildGroups(edit.doc.get());
    // Finds the table of the first build still there, which gives the report; the result is one
    // group, not two.
    node_buildGroups(edit.doc.get());
    const auto told = node_reports().take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, NODE_REPORT_GROUPS_NOT_FREE);
    EXPECT_EQ(told[0].text, "digi_groups nicht frei !");
    EXPECT_EQ(node_groupModule().groupCount, 1);
}

TEST_F(Groups, LoopGroupsCoverEveryLoopShowingMarkers) {
    edit.addLoop(curveLoop({}), NODE_LOOP_MARKERS);
    edit.addLoop(curveLoop({}), 0);
    edit.addLoop(curveLoop({}), NODE_LOOP_MARKERS);
    node_buildLoopGroups(edit.doc.get());
    const auto t = table();
    // Loop 1 shows no markers and is skipped, so the second group belongs to loop 2; it reaches
    // record 10 although no point is selected.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].loop, 2);
    EXPECT_EQ(t[1].last, 10);
    EXPECT_EQ(t[1].flags, 0x07u);
}

// Thinning picks from both ends inwards while the picks stay step points apart and the loop keeps
// five unselected points.
TEST_F(Groups, ThinningMarksEveryStepthPointFromBothEnds) {
    struct Case {
        int32_t loopPoints, runFirst, runLength, step;
        std::set<int32_t> marked;  // records
    };
    // With step 2 the run of ten gives 2 and 4 from the front, 9 and 7 from the back; 6 would be
    // next to 7, so picking ends. Point n of a run starting at record 5 is record n + 4, which
    // makes 6, 8, 11 and 13.
    const Case cases[] = {
        {40, 5, 10, 2, {6, 8, 11, 13}},  // points 2, 4, 7, 9 of the run
        {40, 5, 10, 3, {7, 12}},         // points 3, 8
        {6, 0, 6, 2, {1, 4}},            // the whole loop: 2 and 5, then too few unselected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step * 100 + c.loopPoints);
        std::vector<NodePoint> p;
        for (int32_t i = 0; i < c.loopPoints; ++i) {
            const bool sel = i >= c.runFirst && i < c.runFirst + c.runLength;
            p.push_back({(i == 0 ? 1 : 2) | (sel ? S : 0), i * 1000, (i % 2) * 1000});
        }
        edit.addLoop(p, NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
        node_buildGroups(edit.doc.get());
        node_markThinning(edit.doc.get(), c.step);
        EXPECT_EQ(selectedOf(0), c.marked);
        // Unpicked points lose their selection, so the one run falls apart into a group per mark
        // and the table is renewed to match.
        EXPECT_EQ(node_groupModule().groupCount, int32_t(c.marked.size()));
        node_freeGroups();
        dc_deleteLoop(edit.store(), 0);
    }
}

TEST_F(Groups, TrimmingDropsTheEndsOfPartRunsOnly) {
    edit.addLoop(curveLoop({1, 5, 9}), NODE_LOOP_SELECTED);
    edit.addLoop(curveLoop({0, 1, 5, 9, 10}), NODE_LOOP_SELECTED);
    node_buildGroups(edit.doc.get());
    node_trimGroupEnds(edit.doc.get());
    // The run from 1 to 9 loses records 1 and 9; loop 1 is wholly selected and keeps both ends.
    EXPECT_EQ(selectedOf(0), (std::set<int32_t>{5}));
    EXPECT_EQ(selectedOf(1), (std::set<int32_t>{0, 1, 5, 9, 10}));
    EXPECT_EQ(node_groupModule().groupCount, 2);
}

// A wholly selected loop goes; part runs leave their points' neighbours, with the run ends kept
// when asked.
TEST_F(Groups, DeletingRemovesRunsAndWholeLoops) {
    for (int16_t keepEnds : {0, 1}) {
        SCOPED_TRACE(keepEnds);
        std::vector<NodePoint> straight;
        for (int32_t i = 0; i < 8; ++i)
            straight.push_back({(i == 0 ? 1 : 2) | (i >= 2 && i <= 5 ? S : 0), i * 1000, 0});
        edit.addLoop(curveLoop({}), NODE_LOOP_MARKERS);
        edit.addLoop(curveLoop({0, 1, 5, 9, 10}), NODE_LOOP_SELECTED);
        edit.addLoop(straight, NODE_LOOP_SELECTED);
        node_buildGroups(edit.doc.get());
        node_deleteSelectedPoints(edit.doc.get(), keepEnds);
        node_freeGroups();
        // The wholly selected loop 1 is gone, which moves the straight loop from index 2 to 1.
        ASSERT_EQ(edit.store()->nodeLoopCount, 2);
        std::vector<int32_t> xs;
        const auto loops = edit.loops();
        for (const NodePoint& p : loops[1])
            xs.push_back(p.x / 1000);
        // Records 2 to 5 were selected: keepEnds spares 2 and 5 and removes just the inside, 3 and
        // 4.
        const std::vector<int32_t> kept{0, 1, 2, 5, 6, 7}, gone{0, 1, 6, 7};
        EXPECT_EQ(xs, keepEnds ? kept : gone);
        EXPECT_EQ(loops[1].front().code & 0xF, 1);
        EXPECT_EQ(loops[1].back().code & 0xF, 2);
        // The higher index goes first, since deleting loop 0 would move loop 1 down.
        dc_deleteLoop(edit.store(), 1);
        dc_deleteLoop(edit.store(), 0);
    }
}

TEST_F(Groups, SelectionExtentNeedsASelectedLoop) {
    SelectionBox box{7, 7, 7, 7};
    edit.addLoop(curveLoop({1, 5}), 0);
    EXPECT_EQ(node_selectionExtent(edit.doc.get(), &box), 0);
    EXPECT_EQ(box.top, 7);
    // Just the loop's flag changes here: the selected bits of its points count for nothing without
    // it.
    edit.store()->nodeLoops[0].flags = NODE_LOOP_SELECTED;
    EXPECT_EQ(node_selectionExtent(edit.doc.get(), &box), 1);
    // Records 1 and 5 lie at (1000, 0) and (2000, 1000), and the box is in thousands of these
    // units.
    EXPECT_DOUBLE_EQ(box.top, 1.0);
    EXPECT_DOUBLE_EQ(box.left, 1.0);
    EXPECT_DOUBLE_EQ(box.bottom, 0.0);
    EXPECT_DOUBLE_EQ(box.right, 2.0);
}

}  // namespace
