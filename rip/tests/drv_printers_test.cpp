// The PCL-family printer drivers: the small job of each against its golden byte stream, read back
// by the streams' decoders, the commands that settings and choices select, and the code of every
// failing write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kal_test.h"
#include "rip/drivers/drv_shared.h"
#include "rip/tests/drv_fixture.h"

namespace {

using namespace drvfix;
using namespace std::string_literals;

// ---- the small job of every driver ----

TEST_F(DriverTest, SmallJobsEqualTheirGoldenStreamsAndDecodeBack) {
    struct Case {
        int32_t row;
        const char* golden;
    };
    // The two rows on dj700.hex and the two on designjet_cp.hex must produce byte-identical
    // streams for the small job, so a change to one driver of such a pair that alters its stream
    // breaks its case.
    const Case cases[] = {
        {DRV_ROLAND_CAMMJET, "cammjet.hex"},
        {DRV_HP_DESIGNJET_700, "dj700.hex"},
        {DRV_HP_DESKJET_560C, "dj700.hex"},
        {DRV_ROLAND_PNC5000, "pnc.hex"},
        {DRV_SUMMAPAINT, "summapaint.hex"},
        {DRV_HP_DESIGNJET_2000CP, "designjet_cp.hex"},
        {DRV_HP_DESIGNJET_3000CP, "designjet_cp.hex"},
        {DRV_ENCAD_NOVAJET, "novajet.hex"},
        {DRV_ENCAD_NOVAJET_PRO600E, "novajet_pro.hex"},
        {DRV_GRAPHTEC_SIGNJET_PRO, "signjet.hex"},
        {DRV_ROLAND_HIFIJET, "hifijet.hex"},
        {DRV_RASTERGRAPHICS_DCS, "dcs.hex"},
    };
    // One start serves all rows: goldenJob resets the recorder, the quality index and the
    // separation mode and hands out its own record for each.
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(drv_rowName(c.row));
        const Bytes stream = goldenJob(c.row, c.golden);
        // The DCS stream carries whole separations one after another, each under its own header,
        // so it needs its own decoder. Its ids count from 1, hence plane k is expected as k + 1.
        if (c.row == DRV_RASTERGRAPHICS_DCS) {
            const auto seps = drvtest::decodeDcs(stream);
            ASSERT_TRUE(seps.has_value());
            ASSERT_EQ(seps->size(), size_t(kPlanes));
            for (int k = 0; k < kPlanes; ++k) {
                EXPECT_EQ((*seps)[size_t(k)].id, k + 1);
                // The null band covers rows 2 and 3 of plane 2. Row 2 holds pattern 0 there and is
                // zero anyway; row 3 would hold FF 00 FF 00, so that row shows whether a null
                // pointer is sent as blank.
                EXPECT_EQ((*seps)[size_t(k)].raster, expectedPlanes()[size_t(k)]) << "plane " << k;
            }
            continue;
        }
        const auto planes = drvtest::decodePcl(stream, kRowBytes, kPlanes);
        ASSERT_TRUE(planes.has_value());
        EXPECT_EQ(planes->rows, kRows);
        EXPECT_EQ(planes->planes, expectedPlanes());
    }
}

// ---- the PCL raster printers ----

TEST_F(DriverTest, CammJetPacksZeroRowsAndEndsThePageByTheFeedItem) {
    DriverRecord* d = begin(DRV_ROLAND_CAMMJET);
    Bytes zeros(64, 0);
    uint8_t* planes[] = {zeros.data(), zeros.data()};
    d->writeBand(512, 64, 0, 1, planes, 2, 0);
    // PackBits turns 64 equal bytes into a header of 257 - 64 = 193 (0xC1) and the byte itself, so
    // the command announces 2 bytes. V carries a plane that others follow, W the last plane of the
    // row. The s suffix keeps the zero byte, at which a plain C string would end.
    EXPECT_EQ(rec_.writes,
              (std::vector<std::string>{"\x1b*b2V", "\xC1\x00"s, "\x1b*b2W", "\xC1\x00"s}));
    rec_ = {};
    d->endPage();
    EXPECT_EQ(rec_.writes.back(), "PU;PA0,0;!PG0;");
    // The flag is set on the record after the job has begun, so endPage has to look at it when it
    // is called.
    d->flags |= DRV_FLAG_END_FEED;
    rec_ = {};
    d->endPage();
    EXPECT_EQ(rec_.writes.back(), "PU;PG;");
}

TEST_F(DriverTest, SummaPaintSkipsInklessRowsAndFeedsOnRequest) {
    DriverRecord* d = begin(DRV_SUMMAPAINT);
    Bytes zeros(64, 0);
    uint8_t* planes[] = {zeros.data(), zeros.data()};
    d->writeBand(512, 64, 0, 1, planes, 2, 0);
    // Unlike the CAMMJET, this driver sends a blank row as a byte count of 0 with no data write
    // after it. The V and W commands still go out, so the row keeps its place.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*b0V", "\x1b*b0W"}));
    d->flags |= DRV_FLAG_END_FEED;
    rec_ = {};
    d->endPage();
    // The comparison is per write, so the escape character and the E of the reset are two entries
    // here because the driver sends them in two calls. Joining them would print the same but fail
    // this test and shift the code list of the failing writes.
    EXPECT_EQ(rec_.writes,
              (std::vector<std::string>{"\x1b", "E", "\x1b%0B", "BP;", "PU;PA 1000,0;", "PG1;"}));
}

TEST_F(DriverTest, FiringRatesAreBoundedAtLoad) {
    struct Case {
        int32_t stored;
        int32_t summa, nova, pro;
    };
    // A stored 0 becomes the default 4000, not the minimum. Other values are held between 3000 and
    // an upper bound, 10000 for the first two printers and 20000 for the PRO-600e: 2500 gives 3000
    // for all three, and 15000 gives 10000, 10000 and 15000.
    const Case cases[] = {
        {0, 4000, 4000, 4000},        {2500, 3000, 3000, 3000},     {12000, 10000, 10000, 12000},
        {15000, 10000, 10000, 15000}, {25000, 10000, 10000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        host_.numbers[{"TN-SummaPaint", "FIRINGRATE"}] = c.stored;
        host_.numbers[{"ENCAD NovaJET", "FIRINGRATE"}] = c.stored;
        host_.numbers[{"ENCAD NovaJET-PRO-600e", "FIRINGRATE"}] = c.stored;
        // The rates have to be stored before this call, which loads them. The plug-in's exit then
        // writes the bounded values back to the host's numbers, where the test can read them.
        start();
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        // The extra parentheses are needed because the preprocessor would otherwise take the comma
        // between the braces as one between macro arguments.
        EXPECT_EQ((host_.numbers[{"TN-SummaPaint", "FIRINGRATE"}]), c.summa);
        EXPECT_EQ((host_.numbers[{"ENCAD NovaJET", "FIRINGRATE"}]), c.nova);
        EXPECT_EQ((host_.numbers[{"ENCAD NovaJET-PRO-600e", "FIRINGRATE"}]), c.pro);
    }
}

TEST_F(DriverTest, WorkBufferHoldsTheWorstCaseAndOnlyGrows) {
    start();
    DrvWorkBuffer b{};
    ASSERT_NE(drv_growBuffer(&b, 1000, drv_packBitsWorst(1000)), nullptr);
    // The size is the larger of 1.2 times the row and the PackBits worst case. For 1000 bytes the
    // latter is 1000 plus one header per 128 bytes, 1008, so 1200 wins.
    EXPECT_EQ(b.size, 1200);
    drv_growBuffer(&b, 10, drv_packBitsWorst(10));
    EXPECT_EQ(b.size, 1200);
    drv_growBuffer(&b, 3, drv_packBitsWorst(3));
    EXPECT_EQ(b.size, 1200);
    drv_growBuffer(&b, 2000, drv_packBitsWorst(2000));
    EXPECT_EQ(b.size, 2400);
    // Freeing must reset the size as well as the pointer. If 2400 stayed behind, the next request
    // would count as already satisfied and return no memory.
    drv_freeBuffer(&b);
    EXPECT_EQ(b.data, nullptr);
    // Short rows need the encoder's worst case rather than 1.2 times their length.
    drv_growBuffer(&b, 2, drv_packBitsWorst(2));
    // 1.2 times 2 is 2 in whole bytes, but two unequal bytes encode to a header and both bytes,
    // which makes 3.
    EXPECT_EQ(b.size, 3);
    drv_freeBuffer(&b);
}

// ---- the DesignJET CP printers ----

// A print-mode block laid out as the printers take it: the PJL line, the header with its
// product number and model code, p pass records of 22 bytes and the end mark.
Bytes printModeBlock(int passes) {
    // Offsets in the binary part, which the tests rely on: the header takes 37 bytes, with the dry
    // time at 22 and 23 (high byte first) and the pass count at 36. Pass record k starts at 37 +
    // 22 * k, and six closing bytes follow the last one.
    Bytes binary = {0x00, 0x26, 0x00, 0x06};
    for (char c : std::string("C4723A"))
        binary.push_back(uint8_t(c));
    binary.insert(binary.end(), {0x01, 0x0A});
    for (char c : std::string("ABCDEFGHIJ"))
        binary.push_back(uint8_t(c));
    binary.insert(binary.end(), {0x00, 0x00, 0x02, 0x02, 0x01, 0x01, 0x05, 0x05, 0x05, 0x05, 0x00,
                                 0x00, 0x00, 0x00, uint8_t(passes)});
    // The 22 bytes of a record all differ, 0x40 to 0x55, so a patch that lands one byte off shows
    // up when the block is compared.
    for (int k = 0; k < passes; ++k)
        for (int i = 0; i < 22; ++i)
            binary.push_back(uint8_t(0x40 + i));
    binary.insert(binary.end(), {0x11, 0x22, 0xFF, 0xFF, 0x00, 0x00});
    // SIZE counts the binary part without this line, so the line can be built only once that part
    // is complete. Four passes give 37 + 88 + 6 = 131.
    const std::string line =
        "@PJL PRINTMODE FORMAT:BINARY SIZE=" + std::to_string(binary.size()) + "\r\n";
    Bytes block(line.begin(), line.end());
    block.insert(block.end(), binary.begin(), binary.end());
    return block;
}

TEST_F(DriverTest, DesignJetSendsThePatchedPrintModeBlock) {
    // These settings are read when the plug-in starts, so they must be stored before begin() is
    // called.
    host_.numbers[{"HP-DesignJET 3x00-CP", "SPEED"}] = 3;
    host_.numbers[{"HP-DesignJET 3x00-CP", "DRYTIME"}] = 5000;
    host_.numbers[{"HP-DesignJET 3x00-CP", "LOCAL_FLAGS"}] = 1;
    const Bytes block = printModeBlock(4);
    // Index 3 of the 3x00-CP takes its block from 911.BIN. The stream below is a temporary that
    // closes at the end of its statement, so the file is complete before the driver reads it.
    std::filesystem::create_directories(host_.dir + "/PRINTMODE");
    std::ofstream(host_.dir + "/PRINTMODE/911.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    DriverRecord* d = begin(DRV_HP_DESIGNJET_3000CP);

    // Indexes 0 and 1 have no block.
    for (int32_t q : {0, 1}) {
        job_->qualityIndex = q;
        rec_ = {};
        d->beginPage(nullptr);
        // The fifth write is the place where a block would go. Finding the language switch there,
        // and no \x1b%-12345X in a write of its own, shows that nothing was inserted.
        EXPECT_EQ(rec_.writes[4], "@PJL ENTER LANGUAGE=HPGL2\r\n") << q;
        EXPECT_EQ(std::count(rec_.writes.begin(), rec_.writes.end(), "\x1b%-12345X"), 0);
    }
    job_->qualityIndex = 3;
    rec_ = {};
    d->beginPage(nullptr);
    d->psJobSetup();
    // A page without a block takes 12 writes. The block and the \x1b%-12345X after it, which
    // returns the printer to PJL, make 14. psJobSetup adds none, as its text goes to the
    // PostScript side.
    ASSERT_EQ(rec_.writes.size(), 14u);
    EXPECT_EQ(rec_.writes[1], "@PJL SET RESOLUTION=600\r\n");
    Bytes expected = block;
    // Subtracting the size of the binary part leaves the length of the PJL line, so base is the
    // index of the first binary byte.
    const size_t base = block.size() - (37 + 4 * 22 + 6);
    expected[base + 22] = 0x0E;  // 3600 s
    expected[base + 23] = 0x10;
    // Each pass record is patched, not just the first. The speed sits in bytes 5 and 6 of the
    // record and the direction in byte 7, so for k = 1 the three lie at base + 64, 65 and 66.
    for (size_t k = 0; k < 4; ++k) {
        expected[base + 42 + 22 * k] = 0x01;  // 333
        expected[base + 43 + 22 * k] = 0x4D;
        expected[base + 44 + 22 * k] = 0x01;  // bidirectional
    }
    // Comparing the whole block also proves that the driver leaves the PJL line and the bytes
    // outside the patched fields alone.
    EXPECT_EQ(rec_.writes[4], text(expected));
    EXPECT_EQ(rec_.writes[5], "\x1b%-12345X");
    EXPECT_EQ(rec_.writes[10], "\x1b*t600R");
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [600 600] >>setpagedevice"}));

    // Index 2 on the 2x00-CP: its block 900 is missing, so none goes out.
    DriverRecord* small = drv_handOut(DRV_HP_DESIGNJET_2000CP);
    job_->qualityIndex = 2;
    rec_ = {};
    // A missing block file is no error: the page begins with code 0 and simply lacks the block.
    EXPECT_EQ(small->beginPage(nullptr), 0);
    EXPECT_EQ(rec_.writes[4], "@PJL ENTER LANGUAGE=HPGL2\r\n");
    EXPECT_EQ(rec_.writes[1], "@PJL SET RESOLUTION=300\r\n");
    // An index beyond the list counts as the first.
    job_->qualityIndex = 11;
    rec_ = {};
    small->beginPage(nullptr);
    small->psJobSetup();
    EXPECT_EQ(rec_.writes[1], "@PJL SET RESOLUTION=300\r\n");
    EXPECT_TRUE(rec_.ps.empty());
}

TEST_F(DriverTest, DesignJetSpeedAndDryTimeAreBoundedInTheBlock) {
    struct Case {
        int32_t speed, dry;
        uint8_t speedHi, speedLo, dryHi, dryLo;
    };
    // The speed goes out in hundredths, high byte first: 20 gives 2000 (0x07D0). 3 and 30 meet the
    // bounds and give 333 and 2833 instead of 300 and 3000. The dry time is held between 0 and
    // 3600 seconds, so 5000 becomes 0x0E10 and -1 becomes 0.
    const Case cases[] = {
        {3, 5000, 0x01, 0x4D, 0x0E, 0x10},
        {20, -1, 0x07, 0xD0, 0x00, 0x00},
        {30, 600, 0x0B, 0x11, 0x02, 0x58},
        {0, 0, 0x07, 0xD0, 0x00, 0x00},  // SPEED stored as 0 loads as 20
    };
    const Bytes block = printModeBlock(3);
    std::filesystem::create_directories(host_.dir + "/PRINTMODE");
    std::ofstream(host_.dir + "/PRINTMODE/917.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    const size_t base = block.size() - (37 + 3 * 22 + 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        host_.numbers[{"HP-DesignJET 3x00-CP", "SPEED"}] = c.speed;
        host_.numbers[{"HP-DesignJET 3x00-CP", "DRYTIME"}] = c.dry;
        // begin() starts the plug-in anew for each case, which is how the values just stored take
        // effect.
        DriverRecord* d = begin(DRV_HP_DESIGNJET_3000CP);
        job_->qualityIndex = 9;
        d->beginPage(nullptr);
        ASSERT_GE(rec_.writes.size(), 5u);
        const std::string sent = rec_.writes[4];
        ASSERT_EQ(sent.size(), block.size());
        // The cast matters where char is signed: 0xD0 would otherwise compare as a negative
        // number.
        EXPECT_EQ(uint8_t(sent[base + 22]), c.dryHi);
        EXPECT_EQ(uint8_t(sent[base + 23]), c.dryLo);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(uint8_t(sent[base + 42 + 22 * k]), c.speedHi);
            EXPECT_EQ(uint8_t(sent[base + 43 + 22 * k]), c.speedLo);
            // LOCAL_FLAGS is not set in this test, so the direction byte must be overwritten with
            // 0. The block itself holds 0x47 there.
            EXPECT_EQ(uint8_t(sent[base + 44 + 22 * k]), 0);
        }
        // The exit ends the instance started by this case, so the next begin() loads the settings
        // afresh.
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        rec_ = {};
    }
}

// ---- Raster Graphics DCS ----

TEST_F(DriverTest, DcsHeaderBannerAndRows) {
    DriverRecord* d = begin(DRV_RASTERGRAPHICS_DCS);
    d->rasterHeader(10464, 7, 1, 3);
    ASSERT_EQ(rec_.writes.size(), 2u);
    EXPECT_EQ(rec_.writes[0], "ZN");
    const std::string& h = rec_.writes[1];
    ASSERT_EQ(h.size(), 64u);
    // The first byte is the separation's number counted from 1, so plane 3 gives 4. Width and row
    // count follow at offsets 12 and 16 as 32-bit values, low byte first: 10464 is 0x28E0 and goes
    // out as E0 28 00 00.
    EXPECT_EQ(uint8_t(h[0]), 4);
    EXPECT_EQ(h.substr(12, 8), "\xE0\x28\x00\x00\x07\x00\x00\x00"s);

    rec_ = {};
    Bytes zeros(8, 0);
    uint8_t* plane = zeros.data();
    d->writeBand(64, 8, 0, 1, &plane, 1, 0);
    // DCS rows are bare PackBits data without a command in front: eight zeros give 257 - 8 = 249
    // (0xF9) and a zero byte.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\xF9\x00"s}));

    // The document's name is taken as it is, but cannot end the banner early.
    struct Case {
        const char* title;
        const char* banner;
    };
    // Quotes, semicolons and control characters each become one underscore, so the banner keeps
    // the title's length. A quote would close the string and a semicolon would end the command,
    // letting the rest of the title run as HP-GL/2.
    const Case cases[] = {
        {"Sign.KAL", "BP1,\"Sign.KAL\";"},
        {"a\";PG;x", "BP1,\"a__PG_x\";"},
        {"tab\there", "BP1,\"tab_here\";"},
    };
    int document = 0;
    for (const Case& c : cases) {
        host_.title = c.title;
        rec_ = {};
        d->beginPage(&document);
        EXPECT_EQ(rec_.writes, (std::vector<std::string>{c.banner, "XR0;"}));
    }
}

// ---- the NovaJET family ----

TEST_F(DriverTest, NovaJetQualityBlockAndPageEnds) {
    DriverRecord* pro = begin(DRV_ENCAD_NOVAJET_PRO600E);
    job_->qualityIndex = 3;
    pro->beginPage(nullptr);
    pro->psJobSetup();
    // Index 3 selects the first five writes. The last two set the compression and start the
    // raster, and they come last whatever the quality.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*t5698r13p0V", "\x1b*t5698r0p3V",
                                                     "\x1b*t5698r0p0V", "\x1b*t5698r1p2V",
                                                     "\x1b*t5698r3p0V", "\x1b*b2M", "\x1b*r0A"}));
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [600 600] >>setpagedevice"}));
    // Outside its list the index counts as the first entry.
    job_->qualityIndex = 12;
    rec_ = {};
    pro->beginPage(nullptr);
    pro->psJobSetup();
    EXPECT_EQ(rec_.writes[1], "\x1b*t5698r0p0V");
    // Three quality commands belong to the first entry, and with the two closing ones that makes
    // five writes. This entry asks for no resolution on the PostScript side.
    EXPECT_EQ(rec_.writes.size(), 5u);
    EXPECT_TRUE(rec_.ps.empty());

    DriverRecord* nova = drv_handOut(DRV_ENCAD_NOVAJET);
    job_->qualityIndex = 5;
    rec_ = {};
    nova->beginPage(nullptr);
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*t5698r13p0V", "\x1b*t5698r0p0V",
                                                     "\x1b*t5698r1p1V", "\x1b*t5698r2p1V",
                                                     "\x1b*t5698r3p2V", "\x1b*b2M", "\x1b*r0A"}));
    struct Case {
        uint32_t flags;
        std::vector<std::string> end;
    };
    // With automatic feed the page ends by a skip inside the raster, before \x1b*rC closes it.
    // Adding the cutter replaces that skip with a command after the raster. With neither flag the
    // printer is reset and a further command follows.
    const Case cases[] = {
        {DRV_FLAG_AUTO_FEED, {"\x1b*b236Y", "\x1b*rC"}},
        {DRV_FLAG_AUTO_FEED | DRV_FLAG_CUT_OFF, {"\x1b*rC", "\x1b*t5698r225p0V"}},
        {0, {"\x1b*rC", "\x1b", "E", "\x1b*t5698r25p5V"}},
    };
    for (const Case& c : cases) {
        // Both bits are cleared before the case's own are set, so nothing carries over from the
        // case before, while the record's other flags stay.
        nova->flags = (nova->flags & ~uint32_t(DRV_FLAG_AUTO_FEED | DRV_FLAG_CUT_OFF)) | c.flags;
        rec_ = {};
        nova->endPage();
        EXPECT_EQ(rec_.writes, c.end) << c.flags;
    }
}

TEST_F(DriverTest, SignJetSendsItsPrologueWithTheFirstBand) {
    DriverRecord* d = begin(DRV_GRAPHTEC_SIGNJET_PRO);
    // A job cancelled before its first band: only the page end goes out.
    d->beginJob(nullptr);
    d->beginPage(nullptr);
    d->endPage();
    d->endJob(nullptr);
    // The job's and page's begin sent nothing, since both wait for the first band. The three
    // writes all come from endPage.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*rC", "\x1b", "E"}));
    // The next job's begin sends the prologue at once.
    rec_ = {};
    d->beginJob(nullptr);
    ASSERT_FALSE(rec_.writes.empty());
    EXPECT_EQ(rec_.writes.front(), "\x1b%0B\x1b*t5698r2000p2V");
    rec_ = {};
    d->beginPage(nullptr);
    // With the prologue already out, the page's commands are no longer held back and go out at
    // once, unlike in the first job.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x1b*t5698r0p0V", "\x1b*b2M", "\x1b*r0A"}));
    // Its bands come without a second prologue.
    rec_ = {};
    bands(d);
    EXPECT_FALSE(rec_.has("\x1b%0B\x1b*t5698r2000p2V"));
    d->endPage();
    d->endJob(nullptr);
}

// ---- Roland-HiFi-Jet ----

TEST_F(DriverTest, HiFiJetQualityAndColourModels) {
    DriverRecord* d = begin(DRV_ROLAND_HIFIJET);
    struct Case {
        int32_t quality;
        const char* hw;
        const char* pjl;
        const char* raster;
        bool passes;
    };
    // Indexes 2 and 7 have PostScript render at 720 while the printer is set to 1440, so the two
    // resolutions must not be derived from each other. Index 8 lies beyond the list and behaves as
    // index 0.
    const Case cases[] = {
        {0, "[360 360]", "@PJL SET RESOLUTION=360\n", "\x1b*t360R", false},
        {2, "[720 720]", "@PJL SET RESOLUTION=1440\n", "\x1b*t1440R", false},
        {3, "[360 360]", "@PJL SET RESOLUTION=360\n", "\x1b*t360R", true},
        {7, "[720 720]", "@PJL SET RESOLUTION=1440\n", "\x1b*t1440R", true},
        {8, "[360 360]", "@PJL SET RESOLUTION=360\n", "\x1b*t360R", false},
    };
    d->beginJob(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        job_->qualityIndex = c.quality;
        rec_ = {};
        d->beginPage(nullptr);
        d->psJobSetup();
        EXPECT_TRUE(rec_.has(c.pjl));
        EXPECT_TRUE(rec_.has(c.raster));
        EXPECT_EQ(rec_.has("@PJL SET OVERPRINT=1\n"), c.passes);
        EXPECT_EQ(rec_.has("@PJL SET MIRROR=OFF\n"), c.passes);
        EXPECT_EQ(rec_.ps, (std::vector<std::string>{std::string("<</HWResolution ") + c.hw +
                                                     " >>setpagedevice"}));
    }
    job_->qualityIndex = 7;
    rec_ = {};
    d->beginPage(nullptr);
    EXPECT_EQ(rec_.writes[3], "@PJL SET PASSES=8\n");

    struct Model {
        int32_t separation;
        uint32_t model;
        const char* planes;
    };
    // The separation numbers are positions in the list that addDialogItems offers: 5 is
    // HIFI-CMYKcm and 6 is HIFI-CMYKOG, both with six planes but different colour models. A single
    // plane such as 2 (cyan) keeps the four-colour setup.
    const Model models[] = {{0, 0x1, "\x1b*r-4U"},
                            {2, 0x1, "\x1b*r-4U"},
                            {5, 0x10, "\x1b*r-6U"},
                            {6, 0x4, "\x1b*r-6U"}};
    for (const Model& m : models) {
        job_->separationMode = m.separation;
        rec_ = {};
        // beginJob derives the colour model from the separation mode, so the mode has to be set
        // first and the page, which announces the plane count, begun afterwards.
        d->beginJob(nullptr);
        EXPECT_EQ(d->colourModel, m.model);
        d->beginPage(nullptr);
        EXPECT_TRUE(rec_.has(m.planes)) << m.separation;
    }
    d->flags |= DRV_FLAG_END_FEED;
    rec_ = {};
    d->endPage();
    EXPECT_EQ(text(rec_.all()), "\x1b*rC\x1b%0BPU;PG;");
    // A new hand-out brings back the default model until the next job.
    EXPECT_EQ(drv_handOut(DRV_ROLAND_HIFIJET)->colourModel, 0x10u);
}

TEST_F(DriverTest, HiFiJetOffersItsSeparationList) {
    DriverRecord* d = begin(DRV_ROLAND_HIFIJET);
    job_->separationMode = 6;
    // The host service is swapped just for the one call and put back before the check, so later
    // calls reach the usual host. While swapped, requests other than the two list ones go to the
    // job host, bypassing the settings doubles.
    const PlugHostService host = pf_module().host;
    pf_module().host = itemsService;
    // The list is a global that outlives a test, so entries from an earlier one have to be
    // dropped.
    g_deviceItems.clear();
    d->addDialogItems();
    pf_module().host = host;
    EXPECT_EQ(g_deviceItems,
              (std::vector<std::string>{"4-color print\nblack plane\ncyan plane\nmagenta "
                                        "plane\nyellow plane\nHIFI-CMYKcm\nHIFI-CMYKOG|10",
                                        "6"}));
}

// ---- failing writes ----

TEST_F(DriverTest, EveryFailingWriteGivesItsCode) {
    using Codes = std::vector<int32_t>;
    start();
    job_->ops.outWrite = recordWrite;
    job_->ops.psWrite = recordPs;
    job_->qualityIndex = 0;
    std::vector<Bytes> planes = smallPlanes();
    // Row 1 of plane 0 and row 0 of plane 1 both hold FF 00 FF 00. A row with ink is needed
    // because a blank one can go out without its data write, which would shorten the list of
    // codes.
    uint8_t* one[] = {planes[0].data() + 4, planes[1].data()};
    const Codes band = {-1, -2, -1, -2};
    struct Case {
        int32_t row;
        int32_t quality;
        uint32_t flags;  // set beside the fixed ones
        Codes job, page, end, jobEnd;
    };
    // Entry n of a list is the hook's code when its write n fails, so the length of a list is the
    // number of writes and an empty list means the hook writes nothing. A 0 marks a failure that
    // the hook does not report, as with the NovaJET's quality commands. With automatic feed its
    // endJob has two writes of its own; without it there are none.
    const Case cases[] = {
        {DRV_ROLAND_CAMMJET,
         0,
         0,
         {-1, -2},
         {-10, -1, -2, -15, -20, -25, -30, -40, -50, -60, -70, -80, -90, -100},
         {-1, -4, -20},
         {}},
        {DRV_HP_DESIGNJET_700, 0, 0, {-1, -2, -3}, {-2, -2, -2, -3, -5, -4}, {-1, -1, -2, -3}, {}},
        {DRV_HP_DESKJET_560C, 0, 0, {-1, -2, -3}, {-2, -2, -2, -3, -5, -4}, {-1, -1, -2, -3}, {}},
        {DRV_ROLAND_PNC5000, 0, 0, {-1, -2}, {-10, -20, -40, -60, -50}, {-1, -2, -3}, {}},
        {DRV_SUMMAPAINT, 0, DRV_FLAG_END_FEED, {-1, -2}, {-3, -4}, {-2, -3, -4, -4, -4, -4}, {}},
        {DRV_HP_DESIGNJET_2000CP,
         0,
         0,
         {-1, -2},
         {-20, -25, -30, -35, -62, -65, -70, -75, -80, -85, -90, -100},
         {-1, -2, -3},
         {}},
        {DRV_RASTERGRAPHICS_DCS, 0, 0, {}, {-1, -3}, {-1}, {}},
        {DRV_ENCAD_NOVAJET,
         1,
         0,
         {-1, -2, -2, 0, 0, 0, 0, 0, -3},
         {0, 0, 0, 0, 0, -3, -4},
         {-1, -2, -3, -3},
         {}},
        {DRV_ENCAD_NOVAJET,
         0,
         DRV_FLAG_AUTO_FEED,
         {-1, -2, -2, 0, 0, -3},
         {0, 0, -3, -4},
         {-1, -1},
         {-2, -3}},
        {DRV_ENCAD_NOVAJET,
         0,
         DRV_FLAG_AUTO_FEED | DRV_FLAG_CUT_OFF,
         {-1, -2, -2, 0, 0, -3},
         {0, 0, -3, -4},
         {-1, -1},
         {-2, -3}},
        {DRV_ENCAD_NOVAJET_PRO600E,
         0,
         0,
         {-1, -2, -2, 0, 0, 0, -3},
         {0, 0, 0, -3, -4},
         {-1, -2, -3, -3},
         {}},
        {DRV_ROLAND_HIFIJET,
         3,
         0,
         {-1, -2},
         {-1, -2, -12, -14, -18, -20, -22, -24, -70, -80, -90, -100},
         {-1, -4, -20},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << drv_rowName(c.row) << " flags " << c.flags);
        DriverRecord* d = drv_handOut(c.row);
        d->flags =
            (d->flags & ~uint32_t(DRV_FLAG_AUTO_FEED | DRV_FLAG_CUT_OFF | DRV_FLAG_END_FEED)) |
            c.flags;
        job_->qualityIndex = c.quality;
        // codes() ends with a run in which no write fails, so each hook below follows a completed
        // call of the one before it.
        EXPECT_EQ(codes([&] { return d->beginJob(nullptr); }), c.job);
        EXPECT_EQ(codes([&] { return d->beginPage(nullptr); }), c.page);
        if (c.row != DRV_RASTERGRAPHICS_DCS) {
            EXPECT_EQ(codes([&] { return d->writeBand(32, 4, 0, 1, one, 2, 0); }), band);
        }
        EXPECT_EQ(codes([&] { return d->endPage(); }), c.end);
        EXPECT_EQ(codes([&] { return d->endJob(nullptr); }), c.jobEnd);
    }
    DriverRecord* dcs = drv_handOut(DRV_RASTERGRAPHICS_DCS);
    EXPECT_EQ(codes([&] { return dcs->rasterHeader(32, 4, 1, 0); }), (Codes{-1, -2}));
    // One write per row and no command before it: the two planes give one code each.
    EXPECT_EQ(codes([&] { return dcs->writeBand(32, 4, 0, 1, one, 2, 0); }), (Codes{-2, -2}));

    // The SignJet PRO's prologue, sent by the begin of a job that follows one without bands.
    DriverRecord* signjet = drv_handOut(DRV_GRAPHTEC_SIGNJET_PRO);
    job_->qualityIndex = 0;
    // The first call sends nothing and the second sends the prologue, so each run has to make
    // both. The code checked is that of the second.
    EXPECT_EQ(codes([&] {
                  signjet->beginJob(nullptr);  // arms
                  return signjet->beginJob(nullptr);
              }),
              (Codes{-1, -1, -2, -2, 0, -3}));
    EXPECT_EQ(codes([&] { return signjet->beginPage(nullptr); }), (Codes{0, -3, -4}));
    EXPECT_EQ(codes([&] { return signjet->endPage(); }), (Codes{-1, -2, -3}));

    // The 3x00-CP with a print-mode block.
    const Bytes block = printModeBlock(4);
    std::filesystem::create_directories(host_.dir + "/PRINTMODE");
    std::ofstream(host_.dir + "/PRINTMODE/911.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    DriverRecord* dj = drv_handOut(DRV_HP_DESIGNJET_3000CP);
    job_->qualityIndex = 3;
    // These are the codes of the page without a block plus two: -50 for the block and -55 for the
    // \x1b%-12345X after it.
    EXPECT_EQ(codes([&] { return dj->beginPage(nullptr); }),
              (Codes{-20, -25, -30, -35, -50, -55, -62, -65, -70, -75, -80, -85, -90, -100}));
}

}  // namespace
