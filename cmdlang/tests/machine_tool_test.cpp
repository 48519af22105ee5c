/*
 * Tests the text, parameter, arc and waiting helpers behind the machine-tool languages. Text cases
 * compare whole strings, including what stays in a buffer when a section is missing or too long.
 * The record tests load a device for its defaults, choose an init file and read the result back
 * through language 27's row data. The arc tests pass in their own writers, which append to the
 * global gEvents, so the order of tool, move and arc output is checked along with the coordinates.
 */
#include "cmdlang/machine_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "machine_tool_fixture.h"
#include "output/port.h"

namespace {

using kaltest::MachineToolTest;

// The point goes only together with decimals that are all zero: "3.50" keeps its last zero, "5."
// loses the bare point, and "-0.00" keeps its sign as "-0".
TEST(ZeroTails, OnlyAllZeroDecimalsGo) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"G00X0.00Y100.00", "G00X0Y100"},
        {"X5.Y0.000", "X5Y0"},
        {"N0010G01X1.5", "N0010G01X1.5"},
        {"G01X12.00Y3.50", "G01X12Y3.50"},
        {"1.05", "1.05"},
        {"X-0.00Y.50", "X-0Y.50"},
        {"G02X10.0I-5.0J-3.00", "G02X10I-5J-3"},
    };
    for (const Case& c : cases) {
        char text[64];
        // The stripping works in place, so each literal is first copied into a writable buffer.
        text_copy(text, sizeof text, c.text);
        cmdl_stripZeroTails(text);
        EXPECT_STREQ(text, c.expected) << c.text;
    }
}

std::FILE* openData(const char* name) {
    return std::fopen((std::string(KAL_TEST_DATA_DIR) + "/" + name).c_str(), "rb");
}

TEST(ParamSections, AreFoundByPrefixAndCopiedLineByLineWithoutComments) {
    struct Case {
        const char* keyword;
        int32_t size;
        int found;
        const char* text;
    } cases[] = {
        // $Ix opens section I, $i does not; comments and empty lines are skipped; any line end
        {"I", 256, 1, "G90\r\nG21\r\n"},
        {"i", 256, 1, "lower case is another section\r\n"},
        {"F", 256, 1, "1500\r\n"},
        {"E", 256, 1, "M30\r\n"},
        {"D", 256, 1, "M3 S12000\r\n"},
        {"U", 256, 0, "kept"},
        // cut so that the text and its end fit
        {"I", 8, 1, "G90\r\nG2"},
        {"I", 5, 1, "G90\r"},
    };
    std::FILE* file = openData("param-sections.txt");
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + std::to_string(c.size));
        // The preset text shows that a missing section leaves the destination untouched.
        char dest[256] = "kept";
        EXPECT_EQ(cmdl_readParamSection(file, c.keyword, dest, c.size), c.found);
        EXPECT_STREQ(dest, c.text);
    }
    std::fclose(file);
}

TEST(ParamSections, ALongLineGoesOnAsTheNextLine) {
    const std::string path = std::string(testing::TempDir()) + "/long-line.txt";
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    const std::string line(300, 'x');
    std::fprintf(file, "$I\n%s\n", line.c_str());
    char dest[1024];
    EXPECT_EQ(cmdl_readParamSection(file, "I", dest, sizeof dest), 1);
    // The 300 characters come back as pieces of 255 and 45, each with its own line end, 304
    // characters in all.
    EXPECT_EQ(std::string(dest), line.substr(0, 255) + "\r\n" + line.substr(255) + "\r\n");
    std::fclose(file);
    std::remove(path.c_str());
}

class ParamRecordTest : public MachineToolTest {
  protected:
    void SetUp() override {
        MachineToolTest::SetUp();
        loadDevice("STRPENUP=\"M5\"\nSTRPENDOWN=\"M3\"\nRINT1=800\n");
        ASSERT_NE(mtool_allocRowData(27), nullptr);
    }
    // Looks the record up on each call, so it may be used only while the plot state still holds
    // language 27's record.
    const ParamRecord& record() { return mtool_rowData(27)->param; }
};

TEST_F(ParamRecordTest, TheFileReplacesOnlyTheSectionsItHas) {
    struct Case {
        const char* file;  // null: no init file
        int result;
        int32_t feed;
        const char* up;
        const char* down;
    } cases[] = {
        {nullptr, 0, 800, "M5", "M3"},
        {"param-u-only.txt", 0, 800, "Z5\r\n", "M3"},
        // a feed that is not a number keeps the default
        {"param-feed-text.txt", 0, 800, "M5", "Z-1\r\n"},
        {"param-int.txt", 0, 900, "G00 Z5\r\n", "G01 Z-1\r\n"},
        {"no-such-file.txt", 1, 800, "M5", "M3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        // The same record is loaded again for each case, so every load has to restore the defaults
        // first: "Z5" from the second case must be "M5" again in the third, and the missing file
        // must not leave the feed at 900.
        plot().plotState.initFileOn = 0;
        if (c.file) chooseInitFile(c.file);
        EXPECT_EQ(cmdl_loadParamRecord(nullptr), c.result);
        EXPECT_EQ(record().feed, c.feed);
        EXPECT_STREQ(record().toolUpText, c.up);
        EXPECT_STREQ(record().toolDownText, c.down);
        const bool all = c.file && std::string(c.file) == "param-int.txt";
        EXPECT_STREQ(record().beginText, all ? "%\r\nG90\r\n" : "IN;");
        EXPECT_STREQ(record().endText, all ? "M30\r\n" : "SP0;");
    }
}

TEST_F(ParamRecordTest, TheRecordIsTheLanguagesOwnWhileThePlotStateHoldsIt) {
    MachineRowData* r = mtool_rowData(27);
    EXPECT_EQ(plot().plotState.dialectData, r);
    EXPECT_EQ(mtool_rowData(29), nullptr);
    plot().plotState.dialectData = nullptr;  // another language's record took the place
    EXPECT_EQ(mtool_rowData(27), nullptr);
    // The pointer is put back before the release, which then has to clear it.
    plot().plotState.dialectData = r;
    mtool_freeRowData();
    EXPECT_EQ(plot().plotState.dialectData, nullptr);
}

// The arc procedure with writers that record what reaches them.
struct Event {
    char kind;  // 'M' move, 'A' arc piece, 'U' tool up, 'L' tool down
    double across, along;
    double sweep;
    int16_t clockwise;
};
std::vector<Event> gEvents;

class ArcProcedure : public MachineToolTest {
  protected:
    void SetUp() override {
        MachineToolTest::SetUp();
        gEvents.clear();
        output_writers().toolUpDown = [](int16_t up) {
            gEvents.push_back({up ? 'U' : 'L', 0, 0, 0, 0});
        };
        plot().segRect = Box{600, 0, 0, 1000};
    }
    static void move(Document*, const double p[2]) { gEvents.push_back({'M', p[0], p[1], 0, 0}); }
    static void piece(Document*, const CmdlArcPiece& a) {
        // Across is the piece's Y and along its X, so the two are swapped here to match the order
        // of a move's point.
        gEvents.push_back({'A', a.piece.endY, a.piece.endX, a.sweepDegrees, a.clockwise});
    }
};

TEST_F(ArcProcedure, AnArcThatLeavesTheSegmentAndComesBackGoesOutInTwoPieces) {
    // radius 20 round (across 50, along 50), from angle 0 to 180 counter-clockwise, over a top
    // edge at across 65
    const Box window{65, 0, 0, 100};
    plot().clipRect = &window;
    const Arc arc{50, 70, 50, 50, 50, 30, 20, 0, M_PI, 0};
    ASSERT_TRUE(cmdl_runArc(nullptr, &arc, move, piece));
    // The edge lies 15 above the centre of a radius of 20, so the arc crosses it at about 48.6
    // degrees, 13.2 to either side along: out at 63.2, back in at 36.8.
    const double edgeAngle = std::asin(15.0 / 20.0) * 180 / M_PI;
    const double edgeAlong = 20 * std::cos(std::asin(15.0 / 20.0));
    ASSERT_EQ(gEvents.size(), 6u);
    // Lower, cut to the edge, raise, move to the re-entry point, lower, cut to the end.
    const char kinds[] = "LAUMLA";
    for (size_t i = 0; i < gEvents.size(); ++i)
        EXPECT_EQ(gEvents[i].kind, kinds[i]) << i;
    EXPECT_NEAR(gEvents[1].across, 65, 1e-9);
    EXPECT_NEAR(gEvents[1].along, 50 + edgeAlong, 1e-9);
    EXPECT_NEAR(gEvents[1].sweep, edgeAngle, 1e-6);
    EXPECT_NEAR(gEvents[3].across, 65, 1e-9);
    EXPECT_NEAR(gEvents[3].along, 50 - edgeAlong, 1e-9);
    EXPECT_NEAR(gEvents[5].across, 50, 1e-9);
    EXPECT_NEAR(gEvents[5].along, 30, 1e-9);
    EXPECT_NEAR(gEvents[5].sweep, edgeAngle, 1e-6);
    EXPECT_EQ(plot().lastOutPoint[1], 30);
    EXPECT_EQ(plot().lastOutcode, 0);
}

TEST_F(ArcProcedure, AMirroredClockwiseArcGoesOutCounterClockwise) {
    // radius 10 round (across 0, along 30), a quarter clockwise from angle 90 to angle 0
    plot().optMirror = 1;
    // Mirroring takes along from the job length, so the end at 40 goes out at 100 - 40 = 60, and
    // the turn changes direction.
    plot().plotState.jobLength = 100;
    plot().clipRect = nullptr;
    const Arc arc{10, 30, 0, 30, 0, 40, 10, M_PI / 2, 0, 1};
    ASSERT_TRUE(cmdl_runArc(nullptr, &arc, move, piece));
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[1].clockwise, 0);
    EXPECT_NEAR(gEvents[1].sweep, 90, 1e-6);
    EXPECT_NEAR(gEvents[1].along, 60, 1e-9);
    EXPECT_NEAR(gEvents[1].across, 0, 1e-9);
}

TEST_F(ArcProcedure, NothingGoesOutOnceTheJobWasStopped) {
    plot().abortRequested = 1;
    // With the countdown at zero the events are pumped once before the call gives up.
    plot().pumpCountdown = 0;
    const Arc arc{10, 30, 0, 30, 0, 40, 10, M_PI / 2, 0, 1};
    EXPECT_FALSE(cmdl_runArc(nullptr, &arc, move, piece));
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(gPumps, 1);
}

TEST_F(MachineToolTest, BusyWaitsLetEventsRunAndEndOnAbort) {
    // The wait counts in units of 10 ms: 50 of them move the clock by 500 ms.
    EXPECT_EQ(port_busyWait(50), 1);
    EXPECT_EQ(system_.clock.now, 500u);
    EXPECT_GE(gPumps, 10);  // at least every 50 ms

    // The abort falls inside a wait that would last until 1500, and must end it within 50 ms.
    system_.clock.at(800, [this] { plot().abortRequested = 1; });
    EXPECT_EQ(port_busyWait(100), 0);
    EXPECT_LE(system_.clock.now, 850u);
}

}  // namespace
