#include "shapes/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "document/document.h"
#include "document/outline_pass.h"
#include "program_services.h"

namespace {

using Points = std::vector<ContourPoint>;

Points readGolden(const std::string& name) {
    std::ifstream in(std::string(KAL_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    Points out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        ContourPoint p{};
        s >> p.code >> p.x >> p.y;
        out.push_back(p);
    }
    return out;
}

void expectPoints(const Points& got, const Points& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
    }
}

// The loops of an outline, split at their starts.
std::vector<Points> loops(const Points& all) {
    std::vector<Points> out;
    for (const ContourPoint& p : all) {
        if (p.code == PT_START || out.empty()) out.emplace_back();
        out.back().push_back(p);
    }
    return out;
}

double signedArea(const Points& loop) {
    double sum = 0;
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        sum += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return sum / 2;
}

// Runs of consecutive points with the code.
std::vector<size_t> runs(const Points& loop, int32_t code) {
    std::vector<size_t> out;
    size_t n = 0;
    for (const ContourPoint& p : loop) {
        if (p.code == code) {
            ++n;
        } else if (n) {
            out.push_back(n);
            n = 0;
        }
    }
    if (n) out.push_back(n);
    return out;
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override { obj_initRecord(&obj, OBJ_KIND_FRAME, 0); }
    DocObject& frame(int32_t shape, double width, double height, int32_t lines,
                     std::vector<double> spacings, double p1 = 0, double p2 = 0) {
        obj.width = width;
        obj.height = height;
        FramePart& f = obj.kindData.frame;
        f.frameShape = shape;
        f.frameStyle = lines;
        for (size_t k = 0; k < spacings.size() && k < 3; ++k)
            f.frameSpacings[k] = spacings[k];
        f.frameParam1 = p1;
        f.frameParam2 = p2;
        return obj;
    }
    Points points() {
        Points out;
        const int32_t n = frame_outlinePoints(&obj, &out);
        EXPECT_EQ(n, int32_t(out.size()));
        return out;
    }
    DocObject obj;
};

TEST_F(Frame, RectanglesAndCutCornersMatchTheirGoldenOutlines) {
    frame(FRAME_RECTANGLE, 100, 50, 2, {5});
    const Points rect = points();
    expectPoints(rect, readGolden("frame_rectangle.txt"));
    const std::vector<Points> l = loops(rect);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_LT(signedArea(l[0]), 0);  // the inner line runs the other way round
    EXPECT_GT(signedArea(l[1]), 0);

    frame(FRAME_CUT_CORNERS, 60, 40, 2, {2}, 10, 10);
    expectPoints(points(), readGolden("frame_cut_corners.txt"));

    // The first parameter runs along the frame's height, the second along its width.
    frame(FRAME_CUT_CORNERS, 100, 50, 1, {}, 20, 5);
    const Points cut = points();
    ASSERT_GE(cut.size(), 2u);
    EXPECT_NEAR(cut[0].x, 0, 1e-12);
    EXPECT_NEAR(cut[0].y, 20, 1e-12);
    EXPECT_NEAR(cut[1].x, 5, 1e-12);
    EXPECT_NEAR(cut[1].y, 0, 1e-12);
}

TEST_F(Frame, EllipsesHaveTwentySixPointsALineOnTheEllipse) {
    frame(FRAME_ELLIPSE, 80, 40, 3, {4, 6});
    const std::vector<Points> l = loops(points());
    ASSERT_EQ(l.size(), 3u);
    const double offsets[] = {10, 4, 0};  // innermost first
    for (size_t k = 0; k < l.size(); ++k) {
        const Points& loop = l[k];
        ASSERT_EQ(loop.size(), 26u) << k;
        EXPECT_EQ(loop.front().code, PT_START);
        EXPECT_EQ(loop.back().code, PT_LINE);
        EXPECT_EQ(runs(loop, PT_SPLINE_CLOSED), std::vector<size_t>{24}) << k;
        const double o = offsets[k], rx = 40 - o, ry = 20 - o;
        for (const ContourPoint& p : loop) {
            const double u = (p.x - 40) / rx, v = (p.y - 20) / ry;
            EXPECT_NEAR(u * u + v * v, 1, 1e-9) << k;
        }
        // Lines alternate their direction.
        EXPECT_EQ(signedArea(loop) > 0, k != 1) << k;
    }
}

TEST_F(Frame, RoundedCornersGetSevenPointArcsOrSharpCorners) {
    // r = 10 on 100 x 60: the outer line has four arcs of 7 points on the circles about the
    // corners' centres; with spacing 15 the inner line's radius would be -5: sharp corners.
    frame(FRAME_ROUNDED, 100, 60, 2, {15}, 10);
    std::vector<Points> l = loops(points());
    ASSERT_EQ(l.size(), 2u);
    const Points& inner = l[0];
    EXPECT_TRUE(runs(inner, PT_SPLINE).empty());
    for (const ContourPoint& p : inner) {
        EXPECT_TRUE(std::fabs(p.x - 15) < 1e-9 || std::fabs(p.x - 85) < 1e-9) << p.x;
        EXPECT_TRUE(std::fabs(p.y - 15) < 1e-9 || std::fabs(p.y - 45) < 1e-9) << p.y;
    }
    const Points& outer = l[1];
    EXPECT_EQ(runs(outer, PT_SPLINE), std::vector<size_t>(4, 7));
    const double centres[4][2] = {{10, 10}, {90, 10}, {90, 50}, {10, 50}};
    for (const ContourPoint& p : outer) {
        if (p.code != PT_SPLINE) continue;
        double best = 1e9;
        for (const auto& c : centres)
            best = std::min(best, std::fabs(std::hypot(p.x - c[0], p.y - c[1]) - 10));
        EXPECT_LT(best, 1e-9);
    }
    // Convex corners: straight points are curve-run breaks.
    EXPECT_EQ(outer[1 + 7].code, PT_BREAK);

    // Inward corners: r = -10 with a second line at 3 keep 7 points an arc on circles of 13
    // about the outer corners; r = -30 on 50 x 50 does not fit and the line is left out.
    frame(FRAME_ROUNDED, 100, 60, 2, {3}, -10);
    l = loops(points());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(runs(l[0], PT_SPLINE), std::vector<size_t>(4, 7));
    EXPECT_EQ(l[1][1 + 7].code, PT_LINE);  // inward corners: straight points are lines
    for (const ContourPoint& p : l[0]) {
        if (p.code != PT_SPLINE) continue;
        const double cx = p.x < 50 ? 0 : 100, cy = p.y < 30 ? 0 : 60;
        EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), 13, 1e-9);
    }
    frame(FRAME_ROUNDED, 50, 50, 1, {}, -30);
    EXPECT_TRUE(points().empty());
}

TEST_F(Frame, LinesThatDoNotFitAreSkipped) {
    frame(FRAME_RECTANGLE, 30, 20, 4, {4, 4, 4});  // the fourth line has no height left
    EXPECT_EQ(loops(points()).size(), 3u);
    // A stored line count out of range draws what fits the four lines.
    frame(FRAME_RECTANGLE, 100, 100, 9, {1, 1, 1});
    EXPECT_EQ(loops(points()).size(), 4u);
}

// The drawing runs the points through the object's placement into the document's slots and
// counts the outline's points by the shape.
class FrameDrawing : public Frame {
  protected:
    void SetUp() override {
        Frame::SetUp();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->viewFlags &= ~(VIEW_F_SCREEN | VIEW_F_SMOOTH_CURVES);
        doc->screenCacheMode = 0;
        doc->drawSlots.moveTo = [](Document*, const ContourPoint* p) { seen().push_back(*p); };
        doc->drawSlots.lineTo = [](Document*, const ContourPoint* p) { seen().push_back(*p); };
        seen().clear();
        obj.document = doc.get();
    }
    static Points& seen() {
        static Points points;
        return points;
    }
    kaltest::ProgramServices services;
    std::unique_ptr<Document> doc;
};

TEST_F(FrameDrawing, TheOutlinePassGetsThePlacedPointsAndTheStatistic) {
    frame(FRAME_RECTANGLE, 100, 50, 2, {5});
    obj.posX = 10;
    obj.posY = 20;
    obj.mirrorX = 1;  // frames are not mirrored
    frame_buildOutline(doc.get(), &obj);
    Points want = readGolden("frame_rectangle.txt");
    for (ContourPoint& p : want) {
        p.x += 10;
        p.y += 20;
    }
    expectPoints(seen(), want);
    EXPECT_EQ(obj.statPoints, 8);
    EXPECT_EQ(obj.mirrorX, 0);

    struct Case {
        int32_t shape, lines, stat;
    } cases[] = {{FRAME_CUT_CORNERS, 3, 24}, {FRAME_ROUNDED, 4, 64}, {FRAME_ELLIPSE, 1, 16}};
    for (const Case& c : cases) {
        frame(c.shape, 200, 100, c.lines, {3, 3, 3}, 10, 10);
        frame_buildOutline(doc.get(), &obj);
        EXPECT_EQ(obj.statPoints, c.stat) << c.shape;
    }
}

// The arc's points by angle: a fixed step stops short of the end, an adjusted one meets it; a
// range shorter than a step gives the start alone. Points (first + rf cos t, second - rs sin t)
// reach the pass as x = second, y = first.
TEST(FrameArc, StepsAndEndsAsAsked) {
    struct Case {
        double start, end, step;
        int16_t fixed;
        std::vector<double> angles;
    } cases[] = {
        {0, 1, 0.3, 1, {0, 0.3, 0.6, 0.9}},
        {0, 1, 0.3, 0, {0, 1.0 / 3, 2.0 / 3, 1}},
        {1, 0, 0.3, 1, {1, 0.7, 0.4, 0.1}},
        {0, 0.2, 0.3, 0, {0}},
    };
    for (const Case& c : cases) {
        OutlinePass pass{};
        std::vector<uint8_t> buffer(16 * CFILE_RAW_POINT_SIZE);
        pass.buffer = buffer.data();
        pass.capacity = 16;
        frame_emitArc(&pass, 20, 10, 3, 5, c.start, c.end, c.step, c.fixed);
        ASSERT_EQ(pass.pointCount, int32_t(c.angles.size())) << c.start << " " << c.fixed;
        for (size_t k = 0; k < c.angles.size(); ++k) {
            const ContourPoint p = cfile_decodeRawPoint(buffer.data() + k * CFILE_RAW_POINT_SIZE);
            const double t = c.angles[k];
            EXPECT_EQ(p.code, c.fixed ? PT_SPLINE_CLOSED : PT_SPLINE);
            EXPECT_NEAR(p.y, 10 + 3 * std::cos(t), 1e-12) << k;
            EXPECT_NEAR(p.x, 20 - 5 * std::sin(t), 1e-12) << k;
        }
    }
}

}  // namespace
