/*
 * Builds cut outlines from grey pixel rows, one cell per reduction step. gs_patternPass steps
 * through the rows and gs_patternRow picks the pattern function, which fetches a row into
 * job.grey, turns each level into a thickness and adds its loops to the path. The patterns share
 * that one grey buffer, so a row's levels hold only until the next fetch. The weeding code
 * measures the bounds of the path, so gs_weed has to follow the whole pass. A loop that cannot be
 * created is left out without an error.
 */
#include "plugins/grainsnip/grain_lines.h"

namespace {

int32_t pointCount(const Contour* c) {
    return arr_query(c->points, ARR_Q_COUNT);
}

void addPoint(Contour* c, int32_t code, double x, double y) {
    const ContourPoint p{code, x, y};
    contour_addPoint(c, &p);
}

// A fixed point of a stripe's end; it ends a run so that a cell point never replaces it.
void addCorner(Contour* c, bool* run, double x, double y) {
    addPoint(c, PT_LINE, x, y);
    *run = false;
}

// A cell point of a varying edge: a run of equal heights becomes one segment.
void addCellPoint(Contour* c, bool* run, double x, double y) {
    const ContourPoint p{PT_LINE, x, y};
    const int32_t n = pointCount(c);
    ContourPoint last{};
    // For heights 5, 5, 5 the first point is added, the second is added and opens the run, and the
    // third overwrites the second, so a flat piece keeps just its two ends. A new height is
    // appended and closes the run, which leaves the old end as the start of the slope.
    if (n > 0 && contour_getPoint(c, n - 1, &last) == 0 && last.y == y) {
        if (*run) {
            contour_setPoint(c, n - 1, &p);
        } else {
            contour_addPoint(c, &p);
            *run = true;
        }
        return;
    }
    contour_addPoint(c, &p);
    *run = false;
}

struct RowGeometry {
    int32_t g;  // last cell index
    double inc;
};

// Width 100 at reduction 8 gives last cell 99 / 8 = 12, whose pixel 96 is still inside the row.
// Thickness 0.75 to 2.25 in 16 steps gives 1.5 / 15 = 0.1 per level; stepCount 1 would divide by
// zero.
RowGeometry rowGeometry(const GrainJob& job) {
    const GrainThickness& t = job.thickness;
    return {(job.width - 1) / job.reduction, (t.widthMax - t.widthMin) / (job.stepCount - 1)};
}

// A cell takes the level of its first pixel; the others in the reduction are not averaged in.
int32_t level(const GrainJob& job, int32_t cell) {
    return job.grey[cell * job.reduction];
}

void fetch(const GrainJob& job, int32_t row) {
    if (job.fetch) job.fetch(job.fetchContext, row, job.grey);
}

// The integer division comes first: at reduction 8 and distance 3, rows 16 to 23 all have base 6.
double rowBase(const GrainJob& job, int32_t row) {
    return (row / job.reduction) * job.lineDist;
}

// Width 100 at reduction 8 has 12 whole cells but 13 sampled ones; the added 20 or 40 covers the
// extra cell and the fixed end points.
Contour* stripeLoop(const GrainJob& job, bool twoEdges) {
    const int32_t cells = job.width / job.reduction;
    return contour_create(twoEdges ? 2 * cells + 40 : cells + 20);
}

// The upper edge is flat at yb and the lower one follows the picture, from right to left. Level 0
// lies at yb - hx, the full thickness, and level stepCount - 1 at yb - widthMin. Cell j sits at (j
// + 1) * d, which leaves room for the pointed ends at x = 0 and (g + 2) * d.
void patternTop(const GrainJob& job, Path* path, int32_t row) {
    const RowGeometry r = rowGeometry(job);
    const double d = job.lineDist, hx = job.thickness.widthMax;
    const double yb = rowBase(job, row) + d;
    fetch(job, row);
    Contour* c = stripeLoop(job, false);
    if (!c) return;
    bool run = false;
    addPoint(c, PT_START, 0, yb - hx / 2);
    addPoint(c, PT_LINE, d / 2, yb);
    addPoint(c, PT_LINE, (r.g + 1.5) * d, yb);
    addPoint(c, PT_LINE, (r.g + 2) * d, yb - hx / 2);
    addPoint(c, PT_LINE, (r.g + 1.5) * d, yb - hx);
    for (int32_t j = r.g; j >= 0; --j)
        addCellPoint(c, &run, (j + 1) * d, yb - hx + level(job, j) * r.inc);
    addPoint(c, PT_LINE, d / 2, yb - hx);
    addPoint(c, PT_LINE, 0, yb - hx / 2);
    path_addLoop(path, c);
}

// Here the lower edge is flat at y0 and the upper one sinks as cells get lighter, so the cells run
// left to right before the loop returns along the bottom.
void patternBottom(const GrainJob& job, Path* path, int32_t row) {
    const RowGeometry r = rowGeometry(job);
    const double d = job.lineDist, hx = job.thickness.widthMax;
    const double y0 = rowBase(job, row);
    const double xe = (r.g + 2) * d;
    fetch(job, row);
    Contour* c = stripeLoop(job, false);
    if (!c) return;
    bool run = false;
    addPoint(c, PT_START, 0, y0 + hx / 2);
    addPoint(c, PT_LINE, d / 2, y0 + hx);
    for (int32_t j = 0; j <= r.g; ++j)
        addCellPoint(c, &run, (j + 1) * d, y0 + hx - level(job, j) * r.inc);
    addPoint(c, PT_LINE, xe - d / 2, y0 + hx);
    addPoint(c, PT_LINE, xe, y0 + hx / 2);
    addPoint(c, PT_LINE, xe - d / 2, y0);
    addPoint(c, PT_LINE, d / 2, y0);
    addPoint(c, PT_LINE, 0, y0 + hx / 2);
    path_addLoop(path, c);
}

void patternCentred(const GrainJob& job, Path* path, int32_t row) {
    const RowGeometry r = rowGeometry(job);
    const double d = job.lineDist, hx = job.thickness.widthMax;
    const double cy = rowBase(job, row) + d / 2;
    // Each edge takes half the change, so the thickness hx - level * inc stays centred on cy.
    const double half = r.inc / 2;
    fetch(job, row);
    Contour* c = stripeLoop(job, true);
    if (!c) return;
    bool run = false;
    addPoint(c, PT_START, 0, cy);
    addPoint(c, PT_LINE, d / 2, cy + hx / 2);
    for (int32_t j = 0; j <= r.g; ++j)
        addCellPoint(c, &run, (j + 1) * d, cy + hx / 2 - level(job, j) * half);
    addPoint(c, PT_LINE, (r.g + 1.5) * d, cy + hx / 2);
    addPoint(c, PT_LINE, (r.g + 2) * d, cy);
    // The run may still be open from the upper edge. With a plain addPoint, level 0 cells, which
    // have this same height, would overwrite the corner.
    addCorner(c, &run, (r.g + 1.5) * d, cy - hx / 2);
    for (int32_t j = r.g; j >= 0; --j)
        addCellPoint(c, &run, (j + 1) * d, cy - hx / 2 + level(job, j) * half);
    addPoint(c, PT_LINE, d / 2, cy - hx / 2);
    addPoint(c, PT_LINE, 0, cy);
    path_addLoop(path, c);
}

// Two cell rows share one stripe around y1: the given row shapes the lower edge and the next one
// the upper, each up to hx away.
void patternPaired(const GrainJob& job, Path* path, int32_t row) {
    const RowGeometry r = rowGeometry(job);
    const double d = job.lineDist, hx = job.thickness.widthMax;
    const double y1 = (row + job.reduction) * d / job.reduction;
    // A last row without a partner above it shapes both edges.
    const int32_t upper = row + job.reduction < job.height ? row + job.reduction : row;
    Contour* c = stripeLoop(job, true);
    if (!c) return;
    bool run = false;
    fetch(job, upper);
    addPoint(c, PT_START, 0, y1);
    addPoint(c, PT_LINE, d / 2, y1 + hx);
    for (int32_t j = 0; j <= r.g; ++j)
        addCellPoint(c, &run, (j + 1) * d, y1 + hx - level(job, j) * r.inc);
    addPoint(c, PT_LINE, (r.g + 1.5) * d, y1 + hx);
    addPoint(c, PT_LINE, (r.g + 2) * d, y1);
    addCorner(c, &run, (r.g + 1.5) * d, y1 - hx);
    // This fetch overwrites the levels of the upper edge, so it must wait until that edge is
    // drawn.
    fetch(job, row);
    for (int32_t j = r.g; j >= 0; --j)
        addCellPoint(c, &run, (j + 1) * d, y1 - hx + level(job, j) * r.inc);
    addPoint(c, PT_LINE, d / 2, y1 - hx);
    addPoint(c, PT_LINE, 0, y1);
    path_addLoop(path, c);
}

void patternCells(const GrainJob& job, Path* path, int32_t row, bool dots) {
    const RowGeometry r = rowGeometry(job);
    const double d = job.lineDist;
    const double cy = rowBase(job, row) + d / 2;
    fetch(job, row);
    for (int32_t j = 0; j <= r.g; ++j) {
        Contour* c = contour_create(5);
        if (!c) return;
        const double cx = j * d + d / 2;
        // The stripe thickness serves as diameter or side: at distance 3 with default tones the
        // radius runs from 1.125 for black to 0.375 for white.
        const double radius = (job.thickness.widthMax - level(job, j) * r.inc) / 2;
        if (dots) {
            addPoint(c, PT_START, cx - radius, cy);
            // A circle takes two points: the first holds the centre, the second the radius in its
            // x.
            addPoint(c, PT_CIRCLE, cx, cy);
            addPoint(c, PT_CIRCLE, radius, 1.0);
            addPoint(c, PT_LINE, cx - radius, cy);
        } else {
            addPoint(c, PT_START, cx - radius, cy + radius);
            addPoint(c, PT_LINE, cx + radius, cy + radius);
            addPoint(c, PT_LINE, cx + radius, cy - radius);
            addPoint(c, PT_LINE, cx - radius, cy - radius);
            addPoint(c, PT_LINE, cx - radius, cy + radius);
        }
        path_addLoop(path, c);
    }
}

Box pathBounds(Path* path) {
    double b[4] = {};
    path_query(path, PATH_Q_BOUNDS, b);
    return {b[0], b[1], b[2], b[3]};
}

// A rectangle from (left, bottom) round by the top; false when it cannot be created.
bool addFrame(const GrainJob& job, Path* path, double left, double top, double right,
              double bottom) {
    Contour* c = contour_create(job.width / (8 * job.reduction) + 20);
    if (!c) return false;
    addPoint(c, PT_START, left, bottom);
    addPoint(c, PT_LINE, left, top);
    addPoint(c, PT_LINE, right, top);
    addPoint(c, PT_LINE, right, bottom);
    addPoint(c, PT_LINE, left, bottom);
    path_addLoop(path, c);
    return true;
}

void addOuterFrame(const GrainJob& job, Path* path) {
    // The bounds are read again after the inner border was added, so this margin is measured from
    // that border.
    const Box b = pathBounds(path);
    const double m = 0.2 * job.lineDist;
    addFrame(job, path, b.left - m, b.top + m, b.right + m, b.bottom - m);
}

// The inner border with a tooth to the pointed left end of every eighth stripe (sixteenth row
// for the paired stripes), mirrored onto the right ends.
void weedStripes(const GrainJob& job, Path* path) {
    const double d = job.lineDist, hx = job.thickness.widthMax;
    const int32_t rr = job.reduction;
    const Box b = pathBounds(path);
    const double left = b.left - 0.2 * d, bottom = b.bottom - 0.2 * d, top = b.top + 0.2 * d;
    Contour* c = contour_create(job.width / (8 * rr) + 20);
    if (!c) return;
    addPoint(c, PT_START, left, bottom);
    double e1 = 0, e2 = 0, e3 = 0;
    // Heights at which a tooth leaves the border, touches the stripe's tip and returns. They match
    // the end points drawn by the pattern functions, measured from the row base, or from the
    // stripe's middle for the paired type.
    switch (job.type) {
        case PATTERN_STRIPES_BOTTOM:
            e1 = 0, e2 = hx / 2, e3 = hx;
            break;
        case PATTERN_STRIPES_CENTRED:
            e1 = (d - hx) / 2, e2 = d / 2, e3 = (d + hx) / 2;
            break;
        case PATTERN_STRIPES_PAIRED:
            e1 = -hx, e2 = 0, e3 = hx;
            break;
        default:
            e1 = d - hx, e2 = d - hx / 2, e3 = d;
            break;
    }
    const bool paired = job.type == PATTERN_STRIPES_PAIRED;
    // Counted in pixel rows: 100 rows at reduction 1 give teeth at 8, 16 and so on to 96, or at 16
    // to 80 for paired stripes, whose limit is 96.
    const int32_t every = (paired ? 16 : 8) * rr;
    const int32_t end = job.height - (paired ? 4 : 2) * rr;
    for (int32_t i = every; i < end; i += every) {
        const double y = paired ? (i + rr) * d / rr : (i / rr) * d;
        addPoint(c, PT_LINE, left, y + e1);
        addPoint(c, PT_LINE, 0, y + e2);
        addPoint(c, PT_LINE, left, y + e3);
    }
    addPoint(c, PT_LINE, left, top);
    const double tipX = ((job.width - 1) / rr + 2) * d;
    // The count is read once, so only the left side is copied while new points are appended. Going
    // backwards leads down the right side; with the right tip at 303, x = -0.6 becomes 303.6.
    for (int32_t k = pointCount(c) - 1; k >= 0; --k) {
        ContourPoint p{};
        contour_getPoint(c, k, &p);
        addPoint(c, PT_LINE, tipX - p.x, p.y);
    }
    addPoint(c, PT_LINE, left, bottom);
    path_addLoop(path, c);
    addOuterFrame(job, path);
}

void weedCells(const GrainJob& job, Path* path) {
    const double d = job.lineDist;
    const Box b = pathBounds(path);
    const bool dots = job.type == PATTERN_DOTS;
    const double left = b.left - 0.2 * d;
    const double right = b.right + (dots ? 0.7 : 0.2) * d;
    const double top = b.top + (dots ? 0.7 : 0.2) * d;
    const double bottom = b.bottom - (dots ? 0.5 : 0.2) * d;
    if (addFrame(job, path, left, top, right, bottom)) addOuterFrame(job, path);
}

}  // namespace

// The limits on reduction and stepCount also keep later code from dividing by zero.
void gs_settingsSane(GrainSettings* s) {
    if (s->type < 0 || s->type >= PATTERN_COUNT) s->type = PATTERN_STRIPES_TOP;
    if (s->lineDist == 0) s->lineDist = 3.0;
    if (s->reduction < 1) s->reduction = 1;
    if (s->stepCount <= 1) s->stepCount = 16;
}

// The lowest set bit from 1 to 7 decides: 16 has bit 4, so the shift is 4 and luminance 0 to 255
// becomes level 0 to 15.
int32_t gs_greyShift(int32_t stepCount) {
    for (int32_t i = 1; i <= 7; ++i)
        if (stepCount & (1 << i)) return 8 - i;
    return stepCount < 128 ? 1 : 0;
}

// The weights add up to 256, so white stays 255 and the result fits a byte.
int32_t gs_luminance(uint32_t red, uint32_t green, uint32_t blue) {
    return int32_t((77 * red + 151 * green + 28 * blue) / 256);
}

void gs_convertRow(const uint8_t* pixels, int32_t width, int32_t bits, const uint8_t* palette,
                   int32_t paletteEntries, int32_t shift, uint8_t* grey) {
    auto indexed = [&](uint32_t index) -> uint8_t {
        if (!palette || index >= uint32_t(paletteEntries)) return 0;
        const uint8_t* rgb = palette + 3 * index;
        return uint8_t(gs_luminance(rgb[0], rgb[1], rgb[2]) >> shift);
    };
    switch (bits) {
        case 1:
            // Whole bytes are unpacked, highest bit first: width 10 reads 2 bytes and writes 16
            // levels, past the width.
            for (int32_t x = 0; x < (width + 7) / 8; ++x)
                for (int32_t bit = 0; bit < 8; ++bit)
                    grey[8 * x + bit] = indexed((pixels[x] >> (7 - bit)) & 1u);
            break;
        case 4:
            for (int32_t x = 0; x < (width + 1) / 2; ++x) {
                grey[2 * x] = indexed(pixels[x] >> 4);
                grey[2 * x + 1] = indexed(pixels[x] & 0x0Fu);
            }
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x)
                grey[x] = indexed(pixels[x]);
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* bgr = pixels + 3 * x;
                grey[x] = uint8_t(gs_luminance(bgr[2], bgr[1], bgr[0]) >> shift);
            }
            break;
        default:
            break;
    }
}

// Brightness thins both limits and contrast spreads them apart. Distance 3, brightness 2 and
// contrast 1 give 2.25 - 0.3 + 0.15 = 2.1 for black and 0.75 - 0.3 - 0.15 = 0.3 for white.
GrainThickness gs_thickness(double lineDist, int32_t brightness, int32_t contrast) {
    const double d = lineDist;
    double hn = 0.25 * d, hx = 0.75 * d;
    hx -= 0.05 * brightness * d;
    hn -= 0.05 * brightness * d;
    hx += 0.05 * contrast * d;
    hn -= 0.05 * contrast * d;
    // The cap leaves a gap of at least 0.08 d between neighbouring stripes; the floor keeps white
    // cells from vanishing.
    if (0.92 * d < hx) hx = 0.92 * d;
    if (0.07 * d > hn) hn = 0.07 * d;
    return {hn, hx};
}

int32_t gs_rowStep(int32_t type) {
    return type == PATTERN_STRIPES_PAIRED ? 2 : 1;
}

void gs_patternRow(const GrainJob& job, Path* path, int32_t row) {
    switch (job.type) {
        case PATTERN_STRIPES_BOTTOM:
            patternBottom(job, path, row);
            break;
        case PATTERN_STRIPES_CENTRED:
            patternCentred(job, path, row);
            break;
        case PATTERN_STRIPES_PAIRED:
            patternPaired(job, path, row);
            break;
        case PATTERN_DOTS:
        case PATTERN_SQUARES:
            patternCells(job, path, row, job.type == PATTERN_DOTS);
            break;
        default:
            patternTop(job, path, row);
            break;
    }
}

// A null progress never cancels. Cancelling leaves the loops added so far in the path, and the
// caller still owns it. At 100 rows and reduction 1 the last row reports 99 * 95 / 100 + 2 = 96.
int gs_patternPass(const GrainJob& job, Path* path, GrainProgress progress, void* context) {
    auto cancelled = [&](int32_t percent) { return progress && progress(context, percent) != 0; };
    if (cancelled(2)) return 0;
    const int32_t step = gs_rowStep(job.type) * job.reduction;
    for (int32_t a = 0; a < job.height; a += step) {
        gs_patternRow(job, path, a);
        if (cancelled(a * 95 / job.height + 2)) return 0;
    }
    return cancelled(100) ? 0 : 1;
}

void gs_weed(const GrainJob& job, Path* path) {
    if (job.type == PATTERN_DOTS || job.type == PATTERN_SQUARES)
        weedCells(job, path);
    else
        weedStripes(job, path);
}
