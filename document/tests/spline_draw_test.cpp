/*
 * Feeds knots straight into the shared spline work arrays, has the run drawn and checks the line
 * points that reach the document's lineTo slot. Screen drawing divides segments by their size in
 * pixels, while output copies step by a length in millimetres and report their progress to the job
 * services. The slot and the job doubles write into one global record, which shows how their calls
 * interleave. Work arrays and services are global too, so each test sets them up afresh and gives
 * them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/spline.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/spline_draw.h"
#include "trace_capture.h"

namespace {

// What the slots and the job saw, in order.
struct Seen {
    std::vector<ContourPoint> lines;
    std::vector<int16_t> lastStepAtLine;  // the last-step flag while each line point came
    std::vector<std::string> events;
    // The values last passed to setCurveRun; lineTo copies lastStep beside each point, which ties
    // a line to the job state at that moment.
    int16_t active = 0, lastStep = 0;
};
// The recording lambdas capture nothing, so they need a global to write to; SetUp resets it for
// each test.
Seen seen;

class SplineDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen{};
        ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
        doc = std::make_unique<Document>();
        ASSERT_EQ(doc_initRecord(doc.get(), 0), 0);
        doc->drawSlots.lineTo = [](Document*, const ContourPoint* p) {
            seen.lines.push_back(*p);
            seen.lastStepAtLine.push_back(seen.lastStep);
        };
    }
    void TearDown() override {
        // Services outlive the document. Left installed, the doubles of installJob would reach
        // later tests, among them the one that expects no services.
        core_installServices(nullptr);
        doc_installSnapshot(nullptr);
        spline_freeWork();
    }
    static SplineWork& work() { return spline_module().splineWork; }
    // Writes the knots from SPLINE_FIRST_KNOT on and returns the index of the last one, inclusive
    // as the emit functions take it. Two knots occupy entries 2 and 3, so the result is 3. The
    // work arrays must be allocated first.
    static int32_t place(std::initializer_list<std::pair<double, double>> knots) {
        int32_t i = SPLINE_FIRST_KNOT;
        for (auto [x, y] : knots) {
            work().knotX[i] = x;
            work().knotY[i] = y;
            ++i;
        }
        return i - 1;
    }
    static void installJob() {
        // Starts from a copy of the current table, so that entries not replaced here keep their
        // values.
        CoreServices core = core_services();
        core.outputScale = [] { return 2.0; };
        core.plotStep = [] { return 0.5; };
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_EQ(core_installServices(&core), 0);
        DocServicesSnapshot services = doc_servicesSnapshot();
        services.job.setCurveRun = [](int16_t active, int16_t lastStep) {
            seen.active = active;
            seen.lastStep = lastStep;
            seen.events.push_back("run " + std::to_string(active) + std::to_string(lastStep));
        };
        services.job.jobHook = [](Document*, int32_t phase) {
            seen.events.push_back("hook " + std::to_string(phase));
        };
        ASSERT_EQ(doc_installSnapshot(&services), 0);
    }
    std::unique_ptr<Document> doc;
};

TEST_F(SplineDrawTest, TwoKnotRunIsOneLineToItsLastKnotWithoutSolving) {
    int32_t last = place({{0, 0}, {3, 4}});
    // No chord length can be negative, so the value surviving the call proves that the two-knot
    // shortcut skipped the solver.
    work().chord[2] = -7;  // a solve would overwrite it
    spline_emitToDevice(doc.get(), 2, last, 0, 1);
    ASSERT_EQ(seen.lines.size(), 1u);
    EXPECT_EQ(seen.lines[0].code, PT_LINE);
    EXPECT_EQ(seen.lines[0].x, 3.0);
    EXPECT_EQ(seen.lines[0].y, 4.0);
    EXPECT_EQ(work().chord[2], -7.0);
    EXPECT_EQ(spline_module().splineRunFirst, 2);
    EXPECT_EQ(spline_module().splineRunLast, 3);
}

TEST_F(SplineDrawTest, ScreenDrawingStepsInThirdsUnlessAThirdIsBelowAPixel) {
    int32_t last = place({{0, 0}, {10, 0}, {20, 0}});
    doc->pixelsPerMmX = 4;
    spline_emitToDevice(doc.get(), 2, last, 0, 1);
    // A third of 10 mm is 3.33 mm or 13.3 pixels at 4 pixels per mm, so both segments are divided:
    // 2 x 3 = 6 lines.
    ASSERT_EQ(seen.lines.size(), 6u);
    const double xs[] = {10.0 / 3, 20.0 / 3, 10, 40.0 / 3, 50.0 / 3, 20};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen.lines[i].code, PT_LINE);
        EXPECT_NEAR(seen.lines[i].x, xs[i], 1e-9);
        EXPECT_NEAR(seen.lines[i].y, 0, 1e-9);
    }
    EXPECT_EQ(spline_module().splineSegmentCount, 2);

    seen = Seen{};
    doc->pixelsPerMmX = 0.2;  // a third of 10 mm is 0.67 pixels
    last = place({{0, 0}, {10, 0}, {20, 0}});
    spline_emitToDevice(doc.get(), 2, last, 0, 1);
    ASSERT_EQ(seen.lines.size(), 2u);
    EXPECT_EQ(seen.lines[0].x, 10.0);
    EXPECT_EQ(seen.lines[1].x, 20.0);
    EXPECT_EQ(doc->outputPointCount, 0);
}

TEST_F(SplineDrawTest, OutputStepsTellTheJobAndMarkTheLastStep) {
    installJob();
    doc->mode = DOC_MODE_EDIT | DOC_MODE_OUTPUT_COPY;
    // straight segments step by a quarter chord: trunc(10 / 2.5) + 1 = 5 steps of 2 mm
    int32_t last = place({{0, 0}, {10, 0}, {20, 0}});
    spline_emitToDeviceFwd(doc.get(), 2, last, 0, 1);
    ASSERT_EQ(seen.lines.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(seen.lines[i].x, 2.0 * double(i + 1), 1e-9);
    // Of the ten line points two are the knots at 10 and 20, which leaves 8.
    EXPECT_EQ(doc->outputPointCount, 8);  // the knots are not counted
    // The scale 2.0 times the plot step 0.5 from installJob.
    EXPECT_EQ(spline_module().splineOutputStep, 1.0);
    // only the line to the run's last knot goes out as the last step
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(seen.lastStepAtLine[i], 0) << i;
    EXPECT_EQ(seen.lastStepAtLine[9], 1);
    // The digits are active and last step. The run is opened, the last step is announced before
    // its line is drawn, and both flags are cleared at the end so that nothing drawn later counts
    // as part of the curve.
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"run 10", "hook 6", "run 11", "hook 7", "run 00"}));
    EXPECT_EQ(seen.active, 0);
}

TEST_F(SplineDrawTest, WithoutServicesOutputStepsByUnitScaleAndTellsNoJob) {
    doc->mode = DOC_MODE_EDIT | DOC_MODE_OUTPUT_COPY;
    int32_t last = place({{0, 0}, {10, 0}, {20, 0}});
    // The missing services are reported in the trace, so it is captured around the call; each of
    // the four entries must be named in it.
    std::string trace = kaltest::traceOf([&] { spline_emitToDevice(doc.get(), 2, last, 0, 1); });
    EXPECT_EQ(seen.lines.size(), 10u);  // steps of 2 mm, as with the unit scale and step
    EXPECT_EQ(spline_module().splineOutputStep, 1.0);
    EXPECT_TRUE(seen.events.empty());
    for (const char* entry : {"outputScale", "plotStep", "setCurveRun", "jobHook"})
        EXPECT_TRUE(kaltest::tracesMissingService(trace, entry)) << entry;
}

TEST_F(SplineDrawTest, ClosedRunIsDrawnOnceRound) {
    // The last knot repeats the first, so five knots make four segments.
    int32_t last = place({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // A third of 10 mm is 0.17 pixels here, below the limit of one pixel, so each segment is a
    // single line.
    doc->pixelsPerMmX = 0.05;  // knots only
    spline_emitToDevice(doc.get(), 2, last, 1, 1);
    // The pen already stands on the first knot, which therefore gets no line of its own; the
    // fourth line returns to it.
    ASSERT_EQ(seen.lines.size(), 4u);
    EXPECT_EQ(seen.lines[1].x, 10.0);
    EXPECT_EQ(seen.lines[1].y, 10.0);
    EXPECT_EQ(seen.lines[3].x, 0.0);
    EXPECT_EQ(seen.lines[3].y, 0.0);
}

}  // namespace
