// Curves, arcs and shapes of the import: the spline runs they write and where a run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "import_support.h"

namespace {

using imptest::Feed;
using imptest::ImportTest;
using imptest::Recs;

constexpr double S = 0.3527778;
constexpr double kRad = 3.14159265358979323846 / 180;

using ImportCurves = ImportTest;

TEST_F(ImportCurves, AStraightCubicIsSampledAndFinishedWithItsPendingPoint) {
    Feed f(5);
    f("0 0 M 10 0 20 0 30 0 C");
    Recs open{{1, 0, 0}};
    for (double x : {0.9, 7.2, 13.2, 19.2, 24.0, 30.0})
        open.push_back({5, x * S, 0});
    const Recs before = f.stream();
    imptest::expectRecs(before, open, "open run");
    EXPECT_EQ(before.size(), open.size());
    EXPECT_TRUE(f.c->runOpen);
    Recs finished = open;
    finished.back() = {5, 29.1 * S, 0};
    finished.push_back({2, 30 * S, 0});
    const Recs after = f.finish();
    imptest::expectRecs(after, finished, "finished run");
    EXPECT_EQ(after.size(), finished.size());
}

TEST_F(ImportCurves, TheFirstControlPointOfVIsTheCurrentPointWithSixDecimals) {
    Feed v(5), c(5), exact(5);
    const Recs byV = v("0.1234567 0 M 5 5 10 0 V").finish();
    const Recs byC = c("0.1234567 0 M 0.123457 0 5 5 10 0 C").finish();
    const Recs unrounded = exact("0.1234567 0 M 0.1234567 0 5 5 10 0 C").finish();
    ASSERT_EQ(byV.size(), byC.size());
    bool differs = false;
    for (size_t i = 0; i < byV.size(); ++i) {
        EXPECT_EQ(byV[i].x, byC[i].x) << i;
        EXPECT_EQ(byV[i].y, byC[i].y) << i;
        differs = differs || i >= unrounded.size() || byV[i].x != unrounded[i].x ||
                  byV[i].y != unrounded[i].y;
    }
    EXPECT_TRUE(differs);
    // After a drawn point, V ends the open run at that point as a corner first.
    Feed after(5);
    after("0 0 M 10 0 20 0 30 0 C 40 10 50 0 V");
    EXPECT_EQ(after.stream()[6].code, 2);
}

TEST_F(ImportCurves, ArcsAreCutIntoPiecesOfAtMostPointSixRadians) {
    {
        Feed f(-1, IMP_TYPE_DXF);
        imp_startLoop(*f.c, 10, 0);
        imp_arcTo(*f.c, f.slots({"0", "0", "180"}));
        Recs want{{1, 10, 0}};
        for (double deg : {6, 30, 60, 90, 120, 150, 180})
            want.push_back({5, 10 * std::cos(deg * kRad), 10 * std::sin(deg * kRad)});
        imptest::expectRecs(f.stream(), want, "semicircle");
        EXPECT_EQ(f.c->stream.count, 8);
        EXPECT_NEAR(f.c->pendingX, 10 * std::cos(174 * kRad), 1e-9);
        EXPECT_NEAR(f.c->pendingY, 10 * std::sin(174 * kRad), 1e-9);
        EXPECT_NEAR(f.c->endTangent, 270, 1e-9);
        // Finishing: the end point's record becomes the pending point, the end a corner.
        want.back() = {5, f.c->pendingX, f.c->pendingY};
        want.push_back({2, -10, 10 * std::sin(180 * kRad)});
        imptest::expectRecs(f.finish(), want, "finished semicircle");
    }
    {
        Feed f(-1, IMP_TYPE_DXF);
        imp_startLoop(*f.c, 10, 0);
        imp_arcTo(*f.c, f.slots({"0", "0", "0.05"}));
        const Recs got = f.stream();
        EXPECT_EQ(got.size(), 2u);
        imptest::expectRecs(
            got, {{1, 10, 0}, {5, 10 * std::cos(0.05 * kRad), 10 * std::sin(0.05 * kRad)}},
            "tiny sweep");
    }
    {
        // A sweep beyond a full turn draws one turn at once; operands that are not finite
        // nothing.
        Feed f(-1, IMP_TYPE_DXF);
        imp_startLoop(*f.c, 10, 0);
        const auto started = std::chrono::steady_clock::now();
        imp_arcTo(*f.c, f.slots({"0", "0", "1e9"}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        const Recs got = f.stream();
        EXPECT_EQ(got.size(), 13u);  // 11 pieces: the first point, 10 steps, the end
        EXPECT_NEAR(got.back().x, 10, 1e-9);
        const int32_t count = f.c->stream.count;
        imp_arcTo(*f.c, f.slots({"nan", "0", "90"}));
        imp_arcTo(*f.c, f.slots({"0", "0", "inf"}));
        imp_arcTo(*f.c, f.slots({"0", "90"}));
        EXPECT_EQ(f.c->stream.count, count);
        // A sweep too small to move the start angle ends at once, near its start.
        imp_arcTo(*f.c, f.slots({"0", "0", "1e-20"}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_LE(f.c->stream.count - count, 3);
    }
}

TEST_F(ImportCurves, OwnCurvesKeepTheirEndsAndCloseSmoothLoops) {
    {
        // Four quarter circles back to the start, leaving and arriving along +x.
        Feed f(0);
        const Recs got = f("0 0 M 5.5 0 10 4.5 10 10 C 10 15.5 5.5 20 0 20 C "
                           "-5.5 20 -10 15.5 -10 10 C -10 4.5 -5.5 0 0 0 C")
                             .finish();
        imptest::expectRecs(
            got, {{1, 0, 0}, {4, 10 * S, 10 * S}, {5, 0, 20 * S}, {5, -10 * S, 10 * S}, {2, 0, 0}},
            "closed spline");
        EXPECT_EQ(got.size(), 5u);
    }
    {
        // A turn of 90 degrees: the previous end becomes a line point.
        Feed f(0);
        const Recs got = f("0 0 M 3 0 7 0 10 0 C 10 3 10 7 10 10 C").stream();
        imptest::expectRecs(got, {{1, 0, 0}, {2, 10 * S, 0}, {5, 10 * S, 10 * S}}, "turn");
        EXPECT_FALSE(f.c->smooth);
    }
    {
        // Other creators cut a run at a corner: the run's end is finished before the new piece.
        Feed f(5);
        f("0 0 M 10 0 20 0 30 0 C 30 10 30 20 30 30 C");
        const Recs got = f.finish();
        // After the first run: B(0.97) and the corner at (30, 0); then B(0.03) and B(0.09) of
        // the second curve.
        imptest::expectRecs(
            Recs(got.begin() + 6, got.begin() + 10),
            {{5, 29.1 * S, 0}, {2, 30 * S, 0}, {5, 30 * S, 0.9 * S}, {5, 30 * S, 2.7 * S}},
            "corner");
    }
}

TEST_F(ImportCurves, ShapesAndMarkers) {
    {
        Feed f(7);
        f("100 50 WR");
        imptest::expectRecs(f.stream(),
                            {{1, 0, 0}, {2, 2.54, 0}, {2, 2.54, 1.27}, {2, 0, 1.27}, {2, 0, 0}},
                            "rectangle");
        EXPECT_NEAR(f.c->maxX - f.c->minX, 2.54, 1e-12);
        EXPECT_NEAR(f.c->maxY - f.c->minY, 1.27, 1e-12);
        // Other creators draw no rectangle.
        Feed g(10);
        g("100 50 WR");
        EXPECT_EQ(g.c->stream.count, 0);
    }
    {
        // Micrografx polylines: no pairs for a count of 0, only the ring's pairs for 1000.
        Feed f(10);
        f("10 10 M 5 5 0 D");
        EXPECT_EQ(f.c->stream.count, 1);
        Feed g(10);
        g("10 10 M 1 1 2 2 1000 D");
        imptest::expectRecs(
            g.stream(),
            {{1, 10 * S, -3.52778}, {2, 12 * S, -12 * 0.352778}, {2, 13 * S, -13 * 0.352778}},
            "polyline");
        EXPECT_EQ(g.c->stream.count, 3);
        EXPECT_FALSE(g.c->relative);
    }
}

TEST_F(ImportCurves, LongTokensAndHugeNumbersConvertSafely) {
    std::string text = "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n";
    text += std::string(150, '7') + " " + std::string(150, 'A') + " ";
    text +=
        "1e300 1e300 m 1e300 0 l -1e300 1e300 1e300 -1e300 0 1e300 c nan 0 1 1 2 2 c "
        "0 0 m 0 0 0 0 0 0 c 1e300 0 0 0 1e300 1e300 k 1 1 l\n";
    const std::string path = write("huge.eps", text);
    ImportRequest req = request(path, scratch.base + "/out.tmp");
    ASSERT_EQ(imp_detectType(&req), 0);
    EXPECT_EQ(convert_it(&req, nullptr,
                         [](ImportRequest*, ImportConversion* c) {
                             EXPECT_GT(c->stream.count, 3);
                             return 0;
                         }),
              0);
}

}  // namespace
