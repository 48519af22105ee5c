#include "colourmgmt/halftone.h"

#include <memory>
#include <optional>

#include "core/settings_file.h"
#include "platform/dirs.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// The threshold screen of the ordered dither: the Bayer index of an 8 x 8 cell, times 4, plus
// 1 — with 189 where 185 would be, as the screens we hand on have always had it.
constexpr const char* kOrderedDither =
    "/HalftoneType 3 /Width 8 /Height 8 /Thresholds "
    "<018121A1098929A9C141E161C949E96931B1119139BD1999F171D151F979D9590D8D2DAD058525A5CD4DED6D"
    "C545E5653DBD1D9D35B51595FD7DDD5DF575D555>\r\n";

struct HalftoneModule {
    std::optional<std::array<HalftoneMethod, HALFTONE_ROWS>> rows;
};

HalftoneModule& module() {
    static HalftoneModule m;
    return m;
}

}  // namespace

int32_t cm_iniInt(const char* section, const char* key, int32_t dflt) {
    std::string dir = dir_config();
    if (dir.empty()) return dflt;
    // Read only: the library never writes the file.
    std::unique_ptr<IniFile> file(ini_load(path_join(dir, CM_INI_FILE).c_str()));
    char value[64];
    if (!file || ini_getValue(file.get(), section, key, "", value, sizeof value) < 0) return dflt;
    long v = num_strtol(value, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

void halftone_initModule() {
    HalftoneModule& m = module();
    if (m.rows) return;
    int32_t raster = cm_iniInt(CM_INI_SECTION, "tn_raster", 25);
    m.rows = std::array<HalftoneMethod, HALFTONE_ROWS>{{
        {HALFTONE_ERROR_DIFFUSION, "Spectrel", "tn_raster=65;"},
        {HALFTONE_ERROR_DIFFUSION, "Spectrel-Smooth", num_format("tn_raster=%d;", raster)},
        {HALFTONE_ERROR_DIFFUSION, "Floyd-Steinberg", "tn_raster=0;"},
        {HALFTONE_THRESHOLD_SCREEN, "Ordered-Dither", kOrderedDither},
        {HALFTONE_INTERPRETER, "PostScript", ""},
    }};
}

void halftone_cleanupModule() {
    module().rows.reset();
}

const HalftoneMethod* halftone_row(int row) {
    if (row < 0 || row >= HALFTONE_ROWS) return nullptr;
    halftone_initModule();
    return &(*module().rows)[size_t(row)];
}
