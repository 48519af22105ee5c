// The Canon, CalComp, Epson and Mimaki printer drivers: the small job of each against its golden
// byte stream, read back by the streams' decoders, the commands that settings and choices select,
// and the code of every failing write.
#include <gtest/gtest.h>

#include <cstring>

#include "rip/tests/drv_fixture.h"

namespace {

using namespace drvfix;
using namespace std::string_literals;
using Codes = std::vector<int32_t>;

// The non-null plane rows of the small job in the order a driver sends them: row by row, plane
// by plane, or (one separation at a time) plane by plane.
std::vector<Bytes> sentRows(bool bySeparation) {
    const std::vector<Bytes> planes = expectedPlanes();
    std::vector<Bytes> rows;
    auto add = [&](int k, int r) {
        // From row 2 on this plane goes out as null and so adds no row to the list.
        if (k == kNullPlane && r >= 2) return;
        const auto* at = planes[size_t(k)].data() + r * kRowBytes;
        rows.emplace_back(at, at + kRowBytes);
    };
    for (int a = 0; a < (bySeparation ? kPlanes : kRows); ++a)
        for (int b = 0; b < (bySeparation ? kRows : kPlanes); ++b)
            bySeparation ? add(a, b) : add(b, a);
    return rows;
}

// Planes of the page's first rows, the rest required blank.
std::vector<Bytes> firstRows(const std::vector<Bytes>& planes, size_t rows, size_t rowBytes) {
    std::vector<Bytes> out;
    for (const Bytes& p : planes) {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(std::all_of(p.begin() + long(rows * rowBytes), p.end(),
                                [](uint8_t b) { return b == 0; }));
        out.emplace_back(p.begin(), p.begin() + long(rows * rowBytes));
    }
    return out;
}

TEST_F(DriverTest, SmallJobsOfTheEscapeAndCalcompPrintersEqualTheirGoldenStreams) {
    host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}] = 0x6;  // direct, no question
    const struct {
        int32_t row;
        const char* golden;
    } cases[] = {
        {DRV_CANON_BJC800, "canon.hex"},          {DRV_CALCOMP_CRYSTALJET, "crystaljet.hex"},
        {DRV_CALCOMP_ECOGRAFIX, "ecografix.hex"}, {DRV_EPSON_STYLUS_3000, "epson360.hex"},
        {DRV_MIMAKI_JV2_130, "jv2.hex"},          {DRV_MIMAKI_JV1300, "jv1300.hex"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(drv_rowName(c.row));
        // The golden bytes alone would not show that the stream still means the right picture, so
        // the returned stream is also decoded and set against the planes.
        const Bytes stream = goldenJob(c.row, c.golden);
        switch (c.row) {
            case DRV_CANON_BJC800: {
                const auto planes = drvtest::decodeCanon(stream, kRowBytes);
                ASSERT_TRUE(planes.has_value());
                EXPECT_EQ(planes->rows, kRows);
                EXPECT_EQ(planes->planes, expectedPlanes());
                break;
            }
            case DRV_CALCOMP_CRYSTALJET:
            case DRV_CALCOMP_ECOGRAFIX: {
                const bool eco = c.row == DRV_CALCOMP_ECOGRAFIX;
                const auto page = drvtest::decodeCalcomp(stream, eco ? 9 : 4);
                ASSERT_TRUE(page.has_value());
                EXPECT_TRUE(page->ended);
                // The page holds one list of rows per separation. Joined in order they must equal
                // sentRows: the EcoGrafix sends kPlanes separations, plane by plane, the
                // CrystalJet a single one with the planes of a row together.
                std::vector<Bytes> rows;
                for (const auto& separation : page->rows)
                    rows.insert(rows.end(), separation.begin(), separation.end());
                EXPECT_EQ(page->rows.size(), eco ? size_t(kPlanes) : 1u);
                EXPECT_EQ(rows, sentRows(eco));
                break;
            }
            case DRV_EPSON_STYLUS_3000: {
                const auto page = drvtest::decodeEpson(stream, kRowBytes, 0);
                ASSERT_TRUE(page.has_value());
                EXPECT_EQ(page->length, kRows);
                EXPECT_EQ(page->planes.planes, expectedPlanes());
                break;
            }
            default: {
                const auto planes = drvtest::decodeMimaki(stream, kRowBytes, kPlanes);
                ASSERT_TRUE(planes.has_value());
                EXPECT_EQ(planes->rows, kRows + 5);  // the page end's line feeds
                EXPECT_EQ(firstRows(planes->planes, kRows, kRowBytes), expectedPlanes());
                break;
            }
        }
    }
}

// ---- Canon BJC-800 ----

TEST_F(DriverTest, CanonPrologueAndRowsOfNullOrZeroPlanes) {
    DriverRecord* d = begin(DRV_CANON_BJC800);
    job_->qualityIndex = 1;
    d->beginPage(nullptr);
    // The recorder keeps one entry per write, so this also fixes how the bytes are split into
    // calls. Two bytes after a command's letter count its data, low byte first: 03 00 stands
    // before dc 01 72.
    EXPECT_EQ(rec_.writes, (std::vector<std::string>{
                               "\x1b", "\x5b\x4b\x02\x00\x00\x0f"s,
                               "\x1b\x28\x67\x03\x00\xdc\x01\x72"s, "\x1b\x28\x62\x01\x00\x01"s,
                               "\x1b\x28\x63\x01\x00\x01"s, "\x1b\x28\x64\x02\x00\x01\x68"s}));
    rec_ = {};
    d->endPage();
    EXPECT_EQ(text(rec_.all()), "\x1b\x28\x62\x01\x00\x00\x1b@\x0c"s);

    // Four null planes, then a zero row of 100 bytes with a fifth plane that is ignored.
    const std::string empty = "\x1b\x28\x41\x00\x00"s;
    // This and the next command differ in the last byte: 0 after K, C and M, 1 after Y, so a row
    // of four planes moves on just once.
    const std::string advance = "\x1b\x28\x65\x02\x00\x00\x00"s;
    const std::string last = "\x1b\x28\x65\x02\x00\x00\x01"s;
    uint8_t* none[4] = {};
    rec_ = {};
    d->writeBand(32, 4, 0, 1, none, 4, 0);
    EXPECT_EQ(text(rec_.all()), empty + "K" + advance + empty + "C" + advance + empty + "M" +
                                    advance + empty + "Y" + last);
    // A plane of zeros is still coded and sent, unlike a null one: 100 zero bytes are the PackBits
    // run 9D 00 (257 - 100 = 157), and the count 02 00 takes in those two bytes but not the colour
    // letter.
    Bytes zeros(100, 0);
    uint8_t* five[5] = {zeros.data(), nullptr, nullptr, nullptr, zeros.data()};
    rec_ = {};
    d->writeBand(800, 100, 0, 1, five, 5, 0);
    EXPECT_EQ(text(rec_.all()), "\x1b\x28\x41\x02\x00K\x9d\x00"s + advance + empty + "C" + advance +
                                    empty + "M" + advance + empty + "Y" + last);
    // Two planes: the missing ones go out empty.
    rec_ = {};
    d->writeBand(32, 4, 0, 1, none, 2, 0);
    EXPECT_EQ(text(rec_.all()), empty + "K" + advance + empty + "C" + advance + empty + "M" +
                                    advance + empty + "Y" + last);
}

TEST_F(DriverTest, CanonSheetSetsTheMediaAndKeepsTheCustomSize) {
    // An index below the table becomes 0 and one beyond it 4, and the corrected index is saved. At
    // index 0 the stored size becomes the media's, where a width of 0 or -5 gives way to 290 and a
    // height of 0 to 558.8. At the other indices the table sets the media and the stored size
    // comes back unchanged.
    const struct {
        int32_t index;
        double width, height;   // stored
        double mediaW, mediaH;  // the record's
        int32_t savedIndex;
        double savedW, savedH;
    } cases[] = {
        {2, 100, 150, 200, 285, 2, 100, 150},  // A4 whatever the custom size
        {0, 0, 600, 290, 600, 0, 290, 600},    // custom, the width's default
        {0, -5, 0, 290, 558.8, 0, 290, 558.8},
        {7, 100, 150, 285, 550, 4, 100, 150},  // beyond the table: "Maximal"
        {-3, 123, 456, 123, 456, 0, 123, 456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        host_.numbers[{"Canon BJC-800", "SIZE_INDX"}] = c.index;
        g_doubles = {{{"Canon BJC-800", "WIDTH"}, c.width},
                     {{"Canon BJC-800", "HEIGHT"}, c.height}};
        start();
        DriverRecord* d = drv_handOut(DRV_CANON_BJC800);
        EXPECT_DOUBLE_EQ(d->widthMm, c.mediaW);
        EXPECT_DOUBLE_EQ(d->heightMm, c.mediaH);
        // The settings are written back at exit, so the saved values can be checked only after it.
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        // The inner parentheses are needed: the macro would otherwise split its argument at the
        // comma between the braces.
        EXPECT_EQ((host_.numbers[{"Canon BJC-800", "SIZE_INDX"}]), c.savedIndex);
        EXPECT_DOUBLE_EQ((g_doubles[{"Canon BJC-800", "WIDTH"}]), c.savedW);
        EXPECT_DOUBLE_EQ((g_doubles[{"Canon BJC-800", "HEIGHT"}]), c.savedH);
    }
}

// ---- CalComp ----

TEST_F(DriverTest, CrystalJetControlBlockNamesTheJob) {
    DriverRecord* d = begin(DRV_CALCOMP_CRYSTALJET);
    job_->qualityIndex = 1;
    int document = 0;
    host_.title = "SIGN.KAL";
    // The title is used when beginJob gets a non-null pointer; the null case below gets a fixed
    // name although the host has a title.
    d->beginJob(&document);
    d->beginPage(&document);
    d->psJobSetup();
    // Nothing has gone out yet: the control block waits for the page's first raster header.
    EXPECT_TRUE(rec_.writes.empty());
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [720 720] >>setpagedevice"}));
    // The width is sent in bytes, high byte first: 1000 / 8 = 125, the 00 7d in the binary part.
    d->rasterHeader(1000, 50, 1, 0);
    d->rasterHeader(1000, 50, 1, 1);  // only the first separation's header
    EXPECT_EQ(text(rec_.all()),
              "&&&&CALCOMP DEVICE CONTROL\nCCRF()\nJOB_NAME(SIGN.KAL)\nJUSTIFICATION(EDGE)\n"
              "PRINTER_MODE(720,0,0,0,0)\n^^^^END OF FILE\n"
              "\x02\x00\x06\x08\x00\x08\x08\x00\x04\x00\x7d\x00\x0b\x00\x00\x00\x02\x05\x0f"s);
    rec_ = {};
    d->endPage();
    EXPECT_EQ(text(rec_.all()), "\x00\x03\x00\x00"s);
    d->endJob(&document);

    // A bracket or a line feed in the name cannot end the line or add control lines; a long name
    // is cut to the printer's 128 bytes.
    const struct {
        std::string title;
        void* data;
        std::string line;
    } cases[] = {
        {"a)\nB", &document, "JOB_NAME(a__B)\n"},
        {"x(y", &document, "JOB_NAME(x_y)\n"},
        {"SIGN.KAL", nullptr, "JOB_NAME(Kalvio)\n"},
        {std::string(200, 'n'), &document, "JOB_NAME(" + std::string(127, 'n') + ")\n"},
    };
    for (const auto& c : cases) {
        host_.title = c.title;
        d->beginJob(c.data);
        rec_ = {};
        // A header for separation 0 brings the control block with it, and the name is the block's
        // third write, after the opening line and CCRF().
        d->rasterHeader(32, 4, 1, 0);
        ASSERT_GE(rec_.writes.size(), 3u);
        EXPECT_EQ(rec_.writes[2], c.line);
        d->endJob(c.data);
    }
}

TEST_F(DriverTest, EcoGrafixHeaderModesAndSeparations) {
    DriverRecord* d = begin(DRV_CALCOMP_ECOGRAFIX);
    // No page has begun, so the header stands alone here. The width goes out in bytes, high byte
    // first: 4000 / 8 = 500, which is 01 f4.
    d->rasterHeader(4000, 4800, 1, 0);
    EXPECT_EQ(text(rec_.all()), "\x00\x04\x01\xf4\x00\x01\x00\x0d\x00"s);

    job_->separationMode = 3;
    job_->qualityIndex = 3;
    rec_ = {};
    d->beginPage(nullptr);
    d->psJobSetup();
    // The raster mode is the second write of the page begin. Quality 1, 2 and 3 name PROOF,
    // STANDARD and ENHANCED; at quality 0 the line is left out and CCRF() takes its place.
    EXPECT_EQ(rec_.writes[1], "Rast_Mode(ENHANCED)\n");
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</Separations true >>setpagedevice",
                                                 "<</SeparationOrder [/Magenta] >>setpagedevice",
                                                 "<</HWResolution [400 800] >>setpagedevice"}));
    // Mode 0 switches separations off; 1 to 4 select Black, Cyan, Magenta and Yellow. Of the
    // qualities tried here just 3 asks for a resolution, so none of these cases lists one. A null
    // rasterMode marks a page begin without that line.
    const struct {
        int32_t mode, quality;
        std::vector<std::string> ps;
        const char* rasterMode;
    } cases[] = {
        {0, 0, {"<</Separations false >>setpagedevice"}, nullptr},
        {1,
         1,
         {"<</Separations true >>setpagedevice", "<</SeparationOrder [/Black] >>setpagedevice"},
         "Rast_Mode(PROOF)\n"},
        {2,
         2,
         {"<</Separations true >>setpagedevice", "<</SeparationOrder [/Cyan] >>setpagedevice"},
         "Rast_Mode(STANDARD)\n"},
        {4,
         0,
         {"<</Separations true >>setpagedevice", "<</SeparationOrder [/Yellow] >>setpagedevice"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        job_->separationMode = c.mode;
        job_->qualityIndex = c.quality;
        rec_ = {};
        d->beginPage(nullptr);
        d->psJobSetup();
        EXPECT_EQ(rec_.ps, c.ps);
        EXPECT_EQ(rec_.writes[1], c.rasterMode ? c.rasterMode : "CCRF()\n");
    }
    // Buffered output: 00 0A 01 before 00 08 08.
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}] = 0x5;
    d = begin(DRV_CALCOMP_ECOGRAFIX);
    EXPECT_EQ(d->beginJob(nullptr), 0);  // no question asked
    d->beginPage(nullptr);
    EXPECT_EQ(rec_.writes[rec_.writes.size() - 2], "\x00\x0a\x01"s);
    EXPECT_EQ(rec_.writes.back(), "\x00\x08\x08"s);
}

// ---- Epson Stylus Color 3000 ----

// A page of rows x rowBytes per plane with every row's bytes different.
std::vector<Bytes> pagePlanes(int rows, int rowBytes, int planes = 4) {
    std::vector<Bytes> out(static_cast<size_t>(planes));
    // Values run from 1 to 251, so a blank row can never pass for a sent one. The 13 per row
    // shifts the pattern: in plane 0 with 8 bytes a row, row 0 starts with 1 and row 1 with 8 * 7
    // + 13 + 1 = 70.
    for (int p = 0; p < planes; ++p)
        for (int i = 0; i < rows * rowBytes; ++i)
            out[size_t(p)].push_back(uint8_t((i * 7 + p * 31 + i / rowBytes * 13) % 251 + 1));
    return out;
}

// The page sent in bands of bandRows.
Bytes sendPage(DriverRecord* d, std::vector<Bytes>& planes, int rows, int rowBytes, int bandRows,
               Recorder& rec) {
    d->beginPage(nullptr);
    d->rasterHeader(rowBytes * 8, rows, 1, 0);
    for (int first = 0; first < rows; first += bandRows) {
        // The last band may be short: 70 rows in bands of 16 end with rows 64 to 69.
        const int end = std::min(rows, first + bandRows);
        std::vector<uint8_t*> p;
        for (Bytes& plane : planes)
            p.push_back(plane.data() + first * rowBytes);
        d->writeBand(rowBytes * 8, rowBytes, first, end, p.data(), int32_t(p.size()), 0);
    }
    d->endPage();
    return rec.all();
}

// Commands that contain zero bytes need the s suffix at the caller; without it the string would
// end at the first zero. The search moves on by one byte after a match, so overlapping matches
// count too.
size_t countOf(const Bytes& in, const std::string& text) {
    const Bytes what(text.begin(), text.end());
    size_t n = 0;
    for (auto it = in.begin();
         (it = std::search(it, in.end(), what.begin(), what.end())) != in.end(); ++it)
        ++n;
    return n;
}

TEST_F(DriverTest, EpsonInterleavesItsPassesAt720Dpi) {
    DriverRecord* d = begin(DRV_EPSON_STYLUS_3000);
    job_->qualityIndex = 1;
    d->beginJob(nullptr);
    d->psJobSetup();
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [720 720] >>setpagedevice"}));
    constexpr int rows = 100, rb = 8;
    std::vector<Bytes> planes = pagePlanes(rows, rb);
    // The first pass comes after 64 rows.
    rec_ = {};
    d->beginPage(nullptr);
    d->rasterHeader(rb * 8, rows, 1, 0);
    std::vector<uint8_t*> p;
    for (Bytes& plane : planes)
        p.push_back(plane.data());
    // The end row is exclusive: rows 0 to 62 are only stored, and row 63 completes the 64 that the
    // first pass needs, with one raster command per plane.
    d->writeBand(rb * 8, rb, 0, 63, p.data(), 4, 0);
    EXPECT_EQ(countOf(rec_.all(), "\x1b."), 0u);
    for (uint8_t*& q : p)
        q += 63 * rb;
    d->writeBand(rb * 8, rb, 63, 64, p.data(), 4, 0);
    EXPECT_EQ(countOf(rec_.all(), "\x1b."), 4u);
    for (uint8_t*& q : p)
        q += rb;
    d->writeBand(rb * 8, rb, 64, rows, p.data(), 4, 0);
    EXPECT_EQ(countOf(rec_.all(), "\x1b."), 4u);
    // The 36 rows after the first pass are still held back; the page end prints them with four
    // more passes.
    d->endPage();
    const Bytes stream = rec_.all();
    EXPECT_EQ(countOf(stream, "\x1b(C\x02\x00\x64\x00"s), 1u);
    EXPECT_EQ(countOf(stream, "\x1b(U\x01\x00\x05"s), 1u);
    // The first 40 stands for 64 rows and 40 00 for 64 dots, low byte first: 8 bytes of 8 dots.
    EXPECT_EQ(countOf(stream, "\x1b.\x01\x14\x05\x40\x40\x00"s), 20u);  // 5 passes x 4 planes
    EXPECT_EQ(stream.back(), 0x0C);
    const auto page = drvtest::decodeEpson(stream, rb, 189);
    ASSERT_TRUE(page.has_value());
    // Four passes advance the head by 63, 63, 63 and 67 units: phases 3, 2, 1, 0.
    EXPECT_EQ(page->positions, (std::vector<int32_t>{0, 63, 126, 189, 256, 319}));
    EXPECT_EQ(page->planes.planes, planes);
    EXPECT_EQ(page->shifted, 0);
}

TEST_F(DriverTest, EpsonPrintsEachPassTwiceAt1440Dpi) {
    DriverRecord* d = begin(DRV_EPSON_STYLUS_3000);
    job_->qualityIndex = 2;
    d->beginJob(nullptr);
    d->psJobSetup();
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [1440 720] >>setpagedevice"}));
    constexpr int rows = 70, rb = 8;
    std::vector<Bytes> planes = pagePlanes(rows, rb);
    rec_ = {};
    const Bytes stream = sendPage(d, planes, rows, rb, 16, rec_);
    EXPECT_EQ(countOf(stream, "\x1b(s\x01\x00\x02"s), 1u);
    // Five passes (one after 64 rows, four at the end, so that the six rows after the first pass
    // meet all four phases), two sub-passes of 4 x 8 dots each; only the second moves right by
    // 1/1440 inch.
    EXPECT_EQ(countOf(stream, "\x1b.\x01\x14\x05\x40\x20\x00"s), 5u * 2 * 4);
    EXPECT_EQ(countOf(stream, "\x1b(\\\x04\x00\xa0\x05\x01\x00"s), 5u * 4);
    const auto page = drvtest::decodeEpson(stream, rb, 189);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->shifted, 5 * 4);
    EXPECT_EQ(page->planes.planes, planes);
}

TEST_F(DriverTest, EpsonPageLengthIsThePagesOwnHeight) {
    DriverRecord* d = begin(DRV_EPSON_STYLUS_3000);
    d->beginJob(nullptr);
    // The length goes out low byte first, so 300 is 2c 01 and the cap 31190 is d6 79. The 300
    // after 40000 shows that a page takes no length over from the one before.
    const struct {
        int32_t rows;
        std::string length;
    } cases[] = {{4, "\x1b(C\x02\x00\x04\x00"s},
                 {40000, "\x1b(C\x02\x00\xd6\x79"s},  // at most 31190
                 {300, "\x1b(C\x02\x00\x2c\x01"s}};
    for (const auto& c : cases) {
        rec_ = {};
        d->beginPage(nullptr);
        // The height first arrives with the raster header, so the page's commands wait for it.
        EXPECT_TRUE(rec_.writes.empty());
        d->rasterHeader(32, c.rows, 1, 0);
        EXPECT_EQ(countOf(rec_.all(), c.length), 1u) << c.rows;
        // A page without bands ends with the form feed alone.
        rec_ = {};
        d->endPage();
        EXPECT_EQ(rec_.writes, (std::vector<std::string>{"\x0c"}));
    }
}

// ---- Mimaki ----

TEST_F(DriverTest, MimakiPageBeginsByQualityAndDirection) {
    DriverRecord* d = begin(DRV_MIMAKI_JV2_130);
    // MP is sent at quality 1, 2 and 5 but not at 0 and 3; its second byte is 1, or 0 when the
    // bidirectional flag is set. MD holds one value twice, low byte first: 68 01 is 360 and d0 02
    // is 720. The cases with 720 are the fine ones, which also send a PostScript command.
    const std::string mp = "MP\x08\x01\xff\xff\xff\xff\xff\xff\x00"s;
    const struct {
        int32_t quality;
        uint32_t flags;
        std::string page;
        bool fine;
    } cases[] = {
        {0, 0, "MD\x68\x01\x68\x01"s, false},
        {3, 0, "MD\xd0\x02\xd0\x02"s, true},
        {5, 0, "MD\xd0\x02\xd0\x02"s + mp, true},
        {5, DRV_FLAG_BIDIRECTIONAL, "MD\xd0\x02\xd0\x02MP\x08\x00\xff\xff\xff\xff\xff\xff\x00"s,
         true},
        {1, 0, "MD\x68\x01\x68\x01MP\x02\x01\xff\xff\xff\xff\xff\xff\x00"s, false},
        {2, 0, "MD\x68\x01\x68\x01MP\x04\x01\xff\xff\xff\xff\xff\xff\x00"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        job_->qualityIndex = c.quality;
        // Just the one bit is replaced: the record's other flags stay, and a bit set by the
        // previous case is cleared.
        d->flags = (d->flags & ~uint32_t(DRV_FLAG_BIDIRECTIONAL)) | c.flags;
        rec_ = {};
        d->beginPage(nullptr);
        EXPECT_EQ(text(rec_.all()), c.page);
        d->psJobSetup();
        EXPECT_EQ(rec_.ps.size(), c.fine ? 1u : 0u);
    }

    DriverRecord* jv = drv_handOut(DRV_MIMAKI_JV1300);
    job_->qualityIndex = 3;
    rec_ = {};
    jv->beginPage(nullptr);
    jv->psJobSetup();
    // Coded as PackBits, 00 12 is one literal byte and fe 34 is 34 three times (257 - 3 = 254).
    // The 20 00 before the data is the width of 32 dots.
    Bytes row = {0x12, 0x34, 0x34, 0x34};
    uint8_t* one[] = {row.data()};
    jv->writeBand(32, 4, 0, 1, one, 1, 0);
    EXPECT_EQ(text(rec_.all()),
              "\x1b(U\x01\x00\x05\x1b(i\x01\x00\x01"
              "\x1br\x00\x1b.\x01\x05\x05\x01\x20\x00\x00\x12\xfe\x34\r\n"s);
    EXPECT_EQ(rec_.ps, (std::vector<std::string>{"<</HWResolution [720 720] >>setpagedevice"}));
    job_->qualityIndex = 2;
    rec_ = {};
    jv->beginPage(nullptr);
    jv->psJobSetup();
    EXPECT_EQ(text(rec_.all()), "\x1b(U\x01\x00\x05\x1b(i\x01\x00\x00"s);
    EXPECT_EQ(rec_.ps.size(), 1u);
}

TEST_F(DriverTest, MimakiSixInkSetsSelectTheirColours) {
    DriverRecord* d = begin(DRV_MIMAKI_JV2_130);
    // beginJob turns the separation mode into the record's colour model, and the bands then put
    // the fifth and sixth plane under the colour commands listed here.
    const struct {
        int32_t separation;
        uint32_t model;
        std::string fifth, sixth;
    } cases[] = {
        {5, 0x10, "\x1b(r\x02\x00\x01\x02"s, "\x1b(r\x02\x00\x01\x01"s},
        {6, 0x4, "\x1b(r\x02\x00\x00\x05"s, "\x1b(r\x02\x00\x00\x06"s},
    };
    for (const auto& c : cases) {
        job_->separationMode = c.separation;
        rec_ = {};
        d->beginJob(nullptr);
        EXPECT_EQ(d->colourModel, c.model);
        std::vector<Bytes> planes = pagePlanes(3, 4, 6);
        planes[1].assign(planes[1].size(), 0);  // an empty plane: its CR alone
        std::vector<uint8_t*> p;
        for (Bytes& plane : planes)
            p.push_back(plane.data());
        p[3] = nullptr;
        d->writeBand(32, 4, 0, 3, p.data(), 6, 0);
        d->endPage();
        const Bytes stream = rec_.all();
        EXPECT_EQ(countOf(stream, c.fifth), 3u);
        EXPECT_EQ(countOf(stream, c.sixth), 3u);
        const auto back = drvtest::decodeMimaki(stream, 4, 6);
        ASSERT_TRUE(back.has_value());
        // Plane 3 was sent as null and reads back blank, so the expected data is cleared to match.
        planes[3].assign(planes[3].size(), 0);
        EXPECT_EQ(firstRows(back->planes, 3, 4), planes);
    }
    // The plot window's separation list.
    job_->separationMode = 5;
    // The host call is swapped so that the dialog items land in g_deviceItems, and put back before
    // the assertions, which may leave the test early.
    const PlugHostService host = pf_module().host;
    pf_module().host = itemsService;
    g_deviceItems.clear();
    d->addDialogItems();
    pf_module().host = host;
    ASSERT_EQ(g_deviceItems.size(), 2u);
    EXPECT_EQ(g_deviceItems[1], "5");
    // A row of empty planes: CR per plane, one LF.
    uint8_t* none[4] = {};
    rec_ = {};
    drv_handOut(DRV_MIMAKI_JV1300)->writeBand(32, 4, 0, 1, none, 4, 0);
    EXPECT_EQ(text(rec_.all()), "\r\r\r\r\n");
}

TEST_F(DriverTest, SeparationModeIsKeptByTheEpsonAndTheJv2) {
    host_.numbers[{"Epson-StylusColor-3000", "COLSEPINDEX"}] = 3;
    start();
    EXPECT_EQ(job_->separationMode, 3);  // the last of them loaded
    // Both drivers share the job's one mode, so exit stores the same 6 under each key.
    job_->separationMode = 6;
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    EXPECT_EQ((host_.numbers[{"Epson-StylusColor-3000", "COLSEPINDEX"}]), 6);
    EXPECT_EQ((host_.numbers[{"Mimaki JV2-130", "COLSEPINDEX"}]), 6);
    // The index operator would create the missing key, so count asks for it.
    EXPECT_EQ(host_.numbers.count({"Mimaki JV-1300", "COLSEPINDEX"}), 0u);
}

// ---- failing writes ----

TEST_F(DriverTest, EveryFailingWriteOfTheEscapeAndCalcompPrintersGivesItsCode) {
    host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}] = 0x5;  // buffered, no question
    start();
    job_->ops.outWrite = recordWrite;
    job_->ops.psWrite = recordPs;
    std::vector<Bytes> planes = smallPlanes();
    // Plane 0 starts 4 bytes in, at its second row for the 4 bytes a row passed to writeBand.
    uint8_t* one[] = {planes[0].data() + 4, planes[1].data()};
    const struct {
        int32_t row;
        int32_t quality;
        // One code for each write of the call, in order: what the call returns when that write
        // fails. An empty list means no writes, or for header that the record may lack the call.
        // In the Canon's band K and C take five writes each; M and Y are missing and have no data
        // write, so -4 is absent there: 5 + 5 + 4 + 4 = 18. The CrystalJet comes twice because
        // quality 1 answers -35 where quality 0 answers -30.
        Codes job, page, header, band, end;
    } cases[] = {
        {DRV_CANON_BJC800,
         0,
         {},
         {-1, -2, -2, -1, -3, -4},
         {},
         {-1, -2, -3, -4, -5, -1, -2, -3, -4, -5, -1, -2, -3, -5, -1, -2, -3, -5},
         {-4, -1, -2, -1}},
        {DRV_CALCOMP_CRYSTALJET,
         0,
         {},
         {},
         {-1, -2, -10, -20, -30, -40, -50, -60, -1, -2, -10},
         {-2, -2},
         {-1}},
        {DRV_CALCOMP_CRYSTALJET,
         1,
         {},
         {},
         {-1, -2, -10, -20, -35, -40, -50, -60, -1, -2, -10},
         {-2, -2},
         {-1}},
        {DRV_CALCOMP_ECOGRAFIX,
         1,
         {},
         {-10, -15, -18, -20, -25, -30, -40},
         {-1, -2, -3, -4, -1},
         {-2, -2},
         {-1}},
        {DRV_MIMAKI_JV2_130,
         5,
         {-1, -2},
         {-10, -20, -30, -40, -50, -60, -70, -80, -90, -100, -110, -120, -130, -140, -150},
         {},
         // The row's bytes are not checked: the channel answers a failing write itself.
         {-40, -50, -50, -70, -80, -90, 0, -110, -10, -50, -50, -70, -80, -90, 0, -110, -120},
         {-10, -20}},
        {DRV_MIMAKI_JV1300,
         1,
         {-1, -2},
         {-1, -10, -1, -20},
         {},
         {-40, -50, -50, -60, -80, -90, 0, -110, -10, -50, -50, -60, -80, -90, 0, -110, -120},
         {-10, -20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << drv_rowName(c.row) << " quality " << c.quality);
        DriverRecord* d = drv_handOut(c.row);
        job_->qualityIndex = c.quality;
        EXPECT_EQ(codes([&] { return d->beginJob(nullptr); }), c.job);
        EXPECT_EQ(codes([&] { return d->beginPage(nullptr); }), c.page);
        // The raster header call is optional in a record, so the pointer is tested before use;
        // without it the header list is not compared.
        if (d->rasterHeader) {
            EXPECT_EQ(codes([&] { return d->rasterHeader(32, 4, 1, 0); }), c.header);
        }
        EXPECT_EQ(codes([&] { return d->writeBand(32, 4, 0, 1, one, 2, 0); }), c.band);
        EXPECT_EQ(codes([&] { return d->endPage(); }), c.end);
        EXPECT_EQ(codes([&] { return d->endJob(nullptr); }), Codes{});
    }

    // The Epson's page begin goes out with the page's first raster header; a failure there is
    // answered by the bands and the page end.
    DriverRecord* epson = drv_handOut(DRV_EPSON_STYLUS_3000);
    job_->qualityIndex = 0;
    EXPECT_EQ(codes([&] { return epson->beginJob(nullptr); }), (Codes{-1, -2, -3, -4}));
    // beginPage belongs inside the call: the page begin goes out once per page, so each try needs
    // a new page. Each of the eight writes gives the same -20.
    EXPECT_EQ(codes([&] {
                  epson->beginPage(nullptr);
                  return epson->rasterHeader(32, 4, 1, 0);
              }),
              Codes(8, -20));
    rec_ = {};
    rec_.failAt = 3;
    epson->beginPage(nullptr);
    epson->rasterHeader(32, 4, 1, 0);
    // Writes succeed again from here, yet the band answers -20 and sends nothing: the failure is
    // kept until the page has ended.
    rec_.failAt = -1;
    const size_t sent = rec_.writes.size();
    EXPECT_EQ(epson->writeBand(32, 4, 0, 1, one, 2, 0), -20);
    EXPECT_EQ(rec_.writes.size(), sent);
    EXPECT_EQ(epson->endPage(), -20);
    // A pass at 360 dpi: per plane colour, raster, row, CR; then the head's move. A failed pass
    // still moves the ring on, so the next row has its place.
    epson->beginPage(nullptr);
    epson->rasterHeader(32, 4, 1, 0);
    // The new beginPage has cleared the earlier failure. Two planes of four writes and one move
    // make the nine.
    EXPECT_EQ(codes([&] { return epson->writeBand(32, 4, 0, 1, one, 2, 0); }), Codes(9, -20));
    // The row has gone out with its band, so the page end has a single write left.
    EXPECT_EQ(codes([&] { return epson->endPage(); }), (Codes{-20}));
}

}  // namespace
