/*
 * Turns text objects into measured boxes, widths and streamed glyph outlines. Layout comes first:
 * it leaves the line widths, ascent, descent and raw bounds that outline building later reads to
 * align lines and place baselines. Texts with runs take their box and width from line records
 * instead of measuring glyphs. The outline builder splits the text into the same line spans,
 * changes font where a run begins and hands glyph after glyph to an outline pass, whose begin and
 * end calls enclose any path or arc layout. Sample outlines share the font wrapper but write their
 * points to an array of the caller.
 */
#include "fonts/text_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/contour_file.h"
#include "core/spline.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/outline_pass.h"
#include "document/text_records.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "fonts/text_object.h"
#include "fonts/text_path.h"
#include "platform/text.h"

namespace {

// Start value for a search of a maximum, far below real coordinates, so that the first measured
// value replaces it.
constexpr double kLowStart = -1.7976931348623158e307;
constexpr double kDegToRad = 0.017453292519;
// What a font answers to a probe when it names its characters by strings.
constexpr int32_t kItemNameFont = 2;
// Entries of the contour-effect point list a text starts with.
constexpr int32_t kEffectPoints = 300;
constexpr uint32_t kObjectRunColour = 0x7000000;

// A font of the font list with what lettering reads of it once: its design units and whether it
// names its characters by strings. Closed with the record unless it was only borrowed.
class LetteringFont {
  public:
    LetteringFont() = default;
    // A borrowed handle is read like an opened one but stays open when the record goes, so
    // text_measureLine can wrap the handle its caller still holds.
    explicit LetteringFont(FontHandle* borrowed) : handle_(borrowed), owned_(false) { readInfo(); }
    ~LetteringFont() { close(); }
    LetteringFont(const LetteringFont&) = delete;
    LetteringFont& operator=(const LetteringFont&) = delete;

    // flags as font_open takes them (1: the font cache may take a copy).
    bool open(const char* name, const char* dirName, int32_t flags) {
        close();
        // font_open cuts the extension off the name it is given: the caller keeps its own.
        char buffer[256];
        text_copy(buffer, sizeof buffer, name ? name : "");
        handle_ = font_open(FONT_LIST_FONTS, buffer, dirName, flags);
        owned_ = true;
        readInfo();
        return handle_ != nullptr;
    }
    void close() {
        if (handle_ && owned_) font_close(handle_);
        handle_ = nullptr;
        units_ = 0;
        itemNames_ = false;
    }
    FontHandle* handle() const { return handle_; }
    double units() const { return units_; }

    // The metrics of the character at c when it has a glyph that can be scaled.
    bool metrics(const char* c, GlyphMetrics* out) const {
        // With no open font this answers false for any character, so the loops below need no check
        // of their own. Demanding units above 0 lets callers divide by out->units.
        return handle_ && font_getGlyphMetrics(handle_, c, out) == 0 && out->units > 0;
    }
    // The kerning of the pair in font units when the font gives one.
    bool kerning(const char* first, const char* second, double* out) const {
        return handle_ && units_ > 0 && font_getKerning(handle_, first, second, out, 0) == 0;
    }
    // The bytes of the character at pos (never past end): the length of the item name that
    // begins there in a font that names its characters, else 1.
    size_t charLength(const char* text, size_t pos, size_t end) const {
        // Without item names a character is one byte. The answer is at least 1 in all cases, since
        // the loops add it to their position and would stand still on 0.
        if (!itemNames_ || pos >= end) return 1;
        const int32_t n = font_findItem(handle_, text + pos);
        return n > 0 ? std::min(size_t(n), end - pos) : 1;
    }

  private:
    void readInfo() {
        if (!handle_) return;
        float units = 0;
        if (font_queryInfo(FONT_INFO_UNITS, handle_, &units) == 0) units_ = units;
        // Asked once per opened font, because charLength needs the answer for each character it
        // steps over.
        itemNames_ = font_probeFile(FONT_LIST_FONTS, handle_->fontName.c_str(),
                                    handle_->dirName.c_str()) == kItemNameFont;
    }

    FontHandle* handle_ = nullptr;
    bool owned_ = true;
    double units_ = 0;
    bool itemNames_ = false;
};

bool isPenMove(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == TEXT_CHAR_BACK || u == TEXT_CHAR_FORWARD;
}

double penMove(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == TEXT_CHAR_FORWARD ? TEXT_ADJUST_STEP : u == TEXT_CHAR_BACK ? -TEXT_ADJUST_STEP : 0;
}

// Extra distance after each glyph (in units of width factor x size) and the kerning factor of a
// plain text's spacing.
struct Spacing {
    double extra = 0;
    double kerning = 1;
};

// An absolute spacing is divided by the unit the caller measures in: 2 at size 10 and width factor
// 0.5 gives 2 / 5 = 0.4 with widthUnits and 2 / 10 = 0.2 without. In the other mode the value is a
// percentage of the font's kerning, so 50 becomes a factor of 0.5 and no extra distance is added.
Spacing plainSpacing(const DocObject* obj, double size, double widthFactor, bool widthUnits) {
    const TextPart& t = obj->kindData.text;
    Spacing s;
    if (t.spacingMode == 0)
        s.extra = t.charSpacing / (widthUnits ? widthFactor * size : size);
    else
        s.kerning = t.charSpacing / 100;
    // The division cancels the width factor that the laid out line is multiplied by later, which
    // leaves kerning independent of the width factor.
    if (obj->flags & OBJ_F_TEXT_OPTION) s.kerning /= widthFactor;
    return s;
}

// The run a plain text is drawn with: the object's own attributes.
TextRun objectRun(const DocObject* obj) {
    const TextPart& t = obj->kindData.text;
    TextRun run{};
    text_copy(run.fontName, sizeof run.fontName, obj->name);
    text_copy(run.fontDir, sizeof run.fontDir, obj->dirName);
    run.sizeFactor = 1.0;
    run.widthFactor = 1.0;
    run.spacingMode = t.spacingMode;
    // Absolute spacing is stored relative to the height because takeRunSpacing multiplies it by
    // the size again: 3 at height 12 is kept as 0.25 and drawn as 3. A percentage is passed on
    // unchanged.
    run.spacing = t.spacingMode == 0 ? t.charSpacing / obj->height : t.charSpacing;
    run.slantAngle = t.italicAngle;
    run.colour = kObjectRunColour;
    return run;
}

void showNoLineWidths(int32_t lines) {
    font_reports().keep(FONT_REPORT_NO_LINE_WIDTHS, lines);
}

}  // namespace

// --- Layout -----------------------------------------------------------------------------------

void text_layoutText(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return;
    TextPart& t = obj->kindData.text;
    if (t.runCount != 0) {
        text_computeExtentFromLines(obj);
        return;
    }
    if (!t.text || !*t.text) return;
    const double size = obj->height, widthFactor = obj->widthFactor;

    LetteringFont font;
    // Without a font the text still gets a box of one size in width, starting at its reference
    // point. The order of the members is top, left, bottom, right.
    if (!font.open(obj->name, obj->dirName, 0)) {
        obj->rawBounds =
            Box{obj->posY + TEXT_PLACEHOLDER_HEIGHT, obj->posX, obj->posY, obj->posX + size};
        return;
    }
    // The text owns its width array, and a new layout replaces it. The pointer is cleared at once,
    // so the returns below can't leave it pointing to freed memory.
    std::free(t.lineWidths);
    t.lineWidths = nullptr;
    const int32_t lines = std::max(t.lineCount, 0);
    if (lines > 0) {
        t.lineWidths = static_cast<double*>(text_module().allocate(size_t(lines), sizeof(double)));
        if (!t.lineWidths) {
            showNoLineWidths(lines);
            return;
        }
    }

    // Layout space: y grows downwards from the first baseline, x in units of width factor x size.
    const Spacing spacing = plainSpacing(obj, size, widthFactor, true);
    double y = 0, minX = DBL_MAX, maxX = kLowStart, minTop = DBL_MAX, maxBottom = kLowStart;
    GlyphMetrics last{};
    bool measured = false, firstLine = true;
    int32_t filled = 0;
    // Takes the glyph's top and bottom relative to the current baseline. With y at 0, yMax 700,
    // yMin -200 and 1000 units, minTop becomes -0.7 and maxBottom 0.2.
    auto extend = [&](const GlyphMetrics& m) {
        minTop = std::min(minTop, y - double(m.yMax) / m.units);
        maxBottom = std::max(maxBottom, y - double(m.yMin) / m.units);
    };

    const std::string_view text(t.text);
    for (size_t at = 0;;) {
        const TextLineSpan span = text_splitLine(text, at);
        const size_t end = span.start + span.length;
        const bool lastLine = span.endLength == 0;

        // The first character with a glyph; one without takes the last good metrics. An empty
        // line is measured with those.
        size_t pos = span.start, step = 1;
        GlyphMetrics m{};
        // Once a glyph has been measured, an empty line borrows its metrics. Before that it stays
        // unfound, gets width 0 and still moves the baseline.
        bool found = span.length == 0 && last.units > 0;
        if (found) m = last;
        for (; pos < end && !found; pos += step) {
            step = font.charLength(t.text, pos, end);
            if (font.metrics(t.text + pos, &m)) {
                found = true;
            } else if (last.units > 0) {
                m = last;
                found = true;
            }
            // Leaving here skips the loop's own pos += step, so pos stays on the character found
            // and step holds its length. The loop over the rest of the line relies on both.
            if (found) break;
        }
        if (!found && span.length > 0) {
            // No glyph at all: no width, no baseline move.
            if (lastLine) break;
            at = end + span.endLength;
            continue;
        }

        double right = 0;
        if (found) {
            measured = true;
            last = m;
            minX = std::min(minX, double(m.xMin) / m.units);
            extend(m);
            double x = 0;
            GlyphMetrics prev = m;
            const char* prevChar = t.text + pos;
            for (pos += step; pos < end; pos += step) {
                const char* c = t.text + pos;
                GlyphMetrics g;
                if (!font.metrics(c, &g)) {
                    // A character without a glyph moves x at most by a pen move. It does not
                    // become prev, so the glyphs on both sides are still spaced and kerned as a
                    // pair.
                    x += penMove(*c);
                    continue;
                }
                // The advance of a glyph is added when the next one arrives. The last glyph
                // therefore counts with its ink edge: two glyphs with advance 600 and xMax 550 at
                // 1000 units, without spacing or kerning, end at 0.6 + 0.55 = 1.15.
                x += double(prev.advance) / prev.units + spacing.extra;
                extend(g);
                double kv = 0;
                if (font.kerning(prevChar, c, &kv)) x += spacing.kerning * kv / font.units();
                prev = last = g;
                prevChar = c;
            }
            right = x + double(prev.xMax) / prev.units;
            maxX = std::max(maxX, right);
        }
        // The array has lineCount entries, while the loop follows the line ends found in the text.
        // The check keeps a text with more lines than lineCount from writing past the array.
        if (filled < lines) t.lineWidths[filled++] = widthFactor * size * right;
        if (firstLine) {
            // A first line that measured nothing has nothing above its baseline.
            t.ascent = measured ? y - minTop : 0;
            firstLine = false;
        }
        if (lastLine) {
            // Descent is counted from the last baseline and is negative for ink below it: a
            // maxBottom 0.2 below that baseline gives -0.2. The box formulas below add it with
            // that sign.
            t.descent = measured ? y - maxBottom : 0;
            break;
        }
        y += t.lineSpacing / size;
        at = end + span.endLength;
    }

    // lineCount must agree with the lines found in the text, as this total and the y of the loop
    // describe the same distance.
    const double spacingTotal = (t.lineCount - 1) * t.lineSpacing;
    double y0 = 0;
    switch (obj->textRefV) {
        case 1:
            y0 = t.descent * size;
            break;
        case 2:
            y0 = -spacingTotal + t.descent * size;
            break;
        case 3:
            y0 = -spacingTotal + t.descent * size - t.ascent * size;
            break;
        default:
            break;
    }
    if (!measured) {
        // Not one glyph: the box shrinks to the reference point rather than spanning the
        // starting values of the extents.
        t.leftBearing = 0;
        obj->rawBounds = Box{obj->posY + y0, obj->posX, obj->posY + y0, obj->posX};
        return;
    }
    t.leftBearing = minX;
    obj->rawBounds =
        Box{obj->posY + y0 + (maxBottom - minTop) * size, obj->posX + widthFactor * size * minX,
            obj->posY + y0, obj->posX + widthFactor * size * maxX};
}

// Computes width, box and left bearing of a text with runs from its line records, without opening
// a font. Ascent and descent are read, not set, so they must already be valid. Without records
// nothing changes.
void text_computeExtentFromLines(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return;
    TextPart& t = obj->kindData.text;
    // The smaller count bounds the loop, so neither a stale lineCount nor a short record array
    // leads past the records.
    const int32_t n = std::min(t.lineCount, t.lineRecordCount);
    if (!t.lineRecords || n <= 0) return;
    double spacing = 0, widest = t.lineRecords[0].width;
    int32_t left = t.lineRecords[0].inkLeft;
    for (int32_t i = 0; i < n; ++i) {
        const TextLine& line = t.lineRecords[i];
        // A record's spacing is the distance from the line above, in units of size. That of the
        // first line has no line above it and is left out.
        if (i > 0) spacing += line.spacing;
        widest = std::max(widest, line.width);
        left = std::min(left, line.inkLeft);
    }
    const double size = obj->height;
    obj->width = obj->widthFactor * size * widest;
    Box& b = obj->rawBounds;
    // inkLeft is in thousandths of the size: 50 at size 10 puts the edge 0.5 to the right of posX.
    b.left = obj->posX + left * 0.001 * size;
    b.right = obj->posX + obj->widthFactor * size * widest;
    switch (obj->textRefV) {
        case 0:
            b.bottom = obj->posY;
            break;
        case 1:
            b.bottom = obj->posY + t.descent * size;
            break;
        default:  // the first baseline
            // With spacing 1.2, descent -0.2, ascent 0.7 and size 10 the bottom is posY - 14, and
            // the top set below is 21 higher at posY + 7, which is the ascent above the first
            // baseline.
            b.bottom = obj->posY - (spacing - t.descent) * size;
            break;
    }
    b.top = b.bottom + (spacing - t.descent + t.ascent) * size;
    t.leftBearing = left * 0.001 / 9600;
}

// Finds the longest line and reports its parts unscaled: advances and kerning as fractions of the
// font units, the number of glyphs, and forward minus backward pen moves. The caller applies size,
// width factor and spacing itself. A wrong object or a null handle gives -1, and the results are
// then set to 0. Null result pointers are skipped.
int text_measureLine(DocObject* obj, FontHandle* handle, double* advanceSum, double* kerningSum,
                     int32_t* glyphCount, int32_t* adjustCount) {
    double bestA = 0, bestK = 0;
    int32_t bestN = 0, bestJ = 0;
    auto report = [&](int result) {
        if (advanceSum) *advanceSum = bestA;
        if (kerningSum) *kerningSum = bestK;
        if (glyphCount) *glyphCount = bestN;
        if (adjustCount) *adjustCount = bestJ;
        return result;
    };
    if (!obj || obj->kind != OBJ_KIND_TEXT || !handle) return report(-1);
    const TextPart& t = obj->kindData.text;
    if (!t.text || !*t.text) return report(0);
    // Replacing a zero height or width factor keeps plainSpacing from dividing by zero. The object
    // itself is not changed.
    const double size = obj->height != 0 ? obj->height : 100.0;
    const double widthFactor = obj->widthFactor != 0 ? obj->widthFactor : 1.0;
    const Spacing spacing = plainSpacing(obj, size, widthFactor, false);
    const bool perWidth = obj->flags & OBJ_F_TEXT_OPTION;
    LetteringFont font(handle);

    double best = -DBL_MAX;
    const std::string_view text(t.text);
    for (size_t at = 0;;) {
        const TextLineSpan span = text_splitLine(text, at);
        const size_t end = span.start + span.length;
        size_t pos = span.start, step = 1;
        GlyphMetrics m{};
        bool found = false;
        // Characters ahead of the first glyph are passed over, so pen moves at the start of a line
        // are not counted.
        for (; pos < end; pos += step) {
            step = font.charLength(t.text, pos, end);
            if ((found = font.metrics(t.text + pos, &m))) break;
        }
        if (found) {
            double a = 0, k = 0;
            int32_t n = 0, j = 0;
            const char* prevChar = nullptr;
            for (; pos < end; pos += step) {
                const char* c = t.text + pos;
                GlyphMetrics g;
                if (font.metrics(c, &g)) {
                    a += double(g.advance) / g.units;
                    ++n;
                    double kv = 0;
                    // prevChar changes on glyphs alone, so a pen move between two glyphs does not
                    // break their pair.
                    if (prevChar && font.kerning(prevChar, c, &kv)) k += kv / font.units();
                    prevChar = c;
                } else if (isPenMove(*c)) {
                    j += penMove(*c) > 0 ? 1 : -1;
                }
            }
            const double measure = a * widthFactor + (n - 1) * spacing.extra +
                                   j * TEXT_ADJUST_STEP +
                                   k * spacing.kerning * (perWidth ? 1.0 : widthFactor);
            // Starting from -DBL_MAX lets even a line of negative length be taken. Of equally long
            // lines the last one wins.
            if (measure >= best) {
                best = measure;
                bestA = a, bestK = k, bestN = n, bestJ = j;
            }
        }
        if (span.endLength == 0) break;
        at = end + span.endLength;
    }
    return report(0);
}

// Sets the object's width from the advances of the longest line, so the last glyph counts with its
// full advance and not its ink edge as in text_layoutText. Texts with runs are left to
// text_computeExtentFromLines, and a font that does not open leaves the old width.
void text_computeWidth(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT || obj->kindData.text.runCount != 0) return;
    LetteringFont font;
    if (!font.open(obj->name, obj->dirName, 0)) return;
    double a = 0, k = 0;
    int32_t n = 0, j = 0;
    text_measureLine(obj, font.handle(), &a, &k, &n, &j);
    const TextPart& t = obj->kindData.text;
    const double size = obj->height, widthFactor = obj->widthFactor;
    const bool relative = t.spacingMode != 0;
    const double c = relative ? t.charSpacing / 100 : 1.0;
    // Absolute spacing is added as it stands, without size or width factor: at size 10 and width
    // factor 1, three glyphs with an advance sum of 1.8 and a spacing of 0.5 give 18 + 2 x 0.5 =
    // 19, with no kerning or pen moves.
    const double s = relative ? 0.0 : t.charSpacing;
    const double kerningScale = (obj->flags & OBJ_F_TEXT_OPTION) ? size : widthFactor * size;
    // Without a glyph there is no gap to space.
    obj->width = widthFactor * size * a + k * c * kerningScale +
                 widthFactor * size * j * TEXT_ADJUST_STEP + s * std::max(n - 1, 0);
}

// --- Outline building -------------------------------------------------------------------------

namespace {

// One streaming of a text's glyphs through an outline pass.
class OutlineBuilder {
  public:
    OutlineBuilder(Document* doc, DocObject* obj)
        : doc_(doc), obj_(obj), t_(obj->kindData.text), plainRun_(objectRun(obj)) {}

    void build();

  private:
    void setUpPass();
    double firstBaseline(double boxHeight) const;
    void drawLines();
    // The run that holds text index pos, its font opened when it changes.
    void followRuns(size_t pos);
    void openRunFont();
    void takeRunSpacing(double justify);
    // Streams one glyph at the pen; the pass keeps the glyph's scales.
    void streamGlyph(const char* c, const GlyphMetrics& m, double baseline);
    bool growEffectList(int32_t points);
    const TextLine* lineRecord(int32_t line) const {
        return rich_ && line >= 0 && line < t_.lineRecordCount ? &t_.lineRecords[line] : nullptr;
    }

    Document* doc_;
    DocObject* obj_;
    TextPart& t_;
    TextRun plainRun_;
    bool rich_ = false;
    bool measuring_ = false;
    // Stays false for a distorted arc, although that one gets an arc layout too. streamGlyph then
    // leaves the placing on the arc undone.
    bool arcMode_ = false;
    double size_ = 0, widthFactor_ = 0;
    double boxWidth_ = 0;
    OutlinePass pass_{};
    PathTextLayout* pathLayout_ = nullptr;
    ArcTextLayout* arcLayout_ = nullptr;
    // The object's own contour distances, kept because takeRunSpacing overwrites them with values
    // scaled for a run.
    double savedDistances_[5] = {};
    bool effectAsked_ = false;

    LetteringFont font_;
    // Points to plainRun_ or into the text's run array and owns neither.
    const TextRun* run_ = nullptr;
    int32_t runIndex_ = 0;
    bool runChanged_ = true;
    double adjustStep_ = 0;
    double spacing_ = 0;  // millimetres after each glyph
    double kerning_ = 1;  // factor of the font's kerning
    double pen_ = 0;
    bool firstGlyph_ = true;
    // Byte index in the text of the first glyph that has points, -1 until one is met.
    int32_t firstGlyphIndex_ = -1;
    bool aborted_ = false;
};

// Chooses what the pass streams. Measuring sends the four corners of a glyph's box through a
// memory buffer, while drawing hands over the glyph itself. The flags must be complete before
// contour_beginOutlinePass gets the pass.
void OutlineBuilder::setUpPass() {
    const int32_t mode = doc_->screenCacheMode;
    pass_.flags = OUTLINE_F_POINTS10;
    if (measuring_) {
        pass_.flags |= OUTLINE_F_BUFFER | OUTLINE_F_IN_MEMORY;
        pass_.pointCount = 4;
        if (mode == OUTLINE_MODE_ATTACHED_BOX && obj_->attached)
            obj_->attached->rawBounds = Box{kLowStart, DBL_MAX, DBL_MAX, kLowStart};
    } else {
        pass_.flags |= OUTLINE_F_GLYPH;
    }
    std::copy(std::begin(obj_->contourDistances), std::end(obj_->contourDistances),
              savedDistances_);
    if (obj_->extraContours && (doc_->viewFlags & VIEW_F_EXTRA_CONTOURS)) {
        pass_.flags |= OUTLINE_F_CONTOUR_DRAW;
        // Contours are computed anew when the object asks for it or when writing output. Otherwise
        // the draw flag alone is set.
        if (obj_->needsRebuild || (doc_->flags & DOC_F_OUTPUT)) {
            pass_.flags |= OUTLINE_F_CONTOUR;
            pass_.contourCapacity = kEffectPoints;
        }
    }
    // Remembered apart from the flags, because streamGlyph clears the contour flag when memory
    // runs out and build must still restore the distances.
    effectAsked_ = pass_.flags & OUTLINE_F_CONTOUR;
}

// Gives the height of the first baseline above the reference point, y growing upwards. With 12
// between two lines, size 10, descent -0.2 and no mirroring, reference 1 gives 12 and reference 0
// gives 14, as the ink below the last baseline then has to fit above the point.
double OutlineBuilder::firstBaseline(double boxHeight) const {
    double total = 0;
    if (rich_) {
        for (int32_t i = 1; i < t_.lineCount; ++i)
            if (const TextLine* line = lineRecord(i)) total += line->spacing * size_;
    } else {
        total = (t_.lineCount - 1) * t_.lineSpacing;
    }
    double b = 0;
    switch (obj_->textRefV) {
        case 1:
            b = total;
            if (obj_->mirrorY) b -= 2 * t_.descent * size_;
            break;
        case 0:
            b = total - t_.descent * size_;
            break;
        case 2:
            if (obj_->mirrorY) b = 2 * t_.descent * size_ + boxHeight + total;
            break;
        default:
            break;
    }
    return b;
}

void OutlineBuilder::openRunFont() {
    font_.open(run_->fontName, run_->fontDir, 1);
    if (font_.units() > 0) adjustStep_ = TEXT_ADJUST_STEP * size_ * run_->sizeFactor;
}

// Moves forward only, so positions must come in rising order and the runs must be sorted by
// firstChar. The loop passes over runs that end before they begin to count: with starts 0, 5 and
// 5, position 5 leads straight to the third.
void OutlineBuilder::followRuns(size_t pos) {
    while (rich_ && runIndex_ + 1 < t_.runCount &&
           int64_t(pos) >= t_.runs[runIndex_ + 1].firstChar) {
        run_ = &t_.runs[++runIndex_];
        openRunFont();
        runChanged_ = true;
    }
}

// Called before the first glyph of a line and after a change of run. It must precede streamGlyph,
// which reads the pen and the slant set here.
void OutlineBuilder::takeRunSpacing(double justify) {
    if (run_->spacingMode == 0) {
        spacing_ = run_->spacing * size_;
        kerning_ = 1.0;
    } else {
        spacing_ = 0;
        kerning_ = run_->spacing / 100;
    }
    // drawLines multiplies kerning by both width factors, and this division takes them out again.
    if (obj_->flags & OBJ_F_TEXT_OPTION) kerning_ /= run_->widthFactor * widthFactor_;
    spacing_ += justify;
    pen_ += run_->shiftX * size_;
    pass_.slantFactor = std::tan(run_->slantAngle * kDegToRad);
    // Scaling starts from the saved distances so that factors don't pile up: a distance of 2 with
    // runs of 0.5 and then 2 becomes 1 and then 4, not 2.
    if (effectAsked_)
        for (int i = 0; i < 5; ++i)
            obj_->contourDistances[i] = savedDistances_[i] * run_->sizeFactor;
    runChanged_ = false;
}

bool OutlineBuilder::growEffectList(int32_t points) {
    const int32_t wanted = points + 10;
    auto* grown = static_cast<ContourPoint*>(
        text_module().reallocate(pass_.contourPoints, size_t(wanted) * sizeof(ContourPoint)));
    // A failed reallocation leaves the old block alive and still in the pass, so the caller has to
    // free it.
    if (!grown) return false;
    pass_.contourPoints = grown;
    pass_.contourCapacity = wanted;
    return true;
}

// Places a glyph, runs the pass on it and merges its box into the object's. The scales are set
// ahead of the early returns because drawLines uses scaleX for the advance even if nothing was
// streamed. At size 10, 1000 units, a run width of 0.5 and other factors of 1, scaleX is 0.005 and
// scaleY 0.01.
void OutlineBuilder::streamGlyph(const char* c, const GlyphMetrics& m, double baseline) {
    pass_.scaleX = run_->widthFactor * run_->sizeFactor * size_ / m.units * widthFactor_;
    pass_.scaleY = run_->sizeFactor * size_ / m.units;
    Glyph* glyph = nullptr;
    if (measuring_) {
        if (!pass_.buffer || pass_.capacity < 4) return;
        const CompactPoint corners[4] = {{PT_START, m.xMin, m.yMin},
                                         {PT_LINE, m.xMin, m.yMax},
                                         {PT_LINE, m.xMax, m.yMax},
                                         {PT_LINE, m.xMax, m.yMin}};
        auto* out = static_cast<uint8_t*>(pass_.buffer);
        for (const CompactPoint& p : corners)
            cfile_encodeCompactPoint(p, out + (&p - corners) * CFILE_COMPACT_POINT_SIZE);
        pass_.pointCount = 4;
    } else {
        glyph = font_newGlyph(font_.handle(), c);
        if (!glyph) return;
        pass_.glyph = glyph;
        pass_.pointCount = glyph->metrics.pointCount;
    }
    if ((pass_.flags & OUTLINE_F_CONTOUR) && pass_.pointCount > pass_.contourCapacity &&
        !growEffectList(pass_.pointCount)) {
        // The effect is given up for the rest of the pass.
        std::free(pass_.contourPoints);
        pass_.contourPoints = nullptr;
        pass_.contourCapacity = 0;
        pass_.flags &= ~OUTLINE_F_CONTOUR;
    }

    pass_.offsetX = pen_;
    pass_.offsetY = baseline;
    if (pathLayout_) {
        pathLayout_->glyphHeight = run_->sizeFactor * size_;
        pathLayout_->advance = pass_.scaleX * m.advance;
        text_placeGlyphOnPath(pathLayout_);
    } else if (arcLayout_ && arcMode_) {
        arcLayout_->advance = pass_.scaleX * m.advance;
        arcLayout_->baselineShift = run_->shiftY * size_;
        text_placeGlyphOnArc(arcLayout_);
    }
    const auto index = int32_t(c - t_.text);
    // textLine carries the character's byte index in the text, and textLineCount the index of the
    // first glyph with points, neither of them a line number or count.
    pass_.textLine = index;
    if (firstGlyphIndex_ < 0 && pass_.pointCount > 0) firstGlyphIndex_ = index;
    pass_.textLineCount = firstGlyphIndex_;

    // A carriage return is placed like other characters but sends no outline.
    if (*c != '\r') {
        // The box from before the pass is merged back in, so that the glyphs already streamed stay
        // covered. For the first glyph this is left out, as the box then still is the one from
        // layout.
        const Box before = obj_->rawBounds;
        contour_runOutlinePass(&pass_);
        if (!firstGlyph_) coord_unionBox(&obj_->rawBounds, before, obj_->rawBounds);
        firstGlyph_ = false;
    }
    // Sets the offsets back to the pen position, whatever placing on a path or arc has left in
    // them.
    pass_.offsetX = pen_;
    pass_.offsetY = baseline;
    // Cleared before the glyph is freed, so the pass never holds a dangling pointer.
    pass_.glyph = nullptr;
    font_freeGlyph(glyph);
}

void OutlineBuilder::drawLines() {
    const int16_t* abortFlag =
        doc_jobServices().plotAbortFlag ? doc_jobServices().plotAbortFlag() : nullptr;
    // Read before the loop, since streamGlyph rewrites rawBounds with the first glyph. build takes
    // the box width early for the same reason.
    const double boxHeight = obj_->rawBounds.top - obj_->rawBounds.bottom;
    double baseline = firstBaseline(boxHeight);
    const std::string_view text(t_.text);
    size_t at = 0;
    for (int32_t line = 0; !aborted_; ++line) {
        const TextLineSpan span = text_splitLine(text, at);
        const size_t end = span.start + span.length;
        const TextLine* record = lineRecord(line);
        double lineWidth = 0;
        size_t charCount = span.length;
        if (rich_) {
            if (record) {
                lineWidth = record->width;
                charCount = size_t(std::max(record->charCount, 0));
            }
        } else if (t_.lineWidths && line < t_.lineCount) {
            // Stored widths include size and width factor. Dividing brings them to the unit of the
            // line records, so one formula for the rest serves both: 30 at size 10 and width
            // factor 1 becomes 3.
            lineWidth = t_.lineWidths[line] / (widthFactor_ * size_);
        }

        // The free space in the box: for a box 50 wide and a line of 30 it is 20, so a centred
        // line starts at 10 and a right-aligned one at 20. With textRefH 2 the whole box moves
        // left, giving -40 and -30.
        const double rest = boxWidth_ - widthFactor_ * lineWidth * size_;
        double x0 = 0;
        if (t_.lineCount > 1 && obj_->textAlign == 1) x0 = rest / 2;
        if (t_.lineCount > 1 && obj_->textAlign == 2) x0 = rest;
        if (obj_->textRefH == 2) x0 -= boxWidth_;
        double justify = 0;
        if (obj_->textAlign == 3) {
            // The signed type matters, as an empty line gives -1 here and is then not divided.
            // Five characters without pen moves have 4 gaps, so a rest of 20 adds 5 to each. A gap
            // above the limit turns justification off for the line.
            auto gaps = int64_t(charCount) - 1 -
                        std::count_if(text.begin() + span.start, text.begin() + end, isPenMove);
            if (gaps > 0) justify = rest / double(gaps);
            if (justify > TEXT_JUSTIFY_LIMIT * size_) justify = 0;
        }
        // Forces the spacing to be taken again at the line's first glyph, because justify differs
        // from line to line.
        runChanged_ = true;
        if (arcLayout_) arcLayout_->ascent = t_.ascent * size_;
        pen_ = x0;

        const char* lastGlyph = nullptr;
        size_t step = 1;
        for (size_t pos = span.start; pos < end; pos += step) {
            // Comes before charLength, because the font of the run decides how many bytes the
            // character takes.
            followRuns(pos);
            step = font_.charLength(t_.text, pos, end);
            const char* c = t_.text + pos;
            double advance = 0;
            GlyphMetrics m;
            if (font_.metrics(c, &m)) {
                if (runChanged_) takeRunSpacing(justify);
                streamGlyph(c, m, baseline + run_->shiftY * size_);
                advance = m.advance * pass_.scaleX + spacing_;
                lastGlyph = c;
            }
            double kv = 0;
            // Kerning looks ahead to the next character. If c has no glyph, lastGlyph is still the
            // glyph before it, so a pair parted by a pen move is kerned on passing that move.
            if (lastGlyph && font_.kerning(lastGlyph, c + step, &kv))
                advance += run_->widthFactor * widthFactor_ * size_ * run_->sizeFactor * kv *
                           kerning_ / font_.units();
            if (isPenMove(*c)) advance += penMove(*c) > 0 ? adjustStep_ : -adjustStep_;
            pen_ += advance;
            // Polled after each character, so a long text can be stopped in the middle of a line.
            // build still does its clean-up afterwards.
            if (abortFlag && *abortFlag) {
                aborted_ = true;
                break;
            }
        }
        if (span.endLength == 0) break;
        at = end + span.endLength;
        const TextLine* next = lineRecord(line + 1);
        // Baselines go down from line to line. A missing record for the next line leaves the
        // baseline where it is.
        baseline -= (rich_ ? (next ? next->spacing : 0) : t_.lineSpacing / size_) * size_;
    }
}

// Runs one pass from set-up to clean-up. The object's position, reference and contour distances
// may be changed on the way; position and distances are put back before it returns, the vertical
// reference is not.
void OutlineBuilder::build() {
    const bool bent = obj_->flags & OBJ_F_DISTORTED_ARC;
    arcMode_ = t_.arcAngle != 0 && !bent;
    const bool pathMode = obj_->flags & OBJ_F_PATH_TEXT;
    const int32_t mode = doc_->screenCacheMode;
    measuring_ = mode == OUTLINE_MODE_MEASURE || mode == OUTLINE_MODE_ATTACHED_BOX;
    rich_ = t_.runCount > 0 && t_.runs;
    size_ = obj_->height;
    widthFactor_ = obj_->widthFactor;
    setUpPass();

    const double posX = obj_->posX, posY = obj_->posY;
    if (pathMode) obj_->posX = obj_->posY = 0;  // the path gives the place
    const Box& box = obj_->rawBounds;
    boxWidth_ = box.right - box.left;
    pass_.mirrorWidth = boxWidth_;
    pass_.mirrorHeight = box.top - box.bottom;
    // On an arc the angle decides the vertical reference: the last baseline for a positive angle,
    // else the first. It has to be set before drawLines, where firstBaseline reads it.
    if (arcMode_ || bent) obj_->textRefV = t_.arcAngle > 0 ? 1 : 2;

    // Begins before the path or arc layout is made, as both are given the running pass.
    contour_beginOutlinePass(&pass_, doc_, obj_);
    if (pathMode)
        pathLayout_ = text_beginPathLayout(doc_, obj_, &pass_);
    else if (arcMode_ || bent)
        arcLayout_ = text_beginArcLayout(doc_, obj_, &pass_);

    run_ = rich_ ? &t_.runs[0] : &plainRun_;
    openRunFont();
    // If the first font doesn't open nothing is drawn, but the layouts are still freed and the
    // pass is still ended.
    if (font_.handle()) drawLines();

    font_.close();
    text_freePathLayout(pathLayout_);
    // The pass lets go of the arc layout before it is freed, because contour_endOutlinePass still
    // works on the pass.
    if (arcLayout_) pass_.arcLayout = nullptr;
    text_freeArcLayout(arcLayout_);
    const bool effectDrawn = pass_.flags & OUTLINE_F_CONTOUR_DRAW;
    contour_endOutlinePass(&pass_);

    const bool output = doc_->flags & DOC_F_OUTPUT;
    // Marks the contours for rebuilding, so the next pass that shows them computes them again in
    // setUpPass.
    if (output && effectDrawn) obj_->needsRebuild = 1;
    if (output || effectAsked_)
        std::copy(std::begin(savedDistances_), std::end(savedDistances_), obj_->contourDistances);

    DocObject* attached = obj_->attached;
    if (attached && (mode == OUTLINE_MODE_ATTACHED_BOX || mode == OUTLINE_MODE_MEASURE)) {
        Box& b = attached->rawBounds;
        // Taken before the position is restored, so for a text on a path the offset counts from 0.
        const double dx = attached->posX - obj_->posX, dy = attached->posY - obj_->posY;
        b.left += dx, b.right += dx, b.bottom += dy, b.top += dy;
    }
    obj_->posX = posX;
    obj_->posY = posY;
    if (mode == OUTLINE_MODE_PLOT_EXTENT)
        docsvc_do<&DocJobServices::recordObjectExtent>("recordObjectExtent", doc_, obj_,
                                                       static_cast<const float*>(nullptr),
                                                       int32_t(-1), int32_t(0));
    else if ((doc_->mode & DOC_MODE_OUTPUT_COPY) && mode != OUTLINE_MODE_MEASURE)
        docsvc_call<&DocJobServices::skipObjectInSegment>("skipObjectInSegment", 0, doc_, obj_,
                                                          int32_t(-1), int32_t(0));
}

}  // namespace

// Expects a text that has been laid out, since alignment, justification and mirroring use the
// width of its raw bounds. The builder lives for this one call, and its state is not carried over
// to the next.
void text_buildOutline(Document* doc, DocObject* obj) {
    if (!doc || !obj || obj->kind != OBJ_KIND_TEXT) return;
    const TextPart& t = obj->kindData.text;
    if (t.editState || !t.text || !*t.text) return;
    OutlineBuilder(doc, obj).build();
}

// --- Sample outlines --------------------------------------------------------------------------

namespace {

class SampleWriter {
  public:
    SampleWriter(SamplePoint* out, int32_t capacity) : out_(out), capacity_(capacity) {}
    void put(int32_t state, double x, double y) {
        // Points beyond the capacity are dropped silently, so the count never exceeds the size of
        // the caller's array.
        if (count_ >= capacity_) return;
        out_[count_++] = SamplePoint{int16_t(state), coord_clampShort(x), coord_clampShort(y)};
    }
    int32_t count() const { return count_; }

  private:
    SamplePoint* out_;
    int32_t capacity_;
    int32_t count_ = 0;
};

bool isCurve(int32_t state) {
    return state == PT_SPLINE || state == PT_SPLINE_CLOSED;
}

// A run of curve points with the point before it, solved and sampled steps times per segment.
void sampleCurveRun(const std::vector<ContourPoint>& knots, bool closed, int32_t steps,
                    SampleWriter& out) {
    SplineWork& w = spline_module().splineWork;
    const int32_t first = SPLINE_FIRST_KNOT;
    int32_t last = first;
    for (const ContourPoint& k : knots) {
        // Stops short of the end of the work arrays and keeps three entries free. Knots that don't
        // fit are left out of the curve.
        if (last >= w.entries - 3) break;
        w.knotX[last] = k.x;
        w.knotY[last] = k.y;
        ++last;
    }
    --last;
    if (last <= first) {
        out.put(PT_LINE, w.knotX[last], w.knotY[last]);
        return;
    }
    // The returned index, not last, ends the sampling loop, which reads the knots and coefficients
    // that the solver left in the work arrays.
    const int32_t end = spline_solve(first, last, int16_t(closed ? 1 : 0));
    for (int32_t k = first; k < end; ++k) {
        const double length = w.chord[k];
        // The last sample keeps clear of the end knot, which is written separately. With 4 steps
        // and length 10 the samples lie at 0, 2.5, 5 and 7.5; with 30 steps the one at 29/30 is
        // left out. A segment of length 0 writes its end knot alone.
        for (int32_t i = 0; i * length / steps < 0.96 * length; ++i) {
            const double t = i * length / steps;
            out.put(PT_LINE, ((w.dx[k] * t + w.cx[k]) * t + w.bx[k]) * t + w.knotX[k],
                    ((w.dy[k] * t + w.cy[k]) * t + w.by[k]) * t + w.knotY[k]);
        }
        out.put(PT_LINE, w.knotX[k + 1], w.knotY[k + 1]);
    }
}

// Straight points are copied, and a run of curve points is replaced by line points. The point
// before the run and the straight point that ends it serve as knots: start, spline, spline, line
// gives four knots. Without splines the curve points go out with their own codes.
void sampleGlyph(const std::vector<ContourPoint>& points, bool splines, int32_t steps,
                 SampleWriter& out) {
    const size_t n = points.size();
    for (size_t i = 0; i < n;) {
        const int32_t state = points[i].code;
        if (!splines || !isCurve(state)) {
            out.put(state, points[i].x, points[i].y);
            ++i;
            continue;
        }
        std::vector<ContourPoint> knots;
        if (i > 0) knots.push_back(points[i - 1]);
        bool closed = false;
        for (; i < n; ++i) {
            const int32_t s = points[i].code;
            if (s == PT_START) break;  // drawn again after the run
            knots.push_back(points[i]);
            if (s == PT_SPLINE_CLOSED) closed = true;
            if (!isCurve(s)) {
                ++i;  // the run ends with this point
                break;
            }
        }
        sampleCurveRun(knots, closed, steps, out);
    }
}

}  // namespace

// Writes the outlines of a string from one pen position to the next, taking each byte as a
// character. Bad arguments give -1 and a count of 0 where count is given. A length below 1 means
// the text is null-terminated and its length is found here.
int text_buildSampleOutline(FontHandle* font, const char* text, int32_t length, double scale,
                            int32_t splineSteps, SamplePoint* out, int32_t capacity,
                            int32_t* count) {
    if (count) *count = 0;
    if (!font || !text || !out || !count) return -1;
    if (length < 1) length = int32_t(std::strlen(text));
    // Kept apart from splines, so spline_freeWork is called after a failed allocation too. The
    // outline is then written with unsolved curve points.
    const bool taken = splineSteps > 0;
    bool splines = false;
    if (taken) {
        splines = spline_allocWork(SPLINE_WORK_ENTRIES) != 0;
        if (!splines) font_reports().keep(FONT_REPORT_NO_SPLINES);
    }
    LetteringFont lettering(font);
    SampleWriter writer(out, capacity);
    double pen = 0;
    std::vector<ContourPoint> points;
    for (int32_t i = 0; i < length; ++i) {
        const char* c = text + i;
        GlyphMetrics m;
        Glyph* glyph = lettering.metrics(c, &m) ? font_newGlyph(font, c) : nullptr;
        if (glyph) {
            // Scale is the size of the em: at scale 100 and 1000 units k is 0.1, so x 500 lands at
            // 50 plus the pen.
            const double k = scale / m.units;
            points.clear();
            GlyphPoint* chunk = nullptr;
            // Points arrive in chunks until none are left. They are collected first because a
            // curve run may reach across two chunks.
            for (int32_t got; (got = font_readGlyphPoints(glyph, &chunk)) > 0;)
                for (int32_t p = 0; p < got; ++p)
                    points.push_back(
                        ContourPoint{chunk[p].code, chunk[p].x * k + pen, chunk[p].y * k});
            font_freeGlyph(glyph);
            sampleGlyph(points, splines, splineSteps, writer);
            pen += m.advance * k;
        }
        double kv = 0;
        // The check on length keeps the pair inside the given text, which needs no terminator when
        // a length is passed.
        if (i + 1 < length && lettering.kerning(c, c + 1, &kv))
            pen += kv * scale / lettering.units();
    }
    if (taken) spline_freeWork();
    *count = writer.count();
    return 0;
}
