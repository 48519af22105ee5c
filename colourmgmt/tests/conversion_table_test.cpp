// The tone curves of the conversion tables and the conversion of pixel runs through them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "colourmgmt/conversion_table.h"
#include "colourmgmt/halftone.h"

namespace {

// Checks how a conversion table turns its settings into tone curves and how pixel runs pass
// through them. A test changes the fixture's settings, asks table() for a new table bound to them,
// and either builds the curves itself or leaves that to the first process() call. The results are
// held against a stored curve, a formula worked out in the test, or the curves of a second table.
// Since gtest makes a new fixture object for each test, a changed setting does not reach the next
// one.
class Tables : public ::testing::Test {
  protected:
    void SetUp() override {
        halftone_cleanupModule();
        calib.flags &= ~CALIB_FLAG_PROFILES;  // the job's own curves
        raster.imageCut = 0;
    }
    void TearDown() override { halftone_cleanupModule(); }

    // A table bound to the fixture's settings as they are now.
    std::unique_ptr<ConversionTable> table() {
        auto t = std::make_unique<ConversionTable>();
        t->bind(calib, colour, raster);
        return t;
    }

    CCalibSettings calib;
    CColorSettings colour;
    CRasterSettings raster;
};

TEST_F(Tables, DefaultCurvesFollowTheExponentRuleInBothDepths) {
    auto t = table();
    t->buildCurves8();
    t->buildCurves16();

    std::ifstream in(KAL_TEST_DATA_DIR "/curve8_default.bin", std::ios::binary);
    std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(golden.size(), 256u);
    for (int i = 0; i < CT_INKS; ++i) {
        const auto& c = t->curve8[size_t(i)];
        EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.end()), golden) << "ink " << i;
        EXPECT_EQ(c[0], 0);
        // x = 127 / 255 = 0.498, and 0.498 to the power 0.555 is 0.679, which leaves 0.3208 * 255
        // = 81.8. The curve drops the fraction, hence 81 here and the tolerance of one level
        // below.
        EXPECT_EQ(c[128], 81);
        EXPECT_EQ(c[255], 255);
        for (int v = 0; v < 256; ++v) {
            const double x = 1.0 - v / 255.0;
            EXPECT_NEAR(c[size_t(v)], (1.0 - std::pow(x, 0.555)) * 255.0, 1.0) << v;
            // Level v of 8 bits is level 257 * v of 16 bits, as 255 * 257 = 65535. The finer curve
            // keeps most of the fraction that the 8-bit one drops, so the two stay less than one
            // level apart.
            EXPECT_LT(std::abs(t->curve16[size_t(i)][size_t(257 * v)] / 257.0 - c[size_t(v)]), 1.0)
                << v;
        }
    }
}

TEST_F(Tables, ImageCutClearsTheLowestLevels) {
    // Ten percent of 255 is 25.5 and of 65535 is 6553.5; both are cut to whole levels, and that
    // level is the first one kept. Each depth has its own limit: 16-bit level 6425, which is 25 *
    // 257, is still cleared although 8-bit level 25 is not.
    raster.imageCut = 10;
    auto t = table();
    t->buildCurves8();
    t->buildCurves16();
    for (int i = 0; i < CT_INKS; ++i) {
        const auto& c8 = t->curve8[size_t(i)];
        const auto& c16 = t->curve16[size_t(i)];
        for (int v = 0; v < 25; ++v)
            EXPECT_EQ(c8[size_t(v)], 0) << v;
        EXPECT_GT(c8[25], 0);
        for (int v = 0; v < 6553; ++v)
            ASSERT_EQ(c16[size_t(v)], 0) << v;
        EXPECT_GT(c16[6553], 0);
    }
    // A stored cut beyond every level clears the whole curve; a negative one nothing.
    raster.imageCut = 2000000000;
    auto all = table();
    all->buildCurves8();
    all->buildCurves16();
    EXPECT_EQ(all->curve8[2][255], 0);
    EXPECT_EQ(all->curve16[2][65535], 0);
    raster.imageCut = -5;
    auto none = table();
    none->buildCurves8();
    EXPECT_EQ(none->curve8[2][255], 255);
}

TEST_F(Tables, GreyAndRgbWithUnderColourRemoval) {
    struct Case {
        int32_t ucrPercent;
        uint8_t expected[4];  // RGB (0, 0, 0) with black generation 100
    };
    // 100 and 150 remove the whole grey component, 50 (and a damaged -100) nothing.
    const Case cases[] = {{100, {0, 0, 0, 255}},
                          {150, {0, 0, 0, 255}},
                          {50, {255, 255, 255, 255}},
                          {-100, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
        colour.ucrPercent = c.ucrPercent;
        auto t = table();
        const uint8_t rgb[3] = {0, 0, 0};
        // None of the expected bytes is 7, so an ink left unwritten fails the comparison.
        uint8_t out[4] = {7, 7, 7, 7};
        EXPECT_EQ(t->process(rgb, out, 3, 1, 1, 0), CT_OK);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4),
                  std::vector<uint8_t>(c.expected, c.expected + 4))
            << "ucr " << c.ucrPercent;
        // The grey component of black is 255. Its black amount is looked up in blackGen8 and then
        // passed through the curve of ink 3, the order this line repeats.
        EXPECT_EQ(t->curve8[3][t->blackGen8[255]], out[3]);
    }

    colour.ucrPercent = 100;
    raster.imageCut = 5;
    auto t = table();
    const uint8_t grey[2] = {0, 255};
    uint8_t out[8];
    ASSERT_EQ(t->process(grey, out, 1, 2, 5, 0), CT_OK);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0, 0, 0, t->curve8[3][255], 0, 0, 0, 0}));
    EXPECT_EQ(t->curve8[3][255], 255);

    // Sixteen bits: white stays white, black is full ink.
    const uint16_t rgb16[6] = {65535, 65535, 65535, 0, 0, 0};
    uint16_t out16[8];
    ASSERT_EQ(t->process(rgb16, out16, 3, 2, 1, CT_SAMPLES_16 | 3), CT_OK);
    EXPECT_EQ(std::vector<uint16_t>(out16, out16 + 8),
              (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 65535}));
}

TEST_F(Tables, UnsupportedChannelCountsWriteNothing) {
    auto t = table();
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int channels : {0, 2, 5}) {
        uint8_t out[16];
        // The fill covers 16 bytes where two pixels of four inks need 8, so a write past the run
        // would show as well. The call still answers CT_OK; an unsupported count is not an error.
        std::fill(std::begin(out), std::end(out), 0xAB);
        EXPECT_EQ(t->process(in, out, channels, 2, 1, 0), CT_OK);
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xAB) << channels;
    }
    ConversionTable unbound;
    uint8_t out[4] = {};
    EXPECT_EQ(unbound.process(in, out, 4, 1, 1, 0), CT_ERR_UNBOUND);
}

TEST_F(Tables, CorrectionOfOneInkOrOfAllWhenLinked) {
    auto plain = table();
    plain->buildCurves8();

    colour.contrast[1] = 100;
    colour.brightness[1] = -100;
    auto one = table();
    one->buildCurves8();
    EXPECT_EQ(one->curve8[0], plain->curve8[0]);
    EXPECT_NE(one->curve8[1], plain->curve8[1]);
    EXPECT_EQ(one->curve8[2], plain->curve8[2]);
    EXPECT_EQ(one->curve8[3], plain->curve8[3]);
    // Brightness -100 and contrast 100: (1 - ((y - 1) * 1.5 + 0.5)) * 255, so white takes half
    // ink and every level with y up to 2/3 full ink.
    EXPECT_EQ(one->curve8[1][255], 255);
    // White has y = 1, which leaves (1 - 0.5) * 255 = 127.5, stored as 127.
    EXPECT_EQ(one->curve8[1][0], 127);

    // Linked: ink 0's values for all four, ink 1's own ignored.
    colour.flags |= COLOR_FLAG_LINKED;
    // The pair that ink 1 had moves to ink 0 and ink 1 goes back to zero, so the curve made for
    // ink 1 above is now what each ink must show.
    colour.contrast[0] = 100;
    colour.brightness[0] = -100;
    colour.contrast[1] = 0;
    colour.brightness[1] = 0;
    auto linked = table();
    linked->buildCurves8();
    for (int i = 0; i < CT_INKS; ++i)
        EXPECT_EQ(linked->curve8[size_t(i)], one->curve8[1]) << i;
}

TEST_F(Tables, DamagedGammaCountsAsOne) {
    auto plain = table();
    plain->buildCurves8();
    plain->buildCurves16();
    for (double gamma : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        // Gamma divides the exponent 0.555: zero would have no quotient, a negative value would
        // turn the power round, and infinity would make the exponent 0 and the curve flat. For
        // these and for NaN the table falls back to 1.
        colour.gamma = {gamma, gamma, gamma, gamma};
        auto t = table();
        t->buildCurves8();
        t->buildCurves16();
        EXPECT_EQ(t->curve8, plain->curve8) << gamma;
        EXPECT_EQ(t->curve16, plain->curve16) << gamma;
    }
    // A real gamma changes the curve: 2.0 halves the exponent.
    colour.gamma = {2.0, 2.0, 2.0, 2.0};
    auto t = table();
    t->buildCurves8();
    // 0.498 to the power 0.2775 is 0.824, so level 128 gives 0.1759 * 255 = 44.8, stored as 44,
    // against 81 with gamma 1.
    EXPECT_EQ(t->curve8[0][128], int((1.0 - std::pow(1.0 - 128 / 255.0, 0.2775)) * 255.0));
}

TEST_F(Tables, OutOfRangeRemovalStaysInsideTheCurves) {
    std::mt19937 random(7);
    std::vector<uint8_t> in8(3 * 10000), out8(4 * 10000);
    std::vector<uint16_t> in16(3 * 10000), out16(4 * 10000);
    for (auto& v : in8)
        v = uint8_t(random());
    for (auto& v : in16)
        v = uint16_t(random());
    // Stored percentages can be any number.
    for (int32_t ucr : {-100, 199, 250, 100000, std::numeric_limits<int32_t>::max()}) {
        colour.ucrPercent = ucr;
        colour.blackGenPercent = ucr < 0 ? std::numeric_limits<int32_t>::min() : ucr;
        auto t = table();
        ASSERT_EQ(t->process(in8.data(), out8.data(), 3, 10000, 1, 0), CT_OK);
        ASSERT_EQ(t->process(in16.data(), out16.data(), 3, 10000, 1, CT_SAMPLES_16), CT_OK);
    }
    // The curves are built once: a change after the first conversion does not reach them.
    colour.ucrPercent = 100;
    auto t = table();
    const uint8_t black[3] = {0, 0, 0};
    uint8_t out[4];
    // This first conversion builds the curves with a removal of 100. The second must not see the
    // 50, though the two percentages gave different inks for black in the earlier test.
    t->process(black, out, 3, 1, 1, 0);
    colour.ucrPercent = 50;
    uint8_t again[4];
    t->process(black, again, 3, 1, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(again, again + 4));
}

TEST_F(Tables, ProfileModeStartsFromTheIdentityOrTheOwnLinearisation) {
    // The job's curve darkens cyan; in profile mode it does not count.
    calib.curves[0] = {0, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100};
    auto own = table();
    own->buildCurves8();
    calib.flags |= CALIB_FLAG_PROFILES;
    auto identity = table();
    identity->buildCurves8();
    // A default calibration is the identity, so with the flag cleared it gives the curves that
    // profile mode has to start from.
    auto plain = std::make_unique<CCalibSettings>();
    plain->flags &= ~CALIB_FLAG_PROFILES;
    ConversionTable reference;
    reference.bind(*plain, colour, raster);
    reference.buildCurves8();
    EXPECT_EQ(identity->curve8, reference.curve8);
    EXPECT_NE(own->curve8[0], reference.curve8[0]);

    // A linearisation file of its own replaces the identity; one that does not open leaves it.
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "/own-linearisation.stream";
    {
        CCalibSettings lin;
        lin.curves = calib.curves;
        MemorySettingsStream s;
        lin.Save(s);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a table reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data().data()),
                   std::streamsize(s.data().size()));
    }
    // calib still has the profile flag set, so only the file can bring the darkened curve back.
    // The flag and the path are set before the build, which is when they take effect.
    auto withFile = table();
    withFile->flags |= CT_FLAG_OWN_LINEARISATION;
    withFile->linearisationFile = file;
    withFile->buildCurves8();
    EXPECT_EQ(withFile->curve8, own->curve8);
    auto missing = table();
    missing->flags |= CT_FLAG_OWN_LINEARISATION;
    missing->linearisationFile = dir + "/no-such-file";
    missing->buildCurves8();
    EXPECT_EQ(missing->curve8, reference.curve8);
    std::remove(file.c_str());
}

}  // namespace
