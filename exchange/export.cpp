/*
 * Turns a document into EPS, DXF or HP-GL text by drawing it through slots that write lines
 * instead of driving a device. exp_exportFile owns the file and the run; exp_writeDocument swaps
 * the program's output state, draws a copy between header and trailer and puts the state back. The
 * type's writers send their text through the port-write slot to exp_writeLine, which gathers it
 * until flush passes it to the file. One module record carries the abort flag, the path state
 * between writer calls and the object's colour, so the pen call has to come before the object's
 * first move.
 */
#include "exchange/export.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "core/colour_entry.h"
#include "core/geometry.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/program_settings.h"
#include "core/spline.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/spline_draw.h"
#include "output/output_writers.h"
#include "output/plot_document.h"
#include "output/plot_state.h"
#include "output/spline_output.h"
#include "platform/atomic_file.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// What one export keeps from its start to its end.
struct ExportState {
    // Set once exp_exportFile has its file, cleared when it resets the record. Points are counted
    // only while it is set, and it keeps exp_psObjectColour from asking the bus listeners.
    bool running = false;
    int32_t type = EXP_TYPE_EPS;
    // The type's units per millimetre times the export scale: for EPS at scale 1, x = 210 mm
    // becomes 595.28.
    double drawScale = 1;  // output units per millimetre
    std::unique_ptr<AtomicFile> file;
    std::string pending;  // lines not yet written to the file
    ExportProgress progress{};
    int32_t percent = 0;
    // Set by a failed write or a cancel: every writer stops at its next call.
    int16_t abort = 0;
    // Tells a failed write from a cancel: both set abort, but only this one turns the result into
    // EXP_ERR_WRITE.
    int16_t writeFailed = 0;
    // pointTotal is the divisor in countPoint and must not be 0; exp_writeDocument puts 100 back
    // when the objects report no points.
    int32_t pointCount = 0, pointTotal = 100;
    // EPS: a path begins with the object's next move; the object's subpaths so far end where
    // they start; a path of the object was written.
    int16_t objectStart = 1, fill = 1, pathStarted = 0;
    // Start and latest point of the current subpath, kept unscaled so that the closing test of
    // epsEndSubpath does not depend on the export scale.
    double moveX = 0, moveY = 0, lastX = 0, lastY = 0;  // mm
    // DXF: the last point (scaled) and an open polyline.
    double dxfX = 0, dxfY = 0;
    // A POLYLINE was begun and its SEQEND is still due. The flag can outlast an object, because
    // DXF installs no object-end slot; the next move or the end of the drawing closes the run.
    int16_t polylineOpen = 0;
};

// The module's record: the bound settings, the colour fractions of the object last coloured and
// the running export.
struct ExportModule {
    ExportSettings settings{};
    ExpColourFractions fractions{0, 0, 0, 1};
    ExportState state;
};
ExportModule gModule;

// The EPS fill flag each object starts with.
constexpr int16_t kFillInitial = 1;
// Lines are gathered into pieces of this size before they go to the file.
constexpr size_t kWriteChunk = 64 * 1024;

}  // namespace

ExportSettings& exp_settings() {
    return gModule.settings;
}

// Both settings are bound by address into gModule, which lives as long as the program, so the
// bindings hold until exp_unbindSettings.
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

// Only the first "@" of a string counts: the line is cut there and the marker's value put in its
// place, so text behind the marker is lost. An unknown marker, or one without digits, leaves just
// the text before it.
int exp_writeTemplate(Document* doc, int32_t firstId, double scale, ExpLineSink sink) {
    if (!sink) return 0;
    for (int32_t id = firstId;; ++id) {
        char line[512];
        if (!res_getString(id, line, sizeof line)) return 1;
        char* at = std::strchr(line, '@');
        if (at) {
            const int32_t marker = int32_t(std::strtol(at + 1, nullptr, 10));
            *at = 0;
            // The room from the "@" to the end of the buffer: with the "@" at index 16 it is 512 -
            // 16 = 496 bytes, the ending NUL included.
            const size_t rest = sizeof line - size_t(at - line);
            switch (marker) {
                case MARKER_END:
                    // The end marker's own line is not written, not even the text in front of the
                    // "@".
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
                        // asctime_r ends its text with a line feed; the sink ends the line itself,
                        // so it is removed here. If the time cannot be converted, the line stays
                        // cut at the marker.
                        if (char* nl = std::strchr(stamp, '\n')) *nl = 0;
                        text_copy(at, rest, stamp);
                    }
                    break;
                }
                case MARKER_BOX:
                    // Adding 0.5 before the cut rounds to whole units: a page of 210 x 297 mm at
                    // 2.83464566928 gives 595.28 and 841.89, written as "0 0 595 842".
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

// Leaves its result in gModule.fractions, where exp_epsMoveTo and exp_psObjectCmyk pick it up, and
// resets the path flags for the new object. After an abort it returns early and the fractions of
// the object before remain.
int32_t exp_psObjectColour(Document* doc, DocObject* obj, int32_t) {
    ExportState& st = gModule.state;
    if (st.running && st.abort) return -1;
    ColourEntry percent{};
    percent.black = 100;
    double c = 0, m = 0, y = 0, k = 100;
    bool named = false;
    if (obj && obj->colourEntry.name[0]) {
        percent = obj->colourEntry;
        named = true;
    } else if (obj) {
        // Dividing by 256 means that a full channel still leaves 1/256 of ink: for 0x00FF0000 cf
        // is 0.0039 and mf and yf are 1, so kf = 0.0039, c = 0, m = y = 99.6 and k = 0.39. The
        // record gets these cut to 0, 99, 99 and 0, while the exact values are used unless
        // listeners were asked.
        const double cf = 1 - double((obj->colour >> 16) & 0xFF) / 256;
        const double mf = 1 - double((obj->colour >> 8) & 0xFF) / 256;
        const double yf = 1 - double(obj->colour & 0xFF) / 256;
        const double kf = std::min({cf, mf, yf});
        c = (cf - kf) * 100;
        m = (mf - kf) * 100;
        y = (yf - kf) * 100;
        k = kf * 100;
        percent.cyan = int32_t(c);
        percent.magenta = int32_t(m);
        percent.yellow = int32_t(y);
        percent.black = int32_t(k);
    }
    int32_t answer = 0;
    // Plug-ins see the colour of every object a PostScript print job writes; an export's file
    // is the program's own.
    if (!st.running && output_writers().isPrinting) {
        // The record carries the address of the local percent, so listeners change the values in
        // place, and only during this call.
        BusJobRecord rec{{BUSREC_JOB, int32_t(sizeof(BusJobRecord)), doc, obj},
                         reinterpret_cast<intptr_t>(&percent)};
        answer = message_send(MSG_PS_OBJECT_COLOUR, reinterpret_cast<intptr_t>(&rec), 0);
        named = true;  // the percentages as the listeners left them
    }
    if (named) {
        c = percent.cyan;
        m = percent.magenta;
        y = percent.yellow;
        k = percent.black;
    }
    gModule.fractions = ExpColourFractions{c * 0.01, m * 0.01, y * 0.01, k * 0.01};
    // A positive answer leaves objectStart clear, and exp_epsMoveTo then writes neither the "*u "
    // nor the colour lines for this object.
    st.objectStart = answer > 0 ? 0 : 1;
    st.fill = kFillInitial;
    return st.fill;
}

void exp_psObjectCmyk(Document* doc, DocObject* obj, int32_t pen, double cmyk[4]) {
    exp_psObjectColour(doc, obj, pen);
    cmyk[0] = gModule.fractions.cyan;
    cmyk[1] = gModule.fractions.magenta;
    cmyk[2] = gModule.fractions.yellow;
    cmyk[3] = gModule.fractions.black;
}

namespace {

// Indexed by the EXP_TYPE_ value, so the rows must stay in the order EPS, DXF, HP-GL. HP-GL has no
// trailer.
const ExportTypeRow kTypes[] = {
    {"EPS", 2130, 2.83464566928, 3100, 3200},
    {"DXF", 2131, 1.0, 3500, 3600},
    {"PGL", 2160, 40.0, 3300, 0},
};

// The pending lines into the file; a failed write aborts the export.
bool flush() {
    ExportState& st = gModule.state;
    if (st.pending.empty() || !st.file || !st.file->isOpen()) return true;
    const bool written = fd_writeAll(st.file->fd(), st.pending.data(), st.pending.size());
    st.pending.clear();
    if (!written) {
        st.writeFailed = 1;
        st.abort = 1;
    }
    return written;
}

// Goes through the installed slot rather than calling exp_writeLine, so the text follows whichever
// port is current; with an empty slot it is dropped.
void writeText(const char* text) {
    if (auto write = output_writers().portWrite) write(nullptr, text, 0);
}

void writeFormat(const char* fmt, double a, double b) {
    char line[128];
    num_snprintf(line, sizeof line, fmt, a, b);
    writeText(line);
}

int32_t templateLine(const char* text) {
    return exp_writeLine(nullptr, text, 0) < 0 ? -1 : 0;
}

// A new percent of the progress bar, shown when it grew; the caller's answer 0 cancels.
void showPercent(int32_t percent) {
    ExportState& st = gModule.state;
    if (percent <= st.percent) return;
    st.percent = std::min(percent, 100);
    if (st.progress.step && !st.progress.step(st.progress.box, st.percent)) st.abort = 1;
}

// The product is formed in 64 bits because 100 times the count passes the 32-bit range from about
// 21.5 million points. Point 50 of 200 gives 25 percent.
void countPoint() {
    ExportState& st = gModule.state;
    ++st.pointCount;
    showPercent(int32_t(int64_t(st.pointCount) * 100 / st.pointTotal));
}

// EPS: the subpath so far ends closed while every subpath of the object ended where it began.
void epsEndSubpath() {
    ExportState& st = gModule.state;
    if (st.fill && std::abs(st.lastX - st.moveX) < 0.25 && std::abs(st.lastY - st.moveY) < 0.25) {
        writeText("f ");
    } else {
        st.fill = 0;
        writeText("S ");
    }
}

// DXF is a sequence of pairs, a group code on one line and its value on the next: 0 the entity, 8
// the layer, 10 and 20 the coordinates. The point must be scaled already.
void dxfVertex(double x, double y) {
    char line[64];
    for (const char* text : {"  0", "VERTEX", "  8", "0", " 10"})
        writeText(text);
    num_snprintf(line, sizeof line, "%g", x);
    writeText(line);
    writeText(" 20");
    num_snprintf(line, sizeof line, "%g", y);
    writeText(line);
}

// DXF: the point (scaled) ends a line or an arc: dropped within 0.001 of the last point, else the
// polyline is begun when none is open. True when it is to be written.
bool dxfTakePoint(double x, double y) {
    ExportState& st = gModule.state;
    if (std::abs(x - st.dxfX) <= 0.001 && std::abs(y - st.dxfY) <= 0.001) return false;
    if (!st.polylineOpen) {
        // Must run before dxfX and dxfY change: it writes the remembered point as the polyline's
        // first vertex.
        exp_dxfStartPolyline();
        st.polylineOpen = 1;
    }
    st.dxfX = x;
    st.dxfY = y;
    return true;
}

// What the export changes of the program's output state, kept to be put back.
struct SavedOutput {
    OutputWriters writers;
    int16_t optMirror, optRotate, plotPartOnly;
    bool hadPlotState;
    double plotScale;
    double stepFactor;
};

// Pairs with giveBackOutput, which must follow on each way out. The writers are saved first, as
// the last step here replaces the whole slot record.
void takeOutput(SavedOutput& saved, int32_t type, double scale) {
    saved.writers = output_writers();
    PlotModule& plot = plot_module();
    saved.optMirror = plot.optMirror;
    saved.optRotate = plot.optRotate;
    saved.plotPartOnly = plot.plotPartOnly;
    plot.optMirror = plot.optRotate = plot.plotPartOnly = 0;
    PlotState* state = plot_state();
    saved.hadPlotState = state != nullptr;
    saved.plotScale = state ? state->scale : 0;
    if (state) state->scale = scale;
    // The export holds the spline module for its run, so that the factor outlives each object.
    spline_allocWork(SPLINE_WORK_ENTRIES);
    saved.stepFactor = spline_module().curveStepFactor;
    spline_module().curveStepFactor = EXP_CURVE_STEP_FACTOR;
    // Nothing of the current device reaches the file: only the export's own slots are set.
    OutputWriters w{};
    w.portWrite = exp_writeLine;
    w.deviceUnit = saved.writers.deviceUnit;
    // Only DXF can state an arc, as a bulge; for the other types this slot stays unset.
    if (type == EXP_TYPE_DXF) w.arcTo = exp_dxfArc;
    output_writers() = w;
}

void giveBackOutput(const SavedOutput& saved) {
    output_writers() = saved.writers;
    PlotModule& plot = plot_module();
    plot.optMirror = saved.optMirror;
    plot.optRotate = saved.optRotate;
    plot.plotPartOnly = saved.plotPartOnly;
    // The scale goes back only if there was a plot state at the start and there is one now;
    // otherwise no saved value belongs to it.
    if (PlotState* state = plot_state(); state && saved.hadPlotState)
        state->scale = saved.plotScale;
    // The factor is put back while the spline module is still held; spline_freeWork then gives up
    // the hold that takeOutput took.
    spline_module().curveStepFactor = saved.stepFactor;
    spline_freeWork();
}

// The types differ mainly in their curves: EPS writes spline pieces as Bezier curves of its own,
// while DXF and HP-GL leave them to the spline module's emitters. Only EPS has an object-end
// writer, because its paths must be closed off per object.
void installWriters(Document* copy, int32_t type) {
    DocDrawSlots slots{};
    switch (type) {
        case EXP_TYPE_EPS:
            // The wrapper drops the fill flag that exp_psObjectColour returns; the slot's function
            // has no result.
            slots.penSelect = [](Document* doc, DocObject* obj, int32_t pen) {
                exp_psObjectColour(doc, obj, pen);
            };
            slots.moveTo = exp_epsMoveTo;
            slots.lineTo = exp_epsLineTo;
            slots.curveTo = exp_epsCurve;
            slots.objectEnd = exp_epsEndObject;
            copy->flags |= DOC_F_OUTPUT;
            break;
        case EXP_TYPE_DXF:
            slots.penSelect = exp_dxfPen;
            slots.moveTo = exp_dxfMoveTo;
            slots.lineTo = exp_dxfLineTo;
            slots.curveTo = spline_emitByCurvature;
            copy->flags &= ~DOC_F_OUTPUT;
            break;
        default:
            slots.penSelect = exp_hpglPen;
            slots.moveTo = exp_hpglMoveTo;
            slots.lineTo = exp_hpglLineTo;
            slots.curveTo = spline_emitToDevice;
            copy->flags &= ~DOC_F_OUTPUT;
            break;
    }
    copy->drawSlots = slots;
}

}  // namespace

const ExportTypeRow* exp_typeRow(int32_t type) {
    return type >= 0 && type < int32_t(std::size(kTypes)) ? &kTypes[type] : nullptr;
}

bool exp_exportRunning() {
    return gModule.state.running;
}

// The answer leaves out the line end: "PU 1.00,2.00;" gives 13 while 15 bytes are gathered. Empty
// text adds no line at all, and without an open file the length is returned though nothing is
// kept.
int32_t exp_writeLine(PortSettings*, const void* data, int32_t length) {
    ExportState& st = gModule.state;
    if (st.abort) return -1;
    const char* text = static_cast<const char*>(data);
    if (!text) return 0;
    const size_t n = length > 0 ? strnlen(text, size_t(length)) : std::strlen(text);
    if (st.file && st.file->isOpen() && n > 0) {
        try {
            st.pending.append(text, n);
            st.pending += "\r\n";
        } catch (const std::bad_alloc&) {
            // Short memory counts as a failed write. The line may be half gathered by then, which
            // does no harm because an aborted export is not committed.
            st.writeFailed = st.abort = 1;
            return -1;
        }
        if (st.pending.size() >= kWriteChunk && !flush()) return -1;
    }
    return int32_t(n);
}

// Leaves the tail of the text in pending for exp_exportFile to flush. The order matters: state
// taken, path state reset, slots installed, then header, objects and trailer, and the state given
// back last.
int exp_writeDocument(Document* doc, int32_t type, double scale) {
    const ExportTypeRow* row = exp_typeRow(type);
    ExportState& st = gModule.state;
    // Written as a negated test so that a scale that is not a number is refused along with 0 and
    // negative ones.
    if (!doc || !row || !(scale > 0)) return EXP_ERR_ARGUMENT;
    // Copied before takeOutput, so a failure here can return with nothing to put back.
    Document* copy = plot_copyDocument(doc);
    if (!copy) return EXP_ERR_WRITE;
    SavedOutput saved{};
    takeOutput(saved, type, scale);

    st.type = type;
    st.drawScale = row->unitsPerMm * scale;
    st.pointCount = 0;
    st.pointTotal = 0;
    // Counts the same objects that the drawing loop below visits, leaving out group members; a
    // negative point count is taken as 0.
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) st.pointTotal += std::max(o->statPoints, 0);
    if (st.pointTotal <= 0) st.pointTotal = 100;
    st.percent = 0;
    st.objectStart = 1;
    st.fill = kFillInitial;
    st.pathStarted = 0;
    st.dxfX = st.dxfY = 0;
    st.polylineOpen = 0;

    copy->screenCacheMode = 0;
    copy->viewFlags = (copy->viewFlags | VIEW_F_SMOOTH_CURVES) & ~VIEW_F_SCREEN;
    installWriters(copy, type);
    // The writers scale the points themselves: the copy's view stays the document's, whose
    // objects it shares and whose window rectangles the drawing keeps up to date.
    copy->mode = DOC_MODE_OUTPUT_COPY;

    // The box in the header uses the same drawScale as the coordinates, so the two agree at any
    // export scale.
    exp_writeTemplate(copy, row->headerId, st.drawScale, templateLine);
    if (doc->signFrameOn && doc->signFrame && !st.abort) obj_draw(copy, doc->signFrame, 0);
    for (DocObject* o = doc->firstObject; o && !st.abort; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_draw(copy, o, 0);
    // The last run has no move after it to close it, so its SEQEND is written here, ahead of the
    // trailer.
    if (type == EXP_TYPE_DXF && st.polylineOpen) exp_dxfEndPolyline();
    if (row->trailerId) exp_writeTemplate(copy, row->trailerId, st.drawScale, templateLine);

    plot_freeDocument(copy);
    giveBackOutput(saved);
    // Tested before abort, which a failed write sets as well; the other way round it would be
    // reported as a cancel.
    if (st.writeFailed) return EXP_ERR_WRITE;
    return st.abort ? EXP_CANCELLED : EXP_OK;
}

// The busy test comes before the record is reset, because the reset would drop the file of the
// running export. A bad scale is found only by exp_writeDocument, after the file was opened, and
// then ends without a commit.
int exp_exportFile(Document* doc, const char* path, int32_t type, double scale,
                   const ExportProgress* progress) {
    ExportState& st = gModule.state;
    if (!doc || !path || !path[0] || !exp_typeRow(type)) return EXP_ERR_ARGUMENT;
    if (st.running) return EXP_ERR_BUSY;
    st = ExportState{};
    st.file.reset(new (std::nothrow) AtomicFile);
    if (!st.file || !st.file->openUnique(path)) {
        st = ExportState{};
        return EXP_ERR_CREATE;
    }
    st.running = true;
    if (progress) st.progress = *progress;
    int result = exp_writeDocument(doc, type, scale);
    // The last piece is usually shorter than kWriteChunk and still pending; it has to reach the
    // file before the commit.
    if (result == EXP_OK && !flush()) result = EXP_ERR_WRITE;
    if (result == EXP_OK && !st.file->commit()) result = EXP_ERR_WRITE;
    // A file not whole is given up; an older one of the name stays.
    st = ExportState{};
    return result;
}

// The object's first move opens the bracket and writes the colour; a later one first ends the
// subpath before it, since whether that is filled or stroked is known only once its last point is.
void exp_epsMoveTo(Document*, const ContourPoint* p) {
    ExportState& st = gModule.state;
    if (st.abort || !p) return;
    if (st.objectStart) {
        const ExpColourFractions& f = gModule.fractions;
        char line[96];
        writeText("*u ");
        // The same colour is set for filling (k) and for stroking (K), as the choice between "f "
        // and "S " is made only at the end of each subpath.
        for (const char* op : {"k", "K"}) {
            num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf %s", f.cyan, f.magenta,
                         f.yellow, f.black, op);
            writeText(line);
        }
        st.objectStart = 0;
        st.pathStarted = 1;
    } else if (st.pathStarted) {
        epsEndSubpath();
    }
    writeFormat("%.2lf %.2lf m", p->x * st.drawScale, p->y * st.drawScale);
    st.moveX = st.lastX = p->x;
    st.moveY = st.lastY = p->y;
}

void exp_epsLineTo(Document*, const ContourPoint* p) {
    ExportState& st = gModule.state;
    if (st.abort || !p) return;
    writeFormat("%.2lf %.2lf L", p->x * st.drawScale, p->y * st.drawScale);
    st.lastX = p->x;
    st.lastY = p->y;
    if (st.running) countPoint();
}

// Writes no move of its own: the run continues from the current point, which the caller must have
// set at the first knot. The range must lie within the spline work arrays, and the number of
// pieces follows from the answer of spline_solve.
void exp_epsCurve(Document*, int32_t first, int32_t last, int32_t closed, int32_t) {
    ExportState& st = gModule.state;
    if (st.abort || !spline_workReady()) return;
    const SplineWork& w = spline_module().splineWork;
    if (first < 0 || last <= first || last >= w.entries) return;
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);
    const double s = st.drawScale;
    for (int32_t k = first; k < end && !st.abort; ++k) {
        // Each piece is the cubic x0 + b t + c t^2 + d t^3 for t from 0 to h. Its Bezier form has
        // the controls x0 + b h / 3 and x0 + (2 b h + c h^2) / 3 and ends at t = h. With x0 = 0, h
        // = 3, b = 1, c = 1 and d = 0 the points are 1, 5 and 12.
        const double h = w.chord[k];
        const double x0 = w.knotX[k], y0 = w.knotY[k];
        const double x1 = x0 + w.bx[k] * h / 3, y1 = y0 + w.by[k] * h / 3;
        const double x2 = x1 + (w.bx[k] * h + w.cx[k] * h * h) / 3;
        const double y2 = y1 + (w.by[k] * h + w.cy[k] * h * h) / 3;
        const double x3 = x0 + w.bx[k] * h + w.cx[k] * h * h + w.dx[k] * h * h * h;
        const double y3 = y0 + w.by[k] * h + w.cy[k] * h * h + w.dy[k] * h * h * h;
        char line[160];
        num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf %.2lf %.2lf c", x1 * s, y1 * s,
                     x2 * s, y2 * s, x3 * s, y3 * s);
        writeText(line);
        st.lastX = x3;
        st.lastY = y3;
        if (st.running) countPoint();
    }
}

void exp_epsEndObject(Document*, DocObject*) {
    ExportState& st = gModule.state;
    if (st.abort) return;
    // An object that drew nothing got no "*u ", so it gets no "*U " either.
    if (st.pathStarted) {
        epsEndSubpath();
        writeText("*U ");
    }
    st.pathStarted = 0;
    st.objectStart = 1;
    st.fill = kFillInitial;
}

// Pens leave no trace in the file: the entities all go on layer 0 without a colour.
void exp_dxfPen(Document*, DocObject*, int32_t) {}

// The point is only remembered. It becomes a vertex when a line or an arc leaves it, so moves in a
// row produce no empty polylines.
void exp_dxfMoveTo(Document*, const ContourPoint* p) {
    ExportState& st = gModule.state;
    if (st.abort || !p) return;
    st.dxfX = p->x * st.drawScale;
    st.dxfY = p->y * st.drawScale;
    if (st.polylineOpen) {
        exp_dxfEndPolyline();
        st.polylineOpen = 0;
    }
}

void exp_dxfLineTo(Document*, const ContourPoint* p) {
    ExportState& st = gModule.state;
    if (st.abort || !p) return;
    if (st.running) countPoint();
    if (dxfTakePoint(p->x * st.drawScale, p->y * st.drawScale)) dxfVertex(st.dxfX, st.dxfY);
}

// The bulge is the tangent of a quarter of the sweep, positive when counterclockwise: a quarter
// circle gives tan(22.5 degrees) = 0.414. The angles are in radians.
void exp_dxfArc(Document*, const Arc* arc) {
    ExportState& st = gModule.state;
    if (st.abort || !arc) return;
    if (st.running) countPoint();
    constexpr double kTwoPi = 6.28318530718;
    double sweep = arc->endAngle - arc->startAngle;
    // Brings the sweep to the sign of its direction: counterclockwise from 350 to 10 degrees is
    // -340 at first and becomes 20.
    if (arc->clockwise && sweep > 0) sweep -= kTwoPi;
    if (!arc->clockwise && sweep < 0) sweep += kTwoPi;
    if (!dxfTakePoint(arc->endX * st.drawScale, arc->endY * st.drawScale)) return;
    char line[64];
    // Group 42 is written before the new VERTEX, so it still belongs to the one before it, the
    // arc's start. dxfTakePoint has to come first, as it may be what writes that vertex.
    writeText(" 42");
    num_snprintf(line, sizeof line, "%g", std::tan(sweep / 4));
    writeText(line);
    dxfVertex(st.dxfX, st.dxfY);
}

// Code 66 with 1 announces that vertices follow, code 70 with 0 an open polyline. The caller keeps
// polylineOpen, here and in exp_dxfEndPolyline.
void exp_dxfStartPolyline() {
    const ExportState& st = gModule.state;
    for (const char* text : {"  0", "POLYLINE", "  8", "0", " 66", "1", " 70", "0"})
        writeText(text);
    dxfVertex(st.dxfX, st.dxfY);
}

void exp_dxfEndPolyline() {
    if (gModule.state.abort) return;
    writeText("  0");
    writeText("SEQEND");
}

void exp_hpglPen(Document*, DocObject*, int32_t pen) {
    if (gModule.state.abort) return;
    char line[32];
    num_snprintf(line, sizeof line, "SP%i;", int(pen));
    writeText(line);
}

// Coordinates are absolute, at 40 units per millimetre for scale 1: the point 10, 5 mm is written
// as "PU 400.00,200.00;".
void exp_hpglMoveTo(Document*, const ContourPoint* p) {
    const ExportState& st = gModule.state;
    if (st.abort || !p) return;
    writeFormat("PU %.2f,%.2f;", p->x * st.drawScale, p->y * st.drawScale);
}

void exp_hpglLineTo(Document*, const ContourPoint* p) {
    ExportState& st = gModule.state;
    if (st.abort || !p) return;
    if (st.running) countPoint();
    writeFormat("PD %.2f,%.2f;", p->x * st.drawScale, p->y * st.drawScale);
}
