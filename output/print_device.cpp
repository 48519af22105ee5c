// The printer as the output device: opening and closing with the plotter's state saved and put
// back, the print writers, the print job, the print-driver protocol of a claiming plug-in and the
// print host services.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "document/document.h"
#include "output/job_runner.h"
#include "output/output_geometry.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/spline_output.h"
#include "platform/text.h"

namespace {

PrinterModule gModule;

constexpr int32_t PRINTER_LANGUAGE = 5;
constexpr int32_t PRINTER_FLAGS = 0xA0;  // draw mode, no segment clipping
constexpr int32_t DEVICE_F_1000000 = 0x1000000;
constexpr double PATH_CLOSE_TOLERANCE = 1.0;

// Without a claiming plug-in the answer is -1, which the step functions below read as a refusal.
int32_t sendToPlugin(uint32_t code, intptr_t data) {
    PrintRecord* r = prn_record();
    if (!r || !r->claimingPlugin) return -1;
    return message_sendTo(r->claimingPlugin, code, data);
}

// The order is that of PrintRecord::savedFlags, and saving and restoring both rely on it. Entry 5
// belongs to the output writers, not to the plot module, which is why closing can restore it
// separately.
int16_t* optionFlag(PlotModule& m, int i) {
    int16_t* flags[] = {&m.optSpoolFile, &m.optFill,      &m.optMirror,
                        &m.optRotate,    &m.optWeedFrame, &output_writers().isPrinting};
    return flags[i];
}

int32_t iniInt(const char* key, int32_t dflt) {
    int32_t v = dflt;
    ini_getInt(cfg_iniSection(), key, &v, dflt);
    return v;
}

// Everything but the pool: the record's strings point into the pool, which stays where it is.
void copyHead(DeviceRecord& to, const DeviceRecord& from) {
    // Moving the pool out and back keeps its address. The assignment between copies the other
    // record's pool for a moment and can run out of memory, so opening calls this inside a try.
    std::vector<char> pool = std::move(to.pool);
    to = from;
    to.pool = std::move(pool);
}

}  // namespace

PrinterModule& prn_module() {
    return gModule;
}

void prn_resetModule() {
    // Closing needs the record to put the plotter back, so it comes before the module is
    // overwritten.
    if (gModule.record) prn_closePrintDevice();
    gModule = PrinterModule{};
}

PrintRecord* prn_record() {
    return gModule.record.get();
}

int prn_initModule() {
    return 1;
}

int prn_gdiInit() {
    return 1;
}

int prn_gdiCleanup() {
    return 1;
}

// Saves the plotter's state, turns the current device record into a printer, and lets either a
// claiming plug-in or the printer itself supply size and scales. The steps are filled in last,
// first with the built-in ones, then with those the plug-in takes over.
int32_t prn_openPrintDevice() {
    // Without this the open printer's state would be saved as if it were the plotter's, and the
    // real one lost.
    if (gModule.record) prn_closePrintDevice();
    PlotModule& plot = plot_module();
    DeviceModule& dm = dev_module();
    if (!dm.deviceRecord) return PRN_ERR_NO_DEVICE;
    // What is put back at close is kept before anything changes.
    std::unique_ptr<PrintRecord> made;
    try {
        made = std::make_unique<PrintRecord>();
        copyHead(made->savedDevice, *dm.deviceRecord);
    } catch (const std::bad_alloc&) {
        return PRN_ERR_NO_MEMORY;
    }
    PrintRecord* rec = made.get();
    std::memcpy(static_cast<void*>(&rec->savedSettings), &dm.plotterSettings,
                sizeof(PlotterSettings));
    rec->savedDevice.pool.clear();
    rec->savedPlotStateFlags = plot.plotState.flags;
    rec->savedPlotterIndex = dm.currentDeviceIndex;
    rec->savedPlotterId = dm.currentDeviceId;
    for (int i = 0; i < 6; ++i)
        rec->savedFlags[i] = *optionFlag(plot, i);
    // From here on prn_closePrintDevice can undo everything, and prn_record finds the record for
    // the setup functions. rec stays valid, as only the ownership moves.
    gModule.record = std::move(made);

    plot.optSpoolFile = plot.optMirror = plot.optRotate = plot.optWeedFrame = 0;
    plot.optFill = 1;
    output_writers().isPrinting = 1;
    plot.plotState.flags &= ~PLOT_F_PLUGIN_Y_DOWN;
    rec->psFlags &= ~(PRN_PS_BITMAPS | PRN_PS_BINARY);

    DeviceRecord& d = *dm.deviceRecord;
    copyHead(d, DeviceRecord{});
    // The reset cleared the bookkeeping of the pool as well, but the pool itself stayed, so its
    // length and fill are put back to match.
    d.poolLen = rec->savedDevice.poolLen;
    d.poolUsed = rec->savedDevice.poolUsed;
    d.qualFakt = 1.2;
    d.resolution = 1.0;
    d.cmdLanguage = PRINTER_LANGUAGE;
    d.penCount = 1;
    d.flags = PRINTER_FLAGS;

    // The printer uses the list entry behind the last plotter: with 5 plotters at 0 to 4 it is
    // entry 5. The list must therefore have one entry more than plotterCount.
    dm.currentDeviceIndex = dm.plotterCount;
    dm.currentDeviceId = dm.plotterList ? dm.plotterList[dm.plotterCount].id : 0;
    PlotterSettings& s = dm.plotterSettings;
    s.yStripeDist = s.xOffset = s.yOffset = 0;
    s.usePlotterWindow = 0;
    s.cut = 0;

    try {
        // Stays 0 when nobody claims printing. An identifier for which no listener is found also
        // leads to the built-in printer setup.
        int32_t claimant = 0;
        message_send(MSG_PRINT_DRIVER_QUERY, reinterpret_cast<intptr_t>(&claimant),
                     MSG_SEND_STOP_AT_POSITIVE);
        if (claimant)
            if (auto find = output_services().findPluginListener)
                rec->claimingPlugin = find(claimant);
        if (rec->claimingPlugin)
            prn_pluginSetup();
        else
            prn_readPrinterCaps();
    } catch (const std::bad_alloc&) {
        // Nothing stays half open: the plotter comes back and a claiming plug-in lets go.
        prn_closePrintDevice();
        return PRN_ERR_NO_MEMORY;
    }

    rec->deviceBegin = prn_deviceBegin;
    rec->deviceEnd = prn_deviceEnd;
    rec->docBegin = prn_docBegin;
    rec->docEnd = prn_docEnd;
    rec->pageBegin = prn_pageBegin;
    rec->pageEnd = prn_pageEnd;
    if (!rec->claimingPlugin) return PRN_DONE;
    BusPrintHooksRecord hooks{{BUSREC_PRINT_HOOKS, int32_t(sizeof hooks), nullptr, nullptr}, 0};
    // A plug-in that does not answer 0 keeps its claim and its setup, but all steps and the raw
    // output stay built in.
    if (sendToPlugin(MSG_PRINT_DRIVER_HOOKS, reinterpret_cast<intptr_t>(&hooks)) != 0) {
        rec->hookFlags = 0;
        return PRN_DONE;
    }
    // The whole mask is kept because raw output is not one of the six steps: prn_bindPrintWriters
    // looks at that bit when a job starts.
    rec->hookFlags = hooks.steps;
    if (hooks.steps & PRN_HOOK_DEVICE_BEGIN) rec->deviceBegin = prn_plugDeviceBegin;
    if (hooks.steps & PRN_HOOK_DEVICE_END) rec->deviceEnd = prn_plugDeviceEnd;
    if (hooks.steps & PRN_HOOK_PAGE_BEGIN) rec->pageBegin = prn_plugPageBegin;
    if (hooks.steps & PRN_HOOK_PAGE_END) rec->pageEnd = prn_plugPageEnd;
    if (hooks.steps & PRN_HOOK_DOC_BEGIN) rec->docBegin = prn_plugDocBegin;
    if (hooks.steps & PRN_HOOK_DOC_END) rec->docEnd = prn_plugDocEnd;
    return PRN_DONE;
}

// Asks the plug-in for the page, scales and abilities and spreads its answer over the record, the
// plotter settings and the device flags. The request starts zeroed, so a field the plug-in leaves
// alone counts as 0 or off.
void prn_pluginSetup() {
    PrintRecord* r = prn_record();
    if (!r) return;
    BusPrintSetupRecord setup{};
    setup.header = BusRecordHeader{BUSREC_PRINT_SETUP, int32_t(sizeof setup), nullptr, nullptr};
    sendToPlugin(MSG_PRINT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
    DeviceModule& dm = dev_module();
    dm.plotterSettings.width = setup.paperWidth;
    dm.plotterSettings.height = setup.paperHeight;
    r->xScale = setup.xScale;
    r->yScale = setup.yScale;
    r->isPostScript = (setup.flags & PRN_SETUP_POSTSCRIPT) ? 1 : 0;
    for (int i = 0; i < 7; ++i)
        r->capabilities[i] = (setup.flags & PRN_CAPABILITY_BITS[i]) ? 1 : 0;
    r->pluginPathLimit = setup.pathLimit;
    int32_t& flags = dm.deviceRecord->flags;
    // Cleared first, so that the three flags show this answer and nothing left from before.
    flags &= ~(DEV_F_ENDLESS_LENGTH | DEV_F_ENDLESS_WIDTH | DEVICE_F_1000000);
    if (setup.flags & PRN_SETUP_ENDLESS_LENGTH) flags |= DEV_F_ENDLESS_LENGTH;
    if (setup.flags & PRN_SETUP_ENDLESS_WIDTH) flags |= DEV_F_ENDLESS_WIDTH;
    if (setup.flags & PRN_SETUP_DEVICE_1000000) flags |= DEVICE_F_1000000;
    {
        PlotModule& plot = plot_module();
        if (setup.flags & PRN_SETUP_PLOT_STATE_40)
            plot.plotState.flags |= PLOT_F_PLUGIN_Y_DOWN;
        else
            plot.plotState.flags &= ~PLOT_F_PLUGIN_Y_DOWN;
    }
    // Only starting values: prn_runPrintJob may change both from the settings, and by default
    // drops PRN_PS_BITMAPS again for a printer without PostScript.
    r->psFlags |= PRN_PS_BITMAPS | PRN_PS_BINARY;
    if (dm.plotterList && dm.currentDeviceIndex >= 0) {
        PlotterListEntry& e = dm.plotterList[dm.currentDeviceIndex];
        // The name may fill its array without a terminator, so its length is bounded before it is
        // copied into the printer's list entry.
        text_copy(
            e.name, sizeof e.name,
            std::string_view(setup.deviceName, strnlen(setup.deviceName, sizeof setup.deviceName)));
    }
}

// Undoes prn_openPrintDevice and does nothing when no printer is open. The plug-in is released
// while the record still names it, and the record goes last because every restore reads from it.
void prn_closePrintDevice() {
    PrintRecord* r = prn_record();
    if (!r) return;
    if (r->claimingPlugin) message_sendTo(r->claimingPlugin, MSG_PRINT_DRIVER_RELEASE, 0);
    DeviceModule& dm = dev_module();
    std::memcpy(static_cast<void*>(&dm.plotterSettings), &r->savedSettings,
                sizeof(PlotterSettings));
    // The saved record's own pool is empty. copyHead leaves the live pool in place, so the
    // restored strings point into it again.
    if (dm.deviceRecord) copyHead(*dm.deviceRecord, r->savedDevice);
    // With the plot module not started, only the printing mark is put back, since it lives with
    // the writers.
    if (PlotModule& plot = plot_module(); plot.started) {
        plot.plotState.flags = r->savedPlotStateFlags;
        for (int i = 0; i < 6; ++i)
            *optionFlag(plot, i) = r->savedFlags[i];
    } else {
        output_writers().isPrinting = r->savedFlags[5];
    }
    dm.currentDeviceIndex = r->savedPlotterIndex;
    dm.currentDeviceId = r->savedPlotterId;
    gModule.sink.reset();
    gModule.record.reset();
}

int16_t prn_abortPrint(Document*) {
    // Only a request: prn_runPrintJob tests it between segments and after each pass, so the end
    // steps still run.
    plot_module().abortRequested = 1;
    return 1;
}

// Points the output at the printer: moves and lines are collected in the path buffer, and the
// document's slots for objects and pens lead to the print functions. The plotter's begin, end,
// segment and arc writers are cleared so that none of them runs in a print job.
void prn_bindPrintWriters(Document* doc) {
    PrintRecord* r = prn_record();
    OutputWriters& w = output_writers();
    w.begin = nullptr;
    w.end = nullptr;
    w.segmentStart = nullptr;
    w.abort = prn_abortPrint;
    w.moveTo = cmdl_pathBufferMove;
    w.drawTo = cmdl_pathBufferLine;
    w.arcTo = nullptr;
    w.isPrinting = 1;
    if (doc) {
        doc->drawSlots.objectBegin = prn_objectBegin;
        doc->drawSlots.objectEnd = prn_objectEnd;
    }
    if (!r) return;
    if (r->isPostScript) {
        // PostScript draws the spline runs itself, as Bezier curves.
        if (doc) {
            doc->drawSlots.curveTo = spline_emitDeviceUnits;
            doc->drawSlots.penSelect = prn_psPen;
        }
        w.curveNative = prn_psCurve;
        w.portWrite = prn_psPassThrough;
    } else if (doc) {
        doc->drawSlots.penSelect = prn_gdiPen;
    }
    // Comes last so that it also replaces the PostScript writer set above.
    if (r->claimingPlugin && (r->hookFlags & PRN_HOOK_RAW_OUTPUT)) w.portWrite = prn_plugWriteRaw;
}

// Runs device, document and page steps around the segments, repeating the document until the
// copies are used up. The result tells only whether the device began; a failed output is reported
// through portError.
int16_t prn_runPrintJob(Document* doc) {
    PrintRecord* r = prn_record();
    PlotModule& plot = plot_module();
    if (!r || !doc) return 0;
    PlotState& s = plot.plotState;
    r->pointBuffer.clear();
    r->pointCount = 0;
    // Set before the device begins, because prn_plugDeviceBegin may replace it with the plug-in's
    // own limit.
    r->pointLimit = plot.psLimit;
    r->outputFailed = 0;
    int16_t began = r->deviceBegin ? r->deviceBegin(doc) : 0;
    const int16_t savedFill = plot.optFill;
    if (began) {
        prn_bindPrintWriters(doc);
        if (r->isPostScript) {
            // PostScript points are in hundredths of a device unit, those of drawing printers in
            // whole ones. The tolerance is 1.5 device units both ways: at a scale of 10, 150 *
            // 0.001 or 1.5 * 0.1, which is 0.15 mm.
            r->xUnit = 0.01 / r->xScale;
            r->yUnit = 0.01 / r->yScale;
            plot.clipTolerance = 150 * std::max(r->xUnit, r->yUnit);
        } else {
            r->xUnit = 1 / r->xScale;
            r->yUnit = 1 / r->yScale;
            plot.clipTolerance = 1.5 * std::max(r->xUnit, r->yUnit);
        }
        if (r->isPostScript) r->pointBuffer.reserve(size_t(r->pointLimit));
        if (iniInt("PSBITMAPS", 1))
            r->psFlags =
                r->isPostScript ? (r->psFlags | PRN_PS_BITMAPS) : (r->psFlags & ~PRN_PS_BITMAPS);
        if (iniInt("PSBINARY", 0)) r->psFlags |= PRN_PS_BINARY;
        // Tested last, so NOPSBINARY wins over PSBINARY and over the binary flag a plug-in's setup
        // left.
        if (iniInt("NOPSBINARY", 0)) r->psFlags &= ~PRN_PS_BINARY;
        // The wish to fill moves into the record, where prn_askFillTooComplex can withdraw it for
        // the rest of the job. The option itself is 0 while segments are drawn and comes back at
        // the end.
        r->fillObjects = plot.optFill;
        plot.optFill = 0;
        s.flags |= PLOT_F_DOCUMENT_COORDS;
        doc->flags |= DOC_F_OUTPUT;
        if (plot.plotQuality && dev_module().deviceRecord)
            plot.plotStep = dev_module().deviceRecord->qualFakt / plot.plotQuality;
        // A path buffer that does not open marks the output as failed, so the loop below never
        // starts and the job ends with portError set.
        if (cmdl_pathBufferOpen(doc, PATHBUF_F_LOOP_BOXES | PATHBUF_F_CLOSE_LOOPS) == 0)
            cmdl_pathBuffer()->closeTolerance = PATH_CLOSE_TOLERANCE;
        else
            r->outputFailed = 1;
        plot.abortRequested = 0;
        // At 0 per pass copiesLeft would never fall and the loop would not end.
        r->copiesPerPass = std::max(r->copiesPerPass, 1);
        while (r->copiesLeft >= 1 && !r->outputFailed) {
            // The last pass takes what is left: 5 copies at 2 per pass go out as 2, 2 and 1.
            r->copiesThisPass = std::min(r->copiesPerPass, r->copiesLeft);
            if (r->docBegin && r->docBegin(doc)) {
                for (int32_t row = 0; row < s.rows && !plot.abortRequested; ++row)
                    for (int32_t column = 0; column < s.columns && !plot.abortRequested; ++column) {
                        // The flags lie row by row: with 4 columns, row 1 and column 2 is entry 6.
                        const bool enabled =
                            s.plotAllSegments ||
                            (plot.segmentEnable && plot.segmentEnable[row * s.columns + column]);
                        // A refused page skips this segment only, and pageEnd is not called for
                        // it.
                        if (!enabled || !r->pageBegin || !r->pageBegin(doc)) continue;
                        plot_plotSegment(doc, column, row);
                        if (r->pageEnd) r->pageEnd(doc);
                    }
                if (r->docEnd) r->docEnd(doc);
            }
            // Counted down even when docBegin refused, so a printer that keeps refusing cannot
            // hold the loop.
            r->copiesLeft -= r->copiesThisPass;
            if (plot.abortRequested) break;
        }
        // The buffer's own write error has to be picked up before the buffer is closed below.
        if (PathBuffer* b = cmdl_pathBuffer(); b && b->ioFailed) r->outputFailed = 1;
    }
    cmdl_pathBufferClose();
    // Runs even when deviceBegin refused, so a deviceEnd step must cope with a device that never
    // began.
    if (r->deviceEnd) r->deviceEnd(doc);
    plot.optFill = savedFill;
    s.flags &= ~PLOT_F_DOCUMENT_COORDS;
    r->pointBuffer.clear();
    r->pointBuffer.shrink_to_fit();
    // A job that did not reach the printer whole is a failed job, never a finished one.
    if (r->outputFailed) s.portError = 1;
    return began;
}

int16_t prn_plugDeviceBegin(Document* doc) {
    PrintRecord* r = prn_record();
    PlotModule& plot = plot_module();
    if (!r) return 0;
    // A page count of 0 still prints once. With one copy per pass, the plug-in sees the whole
    // document again for each copy.
    r->copiesLeft = std::max(plot.pageCount, 1);
    r->copiesPerPass = 1;
    if (r->pluginPathLimit) r->pointLimit = r->pluginPathLimit;
    // Any answer from 0 up lets the job begin; the document and page steps below follow the same
    // rule, while the end steps ignore the answer.
    return sendToPlugin(MSG_PRINT_DEVICE_BEGIN, reinterpret_cast<intptr_t>(doc)) >= 0 ? 1 : 0;
}

int16_t prn_plugDeviceEnd(Document* doc) {
    sendToPlugin(MSG_PRINT_DEVICE_END, reinterpret_cast<intptr_t>(doc));
    return 1;
}

int16_t prn_plugDocBegin(Document* doc) {
    return sendToPlugin(MSG_PRINT_DOC_BEGIN, reinterpret_cast<intptr_t>(doc)) >= 0 ? 1 : 0;
}

int16_t prn_plugDocEnd(Document* doc) {
    sendToPlugin(MSG_PRINT_DOC_END, reinterpret_cast<intptr_t>(doc));
    return 1;
}

int16_t prn_plugPageBegin(Document* doc) {
    return sendToPlugin(MSG_PRINT_PAGE_BEGIN, reinterpret_cast<intptr_t>(doc)) >= 0 ? 1 : 0;
}

int16_t prn_plugPageEnd(Document* doc) {
    sendToPlugin(MSG_PRINT_PAGE_END, reinterpret_cast<intptr_t>(doc));
    return 1;
}

int32_t prn_plugWriteRaw(PortSettings*, const void* data, int32_t length) {
    // The record is on the stack and points at the caller's data, so the plug-in can use it only
    // during the call. The length is passed on as given, including the 0 that comes with
    // terminated text.
    BusBytesRecord rec{{BUSREC_PRINT_OUTPUT, int32_t(sizeof rec), nullptr, nullptr},
                       static_cast<const char*>(data),
                       length};
    return sendToPlugin(MSG_PRINT_RAW_OUTPUT, reinterpret_cast<intptr_t>(&rec));
}

int32_t prn_psBeginEps() {
    PrintRecord* r = prn_record();
    if (!r || !r->isPostScript) return PRN_SVC_NOT_POSTSCRIPT;
    // Goes through the writer in force, so a plug-in that took over raw output receives it too.
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, "BeginEPSF", 0);
    return PRN_SVC_OK;
}

int32_t prn_psEndEps() {
    PrintRecord* r = prn_record();
    if (!r || !r->isPostScript) return PRN_SVC_NOT_POSTSCRIPT;
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, "EndEPSF", 0);
    return PRN_SVC_OK;
}

int32_t svc_print_dispatch(int32_t code, intptr_t) {
    PlotModule& plot = plot_module();
    Document* doc = plot.plotState.jobDocument;
    switch (code) {
        case SVC_PRINT_PAGE_BEGIN:
            // Calls the built-in step, not the one in the record. A plug-in that hooked the page
            // step can thus ask for the built-in work without being called again.
            prn_pageBegin(doc);
            return PRN_SVC_OK;
        case SVC_PRINT_PAGE_END:
            prn_pageEnd(doc);
            return PRN_SVC_OK;
        case SVC_PRINT_EPS_BEGIN:
            return prn_psBeginEps();
        case SVC_PRINT_EPS_END:
            return prn_psEndEps();
        default:
            return PRN_SVC_UNKNOWN;
    }
}

void prn_askFillTooComplex() {
    PrintRecord* r = prn_record();
    if (!r || !r->fillObjects) return;
    auto ask = output_services().askYesNo;
    const int yes = ask ? ask(PRN_STR_FILL_TOO_COMPLEX, 1) : 1;
    // Cleared whatever the answer, so the question comes once in a job: yes goes on unfilled, no
    // also asks for the abort. Without a question service the job goes on unfilled.
    r->fillObjects = 0;
    if (!yes) plot_module().abortRequested = 1;
}
