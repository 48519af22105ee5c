// The print queue against a FIFO as the channel's peer, its timer ticked by the test: copies,
// buffer fills and the bar, empty and missing files, pausing with a job waiting, the buffer's
// fallback sizes and the entries' rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "job_host.h"
#include "kal_test.h"
#include "platform/text.h"
#include "rip/rip_queue.h"

namespace {

// Runs the spool queue from entry to output: scratch files are queued, the channel writes them
// into a FIFO, and the bytes read back are compared with the files. A test queues paths, calls
// startQueue(), then ticks; each tick runs the timer routine once and moves what it wrote into
// got_. An empty job_->currentFile is the sign that sending has ended. The timer callbacks take no
// context, so they reach the fixture's timers_ through g_timers, which must be set before the
// spooler can start.
auto* const kDocument = reinterpret_cast<Document*>(0x1234);

// Timers of the test: they never expire by themselves.
struct TestTimers {
    long next = 1;
    std::vector<long> running;
};
TestTimers* g_timers = nullptr;

// Ids count up from 1 and are not reused, so the size of the running list tells a test whether the
// spooler holds a timer.
long createTimer(long ms) {
    EXPECT_EQ(ms, 200);
    g_timers->running.push_back(g_timers->next);
    return g_timers->next++;
}

void destroyTimer(long id) {
    std::erase(g_timers->running, id);
}

constexpr SpoolTimers kTimers = {createTimer, destroyTimer};

class QueueTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        // createTimer and destroyTimer use this pointer without a null check, so it is set before
        // the table is handed to the spooler.
        g_timers = &timers_;
        spool_module().timers = &kTimers;
        start();
        const std::string fifo = host_.dir + "/printer";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer. Opening the read end first also
        // gives the channel a peer when it opens the FIFO, and lets drain() stop on an empty FIFO
        // instead of hanging.
        reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        OutputChannel* c = chan_channel();
        c->type = CHAN_KIND_QUEUE;
        text_copy(c->queueName, sizeof c->queueName, fifo);
    }
    void TearDown() override {
        // The yield callback may capture locals of a test body that has already returned, so it
        // goes before anything can write. The cancel then runs while the timer table and g_timers
        // are still in place.
        host_.onYield = nullptr;
        spool_cancel();
        spool_module().timers = nullptr;
        g_timers = nullptr;
        ::close(reader_);
        JobTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = host_.dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before its path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void queue(const std::string& path, int32_t copies = 1) {
        // A refused entry returns from here, so that the copies are not set on an entry added
        // earlier.
        ASSERT_TRUE(spool_addEntry(path.c_str()));
        spool_setCopies(job_->queueCount - 1, copies);
    }
    // "Start" with nothing being sent: the next entry, then its file.
    int32_t startQueue() {
        spool_nextEntry();
        return spool_startFile();
    }
    void drain() {
        char buf[65536];
        // Ends at 0, when no writer has the FIFO open, or at -1, when a writer has it open but it
        // is empty.
        for (ssize_t n; (n = ::read(reader_, buf, sizeof buf)) > 0;)
            got_.append(buf, size_t(n));
    }
    void tick() {
        tn_spool_timer();
        drain();
    }
    // Ticks until the queue has nothing more to send (at most limit ticks).
    void runOut(int limit = 1000) {
        // The limit turns a stuck queue into a failed comparison of got_ instead of an endless
        // loop.
        for (int i = 0; i < limit && job_->currentFile[0]; ++i)
            tick();
    }
    TestTimers timers_;
    int reader_ = -1;
    std::string got_;
};

TEST_F(QueueTest, CopiesGoOutBeforeTheNextEntryCountingDown) {
    queue(file("a.prn", "AAAA"), 3);
    queue(file("b.prn", "BB"));
    ASSERT_EQ(startQueue(), 0);
    // The entry being sent has left the list, so only b.prn is counted.
    EXPECT_EQ(job_->queueCount, 1);
    EXPECT_NE(job_->flags & JOB_FLAG_SPOOLING, 0u);
    EXPECT_EQ(timers_.running.size(), 1u);
    // The file's name and the copies left, each time they change.
    std::vector<std::string> seen;
    for (int i = 0; i < 100 && job_->currentFile[0]; ++i) {
        // Five from the end is the letter before ".prn". The copy being sent still counts as left,
        // so three copies show as a3, a2, a1.
        const std::string now =
            std::string(1, job_->currentFile[std::strlen(job_->currentFile) - 5]) +
            std::to_string(job_->currentCopies);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        tick();
    }
    EXPECT_EQ(got_, "AAAAAAAAAAAABB");
    EXPECT_EQ(seen, (std::vector<std::string>{"a3", "a2", "a1", "b1"}));
    // Idle again: the channel is closed and jobs may open it.
    EXPECT_EQ(job_->portOpen, 0);
    EXPECT_EQ(job_->flags & JOB_FLAG_SPOOLING, 0u);
    EXPECT_TRUE(timers_.running.empty());
    EXPECT_EQ(job_->queueBuffer, nullptr);
}

TEST_F(QueueTest, LargeFileGoesOutInFourFillsWithTheBar) {
    std::string bytes(100000, 0);
    // The pattern repeats every 251 bytes, which does not divide the fill of 32765, so a fill sent
    // twice or out of order changes the bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    queue(file("big.prn", bytes));
    ASSERT_EQ(startQueue(), 0);
    // The first fill is recorded before any tick, because starting the file already loads the
    // buffer.
    std::vector<std::pair<int32_t, int32_t>> fills{{job_->bufferFill, job_->percentDone}};
    for (int i = 0; i < 100 && job_->currentFile[0]; ++i) {
        const int32_t before = job_->bufferSent;
        tick();
        if (job_->bufferSent == 0 && before != 0 && job_->currentFile[0])
            fills.emplace_back(job_->bufferFill, job_->percentDone);
    }
    using F = std::pair<int32_t, int32_t>;
    // Three fills of 32765 make 98295, leaving 1705 of 100000. The percentage counts the bytes
    // before the fill and goes upwards: 32.765, 65.53 and 98.295 give 33, 66 and 99.
    EXPECT_EQ(fills, (std::vector<F>{{32765, 0}, {32765, 33}, {32765, 66}, {1705, 99}}));
    EXPECT_EQ(got_, bytes);
}

// The events that a write lets run may hold the next tick: it must not send the same bytes again.
TEST_F(QueueTest, TickInsideATickDoesNothing) {
    std::string bytes(40000, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 253);
    queue(file("a.prn", bytes));
    ASSERT_EQ(startQueue(), 0);
    int nested = 0;
    host_.onYield = [&] {
        ++nested;
        tn_spool_timer();
    };
    // The writes yield at most every 2 s: the clock of the last yield is set back for each tick.
    for (int i = 0; i < 20 && job_->currentFile[0]; ++i) {
        job_->lastYield -= 3000;
        tick();
    }
    // Without at least one nested call the comparison below would prove nothing about re-entry.
    EXPECT_GT(nested, 0);
    EXPECT_EQ(got_, bytes);
}

TEST_F(QueueTest, EmptyFileEndsAtTheFirstTickAndTheNextStarts) {
    queue(file("empty.prn", ""));
    const std::string b = file("b.prn", "BBB");
    queue(b);
    ASSERT_EQ(startQueue(), 0);
    tick();
    EXPECT_STREQ(job_->currentFile, b.c_str());
    EXPECT_EQ(job_->fileLength, 3);
    EXPECT_EQ(job_->queueCount, 0);
    runOut();
    EXPECT_EQ(got_, "BBB");
}

TEST_F(QueueTest, PausedQueueKeepsTheChannelFromJobs) {
    // Two fills hold 65530 bytes, so 70000 leave work to do after the first tick; the final 'z'
    // marks the tail.
    std::string bytes(70000, 'x');
    bytes.back() = 'z';
    queue(file("big.prn", bytes));
    ASSERT_EQ(startQueue(), 0);
    tick();
    ASSERT_EQ(spool_pause(), 1);
    EXPECT_TRUE(timers_.running.empty());
    const int handle = chan_channel()->handle;
    // A job asked for the channel meanwhile gets nothing of it.
    rip_selectDevice(nullptr);
    EXPECT_EQ(job_->ops.outOpen(kDocument), CHAN_E_BUSY);
    EXPECT_EQ(job_->ops.outClose(kDocument), CHAN_E_BUSY);
    // The refused close must leave the queue's own handle open, or the resumed file would lose its
    // channel.
    EXPECT_EQ(chan_channel()->handle, handle);
    EXPECT_EQ(job_->portOpen, 1);
    ASSERT_EQ(spool_resume(), 1);
    EXPECT_EQ(timers_.running.size(), 1u);
    runOut();
    EXPECT_EQ(got_, bytes);
}

TEST_F(QueueTest, FileThatCannotBeOpenedClosesTheChannelAndKeepsTheRest) {
    queue(host_.dir + "/gone.prn");
    const std::string b = file("b.prn", "B");
    queue(b);
    // A missing file is accepted as an entry and only fails here. It is used up by the attempt,
    // and the next entry waits at row 0 without being started.
    EXPECT_EQ(startQueue(), SPOOL_E_FILE);
    EXPECT_EQ(job_->portOpen, 0);
    EXPECT_EQ(job_->flags & JOB_FLAG_SPOOLING, 0u);
    EXPECT_EQ(job_->currentFile[0], 0);
    EXPECT_TRUE(timers_.running.empty());
    ASSERT_EQ(job_->queueCount, 1);
    EXPECT_STREQ(job_->queueFiles[0], b.c_str());
    // A job may have the channel now.
    rip_selectDevice(nullptr);
    EXPECT_EQ(job_->ops.outOpen(kDocument), 0);
    EXPECT_EQ(job_->ops.outClose(kDocument), 0);
}

TEST_F(QueueTest, SendBufferFallsBackToSmallerHalves) {
    const std::string bytes(5000, 'q');
    queue(file("a.prn", bytes));
    // Halving 32765 gives 16382, still above 10000, then 8191, which fits. The 5000-byte file
    // therefore needs one fill.
    host_.largestBlock = 10000;
    ASSERT_EQ(startQueue(), 0);
    EXPECT_EQ(job_->bufferFill, 5000);
    EXPECT_EQ(spool_module().bufferRoom, 8191);
    runOut();
    EXPECT_EQ(got_, bytes);

    queue(file("b.prn", "b"));
    host_.largestBlock = 200;
    EXPECT_EQ(startQueue(), SPOOL_E_NO_BUFFER);
    EXPECT_EQ(job_->portOpen, 0);
    EXPECT_EQ(job_->queueFile, -1);
    EXPECT_EQ(job_->flags & JOB_FLAG_SPOOLING, 0u);
    EXPECT_TRUE(timers_.running.empty());
}

TEST_F(QueueTest, EntriesKeepTheirRules) {
    for (int i = 0; i < RIP_QUEUE_ROOM; ++i)
        ASSERT_TRUE(spool_addEntry(("/prn/" + std::to_string(i) + ".prn").c_str()));
    // The list is full at RIP_QUEUE_ROOM entries; the one removal below leaves 14.
    EXPECT_FALSE(spool_addEntry("/prn/16.prn"));
    // Copies are held to 1 to 100, so 0 becomes 1 and 250 becomes 100. The swap must carry them
    // along with the path.
    spool_setCopies(0, 0);
    spool_setCopies(1, 250);
    EXPECT_EQ(job_->queueCopies[0], 1);
    EXPECT_EQ(job_->queueCopies[1], 100);
    spool_swapEntries(0, 1);
    EXPECT_STREQ(job_->queueFiles[0], "/prn/1.prn");
    EXPECT_EQ(job_->queueCopies[0], 100);
    spool_removeEntry(0);
    EXPECT_EQ(job_->queueCount, 14);
    EXPECT_STREQ(job_->queueFiles[0], "/prn/0.prn");
    // The removal freed a row, so it is the path's length that is refused here.
    EXPECT_FALSE(spool_addEntry(std::string(200, 'p').c_str()));

    // A long path keeps its first part and its file name. An absolute path has an empty first
    // part, hence "/.../"; a name without folders has nothing to drop and stays whole.
    const std::pair<const char*, const char*> shown[] = {
        {"/home/u/a.prn", "/home/u/a.prn"},
        {"/home/user/prints/today/sign.prn", "/.../sign.prn"},
        {"prints/today/and/more/sign.prn", "prints/.../sign.prn"},
        {"a-very-long-name-without-folders.prn", "a-very-long-name-without-folders.prn"},
    };
    for (const auto& [path, text] : shown)
        EXPECT_EQ(spool_displayPath(path), text) << path;
}

}  // namespace
