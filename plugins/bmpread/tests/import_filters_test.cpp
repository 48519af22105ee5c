// The three import filters loaded together, as the program runs them: each adds its pattern
// text in the running language, and each file is claimed by its own filter and no other.
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/framework/tests/filter_fixture.h"
#include "raster_files.h"

namespace {

constexpr int32_t kTiffId = 0x11000009, kPcxId = 0x1100000a, kBmpId = 0x11000008;

class ImportFiltersTest : public FilterPluginTest {
  protected:
    // One small image of each format.
    void writeImages() {
        const kaltest::RasterImage img = kaltest::patternImage(6, 5, 8);
        writeBytes("bild.pcx", kaltest::pcxFile(img));
        writeBytes("bild.bmp", kaltest::bmpFile(img));
        TIFF* tif = TIFFOpen(path("bild.tif").c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 5);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        uint8_t row[6] = {1, 2, 3, 4, 5, 6};
        for (uint32_t y = 0; y < 5; ++y)
            TIFFWriteScanline(tif, row, y, 0);
        TIFFClose(tif);
    }
};

TEST_F(ImportFiltersTest, EachAddsItsTextInTheLanguageSet) {
    struct Case {
        int32_t set;
        std::vector<std::string> texts;
    } cases[] = {
        {1,
         {"TIFF-Dateien (*.TIF)|*.tif|", "PCX-Dateien (*.PCX)|*.pcx|",
          "Bitmap-Dateien (*.BMP)|*.bmp|"}},
        // A set with no texts of its own falls back to the English ones.
        {3,
         {"TIFF-Files (*.TIF)|*.tif|", "PCX-Files (*.PCX)|*.pcx|", "Bitmap-Files (*.BMP)|*.bmp|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        startFilters({KAL_TIFFREAD_PLUGIN, KAL_PCXREAD_PLUGIN, KAL_BMPREAD_PLUGIN}, "", c.set);
        char buffer[BMP_FILTER_TEXT_SIZE] = {};
        bmp_getFilterText(buffer);
        const std::string all = buffer;
        size_t length = 0;
        for (const std::string& t : c.texts) {
            EXPECT_NE(all.find(t), std::string::npos) << t;
            length += t.size();
        }
        EXPECT_EQ(all.size(), length) << all;
        stopFilters();
    }
}

TEST_F(ImportFiltersTest, EachFileIsClaimedByItsOwnFilterOnly) {
    writeImages();
    const struct {
        const char* plugin;
        const char* file;
        int32_t id;
    } filters[] = {{KAL_TIFFREAD_PLUGIN, "bild.tif", kTiffId},
                   {KAL_PCXREAD_PLUGIN, "bild.pcx", kPcxId},
                   {KAL_BMPREAD_PLUGIN, "bild.bmp", kBmpId}};
    // Together: each file goes to its filter and loads through it.
    startFilters({KAL_TIFFREAD_PLUGIN, KAL_PCXREAD_PLUGIN, KAL_BMPREAD_PLUGIN});
    for (const auto& f : filters) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(probe(path(f.file)).pluginId, f.id);
        EXPECT_EQ(loadPixels(path(f.file)).size(), 30u);
    }
    stopFilters();
    // Alone: a filter refuses the other two files.
    for (const auto& alone : filters) {
        SCOPED_TRACE(alone.plugin);
        std::filesystem::remove_all(scratch_ + "/modules");
        startFilters({alone.plugin});
        for (const auto& f : filters)
            EXPECT_EQ(probe(path(f.file)).pluginId, f.id == alone.id ? f.id : 0) << f.file;
        stopFilters();
    }
}

}  // namespace
