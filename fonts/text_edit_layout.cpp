/*
 * Turns the edited text's characters into positioned boxes and lines with ink extents, in whole
 * thousandths of a length unit, and turns the result back into the object's stored form.
 * text_editLoadGeometry comes first: it makes run sizes and line spacings absolute, lays out the
 * text and places the caret. After a change, text_editRelayout sends the affected lines through
 * layoutLines, using the origin, first baseline and block width kept in the edit state.
 * text_editStoreGeometry moves the object to the new anchor and divides the sizes out again, so a
 * later layout needs a fresh load.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "fonts/text_edit.h"
#include "fonts/text_edit_tools.h"

namespace {

constexpr double kDegToRad = 0.017453292519;

int32_t toUnits(double v) {
    return static_cast<int32_t>(v * 1000.0);
}  // toward zero

// The edit state owns one open font, and changing to another closes it, so an earlier handle ends
// here. After a failed open the old name stays behind, but the null s.font keeps it from matching
// and the next call tries again. A failed query leaves kerningUnits at 0, which turns off kerning
// in layoutLines.
FontHandle* openRunFont(TextEditState& s, const TextRun& run) {
    if (s.font && std::strcmp(s.fontName, run.fontName) == 0 &&
        std::strcmp(s.fontDir, run.fontDir) == 0)
        return s.font;
    if (s.font) font_close(s.font);
    s.font = nullptr;
    s.kerningUnits = 0;
    char name[256];
    std::memcpy(name, run.fontName, sizeof name);
    s.font = font_open(FONT_LIST_FONTS, name, run.fontDir, 0);
    if (!s.font) return nullptr;
    std::memcpy(s.fontName, run.fontName, sizeof s.fontName);
    std::memcpy(s.fontDir, run.fontDir, sizeof s.fontDir);
    float units = 0;
    if (font_queryInfo(FONT_INFO_UNITS, s.font, &units) == 0) s.kerningUnits = units;
    return s.font;
}

void resetExtents(TextLine& line) {
    line.inkLeft = INT32_MAX;
    line.inkBottom = INT32_MAX;
    line.inkRight = -2147483647;
    line.inkTop = -2147483647;
}

void extend(TextLine& line, int32_t left, int32_t bottom, int32_t right, int32_t top) {
    line.inkLeft = std::min(line.inkLeft, left);
    line.inkBottom = std::min(line.inkBottom, bottom);
    line.inkRight = std::max(line.inkRight, right);
    line.inkTop = std::max(line.inkTop, top);
}

// justify: the widest line's width, over which a justified line spreads its gaps (0: none).
void layoutLines(DocObject* obj, int32_t firstLine, int32_t lastLine, double justify = 0) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    const double factor = s.alignment == 1 ? 0.5 : s.alignment == 2 ? 1.0 : 0.0;
    int32_t baseline = s.firstBaseline;
    int32_t start = 0;
    for (int32_t k = 0; k < firstLine; ++k) {
        start += t.lineRecords[k].charCount + 1;
        if (k + 1 <= firstLine) baseline -= toUnits(t.lineRecords[k + 1].spacing);
    }
    for (int32_t k = firstLine; k <= lastLine && k < t.lineCount; ++k) {
        TextLine& line = t.lineRecords[k];
        if (k > 0 && k > firstLine) baseline -= toUnits(line.spacing);
        line.baseline = baseline;
        // The gaps of a justified line, unless they would grow wider than 0.8 x the size.
        double extra = 0;
        if (justify > 0 && line.charCount > 1) {
            const TextRun& first = t.runs[std::clamp(s.boxes[start].run, 0, t.runCount - 1)];
            // line.width still comes from the pass before. With justify 50, width 47 and 4
            // characters, each gap grows by 3 / 3 = 1, which is kept at size 2 (limit 1.6) and
            // dropped at size 1 (limit 0.8).
            extra = (justify - line.width) / (line.charCount - 1);
            if (extra > 0.8 * first.sizeFactor || extra < 0) extra = 0;
        }
        resetExtents(line);
        double pen = s.originX;
        int32_t run = -1;
        double size = 0, width = 0, spacingFactor = 1, spacingAdd = 0, shear = 0;
        const int32_t end = start + line.charCount;
        for (int32_t i = start; i <= end; ++i) {
            CharBox& box = s.boxes[i];
            if (box.run != run) {
                run = std::clamp(box.run, 0, t.runCount - 1);
                const TextRun& r = t.runs[run];
                openRunFont(s, r);
                size = r.sizeFactor;
                width = r.widthFactor;
                shear = std::tan(r.slantAngle * kDegToRad);
                // Mode 0 takes the spacing as a length added between characters; otherwise it is a
                // percentage applied to the kerning, 120 giving a factor of 1.2.
                if (r.spacingMode == 0) {
                    spacingFactor = 1;
                    spacingAdd = r.spacing;
                } else {
                    spacingFactor = r.spacing * 0.01;
                    spacingAdd = 0;
                }
                // run starts at -1 on each line, so a run's shift is applied where it begins and
                // again at the start of each line it continues on.
                pen += r.shiftX * 1000.0;
            }
            const TextRun& r = t.runs[run];
            box.penX = static_cast<int32_t>(pen);
            box.baseline = baseline;
            box.left = box.right = box.penX;
            box.bottom = box.top = baseline;
            const unsigned char c = static_cast<unsigned char>(s.buffer[i]);
            if (c == '\r') {
                // The line end takes the height of its run, so that an empty line still has a
                // height.
                box.top = baseline + toUnits(size);
                extend(line, box.left, box.bottom, box.right, box.top);
                continue;
            }
            if (c == 0xAE || c == 0xAF) {
                pen += (c == 0xAE ? -1 : 1) * width * size * 0.05 * 1000.0;
                continue;
            }
            GlyphMetrics m{};
            if (!s.font || font_getGlyphMetrics(s.font, s.buffer + i, &m) != 0 || m.units <= 0) {
                extend(line, box.left, box.bottom, box.right, box.top);
                continue;
            }
            const double sx = width * size / m.units, sy = size / m.units;
            const double shiftY = r.shiftY * 1000.0;
            box.units = m.units;
            box.left = static_cast<int32_t>(pen + m.xMin * sx * 1000.0);
            box.right = static_cast<int32_t>(pen + m.xMax * sx * 1000.0);
            box.bottom = static_cast<int32_t>(baseline + shiftY + m.yMin * sy * 1000.0);
            box.top = static_cast<int32_t>(baseline + shiftY + m.yMax * sy * 1000.0);
            // The italic overhang belongs to the line's extents.
            const double y0 = shear >= 0 ? m.yMin : m.yMax, y1 = shear >= 0 ? m.yMax : m.yMin;
            // Leaning right, the lowest ink reaches furthest left and the highest furthest right;
            // leaning left swaps them. The box itself stays upright, and text_editPositionInLine
            // works with that one.
            const int32_t inkLeft =
                static_cast<int32_t>(pen + (m.xMin * sx + shear * y0 * sy) * 1000.0);
            const int32_t inkRight =
                static_cast<int32_t>(pen + (m.xMax * sx + shear * y1 * sy) * 1000.0);
            extend(line, inkLeft, box.bottom, inkRight, box.top);
            pen += m.advance * sx * 1000.0;
            double kern = 0;
            if (i + 1 < end && s.kerningUnits > 0 &&
                font_getKerning(s.font, s.buffer + i, s.buffer + i + 1, &kern, 0) == 0)
                pen += (kern * width * size * spacingFactor / s.kerningUnits + spacingAdd) * 1000.0;
            pen += extra * 1000.0;
        }
        // Measured before the alignment shift, so the width does not depend on blockWidth.
        line.width = (line.inkRight - s.originX) * 0.001;
        if (factor > 0) {
            const int32_t shift =
                toUnits((s.blockWidth - (line.inkRight - s.boxes[start].penX) * 0.001) * factor);
            for (int32_t i = start; i <= end; ++i) {
                s.boxes[i].penX += shift;
                s.boxes[i].left += shift;
                s.boxes[i].right += shift;
            }
            line.inkLeft += shift;
            line.inkRight += shift;
        }
        start = end + 1;
    }
}

double widestLine(const TextPart& t) {
    double w = 0;
    for (int32_t k = 0; k < t.lineCount; ++k)
        w = std::max(w, t.lineRecords[k].width);
    return w;
}

}  // namespace

void text_editCloseFont(DocObject* obj) {
    TextEditState* s = obj ? obj->kindData.text.editState : nullptr;
    if (!s || !s->font) return;
    font_close(s->font);
    s->font = nullptr;
    s->fontName[0] = s->fontDir[0] = 0;
}

void text_editRelayout(DocObject* obj, int32_t from, int32_t to) {
    TextEditState* s = obj ? obj->kindData.text.editState : nullptr;
    if (!s) return;
    const TextPart& t = obj->kindData.text;
    if (s->alignment == 3) {
        // Justified: laid out left-aligned first, then spread over the widest line.
        s->alignment = 0;
        // This pass brings back the natural widths, as the lines may still hold widths already
        // spread. widestLine is evaluated before the second pass overwrites them.
        layoutLines(obj, 0, t.lineCount - 1);
        s->alignment = 3;
        layoutLines(obj, 0, t.lineCount - 1, widestLine(t));
        return;
    }
    int32_t first = 0, last = t.lineCount - 1;
    if (from >= 0) text_indexToLineColumn(obj, from, &first, nullptr);
    if (to >= 0) text_indexToLineColumn(obj, to, &last, nullptr);
    layoutLines(obj, first, last);
}

// Goes through the same one-font cache as the layout: the handle belongs to the edit state and
// ends with the next change of font, so the caller must not close it.
FontHandle* text_editOpenFont(DocObject* obj, const char* name, const char* dir) {
    TextEditState* s = obj ? obj->kindData.text.editState : nullptr;
    if (!s || !name || !dir) return nullptr;
    TextRun run{};
    std::snprintf(run.fontName, sizeof run.fontName, "%s", name);
    std::snprintf(run.fontDir, sizeof run.fontDir, "%s", dir);
    return openRunFont(*s, run);
}

void text_editLoadGeometry(DocObject* obj, bool anchored) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    const double h = obj->height;
    text_scaleRuns(t, h, obj->widthFactor);
    double below = 0;
    for (int32_t k = 0; k < t.lineCount; ++k) {
        t.lineRecords[k].spacing *= h;
        if (k > 0) below += t.lineRecords[k].spacing;
    }
    for (int32_t i = 0, r = 0; i < s.length; ++i) {
        while (r + 1 < t.runCount && t.runs[r + 1].firstChar <= i)
            ++r;
        s.boxes[i].run = r;
    }
    s.originX = toUnits(obj->posX);
    double y = obj->posY;
    // With textRefV 0 the position is the bottom of the last line, with 1 its baseline, otherwise
    // the first baseline. For posY 0, height 10, a scaled spacing of 12 and descent -0.2, the
    // first baseline is 0 + 12 + 2 = 14.
    if (anchored && (obj->textRefV == 0 || obj->textRefV == 1)) {
        y += below;
        if (obj->textRefV == 0) y -= t.descent * h;
    }
    s.firstBaseline = toUnits(y);
    s.blockWidth = 0;
    s.current = t.runs[0];
    layoutLines(obj, 0, t.lineCount - 1);
    // Widths do not depend on the block, so the pass with a block of 0 already yields the widest
    // line; only then can the other alignments be placed within it.
    s.blockWidth = widestLine(t);
    if (s.alignment != 0) text_editRelayout(obj, -1, -1);
    s.laidOut = true;
    text_editPlaceCaret(obj);
}

void text_editStoreGeometry(DocObject* obj) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    // The object's own attributes are those of its first run; the runs are kept relative to them.
    if (t.runCount > 0) {
        text_copyRunAttributes(obj, 0, -1);
        if (t.runs[0].sizeFactor > 0) obj->height = t.runs[0].sizeFactor;
        if (t.runs[0].widthFactor > 0) obj->widthFactor = t.runs[0].widthFactor;
    }
    if (s.alignment == 3) {
        // A justified text is stored with its lines' own widths.
        s.alignment = 0;
        layoutLines(obj, 0, t.lineCount - 1);
        s.alignment = 3;
    }
    const double h = obj->height;
    const TextLine& lastLine = t.lineRecords[t.lineCount - 1];
    double anchorY = s.firstBaseline;
    if (obj->textRefV == 0) anchorY = lastLine.inkBottom;
    if (obj->textRefV == 1) anchorY = lastLine.baseline;
    const double widest = widestLine(t);
    double originX = s.originX;
    // The lines are still aligned within s.blockWidth. Where the widest has outgrown it, 60
    // against 50, centred text sticks out 5 to the left and right-aligned text 10, and the origin
    // follows.
    if (s.alignment == 1 || s.alignment == 2)
        originX -= (widest - s.blockWidth) * 1000.0 * (s.alignment == 1 ? 0.5 : 1.0);
    const double dx = originX * 0.001 - obj->posX, dy = anchorY * 0.001 - obj->posY;
    const double th = obj->rotation * kDegToRad, sl = std::tan(-obj->slant * kDegToRad);
    // The displacement lies in the text's frame: it is slanted first, then rotated into the world.
    // At rotation 90 without slant, dx = 2 raises posY by 2.
    obj->posX += std::cos(th) * dx + (std::cos(th) * sl - std::sin(th)) * dy;
    obj->posY += std::sin(th) * dx + (std::sin(th) * sl + std::cos(th)) * dy;
    obj->textAlign = s.alignment;
    if (h > 0) {
        t.descent = (lastLine.inkBottom - lastLine.baseline) * 0.001 / h;
        t.ascent = (t.lineRecords[0].inkTop - t.lineRecords[0].baseline) * 0.001 / h;
    }
    obj->width = widest;
    if (h <= 0) return;
    for (int32_t k = 0; k < t.lineCount; ++k) {
        TextLine& line = t.lineRecords[k];
        // Stored relative to the origin in thousandths of the text height: 25000 units at height
        // 10 become 2500.
        line.inkLeft = static_cast<int32_t>((line.inkLeft - s.originX) * 0.001 / h * 1000.0);
        line.inkRight = static_cast<int32_t>((line.inkRight - s.originX) * 0.001 / h * 1000.0);
        line.spacing /= h;
        // Read before text_scaleRuns divides it out, since line.width still contains it.
        const double wf = t.runCount > 0 ? t.runs[0].widthFactor : 1.0;
        line.width /= wf > 0 ? wf * h : h;
    }
    text_scaleRuns(t, 1.0 / h, obj->widthFactor > 0 ? 1.0 / obj->widthFactor : 1.0);
}

void text_editPlaceCaret(DocObject* obj) {
    TextEditState* s = obj ? obj->kindData.text.editState : nullptr;
    if (!s) return;
    const TextPart& t = obj->kindData.text;
    const CharBox& own = s->boxes[s->index];
    const CharBox& from = s->column > 0 ? s->boxes[s->index - 1] : own;
    // Behind a character the caret sits at its right edge and takes its run; at the start of a
    // line it uses the pen of its own position.
    const int32_t x = s->column > 0 ? from.right : own.penX;
    const int32_t run = t.runCount > 0 ? std::clamp(from.run, 0, t.runCount - 1) : 0;
    const double y = from.baseline + (t.runCount > 0 ? t.runs[run].shiftY * 1000.0 : 0);
    s->caretX = (x - s->originX) * 0.001;
    s->caretY = (s->firstBaseline - y) * 0.001;
    s->runIndex = run;
    if (!(s->flags & TEXT_EDIT_HAS_SELECTION)) s->anchor = s->index;
    // With a selection the current attributes are those of its first character, whichever end the
    // caret is at.
    const int32_t decide = std::min(s->anchor, s->index);
    if (t.runCount > 0) s->current = t.runs[std::clamp(s->boxes[decide].run, 0, t.runCount - 1)];
}
