/*
 * Turns corners of a loop into fillets on a private copy: round_roundCorners clones the loop and
 * flattens its splines, roundRing links the points and walks them, isCorner picks the corners, and
 * roundAt swaps the points around one for a flattened arc. The caller's loop is not changed on the
 * way, so a failure can hand it back. The settings in gModule live from round_initModule to
 * round_cleanupModule; round_listener shares them and does nothing without them, while direct
 * calls then use the built-in defaults.
 */
#include "shapes/corner_round.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/app_identity.h"
#include "core/flatten.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "core/settings_access.h"
#include "output/path_cache.h"
#include "platform/numtext.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 2 * 3.14159265358979323846;
constexpr double kRightAngle = 1.5707963268;
constexpr double kParallel = 0.001;
constexpr double kCosZero = 0.99999;
constexpr double kCosPi = -0.9999;
constexpr int32_t kArcSteps = 30;  // 12 degrees
constexpr int32_t kSplineSteps = 5;
constexpr uint32_t kListenClasses = 0xB0000000u;
constexpr int32_t kListenPriority = 8000;
constexpr const char* kSettingsKey = "ROUNDDATA";

RoundModule gModule;

// Direction in radians, counter-clockwise with y up. The negative half of atan2 is lifted by a
// full turn: straight down gives 3/2 pi, not -1/2 pi.
double angleOf(const ContourPoint& from, const ContourPoint& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0 && dy == 0) return 0;
    double a = std::atan2(dy, dx);
    return a < 0 ? a + kTwoPi : a;
}

double distance(const ContourPoint& a, const ContourPoint& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The angle at a between the directions to b and c, by the law of cosines; -1 when two of the
// points coincide.
double angleAt(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c) {
    const double ab = distance(a, b), ac = distance(a, c), bc = distance(b, c);
    if (ab == 0 || ac == 0 || bc == 0) return -1;
    const double cosine = (ab * ab + ac * ac - bc * bc) / (2 * ab * ac);
    // Cosines near 1 or -1 snap to 0 or kPi, which also catches values that rounding pushed past
    // the range of acos.
    if (cosine >= kCosZero) return 0;
    if (cosine < kCosPi) return kPi;
    return std::acos(cosine);
}

// The loop as a linked ring (closed) or chain (open) of points. Removed nodes stay in the arrays.
struct Ring {
    // The arrays run in parallel, indexed by node. Nodes are named by index because pts may move
    // as it grows; input points keep their input index.
    std::vector<ContourPoint> pts;
    std::vector<int32_t> prev, next;
    std::vector<uint8_t> pending;  // an input point not yet looked at as a corner
    bool closed = false;
    int32_t head = 0;  // the loop's first point
    int32_t live = 0;

    int32_t add(const ContourPoint& p, bool input) {
        pts.push_back(p);
        prev.push_back(-1);
        next.push_back(-1);
        pending.push_back(input ? 1 : 0);
        ++live;
        return int32_t(pts.size()) - 1;
    }
    void link(int32_t a, int32_t b) {
        next[size_t(a)] = b;
        prev[size_t(b)] = a;
    }
};

struct Corner {
    const RoundSettings& s;
    double radius;
    int32_t mode;
};

// Measures the turn counter-clockwise from the direction back to the direction on; below a half
// turn the corner is outer, otherwise inner. On the way (0,0), (0,10), (10,10) the directions at
// the middle are 3/2 pi and 0, lifted to 2 pi, so delta is 1/2 pi and the corner outer; walked
// backwards it is inner. The ends of an open chain are never corners.
bool isCorner(const Ring& ring, int32_t j, const Corner& c) {
    const ContourPoint& p = ring.pts[size_t(j)];
    const int32_t low = p.code & 0xF;
    if (low == 4 || low == 5 || low == 7 || low == 14 || low == 15) return false;
    if ((c.mode & ROUND_MARKED) && !(p.code & ROUND_MARK_BIT)) return false;
    const int32_t before = ring.prev[size_t(j)], after = ring.next[size_t(j)];
    if (before < 0 || after < 0) return false;
    const double a1 = angleOf(p, ring.pts[size_t(before)]);
    double a2 = angleOf(p, ring.pts[size_t(after)]);
    if (a2 < a1) a2 += kTwoPi;
    const double delta = a2 - a1;
    if (delta < kPi) return delta < c.s.limitAngle && (c.mode & ROUND_OUTER);
    return kTwoPi - delta < c.s.limitAngle && (c.mode & ROUND_INNER);
}

// The arc T1, T2, T3 flattened in 12 degree steps, its inner points marked as an arc run.
Contour* flattenArc(const ContourPoint t[3]) {
    Contour* arc = contour_create(3);
    if (!arc) return nullptr;
    for (int i = 0; i < 3; ++i)
        contour_addPoint(arc, &t[i]);
    FlattenRequest rq{};
    rq.flags = FLAT_CONSUME | FLAT_ARCS | FLAT_ARC_FIXED;
    rq.source = arc;
    rq.arcCode = PT_ARC_RUN;
    rq.arcSteps = kArcSteps;
    Contour* flat = contour_flatten(&rq);
    // FLAT_CONSUME takes the arc over only on success; after a null answer it is still ours to
    // destroy.
    if (!flat) contour_destroy(arc);
    return flat;
}

// Rounds the corner at node j; the node of the last inserted point, or -1 when no fillet fits.
int32_t roundAt(Ring& ring, int32_t j, const Corner& c) {
    // k and m name the first points of the left and right segments the fillet has to touch. At
    // first these meet in the corner; when the radius does not fit, k steps back or m steps on,
    // and the fillet replaces all points between L0 and R1.
    int32_t k = ring.prev[size_t(j)], m = j;
    double usedLeft = 0, usedRight = 0;
    int32_t span = 1;
    for (;;) {
        const int32_t l1n = ring.next[size_t(k)], r1n = ring.next[size_t(m)];
        const ContourPoint L0 = ring.pts[size_t(k)], L1 = ring.pts[size_t(l1n)];
        const ContourPoint R0 = ring.pts[size_t(m)], R1 = ring.pts[size_t(r1n)];
        // The cross product of the two segment vectors; near zero the lines have no usable
        // intersection S, and the region grows instead.
        const double det = (R1.x - R0.x) * (L0.y - L1.y) - (R0.y - R1.y) * (L1.x - L0.x);
        if (std::fabs(det) >= kParallel) {
            const double c1 = L1.y * L0.x - L1.x * L0.y, c2 = R1.y * R0.x - R1.x * R0.y;
            const ContourPoint S{0, (c2 * (L1.x - L0.x) - c1 * (R1.x - R0.x)) / det,
                                 (c1 * (R0.y - R1.y) - c2 * (L0.y - L1.y)) / det};
            const double a1 = angleOf(L1, L0);
            double a2 = angleOf(R0, R1);
            if (a2 < a1) a2 += kTwoPi;
            const double theta = a2 - a1, psi = a1 + theta / 2;
            const double r = c.radius;
            // The arc's ends and middle are placed with S as origin and the x axis along the
            // bisector psi. At a right angle and radius 5 they are (3.54, -3.54), (2.07, 0) and
            // (3.54, 3.54), so both ends lie 5 from S. Beyond a half turn beta is negative and the
            // arc lies at negative x.
            double beta = (kPi - theta) / 2;
            double local[3][2];
            if (beta > 0) {
                const double cb = std::cos(beta), sb = std::sin(beta);
                local[0][0] = r / cb - r * cb, local[0][1] = -r * sb;
                local[1][0] = r / cb - r, local[1][1] = 0;
                local[2][0] = r / cb - r * cb, local[2][1] = r * sb;
            } else {
                beta = -beta;
                const double cb = std::cos(beta), sb = std::sin(beta);
                local[0][0] = r * cb - r / cb, local[0][1] = -r * sb;
                local[1][0] = r - r / cb, local[1][1] = 0;
                local[2][0] = r * cb - r / cb, local[2][1] = r * sb;
            }
            const double cs = std::cos(psi), sn = std::sin(psi);
            ContourPoint t[3];
            const int32_t codes[3] = {PT_BREAK, PT_ARC, PT_BREAK};
            for (int i = 0; i < 3; ++i)
                t[i] = ContourPoint{codes[i], S.x + cs * local[i][0] - sn * local[i][1],
                                    S.y + sn * local[i][0] + cs * local[i][1]};
            // 90 degrees or more at an arc end means that it lies between S and the far point of
            // its segment. An end that coincides with either gives -1 and does not fit, so a
            // radius of 0 never does.
            const double atT1 = angleAt(t[0], S, L0), atT3 = angleAt(t[2], R1, S);
            if (atT1 >= kRightAngle && atT3 >= kRightAngle) {
                Contour* arc = flattenArc(t);
                if (!arc) return -1;
                // Filler neighbours of the fillet become knots, so that the clean-up keeps them.
                for (int32_t n : {k, r1n})
                    if ((ring.pts[size_t(n)].code & 0xF) == PT_FILLER)
                        ring.pts[size_t(n)].code = PT_SPLINE;
                // The points between L0 and R1 go.
                for (int32_t n = ring.next[size_t(k)]; n != r1n; n = ring.next[size_t(n)]) {
                    // This walk needs the old next links, so the relinking comes after it. A
                    // removed head passes to r1n, or the output would start at an unlinked node.
                    ring.pending[size_t(n)] = 0;
                    --ring.live;
                    if (n == ring.head) ring.head = r1n;
                }
                int32_t at = k;
                const int32_t count = contour_query(arc, CONTOUR_Q_COUNT, nullptr);
                const ContourPoint* ap = contour_getPointData(arc);
                try {
                    for (int32_t i = 0; i < count; ++i) {
                        const int32_t n = ring.add(ap[i], false);
                        ring.link(at, n);
                        at = n;
                    }
                } catch (const std::bad_alloc&) {
                    contour_destroy(arc);
                    throw;
                }
                contour_destroy(arc);
                ring.link(at, r1n);
                return at;
            }
        }
        // No fit: the corner region grows by one segment on the side consumed less.
        const double left = distance(L0, L1), right = distance(R0, R1);
        // With 3 on the left and 8 on the right the left side grows; if its next segment is 4, it
        // is 7 against 8 and the left grows again. Reaching the end of an open chain gives up.
        if (usedRight + right >= usedLeft + left) {
            if (ring.prev[size_t(k)] < 0) return -1;
            k = ring.prev[size_t(k)];
            usedLeft += left;
        } else {
            if (ring.next[size_t(r1n)] < 0) return -1;
            m = r1n;
            usedRight += right;
        }
        // span counts the points the fillet would replace. An open chain must keep both ends, a
        // closed one at least one point: of four, two or three may go.
        if (++span >= ring.live - (ring.closed ? 0 : 1)) return -1;
    }
}

// The rounded loop of the working points, or null when memory ran short.
Contour* roundRing(const ContourPoint* pts, int32_t n, bool closed, const Corner& c) {
    Ring ring;
    ring.closed = closed;
    // A closed loop's last point stands for its first.
    const int32_t used = closed ? n - 1 : n;
    ring.pts.reserve(size_t(used) * 2);
    ring.prev.reserve(size_t(used) * 2);
    ring.next.reserve(size_t(used) * 2);
    ring.pending.reserve(size_t(used) * 2);
    // The ends of an open chain are not pending, so reaching the last one ends the walk.
    for (int32_t i = 0; i < used; ++i)
        ring.add(pts[i], closed || (i > 0 && i + 1 < used));
    for (int32_t i = 0; i + 1 < used; ++i)
        ring.link(i, i + 1);
    if (closed) ring.link(used - 1, 0);

    // Every input point once, from the second on; on a closed loop the first point comes last,
    // as the closing corner. Back at an input point already looked at, the walk is done.
    int32_t j = used > 1 ? 1 : -1;
    // The step limit ends the walk when only inserted points are left, since none of them can
    // trigger the break below.
    for (size_t steps = 0; j >= 0 && steps <= ring.pts.size(); ++steps) {
        if (size_t(j) < size_t(used) && !ring.pending[size_t(j)]) break;
        if (ring.pending[size_t(j)]) {
            ring.pending[size_t(j)] = 0;
            if (isCorner(ring, j, c)) {
                const int32_t last = roundAt(ring, j, c);
                if (last < 0) break;  // the corners behind keep their shape
                j = last;
            }
        }
        j = ring.next[size_t(j)];
    }

    Contour* out = contour_create(ring.live + 1);
    if (!out) return nullptr;
    int32_t at = ring.head;
    for (int32_t i = 0; i < ring.live; ++i) {
        if (contour_addPoint(out, &ring.pts[size_t(at)]) < 0) {
            contour_destroy(out);
            return nullptr;
        }
        at = ring.next[size_t(at)];
        if (at < 0) break;
    }
    if (closed) contour_addPoint(out, &ring.pts[size_t(ring.head)]);
    return out;
}

}  // namespace

RoundModule& round_module() {
    return gModule;
}

// Reads each number from where the last one stopped and ignores text behind the third. The values
// wait in locals, so "5 2.98" is refused without touching the radius.
bool round_parseSettings(const char* text, RoundSettings* settings) {
    if (!text || !settings) return false;
    char* end = nullptr;
    const double radius = num_strtod(text, &end);
    if (end == text) return false;
    const char* at = end;
    const double limit = num_strtod(at, &end);
    if (end == at) return false;
    at = end;
    const long mode = num_strtol(at, &end, 10);
    if (end == at) return false;
    settings->radius = radius;
    settings->limitAngle = limit;
    settings->mode = int32_t(mode);
    return true;
}

void round_formatSettings(const RoundSettings& settings, char* out, int size) {
    num_snprintf(out, size_t(size), "%f %f %i", settings.radius, settings.limitAngle,
                 int(settings.mode));
}

// A second call returns at once, so the listener is not registered twice. A text that cannot be
// read leaves the defaults in place.
int round_initModule() {
    if (gModule.settings) return 0;
    gModule.settings = new (std::nothrow) RoundSettings();
    if (!gModule.settings) return 0;  // no rounding: callers get their loops back
    char text[256];
    ini_getString(cfg_iniSection(), kSettingsKey, text, sizeof text, "");
    if (text[0]) round_parseSettings(text, gModule.settings);
    gModule.settings->listener =
        message_register(round_listener, kListenClasses, kListenPriority, nullptr);
    return 0;
}

// Only radius, limit angle and mode are written back. The listener goes before the settings it
// works on are freed.
int round_cleanupModule() {
    RoundSettings* s = gModule.settings;
    if (!s) return 0;
    char text[128];
    round_formatSettings(*s, text, sizeof text);
    ini_putString(cfg_iniSection(), kSettingsKey, text);
    if (s->listener) message_unregister(s->listener);
    delete s;
    gModule.settings = nullptr;
    return 0;
}

Contour* round_roundCorners(Contour* loop, const double* radius, int32_t mode) {
    if (!loop) return nullptr;
    static const RoundSettings kDefaults{};
    const RoundSettings& s = gModule.settings ? *gModule.settings : kDefaults;
    const Corner c{s, radius ? *radius : s.radius, mode ? mode : s.mode};

    // Flattening consumes its source, hence the clone. Points added along splines are coded
    // PT_FILLER, which keeps them apart from the knots for the clean-up at the end.
    Contour* work = contour_clone(loop);
    if (!work) return loop;
    FlattenRequest rq{};
    rq.flags = FLAT_CONSUME | FLAT_SPLINES | FLAT_SPLINE_FIXED | FLAT_KEEP_KNOTS;
    rq.source = work;
    rq.splineCode = PT_FILLER;
    rq.splineSteps = kSplineSteps;
    Contour* flat = contour_flatten(&rq);
    if (!flat) {
        contour_destroy(work);
        return loop;
    }
    const int32_t n = contour_query(flat, CONTOUR_Q_COUNT, nullptr);
    const bool closed = n > 2 && contour_isClosed(flat, &s.closingTolerance) > 0;
    Contour* rounded = nullptr;
    try {
        rounded = roundRing(contour_getPointData(flat), n, closed, c);
    } catch (const std::bad_alloc&) {
        rounded = nullptr;
    }
    contour_destroy(flat);
    if (!rounded) return loop;
    Contour* result = contour_dropMarkers(rounded, DROP_MARKERS_CONSUME | DROP_MARKERS_FORCE_ENDS);
    if (!result) {
        contour_destroy(rounded);
        return loop;
    }
    // Last, because the failure returns above hand the input back and it must still exist then.
    if (c.mode & ROUND_CONSUME) contour_destroy(loop);
    return result;
}

// Notes when a legend is being composed; outside that time, and with roundOnOutput set, it rounds
// a replay's path with the module's radius and mode.
int32_t round_listener(uint32_t code, intptr_t data, void*) {
    RoundSettings* s = gModule.settings;
    if (!s) return 0;
    switch (code) {
        case MSG_JOB_RUN_BEGIN:
            s->legendActive = 0;
            return 0;
        case MSG_JOB_LEGEND:
            s->legendActive = 1;
            return 0;
        case MSG_JOB_LEGEND_DONE:
            s->legendActive = 0;
            return 0;
        case MSG_JOB_REPLAY_BEGIN: {
            auto* rec = reinterpret_cast<PlotJobRecord*>(data);
            if (!rec || !rec->path || !s->roundOnOutput || s->legendActive) return 0;
            Path* path = static_cast<Path*>(rec->path);
            const int32_t loops = path_query(path, PATH_Q_LOOPS, nullptr);
            for (int32_t i = 0; i < loops; ++i) {
                Contour* loop = nullptr;
                if (path_getLoop(path, i, &loop) != 0 || !loop) continue;
                Contour* rounded = round_roundCorners(loop, nullptr, 0);
                // The same pointer back means that no rounded loop could be made, and the path
                // keeps what it has.
                if (rounded != loop) {
                    path_setLoop(path, i, rounded);
                    contour_destroy(loop);
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}
