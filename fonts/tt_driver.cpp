/*
 * Offers the TrueType faces that fontconfig lists to the font manager, answering its messages in
 * tt_listener. Registration creates the one shared state; opening a font looks its full name up in
 * the enumerated names, opens or reuses the FreeType face and fixes a scale. A requested character
 * is loaded in design units, rewritten as native polygon records of lines and quadratic runs, and
 * these are converted to scaled glyph points with corners and smooth points told apart. Each
 * TtFont keeps its last converted character, so asking for metrics and then points converts once.
 * Faces belong to the driver state and stay open until tt_unregisterDriver.
 */
#include "fonts/tt_driver.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/services_record.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

// One installed face as the enumeration found it.
struct TtName {
    std::string fullName;  // in the ANSI code page
    std::string file;
    int index;
};

// A face opened by FreeType, kept for every later open of the same style.
struct TtFace {
    std::string file;
    int index;
    FT_Face face;
};

// Lives from tt_registerDriver to tt_unregisterDriver. The names and nameListSize are replaced
// together by an enumeration, while faces keeps growing and owns what the open fonts borrow.
struct TtDriverState {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;  // the installed faces; null when fontconfig has none
    ListNode* listener = nullptr;
    int32_t nameListSize = 0;  // counted by the last enumeration
    std::vector<TtName> names;
    bool enumerated = false;
    std::vector<TtFace> faces;
};

TtDriverState* gState = nullptr;

constexpr int32_t kDriverPriority = 9000;
constexpr double kTurnLimit = 12.0;  // degrees; a sharper turn at a curve's end is a corner
// The end of a quadratic segment until the turn there is judged: then a line or a curve point.
constexpr int16_t kCurveEnd = 15;

// A point of the native outline: 16.16 fixed values.
struct FixedPoint {
    int32_t x;
    int32_t y;
};

// Outline points are compared after rounding, so two ends that differ by a fraction of a unit can
// still count as the same point.
struct IntPoint {
    int32_t x;
    int32_t y;
    bool operator==(const IntPoint&) const = default;
};

// The nearest integer; a fraction of one half rounds up.
int32_t tt_roundFixed(int32_t v) {
    // The shift rounds towards minus infinity and the low 16 bits are the fraction above that, so
    // the rule holds for negative values too: 1.5 gives 1 + 1 = 2, and -1.5 gives -2 + 1 = -1.
    return (v >> 16) + ((v & 0xFFFF) >= 0x8000 ? 1 : 0);
}

IntPoint roundPoint(FixedPoint p) {
    return {tt_roundFixed(p.x), tt_roundFixed(p.y)};
}

int32_t midFixed(int32_t a, int32_t b) {
    // Added in 64 bits, because the sum of two 16.16 values can exceed 32 bits.
    return int32_t((int64_t(a) + b) / 2);
}

FixedPoint readPoint(const uint8_t* p) {
    return {int32_t(bytes::getU32le(p)), int32_t(bytes::getU32le(p + 4))};
}

// Applies one scale and offset to whatever is added, scaling first. It holds a reference to the
// vector, which must outlive it.
class PointWriter {
  public:
    PointWriter(std::vector<GlyphPoint>& points, double scale, double xOffset, double yOffset)
        : points_(points), scale_(scale), xOffset_(xOffset), yOffset_(yOffset) {}

    void add(double x, double y, int16_t code) {
        points_.push_back(
            GlyphPoint{code, float(x * scale_ + xOffset_), float(y * scale_ + yOffset_)});
    }
    void add(IntPoint p, int16_t code) { add(p.x, p.y, code); }
    // The three inner points of the quadratic segment at t = 0.25, 0.5 and 0.75.
    void addSegment(IntPoint p0, IntPoint p1, IntPoint p2) {
        // The ends are left to the caller. For x values 0, 100 and 100 the weights at t = 0.5 are
        // 0.25, 0.5 and 0.25, which gives 75.
        for (double t : {0.25, 0.5, 0.75}) {
            double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
            add(a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y, PT_SPLINE);
        }
    }

  private:
    std::vector<GlyphPoint>& points_;
    double scale_, xOffset_, yOffset_;
};

// A curve's end that another curve follows is smooth when the outline turns there by 12 degrees
// or less; every other curve end is a corner.
void decideCurveEnds(std::vector<GlyphPoint>& points) {
    if (points.empty()) return;
    auto angle = font_services().segmentAngle;
    if (!angle) core_traceMissingService("segmentAngle");
    // The first and last points are left out, so both neighbours exist.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        GlyphPoint& p = points[i];
        if (p.code != kCurveEnd) continue;
        const GlyphPoint& prev = points[i - 1];
        const GlyphPoint& next = points[i + 1];
        // A curve end before a straight piece is a corner, and without the angle service so is
        // every curve end.
        if (next.code == PT_LINE || next.code == PT_START || !angle) {
            p.code = PT_LINE;
            continue;
        }
        // Directions wrap at 360 degrees: 350 and 10 differ by 340, which becomes a turn of 20 and
        // so a corner.
        double turn = std::fabs(angle(p.x, p.y, next.x, next.y) - angle(prev.x, prev.y, p.x, p.y));
        if (turn > 180) turn = 360 - turn;
        p.code = turn > kTurnLimit ? PT_LINE : PT_SPLINE;
    }
    points.back().code = PT_LINE;
}

// The native outline of a FreeType outline: each contour a polygon starting at an on-curve
// point (the last one when the first is a control point, the midpoint of the two when both are),
// its runs of on-curve points line records and each run of control points with the on-curve
// point after it one quadratic record.
void writeNativeOutline(const FT_Outline& outline, std::vector<uint8_t>& out) {
    out.clear();
    // Design units go into the upper 16 bits. The shift is done unsigned and cast back, which
    // carries negative coordinates through.
    auto fixed = [&](int i) {
        return FixedPoint{int32_t(uint32_t(outline.points[i].x) << 16),
                          int32_t(uint32_t(outline.points[i].y) << 16)};
    };
    auto onCurve = [&](int i) { return FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON; };
    auto putPoint = [&](FixedPoint p) {
        size_t at = out.size();
        out.resize(at + TT_POINT_SIZE);
        bytes::putU32le(&out[at], uint32_t(p.x));
        bytes::putU32le(&out[at + 4], uint32_t(p.y));
    };
    std::vector<FixedPoint> run;
    // Writes the gathered run as one record and empties it. An empty run writes nothing, so
    // callers may flush at any change of type.
    auto flush = [&](uint16_t type) {
        if (run.empty()) return;
        size_t at = out.size();
        out.resize(at + TT_CURVE_HEADER_SIZE);
        bytes::putU16le(&out[at], type);
        bytes::putU16le(&out[at + 2], uint16_t(run.size()));
        for (FixedPoint p : run)
            putPoint(p);
        run.clear();
    };
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        if (last < first || last >= outline.n_points) break;
        int from = first, to = last;
        // An outline point chosen as the start is taken out of the range from..to, so it is not
        // written again as part of a run; a computed midpoint removes nothing.
        FixedPoint start;
        if (onCurve(first)) {
            start = fixed(first);
            from = first + 1;
        } else if (onCurve(last)) {
            start = fixed(last);
            to = last - 1;
        } else {
            FixedPoint a = fixed(last), b = fixed(first);
            start = {midFixed(a.x, b.x), midFixed(a.y, b.y)};
        }
        // An index rather than a pointer, since out may reallocate as it grows. The header is
        // filled in at the end, when the polygon's size is known.
        const size_t polygon = out.size();
        out.resize(polygon + TT_POLYGON_HEADER_SIZE);
        uint16_t runType = TT_PRIM_LINE;
        for (int i = from; i <= to; ++i) {
            if (onCurve(i)) {
                run.push_back(fixed(i));
                // The on-curve point joins the run before the flush, so it ends the quadratic
                // record. With A as start, then B on, C off, D on and E on the curve, the records
                // are line {B}, spline {C, D} and line {E}.
                if (runType == TT_PRIM_QSPLINE) flush(TT_PRIM_QSPLINE);
                runType = TT_PRIM_LINE;
            } else {
                if (runType == TT_PRIM_LINE) flush(TT_PRIM_LINE);
                runType = TT_PRIM_QSPLINE;
                run.push_back(fixed(i));
            }
        }
        if (runType == TT_PRIM_QSPLINE) {
            run.push_back(start);  // the last curve leads back to the start
        } else if (!run.empty() && roundPoint(run.back()) == roundPoint(start)) {
            run.pop_back();  // the closing line is implied
        }
        flush(runType);
        bytes::putU32le(&out[polygon], uint32_t(out.size() - polygon));
        bytes::putU32le(&out[polygon + 4], TT_POLYGON_TYPE);
        bytes::putU32le(&out[polygon + 8], uint32_t(start.x));
        bytes::putU32le(&out[polygon + 12], uint32_t(start.y));
        first = last + 1;
    }
}

// The full name of a face in the ANSI code page: the English one when the face has several.
std::string fullNameOf(FcPattern* pattern) {
    FcChar8* text = nullptr;
    // The language list runs parallel to the name list, so the index found in one picks the name
    // in the other. Without an English entry the first name is used; a face with no name gives an
    // empty string, which the enumeration skips.
    int chosen = 0;
    for (int i = 0; FcPatternGetString(pattern, FC_FULLNAMELANG, i, &text) == FcResultMatch; ++i) {
        if (std::strcmp(reinterpret_cast<const char*>(text), "en") == 0) {
            chosen = i;
            break;
        }
    }
    if (FcPatternGetString(pattern, FC_FULLNAME, chosen, &text) != FcResultMatch) return {};
    return cp_utf8ToAnsi(reinterpret_cast<const char*>(text));
}

// Lists the TrueType outline faces by full name and counts the size of the name list.
void enumerateFaces(TtDriverState& state) {
    state.names.clear();
    state.nameListSize = 0;
    // Set even when there is no configuration, so that opening a font does not repeat the search
    // each time.
    state.enumerated = true;
    if (!state.config) return;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FULLNAME, FC_FULLNAMELANG, FC_FILE, FC_INDEX,
                                           FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* set = all && fields ? FcFontList(state.config, all, fields) : nullptr;
    std::set<std::string> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* face = set->fonts[i];
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        // Stays true when the face does not state the property, so such a face is kept.
        FcBool outline = FcTrue;
        int index = 0;
        // CFF and Type 1 faces are not TrueType fonts, nor are faces of bitmaps only.
        if (FcPatternGetString(face, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
            continue;
        FcPatternGetBool(face, FC_OUTLINE, 0, &outline);
        if (!outline || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        std::string name = fullNameOf(face);
        // The first face with a given name wins. Fonts are opened by name, so a second one could
        // not be reached.
        if (name.empty() || name[0] == 7 || !seen.insert(name).second) continue;
        // Reserves more than is written: a name of 5 bytes counts 10 here, while writeNameList
        // uses 6 with its semicolon.
        state.nameListSize += int32_t(name.size()) + 5;
        state.names.push_back({std::move(name), reinterpret_cast<const char*>(file), index});
    }
    if (set) FcFontSetDestroy(set);
    if (fields) FcObjectSetDestroy(fields);
    if (all) FcPatternDestroy(all);
}

// Writes "name;" for every face of the last enumeration, never more than its counted size: the
// caller's buffer is that large.
void writeNameList(const TtDriverState& state, char* buffer) {
    size_t used = 0;
    const size_t size = size_t(state.nameListSize);
    for (const TtName& n : state.names) {
        if (used + n.fullName.size() + 1 > size) break;
        std::memcpy(buffer + used, n.fullName.data(), n.fullName.size());
        used += n.fullName.size();
        buffer[used++] = ';';
    }
}

// Appends "TrueType-Fonts,TrueType" to the sources text (65536 bytes), after ";" when it holds
// others.
void appendSource(char* text) {
    constexpr size_t kTextSize = 65536;
    font_appendItem(text, kTextSize, std::string(TT_PSEUDO_PATH) + "," + TT_DISPLAY_NAME);
}

FT_Face faceOf(TtDriverState& state, const TtName& name) {
    // File and index together identify a face, since one file can hold several. A face found here
    // is shared, not opened again.
    for (const TtFace& f : state.faces)
        if (f.index == name.index && f.file == name.file) return f.face;
    FT_Face face = nullptr;
    if (FT_New_Face(state.library, name.file.c_str(), name.index, &face) != 0) {
        dbg_trace("tt_openFont : cannot read %s", name.file.c_str());
        return nullptr;
    }
    // A zero em size is refused here because tt_openFont divides by it. Rejected faces are closed
    // at once and not remembered.
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    state.faces.push_back({name.file, name.index, face});
    return face;
}

// What a glyph's box and advance are in design units.
struct GlyphBox {
    FT_UInt index;
    FT_BBox box;
    FT_Pos advance;
};

}  // namespace

// One open font, with room for a single converted character; asking for another replaces the
// points and the box.
struct TtFont {
    char fullName[64];
    FT_Face face;  // the driver's; shared with every other open font of the style
    double scale;  // font units per design unit
    // The character last converted (-1: none), its box and its points.
    int32_t code = -1;
    bool hasGlyph = false;
    GlyphBox glyph{};
    std::vector<uint8_t> outline;
    std::vector<GlyphPoint> points;
};

namespace {

// The glyph of an OEM character, which reaches the face through the ANSI code page.
bool loadGlyph(FT_Face face, int32_t code, GlyphBox* out) {
    // The font manager's character passes from OEM to ANSI to Unicode; 0xFFFF means that it has no
    // Unicode value.
    char16_t c = cp_ansiToUnicode(cp_oemToChar(uint8_t(code)));
    if (c == 0xFFFF) return false;
    FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the face's missing-glyph picture, treated as no glyph. Loading unscaled keeps
    // design units, and it overwrites the face's single glyph slot, which every font on that face
    // shares.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    out->index = index;
    // Measures the curves themselves rather than their control points, which may lie outside the
    // drawn outline.
    FT_Outline_Get_BBox(&face->glyph->outline, &out->box);
    out->advance = face->glyph->metrics.horiAdvance;
    return true;
}

// Makes the character the font's current glyph, its points converted.
bool useGlyph(TtFont* font, int32_t code) {
    if (font->code == code) return font->hasGlyph;
    // Stored before loading, so a character without a glyph is remembered too and not looked up
    // again.
    font->code = code;
    font->hasGlyph = loadGlyph(font->face, code, &font->glyph);
    font->points.clear();
    if (!font->hasGlyph) return false;
    // Must follow loadGlyph directly, while the shared glyph slot still holds this character.
    writeNativeOutline(font->face->glyph->outline, font->outline);
    // The offset moves the left edge of the box to zero: with xMin 50 and a scale of 0.5 it is
    // -25. The metrics report xMin as 0 to match.
    tt_convertOutline(font->outline.data(), font->outline.size(), &font->points, font->scale,
                      -double(font->glyph.box.xMin) * font->scale, 0.0);
    return true;
}

// The box of a character without converting it.
bool boxOf(TtFont* font, int32_t code, GlyphBox* out) {
    // Leaves the font's current character and points untouched, so a kerning query between two
    // reads of one glyph costs no new conversion.
    if (font->code == code) {
        *out = font->glyph;
        return font->hasGlyph;
    }
    return loadGlyph(font->face, code, out);
}

int32_t characterCode(const char* character) {
    // The unsigned cast keeps characters above 127 positive, apart from the -1 that marks a font
    // with no current character.
    return static_cast<unsigned char>(*character);
}

}  // namespace

int tt_registerDriver() {
    // A second registration succeeds without doing anything.
    if (gState) return 0;
    auto* state = new (std::nothrow) TtDriverState{};
    if (!state) return TT_E_NO_MEMORY;
    if (FT_Init_FreeType(&state->library) != 0) {
        delete state;
        return TT_E_NO_MEMORY;
    }
    state->config = FcInitLoadConfigAndFonts();
    // The driver still registers; its list is simply empty and no font opens.
    if (!state->config) dbg_trace("tt_registerDriver : no font configuration");
    gState = state;
    state->listener = message_register(tt_listener, FONT_DRV_GROUP, kDriverPriority, nullptr);
    return 0;
}

int tt_unregisterDriver() {
    if (!gState) return 0;
    // The listener goes first so that no further message reaches the state being torn down, and
    // faces go before the library that made them. Fonts still open borrow these faces, so they may
    // be closed afterwards but not asked for glyphs.
    message_unregister(gState->listener);
    for (TtFace& f : gState->faces)
        FT_Done_Face(f.face);
    FT_Done_FreeType(gState->library);
    if (gState->config) FcConfigDestroy(gState->config);
    delete gState;
    gState = nullptr;
    return 0;
}

TtFont* tt_openFont(const char* path) {
    if (!gState || !path) return nullptr;
    // What precedes the last slash is ignored; the rest must equal an enumerated full name
    // exactly, including case.
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (!*name) return nullptr;
    if (!gState->enumerated) enumerateFaces(*gState);
    const TtName* found = nullptr;
    for (const TtName& n : gState->names) {
        if (n.fullName == name) {
            found = &n;
            break;
        }
    }
    if (!found) return nullptr;
    FT_Face face = faceOf(*gState, *found);
    if (!face) return nullptr;
    auto* font = new (std::nothrow) TtFont{};
    if (!font) return nullptr;
    text_copy(font->fullName, sizeof font->fullName, name);
    font->face = face;
    // The em size is a fallback: a nonzero ascender replaces it, from the OS/2 table if present
    // (version 0xFFFF marks a missing one) or else from the face.
    font->scale = TT_UNITS / face->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int ascent = os2 && os2->version != 0xFFFF ? os2->sTypoAscender : face->ascender;
    if (ascent != 0) font->scale = TT_UNITS / ascent;
    // The capital H can raise the scale but not lower it. With an ascender of 1500 and an H 1400
    // high, the scale becomes TT_UNITS / 1400 and the H is exactly TT_UNITS tall; an H above the
    // ascender changes nothing.
    GlyphBox h;
    if (loadGlyph(face, 'H', &h) && h.box.yMax > 0 && TT_UNITS / double(h.box.yMax) > font->scale)
        font->scale = TT_UNITS / double(h.box.yMax);
    return font;
}

int tt_closeFont(TtFont* font) {
    // Frees the font's own data; the face stays in the driver's list for the next open.
    delete font;
    return 0;
}

int32_t tt_queryInfo(int32_t kind, TtFont* font, void* out) {
    if (kind != FONT_INFO_UNITS || !font) return TT_E_UNKNOWN_INFO;
    if (out) {
        float units = float(TT_UNITS);
        std::memcpy(out, &units, sizeof units);
    }
    return 0;
}

int32_t tt_getGlyphMetrics(TtFont* font, const char* character, GlyphMetrics* out) {
    if (!font || !character || !out) return TT_E_NO_GLYPH;
    // Set before any character is examined, so the units are valid even when an error is returned
    // below.
    out->units = float(TT_UNITS);
    const int32_t code = characterCode(character);
    if (code == '\r' || code == '\n') return TT_E_NO_METRICS;
    if (!useGlyph(font, code)) return TT_E_NO_GLYPH;
    const FT_BBox& box = font->glyph.box;
    const double s = font->scale;
    out->pointCount = int32_t(font->points.size());
    out->xMin = 0;
    out->xMax = float(double(box.xMax - box.xMin) * s);
    out->yMax = float(double(box.yMax) * s);
    out->yMin = float(double(box.yMax) * s - double(box.yMax - box.yMin) * s);
    // The advance is the width of the box alone. The space around the glyph reaches the caller
    // through tt_getKerning, which includes both side bearings.
    out->advance = out->xMax;
    out->leftSpacing = float(double(box.xMin) * s);
    out->rightSpacing = 0;
    return 0;
}

int32_t tt_getKerning(TtFont* font, const char* first, const char* second, double* out,
                      int16_t /*mode*/) {
    if (!out) return 0;
    *out = 0.0;
    if (!font || !first || !second) return 0;
    GlyphBox a, b;
    if (!boxOf(font, characterCode(first), &a) || !boxOf(font, characterCode(second), &b)) return 0;
    // The gap between the two boxes: an advance of 600 less xMax 550 leaves 50, and an xMin of 40
    // in the second makes 90. A kerning pair of -30 reduces that to 60, and the scale is applied
    // last.
    double value = double(a.advance - a.box.xMax + b.box.xMin);
    FT_Vector pair{0, 0};
    if (FT_HAS_KERNING(font->face) &&
        FT_Get_Kerning(font->face, a.index, b.index, FT_KERNING_UNSCALED, &pair) == 0)
        value += double(pair.x);
    *out = value * font->scale;
    return 0;
}

int32_t tt_readGlyphPoints(TtFont* font, const char* character, GlyphPoint* buffer, int32_t first,
                           int32_t* count) {
    if (!font || !character || !count) return TT_E_NO_GLYPH;
    if (!useGlyph(font, characterCode(character))) return TT_E_NO_GLYPH;
    // Only what was asked for: the buffer holds that many points, not necessarily the glyph.
    const auto total = int32_t(font->points.size());
    int32_t n = 0;
    // Clamped to what remains: 40 points read from 30 with room for 20 give 10. A null buffer or a
    // start past the end gives a count of 0 and still succeeds.
    if (buffer && first >= 0 && first<total&& * count> 0) {
        n = std::min(*count, total - first);
        std::memcpy(buffer, font->points.data() + first, size_t(n) * sizeof(GlyphPoint));
    }
    *count = n;
    return 0;
}

int32_t tt_convertSegments(const uint8_t* outline, size_t size, std::vector<GlyphPoint>* points,
                           double scale, double xOffset, double yOffset) {
    std::vector<GlyphPoint> scratch;
    std::vector<GlyphPoint>& out = points ? *points : scratch;
    out.clear();
    if (!outline) return 0;
    PointWriter writer(out, scale, xOffset, yOffset);
    size_t pos = 0;
    bool whole = true;
    // Each polygon's size is checked against the bytes left before pos advances, so the
    // subtraction cannot wrap. Reading stops at the first polygon that does not fit.
    while (whole && size - pos >= TT_POLYGON_HEADER_SIZE) {
        const uint8_t* polygon = outline + pos;
        const uint32_t bytes = bytes::getU32le(polygon);
        if (bytes < TT_POLYGON_HEADER_SIZE || bytes > size - pos ||
            bytes::getU32le(polygon + 4) != TT_POLYGON_TYPE)
            break;
        const FixedPoint startFixed = readPoint(polygon + 8);
        const IntPoint start = roundPoint(startFixed);
        if (!out.empty()) out.back().code = PT_LINE;
        const size_t startIndex = out.size();
        writer.add(start, PT_START);
        FixedPoint p0 = startFixed;
        size_t at = TT_POLYGON_HEADER_SIZE;
        while (bytes - at >= TT_CURVE_HEADER_SIZE) {
            const uint16_t type = bytes::getU16le(polygon + at);
            const uint16_t n = bytes::getU16le(polygon + at + 2);
            at += TT_CURVE_HEADER_SIZE;
            // A record that overruns its polygon or has an unknown type ends the conversion, but
            // the points gathered so far are kept and the polygon is still closed below.
            if (size_t(n) * TT_POINT_SIZE > bytes - at ||
                (type != TT_PRIM_LINE && type != TT_PRIM_QSPLINE)) {
                whole = false;
                break;
            }
            const uint8_t* p = polygon + at;
            at += size_t(n) * TT_POINT_SIZE;
            if (type == TT_PRIM_LINE) {
                // A last point still marked PT_SPLINE is the inner point at 0.75 of a curve whose
                // end fell on the start and was left out. Before a line it becomes a corner.
                if (out.back().code == PT_SPLINE) out.back().code = PT_LINE;
                for (uint16_t i = 0; i < n; ++i) {
                    p0 = readPoint(p + i * TT_POINT_SIZE);
                    writer.add(roundPoint(p0), PT_LINE);
                }
                continue;
            }
            // The last of the n points is the end, those before it are control points, and between
            // two controls lies an implied end at their midpoint. Controls A and B with end C give
            // two segments: A ending halfway to B, then B ending at C.
            for (uint16_t i = 0; i + 1 < n; ++i) {
                const FixedPoint p1 = readPoint(p + i * TT_POINT_SIZE);
                const FixedPoint next = readPoint(p + (i + 1) * TT_POINT_SIZE);
                const FixedPoint p2 =
                    i + 2 == n ? next : FixedPoint{midFixed(p1.x, next.x), midFixed(p1.y, next.y)};
                const IntPoint end = roundPoint(p2);
                writer.addSegment(roundPoint(p0), roundPoint(p1), end);
                // A curve back to the start leaves its end to the closing point.
                if (!(end == start)) writer.add(end, kCurveEnd);
                p0 = p2;
            }
        }
        out[startIndex].code = PT_START;
        // Copies the start as already scaled, so the polygon closes on exactly the same
        // coordinates.
        GlyphPoint closing = out[startIndex];
        closing.code = PT_LINE;
        out.push_back(closing);
        pos += bytes;
    }
    return int32_t(out.size());
}

int32_t tt_convertOutline(const uint8_t* outline, size_t size, std::vector<GlyphPoint>* points,
                          double scale, double xOffset, double yOffset) {
    std::vector<GlyphPoint> scratch;
    std::vector<GlyphPoint>& out = points ? *points : scratch;
    int32_t n = tt_convertSegments(outline, size, &out, scale, xOffset, yOffset);
    // Resolves the provisional kCurveEnd marks, which tt_convertSegments alone leaves in its
    // result. Only codes change, so the count stays valid.
    decideCurveEnds(out);
    return n;
}

int32_t tt_enumFonts(char* buffer) {
    if (!gState) return 0;
    // Filling the buffer does not enumerate again, so the list matches the size reported before.
    // Call with null first to learn that size.
    if (buffer) {
        writeNameList(*gState, buffer);
        return 0;
    }
    enumerateFaces(*gState);
    return gState->nameListSize;
}

int32_t tt_listener(uint32_t code, intptr_t data, void* /*userData*/) {
    auto* m = reinterpret_cast<FontDriverMessage*>(data);
    if (!m || !gState) return 0;
    // Converted for every message but meaningful only where arg20 carries a font; the information
    // message has its font in arg28.
    auto* font = reinterpret_cast<TtFont*>(m->arg20);
    auto text = [](intptr_t slot) { return reinterpret_cast<const char*>(slot); };
    switch (code) {
        case FONT_DRV_OPEN: {
            TtFont* opened = tt_openFont(text(m->arg16));
            // Leaves the message unchanged when the name is unknown; success fills in the font and
            // this listener and answers 1.
            if (!opened) return 0;
            m->arg20 = reinterpret_cast<intptr_t>(opened);
            m->arg24 = reinterpret_cast<intptr_t>(gState->listener);
            return 1;
        }
        case FONT_DRV_CLOSE:
            tt_closeFont(font);
            return 0;
        case FONT_DRV_INFO:
            // The slot arg24 brings the kind in and takes the result out, so the kind is read
            // before it is overwritten.
            m->arg24 = tt_queryInfo(int32_t(m->arg24), reinterpret_cast<TtFont*>(m->arg28),
                                    reinterpret_cast<void*>(m->arg32));
            return 0;
        case FONT_DRV_GLYPH_METRICS:
            return tt_getGlyphMetrics(font, text(m->arg16),
                                      reinterpret_cast<GlyphMetrics*>(m->arg24));
        case FONT_DRV_KERNING:
            return tt_getKerning(font, text(m->arg16), text(m->arg24),
                                 reinterpret_cast<double*>(m->arg28), int16_t(m->arg32));
        case FONT_DRV_POINTS: {
            // A local 32-bit copy, because the slot is as wide as a pointer. It is written back on
            // success alone.
            auto count = int32_t(m->arg32);
            int32_t answer =
                tt_readGlyphPoints(font, text(m->arg16), reinterpret_cast<GlyphPoint*>(m->arg24),
                                   int32_t(m->arg28), &count);
            if (answer == 0) m->arg32 = count;
            return answer;
        }
        case FONT_DRV_CLAIM_PATH:
            if (m->arg16 && std::strcmp(text(m->arg16), TT_PSEUDO_PATH) == 0)
                m->arg24 = reinterpret_cast<intptr_t>(gState->listener);
            return 0;
        case FONT_DRV_LIST_SOURCES:
            if (m->arg24 && m->arg28 == FONT_LIST_FONTS)
                appendSource(reinterpret_cast<char*>(m->arg24));
            return 0;
        case FONT_DRV_LIST_SIZE:
            m->arg24 = tt_enumFonts(nullptr);
            return 0;
        case FONT_DRV_LIST:
            if (m->arg24) tt_enumFonts(reinterpret_cast<char*>(m->arg24));
            return 0;
        default:
            return 0;
    }
}
