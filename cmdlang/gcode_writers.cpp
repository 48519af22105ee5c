/*
 * Writes tool paths as G-code in five dialects that differ in number format, arc form, line
 * numbering and tool commands. A point is scaled by the device resolution to absolute coordinates,
 * the tool is lifted or lowered through the writer table, and the command is then formatted in one
 * shared buffer and sent. Arcs go through cmdl_runArc to a piece writer of the dialect, which
 * sends pieces of small sweep as straight cuts. Line counters, the modal state and file texts live
 * in a record per dialect, which the job hooks make when the plot window opens and free when it
 * closes.
 */
#include "cmdlang/gcode_writers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/machine_tool.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/fsys.h"
#include "platform/numtext.h"

namespace {

// The device's user integers, the length of a program name, and the Z language's start and end.
constexpr int32_t RINT1 = 0, RINT2 = 1, RINT5 = 4, RINT6 = 5;
constexpr size_t PROGRAM_NAME_MAX = 8;
constexpr int32_t Z_LEAD_NULS = 150;
constexpr int32_t Z_TRAIL_NULS = 20;
constexpr int32_t Z_PAUSE = 100;  // 1 s
// Values of the Z record's modalState. Besides these two, arcPieceZ stores 1 for a
// counter-clockwise arc and 2 for a clockwise one.
constexpr int32_t MODAL_LIFTED = -1;
constexpr int32_t MODAL_CUT = 0;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

PlotterSettings& settings() {
    return dev_module().plotterSettings;
}

// A point in device units (x along, y across), without the plot offset.
void toUnits(const double p[2], double& x, double& y) {
    // At resolution 100 the point {2, 3.5} becomes x 350, y 200. Without a device record the scale
    // is 0 and both come out as 0.
    const double r = device() ? device()->resolution : 0;
    x = p[1] * r;
    y = p[0] * r;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

// Formats a command of the language's own into the command buffer, in the "C" locale.
template <typename... Args>
char* format(const char* fmt, Args... args) {
    // The result lies in the shared command buffer and the next call overwrites it, so a text must
    // be sent or copied before another one is formatted.
    char* buffer = output_writerState().commandBuffer;
    num_snprintf(buffer, sizeof output_writerState().commandBuffer, fmt, args...);
    return buffer;
}

void sendBytes(const void* data, int32_t length) {
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, data, length);
}

void sendNuls(int32_t count) {
    // The block holds 150 bytes, so count must not be larger than Z_LEAD_NULS.
    static const char nuls[Z_LEAD_NULS] = {};
    sendBytes(nuls, count);
}

void sendInitFile() {
    const PlotState* s = plot_state();
    if (s && s->initFileOn) dev_sendInitFile(&settings().port, s->initFile);
}

void lift() {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
}

void lower() {
    if (output_writers().toolUpDown) output_writers().toolUpDown(0);
}

// Lifts the tool for a move or lowers it for a cut, then sends the point in device units in the
// language's format.
void sendPoint(const double p[2], bool cut, const char* fmt, void (*send)(char*)) {
    // The tool switch comes before the formatting because some dialects format their own tool
    // command in the same buffer. It also puts the lift or plunge ahead of the travel in the
    // output.
    cut ? lower() : lift();
    double x, y;
    toUnits(p, x, y);
    send(format(fmt, x, y));
}

void sendPlain(char* text) {
    cmdl_sendText(text);
}

// A piece below the arc minimum angle goes out as a cut to its end. True when it did.
bool cutBelowArcMinimum(Document* doc, const CmdlArcPiece& a,
                        void (*drawTo)(Document*, const double[2])) {
    const PlotModule& m = plot_module();
    // The sign of the sweep does not matter, and a sweep equal to the minimum stays an arc: with a
    // minimum of 5 degrees, -3 becomes a cut and 5 does not.
    if (std::fabs(a.sweepDegrees) >= m.plotState.arcMinAngle) return false;
    const double end[2] = {a.piece.endY, a.piece.endX};
    // Going through the dialect's own draw keeps the tool state, the line counter and the modal
    // state right for the next command.
    drawTo(doc, end);
    return true;
}

// The language's record, made at the plot start when the plot window did not make it.
MachineRowData* startRowData(int32_t row) {
    MachineRowData* r = mtool_rowData(row);
    return r ? r : mtool_allocRowData(row);
}

// The job hook phases that every language of the family answers alike: the record lives from
// the plot window's opening to its closing. True when the phase was one of them (*answer set).
bool recordPhase(int32_t row, int32_t phase, int16_t* answer) {
    if (phase == CMDL_HOOK_WINDOW_OPEN) {
        *answer = mtool_allocRowData(row) ? 1 : 0;
        return true;
    }
    if (phase == CMDL_HOOK_WINDOW_CLOSE) {
        // The free call names no row, so the record is looked up first and freed only when this
        // dialect has one.
        if (mtool_rowData(row)) mtool_freeRowData();
        *answer = 1;
        return true;
    }
    return false;
}

// --- two decimals -----------------------------------------------------------------------------

// The parameter file's texts are in force when it gives a tool-up text.
const ParamRecord* paramTexts() {
    const MachineRowData* r = mtool_rowData(GCODE_ROW_2DEC);
    // The tool-up text is the switch for the whole set: a file that gives only a begin text counts
    // as giving none, and the built-in commands are used.
    return r && r->param.toolUpText[0] ? &r->param : nullptr;
}

void sendStripped(char* text) {
    // The zeros are stripped in place, which is why the send functions take a writable text.
    cmdl_stripZeroTails(text);
    cmdl_sendText(text);
}

void arcPiece2Dec(Document* doc, const CmdlArcPiece& a) {
    if (cutBelowArcMinimum(doc, a, gcode_drawTo2Dec)) return;
    const double end[2] = {a.piece.endY, a.piece.endX};
    double x, y, i, j;
    toUnits(end, x, y);
    toUnits(a.centre, i, j);
    sendStripped(format("%sX%.2lfY%.2lfI%.2lfJ%.2lf\r\n", a.clockwise ? "G02" : "G03", x, y, i, j));
}

// --- three decimals, arcs by radius -------------------------------------------------------------

void arcPiece3DecR(Document* doc, const CmdlArcPiece& a) {
    if (cutBelowArcMinimum(doc, a, gcode_drawTo3DecR)) return;
    const double end[2] = {a.piece.endY, a.piece.endX};
    double x, y;
    toUnits(end, x, y);
    // The radius is a length and does not pass through toUnits, so it is scaled here by itself.
    cmdl_sendText(format("%sX%.3lfY%.3lfR%.3lf\r\n", a.clockwise ? "G2" : "G3", x, y,
                         a.piece.radius * resolution()));
}

// --- one decimal, numbered lines ----------------------------------------------------------------

// "N%04d", the text and CR LF; the counter goes on from 10 after 32000.
void sendNumbered1DecN(const char* text) {
    MachineRowData* r = mtool_rowData(GCODE_ROW_1DEC_N);
    // Without a record there is no counter, and each line bears the first number.
    const int32_t number = r ? r->lineCounter : GCODE_LINE_FIRST_N;
    // A null text still gives a line, with the number alone: "N0010" and CR LF.
    cmdl_sendText(num_format("N%04d%s\r\n", int(number), text ? text : ""));
    // The number just sent may be the last one itself: after N32000 the counter becomes 32001, is
    // over the limit and returns to 10.
    if (r && ++r->lineCounter > GCODE_LINE_LAST_N) r->lineCounter = GCODE_LINE_FIRST_N;
}

void sendStrippedNumbered(char* text) {
    // Stripping comes before the line number is put in front, so the number keeps its zeros.
    cmdl_stripZeroTails(text);
    sendNumbered1DecN(text);
}

void arcPiece1DecN(Document* doc, const CmdlArcPiece& a) {
    if (cutBelowArcMinimum(doc, a, gcode_drawTo1DecN)) return;
    const double end[2] = {a.piece.endY, a.piece.endX};
    double x, y, i, j;
    toUnits(end, x, y);
    toUnits(a.centre, i, j);
    sendStrippedNumbered(
        format("%sX%.1lfY%.1lfI%.1lfJ%.1lf", a.clockwise ? "G02" : "G03", x, y, i, j));
}

// --- Z axis -------------------------------------------------------------------------------------

// "N%d" while numbering is on, the text and CR LF; the counter goes on from 200 after 9999.
void sendNumberedZ(const char* text) {
    MachineRowData* r = mtool_rowData(GCODE_ROW_Z);
    if (r && r->numbering)
        cmdl_sendText(num_format("N%d%s\r\n", int(r->lineCounter), text));
    else
        cmdl_sendText(num_format("%s\r\n", text));
    // The counter moves on even while numbering is off. N9999 is still sent, and the line after it
    // is N200.
    if (r && ++r->lineCounter > GCODE_LINE_LAST_Z) r->lineCounter = GCODE_LINE_FIRST_Z;
}

int32_t modalZ() {
    const MachineRowData* r = mtool_rowData(GCODE_ROW_Z);
    // Without a record the tool counts as lifted, so draws and arcs state their G word each time.
    return r ? r->modalState : MODAL_LIFTED;
}

void setModalZ(int32_t state) {
    if (MachineRowData* r = mtool_rowData(GCODE_ROW_Z)) r->modalState = state;
}

void arcPieceZ(Document* doc, const CmdlArcPiece& a) {
    if (cutBelowArcMinimum(doc, a, gcode_drawToZ)) return;
    const double end[2] = {a.piece.endY, a.piece.endX};
    double x, y;
    toUnits(end, x, y);
    const double radius = a.piece.radius * resolution();
    const int32_t state = a.clockwise ? 2 : 1;
    // A G word stays in force, so a second piece in the same direction sends only its coordinates:
    // "G02X100Y0R50", then "X50Y50R50". A cut or a lift in between changes the state and brings
    // the G word back.
    if (modalZ() == state)
        sendNumberedZ(format("X%.0lfY%.0lfR%.0lf", x, y, radius));
    else
        sendNumberedZ(format("%sX%.0lfY%.0lfR%.0lf", a.clockwise ? "G02" : "G03", x, y, radius));
    setModalZ(state);
}

// --- integers -----------------------------------------------------------------------------------

const char* textInt(int32_t section) {
    const MachineRowData* r = mtool_rowData(GCODE_ROW_INT);
    return r ? r->texts[section] : nullptr;
}

// Whole device units, truncated toward zero.
void toWholeUnits(const double p[2], long& x, long& y) {
    double dx, dy;
    toUnits(p, dx, dy);
    // The cast drops the fraction: 12.9 becomes 12 and -12.9 becomes -12.
    x = long(dx);
    y = long(dy);
}

void arcPieceInt(Document* doc, const CmdlArcPiece& a) {
    if (cutBelowArcMinimum(doc, a, gcode_drawToInt)) return;
    const double end[2] = {a.piece.endY, a.piece.endX};
    long x, y, i, j;
    toWholeUnits(end, x, y);
    toWholeUnits(a.centre, i, j);
    cmdl_sendText(format("%s X%ld Y%ld I%ld J%ld\r\n", a.clockwise ? "G02" : "G03", x, y, i, j));
}

// The sections of the parameter file, read as the parameter record is.
void loadTextsInt() {
    MachineRowData* r = mtool_rowData(GCODE_ROW_INT);
    if (!r) return;
    std::FILE* file = cmdl_openInitFile();
    // When the file can't be opened the texts keep what they held.
    if (!file) return;
    // The order must match the CMDL_TEXT_ indexes, because k picks both the keyword and the slot
    // that textInt later reads.
    static const char* const keywords[CMDL_TEXT_COUNT] = {"F", "I", "E", "U", "D"};
    for (int32_t k = 0; k < CMDL_TEXT_COUNT; ++k)
        cmdl_readParamSection(file, keywords[k], r->texts[k], CMDL_LONG_TEXT_SIZE);
    std::fclose(file);
}

}  // namespace

// --- two decimals -------------------------------------------------------------------------------

int16_t gcode_begin2Dec(Document* doc) {
    // The record has to be started before paramTexts is asked, since the choice between file texts
    // and built-in commands depends on what it holds.
    cmdl_startParamRecord(doc, GCODE_ROW_2DEC);
    const PlotterSettings& s = settings();
    const ParamRecord* p = paramTexts();
    if (p) {
        cmdl_sendText(p->beginText);
    } else {
        if (device()) cmdl_sendText(device()->strInit);
        cmdl_sendText(s.cut ? "T1\r\n" : "T0\r\n");
    }
    cmdl_sendText(format("F%d\r\n", int(s.rint[RINT5])));
    // The init file is sent only when no parameter texts are in force; the feed line above goes
    // out either way.
    if (!p) sendInitFile();
    // Arms the extra commands that gcode_toolUpDown2Dec sends once, at the first lowering of the
    // job.
    mtool_module().firstToolDown = 1;
    return 1;
}

int16_t gcode_end2Dec(Document* doc) {
    cmdl_returnMove(doc);
    if (const ParamRecord* p = paramTexts()) {
        cmdl_sendText(p->endText);
        return 1;
    }
    // M59 goes out only when M58 did: firstToolDown is cleared at the first lowering that sends
    // M58, so a job that never lowered the tool gets M2 alone.
    if (!settings().cut && !mtool_module().firstToolDown) cmdl_sendText("M59\r\n");
    cmdl_sendText("M2\r\n");
    return 1;
}

void gcode_toolUpDown2Dec(int16_t up) {
    WriterState& ws = output_writerState();
    // Nothing is sent when the tool is already in the wanted state, so callers may ask for it
    // before each point.
    if ((up != 0) == (ws.penIsDown == 0)) return;
    const PlotterSettings& s = settings();
    if (const ParamRecord* p = paramTexts()) {
        cmdl_sendText(up ? p->toolUpText : p->toolDownText);
    } else if (up) {
        cmdl_sendText(s.cut ? "M62\r\n" : "M33\r\n");
    } else if (s.cut) {
        cmdl_sendText("M61\r\n");
    } else {
        MachineToolModule& m = mtool_module();
        // Only the first lowering of a job sends M58 and its fixed dwell. Later ones send just M32
        // and the dwell taken from the user integer.
        if (m.firstToolDown) {
            m.firstToolDown = 0;
            cmdl_sendText("M58\r\nG04F5\r\n");
        }
        cmdl_sendText("M32\r\n");
        cmdl_sendText(format("G04F%d\r\n", int(s.rint[RINT6])));
    }
    ws.penIsDown = up ? 0 : 1;
}

int16_t gcode_jobHook2Dec(Document* doc, int32_t phase) {
    int16_t answer = 1;
    // Handled ahead of recordPhase because this dialect also reads its parameter file here. Of the
    // two phases recordPhase knows, only the closing is left for it below.
    if (phase == CMDL_HOOK_WINDOW_OPEN) {
        if (!mtool_allocRowData(GCODE_ROW_2DEC)) return 0;
        cmdl_loadParamRecord(doc);
        return 1;
    }
    if (recordPhase(GCODE_ROW_2DEC, phase, &answer)) return answer;
    if (phase == CMDL_HOOK_INIT_FILE && mtool_rowData(GCODE_ROW_2DEC)) cmdl_loadParamRecord(doc);
    if (phase != CMDL_HOOK_JOB_START) return 1;
    // A reference into the settings, so the answer is in force for the job without being copied
    // back.
    int32_t& speed = settings().rint[RINT5];
    // Cancelling keeps the speed and starts the job all the same.
    if (cmdl_askSpeed(&speed) == CMDL_ASK_CANCELLED) return 1;
    // A speed of zero or less refuses the job before the settings are saved.
    if (speed <= 0) return 0;
    cfg_saveSettings();
    return 1;
}

void gcode_moveTo2Dec(Document*, const double point[2]) {
    sendPoint(point, false, "G00X%.2lfY%.2lf\r\n", sendStripped);
}

void gcode_drawTo2Dec(Document*, const double point[2]) {
    sendPoint(point, true, "G01X%.2lfY%.2lf\r\n", sendStripped);
}

void gcode_arcTo2Dec(Document* doc, const Arc* arc) {
    cmdl_runArc(doc, arc, gcode_moveTo2Dec, arcPiece2Dec);
}

// --- three decimals, arcs by radius ---------------------------------------------------------

void gcode_moveTo3DecR(Document*, const double point[2]) {
    sendPoint(point, false, "G0X%.3lfY%.3lf\r\n", sendPlain);
}

void gcode_drawTo3DecR(Document*, const double point[2]) {
    sendPoint(point, true, "G1X%.3lfY%.3lf\r\n", sendPlain);
}

void gcode_arcTo3DecR(Document* doc, const Arc* arc) {
    cmdl_runArc(doc, arc, gcode_moveTo3DecR, arcPiece3DecR);
}

// --- one decimal, numbered lines ----------------------------------------------------------------

int16_t gcode_begin1DecN(Document* doc) {
    mtool_module().firstToolDown = 1;
    // The tool counts as up, so a first move sends no lift and the first cut sends the pen-down
    // string.
    output_writerState().penIsDown = 0;
    // Numbering starts again at 10 for each job, even when the record is kept from an earlier one.
    if (MachineRowData* r = startRowData(GCODE_ROW_1DEC_N)) r->lineCounter = GCODE_LINE_FIRST_N;
    const PlotState* s = plot_state();
    // The name comes from the source document when the plot state has one, otherwise from the
    // document being plotted, and is empty without either.
    const Document* source = s && s->sourceDocument ? s->sourceDocument : doc;
    const char* name = source ? source->file.name : "";
    // At most eight characters are used: "longname01" gives "%longname". This line has no number
    // and does not move the counter.
    cmdl_sendText("%" + std::string(name, strnlen(name, PROGRAM_NAME_MAX)) + "\r\n");
    sendNumbered1DecN(device() ? device()->strInit : nullptr);
    sendNumbered1DecN(format("F%d", int(settings().rint[RINT5])));
    return 1;
}

int16_t gcode_end1DecN(Document* doc) {
    cmdl_returnMove(doc);
    sendNumbered1DecN(device() ? device()->strEnd : nullptr);
    return 1;
}

void gcode_toolUpDown1DecN(int16_t up) {
    WriterState& ws = output_writerState();
    if ((up != 0) == (ws.penIsDown == 0)) return;
    const char* text = device() ? (up ? device()->strPenUp : device()->strPenDown) : nullptr;
    // A device without a string for this switch gets no line, and so no number is used up, but the
    // state below still changes.
    if (text && *text) sendNumbered1DecN(text);
    ws.penIsDown = up ? 0 : 1;
}

int16_t gcode_jobHook1DecN(Document*, int32_t phase) {
    int16_t answer = 1;
    if (recordPhase(GCODE_ROW_1DEC_N, phase, &answer)) return answer;
    if (phase != CMDL_HOOK_JOB_START) return 1;
    int32_t& speed = settings().rint[RINT5];
    // Cancelling refuses the job here, unlike in the two-decimal dialect, where it goes on with
    // the old speed.
    if (cmdl_askSpeed(&speed) == CMDL_ASK_CANCELLED || speed <= 0) return 0;
    cfg_saveSettings();
    return 1;
}

void gcode_moveTo1DecN(Document*, const double point[2]) {
    sendPoint(point, false, "G00X%.1lfY%.1lf", sendStrippedNumbered);
}

void gcode_drawTo1DecN(Document*, const double point[2]) {
    sendPoint(point, true, "G01X%.1lfY%.1lf", sendStrippedNumbered);
}

void gcode_arcTo1DecN(Document* doc, const Arc* arc) {
    cmdl_runArc(doc, arc, gcode_moveTo1DecN, arcPiece1DecN);
}

// --- Z axis -------------------------------------------------------------------------------------

int16_t gcode_beginZ(Document*) {
    mtool_module().firstToolDown = 1;
    MachineRowData* r = startRowData(GCODE_ROW_Z);
    if (r) {
        r->modalState = MODAL_LIFTED;
        // Numbering stays off during the preamble and is turned on as the last step, so the first
        // numbered line of the job is N200.
        r->numbering = 0;
        r->lineCounter = GCODE_LINE_FIRST_Z;
    }
    // Down, so that the first move lifts the tool.
    output_writerState().penIsDown = 1;
    sendNuls(Z_LEAD_NULS);
    cmdl_sendText("\r\n");
    port_busyWait(Z_PAUSE);
    cmdl_sendText("P120");
    cmdl_sendText("\r\n");
    port_busyWait(Z_PAUSE);
    sendInitFile();
    if (r) r->numbering = 1;
    return 1;
}

int16_t gcode_endZ(Document* doc) {
    cmdl_returnMove(doc);
    // M29 follows the return move as a numbered line, and the trailing NULs come after it as the
    // very last bytes.
    sendNumberedZ("M29");
    sendNuls(Z_TRAIL_NULS);
    return 1;
}

void gcode_toolUpDownZ(int16_t up) {
    WriterState& ws = output_writerState();
    if ((up != 0) == (ws.penIsDown == 0)) return;
    const PlotterSettings& s = settings();
    if (up) {
        sendNumberedZ("G00");
        // The user integer is sent ten times as large: a setting of 5 gives "Z50".
        sendNumberedZ(format("Z%ld", long(s.rint[RINT1]) * 10));
        // The lift puts G00 in force, so the next cut or arc has to state its own G word.
        setModalZ(MODAL_LIFTED);
    } else {
        // This line already holds G01, so the state becomes MODAL_CUT and the draw that follows
        // the plunge sends only X and Y.
        sendNumberedZ(format("G01G08Z%ld", long(s.rint[RINT2]) * 10));
        setModalZ(MODAL_CUT);
    }
    ws.penIsDown = up ? 0 : 1;
}

int16_t gcode_jobHookZ(Document*, int32_t phase) {
    int16_t answer = 1;
    if (recordPhase(GCODE_ROW_Z, phase, &answer)) return answer;
    if (phase != CMDL_HOOK_JOB_START) return 1;
    const PlotState* s = plot_state();
    // This dialect refuses to start without an init file and leaves a message for the report.
    if (!s || !s->initFileOn) {
        outrep_keepText("INIT-File!");
        return 0;
    }
    auto ask = output_services().askMillingDepths;
    if (!ask) {
        core_traceMissingService("askMillingDepths");
        return 0;
    }
    PlotterSettings& p = settings();
    // The depths are written straight into the settings that gcode_toolUpDownZ reads. An answer of
    // 0 refuses the job and skips the saving.
    if (!ask(&p.rint[RINT1], &p.rint[RINT2])) return 0;
    cfg_saveSettings();
    return 1;
}

void gcode_moveToZ(Document*, const double point[2]) {
    // G00 is stated each time, so a move does not need to look at the modal state.
    sendPoint(point, false, "G00X%.0lfY%.0lf", [](char* text) { sendNumberedZ(text); });
}

void gcode_drawToZ(Document*, const double point[2]) {
    // G01 is in force after the plunge and after a cut.
    lower();
    // The tool must be down before this call, because the format is chosen before sendPoint runs
    // and the plunge changes the modal state. The lowering inside sendPoint then finds the tool
    // down and sends nothing. After a plunge only "X100Y50" goes out, after an arc "G01X100Y50".
    sendPoint(point, true, modalZ() == MODAL_CUT ? "X%.0lfY%.0lf" : "G01X%.0lfY%.0lf",
              [](char* text) { sendNumberedZ(text); });
    setModalZ(MODAL_CUT);
}

void gcode_arcToZ(Document* doc, const Arc* arc) {
    cmdl_runArc(doc, arc, gcode_moveToZ, arcPieceZ);
}

// --- integers
// -------------------------------------------------------------------------------------

int16_t gcode_beginInt(Document*) {
    // The start, end and tool commands of this dialect are all texts from the file sections; none
    // is built in.
    cmdl_sendText(textInt(CMDL_TEXT_I));
    return 1;
}

int16_t gcode_endInt(Document* doc) {
    cmdl_returnMove(doc);
    cmdl_sendText(textInt(CMDL_TEXT_E));
    return 1;
}

void gcode_toolUpDownInt(int16_t up) {
    WriterState& ws = output_writerState();
    if ((up != 0) == (ws.penIsDown == 0)) return;
    // Sections U and D hold the lifting and the lowering text.
    cmdl_sendText(textInt(up ? CMDL_TEXT_U : CMDL_TEXT_D));
    ws.penIsDown = up ? 0 : 1;
}

int16_t gcode_jobHookInt(Document*, int32_t phase) {
    int16_t answer = 1;
    if (recordPhase(GCODE_ROW_INT, phase, &answer)) {
        // The texts are read after recordPhase has made the record they are stored in; if that
        // failed, the loading returns without doing anything.
        if (phase == CMDL_HOOK_WINDOW_OPEN) loadTextsInt();
        return answer;
    }
    // The texts are read again when the init file phase comes, so the record need not be made
    // anew.
    if (phase == CMDL_HOOK_INIT_FILE) loadTextsInt();
    return 1;
}

void gcode_moveToInt(Document*, const double point[2]) {
    lift();
    long x, y;
    toWholeUnits(point, x, y);
    // At resolution 10 the point {1.29, 2.58} goes out as "G00 X25 Y12".
    cmdl_sendText(format("G00 X%ld Y%ld\r\n", x, y));
}

void gcode_drawToInt(Document*, const double point[2]) {
    lower();
    long x, y;
    toWholeUnits(point, x, y);
    cmdl_sendText(format("G01 X%ld Y%ld\r\n", x, y));
}

void gcode_arcToInt(Document* doc, const Arc* arc) {
    // Arc pieces use the same whole units as the moves and cuts, so their ends fit the points
    // around them.
    cmdl_runArc(doc, arc, gcode_moveToInt, arcPieceInt);
}
