// The RIP's colour settings files: the block file codes, the three records with their versions,
// the spot function table, the text-line reader and the ICC colour space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "rip/rip.h"

namespace {

namespace fs = std::filesystem;

// Feeds hand-made files to the settings readers and checks result codes, decoded records and what
// the writers leave on disk. header() makes the 8 bytes that open a block file, a four-character
// magic and a little-endian version, and a test appends a whole, cut or foreign body to them. The
// fixture's write() puts the file in a scratch directory, which the job context published through
// rip_module() also names as its path. Records are compared by their encoded bytes. The spot table
// must be built before raster settings are read, since a spot is looked up there by name.
std::string header(const char* magic, uint32_t version) {
    std::string h(magic, 4);
    uint8_t v[4];
    bytes::putU32le(v, version);
    // The length is given explicitly because the version holds zero bytes, at which a plain C
    // string would end.
    return h + std::string(reinterpret_cast<char*>(v), 4);
}

// A job context of its own in place of the plug-in's, with RIP_PATH in the test's directory.
class SettingsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-ripset");
        ASSERT_FALSE(dir_.empty());
        job_ = std::make_unique<JobContext>();
        text_copy(job_->ripPath, sizeof job_->ripPath, dir_);
        // The module holds a bare pointer while the fixture owns the context, so TearDown clears
        // it before job_ is destroyed.
        rip_module().job = job_.get();
    }
    void TearDown() override {
        rip_module().job = nullptr;
        fs::remove_all(dir_);
    }
    // Replaces a file of the same name, which lets loops reuse one name. It creates no folders, so
    // SPOT has to exist before anything is written into it.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
    std::unique_ptr<JobContext> job_;
};

TEST_F(SettingsFilesTest, BlockFilesAreReadAndWrittenWithTheirCodes) {
    const std::string body(40, '\x07');
    // The codes follow the order of reading: -2 for a file ending inside the magic, -3 for a wrong
    // magic, -4 for an end inside the version, -5 for a wrong version and -6 for a body shorter
    // than asked. Bytes after the body are ignored.
    const struct {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"3 bytes", "ACI", -2},
        {"other magic", header("ACRZ", 1) + body, -3},
        {"6 bytes", "ACIZ\x01\x00", -4},
        {"other version", header("ACIZ", 2) + body, -5},
        {"short body", header("ACIZ", 1) + body.substr(1), -6},
        {"complete, with bytes after it", header("ACIZ", 1) + body + "tail", 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(40, 0);
        EXPECT_EQ(rip_readBlockFile(write("f", c.bytes).c_str(), BLOCK_MAGIC_COLOUR_CORRECTION, 1,
                                    out.data(), out.size()),
                  c.result)
            << c.what;
        // The buffer is compared only on success; what a failed read leaves in it is not laid down
        // here.
        if (c.result == 0) {
            EXPECT_EQ(std::string(out.begin(), out.end()), body);
        }
    }
    uint8_t out[4];
    EXPECT_EQ(rip_readBlockFile((dir_ + "/missing").c_str(), BLOCK_MAGIC_RASTER, 2, out, 4), -1);

    // Written whole, replacing what was there; a directory that is missing cannot take it.
    const std::string path = write("w.ZRA", "older and longer than the new file");
    EXPECT_EQ(rip_writeBlockFile(path.c_str(), BLOCK_MAGIC_RASTER, 2, "abc", 3), 0);
    EXPECT_EQ(kaltest::readFile(path), header("ARRZ", 2) + "abc");
    EXPECT_EQ(rip_writeBlockFile((dir_ + "/no/w.ZRA").c_str(), BLOCK_MAGIC_RASTER, 2, "abc", 3),
              -1);
}

TEST_F(SettingsFilesTest, CalibrationVersionsFallBackWithoutColourManagement) {
    CalibrationRecord full;
    rip_resetCalibration(&full);
    full.flags = CAL_FLAG_COLOUR_MANAGEMENT | CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_ALL_CHANNELS;
    // The reset gives 50 at this step, so 62 shows that the table came from the file and not from
    // the defaults.
    full.density[3][5] = 62;
    full.outputProfile = "printer.icc";
    full.rgbIccBitmap = "photo.icc";
    full.cmykLinVector = "lin.zca";
    const std::string v3 = dir_ + "/full.ZCA";
    ASSERT_EQ(rip_writeCalibration(&full, v3.c_str()), 0);
    // The older versions are cut from these bytes below: their bodies are the first 348 and the
    // first 92 bytes of the version 3 body.
    const std::string bytes = kaltest::readFile(v3);
    ASSERT_EQ(bytes.size(), 8u + 3932u);
    EXPECT_EQ(bytes.substr(0, 8), header("ACRZ", 3));

    CalibrationRecord back;
    ASSERT_EQ(rip_readCalibration(&back, v3.c_str()), 0);
    EXPECT_EQ(blk_encodeCalibration(back), blk_encodeCalibration(full));

    // Version 2 takes flags and table; colour management and the output profile go whatever the
    // file held.
    CalibrationRecord old;
    // A version 2 body does not carry this text, so the name set beforehand must survive the read,
    // even though the version 3 file held "photo.icc".
    old.rgbIccBitmap = "kept.icc";
    const std::string v2 = write("v2.ZCA", header("ACRZ", 2) + bytes.substr(8, 348));
    ASSERT_EQ(rip_readCalibration(&old, v2.c_str()), 0);
    // The file's flags had colour management set; the read drops that bit and takes the others.
    EXPECT_EQ(old.flags, CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_ALL_CHANNELS);
    EXPECT_EQ(old.density, full.density);
    EXPECT_EQ(old.outputProfile, "");
    EXPECT_EQ(old.rgbIccBitmap, "kept.icc");

    // Version 1: 100 bytes in all.
    CalibrationRecord one;
    const std::string v1 = write("v1.ZCA", header("ACRZ", 1) + bytes.substr(8, 92));
    ASSERT_EQ(kaltest::readFile(v1).size(), 100u);
    ASSERT_EQ(rip_readCalibration(&one, v1.c_str()), 0);
    EXPECT_EQ(one.density[3][5], 62);
    EXPECT_EQ(one.flags, CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_ALL_CHANNELS);

    // Version 3 cut at 2000 bytes: short for itself, of another version for the older ones; the
    // record keeps its table, but not its colour management.
    const std::string cut = write("cut.ZCA", bytes.substr(0, 2000));
    std::vector<uint8_t> buffer(3932);
    // The reader falls back through the versions. This file fails as version 3 with -6, but the
    // older versions find a foreign version number, and their -5 is what rip_readCalibration
    // returns.
    EXPECT_EQ(rip_readBlockFile(cut.c_str(), BLOCK_MAGIC_CALIBRATION, 3, buffer.data(), 3932), -6);
    EXPECT_EQ(rip_readBlockFile(cut.c_str(), BLOCK_MAGIC_CALIBRATION, 2, buffer.data(), 348), -5);
    CalibrationRecord kept = full;
    // The file holds 10 here, from the reset. If 33 is still there afterwards, no part of the
    // short body was copied into the record.
    kept.density[0][1] = 33;
    EXPECT_EQ(rip_readCalibration(&kept, cut.c_str()), -5);
    EXPECT_EQ(kept.density[0][1], 33);
    EXPECT_EQ(kept.flags, CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_ALL_CHANNELS);
    EXPECT_EQ(kept.outputProfile, "");
    EXPECT_EQ(kept.rgbIccBitmap, "photo.icc");

    // The reset gives the identity table and flags 0x1 and leaves the texts.
    rip_resetCalibration(&kept);
    // Overwrites both changed steps, the 33 and the 62, with the straight line from 0 to 100.
    for (const auto& ink : kept.density)
        for (int step = 0; step < 11; ++step)
            EXPECT_EQ(ink[size_t(step)], step * 10);
    EXPECT_EQ(kept.flags, 0x1u);
    EXPECT_EQ(kept.rgbIccBitmap, "photo.icc");
}

TEST_F(SettingsFilesTest, ColourCorrectionHasOneVersionAndItsDefaults) {
    ColourCorrectionRecord r;
    rip_resetColourCorrection(&r);
    EXPECT_EQ(r.flags, 0x7u);
    EXPECT_EQ(r.underColourRemoval, 100);
    EXPECT_EQ(r.blackGeneration, 100);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.brightness[size_t(i)], 0);
        EXPECT_EQ(r.contrast[size_t(i)], 0);
        EXPECT_EQ(r.gamma[size_t(i)], 1.0f);
    }
    // Values other than the defaults, so that a read which only reset the record would not pass
    // the comparison.
    r.gamma[2] = 2.2f;
    r.brightness[1] = -40;
    const std::string path = dir_ + "/c.ZCO";
    ASSERT_EQ(rip_writeColourCorrection(&r, path.c_str()), 0);
    const std::string bytes = kaltest::readFile(path);
    // 8 bytes of header and a body of 40.
    EXPECT_EQ(bytes.size(), 48u);
    ColourCorrectionRecord back;
    ASSERT_EQ(rip_readColourCorrection(&back, path.c_str()), 0);
    EXPECT_EQ(blk_encodeColourCorrection(back), blk_encodeColourCorrection(r));

    // Starts as a copy of a good record. A body of the right size under version 2 and a version 1
    // body of 39 bytes must both be refused without changing it; unlike calibration there is no
    // older version to fall back to.
    ColourCorrectionRecord untouched = back;
    EXPECT_EQ(rip_readColourCorrection(
                  &untouched, write("v2.ZCO", header("ACIZ", 2) + bytes.substr(8)).c_str()),
              -5);
    EXPECT_EQ(rip_readColourCorrection(
                  &untouched, write("s.ZCO", header("ACIZ", 1) + bytes.substr(8, 39)).c_str()),
              -6);
    EXPECT_EQ(blk_encodeColourCorrection(untouched), blk_encodeColourCorrection(back));
}

TEST_F(SettingsFilesTest, RasterSettingsFindTheirSpotRowAndMethod) {
    fs::create_directories(dir_ + "/SPOT");
    write("SPOT/Round.ps", "");
    ASSERT_EQ(rip_buildSpotTable(), 0);
    // Row 0 is "Default" and row 1 is "Round"; the expected spot indexes below rest on this.
    ASSERT_EQ(job_->spotFunctionCount, 2);

    RasterSettingsRecord r;
    RasterMethod method{};
    rip_resetRasterSettings(&r, &method);
    EXPECT_EQ(r.flags, 0x3u);
    EXPECT_EQ(r.methodIndex, 0);
    EXPECT_STREQ(method.name, "PostScript");
    EXPECT_EQ(r.frequency, (std::array<float, 4>{60, 60, 60, 60}));
    EXPECT_EQ(r.angle, (std::array<float, 4>{15, 75, 90, 45}));

    auto file = [&](int16_t methodIndex, const char* spot, int16_t reduction, uint32_t version) {
        RasterSettingsRecord s = r;
        s.methodIndex = methodIndex;
        s.spotName = spot;
        // The table has only rows 0 and 1, so a stored index of 7 cannot be right. The reader has
        // to find the row by the spot's name.
        s.spotIndex = 7;
        s.resolutionReduction = reduction;
        std::vector<uint8_t> body = blk_encodeRasterSettings(s);
        // The full body has 54 bytes. Version 1 stops at 52, before the two bytes of the
        // resolution reduction, which then reads as 0.
        if (version == 1) body.resize(52);
        return write("r.ZRA", header("ARRZ", version) + std::string(body.begin(), body.end()));
    };
    // An unknown spot falls back to row 0 and still succeeds. A reduction from 0 to 7 is kept,
    // while 9 and -1 become 0. A method beyond the table gives -10 and leaves the caller's method
    // as it was, yet the spot row is still found.
    const struct {
        const char* what;
        int16_t method;
        const char* spot;
        int16_t reduction;
        uint32_t version;
        int32_t result;
        int16_t spotIndex, reductionRead;
        const char* methodName;
    } cases[] = {
        {"version 2 of a known spot", 3, "Round", 2, 2, 0, 1, 2, "Floyd-Steinberg"},
        {"version 1 lacks the reduction", 5, "Round", 0, 1, 0, 1, 0, "FM-Screen"},
        {"unknown spot", 1, "Ellipse", 7, 2, 0, 0, 7, "TintorelRaster"},
        {"reduction beyond 7", 0, "Default", 9, 2, 0, 0, 0, "PostScript"},
        {"negative reduction", 0, "Default", -1, 2, 0, 0, 0, "PostScript"},
        {"method beyond the table", 9, "Round", 0, 2, -10, 1, 0, "PostScript"},
    };
    for (const auto& c : cases) {
        RasterSettingsRecord s;
        RasterMethod m{};
        // Loads row 0 first, so that the failing case has a known name to keep.
        rmeth_fetch(0, &m);
        EXPECT_EQ(
            rip_readRasterSettings(&s, &m, file(c.method, c.spot, c.reduction, c.version).c_str()),
            c.result)
            << c.what;
        EXPECT_EQ(s.spotIndex, c.spotIndex) << c.what;
        EXPECT_EQ(s.resolutionReduction, c.reductionRead) << c.what;
        EXPECT_STREQ(m.name, c.methodName) << c.what;
    }

    const std::string path = dir_ + "/w.ZRA";
    ASSERT_EQ(rip_writeRasterSettings(&r, path.c_str()), 0);
    EXPECT_EQ(kaltest::readFile(path).size(), 8u + 54u);
}

TEST_F(SettingsFilesTest, TheSpotTableTakesDefaultAndTwentyFourFilesInNameOrder) {
    // No SPOT directory: "Default" alone.
    ASSERT_EQ(rip_buildSpotTable(), 0);
    ASSERT_EQ(job_->spotFunctionCount, 1);
    EXPECT_STREQ(job_->spotFunctions[0].name, "Default");
    EXPECT_EQ(job_->spotFunctions[0].kind, 1);
    EXPECT_EQ(job_->spotFunctions[0].textId, 30001);
    EXPECT_EQ(job_->spotFunctions[0].secondTextId, -1);

    fs::create_directories(dir_ + "/SPOT");
    // Written from Spot30 down to Spot3, so the order of creation differs from the order by name.
    // With the two files below there are 30 spot files, six more than the table takes.
    for (int i = 30; i > 2; --i)
        write("SPOT/Spot" + std::to_string(i) + ".ps", "");
    // The name is cut to 11 characters and the extension matches in capitals too. "Line.Dot.ps"
    // ends at its first dot, and a .txt file is passed over.
    write("SPOT/AVeryLongSpotName.PS", "");
    write("SPOT/Line.Dot.ps", "");
    write("SPOT/readme.txt", "");
    // Built once: a second call keeps the table.
    ASSERT_EQ(rip_buildSpotTable(), 0);
    EXPECT_EQ(job_->spotFunctionCount, 1);

    // A count of 0 is what makes the next call build the table again.
    job_->spotFunctionCount = 0;
    ASSERT_EQ(rip_buildSpotTable(), 0);
    ASSERT_EQ(job_->spotFunctionCount, 25);
    EXPECT_STREQ(job_->spotFunctions[1].name, "AVeryLongSp");
    EXPECT_STREQ(job_->spotFunctions[2].name, "Line");
    EXPECT_STREQ(job_->spotFunctions[3].name, "Spot10");
    // The order is by characters, not numbers: Spot10 to Spot29 fill rows 3 to 22, then Spot3
    // comes before Spot30 because '.' sorts before '0'.
    EXPECT_STREQ(job_->spotFunctions[23].name, "Spot3");
    EXPECT_STREQ(job_->spotFunctions[24].name, "Spot30");
    EXPECT_EQ(job_->spotFunctions[24].kind, 0);
    EXPECT_EQ(job_->spotFunctions[24].textId, 0);
    // Row 0 is also the answer for a name that is not in the table, so a result of 0 does not
    // prove a match.
    EXPECT_EQ(rip_findSpotRow("Line"), 2);
    EXPECT_EQ(rip_findSpotRow("Spot4"), 0);  // the 25th file is left out
}

TEST_F(SettingsFilesTest, TextLinesEndAtCrOrLf) {
    const std::string path = write("log", "ab\r\ncd\n\nef\r\r\rgh");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char line[16];
    // A line end takes one more CR or LF with it, whichever it is. After "ab" the position is 4,
    // past CR LF; "cd" ends at 8, so the blank line disappears. "ef" takes two of its three CRs,
    // and the third gives the empty line ending at 13. The position must land right after the line
    // end, however much was read ahead.
    const struct {
        int32_t result;
        const char* text;
        off_t position;
    } steps[] = {{2, "ab", 4}, {2, "cd", 8}, {2, "ef", 12}, {0, "", 13}};
    for (const auto& s : steps) {
        EXPECT_EQ(rip_readTextLine(fd, line, sizeof line), s.result);
        EXPECT_STREQ(line, s.text);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), s.position);
    }
    // The last line has no line end; nor has a line longer than the bytes read.
    EXPECT_EQ(rip_readTextLine(fd, line, sizeof line), -2);
    ::lseek(fd, 0, SEEK_SET);
    // The line end stands at offset 2, out of reach of a 2-byte buffer.
    EXPECT_EQ(rip_readTextLine(fd, line, 2), -2);
    ::close(fd);
}

TEST_F(SettingsFilesTest, IccColourSpacesAgreeWithLittleCms) {
    int32_t kind = -1;
    int checked = 0;
    // The iterator does not descend into folders, so the subfolder is listed by itself. It throws
    // if a folder is missing, so the test needs these profiles installed.
    for (const char* folder : {"/usr/share/color/icc", "/usr/share/color/icc/ghostscript"}) {
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // Matches both .icc and .icm names.
            if (!e.is_regular_file() || name.find(".ic") == std::string::npos) continue;
            cmsHPROFILE h = cmsOpenProfileFromFile(e.path().c_str(), "r");
            ASSERT_NE(h, nullptr) << name;
            // Read before the profile is closed, as the handle is invalid afterwards.
            const cmsColorSpaceSignature space = cmsGetColorSpace(h);
            cmsCloseProfile(h);
            // The codes are 1 for RGB, 2 for CMYK, 3 for grey and 4 for Lab. Any other space is 0
            // and still a successful read.
            const int32_t expected = space == cmsSigRgbData    ? 1
                                     : space == cmsSigCmykData ? 2
                                     : space == cmsSigGrayData ? 3
                                     : space == cmsSigLabData  ? 4
                                                               : 0;
            ASSERT_EQ(rip_iccColourSpace(e.path().c_str(), &kind), 0) << name;
            EXPECT_EQ(kind, expected) << name;
            ++checked;
        }
    }
    // Keeps the comparison from passing on nearly empty folders.
    EXPECT_GT(checked, 20);
    const struct {
        const char* path;
        int32_t kind;
    } known[] = {{"/usr/share/color/icc/sRGB.icc", 1},
                 {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 2},
                 {"/usr/share/color/icc/Gray.icc", 3},
                 {"/usr/share/color/icc/ghostscript/lab.icc", 4}};
    for (const auto& k : known) {
        ASSERT_EQ(rip_iccColourSpace(k.path, &kind), 0);
        EXPECT_EQ(kind, k.kind) << k.path;
    }
    // An ICC header has its colour space signature at byte 16, hence the 16 filler bytes.
    // Lower-case "rgb " counts as RGB, and the filler shows that the rest of the header is not
    // checked.
    EXPECT_EQ(
        rip_iccColourSpace(write("lower.icc", std::string(16, 'x') + "rgb xxxx").c_str(), &kind),
        0);
    EXPECT_EQ(kind, 1);
    // Ten bytes end before the signature, which gives -20; a file that cannot be opened gives -10.
    EXPECT_EQ(rip_iccColourSpace(write("short.icc", std::string(10, 'x')).c_str(), &kind), -20);
    EXPECT_EQ(rip_iccColourSpace((dir_ + "/missing.icc").c_str(), &kind), -10);
}

}  // namespace
