// The job's calibration: four linearisation curves of eleven points, kept as a settings stream
// or read straight from the RIP's calibration file.
#pragma once

#include <array>
#include <cstdint>

#include "colourmgmt/settings.h"

enum : int32_t {
    CALIB_FLAG_LINKED = 0x2,    // the curve of ink 0 applies to all inks
    CALIB_FLAG_PROFILES = 0x4,  // profiles and linearisation files in place of the curves
};

constexpr int CALIB_INKS = 4;
constexpr int CALIB_POINTS = 11;

class CCalibSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 3;
    static constexpr int32_t DATA_SIZE = 176;

    CCalibSettings();
    const char* className() const override { return "CCalibSettings"; }
    // A stream that starts with the calibration file's magic is that file: its flag word and
    // density table give the curves and CALIB_FLAG_LINKED.
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;
    int CompareValues(const CSettings& other) override;
    int CompareAll(const CSettings& other) override;

    // The curve of one ink (0..3) as eleven segments: offset[j] + slope[j] * p for p in
    // [j / 10, (j + 1) / 10]; inverted mirrors the curve in both axes. False for another ink.
    bool curveSegments(int ink, double slope[CALIB_POINTS], double offset[CALIB_POINTS],
                       bool inverted) const;

    int32_t channels = CALIB_INKS;
    int32_t points = CALIB_POINTS;
    std::array<std::array<int32_t, CALIB_POINTS>, CALIB_INKS> curves{};
};
