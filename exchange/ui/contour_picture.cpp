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
    const int64_t count = std::clamp<int64_t>(header->pointCount, 0, stored);
    std::vector<uint8_t> bytes(size_t(count) * CFILE_RAW_POINT_SIZE);
    if (count > 0 && !fio_readAt(fd.get(), CFILE_STREAM_HEADER_SIZE, bytes.data(), bytes.size()))
        return false;
    points->reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        points->push_back(cfile_decodeRawPoint(&bytes[size_t(i) * CFILE_RAW_POINT_SIZE]));
    return true;
}

short pixel(double v) {
    if (!std::isfinite(v)) return 0;
    return short(std::clamp(std::trunc(v), -kPixelLimit, kPixelLimit));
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
        if (dx > 0) s = (width - 2) / dx;
        if (dy > 0) s = std::min(s, (height - 2) / dy);
        *scale = std::isfinite(s) ? s : 1;
        *originX = header.minX;
        *originY = header.minY;
    }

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
    xvt_dwin_set_std_cpen(loop, TL_PEN_HOLLOW);
    xvt_dwin_set_draw_mode(loop, M_COPY);

    // Each loop is filled alone and XORed in, so that loops inside loops make holes.
    std::vector<PNT> poly;
    auto flush = [&] {
        if (poly.size() > 1 && (poly.back().h != poly.front().h || poly.back().v != poly.front().v))
            poly.push_back(poly.front());
        if (poly.size() >= 3) {
            xvt_dwin_draw_polygon(loop, poly.data(), int(poly.size()));
            xvt_dwin_draw_pict(result, loop, &all, nullptr, ROP_XOR);
            xvt_dwin_draw_pict(loop, NULL_WIN, &all, nullptr, ROP_BLACK);
        }
        poly.clear();
    };
    for (const ContourPoint& p : points) {
        if ((p.code & 7) == PT_START) flush();
        PNT at;
        at.h = pixel(std::trunc((p.x - *originX) * *scale) + 1);
        at.v = pixel(height - std::trunc((p.y - *originY) * *scale) - 1);
        poly.push_back(at);
    }
    flush();
    xvt_vobj_destroy(loop);
    xvt_dwin_draw_pict(result, NULL_WIN, &all, nullptr, ROP_INVERT);
    return result;
}
