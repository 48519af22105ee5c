// The thermal printers: the small job of each against its golden byte stream, read back by the
// stream's decoder, the passes that the separation modes and qualities select, and the code of
// every failing write.
#include <gtest/gtest.h>

#include "rip/tests/drv_fixture.h"

namespace {

using namespace drvfix;
using Codes = std::vector<int32_t>;

constexpr int kNoNullPlane = -1;

class ThermalTest : public DriverTest {
  protected:
    // One page, each plane a pass of one band; the null plane comes without data.
    Bytes passJob(DriverRecord* d, int nullPlane = kNullPlane) {
        std::vector<Bytes> planes = smallPlanes();
        EXPECT_EQ(d->beginJob(nullptr), 0);
        d->beginPage(nullptr);
        for (int k = 0; k < kPlanes; ++k) {
            d->rasterHeader(32, kRows, 1, k);
            uint8_t* p = k == nullPlane ? nullptr : planes[size_t(k)].data();
            d->writeBand(32, kRowBytes, 0, kRows, &p, 1, k);
        }
        d->endPage();
        d->endJob(nullptr);
        return rec_.all();
    }
};

TEST_F(ThermalTest, ColorCammPassesCarryTheirRibbonsAndReadBackAsThePlanes) {
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags & 0x16150u, 0x16150u);
    EXPECT_EQ(d->cutterId, 83);
    const Bytes stream = passJob(d);
    EXPECT_EQ(text(stream), text(readGolden("colorcamm.hex")));
    const auto page = drvtest::decodeColorCamm(stream, kRowBytes);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->end, "PU;PA0,0;");
    std::vector<Bytes> planes = smallPlanes();
    std::fill(planes[kNullPlane].begin(), planes[kNullPlane].end(), 0);
    const int32_t ribbons[] = {13, 14, 15, 12};
    ASSERT_EQ(page->passes.size(), size_t(kPlanes));
    for (int k = 0; k < kPlanes; ++k) {
        EXPECT_EQ(page->passes[size_t(k)].ribbon, ribbons[k]);
        EXPECT_EQ(page->passes[size_t(k)].resolution, 300);
        EXPECT_EQ(page->passes[size_t(k)].raster, planes[size_t(k)]);
    }
}

TEST_F(ThermalTest, ColorCammQualityFeedAndSingleSeparations) {
    const struct {
        int32_t quality, mode;
        bool endFeed;
        std::vector<int32_t> planes;  // the passes printed, by plane
    } cases[] = {
        {1, 0, true, {0, 1, 2, 3}}, {0, 1, false, {3}},  // black
        {0, 2, false, {2}},                              // cyan
        {0, 3, false, {1}},                              // magenta
        {0, 4, false, {0}},                              // yellow
    };
    const int32_t ribbons[] = {13, 14, 15, 12};
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        rec_ = {};
        job_->qualityIndex = c.quality;
        job_->separationMode = c.mode;
        d->flags = c.endFeed ? d->flags | DRV_FLAG_END_FEED : d->flags & ~DRV_FLAG_END_FEED;
        const auto page = drvtest::decodeColorCamm(passJob(d, kNoNullPlane), kRowBytes);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(d->dpi, c.quality ? 600.0 : 300.0);
        EXPECT_EQ(page->end, c.endFeed ? "PU;PG;" : "PU;PA0,0;");
        ASSERT_EQ(page->passes.size(), c.planes.size());
        for (size_t i = 0; i < c.planes.size(); ++i) {
            const auto& pass = page->passes[i];
            EXPECT_EQ(pass.ribbon, ribbons[c.planes[i]]);
            EXPECT_EQ(pass.resolution, c.quality ? 600 : 300);
            EXPECT_EQ(pass.raster, smallPlanes()[size_t(c.planes[i])]);
        }
    }
}

TEST_F(ThermalTest, ColorCammEndsTheRasterOnlyAfterTheLastBandAndNullRowsAreEmpty) {
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    d->rasterHeader(32, kRows, 1, 0);
    rec_ = {};
    std::vector<Bytes> planes = smallPlanes();
    uint8_t* p = planes[0].data();
    EXPECT_EQ(d->writeBand(32, kRowBytes, 1, 3, &p, 1, 0), 0);
    EXPECT_FALSE(rec_.has("\x1b*rC"));
    uint8_t* none = nullptr;
    EXPECT_EQ(d->writeBand(32, kRowBytes, 0, 2, &none, 1, 0), 0);
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*b2W", "\xFD\x00"s, "\x1b*b5W",
                                                     "\x03\xFF\x00\xFF\x00"s, "\x1b*b0W",
                                                     "\x1b*b0W", "\x1b*rC"}));
    d->endJob(nullptr);
}

TEST_F(ThermalTest, ColorCammFailingWritesAnswerTheirCodes) {
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(codes([&] { return d->beginPage(nullptr); }), (Codes{-10, -1, -2}));
    EXPECT_EQ(codes([&] { return d->rasterHeader(32, kRows, 1, 0); }),
              (Codes{-15, -20, -100, -100, -25, -30, -30, -30, -30, -80, -90, -100}));
    std::vector<Bytes> planes = smallPlanes();
    uint8_t* p = planes[1].data();
    EXPECT_EQ(codes([&] { return d->writeBand(32, kRowBytes, 0, 1, &p, 1, 0); }),
              (Codes{-1, -2, -1}));
    EXPECT_EQ(codes([&] { return d->endPage(); }), (Codes{-4, -20}));
    d->endJob(nullptr);
}

}  // namespace
