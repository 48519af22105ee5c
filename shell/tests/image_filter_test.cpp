// Images through the import filters, with fake filters (plugins/framework/tests/filter/) that
// the host loads as it loads every plug-in and that deliver scripted bands.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/bitmap.h"
#include "plug_fixture.h"
#include "plugins/framework/tests/filter/image_filter.h"
#include "shell/plugin_abi.h"

namespace {

// The filters are addressed by the numbers 1 to 3: filter n has the plug-in id FF_BASE_ID + n, and
// its script claims the ending .fkn. Each test first sends a script to the filter it needs and
// then loads through the host's ordinary bitmap functions.
class ImageFilterTest : public PlugHostTest {
  protected:
    void SetUp() override {
        PlugHostTest::SetUp();
        startWith({{"pf_filter1", "filter1.so"},
                   {"pf_filter2", "filter2.so"},
                   {"pf_filter3", "filter3.so"}});
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(plug_isLoaded(FF_BASE_ID + n)) << n;
    }
    // Goes straight to one filter's listener instead of round the bus, so a script reaches only
    // the filter it is meant for.
    static int32_t send(int n, uint32_t code, void* data) {
        return message_sendTo(plug_findListener(FF_BASE_ID + n), code,
                              reinterpret_cast<intptr_t>(data));
    }
    // Fields not set here stay zero, extraBands among them. The probe answer 1 makes the filter
    // claim its files, and n = 2 gives the ending ".fk2".
    static FfScript script(int n, int32_t width, int32_t height, int32_t bandRows,
                           int32_t topDown) {
        FfScript s{};
        s.width = width;
        s.height = height;
        s.bandRows = bandRows;
        s.topDown = topDown;
        s.probeAnswer = 1;
        std::snprintf(s.ending, sizeof s.ending, ".fk%d", n);
        return s;
    }
    static FileSpec file(const char* path) {
        FileSpec f{};
        EXPECT_EQ(fsys_splitPath(path, &f), 0);
        return f;
    }
};

// Two ways to get no image: a probe that nobody claims answers 0, while a filter's refusal comes
// back as its own negative number. The plug-in id is 0 in both cases, so it tells a claimed file
// from the rest.
TEST_F(ImageFilterTest, AFileNoFilterClaimsOrOneRefusesLoadsNothing) {
    FileSpec text = file("/bilder/notiz.txt");
    BitmapInfo info;
    EXPECT_EQ(bmp_probeFile(&text, &info, nullptr), 0);
    EXPECT_EQ(info.pluginId, 0);
    int32_t flags = BMPREQ_LOCKED;
    EXPECT_EQ(bmp_load(&text, nullptr, &flags), nullptr);

    FfScript refuses = script(2, 6, 4, 4, 1);
    refuses.probeAnswer = -7;
    ASSERT_EQ(send(2, FF_MSG_SCRIPT, &refuses), 1);
    FileSpec broken = file("/bilder/kaputt.fk2");
    EXPECT_EQ(bmp_probeFile(&broken, &info, nullptr), -7);
    EXPECT_EQ(info.pluginId, 0);
    EXPECT_EQ(bmp_load(&broken, nullptr, &flags), nullptr);
    EXPECT_EQ(bmp_loadWhole(&broken, &flags), nullptr);
}

TEST_F(ImageFilterTest, BandsComeTopDownOrBottomFirstAndMakeTheSameImage) {
    // The calls follow from 40 rows: a band of 64 holds them all, while bands of 7 need six calls,
    // five full ones and a last one of 5 rows.
    struct Case {
        int32_t bandRows, topDown, calls;
    } cases[] = {{64, 1, 1}, {7, 1, 6}, {7, 0, 6}};
    const int32_t width = 9, height = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandRows << " rows a band, top down " << c.topDown);
        FfScript s = script(1, width, height, c.bandRows, c.topDown);
        ASSERT_EQ(send(1, FF_MSG_SCRIPT, &s), 1);
        FileSpec f = file("/bilder/schild.fk1");
        BitmapInfo info;
        ASSERT_EQ(bmp_probeFile(&f, &info, nullptr), 0);
        ASSERT_EQ(info.pluginId, FF_BASE_ID + 1);
        int32_t sum = 0, calls = 0, flags = 0;
        do {
            // Set anew in each round, because bmp_load also answers through the flags and the
            // marks of the previous band would otherwise go in with the next request.
            flags = BMPREQ_LOCKED;
            BitmapHandle* band = bmp_load(&f, &info, &flags);
            ASSERT_NE(band, nullptr);
            ++calls;
            EXPECT_EQ(bool(flags & BMPREQ_TOP_DOWN), bool(c.topDown));
            EXPECT_EQ(band->flags, BMPHANDLE_LOCKED);
            // The first band is the top of the image top down, else its bottom.
            if (calls == 1) {
                std::vector<uint8_t> row(size_t(info.rowBytes));
                // Bitmap rows are stored bottom first, so a band's top row has the highest index.
                // Top down, the first band holds image row 0 at index info.height - 1; bottom
                // first, it holds image row 39 at index 0.
                const int32_t stored = c.topDown ? info.height - 1 : 0;
                ASSERT_EQ(bmp_getRow(band, stored, row.data(), row.size()), 0);
                EXPECT_EQ(row[1], ff_pixel(1, c.topDown ? 0 : height - 1));
            }
            // After each load info.height is the height of the band, not of the image, so the
            // heights must add up to 40.
            sum += info.height;
            EXPECT_EQ(bmp_free(band), 0);
        } while (!(flags & BMPREQ_LAST) && calls < 100);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(sum, height);

        flags = BMPREQ_LOCKED;
        BitmapHandle* whole = bmp_loadWhole(&f, &flags);
        ASSERT_NE(whole, nullptr);
        EXPECT_TRUE(flags & BMPREQ_LAST);
        EXPECT_EQ(whole->description.height, height);
        std::vector<uint8_t> row(size_t(whole->description.rowBytes));
        bool same = true;
        for (int32_t y = 0; y < height; ++y) {
            // Image row y lies at index height - 1 - y: row 0 is read from index 39 and row 39
            // from index 0. The comparison therefore fails if bands were joined in the wrong
            // order, whichever way they came.
            ASSERT_EQ(bmp_getRow(whole, height - 1 - y, row.data(), row.size()), 0);
            for (int32_t x = 0; x < width; ++x)
                same = same && row[size_t(x)] == ff_pixel(x, y);
        }
        EXPECT_TRUE(same);
        bmp_free(whole);
    }
}

// The script sends 300 rows in bands of 16, yet a preview request must give a single bitmap
// already marked as the last. It has to be scaled down as well, hence the width below 400.
TEST_F(ImageFilterTest, APreviewIsOneImageBelowTheLimit) {
    FfScript s = script(3, 400, 300, 16, 1);
    ASSERT_EQ(send(3, FF_MSG_SCRIPT, &s), 1);
    FileSpec f = file("/bilder/gross.fk3");
    int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW | BMPREQ_PROGRESS;
    BitmapHandle* preview = bmp_load(&f, nullptr, &flags);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(flags & BMPREQ_LAST);
    BitmapInfo info;
    ASSERT_EQ(bmp_getInfo(preview, &info), 0);
    // Multiplied in 64 bits so that a large image could not overflow the product. The limit itself
    // is excluded.
    EXPECT_LT(int64_t(info.rowBytes) * info.height, bmp_module().previewLimit);
    EXPECT_LT(info.width, 400);
    bmp_free(preview);
}

// Ten rows in bands of 4 make bands of 4, 4 and 2 rows, and the extra band comes when the image is
// already full. The whole load must then give no image, in both row orders.
TEST_F(ImageFilterTest, ABandTooManyIsStoppedAndWhatCameFreed) {
    struct Case {
        int32_t topDown;
    } cases[] = {{1}, {0}};
    for (const Case& c : cases) {
        FfScript s = script(2, 5, 10, 4, c.topDown);
        s.extraBands = 1;
        ASSERT_EQ(send(2, FF_MSG_SCRIPT, &s), 1);
        FileSpec f = file("/bilder/zuviel.fk2");
        int32_t flags = 0;
        EXPECT_EQ(bmp_loadWhole(&f, &flags), nullptr) << c.topDown;  // LeakSanitizer: all freed
    }
    // Ten rows with 8 already placed leave room for 2. A band of 4 is refused and leaves bottom at
    // -1, while a band of 2 fits exactly and lands at row 0, the bottom of the image.
    BitmapBands bands{10, 8};
    int32_t bottom = -1;
    EXPECT_EQ(bmp_placeBand(&bands, BMPREQ_TOP_DOWN, 4, &bottom), BMP_E_BAND);
    EXPECT_EQ(bottom, -1);
    EXPECT_EQ(bmp_placeBand(&bands, BMPREQ_TOP_DOWN, 2, &bottom), 0);
    EXPECT_EQ(bottom, 0);
}

// The request is relayed through filter 1, so the host answers it as a service call from a
// plug-in. The filter loaded last comes first in the text.
TEST_F(ImageFilterTest, FilterTextsComeInBusOrderAndOneTooLongIsLeftOut) {
    char buffer[BMP_FILTER_TEXT_SIZE];
    // Filled with a visible character so that a missing terminator would show in the comparison.
    std::memset(buffer, 'x', sizeof buffer);
    FfRelay relay{SVC_IMG_FILTER_TEXT, reinterpret_cast<intptr_t>(buffer), 0, -99};
    ASSERT_EQ(send(1, FF_MSG_RELAY, &relay), 1);
    EXPECT_STREQ(buffer, "Fake 3 (*.fk3)|*.fk3|Fake 2 (*.fk2)|*.fk2|Fake 1 (*.fk1)|*.fk1|");

    FfScript s = script(2, 6, 4, 4, 1);
    // Filter 3's entry takes 21 characters, so a text of the buffer size less 10 no longer fits
    // behind it. It is dropped whole rather than cut, and filter 1's shorter entry still follows.
    std::memset(s.filterText, 'L', BMP_FILTER_TEXT_SIZE - 10);
    ASSERT_EQ(send(2, FF_MSG_SCRIPT, &s), 1);
    ASSERT_EQ(send(1, FF_MSG_RELAY, &relay), 1);
    EXPECT_STREQ(buffer, "Fake 3 (*.fk3)|*.fk3|Fake 1 (*.fk1)|*.fk1|");
}

}  // namespace
