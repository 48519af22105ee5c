// The Boolean operations of the shape passes side by side with Clipper 1 (the yardstick, linked
// only here): union and intersection of two 10 000-vertex stars, the union of a 100 x 100 grid of
// squares sharing edges, and the merge of 200 overlapping letters flattened from DejaVu Sans.
// Each case runs our operation on loop files (as the shape commands call it), our operation on
// loops already in memory, and Clipper; the counter rel_area_diff is |ours - Clipper| / Clipper.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ft2build.h>
#include <unistd.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/file_io.h"
#include "core/loop_info.h"
#include "core/system.h"
#include "platform/paths.h"
#include "shapes/overlap.h"
#include "shapes/overlap_engine.h"

namespace {

struct XY {
    double x, y;
};
using Ring = std::vector<XY>;

struct Setup {
    Setup() {
        cfg_initIdentity();
        sys_initTempDirectory();
    }
};
Setup& setup() {
    static Setup s;
    return s;
}

Ring star(int vertices, double cx, double cy, double outer, double inner, double turn) {
    Ring r;
    for (int k = 0; k < vertices; ++k) {
        double a = turn + 2 * M_PI * k / vertices;
        double d = k % 2 ? inner : outer;
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

std::vector<Ring> gridOfSquares(int n, double side) {
    std::vector<Ring> out;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double x = i * side, y = j * side;
            out.push_back({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
        }
    return out;
}

// Glyph outlines flattened into polygons (8 steps per curve), in millimetres at 20 mm per em.
struct Flattener {
    Ring* cur;
    std::vector<Ring>* out;
    double scale, dx, dy;
    XY last{};
    XY at(const FT_Vector* v) const { return {dx + v->x * scale, dy + v->y * scale}; }
};
int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->out->emplace_back();
    f->cur = &f->out->back();
    f->last = f->at(to);
    f->cur->push_back(f->last);
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->last = f->at(to);
    f->cur->push_back(f->last);
    return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    XY p0 = f->last, p1 = f->at(c), p2 = f->at(to);
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, u = 1 - t;
        f->cur->push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                           u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    f->last = p2;
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    XY p0 = f->last, p1 = f->at(c1), p2 = f->at(c2), p3 = f->at(to);
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, u = 1 - t;
        f->cur->push_back(
            {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    f->last = p3;
    return 0;
}

// 200 letters without counters, placed at random so that they overlap.
std::vector<Ring> letters() {
    std::vector<Ring> out;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) ||
        FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face))
        return out;
    const char* set = "EFGHIJKLMNSTUVWXYZ";
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> pos(0, 120);
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    for (int i = 0; i < 200; ++i) {
        if (FT_Load_Char(face, FT_ULong(set[i % 18]), FT_LOAD_NO_SCALE)) continue;
        Flattener f{nullptr, &out, 20.0 / face->units_per_EM, pos(rng), pos(rng)};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &f);
    }
    // Drop closing points that repeat the start.
    for (Ring& r : out)
        if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y) r.pop_back();
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

std::vector<ContourPoint> streamOf(const std::vector<Ring>& rings) {
    std::vector<ContourPoint> pts;
    for (const Ring& r : rings) {
        for (size_t i = 0; i < r.size(); ++i)
            pts.push_back({i ? PT_LINE : PT_START, r[i].x, r[i].y});
        pts.push_back({PT_LINE, r[0].x, r[0].y});
    }
    return pts;
}

std::string writeFile(const std::vector<ContourPoint>& pts) {
    char name[64];
    int fd = sys_createTempFile(name, sizeof name);
    PointStreamHeader h = cfile_makeStreamHeader(int32_t(pts.size()), 0, 0, 0, 0);
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(h, raw);
    fio_writeAt(fd, 0, raw, sizeof raw);
    FioWriter w(fd, CFILE_STREAM_HEADER_SIZE);
    for (const ContourPoint& p : pts)
        cfile_encodeRawPoint(p, w.reserve(CFILE_RAW_POINT_SIZE));
    w.flush();
    ::close(fd);
    return name;
}

std::vector<ContourPoint> readFile(const std::string& name) {
    std::vector<ContourPoint> pts;
    int fd = ::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str(), O_RDONLY);
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    if (fd < 0 || !fio_readAt(fd, 0, raw, sizeof raw)) return pts;
    PointStreamHeader h = cfile_decodeStreamHeader(raw);
    FioReader in(fd, CFILE_STREAM_HEADER_SIZE,
                 CFILE_STREAM_HEADER_SIZE + 20 * int64_t(h.pointCount));
    for (int32_t i = 0; i < h.pointCount; ++i)
        pts.push_back(cfile_decodeRawPoint(in.next(CFILE_RAW_POINT_SIZE)));
    ::close(fd);
    return pts;
}

double areaOf(const std::vector<ContourPoint>& pts) {
    double a = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        if ((pts[i].code & 0xF) != PT_START) a += pts[i - 1].x * pts[i].y - pts[i].x * pts[i - 1].y;
    return std::fabs(a) / 2;
}

void removeTemp(const std::string& name) {
    ::unlink(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str());
}

// --- Clipper ----------------------------------------------------------------------------------

constexpr double kScale = 1e7;

ClipperLib::Paths pathsOf(const std::vector<Ring>& rings) {
    ClipperLib::Paths out;
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        for (const XY& q : r)
            p.push_back({ClipperLib::cInt(std::llround(q.x * kScale)),
                         ClipperLib::cInt(std::llround(q.y * kScale))});
        out.push_back(p);
    }
    return out;
}

double clipperArea(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths)
        a += ClipperLib::Area(p);
    return std::fabs(a) / (kScale * kScale);
}

ClipperLib::Paths clip(const std::vector<Ring>& a, const std::vector<Ring>* b,
                       ClipperLib::ClipType type) {
    ClipperLib::Clipper c;
    c.AddPaths(pathsOf(a), ClipperLib::ptSubject, true);
    if (b) c.AddPaths(pathsOf(*b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// --- Cases ------------------------------------------------------------------------------------

struct Case {
    std::vector<Ring> a, b;  // b empty: merge the loops of a
    int keep;
};

const Case& starCase() {
    static Case c{
        {star(10000, 0, 0, 100, 50, 0)}, {star(10000, 0, 0, 103, 48, 0.37 * 2 * M_PI / 10000)}, 0};
    return c;
}
const Case& gridCase() {
    static Case c{gridOfSquares(100, 10), {}, 0};
    return c;
}
const Case& letterCase() {
    static Case c{letters(), {}, 0};
    return c;
}

// Our operation on loop files, as the shape commands run it.
double runFiles(const Case& c, int keep, benchmark::State& state) {
    std::vector<ContourPoint> a = streamOf(c.a), b = streamOf(c.b);
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string na = writeFile(a), nb = c.b.empty() ? std::string() : writeFile(b);
        state.ResumeTiming();
        if (c.b.empty()) {
            int fd = ::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), na).c_str(), O_RDWR);
            int merged = overlap_mergeLoops(fd, na.c_str(), -1, 0);
            ::close(merged);
        } else {
            overlap_combineFiles(na.c_str(), nb.c_str(), keep, keep, 0, 0, 0);
        }
        state.PauseTiming();
        area = areaOf(readFile(c.b.empty() ? na : nb));
        removeTemp(na);
        if (!nb.empty()) removeTemp(nb);
        state.ResumeTiming();
    }
    return area;
}

// Our operation on loops already in memory and turned the right way.
double runMemory(const Case& c, int keep, benchmark::State& state) {
    LoopSet a, b;
    a.pts = streamOf(c.a);
    b.pts = streamOf(c.b);
    ovl_buildInfos(a, 1.5);
    ovl_buildInfos(b, 1.5);
    double area = 0;
    for (auto _ : state) {
        LoopSet x = a, y = b;
        CrossingLists lists;
        ovl_findCrossings(x, -1, y, -1, lists);
        ovl_classify(x, -1, lists.a, y, -1, 0);
        ovl_classify(y, -1, lists.b, x, -1, 0);
        PassOutput out{};
        ovl_resetOutput(out, -1);
        ovl_trace(x, -1, y, -1, lists, keep, keep, 0, out);
        area = areaOf(out.buffer);
    }
    return area;
}

enum class Run { Files, Memory, Clipper };

// One case one way; ours report the area and its relative difference from Clipper's.
void bench(benchmark::State& state, const Case& (*which)(), int keep, Run run) {
    const Case& c = which();
    auto type = keep ? ClipperLib::ctIntersection : ClipperLib::ctUnion;
    const std::vector<Ring>* b = c.b.empty() ? nullptr : &c.b;
    if (run == Run::Clipper) {
        for (auto _ : state)
            benchmark::DoNotOptimize(clip(c.a, b, type));
        return;
    }
    setup();
    double ours = run == Run::Files ? runFiles(c, keep, state) : runMemory(c, keep, state);
    double theirs = clipperArea(clip(c.a, b, type));
    state.counters["area"] = ours;
    state.counters["rel_area_diff"] = std::fabs(ours - theirs) / theirs;
}

struct Entry {
    const char* name;
    const Case& (*which)();
    int keep;
    Run run;
};
const Entry kEntries[] = {
    {"StarUnion_Files", starCase, 0, Run::Files},
    {"StarUnion_Memory", starCase, 0, Run::Memory},
    {"StarUnion_Clipper", starCase, 0, Run::Clipper},
    {"StarIntersection_Files", starCase, 1, Run::Files},
    {"StarIntersection_Clipper", starCase, 1, Run::Clipper},
    {"GridUnion_Files", gridCase, 0, Run::Files},
    {"GridUnion_Clipper", gridCase, 0, Run::Clipper},
    {"LetterMerge_Files", letterCase, 0, Run::Files},
    {"LetterMerge_Clipper", letterCase, 0, Run::Clipper},
};
const bool kRegistered = [] {
    for (const Entry& e : kEntries)
        benchmark::RegisterBenchmark(e.name, bench, e.which, e.keep, e.run)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
