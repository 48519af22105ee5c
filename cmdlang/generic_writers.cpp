/*
 * Starts a plot by sending the device's strings in a fixed order, supplies the window from the
 * user's settings, and handles the stop between segments. The settings' cut flag selects between
 * cut and draw strings, and both plot starts close with the job's init file, so that file can
 * override what went before. The segment stop draws through the current output writers, lifts the
 * tool and only then asks the operator.
 */
#include "cmdlang/generic_writers.h"

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "core/services_record.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

// Entry choice of the cut row (3 + choice) when cut is set and present, else of the draw row.
const char* rateString(const std::vector<const char*>& table, bool cut, int32_t choice) {
    auto at = [&](size_t i) -> const char* { return i < table.size() ? table[i] : nullptr; };
    // Choice 1 reads entry 4 for a cut and falls back to entry 1 when that is missing or empty.
    // The result may be null if the table is too short for either.
    const char* s = cut ? at(size_t(choice) + 3) : nullptr;
    return s && *s ? s : at(size_t(choice));
}

}  // namespace

void dev_sendJobInitFile() {
    const PlotState* st = plot_state();
    if (st && st->initFileOn) dev_sendInitFile(&dev_module().plotterSettings.port, st->initFile);
}

int16_t dev_beginPlot(Document*) {
    output_writerState().penIsDown = 0;
    const PlotModule& m = plot_module();
    if (!m.moveToOriginOnly)
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    const DeviceRecord* d = dev_module().deviceRecord;
    const PlotterSettings& s = dev_module().plotterSettings;
    if (d) {
        cmdl_sendText(d->strInit);
        cmdl_sendText(s.cut ? d->strInitCut : d->strInitDraw);
        // A speed or acceleration outside 0 to 2 sends no string, which leaves the device's own
        // setting in force.
        if (s.speed >= 0 && s.speed < 3) cmdl_sendText(rateString(d->speedStrings, s.cut, s.speed));
        if (s.accel >= 0 && s.accel < 3) cmdl_sendText(rateString(d->accelStrings, s.cut, s.accel));
    }
    dev_sendJobInitFile();
    return 1;
}

int16_t dev_beginPlotSpeed(Document*) {
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    const DeviceRecord* d = dev_module().deviceRecord;
    const PlotterSettings& s = dev_module().plotterSettings;
    if (d) {
        cmdl_sendText(d->strInit);
        if (s.speed >= 0 && s.speed < 3) {
            // Here the third acceleration string stands in for the speed string, and it comes from
            // the draw row even for a cut.
            if (s.speed == 2 && s.accel == 2)
                cmdl_sendText(rateString(d->accelStrings, false, 2));
            else
                cmdl_sendText(rateString(d->speedStrings, s.cut, s.speed));
        }
    }
    dev_sendJobInitFile();
    return 1;
}

int16_t dev_queryWindowDefault(double rect[4]) {
    const PlotterSettings& s = dev_module().plotterSettings;
    // The order is top, left, bottom, right.
    rect[0] = s.height;
    rect[1] = 0;
    rect[2] = 0;
    rect[3] = s.width;
    if (PlotState* st = plot_state()) st->cutBase = 0;
    return 1;
}

int32_t dev_segmentStartManual(Document* doc, int32_t column, int32_t row, double feed) {
    PlotModule& m = plot_module();
    PlotterSettings& s = dev_module().plotterSettings;
    const DeviceRecord* d = dev_module().deviceRecord;
    const bool betweenElements = m.plotState.segmentBetweenElements;
    // The very first segment gets no mark unless the stop falls between elements.
    if ((column != 0 || row != 0 || betweenElements) && (s.options & DEV_OPT_MARK_SEGMENTS)) {
        const double* win = m.deviceWindow;
        // With a feed of 500 and a stripe distance of 20 the mark sits at 480. It is skipped when
        // the window is shorter than that.
        const double along = feed - s.yStripeDist;
        if (win[3] - win[1] >= along && output_writers().moveTo && output_writers().drawTo) {
            if (doc && doc->drawSlots.penSelect)
                doc->drawSlots.penSelect(doc, nullptr, m.plotWindowData.currentTool);
            // The mark is an L with arms of 3: down to the window's lower edge, then back along
            // it.
            double p[2] = {win[2] + 3.0, win[1] + along};
            if (m.segmentMarkOnZero) p[0] += m.originY;
            output_writers().moveTo(doc, p);
            p[0] -= 3.0;
            output_writers().drawTo(doc, p);
            p[1] -= 3.0;
            output_writers().drawTo(doc, p);
            double corner[2] = {win[2], win[1]};
            output_writers().moveTo(doc, corner);
            // On devices with this flag the move to the corner is followed by a draw of a single
            // device step.
            if (d && (d->flags & CMDL_F_STEP_AFTER_MOVE) && d->resolution > 0) {
                corner[0] += 1.0 / d->resolution;
                output_writers().drawTo(doc, corner);
            }
        }
    }
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    if (m.optSpoolFile) return 1;
    auto ask = output_services().askSegment;
    if (!ask) {
        core_traceMissingService("askSegment");
        return 1;
    }
    // Columns and rows count from 1 for the operator. The options go by address, so the dialog can
    // change them.
    return ask(column + 1, row + 1, betweenElements ? 1 : 0, &s.options);
}
