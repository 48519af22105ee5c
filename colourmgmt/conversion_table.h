// The conversion tables of a job: per kind of input (RGB, CMYK or grey, two tables each) the tone
// curves that turn input colours into the four inks cyan, magenta, yellow and black.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_kit.h"
#include "colourmgmt/colour_settings.h"

class LinkCache;

// Table state.
enum : uint32_t {
    CT_FLAG_TRANSFORM = 0x1,
    CT_FLAG_CACHED = 0x2,
    CT_FLAG_LINK_LOADED = 0x4,
    CT_FLAG_LINK_FAILED = 0x10,
    CT_FLAG_MANAGED = 0x100,
    CT_FLAG_OWN_LINEARISATION = 0x200,
    CT_FLAG_EMPTY = 0x80000000,
};

// The flags argument of a conversion: the low 16 bits size the work buffers of the ICC path,
// this bit asks for 16-bit samples.
constexpr uint32_t CT_SAMPLES_16 = 0x20000;

// Results of a conversion.
enum : int {
    CT_OK = 0,
    CT_ERR_UNBOUND = -10,  // the table has no settings to build its curves from
};

// Results of readying a device link (the check itself answers CT_OK).
enum : int {
    CT_LINK_ERR_UNKNOWN = -5,    // no link file is known, or no path was given
    CT_LINK_ERR_INPUT = -10,     // the link file or the input profile cannot be read; no kit state
    CT_LINK_ERR_OUTPUT = -20,    // the output profile cannot be read, or the link file not written
    CT_LINK_ERR_REJECTED = -50,  // the kit rejects the link file
    CT_LINK_ERR_WRITE = -100,    // the kit cannot write the link
};

// The kit's options for a table's rendering intent value (1 to 5; any other counts as 2).
KitOptions ct_linkOptions(int32_t intent);

constexpr int CT_INKS = 4;
constexpr int CT_LEVELS8 = 256;
constexpr int CT_LEVELS16 = 65536;

class ConversionTable {
  public:
    ConversionTable();
    virtual ~ConversionTable();
    ConversionTable(const ConversionTable&) = delete;
    ConversionTable& operator=(const ConversionTable&) = delete;

    // The job's settings the curves are built from; they must outlive the table.
    void bind(const CCalibSettings& calib, const CColorSettings& colourSettings,
              const CRasterSettings& rasterSettings);
    bool bound() const { return calibration && colour && raster; }

    // Converts count packed pixels of 1, 3 or 4 channels into four ink samples each; kind is not
    // used. Other channel counts write nothing. 0, or CT_ERR_UNBOUND.
    int process(const void* source, void* destination, int channels, int count, int kind,
                uint32_t sampleFlags);

    // Device links (see device_link.cpp). attachCache marks the table when the cache knows its
    // link; check readies the link, loading it from the cache or building it, and answers CT_OK:
    // a table whose link failed converts with its curves only.
    void attachCache(LinkCache* cache);
    int check();
    int loadLink();
    int buildLink();
    int writeLink(const std::string& path);
    bool linkReady() const {
        return kitState && (flags & (CT_FLAG_TRANSFORM | CT_FLAG_LINK_LOADED));
    }

    // Built once per depth, at the first conversion of that depth.
    void buildCurves8();
    void buildCurves16();

    uint32_t flags = CT_FLAG_EMPTY;
    int32_t curves16Built = 0;
    int32_t curves8Built = 0;
    std::array<std::array<uint8_t, CT_LEVELS8>, CT_INKS> curve8{};
    std::array<uint8_t, CT_LEVELS8> ucr8{};
    std::array<uint8_t, CT_LEVELS8> blackGen8{};
    // 65536 entries each.
    std::array<std::vector<uint16_t>, CT_INKS> curve16;
    std::vector<uint16_t> ucr16;
    std::vector<uint16_t> blackGen16;
    std::array<std::array<double, CALIB_POINTS>, CT_INKS> calibOffset{};
    std::array<std::array<double, CALIB_POINTS>, CT_INKS> calibSlope{};
    std::string cacheDir;
    std::string inputProfile;
    std::string outputProfile;
    std::string linearisationFile;
    const CCalibSettings* calibration = nullptr;
    const CColorSettings* colour = nullptr;
    const CRasterSettings* raster = nullptr;
    LinkCache* linkCache = nullptr;
    const ColourKit* kit = &kit_littleCms();
    std::vector<uint8_t> linkData;
    // Work buffers of the ICC path: they grow with the longest run and never shrink.
    std::vector<uint16_t> outBuffer, inBuffer;
    int32_t bufferCapacity = 0;
    std::unique_ptr<KitState> kitState;
    int32_t intent = 2;
    int32_t outChannels = 4;

  private:
    int processIcc(const void* source, void* destination, int channels, int count,
                   uint32_t sampleFlags);
    template <class Sample>
    void buildCurves(int maxLevel, Sample* const curves[CT_INKS], Sample* ucr, Sample* blackGen);
};
