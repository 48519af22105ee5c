// The path of each printed object: collected in the path buffer while the object is drawn, then
// written as PostScript path operators or as filled and stroked polygons when the object ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/spline.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "platform/numtext.h"

namespace {

// With no portWrite service set the text is dropped, and the caller gets no sign of it.
void psText(const char* text) {
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, text, 0);
}

// The record lives in this stack frame, so a receiver must not keep its address after the call.
// The result counts when the colour is sent: zero tells prn_objectEnd that the colour line is
// still its own to write.
int32_t sendJob(uint32_t code, Document* doc, DocObject* obj) {
    BusJobRecord rec{{BUSREC_JOB, int32_t(sizeof(BusJobRecord)), doc, obj}, 0};
    return message_send(code, reinterpret_cast<intptr_t>(&rec), 0);
}

void rectClip(double l, double b, double r, double t) {
    char line[96];
    psText("newpath");
    num_snprintf(line, sizeof line, "%.2lf %.2lf m", l, b);
    psText(line);
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", r, b);
    psText(line);
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", r, t);
    psText(line);
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", l, t);
    psText(line);
    psText("closepath");
    // PostScript's clip intersects with the clip in force, so initclip has to come first; without
    // it a tile's rectangle would be cut down by the one set before it. initclip leaves the
    // current path alone, so the rectangle built above is still there for clip.
    psText("initclip");
    psText("clip");
}

bool filling(const PrintRecord& r, const DocObject* obj) {
    return r.fillObjects && obj && !(obj->flags & OBJ_F_OUTLINE_ONLY);
}

}  // namespace

// Starts from pure black (0, 0, 0, 1), which stands when no psObjectColour service is set; a
// service changes the array in place. prn_objectEnd writes these values out, so the pen has to be
// set before the object ends.
void prn_psPen(Document* doc, DocObject* obj, int32_t pen) {
    double* cmyk = prn_module().cmyk;
    cmyk[0] = cmyk[1] = cmyk[2] = 0;
    cmyk[3] = 1;
    if (auto colour = output_services().psObjectColour) colour(doc, obj, pen, cmyk);
}

void prn_objectBegin(Document*, DocObject*) {
    cmdl_pathBufferReset();
}

// The colour line or the GDI begin goes out ahead of prn_emitPath, and the end message or call
// follows it, so begin and end enclose the path. Without a print record the object is left
// unprinted.
void prn_objectEnd(Document* doc, DocObject* obj) {
    PrintRecord* r = prn_record();
    if (!r) return;
    cmdl_pathBufferAdd(doc, 0, nullptr);
    // The progress dialog's cancel button works between objects.
    if (auto process = output_services().processEvents) process();
    if (r->isPostScript) {
        const double* c = prn_module().cmyk;
        char line[96];
        num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf k", c[0], c[1], c[2], c[3]);
        // A handler that answers non-zero takes the place of the colour line.
        if (sendJob(MSG_JOB_PRINT_17, doc, obj) == 0) psText(line);
    } else {
        prn_gdiObjectBegin(doc, obj);
    }
    // prn_emitPath clears fillObjects when it gives up on tiling, so the value is put back
    // afterwards; otherwise the objects that follow would lose their fill too.
    const int16_t fill = r->fillObjects;
    prn_emitPath(doc, obj);
    r->fillObjects = fill;
    if (r->isPostScript)
        sendJob(MSG_JOB_PRINT_18, doc, obj);
    else
        prn_gdiObjectEnd(doc, obj);
    if (!r->isPostScript && r->outlineClipNext) prn_gdiClipToOutline();
    const PathBuffer* b = cmdl_pathBuffer();
    if (b && (b->flags & PATHBUF_F_CLOSING_STOPPED) && obj)
        dbg_trace("*** object %d type %d, open loop(s) detected !", obj->id, obj->kind);
}

namespace {

// The path of one object held in memory while it is printed: its records (snapped), where each
// loop starts with its box, and a box for every run of CHUNK records, so that a tile pass steps
// over runs that lie wholly beyond one side of the tile.
constexpr int32_t CHUNK = 64;

struct ObjectPath {
    std::vector<PathRecord> recs;
    std::vector<int32_t> loopStart;  // record index of each loop's first record
    std::vector<Box> loopBox;
    std::vector<Box> chunkBox;           // records [k * CHUNK, (k + 1) * CHUNK)
    std::vector<uint8_t> chunkStraight;  // 1: no loop start and no curve record inside
};

void widen(Box& b, double x, double y) {
    b.top = std::max(b.top, y);
    b.bottom = std::min(b.bottom, y);
    b.left = std::min(b.left, x);
    b.right = std::max(b.right, x);
}

bool overlaps(const Box& a, const Box& b) {
    return a.left <= b.right && a.right >= b.left && a.bottom <= b.top && a.top >= b.bottom;
}

// Loads the path buffer, snapped unless noSnap; the middle record of a curve group is left as
// it is (the untiled pass snaps it on its way).
bool loadPath(ObjectPath& p, const PrintRecord& r, bool noSnap) {
    if (cmdl_pathBufferReadAll(&p.recs) != PATHBUF_OK) return false;
    const size_t n = p.recs.size();
    for (size_t i = 0; i < n; ++i) {
        PathRecord& rec = p.recs[i];
        // A curve group is stored as codes 9, 9, 8, so a 9 right after a 9 is the second control
        // point.
        const bool middle = rec.code == 9 && i > 0 && p.recs[i - 1].code == 9;
        if (!noSnap && !middle) {
            coord_snapToGrid(&rec.x, r.xUnit, 0);
            coord_snapToGrid(&rec.y, r.yUnit, 0);
        }
        // Record 0 opens a loop even if its code is not 1, so loopBox.back() below has a box to
        // widen.
        if (rec.code == 1 || i == 0) {
            p.loopStart.push_back(int32_t(i));
            p.loopBox.push_back(BOX_EMPTY);
        }
        widen(p.loopBox.back(), rec.x, rec.y);
        if (i % CHUNK == 0) {
            p.chunkBox.push_back(BOX_EMPTY);
            p.chunkStraight.push_back(1);
        }
        widen(p.chunkBox.back(), rec.x, rec.y);
        // A loop start on the first record of a run does not clear the flag. tilePass steps over a
        // run only past its loop's first record, so such a run is still walked in full.
        if ((rec.code == 1 && i % CHUNK != 0) || rec.code == 9 || rec.code == 8)
            p.chunkStraight.back() = 0;
    }
    return true;
}

// Gives 0 inside the tile, widened by the tolerance, or one bit for each side the point lies
// beyond: 1 left, 2 right, 4 above, 8 below. Left and above gives 1 + 4 = 5. Two points whose
// codes share a bit lie beyond the same side, so the straight line between them cannot reach the
// tile.
int32_t tileOutcode(const PrintTileClip& c, double x, double y) {
    const double t = c.tolerance;
    int32_t code = 0;
    if (x < c.tile.left - t) code |= 1;
    if (x > c.tile.right + t) code |= 2;
    if (y > c.tile.top + t) code |= 4;
    if (y < c.tile.bottom - t) code |= 8;
    return code;
}

// Wholly beyond one side of the tile: every step inside it shares that side's outcode bit.
bool beyondOneSide(const PrintTileClip& c, const Box& b) {
    const double t = c.tolerance;
    return b.right < c.tile.left - t || b.left > c.tile.right + t || b.bottom > c.tile.top + t ||
           b.top < c.tile.bottom - t;
}

// Stepping back to the region before the last one undoes the last step: with 8, 1 in the list,
// adding 8 leaves just 8. The list must have room for PRN_WALK_MAX + 1 entries, since the new one
// is stored before the count is cut.
void pushWalk(int32_t* list, int32_t& count, int32_t a) {
    if (count > 1 && list[count - 2] == a) {
        count -= 1;
        return;
    }
    list[count++] = a;
    // Two more full turns around the tile leave its even-odd fill as it was.
    if (count > PRN_WALK_MAX) count -= 16;
}

// Tests the endless line through both points, not the segment. That is enough because the callers
// rule out ends that share an outcode bit: two outside points with no common side lie on opposite
// sides of any stretch the line has in the tile. It also sets c.side, true when the line meets the
// left edge's x at or below the tile's bottom, which prn_walkCorners needs to choose a way round.
// A vertical line leaves c.side as it was.
bool crossesLine(PrintTileClip& c, double px, double py, double x, double y) {
    const Box& t = c.tile;
    const double T = c.crossing;
    if (x == px) return t.left - px < T && px - t.right < T;
    const double k = (y - py) / (x - px), b = py - k * px;
    if (k == 0) {
        c.side = py <= t.bottom;
        return t.bottom - py < T && py - t.top < T;
    }
    const double yl = k * t.left + b, yr = k * t.right + b;
    const double xt = (t.top - b) / k, xb = (t.bottom - b) / k;
    c.side = yl <= t.bottom;
    return (t.bottom - yl < T && yl - t.top < T) || (t.bottom - yr < T && yr - t.top < T) ||
           (t.left - xt < T && xt - t.right < T) || (t.left - xb < T && xb - t.right < T);
}

// Even-odd crossing count of a ray from (cx, cy) to the right with the edge a-b.
bool rayCrosses(double cx, double cy, double ax, double ay, double bx, double by) {
    // Counting a height equal to cy as not above makes a corner shared by two edges count once. It
    // also drops level edges, so the division below never meets by == ay.
    if ((ay > cy) == (by > cy)) return false;
    return ax + (cy - ay) * (bx - ax) / (by - ay) > cx;
}

void setStatus(const PrintRecord& r, int32_t row, int32_t rows) {
    char band[64];
    num_snprintf(band, sizeof band, "Band# %d/%d", row, rows);
    if (dbg_switches().traceOn) {
        num_snprintf(band, sizeof band, "Band# %d/%d (%d/%d)", row, rows, r.tileCount,
                     r.retryCount);
        dbg_trace("%s", band);
    }
    prn_setStatusText(band);
}

// Non-zero means the collector is full: untiledPass then writes a piece and goes on, while
// tilePass treats it as an overflow.
int16_t collect(bool ps, const PathRecord& rec) {
    return ps ? prn_psCollect(rec) : prn_gdiCollect(rec);
}

int16_t writePath(bool ps, Document* doc, DocObject* obj, int16_t final) {
    return ps ? prn_psWritePath(doc, obj, final) : prn_gdiWritePath(doc, obj, final);
}

void clipWhole(bool ps) {
    if (ps)
        prn_psPath(nullptr);
    else
        prn_gdiClip(nullptr, nullptr);
}

// Writes the path in pieces whenever the collector fills up, so its length is not bounded by
// pointLimit. Setting subpathOpen makes prn_psWritePath open the object with "*u" at its first
// move instead of painting a path that is not there yet.
void untiledPass(const ObjectPath& p, bool ps, Document* doc, DocObject* obj, bool noSnap) {
    PrintRecord* r = prn_record();
    clipWhole(ps);
    setStatus(*r, 1, 1);
    r->subpathOpen = 1;
    const size_t n = p.recs.size();
    for (size_t i = 0; i < n; ++i) {
        PathRecord rec = p.recs[i];
        if (!noSnap) {
            coord_snapToGrid(&rec.x, r->xUnit, 0);
            coord_snapToGrid(&rec.y, r->yUnit, 0);
        }
        // If the collector fills on the very last record, that write is already the final one. A
        // final PostScript write empties the buffer, so the check after the loop does not write
        // again.
        if (collect(ps, rec)) writePath(ps, doc, obj, i == n - 1 ? 1 : 0);
    }
    if (ps ? !r->pointBuffer.empty() : r->pointCount > 0) writePath(ps, doc, obj, 1);
}

// One pass over the path for the tile; false when the tile overflowed.
bool tilePass(const ObjectPath& p, Box& tile, bool ps, Document* doc, DocObject* obj,
              int32_t* points) {
    PrintRecord* r = prn_record();
    PrintTileClip& c = r->clip;
    // prn_psPath may snap the tile in place, so the corners are set after it, and prn_emitPath
    // measures the width again when the pass returns.
    if (ps)
        prn_psPath(&tile);
    else {
        const double rect[4] = {tile.top, tile.left, tile.bottom, tile.right};
        const double box[4] = {r->objectBox.top, r->objectBox.left, r->objectBox.bottom,
                               r->objectBox.right};
        prn_gdiClip(rect, box);
    }
    prn_setTileCorners(tile);
    r->subpathOpen = 1;
    int32_t enclosing = 0;
    bool overflow = false;
    const double cx = (tile.left + tile.right) / 2, cy = (tile.bottom + tile.top) / 2;
    std::vector<PathRecord> out;
    out.reserve(64);
    const int32_t n = int32_t(p.recs.size());
    const int32_t loops = int32_t(p.loopStart.size());

    auto put = [&](bool keepGoing) {
        for (const PathRecord& o : out)
            if (collect(ps, o)) {
                overflow = true;
                if (!keepGoing) return;
            }
    };
    for (int32_t l = 0; l < loops && !overflow; ++l) {
        if (!overlaps(p.loopBox[size_t(l)], tile)) continue;
        const int32_t first = p.loopStart[size_t(l)];
        const int32_t end = l + 1 < loops ? p.loopStart[size_t(l) + 1] : n;
        c.touched = 0;
        // The clipper may drop the loop's own first point. Whatever record survives first is
        // turned into a move, so that the loop does not join on to the one before it.
        bool pending = true;
        bool inside = false;  // the tile's centre, for a loop that does not reach the tile
        const PathRecord& start = p.recs[size_t(first)];
        double lastX = start.x, lastY = start.y;
        auto step = [&](const PathRecord* group, int32_t count) {
            const PathRecord& pt = group[count - 1];
            // For a curve the test uses the chord from its start to its end point. At the loop's
            // first record both ends are the same point, so nothing is counted.
            if (rayCrosses(cx, cy, lastX, lastY, pt.x, pt.y)) inside = !inside;
            lastX = pt.x;
            lastY = pt.y;
            out.clear();
            prn_clipToTile(group, count, out);
            if (pending && !out.empty()) {
                out[0].code = 1;
                pending = false;
            }
            put(false);
        };
        for (int32_t i = first; i < end && !overflow; ++i) {
            // A run of straight records wholly beyond one side of the tile only walks around
            // it: its first and last records stand for it.
            const int32_t k = i / CHUNK, last = (k + 1) * CHUNK - 1;
            // The run must lie within the loop and stop short of its last record. Its points share
            // one side, so no straight step between them can enter the tile, steps back and forth
            // cancel in the walk list, and the centre's ray is crossed an odd or even number of
            // times just as by the single line from first to last record.
            if (i % CHUNK == 0 && i > first && last < end - 1 && p.chunkStraight[size_t(k)] &&
                beyondOneSide(c, p.chunkBox[size_t(k)])) {
                step(&p.recs[size_t(i)], 1);
                step(&p.recs[size_t(last)], 1);
                i = last;
                continue;
            }
            PathRecord rec = p.recs[size_t(i)];
            if (i == first) rec.code = 1;
            // A group goes to the clipper whole, as its control points are needed to tell whether
            // the curve reaches the tile. A 9 without two more records in its loop goes on as a
            // single point.
            if (rec.code == 9 && i + 2 < n && i + 2 < end) {
                step(&p.recs[size_t(i)], 3);
                i += 2;
                continue;
            }
            // The path's last record is a line point unless it starts a loop.
            if (i == n - 1 && i != first) rec.code = 2;
            step(&rec, 1);
        }
        if (overflow) break;
        // A loop left open is closed by its chord.
        if (lastX != start.x || lastY != start.y) {
            const PathRecord chord{2, start.x, start.y};
            step(&chord, 1);
            if (overflow) break;
        }
        // A loop that never touched the tile covers either none of it or all of it, so the centre
        // decides for the whole tile. A touched loop that ends outside still has to be led round
        // the corners to its first entry; one that ends inside was already closed by its own last
        // step.
        if (!c.touched) {
            if (inside) ++enclosing;
        } else if (c.prevOutcode != 0) {
            out.clear();
            prn_clipToTile(nullptr, 0, out);
            put(l + 1 == loops);
        }
    }
    // Under even-odd filling, pairs of enclosing loops cancel out: an outline and a hole that both
    // surround the tile give 2 and add nothing, the outline alone gives 1 and adds a rectangle
    // round the tile. A full collector on the fifth point is no overflow, since no point follows
    // it.
    if (!overflow && enclosing % 2 == 1) {
        const int32_t order[5] = {1, 3, 5, 7, 1};
        for (int32_t k = 0; k < 5 && !overflow; ++k)
            if (collect(ps,
                        PathRecord{k == 0 ? 1 : 2, c.compass[order[k]][0], c.compass[order[k]][1]}))
                overflow = k < 4;
    }
    *points = ps ? int32_t(r->pointBuffer.size()) : r->pointCount;
    // An empty tile writes nothing and still counts as done. A failed write is handled like an
    // overflow, so the caller tries again with a narrower tile.
    if (!overflow && *points > 0)
        if (!writePath(ps, doc, obj, 1)) overflow = true;
    clipWhole(ps);
    return !overflow;
}

}  // namespace

// Chooses between one untiled pass and a grid of tiles, each clipped and filled by itself. Tiles
// run from left to right in rows from the bottom up; the row height is fixed, while the width
// follows how full the previous tiles were. An empty path prints nothing, and a path that cannot
// be read sets outputFailed.
void prn_emitPath(Document* doc, DocObject* obj) {
    PrintRecord* r = prn_record();
    PathBuffer* b = cmdl_pathBuffer();
    if (!r || !b || b->pointCount == 0) return;
    int32_t noSnap = 0;
    ini_getInt(cfg_iniSection(), "PRNOSNAP", &noSnap, 0);
    const bool ps = r->isPostScript != 0;
    ObjectPath p;
    if (!loadPath(p, *r, noSnap != 0)) {
        r->outputFailed = 1;
        return;
    }
    PlotModule& plot = plot_module();
    const double tolerance = plot.started ? plot.clipTolerance : 0;
    Box box = BOX_EMPTY;
    for (const Box& l : p.loopBox) {
        box.top = std::max(box.top, l.top);
        box.bottom = std::min(box.bottom, l.bottom);
        box.left = std::min(box.left, l.left);
        box.right = std::max(box.right, l.right);
    }
    // prn_psPath snaps the tile the same way and compares its sides with objectBox by ==, so the
    // box has to be on the same grid.
    coord_snapToGrid(&box.left, r->xUnit, 0);
    coord_snapToGrid(&box.right, r->xUnit, 0);
    coord_snapToGrid(&box.top, r->yUnit, 0);
    coord_snapToGrid(&box.bottom, r->yUnit, 0);
    r->objectBox = box;
    r->tileCount = r->retryCount = 0;
    const int32_t count = int32_t(p.recs.size());
    // An outline can be cut into pieces without changing its look, but a fill cannot, so only
    // filled objects are tiled, and only once their records reach the limit.
    bool tiling = r->fillObjects && count >= r->pointLimit && r->pointLimit > 0;
    if (tiling && !r->capabilities[0]) {
        prn_askFillTooComplex();
        tiling = false;
    }
    if (tiling && box.right > box.left && box.top > box.bottom) {
        r->clip.tolerance = tolerance;
        r->clip.crossing = 3 * tolerance;
        // With 5000 records and a limit of 1000 this is (5 + 1) / 1.5 = 4 rows. At exactly 1000
        // records, 2 / 1.5 is cut to 1 and then raised to the minimum of 2.
        int32_t rows = int32_t((count / r->pointLimit + 1) / 1.5);
        if (rows <= 1) rows = 2;
        const double h = (box.top - box.bottom) / rows;
        const double half = (box.right - box.left) / 2;
        double w = half;
        Box tile{box.bottom + h, box.left, box.bottom, box.left + w};
        int32_t row = 1;
        bool endsRow = false, lastRow = false, first = true, retry = false;
        int32_t retries = 0;
        for (;;) {
            // A retry keeps the same left edge and row with the narrowed right edge; otherwise the
            // tile moves right, or up to a new row that starts again at half the object's width.
            if (!first && !retry) {
                if (endsRow) {
                    w = half;
                    tile.left = box.left;
                    tile.right = box.left + w;
                    tile.bottom += h;
                    tile.top += h;
                    ++row;
                    // Adding h again and again gathers rounding error, so a top within a billionth
                    // of a row counts as reached. It is then set to box.top exactly, which the
                    // edge comparison in prn_psPath relies on.
                    if (tile.top >= box.top - h * 1e-9) {
                        tile.top = box.top;
                        lastRow = true;
                    }
                } else {
                    // Starting from the old right edge, as snapped by the pass, keeps neighbouring
                    // tiles free of gaps and overlaps.
                    tile.left = tile.right;
                    tile.right = tile.left + w;
                }
            }
            first = retry = false;
            endsRow = false;
            if (tile.right >= box.right) {
                tile.right = box.right;
                endsRow = true;
            }
            w = tile.right - tile.left;
            ++r->tileCount;
            setStatus(*r, row, rows);
            int32_t written = 0;
            const bool done = tilePass(p, tile, ps, doc, obj, &written);
            w = tile.right - tile.left;
            if (done) {
                retries = 0;
                // A tile less than half full makes the next one wider by 1 / 0.8: with a limit of
                // 1000, 400 points at width 80 give width 100. The right edge is cut to the
                // object's box on the next round.
                if (written < r->pointLimit * 0.5 && w < box.right - box.left) w /= 0.8;
            } else {
                ++r->retryCount;
                if (ps)
                    prn_psResetPoints();
                else
                    prn_gdiResetPoints();
                if (++retries > PRN_TILE_RETRIES_MAX) {
                    // No tile small enough: the object goes out whole, unfilled.
                    prn_askFillTooComplex();
                    r->fillObjects = 0;
                    if (!(plot.abortRequested)) untiledPass(p, ps, doc, obj, noSnap != 0);
                    return;
                }
                // Each overflow in a row takes off a fifth, so width 100 becomes 80 and then 64.
                // The smaller w also carries over to the tiles that follow.
                tile.right = tile.left + 0.8 * w;
                w = tile.right - tile.left;
                retry = true;
            }
            if (plot.abortRequested) return;
            if (!retry && endsRow && (lastRow || row >= rows)) break;
        }
        return;
    }
    untiledPass(p, ps, doc, obj, noSnap != 0);
}

// Fills the nine compass points: 0 is the centre, then clockwise from 1 at the top left to 8 at
// the left middle. The outer ones lie 5% beyond the tile, so that lines led along them stay out of
// the visible area: a tile from 0 to 100 gets corners at -5 and 105.
void prn_setTileCorners(const Box& t) {
    PrintTileClip& c = prn_record()->clip;
    c.tile = t;
    const double dx = 0.05 * (t.right - t.left), dy = 0.05 * (t.top - t.bottom);
    const double l = t.left - dx, r = t.right + dx, top = t.top + dy, b = t.bottom - dy;
    const double mx = (t.left + t.right) / 2, my = (t.top + t.bottom) / 2;
    const double pts[9][2] = {{mx, my}, {l, top}, {mx, top}, {r, top}, {r, my},
                              {r, b},   {mx, b},  {l, b},    {l, my}};
    std::memcpy(c.compass, pts, sizeof pts);
}

// Turns an outcode into the compass index of its region: 5 (left and above) gives 1, 10 (right and
// below) gives 5. Codes 3 and 7 would need a point both left and right of the tile, so they map to
// 0, as does anything out of range.
int32_t prn_region(int32_t outcode) {
    static const int32_t regions[11] = {0, 8, 4, 0, 2, 1, 3, 0, 6, 7, 5};
    return outcode >= 0 && outcode < 11 ? regions[outcode] : 0;
}

// Records the regions passed from a to b, without a itself, taking the shorter way round the ring
// of 8: from 1 to 8 the distance is 7, so the direction flips and one step does it. Between
// opposite corners both ways are equally long, and c.side tells on which side the line passed the
// tile: from 1 to 5 with c.side set, the walk goes 8, 7, 6, 5 round the bottom left.
void prn_walkCorners(int32_t a, int32_t b) {
    PrintTileClip& c = prn_record()->clip;
    const int32_t distance = std::abs(a - b);
    int32_t dir = b >= a ? 1 : -1;
    if (distance > 4 ||
        (distance == 4 && ((c.side && (a == 1 || a == 5)) || (!c.side && (a == 3 || a == 7)))))
        dir = -dir;
    for (int32_t guard = 0; a != b && guard < 8; ++guard) {
        a += dir;
        if (a == 0) a = 8;
        if (a == 9) a = 1;
        pushWalk(c.walk, c.walkCount, a);
    }
}

// Odd regions are corners and become line points; even ones lie on the straight line between two
// corners and need none. The previous point comes last, so that the next segment enters the tile
// at its true angle.
void prn_addCorners(std::vector<PathRecord>& out) {
    PrintTileClip& c = prn_record()->clip;
    for (int32_t i = 0; i < c.walkCount; ++i) {
        const int32_t region = c.walk[i];
        if (region % 2 == 1)
            out.push_back(PathRecord{2, c.compass[region][0], c.compass[region][1]});
    }
    out.push_back(PathRecord{2, c.prevX, c.prevY});
}

int16_t prn_crossesTile(const PathRecord* group, int32_t count) {
    PrintTileClip& c = prn_record()->clip;
    const PathRecord& end = group[count - 1];
    if (count < 3) return crossesLine(c, c.prevX, c.prevY, end.x, end.y) ? 1 : 0;
    const double x0 = c.prevX, y0 = c.prevY;
    // Polynomial form of the Bezier curve: start + c1 * t + c2 * t^2 + c3 * t^3, which gives the
    // start point at t = 0 and the end point at t = 1.
    const double c1x = 3 * (group[0].x - x0), c1y = 3 * (group[0].y - y0);
    const double c2x = 3 * (group[1].x - 2 * group[0].x + x0);
    const double c2y = 3 * (group[1].y - 2 * group[0].y + y0);
    const double c3x = 3 * (group[0].x - group[1].x) - x0 + end.x;
    const double c3y = 3 * (group[0].y - group[1].y) - y0 + end.y;
    double px = x0, py = y0;
    int32_t pcode = tileOutcode(c, px, py);
    bool crosses = false;
    for (int32_t k = 1; k <= 20; ++k) {
        const double t = k / 20.0;
        const double x = x0 + c1x * t + c2x * t * t + c3x * t * t * t;
        const double y = y0 + c1y * t + c2y * t * t + c3y * t * t * t;
        const int32_t code = tileOutcode(c, x, y);
        // A step with both ends inside needs no count: prn_clipToTile asks about curves whose two
        // ends are outside, so an earlier step has already come in and been counted.
        if (!((code == 0 && pcode == 0) || (code & pcode))) {
            if (code == 0 || pcode == 0 || crossesLine(c, px, py, x, y)) crosses = true;
        }
        px = x;
        py = y;
        pcode = code;
    }
    return crosses ? 1 : 0;
}

// Clips one step against the tile, with state kept in the print record between calls, so a loop
// must begin with a code 1 record and its steps must come in order. Parts inside or crossing are
// passed on uncut, as the clip rectangle trims them; parts outside shrink to a list of regions
// walked, which turns into corner points when the path comes back in. A count of 3 is a curve, and
// a null group closes the loop.
void prn_clipToTile(const PathRecord* group, int32_t count, std::vector<PathRecord>& out) {
    PrintTileClip& c = prn_record()->clip;
    if (!group) {
        // The way back to the first entry is the walk since the last exit followed by the walk
        // saved between the loop's start and that entry. Making the first point the previous one
        // lets prn_addCorners end there.
        c.prevX = c.firstX;
        c.prevY = c.firstY;
        c.prevOutcode = c.firstOutcode;
        for (int32_t i = 0; i < c.savedCount; ++i)
            pushWalk(c.walk, c.walkCount, c.saved[i]);
        prn_addCorners(out);
        return;
    }
    const PathRecord& pt = group[count - 1];
    c.outcode = tileOutcode(c, pt.x, pt.y);
    auto emit = [&] { out.insert(out.end(), group, group + count); };
    const bool curve = count == 3;
    if (pt.code == 1 && !curve) {
        if (c.outcode != 0) {
            c.walkCount = 0;
            c.startedOutside = 1;
        } else {
            emit();
            c.startedOutside = 0;
            // A loop that starts inside: its end returns here.
            c.firstX = pt.x;
            c.firstY = pt.y;
            c.firstOutcode = 0;
            c.savedCount = 0;
        }
    } else if (c.prevOutcode == 0 && c.outcode == 0) {
        c.touched = 1;
        emit();
    } else {
        enum { OUTSIDE, ENTERING, LEAVING, CROSSING } kind;
        // A shared side settles it for a straight step only; a curve may bulge into the tile
        // between two ends on the same side, so it goes on to prn_crossesTile.
        if ((c.prevOutcode & c.outcode) && !curve)
            kind = OUTSIDE;
        else if (c.outcode == 0)
            kind = ENTERING;
        else if (c.prevOutcode == 0)
            kind = LEAVING;
        else
            kind = prn_crossesTile(group, count) ? CROSSING : OUTSIDE;
        if (kind == ENTERING || kind == CROSSING) {
            c.touched = 1;
            // On the first entry of a loop that began outside, the walk so far belongs to the
            // loop's end, so it is saved for closing and no corners are put out for it now.
            if (c.startedOutside) {
                c.firstOutcode = c.prevOutcode;
                c.firstX = c.prevX;
                c.firstY = c.prevY;
                std::memcpy(c.saved, c.walk, sizeof c.walk);
                c.savedCount = c.walkCount;
                c.walkCount = 0;
                c.startedOutside = 0;
            }
            prn_addCorners(out);
            emit();
        } else if (kind == LEAVING) {
            c.touched = 1;
            emit();
        }
        // Entering needs no reset here, because the path can get out again only by leaving, which
        // clears the walk.
        if (kind == CROSSING || kind == LEAVING) c.walkCount = 0;
        if (kind == OUTSIDE && c.prevOutcode != c.outcode)
            prn_walkCorners(prn_region(c.prevOutcode), prn_region(c.outcode));
    }
    c.prevX = pt.x;
    c.prevY = pt.y;
    c.prevOutcode = c.outcode;
}

// Turns the spline segments between knots first and last into curve groups of codes 9, 9, 8 in the
// path buffer. The start point is not added, so the buffer must already stand at knot first.
void prn_psCurve(Document* doc, int32_t first, int32_t last, int16_t) {
    SplineModule& sm = spline_module();
    if (first < 0 || last <= first || last >= sm.splineWork.entries) return;
    const SplineWork& w = sm.splineWork;
    const DeviceRecord* d = dev_module().deviceRecord;
    const double res = d && d->resolution > 0 ? d->resolution : 1.0;
    for (int32_t i = first; i < last; ++i) {
        const double s = w.chord[i];
        const double x0 = w.knotX[i], y0 = w.knotY[i];
        // Scaling by powers of the chord length makes the parameter run from 0 to 1, as Bezier
        // control points need. A straight segment with s = 3 and bx = 1 gives ax = 3, so the
        // points fall at x0 + 1, x0 + 2 and x0 + 3.
        const double ax = s * w.bx[i], ay = s * w.by[i];
        const double bx = s * s * w.cx[i], by = s * s * w.cy[i];
        const double cx = s * s * s * w.dx[i], cy = s * s * s * w.dy[i];
        const double p1x = x0 + ax / 3, p1y = y0 + ay / 3;
        const double p2x = p1x + (ax + bx) / 3, p2y = p1y + (ay + by) / 3;
        const double p3x = x0 + ax + bx + cx, p3y = y0 + ay + by + cy;
        // The buffer takes (across, along) and scales by the resolution.
        const double q1[2] = {p1y / res, p1x / res}, q2[2] = {p2y / res, p2x / res},
                     q3[2] = {p3y / res, p3x / res};
        cmdl_pathBufferAdd(doc, 9, q1);
        cmdl_pathBufferAdd(doc, 9, q2);
        cmdl_pathBufferAdd(doc, 8, q3);
    }
}

// Stores the record in output units and reports full while there is still room for a curve group:
// with a limit of 1000, from the 997th record on. A 9 never reports full, so a write cannot fall
// in the middle of a group.
int16_t prn_psCollect(const PathRecord& rec) {
    PrintRecord* r = prn_record();
    if (!r) return 1;
    r->pointBuffer.push_back(PathRecord{rec.code, rec.x * r->xScale, rec.y * r->yScale});
    r->pointCount = int32_t(r->pointBuffer.size());
    return r->pointCount + 3 >= r->pointLimit && rec.code != 9 ? 1 : 0;
}

int16_t prn_psWritePath(Document*, DocObject* obj, int16_t final) {
    PrintRecord* r = prn_record();
    if (!r) return 0;
    const bool fill = filling(*r, obj);
    char line[160];
    std::vector<PathRecord>& p = r->pointBuffer;
    for (size_t i = 0; i < p.size(); ++i) {
        const PathRecord& rec = p[i];
        // The first move opens the object; a later one first paints what has been written up to
        // then. This also paints a piece left by a non-final write, because the next piece starts
        // with a move.
        if (rec.code == 1) {
            if (r->subpathOpen) {
                psText("*u ");
                r->subpathOpen = 0;
            } else {
                psText(fill ? "f " : "stroke ");
            }
            num_snprintf(line, sizeof line, "%.2lf %.2lf m", rec.x, rec.y);
        } else if (rec.code == 9 && i + 2 < p.size()) {
            num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf %.2lf %.2lf c", rec.x, rec.y,
                         p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
            i += 2;
        } else {
            num_snprintf(line, sizeof line, "%.2lf %.2lf L", rec.x, rec.y);
        }
        psText(line);
    }
    if (final) {
        if (fill) {
            psText("f ");
            psText("*U ");
        } else {
            psText("stroke ");
        }
        p.clear();
    } else if (!p.empty()) {
        // The last point stays behind as a move, so the next piece carries on from where this one
        // stopped.
        PathRecord last = p.back();
        last.code = 1;
        p.assign(1, last);
    }
    r->pointCount = int32_t(p.size());
    return 1;
}

// Drops the points of a tile that overflowed, so that the narrower try starts from an empty
// buffer.
void prn_psResetPoints() {
    if (PrintRecord* r = prn_record()) {
        r->pointBuffer.clear();
        r->pointCount = 0;
    }
}

// Clips to the given tile, or to the whole page when it is null. With PRN_PS_NO_CLIP set it
// returns at once and the tile stays unsnapped.
void prn_psPath(Box* tile) {
    PrintRecord* r = prn_record();
    if (!r || (r->psFlags & PRN_PS_NO_CLIP)) return;
    if (tile) {
        coord_snapToGrid(&tile->left, r->xUnit, 0);
        coord_snapToGrid(&tile->right, r->xUnit, 0);
        coord_snapToGrid(&tile->top, r->yUnit, 0);
        coord_snapToGrid(&tile->bottom, r->yUnit, 0);
        const Box& b = r->objectBox;
        // A side on the object's edge moves out by one unit, so that the outline stays whole.
        const double l = std::floor(tile->left * r->xScale) - (tile->left == b.left ? 1 : 0);
        const double bo = std::floor(tile->bottom * r->yScale) - (tile->bottom == b.bottom ? 1 : 0);
        const double ri = std::floor(tile->right * r->xScale) + (tile->right == b.right ? 1 : 0);
        const double t = std::floor(tile->top * r->yScale) + (tile->top == b.top ? 1 : 0);
        rectClip(l, bo, ri, t);
        return;
    }
    const PlotterSettings& s = dev_module().plotterSettings;
    const DeviceRecord* d = dev_module().deviceRecord;
    const PlotModule& plot = plot_module();
    // On an endless medium the set size does not bound the page, so the job's own extent plus its
    // margins is used for that direction.
    double width = s.width, height = s.height;
    if (d) {
        const PlotState& st = plot.plotState;
        if (d->flags & DEV_F_ENDLESS_LENGTH)
            width = st.jobLength + st.marginAlongStart + st.marginAlongEnd;
        if (d->flags & DEV_F_ENDLESS_WIDTH)
            height = st.jobWidth + st.marginAcrossStart + st.marginAcrossEnd;
        else if (st.flags & PLOT_F_PLUGIN_Y_DOWN)
            height = plot.segRect.top - plot.segRect.bottom;
    }
    rectClip(0, 0, width * r->xScale, height * r->yScale);
}
