// The colour settings: a compound storage file with one stream per settings object (also nested
// in the sub-storage "Settings"), and the bytes themselves read as a stream of every class. What
// was read is written, and the written stream reads back to the same bytes.
#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/settings.h"
#include "colourmgmt/settings_storage.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const kClasses[] = {"CWorkSettings",    "CColorSettings", "CPreviewSettings",
                                "CPrinterSettings", "CJobSettings",   "CRasterSettings",
                                "CQualSettings",    "CCalibSettings"};

std::vector<uint8_t> saved(CSettings& s) {
    MemorySettingsStream out;
    FUZZ_CHECK(s.Save(out));
    return out.data();
}

// A loaded object, saved and read into a fresh one, saves to the same bytes.
void checkRoundTrip(CSettings& loaded) {
    std::vector<uint8_t> first = saved(loaded);
    std::unique_ptr<CSettings> again = cm_createSettings(loaded.className());
    FUZZ_CHECK(again != nullptr);
    MemorySettingsStream in(first);
    again->Load(in);
    FUZZ_CHECK(saved(*again) == first);
}

}  // namespace

void fuzz_settingsStorage(const uint8_t* data, size_t size) {
    for (const char* name : kClasses) {
        std::unique_ptr<CSettings> s = cm_createSettings(name);
        MemorySettingsStream in(data, size);
        s->Load(in);
        checkRoundTrip(*s);
    }

    std::string path = fuzz_writeFile("settings.stg", data, size);
    std::unique_ptr<StorageHandle> root(cm_openStorage(nullptr, path.c_str(), CM_STGM_OPEN));
    if (!root) return;
    for (const char* name : kClasses) {
        std::unique_ptr<CSettings> s = cm_createSettings(name);
        if (SettingsStream* stream =
                cm_openStream(root.get(), s->streamName.c_str(), CM_STGM_OPEN)) {
            s->Load(*stream);
            cm_closeStream(root.get(), stream);
        }
        s->LoadFromStorage(root.get());
        checkRoundTrip(*s);
    }
}
