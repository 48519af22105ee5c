#include "shapes/tool_comp.h"

#include <gtest/gtest.h>

#include <vector>

#include "contour_points.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "output/path_cache.h"

namespace {

using namespace kaltest;

class ToolComp : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(comp_initModule(), 0);
    }
    void TearDown() override {
        comp_cleanupModule();
        message_cleanupModule();
        path_cleanupModule();
        contour_cleanupModule();
    }
    // The box (width, height) of what a replay of the loop leaves in the record.
    static std::vector<double> replayed(const std::vector<ContourPoint>& pts) {
        Path* path = path_create(1);
        path_addLoop(path, makeContour(pts));
        PlotJobRecord rec{};
        rec.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof rec), nullptr, nullptr};
        rec.path = path;
        message_send(MSG_JOB_REPLAY_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
        message_send(MSG_JOB_REPLAY_END, reinterpret_cast<intptr_t>(&rec), 0);
        Path* out = static_cast<Path*>(rec.path);
        double b[4];
        path_query(out, PATH_Q_BOUNDS, b);
        const int32_t loops = path_query(out, PATH_Q_LOOPS, nullptr);
        const int32_t points = path_countPoints(out);
        path_destroy(out);
        return {b[3] - b[1], b[0] - b[2], double(loops), double(points)};
    }
};

const std::vector<ContourPoint> kClockwise = {
    {PT_START, 0, 0}, {PT_LINE, 0, 50}, {PT_LINE, 100, 50}, {PT_LINE, 100, 0}, {PT_LINE, 0, 0}};
const std::vector<ContourPoint> kCounter = {
    {PT_START, 0, 0}, {PT_LINE, 100, 0}, {PT_LINE, 100, 50}, {PT_LINE, 0, 50}, {PT_LINE, 0, 0}};

// r = 2: a rectangle with its outside on the left (clockwise) is cut 104 x 54 with mitred
// corners, the other way round 96 x 46; the legend and a job without the option are cut as drawn.
TEST_F(ToolComp, ReplayedLoopsAreOffsetByTheToolRadius) {
    CompSettings& s = *comp_module().settings;
    EXPECT_EQ(s.toolRadius, 2.0);
    EXPECT_EQ(replayed(kClockwise), (std::vector<double>{100, 50, 1, 5}));
    s.compensationOn = 1;
    EXPECT_EQ(replayed(kClockwise), (std::vector<double>{104, 54, 1, 5}));
    EXPECT_EQ(replayed(kCounter), (std::vector<double>{96, 46, 1, 5}));
    message_send(MSG_JOB_LEGEND, 0, 0);
    EXPECT_EQ(replayed(kClockwise), (std::vector<double>{100, 50, 1, 5}));
    message_send(MSG_JOB_LEGEND_DONE, 0, 0);
    s.toolRadius = -2;
    EXPECT_EQ(replayed(kClockwise), (std::vector<double>{96, 46, 1, 5}));
}

}  // namespace
