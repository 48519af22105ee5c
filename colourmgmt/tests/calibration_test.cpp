// Calibration settings, the RIP's block files read by the library, and the halftone table with
// the ini file that shapes it and the raster defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "colourmgmt/blockfile/block_file.h"
#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/halftone.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/dirs.h"

namespace {

// Gives each test a scratch directory and a halftone table that has not been read yet. The ini
// file is found through dir_config() and not through dir_, so it has to be removed by its own
// path.
class ColourFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("colourmgmt");
        ASSERT_FALSE(dir_.empty());
        // The table is kept once it has been read, so one left by an earlier test would hide what
        // this test puts in the ini file.
        halftone_cleanupModule();
    }
    void TearDown() override {
        std::remove(iniPath().c_str());
        halftone_cleanupModule();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    static std::string iniPath() { return dir_config() + "/" + CM_INI_FILE; }
    static void writeFile(const std::string& p, const std::vector<uint8_t>& data) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test opens it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // A block file: magic, version, body.
    static std::vector<uint8_t> blockFile(uint32_t magic, uint32_t version,
                                          std::vector<uint8_t> body) {
        // The header takes eight bytes, two little-endian words, and the body follows without
        // padding.
        bytes::Writer w;
        w.u32le(magic);
        w.u32le(version);
        w.bytes(body.data(), body.size());
        return std::move(w.data());
    }

    std::string dir_;
};

// Walks the reader through its checks in order: magic, version, body. Each case gets one step
// further than the checks before it. "six bytes" has a whole magic but only two of the four
// version bytes, and "short body" lacks a single byte of the 40.
TEST_F(ColourFiles, RawSettingsFileAnswersEachFaultByItsNumber) {
    const std::vector<uint8_t> body(40, 0x5A);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int expected;
    } cases[] = {
        {"three bytes", {'A', 'C', 'I'}, BLOCK_ERR_MAGIC_SHORT},
        {"other magic", blockFile(BLOCK_MAGIC_CALIBRATION, 1, body), BLOCK_ERR_MAGIC},
        {"six bytes", {'A', 'C', 'I', 'Z', 1, 0}, BLOCK_ERR_VERSION_SHORT},
        {"other version", blockFile(BLOCK_MAGIC_COLOUR_CORRECTION, 2, body), BLOCK_ERR_VERSION},
        {"short body", blockFile(BLOCK_MAGIC_COLOUR_CORRECTION, 1, std::vector<uint8_t>(39, 0x5A)),
         BLOCK_ERR_BODY_SHORT},
        {"complete", blockFile(BLOCK_MAGIC_COLOUR_CORRECTION, 1, body), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("x.zco"), c.file);
        // The 0xEE filling shows whether the buffer was touched. On every fault it must survive,
        // even for the short body, where 39 bytes could have been delivered.
        std::vector<uint8_t> buf(40, 0xEE);
        EXPECT_EQ(cm_readRawSettingsFile(path("x.zco").c_str(), BLOCK_MAGIC_COLOUR_CORRECTION, 1,
                                         buf.data(), buf.size()),
                  c.expected);
        EXPECT_EQ(buf, c.expected == 0 ? body : std::vector<uint8_t>(40, 0xEE));
    }
    std::vector<uint8_t> buf(40, 0xEE);
    EXPECT_EQ(cm_readRawSettingsFile(path("missing").c_str(), BLOCK_MAGIC_COLOUR_CORRECTION, 1,
                                     buf.data(), buf.size()),
              BLOCK_ERR_OPEN);
    EXPECT_EQ(buf, std::vector<uint8_t>(40, 0xEE));
}

// Pins the byte layout of the three record types, since files written with it have to stay
// readable. Fields are set to telling values, encoded, and looked up at fixed offsets.
TEST_F(ColourFiles, RecordsKeepTheirOffsets) {
    CalibrationRecord cal;
    cal.flags = CAL_FLAG_ALL_CHANNELS | CAL_FLAG_CMYK_LIN_VECTOR;
    cal.density[3][10] = 99;
    cal.outputProfile = "printer.icc";
    cal.cmykLinBitmap = "last.zca";
    std::vector<uint8_t> body = blk_encodeCalibration(cal);
    ASSERT_EQ(body.size(), CALIBRATION_BODY_V3);
    EXPECT_EQ(bytes::getU32le(body.data()), 0x1001u);
    // Four curves of 11 points make density[3][10] number 3 * 11 + 10 = 43, the last one. With two
    // bytes each after the four flag bytes it lies at 90, and the output profile follows directly
    // at 92.
    EXPECT_EQ(bytes::getU16le(body.data() + 4 + 2 * 43), 99);
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data() + 92), "printer.icc");
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data() + 3676), "last.zca");
    CalibrationRecord back;
    back.rgbIccBitmap = "kept";
    // A shorter body is a prefix of the full one. The decoder leaves fields beyond its end alone,
    // which is why "kept" survives here and is replaced only by the full body below.
    blk_decodeCalibration(std::span(body).first(CALIBRATION_BODY_V2), back);
    EXPECT_EQ(back.outputProfile, "printer.icc");
    EXPECT_EQ(back.rgbIccBitmap, "kept");
    blk_decodeCalibration(body, back);
    EXPECT_EQ(back.cmykLinBitmap, "last.zca");
    EXPECT_EQ(blk_encodeCalibration(back), body);

    ColourCorrectionRecord cc;
    cc.gamma[3] = 2.0f;
    cc.blackGeneration = -7;
    std::vector<uint8_t> ccBody = blk_encodeColourCorrection(cc);
    ASSERT_EQ(ccBody.size(), COLOUR_CORRECTION_BODY);
    EXPECT_EQ(bytes::getF32le(ccBody.data() + 32), 2.0f);
    // The raw 16 bits read 65529; the cast to a signed type brings back -7.
    EXPECT_EQ(int16_t(bytes::getU16le(ccBody.data() + 38)), -7);

    RasterSettingsRecord rs;
    rs.spotName = "Round";
    rs.angle[0] = 15.0f;
    rs.resolutionReduction = 3;
    std::vector<uint8_t> rsBody = blk_encodeRasterSettings(rs);
    ASSERT_EQ(rsBody.size(), RASTER_SETTINGS_BODY_V2);
    EXPECT_EQ(bytes::getF32le(rsBody.data() + 36), 15.0f);
    RasterSettingsRecord v1;
    // 52 bytes are a whole version 1 body, which ends before resolutionReduction, so that field
    // stays 0 and not 3. One byte less is refused.
    ASSERT_TRUE(blk_decodeRasterSettings(std::span(rsBody).first(52), v1));
    EXPECT_EQ(v1.spotName, "Round");
    EXPECT_EQ(v1.resolutionReduction, 0);
    EXPECT_FALSE(blk_decodeRasterSettings(std::span(rsBody).first(51), v1));
}

// Loads a raw block file through the same Load that reads settings streams, for each of the three
// versions, with the linked flag both clear and set.
TEST_F(ColourFiles, CalibrationSettingsLoadTheRipsCalibrationFile) {
    const size_t bodies[] = {CALIBRATION_BODY_V1, CALIBRATION_BODY_V2, CALIBRATION_BODY_V3};
    for (uint32_t version = 1; version <= 3; ++version)
        for (uint32_t fileFlags : {0u, uint32_t(CAL_FLAG_ALL_CHANNELS)}) {
            SCOPED_TRACE(version);
            CalibrationRecord rec;
            rec.flags = fileFlags;
            for (int ink = 0; ink < 4; ++ink)
                for (int j = 0; j < 11; ++j)
                    rec.density[size_t(ink)][size_t(j)] = int16_t(100 - ink - j);
            std::vector<uint8_t> body = blk_encodeCalibration(rec);
            // The encoder writes the version 3 body; cutting it to the older size gives a valid
            // older body.
            body.resize(bodies[version - 1]);
            writeFile(path("c.zca"), blockFile(BLOCK_MAGIC_CALIBRATION, version, body));

            CCalibSettings s;
            // The object starts with the opposite of what the file says, so the check below passes
            // only if Load really sets or clears the bit.
            s.flags = fileFlags ? 0 : CALIB_FLAG_LINKED;
            FileSettingsStream in;
            ASSERT_TRUE(in.open(path("c.zca")));
            s.Load(in);
            EXPECT_EQ(s.curves[3][10], 100 - 3 - 10);
            EXPECT_EQ(s.curves[0][0], 100);
            EXPECT_EQ((s.flags & CALIB_FLAG_LINKED) != 0, fileFlags != 0);
            EXPECT_EQ(uint32_t(s.version), 0x5A524341u);
            // After a raw file dataSize holds the block version, 1 to 3, and not a count of bytes.
            EXPECT_EQ(s.dataSize, int32_t(version));
        }
}

TEST_F(ColourFiles, CalibrationStreamsOfEveryVersion) {
    CCalibSettings a;
    a.flags = 0;
    a.curves[2][5] = 42;
    a.comment = "written";
    MemorySettingsStream out;
    ASSERT_TRUE(a.Save(out));
    // The 176 bytes are the 44 curve points at four bytes each, and the 7 are the letters of
    // "written" without a terminator. The whole stream is 203 bytes long.
    EXPECT_EQ(out.length(), 12u + 176 + 4 + 4 + 7);
    CCalibSettings b;
    // Both objects have their flags cleared, which turns profiles off; with them on, CompareAll
    // would pass over the changed curve point.
    b.flags = 0;
    EXPECT_EQ(b.CompareAll(a), 1);
    MemorySettingsStream in(out.data());
    b.Load(in);
    EXPECT_EQ(b.CompareAll(a), 0);
    EXPECT_EQ(b.comment, "written");

    // Version 1 has no comment.
    std::vector<uint8_t> v1 = out.data();
    // The version is the first word of the stream. Only that word changes, so the comment bytes
    // are still there and Load has to leave them unread because of the version.
    bytes::putU32le(v1.data(), 1);
    CCalibSettings c;
    c.comment = "mine";
    MemorySettingsStream in1(v1);
    c.Load(in1);
    EXPECT_EQ(c.comment, "mine");
    EXPECT_EQ(c.curves[2][5], 42);

    // Curves count only while profiles are off.
    CCalibSettings p1, p2;
    // Both objects keep their default flags, with profiles on. CompareAll therefore sees no
    // difference, while CompareValues still reports the changed point.
    p2.curves[0][1] = 11;
    EXPECT_EQ(p1.CompareAll(p2), 0);
    EXPECT_EQ(p1.CompareValues(p2), 1);
}

TEST_F(ColourFiles, IdentityCurveGivesTheIdentityLineInBothForms) {
    CCalibSettings s;
    for (bool inverted : {false, true}) {
        // Eleven points bound ten segments. The eleventh entry is the end point, with the final
        // value as its offset and a slope of 0.
        double slope[11], offset[11];
        ASSERT_TRUE(s.curveSegments(2, slope, offset, inverted));
        for (int j = 0; j < 10; ++j) {
            EXPECT_NEAR(slope[j], 1.0, 1e-12) << j;
            EXPECT_NEAR(offset[j], 0.0, 1e-12) << j;
        }
        EXPECT_EQ(offset[10], 1.0);
        EXPECT_EQ(slope[10], 0.0);
    }
    // A curve that prints 50 % at most: inverted, it starts at 0.5 and ends at 1.
    for (int j = 0; j < 11; ++j)
        s.curves[1][size_t(j)] = 5 * j;
    double slope[11], offset[11];
    // The inverted line climbs from 0.5 to 1 over the full input range, so each segment has the
    // slope (1 - 0.5) / 1 = 0.5.
    s.curveSegments(1, slope, offset, true);
    EXPECT_NEAR(offset[0], 0.5, 1e-12);
    EXPECT_NEAR(slope[0], 0.5, 1e-12);
    EXPECT_EQ(offset[10], 1.0);
    // Inks are numbered 0 to 3, so 4 is refused.
    EXPECT_FALSE(s.curveSegments(4, slope, offset, false));
}

// Checks the built-in values first, while no ini file exists, and then writes one. The order
// matters, because the table keeps what it read first, whereas each new CRasterSettings looks at
// the ini file again.
TEST_F(ColourFiles, HalftoneTableAndRasterDefaultsFollowTheIniFile) {
    const HalftoneMethod* row1 = halftone_row(1);
    ASSERT_TRUE(row1);
    EXPECT_EQ(row1->params, "tn_raster=25;");
    EXPECT_EQ(halftone_row(4)->name, "PostScript");
    EXPECT_EQ(halftone_row(4)->code, 240u);
    EXPECT_EQ(halftone_row(4)->params, "");
    EXPECT_EQ(halftone_row(0)->params, "tn_raster=65;");
    EXPECT_FALSE(halftone_row(5));
    CRasterSettings plain;
    EXPECT_EQ(plain.methodName, "Spectrel-Smooth");
    EXPECT_EQ(plain.flags, 258 | RASTER_FLAG_AUTOBLEND);
    EXPECT_EQ(plain.imageCut, 0);
    EXPECT_EQ(plain.name, "Default");

    std::ofstream(iniPath()) << "[Settings]\r\nImageCut=75\r\nAutoBlend=0\r\ntn_raster=40\r\n";
    CRasterSettings fromIni;
    // ImageCut is held between 0 and 50: the 75 above becomes 50, and the -3 further down becomes
    // 0.
    EXPECT_EQ(fromIni.imageCut, 50);
    // AutoBlend=0 takes away the autoblend bit that the default had, and 258 remains.
    EXPECT_EQ(fromIni.flags, 258);
    // The table is read once per load of the library.
    EXPECT_EQ(halftone_row(1)->params, "tn_raster=25;");
    // Dropping the table makes the next halftone_row read the ini file, so 40 now replaces 25.
    halftone_cleanupModule();
    EXPECT_EQ(halftone_row(1)->params, "tn_raster=40;");

    std::ofstream(iniPath()) << "[Settings]\r\nImageCut=-3\r\n";
    EXPECT_EQ(CRasterSettings().imageCut, 0);
}

// Builds the 8 by 8 Bayer matrix independently and compares it with the thresholds in the table's
// hex string, cell by cell. One cell departs from the pattern, and the test holds it to that
// value.
TEST_F(ColourFiles, OrderedDitherThresholdsAreTheBayerCellWithItsOneOddValue) {
    const std::string& text = halftone_row(3)->params;
    EXPECT_EQ(halftone_row(3)->code, 514u);
    size_t open = text.find('<'), close = text.find('>');
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(text.substr(0, open), "/HalftoneType 3 /Width 8 /Height 8 /Thresholds ");
    EXPECT_EQ(text.substr(close + 1), "\r\n");
    std::string hex = text.substr(open + 1, close - open - 1);
    // 64 cells at two hex digits each.
    ASSERT_EQ(hex.size(), 128u);
    int bayer[8][8] = {{0}};
    // Each round doubles the matrix, from 1 to 2, 4 and 8 cells a side: old values are multiplied
    // by 4, and the quadrant adds 0, 2, 3 or 1. The first round gives the rows 0 2 and 3 1; the
    // second begins its top row with 0 8 2 10.
    for (int n = 1; n < 8; n *= 2) {
        const int q[2][2] = {{0, 2}, {3, 1}};
        // A second array is needed because every quadrant still reads the old values in bayer.
        int next[8][8] = {};
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x)
                next[y][x] = 4 * bayer[y % n][x % n] + q[y / n][x / n];
        std::memcpy(bayer, next, sizeof bayer);
    }
    int count189 = 0, count185 = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Cells are stored row by row, so row 2, column 5 is cell 21 and its digits start at
            // 42.
            int v = std::stoi(hex.substr(size_t(2 * (8 * y + x)), 2), nullptr, 16);
            count189 += v == 189;
            count185 += v == 185;
            // A matrix value b becomes the threshold 4 * b + 1, from 1 to 253. Row 2, column 5 has
            // b = 46, which would give 185, but the table holds 189 there.
            EXPECT_EQ(v, y == 2 && x == 5 ? 189 : 4 * bayer[y][x] + 1) << y << "," << x;
        }
    // 189 also belongs to the cell with b = 47, so it occurs twice, and 185 is missing altogether.
    EXPECT_EQ(count189, 2);
    EXPECT_EQ(count185, 0);
    EXPECT_EQ(hex.substr(0, 16), "018121A1098929A9");  // 1, 129, 33, 161, 9, 137, 41, 169
}

}  // namespace
