/*
 * Exercises the default, generic and HP-GL writers one call at a time on test device T. A test
 * loads the device with the lines it needs, opens the port on a file, sets the settings and writer
 * state by hand and calls a writer; received() then closes the port and returns the bytes.
 * openPort() also puts recorders into the move and draw slots, so strokes a writer hands on land
 * in gStrokes and not in the bytes. Loops over cases must therefore open the port again and clear
 * whatever the last case left.
 */
#include <gtest/gtest.h>

#include <clocale>

#include <cmath>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_writers.h"
#include "output/output_services.h"
#include "writer_fixture.h"

namespace {

using kaltest::expectedStream;
using kaltest::gStrokes;

// Draw row V1..V3, cut row only its first entry; acceleration A1 and A3 of the draw row.
const char* const kRates =
    "STRINITCUT=\"CUT;\"\nSTRINITDRAW=\"DRAW;\"\n"
    "STRSPEED1=\"V1;\"\nSTRSPEED2=\"V2;\"\nSTRSPEED3=\"V3;\"\nSTRSPEED1CUT=\"C1;\"\n"
    "STRACCEL1=\"A1;\"\nSTRACCEL3=\"A3;\"\n";

class Writers : public kaltest::WriterTest {};

TEST_F(Writers, PlotStartsSendInitSpeedAndAccelerationStrings) {
    struct Case {
        // Speed and acceleration count from 0: speed 0 is STRSPEED1, and 3 lies past the three
        // strings and stands for the device's standard rate. In the cut row speed 1 has no entry.
        const char* golden;
        bool speedVariant;
        int32_t cut, speed, accel;
    } cases[] = {
        {"begin-draw-speed", false, 0, 1, 0},       {"begin-cut-speed", false, 1, 0, 0},
        {"begin-cut-no-cut-speed", false, 1, 1, 0}, {"begin-standard", false, 0, 3, 3},
        {"begin-speed-accel-2", true, 1, 2, 2},     {"begin-speed-2-accel-1", true, 0, 2, 1},
        {"begin-speed-3", true, 0, 3, 2},
    };
    loadDevice(kRates);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openPort();
        settings().cut = c.cut;
        settings().speed = c.speed;
        settings().accel = c.accel;
        // Values a start would not leave behind, so that the checks below can tell a reset from an
        // untouched state.
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 7;
        output_writerState().penIsDown = 1;
        EXPECT_EQ((c.speedVariant ? dev_beginPlotSpeed : dev_beginPlot)(nullptr), 1);
        EXPECT_EQ(received(), expectedStream(c.golden));
        EXPECT_EQ(output_writerState().devicePos[0], 0);
        // only the default start lowers nothing and clears the pen state
        EXPECT_EQ(output_writerState().penIsDown, c.speedVariant ? 1 : 0);
    }
}

TEST_F(Writers, PlotStartKeepsThePositionWhenMovingToTheOriginOnly) {
    loadDevice("");
    openPort();
    // With this flag the start leaves the device position alone; without it the position is set to
    // 0, as in the test above.
    plot().moveToOriginOnly = 1;
    output_writerState().devicePos[0] = 4;
    output_writerState().devicePos[1] = 9;
    dev_beginPlot(nullptr);
    EXPECT_EQ(output_writerState().devicePos[0], 4);
    EXPECT_EQ(output_writerState().devicePos[1], 9);
}

TEST_F(Writers, DeviceStringsAreNeverFormats) {
    // As a printf format this text would fetch arguments that were not passed, and %n would write
    // through one. It has to reach the device byte for byte.
    loadDevice(std::string(kRates) + "STRINIT=\"%n%s%s\"\n");
    openPort();
    // The standard rates add no strings, which leaves the init string alone in the stream.
    settings().speed = settings().accel = 3;
    dev_beginPlot(nullptr);
    EXPECT_EQ(received(), expectedStream("strinit-literal"));

    // The one argument goes where the first matching conversion stands; the rest is literal.
    struct Case {
        const char* pattern;
        bool number;
        const char* expected;
    } cases[] = {
        {"%n%s%s", false, "%nAB%s"}, {"SP%d;", true, "SP12;"}, {"%%d%d%d", true, "%d12%d"},
        {"%s;", true, "%s;"},        {"VS%d", false, "VS%d"},  {"50%", true, "50%"},
        {"%x%p%d", true, "%x%p12"},
    };
    // The type of the argument decides which conversion matches: 12 goes into %d and passes over
    // %s, "AB" does the reverse. In "%%d%d%d" the first percent sign is plain text, the %d after
    // it takes 12 and the last one stays.
    for (const Case& c : cases)
        EXPECT_EQ(c.number ? cmdl_formatDeviceString(c.pattern, 12)
                           : cmdl_formatDeviceString(c.pattern, "AB"),
                  c.expected)
            << c.pattern;
}

TEST_F(Writers, OnePenSelectSendsTheCutInitAndTheCutRowSpeed) {
    loadDevice(std::string(kRates) + "FLAGS=192\nSTRPENUP=\"PU;\"\n");
    plot().plotWindowData.toolChoice = 1;
    struct Case {
        const char* golden;
        int32_t speed;
    } cases[] = {{"pen-cut-entry", 0}, {"pen-cut-fallback", 1}, {"pen-cut-standard", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openPort();
        // openPort() fills the port, move and draw slots but not this one.
        output_writers().toolUpDown = cmdl_toolUpDownDefault;
        // Speed 0 finds STRSPEED1CUT, speed 1 has no string in the cut row and takes the fallback,
        // and 3 is the standard rate.
        settings().speed = c.speed;
        settings().accel = 3;
        cmdl_selectPenDefault(nullptr, nullptr, CMDL_NO_PEN);
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

TEST_F(Writers, ToolUpDownSendsOnlyOnAChangeOfState) {
    loadDevice("STRPENUP=\"PU;\"\n");  // no STRPENDOWN
    openPort();
    cmdl_toolUpDownDefault(1);  // already up
    EXPECT_EQ(output_writerState().penIsDown, 0);
    cmdl_toolUpDownDefault(0);
    EXPECT_EQ(output_writerState().penIsDown, 1);
    cmdl_toolUpDownDefault(0);
    cmdl_toolUpDownDefault(1);
    EXPECT_EQ(output_writerState().penIsDown, 0);
    // Of four calls two change the state. Lowering has no string on this device, so it alters
    // penIsDown without a byte, and the raise at the end sends the one PU.
    EXPECT_EQ(received(), "PU;");
}

TEST_F(Writers, WindowAnswerBelowTenMillimetresTakesTheUserSize) {
    loadDevice("");
    // The values are across maximum, along minimum, across minimum and along maximum, so the first
    // belongs with the third and the second with the fourth. {300, 2, 100, 11.9} spans 200 across
    // and 9.9 along: the along pair alone becomes 0 and 1000. A span of exactly 10 is kept, and
    // the result is 1 when neither pair was replaced.
    struct Case {
        double in[4], out[4];
        int16_t kept;
    } cases[] = {
        {{0, 0, 5, 400}, {600, 0, 0, 400}, 0},
        {{300, 2, 100, 11.9}, {300, 0, 100, 1000}, 0},
        {{300, 2, 290, 12}, {300, 2, 290, 12}, 1},
        {{3, 3, 3, 3}, {600, 0, 0, 1000}, 0},
    };
    for (const Case& c : cases) {
        double r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(cmdl_checkWindowAnswer(r), c.kept);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r[i], c.out[i]) << i;
    }
    // Unlike the check above, the default query overwrites all four values whatever they hold.
    double r[4] = {1, 2, 3, 4};
    EXPECT_EQ(dev_queryWindowDefault(r), 1);
    EXPECT_EQ(r[0], 600);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 1000);
}

TEST_F(Writers, ReturnMoveGoesToTheCornerOfReturnPos) {
    loadDevice("FLAGS=16384\n");  // 0x4000: one device step after the move
    openPort();
    // segment 100..600 along, 100..300 across, placed at (along 20, across 10)
    plot().segRect = Box{300, 100, 100, 600};
    plot().segOffsetAlong = 20;
    plot().segOffsetAcross = 10;
    double window[4] = {600, 0, 0, 1000};
    std::copy(window, window + 4, plot().deviceWindow);
    // The far corner is the offset plus the segment's size: 10 + 200 = 210 across and 20 + 500 =
    // 520 along. ReturnPos 1 takes the across part, 2 the along part and 3 both; 9 behaves as 3.
    struct Case {
        int32_t returnPos;
        double across, along;
    } cases[] = {{0, 0, 0}, {1, 210, 0}, {2, 0, 520}, {3, 210, 520}, {9, 210, 520}};
    for (const Case& c : cases) {
        gStrokes.clear();
        plot().plotState.returnPos = c.returnPos;
        cmdl_returnMove(nullptr);
        ASSERT_EQ(gStrokes.size(), 2u) << c.returnPos;
        EXPECT_EQ(gStrokes[0].kind, 'M');
        EXPECT_EQ(gStrokes[0].across, c.across);
        EXPECT_EQ(gStrokes[0].along, c.along);
        EXPECT_EQ(gStrokes[1].kind, 'D');
        // The extra step is one device unit, 1/40 mm, across. The sum is rounded, hence the
        // tolerant comparison.
        EXPECT_DOUBLE_EQ(gStrokes[1].across, c.across + 1.0 / 40);
        EXPECT_EQ(gStrokes[1].along, c.along);
    }
    // the default end: the return move, then STREND
    gStrokes.clear();
    EXPECT_EQ(cmdl_endDefault(nullptr), 1);
    EXPECT_EQ(gStrokes.size(), 2u);
    // The strokes went to the recorder, so the port holds just the bytes the end itself sends.
    EXPECT_EQ(received(), expectedStream("end-default"));
}

TEST_F(Writers, FreeDoubleValuesStayWithinTheirCount) {
    // The keys count from 1 but the functions from 0: DBLVAL[2] is read with index 1, and index 2
    // is already past the count. Reading outside gives 0.0, writing outside gives -1 and changes
    // nothing.
    loadDevice("DBLCNT=2\nDBLVAL[1]=1.5\nDBLVAL[2]=2.5\n");
    EXPECT_EQ(dev_getDblValue(-1), 0.0);
    EXPECT_EQ(dev_getDblValue(2), 0.0);
    EXPECT_EQ(dev_setDblValue(2, 9.0), -1);
    EXPECT_EQ(dev_setDblValue(-1, 9.0), -1);
    EXPECT_EQ(dev_getDblValue(1), 2.5);
    EXPECT_EQ(dev_setDblValue(1, 7.25), 0);
    EXPECT_EQ(dev_getDblValue(1), 7.25);
    EXPECT_EQ(dev_getDblValue(0), 1.5);
}

// The question before a segment as the output services ask it.
struct Asked {
    int count = 0;
    int32_t column = 0, row = 0;
    int16_t betweenElements = -1;
};
// Global because the service lambda captures nothing. The starting -1 for betweenElements matches
// no case, so a question that was not asked shows up.
Asked gAsked;

class ManualSegmentStart : public kaltest::WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        gAsked = Asked{};
        OutputServices s{};
        s.version = OUTPUT_SERVICES_VERSION;
        s.size = sizeof s;
        s.askSegment = [](int32_t column, int32_t row, int16_t between, int32_t*) {
            gAsked = {gAsked.count + 1, column, row, between};
            // An answer other than 1, the result without a question, so the tests can see it
            // handed through.
            return 2;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        loadDevice("");
        openPort();
        output_writers().toolUpDown = cmdl_toolUpDownDefault;
        double window[4] = {600, 0, 0, 1000};
        std::copy(window, window + 4, plot().deviceWindow);
        settings().yStripeDist = 20;
    }
    void TearDown() override {
        output_installServices(nullptr);
        WriterTest::TearDown();
    }
};

TEST_F(ManualSegmentStart, DrawsTheEndMarkOnlyWhenAskedAndTheFeedFits) {
    // The mark needs option 0x10 and a segment other than the first, or a start between elements.
    // The feed may reach the window length plus the stripe distance, 1000 + 20: 1020 still gets
    // its mark, 1020.5 does not.
    struct Case {
        int32_t options;
        int32_t column, row;
        int16_t betweenElements;
        double feed;
        bool mark;
    } cases[] =
        {
            {0x10, 1, 0, 0, 520, true},     {0x00, 1, 0, 0, 520, false},
            {0x10, 0, 0, 0, 520, false},    {0x10, 0, 0, 1, 520, true},
            {0x10, 0, 2, 0, 1020, true},  // 1000 of window, 20 of stripe distance
            {0x10, 0, 2, 0, 1020.5, false},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        gStrokes.clear();
        gAsked = Asked{};
        settings().options = c.options;
        plot().plotState.segmentBetweenElements = c.betweenElements;
        EXPECT_EQ(dev_segmentStartManual(nullptr, c.column, c.row, c.feed), 2);
        // the question counts from 1 and is asked whether or not a mark was drawn
        EXPECT_EQ(gAsked.count, 1);
        EXPECT_EQ(gAsked.column, c.column + 1);
        EXPECT_EQ(gAsked.row, c.row + 1);
        EXPECT_EQ(gAsked.betweenElements, c.betweenElements);
        if (!c.mark) {
            EXPECT_TRUE(gStrokes.empty());
            continue;
        }
        // The mark lies where the segment ends without its stripe distance. A feed of 520 gives
        // 500: move to (3, 500), draw to (0, 500), draw to (0, 497) and return to the origin.
        const double d = c.feed - 20;
        ASSERT_EQ(gStrokes.size(), 4u);
        const kaltest::Stroke expected[] = {{'M', 3, d}, {'D', 0, d}, {'D', 0, d - 3}, {'M', 0, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(gStrokes[i].kind, expected[i].kind) << i;
            EXPECT_EQ(gStrokes[i].across, expected[i].across) << i;
            EXPECT_EQ(gStrokes[i].along, expected[i].along) << i;
        }
    }
}

TEST_F(ManualSegmentStart, NeverAsksWhileOutputGoesIntoASpoolFile) {
    plot().optSpoolFile = 1;
    settings().options = 0x10;
    output_writerState().penIsDown = 1;
    // The result is 1, go on, without a question, yet the mark is still drawn: its four strokes
    // belong to the output, the question to a user at the device.
    EXPECT_EQ(dev_segmentStartManual(nullptr, 1, 0, 100), 1);
    EXPECT_EQ(gAsked.count, 0);
    EXPECT_EQ(gStrokes.size(), 4u);
    EXPECT_EQ(output_writerState().penIsDown, 0);  // the tool is raised before the segment
}

}  // namespace

namespace {

TEST_F(Writers, HpglDrawsInTheirDecimalAndAbsoluteForms) {
    struct Case {
        const char* flags;
        const char* golden;
    } cases[] = {{"FLAGS=134217728\n", "hpgl-decimal"}, {"FLAGS=536870912\n", "hpgl-absolute"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        loadDevice(c.flags);
        openPort();
        output_writers().deviceUnit = 0.01;
        output_writerState().penIsDown = 0;
        // (across, along) mm at 40 units/mm: from (50, 100) by (5, 12.5), then by (0, 7.5)
        const double from[2] = {1.25, 2.5}, first[2] = {1.375, 2.8125}, second[2] = {1.375, 3.0};
        // The writers are called by name because openPort() has put recorders into the slots. The
        // absolute form starts without a move, since its coordinates do not count from a previous
        // point.
        if (std::string(c.golden) == "hpgl-decimal") hpgl_moveTo(nullptr, from);
        hpgl_drawTo(nullptr, first);
        hpgl_drawTo(nullptr, second);
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

// A move to a point between whole units sends the whole part; the steps after it start from
// there and reach their points: 100.5 -> 100, then 300 is 200 further.
TEST_F(Writers, HpglStepsStartWhereTheWholeMoveLeftTheDevice) {
    loadDevice("");
    openPort();
    output_writerState().penIsDown = 0;
    const double from[2] = {2.5125, 2.5125}, to[2] = {7.5, 7.5};
    hpgl_moveTo(nullptr, from);
    hpgl_drawTo(nullptr, to);
    // Counted from 100.5 the step would be 199.5, and the device, standing at 100, would stop
    // short of 300.
    EXPECT_EQ(received(), ";PU;PA100,100;\r\nPD;PR200,200");
}

// A German locale (Qt sets the process locale from the environment) must not put decimal commas
// into the device's coordinates.
TEST_F(Writers, HpglDecimalsKeepTheirPointUnderAGermanLocale) {
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    loadDevice("FLAGS=134217728\n");
    openPort();
    output_writers().deviceUnit = 0.01;
    output_writerState().penIsDown = 0;
    const double from[2] = {1.25, 2.5}, first[2] = {1.375, 2.8125}, second[2] = {1.375, 3.0};
    hpgl_moveTo(nullptr, from);
    hpgl_drawTo(nullptr, first);
    hpgl_drawTo(nullptr, second);
    const std::string got = received();
    // The locale belongs to the whole process, so it goes back before the comparison and before
    // any other test runs.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(got, expectedStream("hpgl-decimal"));
}

TEST_F(Writers, HpglArcsBelowTheMinimumAngleGoOutAsADraw) {
    struct Case {
        // The minimum itself still counts as an arc. At 2 degrees the writer draws to the arc's
        // end, about (203.49, 299.94) mm.
        double sweepDegrees;
        const char* golden;
    } cases[] = {{2.5, "hpgl-arc-at-minimum"}, {2.0, "hpgl-arc-below-minimum"}};
    loadDevice("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openPort();
        plot().plotState.arcMinAngle = 2.5;
        plot().segRect = Box{600, 0, 0, 1000};
        plot().clipRect = nullptr;
        // radius 100 mm round (across 200, along 200) from angle 0, counter-clockwise
        const double end = c.sweepDegrees * M_PI / 180;
        Arc arc{200, 300, 200, 200, 200 + 100 * std::sin(end), 200 + 100 * std::cos(end),
                100, 0,   end, 0};
        // The arc's start, (200, 300) mm, at 40 units per mm.
        output_writerState().devicePos[0] = 8000;
        output_writerState().devicePos[1] = 12000;
        hpgl_arcTo(nullptr, &arc);
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

// The arc's tool calls go through the device's pen strings (none on device T), yet HP-GL's pen
// goes down only with PD and a coordinate list only follows a draw that opened it: an arc after
// a move opens its own, one after a draw carries on, and a draw after a native arc opens anew.
TEST_F(Writers, HpglArcsPutThePenDownThemselvesAfterAMove) {
    struct Step {
        char kind;  // 'M' move, 'D' draw, 'A' arc counter-clockwise from angle 0
        double across, along;
        double sweepDegrees;  // arcs of radius 1 mm about (across, along - 1)
    };
    struct Case {
        const char* golden;
        std::vector<Step> steps;
    } cases[] = {
        {"hpgl-short-arc-after-move", {{'M', 100, 150, 0}, {'A', 100, 150, 1.72}}},
        {"hpgl-arc-after-move", {{'M', 100, 150, 0}, {'A', 100, 150, 90}}},
        {"hpgl-arc-between-draws",
         {{'M', 100, 150, 0}, {'D', 100, 151, 0}, {'A', 100, 151, 90}, {'D', 101, 149, 0}}},
    };
    loadDevice("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openPort();
        output_writers().toolUpDown = cmdl_toolUpDownDefault;
        // Both flags outlast a case; a pen left down would let the next one continue a coordinate
        // list that was not opened.
        output_writerState().penIsDown = output_writerState().arcSent = 0;
        plot().plotState.arcMinAngle = 2.5;
        plot().segRect = Box{600, 0, 0, 1000};
        plot().clipRect = nullptr;
        for (const Step& s : c.steps) {
            const double p[2] = {s.across, s.along};
            if (s.kind == 'M') hpgl_moveTo(nullptr, p);
            if (s.kind == 'D') hpgl_drawTo(nullptr, p);
            if (s.kind != 'A') continue;
            const double end = s.sweepDegrees * M_PI / 180;
            // The centre lies 1 mm short of the start along, so a sweep of 90 degrees from (100,
            // 151) turns about (100, 150) and ends at (101, 150), from where the last draw carries
            // on.
            Arc arc{s.across,
                    s.along,
                    s.across,
                    s.along - 1,
                    s.across + std::sin(end),
                    s.along - 1 + std::cos(end),
                    1,
                    0,
                    end,
                    0};
            hpgl_arcTo(nullptr, &arc);
        }
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

}  // namespace
