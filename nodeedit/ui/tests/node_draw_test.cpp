// The loops of point-edit mode on the window's backing image: XOR outlines, arrows and markers
// that a second drawing takes away, the markers' reach, and what the view leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "node_window.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/ui/node_mode.h"

namespace {

using Image = std::vector<COLOR>;

// The tests take snapshots of the window's pixels around a drawing call. Since the drawing is XOR,
// the first call must change pixels and the same call again must bring the old image back. Loops
// are built directly in the store by addLoop(), without a command or an undo step, and screenOf()
// gives the packed screen position that the marker functions take.
class NodeDraw : public NodeWindowTest {
  protected:
    void SetUp() override {
        NodeWindowTest::SetUp();
        ASSERT_EQ(node_enterMode(doc), 1);
        // Carries out pending painting now, so that it can't fall between two snapshots of a test
        // and show up as a difference.
        xvt_dwin_update(win);
    }
    // The pixels come row by row: index i is column i % width_ and row i / width_. The call also
    // sets width_, so a test must take an image before it splits an index.
    Image image() {
        int w = 0, h = 0;
        xvt_test_get_image_size(win, &w, &h);
        Image out(size_t(w) * size_t(h));
        EXPECT_TRUE(xvt_dwin_read_pixels(win, out.data(), w, h));
        width_ = w;
        return out;
    }
    // A loop of the records (mm), with fillers and their spline points, its box and flags set.
    int32_t addLoop(std::vector<NodePoint> mm, uint32_t flags) {
        NodePoint* p = nullptr;
        // The 20 extra slots leave room for the fillers, which are inserted after the given
        // records are in place.
        int32_t slot = dc_insertLoop(store(), int32_t(mm.size()) + 20, -1, &p);
        EXPECT_GE(slot, 0);
        // The insertion returns a locked slot, not a loop number; the slot's entry says which loop
        // it holds.
        const int32_t loop = store()->nodeSlots[slot].loop;
        for (size_t i = 0; i < mm.size(); ++i)
            p[i] = NodePoint{mm[i].code, mm[i].x * 1000, mm[i].y * 1000};
        NodeLoop& e = store()->nodeLoops[loop];
        // Set to the given records first, as the insertion of fillers starts from this count and
        // raises it where there are curves.
        e.pointSlots = int32_t(mm.size());
        // The pointer and the slot go in by address, so the steps below must use them as they are
        // after this call.
        node_insertFillerSlots(doc->selection, &p, &e, &slot);
        // The fillers have to exist before the spline points can be written into them, and the box
        // is computed after both.
        node_fillSplinePoints(p, e.pointSlots);
        node_computeLoopBox(doc, p, &e);
        // Adds to the flags instead of replacing them: tests look at NODE_LOOP_VISIBLE straight
        // after this function, before they draw anything.
        e.flags |= flags;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        return loop;
    }
    // The result packs the vertical position into the low 16 bits and the horizontal one into the
    // high 16 bits.
    int32_t screenOf(double x, double y) {
        const NodePoint p{2, int32_t(x * 1000), int32_t(y * 1000)};
        int32_t s = 0;
        node_toScreen(doc, &p, &s, 1);
        return s;
    }
    int width_ = 0;
};

TEST_F(NodeDraw, DrawingALoopTwiceRestoresTheImage) {
    const int32_t loop =
        addLoop({{1, 40, 40}, {2, 90, 40}, {5, 110, 80}, {5, 90, 120}, {2, 40, 120}, {2, 40, 40}},
                NODE_LOOP_MARKERS);
    ASSERT_TRUE(store()->nodeLoops[loop].flags & NODE_LOOP_VISIBLE);
    // Runs the four combinations of the two settings; each must be its own inverse, whichever way
    // the lines and markers are drawn.
    for (int32_t lineXor : {0, 1})
        for (int32_t digi : {0, 1 | 2 | 4}) {
            SCOPED_TRACE(testing::Message() << "LINEXOR " << lineXor << " DIGIGLBL " << digi);
            node_modeModule().lineXor = lineXor;
            node_modeModule().digiGlobal = digi;
            const Image before = image();
            node_drawLoops(doc, loop, 1, 1);
            // Without this check a call that draws nothing would pass the comparison below.
            EXPECT_NE(image(), before);
            node_drawLoops(doc, loop, 1, 1);
            EXPECT_EQ(image(), before);
        }
}

TEST_F(NodeDraw, AMarkerStaysNearItsPoint) {
    for (int32_t digi : {0, 4}) {
        SCOPED_TRACE(digi);
        node_modeModule().digiGlobal = digi;
        // The largest distance in pixels, across or down, at which a marker may change the image;
        // markers are larger with digiGlobal at 4.
        const int reach = digi ? 5 : 3;
        const int32_t at = screenOf(150, 200);
        // Each half is cast to int16_t, so a position left of or above the window comes out
        // negative.
        const int v = int16_t(at & 0xFFFF), h = int16_t(uint32_t(at) >> 16);
        for (int32_t code : {1, 2, 3, 4, 5, 5 | NODE_POINT_SELECTED}) {
            const Image before = image();
            // The record's own coordinates are zero and don't matter here: the marker is expected
            // at the screen position passed beside it.
            const NodePoint p{code, 0, 0};
            showPointCodes(win, &p, &at, 1);
            const Image after = image();
            int changed = 0;
            for (size_t i = 0; i < after.size(); ++i) {
                if (after[i] == before[i]) continue;
                ++changed;
                const int x = int(i % size_t(width_)), y = int(i / size_t(width_));
                EXPECT_LE(std::abs(x - h), reach) << code;
                EXPECT_LE(std::abs(y - v), reach) << code;
            }
            EXPECT_GT(changed, 0) << code;
            showPointCodes(win, &p, &at, 1);
            EXPECT_EQ(image(), before);
        }
    }
    // A code no marker stands for is a note.
    xvt_test_answer_next(1);
    const NodePoint bad{7, 0, 0};
    const int32_t at = screenOf(150, 200);
    showPointCodes(win, &bad, &at, 1);
    bool noted = false;
    // The text may be in any control of the note, so all of them are searched.
    for (const auto& [id, text] : xvt_test_last_modal().texts)
        noted = noted || text == "showPointCodes 7";
    EXPECT_TRUE(noted);
}

// Over a point's marker, its selection mark turns it into the selected point's marker.
TEST_F(NodeDraw, TheSelectionMarkTurnsAMarkerIntoTheSelectedOne) {
    const int32_t at = screenOf(150, 200);
    const Image blank = image();
    for (int32_t code = 1; code <= 5; ++code) {
        SCOPED_TRACE(code);
        const NodePoint plain{code, 0, 0}, selected{code | NODE_POINT_SELECTED, 0, 0};
        // The selected marker is drawn to get the wanted image and drawn again to remove it, so
        // the plain marker below starts from the blank image.
        showPointCodes(win, &selected, &at, 1);
        const Image wanted = image();
        showPointCodes(win, &selected, &at, 1);
        showPointCodes(win, &plain, &at, 1);
        // The mark must be exactly the XOR difference between the two markers. Toggling it and
        // drawing the plain marker once more then leads back to the blank image.
        togglePoint(win, uint32_t(code), at);
        EXPECT_EQ(image(), wanted);
        togglePoint(win, uint32_t(code), at);
        showPointCodes(win, &plain, &at, 1);
        EXPECT_EQ(image(), blank);
    }
}

// The glyphs of the tools: above and right of the point, or centred on it; none past glyph 4.
TEST_F(NodeDraw, MarkerGlyphsSitByTheirPoint) {
    const int32_t at = screenOf(150, 200);
    const int v = int16_t(at & 0xFFFF), h = int16_t(uint32_t(at) >> 16);
    // A cell that isn't centred covers rows -11 to -1 and columns 0 to 10 from the point; a
    // centred one covers rows -6 to 4 and columns -5 to 5.
    const struct {
        int32_t glyph;
        int16_t centred;
        int top, left;  // of the 11 x 11 cell, from the point
    } cases[] = {{1, 0, -11, 0}, {-1, 1, -6, -5}, {3, 1, -6, -5}, {0, 0, -11, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glyph);
        const Image before = image();
        node_drawMarkerGlyph(win, c.glyph, at, c.centred);
        const Image after = image();
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            ++changed;
            const int x = int(i % size_t(width_)) - h, y = int(i / size_t(width_)) - v;
            EXPECT_TRUE(x >= c.left && x < c.left + 11 && y >= c.top && y < c.top + 11);
        }
        EXPECT_GT(changed, 0);
        node_drawMarkerGlyph(win, c.glyph, at, c.centred);
        EXPECT_EQ(image(), before);
    }
    const Image before = image();
    node_drawMarkerGlyph(win, 5, at, 0);
    EXPECT_EQ(image(), before);
}

TEST_F(NodeDraw, TheArrowPointsAlongTheFirstSegment) {
    // The angles are those of the screen, where rows count downwards. The segment with dy = -20
    // has the angle pi/2, so it runs down the window.
    const struct {
        double dx, dy, theta;
    } cases[] = {{20, 0, 0}, {-20, 0, M_PI}, {0, -20, M_PI / 2}, {0, 20, 3 * M_PI / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theta);
        const NodePoint p[2] = {{1, 100000, 150000},
                                {2, int32_t((100 + c.dx) * 1000), int32_t((150 + c.dy) * 1000)}};
        int32_t s[2];
        node_toScreen(doc, p, s, 2);
        // The arrow's tip is expected halfway between the two screen points, not at the end of the
        // segment.
        const int tipV = (int16_t(s[0] & 0xFFFF) + int16_t(s[1] & 0xFFFF)) / 2;
        const int tipH = (int16_t(uint32_t(s[0]) >> 16) + int16_t(uint32_t(s[1]) >> 16)) / 2;
        const Image before = image();
        node_drawPolyline(win, s, 2, 0, p);
        const Image after = image();
        // The two barbs lie at theta + 2.35 and theta - 2.35, about 135 degrees from the direction
        // and so behind the tip. For theta = pi/2 the sine is about -0.70 for both, and 8 * -0.70
        // puts their ends some five rows above the tip.
        for (double phi : {c.theta + 2.35, c.theta + 2.35 - 4.7}) {
            const int x = int(std::trunc(tipH + 8 * std::cos(phi)));
            const int y = int(std::trunc(tipV + 8 * std::sin(phi)));
            // Tests the single pixel at the barb's end, truncated to whole pixels, so a barb of
            // another length or angle can miss it.
            const size_t i = size_t(y) * size_t(width_) + size_t(x);
            EXPECT_NE(after[i], before[i]) << phi;
        }
        node_drawPolyline(win, s, 2, 0, p);
        EXPECT_EQ(image(), before);
    }
}

// A loop reaching out of the view leaves the rulers and the tool column as they are.
TEST_F(NodeDraw, DrawingStaysInTheView) {
    const int32_t loop =
        addLoop({{1, 60, 60}, {2, -400, 60}, {2, -400, 900}, {2, 60, 60}}, NODE_LOOP_MARKERS);
    const Image before = image();
    node_drawLoops(doc, loop, 1, 1);
    const Image after = image();
    const Rect16 v = doc->viewRect;
    int inside = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        const int x = int(i % size_t(width_)), y = int(i / size_t(width_));
        // The right and bottom edges don't belong to the view, hence < there and >= at the left
        // and top.
        EXPECT_TRUE(x >= v.left && x < v.right && y >= v.top && y < v.bottom) << x << "," << y;
        ++inside;
    }
    // Part of the loop lies in the view, so something must have changed; otherwise the bounds
    // above would hold for an empty drawing.
    EXPECT_GT(inside, 0);
    node_drawLoops(doc, loop, 1, 1);
}

// A repaint of a part of the view draws the loops there again, wherever the object's box is.
TEST_F(NodeDraw, APartialRepaintDrawsTheLoopsItCovers) {
    addLoop({{1, 40, 40}, {2, 150, 40}, {2, 150, 200}, {2, 40, 40}}, NODE_LOOP_MARKERS);
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const Image shown = image();
    const int32_t corner = screenOf(150, 200);
    const short v = int16_t(corner & 0xFFFF), h = int16_t(uint32_t(corner) >> 16);
    // A square of 20 pixels around the loop's corner at (150, 200), vertical coordinate first. Two
    // segments and a marker meet there.
    const RCT part{short(v - 10), short(h - 10), short(v + 10), short(h + 10)};
    xvt_dwin_invalidate_rect(win, &part);
    xvt_dwin_update(win);
    // XOR makes both mistakes visible: loops left out of the part would be missing, and loops
    // drawn over pixels that weren't cleared would vanish.
    EXPECT_EQ(image(), shown);
}

// Scrolling moves the picture and repaints the strip it uncovers: the loops look as a full repaint
// draws them.
TEST_F(NodeDraw, ScrollingKeepsTheLoopsWhole) {
    addLoop({{1, 40, 40}, {2, 150, 40}, {5, 170, 150}, {2, 150, 260}, {2, 40, 40}},
            NODE_LOOP_MARKERS);
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const double origin = doc->originY;
    // A line down, a page down and a line up leave the view lower than it began, so strips at both
    // edges have been uncovered.
    for (SCROLL_CONTROL what : {SC_LINE_DOWN, SC_PAGE_DOWN, SC_LINE_UP}) {
        ASSERT_TRUE(xvt_test_scroll_win(win, VSCROLL, what));
        // Lets the window handle the scrolling before the update paints what it uncovered.
        xvt_app_process_pending_events();
        xvt_dwin_update(win);
    }
    EXPECT_NE(doc->originY, origin);
    const Image scrolled = image();
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    // The image pieced together by three scrolls must equal one painted in one go; a segment drawn
    // twice or missed at a strip's edge would show.
    EXPECT_EQ(image(), scrolled);
}

TEST_F(NodeDraw, ALoopOutsideTheViewIsLeftOutUntilItIsScrolledIn) {
    const int32_t loop =
        addLoop({{1, 5000, 5000}, {2, 5020, 5000}, {2, 5020, 5020}}, NODE_LOOP_MARKERS);
    EXPECT_FALSE(store()->nodeLoops[loop].flags & NODE_LOOP_VISIBLE);
    const Image before = image();
    // Asking for a redraw must neither paint the loop nor mark it visible while the view stays
    // where it is.
    node_redrawVisible(doc);
    EXPECT_EQ(image(), before);
    EXPECT_FALSE(store()->nodeLoops[loop].flags & NODE_LOOP_VISIBLE);
    // Puts the loop's corner 10 mm from the origin in both directions. The repaint that follows
    // has to set the visible flag itself, as nothing else touches the loop.
    doc->originX = doc->originY = 4990;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    EXPECT_TRUE(store()->nodeLoops[loop].flags & NODE_LOOP_VISIBLE);
    const Image shown = image();
    node_drawLoops(doc, loop, 1, 1);  // taken away again: it was drawn
    EXPECT_NE(image(), shown);
}

}  // namespace
