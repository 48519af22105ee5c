#include "output/band_fill.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/contour.h"
#include "core/flatten.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/path_cache.h"
#include "output/plot_state.h"

struct BandFillState {
    ListNode* listener = nullptr;
    Document* document = nullptr;
    bool keep = false;  // the job outputs its objects more than once
    bool firstPassEnded = false;
    // The object whose fill was made and replayed during its own drawing just now: its end of
    // drawing must not replay the fill a second time.
    const DocObject* justFilled = nullptr;
    std::unordered_map<const DocObject*, Path*> kept;
};

namespace {

constexpr uint32_t LISTEN_CLASSES = 0x84000000u;
constexpr int32_t LISTEN_PRIORITY = 9000;
constexpr double JOIN_FACTOR = 1.5;       // strokes closer than this many distances are joined
constexpr double ON_LINE_FACTOR = 0.005;  // a point this close to a scan line lies on it
constexpr double MOVE_FACTOR = 4.0;       // ... and is moved this many times that along x

// An edge with the end of the smaller x first.
struct Edge {
    double x1, y1, x2, y2;
};

// An edge crossing the current scan line, with the y where it crosses.
struct Active {
    const Edge* edge;
    double y;
};

// The edges of the path's loops, flattened with the plotting step; a point on a scan line (first
// at b, every d) is moved off it along x. Vertical edges never cross a scan line and are left
// out.
void collectEdges(Path* path, double d, double b, std::vector<Edge>& edges) {
    const double eps = ON_LINE_FACTOR * d;
    const PlotModule& m = plot_module();
    const double step = m.plotStep > 0 ? m.plotStep : d;
    auto place = [&](const ContourPoint& p) {
        ContourPoint q = p;
        const double t = (q.x - b) / d;
        const double k = std::floor(t + 0.5);
        if (std::fabs(d * k - (q.x - b)) < eps) q.x += MOVE_FACTOR * eps;
        return q;
    };
    auto add = [&](const ContourPoint& a, const ContourPoint& z) {
        if (a.x == z.x) return;
        edges.push_back(a.x < z.x ? Edge{a.x, a.y, z.x, z.y} : Edge{z.x, z.y, a.x, a.y});
    };
    auto closing = [&](const ContourPoint& last, const ContourPoint& start) {
        if (std::fabs(last.x - start.x) > eps || std::fabs(last.y - start.y) > eps)
            add(last, start);
    };

    const int32_t loops = path_query(path, PATH_Q_LOOPS, nullptr);
    // Room for one edge per point of the loops as they are (flattened curves add more).
    size_t points = 0;
    for (int32_t i = 0; i < loops; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) == 0 && loop)
            points += size_t(std::max<int32_t>(contour_query(loop, CONTOUR_Q_COUNT, nullptr), 0));
    }
    edges.reserve(points);
    for (int32_t i = 0; i < loops; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) != 0 || !loop) continue;
        Contour* flat = nullptr;
        if (contour_query(loop, CONTOUR_Q_HAS_ARC, nullptr) > 0 ||
            contour_query(loop, CONTOUR_Q_HAS_SPLINE, nullptr) > 0 ||
            contour_query(loop, CONTOUR_Q_HAS_CIRCLE, nullptr) > 0) {
            FlattenRequest rq{};
            rq.flags = FLAT_SPLINES | FLAT_ARCS | FLAT_CIRCLES;
            rq.source = loop;
            rq.splineCode = rq.arcCode = rq.circleCode = PT_LINE;
            rq.splineTolerance = rq.arcTolerance = rq.circleTolerance = step;
            flat = contour_flatten(&rq);
            if (!flat) throw std::bad_alloc();
        }
        const Contour* source = flat ? flat : loop;
        const int32_t n = contour_query(const_cast<Contour*>(source), CONTOUR_Q_COUNT, nullptr);
        const ContourPoint* pts = n > 0 ? contour_getPointData(source) : nullptr;
        ContourPoint start{}, previous{};
        for (int32_t j = 0; j < n; ++j) {
            const ContourPoint p = place(pts[j]);
            if (j == 0 || (p.code & 0xF) == PT_START) {
                if (j > 0) closing(previous, start);
                start = p;
            } else {
                add(previous, p);
            }
            previous = p;
        }
        if (n > 0) closing(previous, start);
        if (flat) contour_destroy(flat);
    }
}

// Points go to the loop in batches from a buffer small enough to stay in the cache.
class StrokeWriter {
  public:
    explicit StrokeWriter(Contour* loop) : loop_(loop) {}
    void put(const ContourPoint& p) {
        buffer_[n_++] = p;
        if (n_ == kBatch) flush();
    }
    void flush() {
        if (n_ > 0 && contour_insertPoints(loop_, count_, buffer_, n_) != 0) throw std::bad_alloc();
        count_ += n_;
        n_ = 0;
    }

  private:
    static constexpr int32_t kBatch = 512;
    Contour* loop_;
    ContourPoint buffer_[kBatch];
    int32_t n_ = 0, count_ = 0;
};

// The sweep: strokes on the scan lines from xStart while below xEnd, every d, into loop.
void sweep(std::vector<Edge>& edges, double xStart, double xEnd, double d, double inset,
           Contour* loop) {
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.x1 < b.x1; });
    // About one point per edge crossing a line; the lines cross each edge its width over d. The
    // loop gets that room at once, so it is not moved while it grows.
    double crossings = 0;
    for (const Edge& e : edges)
        crossings += (e.x2 - e.x1) / d;
    if (contour_setCapacity(loop, int32_t(std::min(crossings, 1e8)) + 16) != 0)
        throw std::bad_alloc();
    StrokeWriter out(loop);
    std::vector<Active> active, merged;
    const double joinLimit = JOIN_FACTOR * d;
    const double minStroke = 2 * inset;
    bool ascending = true, stroked = false, oddReported = false;  // the first line runs down
    double lastX = 0, lastY = 0;
    size_t next = 0;
    for (int64_t k = 0;; ++k) {
        const double x = xStart + double(k) * d;
        if (!(x < xEnd)) break;
        // The edges that end at or before the line leave the list, those that begin join it.
        std::erase_if(active, [x](const Active& a) { return a.edge->x2 <= x; });
        const size_t kept = active.size();
        for (; next < edges.size() && edges[next].x1 <= x; ++next)
            if (edges[next].x2 > x) active.push_back(Active{&edges[next], 0});
        if (active.empty()) continue;
        if ((active.size() & 1) && !oddReported) {
            outrep_keepText("vectLast ungerade ");
            oddReported = true;
        }
        for (Active& a : active) {
            const Edge& e = *a.edge;
            a.y = (e.y2 - e.y1) * (x - e.x1) / (e.x2 - e.x1) + e.y1;
        }
        // Edges cross only at their ends, so the edges kept from the last line stay nearly in
        // order: insertion sort puts them back in about one pass; the new ones are sorted apart
        // and merged in.
        for (size_t i = 1; i < kept; ++i)
            for (size_t j = i; j > 0 && active[j].y < active[j - 1].y; --j)
                std::swap(active[j], active[j - 1]);
        if (kept < active.size()) {
            const auto byY = [](const Active& a, const Active& b) { return a.y < b.y; };
            std::sort(active.begin() + ptrdiff_t(kept), active.end(), byY);
            merged.resize(active.size());
            std::merge(active.begin(), active.begin() + ptrdiff_t(kept),
                       active.begin() + ptrdiff_t(kept), active.end(), merged.begin(), byY);
            active.swap(merged);
        }

        ascending = !ascending;
        const double v = ascending ? inset : -inset;
        const size_t n = active.size();
        auto yAt = [&](size_t i) { return ascending ? active[i].y : active[n - 1 - i].y; };
        int32_t code = PT_START;
        if (stroked && std::hypot(x - lastX, yAt(0) + v - lastY) <= joinLimit) code = PT_LINE;
        for (size_t i = 0; i + 1 < n; i += 2) {
            const double a = yAt(i), z = yAt(i + 1);
            if (std::fabs(a - z) > minStroke) {
                out.put(ContourPoint{code, x, a + v});
                out.put(ContourPoint{PT_LINE, x, z - v});
                lastX = x;
                lastY = z - v;
                stroked = true;
            }
            // A connecting line only ever reaches the first pair, whose distance was checked.
            code = PT_START;
        }
    }
    out.flush();
}

Path* fillOf(Path* path, double d, double startPercent, double insetPercent) {
    const double s = startPercent * d / 100, inset = insetPercent * d / 100;
    double bounds[4];  // top, left, bottom, right
    if (path_query(path, PATH_Q_BOUNDS, bounds) < 0) return nullptr;
    std::vector<Edge> edges;
    collectEdges(path, d, bounds[1] + s, edges);
    Contour* loop = contour_create(1);
    if (!loop) throw std::bad_alloc();
    try {
        if (!edges.empty()) sweep(edges, bounds[1] + s, bounds[3] - s, d, inset, loop);
    } catch (const std::bad_alloc&) {
        contour_destroy(loop);
        throw;
    }
    // The loop joins the path whole, so that the path's extent takes in all of its points.
    Path* fill = path_create(1);
    if (!fill || path_addLoop(fill, loop) != 0) {
        contour_destroy(loop);
        if (fill) path_destroy(fill);
        throw std::bad_alloc();
    }
    return fill;
}

void replayKept(BandFillState& st, const DocObject* obj) {
    auto found = st.kept.find(obj);
    if (found != st.kept.end()) plot_replayCachedLoops(found->second, 0);
}

int32_t band_listener(uint32_t code, intptr_t data, void*) {
    PlotModule& m = plot_module();
    BandFillState* st = m.bandFill;
    auto* rec = reinterpret_cast<BusRecordHeader*>(data);
    if (!st || (rec && rec->document != st->document)) return 0;
    switch (code) {
        case MSG_JOB_OBJECT_PATH: {
            auto* job = reinterpret_cast<PlotJobRecord*>(data);
            if (!job || !job->path) return 0;
            const PlotState& s = m.plotState;
            const double d =
                s.fillDistance * ((s.flags & PLOT_F_DOCUMENT_COORDS) && s.scale > 0 ? s.scale : 1);
            Path* fill = band_fillPath(static_cast<Path*>(job->path), d, BAND_START_PERCENT,
                                       BAND_INSET_PERCENT);
            st->justFilled = job->header.object;
            if (!fill) return 0;
            plot_replayCachedLoops(fill, 0);
            if (st->keep && job->header.object) {
                try {
                    Path*& slot = st->kept[job->header.object];
                    if (slot) path_destroy(slot);
                    slot = fill;
                    return 0;
                } catch (const std::bad_alloc&) {
                    // Not kept: the later passes go without this object's fill.
                }
            }
            path_destroy(fill);
            return 0;
        }
        case MSG_JOB_OBJECTS_END:
            st->firstPassEnded = true;
            return 0;
        case MSG_DRAW_OBJECT_END:
            if (rec && st->firstPassEnded && rec->object != st->justFilled)
                replayKept(*st, rec->object);
            st->justFilled = nullptr;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

Path* band_fillPath(Path* path, double d, double startPercent, double insetPercent) {
    if (!path || !(d > 0) || !std::isfinite(d)) return nullptr;
    try {
        return fillOf(path, d, startPercent, insetPercent);
    } catch (const std::bad_alloc&) {
        outrep_keep(BAND_STR_NO_MEMORY);
        return nullptr;
    }
}

int32_t band_start(Document* doc) {
    PlotModule& m = plot_module();
    band_end(doc);
    auto* st = new (std::nothrow) BandFillState{};
    if (!st) return BAND_NO_MEMORY;
    st->document = doc;
    st->keep = m.plotState.flags & PLOT_F_PATH_CACHE_STATE;
    st->listener = message_register(band_listener, LISTEN_CLASSES, LISTEN_PRIORITY, nullptr);
    m.bandFill = st;
    return BAND_OK;
}

int32_t band_end(Document*) {
    PlotModule& m = plot_module();
    if (!m.bandFill) return BAND_OK;
    BandFillState* st = m.bandFill;
    message_unregister(st->listener);
    for (auto& [obj, fill] : st->kept)
        path_destroy(fill);
    delete st;
    m.bandFill = nullptr;
    return BAND_OK;
}
