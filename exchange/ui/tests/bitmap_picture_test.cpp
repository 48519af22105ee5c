/*
 * Exercises writing a 150 x 100 one-bit preview for a contour logo and loading it back as a
 * picture. The fixture points the logo directory at a scratch directory and builds contour files
 * there byte by byte, so the functions under test can be given bare names. Results are checked as
 * bytes at fixed offsets in the file or as pixels of the loaded picture. The directory setting
 * outlives the fixture, so it is put back after the test.
 */
#include "exchange/ui/bitmap_picture.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/contour_codec.h"
#include "core/system.h"
#include "exchange/bitmap.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "ui_fixture.h"

namespace {

class LogoPreview : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-logo");
        ASSERT_FALSE(dir_.empty());
        // The old directory is copied into a string before the setting is replaced, because
        // TearDown restores it from there.
        saved_ = sys_kindDirectory(FILE_KIND_LOGO);
        sys_setKindDirectory(FILE_KIND_LOGO, dir_.c_str());
    }
    void TearDown() override {
        // The setting goes back before the directory is removed, so it does not name a deleted
        // directory.
        sys_setKindDirectory(FILE_KIND_LOGO, saved_.c_str());
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }
    // A compact contour file of one loop through the points (x, y), the first a move.
    void writeCompact(const char* name, const std::vector<std::pair<float, float>>& points) {
        ContourFileHeader h{};
        std::memcpy(h.magic, "ssZZ", 4);
        h.version = CFILE_VERSION_COMPACT;
        h.pointCount = int32_t(points.size());
        h.pointOffset = int32_t(CFILE_HEADER_SIZE);
        h.loopCount = 1;
        // A point takes 10 bytes, a 16-bit kind and two floats, and the loop table follows the
        // points: five points put it 50 bytes after pointOffset.
        h.loopTableOffset = h.pointOffset + 10 * h.pointCount;
        // The box starts inside out so that the first point replaces both ends; with no points it
        // stays inverted.
        h.minX = h.minY = 1e9f;
        h.maxX = h.maxY = -1e9f;
        for (auto [x, y] : points) {
            h.minX = std::min(h.minX, x), h.maxX = std::max(h.maxX, x);
            h.minY = std::min(h.minY, y), h.maxY = std::max(h.maxY, y);
        }
        // The vector is zero-filled and nothing is written to the loop record at its end, so that
        // record stays zero.
        std::vector<uint8_t> out(CFILE_HEADER_SIZE + 10 * points.size() + CFILE_LOOP_RECORD_SIZE);
        cfile_encodeHeader(h, out.data());
        for (size_t i = 0; i < points.size(); ++i)
            cfile_encodeCompactPoint({int16_t(i == 0 ? 1 : 2), points[i].first, points[i].second},
                                     out.data() + CFILE_HEADER_SIZE + 10 * i);
        write(name, out);
    }
    void write(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read(const char* name) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(bytes::readFile(dir_ + "/" + name, out));
        return out;
    }
    // The picture's pixel (x, y) is black.
    static bool black(WINDOW pict, int x, int y) {
        // The buffer must match the picture's 150 x 100 size. Rows lie one after another, so (2,
        // 88) is index 88 * 150 + 2 = 13202.
        std::vector<COLOR> px(150 * 100);
        EXPECT_TRUE(xvt_dwin_read_pixels(pict, px.data(), 150, 100));
        return (px[size_t(y) * 150 + size_t(x)] & 0xFFFFFF) == 0;
    }
    std::string dir_, saved_;
};

TEST_F(LogoPreview, AppendedImagesAndTheHeaderPointingAtThem) {
    // 100 x 50 mm: scale 1.47, offsets 2 and 12; (0, 0) lands on pixel (2, 88).
    writeCompact("SCHILD.LGO", {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}});
    const size_t before = read("SCHILD.LGO").size();
    ASSERT_EQ(bmp_writeLogoPreview("SCHILD.LGO", 150, 100, 0), 1);
    std::vector<uint8_t> file = read("SCHILD.LGO");
    // 2062 is 14 + 40 bytes of headers, 8 of palette and 100 rows of 20 bytes: 150 bits need 19
    // bytes, padded to a multiple of four.
    ASSERT_EQ(file.size(), before + 2062);
    const uint8_t* bmp = file.data() + before;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Pairs of byte offset and expected value: file size, start of the pixels, info header size,
    // width, height and number of colours.
    const uint32_t fields[][2] = {{2, 2062}, {10, 62}, {14, 40}, {18, 150}, {22, 100}, {46, 2}};
    for (const auto& f : fields)
        EXPECT_EQ(bytes::getU32le(bmp + f[0]), f[1]) << f[0];
    EXPECT_EQ(bytes::getU16le(bmp + 26), 1);            // planes
    EXPECT_EQ(bytes::getU16le(bmp + 28), 1);            // bits
    EXPECT_EQ(bytes::getU32le(bmp + 58), 0x00FFFFFFu);  // white after black
    EXPECT_EQ(bytes::getU32le(bmp + 54), 0u);
    // The logo's own header holds the image's length at byte 28 and its start at byte 32.
    EXPECT_EQ(bytes::getU32le(file.data() + 28), 2062u);
    EXPECT_EQ(bytes::getU32le(file.data() + 32), before);

    // A second call appends another image instead of replacing the first, and byte 32 moves on to
    // the newer one.
    ASSERT_EQ(bmp_writeLogoPreview("SCHILD.LGO", 150, 100, 0), 1);
    file = read("SCHILD.LGO");
    ASSERT_EQ(file.size(), before + 2 * 2062);
    EXPECT_EQ(bytes::getU32le(file.data() + 32), before + 2062);

    WINDOW pict = bmp_loadPicture(-1, "SCHILD.LGO");
    ASSERT_NE(pict, NULL_WIN);
    EXPECT_TRUE(black(pict, 2, 88));
    EXPECT_FALSE(black(pict, 75, 50));  // the outline, not filled
    bmp_destroyPicture(pict);
}

TEST_F(LogoPreview, AStraightLineOrAPointGetsAPreview) {
    writeCompact("LINIE.LGO", {{0, 0}, {100, 0}});
    ASSERT_EQ(bmp_writeLogoPreview("LINIE.LGO", 150, 100, 0), 1);
    WINDOW pict = bmp_loadPicture(-1, "LINIE.LGO");
    ASSERT_NE(pict, NULL_WIN);
    // Rows count from the top, so the line lies on row 100 - 49 = 51. Its height of zero must not
    // become a divisor.
    EXPECT_TRUE(black(pict, 75, 51));  // scale 1.47 from the width alone, y offset 49
    bmp_destroyPicture(pict);
    writeCompact("PUNKT.LGO", {{5, 5}, {5, 5}});
    // With 1 as the last argument the preview becomes a BMP file of its own under the logo's base
    // name, instead of being appended to the logo.
    EXPECT_EQ(bmp_writeLogoPreview("PUNKT.LGO", 150, 100, 1), 1);
    EXPECT_EQ(read("PUNKT.BMP").size(), 2062u);
    // No points at all: the empty box of the loop table writer, and a blank preview.
    writeCompact("LEER.LGO", {});
    std::vector<uint8_t> empty = read("LEER.LGO");
    // The box is four floats from byte 36 on, both minima and then both maxima.
    for (size_t at : {36, 40})
        bytes::putF32le(empty.data() + at, FLT_MAX);
    for (size_t at : {44, 48})
        bytes::putF32le(empty.data() + at, -FLT_MAX);
    write("LEER.LGO", empty);
    EXPECT_EQ(bmp_writeLogoPreview("LEER.LGO", 150, 100, 0), 1);
}

TEST_F(LogoPreview, OnlyOneBitPreviewsOfKnownVersionsAndPlainNamesAreRead) {
    // One byte per pixel, 0 for black and 1 for white. The single black pixel in the corner would
    // move if the picture were loaded upside down or mirrored.
    std::vector<uint8_t> white(150 * 100, 1);
    white[0] = 0;
    const std::vector<uint8_t> preview = bmp_monoPreviewBmp(white.data(), 150, 100);
    // Version 768: 46 bytes of header, two 6-byte points, the image behind them.
    std::vector<uint8_t> v768(46 + 12, 0);
    bytes::putU16le(v768.data() + 4, 768);
    bytes::putU32le(v768.data() + 6, 2);
    // The image starts at 46 + 2 * 6 = 58. Only the version and the point count are filled in, so
    // its place has to follow from the count.
    v768.insert(v768.end(), preview.begin(), preview.end());
    write("ALT.LGO", v768);
    write("VORSCHAU.BMP", preview);
    // The bytes differ from the accepted file in the version alone, so the refusal can only come
    // from there.
    auto v512 = v768;
    bytes::putU16le(v512.data() + 4, 512);
    write("ROH.LGO", v512);
    // A 24-bit BMP file: two pixels.
    std::vector<uint8_t> colour = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    std::vector<uint8_t> info(40, 0);
    bytes::putU32le(info.data(), 40);
    bytes::putU32le(info.data() + 4, 2);
    bytes::putU32le(info.data() + 8, 1);
    bytes::putU16le(info.data() + 12, 1);
    bytes::putU16le(info.data() + 14, 24);
    colour.insert(colour.end(), info.begin(), info.end());
    // Two pixels of 3 bytes pad to a row of 8, and 54 + 8 gives the 62 bytes that the header
    // states.
    colour.resize(62, 0x40);
    write("FOTO.BMP", colour);
    auto cut = preview;  // the file ends inside the rows
    cut.resize(cut.size() - 1);
    write("KURZ.BMP", cut);

    struct Case {
        const char* name;
        bool picture;
    } cases[] = {{"ALT.LGO", true},   {"VORSCHAU.BMP", true}, {"ROH.LGO", false},
                 {"FOTO.BMP", false}, {"KURZ.BMP", false},    {"../ALT.LGO", false},
                 {"FEHLT.LGO", false}};
    for (const Case& c : cases) {
        WINDOW pict = bmp_loadPicture(-1, c.name);
        EXPECT_EQ(pict != NULL_WIN, c.picture) << c.name;
        if (pict && c.picture) {
            EXPECT_TRUE(black(pict, 0, 0)) << c.name;  // the first row is the top one
            EXPECT_FALSE(black(pict, 1, 0)) << c.name;
        }
        // This also runs with NULL_WIN for the refused names, so bmp_destroyPicture has to accept
        // it.
        bmp_destroyPicture(pict);
    }
}

}  // namespace
