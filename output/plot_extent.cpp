/*
 * Works out how much media a job takes: the natural box of what is output, its size at the scale,
 * the margins round each copy and the total of all copies. The measuring function stores the box
 * and origin in the plot state, then runs the margin step and the totals step in that order, since
 * the totals read the margins.
 */
#include "output/plot_extent.h"

#include <algorithm>

#include "core/contour.h"
#include "core/view_coords.h"
#include "document/document.h"
#include "output/job_runner.h"
#include "output/plot_legend.h"
#include "output/plot_state.h"

void plot_measureJob() {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    Document* doc = s.sourceDocument;
    const double pageWidth = doc && doc->pageWidth > 0 ? doc->pageWidth : 0;
    const double pageHeight = doc && doc->pageHeight > 0 ? doc->pageHeight : 0;
    // The whole page is the default; it stays when the job is not placed at the origin, a sign
    // frame is output or no object is found.
    Box box{pageHeight, 0, 0, pageWidth};
    if (doc && s.objectsAtOrigin && (!doc->signFrame || m.plotPartOnly)) {
        Box all = BOX_EMPTY;
        bool any = false;
        for (DocObject* o = plot_nextObject(doc, nullptr, 0); o; o = plot_nextObject(doc, o, 0)) {
            // A group's box holds its members.
            if (o->flags & OBJ_F_GROUP_MEMBER) continue;
            coord_unionBox(&all, all, o->bounds);
            any = true;
        }
        if (any) {
            // What lies beyond the page does not count: objects from -20 to 300 on a page 250 wide
            // give 0 to 250.
            box.left = std::max(all.left, 0.0);
            box.bottom = std::max(all.bottom, 0.0);
            box.right = std::min(all.right, pageWidth);
            box.top = std::min(all.top, pageHeight);
        }
    }
    s.naturalLength = box.right - box.left;
    s.naturalWidth = box.top - box.bottom;
    s.jobOriginX = box.left;
    s.jobOriginY = box.bottom;
    if ((m.optRotate != 0) != (m.optMirror != 0)) s.jobOriginX = -s.jobOriginX;
    const double scale = s.scale != 0 ? s.scale : 1.0;
    s.jobLength = s.naturalLength / scale;
    s.jobWidth = s.naturalWidth / scale;
    plot_updateJobMargins(doc);
    plot_updateJobTotals();
}

void plot_updateJobMargins(Document* doc) {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.marginAlongStart = s.marginAlongEnd = s.marginAcrossStart = s.marginAcrossEnd = 0;
    const bool regMarks = s.flags & PLOT_F_REGISTRATION_MARKS;
    const bool cutMarks = s.flags & PLOT_F_CUT_MARKS;
    if (m.optWeedFrame || regMarks || cutMarks) {
        // The largest demand wins, they are not added up: a weed frame at 10 with cut marks gives
        // 14. Legend margins apply only when none of these is on.
        double margin = m.optWeedFrame ? s.weedFrameDistance : 0;
        if (regMarks) margin = std::max(margin, PLOT_MARK_MARGIN);
        if (cutMarks) margin = std::max(margin, PLOT_MARK_MARGIN);
        s.marginAlongStart = s.marginAlongEnd = s.marginAcrossStart = s.marginAcrossEnd = margin;
    } else if (s.legendLevel != 0 && doc) {
        double margins[4];
        legend_margins(margins, doc, s.legendLevel);
        s.marginAcrossEnd = margins[0];
        s.marginAlongStart = margins[1];
        s.marginAcrossStart = margins[2];
        s.marginAlongEnd = margins[3];
    }
}

void plot_updateJobTotals() {
    PlotModule& m = plot_module();
    const PlotState& s = m.plotState;
    double length = s.jobLength, width = s.jobWidth;
    if (m.optRotate) std::swap(length, width);
    // Two copies of length 500 with margins of 14 and a gap of 10 take (14 + 14 + 500) * 2 + 10 =
    // 1066.
    m.jobTotalLength = (s.marginAlongStart + s.marginAlongEnd + length) * m.copiesAlong +
                       (m.copiesAlong - 1) * m.copyGapAlong;
    m.jobTotalWidth = (s.marginAcrossStart + s.marginAcrossEnd + width) * m.copiesAcross +
                      (m.copiesAcross - 1) * m.copyGapAcross;
}
