/*
 * Runs an output job from start to finish. plot_runJob prepares the shared plot module, hands the
 * job to the printer or opens a spool file or port, and visits the enabled segments row by row.
 * plot_plotSegment repeats the objects for each copy, setting the clip box and offsets that
 * plot_plotObject and the output path read. Trouble travels through the module fields
 * abortRequested and portError, which the loops test in place of return values. Once the start
 * hook has agreed, the job leaves through finishRun. TestPlot and plot_moveToReference are short
 * port jobs with a temporary frame of their own.
 */
#include "output/job_runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/program_settings.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "output/band_fill.h"
#include "output/device.h"
#include "output/job_marks.h"
#include "output/job_texts.h"
#include "output/output_file.h"
#include "output/output_geometry.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/path_cache.h"
#include "output/plot_legend.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/print.h"
#include "output/quick_plot.h"
#include "output/segment_pages.h"
#include "output/segment_tiling.h"
#include "output/tool_table.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// 1 is passed when a job starts its gauge, 0 for each later update. Without the service nothing is
// shown.
void showProgress(int16_t show) {
    if (auto gauge = output_services().showProgress) gauge(show);
}

// Where a segment's lower left corner lies in the device window (mm): the first column and row
// also carry the device's offsets and the plot origin.
void segmentOffsets(const PlotModule& m, int32_t column, int32_t row, double* along,
                    double* across) {
    const PlotterSettings& p = dev_module().plotterSettings;
    *along = m.deviceWindow[1] + (column == 0 ? p.xOffset + m.originX : 0);
    *across = m.deviceWindow[2];
    if (row == 0 && !(m.plotState.flags & PLOT_F_PLUGIN_Y_DOWN)) *across += p.yOffset + m.originY;
}

constexpr int32_t CUT_LIST_SIZE = PLOT_CUT_MAX;
constexpr double TEST_CUT_SIZE = 20.0;
constexpr int32_t OPEN_FIRST_TIMEOUT = 20;
constexpr int32_t SHORT_JOB_TIMEOUT = 450;
constexpr int32_t NO_PLOT = OBJ_NO_PLOT;

// The record lives on this stack frame and travels as an integer, so a receiver must not keep its
// address.
void sendJob(uint32_t code, Document* doc) {
    BusRecordHeader rec{BUSREC_OBJECT, int32_t(sizeof rec), doc, nullptr};
    message_send(code, reinterpret_cast<intptr_t>(&rec), 0);
}

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

// Without a definition no flag counts as set.
int32_t deviceFlags() {
    return device() ? device()->flags : 0;
}

PortSettings* plotterPort() {
    return &dev_module().plotterSettings.port;
}

// rect must be in Box's order: top, left, bottom, right.
Box boxOf(const double rect[4]) {
    return Box{rect[0], rect[1], rect[2], rect[3]};
}

// Touching edges count as overlap, so an object that ends exactly on a segment border is plotted
// in both segments.
bool overlaps(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// The segment's feed: the length of the previous segment and the gaps the Part's rules add.
double feedAfter(const PlotModule& m, int32_t prevColumn, int32_t prevRow, double gap,
                 bool firstColumnRule, int32_t column) {
    // The first plotted segment has no predecessor and needs no feed.
    if (prevColumn < 0) return 0;
    const PlotState& s = m.plotState;
    const Box r = plot_segmentRect(prevColumn, prevRow);
    double feed = r.right - r.left + gap;
    const PlotterSettings& p = dev_module().plotterSettings;
    // The offsets were part of the segment just plotted if that was column 0, as it is on the step
    // to column 1 and whenever there is one column. With two columns, a length of 600, a gap of 10
    // and an xOffset of 5 the step to column 1 feeds 615.
    if ((firstColumnRule && column == 1) || s.columns == 1) feed += p.xOffset + m.originX;
    // The previous segment closed its row, so the stripe distance comes on top.
    if (s.columns == prevColumn + 1) feed += p.yStripeDist;
    return feed;
}

// The output: the spool file or the plotter port. The handle in *fd; -1 when it failed.
void openOutput(PlotModule& m, Document* doc, bool onePerSegment, int* fd) {
    PlotState& s = m.plotState;
    if (m.optSpoolFile) {
        m.outputToFile = 1;
        // The last argument is the number of files to expect: one per enabled segment, or a single
        // one for the whole job.
        plot_openOutputFile(fd, &m.spoolFile, -1, onePerSegment ? s.enabledSegments : 1);
        m.spoolOutput.reset(*fd);
        // The port's handle repeats the descriptor held by spoolOutput, so the two must be set and
        // cleared together.
        plotterPort()->handle = *fd;
        return;
    }
    PortSettings* port = plotterPort();
    text_copy(port->jobName, sizeof port->jobName, text_view(doc->file.name));
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (output_writers().portOpen)
        output_writers().portOpen(port, OPEN_FIRST_TIMEOUT, device() ? device()->timeout : 0);
    *fd = port->handle;
}

void closeOutput(PlotModule& m, Document* doc) {
    PortSettings* port = plotterPort();
    if (m.optSpoolFile) {
        if (port->handle >= 0) {
            // Flushing and syncing need the descriptor still open, so both come before the reset.
            plot_spoolFlush();
            // A spool file that cannot be flushed to the disk is not a finished job either.
            if (::fsync(port->handle) != 0 && errno != EINVAL) {
                // EINVAL comes from targets that cannot be synced, such as a pipe, and is no error
                // here. An errno kept earlier is not overwritten, because the first failure names
                // the cause.
                if (!m.spoolErrno) m.spoolErrno = errno;
                m.plotState.portError = 1;
            }
            m.spoolOutput.reset();
            // A cut file must not be sent later as if it held the job.
            if (m.plotState.portError && !m.spoolPath.empty()) ::unlink(m.spoolPath.c_str());
            m.spoolPath.clear();
        }
        port->handle = -1;
        if (auto bind = output_services().bindWriters) bind(doc);
        m.outputToFile = 0;
    } else if (output_writers().portClose) {
        output_writers().portClose(port);
    }
}

// "Spooler-Fehler #<number> !" with the system's error number and, below it, its reason.
void showSpoolError(int error) {
    char format[128], text[160];
    // Without the resource string a bare number format takes over, so the error is still reported.
    if (!res_getString(PLOT_STR_SPOOL_ERROR, format, sizeof format))
        text_copy(format, sizeof format, "# %d");
    tooltab_fillNumber(format, error, text, sizeof text);
    std::string message = text;
    // Error 0 has no system reason to show; the line with the number then stands alone.
    if (error) message += std::string("\n") + std::strerror(error);
    outrep_keep(PLOT_STR_SPOOL_ERROR, std::move(message));
}

// The pen for marks and the short jobs: the tool choice or the device's default tool.
void chooseMarkTool(PlotModule& m) {
    // With 0x80000 the current tool stays as it is. With 0x100000 the tool choice is taken,
    // otherwise the definition's default; without a definition the flags read as 0 and the tool
    // becomes 0.
    if (deviceFlags() & 0x80000) return;
    PlotWindowData& w = m.plotWindowData;
    w.currentTool = (deviceFlags() & 0x100000) ? w.toolChoice : (device() ? device()->defTool : 0);
}

struct SavedView {
    int16_t mirror, rotate;
    double scale;
};

// Mirror and rotation off, scale 1, clipped to the device window, at segment (0, 0) with no copy
// or segment offsets: the frame of the short port jobs.
SavedView deviceFrame(PlotModule& m, Box& window) {
    SavedView saved{m.optMirror, m.optRotate, m.plotState.scale};
    m.optMirror = m.optRotate = 0;
    m.plotState.scale = 1.0;
    window = boxOf(m.deviceWindow);
    // clipRect now points at a local of the caller, which therefore has to call restoreView before
    // it returns.
    m.clipRect = &window;
    m.copyOffsetAlong = m.copyOffsetAcross = 0;
    m.segOffsetAlong = m.segOffsetAcross = 0;
    m.segRect = plot_segmentRect(0, 0);
    return saved;
}

void restoreView(PlotModule& m, const SavedView& v) {
    m.optMirror = v.mirror;
    m.optRotate = v.rotate;
    m.plotState.scale = v.scale;
    // Cleared because the box it pointed at ends with the caller.
    m.clipRect = nullptr;
}

// The short jobs open the port under their own job name; the job then bears the document's.
bool openShortJob(const char* jobName, Document* doc) {
    PortSettings* port = plotterPort();
    text_copy(port->jobName, sizeof port->jobName, jobName);
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (output_writers().portOpen)
        output_writers().portOpen(port, OPEN_FIRST_TIMEOUT, SHORT_JOB_TIMEOUT);
    text_copy(port->jobName, sizeof port->jobName, text_view(doc->file.name));
    // On false the callers return at once, with nothing changed in the view and no port to close.
    return port->handle >= 0;
}

// A point of the short jobs (along, across) through the document's slots.
void slotPoint(Document* doc, bool draw, double along, double across) {
    ContourPoint p{draw ? PT_LINE : PT_START, along, across};
    if (draw)
        plot_outLineTo(doc, &p);
    else
        plot_outMoveTo(doc, &p);
}

// The job hook's end phase; unless it refuses, the run's flags and the stripe distance go back.
int32_t finishRun(PlotModule& m, Document* doc, int32_t result, double savedStripe) {
    // Comes before the hook, so the legend is released even if the hook refuses.
    if (m.plotState.legendLevel != 0) legend_release(doc);
    if (output_writers().jobHook && !output_writers().jobHook(doc, CMDL_HOOK_JOB_END))
        return result;
    m.abortRequested = 0;
    m.plotState.portError = 0;
    dev_module().plotterSettings.yStripeDist = savedStripe;
    return result;
}

}  // namespace

int16_t plot_isOutputObject(DocObject* obj) {
    if (!obj) return 0;
    // Printing and plotting have separate bits, so an object can be barred from one and still go
    // out by the other.
    return !(obj->restrictions & (output_writers().isPrinting ? OBJ_NO_PRINT : NO_PLOT)) ? 1 : 0;
}

DocObject* plot_nextObject(Document* doc, DocObject* obj, int32_t flags) {
    if (!doc) return nullptr;
    for (;;) {
        // 0x4 starts the chain at the group's first member, with or without 0x1.
        if (flags & (0x1 | 0x4)) {
            // A group yields its first member; an object of another kind ends the walk at once.
            if ((flags & 0x4) && obj)
                obj = obj->kind == OBJ_KIND_GROUP ? obj->kindData.group.firstMember : nullptr;
            else
                obj = obj ? obj->chainNext : nullptr;
            // Cleared after the first step, so that a first member which is filtered out is
            // followed by its successor and not entered like a group: along chainNext if 0x1 was
            // given, otherwise along the document's list.
            flags &= ~0x4;
        } else {
            obj = obj ? obj->next : doc->firstObject;
        }
        if (!obj) return nullptr;
        const PlotModule& m = plot_module();
        // The set filter also marks partners and enclosing groups, so it has an effect even for an
        // object that the next test rejects.
        if (m.plotPartOnly && !plot_matchesObjectSet(doc, obj)) continue;
        if (plot_isOutputObject(obj)) return obj;
    }
}

// Measures work for the gauge. A text counts its bytes, a group its members, a placed document its
// contents, anything else 1: a text "ABC", a group of 4 and one plain object give 3 + 4 + 1 = 8.
// Members met in the walk are skipped, since their group has counted them.
int32_t plot_countUnits(Document* doc, DocObject* obj) {
    if (!doc) return 0;
    if (!obj) {
        int32_t n = 0;
        for (DocObject* o = plot_nextObject(doc, nullptr, 0); o; o = plot_nextObject(doc, o, 0))
            if (!(o->flags & OBJ_F_GROUP_MEMBER)) n += plot_countUnits(doc, o);
        return n;
    }
    switch (obj->kind) {
        case OBJ_KIND_TEXT:
            return obj->kindData.text.text ? int32_t(std::strlen(obj->kindData.text.text)) : 0;
        case OBJ_KIND_GROUP:
            return obj->kindData.group.memberCount;
        case OBJ_KIND_PLACED_DOC:
            // A null placed document gives 0 through the first test.
            return plot_countUnits(obj->kindData.placed.placedDocument, nullptr);
        default:
            return 1;
    }
}

void plot_startProgress(Document* doc) {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.progressUnits = plot_countUnits(doc, nullptr);
    // Needs plot_countEnabledSegments to have run. 2 segments, 10 units, 3 copies across and 2
    // along give 120.
    s.progressTotal = s.enabledSegments * s.progressUnits * m.copiesAcross * m.copiesAlong;
    s.progressDone = 0;
    showProgress(1);
}

void plot_progressStep() {
    PlotModule& m = plot_module();
    // A total of 0 means that no gauge is running, or that the job has nothing to count.
    if (!m.plotState.progressTotal) return;
    ++m.plotState.progressDone;
    showProgress(0);
}

void plot_progressObject(DocObject* obj) {
    PlotModule& m = plot_module();
    if (!m.plotState.progressTotal) return;
    const bool text = obj && obj->kind == OBJ_KIND_TEXT && obj->kindData.text.text;
    // Anything but text counts 1 here, a group too, although plot_countUnits gave it its member
    // count; plot_plotSegment evens out the difference at the end of a copy.
    m.plotState.progressDone += text ? int32_t(std::strlen(obj->kindData.text.text)) : 1;
    showProgress(0);
}

void plot_countEnabledSegments() {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.enabledSegments = 0;
    const int32_t n = s.columns * s.rows;
    if (m.segmentEnable)
        for (int32_t i = 0; i < n; ++i)
            if (m.segmentEnable[i]) ++s.enabledSegments;
    // Nothing enabled means everything: with 6 segments and none marked, plotAllSegments becomes 1
    // and the count 6.
    s.plotAllSegments = s.enabledSegments == 0 ? 1 : 0;
    if (s.plotAllSegments) s.enabledSegments = n;
}

void plot_openCutList() {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.cutCount = 0;
    s.cutList = nullptr;
    PlotterSettings& p = dev_module().plotterSettings;
    if (!(p.options & DEV_OPT_CUT_OFF)) return;
    s.cutList = static_cast<int32_t*>(std::calloc(CUT_LIST_SIZE, sizeof(double)));
    // Without a list no cut could be recorded, so the option itself is dropped; plot_plotSegment
    // tests it before it records.
    if (!s.cutList) p.options &= ~DEV_OPT_CUT_OFF;
}

void plot_freeCutList() {
    PlotModule& m = plot_module();
    std::free(m.plotState.cutList);
    m.plotState.cutList = nullptr;
    m.plotState.cutCount = 0;
}

// Plots one object in the current copy. With boxTest its bounds are first brought into job
// coordinates, the way the output will place them, and an object outside the segment is left out.
void plot_plotObject(Document* doc, DocObject* obj, int16_t boxTest) {
    PlotModule& m = plot_module();
    if (!doc || !obj) return;
    PlotState& s = m.plotState;
    if (boxTest) {
        // A scale of 0 counts as 1, which keeps the divisions below defined.
        const double scale = s.scale != 0 ? s.scale : 1.0;
        Box b = obj->bounds;
        b.top /= scale;
        b.bottom /= scale;
        b.left /= scale;
        b.right /= scale;
        // The along axis is reversed if just one of the two is set; both together cancel out. With
        // a naturalLength of 200 an object from 30 to 50 comes to lie from 150 to 170.
        if (m.optMirror != m.optRotate) {
            const double l = s.naturalLength - b.right, r = s.naturalLength - b.left;
            b.left = l;
            b.right = r;
        }
        // The turn exchanges the axes: top takes right, left takes bottom, bottom takes left,
        // right takes top.
        if (m.optRotate) b = Box{b.right, b.bottom, b.left, b.top};
        b.left += m.copyOffsetAlong;
        b.right += m.copyOffsetAlong;
        b.top += m.copyOffsetAcross;
        b.bottom += m.copyOffsetAcross;
        if (!overlaps(b, m.segRect) && doc->screenCacheMode != 100) {
            // The total counts each object for each segment, so one that is left out still has to
            // advance the gauge.
            if (!s.segmentBetweenElements) plot_progressObject(obj);
            return;
        }
    }
    if (s.flags & PLOT_F_PATH_CACHE) {
        // A negative result means nothing was replayed, and the object is drawn the ordinary way.
        // After a replay obj_draw is skipped, so the contents of a placed document are walked
        // here.
        if (plot_replayObject(doc, obj) >= 0) {
            if (obj->kind == OBJ_KIND_PLACED_DOC)
                plot_plotPlacedObjects(doc, obj->kindData.placed.placedDocument);
            return;
        }
    }
    obj_draw(doc, obj, 0);
}

int plot_plotGroupMember(Document* doc, DocObject* member) {
    PlotModule& m = plot_module();
    // 0 tells the caller that the member was not plotted here: no job is running, a printer is at
    // work, or the document is not in output mode.
    if (!m.jobRunning || output_writers().isPrinting || !doc || !member) return 0;
    if (!(doc->mode & DOC_MODE_OUTPUT_COPY)) return 0;
    plot_plotObject(doc, member, (m.plotState.flags & PLOT_F_NO_BOX_TEST) ? 0 : 1);
    return 1;
}

void plot_plugObjectBox(Document* doc, BusPlugObjDrawRecord* rec, WorldPoint* a, WorldPoint* b) {
    const PlotModule& m = plot_module();
    if (!doc || !rec || !a || !b) return;
    const PlotState& s = m.plotState;
    if (!(doc->mode & DOC_MODE_OUTPUT_COPY)) {
        // The plot preview: mirrored and turned as the job will be.
        if ((m.optMirror != 0) != (m.optRotate != 0)) {
            // Same reversal as in plot_plotObject, here cut down to whole units.
            a->x = std::trunc(s.naturalLength - a->x);
            b->x = std::trunc(s.naturalLength - b->x);
        }
        if (m.optRotate) {
            std::swap(a->x, a->y);
            std::swap(b->x, b->y);
            rec->rotation = 90.0;
        }
        return;
    }
    const PrintRecord* printer = output_writers().isPrinting ? prn_record() : nullptr;
    if (printer) rec->flags |= PLUGOBJ_DRAW_F_PRINTER;
    if (printer && printer->isPostScript) rec->flags |= PLUGOBJ_DRAW_F_POSTSCRIPT;
    if (m.optRotate) rec->flags |= PLUGOBJ_DRAW_F_ROTATED;
    // Each corner as the move and line slots place a point: (across, along).
    double pa[2], pb[2];
    plot_jobPosition(a->x, a->y, pa);
    plot_jobPosition(b->x, b->y, pb);
    if (m.optRotate) {
        // box alternates across and along. The turn changes which corner supplies which across
        // value; the along entries are the same in both branches.
        rec->box[0] = pa[0], rec->box[1] = pa[1], rec->box[2] = pb[0], rec->box[3] = pb[1];
    } else {
        rec->box[0] = pb[0], rec->box[1] = pa[1], rec->box[2] = pa[0], rec->box[3] = pb[1];
    }
    // In its copy, then into the device window, as the writers' coordinates are moved.
    rec->box[0] += m.copyOffsetAcross, rec->box[2] += m.copyOffsetAcross;
    rec->box[1] += m.copyOffsetAlong, rec->box[3] += m.copyOffsetAlong;
    // Moves from job to window coordinates: with segRect.left at 600 and segOffsetAlong at 10, a
    // position of 650 lands at 60.
    const double across = m.segOffsetAcross - m.segRect.bottom;
    const double along = m.segOffsetAlong - m.segRect.left;
    rec->box[0] += across, rec->box[2] += across;
    rec->box[1] += along, rec->box[3] += along;
    if (!printer) return;
    // A bare pointer without ownership; the print module keeps the sink.
    rec->printContext = reinterpret_cast<intptr_t>(prn_module().sink.get());
    if (printer->isPostScript) {
        prn_psPath(nullptr);
    } else {
        // A drawing printer places the object on its page itself.
        rec->box[0] -= across, rec->box[2] -= across;
        rec->box[1] -= along, rec->box[3] -= along;
    }
}

// The closing message is sent after an abort as well, so listeners get the two as a pair.
void plot_plotObjects(Document* doc) {
    if (!doc) return;
    sendJob(MSG_JOB_OBJECTS_BEGIN, doc);
    plot_plotPlacedObjects(doc, doc);
    sendJob(MSG_JOB_OBJECTS_END, doc);
}

// The walk of the job's own objects is the walk of a placed document into itself.
void plot_plotPlacedObjects(Document* job, Document* placed) {
    PlotModule& m = plot_module();
    if (!job || !placed) return;
    // The sign frame goes first and without a box test, and is left out when just a part of the
    // document is plotted.
    if (placed->signFrameOn && placed->signFrame && !m.plotPartOnly)
        plot_plotObject(job, placed->signFrame, 0);
    const int16_t boxTest = (m.plotState.flags & PLOT_F_NO_BOX_TEST) ? 0 : 1;
    // The abort flag is read between objects, so the object under way is finished. Members are
    // passed over because they come through plot_plotGroupMember.
    for (DocObject* o = plot_nextObject(placed, nullptr, 0); o && !m.abortRequested;
         o = plot_nextObject(placed, o, 0))
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) plot_plotObject(job, o, boxTest);
}

// Gives the range of the device window that the job touches over its enabled segments. On false no
// segment was reached and the arrays are untouched.
bool plot_jobReach(double along[2], double across[2]) {
    PlotModule& m = plot_module();
    const PlotState& s = m.plotState;
    // Brings plotAllSegments up to date, which the loop below relies on; it also rewrites
    // enabledSegments.
    plot_countEnabledSegments();
    // The copies with their margins and gaps, from the job's origin.
    const double length = m.copiesAlong * s.pieceLength + (m.copiesAlong - 1) * m.copyGapAlong;
    const double width = m.copiesAcross * s.pieceWidth + (m.copiesAcross - 1) * m.copyGapAcross;
    bool any = false;
    for (int32_t row = 0; row < s.rows; ++row) {
        for (int32_t column = 0; column < s.columns; ++column) {
            if (!s.plotAllSegments &&
                !(m.segmentEnable && m.segmentEnable[row * s.columns + column]))
                continue;
            const Box r = plot_segmentRect(column, row);
            const double fromAlong = std::max(r.left, 0.0), toAlong = std::min(r.right, length);
            const double fromAcross = std::max(r.bottom, 0.0), toAcross = std::min(r.top, width);
            // A segment beyond the job adds nothing, while one that just touches it still counts.
            if (toAlong < fromAlong || toAcross < fromAcross) continue;
            double offAlong, offAcross;
            segmentOffsets(m, column, row, &offAlong, &offAcross);
            // For a segment from 600 to 1200, a job ending at 1000 and an offset of 10, this gives
            // 10 to 410.
            const double a[2] = {fromAlong - r.left + offAlong, toAlong - r.left + offAlong};
            const double c[2] = {fromAcross - r.bottom + offAcross,
                                 toAcross - r.bottom + offAcross};
            along[0] = any ? std::min(along[0], a[0]) : a[0];
            along[1] = any ? std::max(along[1], a[1]) : a[1];
            across[0] = any ? std::min(across[0], c[0]) : c[0];
            across[1] = any ? std::max(across[1], c[1]) : c[1];
            any = true;
        }
    }
    return any;
}

// Plots one segment: frame and messages first, then the copies row by row, each clipped to its
// share of the segment, and the border cuts last. It sets the segment's offsets and rectangle
// itself, so the caller supplies just column and row.
void plot_plotSegment(Document* doc, int32_t column, int32_t row) {
    PlotModule& m = plot_module();
    if (!doc) return;
    PlotState& s = m.plotState;
    const PlotterSettings& p = dev_module().plotterSettings;
    s.currentColumn = column;
    s.currentRow = row;
    // The weed frame lies its distance around the job on every side, also where the marks
    // take a wider margin (sized by the margins, it ran past the copy and lost an edge).
    const double weedLength = s.jobLength + 2 * s.weedFrameDistance;
    const double weedWidth = s.jobWidth + 2 * s.weedFrameDistance;
    // The step from the start of one copy to the start of the next.
    const double pitchAlong = s.pieceLength + m.copyGapAlong;
    const double pitchAcross = s.pieceWidth + m.copyGapAcross;
    const double scale = s.scale != 0 ? s.scale : 1.0;
    double originAlong = s.jobOriginX / scale, originAcross = s.jobOriginY / scale;
    // The origin is given in document axes, and a turned job has them exchanged.
    if (m.optRotate) std::swap(originAlong, originAcross);

    segmentOffsets(m, column, row, &m.segOffsetAlong, &m.segOffsetAcross);
    m.segRect = plot_segmentRect(column, row);
    if (s.flags & PLOT_F_PLUGIN_Y_DOWN) {
        // jobTotalWidth is the job's width with its margins.
        const double total = s.jobWidth + s.marginAcrossStart + s.marginAcrossEnd;
        // top is kept because the next line overwrites it. With a total of 500 a segment from 0 to
        // 200 becomes 300 to 500.
        const double top = m.segRect.top;
        m.segRect.top = total - m.segRect.bottom;
        m.segRect.bottom = total - top;
    }

    SegmentWindowRecord win{};
    win.header = BusRecordHeader{BUSREC_SEGMENT, 20, doc, nullptr};
    win.copiesAlong = m.copiesAlong;
    win.copiesAcross = m.copiesAcross;
    win.pitchAlong = pitchAlong;
    win.pitchAcross = pitchAcross;
    win.copyOffsetAlong = m.copyOffsetAlong;
    win.copyOffsetAcross = m.copyOffsetAcross;
    message_send(MSG_JOB_SEGMENT_WINDOW, reinterpret_cast<intptr_t>(&win), 0);
    sendJob(MSG_JOB_SEGMENT_BEGIN, doc);

    const int32_t savedAlong = m.copiesAlong, savedAcross = m.copiesAcross;
    // The loops below then run once. The window message has already told listeners the full
    // counts, and the saved ones return after the loops.
    if (deviceFlags() & 0x1000000) m.copiesAlong = m.copiesAcross = 1;
    const double tol = s.boxTolerance;
    Box window = m.segRect;
    // The outer edges of the job alone are widened; a wider inner border would reach into the
    // neighbouring segment.
    if (column == 0) window.left -= tol;
    if (row == 0) window.bottom -= tol;
    s.lastColumnTolerance = 0;
    if (column == s.columns - 1) {
        window.right += tol;
        s.lastColumnTolerance = tol;
    }
    if (row == s.rows - 1) window.top += tol;
    const double natL = m.optRotate ? s.naturalWidth : s.naturalLength;
    const double natW = m.optRotate ? s.naturalLength : s.naturalWidth;
    Box clip{};

    m.copyOffsetAlong = s.marginAlongStart;
    for (int32_t k = 0; k < m.copiesAlong && !m.abortRequested; ++k) {
        // The gauge position before this row of copies, from which the value at its end is worked
        // out.
        const int32_t doneAlong = s.progressDone;
        // With segment pages a copy runs page by page until it is complete.
        bool complete = false;
        for (int16_t firstPass = 1; !complete && !m.abortRequested; firstPass = 0) {
            m.copyOffsetAcross = s.marginAcrossStart;
            for (int32_t c = 0; c < m.copiesAcross; ++c) {
                const int32_t doneCopy = s.progressDone;
                // In Box's order top, left, bottom, right, with the tolerance on all four sides.
                // The clip below is the part it shares with the segment window.
                const Box copy{natW / scale + tol + m.copyOffsetAcross, m.copyOffsetAlong - tol,
                               m.copyOffsetAcross - tol, natL / scale + tol + m.copyOffsetAlong};
                clip =
                    Box{std::min(window.top, copy.top), std::max(window.left, copy.left),
                        std::max(window.bottom, copy.bottom), std::min(window.right, copy.right)};
                m.clipRect = &clip;
                plot_preparePageCopy(doc, k, c, firstPass);
                // The shift brings the job's origin to the start of the copy and holds for the
                // objects alone. The frame and the marks count from the copy itself, so it is
                // taken back before they are drawn.
                m.copyOffsetAlong -= originAlong;
                m.copyOffsetAcross -= originAcross;
                plot_plotObjects(doc);
                // The flag covers one walk over the objects; the next copy tests boxes again
                // unless it is set anew.
                s.flags &= ~PLOT_F_NO_BOX_TEST;
                m.copyOffsetAlong += originAlong;
                m.copyOffsetAcross += originAcross;
                if (m.abortRequested) break;
                if (m.optWeedFrame) plot_drawWeedFrame(doc, weedLength, weedWidth);
                if (s.flags & PLOT_F_REGISTRATION_MARKS) plot_drawRegMarks(doc);
                if (s.flags & PLOT_F_CUT_MARKS) plot_drawCutMarks(doc);
                if (s.legendLevel != 0 && !m.optWeedFrame) legend_draw(doc);
                complete = plot_nextPage(doc, k, c) != 0;
                if (complete) {
                    // Set one short and then stepped, so the gauge redraws at the exact value. A
                    // copy of 25 units begun at 40 is raised to 64 and the step gives 65; a count
                    // already past the target is kept.
                    s.progressDone = std::max(s.progressDone, doneCopy + s.progressUnits) - 1;
                    plot_progressStep();
                }
                if (m.abortRequested) break;
                m.copyOffsetAcross += pitchAcross;
            }
        }
        if (m.abortRequested) break;
        // One cut for each finished row of copies, on plotters only.
        if ((p.options & DEV_OPT_CUT_OFF) && !output_writers().isPrinting) plot_recordCut(k);
        // Set outright this time, not just raised: 25 units, 3 copies across and 100 done before
        // give 174, and the step makes it 175.
        s.progressDone = s.progressUnits * m.copiesAcross + doneAlong - 1;
        plot_progressStep();
        m.copyOffsetAlong += pitchAlong;
    }
    // clip is a local, so the pointer must not outlive this call.
    m.clipRect = nullptr;
    sendJob(MSG_JOB_SEGMENT_END, doc);
    m.copiesAlong = savedAlong;
    m.copiesAcross = savedAcross;
    // Segment pages cut their own borders, page by page.
    if ((m.cutSegmentBordersAlong || m.cutSegmentBordersAcross) && !s.segmentPages)
        plot_drawSegmentBorders(doc, column, row);
}

int32_t plot_runJob(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return PLOT_JOB_NO_GRID;
    PlotState& s = m.plotState;
    // Refused when both tables are missing; either one is enough to go on.
    if (!s.segmentRects && !m.segmentEnable) return PLOT_JOB_NO_GRID;
    PlotterSettings& p = dev_module().plotterSettings;
    OutputWriters& w = output_writers();

    s.jobDocument = doc;
    if (device() && (device()->flags & DEV_F_SPOOL_DEVICE)) m.optSpoolFile = 1;
    m.outputToFile = m.optSpoolFile;
    // Bound after outputToFile is set, so the choice of writers can depend on it.
    if (auto bind = output_services().bindWriters) bind(doc);
    // plot_plotGroupMember and plot_plugObjectBox tell output from preview by this bit.
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    // A refusal here comes before anything is opened, so there is nothing to close.
    if (w.jobHook && !w.jobHook(doc, CMDL_HOOK_JOB_START)) {
        m.outputToFile = 0;
        return PLOT_JOB_CANCELLED;
    }

    m.jobRunning = 1;
    m.abortRequested = 0;
    s.portError = 0;
    s.currentColumn = s.currentRow = 0;
    m.moveToOriginOnly = 0;
    m.clipTolerance = 0.05;
    // A higher quality gives a finer step. Without a definition or a quality the step is 0, and
    // users such as the mark circle fall back on their own.
    m.plotStep = device() && m.plotQuality ? device()->qualFakt / m.plotQuality : 0;
    // Kept before the next line may clear it; finishRun puts it back.
    const double savedStripe = p.yStripeDist;
    if (!(p.options & DEV_OPT_AUTO_TRANSPORT)) p.yStripeDist = 0;
    s.boxTolerance = s.objectsAtOrigin || plot_quickPlotActive() ? 10.0 : 2.0;
    if (!w.isPrinting) cfg_saveSettings();
    // Must come before the gauge and the output are set up, as both use enabledSegments.
    plot_countEnabledSegments();
    if (s.legendLevel != 0) {
        char fontDirectory[32] = {};
        if (auto dir = doc_fontFileServices().defaultDirName) dir(0, fontDirectory);
        legend_prepare(fontDirectory, doc);
    }

    int32_t result = PLOT_JOB_DONE;
    if (w.isPrinting) {
        // The printer takes the whole job: each enabled segment becomes a page.
        if (!prn_runPrintJob(doc)) result = PLOT_JOB_CANCELLED;
        if (s.portError) result = PLOT_JOB_PORT_ERROR;
        m.clipRect = nullptr;
        return finishRun(m, doc, result, savedStripe);
    }
    // What is opened from here on is released at the end of this function, so no return may be
    // added in between.
    plot_openPathCache();
    plot_startProgress(doc);
    plot_openSegmentPages(doc);
    plot_openCutList();
    if (m.optFill) band_start(doc);
    chooseMarkTool(m);

    // Without automatic transport each segment of a spooled job gets a file of its own.
    const bool onePerSegment = m.optSpoolFile && !(p.options & DEV_OPT_AUTO_TRANSPORT);
    int fd = -1;
    openOutput(m, doc, onePerSegment, &fd);
    bool begun = false;
    if (fd >= 0) {
        s.segmentsPlotted = 0;
        // Stays false if begin is not bound or answers 0.
        begun = w.begin && w.begin(doc) != 0;
    }
    if (begun) {
        sendJob(MSG_JOB_RUN_BEGIN, doc);
        int32_t prevColumn = -1, prevRow = -1;
        bool stop = false;
        for (int32_t row = 0; row < s.rows && !stop; ++row) {
            for (int32_t column = 0; column < s.columns && !stop; ++column) {
                const int32_t entry = row * s.columns + column;
                const bool enabled =
                    s.plotAllSegments || (m.segmentEnable && m.segmentEnable[entry]);
                if (enabled) {
                    int32_t answer = 1;
                    // No question for a job of one segment, for the first segment under automatic
                    // transport, or with segment pages; the answer then stays 1.
                    const bool ask =
                        !(s.enabledSegments <= 1 ||
                          ((p.options & DEV_OPT_AUTO_TRANSPORT) && s.segmentsPlotted == 0) ||
                          s.segmentPages);
                    if (ask && w.segmentStart)
                        answer = w.segmentStart(
                            doc, column, row,
                            feedAfter(m, prevColumn, prevRow, p.yStripeDist, true, column));
                    // 1 plots the segment, 3 ends the job, any other answer skips this segment
                    // alone. A skipped segment does not become the predecessor, so the next feed
                    // is measured from the last one plotted.
                    if (answer == 1) {
                        ++s.segmentsPlotted;
                        // The first segment uses the file that openOutput has made.
                        if (onePerSegment && s.segmentsPlotted > 1) {
                            if (w.end) w.end(doc);
                            closeOutput(m, doc);
                            // closeOutput has just cleared this flag, and the next file needs it
                            // again.
                            m.outputToFile = 1;
                            plot_openOutputFile(&fd, &m.spoolFile, s.segmentsPlotted,
                                                s.enabledSegments);
                            m.spoolOutput.reset(fd);
                            plotterPort()->handle = fd;
                            if (fd < 0 || s.portError) {
                                // Also ends the loop over the rows and keeps the closing steps of
                                // a begun job from running.
                                begun = false;
                                break;
                            }
                            if (w.begin) w.begin(doc);
                        }
                        plot_plotSegment(doc, column, row);
                        // Goes out once, after the first segment, and not at all if that one is
                        // disabled or skipped.
                        if (column == 0 && row == 0 && s.legendOn && !m.abortRequested)
                            plot_plotLegendDocument();
                        prevColumn = column;
                        prevRow = row;
                    } else if (answer == 3) {
                        stop = true;
                    }
                }
                if (m.abortRequested || s.portError) stop = true;
            }
            if (!begun) break;
        }
        if (begun) {
            // The final transport.
            if ((p.options & (DEV_OPT_AUTO_END_TRANSPORT | DEV_OPT_CUT_OFF)) && !m.abortRequested &&
                !s.segmentPages && !s.portError) {
                // The gap is the overlap this time, not the stripe distance, and the rule for the
                // step to column 1 is off.
                const double feed =
                    feedAfter(m, prevColumn, prevRow, m.plotOverlapAlong, false, s.columns);
                // One past the last column, so it cannot be mistaken for a real segment; INT_MAX
                // takes its place when a cut is wanted after the end.
                int32_t column = s.columns;
                if (p.options & DEV_OPT_CUT_OFF) {
                    auto ask = output_services().askYesNo;
                    // Without the question service the answer is yes. On a no, the cut recorded
                    // last is dropped.
                    if (ask ? ask(PLOT_STR_CUT_AFTER_END, 1) : 1)
                        column = INT_MAX;
                    else if (s.cutCount > 0)
                        --s.cutCount;
                }
                if (w.segmentStart) w.segmentStart(doc, column, 0, feed);
            }
            sendJob(MSG_JOB_RUN_END, doc);
            // After a port error neither abort nor end is called.
            if (!s.portError) {
                if (m.abortRequested) {
                    // Cleared before the writers' abort and end, so that neither finds the abort
                    // still pending.
                    m.abortRequested = 0;
                    if (w.abort) w.abort(doc);
                }
                if (w.end) w.end(doc);
            }
        }
    }
    // Whatever was opened is closed on every road, also when begin refused.
    if (fd >= 0) closeOutput(m, doc);
    if (fd < 0 || !begun) result = PLOT_JOB_CANCELLED;
    // Comes after the line above because a port error outranks a cancelled job.
    if (s.portError) {
        result = PLOT_JOB_PORT_ERROR;
        // Shown after closeOutput, which may be the first to meet the error and keep its number.
        if (m.optSpoolFile) showSpoolError(m.spoolErrno);
    }
    m.outputToFile = 0;
    if (m.optFill) band_end(doc);
    plot_freeCutList();
    plot_freeSegmentPages(doc);
    plot_closePathCache();
    m.clipRect = nullptr;
    return finishRun(m, doc, result, savedStripe);
}

// Cuts a small test figure as a job of its own. The view is changed after the port is open and
// begin has agreed, so the early returns have nothing to restore.
void TestPlot(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return;
    OutputWriters& w = output_writers();
    if (!openShortJob("TestPlot", doc)) return;
    if (!w.begin || !w.begin(doc)) {
        if (w.portClose) w.portClose(plotterPort());
        return;
    }
    Box window;
    const SavedView saved = deviceFrame(m, window);
    const double along = m.plotState.testCutOffset + m.deviceWindow[1] + m.originX;
    const double across = m.deviceWindow[2] + m.originY;
    // The next test lands one step further along and not on top of this one.
    m.plotState.testCutOffset += PLOT_TEST_CUT_STEP;
    chooseMarkTool(m);
    if (doc->drawSlots.penSelect)
        doc->drawSlots.penSelect(doc, nullptr, m.plotWindowData.currentTool);
    const double d = TEST_CUT_SIZE;
    // The pen goes round the square and straight on along one diagonal; a single lift then leads
    // to the other diagonal.
    slotPoint(doc, false, along, across);
    slotPoint(doc, true, along + d, across);
    slotPoint(doc, true, along + d, across + d);
    slotPoint(doc, true, along, across + d);
    slotPoint(doc, true, along, across);
    slotPoint(doc, true, along + d, across + d);
    slotPoint(doc, false, along, across + d);
    slotPoint(doc, true, along + d, across);
    if (w.end) w.end(doc);
    if (w.portClose) w.portClose(plotterPort());
    restoreView(m, saved);
}

// Sends a single move to the origin or the window's corner, with neither begin nor end around it.
// With a window edge at 5 and an originX of 30 the along position is 35 with useOrigin and 5
// without.
void plot_moveToReference(Document* doc, int16_t useOrigin) {
    PlotModule& m = plot_module();
    if (!doc) return;
    if (!openShortJob("REF", doc)) return;
    Box window;
    const SavedView saved = deviceFrame(m, window);
    const double along = (useOrigin ? m.originX : 0) + m.deviceWindow[1];
    const double across = (useOrigin ? m.originY : 0) + m.deviceWindow[2];
    slotPoint(doc, false, along, across);
    if (output_writers().portClose) output_writers().portClose(plotterPort());
    restoreView(m, saved);
}
