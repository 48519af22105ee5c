// The colour blend's record kept with an object and the geometry and colours of its bands, free
// of the host: the plug-in draws what these compute on the screen, the preview and the printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/colour_entry.h"

constexpr int32_t PLUGIN_ID_COLOUR_BLEND = 0x11000001;

// The stored record: 167 bytes, field by field.
constexpr int32_t BLEND_DATA_SIZE = 167;
constexpr int32_t BLEND_DATA_TAG = 1024;
constexpr size_t BLEND_OFF_MODE = 4;
constexpr size_t BLEND_OFF_COLOUR = 8;
constexpr size_t BLEND_OFF_ENTRY = 12;
constexpr size_t BLEND_OFF_PARAMS = 135;
constexpr size_t COLOUR_ENTRY_BYTES = 123;
constexpr int32_t BLEND_PARAMS = 8;

enum : int32_t { BLEND_LINEAR = 0, BLEND_RADIAL = 1, BLEND_ANGULAR = 2, BLEND_MODES = 3 };
constexpr uint32_t BLEND_DEFAULT_COLOUR = 0x01FF0000;

struct BlendData {
    int32_t tag = BLEND_DATA_TAG;
    int32_t mode = -1;  // -1 not chosen yet
    uint32_t colour = BLEND_DEFAULT_COLOUR;
    ColourEntry entry{};
    int32_t params[BLEND_PARAMS] = {};
};

void blend_read(BlendData* out, const uint8_t* bytes);
void blend_write(const BlendData& data, uint8_t* bytes);
// The entry's 123 stored bytes.
void blend_readEntry(ColourEntry* out, const uint8_t* bytes);
void blend_writeEntry(const ColourEntry& entry, uint8_t* bytes);

// The parameters a mode starts with; the unused slots 0.
void blend_defaults(BlendData* data, int32_t mode);

// The band counts of the settings.
int32_t blend_screenSteps(int32_t stored);
int32_t blend_printerSteps(int32_t stored);

// Validation codes; 0 for a valid blend.
enum : int32_t {
    BLEND_E_P0 = -1000,
    BLEND_E_P1 = -1001,
    BLEND_E_P2 = -1002,
    BLEND_E_P3 = -1003,
    BLEND_E_P4 = -1004,
    BLEND_E_P5 = -1005,
    BLEND_E_MODE = -1010,
};
int32_t blend_validate(const BlendData& data);

// Phases of a rendering.
enum : int32_t {
    BLEND_PHASE_VALIDATE = 1,
    BLEND_PHASE_PREVIEW = 2,
    BLEND_PHASE_SCREEN = 4,
    BLEND_PHASE_PRINT = 8,
};

struct BlendPoint {
    double x, y;
};

// What a rendering needs of the object: for phases 4 and 8 the world values in millimetres,
// for the preview the fitted rectangle in pixels (y up from its bottom-left corner, as box).
struct BlendTarget {
    double width, height;         // of the untransformed box (the fitted rectangle for the preview)
    double rotation;              // degrees; not used by the preview
    BlendPoint boxCentre;         // of the world box (the fitted rectangle)
    BlendPoint handleMean;        // the mean of the eight handles (the fitted rectangle's centre)
    BlendPoint fittedLeftBottom;  // preview only: the fitted rectangle's bottom-left corner
    uint32_t objectColour;        // 0x00RRGGBB
    ColourEntry objectEntry;
    int32_t bands;  // n
};

// One band: its colour, which entry it prints with and its closed figures (each point list
// closed by its first point again), in the target's coordinates.
struct BlendBand {
    uint32_t rgb;       // 0x00RRGGBB
    ColourEntry entry;  // the printing colour
    bool objectEntry;   // the object's own entry (the band after the end)
    std::vector<std::vector<BlendPoint>> figures;
};

// The bands of the blend in painting order; 0 or the validation code (no bands then).
int32_t blend_render(const BlendData& data, const BlendTarget& target, int32_t phase,
                     std::vector<BlendBand>* bands);

// The angle of a drag in the preview from (x0, y0) to (x1, y1), window pixels y down, in
// -180..180; the centre fields of a click at (x, y) in a preview of the size for an object of
// the size (percent, truncated).
int32_t blend_dragAngle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void blend_clickCentre(int32_t x, int32_t y, int32_t previewWidth, int32_t previewHeight,
                       double objectWidth, double objectHeight, int32_t* cx, int32_t* cy);
