// Backing images and drawing: every call draws into the window's image at once; the widget shows
// the image, and invalidation sends update events.

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/xvt/xvt_internal.h"

using namespace xvt;

namespace xvt {

void attachCanvas(XvtWindow* w, QWidget* widget) {
    w->widget = widget;
    resizeImage(w, widget->width(), widget->height());
}

void resizeImage(XvtWindow* w, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!w->image.isNull() && w->image.width() == width && w->image.height() == height) return;
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qcolor(xvt_scr_get_sys_colour(SYSCOL_BTNFACE)));
    if (!w->image.isNull()) {
        QPainter p(&img);
        p.drawImage(0, 0, w->image);
    }
    w->image = std::move(img);
}

void paintCanvas(XvtWindow* w, QWidget* widget, const QRect& area) {
    QPainter p(widget);
    if (alive(w) && !w->image.isNull())
        p.drawImage(area, w->image, area);
    else
        p.fillRect(area, widget->palette().window());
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

bool drawable(const XvtWindow* w) {
    return alive(w) && w->drawable && !w->image.isNull();
}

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

bool visiblePat(PAT_STYLE p) {
    return p != PAT_NONE && p != PAT_HOLLOW;
}

Qt::BrushStyle brushStyle(PAT_STYLE p) {
    switch (p) {
        case PAT_SOLID:
            return Qt::SolidPattern;
        case PAT_HORZ:
            return Qt::HorPattern;
        case PAT_VERT:
            return Qt::VerPattern;
        case PAT_FDIAG:
            return Qt::FDiagPattern;
        case PAT_BDIAG:
            return Qt::BDiagPattern;
        case PAT_CROSS:
            return Qt::CrossPattern;
        case PAT_DIAGCROSS:
            return Qt::DiagCrossPattern;
        default:
            return Qt::NoBrush;
    }
}

// A painter on the window's image set up with its mode and clipping; the area drawn is
// announced to the widget when the painter goes.
class WinPainter {
  public:
    explicit WinPainter(XvtWindow* w) : w_(w), p_(&w->image) {
        p_.setCompositionMode(composition(w->ctools.mode));
        if (w->clipOn) p_.setClipRect(w->clip);
    }
    ~WinPainter() {
        p_.end();
        if (w_->widget) w_->widget->update();
    }
    QPainter& operator*() { return p_; }
    QPainter* operator->() { return &p_; }

    QPen pen() const {
        const CPEN& cp = w_->ctools.pen;
        if (!visiblePat(cp.pat)) return Qt::NoPen;
        QPen pen(qcolor(cp.color));
        pen.setWidth(std::max<short>(cp.width, 1));
        pen.setStyle(cp.style == L_DOT    ? Qt::DotLine
                     : cp.style == L_DASH ? Qt::DashLine
                                          : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }
    QBrush brush() const {
        const CBRUSH& b = w_->ctools.brush;
        return QBrush(qcolor(b.color), brushStyle(b.pat));
    }

  private:
    XvtWindow* w_;
    QPainter p_;
};

// Thin solid lines are set pixel by pixel: from the start point up to, not including, the end
// point, each pixel combined with the window's mode.
bool thinSolid(const CPEN& pen) {
    return visiblePat(pen.pat) && pen.width <= 1 && pen.style == L_SOLID;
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

void thinLine(XvtWindow* w, PNT from, PNT to) {
    QImage& img = w->image;
    QRect bounds = img.rect();
    if (w->clipOn) bounds &= w->clip;
    uint32_t src = xvt_color_rgb(w->ctools.pen.color);
    DRAW_MODE mode = w->ctools.mode;
    int x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (bounds.contains(x0, y0)) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y0));
            line[x0] = 0xFF000000u | (combine(line[x0], src, mode) & 0x00FFFFFFu);
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    if (w->widget) w->widget->update();
}

QRect qrect(const RCT& r) {
    return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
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

void xvt_dwin_draw_rect(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !rct) return;
    QRect r = qrect(*rct);
    if (r.isEmpty()) return;
    WinPainter p(win);
    const CPEN& cp = win->ctools.pen;
    int pw = visiblePat(cp.pat) ? std::max<short>(cp.width, 1) : 0;
    // Interior and border never overlap, so that XOR drawing touches every pixel once.
    QRect inner = r.adjusted(pw, pw, -pw, -pw);
    if (visiblePat(win->ctools.brush.pat) && !inner.isEmpty()) p->fillRect(inner, p.brush());
    if (!pw) return;
    if (cp.style == L_SOLID) {
        QColor c = qcolor(cp.color);
        int w = std::min(pw, (r.width() + 1) / 2), h = std::min(pw, (r.height() + 1) / 2);
        p->fillRect(QRect(r.left(), r.top(), r.width(), h), c);
        p->fillRect(QRect(r.left(), r.bottom() - h + 1, r.width(), h), c);
        if (r.height() > 2 * h) {
            p->fillRect(QRect(r.left(), r.top() + h, w, r.height() - 2 * h), c);
            p->fillRect(QRect(r.right() - w + 1, r.top() + h, w, r.height() - 2 * h), c);
        }
    } else {
        p->setPen(p.pen());
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void xvt_dwin_draw_set_pos(WINDOW h, PNT pos) {
    XvtWindow* win = record(h);
    if (alive(win)) win->pos = pos;
}

void xvt_dwin_draw_line(WINDOW h, PNT to) {
    XvtWindow* win = record(h);
    if (!drawable(win)) return;
    if (thinSolid(win->ctools.pen)) {
        thinLine(win, win->pos, to);
    } else {
        WinPainter p(win);
        p->setPen(p.pen());
        p->drawLine(win->pos.h, win->pos.v, to.h, to.v);
    }
    win->pos = to;
}

void xvt_dwin_draw_polyline(WINDOW h, const PNT* pnts, int count) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !pnts || count < 2) return;
    if (thinSolid(win->ctools.pen)) {
        for (int i = 1; i < count; ++i)
            thinLine(win, pnts[i - 1], pnts[i]);
        return;
    }
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(pnts[i].h, pnts[i].v);
    WinPainter p(win);
    p->setPen(p.pen());
    p->drawPolyline(poly);
}

void xvt_dwin_draw_polygon(WINDOW h, const PNT* pnts, int count) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !pnts || count < 3) return;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(pnts[i].h, pnts[i].v);
    WinPainter p(win);
    p->setPen(p.pen());
    p->setBrush(p.brush());
    p->drawPolygon(poly);
}

void xvt_dwin_draw_oval(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !rct) return;
    WinPainter p(win);
    p->setPen(p.pen());
    p->setBrush(p.brush());
    p->drawEllipse(qrect(*rct).adjusted(0, 0, -1, -1));
}

void xvt_dwin_draw_text(WINDOW h, int x, int y, const char* text, int len) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !text) return;
    QString s = toQt(text, len);
    WinPainter p(win);
    QFont f = qfont(win->font);
    p->setFont(f);
    if (win->ctools.opaque_text) {
        QFontMetrics fm(f, &win->image);
        p->fillRect(QRect(x, y - fm.ascent(), fm.horizontalAdvance(s), fm.height()),
                    qcolor(win->ctools.back_color));
    }
    p->setPen(qcolor(win->ctools.fore_color));
    p->drawText(QPoint(x, y), s);
}

void xvt_dwin_invalidate_rect(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!drawable(win)) return;
    QRect r = rct ? qrect(*rct) : win->image.rect();
    r &= win->image.rect();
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
    if (win->widget) win->widget->update(r);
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
