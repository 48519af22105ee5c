// The path buffer: records in device scale, loop boxes, and the closing of loops whose end lies
// near their start.
#include "output/path_buffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <vector>

#include "output/device.h"
#include "platform/paths.h"
#include "scratch_temp.h"

namespace {

struct Pt {
    int32_t code;
    double along, across;
};

class PathBufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two device units per millimetre, so records hold twice the input: 20 mm becomes 40.
        device.resolution = 2.0;
        dev_module().deviceRecord = &device;
    }
    void TearDown() override {
        // The result is ignored because a test may have closed the buffer already, and closing
        // again answers PATHBUF_ERR_NONE_OPEN.
        cmdl_pathBufferClose();
        dev_resetModule();
    }
    static void add(const std::vector<Pt>& pts) {
        for (const Pt& p : pts) {
            // The buffer takes a point as across, then along; its records give along as x and
            // across as y.
            const double point[2] = {p.across, p.along};
            cmdl_pathBufferAdd(nullptr, p.code, point);
        }
    }
    static std::vector<PathRecord> records() {
        std::vector<PathRecord> out;
        PathRecord r;
        // The loop ends at the first answer other than PATHBUF_OK, so a failed read only shortens
        // the list; callers assert its size before indexing.
        for (int32_t i = 0; cmdl_pathBufferRead(i, &r) == PATHBUF_OK; ++i)
            out.push_back(r);
        return out;
    }
    ScratchTemp scratch;
    DeviceRecord device;
};

// A square of side 10 mm whose last point misses its start by gap (device units).
std::vector<Pt> square(double x, double gap) {
    // Halving the gap undoes the resolution of 2: for 0.5 the last point lies at 0.25 mm and is
    // recorded as 0.5.
    return {{1, x, 0}, {2, x + 10, 0}, {2, x + 10, 10}, {2, x, 10}, {2, x, gap / 2}};
}

TEST_F(PathBufferTest, LoopsEndingWithinTheToleranceAreClosedUntilOneMissesIt) {
    ASSERT_EQ(cmdl_pathBufferOpen(nullptr, PATHBUF_F_LOOP_BOXES | PATHBUF_F_CLOSE_LOOPS), 0);
    // The tolerance counts in device units: the third loop misses its start by 0.75 mm, which
    // exceeds the limit only as 1.5 units.
    cmdl_pathBufferModule().buffer->closeTolerance = 1.0;
    // Gaps in device units (resolution 2): 0.5 is closed, 0 left alone, 1.5 stops the closing,
    // so the last loop keeps its 0.5 gap.
    add(square(0, 0.5));
    add(square(20, 0));
    add(square(40, 1.5));
    add(square(60, 0.5));
    cmdl_pathBufferAdd(nullptr, 0, nullptr);
    const std::vector<PathRecord> r = records();
    ASSERT_EQ(r.size(), 20u);
    // Each square gives five records, so 4, 9, 14 and 19 are the loops' last points; record 4
    // reads y 0 instead of 0.5 because its loop was closed.
    const struct {
        size_t index;
        int32_t code;
        double x, y;
    } expected[] = {
        {0, 1, 0, 0},  {4, 2, 0, 0},     {5, 1, 40, 0},
        {9, 2, 40, 0}, {14, 2, 80, 1.5}, {19, 2, 120, 0.5},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(r[e.index].code, e.code);
        EXPECT_DOUBLE_EQ(r[e.index].x, e.x);
        EXPECT_DOUBLE_EQ(r[e.index].y, e.y);
    }
    const PathBuffer* b = cmdl_pathBuffer();
    EXPECT_TRUE(b->flags & PATHBUF_F_CLOSING_STOPPED);
    ASSERT_EQ(b->loops.size(), 4u);
    EXPECT_DOUBLE_EQ(b->loops[3].minX, 120);
    EXPECT_DOUBLE_EQ(b->loops[3].maxX, 140);
    EXPECT_EQ(b->loops[3].pointCount, 5);
    EXPECT_DOUBLE_EQ(b->totalBox.minX, 0);
    EXPECT_DOUBLE_EQ(b->totalBox.maxX, 140);
    EXPECT_DOUBLE_EQ(b->totalBox.maxY, 20);
}

// A lone loop keeps its 0.5 gap although that is within the tolerance; once a second loop follows,
// both are closed.
TEST_F(PathBufferTest, ASingleLoopEndedByTheEndCallStaysAsItIs) {
    ASSERT_EQ(cmdl_pathBufferOpen(nullptr, PATHBUF_F_LOOP_BOXES | PATHBUF_F_CLOSE_LOOPS), 0);
    cmdl_pathBufferModule().buffer->closeTolerance = 1.0;
    add(square(0, 0.5));
    cmdl_pathBufferAdd(nullptr, 0, nullptr);
    const std::vector<PathRecord> r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_DOUBLE_EQ(r[4].y, 0.5);
    // A reset starts again: the next two loops close as the first pair would.
    ASSERT_EQ(cmdl_pathBufferReset(), 0);
    add(square(0, 0.5));
    add(square(20, 0.5));
    cmdl_pathBufferAdd(nullptr, 0, nullptr);
    const std::vector<PathRecord> again = records();
    ASSERT_EQ(again.size(), 10u);
    EXPECT_DOUBLE_EQ(again[4].y, 0);
    EXPECT_DOUBLE_EQ(again[9].y, 0);
}

TEST_F(PathBufferTest, NoBufferAnswersAndCloseDeletesTheTempFile) {
    EXPECT_EQ(cmdl_pathBufferReset(), PATHBUF_ERR_NONE_OPEN);
    EXPECT_EQ(cmdl_pathBufferClose(), PATHBUF_ERR_NONE_OPEN);
    ASSERT_EQ(cmdl_pathBufferOpen(nullptr, 0), 0);
    // The name is fetched while the buffer is open, since cmdl_pathBuffer() is null after the
    // close.
    const std::string file = path_join(scratch.tempDir(), cmdl_pathBuffer()->tempName);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(cmdl_pathBufferClose(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(cmdl_pathBuffer(), nullptr);
}

TEST_F(PathBufferTest, AFailedWriteIsReported) {
    ASSERT_EQ(cmdl_pathBufferOpen(nullptr, 0), 0);
    PathBuffer* b = cmdl_pathBufferModule().buffer;
    // On Linux /dev/full opens normally but fails each write with ENOSPC, so adding the square
    // must set ioFailed.
    b->fd.reset(::open("/dev/full", O_WRONLY));
    add(square(0, 0));
    EXPECT_EQ(b->ioFailed, 1);
}

}  // namespace
