// The "tn_raster" screening on the colour library: its curves of kind 3 per band, then its error
// diffusion per ink.
#include "rip/rip_tnraster.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dynlib.h"
#include "plugins/framework/pf_services.h"
#include "rip/rip_bands.h"

namespace {

constexpr int32_t kKind = 3;
constexpr int kWidth = 1, kRowBytes = 3, kNoise = 4, kColourMode = 6;
// The planes of the error diffusion: black, cyan, magenta, yellow as samples of a CMYK pixel.
constexpr int kPlaneSamples[4] = {3, 0, 1, 2};

struct TnModule {
    void* library = nullptr;
    int (*init)(const char*, const char*) = nullptr;
    int (*cleanup)() = nullptr;
    int (*process)(const void*, void*, int, int, int, int) = nullptr;
    int (*edInit)(void**) = nullptr;
    int (*edSet)(void*, int, const void*) = nullptr;
    int (*edStart)(void*) = nullptr;
    int (*edPrepare)(void*, uint8_t**, int, int, int) = nullptr;
    int (*edDo)(void*, uint8_t*, int, int, int) = nullptr;
    int (*edCleanup)(void**) = nullptr;
    bool initialised = false;
    bool converts = false;  // a settings file was given: the curves apply
    void* context = nullptr;
    int32_t width = 0, rowBytes = 0, planes = 4;
    std::vector<uint8_t> converted;
};

TnModule& tn() {
    static TnModule m;
    return m;
}

template <typename F>
bool bind(void* lib, const char* name, F* out) {
    std::string error;
    *out = reinterpret_cast<F>(lib_symbol(lib, name, &error));
    return *out != nullptr;
}

bool load() {
    TnModule& m = tn();
    if (m.library) return true;
    char dir[PF_PATH_ROOM] = {};
    if (pf_host(SVC_SYS_PROGRAM_DIR, intptr_t(dir), 0) != 0 || !*dir) return false;
    std::string error;
    void* lib = lib_open(std::string(dir) + "/libtonwerk.so", &error);
    if (!lib) return false;
    const bool bound =
        bind(lib, "InitTonwerk", &m.init) && bind(lib, "CleanupTonwerk", &m.cleanup) &&
        bind(lib, "ProcessColorChanges", &m.process) && bind(lib, "tn_errdiff_init", &m.edInit) &&
        bind(lib, "tn_errdiff_setValue", &m.edSet) && bind(lib, "tn_errdiff_start", &m.edStart) &&
        bind(lib, "tn_errdiff_prepareOutputData", &m.edPrepare) &&
        bind(lib, "tn_errdiff_do", &m.edDo) && bind(lib, "tn_errdiff_cleanup_pv", &m.edCleanup);
    if (!bound) {
        lib_close(lib);
        return false;
    }
    m.library = lib;
    return true;
}

// True when the file's folder is the temporary folder itself.
bool inFolder(const std::string& file, const std::string& folder) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return false;
    char* a = ::realpath(file.substr(0, slash).c_str(), nullptr);
    char* b = ::realpath(folder.c_str(), nullptr);
    const bool same = a && b && std::strcmp(a, b) == 0;
    std::free(a);
    std::free(b);
    return same;
}

}  // namespace

void tn_keepLoaded() {
    load();
}

int32_t tn_planeCount(int32_t colourMode) {
    return colourMode == INT32_MIN ? 8 : drv_countPlanes(uint32_t(colourMode));
}

int32_t tn_open(const std::string& settingsFile, const std::string& iniName,
                const std::string& tempDir) {
    TnModule& m = tn();
    if (!settingsFile.empty() && !inFolder(settingsFile, tempDir)) return TN_E_SETTINGS;
    if (!load()) return TN_E_LIBRARY;
    // Each page's set-up gives the library a new settings file, read and removed by it.
    if (m.initialised) m.cleanup();
    m.initialised = true;
    m.init(settingsFile.c_str(), iniName.c_str());
    m.converts = !settingsFile.empty();
    return 0;
}

int32_t tn_beginPage(int32_t width, int32_t rowBytes, int32_t colourMode, double noise) {
    TnModule& m = tn();
    if (!m.library) return TN_E_LIBRARY;
    if (m.context) m.edCleanup(&m.context);
    if (m.edInit(&m.context) != 0) return TN_E_SCREEN;
    m.width = width;
    m.rowBytes = rowBytes;
    m.planes = tn_planeCount(colourMode);
    const int32_t mode = colourMode;
    m.edSet(m.context, kWidth, &width);
    m.edSet(m.context, kRowBytes, &rowBytes);
    m.edSet(m.context, kNoise, &noise);
    m.edSet(m.context, kColourMode, &mode);
    return m.edStart(m.context) == 0 ? 0 : TN_E_SCREEN;
}

int32_t tn_screenBand(const uint8_t* cmyk, int32_t rows, std::vector<uint8_t>* planes) {
    TnModule& m = tn();
    if (!m.context) return TN_E_SCREEN;
    const size_t pixels = size_t(m.width) * size_t(rows);
    if (m.converts) {
        m.converted.resize(pixels * 4);
        if (m.process(cmyk, m.converted.data(), 4, int(pixels), kKind, 0) == 0)
            cmyk = m.converted.data();
    }
    // The error diffusion takes rows of 255 - ink, at a distance of the width rounded up to 4.
    const size_t stride = (size_t(m.width) + 3) & ~size_t(3);
    const int32_t count = m.planes < 4 ? 4 : m.planes;
    uint8_t* data[8] = {};
    for (int32_t p = 0; p < count; ++p) {
        if (planes[p].size() < stride * size_t(rows)) planes[p].resize(stride * size_t(rows));
        data[p] = planes[p].data();
    }
    for (int p = 0; p < 4; ++p)
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* px = cmyk + size_t(r) * size_t(m.width) * 4 + kPlaneSamples[p];
            uint8_t* out = data[p] + size_t(r) * stride;
            for (int32_t x = 0; x < m.width; ++x, px += 4)
                out[x] = uint8_t(255 - *px);
        }
    if (m.planes != 4 && m.edPrepare(m.context, data, 0, rows, 4) != 0) return TN_E_SCREEN;
    const size_t used = (size_t(m.width) + 7) / 8;
    for (int32_t p = 0; p < m.planes; ++p) {
        if (m.edDo(m.context, data[p], 0, rows, p) != 0) return TN_E_SCREEN;
        // What is left of the input past each row's pixels is no ink.
        for (int32_t r = 0; r < rows; ++r)
            std::memset(data[p] + size_t(r) * size_t(m.rowBytes) + used, 0,
                        size_t(m.rowBytes) - used);
    }
    return 0;
}

// The library stays loaded: the types it registers with GLib cannot be unloaded.
void tn_close() {
    TnModule& m = tn();
    if (!m.library) return;
    if (m.context) m.edCleanup(&m.context);
    if (m.initialised) m.cleanup();
    m.initialised = m.converts = false;
}
