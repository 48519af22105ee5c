// A text of 2 000 characters in DejaVu Sans laid out and outlined through the outline pass into
// counting slots, as every repaint of lettering does: characters per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "document/document.h"
#include "document/objects.h"
#include "fonts/font_manager.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/tt_driver.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "shell/startup.h"

namespace {

constexpr int kLines = 40;
constexpr int kLineLength = 50;  // 40 x 50 = 2 000 characters

int64_t gPoints = 0;

// Serves as both moveTo and lineTo, so moves count as points too and no drawing cost enters the
// measurement.
void count(Document*, const ContourPoint*) {
    ++gPoints;
}

// Settings and data in a scratch directory, the program's services, the font manager with its
// drivers.
struct Setup {
    Setup() {
        std::string dir = (std::filesystem::temp_directory_path() / "text-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so dir holds the real path afterwards. On failure
        // scratch stays empty and ready false.
        if (!mkdtemp(dir.data())) return;
        scratch = dir;
        // Set before the identity, program directory and settings are initialised, so that those
        // steps find the scratch directory in the environment.
        setenv("KALVIO_CONFIG_DIR", dir.c_str(), 1);
        setenv("KALVIO_DATA_DIR", dir.c_str(), 1);
        res_useBuiltinSet();
        app_installServices();
        cfg_initIdentity();
        sys_initProgramDir();
        message_initModule();
        // Returning early still leaves a constructed object, so the destructor runs; ready tells
        // the benchmark to skip.
        if (ini_openSettings("KAL32.INI") != 0 || font_initModule() != 0) return;
        ready = true;
    }
    ~Setup() {
        font_cleanupModule();
        ini_closeSettings();
        message_cleanupModule();
        cfg_freeIdentity();
        // Removed last, after the settings are closed. The test covers a failed mkdtemp, which
        // left no directory to remove.
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }
    std::string scratch;
    bool ready = false;
};

std::string sampleText() {
    const std::string letters =
        "Schilder und Beschriftungen fuer Werkstatt, Laden & Fahrzeug 0123456789 AVWAToyly";
    std::string text;
    // at runs on across the line breaks, so lines start at different letters: the sample has 81
    // characters and the second line begins at index 50, the '&'. The 39 line breaks come on top
    // of the 2 000 characters.
    for (int line = 0, at = 0; line < kLines; ++line) {
        if (line > 0) text += "\r\n";
        for (int k = 0; k < kLineLength; ++k, ++at)
            text += letters[size_t(at) % letters.size()];
    }
    return text;
}

void BM_LayOutAndOutlineText(benchmark::State& state) {
    Setup setup;
    if (!setup.ready) {
        state.SkipWithError("no font manager");
        return;
    }
    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewFlags &= ~(VIEW_F_SCREEN | VIEW_F_SMOOTH_CURVES);
    doc->drawSlots.moveTo = count;
    doc->drawSlots.lineTo = count;
    DocObject* text = obj_new(doc.get(), OBJ_KIND_TEXT);
    text_copy(text->name, sizeof text->name, "DejaVu Sans");
    text_copy(text->dirName, sizeof text->dirName, TT_DISPLAY_NAME);
    text->height = 10;
    text->widthFactor = 1;
    text->kindData.text.lineSpacing = 15;
    text->kindData.text.text = strdup(sampleText().c_str());
    // Has to follow the assignment of the text, since the string was put into the record directly.
    text_updateLineCount(text);

    gPoints = 0;
    // Layout is repeated along with the outline, so the time covers both steps.
    for (auto _ : state) {
        text_layoutText(text);
        text_buildOutline(doc.get(), text);
    }
    // Without this check, a font that yields no outline would pass for a very fast run.
    if (gPoints == 0) state.SkipWithError("DejaVu Sans drew nothing");
    // Counts 40 x 50 characters per iteration, leaving out the line breaks.
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
    state.counters["points"] = double(gPoints) / double(state.iterations());
    obj_delete(doc.get(), nullptr, 0, 1);
    // Reads firstObject again after each deletion, as the deleted record can't be used to reach
    // the next one.
    while (doc->firstObject)
        obj_delete(doc.get(), doc->firstObject, 0, 1);
}
BENCHMARK(BM_LayOutAndOutlineText)->Unit(benchmark::kMillisecond);

}  // namespace
