// The six-byte binary record languages on test device T: whole jobs into the spool file, the
// records of single points, and the device exchanges with a peer at the far end of a serial line.
#include "cmdlang/binrec_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cmdlang/binder.h"
#include "output/job_runner.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "peer_fixture.h"
#include "resources/res_set.h"

namespace {

using kaltest::expectedStream;

class BinaryRecords : public kaltest::PeerJobTest {
  protected:
    // A point (across, along) the given device units of device T from the origin.
    static void at(double across, double along, double p[2]) {
        p[0] = across / 40;
        p[1] = along / 40;
    }
};

TEST_F(BinaryRecords, TheSquareJobGoesOutAsSixByteRecords) {
    for (const char* language : {"9", "15"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(squareJob(std::string("CMDLANGUAGE=") + language + "\n"),
                  kaltest::readFile(KAL_TEST_DATA_DIR "/square-" + std::string(language) + ".spo"));
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
    }
}

TEST_F(BinaryRecords, PointsBecomeRecordsOfTheirRow) {
    struct Case {
        const char* lines;
        double across, along;  // device units
        bool draw;
        const char* golden;
    } cases[] = {
        {"CMDLANGUAGE=9\n", 5, 300, false, "brec-move-a"},
        // HEIGHT x RESOLUTION = 1000: Y = 200 goes out as 800, before X.
        {"CMDLANGUAGE=15\nHEIGHT=25\n", 200, 300, false, "brec-move-b-flipped"},
        // Automatic transport with RINT1 = 0 mirrors inside the window of 1000 x 600 mm.
        {"CMDLANGUAGE=9\nOPTIONS=1\n", 5, 300, false, "brec-move-a-mirrored"},
        // Beyond the values (a point within the edge tolerance): the edges, never wrapped.
        {"CMDLANGUAGE=9\n", -2, 80000, true, "brec-draw-a-beyond-edges"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bindToFile(c.lines);
        settings().options = device().options;
        plot().deviceWindow[0] = 600;
        plot().deviceWindow[1] = plot().deviceWindow[2] = 0;
        plot().deviceWindow[3] = 1000;
        double p[2];
        at(c.across, c.along, p);
        (c.draw ? output_writers().drawTo : output_writers().moveTo)(nullptr, p);
        EXPECT_EQ(received(), expectedStream(c.golden));
        EXPECT_EQ(output_writerState().penIsDown, c.draw ? 1 : 0);
    }
}

TEST_F(BinaryRecords, AnswerLinesShorterThanTenBytesCountAsNone) {
    struct Case {
        const char* line;
        bool decoded;
        int32_t p, q;
    } cases[] = {
        {"00@@A@@@B@\r", true, 16, 32},
        {"00O@@@@@@O trailing\r", true, 0xF000, 0x000F},
        {"00@@A@@@B\r", false, 0, 0},
        {"00@@A\r@@B@\r", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t p = -1, q = -1;
        EXPECT_EQ(brec_decodeAnswer(c.line, &p, &q), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(p, c.p);
            EXPECT_EQ(q, c.q);
        }
    }
}

TEST_F(BinaryRecords, TheWindowComesFromTheDevicesTwoCorners) {
    struct Case {
        const char* lines;
        const char *lowerLeft, *upperRight;  // answers to "<3" and "<4"; null: silence
        double rect[4];
        const char* sent;
    } cases[] = {
        {"CMDLANGUAGE=9\n", "00@@A@@@B@\r", "00A@@@@O@@\r", {96, 0.4, 0.8, 102.4}, "<3\r<4\r"},
        // Row 15 flips the across values inside HEIGHT; one below 0 becomes 0.
        {"CMDLANGUAGE=15\n",
         "00F@@@@@B@\r",
         "00@@A@A@@@\r",
         {0, 0.8, 600 - 16 / 40.0, 102.4},
         "<3\r<4\r"},
        // A short answer is no answer: the message and the user's window as it is.
        {"CMDLANGUAGE=9\n", "00@@A@@@B\r", nullptr, {600, 0, 0, 1000}, "<3\r"},
        {"CMDLANGUAGE=15\n", "00@@A@@@B@\r", "00@\r", {600, 0, 0, 1000}, "<3\r<4\r"},
    };
    std::string sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        messages.clear();
        bindSerial(c.lines);
        peer_.answer("<3\r", c.lowerLeft);
        if (c.upperRight) peer_.answer("<4\r", c.upperRight);
        double rect[4] = {};
        const auto query = device().cmdLanguage == 9 ? brec_queryWindowA : brec_queryWindowB;
        EXPECT_EQ(query(rect), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(rect[i], c.rect[i]) << i;
        const bool answered = c.rect[3] != 1000;
        EXPECT_EQ(messages.size(), answered ? 0u : 1u);
        if (!answered) {
            EXPECT_EQ(messages[0].rfind("Datentransfer zum Plotter", 0), 0u);
        }
        EXPECT_EQ(settings().port.handle, -1);
        sent += c.sent;
        EXPECT_EQ(fromPeer(sent.size()), sent);
    }
}

TEST_F(BinaryRecords, FeedGoesOutBetweenTwoStatusQuestions) {
    bindSerial("CMDLANGUAGE=9\nTIMEOUT=450\n");
    ASSERT_EQ(port_open(&settings().port, 20, 450), PORT_OK);
    // The job's first write and first line are over: their time-outs are not the exchange's.
    port_module().firstWrite = port_module().firstLineRead = false;
    // The second status answer takes 100 s: within the exchange's time-out of two minutes.
    peer_.answer("<1\r", "0\r");
    peer_.answer("<1\r", "0\r", 100000);
    const uint64_t start = system_.clock.now;
    EXPECT_EQ(brec_segmentStart(doc.get(), 1, 0, 250.7), 1);
    const std::string expected = expectedStream("brec-segment-start");
    EXPECT_EQ(fromPeer(expected.size()), expected);
    EXPECT_GE(system_.clock.now - start, 100000u);
    EXPECT_TRUE(stopsAskedAt.empty());
    EXPECT_EQ(settings().port.timeout, 45000);
}

TEST_F(BinaryRecords, AJobBeyondTheRecordsValuesIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* lines;
        double length;  // mm along; 100 mm across
        bool fits;
    } cases[] = {
        {"CMDLANGUAGE=9\nRESOLUTION=100\n", 655, true},
        {"CMDLANGUAGE=9\nRESOLUTION=100\n", 656, false},
        // Row 15 sends HEIGHT x RESOLUTION - Y: 70000 at the lower edge.
        {"CMDLANGUAGE=15\nRESOLUTION=100\nHEIGHT=700\n", 100, false},
    };
    char refused[256];
    ASSERT_NE(res_getString(BREC_STR_OUT_OF_RANGE, refused, sizeof refused), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        messages.clear();
        std::filesystem::remove(dir_ + "/JOB.SPO");
        rect(0, 0, c.length, 100);
        prepare(c.lines, c.length, 100);
        EXPECT_EQ(plot_runJob(doc.get()), c.fits ? PLOT_JOB_DONE : PLOT_JOB_CANCELLED);
        if (c.fits) {
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(spool().empty());
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{refused});
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/JOB.SPO"));
        }
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
    }
}

}  // namespace
