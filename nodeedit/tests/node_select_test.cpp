// Picking points and segments at 4 pixels per mm, and the selection that clicks, modifier keys
// and the rubber band make.
#include "nodeedit/node_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "edited_object.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_tools.h"
#include "scratch_temp.h"

namespace {

// The bit that setSelected puts into a point's code and that selection() looks for.
constexpr int32_t S = NODE_POINT_SELECTED;
constexpr uint32_t kShown = NODE_LOOP_MARKERS | NODE_LOOP_VISIBLE;
using Picks = std::set<std::pair<int32_t, int32_t>>;  // loop, point

// The edit state is a member here and is lent to the edited object. Results land in two places:
// state receives the segment hit, node_groupModule() the loop and point that a click found. The
// helpers take millimetres, while the loops store thousandths of a millimetre.
struct Select : ::testing::Test {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    NodeEditState state{0, -1, nullptr, {}};
    void SetUp() override {
        edit.obj->nodeEdit = &state;
        edit.doc->pixelsPerMmX = edit.doc->pixelsPerMmY = 4;
        edit.doc->tool = NODE_TOOL_POINTER;
        // The module outlives a test, so its hit and last-click fields go back to -1; otherwise
        // one test's click would carry over into the next.
        NodeGroupModule& m = node_groupModule();
        m.hitLoop = m.hitPoint = m.lastClickLoop = m.lastClickPoint = -1;
    }
    // state is declared after edit and so is destroyed before it; the object has to let go of it
    // first.
    void TearDown() override { edit.obj->nodeEdit = nullptr; }

    // A loop of points in mm, its box kept as the display keeps it.
    int32_t loop(std::vector<std::pair<double, double>> mm, uint32_t flags = kShown) {
        // The first record gets code 1 and the later ones 2; a point {10, 20} becomes x 10000, y
        // 20000.
        std::vector<NodePoint> p;
        for (auto [x, y] : mm)
            p.push_back({p.empty() ? 1 : 2, int32_t(x * 1000), int32_t(y * 1000)});
        const int32_t L = edit.addLoop(p, flags);
        NodeLoop& e = edit.store()->nodeLoops[L];
        // The box starts inverted, so the first point sets both ends on both axes.
        e.minX = e.minY = INT32_MAX, e.maxX = e.maxY = -INT32_MAX;
        for (const NodePoint& q : p) {
            e.minX = std::min(e.minX, q.x), e.maxX = std::max(e.maxX, q.x);
            e.minY = std::min(e.minY, q.y), e.maxY = std::max(e.maxY, q.y);
        }
        return L;
    }
    // Two loops of ten points 5 mm apart, at y 0 and y 20.
    void twoRows(const Picks& selected) {
        for (int32_t L = 0; L < 2; ++L) {
            std::vector<std::pair<double, double>> mm;
            for (int32_t i = 0; i < 10; ++i)
                mm.push_back({5.0 * i, 20.0 * L});
            loop(mm);
        }
        for (auto [L, i] : selected)
            setSelected(L, i);
    }
    // Marks the point's code and the loop's flag by hand, so the two agree before a test starts.
    // Loop and point must exist: neither index is checked.
    void setSelected(int32_t L, int32_t i) {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(edit.store(), L, &p);
        p[i].code |= S;
        dc_unlockLoop(edit.store(), slot, DC_SLOT_CHANGED);
        edit.store()->nodeLoops[L].flags |= NODE_LOOP_SELECTED;
    }
    void cursor(double x, double y, bool shift = false, bool control = false) {
        edit.doc->cursorX = x, edit.doc->cursorY = y;
        edit.doc->shiftDown = shift, edit.doc->controlDown = control;
    }
    int32_t click(double x, double y, bool shift = false, bool control = false) {
        cursor(x, y, shift, control);
        return node_clickPoint(edit.doc.get());
    }
    // Read from the points' codes, so the tests compare the stored selection and not groups or
    // counters derived from it.
    Picks selection() {
        Picks out;
        const auto loops = edit.loops();
        for (size_t L = 0; L < loops.size(); ++L)
            for (size_t i = 0; i < loops[L].size(); ++i)
                if (loops[L][i].code & S) out.insert({int32_t(L), int32_t(i)});
        return out;
    }
};

TEST_F(Select, PointsAreHitInsideFivePixelsAndBeforeSegments) {
    loop({{10, 10}, {10, 20}});
    // The limit applies to x and y separately: 1.2 mm is 4.8 pixels and 1 mm is 4, so the point is
    // hit although the straight distance is about 6.2 pixels.
    EXPECT_EQ(click(11.2, 9), 0);
    EXPECT_EQ(node_groupModule().hitPoint, 0);
    node_groupModule().hitPoint = -1;
    // 1.3 mm is 5.2 pixels, just over the limit in x.
    EXPECT_EQ(click(11.3, 9), -1);  // beyond the segment's end as well
    EXPECT_EQ(node_groupModule().hitPoint, -1);

    // A nearer segment of another loop loses to the point.
    loop({{11.1, 0}, {11.1, 20}}, NODE_LOOP_VISIBLE);
    // The second loop's segment is 0.1 mm away, or 0.4 pixels, and point 0 of the first loop 1 mm,
    // or 4 pixels; the point still wins.
    EXPECT_EQ(click(11.0, 10.2), 0);
    EXPECT_EQ(node_groupModule().hitPoint, 0);
}

TEST_F(Select, HiddenMarkersLeaveOnlySegmentsAndControlTakesTheLaterPoint) {
    loop({{0, 0}, {10, 0}}, NODE_LOOP_VISIBLE);
    // The click is 2 and 1.2 pixels from point 0, near enough to hit it if its marker were shown.
    EXPECT_EQ(click(0.5, 0.3), 0);
    EXPECT_EQ(node_groupModule().hitPoint, -1);  // the segment, not its point
    EXPECT_EQ(state.hitOnPoint, 1);
    // The click on the segment has turned the hidden markers on.
    EXPECT_TRUE(edit.store()->nodeLoops[0].flags & NODE_LOOP_MARKERS);

    // Points 0 and 2 share one spot, 0.8 pixels from the click, so the modifier alone decides
    // which is taken.
    loop({{30, 0}, {35, 5}, {30, 0}});
    EXPECT_EQ(click(30, 0.2), 1);
    EXPECT_EQ(node_groupModule().hitPoint, 0);
    EXPECT_EQ(click(30, 0.2, false, true), 1);
    EXPECT_EQ(node_groupModule().hitPoint, 2);
}

TEST_F(Select, SegmentHitGivesTheFootOfThePerpendicular) {
    loop({{0, 0}, {10, 0}});
    // 0.5 mm off the line is 2 pixels. The foot at (5, 0) mm comes back in thousandths, as 5000
    // and 0.
    cursor(5, 0.5);
    EXPECT_EQ(node_hitSegment(edit.doc.get()), 0);
    EXPECT_EQ(state.currentLoop, 0);
    EXPECT_EQ(state.currentPoint, 0);
    EXPECT_EQ(state.hitOnPoint, 0);
    EXPECT_NEAR(state.hitX, 5000, 1e-6);
    EXPECT_NEAR(state.hitY, 0, 1e-6);
    // This is 0.4 pixels off the line but 2 mm, or 8 pixels, past its end. The miss also clears
    // the loop left by the hit before.
    cursor(12, 0.1);
    EXPECT_EQ(node_hitSegment(edit.doc.get()), -1);
    EXPECT_EQ(state.currentLoop, -1);
}

TEST_F(Select, ClicksChangeTheSelectionByModifier) {
    struct Click {
        double x, y;
        bool shift, control;
    };
    struct Case {
        const char* what;
        Picks before;
        std::vector<Click> clicks;
        Picks after;
        uint32_t secondLoopMarkers;
    };
    // Point i lies at x = 5 * i, so a click at 15 meets point 3, and a click at 10 followed by
    // Control at 30 fills points 2 to 6. At 7.5 the neighbours are 10 pixels away, so the segment
    // is hit; in both segment cases loop 1 loses its selection and its markers.
    const Case cases[] = {
        {"shift toggles one point",
         {{0, 3}, {1, 1}},
         {{15, 0, true, false}, {20, 0, true, false}},
         {{0, 4}, {1, 1}},
         NODE_LOOP_MARKERS},
        {"control selects a range",
         {},
         {{10, 0, false, false}, {30, 0, false, true}},
         {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}},
         NODE_LOOP_MARKERS},
        {"control on a selected point",
         {{0, 2}, {1, 1}},
         {{10, 0, false, true}},
         {{0, 2}, {1, 1}},
         NODE_LOOP_MARKERS},
        {"plain on an unselected point",
         {{0, 2}, {1, 1}},
         {{25, 0, false, false}},
         {{0, 5}},
         NODE_LOOP_MARKERS},
        {"plain on a selected point",
         {{0, 2}, {1, 1}},
         {{10, 0, false, false}},
         {{0, 2}, {1, 1}},
         NODE_LOOP_MARKERS},
        {"shift on a segment", {{0, 2}, {1, 1}}, {{7.5, 20.5, true, false}}, {{0, 2}}, 0},
        {"plain on a segment", {{0, 2}, {1, 1}}, {{7.5, 0.5, false, false}}, {{0, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        twoRows(c.before);
        // A Control range starts from the last click, so one left by the case before must not
        // reach this one.
        node_groupModule().lastClickLoop = node_groupModule().lastClickPoint = -1;
        for (const Click& k : c.clicks)
            click(k.x, k.y, k.shift, k.control);
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(edit.store()->nodeLoops[1].flags & NODE_LOOP_MARKERS, c.secondLoopMarkers);
        // The loop's flag and its count of selected points have to agree after a click.
        for (int32_t L = 0; L < 2; ++L)
            EXPECT_EQ((edit.store()->nodeLoops[L].flags & NODE_LOOP_SELECTED) != 0,
                      edit.store()->nodeLoops[L].selectedPoints > 0);
        // Loop 1 goes first so that index 0 stays valid; the next twoRows needs indices 0 and 1
        // free again.
        dc_deleteLoop(edit.store(), 1);
        dc_deleteLoop(edit.store(), 0);
    }
}

TEST_F(Select, TheRectangleWithShiftOnlyAdds) {
    for (bool shift : {true, false}) {
        twoRows({{0, 2}});
        // The band runs from x 24 to 31 around y 0, which takes in points 5 and 6 at x 25 and 30.
        // Its y values run downwards, so the corners may come in either order.
        edit.doc->pressX = 24, edit.doc->pressY = 1;
        edit.doc->bandX = 31, edit.doc->bandY = -1;
        edit.doc->shiftDown = shift;
        node_selectInRect(edit.doc.get());
        const Picks added{{0, 2}, {0, 5}, {0, 6}}, only{{0, 5}, {0, 6}};
        EXPECT_EQ(selection(), shift ? added : only);
        dc_deleteLoop(edit.store(), 1);
        dc_deleteLoop(edit.store(), 0);
    }
}

TEST_F(Select, SelectAllShowsEverythingAndDeselectingHidesMarkers) {
    twoRows({});
    edit.store()->nodeLoops[1].flags &= ~NODE_LOOP_MARKERS;
    node_selectAll(edit.doc.get(), 1);
    EXPECT_EQ(selection().size(), 20u);
    EXPECT_EQ(edit.store()->nodeLoops[1].flags & 0x7u, 0x7u);
    edit.doc->shiftDown = 1;
    // With Shift held the call returns 0 and leaves the 20 points selected.
    EXPECT_EQ(node_deselectAll(edit.doc.get(), 1), 0);
    EXPECT_EQ(selection().size(), 20u);
    edit.doc->shiftDown = 0;
    node_selectAll(edit.doc.get(), 0);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(edit.store()->nodeLoops[0].flags & 0x5u, 0u);
}

}  // namespace
