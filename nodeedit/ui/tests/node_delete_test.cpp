// Deleting, thinning and the point codes of the selected points through the mode's commands, with
// their undo steps; the window shows what a full repaint draws.
#include <gtest/gtest.h>

#include <vector>

#include "node_window.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_select.h"
#include "nodeedit/ui/node_delete.h"

namespace {

// Selection and storage work on record indices, which count the filler records, while the
// expectations are about real points. So points() leaves the fillers out and record() turns a real
// point's number into its record index. Deleting goes through the window as a command, the way a
// menu or key would send it, and each result is compared with steps() and with a full repaint.
class NodeDelete : public NodeEditTest {
  protected:
    // Gives copies, so a result can be kept and compared after undo and redo. The loop number is a
    // position in nodeLoops and shifts down when an earlier loop is deleted.
    std::vector<NodePoint> points(int32_t loop) {
        std::vector<NodePoint> out;
        for (int32_t i = 0; i < store()->nodeLoops[loop].pointSlots; ++i)
            if ((at(loop, i).code & 0xF) != NODE_CODE_FILLER) out.push_back(at(loop, i));
        return out;
    }
    // Point i lies at x = 10 + 2i mm, stored as 10000 + 2000i, so a surviving point can be
    // recognised by its x alone.
    std::vector<Mm> row(int32_t n, double y) {
        std::vector<Mm> out;
        for (int32_t i = 0; i < n; ++i)
            out.push_back({i == 0 ? 1 : 2, 10.0 + i * 2, y});
        return out;
    }
    // The modifiers are given both as the key state and with the command, and the key state is
    // cleared afterwards so that the next step of a test starts without them.
    void command(int32_t tag, bool shift = false, bool control = false) {
        xvt_test_set_modifiers(shift, control);
        xvt_test_command(win, tag, shift, control);
        xvt_test_set_modifiers(false, false);
    }
    // The record of the loop's real point i.
    int32_t record(int32_t loop, int32_t real) {
        // The && makes k advance on real points alone: a filler never reaches k++.
        for (int32_t i = 0, k = 0; i < store()->nodeLoops[loop].pointSlots; ++i)
            if ((at(loop, i).code & 0xF) != NODE_CODE_FILLER && k++ == real) return i;
        return -1;
    }
};

TEST_F(NodeDelete, RunsAndWholeLoopsGoInOneStep) {
    addLoop(row(5, 20), NODE_LOOP_MARKERS);
    addLoop(row(6, 40), NODE_LOOP_MARKERS);
    addLoop(row(4, 60), NODE_LOOP_MARKERS);
    select(0, {0, 1, 2, 3, 4});
    select(1, {1, 2, 3, 4});
    const int32_t before = steps();
    // Loop 0 is selected whole and goes entirely; of the loop of six, points 1 to 4 go. The
    // six-point loop then has number 0.
    command(524);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    EXPECT_EQ(points(0).size(), 2u);  // the loop of six kept its ends
    EXPECT_EQ(points(1).size(), 4u);  // the last loop moved down
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_REMOVE);
    expectRepaintAlike();
    undo();
    ASSERT_EQ(store()->nodeLoopCount, 3);
    EXPECT_EQ(points(1).size(), 6u);
    expectRepaintAlike();

    // With Control the ends of a part run stay; a whole loop still goes.
    select(0, {0, 1, 2, 3, 4});
    command(524, false, true);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    const std::vector<NodePoint> kept = points(0);
    // The run was 1 to 4; its ends 1 and 4 stay and 2 and 3 go. Point 4 lies at 10 + 4 * 2 = 18
    // mm, which is kept[2].
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[1].x, 12000);
    EXPECT_EQ(kept[2].x, 18000);
    expectRepaintAlike();
}

TEST_F(NodeDelete, ANewStartAfterACurveAndCurveRowsBreakAt199) {
    addLoop({{1, 0, 0}, {2, 10, 0}, {5, 20, 5}, {5, 30, 0}, {2, 40, 0}}, NODE_LOOP_MARKERS);
    select(0, {0, 1});
    command(524);
    std::vector<NodePoint> p = points(0);
    ASSERT_EQ(p.size(), 3u);
    // The curve point at (20, 5) is now the first of the loop, so its code 5 has become the start
    // code 1.
    EXPECT_EQ(p[0], (NodePoint{1, 20000, 5000}));
    expectRepaintAlike();

    // A line point between two rows of 100 curve points deleted: 200 in a row, the 199th breaks.
    std::vector<Mm> curve{{1, 0, 100}};
    // Point 101 is the one with code 3; points 1 to 100 and 102 to 201 are curve points. With the
    // start and the closing line point that makes 203.
    for (int i = 1; i <= 201; ++i)
        curve.push_back({i == 101 ? 3 : 5, i * 0.5, 100.0 + (i % 2)});
    curve.push_back({2, 120, 100});
    addLoop(curve, NODE_LOOP_MARKERS);
    node_setLoopSelection(doc, -1, 0, 1);
    // The curve points before it bring fillers along, so real point 101 has a higher record index.
    select(1, {record(1, 101)});
    command(524);
    p = points(1);
    ASSERT_EQ(p.size(), 202u);
    // Once point 101 is gone, points 1 to 200 would all be curve points; number 199 gets code 3,
    // and its neighbours keep 5.
    EXPECT_EQ(p[199].code, 3 | S);
    EXPECT_EQ(p[198].code, 5);
    EXPECT_EQ(p[200].code, 5);
    expectRepaintAlike();
}

TEST_F(NodeDelete, ThinningTakesEveryOtherPointFromBothEnds) {
    addLoop(row(40, 30), NODE_LOOP_MARKERS);
    std::vector<int32_t> run;
    for (int32_t i = 10; i < 20; ++i)
        run.push_back(i);
    select(0, run);
    const int32_t before = steps();
    int beeps = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // Counting from here leaves out beeps from before the dialog. Each refused value gives one
        // beep and the dialog stays open, so 50 can still be typed.
        const int start = xvt_test_beep_count();
        for (const char* refused : {"4", "51"}) {
            EXPECT_TRUE(xvt_test_type(dlg, 4, refused));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        }
        beeps = xvt_test_beep_count() - start;
        EXPECT_TRUE(xvt_test_type(dlg, 4, "50"));
        xvt_test_press(dlg, 1);
    });
    // Shift and Control with Delete: thinning, and its step deletes the same points again.
    command(524, true, true);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_REMOVE);
    const std::vector<NodePoint> thinned = points(0);
    ASSERT_EQ(thinned.size(), 36u);
    std::vector<int32_t> gone;
    // k is the next survivor and i the original point. When their x differ, point i was deleted
    // and k waits; k < 36 keeps the walk from reading past the last survivor.
    for (int32_t i = 0, k = 0; i < 40; ++i)
        if (k < 36 && thinned[size_t(k)].x == 10000 + i * 2000)
            ++k;
        else
            gone.push_back(i);
    // From the low end of the run 10 to 19 go 11 and 13, from the high end 18 and 16. The ends and
    // the middle pair 14 and 15 stay, so 50 percent takes four of ten here.
    EXPECT_EQ(gone, (std::vector<int32_t>{11, 13, 16, 18}));
    expectRepaintAlike();
    undo();
    EXPECT_EQ(points(0).size(), 40u);
    redo();
    EXPECT_EQ(points(0), thinned);
    expectRepaintAlike();
    EXPECT_EQ(st()->thinPercent, 50);
}

TEST_F(NodeDelete, PointCodesChangeButNotAtTheLoopsEnds) {
    addLoop(row(5, 20), NODE_LOOP_MARKERS);
    select(0, {0, 1, 2, 3, 4});
    const int32_t before = steps();
    node_setPointType(doc, 5);
    std::vector<NodePoint> p = points(0);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].code, 1 | S);
    EXPECT_EQ(p[1].code, 5 | S);
    EXPECT_EQ(p[3].code, 5 | S);
    EXPECT_EQ(p[4].code, 2 | S);
    // The segment into the last point counts too, though that point keeps code 2: 5 points + 4
    // segments * 3 fillers = 17.
    EXPECT_EQ(store()->nodeLoops[0].pointSlots, 17);  // three fillers per curve segment
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_CHANGE_ID);
    expectRepaintAlike();
    undo();
    p = points(0);
    EXPECT_EQ(p[1].code, 2 | S);
    // Undo must take the fillers out along with the codes, back to the five records.
    EXPECT_EQ(store()->nodeLoops[0].pointSlots, 5);
    expectRepaintAlike();
}

}  // namespace
