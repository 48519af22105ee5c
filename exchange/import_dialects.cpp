// The vector formats besides EPS: HP-GL plotter files, the entities of DXF drawings, SALI text
// files and SCANVEC binary files, each written through the same point writer.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "exchange/import_convert.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace {

// Does nothing when no curve run is open, so callers may call it before any straight segment or
// new loop without testing runOpen themselves.
void finish(ImportConversion& c) {
    if (c.runOpen) eps_endCurveRun(c);
}

// Takes back the last point only while its code is 1, the code hpglPair also looks for as a
// pending move. A start from which nothing was drawn therefore does not stay behind as a stray
// point.
void drop(ImportConversion& c) {
    if (c.lastCode == 1) imp_dropLastPoint(c);
}

// The first character alone decides: "-5" and ".5" pass, "PU" does not. Whether the whole token is
// a usable number is left to number().
bool numeric(std::string_view t) {
    return !t.empty() && std::strchr("0123456789.-+", t[0]);
}

// A token's number as the C library reads it; false when it is not finite.
bool number(std::string_view t, double* out) {
    // A string_view has no terminating zero, so the token is copied to get one. Text beyond
    // IMP_SLOT_SIZE - 1 characters is cut off.
    char text[IMP_SLOT_SIZE];
    const size_t n = std::min<size_t>(t.size(), IMP_SLOT_SIZE - 1);
    std::memcpy(text, t.data(), n);
    text[n] = '\0';
    *out = imp_number(text);
    return std::isfinite(*out);
}

// The result is a view into the caller's text and is valid only as long as that text is unchanged.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

// --- HP-GL --------------------------------------------------------------------------------------

// An arc run left open ends in a corner before anything else is drawn.
void cornerAfterRun(ImportConversion& c) {
    if (!c.runOpen) return;
    // imp_rewriteLastPoint gets no code as an argument, so the corner code has to be in lastCode
    // before the call.
    c.lastCode = 2;
    imp_rewriteLastPoint(c);
    c.runOpen = false;
}

// Sets pen, mode and coordinate system for the numbers that follow; what a row leaves at -1 keeps
// its earlier value. After PD and then PR the pen is still down and pairs are relative.
void hpglMnemonic(ImportConversion& c, std::string_view t) {
    struct Row {
        const char* name;
        int32_t pen;  // -1 unchanged, 0 up, 1 down
        int32_t mode;
        int32_t relative;  // -1 unchanged
    };
    static constexpr Row kRows[] = {
        {"IN", 0, HPGL_MODE_NONE, 0},   {"PU", 0, HPGL_MODE_PAIRS, -1},
        {"PD", 1, HPGL_MODE_PAIRS, -1}, {"PA", -1, HPGL_MODE_PAIRS, 0},
        {"PR", -1, HPGL_MODE_PAIRS, 1}, {"AA", -1, HPGL_MODE_ARC, 0},
        {"AR", -1, HPGL_MODE_ARC, 1},   {"CI", -1, HPGL_MODE_CIRCLE, 0},
    };
    for (const Row& r : kRows)
        if (t == r.name) {
            if (r.pen >= 0) c.penDown = r.pen == 1;
            c.hpglMode = r.mode;
            if (r.relative >= 0) c.relative = r.relative == 1;
            return;
        }
    // An unknown mnemonic switches the mode off, so that hpgl_token skips its numbers instead of
    // drawing them as coordinates of the command before.
    c.hpglMode = HPGL_MODE_NONE;
}

void hpglPair(ImportConversion& c, std::string_view a, std::string_view b) {
    cornerAfterRun(c);
    if (c.lastCode == 1 && !c.penDown) {
        // Pen-up moves in a row leave only the last; relative ones add up.
        const double x = c.curX, y = c.curY;
        // The position is saved before the drop and put back for relative moves, since the next
        // pair counts from the dropped point. Pen-up pairs 5,0 and 5,0 thus end as one move by
        // 10,0.
        imp_dropLastPoint(c);
        if (c.relative) {
            c.curX = x;
            c.curY = y;
        }
    }
    double x, y;
    // hpgl_token has already tested that a looks like a number, so only b is tested here. If
    // either cannot be read as a finite number, no point is written.
    if (!numeric(b) || !number(a, &x) || !number(b, &y)) return;
    if (c.penDown)
        imp_lineTo(c, x, y);
    else
        imp_moveTo(c, x, y);
    c.runOpen = false;
}

void hpglCircle(ImportConversion& c, std::string_view t) {
    double r;
    if (!number(t, &r)) return;
    cornerAfterRun(c);
    // The centre is the current position and is read before drop(), which may take back the very
    // move that led there. The circle is a loop of its own and needs no such start.
    const double cx = c.curX, cy = c.curY;
    drop(c);
    imp_ellipseLoop(c, cx, cy, r, r, 0);
}

// --- DXF ----------------------------------------------------------------------------------------

enum DxfEntity : int32_t {
    // Also stands for entities that are not drawn here: dxfValue ignores all values while the
    // entity is DXF_NONE.
    DXF_NONE,
    DXF_LINE,
    DXF_ARC,
    DXF_CIRCLE,
    DXF_POLYLINE,
    DXF_VERTEX,
    DXF_SEQEND
};

// The group codes an entity keeps, by their bit in DxfState::have.
enum : uint32_t {
    G10 = 1u << 0,
    G20 = 1u << 1,
    G11 = 1u << 2,
    G21 = 1u << 3,
    G40 = 1u << 4,
    G50 = 1u << 5,
    G51 = 1u << 6,
    G42 = 1u << 7,
    G70 = 1u << 8,
};

// What dxf_read carries from one code and value pair to the next. The coordinate fields are not
// cleared between entities, so a field counts only when its bit is set in have, which is cleared
// at every code 0.
struct DxfState {
    bool inEntities = false;
    bool sectionNamed = false;  // the last entity name was SECTION: its name follows
    int32_t entity = DXF_NONE;
    uint32_t have = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, r = 0, a0 = 0, a1 = 0, bulge = 0;
    int32_t flags = 0;
    // Asks for a move before the next line or arc. It starts true so that the first entity gets
    // its starting point.
    bool newLoop = true;
    bool inPolyline = false, firstPending = false, closed = false;
    // prevBulge belongs to the vertex already drawn, because a bulge bends the segment that leaves
    // its vertex. The first point is kept for the closing segment.
    double firstX = 0, firstY = 0, prevBulge = 0;
};

bool has(const DxfState& s, uint32_t need) {
    return (s.have & need) == need;
}

// Decides whether an entity from s to e continues the loop at the current point, from its end
// (reversed), or starts a new loop; true when it runs reversed.
bool continues(ImportConversion& c, DxfState& s, double sx, double sy, double ex, double ey) {
    // The nearer end decides the direction. With the current point at (10, 0), a line from (20, 0)
    // to (10, 0) gives ds = 10 and de = 0, so it is drawn reversed, from (10, 0) to (20, 0).
    const double ds = std::hypot(c.curX - sx, c.curY - sy);
    const double de = std::hypot(c.curX - ex, c.curY - ey);
    if (de > ds) {
        if (ds > 0.001) s.newLoop = true;
        return false;
    }
    // Even the nearer end is too far away to join, so the entity starts a new loop in its own
    // direction.
    if (de > 0.001) {
        s.newLoop = true;
        return false;
    }
    return true;
}

// Without newLoop set, nothing is moved and the entity goes on from the current point. Otherwise
// the open run is ended and an unused move is taken back before the new start is written.
void newLoopAt(ImportConversion& c, DxfState& s, double x, double y) {
    if (!s.newLoop) return;
    finish(c);
    drop(c);
    imp_moveTo(c, x, y);
    s.newLoop = false;
}

// The segment of a polyline to (x, y): an arc when the vertex before it had a bulge.
void dxfSegment(ImportConversion& c, DxfState& s, double x, double y) {
    if (s.prevBulge != 0) {
        // A bulge is the tangent of a quarter of the arc's angle, and 229.18 is 4 * 180 / pi. A
        // bulge of 1 gives atan = 0.7854 and so a sweep of 180 degrees, a half circle.
        imp_chordArc(c, x, y, std::atan(s.prevBulge) * 229.1831180524, s.prevBulge);
    } else {
        finish(c);
        imp_lineTo(c, x, y);
    }
}

// Draws the entity whose values have been collected. It runs when the next code 0 arrives or the
// file ends, because only then are all its values known. An entity lacking a required value is
// skipped.
void dxfDraw(ImportConversion& c, DxfState& s) {
    c.relative = false;
    switch (s.entity) {
        case DXF_LINE: {
            if (!has(s, G10 | G20 | G11 | G21)) break;
            finish(c);
            double sx = s.x1, sy = s.y1, ex = s.x2, ey = s.y2;
            if (continues(c, s, sx, sy, ex, ey)) {
                std::swap(sx, ex);
                std::swap(sy, ey);
            }
            newLoopAt(c, s, sx, sy);
            finish(c);
            imp_lineTo(c, ex, ey);
            break;
        }
        case DXF_ARC: {
            if (!has(s, G10 | G20 | G40 | G50 | G51)) break;
            double a1 = s.a1;
            // The end angle is raised by full turns until it is not below the start. From 270 to
            // 90 degrees, ceil(180 / 360) = 1 turn makes it 450, a sweep of 180.
            if (a1 < s.a0) a1 += 360.0 * std::ceil((s.a0 - a1) / 360.0);
            double sweep = a1 - s.a0;
            if (!std::isfinite(sweep)) break;
            const double k = 3.14159265358979323846 / 180;
            // The computed ends are rounded just as dxfValue rounds the coordinates it reads, so
            // both kinds compare alike in continues().
            const double sx = imp_sixDecimals(s.x1 + s.r * std::cos(s.a0 * k));
            const double sy = imp_sixDecimals(s.y1 + s.r * std::sin(s.a0 * k));
            const double ex = imp_sixDecimals(s.x1 + s.r * std::cos(a1 * k));
            const double ey = imp_sixDecimals(s.y1 + s.r * std::sin(a1 * k));
            const bool reversed = continues(c, s, sx, sy, ex, ey);
            if (reversed) sweep = -sweep;
            newLoopAt(c, s, reversed ? ex : sx, reversed ? ey : sy);
            // imp_arc gets only centre and sweep, so the arc starts at the current point.
            // newLoopAt must therefore come first, and a reversed arc begins at its end with a
            // negative sweep.
            imp_arc(c, s.x1, s.y1, sweep);
            break;
        }
        case DXF_CIRCLE:
            if (!has(s, G10 | G20 | G40)) break;
            finish(c);
            drop(c);
            imp_ellipseLoop(c, s.x1, s.y1, s.r, s.r, 0);
            // A circle is complete in itself, so whatever follows must not be joined to it.
            s.newLoop = true;
            break;
        case DXF_POLYLINE:
            // Bit 0 of group 70 marks a closed polyline. Nothing is drawn yet, since the points
            // follow as VERTEX entities.
            s.closed = has(s, G70) && (s.flags & 1);
            break;
        case DXF_VERTEX:
            if (!has(s, G10 | G20)) break;
            if (s.firstPending) {
                finish(c);
                drop(c);
                imp_moveTo(c, s.x1, s.y1);
                s.firstX = s.x1;
                s.firstY = s.y1;
                s.firstPending = false;
            } else {
                dxfSegment(c, s, s.x1, s.y1);
            }
            // Stored after the segment to this vertex is drawn, as it shapes the next one. A
            // vertex without group 42 sets it to 0 and so makes the next segment straight.
            s.prevBulge = has(s, G42) ? s.bulge : 0;
            break;
        case DXF_SEQEND:
            // The closing segment uses the bulge of the last vertex. While firstPending is still
            // set, there was no vertex and so no first point to return to.
            if (s.closed && !s.firstPending) {
                dxfSegment(c, s, s.firstX, s.firstY);
                s.newLoop = true;
            }
            s.inPolyline = false;
            break;
        default:
            break;
    }
    s.entity = DXF_NONE;
}

// The entity that a name in the ENTITIES section starts.
int32_t dxfStart(DxfState& s, std::string_view name) {
    if (name == "LINE" || name == "3DLINE") return DXF_LINE;
    if (name == "ARC") return DXF_ARC;
    if (name == "CIRCLE") return DXF_CIRCLE;
    if (name == "POLYLINE") {
        s.inPolyline = true;
        s.firstPending = true;
        s.closed = false;
        s.prevBulge = 0;
        return DXF_POLYLINE;
    }
    if (name == "VERTEX" && s.inPolyline) return DXF_VERTEX;
    if (name == "SEQEND" && s.inPolyline) return DXF_SEQEND;
    if (name == "ENDSEC" || name == "EOF") s.inEntities = false;
    return DXF_NONE;
}

void dxfValue(DxfState& s, int32_t code, std::string_view value) {
    if (s.entity == DXF_NONE) return;
    if (code == 70) {
        // v stays 0 when the text is not a number, which reads as an open polyline.
        int32_t v = 0;
        std::from_chars(value.data(), value.data() + value.size(), v);
        s.flags = v;
        s.have |= G70;
        return;
    }
    struct Slot {
        int32_t code;
        uint32_t bit;
        double DxfState::*field;
    };
    static constexpr Slot kSlots[] = {
        {10, G10, &DxfState::x1}, {20, G20, &DxfState::y1},    {11, G11, &DxfState::x2},
        {21, G21, &DxfState::y2}, {40, G40, &DxfState::r},     {50, G50, &DxfState::a0},
        {51, G51, &DxfState::a1}, {42, G42, &DxfState::bulge},
    };
    for (const Slot& slot : kSlots)
        if (slot.code == code) {
            double v;
            // A value that is not finite leaves its bit unset. dxfDraw then skips an entity that
            // requires it, or takes a missing bulge as 0.
            if (!number(value, &v)) return;
            s.*slot.field = imp_sixDecimals(v);
            s.have |= slot.bit;
            return;
        }
}

// One line of the source without its line end (kept to 255 characters); false at the end.
bool readLine(ImportReader& file, std::string& line) {
    line.clear();
    int ch = file.get();
    // False only when nothing at all is left; an empty line gives true with an empty string.
    if (ch < 0) return false;
    for (; ch >= 0; ch = file.get()) {
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && file.peek() == '\n') file.get();
            break;
        }
        // Longer lines are still read to their end and the excess dropped, so the next call begins
        // at the next line and codes and values stay paired.
        if (line.size() < 255) line.push_back(char(ch));
    }
    return true;
}

}  // namespace

// Adds the token to the carried text, runs every complete command in it and carries the rest over.
// With PD, 10, 20 and no separator at the end, PD is run, but 10 waits because 20 may still grow.
void hpgl_token(ImportConversion& c, const char* token) {
    std::string& text = c.carried;
    text += token;
    // Keeps the carried text bounded by giving up its oldest characters.
    if (text.size() > IMP_HPGL_CARRIED_CHARS) text.erase(0, text.size() - IMP_HPGL_CARRIED_CHARS);
    std::vector<std::string_view>& t = c.hpglTokens;
    const bool separator = hpgl_splitText(text, t);
    // Slots i < usable are used; the last one only after a separator, since the next file
    // token may continue it.
    const size_t usable = t.empty() ? 0 : t.size() - 1 + (separator ? 1 : 0);
    size_t i = 0;
    while (i < usable) {
        const std::string_view s = t[i];
        if (!numeric(s)) {
            if (s.size() == 2) hpglMnemonic(c, s);
            ++i;
            continue;
        }
        // How many numbers one step of the current command takes: a coordinate pair, an arc's
        // centre and sweep, or a circle's radius.
        const size_t group = c.hpglMode == HPGL_MODE_PAIRS    ? 2
                             : c.hpglMode == HPGL_MODE_ARC    ? 3
                             : c.hpglMode == HPGL_MODE_CIRCLE ? 1
                                                              : 0;
        if (group == 0) {
            ++i;
            continue;
        }
        // The group is not complete yet, so its numbers stay in the carried text until the next
        // call.
        if (i + group > usable) break;
        if (c.hpglMode == HPGL_MODE_PAIRS) {
            hpglPair(c, s, t[i + 1]);
        } else if (c.hpglMode == HPGL_MODE_ARC) {
            double v[3];
            if (numeric(t[i + 1]) && numeric(t[i + 2]) && number(s, &v[0]) &&
                number(t[i + 1], &v[1]) && number(t[i + 2], &v[2]))
                imp_arcBy(c, v[0], v[1], v[2]);
        } else {
            hpglCircle(c, s);
        }
        i += group;
    }
    // The tokens are views into the carried text, so the rest is put together in a separate string
    // and swapped in last.
    std::string rest;
    for (; i < t.size(); ++i) {
        rest += ';';
        rest += t[i];
    }
    // Keeps the last token marked as complete. Without it, a carried "10" followed by a new "20"
    // would be read as "1020".
    if (separator) rest += ';';
    text.swap(rest);
}

// Turns the records of a loop still marked as a spline loop into code 4, and its last one into a
// corner. splineLoop is cleared first, so a second call changes nothing.
void sali_closeSplineLoop(ImportConversion& c) {
    if (!c.splineLoop) return;
    c.splineLoop = false;
    const int32_t first = c.loopRecord, last = c.stream.count - 1;
    if (first < 1 || first > last) return;
    for (int32_t i = first; i < last; ++i)
        imp_rewriteCode(c, i, 4);
    imp_rewriteCode(c, last, 2);
    c.lastCode = 2;
}

void sali_token(ImportConversion& c, const char* token) {
    text_copy(c.sali[c.saliCount], IMP_SLOT_SIZE, token);
    // Three tokens make a record: code, x and y. The count restarts before the numbers are
    // checked, so a bad record is dropped whole and the next begins at slot 0.
    if (++c.saliCount < 3) return;
    c.saliCount = 0;
    double x, y;
    if (!number(c.sali[1], &x) || !number(c.sali[2], &y)) return;
    const std::string_view code = c.sali[0];
    c.relative = false;
    if (code == "12") {
        // The loop before must be closed before the move, because its end is taken from the
        // current record count.
        sali_closeSplineLoop(c);
        imp_moveTo(c, x, y);
        // Assumed until a 13 or 15 draws a line, so a loop with a straight segment keeps its
        // codes.
        c.splineLoop = true;
    } else if (code == "13" || code == "15") {
        imp_lineTo(c, x, y);
        c.splineLoop = false;
    } else if (code == "14") {
        imp_splineTo(c, x, y);
    }
}

void dxf_read(ImportConversion& c) {
    DxfState s;
    std::string codeLine, value;
    while (!c.cancelled && readLine(c.source, codeLine) && readLine(c.source, value)) {
        imp_progress(c);
        const std::string_view codeText = trimmed(codeLine);
        int32_t code = -1;
        const auto [end, ec] =
            std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        // A code line that is not wholly a number becomes -1, which matches nothing. Its value
        // line has been read all the same, so the pairs stay in step.
        if (ec != std::errc() || end != codeText.data() + codeText.size()) code = -1;
        const std::string_view v = trimmed(value);
        if (code == 0) {
            // Code 0 starts the next entity and thereby ends the one before, which must be drawn
            // before its have bits and flags are cleared below.
            dxfDraw(c, s);
            if (s.inEntities)
                s.entity = dxfStart(s, v);
            else
                s.sectionNamed = v == "SECTION";
            s.have = 0;
            s.flags = 0;
        } else if (!s.inEntities) {
            // The section name counts only in the pair right after SECTION; any other pair clears
            // sectionNamed.
            if (code == 2 && s.sectionNamed && v == "ENTITIES") s.inEntities = true;
            s.sectionNamed = false;
        } else {
            dxfValue(s, code, v);
        }
    }
    // Draws an entity that the file's end cut off from a following code 0.
    dxfDraw(c, s);
}

void scanvec_read(ImportConversion& c) {
    uint8_t head[74];
    if (!c.source.seek(0) || c.source.read(head, sizeof head) != sizeof head) return;
    const int64_t at = bytes::getU32le(head + 10);
    // A stored count above 2147483647 turns negative here and is refused by the next test.
    const int32_t count = int32_t(bytes::getU32le(head + 50));
    if (count <= 0 || at > c.source.size() || !c.source.seek(at)) return;
    // The count cannot reach beyond the records the file holds.
    const int64_t n = std::min<int64_t>(count, (c.source.size() - at) / 12);
    c.relative = false;
    for (int64_t i = 0; i < n && !c.cancelled; ++i) {
        uint8_t rec[12];
        if (c.source.read(rec, sizeof rec) != sizeof rec) break;
        const double x = std::bit_cast<float>(bytes::getU32le(rec));
        const double y = std::bit_cast<float>(bytes::getU32le(rec + 4));
        const double v = std::bit_cast<float>(bytes::getU32le(rec + 8));
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(v)) {
            const double px = imp_sixDecimals(x), py = imp_sixDecimals(y);
            // The third value tells the kind of record: about 7777.7 starts a loop, 0 is a
            // straight line, and others are the sweep of an arc in degrees. The tolerance is
            // needed because a float cannot hold 7777.7 exactly.
            if (std::fabs(v - 7777.7) < 1) {
                finish(c);
                imp_startLoop(c, px, py);
            } else if (v == 0) {
                finish(c);
                imp_lineTo(c, px, py);
            } else {
                // The factor is pi / 720, which turns degrees into a quarter of the angle in
                // radians. A sweep of 90 gives tan(22.5 degrees) = 0.414, the same measure as a
                // DXF bulge.
                imp_chordArc(c, px, py, v, std::tan(v * 0.00436332312975));
            }
        }
        imp_progressAt(c, int32_t(i * 85 / n));
    }
}
