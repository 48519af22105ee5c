// The 10 000 x 10 000 TIFF files of the image benchmarks, grey or RGB, uncompressed or PackBits,
// written by libtiff into TMPDIR before their first run and kept for the next.
#pragma once

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kalbench {

constexpr uint32_t kTiffSide = 10000;

inline std::string benchTiff(bool rgb, bool packbits) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string p = std::string(tmp ? tmp : "/tmp") + "/bench_" + (rgb ? "rgb" : "grey") +
                          (packbits ? "_packbits" : "") + ".tif";
    if (std::filesystem::exists(p)) return p;
    TIFF* tif = TIFFOpen(p.c_str(), "w");
    const uint16_t samples = rgb ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kTiffSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kTiffSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, packbits ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(size_t(kTiffSide) * samples);
    for (uint32_t y = 0; y < kTiffSide; ++y) {
        // Runs and noise, so that PackBits has both kinds of items.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (i / 64) % 2 ? uint8_t(y / 40) : uint8_t(i * 7 + y * 13);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
    return p;
}

}  // namespace kalbench
