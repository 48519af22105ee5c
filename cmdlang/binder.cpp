/*
 * Picks, for the device's command language, the functions that write a plot, and puts them into
 * the shared writer table and the document's drawing slots. A constant table holds one row per
 * language; binding first sets defaults, then lays the row numbered by the device record over
 * them, then lets the row's bindMore function, the port and transport settings and an output
 * takeover change the result. Later steps win, so their order decides which writer stays. The
 * module record keeps the pointer to the language rows and whether a window query is allowed,
 * which each binding works out afresh.
 */
#include "cmdlang/binder.h"

#include "cmdlang/binrec_writers.h"
#include "cmdlang/default_writers.h"
#include "cmdlang/dmpl_writers.h"
#include "cmdlang/engraver_writers.h"
#include "cmdlang/gcode_writers.h"
#include "cmdlang/gdcode_writers.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_variants.h"
#include "cmdlang/hpgl_writers.h"
#include "cmdlang/laser_writers.h"
#include "cmdlang/letter_writers.h"
#include "cmdlang/marker_writers.h"
#include "cmdlang/mill_writers.h"
#include "cmdlang/numrec_writers.h"
#include "cmdlang/packet_writers.h"
#include "cmdlang/pathbuf_writers.h"
#include "cmdlang/pcr_writers.h"
#include "cmdlang/punch_writers.h"
#include "cmdlang/stepcode_writers.h"
#include "cmdlang/text_record_writers.h"
#include "document/document.h"
#include "document/spline_draw.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/plot_state.h"
#include "output/plug_output.h"
#include "output/port.h"
#include "output/print.h"
#include "output/spline_output.h"

namespace {

CmdlModule gModule;

// Short forms of the slot bits for the table rows. A row's bits, not its writer pointers, decide
// what binding looks at: a writer named without its bit is passed over, so a new writer needs
// both. MD covers two writers, the move and the draw.
constexpr uint32_t MD = CMDL_SLOT_MOVE_DRAW;
constexpr uint32_t BEGIN = CMDL_SLOT_BEGIN;
constexpr uint32_t END = CMDL_SLOT_END;
constexpr uint32_t ABORT = CMDL_SLOT_ABORT;
constexpr uint32_t ARC = CMDL_SLOT_ARC;
constexpr uint32_t SEG = CMDL_SLOT_SEGMENT;
constexpr uint32_t QUERY = CMDL_SLOT_QUERY;
constexpr uint32_t TOOL = CMDL_SLOT_TOOL;
constexpr uint32_t HOOK = CMDL_SLOT_HOOK;
constexpr uint32_t SPEED = CMDL_SLOT_PEN_SPEED;
constexpr uint32_t NATIVE = CMDL_SLOT_CURVE_NATIVE;
constexpr uint32_t WRITE = CMDL_SLOT_PORT_WRITE;
constexpr uint32_t PEN = CMDL_SLOT_DOC_PEN;
constexpr uint32_t CURVE = CMDL_SLOT_DOC_CURVE;
// Joins two bits that binding tests apart, so a row may carry just one of them, as
// CMDL_BINARY_TOOL does with the object end.
constexpr uint32_t OBJECTS = CMDL_SLOT_DOC_OBJECT_BEGIN | CMDL_SLOT_DOC_OBJECT_END;

// Installs a writer the set names; a set without the writer leaves the slot's default, and a slot
// without default becomes none.
template <typename Slot, typename Writer>
void install(const CmdlWriterSet& set, uint32_t slot, Slot& target, Writer writer, bool keep) {
    // Without the bit the slot keeps what it held, whatever the row names: CMDL_SXY_CC has no
    // BEGIN bit, so dev_beginPlot stays.
    if (!(set.slots & slot)) return;
    // With the bit set but no writer, keep chooses between leaving the default and clearing.
    // CMDL_PATHBUF carries both object bits and names just objectEnd, so objectBegin, installed
    // with keep false, becomes null.
    if (writer)
        target = writer;
    else if (!keep)
        target = nullptr;
}

}  // namespace

// Writers of the language families join their sets as the families are written; until then a
// set falls back on the default writers.
// clang-format off
const CmdlWriterSet cmdl_languages[CMDL_LANGUAGE_COUNT] = {
    {.name = "CMDL_HPGL", .slots = MD | BEGIN | QUERY, .rules = CMDL_RULE_QUERY_BY_FLAG, .begin = dev_beginPlotSpeed, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .queryWindow = hpgl_queryWindow},
    {.name = "CMDL_SXY_CC", .slots = MD | SEG | END | ARC, .deviceUnit = 0.01, .end = trec_sxyEnd, .moveTo = trec_sxyMoveTo, .drawTo = trec_sxyDrawTo, .arcTo = trec_sxyArcTo, .segmentStart = trec_sxySegmentStart},
    {.name = "CMDL_HPGL_FM", .slots = MD | BEGIN | SEG | QUERY, .begin = hpgl_beginSetPen, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedRollCut, .queryWindow = hpgl_queryWindowOW},
    {.name = "CMDL_HPGL_PG0", .slots = MD | BEGIN | SEG | QUERY, .begin = dev_beginPlotSpeed, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedPage0, .queryWindow = hpgl_queryWindowOH},
    {.name = "CMDL_PRINTER", .slots = 0, .bindMore = prn_bindPrintWriters},
    {.name = "CMDL_HPGL_ZT3", .slots = MD | SEG | QUERY, .rules = CMDL_RULE_QUERY, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedZt3, .queryWindow = hpgl_queryWindowZt3},
    {.name = "CMDL_HPGL_PAFEED", .slots = MD | BEGIN | SEG, .begin = hpgl_beginSpeedOnly, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedAbsolute},
    {.name = "CMDL_HPGL_FINE_SO", .slots = MD | SEG | QUERY | SPEED, .deviceUnit = 0.01, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedSheetOff, .queryWindow = hpgl_queryWindowMargins, .penSpeed = hpgl_penSpeed},
    {.name = "CMDL_BINREC_A", .slots = MD | BEGIN | END | QUERY | SEG | HOOK, .begin = dev_beginPlot, .end = cmdl_endDefault, .moveTo = brec_moveToA, .drawTo = brec_drawToA, .segmentStart = brec_segmentStart, .queryWindow = brec_queryWindowA, .jobHook = brec_jobHook},
    {.name = "CMDL_PACKET9", .slots = MD | BEGIN | END | SEG | WRITE | CURVE | NATIVE, .begin = pkt_begin, .end = pkt_end, .moveTo = pkt_moveTo, .drawTo = pkt_drawTo, .segmentStart = pkt_segmentStart, .curveNative = pkt_curveNative, .portWrite = pkt_portWrite, .curveTo = spline_emitDeviceUnits},
    {.name = "CMDL_HPGL_PW", .slots = MD | BEGIN | SEG | PEN | QUERY | HOOK, .begin = hpgl_beginPenTable, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedRollCutRint, .queryWindow = hpgl_queryWindowOP, .jobHook = hpgl_jobHookPenTable, .penSelect = hpgl_selectPenTable},
    {.name = "CMDL_RI_CR", .slots = MD | SEG, .moveTo = trec_riMoveTo, .drawTo = trec_riDrawTo, .segmentStart = trec_riSegmentStart},
    {.name = "CMDL_DMPL", .slots = MD | QUERY | SEG, .moveTo = dmpl_moveTo, .drawTo = dmpl_drawTo, .segmentStart = dmpl_feedF, .queryWindow = dmpl_queryWindow},
    {.name = "CMDL_PCR_FILE", .slots = MD | BEGIN | ABORT | OBJECTS | WRITE | ARC, .begin = pcr_begin, .abort = pcr_abort, .moveTo = pcr_moveTo, .drawTo = pcr_drawTo, .arcTo = pcr_arcTo, .portWrite = pcr_portWrite, .objectBegin = pcr_objectBegin, .objectEnd = pcr_objectEnd},
    {.name = "CMDL_BINREC_B", .slots = MD | BEGIN | END | QUERY | SEG | HOOK, .begin = dev_beginPlot, .end = cmdl_endDefault, .moveTo = brec_moveToB, .drawTo = brec_drawToB, .segmentStart = brec_segmentStart, .queryWindow = brec_queryWindowB, .jobHook = brec_jobHook},
    {.name = "CMDL_GDCODE", .slots = MD | BEGIN | SEG | HOOK | ARC, .begin = gd_begin, .moveTo = gd_moveTo, .drawTo = gd_drawTo, .arcTo = gd_arcTo, .segmentStart = gd_segmentStart, .jobHook = gd_jobHook},
    {.name = "CMDL_HPGL2_ROT", .slots = MD | BEGIN | QUERY | SEG, .rules = CMDL_RULE_QUERY, .begin = dev_beginPlotSpeed, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedRotated, .queryWindow = hpgl_queryWindowRotated},
    {.name = "CMDL_DMPL_O", .slots = MD | SEG, .moveTo = dmpl_moveTo, .drawTo = dmpl_drawTo, .segmentStart = dmpl_feedO},
    {.name = "CMDL_HPGL_FW", .slots = MD | BEGIN | QUERY | SEG, .begin = hpgl_beginFrameWidth, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedLength, .queryWindow = hpgl_queryWindow},
    {.name = "CMDL_GDCODE_CURVE", .slots = MD | BEGIN | SEG | HOOK | CURVE | OBJECTS, .rules = CMDL_RULE_NO_PRINT_MARK, .begin = gd_beginCurve, .moveTo = gd_curveMoveTo, .drawTo = gd_curveMoveTo, .segmentStart = gd_segmentStart, .jobHook = gd_jobHook, .curveTo = gd_curveKnots, .objectBegin = gd_objectBegin, .objectEnd = gd_objectEnd},
    {.name = "CMDL_HPGL_CROSSCUT", .slots = MD | SEG | ARC, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .arcTo = hpgl_arcTo, .segmentStart = hpgl_feedCrossCut},
    {.name = "CMDL_M69_XYR", .slots = MD | BEGIN, .deviceUnit = 0.001, .begin = trec_m69Begin, .moveTo = trec_m69MoveTo, .drawTo = trec_m69DrawTo},
    {.name = "CMDL_HPGL_CUTDRAW", .slots = MD | QUERY, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .queryWindow = hpgl_queryWindow},
    {.name = "CMDL_MD_ETX", .slots = MD | SEG, .moveTo = trec_mdMoveTo, .drawTo = trec_mdDrawTo, .segmentStart = trec_mdSegmentStart},
    {.name = "CMDL_LETTER_CONTOUR", .slots = MD | HOOK | BEGIN | END | ABORT | CURVE | NATIVE | TOOL, .begin = ltr_begin, .end = ltr_end, .abort = ltr_end, .moveTo = ltr_moveTo, .drawTo = ltr_drawTo, .toolUpDown = ltr_toolUpDown, .jobHook = ltr_jobHook, .curveNative = ltr_curveNative, .curveTo = ltr_curveTo},
    {.name = "CMDL_PATHBUF", .slots = MD | BEGIN | END | ABORT | CURVE | NATIVE | OBJECTS, .begin = pbuf_begin, .end = pbuf_end, .abort = pbuf_abort, .moveTo = pbuf_moveTo, .drawTo = pbuf_drawTo, .curveNative = pbuf_curveNative, .curveTo = spline_emitDeviceUnits, .objectEnd = pbuf_objectEnd},
    {.name = "CMDL_GCODE_2DEC", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .deviceUnit = 1.0, .begin = gcode_begin2Dec, .end = gcode_end2Dec, .moveTo = gcode_moveTo2Dec, .drawTo = gcode_drawTo2Dec, .arcTo = gcode_arcTo2Dec, .toolUpDown = gcode_toolUpDown2Dec, .jobHook = gcode_jobHook2Dec},
    {.name = "CMDL_STEPCODE", .slots = MD | BEGIN | END | ABORT | SEG | TOOL, .begin = step_begin, .end = step_end, .abort = step_end, .moveTo = step_moveTo, .drawTo = step_drawTo, .segmentStart = step_segmentStart, .toolUpDown = step_toolUpDown},
    {.name = "CMDL_39PLUS", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .begin = engr_begin, .end = engr_end, .moveTo = engr_moveTo, .drawTo = engr_drawTo, .arcTo = engr_arcTo, .toolUpDown = engr_toolUpDown, .jobHook = engr_jobHook},
    {.name = "CMDL_UXY_CR", .slots = MD, .moveTo = trec_uxyMoveTo, .drawTo = trec_uxyDrawTo},
    {.name = "CMDL_BINARY_TOOL", .slots = MD | BEGIN | END | HOOK | TOOL | CMDL_SLOT_DOC_OBJECT_END | ARC, .begin = punch_begin, .end = punch_end, .moveTo = punch_moveTo, .drawTo = punch_drawTo, .arcTo = punch_arcTo, .toolUpDown = punch_toolUpDown, .jobHook = punch_jobHook, .objectEnd = punch_objectEnd},
    {.name = "CMDL_GCODE_3DEC_PROG", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .begin = laser_begin, .end = laser_end, .moveTo = laser_moveTo, .drawTo = laser_drawTo, .arcTo = laser_arcTo, .toolUpDown = laser_toolUpDown, .jobHook = laser_jobHook},
    {.name = "CMDL_GCODE_3DEC_R", .slots = MD | ARC, .moveTo = gcode_moveTo3DecR, .drawTo = gcode_drawTo3DecR, .arcTo = gcode_arcTo3DecR},
    {.name = "CMDL_NUMREC", .slots = MD | BEGIN | HOOK | CURVE, .begin = numrec_begin, .moveTo = numrec_moveTo, .drawTo = numrec_drawTo, .jobHook = numrec_jobHook, .curveTo = spline_emitToDeviceFwd},
    {.name = "CMDL_NUMREC_OBJ", .slots = MD | BEGIN | OBJECTS | SEG | HOOK | CURVE, .begin = dmpl_beginStraight, .moveTo = dmpl_moveToStraight, .drawTo = dmpl_drawToStraight, .segmentStart = dmpl_feedStraight, .jobHook = dmpl_jobHookStraight, .curveTo = spline_emitToDeviceFwd, .objectBegin = dmpl_objectBeginStraight, .objectEnd = dmpl_objectEndStraight},
    {.name = "CMDL_GCODE_1DEC_N", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .begin = gcode_begin1DecN, .end = gcode_end1DecN, .moveTo = gcode_moveTo1DecN, .drawTo = gcode_drawTo1DecN, .arcTo = gcode_arcTo1DecN, .toolUpDown = gcode_toolUpDown1DecN, .jobHook = gcode_jobHook1DecN},
    {.name = "CMDL_HPGL_FR", .slots = MD | QUERY | SEG, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedFrame, .queryWindow = hpgl_queryWindow},
    {.name = "CMDL_HPGL_ZS", .slots = MD | BEGIN | END | ABORT | QUERY | HOOK, .begin = hpgl_beginMilling, .end = hpgl_endMilling, .abort = hpgl_endMilling, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .queryWindow = hpgl_queryWindowOW, .jobHook = hpgl_jobHookMilling},
    {.name = "CMDL_AT0M", .slots = MD, .moveTo = trec_at0mMoveTo, .drawTo = trec_at0mMoveTo},
    {.name = "CMDL_HPGL_FINE_PG", .slots = MD | SEG | QUERY | SPEED | ARC, .deviceUnit = 0.01, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .arcTo = hpgl_arcTo, .segmentStart = hpgl_feedPageDevice, .queryWindow = hpgl_queryWindowMargins, .penSpeed = hpgl_penSpeed},
    {.name = "CMDL_GCODE_Z", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .begin = gcode_beginZ, .end = gcode_endZ, .moveTo = gcode_moveToZ, .drawTo = gcode_drawToZ, .arcTo = gcode_arcToZ, .toolUpDown = gcode_toolUpDownZ, .jobHook = gcode_jobHookZ},
    {.name = "CMDL_HPGL_ZD", .slots = MD | BEGIN | HOOK, .begin = hpgl_beginEngrave, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .jobHook = hpgl_jobHookEngrave},
    {.name = "CMDL_DMPL_MARKER", .slots = MD | BEGIN | HOOK | QUERY | SEG, .begin = marker_beginDmpl, .moveTo = marker_moveToDmpl, .drawTo = marker_drawToDmpl, .segmentStart = dmpl_feedF, .queryWindow = dmpl_queryWindow, .jobHook = marker_jobHook},
    {.name = "CMDL_GCODE_INT", .slots = MD | BEGIN | END | HOOK | TOOL | ARC, .begin = gcode_beginInt, .end = gcode_endInt, .moveTo = gcode_moveToInt, .drawTo = gcode_drawToInt, .arcTo = gcode_arcToInt, .toolUpDown = gcode_toolUpDownInt, .jobHook = gcode_jobHookInt},
    {.name = "CMDL_HPGL_MARKER", .slots = MD | BEGIN | SEG | QUERY | HOOK, .begin = marker_beginHpgl, .moveTo = marker_moveToHpgl, .drawTo = marker_drawToHpgl, .segmentStart = hpgl_feedPage0, .queryWindow = hpgl_queryWindowOH, .jobHook = marker_jobHook},
    {.name = "CMDL_HPGL_ABS", .slots = MD | BEGIN | SEG | QUERY, .begin = dev_beginPlotSpeed, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawToAbsolute, .segmentStart = hpgl_feedInit, .queryWindow = hpgl_queryWindowLimited},
    {.name = "CMDL_HPGL_PG", .slots = MD | SEG | QUERY, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedPageMm, .queryWindow = hpgl_queryWindow},
    {.name = "CMDL_GCODE_JN", .slots = MD | BEGIN | END | ABORT | HOOK | TOOL | ARC, .deviceUnit = 0.01, .begin = mill_begin, .end = mill_end, .abort = mill_abort, .moveTo = mill_moveTo, .drawTo = mill_drawTo, .arcTo = mill_arcTo, .toolUpDown = mill_toolUpDown, .jobHook = mill_jobHook},
    {.name = "CMDL_HPGL_PGSEMI", .slots = MD | BEGIN | SEG | QUERY, .begin = dev_beginPlotSpeed, .moveTo = hpgl_moveTo, .drawTo = hpgl_drawTo, .segmentStart = hpgl_feedPage, .queryWindow = hpgl_queryWindowOH},
    {.name = "CMDL_UD_LF", .slots = MD, .moveTo = trec_udMoveTo, .drawTo = trec_udDrawTo},
};
// clang-format on

CmdlModule& cmdl_module() {
    return gModule;
}

// Assigns in place, so references got from cmdl_module stay valid. Writers already bound stay in
// the output table and the document's slots; only this record goes back to its defaults.
void cmdl_resetModule() {
    gModule = CmdlModule{};
}

// Works out the choice on each call from the current device record, plotter settings and plot
// state, so it has to run again after any of them changes. A null document is accepted: the output
// writers are still bound and the document part is skipped. The former slots are not saved.
void cmdl_bindWriters(Document* doc) {
    OutputWriters& w = output_writers();
    const DeviceModule& dm = dev_module();
    const PlotterSettings& s = dm.plotterSettings;
    // Without a device record both become 0; language 0 selects no row, so nothing is laid over
    // the defaults, and no flag counts as set.
    const int32_t flags = dm.deviceRecord ? dm.deviceRecord->flags : 0;
    const int32_t language = dm.deviceRecord ? dm.deviceRecord->cmdLanguage : 0;
    // Starts from the user's setting at each binding, so a permission forced by one language's
    // rule does not carry over to the next.
    gModule.queryAllowed = s.usePlotterWindow ? 1 : 0;

    // These slots are the ones a document window fills with screen drawing functions, so binding
    // turns the document's drawing from the screen to the output. A caller that wants to draw on
    // the screen again has to put the screen functions back.
    if (doc) {
        DocDrawSlots& d = doc->drawSlots;
        // Defaults go in first, so a pen or curve function from an earlier language does not
        // linger when the new row has none.
        d.curveTo = spline_emitToDevice;
        d.penSelect = cmdl_selectPenDefault;
        d.moveTo = plot_outMoveTo;
        d.lineTo = plot_outLineTo;
        d.arcTo = plot_outArc;
        d.objectBegin = d.objectEnd = nullptr;
    }
    w.deviceUnit = 1.0;
    // Of the port functions just portWrite can be replaced by a row, as CMDL_PACKET9 and
    // CMDL_PCR_FILE do; the others have no slot bit.
    w.portWrite = port_write;
    w.portOpen = port_open;
    w.portClose = port_close;
    w.portAbortClose = port_abortAndClose;
    w.portPurge = port_purgeInput;
    w.portSetTimeout = port_setTimeouts;
    w.portReadLine = port_readLine;
    w.portReadByte = port_readByte;
    w.portExtra = nullptr;
    w.begin = dev_beginPlot;
    w.end = cmdl_endDefault;
    w.abort = cmdl_abortDefault;
    w.arcTo = nullptr;
    // Languages are counted from 1, so 5 is the fifth row of cmdl_languages, CMDL_PRINTER, which
    // carries no slot bits and binds its writers through bindMore. Moving rows would break this
    // test as well as the numbers in device records.
    w.isPrinting = language == 5 ? 1 : 0;
    w.jobHook = nullptr;
    w.queryWindow = dev_queryWindowDefault;
    w.toolUpDown = cmdl_toolUpDownDefault;
    w.penSpeed = nullptr;

    // A language without a feed writer of its own must not keep another language's.
    bool ownFeed = false;
    // A number outside the table, or no table set, skips the row altogether. Number 1 reads index
    // 0 and CMDL_LANGUAGE_COUNT the last index; without the lower bound, 0 would read index -1.
    if (language >= 1 && language <= CMDL_LANGUAGE_COUNT && gModule.languages) {
        const CmdlWriterSet& set = gModule.languages[language - 1];
        // The last argument says what happens when a row claims a slot without naming a writer:
        // true keeps the default set above, false clears the slot and is used where no default
        // writer was set.
        install(set, BEGIN, w.begin, set.begin, true);
        install(set, END, w.end, set.end, true);
        install(set, ABORT, w.abort, set.abort, true);
        install(set, MD, w.moveTo, set.moveTo, false);
        install(set, MD, w.drawTo, set.drawTo, false);
        // The flag leaves arcTo at the null set above, even for a row with an arc writer such as
        // CMDL_HPGL_CROSSCUT, so one language can serve devices with and without arcs.
        if (!(flags & CMDL_F_NO_ARCS)) install(set, ARC, w.arcTo, set.arcTo, false);
        install(set, SEG, w.segmentStart, set.segmentStart, false);
        // Needs both the bit and the writer, as install does. CMDL_HPGL has no SEG bit, so it
        // falls to the default feed; CMDL_SXY_CC has both and keeps trec_sxySegmentStart unless a
        // later step replaces it.
        ownFeed = (set.slots & SEG) && set.segmentStart;
        install(set, QUERY, w.queryWindow, set.queryWindow, true);
        install(set, TOOL, w.toolUpDown, set.toolUpDown, true);
        install(set, HOOK, w.jobHook, set.jobHook, false);
        install(set, SPEED, w.penSpeed, set.penSpeed, false);
        install(set, NATIVE, w.curveNative, set.curveNative, false);
        install(set, WRITE, w.portWrite, set.portWrite, true);
        // A row that states no positive unit keeps 1.0; CMDL_SXY_CC sets 0.01 and CMDL_M69_XYR
        // 0.001.
        if (set.deviceUnit > 0) w.deviceUnit = set.deviceUnit;
        if (doc) {
            DocDrawSlots& d = doc->drawSlots;
            install(set, PEN, d.penSelect, set.penSelect, true);
            install(set, CURVE, d.curveTo, set.curveTo, true);
            install(set, CMDL_SLOT_DOC_OBJECT_BEGIN, d.objectBegin, set.objectBegin, false);
            install(set, CMDL_SLOT_DOC_OBJECT_END, d.objectEnd, set.objectEnd, false);
            // Changes the document itself, not just its slots: binding another language later does
            // not set the mark again.
            if (set.rules & CMDL_RULE_NO_PRINT_MARK) doc->flags &= ~CMDL_DOC_PRINT_MARK;
        }
        // Runs after the row's installs, so it can overwrite them, and gets the document as passed
        // in, which may be null. A feed writer it sets does not count as the row's own: ownFeed
        // looks at the table alone, so the default feed goes over it.
        if (set.bindMore) set.bindMore(doc);
        if (set.rules & CMDL_RULE_QUERY) gModule.queryAllowed = 1;
        // Here the device record decides: CMDL_HPGL with the user's setting off may query only if
        // its record carries the flag.
        if ((set.rules & CMDL_RULE_QUERY_BY_FLAG) && (flags & CMDL_F_QUERY_WINDOW))
            gModule.queryAllowed = 1;
    }
    if (!ownFeed) w.segmentStart = cmdl_segmentStartDefault;

    const PlotModule& plot = plot_module();
    const bool toFile = plot.outputToFile;
    // The language's query stays only if it is allowed, the plot does not go to a file, and the
    // port is serial. With output to a file even CMDL_HPGL_ZT3, whose rule forces the permission,
    // ends with dev_queryWindowDefault. queryAllowed is not lowered here, so it tells of the
    // permission, not of the writer in use.
    if (!gModule.queryAllowed || toFile || !port_isSerial(&s.port))
        w.queryWindow = dev_queryWindowDefault;
    // Has to come after the feed choice: without automatic transport the manual start replaces the
    // default and a row's own feed alike, so CMDL_HPGL_FM gets dev_segmentStartManual instead of
    // hpgl_feedRollCut.
    if (!(s.options & DEV_OPT_AUTO_TRANSPORT)) w.segmentStart = dev_segmentStartManual;
    // Comes last, so it receives the table with the choices above already made, and apart from the
    // window query nothing here undoes what it writes. When it reports true, the window query goes
    // back to the default even if a language's query passed the test above.
    if (plugout_applyTakeover(&w)) w.queryWindow = dev_queryWindowDefault;
}
