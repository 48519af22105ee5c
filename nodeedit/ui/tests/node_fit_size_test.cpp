// Fitting the point-edited object's frame to its loops with dialog 175, answered by script, its
// undo step, and the frame's check.
#include <gtest/gtest.h>

#include <vector>

#include "node_window.h"
#include "nodeedit/ui/fit_size_dialog.h"

namespace {

// Runs the fit-size dialog on loops laid down by the test and reads the result back from the
// selected object's frame, whose four numbers are top, left, bottom and right. The dialog is
// modal, so its scripted answer has to be queued before the call that opens it. The fixture puts
// the module's state back to its defaults for each test, because that state lives outside the
// document. The last test leaves the dialog out and calls the frame's check directly.
class NodeFitSize : public NodeEditTest {
  protected:
    void SetUp() override {
        NodeEditTest::SetUp();
        node_fitSizeModule() = FitSizeModule{};
    }
    double* frame() { return doc->selection->kindData.pointData.nodeRefBox; }
    std::vector<double> frameNow() { return {frame()[0], frame()[1], frame()[2], frame()[3]}; }
};

bool checked(WINDOW dlg, int id) {
    return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id));
}

TEST_F(NodeFitSize, TheCheckedEdgesMeetTheLoopsInOneStep) {
    addLoop({{1, 10, 5}, {2, 60, 5}, {2, 60, 25}}, 0);
    addLoop({{1, 20, 10}, {2, 30, 20}}, 0);
    frame()[0] = 1, frame()[1] = 2, frame()[2] = 3, frame()[3] = 4;
    const int32_t before = steps();
    // Starts as true, so that the false expected below can only come from the press on the missing
    // button.
    bool keep = true;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        keep = xvt_test_press(dlg, FITDLG_KEEP);  // the menu's form has no "Unverändert"
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_FIT));
    });
    xvt_test_command(win, 1549);
    EXPECT_FALSE(keep);
    // The loops together span y 5 to 25 and x 10 to 60; the second lies inside the first and adds
    // nothing.
    EXPECT_EQ(frameNow(), (std::vector<double>{5, 10, 25, 60}));
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_FIT_SIZE);
    undo();
    EXPECT_EQ(frameNow(), (std::vector<double>{1, 2, 3, 4}));
    redo();
    EXPECT_EQ(frameNow(), (std::vector<double>{5, 10, 25, 60}));

    // Leaving's form offers "Unverändert", which changes nothing.
    xvt_test_answer_next(FITDLG_KEEP);
    EXPECT_EQ(node_fitSizeDialog(doc, 0), NODE_FIT_KEPT);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(NodeFitSize, ThePairButtonsSwitchBothBoxes) {
    // Only one box of the first pair starts checked: the first press fills the pair, the second
    // clears it, which leaves no box checked and the fit button disabled.
    node_fitSizeModule() = FitSizeModule{{1, 0, 0, 0}};
    std::vector<bool> seen;
    bool fitWhileNone = true;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_ZERO_PAIR));
        seen.push_back(checked(dlg, FITDLG_X));
        seen.push_back(checked(dlg, FITDLG_Y));
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_ZERO_PAIR));
        seen.push_back(checked(dlg, FITDLG_X));
        seen.push_back(checked(dlg, FITDLG_Y));
        fitWhileNone = xvt_test_press(dlg, FITDLG_FIT);  // disabled: nothing is checked
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_SIZE_PAIR));
        seen.push_back(checked(dlg, FITDLG_HEIGHT));
        seen.push_back(checked(dlg, FITDLG_WIDTH));
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_CANCEL));
    });
    EXPECT_EQ(node_fitSizeDialog(doc, 1), NODE_FIT_CANCELLED);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_FALSE(fitWhileNone);
}

TEST_F(NodeFitSize, AZeroSizePassesTheCheckAndANegativeOneFails) {
    frame()[0] = 5, frame()[1] = 10, frame()[2] = 5, frame()[3] = 60;  // height 0
    // Cleared first, so that finding it set afterwards shows the check set it.
    doc->selection->flags &= ~OBJ_F_OUTLINE_ONLY;
    EXPECT_EQ(node_checkBox(doc), NODE_OK);
    EXPECT_NE(doc->selection->flags & OBJ_F_OUTLINE_ONLY, 0u);
    frame()[2] = 25, frame()[3] = 9;  // width -1
    EXPECT_EQ(node_checkBox(doc), NODE_E_BAD_BOX);
    EXPECT_EQ(node_resultMessage(NODE_E_BAD_BOX), 2059);
}

}  // namespace
