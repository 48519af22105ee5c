/*
 * Ends and aborts a plot and lifts or selects the tool with the strings of the current device
 * record. Text leaves through cmdl_sendText, while moves and tool lifts go through the bound
 * output slots, so a language that installs its own moveTo or toolUpDown changes what these
 * functions send. Points hold the across value first and the along value second. The default tool
 * writer keeps penIsDown in the shared writer state and sends nothing when the tool is already
 * where it is asked to be.
 */
#include "cmdlang/default_writers.h"

#include <cstring>

#include "cmdlang/device_text.h"
#include "core/combo_item.h"
#include "document/doc_object.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

int32_t deviceFlags() {
    return device() ? device()->flags : 0;
}

// Entry pen x 3 + choice of a speed or acceleration table, falling back to pen 0's entry when it
// lies beyond the table, is absent or empty.
const char* rateString(const std::vector<const char*>& table, int32_t pen, int32_t choice) {
    // The index is computed in 64 bits so that a wild pen number cannot overflow it. Pen 2 with
    // choice 1 reads entry 7, then entry 1, and null comes back when neither is usable.
    auto at = [&](int64_t i) -> const char* {
        return i >= 0 && i < int64_t(table.size()) && table[size_t(i)] && *table[size_t(i)]
                   ? table[size_t(i)]
                   : nullptr;
    };
    const char* s = at(int64_t(pen) * 3 + choice);
    return s ? s : at(choice);
}

}  // namespace

int16_t cmdl_endDefault(Document* doc) {
    cmdl_returnMove(doc);
    if (device()) cmdl_sendText(device()->strEnd);
    return 1;
}

int16_t cmdl_abortDefault(Document* doc) {
    if (const PlotModule& m = plot_module(); m.started && output_writers().moveTo) {
        const double corner[2] = {m.deviceWindow[2], m.deviceWindow[1]};
        output_writers().moveTo(doc, corner);
    }
    if (device()) cmdl_sendText(device()->strAbort);
    return 1;
}

void cmdl_toolUpDownDefault(int16_t up) {
    if ((up && !output_writerState().penIsDown) || (!up && output_writerState().penIsDown)) return;
    if (device()) cmdl_sendText(up ? device()->strPenUp : device()->strPenDown);
    output_writerState().penIsDown = up ? 0 : 1;
}

void cmdl_selectPenDefault(Document* doc, DocObject* obj, int32_t pen) {
    const DeviceRecord* d = device();
    const PlotModule& m = plot_module();
    if (!d) return;
    const PlotWindowData& w = m.plotWindowData;
    const bool multiPen = d->flags & CMDL_F_MULTI_PEN;
    // The caller's pen counts only without an object. On multi-pen devices tool choices start at 1
    // and pens at 0, so choice 3 gives pen 2; choice 0 with an object gives -1 here, which the
    // colour lookup below replaces.
    if (obj || pen == CMDL_NO_PEN)
        pen = multiPen && w.toolChoice == 0 && !obj ? w.currentTool
                                                    : w.toolChoice - (multiPen ? 1 : 0);
    const char* select = nullptr;
    auto setPen = [&](int32_t p) {
        return p >= 0 && p < int32_t(d->strSetPen.size()) ? d->strSetPen[size_t(p)] : nullptr;
    };
    if (multiPen && w.toolChoice == 0 && obj) {
        pen = cmdl_toolForObjectColour(doc, obj);
        select = setPen(pen);
    } else if (d->penCount > 1) {
        select = setPen(pen);
    } else if ((d->flags & CMDL_F_INIT_DRAW) && (d->flags & DEV_F_CAN_CUT)) {
        select = pen == 0 ? d->strInitDraw : d->strInitCut;
    } else if (d->flags & CMDL_F_INIT_DRAW) {
        select = d->strInitDraw;
        pen = 0;
    } else {
        select = d->strInitCut;
        // The pen also picks the row of the rate tables: as pen 1, the cutting tool at speed 2
        // reads entry 5 first.
        pen = 1;
    }
    // Without a select string the tool stays as it is, but the rates below are still sent.
    if (select && *select) {
        if (output_writers().toolUpDown) output_writers().toolUpDown(1);
        cmdl_sendText(select);
    }
    const PlotterSettings& s = dev_module().plotterSettings;
    if (s.speed < 3) cmdl_sendText(rateString(d->speedStrings, pen, s.speed));
    if (s.accel < 3) cmdl_sendText(rateString(d->accelStrings, pen, s.accel));
}

int32_t cmdl_toolForObjectColour(Document*, DocObject* obj) {
    const PlotModule& m = plot_module();
    const PlotWindowData& w = m.plotWindowData;
    if (!obj || !w.colourEntries || !w.colourRecords || !w.colourTools) return w.currentTool;
    // A named colour matches by name alone, an unnamed one by its low 24 bits. The first match
    // from firstColour on wins, and a tool of -1 stands for currentTool.
    const bool named = obj->colourEntry.name[0] != 0;
    for (int32_t i = w.firstColour; i < w.colourCount; ++i) {
        const bool match = named ? std::strncmp(w.colourRecords[i].name, obj->colourEntry.name,
                                                sizeof obj->colourEntry.name) == 0
                                 : uint32_t(w.colourEntries[i].value) == (obj->colour & 0xFFFFFFu);
        if (match) return w.colourTools[i] == -1 ? w.currentTool : w.colourTools[i];
    }
    return w.currentTool;
}

int16_t cmdl_checkWindowAnswer(double rect[4]) {
    const PlotterSettings& s = dev_module().plotterSettings;
    int16_t kept = 1;
    // A reversed pair gives a negative difference and is replaced too. Left 5 and right 12 are
    // only 7 apart, so the side becomes 0 to WIDTH.
    if (rect[3] - rect[1] < 10) {
        rect[1] = 0;
        rect[3] = s.width;
        kept = 0;
    }
    if (rect[0] - rect[2] < 10) {
        rect[2] = 0;
        rect[0] = s.height;
        kept = 0;
    }
    return kept;
}

void cmdl_returnMove(Document* doc) {
    const PlotModule& m = plot_module();
    if (!output_writers().moveTo) return;
    const PlotState& st = m.plotState;
    const double segRight = m.segRect.right - m.segRect.left + m.segOffsetAlong;
    const double segTop = m.segRect.top - m.segRect.bottom + m.segOffsetAcross;
    const double* win = m.deviceWindow;
    // returnPos 0 is the lower left corner, 1 the upper left, 2 the lower right and any other
    // value the upper right.
    const bool atRight = st.returnPos != 0 && st.returnPos != 1;
    const bool atTop = st.returnPos != 0 && st.returnPos != 2;
    double point[2] = {atTop ? segTop : win[2], atRight ? segRight : win[1]};
    output_writers().moveTo(doc, point);
    if ((deviceFlags() & CMDL_F_STEP_AFTER_MOVE) && output_writers().drawTo && device() &&
        device()->resolution > 0) {
        // The step goes across, not along: 0.025 mm at a resolution of 40.
        point[0] += 1.0 / device()->resolution;
        output_writers().drawTo(doc, point);
    }
}

int32_t cmdl_segmentStartDefault(Document*, int32_t, int32_t, double) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    return 1;
}

int32_t cmdl_feedAlong(Document* doc, double feed, void (*move)(Document*, const double[2])) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    const double res = device() && device()->resolution > 0 ? device()->resolution : 1;
    // devicePos counts device units, so 400 at a resolution of 40 becomes 10 mm.
    const double point[2] = {output_writerState().devicePos[0] / res, feed};
    move(doc, point);
    output_writerState().devicePos[1] = 0;
    return 1;
}
