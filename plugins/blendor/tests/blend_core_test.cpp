// The blend's stored record, its validation, band colours and band geometry.
#include "plugins/blendor/blend_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A non-empty list replaces the whole parameter array: entries past its end become 0, not the
// mode's default. An empty list keeps the defaults. The list may hold no more entries than params
// has, as the copy doesn't check its length. The colour is set without the 0x01 top byte that
// blend_defaults gives it.
BlendData blend(int32_t mode, std::initializer_list<int32_t> params = {}) {
    BlendData d;
    blend_defaults(&d, mode);
    if (params.size()) {
        std::fill(std::begin(d.params), std::end(d.params), 0);
        std::copy(params.begin(), params.end(), d.params);
    }
    d.colour = 0xFF0000;
    return d;
}

// The object has its lower left corner at the origin, so its centre is half its size, and y grows
// upwards. Members not set here stay zero through the braces, the object's entry among them.
BlendTarget box(double w, double h, int32_t n, uint32_t objectColour = 0xFFFFFF) {
    BlendTarget t{};
    t.width = w;
    t.height = h;
    t.boxCentre = {w / 2, h / 2};
    t.handleMean = t.boxCentre;
    t.objectColour = objectColour;
    t.bands = n;
    return t;
}

TEST(BlendData, IsStoredFieldByFieldAtItsOffsets) {
    BlendData d = blend(BLEND_RADIAL);
    std::strcpy(d.entry.name, "Rot");
    d.entry.magenta = 100;
    d.entry.extra2 = -7;
    std::strcpy(d.entry.entryText, "x y");
    uint8_t bytes[BLEND_DATA_SIZE] = {};
    blend_write(d, bytes);
    // Little-endian: 1024 is 0x0400, so the second byte holds 4 and the first 0.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1024);
    EXPECT_EQ(bytes[4], 1);         // the mode
    EXPECT_EQ(bytes[8 + 2], 0xFF);  // red of the effect colour
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 12)), "Rot");
    // The entry starts at 12, and magenta lies 35 + 4 bytes into it, at byte 51.
    EXPECT_EQ(bytes[12 + 35 + 4], 100);  // magenta
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 12 + 59)), "x y");
    // The parameters start at 135 with four bytes each. The radial defaults put 50 in numbers 4
    // and 5, small enough to sit in the lowest byte alone.
    EXPECT_EQ(bytes[135 + 4 * 4], 50);  // centre X
    EXPECT_EQ(bytes[135 + 5 * 4], 50);  // centre Y
    // Writing, reading and writing again must give the same bytes, which also covers fields not
    // checked one by one above. The -7 shows that the sign survives.
    BlendData back;
    blend_read(&back, bytes);
    uint8_t again[BLEND_DATA_SIZE] = {};
    blend_write(back, again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
    EXPECT_EQ(back.entry.extra2, -7);
}

TEST(BlendData, ModesStartWithTheirDefaults) {
    // One row for each mode, in order of mode number. The loop below indexes it up to BLEND_MODES,
    // so a new mode needs a row here.
    const std::vector<std::vector<int32_t>> expected = {
        {100, 0, 0, 100, 0, 0, 0, 0}, {100, 0, 0, 100, 50, 50, 0, 0}, {100, 0, 50, 50, 0, 0, 0, 0}};
    for (int32_t mode = 0; mode < BLEND_MODES; ++mode) {
        BlendData d;
        blend_defaults(&d, mode);
        EXPECT_EQ(d.mode, mode);
        EXPECT_EQ(std::vector<int32_t>(d.params, d.params + BLEND_PARAMS), expected[size_t(mode)]);
        EXPECT_EQ(d.colour, 0x01FF0000u);
    }
}

TEST(BlendData, StepSettingsAreBroughtWithinTheirLimits) {
    EXPECT_EQ(blend_screenSteps(3), 30);
    EXPECT_EQ(blend_screenSteps(500), 128);
    EXPECT_EQ(blend_screenSteps(40), 40);
    EXPECT_EQ(blend_printerSteps(0), 64);
    EXPECT_EQ(blend_printerSteps(300), 256);
}

TEST(BlendValidation, TheFirstFailingParameterAnswers) {
    // An index of -1 leaves the mode's defaults untouched, and these must pass with 0. Otherwise
    // the expected code is -1000 minus the index of the parameter at fault.
    struct Case {
        int32_t mode;
        int32_t index, value;
        int32_t code;
    };
    const Case cases[] = {
        {BLEND_LINEAR, 0, 101, -1000}, {BLEND_LINEAR, 1, -1, -1001},
        {BLEND_LINEAR, 2, 101, -1002}, {BLEND_LINEAR, 4, 181, -1004},
        {BLEND_RADIAL, 4, 250, -1004}, {BLEND_RADIAL, 4, -150, -1004},
        {BLEND_RADIAL, 5, 201, -1005}, {BLEND_ANGULAR, 2, -101, -1002},
        {BLEND_LINEAR, -1, 0, 0},      {BLEND_RADIAL, -1, 0, 0},
        {BLEND_ANGULAR, -1, 0, 0},
    };
    for (const Case& c : cases) {
        BlendData d = blend(c.mode);
        if (c.index >= 0) d.params[c.index] = c.value;
        EXPECT_EQ(blend_validate(d), c.code) << c.mode << " p" << c.index << " " << c.value;
    }
    // 60 and 40 each lie in range, but parameter 3 is below parameter 2, so parameter 3 is the one
    // reported.
    BlendData d = blend(BLEND_LINEAR, {100, 0, 60, 40, 0});
    EXPECT_EQ(blend_validate(d), -1003);
    std::vector<BlendBand> bands;
    // Rendering answers with the validation's code and leaves the list of bands empty.
    EXPECT_EQ(blend_render(d, box(100, 50, 30), BLEND_PHASE_SCREEN, &bands), -1003);
    EXPECT_TRUE(bands.empty());
}

TEST(BlendColours, BandsStepFromTheEffectTowardsTheObjectColour) {
    std::vector<BlendBand> bands;
    ASSERT_EQ(blend_render(blend(BLEND_LINEAR), box(100, 50, 30), BLEND_PHASE_SCREEN, &bands), 0);
    ASSERT_EQ(bands.size(), 30u);
    EXPECT_EQ(bands[0].rgb, 0xFF0000u);
    // Band i lies i/30 of the way to white: 255 * 29 / 30 = 246.5, cut to 246.
    EXPECT_EQ(bands[29].rgb, 0xFFF6F6u);  // 255, 246, 246: one step short of white
}

TEST(BlendLinear, OuterBandsOnlyWhereTheEffectLeavesRoom) {
    BlendTarget t = box(100, 50, 30);
    t.objectEntry.cyan = 40;
    BlendData d = blend(BLEND_LINEAR);
    d.entry.magenta = 100;
    std::vector<BlendBand> full, inner;
    ASSERT_EQ(blend_render(d, t, BLEND_PHASE_PRINT, &full), 0);
    EXPECT_EQ(full.size(), 30u);
    // With the blend between 20 and 80 there is room at both ends, so one outer band is added on
    // each side: 30 + 2 = 32.
    d.params[2] = 20;
    d.params[3] = 80;
    ASSERT_EQ(blend_render(d, t, BLEND_PHASE_PRINT, &inner), 0);
    ASSERT_EQ(inner.size(), 32u);
    // Both outer bands are white in rgb here. What tells them apart is the entry: magenta from the
    // effect in front, cyan from the object at the back.
    EXPECT_EQ(inner.front().rgb, 0xFFFFFFu);
    EXPECT_EQ(inner.front().entry.magenta, 100);  // the effect's entry
    EXPECT_EQ(inner.back().rgb, 0xFFFFFFu);
    EXPECT_TRUE(inner.back().objectEntry);
    EXPECT_EQ(inner.back().entry.cyan, 40);
    // Angle 0: the blend runs down from the top; each band a closed rectangle.
    const auto& first = inner[1].figures.at(0);
    // Four corners and a fifth point that closes the figure.
    ASSERT_EQ(first.size(), 5u);
    // The height is taken 1 percent larger, 50.5. A start at 20 percent lies 0.3 of that above the
    // centre: 25 + 15.15 = 40.15. Index 1 is used because band 0 is the outer one.
    EXPECT_NEAR(first[0].y, 25 + 50 * 1.01 * (0.5 - 0.2), 1e-9);
}

TEST(BlendLinear, OppositeHalfTurnsGiveTheSameExtents) {
    std::vector<BlendBand> a, b;
    ASSERT_EQ(blend_render(blend(BLEND_LINEAR, {100, 0, 0, 100, 180}), box(100, 50, 5),
                           BLEND_PHASE_SCREEN, &a),
              0);
    ASSERT_EQ(blend_render(blend(BLEND_LINEAR, {100, 0, 0, 100, -180}), box(100, 50, 5),
                           BLEND_PHASE_SCREEN, &b),
              0);
    ASSERT_EQ(a.size(), b.size());
    // Corners are compared by position, so both angles must also list them in the same order. The
    // tolerance absorbs rounding in the trigonometry.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(a[i].figures[0][k].x, b[i].figures[0][k].x, 1e-9);
            EXPECT_NEAR(a[i].figures[0][k].y, b[i].figures[0][k].y, 1e-9);
        }
    // Turned by half a turn the start lies at the bottom.
    EXPECT_LT(a[0].figures[0][0].y, 25);
}

TEST(BlendRadial, TheRadiusReachesTheFarCorner) {
    std::vector<BlendBand> bands;
    ASSERT_EQ(blend_render(blend(BLEND_RADIAL, {100, 0, 0, 100, 0, 0}), box(100, 50, 10),
                           BLEND_PHASE_SCREEN, &bands),
              0);
    ASSERT_EQ(bands.size(), 10u);
    const auto& outer = bands.back().figures.back();
    ASSERT_EQ(outer.size(), 30u);
    const BlendPoint centre{0, 0};  // centre X and Y count from the left and the bottom
    // From the corner (0, 0) the far corner is hypot(100, 50) = 111.80 away, and 1 percent more
    // gives 112.92.
    EXPECT_NEAR(std::hypot(outer[0].x - centre.x, outer[0].y - centre.y), 112.92, 0.005);
    EXPECT_EQ(bands.front().figures.size(), 1u);  // the innermost ring has no hole
    EXPECT_EQ(bands[1].figures.size(), 2u);
}

TEST(BlendAngular, FourBandsPaintEightTrianglesOfAQuarterHalfTurn) {
    std::vector<BlendBand> bands;
    ASSERT_EQ(blend_render(blend(BLEND_ANGULAR), box(100, 50, 4), BLEND_PHASE_SCREEN, &bands), 0);
    ASSERT_EQ(bands.size(), 4u);
    int triangles = 0;
    for (const BlendBand& b : bands)
        for (const auto& f : b.figures) {
            ASSERT_EQ(f.size(), 4u);
            const double a1 = std::atan2(f[1].y - f[0].y, f[1].x - f[0].x);
            const double a2 = std::atan2(f[2].y - f[0].y, f[2].x - f[0].x);
            double span = std::abs(a2 - a1);
            // atan2 jumps from pi to -pi, so a triangle across that line would show the large
            // angle. Sides at 3/4 pi and -pi differ by 7/4 pi, which folds back to pi/4.
            if (span > kPi) span = 2 * kPi - span;
            EXPECT_NEAR(span, kPi / 4, 1e-9);
            ++triangles;
        }
    // Eight spans of pi/4 add up to one full turn.
    EXPECT_EQ(triangles, 8);
}

TEST(BlendPreview, DragsAndClicksGiveAngleAndCentre) {
    EXPECT_EQ(blend_dragAngle(10, 50, 90, 50), -90);
    EXPECT_EQ(blend_dragAngle(90, 50, 10, 50), 90);
    int32_t cx = 0, cy = 0;
    // A 200 x 100 object in a 100 x 100 preview: margins 0 and 25.
    blend_clickCentre(25, 50, 100, 100, 200, 100, &cx, &cy);
    // The object is halved to 100 x 50. The click is at 25 / 100 across and (50 - 25) / 50 down,
    // which gives 25 and 50 percent.
    EXPECT_EQ(cx, 25);
    EXPECT_EQ(cy, 50);
}

}  // namespace
