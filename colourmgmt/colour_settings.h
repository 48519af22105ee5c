// The settings every job carries besides its calibration: colour correction, halftone raster
// and the profiles of the conversion tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "colourmgmt/settings.h"

// Flag bits of the colour correction.
enum : int32_t {
    COLOR_FLAG_LINKED = 0x2,           // the values of ink 0 apply to all four inks
    COLOR_FLAG_BLACK_OVERPRINT = 0x4,  // carried from the colour-correction file; no reader here
};

// Colour correction per ink (cyan, magenta, yellow, black).
class CColorSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 2;
    static constexpr int32_t DATA_SIZE = 72;

    CColorSettings();
    const char* className() const override { return "CColorSettings"; }
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;
    int CompareAll(const CSettings& other) override;
    int CompareValues(const CSettings& other) override { return CompareAll(other); }

    std::array<int32_t, 4> brightness{};
    std::array<int32_t, 4> contrast{};
    std::array<double, 4> gamma{1.0, 1.0, 1.0, 1.0};
    int32_t ucrPercent = 100;
    int32_t blackGenPercent = 100;
};

enum : int32_t {
    RASTER_FLAG_AUTOBLEND = 0x4,
};

// The halftone raster. A new object takes its method from the halftone table and its image cut
// and automatic blending from the library's ini file.
class CRasterSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 3;
    static constexpr int32_t DATA_SIZE = 64;

    CRasterSettings();
    const char* className() const override { return "CRasterSettings"; }
    int CompareValues(const CSettings& other) override;
    int CompareAll(const CSettings& other) override;
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;

    std::string name = "Default";
    std::string methodName;
    std::array<double, 4> frequency{60.0, 60.0, 60.0, 60.0};
    std::array<double, 4> angle{15.0, 75.0, 90.0, 45.0};
    int32_t imageCut = 0;
};

// Flag bits of the quality settings; the per-table bits are those of table kind 1 shifted left
// by kind - 1.
enum : int32_t {
    QUAL_FLAG_OUTPUT_PROFILE = 0x10,
    QUAL_FLAG_MANAGED = 0x40,
    QUAL_FLAG_LINEARISE = 0x1000,
};

// Conversion table kinds.
enum : int {
    TABLE_RGB_1 = 1,
    TABLE_RGB_2 = 2,
    TABLE_CMYK_1 = 3,
    TABLE_CMYK_2 = 4,
    TABLE_GRAY_1 = 5,
    TABLE_GRAY_2 = 6,
};

constexpr int32_t qual_managedFlag(int kind) {
    return QUAL_FLAG_MANAGED << (kind - 1);
}
constexpr int32_t qual_lineariseFlag(int kind) {
    return QUAL_FLAG_LINEARISE << (kind - 1);
}

// Which profiles, linearisation files and rendering intents the six conversion tables use.
class CQualSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 4;
    static constexpr int32_t DATA_SIZE = 0;

    CQualSettings();
    const char* className() const override { return "CQualSettings"; }
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;
    int CompareValues(const CSettings&) override { return 0; }
    virtual void Reserved() {}

    std::string outputProfile, altOutputProfile;
    std::string rgbProfile1, rgbProfile2, grayProfile1, grayProfile2, cmykProfile1, cmykProfile2;
    std::string rgbLinearisation1, rgbLinearisation2, grayLinearisation1, grayLinearisation2,
        cmykLinearisation1, cmykLinearisation2;
    // Stored and loaded; nothing reads them.
    std::array<std::string, 3> spareTexts;
    int32_t rgbIntent1 = 2, rgbIntent2 = 2;
    int32_t cmykIntent1 = 2, cmykIntent2 = 2;
    int32_t grayIntent1 = 2, grayIntent2 = 2;
    int32_t qualityMode = 1;
    int32_t unusedWord = 0;
};
