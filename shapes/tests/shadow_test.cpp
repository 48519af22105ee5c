#include "shapes/shadow.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <string>
#include <vector>

#include <filesystem>

#include "alloc_failure.h"
#include "core/core_services.h"
#include "core/file_services.h"
#include "loop_file_support.h"
#include "scratch_temp.h"
#include "shapes/overlap.h"

namespace {

using namespace kaltest;

class Shadow : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    void SetUp() override {
        overlap_resetModule();
        shadow_resetModule();
    }
    void TearDown() override { overlap_resetModule(); }

    std::vector<Ring> blockShadow(const std::vector<Ring>& object, double dx, double dy) {
        std::string name = makeLoopFile(loopsPoints(object));
        char result[256] = "";
        EXPECT_EQ(shadow_runPasses(name.c_str(), result, dx, dy, 0, SHADOW_BLOCK), OVL_OK);
        EXPECT_NE(result[0], 0);
        return splitLoops(readLoopFile(result));
    }
};

// The oracle: the object swept along the offset (each edge's parallelogram, the object and its
// moved copy united), less the object unless keepObject.
double clipperShadowArea(const std::vector<Ring>& object, double dx, double dy,
                         bool keepObject = false) {
    const double k = 1e6;
    auto pt = [&](double x, double y) {
        return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * k)),
                                    ClipperLib::cInt(std::llround(y * k)));
    };
    ClipperLib::Paths sweep, obj, moved;
    for (const Ring& r : object) {
        ClipperLib::Path o, m;
        for (size_t i = 0; i < r.size(); ++i) {
            const XY& a = r[i];
            const XY& b = r[(i + 1) % r.size()];
            o.push_back(pt(a.x, a.y));
            m.push_back(pt(a.x + dx, a.y + dy));
            ClipperLib::Path quad{pt(a.x, a.y), pt(b.x, b.y), pt(b.x + dx, b.y + dy),
                                  pt(a.x + dx, a.y + dy)};
            if (!ClipperLib::Orientation(quad)) ClipperLib::ReversePath(quad);
            sweep.push_back(quad);
        }
        obj.push_back(o);
        moved.push_back(m);
    }
    // Regions by the even-odd rule come back as positive outers and negative holes.
    auto region = [](const ClipperLib::Paths& p) {
        ClipperLib::Clipper c;
        c.AddPaths(p, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        return out;
    };
    ClipperLib::Clipper u;
    u.AddPaths(sweep, ClipperLib::ptSubject, true);
    u.AddPaths(region(obj), ClipperLib::ptSubject, true);
    u.AddPaths(region(moved), ClipperLib::ptSubject, true);
    ClipperLib::Paths swept, band;
    u.Execute(ClipperLib::ctUnion, swept, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::Clipper d;
    d.AddPaths(swept, ClipperLib::ptSubject, true);
    if (!keepObject) d.AddPaths(obj, ClipperLib::ptClip, true);
    d.Execute(ClipperLib::ctDifference, band, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
    double a = 0;
    for (const auto& p : band)
        a += ClipperLib::Area(p);
    return std::fabs(a) / (k * k);
}

TEST_F(Shadow, BlockShadowOfSquareIsTheBandBesideAndBelow) {
    std::vector<Ring> object{square(0, 0, 10, 10)};
    std::vector<Ring> out = blockShadow(object, 2, -2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(totalArea(out), 40, 1e-9);
    EXPECT_NEAR(totalArea(out), clipperShadowArea(object, 2, -2), 1e-6);
    for (const XY& p : out[0]) {
        EXPECT_GE(p.x, 0 - 1e-9);
        EXPECT_LE(p.y, 10 + 1e-9);
        // Nothing of the band lies on the square's inside.
        EXPECT_FALSE(p.x > 1e-9 && p.x < 10 - 1e-9 && p.y > 1e-9 && p.y < 10 - 1e-9);
    }
    EXPECT_FALSE(selfCrossing(out[0]));
}

TEST_F(Shadow, ShapesAgreeWithTheSweptAreaLessTheObject) {
    struct Case {
        std::vector<Ring> object;
        double dx, dy;
    } cases[] = {
        // The facing run wraps through the loop's first point.
        {{{{10, 0}, {10, 10}, {0, 10}, {0, 0}}}, 2, -2},
        {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, -3, 1},
        // Concave: an L whose notch catches part of the shadow.
        {{{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, 3, 3},
        // A counter in a square.
        {{square(0, 0, 10, 10), square(3, 3, 7, 7)}, 1.5, -1},
        {{{{0, 0}, {8, 0}, {4, 6}}}, 0, -3},
    };
    for (const Case& c : cases) {
        std::vector<Ring> out = blockShadow(c.object, c.dx, c.dy);
        double want = clipperShadowArea(c.object, c.dx, c.dy);
        EXPECT_NEAR(totalArea(out), want, 1e-6 * want) << c.dx << "," << c.dy;
        for (const Ring& r : out)
            EXPECT_FALSE(selfCrossing(r));
    }
}

// Without an inset outline the outline shadow is the outline of the swept area alone. Where the
// moved edges cross the object's own outline the swept outline crosses itself; only the pieces
// round the swept area may stay.
TEST_F(Shadow, OutlineShadowIsTheSweptAreaWithoutSelfCrossings) {
    struct Case {
        std::vector<Ring> object;
        double dx, dy;
    } cases[] = {
        // A U whose left arm is moved across the pocket into the right arm.
        {{{{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}}}, 6, 1},
        // An L whose foot is moved across its upright.
        {{{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}}}, -5, 4},
        {{square(0, 0, 10, 10)}, 2, -2},
    };
    for (const Case& c : cases) {
        std::string name = makeLoopFile(loopsPoints(c.object));
        char result[256] = "";
        ASSERT_EQ(shadow_runPasses(name.c_str(), result, c.dx, c.dy, 0, SHADOW_OUTLINE), OVL_OK);
        std::vector<Ring> out = splitLoops(readLoopFile(result));
        double want = clipperShadowArea(c.object, c.dx, c.dy, true);
        ASSERT_EQ(out.size(), 1u) << c.dx << "," << c.dy;
        EXPECT_NEAR(std::fabs(signedArea(out[0])), want, 1e-6 * want) << c.dx << "," << c.dy;
        EXPECT_FALSE(selfCrossing(out[0])) << c.dx << "," << c.dy;
    }
}

// Every allocation of the passes may fail in turn: the run then says so (an internal error or a
// message), answers an error and leaves no file behind; a run that answers OVL_OK has the right
// shadow.
TEST_F(Shadow, MemoryShortfallIsReportedAndLeavesNoFile) {
    static int reports;
    CoreServices services{};
    services.version = CORE_SERVICES_VERSION;
    services.size = sizeof services;
    services.showMessage = [](const char*) { ++reports; };
    ASSERT_EQ(core_installServices(&services), 0);
    const std::vector<Ring> object{
        {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}}};
    auto files = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator(scratch.tempDir()))
            ++n;
        return n;
    };
    for (int16_t mode : {SHADOW_OUTLINE, SHADOW_BLOCK}) {
        const double want = clipperShadowArea(object, 6, 1, mode == SHADOW_OUTLINE);
        bool refused = true;
        for (int64_t n = 0; refused; n += 1 + n / 64) {
            std::string name = makeLoopFile(loopsPoints(object));
            const size_t before = files();
            reports = 0;
            char result[256] = "";
            failAllocationAfter(n);
            int rc = shadow_runPasses(name.c_str(), result, 6, 1, 0, mode);
            refused = allocationRefused();
            allowAllocations();
            if (rc == OVL_OK) {
                EXPECT_NEAR(totalArea(splitLoops(readLoopFile(result))), want, 1e-6 * want)
                    << mode << " " << n;
                file_deleteTemp(result);
            } else {
                EXPECT_TRUE(refused) << mode << " " << n;
                EXPECT_GT(reports + int(overlap_takeReports().size()), 0) << mode << " " << n;
                EXPECT_EQ(result[0], 0) << mode << " " << n;
                EXPECT_EQ(files(), before) << mode << " " << n;
            }
            file_deleteTemp(name.c_str());
        }
    }
    core_installServices(nullptr);
}

TEST_F(Shadow, ParametersRefused) {
    struct Case {
        int16_t mode;
        double x, y, d;
        int32_t refusal;
    } cases[] = {
        {SHADOW_BLOCK, 0, 0, 1, STR_SHADOW_BAD_OFFSET},
        {SHADOW_OUTLINE, 0, 0, 0, STR_SHADOW_BAD_OFFSET},
        {SHADOW_OUTLINE, 2, -2, 0, STR_SHADOW_BAD_OUTLINE},
        {SHADOW_BLOCK, 2, -2, 0, 0},
        {SHADOW_OUTLINE, 0, 1, 0.5, 0},
    };
    for (const Case& c : cases) {
        ShadowParams p{nullptr, c.mode, c.x, c.y, c.d};
        EXPECT_EQ(shadow_checkParams(p), c.refusal);
    }
}

}  // namespace
