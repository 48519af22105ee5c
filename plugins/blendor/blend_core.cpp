/*
 * Turns a blend record into coloured bands made of closed polygons, and does no drawing itself.
 * blend_render checks the parameters first, works out the starting value and the step per band of
 * seven colour channels once, and passes them to the linear, radial or angular builder, which
 * appends its bands to the caller's vector in painting order. Around that stand the conversion
 * between the record's stored bytes and its struct, the limits of the band counts, and the sums
 * that turn a mouse gesture into parameters. No call leaves state behind for the next one. Reading
 * a record checks nothing, so the builders depend on blend_render's check for their ranges.
 */
#include "plugins/blendor/blend_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"

using bytes::getU32le;
using bytes::putU32le;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int32_t kCirclePoints = 29;

// Entry offsets in its stored form: the name, the six numbers, the line's rest.
constexpr size_t kEntryName = 0;
// 35 + 6 * 4 = 59, so the six numbers end exactly where the text begins. With an entry of 123
// bytes the text has 64.
constexpr size_t kEntryNumbers = 35;
constexpr size_t kEntryText = 59;

// The meaning of a slot depends on the mode. Slots 0 and 1 are the effect colour's share at the
// start and at the end; then linear has start, end and angle, radial has start, end and the
// centre's x and y, angular has the centre's x and y and the angle.
const int32_t kDefaults[BLEND_MODES][BLEND_PARAMS] = {
    {100, 0, 0, 100, 0},
    {100, 0, 0, 100, 50, 50},
    {100, 0, 50, 50, 0},
};

bool within(int32_t v, int32_t low, int32_t high) {
    return v >= low && v <= high;
}

double channel(uint32_t c, int shift) {
    return double((c >> shift) & 0xFF);
}

using Figure = std::vector<BlendPoint>;

// The u, v plane turned by the angle and moved to the centre.
struct Frame {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tx = 0, ty = 0;
    BlendPoint at(double u, double v) const {
        return {m11 * u + m12 * v + tx, m21 * u + m22 * v + ty};
    }
};

// The corners lie on the radius and the edges run inside it, down to cos(pi / 29) = 0.994 of r.
// The 1.01 in radial's sizes makes up for that at the outer rim.
Figure circle(BlendPoint c, double r) {
    Figure f;
    for (int32_t k = 0; k < kCirclePoints; ++k) {
        const double a = k * 2 * kPi / kCirclePoints;
        f.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    f.push_back(f.front());
    return f;
}

struct Colours {
    double s[7], step[7];  // red, green, blue, cyan, magenta, yellow, black
    uint32_t object;
    ColourEntry objectEntry, effectEntry;
};

// Mixes object and effect colour per channel. With object red 0, effect red 255, shares 100 and 0
// and n = 30, s is 255 and step -8.5; band 29 gets 255 - 246.5 = 8.5, so the last band stays one
// step short of the end colour. n must not be 0.
Colours colours(const BlendData& d, const BlendTarget& t, int32_t n) {
    Colours c{};
    const double i0 = d.params[0] * 0.01, i1 = d.params[1] * 0.01;
    const double o[7] = {channel(t.objectColour, 16),   channel(t.objectColour, 8),
                         channel(t.objectColour, 0),    double(t.objectEntry.cyan),
                         double(t.objectEntry.magenta), double(t.objectEntry.yellow),
                         double(t.objectEntry.black)};
    const double e[7] = {channel(d.colour, 16), channel(d.colour, 8),    channel(d.colour, 0),
                         double(d.entry.cyan),  double(d.entry.magenta), double(d.entry.yellow),
                         double(d.entry.black)};
    for (int i = 0; i < 7; ++i) {
        c.s[i] = (1 - i0) * o[i] + i0 * e[i];
        const double end = (1 - i1) * o[i] + i1 * e[i];
        c.step[i] = (end - c.s[i]) / n;
    }
    c.object = t.objectColour & 0xFFFFFF;
    c.objectEntry = t.objectEntry;
    c.effectEntry = d.entry;
    return c;
}

// Fractions are cut off, so 8.5 becomes 8. The red, green and blue parts are clamped to a byte
// before they are packed, since an overflow would run into the neighbouring channel. The entry
// keeps the effect's name and text and gets this band's four inks.
BlendBand band(const Colours& c, int32_t k) {
    BlendBand b{};
    int32_t v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = int32_t(c.s[i] + k * c.step[i]);
    auto byte = [](int32_t x) { return uint32_t(std::clamp(x, 0, 255)); };
    b.rgb = byte(v[0]) << 16 | byte(v[1]) << 8 | byte(v[2]);
    b.entry = c.effectEntry;
    b.entry.cyan = v[3];
    b.entry.magenta = v[4];
    b.entry.yellow = v[5];
    b.entry.black = v[6];
    return b;
}

// A band in the object's colour, printed with the effect's entry or its own.
BlendBand plain(const Colours& c, bool ownEntry) {
    BlendBand b{};
    b.rgb = c.object;
    b.entry = ownEntry ? c.objectEntry : c.effectEntry;
    b.objectEntry = ownEntry;
    return b;
}

// The preview shows the untransformed box, so the object's rotation counts on the screen and the
// printer but not there.
bool rotated(int32_t phase) {
    return phase & (BLEND_PHASE_SCREEN | BLEND_PHASE_PRINT);
}

// Works in a frame centred on the box whose v axis points to the start of the blend; the bands are
// strips stacked downwards in v. For a box of 100 by 50 at angle 0 with start 0 and end 100, L is
// 50.5 and the strips run from v = 25.25 to -25.25.
void linear(const BlendData& d, const BlendTarget& t, int32_t phase, const Colours& c,
            std::vector<BlendBand>* out) {
    const int32_t n = t.bands;
    const double theta = d.params[4] * kDegree + (rotated(phase) ? t.rotation * kDegree : 0.0);
    Frame f;
    f.m11 = std::cos(theta);
    f.m12 = -std::sin(theta);
    f.m21 = std::sin(theta);
    f.m22 = std::cos(theta);
    f.tx = t.boxCentre.x;
    f.ty = t.boxCentre.y;
    // Folds the angle into 0 to 90 degrees, 120 becoming 60, so that sine and cosine are not
    // negative in the extents below. The box measures the same at both angles.
    double a = std::abs(d.params[4]) * kDegree;
    if (a >= 1.5707963268) a = kPi - a;
    const double W = t.width, H = t.height;
    // The box's extent along the blend and, as A, across it, each with one percent to spare so
    // that rounding leaves no gap at the rim. h is half the length of a strip and reaches beyond A
    // / 2.
    const double L = 1.01 * (std::sin(a) * W + std::cos(a) * H);
    const double A = 1.01 * (std::sin(a) * H + std::cos(a) * W);
    const double h = std::sin(a) * L + 1.01 * A / 2;
    const double es = d.params[2] * 0.01, ee = d.params[3] * 0.01;
    const double vs = L * (0.5 - es), step = (ee - es) * L / n;
    auto rect = [&](double from, double to) {
        return Figure{f.at(-h, from), f.at(-h, to), f.at(h, to), f.at(h, from), f.at(-h, from)};
    };
    if (d.params[2] > 0) {
        out->push_back(plain(c, false));
        out->back().figures.push_back(rect(H, vs));
    }
    double v = vs;
    for (int32_t k = 0; k < n; ++k, v -= step) {
        out->push_back(band(c, k));
        out->back().figures.push_back(rect(v, v - step));
    }
    // Runs from where the last band ended down to half the diagonal, which is as far as a corner
    // can lie from the centre at whatever angle.
    if (d.params[3] < 100) {
        out->push_back(plain(c, true));
        out->back().figures.push_back(rect(v, -std::sqrt(W * W / 4 + H * H / 4)));
    }
}

// The centre of the radial and angular modes from the two percentages.
BlendPoint centre(const BlendTarget& t, int32_t phase, int32_t px, int32_t py) {
    // The preview's rectangle is upright, so the percentages count straight from its bottom-left
    // corner.
    if (phase & BLEND_PHASE_PREVIEW)
        return {t.fittedLeftBottom.x + px * 0.01 * t.width,
                t.fittedLeftBottom.y + py * 0.01 * t.height};
    // Taken as an offset from the middle, so that it can be turned with the object. With width
    // 100, px 75 and py 50 the offset is (25, 0); at 90 degrees it becomes (0, 25).
    const double dx = (px * 0.01 - 0.5) * t.width, dy = (py * 0.01 - 0.5) * t.height;
    const double r = t.rotation * kDegree;
    return {t.handleMean.x + dx * std::cos(r) - dy * std::sin(r),
            t.handleMean.y + dx * std::sin(r) + dy * std::cos(r)};
}

void radial(const BlendData& d, const BlendTarget& t, int32_t phase, const Colours& c,
            std::vector<BlendBand>* out) {
    const int32_t n = t.bands;
    const BlendPoint m = centre(t, phase, d.params[4], d.params[5]);
    const double W = t.width * 1.01, H = t.height * 1.01;
    double fx = d.params[4] * 0.01, fy = d.params[5] * 0.01;
    // The share of the side that lies on the far side of the centre: a centre at 20 percent has 80
    // percent beyond it, one at -50 has 150. R is thus the distance to the farthest corner.
    if (fx < 0.5) fx = 1 - fx;
    if (fy < 0.5) fy = 1 - fy;
    const double R = std::sqrt(fx * W * fx * W + fy * H * fy * H);
    const double es = d.params[2] * 0.01, ee = d.params[3] * 0.01;
    const double step = (ee - es) * R / n;
    // A ring is two circles in one band, the inner one being the hole. At radius 0 there is no
    // hole and the band is a plain disc.
    auto ring = [&](BlendBand b, double inner, double outer) {
        if (inner > 0) b.figures.push_back(circle(m, inner));
        if (outer > 0) b.figures.push_back(circle(m, outer));
        out->push_back(std::move(b));
    };
    double r = es * R;
    if (d.params[2] > 0) ring(plain(c, false), 0, r);
    for (int32_t k = 0; k < n; ++k, r += step)
        ring(band(c, k), r, r + step);
    if (d.params[3] < 100) ring(plain(c, true), r, R);
}

// Starts at beta and goes half a turn both ways at once, one triangle on each side per band. With
// n = 30 a triangle spans 6 degrees, so at angle 0 the first band covers 84 to 96 degrees, around
// straight up. The two halves close the circle, so no band in the plain object colour is needed.
void angular(const BlendData& d, const BlendTarget& t, int32_t phase, const Colours& c,
             std::vector<BlendBand>* out) {
    const int32_t n = t.bands;
    const double delta = kPi / n;
    const BlendPoint m = centre(t, phase, d.params[2], d.params[3]);
    const double W = t.width * 1.01, H = t.height * 1.01;
    const double R = std::sqrt(W * W + H * H);
    const double beta =
        d.params[4] * kDegree + kPi / 2 + (rotated(phase) ? t.rotation * kDegree : 0.0);
    auto at = [&](double a) { return BlendPoint{m.x + R * std::cos(a), m.y + R * std::sin(a)}; };
    for (int32_t k = 0; k < n; ++k) {
        BlendBand b = band(c, k);
        b.figures.push_back({m, at(beta + k * delta), at(beta + (k + 1) * delta), m});
        b.figures.push_back({m, at(beta - k * delta), at(beta - (k + 1) * delta), m});
        out->push_back(std::move(b));
    }
}

}  // namespace

void blend_readEntry(ColourEntry* out, const uint8_t* p) {
    *out = ColourEntry{};
    std::memcpy(out->name, p + kEntryName, sizeof out->name);
    // Stored names may fill their whole field, so the last byte is forced to zero to keep the text
    // terminated.
    out->name[sizeof out->name - 1] = 0;
    int32_t* numbers[] = {&out->cyan,  &out->magenta, &out->yellow,
                          &out->black, &out->extra1,  &out->extra2};
    for (size_t i = 0; i < std::size(numbers); ++i)
        *numbers[i] = int32_t(getU32le(p + kEntryNumbers + 4 * i));
    std::memcpy(out->entryText, p + kEntryText, sizeof out->entryText);
    out->entryText[sizeof out->entryText - 1] = 0;
}

void blend_writeEntry(const ColourEntry& e, uint8_t* p) {
    std::memcpy(p + kEntryName, e.name, sizeof e.name);
    const int32_t numbers[] = {e.cyan, e.magenta, e.yellow, e.black, e.extra1, e.extra2};
    for (size_t i = 0; i < std::size(numbers); ++i)
        putU32le(p + kEntryNumbers + 4 * i, uint32_t(numbers[i]));
    std::memcpy(p + kEntryText, e.entryText, sizeof e.entryText);
}

// Takes the values as they are stored. The parts follow without gaps: 12 + 123 = 135 for the
// entry, 135 + 8 * 4 = 167 for the parameters.
void blend_read(BlendData* out, const uint8_t* p) {
    out->tag = int32_t(getU32le(p));
    out->mode = int32_t(getU32le(p + BLEND_OFF_MODE));
    out->colour = getU32le(p + BLEND_OFF_COLOUR);
    blend_readEntry(&out->entry, p + BLEND_OFF_ENTRY);
    for (int32_t i = 0; i < BLEND_PARAMS; ++i)
        out->params[i] = int32_t(getU32le(p + BLEND_OFF_PARAMS + 4 * size_t(i)));
}

void blend_write(const BlendData& d, uint8_t* p) {
    putU32le(p, uint32_t(d.tag));
    putU32le(p + BLEND_OFF_MODE, uint32_t(d.mode));
    putU32le(p + BLEND_OFF_COLOUR, d.colour);
    blend_writeEntry(d.entry, p + BLEND_OFF_ENTRY);
    for (int32_t i = 0; i < BLEND_PARAMS; ++i)
        putU32le(p + BLEND_OFF_PARAMS + 4 * size_t(i), uint32_t(d.params[i]));
}

// A mode out of range becomes linear, since the mode picks the table's row. Colour and entry stay
// as they were.
void blend_defaults(BlendData* d, int32_t mode) {
    if (mode < 0 || mode >= BLEND_MODES) mode = BLEND_LINEAR;
    d->mode = mode;
    std::copy(std::begin(kDefaults[mode]), std::end(kDefaults[mode]), d->params);
}

// Below 5 counts as not set: 4 gives 30, 5 stays 5, 200 gives 128.
int32_t blend_screenSteps(int32_t stored) {
    return stored < 5 ? 30 : std::min(stored, 128);
}

int32_t blend_printerSteps(int32_t stored) {
    return stored < 5 ? 64 : std::min(stored, 256);
}

// Reports the first parameter that fails. The code is -1000 less the parameter's index, and the
// dialog computes the field to select from it, so the two must stay in step.
int32_t blend_validate(const BlendData& d) {
    const int32_t* p = d.params;
    switch (d.mode) {
        case BLEND_LINEAR:
            if (!within(p[0], 0, 100)) return BLEND_E_P0;
            if (!within(p[1], 0, 100)) return BLEND_E_P1;
            if (!within(p[2], 0, 100)) return BLEND_E_P2;
            // The end must lie beyond the start; 40 to 40 is refused, as the strips would have no
            // height.
            if (!within(p[3], 0, 100) || p[3] <= p[2]) return BLEND_E_P3;
            if (!within(p[4], -180, 180)) return BLEND_E_P4;
            return 0;
        case BLEND_RADIAL:
            if (!within(p[0], 0, 100)) return BLEND_E_P0;
            if (!within(p[1], 0, 100)) return BLEND_E_P1;
            if (!within(p[2], 0, 100)) return BLEND_E_P2;
            if (!within(p[3], 0, 100)) return BLEND_E_P3;
            // The centre may lie outside the box, by up to its full size on either side.
            if (!within(p[4], -100, 200)) return BLEND_E_P4;
            if (!within(p[5], -100, 200)) return BLEND_E_P5;
            return 0;
        case BLEND_ANGULAR:
            if (!within(p[0], 0, 100)) return BLEND_E_P0;
            if (!within(p[1], 0, 100)) return BLEND_E_P1;
            if (!within(p[2], -100, 200)) return BLEND_E_P2;
            if (!within(p[3], -100, 200)) return BLEND_E_P3;
            if (!within(p[4], -180, 180)) return BLEND_E_P4;
            return 0;
        default:
            return BLEND_E_MODE;
    }
}

int32_t blend_render(const BlendData& d, const BlendTarget& t, int32_t phase,
                     std::vector<BlendBand>* out) {
    const int32_t code = blend_validate(d);
    // A call that only validates ends here, before target and vector are looked at.
    if (code != 0 || (phase & BLEND_PHASE_VALIDATE)) return code;
    // No bands is not an error, but the builders divide by the count.
    if (t.bands <= 0 || !out) return 0;
    const Colours c = colours(d, t, t.bands);
    switch (d.mode) {
        case BLEND_LINEAR:
            linear(d, t, phase, c, out);
            break;
        case BLEND_RADIAL:
            radial(d, t, phase, c, out);
            break;
        default:
            angular(d, t, phase, c, out);
            break;
    }
    return 0;
}

// atan2 sees y growing downwards, hence the subtraction. Dragging up gives 360 + 90 - 90 = 360 and
// then 0, left gives 90, down 180, right 270 and then -90. The blend starts on the side the drag
// points to.
int32_t blend_dragAngle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double a = 360 - std::atan2(double(y1 - y0), double(x1 - x0)) * 57.2957795131 - 90;
    while (a > 180)
        a -= 360;
    while (a < -180)
        a += 360;
    // Rounded: the constant's last digits would turn 90 into 89.
    return int32_t(std::lround(a));
}

// Fits the object into the preview and measures the click within it. For a preview of 200 by 200
// and an object of 100 by 50 the scale is 2 and the margins are 0 and 50; a click at (50, 75)
// gives 25 and 100 - 25 = 75, y counting from the bottom. A click in the margin gives a value
// outside 0 to 100. An empty object leaves both results untouched.
void blend_clickCentre(int32_t x, int32_t y, int32_t pw, int32_t ph, double ow, double oh,
                       int32_t* cx, int32_t* cy) {
    if (ow <= 0 || oh <= 0) return;
    const double s = std::min(pw / ow, ph / oh);
    const int32_t mx = int32_t((pw - ow * s) / 2), my = int32_t((ph - oh * s) / 2);
    if (pw - 2 * mx != 0) *cx = (x - mx) * 100 / (pw - 2 * mx);
    if (ph - 2 * my != 0) *cy = 100 - (y - my) * 100 / (ph - 2 * my);
}
