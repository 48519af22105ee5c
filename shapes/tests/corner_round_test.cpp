#include "shapes/corner_round.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "contour_points.h"
#include "core/app_identity.h"
#include "core/flatten.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "kal_test.h"

namespace {

using namespace kaltest;
constexpr double kPi = 3.14159265358979323846;

class CornerRound : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
    }
    void TearDown() override {
        round_cleanupModule();
        path_cleanupModule();
        contour_cleanupModule();
    }
};

std::vector<ContourPoint> loopOf(const std::vector<std::pair<double, double>>& xy) {
    std::vector<ContourPoint> pts;
    for (size_t i = 0; i < xy.size(); ++i)
        pts.push_back({i == 0 ? PT_START : PT_LINE, xy[i].first, xy[i].second});
    pts.push_back({PT_LINE, xy[0].first, xy[0].second});
    return pts;
}

// The loop with its three-point arcs flattened in 12 degree steps, as the output draws it.
std::vector<ContourPoint> flattened(Contour* c) {
    FlattenRequest rq{};
    rq.flags = FLAT_ARCS | FLAT_ARC_FIXED;
    rq.source = c;
    rq.arcCode = PT_ARC_RUN;
    rq.arcSteps = 30;
    Contour* flat = contour_flatten(&rq);
    std::vector<ContourPoint> pts = contourPoints(flat);
    if (flat != c) contour_destroy(flat);
    return pts;
}

double area(const std::vector<ContourPoint>& p) {
    double a = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return a / 2;
}

double dist(double x, double y, double cx, double cy) {
    return std::hypot(x - cx, y - cy);
}

// A clockwise 20 x 20 square, r = 5: every corner is a quarter circle about the point 5 inside
// both sides, its ends 5 from the corner on each side; the sides between them stay straight.
TEST_F(CornerRound, SquareCornersBecomeTangentQuarterCircles) {
    Contour* square = makeContour(loopOf({{0, 0}, {0, 20}, {20, 20}, {20, 0}}));
    const double r = 5;
    Contour* rounded = round_roundCorners(square, &r, ROUND_OUTER | ROUND_INNER);
    ASSERT_NE(rounded, square);
    const std::vector<ContourPoint> arcs = contourPoints(rounded);
    // Each corner is one three-point arc.
    int middles = 0;
    for (const ContourPoint& p : arcs)
        middles += (p.code & 0xF) == PT_ARC;
    EXPECT_EQ(middles, 4);
    EXPECT_EQ(arcs.front().x, arcs.back().x);
    EXPECT_EQ(arcs.front().y, arcs.back().y);

    const std::vector<ContourPoint> pts = flattened(rounded);
    const double centres[4][2] = {{5, 5}, {5, 15}, {15, 15}, {15, 5}};
    // Every point lies on a side away from the corners or on the circle of its corner.
    for (const ContourPoint& p : pts) {
        const bool onSide = ((std::fabs(p.x) < 1e-9 || std::fabs(p.x - 20) < 1e-9) &&
                             p.y >= 5 - 1e-9 && p.y <= 15 + 1e-9) ||
                            ((std::fabs(p.y) < 1e-9 || std::fabs(p.y - 20) < 1e-9) &&
                             p.x >= 5 - 1e-9 && p.x <= 15 + 1e-9);
        bool onArc = false;
        for (const auto& c : centres)
            onArc |= std::fabs(dist(p.x, p.y, c[0], c[1]) - 5) < 1e-9 &&
                     std::fabs(p.x - c[0]) <= 5 + 1e-9 && std::fabs(p.y - c[1]) <= 5 + 1e-9 &&
                     (p.x <= 5 || p.x >= 15) && (p.y <= 5 || p.y >= 15);
        EXPECT_TRUE(onSide || onArc) << p.x << ", " << p.y;
    }
    // Neighbouring points along an arc are 12 degrees apart (the last step of a quarter shorter).
    int twelve = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        for (const auto& c : centres) {
            const double ra = dist(pts[i].x, pts[i].y, c[0], c[1]);
            const double rb = dist(pts[i + 1].x, pts[i + 1].y, c[0], c[1]);
            if (std::fabs(ra - 5) > 1e-9 || std::fabs(rb - 5) > 1e-9) continue;
            const double step =
                std::fabs(std::remainder(std::atan2(pts[i + 1].y - c[1], pts[i + 1].x - c[0]) -
                                             std::atan2(pts[i].y - c[1], pts[i].x - c[0]),
                                         2 * kPi));
            EXPECT_LE(step, 12.0 * kPi / 180 + 1e-9);
            twelve += std::fabs(step - 12.0 * kPi / 180) < 1e-9;
        }
    }
    EXPECT_GE(twelve, 4 * 6);
    // 400 less four corners of 25 - 25 pi / 4; the chords cut a little more.
    const double a = std::fabs(area(pts));
    EXPECT_LT(a, 400 - 4 * (25 - 25 * kPi / 4));
    EXPECT_GT(a, 400 - 4 * (25 - 25 * kPi / 4) - 1.0);
    contour_destroy(rounded);
    contour_destroy(square);
}

// The limit angle is 171 degrees: a 175 degree corner stays; with the outer kind alone a clockwise
// loop keeps its concave corner and rounds the convex ones.
TEST_F(CornerRound, LimitAngleAndKindOfCorner) {
    const double r = 1;
    {
        // A long side bent by 5 degrees at (50, 0) (clockwise: the square lies below).
        const double bend = 5 * kPi / 180;
        Contour* loop = makeContour(loopOf({{0, 0},
                                            {50, 0},
                                            {50 + 50 * std::cos(bend), -50 * std::sin(bend)},
                                            {100, -60},
                                            {0, -60}}));
        Contour* rounded = round_roundCorners(loop, &r, ROUND_OUTER | ROUND_INNER);
        bool kept = false;
        for (const ContourPoint& p : contourPoints(rounded))
            kept |= p.x == 50 && p.y == 0;
        EXPECT_TRUE(kept);
        contour_destroy(rounded);
        contour_destroy(loop);
    }
    {
        // An L, clockwise: the corner at (10, 10) points into the shape, the others out of it.
        Contour* loop =
            makeContour(loopOf({{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}}));
        for (int32_t mode : {ROUND_OUTER, ROUND_INNER}) {
            Contour* rounded = round_roundCorners(loop, &r, mode);
            bool concaveKept = false, convexKept = false;
            for (const ContourPoint& p : contourPoints(rounded)) {
                concaveKept |= p.x == 10 && p.y == 10;
                convexKept |= p.x == 10 && p.y == 20;
            }
            EXPECT_EQ(concaveKept, mode == ROUND_OUTER);
            EXPECT_EQ(convexKept, mode == ROUND_INNER);
            contour_destroy(rounded);
        }
        contour_destroy(loop);
    }
}

// A fillet wider than the segments at its corner reaches over them; an open line keeps its ends.
TEST_F(CornerRound, FilletSpansShortSegmentsAndOpenEndsStay) {
    // The corner at (0, 20) has short pieces on both sides.
    std::vector<ContourPoint> pts{{PT_START, 0, 0}, {PT_LINE, 0, 18}, {PT_LINE, 0, 19},
                                  {PT_LINE, 0, 20}, {PT_LINE, 1, 20}, {PT_LINE, 2, 20},
                                  {PT_LINE, 20, 20}};
    Contour* line = makeContour(pts);
    const double r = 5;
    Contour* rounded = round_roundCorners(line, &r, ROUND_OUTER | ROUND_INNER);
    const std::vector<ContourPoint> out = contourPoints(rounded);
    EXPECT_EQ(out.front().x, 0);
    EXPECT_EQ(out.front().y, 0);
    EXPECT_EQ(out.back().x, 20);
    EXPECT_EQ(out.back().y, 20);
    // The arc's ends are the tangent points 5 from the corner, past the short pieces.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[2].code & 0xF, PT_ARC);
    EXPECT_NEAR(out[1].x, 0, 1e-9);
    EXPECT_NEAR(out[1].y, 15, 1e-9);
    EXPECT_NEAR(out[3].x, 5, 1e-9);
    EXPECT_NEAR(out[3].y, 20, 1e-9);
    contour_destroy(rounded);
    contour_destroy(line);
}

TEST_F(CornerRound, SettingsComeFromAndGoToTheSettingsFile) {
    const std::string dir = makeScratchDir("kal-round");
    ASSERT_FALSE(dir.empty());
    setenv("KALVIO_CONFIG_DIR", dir.c_str(), 1);
    ASSERT_EQ(cfg_initIdentity(), 0);
    ASSERT_EQ(cfg_openSettings(), 0);
    ASSERT_EQ(message_initModule(), 0);
    ini_putString(cfg_iniSection(), "ROUNDDATA", "2.5 1.5708 1");
    ASSERT_EQ(round_initModule(), 0);
    const RoundSettings* s = round_module().settings;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->radius, 2.5);
    EXPECT_NEAR(s->limitAngle * 180 / kPi, 90, 1e-3);
    EXPECT_EQ(s->mode, ROUND_OUTER);
    round_module().settings->radius = 3;
    ASSERT_EQ(round_cleanupModule(), 0);
    char text[64];
    ini_getString(cfg_iniSection(), "ROUNDDATA", text, sizeof text, "");
    RoundSettings back;
    ASSERT_TRUE(round_parseSettings(text, &back));
    EXPECT_EQ(back.radius, 3);
    EXPECT_EQ(back.mode, ROUND_OUTER);
    cfg_closeSettings();
    message_cleanupModule();
    cfg_freeIdentity();
    std::filesystem::remove_all(dir);
}

}  // namespace
