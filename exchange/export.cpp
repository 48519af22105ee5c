#include "exchange/export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/program_settings.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// The module's record: the bound settings and the colour fractions of the object last coloured.
struct ExportModule {
    ExportSettings settings{};
    ExpColourFractions fractions{0, 0, 0, 1};
};
ExportModule gModule;

}  // namespace

ExportSettings& exp_settings() {
    return gModule.settings;
}

int exp_bindSettings() {
    cfg_bindDirectory("EXPDIR", &gModule.settings.directory);
    cfg_bindInt("EXPTYPE", &gModule.settings.type);
    return 0;
}

void exp_unbindSettings() {
    cfg_unbindRange(&gModule.settings, sizeof gModule.settings);
}

namespace {

constexpr int32_t MARKER_FILE_NAME = 1;
constexpr int32_t MARKER_TIME = 2;
constexpr int32_t MARKER_BOX = 3;
constexpr int32_t MARKER_END = 99;

}  // namespace

int exp_writeTemplate(Document* doc, int32_t firstId, double scale, ExpLineSink sink) {
    if (!sink) return 0;
    for (int32_t id = firstId;; ++id) {
        char line[512];
        if (!res_getString(id, line, sizeof line)) return 1;
        char* at = std::strchr(line, '@');
        if (at) {
            const int32_t marker = int32_t(std::strtol(at + 1, nullptr, 10));
            *at = 0;
            const size_t rest = sizeof line - size_t(at - line);
            switch (marker) {
                case MARKER_END:
                    return 1;
                case MARKER_FILE_NAME:
                    text_copy(at, rest, doc ? doc->file.name : "unknown");
                    // The name stays inside its comment line: a line break in it would make the
                    // rest of the name PostScript code.
                    for (char* c = at; *c; ++c)
                        if (*c == '\r' || *c == '\n') *c = ' ';
                    break;
                case MARKER_TIME: {
                    const time_t now = std::time(nullptr);
                    struct tm local;
                    char stamp[32] = {};
                    if (localtime_r(&now, &local) && asctime_r(&local, stamp)) {
                        if (char* nl = std::strchr(stamp, '\n')) *nl = 0;
                        text_copy(at, rest, stamp);
                    }
                    break;
                }
                case MARKER_BOX:
                    if (doc)
                        num_snprintf(at, rest, "0 0 %ld %ld",
                                     long(int32_t(doc->pageWidth * scale + 0.5)),
                                     long(int32_t(scale * doc->pageHeight + 0.5)));
                    else
                        text_copy(at, rest, "unknown");
                    break;
                default:
                    break;
            }
        }
        if (sink(line) < 0) return 0;
    }
}

const ExpColourFractions& exp_colourFractions() {
    return gModule.fractions;
}

int32_t exp_psObjectColour(Document*, DocObject* obj, int32_t) {
    double c = 0, m = 0, y = 0, k = 100;
    if (obj && obj->colourEntry.name[0]) {
        c = obj->colourEntry.cyan;
        m = obj->colourEntry.magenta;
        y = obj->colourEntry.yellow;
        k = obj->colourEntry.black;
    } else if (obj) {
        const double cf = 1 - double((obj->colour >> 16) & 0xFF) / 256;
        const double mf = 1 - double((obj->colour >> 8) & 0xFF) / 256;
        const double yf = 1 - double(obj->colour & 0xFF) / 256;
        const double kf = std::min({cf, mf, yf});
        c = (cf - kf) * 100;
        m = (mf - kf) * 100;
        y = (yf - kf) * 100;
        k = kf * 100;
    }
    gModule.fractions = ExpColourFractions{c * 0.01, m * 0.01, y * 0.01, k * 0.01};
    return 1;
}

void exp_psObjectCmyk(Document* doc, DocObject* obj, int32_t pen, double cmyk[4]) {
    exp_psObjectColour(doc, obj, pen);
    cmyk[0] = gModule.fractions.cyan;
    cmyk[1] = gModule.fractions.magenta;
    cmyk[2] = gModule.fractions.yellow;
    cmyk[3] = gModule.fractions.black;
}
