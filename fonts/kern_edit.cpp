/*
 * Does the arithmetic and table work of pair kerning and turns a character's stored points into a
 * pixel outline. kern_loadFont fills a KernState with a copy of the font's tables; values are then
 * edited in millimetres and return to table bytes through kern_storePair, which kern_saveTables
 * calls before it writes. Nothing here sets pairChanged, so whoever alters pairValue must set it
 * or the value is not stored. kern_outlinePoints reads points in chunks and feeds them to an
 * OutlineSink, which solves curve runs in the spline module's shared work arrays, so two sampled
 * outlines must not be built at once.
 */
#include "fonts/kern_edit.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/contour.h"
#include "core/file_io.h"
#include "core/spline.h"
#include "fonts/font_manager.h"
#include "platform/unique_fd.h"

namespace {

constexpr int32_t kReadChunk = 256;  // points read at once

// NaN becomes 0 and everything else is clamped before the cast, because converting a double
// outside the int16 range is undefined: 40000.7 gives 32767.
int16_t toPixel(double v) {
    if (!(v == v)) return 0;
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Collects the points of one character, sampling its curve runs.
class OutlineSink {
  public:
    OutlineSink(int16_t* buffer, int32_t capacity, int32_t subdivision)
        : buffer_(buffer), capacity_(capacity), subdivision_(subdivision) {}

    // Points past the capacity are dropped, so count_ never exceeds the buffer. The last position
    // is kept unrounded, which lets a following curve run start from the exact point and not from
    // its pixel.
    void put(int16_t state, double x, double y) {
        if (count_ >= capacity_) return;
        int16_t* p = buffer_ + 3 * count_++;
        p[0] = state, p[1] = toPixel(x), p[2] = toPixel(y);
        lastX_ = x, lastY_ = y;
        havePoint_ = true;
    }

    // Without subdivision the states pass through untouched. Otherwise curve points are held back
    // in knots_ until a point of another kind ends the run: start A, spline B, spline C, line D
    // becomes one run with the knots A, B, C, D and thus three segments.
    void point(int16_t state, double x, double y) {
        if (subdivision_ <= 0) {
            put(state, x, y);
            return;
        }
        // Done before the curve test, so that these two states also end a run as a line point
        // does.
        if (state == 6 || state == 0) state = PT_LINE;
        const bool curve = state == PT_SPLINE_CLOSED || state == PT_SPLINE;
        if (curve) {
            if (!inRun_) {
                inRun_ = true;
                closed_ = state == PT_SPLINE_CLOSED;
                knots_.clear();
                // The point before the run is its first knot. It is already in the buffer, which
                // is why endRun emits only the far end of each segment.
                if (havePoint_) knots_.push_back({lastX_, lastY_});
            }
            knots_.push_back({x, y});
            return;
        }
        if (inRun_) {
            // A start belongs to the next contour: the run ends without it, and the start itself
            // is then put below.
            if (state == PT_START) {
                endRun();
            } else {
                // Any other point is the run's last knot. endRun emits it as the end of the last
                // segment, so putting it here as well would double it.
                knots_.push_back({x, y});
                endRun();
                return;
            }
        }
        put(state, x, y);
    }

    // Needed after the last point, since a character that ends on a curve point still has its run
    // waiting in knots_.
    void finish() {
        if (inRun_) endRun();
    }
    int32_t count() const { return count_; }

  private:
    struct Knot {
        double x, y;
    };

    // Copies the knots into the shared spline work, solves them and emits line points. The work
    // arrays must be allocated by then, which kern_outlinePoints sees to before it creates a sink
    // with a subdivision. Knots beyond the room in the arrays are left out.
    void endRun() {
        inRun_ = false;
        SplineWork& w = spline_module().splineWork;
        const int32_t room = w.entries - SPLINE_FIRST_KNOT - 3;
        const int32_t n = std::min<int32_t>(int32_t(knots_.size()), room);
        // One knot makes no curve. If it is the point before the run it is already in the buffer
        // and is skipped.
        if (n < 2) {
            for (int32_t i = havePoint_ ? 1 : 0; i < n; ++i)
                put(PT_LINE, knots_[size_t(i)].x, knots_[size_t(i)].y);
            return;
        }
        const int32_t first = SPLINE_FIRST_KNOT;
        for (int32_t i = 0; i < n; ++i)
            w.knotX[first + i] = knots_[size_t(i)].x, w.knotY[first + i] = knots_[size_t(i)].y;
        const int32_t end = spline_solve(first, first + n - 1, closed_ ? 1 : 0);
        for (int32_t k = first; k < end; ++k) {
            // The parameter t runs along the chord, so equal steps cut it into subdivision_ parts.
            // A chord of 30 in 3 parts gives t = 10 and 20; 30 lies above the limit of 28.8, and
            // the end knot is put exactly afterwards. The 0.96 keeps rounding from adding a near
            // copy of that knot, and step > 0 keeps a zero chord from looping for ever.
            const double chord = w.chord[k], step = chord / subdivision_;
            for (double t = step; step > 0 && t < 0.96 * chord; t += step) {
                double x = w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k]));
                double y = w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k]));
                put(PT_LINE, x, y);
            }
            put(PT_LINE, w.knotX[k + 1], w.knotY[k + 1]);
        }
    }

    int16_t* buffer_;
    int32_t capacity_;
    int32_t subdivision_;
    int32_t count_ = 0;
    bool inRun_ = false;
    bool closed_ = false;
    bool havePoint_ = false;
    double lastX_ = 0, lastY_ = 0;
    std::vector<Knot> knots_;
};

}  // namespace

double kern_unit(double height) {
    return height / KERN_UNITS_PER_HEIGHT;
}

double kern_byteToValue(int8_t byte, double height) {
    return byte * height / KERN_UNITS_PER_HEIGHT;
}

// At height 480 a unit is 2 mm, so 5 mm gives byte 2 and -5 mm gives -2. A zero value at zero
// height is NaN and yields 0; values out of range stop at -128 or 127.
int8_t kern_valueToByte(double value, double height) {
    double b = std::trunc(value * KERN_UNITS_PER_HEIGHT / height);
    if (!(b == b)) return 0;
    return int8_t(std::clamp(b, -128.0, 127.0));
}

double kern_limitValue(double value, double height) {
    const double u = kern_unit(height);
    return std::clamp(value, -128 * u, 127 * u);
}

double kern_stepValueBy(double value, double height, int32_t code) {
    const double u = kern_unit(height);
    // Each part of a step is clamped by itself, so a page of ten units from 120 u stops at 127 u.
    auto add = [&](double d) { value = std::min(value + d, 127 * u); };
    auto sub = [&](double d) { value = std::max(value - d, -128 * u); };
    switch (code) {
        case KERN_STEP_UP:
            add(u);
            break;
        case KERN_STEP_DOWN:
            sub(u);
            break;
        case KERN_STEP_PAGE_UP:
            add(9 * u);
            add(u);
            break;
        case KERN_STEP_PAGE_DOWN:
            sub(9 * u);
            sub(u);
            break;
        case KERN_STEP_HOME:
            value = -128 * u;
            break;
        case KERN_STEP_END:
            value = 127 * u;
            break;
        default:
            break;
    }
    return value;
}

double kern_dragValue(double pairValue, int32_t dx, double mmPerPixel, double height) {
    const double u = kern_unit(height);
    double v = pairValue + dx * mmPerPixel;
    // fmod keeps the sign of v, so subtracting it cuts toward zero on both sides: with u = 2, -5
    // leaves -1 and becomes -4.
    if (u > 0) v -= std::fmod(v, u);
    // A value a hair below a whole unit is that unit.
    if (u > 0 && std::fabs(v / u - std::round(v / u)) < 1e-9) v = std::round(v / u) * u;
    return kern_limitValue(v, height);
}

// Single steps go round within 32..255 and skip characters the font lacks; coming back to code
// ends the search.
uint8_t kern_stepCode(uint8_t code, int32_t step, const FontInfoTable* font) {
    auto present = [&](uint8_t c) { return font_hasGlyph(font, c) != 0; };
    uint8_t c = code;
    switch (step) {
        case KERN_STEP_UP:
            do {
                c = c == 255 ? 32 : uint8_t(c + 1);
            } while (!present(c) && c != code);
            break;
        case KERN_STEP_DOWN:
            do {
                c = c <= 32 ? 255 : uint8_t(c - 1);
            } while (!present(c) && c != code);
            break;
        case KERN_STEP_PAGE_UP:
            do {
                // A page is one grid row of 32 codes. The uint8_t wraps, so the search visits the
                // codes of one column and is back at code after eight steps: 65, 33, 1, 225 and so
                // on.
                c = uint8_t(c - 32);
            } while (!present(c) && c != code);
            break;
        case KERN_STEP_PAGE_DOWN:
            do {
                c = uint8_t(c + 32);
            } while (!present(c) && c != code);
            break;
        case KERN_STEP_HOME:
            c = 32;
            while (!present(c) && c < 255)
                ++c;
            break;
        case KERN_STEP_END:
            c = 255;
            while (!present(c) && c > 32)
                --c;
            break;
        default:
            break;
    }
    // A search that ends on an absent character leaves the code as it was.
    return present(c) ? c : code;
}

int32_t kern_bufferMultiplier(int32_t maxPoints) {
    // Six bytes a point, computed in 64 bits. For 3000 points k = 4 needs 72240 bytes and k = 3
    // needs 54180, so the result is 3.
    const int64_t m = int64_t(maxPoints) + 10;
    for (int32_t k = 4; k >= 1; --k)
        if (m * k * 6 < KERN_BUFFER_LIMIT) return k;
    return 0;
}

bool kern_gridHit(int32_t x, int32_t y, uint8_t* code, int32_t* side) {
    // Checked before dividing, since -5 / 15 is 0 and would hit the first column. At (40, 20) the
    // cell is column 2, row 1, code 66, and 40 % 15 = 10 selects the right half.
    if (x < 0 || y < 0) return false;
    const int32_t column = x / 15, row = y / 18;
    if (column >= 32 || row >= 7) return false;
    *code = uint8_t(32 + 32 * row + column);
    *side = x % 15 >= 8 ? 1 : 0;
    return true;
}

int kern_loadFont(KernState* state, const char* fontName, const char* dirName) {
    // Table and buffers are gathered in locals first, so that each failure return leaves the state
    // untouched.
    std::unique_ptr<FontInfoTable> table(new (std::nothrow) FontInfoTable{});
    if (!table || !get_fontinfo(fontName, dirName, table.get())) return 0;
    int32_t largest = 0;
    for (const FntCharRecord& r : table->charTable)
        largest = std::max<int32_t>(largest, r.pointCount);
    std::unique_ptr<int16_t[]> buffers[2];
    int32_t k = kern_bufferMultiplier(largest);
    for (; k >= 1; --k) {
        const size_t n = size_t(largest + 10) * size_t(k) * 3;
        buffers[0].reset(new (std::nothrow) int16_t[n]);
        buffers[1].reset(new (std::nothrow) int16_t[n]);
        if (buffers[0] && buffers[1]) break;
        buffers[0].reset(), buffers[1].reset();
    }
    if (k < 1) return 0;
    state->pointCapacity = (largest + 10) * k;
    // One share of the buffer covers the stored points, the others the samples: k = 3 cuts each
    // curve segment into 2 parts, k = 1 leaves the points unsampled.
    state->subdivision = k - 1;
    for (int side = 0; side < 2; ++side) {
        state->points[side] = std::move(buffers[side]);
        state->pointCounts[side] = 0;
        state->characters[side] = 0;
        state->slots[side] = FNT_NO_SLOT;
    }
    state->font = *table;
    state->pairValue = state->fieldValue = 0;
    state->pairChanged = state->tableChanged = 0;
    return 1;
}

// Converts with state->height, so a pending value must be stored before the height changes. The
// flag is cleared first: without two valid characters the value is dropped.
void kern_storePair(KernState* state) {
    if (!state->pairChanged) return;
    state->pairChanged = 0;
    const uint8_t l = state->slots[0], r = state->slots[1];
    if (l == FNT_NO_SLOT || r == FNT_NO_SLOT || !state->characters[0] || !state->characters[1])
        return;
    state->font.kerning.pairs[l][r] = kern_valueToByte(state->pairValue, state->height);
    state->tableChanged = 1;
}

// Overwrites pairValue, so a pending change has to go through kern_storePair first.
void kern_showPairFromTable(KernState* state) {
    const uint8_t l = state->slots[0], r = state->slots[1];
    if (!state->characters[0] || !state->characters[1] || l == FNT_NO_SLOT || r == FNT_NO_SLOT)
        state->pairValue = 0;
    else
        state->pairValue = kern_byteToValue(state->font.kerning.pairs[l][r], state->height);
    state->fieldValue = state->pairValue;
}

int kern_saveTables(KernState* state) {
    kern_storePair(state);
    if (!fnt_writeInfoTables(&state->font)) return 0;
    state->pairChanged = state->tableChanged = 0;
    FontInfoTable* shared = char_ioModule().shared;
    // Name and directory must both match, as fonts in different directories can share a name.
    if (shared && std::strcmp(shared->fontName, state->font.fontName) == 0 &&
        std::strcmp(shared->directory, state->font.directory) == 0)
        *shared = state->font;
    return 1;
}

int kern_outlinePoints(const FontInfoTable* font, uint8_t character, double scale,
                       int32_t subdivision, int16_t* buffer, int32_t capacity, int32_t* count) {
    *count = 0;
    const uint8_t slot = FntCharMap[character];
    if (!font || slot == FNT_NO_SLOT) return 0;
    int pointOffset = 0;
    const UniqueFd file(
        fnt_openForUpdate(font->fontName, font->directory, nullptr, nullptr, &pointOffset, 1));
    if (!file.valid()) return -1;
    const int fd = file.get();
    // Without spline memory the outline is still delivered, but with its points unsampled; the
    // zero also keeps the work from being freed twice.
    if (subdivision > 0 && !spline_allocWork(SPLINE_WORK_ENTRIES)) {
        spline_freeWork();
        font_reports().keep(FONT_REPORT_NO_SPLINES);
        subdivision = 0;
    } else if (subdivision <= 0) {
        subdivision = 0;
    }
    const FntCharRecord& r = font->charTable[slot];
    const double factor = double(r.scale) * scale;
    OutlineSink sink(buffer, capacity, subdivision);
    uint8_t raw[kReadChunk * FNT_POINT_SIZE];
    // firstPoint counts from 1; a smaller value yields an empty outline.
    const int32_t total = r.firstPoint >= 1 ? r.pointCount : 0;
    for (int32_t done = 0; done < total;) {
        const int32_t n = std::min(kReadChunk, total - done);
        const int64_t at =
            pointOffset + (int64_t(r.firstPoint) - 1 + done) * int64_t(FNT_POINT_SIZE);
        if (!fio_readAt(fd, at, raw, size_t(n) * FNT_POINT_SIZE)) break;
        for (int32_t i = 0; i < n; ++i) {
            FntPoint p = fnt_decodePoint(raw + i * FNT_POINT_SIZE);
            int16_t state = int16_t(p.state & 0xF);
            // Whatever its stored state, the first point opens the contour, so a curve run has a
            // point to start from.
            if (done + i == 0) state = PT_START;
            sink.point(state, p.x * factor, p.y * factor);
        }
        done += n;
    }
    // Must come before spline_freeWork, because a run still open is solved in those arrays.
    sink.finish();
    if (subdivision > 0) spline_freeWork();
    *count = sink.count();
    return 0;
}
