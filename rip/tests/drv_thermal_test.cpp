// The thermal printers: the small job of each against its golden byte stream, read back by the
// stream's decoder, the passes that the separation modes and qualities select, and the code of
// every failing write.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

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

std::vector<std::string> prompts(const std::vector<drvtest::Gc1300Pass>& passes) {
    std::vector<std::string> out;
    for (const auto& p : passes)
        out.push_back(p.prompt);
    return out;
}

TEST_F(ThermalTest, Gc1300PassesWithInkReadBackAsThePlanesAndInklessOnesSendNothing) {
    DriverRecord* d = begin(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dpi, 400.0);
    const Bytes stream = passJob(d);
    EXPECT_EQ(text(stream), text(readGolden("gc1300.hex")));
    const auto passes = drvtest::decodeGc1300(stream);
    ASSERT_TRUE(passes.has_value());
    EXPECT_EQ(prompts(*passes), (std::vector<std::string>{"INSERT YELLOW   ", "INSERT MAGENTA  ",
                                                          "INSERT BLACK    "}));
    const std::vector<Bytes> planes = smallPlanes();
    const int sent[] = {0, 1, 3};
    for (size_t i = 0; i < passes->size(); ++i) {
        EXPECT_EQ((*passes)[i].width, 32);
        EXPECT_EQ((*passes)[i].height, kRows);
        EXPECT_EQ((*passes)[i].raster, planes[size_t(sent[i])]);
    }
}

TEST_F(ThermalTest, Gc1300HeaderAndBlockCarryTheSizeAndBandsBeforeTheLastOnlyCollect) {
    DriverRecord* d = begin(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    ASSERT_EQ(d->rasterHeader(1000, 2000, 1, 0), 0);
    Bytes rows(2 * 125, 0);
    rows[3] = 0x80;
    uint8_t* p = rows.data();
    EXPECT_EQ(d->writeBand(1000, 125, 1, 2, &p, 1, 0), 0);
    EXPECT_TRUE(rec_.writes.empty());
    p = rows.data() + 125;
    EXPECT_EQ(d->writeBand(1000, 125, 0, 1, &p, 1, 0), 0);
    const Bytes stream = rec_.all();
    ASSERT_GE(stream.size(), 168u);
    EXPECT_EQ(Bytes(stream.begin() + 10, stream.begin() + 14), (Bytes{0x07, 0xD0, 0x03, 0xE8}));
    EXPECT_EQ(Bytes(stream.begin() + 48, stream.begin() + 52), (Bytes{0xE7, 0x03, 0xCF, 0x07}));
    EXPECT_EQ(Bytes(stream.begin() + 106, stream.begin() + 108), (Bytes{0x7D, 0x00}));
    // The two rows that came, inverted in runs of at most 63, and the end of the pass.
    EXPECT_EQ(text(Bytes(stream.begin() + 168, stream.end())),
              "\xC3\xFF\x7F\xFF\xFF\xFA\xFF\xFF\xFF\xFE\xFF"
              "F0,");
    d->endJob(nullptr);
}

TEST_F(ThermalTest, Gc1300SeparationModesSendOnlyTheirPass) {
    const struct {
        int32_t mode;
        int plane;
        const char* prompt;
    } cases[] = {
        {1, 3, "INSERT BLACK    "}, {2, 2, "INSERT CYAN     "}, {3, 1, "INSERT MAGENTA  "},
        {4, 0, "INSERT YELLOW   "}, {5, 3, "INSERT RIBBON   "},
    };
    DriverRecord* d = begin(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        rec_ = {};
        job_->separationMode = c.mode;
        const auto passes = drvtest::decodeGc1300(passJob(d, kNoNullPlane));
        ASSERT_TRUE(passes.has_value());
        ASSERT_EQ(prompts(*passes), std::vector<std::string>{c.prompt});
        EXPECT_EQ(passes->front().raster, smallPlanes()[size_t(c.plane)]);
    }
}

TEST_F(ThermalTest, Gc1300FailingWritesAnswerTheirCodes) {
    DriverRecord* d = begin(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    EXPECT_EQ(codes([&] {
                  d->rasterHeader(32, 1, 1, 0);
                  Bytes row = {0x01, 0x02, 0x03, 0x04};
                  uint8_t* p = row.data();
                  return d->writeBand(32, kRowBytes, 0, 1, &p, 1, 0);
              }),
              (Codes{-1, -2, -2, -30}));
    d->endJob(nullptr);
}

// The host's temporary file on a full device: the pass file cannot take the rows.
int32_t fullDeviceService(int32_t code, intptr_t p1, intptr_t p2) {
    if (code == SVC_FILE_TEMP) {
        std::snprintf(reinterpret_cast<char*>(p1), 256, "/dev/full");
        *reinterpret_cast<int32_t*>(p2) = ::open("/dev/full", O_RDWR | O_CLOEXEC);
        return 0;
    }
    if (code == SVC_FILE_DELETE && std::string(reinterpret_cast<const char*>(p1)) == "/dev/full")
        return 0;
    return doubleService(code, p1, p2);
}

TEST_F(ThermalTest, Gc1300PassFileOnAFullDeviceFailsTheBandAndSendsNothing) {
    PlugInitRecord record{};
    record.languageSet = 2;
    ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(fullDeviceService),
                           reinterpret_cast<intptr_t>(&record)),
              1);
    job_ = rip_job();
    ASSERT_NE(job_, nullptr);
    job_->ops.outWrite = recordWrite;
    DriverRecord* d = drv_handOut(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    ASSERT_EQ(d->rasterHeader(32, 2, 1, 0), 0);
    Bytes rows = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    uint8_t* p = rows.data();
    EXPECT_EQ(d->writeBand(32, kRowBytes, 1, 2, &p, 1, 0), -10);
    p = rows.data() + kRowBytes;
    EXPECT_EQ(d->writeBand(32, kRowBytes, 0, 1, &p, 1, 0), -10);
    EXPECT_TRUE(rec_.writes.empty());
    d->endJob(nullptr);
}

TEST_F(ThermalTest, Gc1300PassFileLivesFromPlugInStartToStop) {
    auto tempFiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(host_.dir))
            n += e.path().filename().string().rfind("~KAL", 0) == 0;
        return n;
    };
    const int before = tempFiles();
    start();
    EXPECT_GT(tempFiles(), before);
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    EXPECT_EQ(tempFiles(), before);
}

}  // namespace
