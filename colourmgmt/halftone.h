// The fixed table of halftone methods the library knows: name, method code and the parameter
// text handed on with the method. Built once per load of the library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Method codes.
enum : uint32_t {
    HALFTONE_ERROR_DIFFUSION = 258,
    HALFTONE_THRESHOLD_SCREEN = 514,
    HALFTONE_INTERPRETER = 240,
};

struct HalftoneMethod {
    uint32_t code = 0;
    std::string name;
    std::string params;
};

constexpr int HALFTONE_ROWS = 5;
// The row whose name and code new raster settings take.
constexpr int HALFTONE_DEFAULT_ROW = 1;

// The ini file of the colour library, in the configuration directory, and its section.
constexpr const char* CM_INI_FILE = "Spectrel.INI";
constexpr const char* CM_INI_SECTION = "Settings";

// Builds the table (reading "tn_raster" of the ini file for row 1) unless it is built; a change of
// the ini file takes effect once the table is built again after halftone_cleanupModule.
void halftone_initModule();
void halftone_cleanupModule();
// The row (0 .. HALFTONE_ROWS - 1) of the table, built first when it is not; null past the table.
const HalftoneMethod* halftone_row(int row);

// An integer key of the library's ini file the way the system's profile calls read it (leading
// digits, 0 for a text without any); dflt when the file or the key is missing.
int32_t cm_iniInt(const char* section, const char* key, int32_t dflt);
