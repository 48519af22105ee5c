/*
 * Draws what surrounds a job's objects and decides which objects belong to the chosen set. The
 * weed frame and the marks go through MarkPen, which changes the clip box and flags of the shared
 * plot module for its lifetime and puts them back in its destructor. The border cuts bypass it and
 * go straight to the output writers in device-window coordinates. The object filter is more than a
 * test: a matching member marks the groups above it, and the answer for a group rests on that
 * mark.
 */
#include "output/job_marks.h"

#include <cmath>
#include <cstring>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "core/contour.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

constexpr double MARK_LENGTH = 7.0;    // of a cross arm and a cut mark, and their distance out
constexpr double MARK_RADIUS = 2.5;    // of a registration mark's circle
constexpr double FALLBACK_STEP = 0.1;  // the plotting step when the job has none

// Draws in copy coordinates through the output slots, clipped to the segment, with the default
// pen; restores what it changed.
class MarkPen {
  public:
    // With marks false, as for the weed frame, the flags stay as they are and no object is opened
    // around the strokes.
    MarkPen(Document* doc, bool marks) : doc_(doc), m_(plot_module()), marks_(marks) {
        savedClip_ = m_.clipRect;
        // The caller's clip may end at the copy's edge and would cut off marks lying outside it,
        // so the whole segment is the limit.
        m_.clipRect = &m_.segRect;
        savedFlags_ = m_.plotState.flags;
        if (marks_) {
            m_.plotState.flags &= ~PLOT_F_DOCUMENT_COORDS;
            if (doc_->drawSlots.objectBegin) doc_->drawSlots.objectBegin(doc_, nullptr);
        }
        if (doc_->drawSlots.penSelect) doc_->drawSlots.penSelect(doc_, nullptr, PLOT_DEFAULT_PEN);
    }
    ~MarkPen() {
        if (marks_) {
            // The object is closed while the pen's own flags and clip still hold; restoring them
            // first would end it in another state than it began in.
            if (doc_->drawSlots.objectEnd) doc_->drawSlots.objectEnd(doc_, nullptr);
            m_.plotState.flags = savedFlags_;
        }
        m_.clipRect = savedClip_;
    }
    void move(double along, double across) {
        ContourPoint p{PT_START, along, across};
        plot_outMoveTo(doc_, &p);
    }
    void line(double along, double across) {
        ContourPoint p{PT_LINE, along, across};
        plot_outLineTo(doc_, &p);
    }
    // A straight stroke of MARK_LENGTH centred on (along, across), along or across.
    void stroke(double along, double across, bool alongWise) {
        // Half to each side: centred on 100, the stroke runs from 96.5 to 103.5.
        const double h = MARK_LENGTH / 2;
        if (alongWise) {
            move(along - h, across);
            line(along + h, across);
        } else {
            move(along, across - h);
            line(along, across + h);
        }
    }
    void circle(double along, double across, double r) {
        const double step = m_.plotStep > 0 ? m_.plotStep : FALLBACK_STEP;
        // Enough chords that none is longer than a step. Radius 2.5 at step 0.1 gives 2 * pi * 2.5
        // / 0.1 = 157.08, so 158 chords. The minimum of 8 keeps a coarse step from flattening the
        // circle to a few sides.
        const int n = std::max(8, int(std::ceil(2 * M_PI * r / step)));
        move(along + r, across);
        // Runs up to n itself, so the last line returns to the start and closes the circle.
        for (int i = 1; i <= n; ++i) {
            const double a = 2 * M_PI * i / n;
            line(along + r * std::cos(a), across + r * std::sin(a));
        }
    }

  private:
    Document* doc_;
    PlotModule& m_;
    bool marks_;
    const Box* savedClip_;
    uint32_t savedFlags_;
};

// An entry with a name is compared by name alone, even if the colour values agree. Without a name
// the low 24 bits decide and the top byte is ignored.
bool sameColour(const DocObject* o, const ColourEntry& entry, int32_t value) {
    if (entry.name[0]) return std::strncmp(o->colourEntry.name, entry.name, sizeof entry.name) == 0;
    return (o->colour & 0xFFFFFF) == (uint32_t(value) & 0xFFFFFF);
}

// Marks every group above a matching member, up to an object that is no member or a group id
// that is not found.
void markEnclosingGroups(Document* doc, const DocObject* member) {
    // At most as many steps as there are objects, so group ids that form a ring cannot keep the
    // loop running.
    int32_t steps = doc->objectCount;
    for (const DocObject* o = member; (o->flags & OBJ_F_GROUP_MEMBER) && steps-- > 0;) {
        DocObject* group = obj_findById(doc, o->groupId);
        if (!group) break;
        group->displayFlags |= OBJ_D_OUTPUT_PARENT;
        o = group;
    }
}

}  // namespace

void plot_drawWeedFrame(Document* doc, double a, double b) {
    PlotModule& m = plot_module();
    if (!doc) return;
    MarkPen pen(doc, false);
    // a and b are outer sizes, so the caller adds the distance twice. For a job of 100 and a
    // distance of 5, a is 110 and the frame runs from -5 to 105.
    const double d = m.plotState.weedFrameDistance;
    pen.move(-d, -d);
    pen.line(-d, -d + b);
    pen.line(-d + a, -d + b);
    pen.line(-d + a, -d);
    pen.line(-d, -d);
}

void plot_drawRegMarks(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return;
    const double L = m.plotState.jobLength, W = m.plotState.jobWidth, k = MARK_LENGTH;
    // Each corner has one centre beyond either edge. With L = 100 and W = 50 the corner (100, 50)
    // gets (93, 57) and (107, 43).
    const double at[8][2] = {{k, -k},        {-k, k},        {-k, W - k}, {k, W + k},
                             {L - k, W + k}, {L + k, W - k}, {L + k, k},  {L - k, -k}};
    MarkPen pen(doc, true);
    for (const auto& p : at) {
        pen.stroke(p[0], p[1], true);
        pen.stroke(p[0], p[1], false);
        pen.circle(p[0], p[1], MARK_RADIUS);
    }
}

void plot_drawCutMarks(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return;
    // The centre lies 7 mm beyond the corner and the stroke is 7 mm long, so a mark covers 3.5 to
    // 10.5 mm outside the job and does not touch it.
    const double L = m.plotState.jobLength, W = m.plotState.jobWidth, k = MARK_LENGTH;
    // (along, across, along-wise)
    const struct {
        double along, across;
        bool alongWise;
    } marks[8] = {{0, -k, false},    {-k, 0, true},    {0, W + k, false}, {-k, W, true},
                  {L, W + k, false}, {L + k, W, true}, {L, -k, false},    {L + k, 0, true}};
    MarkPen pen(doc, true);
    for (const auto& c : marks)
        pen.stroke(c.along, c.across, c.alongWise);
}

void plot_drawSegmentBorders(Document* doc, int32_t column, int32_t row) {
    PlotModule& m = plot_module();
    if (!doc || !output_writers().moveTo || !output_writers().drawTo) return;
    const PlotState& s = m.plotState;
    const double length = m.segRect.right - m.segRect.left;
    const double height = m.segRect.top - m.segRect.bottom;
    // deviceWindow is ordered top, left, bottom, right; left and right are measured along, top and
    // bottom across.
    const double left = m.deviceWindow[1], top = m.deviceWindow[0];
    const double right = m.deviceWindow[3], bottom = m.deviceWindow[2];
    const double across0 = m.segOffsetAcross, along0 = m.segOffsetAlong;
    bool penChosen = false;
    auto cut = [&](double fromAlong, double fromAcross, double toAlong, double toAcross) {
        // The pen is chosen with the first cut, so a segment without shared borders selects none.
        if (!penChosen && doc->drawSlots.penSelect)
            doc->drawSlots.penSelect(doc, nullptr, PLOT_DEFAULT_PEN);
        penChosen = true;
        // The writers take (across, along), the reverse of this lambda's parameters.
        const double from[2] = {fromAcross, fromAlong}, to[2] = {toAcross, toAlong};
        output_writers().moveTo(doc, from);
        output_writers().drawTo(doc, to);
    };
    // A border is cut just where a neighbour follows. Of three columns, the first gets its right
    // border, the middle one both, the last its left.
    if (m.cutSegmentBordersAlong && column > 0) cut(left, across0, left, across0 + height);
    if (m.cutSegmentBordersAcross && row < s.rows - 1) cut(along0 + length, top, along0, top);
    if (m.cutSegmentBordersAlong && column < s.columns - 1)
        cut(right, across0 + height, right, across0);
    if (m.cutSegmentBordersAcross && row > 0) cut(along0, bottom, along0 + length, bottom);
}

int16_t plot_matchesObjectSet(Document* doc, DocObject* obj) {
    PlotModule& m = plot_module();
    if (!doc || !obj) return 0;
    const PlotWindowData& w = m.plotWindowData;
    const int32_t choice = w.objectSetChoice;
    // 0 or less is the choice of all objects.
    if (choice <= 0) return 1;
    // Group members pass whatever their own selection state.
    if (choice < w.firstColour)  // "selected objects"
        return (obj->flags & OBJ_F_GROUP_MEMBER) || sel_isSelected(doc, obj) ? 1 : 0;
    // A colour choice without its tables, or beyond their end, matches nothing.
    if (!w.colourRecords || !w.colourEntries || choice >= w.colourCount) return 0;
    const ColourEntry& entry = w.colourRecords[choice];
    const int32_t value = w.colourEntries[choice].value;
    // A group has no colour test of its own: it answers 1 once a matching member has marked it,
    // and 0 if asked before that.
    if (obj->kind == OBJ_KIND_GROUP) return (obj->displayFlags & OBJ_D_OUTPUT_PARENT) ? 1 : 0;
    if (obj->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) return 0;
    bool match = sameColour(obj, entry, value);
    if (obj->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT)) {
        DocObject* partner = obj->attached;
        if (match) {
            // The attached object is marked for output along with its matching text, whatever its
            // own colour.
            if (partner) partner->flags |= OBJ_F_OUTPUT;
        } else if ((obj->flags & OBJ_F_SHAPE_TEXT) && partner &&
                   sameColour(partner, entry, value)) {
            // Shape text also matches through its partner's colour. Path text does not get this
            // second chance.
            obj->flags |= OBJ_F_OUTPUT;
            match = true;
        }
    }
    if (match && (obj->flags & OBJ_F_GROUP_MEMBER)) markEnclosingGroups(doc, obj);
    return match ? 1 : 0;
}
