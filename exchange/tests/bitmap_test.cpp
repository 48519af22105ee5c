#include "exchange/bitmap.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(bmp->flags, BMPHANDLE_LOCKED);
    EXPECT_EQ(bmp->lockedDib, bmp->dib);
    EXPECT_EQ(bmp->description.pluginId, 9);
    EXPECT_STREQ(bmp->description.path, "/bilder/logo.pic");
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
    BitmapHandle bmp{0, {}, dib.data(), nullptr};
    uint8_t row[4];
    ASSERT_EQ(bmp_getRow(&bmp, 0, row, sizeof row), 0);
    EXPECT_EQ(row[0], 0xA5);
    ASSERT_EQ(bmp_getRow(&bmp, 1, row, sizeof row), 0);
    EXPECT_EQ(row[0], 0x5A);
    EXPECT_EQ(bmp_getRow(&bmp, 2, row, sizeof row), BMP_E_NO_DIB);
    EXPECT_EQ(bmp_getRow(&bmp, 0, row, 3), BMP_E_NO_DIB);
    uint8_t rgb[6];
    ASSERT_EQ(bmp_getPalette(&bmp, rgb, 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xDD, 0xEE, 0xFF}));
}

}  // namespace
