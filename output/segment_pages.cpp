/*
 * Decides page by page which elements are plotted now, later or not again. plot_openSegmentPages
 * builds a table of extents by a measuring draw that reports to plot_recordObjectExtent. For each
 * page plot_preparePageCopy installs a narrowed clip window, plot_skipObjectInSegment answers per
 * element and collects nextPageStart, and plot_nextPage turns that into the advance. The shift in
 * each extent carries the plotted share from page to page. Without a buffer every element is
 * plotted and a copy is complete after one page.
 */
#include "output/segment_pages.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/message_bus.h"
#include "core/messages.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/outline_pass.h"
#include "output/device.h"
#include "output/job_marks.h"
#include "output/job_runner.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

// Slack for comparing sums of floats and doubles that rarely match exactly.
constexpr double COPY_END_TOLERANCE = 0.001;

SegmentPageBuffer* pages() {
    PlotState* s = plot_state();
    return s ? s->segmentPages : nullptr;
}

// The outline pass's box in job millimetres along and across, placed as the output slots place
// the points, widened by the box tolerance.
ElementExtent extentOf(const float box[4]) {
    ElementExtent e{};
    if (!box) return e;
    double a[2], b[2];
    // In a placed point index 0 runs across and index 1 along. The minimum and maximum below
    // restore the edge order whichever way the corners come out.
    plot_jobPosition(box[1], box[2], a);  // left, bottom
    plot_jobPosition(box[3], box[0], b);  // right, top
    const PlotState* s = plot_state();
    const double tol = s ? s->boxTolerance : 0;
    e.left = float(std::min(a[1], b[1]) - tol);
    e.right = float(std::max(a[1], b[1]) + tol);
    e.bottom = float(std::min(a[0], b[0]) - tol);
    e.top = float(std::max(a[0], b[0]) + tol);
    return e;
}

// Saved shifts are matched to extents by position alone, so saving and restoring must both walk in
// this order, with no element added between them.
template <typename F>
void forEachExtent(SegmentPageBuffer& buf, F f) {
    for (SegmentElement& el : buf.elements) {
        f(el.extent);
        for (ElementExtent& line : el.lines)
            f(line);
    }
}

// The cuts between pages along the rows' borders: the top edge from the page end back to the
// window's start when another row follows, the bottom edge forward when one precedes.
void drawPageCuts(Document* doc, const PlotModule& m, double pageEnd) {
    if (!m.cutSegmentBordersAcross) return;
    const PlotState& s = m.plotState;
    const OutputWriters& w = output_writers();
    // Turns a job position into a device position: a page end of 500 with the segment starting at
    // 300 and the window at 10 gives 210.
    const double end = pageEnd - m.segRect.left + m.deviceWindow[1];
    if (doc->drawSlots.penSelect) doc->drawSlots.penSelect(doc, nullptr, PLOT_DEFAULT_PEN);
    auto line = [&](double across, double from, double to) {
        const double a[2] = {across, from}, b[2] = {across, to};
        if (w.moveTo) w.moveTo(doc, a);
        if (w.drawTo) w.drawTo(doc, b);
    };
    // Of three rows, row 0 gets the top cut, row 1 both and row 2 the bottom one; a single row
    // gets none.
    if (s.currentRow < s.rows - 1) line(m.deviceWindow[0], end, m.deviceWindow[1]);
    if (s.currentRow > 0) line(m.deviceWindow[2], m.deviceWindow[1], end);
}

}  // namespace

int32_t plot_findElement(const DocObject* obj) {
    SegmentPageBuffer* buf = pages();
    if (!buf || !obj) return -1;
    auto found = buf->index.find(plot_objectKey(obj));
    return found == buf->index.end() ? -1 : found->second;
}

int32_t plot_openSegmentPages(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return PLOT_PAGES_OK;
    PlotState& s = m.plotState;
    // Done before the early returns, so that a job without pages never meets the table of the job
    // before.
    plot_freeSegmentPages(doc);
    // Gaps lie only between copies: 3 copies of 400 with a gap of 10 make 1220. A usable length of
    // 1300 then needs no pages, one of 1220 does.
    const double total = m.copiesAlong * s.pieceLength + (m.copiesAlong - 1) * m.copyGapAlong;
    if (!s.segmentBetweenElements || s.usableLength > total) return PLOT_PAGES_OK;
    auto* buf = new (std::nothrow) SegmentPageBuffer{};
    if (!buf) return PLOT_PAGES_NO_MEMORY;
    try {
        // A negative count is raised to 0, as it would turn into a huge size_t.
        buf->elements.reserve(size_t(std::max(doc->objectCount, 0)));
    } catch (const std::bad_alloc&) {
        delete buf;
        return PLOT_PAGES_NO_TABLE;
    }
    // Must be set before the measuring pass, because plot_recordObjectExtent finds the buffer
    // through the plot state.
    s.segmentPages = buf;

    // The measuring pass draws nothing and selects no pen: the output is not open yet.
    const int32_t mode = doc->screenCacheMode;
    auto* const pen = doc->drawSlots.penSelect;
    doc->screenCacheMode = OUTLINE_MODE_PLOT_EXTENT;
    doc->drawSlots.penSelect = nullptr;
    for (DocObject* o = plot_nextObject(doc, nullptr, 0); o; o = plot_nextObject(doc, o, 0))
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_draw(doc, o, 1);
    doc->screenCacheMode = mode;
    doc->drawSlots.penSelect = pen;
    return PLOT_PAGES_OK;
}

void plot_freeSegmentPages(Document*) {
    PlotState* s = plot_state();
    if (!s) return;
    delete s->segmentPages;
    s->segmentPages = nullptr;
}

// A text comes as a series of calls: its first line finds or creates the element and makes it
// current, later lines go to that element, and a negative line ends it. Any other object is
// recorded by one call, and a repeated call leaves its first extent in place.
void plot_recordObjectExtent(Document*, DocObject* obj, const float box[4], int32_t line,
                             int32_t firstLine) {
    SegmentPageBuffer* buf = pages();
    if (!buf || !obj) return;
    const bool text = obj->kind == OBJ_KIND_TEXT;
    if (text && line < 0) {
        buf->currentText = -1;
        return;
    }
    try {
        if (!text || line == firstLine) {
            int32_t at = plot_findElement(obj);
            if (at < 0) {
                // The index keeps positions, not pointers, since growing the vector may move its
                // elements.
                at = int32_t(buf->elements.size());
                buf->elements.push_back(SegmentElement{
                    plot_objectKey(obj), text, text ? ElementExtent{} : extentOf(box), {}});
                buf->index.emplace(plot_objectKey(obj), at);
            }
            if (text) buf->currentText = at;
        }
        if (!text || buf->currentText < 0 || !box) return;
        std::vector<ElementExtent>& lines = buf->elements[size_t(buf->currentText)].lines;
        // Line numbers may have gaps. A skipped line keeps an all-zero extent, whose width of 0 is
        // later answered with PLOT_ELEMENT_DONE.
        if (size_t(line) >= lines.size()) lines.resize(size_t(line) + 1);
        lines[size_t(line)] = extentOf(box);
    } catch (const std::bad_alloc&) {
        // Without its record the element is plotted as the segment's clipping cuts it.
    }
}

// Asking changes the state: an answer of PLOT_ELEMENT_PLOT for a recorded element moves the clip's
// left edge and advances its shift. Asked again, an element that ended inside the clip is reported
// as done.
int32_t plot_skipObjectInSegment(Document*, DocObject* obj, int32_t line, int32_t firstLine) {
    PlotModule& m = plot_module();
    SegmentPageBuffer* buf = pages();
    if (!buf || !obj) return PLOT_ELEMENT_PLOT;
    Box& clip = buf->pageClip;
    ElementExtent* e = nullptr;
    if (obj->kind == OBJ_KIND_TEXT) {
        if (line < 0) {
            buf->currentText = -1;
            return PLOT_ELEMENT_PLOT;
        }
        if (line == firstLine) buf->currentText = plot_findElement(obj);
        const int32_t at = buf->currentText;
        // The key is compared too, because currentText can still name the text before when this
        // one's first line was not asked.
        if (at >= 0 && buf->elements[size_t(at)].key == plot_objectKey(obj) &&
            size_t(line) < buf->elements[size_t(at)].lines.size())
            e = &buf->elements[size_t(at)].lines[size_t(line)];
    } else if (const int32_t at = plot_findElement(obj); at >= 0) {
        e = &buf->elements[size_t(at)].extent;
    }
    if (!e) {
        // The element before may have moved the left edge, so it goes back to the page's own.
        clip.left = buf->pageLeft;
        return PLOT_ELEMENT_PLOT;
    }

    const PlotState& s = m.plotState;
    const double o = m.copyOffsetAlong;
    const double w = double(e->right) - e->left;
    if (w <= e->shift) return PLOT_ELEMENT_DONE;
    // With a usable length of 1000 and a page from 0 to 1000, an element from 900 to 1400 is
    // deferred and offers 900 as the next start. One from 200 to 2700 is too long for any page: it
    // is plotted from 200 to 1000, its shift becomes 800, and the next piece starts at 1000.
    const bool piecewise = w > s.usableLength;
    const bool now = piecewise || e->right + o <= m.segRect.right;
    if (now) {
        // What earlier pages plotted of the element is clipped away.
        clip.left = e->left + e->shift + o;
        if (e->right + e->shift + o <= clip.right) plot_progressStep();
        e->shift = float(clip.right - o - e->left);
        e->maxShift = std::max(e->maxShift, e->shift);
        buf->lastClipLeft = clip.left;
    }
    if (!now || piecewise)
        buf->nextPageStart = std::min(buf->nextPageStart, e->left + e->shift + o);
    return now ? PLOT_ELEMENT_PLOT : PLOT_ELEMENT_DEFER;
}

void plot_resetShifts(Document*) {
    if (SegmentPageBuffer* buf = pages())
        forEachExtent(*buf, [](ElementExtent& e) { e.shift = e.maxShift = 0; });
}

void plot_saveShifts() {
    SegmentPageBuffer* buf = pages();
    if (!buf) return;
    buf->savedShifts.clear();
    try {
        forEachExtent(*buf, [buf](ElementExtent& e) {
            // Takes the furthest share reached, so that each copy across of the next page starts
            // from the same state.
            e.shift = e.maxShift;
            buf->savedShifts.push_back(e.shift);
        });
    } catch (const std::bad_alloc&) {
        // Without the saved state the copies across go on from where the last one stopped.
        buf->savedShifts.clear();
    }
}

void plot_restoreShifts() {
    SegmentPageBuffer* buf = pages();
    if (!buf) return;
    size_t i = 0;
    forEachExtent(*buf, [buf, &i](ElementExtent& e) {
        // The bound also covers an empty list after a failed save; the shifts then stay as they
        // are.
        if (i < buf->savedShifts.size()) e.shift = buf->savedShifts[i++];
    });
}

int32_t plot_preparePageCopy(Document* doc, int32_t copyAlong, int32_t copyAcross,
                             int16_t firstPass) {
    PlotModule& m = plot_module();
    SegmentPageBuffer* buf = pages();
    if (!buf) return 0;
    const PlotState& s = m.plotState;
    if (firstPass) {
        // Saving the zeros as well lets plot_restoreShifts return to them after the first copy
        // across.
        if (copyAcross == 0) {
            plot_resetShifts(doc);
            plot_saveShifts();
        }
        // Only the first copy along starts at the job's beginning; later ones continue in the
        // window that plot_nextPage left.
        if (copyAlong == 0) {
            m.segRect.left = 0;
            m.segRect.right = s.usableLength;
        }
    }
    buf->savedClip = m.clipRect;
    const Box c = m.clipRect ? *m.clipRect : m.segRect;
    const Box& r = m.segRect;
    // The overlap of copy window and segment, in the order top, left, bottom, right, with top the
    // larger value across. clipRect points into the buffer until plot_nextPage puts the saved one
    // back, so the two calls must come in pairs.
    buf->pageClip = Box{std::min(c.top, r.top), std::max(c.left, r.left),
                        std::max(c.bottom, r.bottom), std::min(c.right, r.right)};
    buf->pageLeft = buf->pageClip.left;
    m.clipRect = &buf->pageClip;
    // Starts at the page's end, so that a page on which nothing waits advances by its whole
    // length.
    buf->nextPageStart = buf->pageClip.right;
    return 0;
}

int32_t plot_nextPage(Document* doc, int32_t copyAlong, int32_t copyAcross) {
    PlotModule& m = plot_module();
    SegmentPageBuffer* buf = pages();
    if (!buf) return 1;
    const PlotState& s = m.plotState;
    const PlotterSettings& p = dev_module().plotterSettings;
    const double copyEnd =
        s.pieceLength + m.copyOffsetAlong - (s.marginAlongEnd + s.marginAlongStart);
    // Compares the next page's start with the copy's end without margins. For an end of 1000 and a
    // tolerance of 0.5, a start of 1000.5 means complete, while an element waiting at 900 asks for
    // another page.
    const bool complete =
        std::fabs(copyEnd - (buf->nextPageStart - s.lastColumnTolerance)) < COPY_END_TOLERANCE;

    const double left = m.segRect.left;
    double f;
    if (!complete) {
        f = buf->nextPageStart - left;
    } else if (copyAlong < m.copiesAlong - 1) {
        // The window stays if the whole next copy fits into it. With pieces of 300, a gap of 10
        // and a window from 0 to 1000, the copy at 310 ends at 610 and f is 0; the copy at 930
        // would end at 1230, so f is 930.
        const double next = s.pieceLength + m.copyOffsetAlong + m.copyGapAlong;
        f = m.segRect.right < next + s.pieceLength ? next - left : 0;
    } else {
        f = s.pieceLength + m.copyOffsetAlong - left + p.yStripeDist;
        if (s.currentRow == s.rows - 1 && !(p.options & DEV_OPT_AUTO_END_TRANSPORT)) f = 0;
    }

    // Comes before the advance, because drawPageCuts places the page end relative to the present
    // segRect.left.
    if ((f != 0 || complete) && (m.cutSegmentBordersAlong || m.cutSegmentBordersAcross))
        drawPageCuts(doc, m, buf->nextPageStart);

    const bool lastAcross = copyAcross == m.copiesAcross - 1;
    // Copies across share one window along the media, so only the last of them moves it.
    if (f != 0 && lastAcross) {
        // Listeners may change the advance through the record's value.
        BusJobRecord rec{};
        rec.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof rec), doc, nullptr};
        // Passed by address, so segmentStart and the new window use the value as it stands after
        // the message.
        rec.value = reinterpret_cast<intptr_t>(&f);
        message_send(MSG_JOB_SEGMENTED, reinterpret_cast<intptr_t>(&rec), 0);
        if (output_writers().segmentStart &&
            output_writers().segmentStart(doc, copyAlong, copyAcross, f) == 3)
            m.abortRequested = 1;
        m.segRect.left += f;
        m.segRect.right = m.segRect.left + s.usableLength;
    }

    m.clipRect = buf->savedClip;
    // Copies before the last go back to the saved shifts so that the next one plots the same
    // elements; the last one makes the progress permanent.
    if (m.copiesAcross > 1) {
        if (lastAcross)
            plot_saveShifts();
        else
            plot_restoreShifts();
    }
    return complete ? 1 : 0;
}
