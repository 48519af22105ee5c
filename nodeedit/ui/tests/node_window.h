// The program with one document window whose focus the tests keep, for point-edit mode.
#pragma once

#include <cmath>
#include <vector>

#include "doc_window_fixture.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/ui/node_mode.h"

class NodeWindowTest : public DocWindowTest {
  protected:
    std::string devices() override { return KAL_SOURCE_DIR "/resources/plotter.def"; }
    void SetUp() override {
        DocWindowTest::SetUp();
        // What the window's start left pending runs now, and the window keeps the focus.
        xvt_app_process_pending_events();
        xvt_scr_set_focus_vobj(win);
    }
    void TearDown() override {
        if (node_modeModule().active) node_leaveMode(doc, 1);
        node_resetModule();
        DocWindowTest::TearDown();
    }
    NodeStore* store() { return &doc->selection->kindData.pointData.nodeStore; }
};

// Point-edit mode on, with what its tests look at and do.
using Image = std::vector<COLOR>;
constexpr int32_t S = NODE_POINT_SELECTED;
// A point of a loop in mm.
struct Mm {
    int32_t code;
    double x, y;
};

class NodeEditTest : public NodeWindowTest {
  protected:
    void SetUp() override {
        NodeWindowTest::SetUp();
        ASSERT_EQ(node_enterMode(doc), 1);
        xvt_dwin_update(win);
    }
    NodeEditState* st() { return doc->selection->nodeEdit; }
    // The view's part of the window's image (the rulers and the status line show the cursor).
    Image image() {
        int w = 0, h = 0;
        xvt_test_get_image_size(win, &w, &h);
        Image all(size_t(w) * size_t(h));
        EXPECT_TRUE(xvt_dwin_read_pixels(win, all.data(), w, h));
        const Rect16 v = doc->viewRect;
        Image out;
        for (int y = std::max<int>(v.top, 0); y < std::min<int>(v.bottom, h); ++y)
            for (int x = std::max<int>(v.left, 0); x < std::min<int>(v.right, w); ++x)
                out.push_back(all[size_t(y) * size_t(w) + size_t(x)]);
        return out;
    }
    // The view as it stands equals what a full repaint draws.
    void expectRepaintAlike() {
        const Image shown = image();
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
        const Image full = image();
        ASSERT_EQ(full.size(), shown.size());
        size_t differing = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differing += full[i] != shown[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
    // A loop of the records (mm) with its fillers, box and flags; drawn as the screen shows it.
    int32_t addLoop(const std::vector<Mm>& mm, uint32_t flags) {
        NodePoint* p = nullptr;
        int32_t slot = dc_insertLoop(store(), int32_t(mm.size()) + 20, -1, &p);
        EXPECT_GE(slot, 0);
        const int32_t loop = store()->nodeSlots[slot].loop;
        for (size_t i = 0; i < mm.size(); ++i)
            p[i] = NodePoint{mm[i].code, int32_t(std::lround(mm[i].x * 1000)),
                             int32_t(std::lround(mm[i].y * 1000))};
        NodeLoop& e = store()->nodeLoops[loop];
        e.pointSlots = int32_t(mm.size());
        node_insertFillerSlots(doc->selection, &p, &e, &slot);
        node_fillSplinePoints(p, e.pointSlots);
        node_computeLoopBox(doc, p, &e);
        e.flags |= flags;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
        return loop;
    }
    NodePoint at(int32_t loop, int32_t i) {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store(), loop, &p);
        const NodePoint r = p[i];
        dc_unlockLoop(store(), slot, 0);
        return r;
    }
    int32_t steps() { return doc->undo ? doc->undo->top : 0; }
    int32_t newestStep() { return doc->undo->stack[steps() - 1].name; }
    void undo() { xvt_test_command(win, UNDO_MENU_UNDO); }
    void redo() { xvt_test_command(win, UNDO_MENU_REDO); }
    void select(int32_t loop, std::vector<int32_t> points) {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store(), loop, &p);
        for (int32_t i : points)
            p[i].code |= S;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        store()->nodeLoops[loop].flags |= NODE_LOOP_SELECTED | NODE_LOOP_MARKERS;
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
};
