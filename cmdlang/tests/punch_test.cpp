/*
 * Compares the bytes the punch writers send with golden streams. Punch calls single writers on a
 * bound device and reads what the port received, while PunchJob runs whole jobs into the spool
 * file. Both open the plot window through the job hook first and reset the punch module
 * afterwards, so that no case starts from the record of the one before.
 */
#include "cmdlang/punch_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "machine_tool_fixture.h"
#include "output/job_runner.h"

namespace {

using kaltest::machineStream;

std::string golden(const char* name) {
    return machineStream(name, "punch_streams.txt");
}

class Punch : public kaltest::MachineToolTest {
  protected:
    void TearDown() override {
        punch_resetModule();
        MachineToolTest::TearDown();
    }
    // The window open for device T at 10 units per mm with the settings' RINT1..RINT5, the job
    // record filled from them.
    void open(std::vector<int32_t> rint) {
        bindDevice("CMDLANGUAGE=31\nRESOLUTION=10\n");
        for (size_t i = 0; i < rint.size(); ++i)
            settings().rint[i] = rint[i];
        ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
        // No job runs in these tests, so the record is filled by hand, once the settings are in
        // place.
        punch_fromSettings(punch_record());
    }
};

TEST_F(Punch, ScrapStopsComeAtTheNextMoveAfterALoopOrAnObject) {
    const struct {
        int32_t rint4;
        const char* golden;
    } cases[] = {
        {PUNCH_SCRAP_LOOP * 256 + PUNCH_COMP_LEFT, "punch-scrap-loop"},
        {PUNCH_SCRAP_OBJECT * 256, "punch-scrap-letter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        open({0, 0, 0, c.rint4});
        Document doc{};
        // Binding also fills the document's draw slots, through which the objectEnd calls below
        // go.
        cmdl_bindWriters(&doc);
        // two letters of one loop each
        output_writers().begin(nullptr);
        move(1, 1);
        draw(1, 2);
        doc.drawSlots.objectEnd(&doc, nullptr);
        move(3, 3);
        draw(3, 4);
        doc.drawSlots.objectEnd(&doc, nullptr);
        output_writers().end(nullptr);
        EXPECT_EQ(received(), golden(c.golden));
        punch_resetModule();
    }
}

TEST_F(Punch, AnArcShorterThanTheToolGoesOutAsALineRecord) {
    const struct {
        double to;  // degrees, from 0 round (10, 10) mm at radius 10 mm
        const char* golden;
    } cases[] = {{90, "punch-arc"}, {10, "punch-arc-short"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        open({0, 20});  // a tool of 2 mm
        output_writers().begin(nullptr);
        const double b = c.to * M_PI / 180;
        // Angle 0 points along and grows towards across: 90 degrees end at (20, 10) after 15.7 mm,
        // 10 degrees after 1.75 mm, less than the 2 mm tool.
        const Arc a{10, 20, 10, 10, 10 + 10 * std::sin(b), 10 + 10 * std::cos(b), 10, 0, b, 0};
        move(10, 20);
        output_writers().arcTo(nullptr, &a);
        // The first 22 bytes stay out of the comparison; substr throws if fewer arrived.
        EXPECT_EQ(received().substr(22), golden(c.golden));
        punch_resetModule();
    }
}

class PunchJob : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        OutputServices s = output_services();
        s.jobDialog = [](int32_t id, Document*) {
            EXPECT_EQ(id, PUNCH_DIALOG);
            ++dialogs;
            return 1;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        dialogs = 0;
    }
    void TearDown() override {
        punch_resetModule();
        JobTest::TearDown();
    }
    void open() {
        cmdl_bindWriters(doc.get());
        ASSERT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_OPEN), 1);
        // speed 5, tool 2 mm square, no compensation, scrap after each loop, low strokes,
        // lubrication off
        const int32_t rint[] = {50, 20, PUNCH_TOOL_SQUARE, PUNCH_SCRAP_LOOP * 256, 2 * 256 + 1};
        // The first two values are tenths, so 20 is 2 mm. The fourth holds the scrap mode in its
        // high byte and the compensation, here 0, in its low byte.
        std::copy(std::begin(rint), std::end(rint), settings().rint);
    }
    // Static because the dialog lambda captures nothing; SetUp puts it back to 0.
    static inline int dialogs = 0;
};

TEST_F(PunchJob, TheSquareJobIsTheHeaderAndFourLineRecords) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=31\n");
    open();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(spool(), golden("punch-square-job"));
}

TEST_F(PunchJob, AJobBeyondTheRecordsCoordinatesIsRefusedBeforeAnythingIsSent) {
    // 1000 mm at 40 units per mm need 40000 units
    square(10, 10, 10);
    prepare("CMDLANGUAGE=31\n", 1000, 100);
    open();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/JOB.SPO"));

    // 800 mm fit
    prepare("CMDLANGUAGE=31\n", 800, 100);
    open();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    // 800 mm need 32000 units. The stream equals that of the job above, so the window size leaves
    // no trace in it.
    EXPECT_EQ(spool(), golden("punch-square-job"));
}

}  // namespace
