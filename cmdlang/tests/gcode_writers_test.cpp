/*
 * Drives the writers of command languages 27, 33, 36, 41 and 44 and of the engraver, language 29,
 * and compares the bytes a test device receives with golden streams or short literal texts.
 * bindDevice() loads a device definition and fills the global writer table. A test then calls that
 * table through a small script of steps, or directly through arcTo and jobHook. Writers, settings
 * and plot state are shared globals, so a test makes its own changes to them after binding. Where
 * a test opens the plot window through the hook, it does so before begin or the job-start
 * question.
 */
#include "cmdlang/gcode_writers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "cmdlang/engraver_writers.h"
#include "document/document.h"
#include "machine_tool_fixture.h"
#include "output/output_geometry.h"

namespace {

using kaltest::gPrompt;
using kaltest::machineStream;

// A step of a writer script: 'B' begin, 'E' end, 'U' lift, 'L' lower, 'M' move, 'D' draw (to
// across, along in mm).
struct Op {
    // The steps 'B', 'E', 'U' and 'L' ignore the two numbers, so a script leaves them out.
    char kind;
    double across = 0, along = 0;
};

class MachineWriters : public kaltest::MachineToolTest {
  protected:
    // Each step goes straight to the table without a null check, so a test that has set toolUpDown
    // to null may script only 'M' and 'D'. The document passed on is null.
    void run(const std::vector<Op>& ops) {
        OutputWriters& w = output_writers();
        for (const Op& op : ops) {
            const double p[2] = {op.across, op.along};
            switch (op.kind) {
                case 'B':
                    w.begin(nullptr);
                    break;
                case 'E':
                    w.end(nullptr);
                    break;
                case 'U':
                    w.toolUpDown(1);
                    break;
                case 'L':
                    w.toolUpDown(0);
                    break;
                case 'M':
                    w.moveTo(nullptr, p);
                    break;
                case 'D':
                    w.drawTo(nullptr, p);
                    break;
                default:
                    // An unknown letter fails the test but does not stop the script.
                    ADD_FAILURE() << op.kind;
            }
        }
    }
};

TEST_F(MachineWriters, TwoDecimalsLiftAndLowerWithMCodesOrTheDevicesTexts) {
    struct Case {
        const char* lines;
        int32_t cut;
        const char* golden;
    } cases[] = {
        {"", 0, "gcode27-tool-cut-clear"},
        {"", 1, "gcode27-tool-cut-set"},
        // a device with tool texts has them in force, from the parameter record's defaults
        {"STRPENUP=\"U\\x0D\\x0A\"\nSTRPENDOWN=\"D\\x0D\\x0A\"\n", 0, "gcode27-device-texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The module state outlives a pass of the loop. Resetting it before the bind makes each
        // case start from its own definition, with or without tool texts.
        mtool_resetModule();
        bindDevice(std::string("CMDLANGUAGE=27\nRESOLUTION=1\nRINT5=250\nRINT6=7\n") + c.lines);
        settings().cut = c.cut;
        run({{'B'}, {'L'}, {'U'}, {'L'}, {'U'}, {'E'}});
        EXPECT_EQ(received(), machineStream(c.golden));
    }
}

TEST_F(MachineWriters, MovesAndCutsInEachLanguagesNumberFormat) {
    struct Case {
        int language;
        const char* golden;
    } cases[] = {{27, "gcode27-moves"}, {33, "gcode33-moves"}, {44, "gcode44-moves"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bindDevice("RESOLUTION=1\nCMDLANGUAGE=" + std::to_string(c.language) + "\n");
        // Without a tool writer no lift or lower text mixes with the coordinates, so the stream
        // shows the number format alone. It has to follow bindDevice(), which fills the table
        // again.
        output_writers().toolUpDown = nullptr;
        // the zero tail goes, -0.7 units truncate toward zero with integers
        run({{'M', 0, 12.5}, {'D', 3.25, 7}, {'D', -0.7, -0.7}});
        EXPECT_EQ(received(), machineStream(c.golden));
    }
}

TEST_F(MachineWriters, OneDecimalNumbersLinesAndGoesOnFromTenAfterTheLast) {
    bindDevice(
        "CMDLANGUAGE=36\nRESOLUTION=10\nRINT5=120\nSTRINIT=\"G90\"\nSTREND=\"M30\"\n"
        "STRPENUP=\"Z5\"\nSTRPENDOWN=\"Z-1\"\n");
    Document doc{};
    text_copy(doc.file.name, sizeof doc.file.name, "SCHILDER1.KAL");
    plot().plotState.sourceDocument = &doc;
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    run({{'B'}, {'M', 1.25, 2.5}});
    // Putting the counter on its last value lets the very next line show the wrap to ten, without
    // sending all the lines before it.
    mtool_rowData(GCODE_ROW_1DEC_N)->lineCounter = GCODE_LINE_LAST_N;
    run({{'D', 2, 3}, {'E'}});
    EXPECT_EQ(received(), machineStream("gcode36"));
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_CLOSE), 1);
    // Closing the window must leave no dialect data behind in the plot state.
    EXPECT_EQ(plot().plotState.dialectData, nullptr);
}

TEST_F(MachineWriters, TheZLanguagePlungesOnceAndLeavesOutWhatIsInForce) {
    bindDevice("CMDLANGUAGE=41\nRESOLUTION=10\nRINT1=5\nRINT2=3\n");
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    // The start runs as a script of its own so that the clock can be read before any move is made.
    run({{'B'}});
    // the two pauses of the start, on the ports' clock
    EXPECT_EQ(system_.clock.now, 2000u);
    // Each draw changes one coordinate: the first goes from 2 to 3 along with across still 1, the
    // second from 1 to 2 across with along still 3. The unchanged value is the one already in
    // force.
    run({{'M', 1, 2}, {'D', 1, 3}, {'D', 2, 3}});
    // two quarter circles of radius 1 mm in the same direction
    const Arc first = arc(2, 2, 1, 0, 90, 0), second = arc(2, 2, 1, 90, 180, 0);
    output_writers().arcTo(nullptr, &first);
    // This arc begins where the first one ended, at (2, 3), and turns the same way.
    output_writers().arcTo(nullptr, &second);
    run({{'E'}});
    const std::string bytes = received();
    // substr throws when its start lies past the end, so the length is checked first. The stream
    // is 150 NUL bytes, 8 bytes of start text, the job and 20 NUL bytes, which leaves the total
    // less 178 for the job.
    ASSERT_GT(bytes.size(), 170u);
    EXPECT_EQ(bytes.substr(0, 150), std::string(150, '\0'));
    EXPECT_EQ(bytes.substr(150, 8), machineStream("gcode41-begin"));
    EXPECT_EQ(bytes.substr(158, bytes.size() - 178), machineStream("gcode41-job"));
    EXPECT_EQ(bytes.substr(bytes.size() - 20), std::string(20, '\0'));
}

TEST_F(MachineWriters, IntegersTakeEveryTextFromTheParameterFile) {
    // The pen-up text is a marker word: it would show up in the stream if the device's text were
    // used in place of the one from the parameter file.
    bindDevice("CMDLANGUAGE=44\nRESOLUTION=10\nSTRPENUP=\"never\"\n");
    chooseInitFile("param-int.txt");
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 1);  // nothing is asked
    run({{'B'}, {'M', 0, 1}, {'D', 0, 2}, {'E'}});
    EXPECT_EQ(received(), machineStream("gcode44-texts"));
}

TEST_F(MachineWriters, ArcsGoOutAsArcsAboveTheMinimumAngleAndAsCutsBelow) {
    struct Case {
        int language;
        double from, to;  // degrees round (10, 10) mm, radius 10 mm
        int16_t clockwise;
        const char* expected;
    } cases[] = {
        {27, 0, 90, 0, "G03X10Y20I10J10\r\n"},
        {27, 0, 0.05, 0, "G01X20Y10.01\r\n"},
        {33, 90, 0, 1, "G2X20.000Y10.000R10.000\r\n"},
        {44, 90, 0, 1, "G02 X20 Y10 I10 J10\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        bindDevice("RESOLUTION=1\nCMDLANGUAGE=" + std::to_string(c.language) + "\n");
        output_writers().toolUpDown = nullptr;
        const Arc a = arc(10, 10, 10, c.from, c.to, c.clockwise);
        output_writers().arcTo(nullptr, &a);
        EXPECT_EQ(received(), c.expected);
    }
}

TEST_F(MachineWriters, WithoutNativeArcsTheArcGoesOutAsACut) {
    // This flag value makes the bind leave arcTo null, which is the condition the rest of the test
    // depends on.
    bindDevice("CMDLANGUAGE=33\nRESOLUTION=1\nFLAGS=262144\n");
    EXPECT_EQ(output_writers().arcTo, nullptr);
    Document doc{};
    cmdl_bindWriters(&doc);
    const ContourPoint start{0, 0, 0}, mid{0, 5, 5}, end{0, 10, 0};
    output_writers().toolUpDown = nullptr;
    plot().plotState.scale = 1;
    doc.drawSlots.moveTo(&doc, &start);
    // The expected cut runs straight to the end point (10, 0); the middle point (5, 5) leaves no
    // trace in the stream.
    plot_outArc(&doc, &start, &mid, &end);
    EXPECT_EQ(received(), "G0X0.000Y0.000\r\nG1X10.000Y0.000\r\n");
}

TEST_F(MachineWriters, TheSpeedPromptSetsTheSpeedOfTheJob) {
    struct Case {
        int language;
        std::optional<std::string> answer;
        int16_t result;
        int32_t speed;
    } cases[] = {
        // cancelling keeps the speed and starts the job
        {27, std::nullopt, 1, 250}, {27, "0", 0, 0},   {27, "300", 1, 300},
        {36, std::nullopt, 0, 250}, {36, "-5", 0, -5}, {36, "120", 1, 120},
    };
    // A refused number is still stored: "-5" stops the job and leaves -5 as the speed. Cancelling
    // keeps 250 in both languages, but 27 goes on with the job and 36 does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.answer.value_or("cancel"));
        bindDevice("RINT5=250\nCMDLANGUAGE=" + std::to_string(c.language) + "\n");
        gPrompt = kaltest::PromptScript{{c.answer}, {}};
        EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), c.result);
        // RINT numbers in a definition count from 1 and the array from 0, so RINT5 is rint[4].
        EXPECT_EQ(settings().rint[4], c.speed);
        EXPECT_EQ(gPrompt.shown, std::vector<std::string>{"250"});
        received();
    }
}

TEST_F(MachineWriters, TheZLanguageRefusesAJobWithoutInitFileAndStoresTheDepths) {
    bindDevice("CMDLANGUAGE=41\nRINT1=5\nRINT2=3\n");
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    chooseInitFile("param-int.txt");
    // Starting from the current services leaves the other entries as they were and replaces the
    // depth question alone.
    OutputServices s = output_services();
    s.askMillingDepths = [](int32_t* top, int32_t* bottom) {
        EXPECT_EQ(*top, 5);
        EXPECT_EQ(*bottom, 3);
        *top = 40;
        *bottom = 12;
        return 1;
    };
    ASSERT_EQ(output_installServices(&s), 0);
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(settings().rint[0], 40);
    EXPECT_EQ(settings().rint[1], 12);
    // An answer of 0 means the question was cancelled, and the job is refused although an init
    // file is chosen.
    s.askMillingDepths = [](int32_t*, int32_t*) { return 0; };
    ASSERT_EQ(output_installServices(&s), 0);
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    received();
}

// --- the engraver
// ---------------------------------------------------------------------------------

TEST_F(MachineWriters, TheEngraverStepsWithSignsAndPausesAtStartAndEnd) {
    // The engraver gets signed differences, not positions: the draw from (-2, 5) to (5, 5) is a
    // step of +7 across and 0 along.
    bindDevice("CMDLANGUAGE=29\nRESOLUTION=1\nRINT1=40\n");
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    // the second move goes nowhere: nothing is sent
    run({{'B'}, {'M', -2, 5}, {'M', -2, 5}, {'D', 5, 5}, {'E'}});
    EXPECT_EQ(received(), machineStream("engraver-job"));
    EXPECT_EQ(system_.clock.now, 1250u);
}

// RINT5 and RINT6 set the radius limits 5 and 50, so 20 passes while 2 and 60 do not. At radius 20
// an arc of 1 degree counts as flat and one of 2 degrees as round.
TEST_F(MachineWriters, TheEngraverSendsArcsOnlyBetweenItsRadiiAndWhenTheyAreRound) {
    struct Case {
        Arc arc;
        const char* golden;
    } cases[] = {
        {arc(0, 0, 20, 0, 90, 0), "engraver-arc-ccw"},
        {arc(0, 0, 20, 90, 0, 1), "engraver-arc-cw"},
        {arc(0, 0, 2, 0, 90, 0), "engraver-arc-small"},
        {arc(0, 0, 60, 0, 90, 0), "engraver-arc-large"},
        {arc(0, 0, 20, 0, 1, 0), "engraver-arc-flat"},
        {arc(0, 0, 20, 0, 2, 0), "engraver-arc-just-round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bindDevice("CMDLANGUAGE=29\nRESOLUTION=10\nRINT5=5\nRINT6=50\n");
        // No move comes before the arc, so the pen state and the start position are set by hand.
        // The position is in device units with along first: the start (20, 0) mm becomes 0, 200.
        output_writerState().penIsDown = 1;
        output_writerState().devicePos[0] = c.arc.startY * 10;
        output_writerState().devicePos[1] = c.arc.startX * 10;
        output_writers().arcTo(nullptr, &c.arc);
        EXPECT_EQ(received(), machineStream(c.golden));
        EXPECT_NEAR(output_writerState().devicePos[0], c.arc.endY * 10, 1);
        EXPECT_NEAR(output_writerState().devicePos[1], c.arc.endX * 10, 1);
    }
}

// The answers 0, 10000 and "fast" are each turned down and the question comes again, until 9999 is
// accepted.
TEST_F(MachineWriters, TheEngraverAsksForASpeedUntilItGetsOne) {
    bindDevice("CMDLANGUAGE=29\nRINT1=40\n");
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    gPrompt.answers = {"0", "10000", "fast", "9999"};
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    // Every repeat offers the definition's 40 again, not the answer just refused.
    EXPECT_EQ(gPrompt.shown, (std::vector<std::string>{"40", "40", "40", "40"}));
    EXPECT_EQ(mtool_rowData(ENGR_ROW)->param.feed, 9999);
    EXPECT_EQ(settings().rint[0], 40);  // for this job only

    // Cancelling is the way out of the repeated question, and it refuses the job.
    gPrompt.answers = {std::nullopt};
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    received();
}

}  // namespace
