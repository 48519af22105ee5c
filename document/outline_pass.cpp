/*
 * Runs an object's outline points from memory, a file or a glyph through scaling, mirroring, text
 * mapping and the document's transform, and then draws, counts or measures them. A pass is a
 * begin, a run and an end on one OutlinePass: begin takes spline work, buffers and transform, run
 * moves the points, and end gives those resources back and stores the statistics. Sink turns
 * points into calls of the document's draw slots. The collector and the recorder divert the output
 * by replacing those slots, and find their pass through the one module record, so there is at most
 * one of each at a time.
 */
#include "document/outline_pass.h"

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/message_bus.h"
#include "core/spline.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/object_transform.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace {

// The draw slots receive a document and a point but no pass, so the collecting and recording
// callbacks look up their pass here.
OutlineModule gModule;

// An object with one of these flags runs its points with a fresh transform; one with a
// kCarriedText flag may borrow the transform of its attached object.
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kCarriedText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;

// The 20-byte flag wins when both flags are set, and with neither the records count as legacy
// ones. Allocation, reading and decoding all rely on this one choice, so the flags must not change
// between begin and run.
int32_t recordSize(uint32_t flags) {
    if (flags & OUTLINE_F_POINTS20) return int32_t(CFILE_RAW_POINT_SIZE);
    if (flags & OUTLINE_F_POINTS10) return int32_t(CFILE_COMPACT_POINT_SIZE);
    return int32_t(CFILE_LEGACY_POINT_SIZE);
}

// The box must start inverted (left above right, bottom above top) if the first point alone is to
// define it; y grows towards top.
void widen(Box& box, double x, double y) {
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.bottom = std::min(box.bottom, y);
    box.top = std::max(box.top, y);
}

// The screen drawing around an object: through its cached bitmap, or as a filled area.
void screenBracket(OutlinePass* pass, bool begin) {
    // Begin and end repeat the same tests, so the pass flag, the view flags and the cache mode
    // have to be the same at both calls, or a bracket stays half open.
    if (pass->flags & OUTLINE_F_NO_SCREEN) return;
    Document* doc = pass->document;
    DocObject* obj = pass->object;
    // Mode 1 reaches the fill branch below only without VIEW_F_SCREEN; with that flag, modes up to
    // 1 go through the object drawing. Mode 0 without the flag brackets nothing.
    if ((doc->viewFlags & VIEW_F_SCREEN) && doc->screenCacheMode <= 1) {
        if (begin)
            docsvc_do<&DocScreenServices::beginObjectDraw>("beginObjectDraw", doc, obj);
        else
            docsvc_do<&DocScreenServices::endObjectDraw>("endObjectDraw", doc, obj);
    } else if (doc->screenCacheMode == 1) {
        if (begin)
            docsvc_do<&DocScreenServices::beginFill>("beginFill", doc, obj);
        else
            docsvc_do<&DocScreenServices::endFill>("endFill", doc, obj);
    }
}

// Hands the points of a drawing pass on to the document's slots: loop starts to moveTo, the rest
// to lineTo, or, while curves are drawn as splines, runs of curve points through the spline work
// arrays to curveTo.
class Sink {
  public:
    // Chooses between lines and splines once for the whole run. Without the view flag or ready
    // work arrays work_ stays null and every point goes through putPoint.
    Sink(OutlinePass* pass, bool quiet) : doc_(pass->document), quiet_(quiet) {
        rec_ = BusRecordHeader{BUSREC_OBJECT, int32_t(sizeof rec_), doc_, nullptr};
        if ((doc_->viewFlags & VIEW_F_SMOOTH_CURVES) && spline_workReady()) {
            SplineWork& w = spline_module().splineWork;
            // A closed run needs two free entries behind its last knot.
            if (w.entries - 3 > SPLINE_FIRST_KNOT) {
                // Knots go up to index limit_ and no further: with 100 entries the last usable one
                // is 97, which leaves 98 and 99 free.
                work_ = &w;
                limit_ = w.entries - 3;
            }
        }
    }

    void send(uint32_t code) { message_send(code, reinterpret_cast<intptr_t>(&rec_), 0); }

    // The point is remembered after it was handled, because a curve run that starts with the next
    // point takes this one as its first knot.
    void put(const ContourPoint& p) {
        if (work_)
            putCurve(p);
        else
            putPoint(p);
        prev_ = p;
        havePrev_ = true;
    }

    // After the last point: an open run is drawn; the loop announced last ends.
    void finish(bool aborted) {
        // An aborted pass drops its unfinished run, but a path that was announced still gets its
        // end message, so listeners see matching pairs.
        if (open_ && !aborted) closeRun(1);
        if (!quiet_ && announced_) send(MSG_OUTLINE_PATH_END);
    }

  private:
    // Draws point by point. A start first ends the path announced before it, so consecutive loops
    // never overlap for the listeners; a quiet sink sends no path messages but still draws.
    void putPoint(const ContourPoint& p) {
        if (p.code == PT_START) {
            if (!quiet_) {
                if (announced_) send(MSG_OUTLINE_PATH_END);
                send(MSG_OUTLINE_PATH_BEGIN);
                announced_ = true;
            }
            if (auto move = doc_->drawSlots.moveTo) move(doc_, &p);
        } else if (auto line = doc_->drawSlots.lineTo) {
            line(doc_, &p);
        }
    }

    // Gathers curve points in the work arrays until a start, another point or the end of the pass
    // completes the run. For start A, spline B, spline C, line D it calls moveTo with A, then
    // curveTo once over the knots A, B, C and D.
    void putCurve(const ContourPoint& p) {
        switch (p.code) {
            case PT_START:
                if (open_) closeRun(1);
                if (auto move = doc_->drawSlots.moveTo) move(doc_, &p);
                break;
            case PT_SPLINE_CLOSED:
                // The first point of a run decides whether it is closed; the code of later curve
                // points has no influence on that.
                if (!open_) closedRun_ = 1;
                [[fallthrough]];
            case PT_SPLINE:
                if (!open_) {
                    open_ = true;
                    last_ = SPLINE_FIRST_KNOT;
                    // The curve has to leave from where the drawing stands, which is the previous
                    // point. Without one, the point itself becomes the first knot and is then
                    // appended a second time.
                    const ContourPoint& from = havePrev_ ? prev_ : p;
                    work_->knotX[last_] = from.x;
                    work_->knotY[last_] = from.y;
                }
                append(p);
                break;
            default:
                // A straight point behind a curve run is its last knot, not a separate line;
                // lineTo is used only when no run is open.
                if (open_) {
                    append(p);
                    closeRun(0);
                } else if (auto line = doc_->drawSlots.lineTo) {
                    line(doc_, &p);
                }
                break;
        }
    }

    void append(const ContourPoint& p) {
        if (last_ >= limit_) {
            // The arrays are full: the run so far is drawn as an open one, and the next one goes
            // on from its last knot, so that the outline stays whole.
            const double x = work_->knotX[last_], y = work_->knotY[last_];
            // A run that is split can no longer be closed on itself, so both its parts are drawn
            // as open ones.
            closedRun_ = 0;
            closeRun(0);
            open_ = true;
            last_ = SPLINE_FIRST_KNOT;
            work_->knotX[last_] = x;
            work_->knotY[last_] = y;
        }
        ++last_;
        work_->knotX[last_] = p.x;
        work_->knotY[last_] = p.y;
    }

    // Resets the run's state before the slot is called. endsLoop is 1 when a start or the end of
    // the pass completes the run, and 0 when the loop goes on behind it.
    void closeRun(int32_t endsLoop) {
        open_ = false;
        const int32_t closed = closedRun_;
        closedRun_ = 0;
        if (auto curve = doc_->drawSlots.curveTo)
            curve(doc_, SPLINE_FIRST_KNOT, last_, closed, endsLoop);
    }

    Document* doc_;
    bool quiet_;
    BusRecordHeader rec_;
    bool announced_ = false;
    SplineWork* work_ = nullptr;
    int32_t limit_ = 0;
    bool open_ = false;
    // Index of the knot written last; the run covers SPLINE_FIRST_KNOT up to and including it.
    int32_t last_ = 0;
    int32_t closedRun_ = 0;
    ContourPoint prev_{};
    bool havePrev_ = false;
};

// Where the points of one record come from before the pass's scaling.
struct Decoded {
    int32_t code;
    double x, y;
};

}  // namespace

OutlineModule& contour_outlineModule() {
    return gModule;
}

// Only forgets the passes: draw slots they replaced and points they collected are neither restored
// nor freed here.
void contour_resetOutlineModule() {
    gModule.collector = nullptr;
    gModule.recorder = nullptr;
    gModule.recordWriter.reset();
    gModule.recordLastCode = 0;
    gModule.recordLastX = gModule.recordLastY = 0;
}

OutlinePass* contour_currentCollector() {
    return gModule.collector;
}

// Cuts a line into eight inner points and its end, so that a mapping applied afterwards can bend
// it. The inner points lie at 5 % to 95 % of the way: from (0,0) to (100,50) the first is (5,2.5)
// and the eighth (95,47.5). The start point is not among them.
void contour_subdivideLine(double x0, double y0, double x1, double y1, ContourPoint out[9]) {
    const double dx = x1 - x0, dy = y1 - y0;
    for (int k = 0; k < 8; ++k) {
        const double t = 0.05 + k * (0.9 / 7);
        const double x = x0 + t * dx;
        // On a nearly vertical line the slope would divide by almost nothing, so y follows the
        // parameter directly.
        const double y = std::fabs(dx) < 0.001 ? y0 + t * dy : y0 + (x - x0) * dy / dx;
        out[k] = ContourPoint{PT_SPLINE, x, y};
    }
    out[8] = ContourPoint{0, x1, y1};
}

// Prepares the pass and takes what it needs. A shortage of memory does not fail it: curves fall
// back to lines, the buffer shrinks, the contour is dropped. Once it has returned OUTLINE_OK,
// contour_endOutlinePass has to follow even if the run had nothing to do, since the transform and
// the spline work are held until then.
int contour_beginOutlinePass(OutlinePass* pass, Document* doc, DocObject* obj) {
    if (!pass || !doc || !obj) return OUTLINE_E_NOTHING;
    pass->document = doc;
    pass->object = obj;
    pass->emittedPoints = 0;
    pass->emittedLoops = 0;
    pass->pathLength = 0;
    pass->flags |= OUTLINE_F_CONTOUR_OUTPUT;
    // Cleared first, so that the end releases the spline work and finishes the recording only if
    // this begin started them.
    pass->splineTaken = 0;
    pass->recording = 0;

    if (obj->keepOriginal) pass->flags |= OUTLINE_F_DRAW;
    // A straight line becomes a curve on a sphere, so it needs points in between.
    if (obj->sphere & OBJ_SPHERE_ON) pass->flags |= OUTLINE_F_SUBDIVIDE;

    if (doc->viewFlags & VIEW_F_SMOOTH_CURVES) {
        if (spline_allocWork(SPLINE_WORK_ENTRIES)) {
            pass->splineTaken = 1;
        } else {
            // From now on this document draws its curve points as lines.
            spline_freeWork();
            doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
        }
    }

    screenBracket(pass, true);

    if (pass->flags & OUTLINE_F_BUFFER) {
        const int32_t size = recordSize(pass->flags);
        pass->buffer = nullptr;
        // Starts with room for all points and halves until an allocation is within the limit and
        // succeeds: 1000 points become 500, then 250. The run reads a file in pieces of this
        // capacity. If even one record fails, capacity ends at 0 with no buffer and the run finds
        // no points.
        pass->capacity = std::max(pass->pointCount, 0);
        while (pass->capacity > 0) {
            if (int64_t(pass->capacity) * size < OUTLINE_BUFFER_LIMIT)
                pass->buffer = std::calloc(size_t(pass->capacity), size_t(size));
            if (pass->buffer) break;
            pass->capacity /= 2;
        }
    }

    if (pass->flags & OUTLINE_F_CONTOUR) {
        // At least one element is requested, because calloc may return null for zero and that
        // would look like a failure. On a real failure both contour flags go, so the run and the
        // end never touch the missing array.
        pass->contourPoints = static_cast<ContourPoint*>(
            std::calloc(size_t(std::max(pass->contourCapacity, 1)), sizeof(ContourPoint)));
        if (!pass->contourPoints) pass->flags &= ~(OUTLINE_F_CONTOUR | OUTLINE_F_CONTOUR_DRAW);
    }

    // A text set into a shape or along a path is drawn in its holder's frame, unless its own
    // outline is being recorded.
    DocObject* transformObject = obj;
    if (obj->flags & kCarriedText) {
        if (obj->flags & OBJ_F_RECORD_OUTLINE) {
            // Starting the recorder can fail, or another pass may hold it, so success is read from
            // the module instead of being assumed.
            contour_beginShapeRecording(pass);
            pass->recording = gModule.recorder == pass;
        } else if (obj->attached) {
            transformObject = obj->attached;
        }
    }
    pass->transformObject = transformObject;

    // The distortion is set up before the transform is built on it. The end hands savedTransform
    // and its flags back to the document, so both must stay untouched until then.
    if (!(pass->flags & OUTLINE_F_NO_TRANSFORM)) {
        pass->savedTransform.flags = 0;
        obj_beginDistortion(transformObject, &pass->savedTransform);
        geo_buildObjectTransform(doc, transformObject, &pass->savedTransform,
                                 &pass->savedTransformFlags);
    }
    return OUTLINE_OK;
}

// Sends the points through once. The document's screenCacheMode decides their use: three modes
// only collect a box, any other counts the points and, with OUTLINE_F_DRAW, draws them. The checks
// that give OUTLINE_E_NOTHING all come before objectBegin, so from there on the function must
// reach its end to keep the slots and messages paired.
int contour_runOutlinePass(OutlinePass* pass) {
    if (!pass || !pass->document || !pass->object) return OUTLINE_E_NOTHING;
    Document* doc = pass->document;
    DocObject* obj = pass->object;
    const int32_t mode = doc->screenCacheMode;
    const bool measure = mode == OUTLINE_MODE_MEASURE;
    const bool attachedBox = mode == OUTLINE_MODE_ATTACHED_BOX;
    const bool plotExtent = mode == OUTLINE_MODE_PLOT_EXTENT;
    const bool quiet = !(pass->flags & OUTLINE_F_DRAW) || measure || attachedBox || plotExtent;

    if (pass->pointCount <= 0) return OUTLINE_E_NOTHING;
    if ((pass->flags & OUTLINE_F_GLYPH) && !pass->glyph) return OUTLINE_E_NOTHING;

    // Only a real output asks whether the object lies outside the current segment. A service that
    // is not installed answers 0 to either question, and the object is then drawn.
    if ((doc->mode & DOC_MODE_OUTPUT_COPY) && !plotExtent && !measure &&
        !(pass->flags & OUTLINE_F_NO_SEGMENT_SKIP) &&
        !docsvc_call<&DocJobServices::plotDrawsLegend>("plotDrawsLegend", 0) &&
        docsvc_call<&DocJobServices::skipObjectInSegment>("skipObjectInSegment", 0, doc, obj,
                                                          pass->textLine, pass->textLineCount) != 0)
        return OUTLINE_E_NOTHING;

    const bool objectSlots = !(pass->flags & OUTLINE_F_NO_OBJECT_SLOTS);
    if (objectSlots && doc->drawSlots.objectBegin) doc->drawSlots.objectBegin(doc, obj);
    Sink sink(pass, quiet);
    if (!quiet) sink.send(MSG_OUTLINE_BEGIN);

    // A holder of a text and the attached box take the points in the object's own frame.
    Transform held{};
    const bool ownFrame = (obj->flags & kHoldsText) || attachedBox;
    // The document's own transform is put aside and comes back after the contour work, which
    // therefore still sees the object's frame.
    if (ownFrame) {
        held = doc->currentTransform;
        geo_initTransform(&doc->currentTransform);
    }

    Box measured = BOX_EMPTY;
    // Float limits, because this box is converted to float before it is handed on.
    Box extent = {-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX};
    // The begin looked at the object's own sphere setting only. A carried text runs through its
    // holder's transform, so the sphere can also come from there.
    if (doc->currentTransform.flags & XF_IN_SPHERE) pass->flags |= OUTLINE_F_SUBDIVIDE;

    bool aborted = false;
    if ((pass->flags & (OUTLINE_F_CONTOUR | OUTLINE_F_DRAW)) || measure) {
        const DocJobServices& job = doc_jobServices();
        const DocTextServices& text = doc_textServices();
        // The flag is read before every point, which lets a long outline stop midway; the counts
        // up to that point are kept.
        const int16_t* abortFlag = job.plotAbortFlag ? job.plotAbortFlag() : nullptr;
        auto intoShape = text.mapPointIntoShape;
        auto onArc = text.mapPointOnArc;
        auto readGlyph = text.readGlyphPoints;
        // While its outline is being recorded, a text keeps its flat form; otherwise it would be
        // mapped once in the recording and again when drawn from it.
        const bool shapeText =
            (obj->flags & OBJ_F_SHAPE_TEXT) && !(obj->flags & OBJ_F_RECORD_OUTLINE);
        const bool arcText = !shapeText && (obj->flags & OBJ_F_DISTORTED_ARC);
        // Reported once here and not per point; the points then go on without that mapping.
        if ((shapeText && !intoShape) || (arcText && !onArc))
            core_traceMissingService(shapeText ? "mapPointIntoShape" : "mapPointOnArc");
        if ((pass->flags & OUTLINE_F_GLYPH) && !readGlyph)
            core_traceMissingService("readGlyphPoints");

        // Copied for the loop after the last change to the flags, so a change made by a slot
        // during the run has no effect on the points.
        const uint32_t flags = pass->flags;
        const int32_t size = recordSize(flags);
        const bool glyph = flags & OUTLINE_F_GLYPH;
        const bool matrix = flags & OUTLINE_F_MATRIX;
        const bool keepContour = flags & OUTLINE_F_CONTOUR;
        const bool draw = flags & OUTLINE_F_DRAW;
        const bool subdivide = flags & OUTLINE_F_SUBDIVIDE;
        const Transform* chain = &doc->currentTransform;

        const uint8_t* records = static_cast<const uint8_t*>(pass->buffer);
        const CompactPoint* glyphPoints = nullptr;
        int32_t available = 0, at = 0;
        // Points in memory are all present from the start. In any other case available stays 0,
        // and the first point triggers the first read.
        if (flags & OUTLINE_F_IN_MEMORY) {
            available = pass->pointCount;
            if (flags & OUTLINE_F_BUFFER) available = std::min(available, pass->capacity);
        }

        double prevX = 0, prevY = 0, lastX = 0, lastY = 0;
        int32_t prevCode = 0;
        bool emitted = false;
        // The statistics, kept here while the points run.
        int32_t emittedPoints = 0, loops = 0;
        double length = 0;
        // The squared steps wait here and are added up in their order a run at a time: the
        // roots then overlap instead of each holding up the points after it.
        constexpr int kSteps = 256;
        double steps[kSteps];
        int pendingSteps = 0;
        auto addSteps = [&] {
            for (int k = 0; k < pendingSteps; ++k)
                length += std::sqrt(steps[k]);
            pendingSteps = 0;
        };
        // i counts through the whole outline, while at is the position in the current chunk and
        // returns to 0 with each refill.
        for (int32_t i = 0; i < pass->pointCount; ++i, ++at) {
            if (abortFlag && *abortFlag) {
                aborted = true;
                break;
            }
            if (at >= available) {
                if (flags & OUTLINE_F_IN_MEMORY) break;
                at = 0;
                if (glyph) {
                    CompactPoint* chunk = nullptr;
                    available = readGlyph ? readGlyph(pass->glyph, &chunk) : 0;
                    if (available <= 0 || !chunk) break;
                    glyphPoints = chunk;
                } else {
                    // A file shorter than its header promises ends the outline with its last
                    // whole record.
                    const int32_t wanted = std::min(pass->pointCount - i, pass->capacity);
                    if (!records || wanted <= 0) break;
                    available = int32_t(
                        fio_readUpTo(pass->sourceFile, pass->buffer, size_t(wanted) * size) / size);
                    if (available <= 0) break;
                }
            }

            Decoded d;
            // Glyph points arrive decoded but share the scaling of compact records. The matrix
            // works on the scaled values, and raw and legacy records do not use it.
            if (glyph || size == int32_t(CFILE_COMPACT_POINT_SIZE)) {
                CompactPoint c =
                    glyph ? glyphPoints[at] : cfile_decodeCompactPoint(records + size_t(at) * size);
                d.code = c.code;
                if (matrix) {
                    const double u = c.x * pass->scaleX, v = c.y * pass->scaleY;
                    d.x = pass->m11 * u + pass->m12 * v;
                    d.y = pass->m21 * u + pass->m22 * v;
                } else {
                    d.x = c.x * pass->scaleX;
                    d.y = c.y * pass->scaleY;
                }
            } else if (size == int32_t(CFILE_RAW_POINT_SIZE)) {
                ContourPoint c = cfile_decodeRawPoint(records + size_t(at) * size);
                d = Decoded{c.code, c.x, c.y};
            } else {
                LegacyPoint c = cfile_decodeLegacyPoint(records + size_t(at) * size);
                d = Decoded{c.code, c.x * pass->scaleX, c.y * pass->scaleY};
            }
            // The slant takes y before its offset, so moving a text up does not shift it sideways.
            // With a factor of 0.25, an offset of (100,50) and the point (10,8), x is 10 + 2 + 100
            // = 112 and y is 58.
            double x = d.x + pass->slantFactor * d.y + pass->offsetX;
            double y = d.y + pass->offsetY;
            // Only the low three bits are the point code, and 6 is treated as a line, so the code
            // below has one case less.
            int32_t code = d.code & 7;
            if (code == 6) code = PT_LINE;

            // The contour gets the point before mirroring, text mapping and the transform.
            if (keepContour && i < pass->contourCapacity)
                pass->contourPoints[i] = ContourPoint{code, x, y};
            // Mirrors within the given width, not about zero: with a width of 200, x = 30 becomes
            // 170.
            if (obj->mirrorX) x = pass->mirrorWidth - x;
            if (obj->mirrorY) y = pass->mirrorHeight - y;

            // One output point: mapped into a shape or onto an arc, through the chain, then
            // measured or counted and handed on.
            auto emit = [&](int32_t pieceCode, double px, double py)
                __attribute__((always_inline)) {
                if (shapeText) {
                    if (intoShape) intoShape(doc, px, py, &px, &py, pass);
                } else if (arcText && onArc) {
                    onArc(doc, px, py, &px, &py, pass);
                }
                geo_mapThroughChain(chain, &px, &py, 0);
                if (attachedBox) {
                    // The holder's bounds are widened, not set, so they must have been initialised
                    // before the pass.
                    if (obj->attached) widen(obj->attached->rawBounds, px, py);
                    return;
                }
                if (measure) return widen(measured, px, py);
                if (plotExtent) return widen(extent, px, py);
                // The jump to a new loop adds no length. The emitted test covers an outline whose
                // first point is not a start and so has nothing to measure from.
                if (pieceCode == PT_START)
                    ++loops;
                else if (emitted) {
                    steps[pendingSteps++] =
                        (px - lastX) * (px - lastX) + (py - lastY) * (py - lastY);
                    // Emptied as soon as it is full, so the next step always finds a free place.
                    if (pendingSteps == kSteps) addSteps();
                }
                ++emittedPoints;
                lastX = px;
                lastY = py;
                emitted = true;
                if (draw) sink.put(ContourPoint{pieceCode, px, py});
            };
            // Only a line between two non-curve points is cut; neighbours of curve points stay as
            // they are. Such a line gives nine output points, its own included, and the statistics
            // count all nine. The cut happens before the mapping, which is what makes the pieces
            // follow a bent shape.
            if (subdivide && i > 0 && code != PT_START && code != PT_SPLINE_CLOSED &&
                code != PT_SPLINE && prevCode != PT_SPLINE_CLOSED && prevCode != PT_SPLINE) {
                ContourPoint pieces[9];
                contour_subdivideLine(prevX, prevY, x, y, pieces);
                for (int k = 0; k < 8; ++k)
                    emit(pieces[k].code, pieces[k].x, pieces[k].y);
            }
            emit(code, x, y);
            // These keep the point before mapping, for the next subdivision, while lastX and lastY
            // hold the mapped one, for the length.
            prevX = x;
            prevY = y;
            prevCode = code;
        }
        // Adds the steps left over from the last, partly filled run, also after an abort.
        addSteps();
        // Added and not assigned, so several runs between one begin and one end sum up.
        pass->emittedPoints += emittedPoints;
        pass->emittedLoops += loops;
        pass->pathLength += length;
    }
    sink.finish(aborted);

    // For output the contour is drawn right here. Otherwise the output flag is cleared, and the
    // drawing waits for the end of the pass and OUTLINE_F_CONTOUR_DRAW.
    if (pass->flags & OUTLINE_F_CONTOUR) {
        const bool output = doc->flags & DOC_F_OUTPUT;
        if (output) pass->flags |= OUTLINE_F_CONTOUR_OUTPUT;
        docsvc_do<&DocShapeServices::calcContour>("calcContour", obj, pass->contourPoints,
                                                  std::min(pass->pointCount, pass->contourCapacity),
                                                  int32_t(pass->flags & OUTLINE_F_CONTOUR_OUTPUT));
        if (output)
            contour_drawRawObject(doc, obj, pass->textLine);
        else
            pass->flags &= ~OUTLINE_F_CONTOUR_OUTPUT;
    }
    if (ownFrame) doc->currentTransform = held;

    if (plotExtent) {
        float box[4] = {float(extent.top), float(extent.left), float(extent.bottom),
                        float(extent.right)};
        // An extra contour lies outside the outline, so the extent grows by its distance on all
        // four sides: a distance of 2 makes the box 4 wider and 4 higher.
        const double d = obj->contourDistances[0];
        if (obj->extraContours && d > 0) {
            box[0] += float(d);
            box[1] -= float(d);
            box[2] -= float(d);
            box[3] += float(d);
        }
        docsvc_do<&DocJobServices::recordObjectExtent>("recordObjectExtent", doc, obj,
                                                       static_cast<const float*>(box),
                                                       pass->textLine, pass->textLineCount);
    }
    if (!quiet) sink.send(MSG_OUTLINE_END);
    // A plot that segments its elements gets no progress step from here; a missing service counts
    // as one that does not.
    if ((doc->mode & DOC_MODE_OUTPUT_COPY) && !plotExtent &&
        !docsvc_call<&DocJobServices::plotSegmentsElements>("plotSegmentsElements", 0))
        docsvc_do<&DocJobServices::plotProgressStep>("plotProgressStep");
    if (objectSlots && doc->drawSlots.objectEnd) doc->drawSlots.objectEnd(doc, obj);
    // Measuring replaces the object's bounds, unlike the attached box, which extends those of
    // another object.
    if (measure) obj->rawBounds = measured;
    return OUTLINE_OK;
}

// Gives back what the begin took, and tests the same flags to know what that was. An incomplete
// pass is accepted and ignored.
int contour_endOutlinePass(OutlinePass* pass) {
    if (!pass || !pass->document || !pass->object) return OUTLINE_OK;
    Document* doc = pass->document;
    DocObject* obj = pass->object;

    if (!(pass->flags & OUTLINE_F_NO_TRANSFORM)) {
        if (pass->transformObject) obj_endDistortion(pass->transformObject, &pass->savedTransform);
        geo_setDocumentTransform(doc, &pass->savedTransform, pass->savedTransformFlags);
    }
    // Without OUTLINE_F_BUFFER the points belong to the caller and are left alone.
    if (pass->flags & OUTLINE_F_BUFFER) {
        std::free(pass->buffer);
        pass->buffer = nullptr;
    }
    // Adding serves an object drawn in several passes: with 120 points stored and 30 emitted it
    // holds 150 afterwards, and without the flag 30.
    if (pass->flags & OUTLINE_F_ADD_STATS) {
        obj->statPoints += pass->emittedPoints;
        obj->statLoops += pass->emittedLoops;
        obj->statLength += pass->pathLength;
    } else {
        obj->statPoints = pass->emittedPoints;
        obj->statLoops = pass->emittedLoops;
        obj->statLength = pass->pathLength;
    }
    if (pass->flags & OUTLINE_F_CONTOUR) {
        std::free(pass->contourPoints);
        pass->contourPoints = nullptr;
    }
    // Drawn after the transform was given back and the pass's point array freed, so it cannot rely
    // on either.
    if ((pass->flags & OUTLINE_F_CONTOUR_DRAW) && !(doc->flags & DOC_F_OUTPUT))
        contour_drawRawObject(doc, obj, 0);

    if (pass->recording) {
        contour_endShapeRecording(pass);
        pass->recording = 0;
        // A recording that could not be finished leaves the text with its earlier outline, to be
        // recorded again.
        if (pass->recordName[0]) {
            obj->flags &= ~OBJ_F_RECORD_OUTLINE;
            // The old file goes before its name is overwritten, because afterwards nothing would
            // lead to it any more.
            if (obj->tempFile[0]) file_deleteTemp(obj->tempFile);
            text_copy(obj->tempFile, sizeof obj->tempFile, pass->recordName);
        }
    }
    // Stays below the end of the recording and frees the arrays only if this pass took them.
    if (pass->splineTaken) {
        spline_freeWork();
        pass->splineTaken = 0;
    }
    screenBracket(pass, false);
    return OUTLINE_OK;
}

// Adds one point to the pass's buffer and refuses it when full. Records are written in the raw
// format, so the pass needs OUTLINE_F_POINTS20 for a matching buffer size. The begin takes its
// capacity from pointCount, so the caller has to lower pointCount before the first append.
int contour_appendOutlineRecord(OutlinePass* pass, int32_t code, double x, double y) {
    if (!pass || !pass->buffer || pass->pointCount < 0 || pass->pointCount >= pass->capacity)
        return OUTLINE_E_NOTHING;
    cfile_encodeRawPoint(
        ContourPoint{code, x, y},
        static_cast<uint8_t*>(pass->buffer) + size_t(pass->pointCount) * CFILE_RAW_POINT_SIZE);
    ++pass->pointCount;
    return OUTLINE_OK;
}

// --- The shape collector ----------------------------------------------------------------------

int contour_beginCollect(Document* doc, DocObject* owner, OutlinePass* pass) {
    // Diverts the document's drawing into an array until contour_endCollect. A second collection
    // is refused until contour_freeCollect has released the first. The array is allocated before
    // anything is changed, so a failure leaves the document as it was.
    if (!doc || !pass || gModule.collector) return OUTLINE_E_NOTHING;
    auto* points =
        static_cast<ContourPoint*>(std::calloc(OUTLINE_COLLECT_SIZE, sizeof(ContourPoint)));
    if (!points) return OUTLINE_E_NOTHING;
    gModule.collector = pass;
    pass->savedMoveTo = doc->drawSlots.moveTo;
    pass->savedLineTo = doc->drawSlots.lineTo;
    pass->savedCurveTo = doc->drawSlots.curveTo;
    pass->savedCurves = (doc->viewFlags & VIEW_F_SMOOTH_CURVES) ? 1 : 0;
    doc->drawSlots.moveTo = contour_collectPoint;
    doc->drawSlots.lineTo = contour_collectPoint;
    doc->drawSlots.curveTo = contour_collectCurve;
    // Curves are switched on so that runs arrive as knots and contour_collectCurve can flatten
    // them. The pass must begin after this, since its begin reads the flag when it takes the
    // spline work and reads OUTLINE_F_NO_SCREEN when it opens the screen bracket.
    doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
    pass->collected = points;
    pass->collectedCount = 0;
    pass->flags |= OUTLINE_F_NO_SCREEN | OUTLINE_F_NO_OBJECT_SLOTS;
    pass->owner = owner;
    return OUTLINE_OK;
}

// Copies the point. Once the limit is reached further points are dropped without a sign, so a very
// long outline ends early.
void contour_collectPoint(Document*, const ContourPoint* p) {
    OutlinePass* c = gModule.collector;
    if (!c || !c->collected || !p) return;
    if (c->collectedCount < OUTLINE_COLLECT_LIMIT) c->collected[c->collectedCount++] = *p;
}

// Flattens a spline run into points and sends them through the document's current lineTo slot. The
// first knot is not sent, because the drawing already stands there.
void contour_collectCurve(Document* doc, int32_t first, int32_t last, int32_t closedRun, int32_t) {
    if (!doc || !doc->drawSlots.lineTo || !spline_workReady()) return;
    const SplineWork& w = spline_module().splineWork;
    if (first < 0 || last < first || last >= w.entries) return;
    auto lineTo = doc->drawSlots.lineTo;
    // Two knots give no bend, so a single line to the last one is enough.
    if (last - first < 2) {
        ContourPoint p{PT_LINE, w.knotX[last], w.knotY[last]};
        lineTo(doc, &p);
        return;
    }
    const int32_t end = spline_solve(first, last, int16_t(closedRun ? 1 : 0));
    for (int32_t k = first; k < end; ++k) {
        const double h = w.chord[k];
        // Sends the points at a quarter, a half and three quarters of the chord: for a chord of 8,
        // t is 2, 4 and 6. The factor 0.96 keeps j = 4 out, as the knot follows separately and
        // exactly, and a chord of length 0 gives no points in between.
        for (int j = 1; j * h / 4 < 0.96 * h; ++j) {
            const double t = j * h / 4;
            ContourPoint p{PT_SPLINE, w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                           w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k]))};
            lineTo(doc, &p);
        }
        ContourPoint p{PT_LINE, w.knotX[k + 1], w.knotY[k + 1]};
        lineTo(doc, &p);
    }
}

// Puts back the draw slots and the curve flag, but keeps the points for the caller. It must come
// before contour_freeCollect: once the collector is cleared, this call returns early and the slots
// would stay diverted.
int contour_endCollect(Document* doc, DocObject*, OutlinePass* pass, int16_t close) {
    if (!doc || !pass || gModule.collector != pass) return OUTLINE_OK;
    doc->drawSlots.moveTo = pass->savedMoveTo;
    doc->drawSlots.lineTo = pass->savedLineTo;
    doc->drawSlots.curveTo = pass->savedCurveTo;
    if (pass->savedCurves)
        doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
    else
        doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
    int32_t& n = pass->collectedCount;
    if (close && pass->collected && n > 0) {
        // A gap of more than 0.001 in x or y is closed with a copy of the first point, its code
        // included. From (0,0) to a last point (5,0) one point is added; a last point (0.0005,0)
        // already counts as closed. In a full array the last point is replaced instead.
        const ContourPoint first = pass->collected[0];
        const ContourPoint& last = pass->collected[n - 1];
        if (std::fabs(first.x - last.x) > 0.001 || std::fabs(first.y - last.y) > 0.001) {
            if (n < OUTLINE_COLLECT_LIMIT)
                pass->collected[n++] = first;
            else
                pass->collected[n - 1] = first;
        }
    }
    return OUTLINE_OK;
}

// Frees the points and makes room for the next collection. The points must not be used afterwards.
int contour_freeCollect(Document*, DocObject*, OutlinePass* pass) {
    if (!pass || gModule.collector != pass) return OUTLINE_OK;
    std::free(pass->collected);
    pass->collected = nullptr;
    pass->collectedCount = 0;
    gModule.collector = nullptr;
    return OUTLINE_OK;
}

// --- The outline recorder ---------------------------------------------------------------------

namespace {

// Counts a point only once it has its place in the file's buffer, so the header written at the end
// never promises more points than were encoded. The caller has checked that recorder and writer
// exist.
void recordOne(int16_t code, float x, float y) {
    uint8_t* p = gModule.recordWriter->reserve(CFILE_COMPACT_POINT_SIZE);
    if (!p) return;
    cfile_encodeCompactPoint(CompactPoint{code, x, y}, p);
    OutlinePass* r = gModule.recorder;
    ++r->recordPoints;
    if (code == PT_START) ++r->recordLoops;
}

}  // namespace

// Diverts the drawing into a temporary contour file. It returns nothing: failure shows in an empty
// recordName and in the module's recorder not being this pass. The slots are replaced last, so a
// failed start has only the file to undo.
void contour_beginShapeRecording(OutlinePass* pass) {
    if (!pass || !pass->document || gModule.recorder) return;
    Document* doc = pass->document;
    pass->recordName[0] = 0;
    pass->recordFile.reset(sys_createTempFile(pass->recordName, sizeof pass->recordName));
    if (!pass->recordFile.valid()) {
        pass->recordName[0] = 0;
        return;
    }
    ContourFileHeader header;
    contour_initHeader(&header);
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(header, raw);
    // Reserves the header's place; its counts are not known until the recording ends.
    if (!fio_writeAt(pass->recordFile.get(), 0, raw, sizeof raw)) {
        pass->recordFile.reset();
        file_deleteTemp(pass->recordName);
        pass->recordName[0] = 0;
        return;
    }
    pass->savedCurves = (doc->viewFlags & VIEW_F_SMOOTH_CURVES) ? 1 : 0;
    // With curves off, curve points arrive singly through lineTo and keep their codes. curveTo is
    // not replaced, so it must not be called while recording.
    doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
    pass->savedMoveTo = doc->drawSlots.moveTo;
    pass->savedLineTo = doc->drawSlots.lineTo;
    doc->drawSlots.moveTo = contour_recordPoint;
    doc->drawSlots.lineTo = contour_recordPoint;
    gModule.recorder = pass;
    gModule.recordWriter.emplace(pass->recordFile.get(), int64_t(CFILE_HEADER_SIZE));
    gModule.recordLastCode = 0;
    pass->recordPoints = 0;
    pass->recordLoops = 0;
}

// Writes a point and, ahead of a straight segment, eight inner points. A segment that follows a
// curve point is not cut; that also covers lines the pass has already subdivided, since their end
// arrives after PT_SPLINE points.
void contour_recordPoint(Document*, const ContourPoint* p) {
    if (!gModule.recorder || !gModule.recordWriter || !p) return;
    const auto code = int16_t(p->code);
    const auto x = float(p->x), y = float(p->y);
    const int16_t prev = gModule.recordLastCode;
    // A straight segment is recorded in nine pieces, so that it bends with the shape it is
    // mapped into.
    if ((code == PT_LINE || code == PT_BREAK || code == 6) &&
        (prev == PT_START || prev == PT_LINE || prev == PT_BREAK)) {
        const float x0 = gModule.recordLastX, y0 = gModule.recordLastY;
        const float dx = x - x0, dy = y - y0;
        for (int k = 0; k < 8; ++k) {
            const float t = 0.05f + float(k) * (0.9f / 7);
            const float px = x0 + t * dx;
            const float py = std::fabs(dx) < 0.001f ? y0 + t * dy : y0 + (px - x0) * dy / dx;
            recordOne(PT_SPLINE, px, py);
        }
    }
    recordOne(code, x, y);
    gModule.recordLastCode = code;
    gModule.recordLastX = x;
    gModule.recordLastY = y;
}

// Restores the drawing first, whatever becomes of the file, then completes the header. An empty
// recordName afterwards tells the pass that there is no usable recording.
void contour_endShapeRecording(OutlinePass* pass) {
    if (!pass || gModule.recorder != pass) return;
    Document* doc = pass->document;
    if (pass->savedCurves)
        doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
    else
        doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
    doc->drawSlots.moveTo = pass->savedMoveTo;
    doc->drawSlots.lineTo = pass->savedLineTo;

    // Buffered points must be in the file before the loop table is built from it, and the writer
    // goes before the file it writes to is closed.
    bool ok = gModule.recordWriter->flush();
    gModule.recordWriter.reset();
    gModule.recorder = nullptr;
    uint8_t raw[CFILE_HEADER_SIZE];
    if (ok) ok = fio_readAt(pass->recordFile.get(), 0, raw, sizeof raw);
    if (ok) {
        ContourFileHeader header = cfile_decodeHeader(raw);
        header.pointCount = pass->recordPoints;
        // The header has 16 bits for the loops: 65536 would be stored as 0, so such a recording is
        // given up.
        ok = pass->recordLoops <= UINT16_MAX;
        header.loopCount = uint16_t(pass->recordLoops);
        if (ok)
            ok = contour_writeLoopTable(pass->recordFile.get(), &header,
                                        CFILE_TABLE_REF_FROM_BOX) == 0;
    }
    // Closed before the file may be deleted by name or taken over by the object.
    pass->recordFile.reset();
    if (!ok) {
        file_deleteTemp(pass->recordName);
        pass->recordName[0] = 0;
    }
}

// At most one distortion applies: perspective before corner distortion before sphere.
void obj_beginDistortion(const DocObject* obj, Transform* t) {
    if (obj->perspectiveOn)
        docsvc_do<&DocTransformServices::beginPerspective>("beginPerspective", obj, 0, t);
    else if (obj->distortionOn)
        geo_setupCornerDistortion(obj, t);
    else if (obj->sphere & OBJ_SPHERE_ON)
        docsvc_do<&DocTransformServices::beginSphere>("beginSphere", obj, t);
}

// Repeats the choice of obj_beginDistortion, so these three settings must not change between the
// two calls, or the wrong kind would be taken down.
void obj_endDistortion(const DocObject* obj, Transform* t) {
    if (obj->perspectiveOn)
        docsvc_do<&DocTransformServices::endPerspective>("endPerspective", t);
    else if (obj->distortionOn)
        geo_clearCornerDistortion(t);
    else if (obj->sphere & OBJ_SPHERE_ON)
        docsvc_do<&DocTransformServices::endSphere>("endSphere", t);
}
