// The text record languages on test device T: each writer's records, and whole jobs into the
// spool file.
#include "cmdlang/text_record_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "cmdlang/binder.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "resources/res_set.h"

namespace {

using kaltest::expectedStream;

// The answers the speed prompt gives, in order; when they run out it is cancelled.
std::vector<std::string> gAnswers;
// The index of the next answer and so the number of answers given; a cancelled prompt does not
// count. Global, like the answers, because the service lambda captures nothing.
int gAsked = 0;

class TextRecords : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        gAnswers.clear();
        gAsked = 0;
        OutputServices s = output_services();
        s.askText = [](int textId, char* answer, int size) {
            char prompt[64];
            EXPECT_STREQ(res_getString(textId, prompt, sizeof prompt), "Please enter speed:");
            if (size_t(gAsked) >= gAnswers.size()) return 0;
            text_copy(answer, size_t(size), gAnswers[size_t(gAsked++)].c_str());
            return 1;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        savedSet_ = res_currentSet();
        // The prompt is compared with its English text, so the set in use must not depend on what
        // ran before. TearDown puts the saved set back.
        res_useBuiltinSet();
    }
    void TearDown() override {
        trec_resetModule();
        res_useSet(savedSet_);
        JobTest::TearDown();
    }
    // A point (across, along) that lies the given device units from the origin.
    const ResSet* savedSet_ = nullptr;

    // Device T has 40 units per mm, so 200 units become 5 mm.
    static void at(double across, double along, double p[2]) {
        p[0] = across / 40;
        p[1] = along / 40;
    }
};

TEST_F(TextRecords, TheSquareJobGoesOutAsRelativeRecords) {
    EXPECT_EQ(squareJob("CMDLANGUAGE=12\n"), kaltest::readFile(KAL_TEST_DATA_DIR "/square-12.spo"));
}

// A move of 0.9 units leaves the device position at 0 and one of 1500.7 leaves it at 1500: the
// fraction does not enter the position from which the next step is counted.
TEST_F(TextRecords, M69CountsOnlyWholeDeviceUnits) {
    bindToFile("CMDLANGUAGE=22\n");
    struct Case {
        double along;
        const char* golden;
        double position;
    } cases[] = {{0.9, "m69-below-one-unit", 0}, {1500.7, "m69-three-decimals", 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
        double p[2];
        at(0, c.along, p);
        trec_m69MoveTo(nullptr, p);
        EXPECT_EQ(received(), expectedStream(c.golden));
        EXPECT_EQ(output_writerState().devicePos[1], c.position);
        // received() has closed the port, so the next case needs it open again.
        openPort();
    }
}

TEST_F(TextRecords, M69AsksForASpeedUntilOneIsGiven) {
    prepare("CMDLANGUAGE=22\nSTRINIT=\"%nV%s;\"\n");
    // Neither "0" nor "fast" gives a speed above zero, so the prompt returns twice before 12 is
    // taken.
    gAnswers = {"0", "fast", "12"};
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(gAsked, 3);
    EXPECT_EQ(spool(), expectedStream("m69-speed-prompt"));

    // A cancelled prompt still sends the init file, and the job does not run.
    const std::string init = dir_ + "/INIT.TXT";
    std::ofstream(init, std::ios::binary) << "INITFILE;";
    ASSERT_EQ(fsys_splitPath(init.c_str(), &plot().plotState.initFile), 0);
    plot().plotState.initFileOn = 1;
    // With no answers left the first prompt is cancelled, which ends the job with
    // PLOT_JOB_CANCELLED.
    gAnswers.clear();
    gAsked = 0;
    square(10, 10, 10);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
    EXPECT_EQ(spool(), "INITFILE;");
}

TEST_F(TextRecords, AbsoluteRecordsTruncateWithoutPlotOffsets) {
    // CMDL_AT0M sends a draw exactly as a move.
    struct Case {
        const char* lines;
        double across, along;
        const char* golden;
    } cases[] = {
        {"CMDLANGUAGE=24\nPLOTOFFSETX=5\n", 0, -2.7, "md-negative"},
        {"CMDLANGUAGE=39\nRINT1=30\n", 200, 400, "at0m-move-draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bindToFile(c.lines);
        double p[2];
        at(c.across, c.along, p);
        output_writers().moveTo(nullptr, p);
        if (device().cmdLanguage == 39) output_writers().drawTo(nullptr, p);
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

TEST_F(TextRecords, CurveRunStepsAreMarkedInnerOrLast) {
    bindToFile("CMDLANGUAGE=30\n");
    PlotState& s = plot().plotState;
    // The flags a curve run sets around its draws: a draw outside a run, two inner steps, a last
    // step, then an inner step unclipped and one clipped.
    struct Step {
        int16_t active, last, clipped;
    } steps[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}};
    double p[2] = {0, 0};
    for (const Step& step : steps) {
        s.curveRunActive = step.active;
        s.curveRunLastStep = step.last;
        s.drawEndsClipped = step.clipped;
        // Each step goes 1 mm, 40 units, further along, so no draw has zero length.
        p[1] += 1.0;
        trec_uxyDrawTo(nullptr, p);
    }
    EXPECT_EQ(received(), expectedStream("uxy-curve-run"));
}

TEST_F(TextRecords, SxyFeedKeepsTheAcrossPosition) {
    bindToFile("CMDLANGUAGE=2\n");
    output_writerState().devicePos[0] = 400;
    output_writerState().devicePos[1] = 1000;
    // The feed starts a new segment: the along position returns to 0 while across stays at 400,
    // since the material moves in one direction.
    EXPECT_EQ(trec_sxySegmentStart(nullptr, 1, 0, 5), 1);
    EXPECT_EQ(received(), expectedStream("sxy-feed-keeps-across"));
    EXPECT_EQ(output_writerState().devicePos[0], 400);
    EXPECT_EQ(output_writerState().devicePos[1], 0);
}

TEST_F(TextRecords, SxyArcsShorterThanHalfAUnitAreDraws) {
    bindToFile("CMDLANGUAGE=2\n");
    struct Case {
        // A quarter of radius 100 mm is 157 mm long; one of 0.005 mm is 0.0079 mm, about 0.31
        // units and so below the half unit.
        double radius;
        const char* golden;
    } cases[] = {{100, "sxy-arc-quarter"}, {0.005, "sxy-arc-short"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // A quarter counter-clockwise from the device position around the origin.
        output_writerState().devicePos[0] = 0;
        // The device has to stand at the arc's start, (0, radius), here in device units: 100 mm
        // are 4000.
        output_writerState().devicePos[1] = c.radius * 40;
        const Arc arc{0, c.radius, 0, 0, c.radius, 0, c.radius, 0, M_PI / 2, 0};
        output_writers().arcTo(nullptr, &arc);
        EXPECT_EQ(received(), expectedStream(c.golden));
        openPort();
    }
}

}  // namespace
