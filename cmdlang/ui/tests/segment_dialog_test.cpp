/*
 * Checks the question asked before a plot segment is put out. The pressed button becomes the
 * return value, while the mark option is changed directly in the caller's option word. The last
 * test also covers a kept message, which is shown in a dialog of its own ahead of the question.
 */
#include "cmdlang/ui/segment_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlang/generic_writers.h"
#include "output/output_report.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

class SegmentDialog : public UiTest {};

TEST_F(SegmentDialog, AnswersByButtonAndTogglesTheMarkOption) {
    struct Case {
        int button;
        int answer;
    } cases[] = {{SEGMENT_PLOT, 1}, {SEGMENT_NEXT, 2}, {SEGMENT_STOP, 3}};
    for (const Case& c : cases) {
        // The mark button clears bit 0x10 and leaves the rest, so 0x11 becomes 0x01. The change
        // shows at once, while the dialog is still open, and stays whichever button ends it.
        int32_t options = 0x11;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, SEGMENT_TEXT),
                      "Soll das Segment (x=2, y=3) ausgegeben werden ?");
            EXPECT_TRUE(xvt_test_last_modal().visible.at(SEGMENT_MARK));
            xvt_test_press(dlg, SEGMENT_MARK);
            EXPECT_EQ(options, 0x01);
            xvt_test_press(dlg, c.button);
        });
        EXPECT_EQ(dev_askSegment(2, 3, 0, &options), c.answer);
        EXPECT_EQ(options, 0x01);
    }
}

// With the third argument set to 1, pressing the skip or mark button has no effect and reports
// false. Closing the window answers 0, which is distinct from the three button answers.
TEST_F(SegmentDialog, SegmentingBetweenElementsOffersNoSkipAndNoMark) {
    int32_t options = 0x10;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_FALSE(xvt_test_press(dlg, SEGMENT_NEXT));
        EXPECT_FALSE(xvt_test_press(dlg, SEGMENT_MARK));
        xvt_test_close(dlg);
    });
    EXPECT_EQ(dev_askSegment(1, 1, 1, &options), 0);
    EXPECT_EQ(options, 0x10);
}

// A message kept while the previous segment ran comes before the question about the next one.
TEST_F(SegmentDialog, WhatTheLastSegmentKeptIsToldBeforeTheQuestion) {
    kaltest::ProgramServices services;
    // Empties the report first, so that the text kept on the next line is the only one waiting.
    outrep_take();
    outrep_keepText("vectLast ungerade ");
    std::vector<std::string> seen;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        seen.push_back(xvt_test_ctl_text(dlg, 5));
        xvt_test_press(dlg, 1);
        // Registered from inside the first dialog's handler, because the question is the next
        // modal to open after the message. The order of the entries in the vector then proves the
        // order on screen.
        xvt_test_on_next_modal([&](WINDOW segment) {
            seen.push_back(xvt_test_ctl_text(segment, SEGMENT_TEXT));
            xvt_test_press(segment, SEGMENT_STOP);
        });
    });
    int32_t options = 0x01;
    EXPECT_EQ(dev_askSegment(2, 3, 0, &options), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"vectLast ungerade ",
                                              "Soll das Segment (x=2, y=3) ausgegeben werden ?"}));
    EXPECT_TRUE(outrep_take().empty());
}

}  // namespace
