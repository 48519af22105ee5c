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

// Matches no plane index, as those start at 0, so passJob hands over data for each plane.
constexpr int kNoNullPlane = -1;

// Runs one page through a driver record in the order the driver entry points need: beginJob,
// beginPage, a rasterHeader and a writeBand for each plane, endPage, endJob. What the driver sends
// lands in rec_, and the tests compare that with a golden stream or decode it.
class ThermalTest : public DriverTest {
  protected:
    // One page, each plane a pass of one band; the null plane comes without data.
    Bytes passJob(DriverRecord* d, int nullPlane = kNullPlane) {
        // A local copy, because writeBand takes non-const pointers; it has to outlive the loop
        // that points into it.
        std::vector<Bytes> planes = smallPlanes();
        EXPECT_EQ(d->beginJob(nullptr), 0);
        d->beginPage(nullptr);
        for (int k = 0; k < kPlanes; ++k) {
            d->rasterHeader(32, kRows, 1, k);
            uint8_t* p = k == nullPlane ? nullptr : planes[size_t(k)].data();
            // The row range 0 to kRows includes row 0, the last row of a plane, so this single
            // band also completes the pass.
            d->writeBand(32, kRowBytes, 0, kRows, &p, 1, k);
        }
        d->endPage();
        d->endJob(nullptr);
        // Returns everything recorded so far, not just this page. A test that runs several jobs
        // must clear rec_ before each one.
        return rec_.all();
    }
};

TEST_F(ThermalTest, ColorCammPassesCarryTheirRibbonsAndReadBackAsThePlanes) {
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    // Only the bits of the mask are required; further flags may be set without failing the test.
    EXPECT_EQ(d->flags & 0x16150u, 0x16150u);
    EXPECT_EQ(d->cutterId, 83);
    const Bytes stream = passJob(d);
    EXPECT_EQ(text(stream), text(readGolden("colorcamm.hex")));
    const auto page = drvtest::decodeColorCamm(stream, kRowBytes);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->end, "PU;PA0,0;");
    std::vector<Bytes> planes = smallPlanes();
    // The plane passed as nullptr still gets a pass here, and its rows decode as zeros. The
    // expected plane is therefore blanked, not removed.
    std::fill(planes[kNullPlane].begin(), planes[kNullPlane].end(), 0);
    // Indexed by plane, not by print order: plane 0 (yellow) is ribbon 13, magenta 14, cyan 15 and
    // black 12.
    const int32_t ribbons[] = {13, 14, 15, 12};
    ASSERT_EQ(page->passes.size(), size_t(kPlanes));
    for (int k = 0; k < kPlanes; ++k) {
        EXPECT_EQ(page->passes[size_t(k)].ribbon, ribbons[k]);
        EXPECT_EQ(page->passes[size_t(k)].resolution, 300);
        EXPECT_EQ(page->passes[size_t(k)].raster, planes[size_t(k)]);
    }
}

TEST_F(ThermalTest, ColorCammQualityFeedAndSingleSeparations) {
    // Mode 0 prints all four planes, and modes 1 to 4 print plane 4 - mode alone: mode 1 gives
    // plane 3, mode 4 gives plane 0. A nonzero quality doubles the resolution from 300 to 600.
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
        // passJob returns the whole recording, so without this reset the second case would decode
        // the first case's page as well.
        rec_ = {};
        job_->qualityIndex = c.quality;
        job_->separationMode = c.mode;
        // The same record serves all the cases and keeps its flags, so the bit has to be cleared
        // as well as set; otherwise the first case's end feed would carry over into the others.
        d->flags = c.endFeed ? d->flags | DRV_FLAG_END_FEED : d->flags & ~DRV_FLAG_END_FEED;
        const auto page = drvtest::decodeColorCamm(passJob(d, kNoNullPlane), kRowBytes);
        ASSERT_TRUE(page.has_value());
        // Read after passJob because the resolution follows the quality of the job that has just
        // run.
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
    // Drops the job, page and raster header writes, so the exact list compared below starts with
    // the first band.
    rec_ = {};
    std::vector<Bytes> planes = smallPlanes();
    uint8_t* p = planes[0].data();
    // Row numbers count down to 0 and the end of the range is exclusive: this band is rows 2 and
    // 1, and more must follow. The raster end may therefore not appear yet.
    EXPECT_EQ(d->writeBand(32, kRowBytes, 1, 3, &p, 1, 0), 0);
    EXPECT_FALSE(rec_.has("\x1b*rC"));
    uint8_t* none = nullptr;
    // Rows 1 and 0 without data. Each is sent as a zero-length row, and reaching row 0 brings the
    // raster end.
    EXPECT_EQ(d->writeBand(32, kRowBytes, 0, 2, &none, 1, 0), 0);
    // The rows are PackBits. FD 00 repeats a zero byte 257 - 253 = 4 times, one blank row of 4
    // bytes; 03 announces 4 literal bytes, FF 00 FF 00. The strings that hold zero bytes need the
    // s suffix, or they would be cut at the first zero.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*b2W", "\xFD\x00"s, "\x1b*b5W",
                                                     "\x03\xFF\x00\xFF\x00"s, "\x1b*b0W",
                                                     "\x1b*b0W", "\x1b*rC"}));
    d->endJob(nullptr);
}

TEST_F(ThermalTest, ColorCammFailingWritesAnswerTheirCodes) {
    DriverRecord* d = begin(DRV_ROLAND_COLORCAMM_PRO);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    // Each list holds one code for each write of the call, in sending order, so adding, dropping
    // or moving a write in the driver changes the list.
    EXPECT_EQ(codes([&] { return d->beginPage(nullptr); }), (Codes{-10, -1, -2}));
    EXPECT_EQ(codes([&] { return d->rasterHeader(32, kRows, 1, 0); }),
              (Codes{-15, -20, -100, -100, -25, -30, -30, -30, -30, -80, -90, -100}));
    std::vector<Bytes> planes = smallPlanes();
    uint8_t* p = planes[1].data();
    // One row that is also the last makes three writes: the byte count, the data and the raster
    // end. The raster end shares code -1 with the byte count.
    EXPECT_EQ(codes([&] { return d->writeBand(32, kRowBytes, 0, 1, &p, 1, 0); }),
              (Codes{-1, -2, -1}));
    EXPECT_EQ(codes([&] { return d->endPage(); }), (Codes{-4, -20}));
    d->endJob(nullptr);
}

// Keeps the order of the passes, so comparing the result checks both which passes were sent and
// their sequence.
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
    // Maps the position in the stream to the plane. Plane 2, cyan, has no ink and no pass, so the
    // third pass is plane 3.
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
    // Two rows of 1000 / 8 = 125 bytes. The single set bit in byte 3 gives the first row ink and
    // breaks its run.
    Bytes rows(2 * 125, 0);
    rows[3] = 0x80;
    uint8_t* p = rows.data();
    EXPECT_EQ(d->writeBand(1000, 125, 1, 2, &p, 1, 0), 0);
    // Covers the calls before the band too: neither the job, the page nor the raster header has
    // sent a byte. The whole pass waits for the band with row 0.
    EXPECT_TRUE(rec_.writes.empty());
    p = rows.data() + 125;
    EXPECT_EQ(d->writeBand(1000, 125, 0, 1, &p, 1, 0), 0);
    const Bytes stream = rec_.all();
    // The ranges below reach as far as byte 168, and a shorter stream would put their iterators
    // out of bounds.
    ASSERT_GE(stream.size(), 168u);
    // Height, then width, high byte first: 07 D0 is 2000 and 03 E8 is 1000.
    EXPECT_EQ(Bytes(stream.begin() + 10, stream.begin() + 14), (Bytes{0x07, 0xD0, 0x03, 0xE8}));
    // The last column and the last row, low byte first: E7 03 is 999 and CF 07 is 1999.
    EXPECT_EQ(Bytes(stream.begin() + 48, stream.begin() + 52), (Bytes{0xE7, 0x03, 0xCF, 0x07}));
    // Bytes in a row, low byte first: 7D 00 is 125.
    EXPECT_EQ(Bytes(stream.begin() + 106, stream.begin() + 108), (Bytes{0x7D, 0x00}));
    // The two rows that came, inverted in runs of at most 63, and the end of the pass.
    EXPECT_EQ(text(Bytes(stream.begin() + 168, stream.end())),
              "\xC3\xFF\x7F\xFF\xFF\xFA\xFF\xFF\xFF\xFE\xFF"
              "F0,");
    d->endJob(nullptr);
}

TEST_F(ThermalTest, Gc1300SeparationModesSendOnlyTheirPass) {
    // Modes 1 to 4 select plane 4 - mode. Mode 5 sends the black plane again under a neutral
    // prompt. The prompts are padded with blanks to 16 characters.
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
        // Must stop the test on a mismatch, since front() below needs a pass to exist.
        ASSERT_EQ(prompts(*passes), std::vector<std::string>{c.prompt});
        EXPECT_EQ(passes->front().raster, smallPlanes()[size_t(c.plane)]);
    }
}

TEST_F(ThermalTest, Gc1300FailingWritesAnswerTheirCodes) {
    DriverRecord* d = begin(DRV_GRAPHTEC_GC1300);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    // The raster header is repeated inside the call so that each attempt starts a fresh pass. The
    // row needs ink and has to be the last one: an inkless pass, or an earlier band, would send
    // nothing and leave no write to fail.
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
    // Answers the request for a temporary file with the path in p1 and an open descriptor in p2.
    // Opening /dev/full succeeds, but each write that reaches it fails with "no space left", so
    // the error shows up only when rows are stored.
    if (code == SVC_FILE_TEMP) {
        std::snprintf(reinterpret_cast<char*>(p1), 256, "/dev/full");
        *reinterpret_cast<int32_t*>(p2) = ::open("/dev/full", O_RDWR | O_CLOEXEC);
        return 0;
    }
    // Claims the deletion is done without passing it on, so the ordinary service is never asked to
    // remove the device. Other codes and paths go to doubleService.
    if (code == SVC_FILE_DELETE && std::string(reinterpret_cast<const char*>(p1)) == "/dev/full")
        return 0;
    return doubleService(code, p1, p2);
}

// The temporary files' writes are checked: a failed one ends the band with the driver's code and
// nothing of the pass or segment is sent.
TEST_F(ThermalTest, TemporaryFilesOnAFullDeviceFailTheBandAndSendNothing) {
    // Starts the plug-in by hand, because fullDeviceService must be the host service from the very
    // first call.
    PlugInitRecord record{};
    record.languageSet = 2;
    ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(fullDeviceService),
                           reinterpret_cast<intptr_t>(&record)),
              1);
    job_ = rip_job();
    ASSERT_NE(job_, nullptr);
    // Routes output into rec_; the check that nothing was sent would mean nothing without it.
    job_->ops.outWrite = recordWrite;
    for (const auto& [row, code] : {std::pair{DRV_GRAPHTEC_GC1300, -10}, {DRV_SUMMACHROME, -11}}) {
        SCOPED_TRACE(drv_rowName(row));
        DriverRecord* d = drv_handOut(row);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->beginJob(nullptr), 0);
        d->beginPage(nullptr);
        ASSERT_EQ(d->rasterHeader(32, 2, 1, 0), 0);
        Bytes rows = {0xFF, 0, 0, 0, 0, 0, 0, 0};
        uint8_t* p = rows.data();
        // This band is not the last, yet it fails already: the error of the temporary file is
        // reported by the band that hits it, not held back until the page end.
        EXPECT_EQ(d->writeBand(32, kRowBytes, 1, 2, &p, 1, 0), code);
        p = rows.data() + kRowBytes;
        // The last band would normally set off the sending. It has to answer the same code, and an
        // incomplete pass must not reach the printer.
        EXPECT_EQ(d->writeBand(32, kRowBytes, 0, 1, &p, 1, 0), code);
        EXPECT_TRUE(rec_.writes.empty());
        d->endJob(nullptr);
    }
}

TEST_F(ThermalTest, Gc1300PassFileLivesFromPlugInStartToStop) {
    // Counts by name prefix: rfind with position 0 can match only at the start of the name, and
    // the comparison adds 0 or 1.
    auto tempFiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(host_.dir))
            n += e.path().filename().string().rfind("~KAL", 0) == 0;
        return n;
    };
    // Later counts are compared with this one, so files already in the directory do not disturb
    // the test.
    const int before = tempFiles();
    start();
    EXPECT_GT(tempFiles(), before);
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    EXPECT_EQ(tempFiles(), before);
}

// ---- DuraChrome ----

class DuraChromeTest : public ThermalTest {
  protected:
    // The title has to be set before the plug-in starts. The returned record already has its job
    // begun, so callers go on with beginPage; a null record is passed back for them to assert on.
    DriverRecord* open(const char* title = "Sign.KAL") {
        host_.title = title;
        DriverRecord* d = begin(DRV_DURACHROME);
        if (d) {
            EXPECT_EQ(d->beginJob(nullptr), 0);
        }
        return d;
    }
    // Rows of the four planes in bands of up to bandRows rows: plane v, row r has byte b =
    // (r * 7 + v * 3 + b) mod 256 when the pattern is on.
    static std::vector<Bytes> pattern(int32_t rows, int32_t rowBytes) {
        std::vector<Bytes> planes(kPlanes, Bytes(size_t(rows * rowBytes)));
        for (int v = 0; v < kPlanes; ++v)
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t b = 0; b < rowBytes; ++b)
                    planes[size_t(v)][size_t(r * rowBytes + b)] = uint8_t(r * 7 + v * 3 + b);
        return planes;
    }
    // Hands over all planes in one call, unlike the printers that take a pass for each plane. The
    // row numbers are always 1 to 1 + count, so row 0 never comes and the rest of the page is sent
    // by endPage alone.
    void band(DriverRecord* d, std::vector<Bytes>& planes, int32_t rowBytes, int32_t from,
              int32_t count, int32_t expect = 0) {
        uint8_t* p[kPlanes];
        for (int v = 0; v < kPlanes; ++v)
            p[v] = planes[size_t(v)].data() + size_t(from * rowBytes);
        EXPECT_EQ(d->writeBand(rowBytes * 8, rowBytes, 1, 1 + count, p, kPlanes, 0), expect);
    }
    // Counts writes that are exactly ESC 4, sent once for each block. The literal is split because
    // "\x1b4" would be read as one longer hex escape.
    int blocksSent() const {
        return int(std::count(rec_.writes.begin(), rec_.writes.end(),
                              "\x1b"
                              "4"));
    }
};

TEST_F(DuraChromeTest, SmallPageEqualsItsGoldenStreamAndReadsBack) {
    DriverRecord* d = open();
    ASSERT_NE(d, nullptr);
    // Any non-null value makes the driver name the page after the title: "Sign.KAL" becomes SIGN,
    // padded with zeros to 8 bytes. No object lives at this address, so it must not be
    // dereferenced.
    job_->document = reinterpret_cast<Document*>(0x1234);
    EXPECT_EQ(d->flags & 0x10110u, 0x10110u);
    EXPECT_EQ(d->flags & DRV_FLAG_PLANES, 0u);
    // Two rows of one byte. Planes 0 to 3 mark pixels 0 to 3 of the first row, so a swapped plane
    // or a mirrored row would show.
    std::vector<Bytes> planes = {{0x80, 0x01}, {0x40, 0x00}, {0x20, 0x00}, {0x10, 0x00}};
    d->beginPage(nullptr);
    ASSERT_EQ(d->rasterHeader(8, 2, 1, 0), 0);
    band(d, planes, 1, 0, 2);
    EXPECT_EQ(d->endPage(), 0);
    EXPECT_EQ(d->endJob(nullptr), 0);
    const Bytes stream = rec_.all();
    EXPECT_EQ(text(stream), text(readGolden("durachrome.hex")));
    const auto page = drvtest::decodeDuraChrome(stream);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->name, "SIGN\0\0\0\0"s);
    EXPECT_EQ(page->planes, planes);
}

TEST_F(DuraChromeTest, BlocksOf1280RowsGoOutWhenFullAndTheRestAtThePageEnd) {
    // 1300 leaves a rest of 20 rows after one full block. 2560 fills two blocks exactly, and the
    // page end then still sends a block with 0 rows.
    for (const int32_t height : {1300, 2560}) {
        SCOPED_TRACE(height);
        rec_ = {};
        DriverRecord* d = open("");
        ASSERT_NE(d, nullptr);
        // Hides the fixture's constant of the same name: 20 pixels need 3 bytes, with 4 bits
        // unused.
        constexpr int32_t kRowBytes = 3;
        std::vector<Bytes> planes = pattern(height, kRowBytes);
        d->beginPage(nullptr);
        ASSERT_EQ(d->rasterHeader(20, height, 1, 0), 0);
        for (int32_t row = 0; row < height; row += 20) {
            band(d, planes, kRowBytes, row, 20);
            // A block leaves with the row that fills it, not with the one after: at row 1260 the
            // band ends at 1280, and 1280 / 1280 = 1 block is out.
            EXPECT_EQ(blocksSent(), (row + 20) / 1280) << row;
        }
        EXPECT_EQ(d->endPage(), 0);
        EXPECT_EQ(d->endJob(nullptr), 0);
        const auto page = drvtest::decodeDuraChrome(rec_.all());
        ASSERT_TRUE(page.has_value());
        std::vector<int32_t> rows;
        for (const auto& b : page->blocks) {
            rows.push_back(b.rows);
            EXPECT_TRUE(b.blankBeyondRows);
            EXPECT_EQ(b.inks, (std::vector<int32_t>{3, 2, 1, 4}));
            EXPECT_EQ(b.columns, 20);
        }
        EXPECT_EQ(rows, height == 1300 ? (std::vector<int32_t>{1280, 20})
                                       : (std::vector<int32_t>{1280, 1280, 0}));
        // Pixels 20 to 23 are not columns of the page.
        for (Bytes& p : planes)
            for (size_t at = 2; at < p.size(); at += kRowBytes)
                p[at] &= 0xF0;
        EXPECT_EQ(page->planes, planes);
    }
}

TEST_F(DuraChromeTest, ColumnsRunFromTheLastPixelAndTheNameFallsBackWithoutADocument) {
    DriverRecord* d = open();
    ASSERT_NE(d, nullptr);
    job_->document = nullptr;
    d->beginPage(nullptr);
    ASSERT_EQ(d->rasterHeader(10, 10, 1, 0), 0);
    std::vector<Bytes> planes(kPlanes, Bytes(20));
    planes[0][1] = 0x40;      // row 0, pixel 9
    planes[0][9 * 2] = 0x80;  // row 9, pixel 0
    band(d, planes, 2, 0, 10);
    d->endPage();
    d->endJob(nullptr);
    const auto page = drvtest::decodeDuraChrome(rec_.all());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->name, "KALVIO\0\0"s);
    EXPECT_EQ(page->planes[0], planes[0]);
    // Pixel 9 is the first column: row 0 its byte 0 bit 01; pixel 0 the last: row 9 byte 1 bit 02.
    const Bytes stream = rec_.all();
    // The lengths of the writes before the first plane's packed data, 50 bytes in all. Any change
    // to the header or block prologue shifts this offset.
    size_t at = 2 + 4 + 3 + 8 + 2 + 15 + 2 + 2 + 2 + 1 + 4 + 2 + 3;
    // Ten columns of 160 bytes, as a column always spans a full block: 1280 rows / 8.
    const auto columns = drvtest::unpackBits(stream, at, 10 * 160);
    ASSERT_TRUE(columns.has_value());
    EXPECT_EQ((*columns)[0], 0x01);
    // Pixel 0 is the tenth column and starts at 9 * 160. Row 9 lies in byte 9 / 8 = 1 at bit 9 % 8
    // = 1, which is 02.
    EXPECT_EQ((*columns)[9 * 160 + 1], 0x02);
}

TEST_F(DuraChromeTest, RowsShorterThanTheWidthOrThanTheFirstBandAreReadOnlyAsFarAsTheyGo) {
    DriverRecord* d = open();
    ASSERT_NE(d, nullptr);
    d->beginPage(nullptr);
    // The header announces 100 pixels, or 13 bytes a row, but the bands below bring only 4 and
    // then 2 bytes.
    ASSERT_EQ(d->rasterHeader(100, 2, 1, 0), 0);
    std::vector<Bytes> wide = pattern(1, 4), narrow = pattern(1, 2);
    band(d, wide, 4, 0, 1);
    band(d, narrow, 2, 0, 1);
    d->endPage();
    d->endJob(nullptr);
    const auto page = drvtest::decodeDuraChrome(rec_.all());
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->blocks.size(), 1u);
    // The first band fixes the column count for the block: 4 bytes * 8 = 32, not the 100 of the
    // header.
    EXPECT_EQ(page->blocks[0].columns, 32);
    for (int v = 0; v < kPlanes; ++v) {
        SCOPED_TRACE(v);
        const Bytes& p = page->planes[size_t(v)];
        ASSERT_EQ(p.size(), 2u * 13);
        EXPECT_TRUE(std::equal(wide[size_t(v)].begin(), wide[size_t(v)].end(), p.begin()));
        // The second row starts at byte 13 of the decoded plane. Its two bytes are followed by
        // zeros, so nothing was read past the short row and nothing of the wider one shows
        // through.
        EXPECT_TRUE(std::equal(narrow[size_t(v)].begin(), narrow[size_t(v)].end(), p.begin() + 13));
        EXPECT_TRUE(std::all_of(p.begin() + 15, p.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(DuraChromeTest, FailingWritesAndBadBandsAnswerTheirCodes) {
    DriverRecord* d = open();
    ASSERT_NE(d, nullptr);
    // The page is begun again for each attempt, but its own result is not looked at; the list
    // holds the answers of rasterHeader.
    EXPECT_EQ(codes([&] {
                  d->beginPage(nullptr);
                  return d->rasterHeader(8, 2, 1, 0);
              }),
              (Codes{-10, -30, -20, -50, -40, -60, -70, -80, -90, -100, -110}));
    std::vector<Bytes> planes = pattern(2, 1);
    // Leaves one row waiting, so endPage has an unfinished block to send.
    band(d, planes, 1, 0, 1);
    // Three writes open the block, each plane takes ten, and one closes the page: 3 + 4 * 10 + 1 =
    // 44 codes in sending order.
    Codes flush = {-110, -130, -120};
    for (int v = 0; v < kPlanes; ++v)
        flush.insert(flush.end(), {-10, -20, -25, -130, -120, -120, -130, -120, -1111, -100});
    flush.push_back(-100);
    EXPECT_EQ(codes([&] { return d->endPage(); }), flush);
    EXPECT_EQ(codes([&] { return d->endJob(nullptr); }), (Codes{-10, -20}));

    // A missing plane, and more planes than the job has.
    ASSERT_EQ(d->beginJob(nullptr), 0);
    d->beginPage(nullptr);
    uint8_t row[kPlanes + 1] = {};
    // One pointer more than the job has planes, so the second call below can announce five planes
    // without reading past the array.
    uint8_t* p[kPlanes + 1] = {row, row, nullptr, row, row};
    EXPECT_EQ(d->writeBand(8, 1, 1, 2, p, kPlanes, 0), -10);
    p[2] = row;
    // The gap is filled first, so that only the excess plane can be the cause of this code.
    EXPECT_EQ(d->writeBand(8, 1, 1, 2, p, kPlanes + 1, 0), -40);
    d->endJob(nullptr);
}

// ---- SummaChrome ----

class SummaChromeTest : public ThermalTest {
  protected:
    // A page of the four planes in bands of bandRows rows, row numbers counting down to 0.
    void page(DriverRecord* d, std::vector<Bytes>& planes, int32_t width, int32_t height,
              int32_t rowBytes, int32_t bandRows) {
        d->beginPage(nullptr);
        for (int v = 0; v < kPlanes; ++v) {
            ASSERT_EQ(d->rasterHeader(width, height, 1, v), 0);
            for (int32_t y = 0; y < height; y += bandRows) {
                uint8_t* p = planes[size_t(v)].data() + size_t(y * rowBytes);
                // Memory runs from the top while row numbers run down: with 16240 rows in bands of
                // 1015, the first band is 15225 to 16240 and the last 0 to 1015. The height must
                // be a multiple of bandRows, or the last range would start below 0.
                const int32_t end = height - y;
                ASSERT_EQ(d->writeBand(width, rowBytes, end - bandRows, end, &p, 1, v), 0);
            }
        }
        ASSERT_EQ(d->endPage(), 0);
    }
    static std::vector<Bytes> pattern(int32_t rows, int32_t rowBytes) {
        std::vector<Bytes> planes(kPlanes, Bytes(size_t(rows * rowBytes)));
        // The row, the plane and the position all enter the value, so a misplaced row or plane
        // shows. With 4 bytes a row, byte 5 of plane 1 is 1 * 7 + 1 * 3 + 5 = 15, and larger sums
        // wrap at 256.
        for (int v = 0; v < kPlanes; ++v)
            for (size_t at = 0; at < planes[size_t(v)].size(); ++at)
                planes[size_t(v)][at] = uint8_t(at / size_t(rowBytes) * 7 + size_t(v) * 3 + at);
        return planes;
    }
    // The header of the first send of a one-row page of that width.
    Bytes layoutHeader(int32_t width, int32_t quality) {
        // Takes the record directly, so the plug-in must already be started by the calling test.
        // Clearing rec_ makes the first decoded send the one of this page.
        rec_ = {};
        job_->qualityIndex = quality;
        DriverRecord* d = drv_handOut(DRV_SUMMACHROME);
        EXPECT_EQ(d->beginJob(nullptr), 0);
        const int32_t rowBytes = (width + 7) / 8;
        std::vector<Bytes> planes(kPlanes, Bytes(size_t(rowBytes)));
        page(d, planes, width, 1, rowBytes, 1);
        d->endJob(nullptr);
        const auto sends = drvtest::decodeSummaChrome(rec_.all());
        EXPECT_TRUE(sends.has_value() && !sends->empty());
        // The expectation above does not stop the function, so an empty result is answered here
        // before front() could be called on nothing.
        return sends && !sends->empty() ? sends->front().header : Bytes();
    }
};

TEST_F(SummaChromeTest, SmallJobEqualsItsGoldenStream) {
    DriverRecord* d = begin(DRV_SUMMACHROME);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags & 0x11150u, 0x11150u);
    const Bytes stream = passJob(d);
    EXPECT_EQ(text(stream), text(readGolden("summachrome.hex")));
}

TEST_F(SummaChromeTest, SwathsAndSegmentsOfThePageLayout) {
    ASSERT_NE(begin(DRV_SUMMACHROME), nullptr);
    // swaths, last swath units; mode 1 shares 24 dots between neighbours.
    const struct {
        int32_t width, quality;
        Bytes header;
    } cases[] = {
        {1472, 0, {0x01, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80}},
        {1472, 1, {0x01, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x80}},
        {11500, 0, {0x01, 16, 0, 0, 0, 29, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(layoutHeader(c.width, c.quality), c.header);
    }
}

TEST_F(SummaChromeTest, TwoSegmentPageGoesOutPlaneByPlaneAndTheLaterSegmentAtThePageEnd) {
    DriverRecord* d = begin(DRV_SUMMACHROME);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->beginJob(nullptr), 0);
    constexpr int32_t kWidth = 1472, kHeight = 16240, kRowBytes = 184;
    std::vector<Bytes> planes = pattern(kHeight, kRowBytes);
    page(d, planes, kWidth, kHeight, kRowBytes, 1015);
    d->endJob(nullptr);
    const auto sends = drvtest::decodeSummaChrome(rec_.all());
    ASSERT_TRUE(sends.has_value());
    ASSERT_EQ(sends->size(), 8u);
    // The row count stands low byte first: 5C 3F is 16220 rows in this segment, and 14 in the next
    // is the remaining 20, together 16240.
    const Bytes first = {0x01, 2, 0, 0, 0, 0, 0, 0, 0, 0x5C, 0x3F, 0, 0, 0, 0, 0, 0x80};
    const Bytes second = {0x01, 2, 0, 0, 0, 0, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0x80};
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const auto& send = (*sends)[k];
        // Sends 0 to 3 are the planes of segment 0 and 4 to 7 those of segment 1. Only the first
        // plane of a segment carries the header, and only the fourth ends it.
        EXPECT_EQ(send.header, k == 0 ? first : k == 4 ? second : Bytes());
        EXPECT_EQ(send.ink, int32_t(k % 4));
        EXPECT_EQ(send.ended, k % 4 == 3);
        ASSERT_EQ(send.swaths.size(), 2u);
    }
    // Segment 1 holds the page's first 20 rows (the highest row numbers), segment 0 the rest.
    for (int v = 0; v < kPlanes; ++v) {
        SCOPED_TRACE(v);
        Bytes rebuilt;
        // The later segment is read first because it holds the top of the page, which comes first
        // in the pattern.
        for (const size_t k : {size_t(4 + v), size_t(v)}) {
            const auto& swaths = (*sends)[k].swaths;
            ASSERT_EQ(swaths[0].size(), swaths[1].size());
            for (size_t r = 0; r < swaths[0].size(); ++r) {
                // A page row of 184 bytes was cut into two swaths of 92; joining row r of both
                // restores it.
                rebuilt.insert(rebuilt.end(), swaths[0][r].begin(), swaths[0][r].end());
                rebuilt.insert(rebuilt.end(), swaths[1][r].begin(), swaths[1][r].end());
            }
        }
        EXPECT_TRUE(rebuilt == planes[size_t(v)]);
    }
}

TEST_F(SummaChromeTest, SingleSeparationSendsEachLaterSegmentOfItsPlaneOnce) {
    DriverRecord* d = begin(DRV_SUMMACHROME);
    ASSERT_NE(d, nullptr);
    job_->separationMode = 1;  // black
    ASSERT_EQ(d->beginJob(nullptr), 0);
    constexpr int32_t kHeight = 16240;
    std::vector<Bytes> planes = pattern(kHeight, 4);
    // All four planes are still handed over; leaving out the three that are not black is up to the
    // driver.
    page(d, planes, 32, kHeight, 4, 1015);
    d->endJob(nullptr);
    const auto sends = drvtest::decodeSummaChrome(rec_.all());
    ASSERT_TRUE(sends.has_value());
    ASSERT_EQ(sends->size(), 2u);
    Bytes rebuilt;
    // Each segment is a send of its own here, with its own header and end, since no other plane
    // shares it. Segment 1 again comes first for the top rows.
    for (const size_t k : {1u, 0u}) {
        const auto& send = (*sends)[k];
        EXPECT_EQ(send.header.size(), 17u);
        EXPECT_EQ(send.ink, 3);
        EXPECT_TRUE(send.ended);
        ASSERT_EQ(send.swaths.size(), 1u);
        for (const Bytes& row : send.swaths[0])
            rebuilt.insert(rebuilt.end(), row.begin(), row.begin() + 4);
    }
    EXPECT_TRUE(rebuilt == planes[3]);
}

TEST_F(SummaChromeTest, SingleSeparationSendsItsPlaneAloneAndEmptyFilesStillFrameTheSwaths) {
    DriverRecord* d = begin(DRV_SUMMACHROME);
    ASSERT_NE(d, nullptr);
    job_->separationMode = 2;  // cyan
    ASSERT_EQ(d->beginJob(nullptr), 0);
    std::vector<Bytes> planes(kPlanes, Bytes(4 * 4));
    page(d, planes, 32, 4, 4, 4);
    d->endJob(nullptr);
    const auto sends = drvtest::decodeSummaChrome(rec_.all());
    ASSERT_TRUE(sends.has_value());
    ASSERT_EQ(sends->size(), 1u);
    EXPECT_EQ(sends->front().header.size(), 17u);
    // A single separation goes out as ink 3 whichever plane it is: cyan here, just like black in
    // the test before.
    EXPECT_EQ(sends->front().ink, 3);
    EXPECT_TRUE(sends->front().ended);
    // All-zero rows are still written.
    ASSERT_EQ(sends->front().swaths.size(), 1u);
    // The 4 bytes of each row are padded with zeros to the full swath of 92.
    EXPECT_EQ(sends->front().swaths[0], std::vector<Bytes>(4, Bytes(92)));
}

}  // namespace
