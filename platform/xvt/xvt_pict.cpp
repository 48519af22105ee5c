// Pictures: offscreen images named by window handles, drawn into with every drawing call and
// combined into windows by raster operations; picture resources; cursors from cursor pictures.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <climits>
#include <map>

#include "platform/xvt/xvt_internal.h"
#include "resources/res_set.h"

using namespace xvt;

namespace {

// Takes over the image and gives it a window record without a parent. The image holds device
// pixels, while size is in the units callers draw in. A null image, from a failed allocation or
// decoding, creates no record.
XvtWindow* newPicture(QImage image, QSize size, qreal ratio) {
    if (image.isNull()) return nullptr;
    XvtWindow* w = newWindow(W_PICT, nullptr);
    w->drawable = true;
    w->image = std::move(image);
    w->size = size;
    w->ratio = ratio;
    return w;
}

// The picture resource decoded, or a null image.
QImage decode(const ResPicture* res) {
    // A null record and data that do not decode as PNG both leave the image null, so callers have
    // a single failure to test.
    QImage img;
    if (res) img.loadFromData(res->png, res->size, "PNG");
    return img;
}

}  // namespace

QIcon xvt::programIcon() {
    enum : int { kProgramIcon = 9013 };
    const QImage img = decode(res_findPicture(kProgramIcon));
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

namespace {

// The pixel a raster operation leaves (24 bits of each word).
uint32_t rasterOp(unsigned long rop, uint32_t dst, uint32_t src, uint32_t brush) {
    // Complements also set bits above the 24 colour bits, so the caller has to mask the result.
    switch (rop) {
        case ROP_COPY:
            return src;
        case ROP_XOR:
            return dst ^ src;
        case ROP_MASK_BRUSH:
            // Source bits that are set take the brush, clear ones keep the destination: source
            // FF0000, brush 123456 and destination ABCDEF give 12CDEF.
            return (src & brush) | (~src & dst);
        case ROP_BRUSH_OR_AND:
            // A white source leaves the destination as it is; a black one leaves destination and
            // brush combined by AND.
            return (brush | src) & dst;
        case ROP_NOT_XOR:
            return ~(src ^ dst);
        case ROP_ERASE:
            return src & ~dst;
        case ROP_MERGE_PAINT:
            return ~src | dst;
        case ROP_PAINT:
            return src | dst;
        case ROP_BLACK:
            return 0;
        case ROP_WHITE:
            return 0xFFFFFF;
        default:  // ROP_INVERT
            return ~dst;
    }
}

}  // namespace

WINDOW xvt_pict_create(int width, int height) {
    ensureApp();
    // Empty sizes and those above 32767 on either side are refused before anything is allocated.
    if (width <= 0 || height <= 0 || width > SHRT_MAX || height > SHRT_MAX) return NULL_WIN;
    qreal ratio = pixelRatio(nullptr);
    QSize size(width, height);
    QImage img(deviceSize(size, ratio), QImage::Format_RGB32);
    // A new QImage has undefined contents, hence the fill. If the allocation failed, the null
    // image goes on to newPicture, which refuses it.
    if (!img.isNull()) img.fill(Qt::black);
    return handleOf(newPicture(std::move(img), size, ratio));
}

// Writes width * height colours row by row from the top left corner, so out must have room for
// them all. At a ratio above 1 each colour is the top left device pixel of its square.
bool xvt_dwin_read_pixels(WINDOW h, COLOR* out, int width, int height) {
    XvtWindow* win = record(h);
    // An area larger than the image is refused as a whole, before anything is written; an empty
    // one succeeds and writes nothing.
    if (!out || !drawable(win) || width < 0 || height < 0 || win->size.width() < width ||
        win->size.height() < height)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *out++ =
                COLOR(win->image.pixel(toDevice(win, QRect(x, y, 1, 1)).topLeft()) & 0x00FFFFFFu);
    return true;
}

WINDOW xvt_pict_create_res(int rid) {
    return xvt_pict_create_def(res_findPicture(rid));
}

WINDOW xvt_pict_create_def(const ResPicture* res) {
    ensureApp();
    QImage png = decode(res);
    if (png.isNull()) return NULL_WIN;
    // Pictures are opaque: what the file leaves transparent is white.
    QImage img(png.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    // The temporary painter ends with this statement, before the image is moved away below.
    QPainter(&img).drawImage(0, 0, png);
    // Ratio 1: one pixel of the file is one drawing unit, whatever the screen's ratio.
    // xvt_dwin_draw_pict scales when the destination has another ratio.
    return handleOf(newPicture(std::move(img), png.size(), 1));
}

void xvt_dwin_draw_pict(WINDOW win, WINDOW pict, const RCT* rct, const PNT* src,
                        unsigned long rop) {
    XvtWindow* dst = record(win);
    if (!drawable(dst) || !rct) return;
    bool reads = rop == ROP_COPY || rop == ROP_XOR || rop == ROP_MASK_BRUSH ||
                 rop == ROP_BRUSH_OR_AND || rop == ROP_NOT_XOR || rop == ROP_ERASE ||
                 rop == ROP_MERGE_PAINT || rop == ROP_PAINT;
    // Unknown operations must stop here, because rasterOp would treat them as an inversion.
    if (!reads && rop != ROP_BLACK && rop != ROP_WHITE && rop != ROP_INVERT) return;
    QRect target = qrect(*rct);
    // Added to a destination point, offset gives the picture point. With the target at (100, 50)
    // and src (10, 20) it is (-90, -30), so (100, 50) reads (10, 20).
    QPoint offset = (src ? QPoint(src->h, src->v) : QPoint(0, 0)) - target.topLeft();
    XvtWindow* pic = record(pict);
    if (reads) {
        if (!drawable(pic)) return;
        target &= QRect(QPoint(0, 0), pic->size).translated(-offset);  // what the picture has
    }
    // Clipping comes before any address is computed; the loops below check no bounds.
    QRect clipped = target & drawBounds(dst);
    if (clipped.isEmpty()) return;
    QRect d = toDevice(dst, clipped);
    // The picture's pixels are read in place, unless it is drawn into itself or at another
    // ratio: then from a copy, scaled as needed.
    QImage source;
    const uchar* fromBits = nullptr;
    qsizetype fromBpl = 0;
    if (reads) {
        const QRect s = toDevice(pic, clipped.translated(offset));
        if (pic == dst || s.size() != d.size()) {
            source = pic->image.copy(s);
            // FastTransformation takes the nearest pixel. Blending neighbours would make up
            // colours that break masks and XOR drawing.
            if (source.size() != d.size())
                source = source.scaled(d.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            fromBits = source.constBits();
            fromBpl = source.bytesPerLine();
        } else {
            fromBpl = pic->image.bytesPerLine();
            // Points at the first pixel to read, four bytes to a pixel, so that the loop adds
            // whole rows only. A copy starts at its own corner instead.
            fromBits = pic->image.constBits() + s.top() * fromBpl + s.left() * 4;
        }
    }
    const uint32_t brush = xvt_color_rgb(dst->ctools.brush.color);
    // bits() detaches an image whose data are shared, so other holders of the same data keep their
    // pixels.
    uchar* bits = dst->image.bits();
    const qsizetype bpl = dst->image.bytesPerLine();
    const int width = d.width();
    // One loop for each operation, so that the compiler can use vectors.
    auto each = [&](auto op) {
        for (int y = 0; y < d.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(bits + (d.top() + y) * bpl) + d.left();
            // Black, white and invert have no source; their operation gets 0 in its place. The top
            // byte is set to FF in both loops, as Format_RGB32 expects.
            if (!fromBits) {
                for (int x = 0; x < width; ++x)
                    line[x] = 0xFF000000u | (op(line[x], 0u) & 0x00FFFFFFu);
                continue;
            }
            const auto* from = reinterpret_cast<const uint32_t*>(fromBits + y * fromBpl);
            for (int x = 0; x < width; ++x)
                line[x] = 0xFF000000u | (op(line[x], from[x]) & 0x00FFFFFFu);
        }
    };
    switch (rop) {
        case ROP_COPY:
            each([](uint32_t, uint32_t src) { return src; });
            break;
        case ROP_XOR:
            each([](uint32_t dst, uint32_t src) { return dst ^ src; });
            break;
        case ROP_MASK_BRUSH:
            each([brush](uint32_t dst, uint32_t src) { return (src & brush) | (~src & dst); });
            break;
        // The remaining operations share one loop and select theirs through rasterOp.
        default:
            each([rop, brush](uint32_t dst, uint32_t src) {
                return rasterOp(rop, dst, src, brush);
            });
            break;
    }
    imageChanged(dst, clipped);
}

// --- cursors ----------------------------------------------------------------------------------

QCursor xvt::qcursor(CURSOR cursor) {
    switch (cursor) {
        case CURSOR_ARROW:
            return QCursor(Qt::ArrowCursor);
        case CURSOR_IBEAM:
            return QCursor(Qt::IBeamCursor);
        case CURSOR_CROSS:
        case CURSOR_PLUS:
            return QCursor(Qt::CrossCursor);
        case CURSOR_WAIT:
            return QCursor(Qt::WaitCursor);
        default:
            break;
    }
    // Numbers below 128 that are not listed above are not looked up as resources and give the
    // arrow.
    const ResPicture* res = cursor >= 128 ? res_findPicture(cursor) : nullptr;
    if (!res) return QCursor(Qt::ArrowCursor);
    // Decoded once per resource; never destroyed, since cursors outlive the last window.
    static auto& made = *new std::map<const ResPicture*, QCursor>;
    // The key is the resource record's address. Handing out the cached cursor keeps its pixmap's
    // cache key the same, by which xvt_test_has_cursor recognises it.
    auto it = made.find(res);
    if (it == made.end()) {
        QImage img = decode(res);
        // A failed decoding is not remembered; the next request tries again.
        if (img.isNull()) return QCursor(Qt::ArrowCursor);
        it = made.emplace(res, QCursor(QPixmap::fromImage(img), res->hotX, res->hotY)).first;
    }
    return it->second;
}

void xvt_win_set_cursor(WINDOW win, CURSOR cursor) {
    XvtWindow* w = record(win);
    if (alive(w) && w->widget) w->widget->setCursor(qcursor(cursor));
}

namespace {

uint32_t dibWord(const uchar* p) {
    // Little-endian on any host. Each byte is widened first, since shifting a promoted int by 24
    // could reach its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed DIB (40-byte header, colour table, rows bottom first unless the height is negative)
// as an image; null when the header is not an uncompressed one of 1, 4, 8, 24 or 32 bits or the
// data are shorter than it says.
QImage dibImage(const uchar* p, size_t size) {
    // The size is tested first, so that the header fields can be read without further checks.
    if (!p || size < 40 || dibWord(p) != 40) return {};
    // 64 bits let the smallest 32-bit height be negated below without overflow.
    int64_t width = int32_t(dibWord(p + 4)), height = int32_t(dibWord(p + 8));
    int bits = p[14] | p[15] << 8;
    if (width <= 0 || height == 0 || dibWord(p + 16) != 0) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
    bool topDown = height < 0;
    if (topDown) height = -height;
    // A count of 0 means the full table: 16 entries at 4 bits. Images of 24 and 32 bits are read
    // without a table.
    int64_t entries = bits <= 8 ? (dibWord(p + 32) ? dibWord(p + 32) : 1 << bits) : 0;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 16 bytes.
    int64_t row = (bits * width + 31) / 32 * 4;
    if (entries > 256 || width > 32767 || height > 32767 ||
        40 + entries * 4 + row * height > int64_t(size))
        return {};
    const uchar* table = p + 40;
    const uchar* rows = table + entries * 4;
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const uchar* src = rows + (topDown ? y : height - 1 - y) * row;
        auto* out = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t rgb;
            if (bits <= 8) {
                int per = 8 / bits;
                // The leftmost pixel is in the highest bits. At 4 bits, x = 5 is in byte 2 with
                // shift 0, the low half; x = 4 is the high half.
                int index = (src[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
                // An index beyond a shortened table takes its last entry instead of reading into
                // the pixel rows.
                const uchar* e = table + 4 * std::min<int64_t>(index, entries - 1);
                rgb = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            } else {
                // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                const uchar* px = src + x * (bits / 8);
                rgb = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            }
            out[x] = 0xFF000000u | rgb;
        }
    }
    return img;
}

}  // namespace

void xvt_dwin_draw_dib(WINDOW win, const RCT* rct, const void* dib, size_t size) {
    XvtWindow* w = record(win);
    if (!drawable(w) || !rct) return;
    QRect target = qrect(*rct);
    QRect clipped = target & drawBounds(w);
    if (clipped.isEmpty()) return;
    QImage img = dibImage(static_cast<const uchar*>(dib), size);
    if (img.isNull()) return;
    {
        QPainter p(&w->image);
        // Only the clip is reduced to the visible part. The image is still drawn to the whole
        // target, so its scale does not depend on how much is visible.
        p.setClipRect(toDevice(w, clipped));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(toDevice(w, target), img);
    }
    imageChanged(w, clipped);
}
