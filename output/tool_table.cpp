#include "output/tool_table.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/combo_item.h"
#include "document/document.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr int32_t kMultiPen = 0x80000, kPen = 0x80, kKnife = 0x40;
constexpr int32_t kTextMax = 34;
constexpr int32_t kMarker = 0x4;

const char* penName(const DeviceRecord& d, int32_t k) {
    if (k < 1 || k > d.penCount || size_t(k - 1) >= d.strPenName.size()) return nullptr;
    const char* name = d.strPenName[size_t(k - 1)];
    return name && *name ? name : nullptr;
}

}  // namespace

void tooltab_setEntryText(ComboItem& entry, const char* text) {
    char cut[kTextMax + 1];
    text_copy(cut, sizeof cut, text);
    text_copy(entry.text, sizeof entry.text, cut);
}

void tooltab_setEntryString(ComboItem& entry, int id) {
    char text[128];
    tooltab_setEntryText(entry, res_getString(id, text, sizeof text));
}

void tooltab_fillNumber(const char* text, int32_t number, char* out, int32_t size) {
    if (!out || size <= 0) return;
    std::string filled;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            filled += std::to_string(number);
            ++p;
        } else {
            filled += *p;
        }
    }
    text_copy(out, size_t(size), filled.c_str());
}

void tooltab_resolveText(const char* text, char* out, int32_t size) {
    if (!out || size <= 0) return;
    size = std::min(size, 128);
    if (!text) text = "";
    if (text[0] == '#') {
        char digits[6];
        text_copy(digits, sizeof digits, text + 1);
        char* end = nullptr;
        const long id = num_strtol(digits, &end, 10);
        char found[128];
        if (end != digits && res_getString(int(id), found, sizeof found) && found[0] != '#') {
            text_copy(out, size_t(size), found);
            return;
        }
    }
    text_copy(out, size_t(size), text);
}

int16_t tooltab_buildColourList(int32_t) {
    PlotModule* m = plot_module();
    if (!m) return 0;
    tooltab_freeColourList();
    PlotWindowData& w = m->plotWindowData;
    const Document* doc = m->plotState.sourceDocument;
    const bool selection = doc && doc->selection;
    w.firstColour = selection ? 2 : 1;
    w.documentColoursEnd = w.firstColour;
    w.colourEntries =
        static_cast<ComboItem*>(std::calloc(size_t(w.firstColour), sizeof(ComboItem)));
    if (!w.colourEntries) return 0;
    tooltab_setEntryString(w.colourEntries[0], TOOLTAB_STR_ALL_OBJECTS);
    if (selection) tooltab_setEntryString(w.colourEntries[1], TOOLTAB_STR_SELECTED_OBJECTS);
    w.colourCount = w.firstColour;
    return 1;
}

int16_t tooltab_buildToolList() {
    PlotModule* m = plot_module();
    if (!m) return 0;
    tooltab_freeToolList();
    PlotWindowData& w = m->plotWindowData;
    const DeviceRecord* d = dev_module().deviceRecord;
    if (!d) return 1;
    const bool multi = d->flags & kMultiPen;
    const int32_t count = multi ? 1 + std::max(d->penCount, 0)
                                : ((d->flags & kPen) ? 1 : 0) + ((d->flags & kKnife) ? 1 : 0);
    if (count == 0) return 1;
    w.toolEntries = static_cast<ComboItem*>(std::calloc(size_t(count), sizeof(ComboItem)));
    if (!w.toolEntries) return 0;
    char text[128];
    if (multi) {
        tooltab_setEntryString(w.toolEntries[0], TOOLTAB_STR_AUTO_TOOL);
        for (int32_t k = 1; k < count; ++k) {
            if (const char* name = penName(*d, k))
                tooltab_resolveText(name, text, sizeof text);
            else
                res_getString(TOOLTAB_STR_PEN_N, text, sizeof text);
            char filled[128];
            tooltab_fillNumber(text, k, filled, sizeof filled);
            tooltab_setEntryText(w.toolEntries[k], filled);
            w.toolEntries[k].flags = kMarker | ('*' << 8);
        }
    } else {
        int32_t i = 0;
        if (d->flags & kPen) {
            if (const char* name = penName(*d, 1)) {
                tooltab_resolveText(name, text, sizeof text);
                tooltab_setEntryText(w.toolEntries[i++], text);
            } else {
                tooltab_setEntryString(w.toolEntries[i++], TOOLTAB_STR_PEN);
            }
        }
        if (d->flags & kKnife) {
            if (const char* name = penName(*d, 2)) {
                tooltab_resolveText(name, text, sizeof text);
                tooltab_setEntryText(w.toolEntries[i++], text);
            } else {
                tooltab_setEntryString(w.toolEntries[i++], TOOLTAB_STR_KNIFE);
            }
        }
    }
    w.toolCount = count;
    return 1;
}

void tooltab_freeColourList() {
    PlotModule* m = plot_module();
    if (!m) return;
    PlotWindowData& w = m->plotWindowData;
    std::free(w.colourEntries);
    w.colourEntries = nullptr;
    w.colourCount = 0;
}

void tooltab_freeToolList() {
    PlotModule* m = plot_module();
    if (!m) return;
    PlotWindowData& w = m->plotWindowData;
    std::free(w.toolEntries);
    w.toolEntries = nullptr;
    w.toolCount = 0;
}
