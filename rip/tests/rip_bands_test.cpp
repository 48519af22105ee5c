// Band assembly against a recording driver: which separations reach writeBand and as which
// planes, pixel replication, and the page's plane count.
#include <string>
#include <vector>

#include "band_capture.h"
#include "job_host.h"
#include "rip/rip_bands.h"
#include "rip/rip_interpreter.h"

namespace {

// Feeds raster headers and rows to the jaws_ps callbacks and compares what the driver's side
// receives with hand-worked bytes. SetUp starts the plug-in, sends the print set-up message,
// installs the capture, attaches a driver record and begins a page. Each test then announces its
// separations through headers before it sends rows, and reads the result from bands_. Separation
// mode, resolution reduction and driver flags are changed directly in job_ and driver_ between
// those steps.
class BandsTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
        BusPrintSetupRecord setup{};
        plugin_entry(PLUG_OP_MESSAGE, MSG_PRINT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
        riptest::installCapture(job_, &bands_);
        bands_.fromBottom = false;
        job_->driverRecord = &driver_;
        ASSERT_EQ(interp_pageBegin(nullptr), 0);
    }
    void TearDown() override {
        // The base class runs the plug-in's exit first, so the capture pointer is still set if
        // anything reaches it during the exit.
        JobTest::TearDown();
        riptest::g_bands = nullptr;
    }
    // Four separations of 32 pixels, planes 10 .. 13, one band of rows first .. end whose
    // bytes are the separation's number.
    void band(int32_t first, int32_t end) {
        for (int s = 0; s < 4; ++s) {
            // At one bit a pixel, 32 pixels take 4 bytes, so a band of two rows is 8 bytes of the
            // same value, which is what the tests compare with.
            const std::vector<uint8_t> rows(size_t(4 * (end - first)), uint8_t(s + 1));
            jaws_ps_rasterbits(first, end, rows.data());
        }
    }
    void headers(int n) {
        for (int s = 0; s < n; ++s)
            ASSERT_EQ(jaws_ps_rasterheader(32, 8, 1, 10 + s), 0);
    }
    riptest::BandCapture bands_;
    DriverRecord driver_{};
};

TEST_F(BandsTest, OneSeparationModeHandsOnlyThatOneAsTheFirstPlane) {
    job_->separationMode = 2;
    headers(4);
    band(0, 2);
    // Four separations went in, but only the second, whose bytes are 2, comes out. It moves to
    // plane 0, the other three places stay empty, and the row total counts 8 rows instead of 32.
    ASSERT_EQ(bands_.calls.size(), 1u);
    const riptest::BandCall& c = bands_.calls[0];
    EXPECT_EQ(c.planeCount, 4);
    EXPECT_EQ(c.planeId, 0);
    EXPECT_EQ(c.planes, (std::vector<std::string>{std::string(8, '\2'), "-", "-", "-"}));
    EXPECT_EQ(interp_binding()->rowsTotal, 1 * 8);
}

TEST_F(BandsTest, AllSeparationsComeInArrivalOrderWithTheLastPlaneId) {
    headers(4);
    band(4, 6);
    band(6, 8);
    // Eight rasterbits calls make two driver calls: a band is handed on once its four separations
    // are there.
    ASSERT_EQ(bands_.calls.size(), 2u);
    for (const riptest::BandCall& c : bands_.calls) {
        EXPECT_EQ(c.planeId, 13);
        EXPECT_EQ(c.rowBytes, 4);
        EXPECT_EQ(c.planes, (std::vector<std::string>{std::string(8, '\1'), std::string(8, '\2'),
                                                      std::string(8, '\3'), std::string(8, '\4')}));
    }
    EXPECT_EQ(bands_.calls[1].firstRow, 6);
    EXPECT_EQ(interp_binding()->rowsTotal, 4 * 8);
}

TEST_F(BandsTest, ReplicatedRowsGoOneByOneWidened) {
    // A reduction of 1 doubles both directions here: 32 by 3 is announced to the driver as 64 by
    // 6, and two rows sent become four calls.
    job_->raster.resolutionReduction = 1;
    ASSERT_EQ(jaws_ps_rasterheader(32, 3, 1, 5), 0);
    EXPECT_EQ(bands_.headers, (std::vector<std::vector<int32_t>>{{64, 6, 1, 5}}));
    const uint8_t rows[8] = {0xA0, 0, 0, 0x01, 0xFF, 0, 0, 0};
    jaws_ps_rasterbits(0, 2, rows);
    ASSERT_EQ(bands_.calls.size(), 4u);
    const int32_t ranges[4][2] = {{1, 2}, {1, 2}, {1, 2}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const riptest::BandCall& c = bands_.calls[size_t(i)];
        EXPECT_EQ(c.width, 64);
        EXPECT_EQ(c.rowBytes, 8);
        EXPECT_EQ(c.firstRow, ranges[i][0]) << i;
        EXPECT_EQ(c.endRow, ranges[i][1]) << i;
    }
    // Each bit is doubled: A0 is 10100000 and becomes 11001100 00000000, or CC 00, while 01
    // becomes 00 03. The length is given because the text holds zero bytes.
    EXPECT_EQ(bands_.calls[0].planes[0], std::string("\xCC\x00\x00\x00\x00\x00\x00\x03", 8));
    EXPECT_EQ(bands_.calls[3].planes[0], std::string("\xFF\xFF\x00\x00\x00\x00\x00\x00", 8));
    // A driver that takes bits the other way round gets them reversed before and after.
    driver_.flags = DRV_FLAG_NO_REVERSE;
    bands_.calls.clear();
    ASSERT_EQ(jaws_ps_rasterheader(32, 3, 1, 5), 0);
    jaws_ps_rasterbits(0, 1, rows);
    ASSERT_EQ(bands_.calls.size(), 2u);
    // A0 reversed is 05, doubled 00 33, and reversed byte by byte 00 CC. The two bytes of each
    // pair thus change places compared with the plain case.
    EXPECT_EQ(bands_.calls[0].planes[0], std::string("\x00\xCC\x00\x00\x00\x00\x03\x00", 8));
}

TEST(BandHelpers, ReplicationAndPlaneCountsOfTheColourModels) {
    uint8_t out[4] = {9, 9, 9, 9};
    const uint8_t in[2] = {0xA0, 0x81};
    drv_replicateBits(out, in, 1, 2);
    EXPECT_EQ(out[0], 0xCC);
    EXPECT_EQ(out[1], 0x00);
    // The second byte, 81, is 10000001 and widens to 11000000 00000011, or C0 03.
    drv_replicateBits(out, in, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xCC, 0x00, 0xC0, 0x03}));
    // Neither 0 nor 3 is a single model bit; both give four planes, as model 1 does.
    const std::pair<uint32_t, int32_t> models[] = {{0, 4},  {1, 4},  {2, 1},  {4, 6},   {8, 7},
                                                   {16, 6}, {32, 8}, {64, 3}, {128, 3}, {3, 4}};
    for (auto [model, planes] : models)
        EXPECT_EQ(drv_countPlanes(model), planes) << model;
}

TEST_F(BandsTest, PlaneCountFollowsTheDriverAndTheSeparationMode) {
    struct Case {
        uint32_t flags;
        uint32_t model;
        int32_t mode;
        int32_t spots;
        int32_t planes;
    };
    // The last two rows differ only in the mode: model 8 has seven planes in mode 5, but mode 4
    // picks one separation and so gives 1.
    const Case cases[] = {
        {0, 0, 0, 0, 4},
        {0, 0, 3, 0, 1},
        {DRV_FLAG_ONE_PLANE, 0, 0, 0, 1},
        {DRV_FLAG_PLANES, 0, 5, 3, 3},
        {DRV_FLAG_SPOT_COLOURS, 0, 5, 2, 2},
        {DRV_FLAG_COLOUR_MODELS, 8, 5, 0, 7},
        {DRV_FLAG_COLOUR_MODELS, 8, 4, 0, 1},
    };
    for (const Case& c : cases) {
        driver_.flags = c.flags;
        driver_.colourModel = c.model;
        job_->separationMode = c.mode;
        job_->spotColourCount = c.spots;
        EXPECT_EQ(bands_planeCount(), c.planes) << c.flags << " mode " << c.mode;
    }
}

}  // namespace
