// The program with one document window whose focus the tests keep, for point-edit mode.
#pragma once

#include "doc_window_fixture.h"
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
