// The TIFF filter loaded by the host as the program loads it, over files that libtiff writes at
// test time (and a few small ones written byte by byte); reference pixels come from libtiff.
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/progress.h"
#include "document/document.h"
#include "document/objects.h"
#include "exchange/bitmap.h"
#include "exchange/ui/bitmap_object.h"
#include "platform/bytes.h"
#include "plugins/framework/tests/filter_fixture.h"

namespace {

// What a probe returns when the TIFF filter claims a file; 0 means that no filter did.
constexpr int32_t kTiffId = 0x11000009;

// Describes one test file for writeTif. The defaults give a small grey image whose 9 rows fall
// into a strip of 7 and one of 2, and whose 5-byte rows are no multiple of 4, so strip changes and
// row padding are met without asking for them.
struct Tif {
    uint32_t width = 5, height = 9;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 7;
    bool bigEndian = false, tiled = false, planar = false, extra = false;
    // 0 writes no resolution tags at all.
    float xres = 0;
    uint16_t unit = RESUNIT_INCH;
};

// Byte i of row y, different along the row and from row to row so that shifted or swapped data are
// noticed. Byte 2 of row 1 is 74 + 11 + 2 = 87; larger sums wrap at 256.
uint8_t sample(uint32_t y, size_t i) {
    return uint8_t(i * 37 + y * 11 + (i * y) % 7);
}

// Writes the file with libtiff; a palette gets a table of its own.
void writeTif(const std::string& path, const Tif& t) {
    // "wb" makes libtiff write big-endian and "wl" little-endian, whatever the machine's own
    // order.
    TIFF* tif = TIFFOpen(path.c_str(), t.bigEndian ? "wb" : "wl");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.samples + (t.extra ? 1 : 0)));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (t.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (t.extra) {
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (t.xres > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, t.xres);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, t.xres);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, t.unit);
    }
    // Room for three tables of 2^bits entries, 768 for 8 bits. libtiff takes them as separate
    // pointers to red, green and blue, so the calls below pass offsets 0, n and 2n.
    std::vector<uint16_t> map(3u << t.bits);
    if (t.photometric == PHOTOMETRIC_PALETTE) {
        const size_t n = size_t(1) << t.bits;
        for (size_t i = 0; i < 3 * n; ++i)
            map[i] = uint16_t((i * 4001 + 77) & 0xFFFF);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // Bits are rounded up to whole bytes: 13 pixels of 1 bit take 2 bytes. The bool extra counts
    // as one more sample.
    const size_t rowBytes = (size_t(t.width) * (t.samples + t.extra) * t.bits + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    if (t.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        // A single tile of zeros covers an image of up to 16 x 16. That is enough here, as the
        // tiled file is written just to be refused by the probe.
        TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, t.rowsPerStrip);
        for (uint32_t y = 0; y < t.height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = sample(y, i);
            // Rows go in from the top without gaps, as libtiff needs for compressed strips. The
            // last argument is the plane: a planar file gets data for plane 0 alone, which serves
            // a file that is to be refused.
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
    }
    // Closing writes out the pending strip and the directory; until then the file cannot be read
    // back.
    TIFFClose(tif);
}

// The image as libtiff reads it, each pixel 0x00RRGGBB through the filter's colour rules.
std::vector<uint32_t> libtiffPixels(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a failed open is recorded above
    // and an empty image returned.
    if (!tif) return {};
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, samples = 1, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // These will point into tables owned by libtiff, which stay valid until TIFFClose; the loop
    // reads them before that.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE)
        TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    std::vector<uint32_t> out;
    // 1, 15 or 255 for the depths used here. Each divides 255 exactly, so a grey value is scaled
    // by 255, 17 or 1 and the largest always becomes 255.
    const uint32_t maxValue = (1u << bits) - 1;
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(tif, row.data(), y, 0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row.data() + size_t(x) * samples;
            uint32_t v = 0;
            // The leftmost pixel sits in the highest bit: pixel 12 is bit 3 of byte 1. With 4 bits
            // the even pixel has the upper half of the byte.
            if (bits == 1) v = (row[x / 8] >> (7 - x % 8)) & 1;
            if (bits == 4) v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
            if (bits == 8) v = *p;
            switch (photometric) {
                case PHOTOMETRIC_MINISWHITE:
                case PHOTOMETRIC_MINISBLACK: {
                    uint32_t g = v * (255 / maxValue);
                    if (photometric == PHOTOMETRIC_MINISWHITE) g = 255 - g;
                    out.push_back(g * 0x010101u);
                    break;
                }
                case PHOTOMETRIC_PALETTE:
                    // Colour table values have 16 bits; the upper byte is the one compared.
                    out.push_back(uint32_t(red[v] >> 8) << 16 | uint32_t(green[v] >> 8) << 8 |
                                  uint32_t(blue[v] >> 8));
                    break;
                case PHOTOMETRIC_RGB:
                    out.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                    break;
                case PHOTOMETRIC_SEPARATED: {
                    // Black is added to each ink and the sum held at 255 before inverting. Cyan
                    // 200 with black 100 gives red 0, not a negative value.
                    auto ink = [&](int c) { return 255 - std::min(p[c] + p[3], 255); };
                    out.push_back(uint32_t(ink(0)) << 16 | uint32_t(ink(1)) << 8 |
                                  uint32_t(ink(2)));
                    break;
                }
            }
        }
    }
    TIFFClose(tif);
    return out;
}

// A small TIFF byte by byte: "II", one directory of entries at 8, the data at dataAt.
struct Entry {
    // Type 3 is a 16-bit and type 4 a 32-bit number. value is the number itself or, for data that
    // do not fit the entry, its position in the file.
    uint16_t tag, type;
    uint32_t count, value;
};
// The entries must come sorted by tag, as TIFF demands, and there may be at most 15 of them: 10 +
// 12 * 15 + 4 = 194 bytes, which still ends before data at 200.
std::vector<uint8_t> rawTif(std::vector<Entry> entries, const std::vector<uint8_t>& data,
                            uint32_t dataAt = 200) {
    // The zeros matter: the four bytes after the last entry are the position of the next
    // directory, and 0 ends the chain. Without data the file is still 200 bytes long.
    std::vector<uint8_t> f(std::max<size_t>(dataAt + data.size(), 200));
    f[0] = f[1] = 'I';
    bytes::putU16le(&f[2], 42);
    bytes::putU32le(&f[4], 8);
    bytes::putU16le(&f[8], uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = &f[10 + 12 * i];
        bytes::putU16le(e, entries[i].tag);
        bytes::putU16le(e + 2, entries[i].type);
        bytes::putU32le(e + 4, entries[i].count);
        // A single 16-bit number occupies the first two bytes of the four-byte field; the rest
        // stays zero.
        if (entries[i].type == 3 && entries[i].count == 1)
            bytes::putU16le(e + 8, uint16_t(entries[i].value));
        else
            bytes::putU32le(e + 8, entries[i].value);
    }
    std::copy(data.begin(), data.end(), f.begin() + dataAt);
    return f;
}
// 3 x 8-bit samples a pixel, w x h, no RowsPerStrip, the data at 200.
std::vector<Entry> threeSampleEntries(uint32_t w, uint32_t h, uint16_t photometric,
                                      uint32_t dataBytes) {
    // The tests patch these entries by index: 2 is the bits per sample, 4 the photometric value, 5
    // the strip offset and 6 the samples per pixel. Inserting or reordering entries breaks them.
    return {{256, 4, 1, w},           {257, 4, 1, h},   {258, 3, 1, 8}, {259, 3, 1, 1},
            {262, 3, 1, photometric}, {273, 4, 1, 200}, {277, 3, 1, 3}, {279, 4, 1, dataBytes}};
}

class TiffFilterTest : public FilterPluginTest {
  protected:
    // The filter in the program's module directory, the settings with section.
    void start(const std::string& section = "") {
        startFilters({KAL_TIFFREAD_PLUGIN}, section);
        ASSERT_TRUE(plug_isLoaded(kTiffId));
    }
};

// Width, height and pixels of each variant are checked against libtiff or the settings it was
// written with, so the expected values do not come from the filter. The files stay in the
// directory and two of them are opened again below for their palettes.
TEST_F(TiffFilterTest, EveryVariantLoadsAsLibtiffReadsIt) {
    start();
    struct Case {
        const char* name;
        Tif t;
    } cases[] = {
        {"grey1 white", {.width = 13, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE}},
        {"grey1 black", {.width = 13, .bits = 1, .photometric = PHOTOMETRIC_MINISBLACK}},
        {"grey4", {.width = 7, .bits = 4}},
        {"grey8 packbits rps1", {.compression = COMPRESSION_PACKBITS, .rowsPerStrip = 1}},
        {"grey8 MM", {.bigEndian = true}},
        {"palette4 MM packbits",
         {.bits = 4,
          .photometric = PHOTOMETRIC_PALETTE,
          .compression = COMPRESSION_PACKBITS,
          .bigEndian = true}},
        {"palette8", {.width = 300, .photometric = PHOTOMETRIC_PALETTE}},
        {"rgb", {.samples = 3, .photometric = PHOTOMETRIC_RGB}},
        {"rgb packbits MM",
         {.width = 70,
          .samples = 3,
          .photometric = PHOTOMETRIC_RGB,
          .compression = COMPRESSION_PACKBITS,
          .bigEndian = true}},
        {"cmyk", {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path(std::string(c.name) + ".tif");
        writeTif(p, c.t);
        BitmapInfo info = probe(p);
        ASSERT_EQ(info.pluginId, kTiffId);
        EXPECT_EQ(info.width, int32_t(c.t.width));
        EXPECT_EQ(info.height, int32_t(c.t.height));
        EXPECT_EQ(loadPixels(p), libtiffPixels(p));
    }
    // The ramps as the tables hold them.
    FileSpec f = spec(path("grey1 white.tif"));
    int32_t flags = 0;
    BitmapHandle* white = bmp_loadWhole(&f, &flags);
    ASSERT_NE(white, nullptr);
    uint8_t table[16 * 3];
    ASSERT_EQ(bmp_getPalette(white, table, 2), 0);
    // White-is-zero shows in the table, with entry 0 white and entry 1 black.
    EXPECT_EQ(std::vector<uint8_t>(table, table + 6),
              (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
    bmp_free(white);
    f = spec(path("grey4.tif"));
    BitmapHandle* grey4 = bmp_loadWhole(&f, &flags);
    ASSERT_NE(grey4, nullptr);
    ASSERT_EQ(bmp_getPalette(grey4, table, 16), 0);
    // 17 * i spreads 16 greys over 0 to 255. Only the first byte of each triple is looked at.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(table[3 * i], 17 * i);
    bmp_free(grey4);
}

// A row takes 3000 bytes. With 1 kB a band still carries one row, which makes 100 bands; 0 behaves
// like no setting and gives one band.
TEST_F(TiffFilterTest, BandsFollowBandMemory) {
    struct Case {
        const char* section;
        int32_t bands;
    } cases[] = {{"", 1},
                 {"[Bitmap (TIFF)]\r\nBANDMAXMEM=0\r\n", 1},
                 {"[Bitmap (TIFF)]\r\nBANDMAXMEM=1\r\n", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        start(c.section);
        const std::string p = path("wide.tif");
        if (!std::filesystem::exists(p))
            writeTif(p, {.width = 1000,
                         .height = 100,
                         .samples = 3,
                         .photometric = PHOTOMETRIC_RGB,
                         .rowsPerStrip = 7});
        BitmapInfo info = probe(p);
        int32_t flags = 0, calls = 0, sum = 0;
        do {
            // band works on a fresh copy each time, because the height read back afterwards is
            // that of the band and not of the image. flags, in contrast, is carried from call to
            // call.
            BitmapInfo each = info;
            BitmapHandle* b = band(p, &each, &flags);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(flags & BMPREQ_TOP_DOWN);
            sum += each.height;
            // The count also stops the loop at 200 should the last band never be flagged.
            ++calls;
            bmp_free(b);
        } while (!(flags & BMPREQ_LAST) && calls < 200);
        EXPECT_EQ(calls, c.bands);
        EXPECT_EQ(sum, 100);
        EXPECT_EQ(loadPixels(p), libtiffPixels(p));
        stopFilters();
    }
}

TEST_F(TiffFilterTest, ABitmapObjectInThreeBandsDrawsWhatOneBandDraws) {
    // 128 RGB pixels a row (384 bytes): 4 kB of band memory hold 10 rows, 30 rows take 3 bands.
    const std::string p = path("band.tif");
    writeTif(p, {.width = 128,
                 .height = 30,
                 .samples = 3,
                 .photometric = PHOTOMETRIC_RGB,
                 .rowsPerStrip = 4});
    const std::vector<uint32_t> reference = libtiffPixels(p);
    // One pixel a millimetre: the image lands unscaled at (10, 20) of the window.
    RCT r{0, 0, 60, 160};
    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewRect = Rect16{0, 0, 60, 160};
    doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
    DocObject* obj = obj_new(doc.get(), OBJ_KIND_BITMAP);
    const FileSpec file = spec(p);
    obj->kindData.bitmap.imageDir = file.dir;
    std::snprintf(obj->name, sizeof obj->name, "%s", file.name);
    // With the 60 pixel high view the numbers fit a y that is measured from the bottom edge: 60 -
    // 10 - 30 = 20, the top row read back below.
    obj->posX = 10, obj->posY = 10, obj->width = 128, obj->height = 30;
    bmp_setObjectBox(obj);
    std::vector<std::vector<uint32_t>> drawn;
    for (const char* section : {"", "[Bitmap (TIFF)]\r\nBANDMAXMEM=4\r\n"}) {
        start(section);
        WINDOW win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        doc->window = win;
        bmp_drawObject(doc.get(), obj);
        std::vector<uint32_t> pixels;
        // Exactly the 128 x 30 pixels of the image, row by row from the top, in the same order as
        // the reference.
        for (int y = 20; y < 50; ++y)
            for (int x = 10; x < 138; ++x)
                pixels.push_back(xvt_test_get_pixel(win, x, y));
        drawn.push_back(pixels);
        xvt_vobj_destroy(win);
        // The next round starts the filters with another section, so the modules and the settings
        // of this one are taken down first.
        plugModule_cleanup();
        cfg_closeSettings();
    }
    EXPECT_EQ(drawn[0], reference);
    EXPECT_EQ(drawn[1], reference);
    obj_delete(doc.get(), obj, 0, 0);
}

// The second lines of the progress windows opened meanwhile.
std::vector<std::string> gProgressLines;
// Runs while the message is being sent and copies the text at once, so the box need not outlive
// the call. data is taken as a ProgressBox just for the opening message.
int32_t watchProgress(uint32_t code, intptr_t data, void*) {
    if (code == MSG_PROGRESS_OPEN)
        gProgressLines.push_back(reinterpret_cast<ProgressBox*>(data)->subtext);
    return 0;
}

// Each case sets the preview limit, loads a preview and repeats the sampling on libtiff's pixels.
// The factor is sqrt(bytes / limit) + 1, the bytes being those of the padded rows: 800 x 800 at 1
// bit counts as 80000, giving 1.894 and 422 pixels a side.
TEST_F(TiffFilterTest, PreviewsAreReducedByTheFactor) {
    start();
    gProgressLines.clear();
    ListNode* watcher = message_register(watchProgress, MSG_CLASS_PROGRESS, 0, nullptr);
    struct Case {
        Tif t;
        int32_t limit, width, height;
    } cases[] = {{{.width = 400, .height = 250}, 100000, 200, 125},
                 {{.width = 400, .height = 250}, 50000, 200, 125},
                 {{.width = 800, .height = 800, .bits = 1}, 100000, 422, 422},
                 {{.width = 1000, .height = 1}, 100000, 909, 1}};  // never an empty side
    for (const Case& c : cases) {
        const std::string p = path("preview.tif");
        std::filesystem::remove(p);
        writeTif(p, c.t);
        // A limit below 100000 has no effect: 50000 in the second case gives the same 200 x 125 as
        // the first. The value lives in the shared module, so the end of the test sets it back.
        bmp_module().previewLimit = c.limit;
        FileSpec f = spec(p);
        int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW | BMPREQ_PROGRESS;
        BitmapHandle* pre = bmp_load(&f, nullptr, &flags);
        ASSERT_NE(pre, nullptr);
        EXPECT_TRUE(flags & BMPREQ_LAST);
        BitmapInfo info;
        ASSERT_EQ(bmp_getInfo(pre, &info), 0);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // Pixel (k, j) is the source's (trunc(x), trunc(y)), x and y adding up f from 0.0.
        const double fct = std::sqrt(double((c.t.width * c.t.bits + 31) / 32 * 4) * c.t.height /
                                     std::max(c.limit, 100000)) +
                           1.0;
        const std::vector<uint32_t> source = libtiffPixels(p), got = bmp_rgbRows(pre->dib);
        // The sizes must agree before the loops index both images.
        ASSERT_EQ(got.size(), size_t(c.width) * size_t(c.height));
        size_t wrong = 0;
        double y = 0;
        // y and x are summed as the sampler does it; multiplying by the index could round to a
        // neighbouring pixel.
        for (int32_t j = 0; j < c.height; ++j, y += fct) {
            double x = 0;
            for (int32_t k = 0; k < c.width; ++k, x += fct)
                wrong += got[size_t(j) * size_t(c.width) + size_t(k)] !=
                         source[size_t(y) * c.t.width + size_t(x)];
        }
        EXPECT_EQ(wrong, 0u);
        bmp_free(pre);
    }
    message_unregister(watcher);
    // The progress window names the file on its second line, shortened for display.
    ASSERT_EQ(gProgressLines.size(), std::size(cases));
    const std::string& line = gProgressLines.front();
    // "preview.tif" has 11 characters. The line must end with it and have something in front,
    // while the next check allows no more than the full path.
    EXPECT_TRUE(line.size() > 11 && line.compare(line.size() - 11, 11, "preview.tif") == 0) << line;
    EXPECT_LE(line.size(), path("preview.tif").size());
    bmp_module().previewLimit = 100000;
}

// Rows of 1500 and 1100 bytes both exceed the 1 kB of band memory, so each band is one row and its
// content tells where a load stands. Going to another file starts over at the top; a preview does
// not move the position.
TEST_F(TiffFilterTest, AnotherFileOrAPreviewBetweenBandsKeepsEachLoadWhole) {
    start("[Bitmap (TIFF)]\r\nBANDMAXMEM=1\r\n");
    const std::string a = path("a.tif"), b = path("b.tif");
    writeTif(a, {.width = 1500, .height = 4});
    writeTif(b, {.width = 1100, .height = 3, .photometric = PHOTOMETRIC_MINISWHITE});
    BitmapInfo infoA = probe(a), infoB = probe(b);
    const std::vector<uint32_t> refA = libtiffPixels(a), refB = libtiffPixels(b);
    // Takes ownership: the pixels are copied out before the handle is freed, so the caller must
    // not use it again.
    auto firstRow = [](BitmapHandle* h) {
        std::vector<uint32_t> px = bmp_rgbRows(h->dib);
        px.resize(size_t(h->description.width));
        bmp_free(h);
        return px;
    };
    auto top = [](const std::vector<uint32_t>& ref, uint32_t w, uint32_t y) {
        return std::vector<uint32_t>(ref.begin() + y * w, ref.begin() + (y + 1) * w);
    };
    int32_t flags = 0;
    BitmapInfo i = infoA;
    EXPECT_EQ(firstRow(band(a, &i, &flags)), top(refA, 1500, 0));
    // The description is reset before each call, while flags keeps what the previous band left in
    // it.
    i = infoA;
    EXPECT_EQ(firstRow(band(a, &i, &flags)), top(refA, 1500, 1));
    i = infoB;  // B starts at its top
    EXPECT_EQ(firstRow(band(b, &i, &flags)), top(refB, 1100, 0));
    i = infoA;  // and A again at its top
    EXPECT_EQ(firstRow(band(a, &i, &flags)), top(refA, 1500, 0));
    // A preview of A between two bands of A leaves the banded load where it was.
    flags = BMPREQ_PREVIEW;
    i = infoA;
    BitmapHandle* pre = band(a, &i, &flags);
    ASSERT_NE(pre, nullptr);
    bmp_free(pre);
    flags = 0;
    i = infoA;
    // Row 1 follows the row 0 read before the preview. The image has 4 rows, so this cannot be the
    // last band.
    EXPECT_EQ(firstRow(band(a, &i, &flags)), top(refA, 1500, 1));
    EXPECT_FALSE(flags & BMPREQ_LAST);
}

// Files the probe must leave unclaimed come first. LZW is different: the probe claims the file,
// yet neither the full load nor the preview returns an image.
TEST_F(TiffFilterTest, ProbeRefusesWhatItDoesNotReadAndClaimsOtherCompressions) {
    start();
    writeTif(path("tiled.tif"), {.width = 16, .height = 16, .tiled = true});
    writeTif(path("planar.tif"), {.samples = 3, .photometric = PHOTOMETRIC_RGB, .planar = true});
    writeTif(path("extra.tif"), {.samples = 3, .photometric = PHOTOMETRIC_RGB, .extra = true});
    writeTif(path("lzw.tif"), {.compression = COMPRESSION_LZW});
    std::vector<uint8_t> bmp(60, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    writeBytes("bild.bmp", bmp);
    std::vector<uint8_t> pcx(200, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    writeBytes("bild.pcx", pcx);
    std::vector<uint8_t> short29 = rawTif(threeSampleEntries(2, 2, 2, 12), {});
    // 29 bytes end inside the second directory entry, which spans bytes 22 to 33.
    short29.resize(29);
    writeBytes("short.tif", short29);
    // StripOffsets shorter than the strips per image; a strip past the end of the data; a row
    // longer than the decode buffer.
    std::vector<Entry> fewOffsets = threeSampleEntries(2, 2, 2, 12);
    fewOffsets.push_back({278, 3, 1, 1});  // two strips, one offset
    // The added entry has to move in front of tag 279 to keep the directory in ascending order.
    std::sort(fewOffsets.begin(), fewOffsets.end(),
              [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
    writeBytes("fewoffsets.tif", rawTif(fewOffsets, std::vector<uint8_t>(12, 1)));
    writeBytes("wide.tif", rawTif(threeSampleEntries(700000, 1, 2, 2100000), {}));
    for (const char* name : {"tiled.tif", "planar.tif", "extra.tif", "bild.bmp", "bild.pcx",
                             "short.tif", "fewoffsets.tif", "wide.tif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(probe(path(name)).pluginId, 0);
    }
    EXPECT_EQ(probe(path("lzw.tif")).pluginId, kTiffId);
    EXPECT_TRUE(loadPixels(path("lzw.tif")).empty());
    FileSpec f = spec(path("lzw.tif"));
    int32_t flags = BMPREQ_PREVIEW;
    EXPECT_EQ(bmp_load(&f, nullptr, &flags), nullptr);

    // A strip whose offset lies beyond the data loads as zeros; 70 000 px are carried whole.
    std::vector<Entry> past = threeSampleEntries(2, 2, 2, 12);
    // Entry 5 is the strip offset; 2^30 lies far behind the 200 bytes of the file.
    past[5].value = 1u << 30;
    writeBytes("past.tif", rawTif(past, {}));
    EXPECT_EQ(loadPixels(path("past.tif")), std::vector<uint32_t>(4, 0));
    // 70000 does not fit 16 bits, so a width or row length cut to that size would show. Entry 6
    // then turns the three samples into one.
    std::vector<Entry> grey = threeSampleEntries(70000, 1, 1, 70000);
    grey[6].value = 1;
    writeBytes("grey70000.tif", rawTif(grey, std::vector<uint8_t>(70000, 200)));
    BitmapInfo info = probe(path("grey70000.tif"));
    EXPECT_EQ(info.width, 70000);
    EXPECT_EQ(loadPixels(path("grey70000.tif")), std::vector<uint32_t>(70000, 0xC8C8C8));
}

TEST_F(TiffFilterTest, ByteLayoutsAndResolutions) {
    start();
    // No RowsPerStrip: one strip; predictor 2 on an 8-bit palette image undone, on 1 bit refused.
    const std::vector<uint8_t> data = {10, 5, 250, 1, 3, 3};  // rows 10 15 9 and 1 4 7
    // Predictor 2 stores differences from the left neighbour: 10, 5, 250 become 10, 15 and 265 -
    // 256 = 9, and the sum starts anew in the next row. The colour table is at 216, behind the 6
    // data bytes that begin at 200.
    std::vector<Entry> e = {{256, 4, 1, 3}, {257, 4, 1, 2},   {258, 3, 1, 8}, {259, 3, 1, 1},
                            {262, 3, 1, 3}, {273, 4, 1, 200}, {277, 3, 1, 1}, {279, 4, 1, 6},
                            {317, 3, 1, 2}, {320, 4, 1, 216}};
    std::vector<uint8_t> file = rawTif(e, data);
    file.resize(216 + 1536);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            bytes::putU16le(&file[216 + size_t(2 * (c * 256 + i))],
                            uint16_t(((i + 50 * c) % 256) << 8));
    writeBytes("predictor.tif", file);
    // The colour the table gives for index i; index 10 is 10, 60, 110.
    auto colour = [](int i) {
        return uint32_t(i) << 16 | uint32_t((i + 50) % 256) << 8 | uint32_t((i + 100) % 256);
    };
    EXPECT_EQ(loadPixels(path("predictor.tif")),
              (std::vector<uint32_t>{colour(10), colour(15), colour(9), colour(1), colour(4),
                                     colour(7)}));
    e[2].value = 1;
    e[4].value = 1;
    // The entry is overwritten, not removed, so the others keep their places; the predictor in
    // entry 8 stays 2.
    e[9] = {320, 4, 0, 0};
    writeBytes("predictor1.tif", rawTif(e, data));
    EXPECT_EQ(probe(path("predictor1.tif")).pluginId, 0);

    // Converted to dots per metre: 300 per inch gives 11811, 118 per centimetre 11800. With 0
    // writeTif leaves the tags out, and 2953 is the default expected.
    struct Res {
        float value;
        uint16_t unit;
        int32_t perMetre;
    } res[] = {
        {300, RESUNIT_INCH, 11811}, {118, RESUNIT_CENTIMETER, 11800}, {0, RESUNIT_INCH, 2953}};
    for (const Res& r : res) {
        const std::string p = path("res.tif");
        std::filesystem::remove(p);
        writeTif(p, {.xres = r.value, .unit = r.unit});
        EXPECT_EQ(probe(p).resolution, r.perMetre) << r.value;
    }

    // The TIFF section of a DOS EPS file loads like the plain file.
    writeTif(path("plain.tif"), {.width = 6, .samples = 3, .photometric = PHOTOMETRIC_RGB});
    const std::string plain = kaltest::readFile(path("plain.tif"));
    // The 30-byte header and 11 filler bytes put the TIFF at 41. Offsets inside it count from its
    // own start, so a reader that takes them from the start of the file gets the wrong bytes.
    std::vector<uint8_t> eps(30 + 11, 'x');
    eps[0] = 0xC5;
    eps[1] = 0xD0;
    eps[2] = 0xD3;
    eps[3] = 0xC6;
    // Bytes 20 and 24 of the header hold the position and the length of the TIFF section. The 9
    // bytes appended after it make sure that the section does not end with the file.
    bytes::putU32le(&eps[20], 41);
    bytes::putU32le(&eps[24], uint32_t(plain.size()));
    eps.insert(eps.end(), plain.begin(), plain.end());
    eps.insert(eps.end(), 9, 'y');
    writeBytes("preview.eps", eps);
    EXPECT_EQ(probe(path("preview.eps")).pluginId, kTiffId);
    EXPECT_EQ(loadPixels(path("preview.eps")), libtiffPixels(path("plain.tif")));
}

TEST_F(TiffFilterTest, CmykAndCielabForScreenAndDevice) {
    start();
    std::vector<Entry> cmyk = threeSampleEntries(2, 1, 5, 8);
    cmyk[6].value = 4;
    writeBytes("cmyk.tif", rawTif(cmyk, {0, 0, 0, 255, 255, 0, 0, 0}));
    // Pure black ink gives black, and full cyan takes away the red.
    EXPECT_EQ(loadPixels(path("cmyk.tif")), (std::vector<uint32_t>{0x000000, 0x00FFFF}));
    BitmapInfo info = probe(path("cmyk.tif"), BMPREQ_DEVICE_COLOUR);
    EXPECT_EQ(info.bits, 32);
    int32_t flags = BMPREQ_DEVICE_COLOUR;
    BitmapHandle* dev = band(path("cmyk.tif"), &info, &flags);
    ASSERT_NE(dev, nullptr);
    uint8_t row[8];
    ASSERT_EQ(bmp_getRow(dev, 0, row, sizeof row), 0);
    // For the device the four inks arrive unchanged and in file order, 32 bits a pixel.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 0, 0, 0}));
    bmp_free(dev);

    // a* and b* are signed: L 255 is white, L 128 a neutral grey.
    const std::vector<uint8_t> lab = {255, 0, 0, 128, 0, 0, 128, 0, 0};
    writeBytes("lab.tif", rawTif(threeSampleEntries(3, 1, 8, 9), lab));
    info = probe(path("lab.tif"));
    EXPECT_EQ(info.flags & BMPREQ_CIELAB, BMPREQ_CIELAB);
    const std::vector<uint32_t> px = loadPixels(path("lab.tif"));
    ASSERT_EQ(px.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(int((px[0] >> (8 * c)) & 255), 255, 1);
        // L 128 of 255 is about 50 percent lightness, which is near 119 in sRGB. The three
        // channels must also be equal: reading a* and b* of 0 as the low end of an unsigned range
        // would tint the grey.
        EXPECT_NEAR(int((px[1] >> (8 * c)) & 255), 119, 1);
        EXPECT_EQ((px[1] >> (8 * c)) & 255, px[1] & 255);
    }
    flags = BMPREQ_DEVICE_COLOUR;
    dev = band(path("lab.tif"), &info, &flags);
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(flags & BMPREQ_CIELAB);
    // Nine bytes of data, padded to 12 as rows are a multiple of 4; only the nine are compared.
    uint8_t labRow[12];
    ASSERT_EQ(bmp_getRow(dev, 0, labRow, sizeof labRow), 0);
    EXPECT_EQ(std::vector<uint8_t>(labRow, labRow + 9), lab);
    bmp_free(dev);
}

TEST_F(TiffFilterTest, FilterTextInTheProgramsLanguage) {
    start();
    char text[BMP_FILTER_TEXT_SIZE] = {};
    bmp_getFilterText(text);
    // Searches for the pattern alone, since the words around it depend on the language.
    EXPECT_NE(std::string(text).find("*.tif|"), std::string::npos);
}

}  // namespace
