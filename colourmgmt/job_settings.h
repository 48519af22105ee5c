// Work, preview, printer and job settings: stored and loaded like the others so that their
// streams stay readable, though nothing in the library reads their values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "colourmgmt/colour_settings.h"
#include "colourmgmt/settings.h"

// The optional source box given to a new preview or job settings object.
struct SettingsSourceBox {
    bool valid = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    int32_t jobC = 0;  // the job settings take it as jobC

    // Width, height and corner of a valid box into the fields; false when there is none.
    bool fill(double& width, double& height, double& originX, double& originY) const;
};

class CWorkSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 3;

    CWorkSettings();
    const char* className() const override { return "CWorkSettings"; }
    // Leaves dataSize as it is.
    bool SaveValues(SettingsStream& file) override;
    void LoadValues(SettingsStream& file) override;
    int CompareValues(const CSettings& other) override;

    int32_t workValue = 650;
};

class CPreviewSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 1;
    static constexpr int32_t DATA_SIZE = 24;

    explicit CPreviewSettings(const SettingsSourceBox* box = nullptr);
    const char* className() const override { return "CPreviewSettings"; }
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;
    // The scale factors from the sizes; nothing happens without a source size.
    void recomputeScale();

    int32_t depth = 8;
    double sizeX = 650.0, sizeY = 650.0;
    double scaleX = 0.0, scaleY = 0.0;
    double sourceWidth = 0.0, sourceHeight = 0.0;
    double originX = 0.0, originY = 0.0;
    int32_t keepAspect = 1;
    int32_t fromSource = 0;
};

class CPrinterSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 7;
    static constexpr int32_t DATA_SIZE = 64;

    CPrinterSettings();
    const char* className() const override { return "CPrinterSettings"; }
    void LoadValues(SettingsStream& file) override;
    bool SaveValues(SettingsStream& file) override;
    int CompareValues(const CSettings&) override { return 0; }
    int CompareAll(const CSettings& other) override;

    int32_t printerA = 1, printerB = 0, printerC = 1, printerD = 1, printerE = 0, printerF = 0;
    int32_t printerG = -1;
    std::string printerText1, printerText2;
    int32_t printerLimit = 0x7FFFFFFF;
    int32_t printerH = 0;
    double resolutionX = 300.0, resolutionY = 300.0;
    int32_t countA = 256, countB = 256;
    int32_t printerI = 0, printerJ = 0;
    int32_t printerK = -1;
    // Not stored with the printer settings.
    CRasterSettings raster;
    int32_t printerL = 0;
};

enum : int32_t {
    JOB_FLAG_SOURCE_SIZE = 0x1,
    JOB_FLAG_KEEP_ASPECT = 0x4,
};

class CJobSettings : public CSettings {
  public:
    static constexpr int32_t CURRENT_VERSION = 7;
    static constexpr int32_t DATA_SIZE = 56;

    explicit CJobSettings(const SettingsSourceBox* box = nullptr);
    const char* className() const override { return "CJobSettings"; }
    void LoadValues(SettingsStream& file) override;
    // Recomputes the scale factors first.
    bool SaveValues(SettingsStream& file) override;
    int CompareValues(const CSettings& other) override;
    // Rounds this object's width and height to hundredths first, and keeps them so.
    int CompareAll(const CSettings& other) override;
    void recomputeScale();

    int32_t jobA = 3, jobB = 1, jobC = 1;
    double width = 0.0, height = 0.0;
    double scaleX = 0.0, scaleY = 0.0;
    double scale = 0.0;
    double jobD = 0.0, jobE = 0.0;
    double marginA = 5.0, marginB = 5.0;
    double jobF = 0.0, jobG = 0.0;
    int32_t jobH = 1, jobI = 1;
    double sourceWidth = 0.0, sourceHeight = 0.0;
    double originX = 0.0, originY = 0.0;
    std::array<double, 4> steps{10.0, 20.0, 30.0, 40.0};
    std::string jobText1, jobText2, jobText3, jobText4;
};
