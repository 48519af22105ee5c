/*
 * Checks loading a bitmap through an import filter on the message bus and the DIB helpers that
 * work on a handle in memory. The Bitmaps tests register filter, so that bmp_probeFile and
 * bmp_load reach it with a BitmapRequest and no file on disk is needed. The other tests build
 * packed DIBs, wrap them in a handle and compare whole byte vectors or single rows. Rows count
 * from the bottom, and a handle that a load or a conversion returns has to be given back with
 * bmp_free.
 */
#include "exchange/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/message_bus.h"
#include "dib_image.h"
#include "platform/bytes.h"

namespace {

// A filter that claims "*.pic", delivers a 5 x 3 image locked when asked, and refuses "*.bad"
// with a negative probe answer.
int32_t filter(uint32_t code, intptr_t data, void*) {
    auto* r = reinterpret_cast<BitmapRequest*>(data);
    const char* dot = std::strrchr(r->info->path, '.');
    if (!dot) return 0;
    if (std::strcmp(dot, ".bad") == 0) return code == MSG_IMPORT_PROBE ? -5 : 0;
    if (std::strcmp(dot, ".pic") != 0) return 0;
    if (code == MSG_IMPORT_PROBE) {
        // The load branch below takes a request only with this id in its info, so a load succeeds
        // only if the info filled by the probe reaches the filter again.
        r->info->pluginId = 9;
        r->info->width = 5;
        r->info->height = 3;
        r->info->flags = BMPREQ_CIELAB;
        return 1;
    }
    if (code != MSG_IMPORT_LOAD || r->info->pluginId != 9) return 0;
    r->dib = kaltest::solidDib(5, 3, 0x102030);
    if (r->flags & BMPREQ_LOCKED) r->lockedDib = r->dib;
    r->flags |= BMPREQ_LAST | BMPREQ_TOP_DOWN;
    return 1;
}

class Bitmaps : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(message_initModule(), 0);
        node_ = message_register(filter, MSG_CLASS_IMPORT_FILTER, 210, nullptr);
    }
    void TearDown() override {
        message_unregister(node_);
        message_cleanupModule();
    }
    static FileSpec file(const char* name) {
        FileSpec f{};
        std::strcpy(f.dir.path, "/bilder");
        std::strcpy(f.name, name);
        return f;
    }
    ListNode* node_ = nullptr;
};

TEST_F(Bitmaps, ALoadWrapsTheFiltersDibAndAnswersItsFlags) {
    FileSpec f = file("logo.pic");
    int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW;
    BitmapHandle* bmp = bmp_load(&f, nullptr, &flags);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(flags, BMPREQ_LOCKED | BMPREQ_PREVIEW | BMPREQ_LAST | BMPREQ_TOP_DOWN);
    // Only the lock passes into the handle's own flags; the preview, last and top-down bits go
    // back through the flags argument alone.
    EXPECT_EQ(bmp->flags, BMPHANDLE_LOCKED);
    EXPECT_EQ(bmp->lockedDib, bmp->dib);
    EXPECT_EQ(bmp->description.pluginId, 9);
    EXPECT_STREQ(bmp->description.path, "/bilder/logo.pic");
    // Locks don't nest: the load has left the handle locked, so a further lock is refused, one
    // unlock succeeds and the next is refused with the same code.
    EXPECT_EQ(bmp_lock(bmp), BMP_E_LOCKED);
    EXPECT_EQ(bmp_unlock(bmp), 0);
    EXPECT_EQ(bmp_unlock(bmp), BMP_E_LOCKED);

    // 24 bits: no colour table, rows of 15 bytes padded to 16.
    BitmapInfo info;
    ASSERT_EQ(bmp_getInfo(bmp, &info), 0);
    EXPECT_EQ(info.header, 1);
    EXPECT_EQ(info.size, 296);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.rowBytes, 16);
    EXPECT_EQ(info.colours, 0);
    EXPECT_EQ(info.resolution, 2953);
    EXPECT_EQ(info.flags, BMPREQ_CIELAB);
    EXPECT_EQ(bmp_free(bmp), 0);
    EXPECT_EQ(bmp_free(nullptr), BMP_E_NULL);
}

TEST_F(Bitmaps, AFileNoFilterTakesLoadsNothing) {
    struct Case {
        const char* name;
        int probe;
    } cases[] = {{"text.txt", 0}, {"broken.bad", -5}};
    for (const Case& c : cases) {
        FileSpec f = file(c.name);
        // info starts uninitialised, so the zero id expected below has to be written by
        // bmp_probeFile, also when the filter answers with an error.
        BitmapInfo info;
        EXPECT_EQ(bmp_probeFile(&f, &info, nullptr), c.probe) << c.name;
        EXPECT_EQ(info.pluginId, 0);
        int32_t flags = BMPREQ_LOCKED;
        EXPECT_EQ(bmp_load(&f, nullptr, &flags), nullptr) << c.name;
        EXPECT_EQ(flags, BMPREQ_LOCKED);
    }
}

TEST(BitmapRows, RowsComeBottomFirstAndThePaletteAsRgb) {
    // 1 bit, 10 pixels wide (4 bytes a row), two rows, a table of two entries given by count.
    const int32_t rowBytes = 4;
    std::vector<uint8_t> dib(40 + 2 * 4 + 2 * rowBytes, 0);
    bytes::putU32le(dib.data(), 40);
    bytes::putU32le(dib.data() + 4, 10);
    bytes::putU32le(dib.data() + 8, 2);
    bytes::putU16le(dib.data() + 12, 1);
    bytes::putU16le(dib.data() + 14, 1);
    bytes::putU32le(dib.data() + 32, 2);
    const uint8_t table[8] = {0x30, 0x20, 0x10, 0, 0xFF, 0xEE, 0xDD, 0};  // B, G, R, 0
    std::memcpy(dib.data() + 40, table, sizeof table);
    dib[48] = 0xA5;             // bottom row
    dib[48 + rowBytes] = 0x5A;  // top row
    // The handle borrows the vector's storage and must not go to bmp_free. Its description is
    // empty, so the row size has to come from the DIB header.
    BitmapHandle bmp{0, {}, dib.data(), nullptr};
    uint8_t row[4];
    ASSERT_EQ(bmp_getRow(&bmp, 0, row, sizeof row), 0);
    EXPECT_EQ(row[0], 0xA5);
    ASSERT_EQ(bmp_getRow(&bmp, 1, row, sizeof row), 0);
    EXPECT_EQ(row[0], 0x5A);
    // Row 2 lies past the height of 2, and a buffer of 3 bytes can't take a row of 4; both give
    // the same error.
    EXPECT_EQ(bmp_getRow(&bmp, 2, row, sizeof row), BMP_E_NO_DIB);
    EXPECT_EQ(bmp_getRow(&bmp, 0, row, 3), BMP_E_NO_DIB);
    uint8_t rgb[6];
    ASSERT_EQ(bmp_getPalette(&bmp, rgb, 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xDD, 0xEE, 0xFF}));
}

// A packed DIB of width x height at bits (1, 4, 8 or 24) with entries table entries (entry i is
// grey i * 16), pixel (x, y) = value(x, y), y counted from the bottom.
template <class Value>
std::vector<uint8_t> makeDib(int32_t width, int32_t height, int32_t bits, int32_t entries,
                             Value value) {
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
    // words, so 12 bytes.
    const int32_t row = (bits * width + 31) / 32 * 4;
    // The zero fill matters: pixels of 1 and 4 bits are OR-ed in, and the padding takes part when
    // whole DIBs are compared.
    std::vector<uint8_t> dib(40 + size_t(entries) * 4 + size_t(row) * size_t(height), 0);
    kaltest::putDibHeader(dib.data(), width, height, bits, entries);
    // Offset 24 is the horizontal resolution in pixels per metre. The value differs from the 2953
    // the grey test expects, which shows that bmp_toGrey8 doesn't carry it over.
    bytes::putU32le(dib.data() + 24, 3780);
    // Three bytes are set and the fourth stays 0. memset keeps the low byte of i * 16, so in a
    // table of 256 the greys repeat after 16 entries: entry 17 is 16 again.
    for (int32_t i = 0; i < entries; ++i)
        std::memset(dib.data() + 40 + 4 * i, i * 16, 3);
    uint8_t* rows = dib.data() + 40 + entries * 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* r = rows + y * row;
            uint32_t v = value(x, y);
            switch (bits) {
                case 1:
                    r[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    r[x / 2] |= uint8_t((v & 0xF) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    r[x] = uint8_t(v);
                    break;
                default:
                    // Low byte first gives blue, green, red: 0xFF0000 is stored as 00 00 FF.
                    bytes::putU16le(r + 3 * x, uint16_t(v));
                    r[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    return dib;
}

// A handle over a std::malloc copy of the bytes, as a filter hands it over.
BitmapHandle* handleOf(const std::vector<uint8_t>& dib) {
    auto* bmp = new BitmapHandle{};
    bmp->dib = std::malloc(dib.size());
    std::memcpy(bmp->dib, dib.data(), dib.size());
    bmp_getInfo(bmp, &bmp->description);
    return bmp;
}

std::vector<uint8_t> bytesOf(const BitmapHandle* bmp) {
    const auto* p = static_cast<const uint8_t*>(bmp->dib);
    return {p, p + bmp_dibSize(bmp->dib)};
}

// Needs a handle whose description is filled. EXPECT is used because ASSERT can't stand in a
// function that returns a value.
std::vector<uint8_t> rowOf(BitmapHandle* bmp, int32_t row) {
    std::vector<uint8_t> out(size_t(bmp->description.rowBytes));
    EXPECT_EQ(bmp_getRow(bmp, row, out.data(), out.size()), 0);
    return out;
}

TEST(DibUtilities, TransposingPutsEachColumnIntoARow) {
    const int32_t depths[] = {1, 4, 8, 24};
    for (int32_t bits : depths) {
        SCOPED_TRACE(bits);
        const uint32_t mask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
        // For the 3 x 2 source x + 3 * y + 1 runs from 1 to 6, a different number for each pixel.
        // The factor spreads it over three bytes, so swapped channels show at 24 bits. At (1, 1)
        // it is 5, and 5 * 0x10305 cut to 4 bits is 9.
        auto value = [&](int32_t x, int32_t y) {
            return uint32_t(0x10305 * (x + 3 * y + 1)) & mask;
        };
        auto source = makeDib(3, 2, bits, bits <= 8 ? 1 << bits : 0, value);
        BitmapHandle* src = handleOf(source);
        int error = 1;
        BitmapHandle* turned = bmp_rotate90(src, BMPOP_LOCK, 90.0, &error);
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(turned->description.width, 2);
        EXPECT_EQ(turned->description.height, 3);
        EXPECT_EQ(turned->flags, BMPHANDLE_LOCKED);
        // Stored row r of the result is column r of the source: pixel c is the source's (r, c).
        auto expected = makeDib(2, 3, bits, bits <= 8 ? 1 << bits : 0,
                                [&](int32_t x, int32_t y) { return value(y, x); });
        EXPECT_EQ(bytesOf(turned), expected);
        EXPECT_EQ(bmp_free(turned), 0);
        // The refused angle must leave the source alive despite BMPOP_FREE, since the next call
        // still turns it.
        EXPECT_EQ(bmp_rotate90(src, BMPOP_FREE, 45.0, &error), nullptr);
        EXPECT_EQ(error, BMP_E_ANGLE);
        BitmapHandle* again = bmp_rotate90(src, BMPOP_FREE, 90.0);  // src freed: LeakSanitizer
        ASSERT_NE(again, nullptr);
        bmp_free(again);
    }
}

TEST(DibUtilities, GreyVersionsAndTheFade) {
    // 24 bits: red, white, black, green.
    const uint32_t colours[] = {0xFF0000, 0xFFFFFF, 0x000000, 0x00FF00};
    auto rgb = makeDib(4, 1, 24, 0, [&](int32_t x, int32_t) { return colours[x]; });
    BitmapHandle* src = handleOf(rgb);
    BitmapHandle* grey = bmp_toGrey8(src, 0, 0);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->description.bits, 8);
    EXPECT_EQ(grey->description.colours, 256);
    EXPECT_EQ(grey->description.resolution, 2953);
    EXPECT_EQ(grey->flags, 0);
    // The values fit the usual luma weights: red 0.299 x 255 = 76.2 gives 76 and green 0.587 x 255
    // = 149.7 gives 150.
    EXPECT_EQ(rowOf(grey, 0), (std::vector<uint8_t>{76, 255, 0, 150}));
    uint8_t table[256 * 3];
    ASSERT_EQ(bmp_getPalette(grey, table, 256), 0);
    EXPECT_EQ(std::vector<uint8_t>(table + 3 * 200, table + 3 * 201),
              (std::vector<uint8_t>{200, 200, 200}));
    bmp_free(grey);

    // 8 bits: the pixels stay, the table turns grey; with the fade black comes out 179.
    auto indexed = makeDib(2, 1, 8, 3, [](int32_t x, int32_t) { return uint32_t(x); });
    const uint8_t red[4] = {0, 0, 255, 0};  // blue, green, red
    std::memcpy(indexed.data() + 40 + 8, red, 4);
    BitmapHandle* paletted = handleOf(indexed);
    // The fade of 30 leaves 30 percent of the distance to white, cut to a whole number. Black: 255
    // * 30 / 100 is 76 and 255 - 76 = 179. Entry 1: 239 gives 71, so 184. Red, grey 76: 179 gives
    // 53, so 202.
    struct Case {
        int32_t flags, fade;
        uint8_t entry0, entry1, entry2;
    } cases[] = {{0, 0, 0, 16, 76}, {BMPOP_FADE, 30, 179, 184, 202}};
    for (const Case& c : cases) {
        BitmapHandle* g = bmp_toGrey8(paletted, c.flags | BMPOP_LOCK, c.fade);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->flags, BMPHANDLE_LOCKED);
        EXPECT_EQ(rowOf(g, 0), rowOf(paletted, 0));
        uint8_t t[9];
        ASSERT_EQ(bmp_getPalette(g, t, 3), 0);
        EXPECT_EQ(std::vector<uint8_t>(t, t + 9),
                  (std::vector<uint8_t>{c.entry0, c.entry0, c.entry0, c.entry1, c.entry1, c.entry1,
                                        c.entry2, c.entry2, c.entry2}));
        bmp_free(g);
    }
    // Flag 4 frees the source once the grey image is made.
    BitmapHandle* last = bmp_toGrey8(src, BMPOP_FREE, 0);
    ASSERT_NE(last, nullptr);
    bmp_free(last);
    bmp_free(paletted);
}

// The bytes of a BMP file of dib as bmp_writeBmp writes it.
std::vector<uint8_t> written(const void* dib) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(bmp_writeBmp(f, dib), 0);
    // The stream still stands at the end after writing, so its position is the file size. The
    // rewind is also what C requires between writing and reading one stream.
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_TRUE(bytes::readExact(f, out.data(), out.size()));
    std::fclose(f);
    return out;
}

TEST(DibUtilities, ABmpWrittenReadsBackAndItsPixelOffsetIsHonoured) {
    auto dib = makeDib(5, 3, 4, 16, [](int32_t x, int32_t y) { return uint32_t(x + 5 * y); });
    auto file = written(dib.data());
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(bytes::getU32le(file.data() + 2), file.size());
    EXPECT_EQ(bytes::getU32le(file.data() + 6), 0u);
    EXPECT_EQ(bytes::getU32le(file.data() + 10), 54u + 64);
    BitmapHandle* back = bmp_readBmp(file.data(), file.size(), true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags, BMPHANDLE_LOCKED);
    EXPECT_EQ(bytesOf(back), dib);
    bmp_free(back);

    const size_t head = 14 + 40 + 64;
    auto gap = file;  // eight bytes between the table and the pixels
    gap.insert(gap.begin() + long(head), 8, 0xEE);
    bytes::putU32le(gap.data() + 10, uint32_t(head + 8));
    auto none = file;  // no offset: the pixels right after the table
    bytes::putU32le(none.data() + 10, 0);
    for (const auto& bytes : {gap, none}) {
        back = bmp_readBmp(bytes.data(), bytes.size());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(bytesOf(back), dib);
        bmp_free(back);
    }
    auto beyond = file;  // one byte too few behind the offset
    // The offset becomes 119 in a file of 130, which leaves 11 bytes for 12 of pixels.
    bytes::putU32le(beyond.data() + 10, uint32_t(head + 1));
    EXPECT_EQ(bmp_readBmp(beyond.data(), beyond.size()), nullptr);
    EXPECT_EQ(bmp_readBmp(file.data(), file.size() - 1), nullptr);
    // The DIB is checked before the file: with both null the answer is BMP_E_NULL.
    EXPECT_EQ(bmp_writeBmp(nullptr, dib.data()), BMP_E_NO_FILE);
    EXPECT_EQ(bmp_writeBmp(nullptr, nullptr), BMP_E_NULL);
}

TEST(DibUtilities, PalettesAreRecordsOfTheTableOrTheColourCube) {
    auto dib = makeDib(2, 1, 4, 16, [](int32_t, int32_t) { return 0u; });
    DibPalette palette;
    ASSERT_TRUE(bmp_createDibPalette(dib.data(), 16, &palette));
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.count, 16);
    EXPECT_EQ(palette.entries[3][0], 48);
    // A count of 0 asks for the colour cube. Entry 73 is 01 001 001 in binary: the two lower
    // fields of three bits give 1 x 32 each and the top two bits 1 x 64.
    ASSERT_TRUE(bmp_createDibPalette(dib.data(), 0, &palette));
    EXPECT_EQ(palette.count, 256);
    EXPECT_EQ(std::vector<uint8_t>(palette.entries[73], palette.entries[73] + 3),
              (std::vector<uint8_t>{32, 32, 64}));
    EXPECT_FALSE(bmp_createDibPalette(dib.data(), 17, &palette));
}

}  // namespace
