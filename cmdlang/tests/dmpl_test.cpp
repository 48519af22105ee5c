// The DM/PL coordinate-list languages on test device T: the square job into the spool file, the
// feeds, the window question to a peer at the far end of a serial line, and the points the
// straight-run language keeps back.
#include "cmdlang/dmpl_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cmdlang/default_writers.h"
#include "output/job_runner.h"
#include "output/output_writers.h"
#include "peer_fixture.h"

namespace {

using kaltest::expectedStream;

class Dmpl : public kaltest::PeerJobTest {};

constexpr const char* kPens = "STRPENUP=\"U\"\nSTRPENDOWN=\"D\"\n";

TEST_F(Dmpl, TheSquareJobIsOneListPerPenState) {
    EXPECT_EQ(squareJob(std::string("CMDLANGUAGE=13\n") + kPens),
              kaltest::readFile(KAL_TEST_DATA_DIR "/square-13.spo"));
}

TEST_F(Dmpl, StraightRunsSendOnlyTheCornersOfASquare) {
    // Three points on each side. The job lifts the tool at the end of the loop, before the object
    // ends and sends the last corner.
    loop(10, 10, 10, 10,
         {{1, 0, 0},
          {2, 5, 0},
          {2, 10, 0},
          {2, 10, 5},
          {2, 10, 10},
          {2, 5, 10},
          {2, 0, 10},
          {2, 0, 5},
          {2, 0, 0}});
    prepare(std::string("CMDLANGUAGE=35\n") + kPens);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(spool(), kaltest::readFile(KAL_TEST_DATA_DIR "/square-35.spo"));
    EXPECT_EQ(dmpl_module().run, nullptr);
}

TEST_F(Dmpl, FeedsLiftTheToolAndSendTheirTransport) {
    struct Case {
        const char* language;
        int32_t (*feed)(Document*, int32_t, int32_t, double);
        const char* golden;
    } cases[] = {{"13", dmpl_feedF, "dmpl-feed-f"},
                 {"18", dmpl_feedO, "dmpl-feed-o"},
                 {"35", dmpl_feedStraight, "dmpl-feed-straight"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bindToFile(std::string("CMDLANGUAGE=") + c.language + "\n" + kPens);
        output_writerState().penIsDown = 1;
        EXPECT_EQ(c.feed(doc.get(), 1, 0, 100), 1);
        EXPECT_EQ(received(), expectedStream(c.golden));
        EXPECT_EQ(output_writerState().penIsDown, 0);
    }
}

TEST_F(Dmpl, TheWindowComesFromTheLastFourNumbersOfTheAnswer) {
    struct Case {
        const char* lines;
        const char* answer;  // null: silence
        double rect[4];      // top, left, bottom, right; the caller's window is 1, 2, 3, 4
    } cases[] = {
        {"", "X0,0,0,0,0,0,40000,20000\r", {500, 0, 0, 1000}},
        // Wider than WIDTH: cut to WIDTH.
        {"WIDTH=800\n", "X9,9,9,9,400,800,48000,20800\r", {520, 10, 20, 810}},
        {"", nullptr, {600, 0, 0, 1000}},
        {"", "X0,0,0,0,0,0,40000\r", {1, 2, 3, 4}},
        {"", "X0,0,0,0,0,0,40000,\r", {1, 2, 3, 4}},
    };
    std::string sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "silence");
        messages.clear();
        stopsAskedAt.clear();
        bindSerial(std::string("CMDLANGUAGE=13\n") + c.lines);
        if (c.answer) peer_.answer("@ ;:ER @", c.answer);
        double rect[4] = {1, 2, 3, 4};
        EXPECT_EQ(dmpl_queryWindow(rect), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(rect[i], c.rect[i]) << i;
        // Silence: the stop question when the read time-out runs out, then the message.
        EXPECT_EQ(stopsAskedAt.size(), c.answer ? 0u : 1u);
        ASSERT_EQ(messages.size(), c.answer ? 0u : 1u);
        if (!c.answer) {
            EXPECT_EQ(messages[0].rfind("Datentransfer zum Plotter", 0), 0u);
        }
        EXPECT_EQ(settings().port.handle, -1);
        sent += "@ ;:ER @";
        EXPECT_EQ(fromPeer(sent.size()), sent);
    }
}

TEST_F(Dmpl, StraightRunsKeepBackPointsWhereThePathHardlyTurns) {
    struct Case {
        const char* lines;
        double turn;  // degrees the path turns at (0, 100 mm)
        bool sent;
    } cases[] = {
        {"", 0, false},
        {"", 0.5, false},
        {"", 2, true},
        {"", 90, true},
        {"", 180, true},
        // The definition's first double value is the limit: only turns above 179 degrees.
        {"DBLCNT=1\nDBLVAL[1]=1\n", 90, false},
        {"DBLCNT=1\nDBLVAL[1]=1\n", 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + std::to_string(c.turn));
        bindToFile(std::string("CMDLANGUAGE=35\n") + kPens + c.lines);
        ASSERT_EQ(dmpl_beginStraight(doc.get()), 1);
        const double a = c.turn * M_PI / 180;
        const double start[2] = {0, 0}, corner[2] = {0, 100};
        const double on[2] = {100 * std::sin(a), 100 + 100 * std::cos(a)};
        output_writers().moveTo(doc.get(), start);
        output_writers().drawTo(doc.get(), corner);
        output_writers().drawTo(doc.get(), on);
        doc->drawSlots.objectEnd(doc.get(), nullptr);
        const std::string stream = received();
        EXPECT_EQ(stream.find(",4000,0,") != std::string::npos, c.sent) << stream;
        ASSERT_EQ(stream.rfind("IN;,0,0D", 0), 0u) << stream;
        // The last point is always sent.
        const std::string last = "," + std::to_string(long(std::trunc(on[1] * 40))) + "," +
                                 std::to_string(long(std::trunc(on[0] * 40)));
        EXPECT_EQ(stream.substr(stream.size() - last.size()), last);
    }
}

TEST_F(Dmpl, CurveRunsOfTheStraightRunLanguageAreFramedByTheSpecialStrings) {
    for (const char* lines : {"", "CNTSPECIAL=2\nSTRSPECIAL[1]=\"<\"\nSTRSPECIAL[2]=\">\"\n"}) {
        SCOPED_TRACE(lines);
        bindToFile(std::string("CMDLANGUAGE=35\n") + lines);
        EXPECT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_CURVE_BEGIN), 1);
        EXPECT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_CURVE_END), 1);
        EXPECT_EQ(received(), *lines ? "<>" : "");
    }
}

}  // namespace
