// The print queue's window on the host's toolkit table, its timer fired by the test and a FIFO as
// the channel's peer: the entry buttons and counts, sending with Start, Stop and Close, the bar,
// and the quit refusal that shows the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "rip/rip_queue.h"
#include "rip/tests/job_host.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

// The tests drive the print queue's window through its buttons and fire its timer by hand, so
// sending advances one step per tick() and nothing depends on the clock. Files added through the
// window go out on the output channel into a FIFO, whose other end tick() reads into got_. The
// checks compare three views of the same state: the controls, the job record and the bytes that
// arrived. The FIFO's reader has to be open before sending starts and stay open until spooling has
// ended.
auto* const kDocument = reinterpret_cast<Document*>(0x1234);

// ID_START is one button with two roles: its text turns to "Stop" while the queue sends, and a
// press then pauses.
enum : int {
    ID_FILE_LENGTH = 3,
    ID_BAR = 4,
    ID_COPIES_LEFT = 5,
    ID_CLOSE = 6,
    ID_CANCEL = 7,
    ID_START = 49,
    ID_LIST = 110,
    ID_UP = 120,
    ID_DOWN = 121,
    ID_ADD = 122,
    ID_CLEAR = 123,
    ID_DELETE = 125,
    ID_CURRENT = 1125,
    ID_COUNT = 1140,
};

class QueueWindowTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        JobTest::SetUp();
        host_.toolkit = *plug_toolkit();
        start();
        fifo_ = host_.dir + "/printer";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        // Opening a FIFO for reading blocks until a writer comes, and the writer is this same
        // thread later on. O_NONBLOCK returns at once and also keeps the reads in tick() from
        // hanging.
        reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        OutputChannel* c = chan_channel();
        c->type = CHAN_KIND_QUEUE;
        text_copy(c->queueName, sizeof c->queueName, fifo_);
    }
    void TearDown() override {
        // A failed test can leave the queue sending. Spooling is cancelled before the window goes
        // and before the reader is closed, so nothing is written to a FIFO without a reader.
        if (job_->flags & JOB_FLAG_SPOOLING) spool_cancel();
        if (job_->queueWindow) xvt_vobj_destroy(job_->queueWindow);
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        ::close(reader_);
        JobTest::TearDown();
        xvt_test_reset();
    }
    WINDOW open() {
        EXPECT_EQ(spool_showWindow(nullptr), 0);
        return job_->queueWindow;
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = host_.dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Add asks the host for a file, and the host answers with chosenFile, so the path must be set
    // before the press.
    void add(WINDOW win, const std::string& path) {
        host_.chosenFile = path;
        ASSERT_TRUE(xvt_test_press(win, ID_ADD));
    }
    // Needs a running timer. One firing does one step of sending, and the FIFO is emptied after it
    // because a pipe has limited room: several unread steps would fill it.
    void tick() {
        ASSERT_NE(job_->queueTimer, -1);
        ASSERT_TRUE(xvt_test_fire_timer(job_->queueTimer));
        char buf[65536];
        // The loop ends on 0, when no writer has the FIFO open, as well as on -1, when a writer is
        // there but has sent nothing more.
        for (ssize_t n; (n = ::read(reader_, buf, sizeof buf)) > 0;)
            got_.append(buf, size_t(n));
    }
    bool enabled(WINDOW win, int id) { return xvt_vobj_is_enabled(xvt_win_get_ctl(win, id)); }
    std::string fifo_;
    int reader_ = -1;
    std::string got_;
};

TEST_F(QueueWindowTest, EntriesTheirCountsAndTheButtons) {
    WINDOW win = open();
    ASSERT_TRUE(win);
    char title[256];
    EXPECT_EQ(std::string(xvt_vobj_get_title(win, title, sizeof title)), "KalRip->" + fifo_);
    EXPECT_EQ(xvt_test_layout_faults(win), std::vector<std::string>{});
    EXPECT_FALSE(enabled(win, ID_START));
    EXPECT_FALSE(enabled(win, ID_CANCEL));
    EXPECT_FALSE(enabled(win, ID_DELETE));
    const std::string longPath = file("a-rather-long-print-file-name.prn", "x");
    add(win, longPath);
    // The list shows a shortened path, while queueFiles keeps the full one, as the check after
    // Move Down shows.
    EXPECT_EQ(listIndexOf(win, ID_LIST, "/.../a-rather-long-print-file-name.prn"), 0);
    EXPECT_EQ(xvt_list_get_sel_index(xvt_win_get_ctl(win, ID_LIST)), 0);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_COUNT), "1");
    EXPECT_TRUE(enabled(win, ID_START));
    EXPECT_TRUE(enabled(win, ID_DELETE));
    EXPECT_FALSE(enabled(win, ID_UP));
    EXPECT_FALSE(enabled(win, ID_DOWN));
    // One entry is there already, so counting from 1 fills the queue exactly to its room of 15,
    // and Add is disabled.
    for (int i = 1; i < RIP_QUEUE_ROOM; ++i)
        add(win, file(std::to_string(i) + ".prn", "x"));
    EXPECT_EQ(job_->queueCount, 15);
    EXPECT_FALSE(enabled(win, ID_ADD));
    // The last one added is selected: it moves up, not down.
    EXPECT_TRUE(enabled(win, ID_UP));
    EXPECT_FALSE(enabled(win, ID_DOWN));

    // Counts out of range are limited when another entry is selected.
    ASSERT_TRUE(xvt_test_select(win, ID_LIST, 0, false));
    // Typing stores the raw number at once; the limits 1 and 100 are applied when the selection
    // leaves the entry. So 0 is first seen in the record and then becomes 1, and 250 becomes 100.
    ASSERT_TRUE(xvt_test_type(win, ID_COUNT, "0"));
    EXPECT_EQ(job_->queueCopies[0], 0);
    ASSERT_TRUE(xvt_test_select(win, ID_LIST, 1, false));
    EXPECT_EQ(job_->queueCopies[0], 1);
    ASSERT_TRUE(xvt_test_type(win, ID_COUNT, "250"));
    ASSERT_TRUE(xvt_test_select(win, ID_LIST, 2, false));
    EXPECT_EQ(job_->queueCopies[1], 100);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_COUNT), "1");

    // Move Down keeps the entry selected; Delete leaves nothing selected.
    ASSERT_TRUE(xvt_test_select(win, ID_LIST, 0, false));
    ASSERT_TRUE(xvt_test_press(win, ID_DOWN));
    // The entry went from index 0 to 1 and the selection went with it, so the Delete below removes
    // the long path and not its neighbour.
    EXPECT_STREQ(job_->queueFiles[1], longPath.c_str());
    EXPECT_EQ(xvt_list_get_sel_index(xvt_win_get_ctl(win, ID_LIST)), 1);
    ASSERT_TRUE(xvt_test_press(win, ID_DELETE));
    EXPECT_EQ(job_->queueCount, 14);
    EXPECT_FALSE(enabled(win, ID_DELETE));
    EXPECT_TRUE(enabled(win, ID_ADD));
    ASSERT_TRUE(xvt_test_press(win, ID_CLEAR));
    EXPECT_EQ(job_->queueCount, 0);
    EXPECT_EQ(xvt_list_count_all(xvt_win_get_ctl(win, ID_LIST)), 0);
    EXPECT_FALSE(enabled(win, ID_START));
}

TEST_F(QueueWindowTest, StartSendsCopiesAndCloseLeavesTheQueueSending) {
    WINDOW win = open();
    add(win, file("a.prn", "AAAA"));
    // The count belongs to the selected entry, which is the one just added, so it is typed before
    // b.prn takes the selection.
    ASSERT_TRUE(xvt_test_type(win, ID_COUNT, "3"));
    add(win, file("b.prn", "BB"));
    add(win, file("c.prn", "C"));
    ASSERT_TRUE(xvt_test_press(win, ID_START));
    EXPECT_EQ(xvt_test_ctl_text(win, ID_START), "Stop");
    EXPECT_TRUE(enabled(win, ID_CANCEL));
    EXPECT_EQ(xvt_test_timer_interval(job_->queueTimer), 200);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_CURRENT), host_.dir + "/a.prn");
    EXPECT_EQ(xvt_test_ctl_text(win, ID_FILE_LENGTH), "4");
    std::string shown;
    // The bound of 20 ticks ends the test with a failure, not a hang, if the first file never
    // finishes.
    for (int i = 0; i < 20 && std::string(job_->currentFile).ends_with("a.prn"); ++i) {
        const std::string copies = xvt_test_ctl_text(win, ID_COPIES_LEFT);
        // A step need not finish a copy, so a number is noted when it differs from the last one:
        // 3, 2 and 1 give "321".
        if (shown.empty() || shown.back() != copies.back()) shown += copies;
        tick();
    }
    EXPECT_EQ(shown, "321");
    EXPECT_EQ(got_, "AAAAAAAAAAAA");
    EXPECT_EQ(xvt_test_ctl_text(win, ID_CURRENT), host_.dir + "/b.prn");
    // The file being sent has left the list: with b.prn current, c.prn alone remains.
    EXPECT_EQ(xvt_list_count_all(xvt_win_get_ctl(win, ID_LIST)), 1);

    // Closed, the window is gone and the timer moves on by itself.
    ASSERT_TRUE(xvt_test_press(win, ID_CLOSE));
    EXPECT_EQ(job_->queueWindow, nullptr);
    for (int i = 0; i < 20 && job_->currentFile[0]; ++i)
        tick();
    EXPECT_EQ(got_, "AAAAAAAAAAAABBC");
    EXPECT_EQ(job_->portOpen, 0);
    EXPECT_EQ(job_->queueTimer, -1);
}

TEST_F(QueueWindowTest, StopPausesOnTheSameChannelAndTheBarFollows) {
    WINDOW win = open();
    std::string bytes(100000, 'p');
    // The different last byte makes a lost or misplaced tail visible in the comparison of the
    // bytes.
    bytes.back() = 'q';
    add(win, file("big.prn", bytes));
    ASSERT_TRUE(xvt_test_press(win, ID_START));
    tick();  // 32765 bytes go out
    tick();  // the second fill: 33 %
    // 32765 of 100000 bytes is 32.8 %, so the figure is not simply cut off, which would give 32.
    EXPECT_EQ(job_->percentDone, 33);
    xvt_dwin_update(win);
    RCT bar{};
    xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, ID_BAR), &bar);
    const int y = (bar.top + bar.bottom) / 2;
    const int width = bar.right - bar.left;
    // At 33 % the point at a tenth of the width lies in the filled part and the one at nine tenths
    // in the empty part. The update above paints the bar before the pixels are read.
    EXPECT_EQ(xvt_test_get_pixel(win, bar.left + width / 10, y), 0x808080u);
    EXPECT_EQ(xvt_test_get_pixel(win, bar.left + width * 9 / 10, y), 0xC0C0C0u);

    ASSERT_TRUE(xvt_test_press(win, ID_START));
    EXPECT_EQ(job_->queuePaused, 1);
    EXPECT_EQ(job_->queueTimer, -1);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_START), "Start");
    rip_selectDevice(nullptr);
    // A paused queue still holds the channel, so a document may neither open nor close it.
    // kDocument points at no object: the refusal has to come before anything is read through it.
    EXPECT_EQ(job_->ops.outOpen(kDocument), CHAN_E_BUSY);
    EXPECT_EQ(job_->ops.outClose(kDocument), CHAN_E_BUSY);
    ASSERT_TRUE(xvt_test_press(win, ID_START));
    EXPECT_EQ(xvt_test_ctl_text(win, ID_START), "Stop");
    for (int i = 0; i < 20 && job_->currentFile[0]; ++i)
        tick();
    // The resumed file goes on where it stopped; starting over would repeat the first 32765 bytes
    // or more.
    EXPECT_EQ(got_, bytes);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_CURRENT), "");
    EXPECT_FALSE(enabled(win, ID_CANCEL));
}

TEST_F(QueueWindowTest, CancelDropsTheFileAndKeepsTheRest) {
    WINDOW win = open();
    // 70000 bytes need more than one tick, so Cancel arrives in the middle of the file.
    add(win, file("a.prn", std::string(70000, 'a')));
    add(win, file("b.prn", "b"));
    ASSERT_TRUE(xvt_test_press(win, ID_START));
    tick();
    ASSERT_TRUE(xvt_test_press(win, ID_CANCEL));
    EXPECT_EQ(job_->portOpen, 0);
    EXPECT_EQ(job_->flags & JOB_FLAG_SPOOLING, 0u);
    EXPECT_EQ(job_->currentFile[0], 0);
    EXPECT_EQ(job_->queueCount, 1);
    EXPECT_EQ(xvt_test_ctl_text(win, ID_CURRENT), "");
    EXPECT_TRUE(enabled(win, ID_START));
}

TEST_F(QueueWindowTest, QuitWhileTheChannelIsOpenShowsTheQueue) {
    // The channel is opened directly and not by the queue, so an open channel is enough to refuse
    // the quit, even with no entry waiting.
    ASSERT_EQ(chan_open("Sign.KAL"), 0);
    EXPECT_EQ(rip_handleEvent(int32_t(MSG_APP_QUERY_QUIT), 0), -1);
    EXPECT_NE(job_->queueWindow, nullptr);
    EXPECT_EQ(host_.beeps, 1);
    chan_close();
    EXPECT_EQ(rip_handleEvent(int32_t(MSG_APP_QUERY_QUIT), 0), 0);
}

}  // namespace
