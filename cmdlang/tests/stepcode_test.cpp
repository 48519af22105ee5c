// The step-code language on test device T: the square job into the spool file, steps as base-95
// records in chunks, and the tool records.
#include "cmdlang/stepcode_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/output_writers.h"

namespace {

using kaltest::expectedStream;

class StepCodes : public kaltest::JobTest {
  protected:
    // Draws, the tool already down, to the points given in device units (across, along).
    void drawSteps(const std::vector<std::pair<double, double>>& points) {
        output_writerState().penIsDown = 1;
        for (const auto& [across, along] : points) {
            const double p[2] = {across / 40, along / 40};
            output_writers().drawTo(nullptr, p);
        }
    }
};

TEST_F(StepCodes, TheSquareJobGoesOutAsStepRecords) {
    // The tool goes up after the loop and again before the return move: a record each time.
    EXPECT_EQ(squareJob("CMDLANGUAGE=28\n"), kaltest::readFile(KAL_TEST_DATA_DIR "/square-28.spo"));
}

TEST_F(StepCodes, LongStepsGoInEqualChunksAndCarryWhatTheDivisionLeaves) {
    struct Case {
        std::vector<std::pair<double, double>> points;  // across, along
        const char* golden;
        double across, along;  // the device position afterwards
    } cases[] = {
        {{{-5, 100}}, "step-100-minus-5", -5, 100},
        {{{0, 40000}}, "step-40000-in-two", 0, 40000},
        // 3 x 23333 = 69999: the unit left over goes with the next step.
        {{{3, 70000}, {3, 70000}}, "step-70000-in-three-then-the-carried-unit", 3, 70000},
        {{{0, 0}}, nullptr, 0, 0},  // a zero step sends nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden ? c.golden : "zero");
        bindToFile("CMDLANGUAGE=28\n");
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
        drawSteps(c.points);
        EXPECT_EQ(received(), c.golden ? expectedStream(c.golden) : "");
        EXPECT_EQ(output_writerState().devicePos[0], c.across);
        EXPECT_EQ(output_writerState().devicePos[1], c.along);
    }
}

TEST_F(StepCodes, ToolRecordsGoOnEveryCall) {
    bindToFile("CMDLANGUAGE=28\n");
    output_writers().toolUpDown(1);
    output_writers().toolUpDown(1);
    EXPECT_EQ(received(), expectedStream("step-tool-up-twice"));
    EXPECT_EQ(output_writerState().penIsDown, 0);
}

}  // namespace
