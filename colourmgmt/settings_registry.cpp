// The registry of settings classes: every class by its own name, created with its defaults.
#include <array>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/job_settings.h"
#include "colourmgmt/settings.h"

namespace {

// Gives each class a plain function of one common type that fits the table. T needs a constructor
// callable without arguments; for the preview and job settings the null default for the source box
// provides it.
template <class T>
std::unique_ptr<CSettings> create() {
    return std::make_unique<T>();
}

constexpr uint16_t kNoSchema = 0xFFFF;

// The 9 must match the rows: one more does not compile, while one fewer leaves a null name that
// the search would compare. Each name has to equal the text its class answers from className.
constexpr std::array<SettingsClass, 9> kClasses{{
    {"CSettings", "CObject", kNoSchema, create<CSettings>},
    {"CWorkSettings", "CSettings", kNoSchema, create<CWorkSettings>},
    {"CColorSettings", "CSettings", kNoSchema, create<CColorSettings>},
    {"CPreviewSettings", "CSettings", kNoSchema, create<CPreviewSettings>},
    {"CPrinterSettings", "CSettings", kNoSchema, create<CPrinterSettings>},
    {"CJobSettings", "CSettings", kNoSchema, create<CJobSettings>},
    {"CRasterSettings", "CSettings", kNoSchema, create<CRasterSettings>},
    {"CQualSettings", "CSettings", kNoSchema, create<CQualSettings>},
    {"CCalibSettings", "CSettings", kNoSchema, create<CCalibSettings>},
}};

}  // namespace

// Exact, case-sensitive match; the pointer leads into the static table and must not be freed.
const SettingsClass* cm_findSettingsClass(std::string_view name) {
    for (const SettingsClass& c : kClasses)
        if (name == c.name) return &c;
    return nullptr;
}

std::unique_ptr<CSettings> cm_createSettings(std::string_view name) {
    const SettingsClass* c = cm_findSettingsClass(name);
    if (!c) return nullptr;
    // Only lack of memory becomes null here, so null means either that or an unknown name.
    try {
        return c->create();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
