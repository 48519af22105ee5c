// The registration-mark languages on test device T: the mark settings as the plot window opens,
// the set-up block and the question before the job, the bus messages that switch the marks and
// the mirroring, and the points of both languages.
#include "cmdlang/marker_writers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/message_bus.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "peer_fixture.h"

namespace {

using kaltest::expectedStream;

struct Settings {
    double x = 540, y = 60;
    int32_t count = 3;
};
Settings gStored, gDialog;  // what the settings hold; what the dialog answers
int gDialogAnswer = 1, gFoundAnswer = 1, gQuestions = 0, gDialogs = 0;
JobButton gButton;

class Markers : public kaltest::PeerJobTest {
  protected:
    void SetUp() override {
        PeerJobTest::SetUp();
        gStored = gDialog = Settings{};
        gDialogAnswer = gFoundAnswer = 1;
        gQuestions = gDialogs = 0;
        gButton = JobButton{};
        OutputServices s = output_services();
        s.markerSettings = [](int ask, double* x, double* y, int32_t* count) {
            const Settings& v = ask ? gDialog : gStored;
            if (ask && (++gDialogs, gDialogAnswer != 1)) return 0;
            *x = v.x;
            *y = v.y;
            *count = v.count;
            return 1;
        };
        s.addJobButton = [](JobButton* b) {
            gButton = *b;
            b->menuCommand = 3001;
            b->bar = &gButton;
            b->item = 7;
            return 1;
        };
        s.askYesNo = [](int textId, int defaultYes) {
            ++gQuestions;
            EXPECT_EQ(textId, MARKER_STR_FOUND);
            EXPECT_EQ(defaultYes, 1);
            return gFoundAnswer;
        };
        ASSERT_EQ(output_installServices(&s), 0);
    }
    void TearDown() override {
        marker_jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);
        PeerJobTest::TearDown();
    }
    // Device T with the language and the lines, the plot window opened.
    void open(const char* language, const std::string& lines = "") {
        bindToFile(std::string("CMDLANGUAGE=") + language + "\n" + lines);
        ASSERT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_OPEN), 1);
    }
    MarkerState& state() { return *marker_module().state; }
    int32_t barEvent(int16_t value, int16_t control) {
        BusBarRecord r{};
        r.bar = static_cast<ItemBar*>(state().bar);
        r.itemId = state().barItem;
        r.value = value;
        r.control = control;
        return message_send(MSG_BAR_ITEM_EVENT, reinterpret_cast<intptr_t>(&r), 0);
    }
};

TEST_F(Markers, SettingsOutsideTheirRangesReadAsTheDefaults) {
    struct Case {
        Settings stored, used;
    } cases[] = {
        {{20, 150, 65}, {540, 60, 3}},
        {{1301, 29, 1}, {540, 60, 3}},
        {{1300, 30, 64}, {1300, 30, 64}},
        {{30, 100, 2}, {30, 100, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.x);
        gStored = c.stored;
        open("43");
        EXPECT_EQ(state().markerX, c.used.x);
        EXPECT_EQ(state().markerY, c.used.y);
        EXPECT_EQ(state().markerCount, c.used.count);
        EXPECT_EQ(state().markerMargin, MARKER_MARGIN);
        ASSERT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE), 1);
        EXPECT_EQ(marker_module().state, nullptr);
        EXPECT_EQ(plot().plotState.dialectData, nullptr);
    }
    // The button and the menu entry of the window, pressed with RINT4.
    open("45", "RINT4=1\n");
    EXPECT_EQ(gButton.menuTextId, MARKER_STR_MENU);
    EXPECT_EQ(gButton.popupTag, MARKER_POPUP);
    EXPECT_STREQ(gButton.picture, "#698");
    EXPECT_EQ(gButton.style, MARKER_BUTTON_STYLE);
    EXPECT_STREQ(gButton.label, "Marker anfahren");
    EXPECT_EQ(gButton.pressed, 1);
    EXPECT_EQ(state().markerMode, 1);
}

TEST_F(Markers, TheJobStartsOnlyWhenTheDeviceFoundTheMarks) {
    struct Case {
        int found;
        int16_t begun;
        const char* golden;
    } cases[] = {{1, 1, "marker-setup-found"}, {0, 0, "marker-setup-not-found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        gFoundAnswer = c.found;
        open("43", "RINT4=1\n");
        EXPECT_EQ(output_writers().begin(doc.get()), c.begun);
        EXPECT_EQ(received(), expectedStream(c.golden));
        output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);
    }
    EXPECT_EQ(gQuestions, 2);
    // With the marks off the start is the plain one; into a spool file nothing is asked.
    open("43");
    EXPECT_EQ(output_writers().begin(doc.get()), 1);
    EXPECT_EQ(received(), "IN;");
    output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);
    open("43", "RINT4=1\n");
    plot().optSpoolFile = 1;
    EXPECT_EQ(output_writers().begin(doc.get()), 1);
    EXPECT_EQ(received(), expectedStream("marker-setup-found"));
    EXPECT_EQ(gQuestions, 2);
    output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);
    // HP-GL sets the marks up also when the plot state asks for them.
    open("45");
    plot().plotState.flags |= MARKER_PLOT_F_FORCE;
    EXPECT_EQ(output_writers().begin(doc.get()), 1);
    EXPECT_EQ(received(), expectedStream("marker-setup-found"));
    plot().plotState.flags &= ~MARKER_PLOT_F_FORCE;
}

TEST_F(Markers, TheButtonSwitchesTheMarksAndControlOpensTheSettings) {
    open("43");
    EXPECT_EQ(barEvent(1, 0), 1);
    EXPECT_EQ(state().markerMode, 1);
    EXPECT_EQ(barEvent(0, 0), 1);
    EXPECT_EQ(state().markerMode, 0);
    // With Control: switched and the dialog, whose values are taken on OK only.
    gDialog = Settings{700, 80, 5};
    EXPECT_EQ(barEvent(0, 1), 1);
    EXPECT_EQ(state().markerMode, 1);
    EXPECT_EQ(state().markerX, 700);
    EXPECT_EQ(state().markerCount, 5);
    gDialogAnswer = 0;
    BusMenuRecord menu{};
    menu.command = int16_t(state().menuCommand);
    gDialog = Settings{900, 90, 9};
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&menu), 0), 1);
    EXPECT_EQ(gDialogs, 2);
    EXPECT_EQ(state().markerX, 700);
    // Another bar's item is not the module's.
    BusBarRecord other{};
    other.itemId = state().barItem;
    EXPECT_EQ(message_send(MSG_BAR_ITEM_EVENT, reinterpret_cast<intptr_t>(&other), 0), 0);
}

TEST_F(Markers, PointsOfMirroredSegmentsAndTheMarginAcross) {
    // DM/PL: during a segment of a marker job with rotate on, the copy's lower-left corner goes
    // out at its upper-right corner less the margin across.
    open("43", "RINT4=1\n");
    PlotModule& m = plot();
    m.optRotate = 1;
    m.segRect.left = 20;
    m.segRect.bottom = 10;
    m.segOffsetAlong = m.segOffsetAcross = 5;
    m.copyOffsetAlong = m.copyOffsetAcross = 0;
    m.plotState.pieceLength = 75;
    m.plotState.pieceWidth = 80;
    message_send(MSG_JOB_SEGMENT_BEGIN, 0, 0);
    EXPECT_EQ(state().mirrorActive, 1);
    const double corner[2] = {15, 25};  // across, along
    output_writers().moveTo(doc.get(), corner);
    EXPECT_EQ(received(), expectedStream("marker-dmpl-mirrored-corner"));
    message_send(MSG_JOB_SEGMENT_END, 0, 0);
    EXPECT_EQ(state().mirrorActive, 0);
    output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);

    // HP-GL: the marks on lower every point by the margin.
    open("45", "RINT4=1\n");
    const double p[2] = {50, 100};
    output_writers().moveTo(doc.get(), p);
    EXPECT_EQ(received(), expectedStream("marker-hpgl-move-lowered"));
}

}  // namespace
