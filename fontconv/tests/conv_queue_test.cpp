// The type table, the queue and its lines, and the run of the queue with stub converters.
#include <unistd.h>

#include <functional>

#include "conv_fixture.h"
#include "core/system.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace {

using kaltest::readFile;

// Tests how files get their type, how they enter the queue and what a run leaves on disk. Stub
// detectors and a stub converter replace the real Type 1 ones: startWith() writes the sources,
// starts the converter and queues what is recognised, then the start command runs the queue. The
// stub records each source it is given and writes a known text, so a test can tell from the fonts
// folder which source went where. gBehaviour lets a test add a key press, a leftover file or a
// failure in the middle of a conversion.
int16_t claimAll(const char*) {
    return 1;
}
int16_t claimPfb(const char* path) {
    return std::string_view(path).ends_with(".PFB");
}

// What the stub converter does besides writing "converted <source>"; its answer.
std::function<int(ConvJob*)> gBehaviour;
// Base names in the order of conversion. Being global it outlives a test, so SetUp() clears it.
std::vector<std::string> gConverted;

// The name is recorded and the text written before gBehaviour is called. A failing behaviour
// therefore leaves a destination with data in it, and the size of gConverted already includes the
// current file.
int stubConvert(ConvJob* job) {
    gConverted.push_back(path_baseName(job->sourcePath));
    const std::string text = "converted " + path_baseName(job->sourcePath);
    EXPECT_TRUE(fd_writeAll(job->destinationFd, text.data(), text.size()));
    conv_reportProgress(job, 50);
    return gBehaviour ? gBehaviour(job) : CONV_OK;
}

// Fixture with .PFB files claimed as Type 1 and converted by the stub. The handlers are set after
// ConvTest::SetUp(), which resets the type table.
class ConvQueueTest : public ConvTest {
  protected:
    void SetUp() override {
        ConvTest::SetUp();
        gBehaviour = nullptr;
        gConverted.clear();
        conv_setTypeHandlers(CONV_TYPE_TYPE1, claimPfb, stubConvert);
    }
    // Starts on a source folder of these files and queues all of them.
    void startWith(const std::vector<std::string>& files) {
        for (const std::string& f : files)
            writeText(srcDir() + f, "source " + f);
        writeIni(folders(0));
        start();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_ALL));
    }
};

TEST_F(ConvQueueTest, QueueLinesPadShortNamesAndCutLongOnes) {
    const std::string n17(17, 'a'), n18(18, 'b');
    // A name of up to 17 characters is padded to a field of 18. One of 18 is cut to 14 characters,
    // "..." and two spaces, 19 in all. Type -1 shows as "---".
    EXPECT_EQ(conv_queueLine(n17.c_str(), "X", 1),
              n17 + " " + "X" + std::string(17, ' ') + "Type 1 Font");
    EXPECT_EQ(conv_queueLine(n18.c_str(), n18.c_str(), -1),
              n18.substr(0, 14) + "...  " + n18.substr(0, 14) + "...  ---");
}

TEST_F(ConvQueueTest, DetectorsAreAskedInTheirOrder) {
    for (int t = 0; t < CONV_TYPE_COUNT; ++t)
        conv_setTypeHandlers(t, claimAll, nullptr);
    EXPECT_EQ(conv_detectType("X"), 0);
    conv_resetTypes();
    conv_setTypeHandlers(1, claimAll, nullptr);
    conv_setTypeHandlers(7, claimAll, nullptr);
    // With types 1 and 7 both claiming the file, 7 wins, so the order of asking is not that of the
    // type numbers.
    EXPECT_EQ(conv_detectType("X"), 7);
    conv_resetTypes();
    // TrueType fonts are left to the main program.
    EXPECT_EQ(conv_detectType("X.TTF"), CONV_TYPE_UNKNOWN);
}

TEST_F(ConvQueueTest, DestinationIsTheNameBeforeItsLastDot) {
    EXPECT_EQ(conv_destinationName("ARIAL.PFB"), "ARIAL");
    EXPECT_EQ(conv_destinationName("A.B.PFB"), "A.B");
    EXPECT_EQ(conv_destinationPath(fontsDir().c_str(), "ARIAL", 1), fontsDir() + "ARIAL.FNT");
    EXPECT_TRUE(conv_typeIsFont(1));
    EXPECT_FALSE(conv_typeIsFont(2));
}

TEST_F(ConvQueueTest, AddingTheSameSelectionTwiceLeavesOneEntryPerFile) {
    startWith({"A.PFB", "B.PFB"});
    // startWith() has already queued both files, so the queue is emptied to let the selection
    // alone fill it.
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_REMOVE_ALL));
    ASSERT_TRUE(xvt_test_select(dlg(), CONV_ID_SOURCE_LIST, 0, false));
    ASSERT_TRUE(xvt_test_select(dlg(), CONV_ID_SOURCE_LIST, 1, false));
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_SELECTED));
    // The second press finds both sources queued already; the count must stay 2, not become 4.
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_SELECTED));
    EXPECT_EQ(conv_queueCount(), 2);
    EXPECT_EQ(lines(CONV_ID_QUEUE_LIST).size(), 2u);
    EXPECT_EQ(xvt_test_ctl_text(dlg(), CONV_ID_QUEUE_COUNT), "    2");
    QueueEntry e{};
    ASSERT_TRUE(conv_queueGet(0, &e));
    EXPECT_STREQ(e.destination, "A");
}

TEST_F(ConvQueueTest, UnknownFileIsNotedWhenSelectedAndSkippedWhenAddingAll) {
    startWith({"A.PFB", "X.TXT"});
    EXPECT_EQ(conv_queueCount(), 1);
    // Adding all passes over X.TXT without a message; only an explicit selection brings one up.
    EXPECT_EQ(xvt_test_modal_count(), 0);
    ASSERT_TRUE(xvt_test_select(dlg(), CONV_ID_SOURCE_LIST, 1, false));
    xvt_test_answer_next(1);
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_SELECTED));
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Unknown file-type: X.TXT");
    EXPECT_EQ(conv_queueCount(), 1);
}

TEST_F(ConvQueueTest, ExistingDestinationsAreSkippedRenamedOrOverwritten) {
    // Three of the four destinations exist, so exactly three questions are scripted below, in
    // queue order; D is converted without one.
    writeText(fontsDir() + "A.FNT", "old A");
    writeText(fontsDir() + "B.FNT", "old B");
    writeText(fontsDir() + "C.FNT", "old C");
    startWith({"A.PFB", "B.PFB", "C.PFB", "D.PFB"});
    xvt_test_answer_next(2);               // A: Skip
    xvt_test_on_next_modal([](WINDOW d) {  // B: a new name
        EXPECT_EQ(xvt_test_ctl_text(d, CONV_ID_RENAME_TYPE), "PostScript Type 1");
        xvt_test_type(d, CONV_ID_RENAME_EDIT, "B2");
        xvt_test_press(d, 1);
    });
    xvt_test_answer_next(1);  // C: the same name overwrites
    ASSERT_TRUE(xvt_test_choose_menu(CONV_M_START));
    EXPECT_EQ(gConverted, (std::vector<std::string>{"B.PFB", "C.PFB", "D.PFB"}));
    EXPECT_EQ(readFile(fontsDir() + "A.FNT"), "old A");
    EXPECT_EQ(readFile(fontsDir() + "B.FNT"), "old B");
    EXPECT_EQ(readFile(fontsDir() + "B2.FNT"), "converted B.PFB");
    EXPECT_EQ(readFile(fontsDir() + "C.FNT"), "converted C.PFB");
    EXPECT_EQ(readFile(fontsDir() + "D.FNT"), "converted D.PFB");
    EXPECT_EQ(conv_queueCount(), 3);
    // The destination column starts at character 18, after the padded source name, and is itself
    // 18 wide: "B2" and 16 spaces.
    EXPECT_EQ(lines(CONV_ID_QUEUE_LIST).at(0).substr(18, 18), "B2" + std::string(16, ' '));
}

TEST_F(ConvQueueTest, KeyDuringAConversionStopsTheRunAfterThatFile) {
    gBehaviour = [this](ConvJob* job) {
        // The stub has already recorded the current file, so a size of 1 means the key comes
        // during the first conversion.
        if (gConverted.size() == 1) xvt_test_key(dlg(), 'x');
        conv_reportProgress(job, 100);
        return CONV_OK;
    };
    startWith({"A.PFB", "B.PFB", "C.PFB"});
    ASSERT_TRUE(xvt_test_choose_menu(CONV_M_START));
    EXPECT_EQ(gConverted, (std::vector<std::string>{"A.PFB"}));
    EXPECT_EQ(readFile(fontsDir() + "A.FNT"), "converted A.PFB");
    EXPECT_FALSE(std::filesystem::exists(fontsDir() + "B.FNT"));
    // Stopping removes nothing from the queue, not even the finished A.
    EXPECT_EQ(conv_queueCount(), 3);
    EXPECT_TRUE(xvt_test_menu_item(CONV_M_START).enabled);
    // The run must give back the controls: buttons and menu item enabled, cancel button and
    // progress display hidden.
    for (int id : {CONV_ID_ADD_ALL, CONV_ID_REMOVE_ALL, CONV_ID_SET_SOURCE, CONV_ID_SET_FONTS})
        EXPECT_TRUE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg(), id))) << id;
    EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg(), CONV_ID_CANCEL)));
    EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg(), CONV_ID_PROGRESS)));
}

TEST_F(ConvQueueTest, FailedConversionLeavesTheDestinationAndNoFilesBehind) {
    gBehaviour = [](ConvJob* job) {
        std::string temp;
        // The temporary file is closed but deliberately not deleted: after a failure the run
        // itself has to remove it.
        const int fd = conv_openTempFile(job, &temp);
        EXPECT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(std::filesystem::exists(temp));
        return CONV_ERR_FAILED;
    };
    writeText(fontsDir() + "A.FNT", "old A");
    startWith({"A.PFB", "B.PFB"});
    const std::vector<std::string> sources = filesIn(srcDir());
    xvt_test_answer_next(1);  // A exists: overwrite
    ASSERT_TRUE(xvt_test_choose_menu(CONV_M_START));
    EXPECT_EQ(gConverted.size(), 2u);
    EXPECT_EQ(readFile(fontsDir() + "A.FNT"), "old A");
    EXPECT_EQ(filesIn(fontsDir()), (std::vector<std::string>{"A.FNT"}));
    EXPECT_EQ(filesIn(srcDir()), sources);
    std::vector<std::string> temps = filesIn(sys_kindDirectory(FILE_KIND_TEMP));
    // The lock file does not come from a conversion, so it is taken out before the folder is
    // checked.
    std::erase(temps, "instance.lock");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(temps.empty()) << temps.front();
}

// A.OLD is claimed by type 0, which has a detector but a null converter. It must fail without
// leaving a file, and B.PFB after it must still be converted.
TEST_F(ConvQueueTest, TypeWithoutAConverterFailsAndTheRunGoesOn) {
    conv_setTypeHandlers(
        0, [](const char* p) -> int16_t { return std::string_view(p).ends_with(".OLD"); }, nullptr);
    startWith({"A.OLD", "B.PFB"});
    ASSERT_TRUE(xvt_test_choose_menu(CONV_M_START));
    EXPECT_EQ(filesIn(fontsDir()), (std::vector<std::string>{"B.FNT"}));
}

}  // namespace
