// The HP-GL variants' plot starts, feeds and pen writers against the bytes a device receives.
#include "cmdlang/hpgl_variants.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cmdlang/default_writers.h"
#include "machine_tool_fixture.h"
#include "writer_fixture.h"

namespace {

// The expected bytes, written by hand with escapes for CR and LF.
std::string golden(const std::string& name) {
    return kaltest::machineStream(name, "hpgl_variant_streams.txt");
}

using Feed = int32_t (*)(Document*, int32_t, int32_t, double);

std::vector<int32_t> gTimeouts;

class HpglVariants : public kaltest::WriterTest {
  protected:
    // Opens the port with the tool down, so that a feed that lifts it first sends "U;".
    void openWithToolDown() {
        openPort();
        output_writers().toolUpDown = cmdl_toolUpDownDefault;
        output_writerState().penIsDown = 1;
    }
    void useCutList(std::vector<int32_t> list, double base) {
        list_ = list;
        list_.resize(8);
        PlotState& s = plot().plotState;
        s.cutList = list_.data();
        s.cutCount = int32_t(list.size());
        s.cutBase = base;
    }
    std::vector<int32_t> cutsLeft() {
        const PlotState& s = plot().plotState;
        return {s.cutList, s.cutList + s.cutCount};
    }
    void TearDown() override {
        plot().plotState.cutList = nullptr;
        WriterTest::TearDown();
    }

    std::vector<int32_t> list_;
};

TEST_F(HpglVariants, RollFeedsCutOffTheCopiesOfTheCutList) {
    struct Case {
        const char* golden;
        Feed feed;
        int32_t definitionBase;  // RINT1 of the definition
        std::vector<int32_t> list;
        double base;
        int32_t column;
        double distance;
        int32_t options;
        std::vector<int32_t> left;
    } cases[] = {
        {"rollcut-two-cuts", hpgl_feedRollCut, 0, {100, 250}, 10, 1, 300, DEV_OPT_CUT_OFF, {}},
        {"rollcut-cut-then-rest",
         hpgl_feedRollCut,
         0,
         {100, 250},
         10,
         1,
         200,
         DEV_OPT_CUT_OFF,
         {50}},
        // the job's last call ends exactly on the last cut
        {"rollcut-final", hpgl_feedRollCut, 0, {100, 250}, 10, INT_MAX, 120, DEV_OPT_CUT_OFF, {}},
        // row 3 takes the definition's offset only while none is known, row 11 always
        {"rollcut-base-105", hpgl_feedRollCut, 5, {100}, 0, 1, 300, DEV_OPT_CUT_OFF, {}},
        {"rollcut-base-105", hpgl_feedRollCutRint, 5, {100}, 10, 1, 300, DEV_OPT_CUT_OFF, {}},
        {"rollcut-no-cut-off", hpgl_feedRollCut, 0, {100}, 10, 1, 300, 0, {100}},
        // a wild offset from the device's answer stays within the device's 32-bit numbers
        {"rollcut-wild-offset", hpgl_feedRollCut, 0, {100}, 3e9, 1, 4e9, DEV_OPT_CUT_OFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        loadDevice("STRPENUP=\"U;\"\nTIMEOUT=300\nRINT1=" + std::to_string(c.definitionBase) +
                   "\n");
        openWithToolDown();
        gTimeouts.clear();
        output_writers().portSetTimeout = [](PortSettings*, int32_t t) { gTimeouts.push_back(t); };
        settings().options = c.options;
        useCutList(c.list, c.base);
        EXPECT_EQ(c.feed(nullptr, c.column, 0, c.distance), 1);
        EXPECT_EQ(received(), golden(c.golden));
        EXPECT_EQ(cutsLeft(), c.left);
        // two minutes for the cuts, then the device's own time-out again
        EXPECT_EQ(gTimeouts, (std::vector<int32_t>{1200, 300}));
    }
}

TEST_F(HpglVariants, FeedsSendTheirOwnTransport) {
    struct Case {
        const char* golden;
        Feed feed;
        double distance;
        int32_t deviceId = 1;
        int32_t cut = 0;
    } cases[] = {
        {"feed-page0", hpgl_feedPage0, 100},
        {"feed-page", hpgl_feedPage, 100},
        {"feed-init", hpgl_feedInit, 100},  // the only one that leaves the tool down
        {"feed-page-device", hpgl_feedPageDevice, 300.5},
        {"feed-page-mm", hpgl_feedPageMm, 300.5},
        {"feed-zt3", hpgl_feedZt3, 100},  // from the window's left edge at 10 mm
        {"feed-absolute", hpgl_feedAbsolute, 100},
        {"feed-sheet-off", hpgl_feedSheetOff, 100},
        {"feed-length", hpgl_feedLength, 100},
        {"feed-length-none", hpgl_feedLength, 0},
        {"feed-frame", hpgl_feedFrame, 100},
        {"feed-rotated-page", hpgl_feedRotated, 100, HPGL_ID_PAGE_FEED},
        {"feed-rotated-frame", hpgl_feedRotated, 100},
        {"feed-cross-cut", hpgl_feedCrossCut, 100, 1, 1},
        {"feed-cross-draw", hpgl_feedCrossCut, 100, 1, 0},
    };
    loadDevice("STRPENUP=\"U;\"\nSTRINITCUT=\"CUT;\"\nSTRINITDRAW=\"DRAW;\"\n");
    const double window[4] = {600, 10, 0, 1000};
    std::copy(window, window + 4, plot().deviceWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openWithToolDown();
        dev_module().currentDeviceId = c.deviceId;
        settings().cut = c.cut;
        settings().speed = settings().accel = 3;
        EXPECT_EQ(c.feed(nullptr, 0, 0, c.distance), 1);
        EXPECT_EQ(received(), golden(c.golden));
    }
}

// Draw row V1..V3, cut row only its first entry; acceleration A1 and A3 of the draw row.
const char* const kRates =
    "STRINITCUT=\"CUT;\"\nSTRINITDRAW=\"DRAW;\"\n"
    "STRSPEED1=\"V1;\"\nSTRSPEED2=\"V2;\"\nSTRSPEED3=\"V3;\"\nSTRSPEED1CUT=\"C1;\"\n"
    "STRACCEL1=\"A1;\"\nSTRACCEL3=\"A3;\"\n";

TEST_F(HpglVariants, PlotStartsSendTheirSpeedsPensAndDepths) {
    struct Case {
        const char* golden;
        int16_t (*begin)(Document*);
        std::string lines;
        int32_t cut, speed, accel;
    } cases[] = {
        {"start-set-pen-cut", hpgl_beginSetPen, "FLAGS=512\nRINT1=3\nRINT2=7\n", 1, 0, 0},
        {"start-set-pen-draw", hpgl_beginSetPen, "FLAGS=512\nRINT1=3\nRINT2=7\n", 0, 1, 3},
        {"start-speed-only", hpgl_beginSpeedOnly, "", 1, 1, 0},
        {"start-frame-width", hpgl_beginFrameWidth, "", 0, 2, 0},
        // base 230 and scale 80 while both values are 0: 150 x 80 / 100 + 230
        {"start-engrave", hpgl_beginEngrave, "DBLCNT=2\nRINT1=1000\nRINT2=150\n", 0, 3, 3},
        {"start-engrave-own", hpgl_beginEngrave,
         "DBLCNT=2\nDBLVAL[1]=100\nDBLVAL[2]=50\nRINT1=1000\nRINT2=150\n", 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        loadDevice(kRates + c.lines);
        openPort();
        settings().cut = c.cut;
        settings().speed = c.speed;
        settings().accel = c.accel;
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 5;
        EXPECT_EQ(c.begin(nullptr), 1);
        EXPECT_EQ(received(), golden(c.golden));
        EXPECT_EQ(output_writerState().devicePos[0], 0);
        EXPECT_EQ(output_writerState().devicePos[1], 0);
    }
}

TEST_F(HpglVariants, MillingStartLiftsTwentyMillimetresWithoutALiftOfItsOwn) {
    // surface 30 mm, material 10 mm, depth 2 mm, 50 mm from the device's zero
    const std::string lines =
        "PLOTOFFSETZ=50\nDBLCNT=1\nRINT1=2000\nRINT2=50\nRINT3=30\nRINT4=3000\nRINT5=200\n"
        "RINT6=1000\n";
    for (auto [lift, name] : {std::pair{0.0, "start-milling"}, {5.0, "start-milling-lift-5"}}) {
        SCOPED_TRACE(name);
        loadDevice(lines);
        openPort();
        settings().speed = settings().accel = 3;
        dev_setDblValue(0, lift);
        EXPECT_EQ(hpgl_beginMilling(nullptr), 1);
        EXPECT_EQ(received(), golden(name));
    }
}

TEST_F(HpglVariants, PenTableOfToolTwoGoesOutAtTheStartAndWithEveryPen) {
    // The special string is the definition's text: only "%%" is collapsed, nothing formatted.
    const std::string lines =
        "FLAGS=2097152\nCNTSPECIAL=1\nSTRSPECIAL[1]=\"%s%n%%d\"\nDBLCNT=3\nDBLVAL[1]=250\n"
        "DBLVAL[2]=4\nRINT2=15\nRINT3=11\nRINT4=12\nRINT5=13\nRINT6=14\n";
    struct Case {
        const char* begin;
        const char* select;  // null: nothing after the default selection
        int32_t toolChoice, plungeAxis;
    } cases[] = {
        {"start-pen-table", "select-pen-table", 2, 1},
        {"start-pen-table-no-plunge", nullptr, 2, 0},
        {"start-pen-table-other-tool", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        loadDevice(lines + "RINT1=" + std::to_string(c.plungeAxis) + "\n");
        plot().plotWindowData.toolChoice = c.toolChoice;
        settings().speed = settings().accel = 3;
        openPort();
        EXPECT_EQ(hpgl_beginPenTable(nullptr), 1);
        EXPECT_EQ(received(), golden(c.begin));
        if (!c.select) continue;
        // a height below 1 mm became 10 mm for good
        EXPECT_EQ(dev_getDblValue(2), 10.0);
        openPort();
        hpgl_selectPenTable(nullptr, nullptr, CMDL_NO_PEN);
        EXPECT_EQ(received(), golden(c.select));
    }
}

TEST_F(HpglVariants, PenSpeedAndMillingEnd) {
    loadDevice("");
    openPort();
    hpgl_penSpeed(1, 50);
    EXPECT_EQ(received(), golden("pen-speed-50"));
    openPort();
    EXPECT_EQ(hpgl_endMilling(nullptr), 1);
    EXPECT_EQ(received(), golden("end-milling"));
    ASSERT_EQ(kaltest::gStrokes.size(), 1u);  // the return move between the two
    EXPECT_EQ(kaltest::gStrokes[0].kind, 'M');
}

}  // namespace
