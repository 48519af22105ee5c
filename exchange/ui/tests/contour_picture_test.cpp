/*
 * Renders contour files into small pictures and probes single pixels to check scaling, placement
 * and holes. With the fourth argument 1 the renderer works out scale and origin and hands them
 * back; with 0 it takes the caller's values. The caller destroys the picture it gets.
 */
#include "exchange/ui/contour_picture.h"

#include <string>
#include <vector>

#include "core/file_io.h"
#include "point_files.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

using namespace kaltest;

constexpr COLOR kBlack = 0x000000;
constexpr COLOR kWhite = 0xFFFFFF;

class ContourPicture : public UiTest {
  protected:
    ScratchTemp scratch;

    static std::vector<RawPoint> square(double x0, double y0, double x1, double y1,
                                        int32_t start = 1) {
        // The last point repeats the first, so the loop is closed.
        return {{start, x0, y0}, {2, x1, y0}, {2, x1, y1}, {2, x0, y1}, {2, x0, y0}};
    }
    // Two squares, the second inside the first; its start marked as the loop files mark them.
    std::string ring() {
        // Both squares run in the same direction, so the hole must come from the nesting and not
        // from the winding.
        std::vector<RawPoint> pts = square(0, 0, 20, 20, 129);
        for (const RawPoint& p : square(5, 5, 15, 15))
            pts.push_back(p);
        return rawPointFile(pts, {0, 0, 20, 20});
    }
};

TEST_F(ContourPicture, FittedLoopsInsideLoopsAreHoles) {
    // Start values that differ from the expected results, so the checks fail if the renderer
    // leaves them unwritten.
    double ox = -99, oy = -99, scale = 0;
    WINDOW pict = bmp_renderContourFile(ring().c_str(), 22, 22, 1, &ox, &oy, &scale);
    ASSERT_NE(pict, NULL_WIN);
    // Two pixels are kept free: (22 - 2) / 20 = 1.
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(ox, 0.0);
    EXPECT_EQ(oy, 0.0);
    // The outer square covers pixels 1..21 each way, y counted downward from the bottom row.
    struct Probe {
        int h, v;
        COLOR expected;
    } probes[] = {{3, 3, kBlack},  {19, 19, kBlack}, {3, 19, kBlack}, {11, 11, kWhite},
                  {8, 14, kWhite}, {0, 11, kWhite},  {11, 0, kWhite}};
    for (const Probe& p : probes)
        EXPECT_EQ(xvt_test_get_pixel(pict, p.h, p.v), p.expected) << p.h << "," << p.v;
    xvt_vobj_destroy(pict);
}

TEST_F(ContourPicture, AGivenScaleAndOriginAreUsed) {
    double ox = 0, oy = 0, scale = 0.5;
    // At half scale the 20 units cover 10 pixels, from 1 to 11 across and from 21 up to 11, so the
    // upper right of the picture stays white.
    WINDOW pict = bmp_renderContourFile(ring().c_str(), 22, 22, 0, &ox, &oy, &scale);
    ASSERT_NE(pict, NULL_WIN);
    EXPECT_EQ(scale, 0.5);
    // Outer square: x pixels 1..11, y pixels 11..21; the hole 3..8 and 14..19.
    struct Probe {
        int h, v;
        COLOR expected;
    } probes[] = {
        {2, 20, kBlack}, {10, 12, kBlack}, {5, 16, kWhite}, {16, 16, kWhite}, {5, 5, kWhite}};
    for (const Probe& p : probes)
        EXPECT_EQ(xvt_test_get_pixel(pict, p.h, p.v), p.expected) << p.h << "," << p.v;
    xvt_vobj_destroy(pict);
}

TEST_F(ContourPicture, AMissingFileOrAFlatExtentGivesNoFault) {
    double ox = 0, oy = 0, scale = 0;
    EXPECT_EQ(bmp_renderContourFile("nothing-here", 10, 10, 1, &ox, &oy, &scale), NULL_WIN);
    EXPECT_EQ(bmp_renderContourFile("../escape", 10, 10, 1, &ox, &oy, &scale), NULL_WIN);
    // A horizontal line: the width alone decides the scale.
    std::string line = rawPointFile({{1, 0, 5}, {2, 8, 5}}, {0, 5, 8, 5});
    WINDOW pict = bmp_renderContourFile(line.c_str(), 10, 10, 1, &ox, &oy, &scale);
    ASSERT_NE(pict, NULL_WIN);
    // (10 - 2) / 8 = 1; the height of zero is left out of the division.
    EXPECT_EQ(scale, 1.0);
    xvt_vobj_destroy(pict);
}

}  // namespace
