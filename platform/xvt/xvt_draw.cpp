// Backing images and drawing: every call draws into the window's image at once and marks only the
// part it changed for the widget to show; invalidation sends update events.
//
// The image holds device pixels, so that drawings stay sharp on HiDPI screens; every call speaks
// logical pixels. Each shape is clipped to the image and the clip rectangle before a pixel is
// touched. Every pixel of a shape is combined with the window once, a border pixel with the pen
// and an interior pixel with the brush, so that a shape drawn twice in XOR mode leaves the image
// as it was.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/xvt/xvt_internal.h"

using namespace xvt;

namespace {

int devicePixel(qreal ratio, int v) {
    return ratio == 1 ? v : int(std::floor(v * ratio));
}

}  // namespace

namespace xvt {

qreal pixelRatio(const QWidget* widget) {
    if (appModule().pixelRatio > 0) return appModule().pixelRatio;
    if (widget) return widget->devicePixelRatioF();
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1;
}

void setPixelRatio(qreal ratio) {
    appModule().pixelRatio = ratio;
}

QRect toDevice(const XvtWindow* w, const QRect& r) {
    int left = devicePixel(w->ratio, r.left()), top = devicePixel(w->ratio, r.top());
    return QRect(left, top, devicePixel(w->ratio, r.left() + r.width()) - left,
                 devicePixel(w->ratio, r.top() + r.height()) - top);
}

QSize deviceSize(const QSize& logical, qreal ratio) {
    return QSize(devicePixel(ratio, logical.width()), devicePixel(ratio, logical.height()));
}

QRect drawBounds(const XvtWindow* w) {
    QRect all(QPoint(0, 0), w->size);
    return w->clipOn ? all & w->clip : all;
}

void imageChanged(XvtWindow* w, const QRect& logical) {
    QRect r = logical & QRect(QPoint(0, 0), w->size);
    if (r.isEmpty() || !w->widget || w->unshown.contains(r)) return;
    // The widget is asked for the bounding rectangle, so that it always covers what is unshown.
    w->unshown |= r;
    w->widget->update(w->unshown);
}

void attachCanvas(XvtWindow* w, QWidget* widget) {
    w->widget = widget;
    resizeImage(w, widget->width(), widget->height());
}

void resizeImage(XvtWindow* w, int width, int height) {
    QSize size(std::max(width, 1), std::max(height, 1));
    qreal ratio = pixelRatio(w->widget);
    if (!w->image.isNull() && w->size == size && w->ratio == ratio) return;
    QImage img(deviceSize(size, ratio), QImage::Format_RGB32);
    img.fill(qcolor(xvt_scr_get_sys_colour(SYSCOL_BTNFACE)));
    if (!w->image.isNull())
        QPainter(&img).drawImage(QRect(QPoint(0, 0), deviceSize(w->size, ratio)), w->image);
    w->image = std::move(img);
    w->size = size;
    w->ratio = ratio;
    w->unshown = QRect();
    imageChanged(w, QRect(QPoint(0, 0), size));
}

void paintCanvas(XvtWindow* w, QWidget* widget, const QRect& area) {
    QPainter p(widget);
    if (!alive(w) || w->image.isNull()) {
        p.fillRect(area, widget->palette().window());
        return;
    }
    // The widget moved to a screen of another pixel ratio: the handler draws anew.
    if (pixelRatio(widget) != w->ratio) {
        resizeImage(w, w->size.width(), w->size.height());
        xvt_dwin_invalidate_rect(w->handle, nullptr);
    }
    p.drawImage(QRectF(area), w->image, QRectF(toDevice(w, area)));
    w->unshown = QRect();
}

QFont qfont(const XvtFont& f) {
    QString family = toQt(f.family.c_str());
    QFont q(family);
    if (family.compare("courier", Qt::CaseInsensitive) == 0 ||
        family.compare("fixed", Qt::CaseInsensitive) == 0)
        q.setStyleHint(QFont::Monospace);
    q.setPointSize(int(std::max(1l, f.size)));
    q.setBold(f.style & XVT_FS_BOLD);
    q.setItalic(f.style & XVT_FS_ITALIC);
    q.setUnderline(f.style & XVT_FS_UNDERLINE);
    return q;
}

}  // namespace xvt

namespace {

QPainter::CompositionMode composition(DRAW_MODE m) {
    switch (m) {
        case M_COPY:
            return QPainter::CompositionMode_Source;
        case M_OR:
            return QPainter::RasterOp_SourceOrDestination;
        case M_XOR:
            return QPainter::RasterOp_SourceXorDestination;
        case M_CLEAR:
            return QPainter::RasterOp_NotSourceAndDestination;
        case M_NOT_COPY:
            return QPainter::RasterOp_NotSource;
        case M_NOT_OR:
            return QPainter::RasterOp_NotSourceOrDestination;
        case M_NOT_XOR:
            return QPainter::RasterOp_NotSourceXorDestination;
        case M_NOT_CLEAR:
            return QPainter::RasterOp_SourceAndDestination;
    }
    return QPainter::CompositionMode_Source;
}

uint32_t combine(uint32_t dst, uint32_t src, DRAW_MODE m) {
    switch (m) {
        case M_COPY:
            return src;
        case M_OR:
            return dst | src;
        case M_XOR:
            return dst ^ src;
        case M_CLEAR:
            return dst & ~src;
        case M_NOT_COPY:
            return ~src;
        case M_NOT_OR:
            return dst | ~src;
        case M_NOT_XOR:
            return dst ^ ~src;
        case M_NOT_CLEAR:
            return dst & src;
    }
    return src;
}

bool visiblePat(PAT_STYLE p) {
    return p != PAT_NONE && p != PAT_HOLLOW;
}

int penWidth(const CPEN& pen) {
    return visiblePat(pen.pat) ? std::max<short>(pen.width, 1) : 0;
}

bool thinSolid(const CPEN& pen) {
    return visiblePat(pen.pat) && pen.width <= 1 && pen.style == L_SOLID;
}

// The pen as Qt strokes it, in the given colour.
QPen qpen(const CPEN& cp, const QColor& colour) {
    if (!visiblePat(cp.pat)) return Qt::NoPen;
    QPen pen(colour);
    pen.setWidth(penWidth(cp));
    pen.setStyle(cp.style == L_DOT    ? Qt::DotLine
                 : cp.style == L_DASH ? Qt::DashLine
                                      : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Hatch brushes: 8 x 8 cells in logical pixels, a set bit (0x80 the leftmost) takes the brush.
bool brushCovers(PAT_STYLE pat, int x, int y) {
    static const uint8_t kHatch[][8] = {
        {0xFF, 0, 0, 0, 0, 0, 0, 0},                       // PAT_HORZ
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // PAT_VERT
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // PAT_FDIAG
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // PAT_BDIAG
        {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // PAT_CROSS
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // PAT_DIAGCROSS
    };
    if (pat == PAT_SOLID) return true;
    if (pat < PAT_HORZ || pat > PAT_DIAGCROSS) return false;
    return kHatch[pat - PAT_HORZ][y & 7] & (0x80 >> (x & 7));
}

// Combines the device pixels of d (inside the image) with colour in the window's mode.
void fillDevice(XvtWindow* w, const QRect& d, uint32_t colour) {
    if (d.isEmpty()) return;
    DRAW_MODE mode = w->ctools.mode;
    uchar* bits = w->image.bits();
    qsizetype bpl = w->image.bytesPerLine();
    for (int y = d.top(); y <= d.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bits + y * bpl) + d.left();
        if (mode == M_COPY) {
            std::fill_n(line, d.width(), 0xFF000000u | colour);
            continue;
        }
        for (int x = 0; x < d.width(); ++x)
            line[x] = 0xFF000000u | combine(line[x], colour, mode);
    }
}

// A logical rectangle filled with colour, clipped.
void fillLogical(XvtWindow* w, const QRect& r, uint32_t colour) {
    QRect c = r & drawBounds(w);
    if (c.isEmpty()) return;
    fillDevice(w, toDevice(w, c), colour);
    imageChanged(w, c);
}

// The logical pixels of a thin line from a to b, b left out, inside bounds. Along the major axis,
// step i (0 .. n - 1) lies at the minor offset i * m / n rounded half up (n, m: the major and
// minor extents), as Bresenham's walk reaches it. Only the steps inside the bounds are walked,
// and they are the same pixels that the whole line sets there. Answers the box of the pixels.
template <class Plot>
QRect walkLine(const QRect& bounds, PNT a, PNT b, Plot plot) {
    if (bounds.isEmpty()) return {};
    int dx = b.h - a.h, dy = b.v - a.v;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    int64_t n = std::max(std::abs(dx), std::abs(dy)), m = std::min(std::abs(dx), std::abs(dy));
    if (n == 0) return {};
    int p0 = xMajor ? a.h : a.v, q0 = xMajor ? a.v : a.h;
    int sp = (xMajor ? dx : dy) < 0 ? -1 : 1, sq = (xMajor ? dy : dx) < 0 ? -1 : 1;
    int pLo = xMajor ? bounds.left() : bounds.top(),
        pHi = xMajor ? bounds.right() : bounds.bottom();
    int qLo = xMajor ? bounds.top() : bounds.left(),
        qHi = xMajor ? bounds.bottom() : bounds.right();
    auto ceilDiv = [](int64_t num, int64_t den) {  // den > 0
        return num >= 0 ? (num + den - 1) / den : -((-num) / den);
    };
    auto inside = [&](PNT p) {
        return p.h >= bounds.left() && p.h <= bounds.right() && p.v >= bounds.top() &&
               p.v <= bounds.bottom();
    };
    int64_t first = 0, last = n - 1, den = 2 * n, f = 0, rem = n;
    if (!inside(a) || !inside(b)) {
        // Steps whose major coordinate p0 + sp * i lies inside.
        first = std::max<int64_t>(sp > 0 ? pLo - p0 : p0 - pHi, 0);
        last = std::min<int64_t>(sp > 0 ? pHi - p0 : p0 - pLo, n - 1);
        // Steps whose minor offset f(i) = (2im + n) / 2n puts q0 + sq * f(i) inside.
        int64_t fLo = sq > 0 ? qLo - q0 : q0 - qHi, fHi = sq > 0 ? qHi - q0 : q0 - qLo;
        if (m == 0) {
            if (fLo > 0 || fHi < 0) return {};
        } else {
            first = std::max(first, ceilDiv((2 * fLo - 1) * n, 2 * m));    // f(i) >= fLo
            last = std::min(last, ceilDiv((2 * fHi + 1) * n, 2 * m) - 1);  // f(i) <= fHi
        }
        if (first > last) return {};
        int64_t num = 2 * first * m + n;
        f = num / den;
        rem = num % den;
    }
    int p = int(p0 + sp * first), q = int(q0 + sq * f);
    QPoint start = xMajor ? QPoint(p, q) : QPoint(q, p);
    for (int64_t i = first; i < last; ++i) {
        if (xMajor)
            plot(p, q);
        else
            plot(q, p);
        p += sp;
        rem += 2 * m;
        // Without a branch: the minor steps of most lines follow no pattern a predictor learns.
        const int64_t over = -int64_t(rem >= den);
        rem -= den & over;
        q += sq & int(over);
    }
    QPoint end = xMajor ? QPoint(p, q) : QPoint(q, p);
    plot(end.x(), end.y());
    return QRect(QPoint(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                 QPoint(std::max(start.x(), end.x()), std::max(start.y(), end.y())));
}

// std::ceil without a library call (coordinates stay far inside the range of int).
int ceilInt(double v) {
    int t = int(v);
    return t + (t < v);
}

// The pixels a shape covers within its clipped box, in device pixels: interior or border.
// Applying the mask combines each pixel once, a border pixel with the pen and an interior pixel
// with the brush, so that a shape drawn twice in XOR mode restores every pixel.
class Mask {
  public:
    enum : uchar { INTERIOR = 1, BORDER = 2 };

    Mask(XvtWindow* w, const QRect& box)
        : w_(w), box_(box & drawBounds(w)), dev_(toDevice(w, box_)) {
        if (dev_.isEmpty()) return;
        stride_ = (dev_.width() + 3) & ~3;  // rows as a QImage wants them
        bytes_.assign(size_t(stride_) * size_t(dev_.height()), 0);
        // The image's rows of a small shape are fetched while the mask is made: shapes lie
        // anywhere in a large image, whose lines are rarely cached.
        if (dev_.width() * dev_.height() <= 256 * 256) {
            const uchar* bits = w_->image.constBits();
            qsizetype bpl = w_->image.bytesPerLine();
            for (int y = dev_.top(); y <= dev_.bottom(); ++y)
                for (int x = dev_.left() & ~15; x <= dev_.right(); x += 16)
                    __builtin_prefetch(bits + y * bpl + x * 4, 1);
        }
    }
    bool empty() const { return bytes_.empty(); }

    void logicalPixel(int x, int y, uchar v) {
        if (w_->ratio == 1) {
            if (x >= dev_.left() && x <= dev_.right() && y >= dev_.top() && y <= dev_.bottom())
                row(y)[x - dev_.left()] |= v;
            return;
        }
        mark(toDevice(w_, QRect(x, y, 1, 1)), v);
    }
    void logicalRect(const QRect& r, uchar v) { mark(toDevice(w_, r & box_), v); }

    // Parts that Qt rasterises, in logical coordinates: the interior and the border.
    void paint(const std::function<void(QPainter&)>& fill,
               const std::function<void(QPainter&)>& stroke) {
        resolveFlips();
        QImage img(bytes_.data(), dev_.width(), dev_.height(), stride_, QImage::Format_Grayscale8);
        QPainter p(&img);
        p.translate(-dev_.left(), -dev_.top());
        p.scale(w_->ratio, w_->ratio);
        if (fill) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(INTERIOR, INTERIOR, INTERIOR));
            fill(p);
        }
        if (stroke) {
            p.setPen(qpen(w_->ctools.pen, QColor(BORDER, BORDER, BORDER)));
            p.setBrush(Qt::NoBrush);
            stroke(p);
        }
    }

    // Even-odd interior of a polygon: the device pixels whose centres lie inside. Each edge
    // flips the interior from where it crosses a row's centre line to the row's end; the flips
    // are summed along each row when the mask is applied.
    void polygon(const PNT* pnts, int count) {
        flips_ = true;
        // Locals: the stores into the mask's bytes could alias the members.
        const qreal r = w_->ratio;
        const int top = dev_.top(), bottom = dev_.bottom(), left = dev_.left(),
                  right = dev_.right();
        const ptrdiff_t stride = stride_;
        uchar* const origin = bytes_.data() - ptrdiff_t(top) * stride - left;
        // An edge from (ax, ay) down to (bx, by), b the lower.
        auto edge = [&](int i, double& ax, double& ay, double& bx, double& by) {
            const PNT& a = pnts[i];
            const PNT& b = pnts[i + 1 < count ? i + 1 : 0];
            ax = a.h * r, ay = a.v * r, bx = b.h * r, by = b.v * r;
            if (ay > by) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
        };
        // The slopes of a run of edges first: their divisions then overlap instead of each
        // waiting for the rows of the edge before.
        constexpr int kRun = 64;
        double slopes[kRun];
        for (int base = 0; base < count; base += kRun) {
            const int n = std::min(kRun, count - base);
            for (int k = 0; k < n; ++k) {
                double ax, ay, bx, by;
                edge(base + k, ax, ay, bx, by);
                slopes[k] = ay == by ? 0.0 : (bx - ax) / (by - ay);
            }
            for (int k = 0; k < n; ++k) {
                double ax, ay, bx, by;
                edge(base + k, ax, ay, bx, by);
                if (ay == by) continue;
                // Rows whose centre y + 0.5 lies in [ay, by); pixels whose centre lies at or
                // right of the crossing.
                int from = std::max(ceilInt(ay - 0.5), top);
                int to = std::min(ceilInt(by - 0.5) - 1, bottom);
                if (from > to) continue;
                // x in fixed point with 32 fraction bits; (x + 2^31 - 1) >> 32 is ceil(x - 0.5).
                const double slope = slopes[k];
                auto x = int64_t((ax + (from + 0.5 - ay) * slope) * 4294967296.0);
                auto step = int64_t(slope * 4294967296.0);
                uchar* m = origin + ptrdiff_t(from) * stride;
                for (int y = from; y <= to; ++y, x += step, m += stride) {
                    int c = std::max(int((x + 0x7FFFFFFF) >> 32), left);
                    if (c <= right) m[c] ^= INTERIOR;
                }
            }
        }
    }

    // The border of thin solid pens, as thin lines draw it.
    void thinBorder(const PNT* pnts, int count, bool closed) {
        // The walk stays inside the box: at ratio 1 a pixel is a mask byte.
        const ptrdiff_t stride = stride_;
        uchar* const origin = bytes_.data() - ptrdiff_t(dev_.top()) * stride - dev_.left();
        const QRect box = box_;
        for (int i = 1; i < count + (closed ? 1 : 0); ++i) {
            const PNT& b = pnts[i < count ? i : 0];
            if (w_->ratio == 1)
                walkLine(box, pnts[i - 1], b, [origin, stride](int x, int y) {
                    origin[ptrdiff_t(y) * stride + x] |= BORDER;
                });
            else
                walkLine(box, pnts[i - 1], b, [this](int x, int y) { logicalPixel(x, y, BORDER); });
        }
    }

    void apply() {
        if (empty()) return;
        const DRAW_CTOOLS& ct = w_->ctools;
        uint32_t pen = xvt_color_rgb(ct.pen.color), brush = xvt_color_rgb(ct.brush.color);
        bool solid = ct.brush.pat == PAT_SOLID;
        DRAW_MODE mode = ct.mode;
        qreal r = w_->ratio;
        uchar* bits = w_->image.bits();
        qsizetype bpl = w_->image.bytesPerLine();
        const int left = dev_.left(), width = dev_.width();
        // Copying a solid brush, the common case, reads the interior resolved.
        const bool quick = mode == M_COPY && solid;
        // XOR with one colour for border and interior, as masks are drawn.
        const bool quickXor = mode == M_XOR && solid && pen == brush;
        if (quick || quickXor) resolveFlips();
        const bool flips = flips_;
        for (int y = dev_.top(); y <= dev_.bottom(); ++y) {
            const uchar* m = row(y);
            auto* line = reinterpret_cast<uint32_t*>(bits + y * bpl) + left;
            uchar inside = 0;
            if (quick) {
                // Arithmetic instead of branches, so that the compiler can use vectors.
                const uint32_t brushPx = 0xFF000000u | brush, other = pen ^ brush;
                for (int x = 0; x < width; ++x) {
                    uint32_t v = m[x], keep = 0u - uint32_t(v == 0);
                    uint32_t src = brushPx ^ ((0u - (v >> 1)) & other);
                    line[x] = (line[x] & keep) | (src & ~keep);
                }
                continue;
            }
            if (quickXor) {
                for (int x = 0; x < width; ++x)
                    line[x] ^= (0u - uint32_t(m[x] != 0)) & brush;
                continue;
            }
            for (int x = 0; x < width; ++x) {
                inside = flips ? inside ^ (m[x] & INTERIOR) : m[x] & INTERIOR;
                uint32_t src;
                if (m[x] & BORDER)
                    src = pen;
                else if (inside &&
                         (solid || brushCovers(ct.brush.pat, int((left + x) / r), int(y / r))))
                    src = brush;
                else
                    continue;
                line[x] = 0xFF000000u | (mode == M_COPY ? src : combine(line[x], src, mode));
            }
        }
        imageChanged(w_, box_);
    }

  private:
    uchar* row(int y) { return bytes_.data() + size_t(y - dev_.top()) * size_t(stride_); }

    void mark(const QRect& d, uchar v) {
        QRect c = d & dev_;
        for (int y = c.top(); y <= c.bottom(); ++y) {
            uchar* m = row(y) + (c.left() - dev_.left());
            for (int x = 0; x < c.width(); ++x)
                m[x] |= v;
        }
    }
    // Turns the flips of polygons into the interior they stand for.
    void resolveFlips() {
        if (!flips_) return;
        flips_ = false;
        static_assert(std::endian::native == std::endian::little);
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        const int width = dev_.width();
        for (int y = dev_.top(); y <= dev_.bottom(); ++y) {
            uchar* m = row(y);
            // Eight bytes at a time: the flips' running XOR along the word by shifts (byte k
            // takes the flips of bytes 0 .. k), then the one carried from the words before.
            uint64_t carry = 0;
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                uint64_t v;
                std::memcpy(&v, m + x, 8);
                uint64_t in = v & (kOnes * INTERIOR);
                in ^= in << 8;
                in ^= in << 16;
                in ^= in << 32;
                in ^= carry * kOnes;
                v = (v & (kOnes * BORDER)) | in;
                std::memcpy(m + x, &v, 8);
                carry = in >> 56;
            }
            uchar inside = uchar(carry);
            for (; x < width; ++x) {
                inside ^= m[x] & INTERIOR;
                m[x] = uchar((m[x] & BORDER) | inside);
            }
        }
    }

    XvtWindow* w_;
    QRect box_;  // logical, clipped
    QRect dev_;
    int stride_ = 0;
    std::vector<uchar> bytes_;
    bool flips_ = false;  // the interior bits are a polygon's flips
};

// The bounding box of points, widened by the pen.
QRect pointsBox(const PNT* pnts, int count, int pen) {
    int left = pnts[0].h, right = pnts[0].h, top = pnts[0].v, bottom = pnts[0].v;
    for (int i = 1; i < count; ++i) {
        left = std::min<int>(left, pnts[i].h);
        right = std::max<int>(right, pnts[i].h);
        top = std::min<int>(top, pnts[i].v);
        bottom = std::max<int>(bottom, pnts[i].v);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-pen, -pen, pen, pen);
}

QPolygon qpolygon(const PNT* pnts, int count) {
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, pnts[i].h, pnts[i].v);
    return poly;
}

// Thin solid lines straight into the image: from each point to the next, each segment without
// its end point, which the next one begins with.
void thinLines(XvtWindow* w, const PNT* pnts, int count) {
    uint32_t colour = xvt_color_rgb(w->ctools.pen.color);
    DRAW_MODE mode = w->ctools.mode;
    uchar* bits = w->image.bits();
    qsizetype bpl = w->image.bytesPerLine();
    auto pixel = [&](int x, int y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(bits + y * bpl)[x];
    };
    QRect bounds = drawBounds(w), changed;
    for (int i = 1; i < count; ++i) {
        const PNT from = pnts[i - 1], to = pnts[i];
        if (w->ratio != 1)
            changed |= walkLine(bounds, from, to, [&](int x, int y) {
                fillDevice(w, toDevice(w, QRect(x, y, 1, 1)), colour);
            });
        else if (mode == M_COPY)
            changed |= walkLine(bounds, from, to,
                                [&](int x, int y) { pixel(x, y) = 0xFF000000u | colour; });
        else
            changed |= walkLine(bounds, from, to, [&](int x, int y) {
                uint32_t& px = pixel(x, y);
                px = 0xFF000000u | combine(px, colour, mode);
            });
    }
    imageChanged(w, changed);
}

}  // namespace

void xvt_app_get_default_ctools(DRAW_CTOOLS* ct) {
    if (!ct) return;
    *ct = DRAW_CTOOLS{};
    ct->pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
    ct->brush = CBRUSH{PAT_SOLID, COLOR_WHITE};
    ct->mode = M_COPY;
    ct->fore_color = COLOR_BLACK;
    ct->back_color = COLOR_WHITE;
    ct->opaque_text = false;
}

void xvt_dwin_get_draw_ctools(WINDOW h, DRAW_CTOOLS* ct) {
    XvtWindow* win = record(h);
    if (!ct) return;
    if (alive(win))
        *ct = win->ctools;
    else
        xvt_app_get_default_ctools(ct);
}

void xvt_dwin_set_draw_ctools(WINDOW h, const DRAW_CTOOLS* ct) {
    XvtWindow* win = record(h);
    if (alive(win) && ct) win->ctools = *ct;
}

void xvt_dwin_set_cpen(WINDOW h, const CPEN* pen) {
    XvtWindow* win = record(h);
    if (alive(win) && pen) win->ctools.pen = *pen;
}

void xvt_dwin_set_std_cpen(WINDOW h, long which) {
    XvtWindow* win = record(h);
    if (!alive(win)) return;
    switch (which) {
        case TL_PEN_BLACK:
            win->ctools.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
            break;
        case TL_PEN_WHITE:
            win->ctools.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_WHITE};
            break;
        default:
            win->ctools.pen = CPEN{1, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
            break;
    }
}

void xvt_dwin_set_cbrush(WINDOW h, const CBRUSH* brush) {
    XvtWindow* win = record(h);
    if (alive(win) && brush) win->ctools.brush = *brush;
}

void xvt_dwin_set_draw_mode(WINDOW h, DRAW_MODE mode) {
    XvtWindow* win = record(h);
    if (alive(win)) win->ctools.mode = mode;
}

void xvt_dwin_set_fore_color(WINDOW h, COLOR c) {
    XvtWindow* win = record(h);
    if (alive(win)) win->ctools.fore_color = c;
}

void xvt_dwin_set_back_color(WINDOW h, COLOR c) {
    XvtWindow* win = record(h);
    if (alive(win)) win->ctools.back_color = c;
}

void xvt_dwin_set_clip(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!alive(win)) return;
    win->clipOn = rct != nullptr;
    if (rct) win->clip = qrect(*rct);
}

bool xvt_dwin_get_clip(WINDOW h, RCT* rct) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->clipOn || !rct) return false;
    const QRect& c = win->clip;
    *rct = RCT{short(c.top()), short(c.left()), short(c.top() + c.height()),
               short(c.left() + c.width())};
    return true;
}

void xvt_dwin_draw_rect(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !rct) return;
    QRect r = qrect(*rct);
    if (r.isEmpty()) return;
    const CPEN& cp = win->ctools.pen;
    const CBRUSH& cb = win->ctools.brush;
    int pw = penWidth(cp);
    // Interior and border never overlap.
    QRect inner = r.adjusted(pw, pw, -pw, -pw);
    if ((pw && cp.style != L_SOLID) || (visiblePat(cb.pat) && cb.pat != PAT_SOLID)) {
        Mask m(win, r);
        if (m.empty()) return;
        if (visiblePat(cb.pat)) m.logicalRect(inner, Mask::INTERIOR);
        if (pw)
            m.paint({}, [&](QPainter& p) {
                qreal half = pw / 2.0;
                p.drawRect(QRectF(r).adjusted(half, half, -half, -half));
            });
        m.apply();
        return;
    }
    // Solid: the interior and the four sides are filled straight into the image.
    if (cb.pat == PAT_SOLID && !inner.isEmpty()) fillLogical(win, inner, xvt_color_rgb(cb.color));
    if (!pw) return;
    uint32_t c = xvt_color_rgb(cp.color);
    int across = std::min(pw, (r.width() + 1) / 2), down = std::min(pw, (r.height() + 1) / 2);
    fillLogical(win, QRect(r.left(), r.top(), r.width(), down), c);
    fillLogical(win, QRect(r.left(), r.bottom() - down + 1, r.width(), down), c);
    if (r.height() > 2 * down) {
        fillLogical(win, QRect(r.left(), r.top() + down, across, r.height() - 2 * down), c);
        fillLogical(
            win, QRect(r.right() - across + 1, r.top() + down, across, r.height() - 2 * down), c);
    }
}

void xvt_dwin_draw_set_pos(WINDOW h, PNT pos) {
    XvtWindow* win = record(h);
    if (alive(win)) win->pos = pos;
}

void xvt_dwin_draw_line(WINDOW h, PNT to) {
    XvtWindow* win = record(h);
    if (!drawable(win)) return;
    PNT from = win->pos;
    win->pos = to;
    if (thinSolid(win->ctools.pen)) {
        const PNT ends[2] = {from, to};
        thinLines(win, ends, 2);
        return;
    }
    if (!visiblePat(win->ctools.pen.pat)) return;
    PNT ends[2] = {from, to};
    Mask m(win, pointsBox(ends, 2, penWidth(win->ctools.pen)));
    if (m.empty()) return;
    m.paint({}, [&](QPainter& p) { p.drawLine(from.h, from.v, to.h, to.v); });
    m.apply();
}

void xvt_dwin_draw_polyline(WINDOW h, const PNT* pnts, int count) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !pnts || count < 2) return;
    if (thinSolid(win->ctools.pen)) {
        thinLines(win, pnts, count);
        return;
    }
    if (!visiblePat(win->ctools.pen.pat)) return;
    Mask m(win, pointsBox(pnts, count, penWidth(win->ctools.pen)));
    if (m.empty()) return;
    QPolygon poly = qpolygon(pnts, count);
    m.paint({}, [&](QPainter& p) { p.drawPolyline(poly); });
    m.apply();
}

void xvt_dwin_draw_polygon(WINDOW h, const PNT* pnts, int count) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !pnts || count < 3) return;
    const DRAW_CTOOLS& ct = win->ctools;
    Mask m(win, pointsBox(pnts, count, penWidth(ct.pen) + 1));
    if (m.empty()) return;
    if (visiblePat(ct.brush.pat)) m.polygon(pnts, count);
    if (thinSolid(ct.pen)) {
        m.thinBorder(pnts, count, true);
    } else if (visiblePat(ct.pen.pat)) {
        QPolygon poly = qpolygon(pnts, count);
        m.paint({}, [&](QPainter& p) { p.drawPolygon(poly); });
    }
    m.apply();
}

void xvt_dwin_draw_polypolygon(WINDOW h, const PNT* pnts, const int* counts, int figures) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !pnts || !counts || figures <= 0) return;
    int total = 0;
    for (int i = 0; i < figures; ++i)
        total += std::max(counts[i], 0);
    if (total < 3) return;
    const DRAW_CTOOLS& ct = win->ctools;
    Mask m(win, pointsBox(pnts, total, penWidth(ct.pen) + 1));
    if (m.empty()) return;
    // The interior flips of every figure sum up: the alternate rule across the figures. The
    // borders come after all interiors, as painting them resolves the flips.
    const PNT* p = pnts;
    for (int i = 0; i < figures; p += std::max(counts[i], 0), ++i)
        if (counts[i] >= 3 && visiblePat(ct.brush.pat)) m.polygon(p, counts[i]);
    p = pnts;
    for (int i = 0; i < figures; p += std::max(counts[i], 0), ++i) {
        if (counts[i] < 3) continue;
        if (thinSolid(ct.pen)) {
            m.thinBorder(p, counts[i], true);
        } else if (visiblePat(ct.pen.pat)) {
            QPolygon poly = qpolygon(p, counts[i]);
            m.paint({}, [&](QPainter& painter) { painter.drawPolygon(poly); });
        }
    }
    m.apply();
}

void xvt_dwin_draw_oval(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !rct) return;
    QRect r = qrect(*rct);
    if (r.isEmpty()) return;
    const DRAW_CTOOLS& ct = win->ctools;
    int pw = penWidth(ct.pen);
    Mask m(win, r.adjusted(-pw, -pw, pw, pw));
    if (m.empty()) return;
    QRect e = r.adjusted(0, 0, -1, -1);
    std::function<void(QPainter&)> ellipse = [&](QPainter& p) { p.drawEllipse(e); };
    m.paint(visiblePat(ct.brush.pat) ? ellipse : nullptr, pw ? ellipse : nullptr);
    m.apply();
}

void xvt_dwin_draw_text(WINDOW h, int x, int y, const char* text, int len) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !text) return;
    QString s = toQt(text, len);
    QFont f = qfont(win->font);
    // Smoothed edges only where text is copied onto a window: combined, or in a picture (a
    // mask), each pixel is set or left.
    if (win->ctools.mode != M_COPY || win->type == W_PICT) f.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics fm(f, &win->image);
    QRect box(x, y - fm.ascent(), fm.horizontalAdvance(s), fm.height());
    QRect clipped = (box | fm.boundingRect(s).translated(x, y)) & drawBounds(win);
    if (clipped.isEmpty()) return;
    QPainter p(&win->image);
    p.setClipRect(toDevice(win, drawBounds(win)));
    p.setCompositionMode(composition(win->ctools.mode));
    p.scale(win->ratio, win->ratio);
    p.setFont(f);
    if (win->ctools.opaque_text) p.fillRect(box, qcolor(win->ctools.back_color));
    p.setPen(qcolor(win->ctools.fore_color));
    p.drawText(QPoint(x, y), s);
    p.end();
    imageChanged(win, clipped);
}

void xvt_dwin_invalidate_rect(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !win->widget) return;
    QRect all(QPoint(0, 0), win->size);
    QRect r = (rct ? qrect(*rct) : all) & all;
    if (r.isEmpty()) return;
    win->pendingUpdate += r;
    postUpdate(win);
}

bool xvt_dwin_is_update_needed(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!alive(win)) return false;
    // While an update event is handled, its area still counts as needing drawing.
    QRegion needed = win->pendingUpdate + win->updating;
    if (!rct) return !needed.isEmpty();
    return needed.intersects(qrect(*rct));
}

void xvt_dwin_update(WINDOW h) {
    XvtWindow* win = record(h);
    if (!alive(win) || win->pendingUpdate.isEmpty()) return;
    QRect r = win->pendingUpdate.boundingRect();
    QRegion outer = std::exchange(win->updating, win->pendingUpdate);
    win->pendingUpdate = QRegion();
    EVENT e{};
    e.type = E_UPDATE;
    e.v.update.rct =
        RCT{short(r.top()), short(r.left()), short(r.bottom() + 1), short(r.right() + 1)};
    dispatch(win, &e);
    if (!alive(win)) return;
    win->updating = outer;
}

void xvt_dwin_scroll_rect(WINDOW h, const RCT* rct, int dh, int dv) {
    XvtWindow* win = record(h);
    if (!drawable(win) || (!dh && !dv)) return;
    QRect all(QPoint(0, 0), win->size);
    QRect area = (rct ? qrect(*rct) : all) & all;
    if (area.isEmpty()) return;
    // The pixels that stay inside the area move; rows are copied in the order that reads each
    // before it is overwritten.
    QRect kept = area & area.translated(-dh, -dv);
    if (!kept.isEmpty()) {
        QRect from = toDevice(win, kept), to = toDevice(win, kept.translated(dh, dv));
        int rows = std::min(from.height(), to.height());
        int bytes = std::min(from.width(), to.width()) * 4;
        uchar* bits = win->image.bits();
        qsizetype bpl = win->image.bytesPerLine();
        for (int k = 0; k < rows; ++k) {
            int i = dv > 0 ? rows - 1 - k : k;
            std::memmove(bits + (to.top() + i) * bpl + to.left() * 4,
                         bits + (from.top() + i) * bpl + from.left() * 4, size_t(bytes));
        }
    }
    // What waited for drawing inside the area moves along; the strip the move uncovered waits too.
    QRegion moved = (win->pendingUpdate & area).translated(dh, dv) & area;
    QRegion exposed = QRegion(area) - QRegion(kept.translated(dh, dv));
    QRegion pending = (win->pendingUpdate - QRegion(area)) + moved + exposed;
    if (win->widget) {
        win->pendingUpdate = pending;
        postUpdate(win);
    }
    imageChanged(win, area);
}

// --- fonts ------------------------------------------------------------------------------------

XVT_FNTID xvt_font_create() {
    return new XvtFont;
}

XVT_FNTID xvt_font_create_copy(XVT_FNTID font) {
    return font ? new XvtFont(*font) : new XvtFont;
}

void xvt_font_destroy(XVT_FNTID font) {
    delete font;
}

void xvt_font_set_family(XVT_FNTID font, const char* family) {
    if (font && family) font->family = family;
}

void xvt_font_set_size(XVT_FNTID font, long points) {
    if (font) font->size = points;
}

long xvt_font_get_size(XVT_FNTID font) {
    return font ? font->size : 0;
}

void xvt_font_set_style(XVT_FNTID font, unsigned long style) {
    if (font) font->style = style;
}

void xvt_dwin_set_font(WINDOW h, XVT_FNTID font) {
    XvtWindow* win = record(h);
    if (alive(win) && font) win->font = *font;
}

XVT_FNTID xvt_dwin_get_font(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) ? &win->font : nullptr;
}

void xvt_dwin_get_font_metrics(WINDOW h, int* leading, int* ascent, int* descent) {
    XvtWindow* win = record(h);
    int l = 0, a = 0, d = 0;
    if (drawable(win)) {
        QFontMetrics fm(qfont(win->font), &win->image);
        l = fm.leading();
        a = fm.ascent();
        d = fm.descent();
    }
    if (leading) *leading = l;
    if (ascent) *ascent = a;
    if (descent) *descent = d;
}

int xvt_dwin_get_text_width(WINDOW h, const char* text, int len) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !text) return 0;
    QFontMetrics fm(qfont(win->font), &win->image);
    return fm.horizontalAdvance(toQt(text, len));
}
