// What the shape benchmarks share: the temp directory, letters of DejaVu Sans flattened into
// polygons through FreeType, loop files written and read as the shape commands use them, and the
// conversion to Clipper 1 (the yardstick, linked only into the benchmarks).
#pragma once

#include <fcntl.h>
#include <ft2build.h>
#include <unistd.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace shapebench {

struct XY {
    double x, y;
};
using Ring = std::vector<XY>;

// Gives the process an identity and then its temp directory, which writeFile, readFile and
// removeTemp all work in. There is no destructor, so nothing is torn down at exit.
struct Setup {
    Setup() {
        cfg_initIdentity();
        sys_initTempDirectory();
    }
};
// The static is built at the first call and shared by later ones, so several benchmarks in one
// program run the initialisation once.
inline Setup& setup() {
    static Setup s;
    return s;
}

// Glyph outlines flattened into polygons (8 steps per curve), in millimetres.
struct Flattener {
    // Points at the last ring of *out. It is null until the first moveTo, so a contour has to
    // begin with a move.
    Ring* cur;
    std::vector<Ring>* out;
    // Millimetres per font unit, and the letter's origin in millimetres. With 2048 units to an em
    // of 10 mm, the coordinate 1024 lands 5 mm from the origin.
    double scale, dx, dy;
    // End of the previous segment. FreeType hands a curve callback its control and end points but
    // not its start, so the start is kept here.
    XY last{};
    XY at(const FT_Vector* v) const { return {dx + v->x * scale, dy + v->y * scale}; }
};
// Opens a new ring. Like the other callbacks it returns 0, because FT_Outline_Decompose stops at
// any other value.
inline int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->out->emplace_back();
    // Taken afresh for each contour, since emplace_back may move the rings and leave the old
    // pointer dangling.
    f->cur = &f->out->back();
    f->last = f->at(to);
    f->cur->push_back(f->last);
    return 0;
}
inline int lineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->last = f->at(to);
    f->cur->push_back(f->last);
    return 0;
}
inline int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    XY p0 = f->last, p1 = f->at(c), p2 = f->at(to);
    // Starts at 1 because p0 is already in the ring as the end of the segment before. At i = 8, t
    // is 1 and u is 0, which yields p2 exactly; at i = 4 the weights are 1/4, 1/2 and 1/4.
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, u = 1 - t;
        f->cur->push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                           u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    f->last = p2;
    return 0;
}
inline int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    XY p0 = f->last, p1 = f->at(c1), p2 = f->at(c2), p3 = f->at(to);
    // Same stepping as in conicTo with the cubic weights: at i = 4 they are 1/8, 3/8, 3/8 and 1/8.
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, u = 1 - t;
        f->cur->push_back(
            {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    f->last = p3;
    return 0;
}

// DejaVu Sans, opened for the letters of one benchmark case.
class BenchFont {
  public:
    BenchFont() {
        // FreeType returns 0 for success, hence the negations. The face is opened only if the
        // library started; a missing font file leaves ok_ false and letter() then returns -1.
        ok_ = !FT_Init_FreeType(&lib_) &&
              !FT_New_Face(lib_, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face_);
    }
    ~BenchFont() {
        // The face goes first: FT_Done_FreeType releases the faces still open, so the reverse
        // order would free it twice.
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    // A copy would release the same FreeType handles a second time.
    BenchFont(const BenchFont&) = delete;
    BenchFont& operator=(const BenchFont&) = delete;
    bool ok() const { return ok_; }
    // Appends the loops of the letter at (x, y), em millimetres high; its advance in mm, or -1.
    double letter(FT_ULong ch, double em, double x, double y, std::vector<Ring>& out) {
        // FT_LOAD_NO_SCALE leaves the outline and the advance in font units, so one factor
        // converts both. On failure nothing has been appended to out.
        if (!ok_ || FT_Load_Char(face_, ch, FT_LOAD_NO_SCALE)) return -1;
        double scale = em / face_->units_per_EM;
        // out may already hold earlier letters; the trimming below starts at this letter's first
        // ring.
        size_t first = out.size();
        Flattener f{nullptr, &out, scale, x, y};
        FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
        FT_Outline_Decompose(&face_->glyph->outline, &funcs, &f);
        // Closing points that repeat the start are dropped.
        for (size_t k = first; k < out.size(); ++k) {
            Ring& r = out[k];
            // Exact comparison works because equal font coordinates pass through the same
            // arithmetic in at(), and the last step of a curve returns its end point unchanged.
            if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y)
                r.pop_back();
        }
        return face_->glyph->advance.x * scale;
    }

  private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

// --- Loop files -------------------------------------------------------------------------------

inline std::vector<ContourPoint> streamOf(const std::vector<Ring>& rings) {
    // A ring of n points becomes n + 1: a PT_START, n - 1 lines and a line back to the start, so a
    // square gives five. Rings must not be empty, since r[0] is read for the closing line.
    std::vector<ContourPoint> pts;
    for (const Ring& r : rings) {
        for (size_t i = 0; i < r.size(); ++i)
            pts.push_back({i ? PT_LINE : PT_START, r[i].x, r[i].y});
        pts.push_back({PT_LINE, r[0].x, r[0].y});
    }
    return pts;
}

// Returns the bare file name without its directory; readFile and removeTemp add the temp directory
// themselves.
inline std::string writeFile(const std::vector<ContourPoint>& pts) {
    char name[64];
    const UniqueFd file(sys_createTempFile(name, sizeof name));
    const int fd = file.get();
    PointStreamHeader h = cfile_makeStreamHeader(int32_t(pts.size()), 0, 0, 0, 0);
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(h, raw);
    fio_writeAt(fd, 0, raw, sizeof raw);
    // The points follow directly behind the header, which was written separately at offset 0.
    FioWriter w(fd, CFILE_STREAM_HEADER_SIZE);
    for (const ContourPoint& p : pts)
        cfile_encodeRawPoint(p, w.reserve(CFILE_RAW_POINT_SIZE));
    // Has to come before the return, where file closes the descriptor the writer still uses.
    w.flush();
    return name;
}

inline std::vector<ContourPoint> readFile(const std::string& name) {
    std::vector<ContourPoint> pts;
    const UniqueFd file(
        ::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str(), O_RDONLY));
    const int fd = file.get();
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    // A file that can't be opened or has no complete header gives an empty vector, the same result
    // as a file of no points.
    if (fd < 0 || !fio_readAt(fd, 0, raw, sizeof raw)) return pts;
    PointStreamHeader h = cfile_decodeStreamHeader(raw);
    // The reader's range ends after 20 bytes per point: 1000 points end 20 000 bytes behind the
    // header. The product is 64-bit because it would overflow 32 bits above some 107 million
    // points.
    FioReader in(fd, CFILE_STREAM_HEADER_SIZE,
                 CFILE_STREAM_HEADER_SIZE + 20 * int64_t(h.pointCount));
    for (int32_t i = 0; i < h.pointCount; ++i)
        pts.push_back(cfile_decodeRawPoint(in.next(CFILE_RAW_POINT_SIZE)));
    return pts;
}

// The region's area: loops closed by repeating their start, holes running against their outer
// loop.
inline double areaOf(const std::vector<ContourPoint>& pts) {
    // Sums the cross products of neighbouring points, twice the signed area. A pair ending in
    // PT_START is skipped, as it would join two separate loops. A 10 x 10 square adds 200 and a 4
    // x 4 hole running the other way -32, so the result is 168 / 2 = 84.
    double a = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        if ((pts[i].code & 0xF) != PT_START) a += pts[i - 1].x * pts[i].y - pts[i].x * pts[i - 1].y;
    return std::fabs(a) / 2;
}

inline void removeTemp(const std::string& name) {
    ::unlink(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str());
}

// --- Clipper ----------------------------------------------------------------------------------

inline ClipperLib::Paths pathsOf(const std::vector<Ring>& rings, double scale) {
    // Clipper 1 works on integers, so scale sets the resolution: at 1000, 1.2346 mm becomes 1235.
    // Its closed paths need no repeated start point, unlike the stream of streamOf.
    ClipperLib::Paths out;
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        for (const XY& q : r)
            p.push_back({ClipperLib::cInt(std::llround(q.x * scale)),
                         ClipperLib::cInt(std::llround(q.y * scale))});
        out.push_back(p);
    }
    return out;
}

// Takes the scale that was given to pathsOf and divides by its square. Areas are signed, so holes
// subtract before the absolute value is taken.
inline double clipperArea(const ClipperLib::Paths& paths, double scale) {
    double a = 0;
    for (const auto& p : paths)
        a += ClipperLib::Area(p);
    return std::fabs(a) / (scale * scale);
}

// --- GEOS -------------------------------------------------------------------------------------

// The second yardstick: polygons of the rings, made valid one by one.
struct Geos {
    // Geometries handed out by the methods below belong to the caller, who destroys them through
    // this handle while the Geos object still lives.
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    Geos() = default;
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    // Null for a ring of fewer than three points, or one GEOS refuses.
    GEOSGeometry* polygon(const Ring& r) {
        if (r.size() < 3) return nullptr;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
        // GEOS wants a ring whose last point equals its first. The index wraps for that: in a
        // triangle, k = 3 reads r[0] again.
        for (size_t k = 0; k <= r.size(); ++k)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(k), r[k % r.size()].x, r[k % r.size()].y);
        GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, seq);
        // The ring takes over the sequence and the polygon takes over the ring, so destroying p
        // below releases all three.
        GEOSGeometry* p = ring ? GEOSGeom_createPolygon_r(h, ring, nullptr, 0) : nullptr;
        if (!p) return nullptr;
        // Builds a new geometry and leaves p to be freed here. A ring that crosses itself may come
        // back as several polygons.
        GEOSGeometry* v = GEOSMakeValid_r(h, p);
        GEOSGeom_destroy_r(h, p);
        return v;
    }
    // All rings as one collection (for a union of them all).
    GEOSGeometry* collection(const std::vector<Ring>& rings) {
        std::vector<GEOSGeometry*> parts;
        for (const Ring& r : rings)
            if (GEOSGeometry* p = polygon(r)) parts.push_back(p);
        // The collection takes over the geometries but not the array of pointers, so parts may go
        // out of scope. Overlapping members stay separate here.
        return GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                           unsigned(parts.size()));
    }
    // The region of the rings (their union).
    GEOSGeometry* region(const std::vector<Ring>& rings) {
        // A single usable ring needs no union. One of fewer than three points falls through to the
        // union of an empty collection.
        if (rings.size() == 1 && rings[0].size() >= 3) return polygon(rings[0]);
        GEOSGeometry* c = collection(rings);
        GEOSGeometry* u = GEOSUnaryUnion_r(h, c);
        // The union is a new geometry and does not consume its input.
        GEOSGeom_destroy_r(h, c);
        return u;
    }
    // A null geometry, as polygon() returns for a refused ring, counts as area 0.
    double area(const GEOSGeometry* g) {
        double a = 0;
        if (g) GEOSArea_r(h, g, &a);
        return a;
    }
};

}  // namespace shapebench
