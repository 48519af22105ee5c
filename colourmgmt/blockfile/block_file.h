// The colour RIP's settings block files (four-character magic, version, one fixed-size body) and
// the records they hold: read by the RIP and by the colour library alike, without the compound
// file machinery.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Magics: the four characters in file order, read as one little-endian word.
enum : uint32_t {
    BLOCK_MAGIC_CALIBRATION = 0x5A524341,        // "ACRZ"
    BLOCK_MAGIC_COLOUR_CORRECTION = 0x5A494341,  // "ACIZ"
    BLOCK_MAGIC_RASTER = 0x5A525241,             // "ARRZ"
};

// Results of cm_readRawSettingsFile.
enum : int {
    BLOCK_ERR_OPEN = -1,           // the file cannot be opened
    BLOCK_ERR_MAGIC_SHORT = -2,    // fewer than 4 bytes of magic
    BLOCK_ERR_MAGIC = -3,          // another magic
    BLOCK_ERR_VERSION_SHORT = -4,  // fewer than 4 bytes of version
    BLOCK_ERR_VERSION = -5,        // another version
    BLOCK_ERR_BODY_SHORT = -6,     // fewer than size bytes of body
};

// Reads the block file at path: magic and version must match, then size bytes of body go into
// buffer. 0 or a BLOCK_ERR_ code; the buffer changes only when the whole body was read.
int cm_readRawSettingsFile(const char* path, uint32_t magic, uint32_t version, void* buffer,
                           size_t size);

// --- calibration (*.ZCA) ---

constexpr size_t CALIBRATION_BODY_V3 = 3932;
constexpr size_t CALIBRATION_BODY_V2 = 348;
constexpr size_t CALIBRATION_BODY_V1 = 92;
constexpr size_t CALIBRATION_TEXT = 256;

enum : uint32_t {
    CAL_FLAG_ALL_CHANNELS = 0x1,
    CAL_FLAG_COLOUR_MANAGEMENT = 0x2,
    CAL_FLAG_RGB_ICC_BITMAP = 0x4,
    CAL_FLAG_CMYK_ICC_BITMAP = 0x8,
    CAL_FLAG_RGB_ICC_VECTOR = 0x20,
    CAL_FLAG_CMYK_ICC_VECTOR = 0x40,
    CAL_FLAG_RGB_LIN_BITMAP = 0x100,
    CAL_FLAG_CMYK_LIN_BITMAP = 0x200,
    CAL_FLAG_RGB_LIN_VECTOR = 0x800,
    CAL_FLAG_CMYK_LIN_VECTOR = 0x1000,
};

struct CalibrationRecord {
    uint32_t flags = 0;
    // Per ink (cyan, magenta, yellow, black) the printed percent for 0, 10, ..., 100 %.
    std::array<std::array<int16_t, 11>, 4> density{};
    std::string outputProfile;
    std::array<uint8_t, 2 * CALIBRATION_TEXT> reserved1{};
    std::string rgbIccVector, rgbIccBitmap;
    std::array<uint8_t, 2 * CALIBRATION_TEXT> reserved2{};
    std::string cmykIccVector, cmykIccBitmap, rgbLinVector, rgbLinBitmap;
    std::array<uint8_t, 2 * CALIBRATION_TEXT> reserved3{};
    std::string cmykLinVector, cmykLinBitmap;
};

// Takes the fields a body of that size holds (version 1, 2 or 3); the others stay as they were.
void blk_decodeCalibration(std::span<const uint8_t> body, CalibrationRecord& rec);
// The full body of version 3.
std::vector<uint8_t> blk_encodeCalibration(const CalibrationRecord& rec);

// --- colour correction (*.ZCO) ---

constexpr size_t COLOUR_CORRECTION_BODY = 40;

enum : uint32_t {
    CC_FLAG_UCR = 0x1,
    CC_FLAG_BLACK_GENERATION = 0x2,
    CC_FLAG_ALL_CHANNELS = 0x4,
    CC_FLAG_BLACK_OVERPRINT = 0x8,
};

struct ColourCorrectionRecord {
    uint32_t flags = 0;
    std::array<int16_t, 4> brightness{};
    std::array<int16_t, 4> contrast{};
    std::array<float, 4> gamma{};
    int16_t underColourRemoval = 0;
    int16_t blackGeneration = 0;
};

// False when the body is shorter than the record.
bool blk_decodeColourCorrection(std::span<const uint8_t> body, ColourCorrectionRecord& rec);
std::vector<uint8_t> blk_encodeColourCorrection(const ColourCorrectionRecord& rec);

// --- raster settings (*.ZRA) ---

constexpr size_t RASTER_SETTINGS_BODY_V2 = 54;
constexpr size_t RASTER_SETTINGS_BODY_V1 = 52;
constexpr size_t RASTER_SPOT_NAME = 12;

enum : uint32_t {
    RS_FLAG_INTERPOLATE = 0x1,
    RS_FLAG_ALL_CHANNELS = 0x2,
    RS_FLAG_ACCURATE_SCREENS = 0x4,
};

struct RasterSettingsRecord {
    uint32_t flags = 0;
    int16_t methodIndex = 0;
    int16_t spotIndex = 0;
    std::string spotName;
    std::array<float, 4> frequency{};
    std::array<float, 4> angle{};
    int16_t resolutionReduction = 0;
};

// Version 1 bodies (52 bytes) lack the resolution reduction, which then becomes 0. False when
// the body is shorter than that.
bool blk_decodeRasterSettings(std::span<const uint8_t> body, RasterSettingsRecord& rec);
std::vector<uint8_t> blk_encodeRasterSettings(const RasterSettingsRecord& rec);
