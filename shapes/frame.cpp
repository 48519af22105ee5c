/*
 * Draws a frame as up to FRAME_MAX_LINES nested closed lines that alternate in direction, the
 * outermost counter-clockwise. generate works from the innermost line out, sums the spacings to
 * its offset o and calls the generator of the shape, which writes points to a PointSink. The same
 * generators thus serve frame_outlinePoints, which collects points in a vector, and
 * frame_buildOutline, which feeds a document pass and can be stopped between lines. Points are
 * given as (first, second), height before width; the sinks swap them to x, y.
 */
#include "shapes/frame.h"

#include <algorithm>
#include <cmath>

#include "document/doc_services.h"
#include "document/outline_pass.h"

namespace {

constexpr double kQuarterPi = 0.785398163397;
constexpr double kThreeQuarterPi = 2.35619449019;
constexpr double kBaseAngle = 0.7853981633975;
constexpr double kEllipseHalfStep = 0.13089969389958334;  // 7.5 degrees
constexpr double kTwoPi = 6.28318530718;
constexpr double kMinStraight = 0.001;

// Where the generator's points go: (code, first, second) in the frame's own system.
class PointSink {
  public:
    virtual ~PointSink() = default;
    virtual void put(int32_t code, double first, double second) = 0;
    // Checked before every line: a stopped output job draws no further line.
    virtual bool stopped() const { return false; }
};

class VectorSink : public PointSink {
  public:
    explicit VectorSink(std::vector<ContourPoint>* out) : out_(out) {}
    void put(int32_t code, double first, double second) override {
        out_->push_back(ContourPoint{code, second, first});
    }

  private:
    std::vector<ContourPoint>* out_;
};

class PassSink : public PointSink {
  public:
    // Fetches the address of the abort flag once; stopped() then reads its current value. Without
    // the service nothing stops the drawing.
    explicit PassSink(OutlinePass* pass) : pass_(pass) {
        auto abortFlag = doc_jobServices().plotAbortFlag;
        abort_ = abortFlag ? abortFlag() : nullptr;
    }
    void put(int32_t code, double first, double second) override {
        contour_appendOutlineRecord(pass_, code, second, first);
    }
    bool stopped() const override { return abort_ && *abort_; }

  private:
    OutlinePass* pass_;
    const int16_t* abort_ = nullptr;
};

// Angle 0 points along the height and angles grow counter-clockwise. A free step is stretched to
// end exactly: a range of 1.0 in steps of 0.3 gives 3 steps of 0.333. A fixed step stays, and the
// points stop at 0.9. Ranges shorter than one step give the start alone; a zero step, infinite
// angles or more than 100000 steps give nothing.
void emitArc(PointSink& out, double centreSecond, double centreFirst, double radiusFirst,
             double radiusSecond, double start, double end, double step, bool fixed) {
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(start) || !std::isfinite(end)) return;
    if (end < start) step = -step;
    const double range = end - start;
    const int64_t n = int64_t(std::fabs(range) / std::fabs(step));
    if (n > 100000) return;
    if (!fixed && n > 0) step = range / double(n);
    const int32_t code = fixed ? PT_SPLINE_CLOSED : PT_SPLINE;
    auto put = [&](double t) {
        out.put(code, centreFirst + radiusFirst * std::cos(t),
                centreSecond - radiusSecond * std::sin(t));
    };
    for (int64_t k = 0; k <= n; ++k)
        put(start + double(k) * step);
    // Rounding may leave the end short of the last step.
    const double next = start + double(n + 1) * step;
    // Applies when the division came out a whole step too low; an ordinary remainder of a fixed
    // arc adds no point.
    if (n > 0 && (step > 0 ? next < end : next > end)) put(end);
}

struct FrameGeometry {
    double height, width;
    int32_t shape;
    double param1, param2;
};

void rectangleLine(PointSink& out, double o, double h, double w, bool even) {
    out.put(PT_START, o, o);
    if (even) {
        out.put(PT_LINE, o, o + w);
        out.put(PT_LINE, o + h, o + w);
        out.put(PT_LINE, o + h, o);
    } else {
        out.put(PT_LINE, o + h, o);
        out.put(PT_LINE, o + h, o + w);
        out.put(PT_LINE, o, o + w);
    }
    out.put(PT_LINE, o, o);
}

// Cut corners: the first parameter along the height, the second along the width, as stored frames
// have always been drawn; the inner cuts run parallel to the outer.
void cutLine(PointSink& out, const FrameGeometry& f, double o, double h, double w, bool even) {
    const double a = f.param1, b = f.param2;
    double ai = a, bi = b;
    // Shortens the cuts so that the inner edge stays o away from the outer: cuts of 10 and 10 at
    // offset 2 become 8.83 each.
    if (o != 0) {
        const double phi = std::atan2(b, a);
        ai = a + o * ((std::cos(phi) - 1) * a / b + std::sin(phi) - 1);
        bi = b + o * ((std::sin(phi) - 1) * b / a + std::cos(phi) - 1);
    }
    // Written as a negation to catch NaN too, which a zero parameter brings about in the divisions
    // above. One unusable cut drops both, leaving a plain rectangle.
    if (!(ai > 0) || !(bi > 0)) ai = bi = 0;
    ai = std::min(ai, h / 2);
    bi = std::min(bi, w / 2);
    const double p[8][2] = {{o, o + bi},         {o, o + w - bi},     {o + ai, o + w},
                            {o + h - ai, o + w}, {o + h, o + w - bi}, {o + h, o + bi},
                            {o + h - ai, o},     {o + ai, o}};
    out.put(PT_START, o + ai, o);
    for (int k = 0; k < 8; ++k) {
        // Both directions end on p[7], which is the start point, so the line closes.
        const int at = even ? k : (k == 7 ? 7 : 6 - k);
        out.put(PT_LINE, p[at][0], p[at][1]);
    }
}

// Rounds the corners outwards for a positive radius and hollows them for a negative one. c is the
// distance from the frame's edge at which the straight sides begin, R the radius of the arcs, g
// half the angle each arc covers.
void roundedLine(PointSink& out, const FrameGeometry& f, int32_t line, double o, double h, double w,
                 bool even) {
    const double H = f.height, W = f.width, r = f.param1;
    const int32_t s = r < 0 ? PT_LINE : PT_BREAK;
    double g = kBaseAngle;
    double R, c;
    const bool convex = r > 0;
    // Centres of the corners (0, 0), (0, W), (H, W), (H, 0).
    double centre[4][2];
    if (convex) {
        // Convex arcs share the outer line's centres: radius 5 leaves 3 at offset 2, and at offset
        // 6 the corners turn square.
        R = r - o;
        c = r;
        if (R < 0 || 2 * R > w || 2 * R > h) {
            c = o;
            R = 0;
        }
        const double cc[4][2] = {{r, r}, {r, W - r}, {H - r, W - r}, {H - r, r}};
        std::copy(&cc[0][0], &cc[0][0] + 8, &centre[0][0]);
    } else {
        R = std::fabs(r) + o;
        if (2 * R > H || 2 * R > W) return;
        if (line == 0) {
            c = std::fabs(r);
        } else {
            // The arc about the frame's corner ends where it meets the line at distance o from the
            // edge: r = -2 and o = 3 give R = 5 and c = 4. The arc loses the angle gp at both
            // ends.
            const double gp = std::asin(o / R);
            c = R * std::cos(gp);
            g = kBaseAngle - gp;
        }
        const double cc[4][2] = {{0, 0}, {0, W}, {H, W}, {H, 0}};
        std::copy(&cc[0][0], &cc[0][0] + 8, &centre[0][0]);
    }
    // Pulls the arcs in by one percent at each end, since the straight sides put those end points
    // themselves.
    const double p = 0.01 * g;
    // Start and end of each corner's arc in the counter-clockwise direction.
    double arc[4][2];
    if (convex) {
        const double mid[4] = {kThreeQuarterPi, -kThreeQuarterPi, -kQuarterPi, kQuarterPi};
        for (int k = 0; k < 4; ++k) {
            arc[k][0] = mid[k] - g + p;
            arc[k][1] = mid[k] + g - p;
        }
    } else {
        const double a[4][2] = {{g - kQuarterPi - p, -kQuarterPi - g + p},
                                {kQuarterPi + g - p, kQuarterPi - g + p},
                                {kThreeQuarterPi + g - p, kThreeQuarterPi - g + p},
                                {g - kThreeQuarterPi - p, -kThreeQuarterPi - g + p}};
        std::copy(&a[0][0], &a[0][0] + 8, &arc[0][0]);
    }
    // An arc covers 1.98 g, which holds six whole steps of 0.3 g; emitArc stretches them, so a
    // corner has seven points.
    const double step = 2 * 0.15 * g;
    auto corner = [&](int k) {
        if (!(R > 0)) return;
        const double from = even ? arc[k][0] : arc[k][1];
        const double to = even ? arc[k][1] : arc[k][0];
        emitArc(out, centre[k][1], centre[k][0], R, R, from, to, step, false);
    };
    // Where no straight part is left its two ends coincide, and one of them is dropped.
    const bool alongWidth = std::fabs(W - 2 * c) > kMinStraight;
    const bool alongHeight = std::fabs(H - 2 * c) > kMinStraight;

    out.put(PT_START, c, o);
    if (even) {
        corner(0);
        out.put(s, o, c);
        if (alongWidth) out.put(s, o, W - c);
        corner(1);
        out.put(s, c, W - o);
        if (alongHeight) out.put(s, H - c, W - o);
        corner(2);
        out.put(s, H - o, W - c);
        if (alongWidth) out.put(s, H - o, c);
        corner(3);
        out.put(s, H - c, o);
    } else {
        if (alongHeight) out.put(s, H - c, o);
        corner(3);
        out.put(s, H - o, c);
        if (alongWidth) out.put(s, H - o, W - c);
        corner(2);
        out.put(s, H - c, W - o);
        if (alongHeight) out.put(s, c, W - o);
        corner(1);
        out.put(s, o, W - c);
        if (alongWidth) out.put(s, o, c);
        corner(0);
    }
    out.put(PT_LINE, c, o);
}

void ellipseLine(PointSink& out, double o, double h, double w, bool even) {
    const double cf = o + h / 2, cs = o + w / 2;
    // Starts 0.75 degrees past the top, which PT_START has already put; 15 degree steps then give
    // 24 points up to 345.75, or the mirror image on odd lines.
    const double low = 0.1 * kEllipseHalfStep, high = kTwoPi - low;
    out.put(PT_START, o + h, cs);
    emitArc(out, cs, cf, h / 2, w / 2, even ? low : high, even ? high : low, 2 * kEllipseHalfStep,
            true);
    out.put(PT_LINE, o + h, cs);
}

int32_t lineCountOf(const DocObject* obj) {
    return std::clamp(obj->kindData.frame.frameStyle, 1, FRAME_MAX_LINES);
}

// The lines from the innermost out; false when a stop ended the drawing.
bool generate(const DocObject* obj, PointSink& out) {
    const FramePart& fp = obj->kindData.frame;
    const FrameGeometry f{obj->height, obj->width, fp.frameShape, fp.frameParam1, fp.frameParam2};
    for (int32_t i = lineCountOf(obj) - 1; i >= 0; --i) {
        if (out.stopped()) return false;
        double o = 0;
        for (int32_t k = 0; k < i; ++k)
            o += fp.frameSpacings[k];
        const double h = f.height - 2 * o, w = f.width - 2 * o;
        // A line without room is left out, but the wider ones still follow.
        if (!(h > 0) || !(w > 0)) continue;
        const bool even = frame_isEvenLine(i) != 0;
        switch (f.shape) {
            case FRAME_RECTANGLE:
                rectangleLine(out, o, h, w, even);
                break;
            case FRAME_CUT_CORNERS:
                cutLine(out, f, o, h, w, even);
                break;
            case FRAME_ROUNDED:
                roundedLine(out, f, i, o, h, w, even);
                break;
            case FRAME_ELLIPSE:
                ellipseLine(out, o, h, w, even);
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

int frame_isEvenLine(int32_t index) {
    return index % 2 == 0 ? 1 : 0;
}

// Appends to out and answers the number of points added; this sink never stops, so generate's
// answer is not needed.
int32_t frame_outlinePoints(const DocObject* obj, std::vector<ContourPoint>* out) {
    if (!obj || !out) return 0;
    const size_t before = out->size();
    VectorSink sink(out);
    generate(obj, sink);
    return int32_t(out->size() - before);
}

void frame_emitArc(OutlinePass* pass, double centreSecond, double centreFirst, double radiusFirst,
                   double radiusSecond, double start, double end, double step, int16_t fixed) {
    if (!pass) return;
    PassSink sink(pass);
    emitArc(sink, centreSecond, centreFirst, radiusFirst, radiusSecond, start, end, step,
            fixed != 0);
}

void frame_buildOutline(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    OutlinePass pass{};
    pass.flags = OUTLINE_F_BUFFER | OUTLINE_F_POINTS20 | OUTLINE_F_IN_MEMORY;
    pass.pointCount = FRAME_BUFFER_POINTS;
    pass.scaleX = pass.scaleY = 1.0;
    obj->mirrorX = obj->mirrorY = 0;
    contour_beginOutlinePass(&pass, doc, obj);
    // pointCount carries FRAME_BUFFER_POINTS into the begin call and starts from 0 before the
    // first record is appended.
    pass.pointCount = 0;
    PassSink sink(&pass);
    // Asks again after the last line, as generate looks only before each one. A stopped drawing
    // still runs and ends its pass but keeps the old statPoints.
    const bool whole = generate(obj, sink) && !sink.stopped();
    contour_runOutlinePass(&pass);
    contour_endOutlinePass(&pass);
    if (whole) {
        // Indexed by shape number, so shape 1 with three lines gives 24; unknown shapes give 0.
        const int32_t perLine[] = {4, 8, 16, 16};
        const int32_t shape = obj->kindData.frame.frameShape;
        obj->statPoints = shape >= 0 && shape < 4 ? perLine[shape] * lineCountOf(obj) : 0;
    }
}
