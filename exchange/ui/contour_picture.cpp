/*
 * Draws loops of points as black-on-white pictures, taking them from a raw point file in the temp
 * directory or from an array of 16-bit values. Both entry points map their points to pixels, note
 * in a parallel vector where a loop begins, and pass the two to fillLoops, which does the drawing.
 * There a scratch picture holds one loop at a time and is combined into the result, white on black
 * until a final inversion. The file route can also compute scale and origin and hand them back, so
 * that a later call without fit draws with the same mapping.
 */
#include "exchange/ui/contour_picture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

constexpr double kPixelLimit = 30000;  // device coordinates are short integers

bool readPoints(const char* name, PointStreamHeader* header, std::vector<ContourPoint>* points) {
    if (!name || !path_isPlainName(name)) return false;
    const std::string path = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
    uint8_t head[CFILE_STREAM_HEADER_SIZE];
    if (!fio_readAt(fd.get(), 0, head, sizeof head)) return false;
    *header = cfile_decodeStreamHeader(head);
    // A count beyond the file's end reads what is there.
    const int64_t stored =
        (int64_t(st.st_size) - int64_t(CFILE_STREAM_HEADER_SIZE)) / int64_t(CFILE_RAW_POINT_SIZE);
    // std::clamp needs stored to be at least 0, which holds once a whole header could be read. A
    // negative count becomes 0, and the file then gives a picture without loops instead of a
    // failure. The division has already dropped an incomplete last point.
    const int64_t count = std::clamp<int64_t>(header->pointCount, 0, stored);
    std::vector<uint8_t> bytes(size_t(count) * CFILE_RAW_POINT_SIZE);
    if (count > 0 && !fio_readAt(fd.get(), CFILE_STREAM_HEADER_SIZE, bytes.data(), bytes.size()))
        return false;
    points->reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        points->push_back(cfile_decodeRawPoint(&bytes[size_t(i) * CFILE_RAW_POINT_SIZE]));
    return true;
}

// The clamp has to come before the cast, because converting a double outside the range of short is
// undefined. Fractions are cut towards zero, so -12.7 gives -12, and infinities and NaN give 0.
short pixel(double v) {
    if (!std::isfinite(v)) return 0;
    return short(std::clamp(std::trunc(v), -kPixelLimit, kPixelLimit));
}

// The loops (each begun where starts is set) filled even-odd in black on white into a new picture;
// with outline their edges are drawn in black too. Null when the picture cannot be made.
WINDOW fillLoops(const std::vector<PNT>& pixels, const std::vector<bool>& starts, int width,
                 int height, bool outline) {
    // Neither picture is cleared before the first loop is drawn, so the XOR below counts on a new
    // picture starting out black.
    WINDOW result = xvt_pict_create(width, height);
    WINDOW loop = xvt_pict_create(width, height);
    if (!result || !loop) {
        if (result) xvt_vobj_destroy(result);
        if (loop) xvt_vobj_destroy(loop);
        return NULL_WIN;
    }
    const RCT all{0, 0, short(height), short(width)};
    CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(loop, &white);
    xvt_dwin_set_draw_mode(loop, M_COPY);

    // Each loop is filled alone and XORed in, so that loops inside loops make holes; its edge is
    // then ORed in.
    std::vector<PNT> poly;
    auto flush = [&] {
        // Repeating the first point closes the loop for the polyline, which draws just the
        // segments it is given. Two different points become three entries and pass the next test,
        // whereas a single point is dropped.
        if (poly.size() > 1 && (poly.back().h != poly.front().h || poly.back().v != poly.front().v))
            poly.push_back(poly.front());
        if (poly.size() >= 3) {
            // The hollow pen keeps the edge out of the XOR, where pixels on an edge shared by two
            // loops would cancel out.
            xvt_dwin_set_std_cpen(loop, TL_PEN_HOLLOW);
            xvt_dwin_draw_polygon(loop, poly.data(), int(poly.size()));
            // A pixel inside an outer and an inner loop is flipped twice and ends black, which the
            // last inversion turns into the white of a hole.
            xvt_dwin_draw_pict(result, loop, &all, nullptr, ROP_XOR);
            // The scratch picture must be black again before its next use, or this fill would be
            // combined into the result a second time.
            xvt_dwin_draw_pict(loop, NULL_WIN, &all, nullptr, ROP_BLACK);
            if (outline) {
                xvt_dwin_set_std_cpen(loop, TL_PEN_WHITE);
                xvt_dwin_draw_polyline(loop, poly.data(), int(poly.size()));
                xvt_dwin_draw_pict(result, loop, &all, nullptr, ROP_PAINT);
                xvt_dwin_draw_pict(loop, NULL_WIN, &all, nullptr, ROP_BLACK);
            }
        }
        poly.clear();
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        // At the very first point poly is still empty and flush does nothing. Points ahead of the
        // first start mark form a loop of their own.
        if (starts[i]) flush();
        poly.push_back(pixels[i]);
    }
    // No later start mark follows the last loop, so it is flushed here.
    flush();
    xvt_vobj_destroy(loop);
    xvt_dwin_draw_pict(result, NULL_WIN, &all, nullptr, ROP_INVERT);
    return result;
}

}  // namespace

WINDOW bmp_renderContourFile(const char* name, int width, int height, int16_t fit, double* originX,
                             double* originY, double* scale) {
    if (!originX || !originY || !scale || width <= 0 || height <= 0) return NULL_WIN;
    PointStreamHeader header{};
    std::vector<ContourPoint> points;
    if (!readPoints(name, &header, &points)) return NULL_WIN;
    if (fit) {
        const double dx = header.maxX - header.minX, dy = header.maxY - header.minY;
        // A flat extent leaves the other side to decide; a point gives scale 1.
        double s = HUGE_VAL;
        // The smaller of the two scales wins, so that both sides fit. An extent of 100 by 50 in a
        // picture of 202 by 52 gives 200 / 100 = 2 and 50 / 50 = 1, hence 1.
        if (dx > 0) s = (width - 2) / dx;
        if (dy > 0) s = std::min(s, (height - 2) / dy);
        *scale = std::isfinite(s) ? s : 1;
        *originX = header.minX;
        *originY = header.minY;
    }

    std::vector<PNT> pixels;
    std::vector<bool> starts;
    pixels.reserve(points.size());
    for (const ContourPoint& p : points) {
        starts.push_back((p.code & 7) == PT_START);
        // PNT takes the vertical coordinate first. With height 52, origin 0 and scale 1, y = 0
        // lands on row 51 and y = 50 on row 1.
        pixels.push_back(PNT{pixel(height - std::trunc((p.y - *originY) * *scale) - 1),
                             pixel(std::trunc((p.x - *originX) * *scale) + 1)});
    }
    return fillLoops(pixels, starts, width, height, false);
}

WINDOW bmp_fillOutline(const int16_t* points, int32_t count, RCT* box) {
    // The box is emptied before the checks, so it is also defined when null is returned.
    if (box) *box = RCT{0, 0, 0, 0};
    if (!points || count <= 0) return NULL_WIN;
    int minX = INT16_MAX, minY = INT16_MAX, maxX = INT16_MIN, maxY = INT16_MIN;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min<int>(minX, points[3 * i + 1]);
        maxX = std::max<int>(maxX, points[3 * i + 1]);
        minY = std::min<int>(minY, points[3 * i + 2]);
        maxY = std::max<int>(maxY, points[3 * i + 2]);
    }
    // A pixel to spare on each side; y grows downwards in the picture.
    const int width = maxX - minX + 3, height = maxY - minY + 3;
    // For x from 10 to 14 the width is 14 - 10 + 3 = 7. The points then take columns 1 to 5, and
    // columns 0 and 6 stay free.
    std::vector<PNT> pixels;
    std::vector<bool> starts;
    for (int32_t i = 0; i < count; ++i) {
        starts.push_back((points[3 * i] & 7) == PT_START);
        pixels.push_back(
            PNT{short(maxY - points[3 * i + 2] + 1), short(points[3 * i + 1] - minX + 1)});
    }
    WINDOW picture = fillLoops(pixels, starts, width, height, true);
    if (picture && box) *box = RCT{0, 0, short(height), short(width)};
    return picture;
}
