// The HP-GL variants that talk with the device: the window queries and the surface measurement
// against a device at the far end of a pseudo-terminal, and the job hooks with their dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cmdlang/binder.h"
#include "cmdlang/hpgl_variants.h"
#include "cmdlang/hpgl_writers.h"
#include "cmdlang/ui/hpgl_dialogs.h"
#include "document/document.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/tests/port_fixture.h"

namespace {

using Query = int16_t (*)(double[4]);

// Wires the output module to the real port functions, so that a query's bytes travel to the
// scripted peer and its answers come back the same way. Tests call loadDevice before they use the
// settings.
class HpglDevice : public PtyPortTest {
  protected:
    void SetUp() override {
        PtyPortTest::SetUp();
        output_resetModule();
        OutputWriters& w = output_writers();
        w.portOpen = port_open;
        w.portClose = port_close;
        w.portWrite = port_write;
        w.portReadLine = port_readLine;
        w.portSetTimeout = port_setTimeouts;
    }
    void TearDown() override {
        // Ends a job window that a test left open, as the pen table test does. It must come before
        // the module resets, while the plot state and its dialect data still exist.
        if (plot_state()) hpgl_jobHookMilling(nullptr, CMDL_HOOK_WINDOW_CLOSE);
        dev_resetModule();
        output_resetModule();
        PtyPortTest::TearDown();
    }

    // Test device T with the lines in extra, current with its values, on the peer's line.
    void loadDevice(const std::string& extra) {
        const auto root = std::filesystem::path(KAL_SOURCE_DIR);
        const auto fixture = root / "output/tests/data/plotter.def";
        const std::string path = dir() + "/plotter.def";
        // The extra lines go at the end of a copy, so the shared fixture stays unchanged. The
        // temporary stream closes with this statement, and the file is complete when the list is
        // loaded.
        std::ofstream(path, std::ios::binary) << kaltest::readFile(fixture.string()) + extra;
        dev_module().definitionFile = path;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
        ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
        ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
        // Set last, so that the device just selected talks on the peer's line.
        settings().port = port_;
    }
    PlotterSettings& settings() { return dev_module().plotterSettings; }

    // The messages the output report kept for the user, oldest first; it keeps none after.
    static std::vector<int32_t> reported() {
        std::vector<int32_t> ids;
        for (const UserReport& report : outrep_take())
            ids.push_back(report.code);
        return ids;
    }
    std::string savedSettings() { return kaltest::readFile(dir() + "/KAL32.INI"); }
};

TEST_F(HpglDevice, QueriesTurnTheDeviceAnswerIntoTheWindow) {
    // Answers are in units of 1/40 mm, and the result is top, left, bottom, right. For OP,
    // 400,800,20400,12800 gives left 10, bottom 20, right 510 and top 320. In the "limited" row
    // 60000 would be 1500 mm and is held to 1000; in the "short side" row 200 is only 5 mm, so the
    // user's 1000 is taken.
    struct Case {
        const char* what;
        Query query;
        const char* request;
        const char* answer;
        int32_t usePlotterWindow;
        double top, left, bottom, right;
    } cases[] = {
        {"OH", hpgl_queryWindowOH, "OH;", "0,0,40000,20000\r", 0, 500, 0, 0, 1000},
        {"OP", hpgl_queryWindowOP, "OP13\r\r", "400,800,20400,12800\r", 0, 320, 10, 20, 510},
        {"rotated", hpgl_queryWindowRotated, "RO0;OH;", "0,0,40000,20000\r", 0, 480, 0, 20, 1000},
        // negative corners count from 0, the length stays within the user's WIDTH
        {"limited", hpgl_queryWindowLimited, "OH;", "-400,-400,60000,20000\r", 0, 500, 0, 0, 1000},
        // the length is the device's, the width has margins
        {"margins", hpgl_queryWindowMargins, "OH;", "123,400,456,20400\r", 0, 498, 0, 15, 1000},
        {"ZT3 window", hpgl_queryWindowZt3, "OH;", "0,0,40000,20000\r", 1, 500, 0, 0, 1000},
        {"ZT3 user size", hpgl_queryWindowZt3, "OH;", "0,0,40000,20000\r", 0, 600, 0, 0, 1000},
        // an answer narrower than 10 mm takes the user's size on that side
        {"short side", hpgl_queryWindowOH, "OH;", "0,0,200,16000\r", 0, 400, 0, 0, 1000},
    };
    loadDevice("FLAGS=16\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings().usePlotterWindow = c.usePlotterWindow;
        peer_.answer(c.request, c.answer);
        // The peer's text grows over the whole loop, so only the part after this mark belongs to
        // the current query.
        const size_t before = peer_.text().size();
        double rect[4] = {};
        EXPECT_EQ(c.query(rect), 1);
        EXPECT_EQ(peer_.text().substr(before), c.request);
        EXPECT_EQ(rect[0], c.top);
        EXPECT_EQ(rect[1], c.left);
        EXPECT_EQ(rect[2], c.bottom);
        EXPECT_EQ(rect[3], c.right);
        // The query has closed the port it opened, which leaves the line free for the next case.
        EXPECT_EQ(settings().port.handle, -1);
    }
}

TEST_F(HpglDevice, TheCutterReportsItsCutOffOffset) {
    loadDevice("");
    // Starts at a value other than the 10 expected below, so an offset the query left alone would
    // fail the test.
    plot().plotState.cutBase = 3;
    settings().options = DEV_OPT_CUT_OFF;
    peer_.answer("OW13;", "0,0,40000,20000\r");
    // The second request goes out after the window's own, with the cut-off option set.
    peer_.answer("OW102;", "-400,7\r");
    double rect[4];
    EXPECT_EQ(hpgl_queryWindowOW(rect), 1);
    EXPECT_EQ(plot().plotState.cutBase, 10);
    // The exact text proves both the order of the two requests and that neither was repeated.
    EXPECT_EQ(peer_.text(), "OW13;OW102;");
    EXPECT_EQ(rect[0], 500);
}

// No answer is scripted, so each query runs into its timeout. OH then succeeds with the user's 600
// by 1000 mm, while ZT3 returns 0 and a window centred on the origin, from -300 to 300 and from
// -500 to 500.
TEST_F(HpglDevice, ASilentDeviceLeavesTheUsersWindowOrKeepsTheZt3WindowClosed) {
    struct Case {
        Query query;
        int16_t answer;
        double top, left, bottom, right;
    } cases[] = {
        {hpgl_queryWindowOH, 1, 600, 0, 0, 1000},
        // the device's size about the origin, and the plot window does not open
        {hpgl_queryWindowZt3, 0, 300, -500, -300, 500},
    };
    loadDevice("");
    auto source = std::make_unique<Document>();
    plot().plotState.sourceDocument = source.get();
    for (const Case& c : cases) {
        // Cleared for each case, so that the 1 expected below comes from this query and not from
        // the one before.
        source->repaintAll = 0;
        uint64_t asked = 0;
        const uint64_t start = system_.clock.now;
        // Answers the coming question with STOP and notes in asked the clock's time at which it
        // appeared.
        answerStop(STOP, system_.clock, &asked);
        double rect[4] = {};
        const int modals = xvt_test_modal_count();
        EXPECT_EQ(c.query(rect), c.answer);
        // the stop question after the query's two seconds; the message waits in the report for
        // the plot window, whose box is to cover the document's window
        EXPECT_GE(asked - start, 2000u);
        // The 200 ms above the timeout leave room for the steps in which the waiting is done.
        EXPECT_LT(asked - start, 2200u);
        EXPECT_EQ(xvt_test_modal_count(), modals + 1);
        // Taking the reports also empties them, so the second case sees only its own message.
        EXPECT_EQ(reported(), std::vector<int32_t>{HPGL_STR_NO_TRANSFER});
        EXPECT_EQ(source->repaintAll, 1);
        EXPECT_EQ(rect[0], c.top);
        EXPECT_EQ(rect[1], c.left);
        EXPECT_EQ(rect[2], c.bottom);
        EXPECT_EQ(rect[3], c.right);
        // The stop leaves its marks in the shared plot state; without clearing them the next query
        // would start as already aborted.
        plot().abortRequested = 0;
        plot().plotState.portError = 0;
    }
    // The document dies at the end of this test, but TearDown still works with the plot state, so
    // the pointer must not remain.
    plot().plotState.sourceDocument = nullptr;
}

TEST_F(HpglDevice, MillingParametersWithTheMeasuredSurfaceAreStoredAndSaved) {
    // The settings are hundredths of what the dialog shows: RINT1=2000 appears as 20.000 and
    // RINT4=1500 as 15.000.
    loadDevice("RINT1=2000\nRINT2=500\nRINT3=30\nRINT4=1500\nRINT5=200\nRINT6=1000\n");
    ASSERT_EQ(hpgl_jobHookMilling(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    ASSERT_NE(plot().plotState.dialectData, nullptr);
    // The measurement comes in 1/40 mm too: -1200 stands for 30 mm, taken without its sign.
    peer_.answer("OZ\r\r", "-1200\r");
    // The handler is only registered here. It runs inside the job hook call further down, once the
    // dialog is open.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MILL_SURFACE), " 15.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MILL_SPEED), " 20.000");
        // thicker than the surface: refused, the dialog stays
        xvt_test_type(dlg, MILL_THICKNESS, "16");
        const int beeps = xvt_test_beep_count();
        xvt_test_press(dlg, MILL_OK);
        // The thickness of 16 exceeds the surface of 15. Nothing is typed over it: after the
        // measurement raises the surface to 30, the same 16 passes.
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        EXPECT_TRUE(xvt_test_press(dlg, MILL_MEASURE));
        EXPECT_EQ(xvt_test_ctl_text(dlg, MILL_SURFACE), " 30.000");
        // The flag is down again once the measurement is over, so it does not stay with later use
        // of the port.
        EXPECT_EQ(settings().port.flags & PORT_F_SLOW_FIRST_LINE, 0);
        // A decimal comma is accepted: "2,5" is stored as 250.
        xvt_test_type(dlg, MILL_DEPTH, "2,5");
        xvt_test_press(dlg, MILL_OK);
    });
    EXPECT_EQ(hpgl_jobHookMilling(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(peer_.text(), "ZI\r\rOZ\r\r");
    // The first three values pass through unchanged. The surface becomes 3000 by measurement, the
    // depth 250 and the thickness 1600 by typing.
    const int32_t expected[6] = {2000, 500, 30, 3000, 250, 1600};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(settings().rint[i], expected[i]) << i;
    // The values must reach the settings file as well, not just memory.
    const std::string saved = savedSettings();
    EXPECT_NE(saved.find("RINT4=3000"), std::string::npos);
    EXPECT_NE(saved.find("RINT5=250"), std::string::npos);

    // Cancel cancels the job and keeps the values.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, MILL_DEPTH, "9");
        xvt_test_press(dlg, MILL_CANCEL);
    });
    EXPECT_EQ(hpgl_jobHookMilling(nullptr, CMDL_HOOK_JOB_START), 0);
    // The typed 9 would have been 900; the 250 of the accepted run is still there.
    EXPECT_EQ(settings().rint[4], 250);
    EXPECT_EQ(hpgl_jobHookMilling(nullptr, CMDL_HOOK_WINDOW_CLOSE), 1);
    EXPECT_EQ(plot().plotState.dialectData, nullptr);
}

TEST_F(HpglDevice, ASilentSurfaceMeasurementShowsZero) {
    loadDevice("RINT4=1500\n");
    answerStop(STOP, system_.clock);
    // Starts at 7 so that the 0 below is seen to be written by the call. The stored surface of 15
    // mm does not stand in for the missing answer.
    double mm = 7;
    EXPECT_EQ(hpgl_measureSurface(&mm), 0);
    EXPECT_EQ(mm, 0);
    EXPECT_EQ(reported(), std::vector<int32_t>{HPGL_STR_NO_TRANSFER});
    // The failed path cleans up like the good one: the flag is down and the port closed.
    EXPECT_EQ(settings().port.flags & PORT_F_SLOW_FIRST_LINE, 0);
    EXPECT_EQ(settings().port.handle, -1);
}

TEST_F(HpglDevice, PenTableParametersAreAskedOnlyForToolTwo) {
    // The file counts from 1 and the code from 0: DBLVAL[1] is dev_getDblValue(0), and RINT6 is
    // rint[5].
    loadDevice(
        "FLAGS=2097152\nDBLCNT=2\nDBLVAL[1]=100\nDBLVAL[2]=3\nRINT1=0\nRINT2=5\n"
        "RINT3=10\nRINT4=20\nRINT5=30\nRINT6=40\n");
    ASSERT_EQ(hpgl_jobHookPenTable(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    plot().plotWindowData.toolChoice = 1;
    const int dialogs = xvt_test_modal_count();
    EXPECT_EQ(hpgl_jobHookPenTable(nullptr, CMDL_HOOK_JOB_START), 1);
    // With tool 1 the job starts without a question, so the count of dialogs stays the same.
    EXPECT_EQ(xvt_test_modal_count(), dialogs);

    plot().plotWindowData.toolChoice = 2;
    xvt_test_on_next_modal([](WINDOW dlg) {
        // without a plunge axis its depth and speed are not asked
        EXPECT_FALSE(xvt_test_type(dlg, PENTAB_DEPTH, "60"));
        EXPECT_FALSE(xvt_test_type(dlg, PENTAB_PLUNGE_SPEED, "0"));
        // Two refusals follow, first for the speed of 501 and then, with the speed mended to 250,
        // for the wait of 10001. Each leaves the dialog open, so the next entry can be typed.
        const int beeps = xvt_test_beep_count();
        xvt_test_type(dlg, PENTAB_SPEED, "501");
        xvt_test_press(dlg, MILL_OK);
        xvt_test_type(dlg, PENTAB_SPEED, "250");
        xvt_test_type(dlg, PENTAB_AFTER_DOWN, "10001");
        xvt_test_press(dlg, MILL_OK);
        EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
        xvt_test_type(dlg, PENTAB_AFTER_DOWN, "45");
        xvt_test_press(dlg, MILL_OK);
    });
    EXPECT_EQ(hpgl_jobHookPenTable(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(dev_getDblValue(0), 250);
    // The second value was not edited and keeps the 3 it was loaded with.
    EXPECT_EQ(dev_getDblValue(1), 3);
    EXPECT_EQ(settings().rint[5], 45);
    EXPECT_NE(savedSettings().find("RINT6=45"), std::string::npos);
}

// The first case needs rounding: 1.15 * 100 in floating point lies just below 115, and cutting it
// off would store 114. A negative depth is allowed, so -2.5 becomes -250.
TEST_F(HpglDevice, EngravingParametersAreKeptInHundredths) {
    loadDevice("RINT1=1000\nRINT2=150\n");
    struct Case {
        const char* speed;
        const char* depth;
        int32_t rint1, rint2;
    } cases[] = {
        {"1.15", "-2.5", 115, -250},
        {"320", "1e12", 32000, INT32_MAX},  // any depth is taken, held within the integers
    };
    for (const Case& c : cases) {
        // A handler serves one dialog, so each case registers its own before it starts the job.
        xvt_test_on_next_modal([&](WINDOW dlg) {
            xvt_test_type(dlg, ENGRAVE_SPEED, c.speed);
            xvt_test_type(dlg, ENGRAVE_DEPTH, c.depth);
            xvt_test_press(dlg, MILL_OK);
        });
        EXPECT_EQ(hpgl_jobHookEngrave(nullptr, CMDL_HOOK_JOB_START), 1);
        EXPECT_EQ(settings().rint[0], c.rint1);
        EXPECT_EQ(settings().rint[1], c.rint2);
    }
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, ENGRAVE_SPEED, "0.1");  // below 0.2: refused
        xvt_test_press(dlg, MILL_OK);
        // This press proves that the refused OK left the dialog open; only the cancel lets the
        // hook return.
        xvt_test_press(dlg, MILL_CANCEL);
    });
    EXPECT_EQ(hpgl_jobHookEngrave(nullptr, CMDL_HOOK_JOB_START), 0);
    // The value of the last accepted case remains, which shows that neither the refusal nor the
    // cancel stored 0.1.
    EXPECT_EQ(settings().rint[0], 32000);
}

}  // namespace
