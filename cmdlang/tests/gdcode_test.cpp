// The G/D-code languages on test device T: point records, the object job of CMDL_GDCODE_CURVE,
// native arcs and the start strings while the plot window is open.
#include "cmdlang/gdcode_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cmdlang/binder.h"
#include "core/spline.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/plot_state.h"

namespace {

using kaltest::expectedStream;

class GdCode : public kaltest::JobTest {
  protected:
    // The point still pending in the module would otherwise carry over into the next test, as
    // NearPointsMergeIntoOneRecord ends with one unsent.
    void TearDown() override {
        gd_resetModule();
        JobTest::TearDown();
    }
};

// Of the code 0x102 only the low byte 0x02 is kept, and the second byte is 0. Then come two
// four-byte numbers: 1.0 is 0.5 times 2 to the power 1, and with the exponent bias of 128 its
// first word is 0x4080, stored low byte first as 80 40.
TEST_F(GdCode, CoordinatesAreFFloating) {
    uint8_t record[GD_RECORD_SIZE];
    gd_pointRecord(0x102, 1.0, 0.0, record);
    const uint8_t expected[GD_RECORD_SIZE] = {0x02, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0};
    // Building the strings from iterators keeps the zero bytes, which a C string comparison would
    // stop at.
    EXPECT_EQ(std::string(record, record + GD_RECORD_SIZE),
              std::string(expected, expected + GD_RECORD_SIZE));
}

TEST_F(GdCode, AnObjectIsItsPointRecordsEndingWithCodeSix) {
    loop(10, 10, 10, 10, {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 0}});
    prepare("CMDLANGUAGE=20\n");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(spool(), kaltest::readFile(KAL_TEST_DATA_DIR "/triangle-20.spo"));
}

TEST_F(GdCode, NearPointsMergeIntoOneRecord) {
    bindToFile("CMDLANGUAGE=20\n");
    gd_objectBegin(doc.get(), nullptr);
    // The next point lies 0.8 and 0.5 units away, about 0.94 in all, and is merged; the one at 400
    // units is far enough to get its own record.
    gd_pointSink(GD_CODE_MOVE, 0, 0);
    gd_pointSink(2, 0.02 * 40, 0.5);  // merged into the move
    gd_pointSink(2, 400, 0);
    gd_objectEnd(doc.get(), nullptr);
    EXPECT_EQ(received(), "D74M" + expectedStream("gd-merged-points"));

    // An open knot takes the code of the point merged into it.
    gd_module().firstPoint = 1;
    // The point half a unit away is merged as before, but here the pending record ends up with the
    // draw's code 2 and not the knot's.
    gd_pointSink(GD_CODE_KNOT_OPEN, 0, 0);
    gd_pointSink(2, 0.5, 0);
    EXPECT_EQ(gd_module().pendingCode, 2);
}

TEST_F(GdCode, CurveKnotsGoOutInDeviceUnitsForTheDeviceToInterpolate) {
    bindToFile("CMDLANGUAGE=20\n");
    // The knot arrays written in the loop belong to this work area, so it must be allocated first
    // and freed after the last case.
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    plot().segOffsetAlong = 2;
    plot().segOffsetAcross = 1;
    plot().plotState.jobLength = 10;
    struct Case {
        int16_t rotate;
        double moveX, moveY;
        const char* golden;
    } cases[] = {{0, 120, 120, "gd-knots"}, {1, 160, 400, "gd-knots-turned"}};
    // The moves match knot 2 at (1, 2) with 40 units per mm. Unturned, 1 + 2 along and 2 + 1
    // across give 120, 120. Turned, the axes swap and one is mirrored in the job length: 2 + 2
    // gives 160, and 10 - 1 + 1 gives 400.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        plot().optRotate = c.rotate;
        SplineWork& w = spline_module().splineWork;
        w.knotX[2] = 1;
        w.knotY[2] = 2;
        w.knotX[3] = 3;
        w.knotY[3] = 4;
        gd_objectBegin(doc.get(), nullptr);
        gd_pointSink(GD_CODE_MOVE, c.moveX, c.moveY);  // where the run starts
        doc->drawSlots.curveTo(doc.get(), 2, 3, 0, 1);
        gd_objectEnd(doc.get(), nullptr);
        EXPECT_EQ(received(), expectedStream(c.golden));
        // Reading the received bytes ends the use of the port, so the next case needs it opened
        // again.
        openPort();
    }
    spline_freeWork();
}

TEST_F(GdCode, ArcsBelowTheMinimumAngleAreDraws) {
    bindToFile("CMDLANGUAGE=16\n");
    // The arc holds its angles in radians, so 0.05 degrees is converted here.
    const double small = 0.05 / 57.2957795131;
    struct Case {
        double endAngle;
        const char* golden;
    } cases[] = {{small, "gd-arc-below-minimum"}, {M_PI / 2, "gd-arc-quarter"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The pairs have the sine part first: at angle 0 the end pair would be 0, 100, the same as
        // the start. The small angle moves the end by only about 0.087.
        const Arc arc{
            0,   100, 0,          0, 100 * std::sin(c.endAngle), 100 * std::cos(c.endAngle),
            100, 0,   c.endAngle, 0};
        output_writers().arcTo(doc.get(), &arc);
        EXPECT_EQ(received(), expectedStream(c.golden));
        openPort();
    }
}

TEST_F(GdCode, StartStringsCarryTheUsersValuesWhileTheWindowIsOpen) {
    bindToFile(
        "CMDLANGUAGE=16\nRINT1=30\nRINT2=4\nSTRINITCUT=\"CUT%d,%d;\"\nSTRINITDRAW=\"%n%d\"\n");
    settings().rint[0] = 0;
    settings().rint[1] = 7;
    settings().cut = 1;
    const double window[4] = {600, 0, 0, 1000};
    // The order is top, left, bottom, right.
    std::copy(window, window + 4, plot().deviceWindow);
    // The addresses are kept because closing the window must put back the very same pointers, not
    // just equal texts.
    const char* cut = device().strInitCut;
    const char* draw = device().strInitDraw;
    ASSERT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_OPEN), 1);
    // The %d has become the user's 7, not the definition's 4, while %n stays in the text as it is.
    EXPECT_STREQ(device().strInitDraw, "%n7");
    EXPECT_EQ(output_writers().begin(doc.get()), 1);
    EXPECT_EQ(received(), expectedStream("gd-start-strings"));
    EXPECT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE), 1);
    EXPECT_EQ(device().strInitCut, cut);
    EXPECT_EQ(device().strInitDraw, draw);
    EXPECT_STREQ(device().strInitCut, "CUT%d,%d;");
    EXPECT_EQ(plot().plotState.dialectData, nullptr);
    // A second close finds nothing left to restore and reports 0.
    EXPECT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE), 0);
}

}  // namespace
