// The letter-command milling language on test device T: heights from the user values, absolute
// positions with the tool's height, Z moves in pieces, and curves stepped with the speed lowered
// where they are tight.
#include "cmdlang/letter_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/spline.h"
#include "job_fixture.h"

namespace {

using kaltest::expectedStream;

std::vector<std::string> gCommands;

class LetterMilling : public kaltest::JobTest {
  protected:
    void TearDown() override {
        ltr_resetModule();
        gCommands.clear();
        JobTest::TearDown();
    }
    // Row 25 with speed 50 %, surface 2 mm, depth 1.5 mm, travel height 5 mm, 40 units a mm in
    // X and Y, 100 in Z.
    void bind() {
        bindToFile("CMDLANGUAGE=25\n");
        const int32_t r[6] = {50, 20, 15, 50, 40, 100};
        std::copy(r, r + 6, settings().rint);
    }
    // Every command apart, instead of to the device.
    static void keepCommands() {
        output_writers().portWrite = [](PortSettings*, const void* data, int32_t length) {
            const char* bytes = static_cast<const char*>(data);
            gCommands.emplace_back(bytes, length > 0 ? size_t(length) : strlen(bytes));
            return int32_t(1);
        };
    }
};

TEST_F(LetterMilling, HeightsComeFromSurfaceDepthAndTravel) {
    bind();
    EXPECT_DOUBLE_EQ(ltr_zDown(), 3.5);
    EXPECT_DOUBLE_EQ(ltr_zUp(), -3.0);
}

TEST_F(LetterMilling, OnlyTheJobStartAsksTheParameterDialog) {
    EXPECT_EQ(ltr_jobHook(doc.get(), CMDL_HOOK_WINDOW_OPEN), 1);
    EXPECT_EQ(ltr_jobHook(doc.get(), CMDL_HOOK_JOB_START), 0);  // no dialog: no job
    for (int answer : {0, 1}) {
        static int given;
        given = answer;
        OutputServices s = output_services();
        s.askLetterMilling = [](Document*) { return given; };
        ASSERT_EQ(output_installServices(&s), 0);
        EXPECT_EQ(ltr_jobHook(doc.get(), CMDL_HOOK_JOB_START), answer);
    }
}

TEST_F(LetterMilling, MovesAndDrawsGoAsPositionsWithTheToolsHeight) {
    bind();
    const double a[2] = {10, 20}, b[2] = {10, 30}, origin[2] = {0, 0};
    ASSERT_EQ(output_writers().begin(doc.get()), 1);
    EXPECT_EQ(device().resolution, 40);
    // The first tool-up of the job sends nothing.
    output_writers().moveTo(doc.get(), a);
    output_writers().drawTo(doc.get(), b);
    output_writers().moveTo(doc.get(), origin);
    EXPECT_EQ(received(), expectedStream("ltr-begin-speed-50") + expectedStream("ltr-first-move") +
                              expectedStream("ltr-draw-after-move") +
                              expectedStream("ltr-second-move"));
}

TEST_F(LetterMilling, ZMovesGoInPiecesOfAtMost32000Units) {
    bind();
    ltr_moveZ(1000);
    ltr_moveZ(-1);
    ltr_moveZ(0.001);  // less than a unit: nothing
    EXPECT_EQ(received(), expectedStream("ltr-z-1000mm") + expectedStream("ltr-z-up-1mm"));
    EXPECT_DOUBLE_EQ(ltr_module().currentZ, 999);
}

TEST_F(LetterMilling, TightCurvesLowerTheSpeedUntilTheRunEnds) {
    struct Case {
        double radius;
        int32_t index;
    } cases[] = {{150, 0}, {100, 1}, {25, 4}, {22, 5}, {10, 8}, {0.5, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(ltr_speedIndex(c.radius), c.index) << c.radius;

    bind();
    settings().rint[0] = 100;
    keepCommands();
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    // A closed circle of 25 mm around (100, 100) in 16 knots.
    SplineWork& w = spline_module().splineWork;
    const int32_t first = SPLINE_FIRST_KNOT, knots = 16;
    for (int32_t k = 0; k <= knots; ++k) {
        const double angle = 2 * std::numbers::pi * k / knots;
        w.knotX[first + k] = 100 + 25 * std::cos(angle);
        w.knotY[first + k] = 100 + 25 * std::sin(angle);
    }
    plot().lastOutPoint[0] = 100;
    plot().lastOutPoint[1] = 125;
    output_writerState().devicePos[0] = 100 * 40;
    output_writerState().devicePos[1] = 125 * 40;
    output_writerState().penIsDown = 1;
    ltr_curveTo(doc.get(), first, first + knots, 1, 1);
    std::vector<int> speeds;
    int steps = 0;
    for (const std::string& command : gCommands) {
        if (uint8_t(command[0]) == 0x60) speeds.push_back(uint8_t(command[1]));
        if ((uint8_t(command[0]) & 0xF8) == 0x28) ++steps;
    }
    ASSERT_GE(speeds.size(), 3u);
    // 100 % x 0.74 x 1.27 after the first interval, whose curvature sets no radius yet.
    EXPECT_EQ(speeds.front(), 127);
    EXPECT_EQ(speeds[1], 93);
    EXPECT_EQ(speeds.back(), 127);
    EXPECT_GT(steps, knots);
    // The steps add up to the whole circle: the tool ends where it started.
    EXPECT_NEAR(output_writerState().devicePos[0], 100 * 40, 40);
    EXPECT_NEAR(output_writerState().devicePos[1], 125 * 40, 40);
    spline_freeWork();
}

}  // namespace
