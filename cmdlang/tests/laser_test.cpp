/*
 * Checks the laser language from its job values to the numbered lines it sends. Most tests begin
 * with open, which loads the device, puts thickness and lens choice into the settings and calls
 * the window-open hook; the job record is then there to be read and changed. Placeholders and line
 * numbers work from that record, and the job test drives begin, move, draw and end in turn. The
 * window-close hook writes thickness and lens back and drops the record, while the arc test binds
 * the device without opening a window.
 */
#include "cmdlang/laser_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "machine_tool_fixture.h"
#include "platform/numtext.h"

namespace {

using kaltest::machineStream;

// Clears the language's own state before the base class takes the writers and the port down, so no
// job record reaches the next test.
class Laser : public kaltest::MachineToolTest {
  protected:
    void TearDown() override {
        laser_resetModule();
        MachineToolTest::TearDown();
    }
    // Valid only while the window is open: after closing, laser_record returns null.
    LaserJobRecord& record() { return *laser_record(); }
    // The window opens on the init file (a file of the laser fixtures), as the plot window does.
    void open(const char* initFile, int32_t thickness = 25, int32_t focal = 1) {
        // The device is loaded before the two settings are filled, and the hook comes last because
        // it reads them. Thickness is in tenths of a millimetre: 25 becomes 2.5 in values[0].
        bindDevice("CMDLANGUAGE=32\nRESOLUTION=10\n");
        settings().rint[0] = thickness;
        settings().rint[1] = focal;
        if (initFile) chooseInitFile((std::string("laser/") + initFile).c_str());
        ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    }
};

TEST_F(Laser, PlaceholdersTakeTheValuesAsWholeNumbersAndOthersStayAsText) {
    open(nullptr);
    record().values[1] = 12.6;
    record().values[2] = 3.2;
    record().values[8] = -7.5;
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"G00Z R#51", "G00Z 13"},
        {"M05R#00\r\n", "M05\r\n"},
        {"R#52R#66R#51", "3-813"},
        {"Z R#57 R#5 R#5X R#", "Z R#57 R#5 R#5X R#"},  // unknown, short and cut off
        {"R#R#51", "R#13"},
        {"R#", "R#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[LASER_TEXT_SIZE];
        text_copy(text, sizeof text, c.text);
        laser_replacePlaceholders(text);
        EXPECT_STREQ(text, c.expected);
    }
    // A text that grows stays within its field.
    record().values[1] = 1e20;
    char text[LASER_TEXT_SIZE];
    text_copy(text, sizeof text,
              std::string(60, 'A') + std::string(48, 'R') + "R#51R#51R#51R#51R#51R#51R#51R#51R#51");
    laser_replacePlaceholders(text);
    EXPECT_EQ(std::strlen(text), size_t(LASER_TEXT_SIZE - 1));
}

TEST_F(Laser, LinesAreNumberedInStepsOfTwoAndWrapAbove9000) {
    open(nullptr);
    record().lineCounter = 8998;
    // CR LF, a double CR and a single LF each end one line and leave no empty one. The number
    // after 9000 is 10, the next call goes on with 12, and a text without a line end gets one.
    laser_writeLines("A\r\nB\r\rC\nD\r\n");
    laser_writeLines("E");
    EXPECT_EQ(received(), "N8998A\r\nN9000B\r\nN10C\nD\r\nN12E\r\n");
}

TEST_F(Laser, TheJobFilesGiveTheValuesOfTheMaterialAndTheLens) {
    open("MAT01.TYP");
    const LaserJobRecord& r = record();
    EXPECT_DOUBLE_EQ(r.values[0], 2.5);
    EXPECT_DOUBLE_EQ(r.values[1], 12.6);
    EXPECT_DOUBLE_EQ(r.values[3], 300);
    EXPECT_DOUBLE_EQ(r.values[8], 7.5);
    // the first line at least as thick as the material, for lens 1
    EXPECT_DOUBLE_EQ(r.values[4], 300);
    EXPECT_DOUBLE_EQ(r.values[2], 3.2);
    EXPECT_DOUBLE_EQ(r.values[7], 30);
    EXPECT_EQ(laser_checkTypeFile(&plot().plotState.initFile), LASER_OK);

    // characters 6 and 7 "FR" leave out the third variable; a table without a line as thick as
    // the material gives its last line
    laser_resetModule();
    open("MAT01FR.TYP", 50, 0);
    EXPECT_DOUBLE_EQ(record().values[8], 0);
    EXPECT_DOUBLE_EQ(record().values[1], 12.6);
    EXPECT_DOUBLE_EQ(record().values[4], 100);
    EXPECT_DOUBLE_EQ(record().values[2], 1.1);

    FileSpec file{};
    const std::string dir = KAL_TEST_DATA_DIR "/laser/";
    ASSERT_EQ(fsys_splitPath((dir + "NOMAT.TYP").c_str(), &file), 0);
    EXPECT_EQ(laser_checkTypeFile(&file), LASER_ERR_NO_MATERIAL);
    ASSERT_EQ(fsys_splitPath((dir + "MAT01.VAR").c_str(), &file), 0);
    EXPECT_EQ(laser_checkTypeFile(&file), LASER_ERR_NOT_TYP);
    ASSERT_EQ(fsys_splitPath((dir + "GONE.TYP").c_str(), &file), 0);
    EXPECT_EQ(laser_checkTypeFile(&file), LASER_ERR_NO_TYPE);
}

TEST_F(Laser, AJobIsANumberedProgramWithTheTypeFilesTexts) {
    open("MAT01.TYP");
    OutputWriters& w = output_writers();
    const double move[2] = {1, 2}, cut[2] = {1, 3};
    w.begin(nullptr);
    w.moveTo(nullptr, move);
    w.drawTo(nullptr, cut);
    w.end(nullptr);
    std::string tail;
    // The 500 empty lines before M30 carry no number; the count goes on behind them with N5.
    for (int i = 0; i < 500; ++i)
        tail += "\r\n";
    EXPECT_EQ(received(), machineStream("laser-job", "laser_streams.txt") + tail + "N5M30\r\n");

    // closing keeps thickness and lens in the settings
    record().values[0] = 3.79;
    record().focalChoice = 2;
    EXPECT_EQ(w.jobHook(nullptr, CMDL_HOOK_WINDOW_CLOSE), 1);
    EXPECT_EQ(settings().rint[0], 37);
    EXPECT_EQ(settings().rint[1], 2);
    EXPECT_EQ(laser_record(), nullptr);
}

// The third row has a long chord, about 87 mm, and becomes a line only because of its radius of
// 5001.
TEST_F(Laser, ShortAndVeryFlatArcPiecesGoOutAsLines) {
    const struct {
        Arc arc;
        const char* command;
    } cases[] = {
        {arc(10, 10, 10, 0, 90, 0), "G03"},
        {arc(10, 10, 10, 0, 4.5, 0), "G01"},  // a chord of 0.79 mm
        {arc(0, 0, 5001, 0, 1, 0), "G01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arc.radius);
        // Binding again for each row gives an empty stream and starts the numbering over, so every
        // row expects N12.
        bindDevice("CMDLANGUAGE=32\nRESOLUTION=10\n");
        output_writers().arcTo(nullptr, &c.arc);
        std::string expected =
            num_format("N12%sX%.3lfY%.3lf", c.command, c.arc.endX * 10, c.arc.endY * 10);
        // Only an arc carries its centre, relative to the start and scaled like the end point: -10
        // mm times 10 gives -100.000.
        if (c.command[2] == '3') expected += "I-100.000J0.000";
        EXPECT_EQ(received(), expected + "\r\n");
    }
}

}  // namespace
