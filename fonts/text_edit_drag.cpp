/*
 * Turns drags and typed values into changes of the selected text or of line spacings. Points and
 * distances pass between the world and the text's frame through one matrix of rotation and shear
 * about the object's position. Slant, move and scale alter the state's current attributes and then
 * apply them to the selection as a whole, while line spacings are changed directly in the line
 * records. The frame of the selection and the limits on a scaling are computed separately and
 * change nothing in the object.
 */
#include <algorithm>
#include <cmath>

#include "fonts/text_edit_tools.h"

namespace {

constexpr double kDegToRad = 0.017453292519;

TextEditState* stateOf(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

// From the text's frame to the world: the rotation after the shear of the object's slant.
void forward(const DocObject* obj, double m[4]) {
    // The matrix is stored by rows. A rotation of 90 degrees without slant gives 0, -1, 1, 0,
    // which turns the text's x direction into the world's y.
    const double th = obj->rotation * kDegToRad, t = std::tan(-obj->slant * kDegToRad);
    m[0] = std::cos(th);
    m[1] = std::cos(th) * t - std::sin(th);
    m[2] = std::sin(th);
    m[3] = std::sin(th) * t + std::cos(th);
}

int32_t lineStartOf(const DocObject* obj, int32_t line) {
    int32_t index = 0;
    text_lineColumnToIndex(obj, line, 0, &index);
    return index;
}

int applyAs(DocObject* obj, int32_t code) {
    return text_editApplyAttributesAs(obj, code);
}

// The spacings of the lines first..last changed by the function, shown from the first line on.
template <typename Change>
int changeSpacing(DocObject* obj, int32_t first, int32_t last, Change change) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    text_editBeginUndoStep(obj, UNDO_LINE_SPACING);
    const int32_t from = lineStartOf(obj, first);
    // Everything from the first changed line down is erased and redrawn, since each line below
    // moves with the spacing.
    text_editChanging(obj, from, -1);
    for (int32_t k = first; k <= last && k < t.lineCount; ++k)
        change(t.lineRecords[k].spacing);
    s.flags |= TEXT_EDIT_CHANGED;
    text_editChanged(obj, from, -1);
    text_editEndUndoStep(obj);
    return 1;
}

}  // namespace

WorldPoint text_editTextToWorld(const DocObject* obj, double x, double y) {
    double m[4];
    forward(obj, m);
    const double dx = x - obj->posX, dy = y - obj->posY;
    // WorldPoint takes y before x, here and in the other conversions.
    return WorldPoint{obj->posY + m[2] * dx + m[3] * dy, obj->posX + m[0] * dx + m[1] * dy};
}

WorldPoint text_editDeltaToText(const DocObject* obj, double dx, double dy) {
    double m[4];
    forward(obj, m);
    // A rotation after a shear has determinant 1 apart from rounding, so the branch below is only
    // a guard; it returns the distance unconverted.
    const double det = m[0] * m[3] - m[1] * m[2];
    if (std::fabs(det) < 1e-12) return WorldPoint{dy, dx};
    return WorldPoint{(-m[2] * dx + m[0] * dy) / det, (m[3] * dx - m[1] * dy) / det};
}

WorldPoint text_editWorldToText(const DocObject* obj, WorldPoint p) {
    const WorldPoint d = text_editDeltaToText(obj, p.x - obj->posX, p.y - obj->posY);
    return WorldPoint{obj->posY + d.y, obj->posX + d.x};
}

bool text_editSelectionFrame(const DocObject* obj, TextEditFrame* frame) {
    const TextEditState* s = stateOf(obj);
    int32_t min = 0, max = 0;
    if (!s || !frame || !text_editSelection(obj, &min, &max)) return false;
    int32_t line = 0, column = 0;
    text_indexToLineColumn(obj, min, &line, &column);
    const int32_t lineEnd = min - column + obj->kindData.text.lineRecords[line].charCount;
    // Only the selection's first line is framed, and at least one box is measured. With a line end
    // at 30, a selection of 25 to 40 covers boxes 25 to 29.
    const int32_t end = std::max(std::min(max, lineEnd), min + 1);
    // Each limit starts at the opposite extreme so that the first box replaces it; y grows upward
    // here, so top takes the largest value.
    int32_t top = INT32_MIN, left = INT32_MAX, bottom = INT32_MAX, right = INT32_MIN;
    for (int32_t i = min; i < end; ++i) {
        const CharBox& b = s->boxes[i];
        top = std::max(top, b.top);
        left = std::min(left, b.left);
        bottom = std::min(bottom, b.bottom);
        right = std::max(right, b.right);
    }
    const TextPart& t = obj->kindData.text;
    const int32_t run = std::clamp(s->boxes[min].run, 0, t.runCount - 1);
    frame->top = top * 0.001;
    frame->left = left * 0.001;
    frame->bottom = bottom * 0.001;
    frame->right = right * 0.001;
    // Boxes without height, for instance, would give a flat frame; the run's size stands in for
    // it.
    if (top == bottom) frame->top += t.runs[run].sizeFactor;
    frame->slant =
        s->boxes[max - 1].run == s->boxes[min].run ? t.runs[run].slantAngle * kDegToRad : 0.0;
    return true;
}

// The angle from the vertical, in radians, whereas text_editApplySlant takes degrees. Equal x and
// y parts give about 0.785; a drag with almost no vertical part gives 0.
double text_editSlantForDrag(const DocObject* obj, double dx, double dy) {
    const WorldPoint d = text_editDeltaToText(obj, dx, dy);
    return std::fabs(d.y) > 0.001 ? std::atan2(d.x, d.y) : 0.0;
}

int text_editApplySlant(DocObject* obj, double degrees, int32_t undoCode) {
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    // Folds the angle into the range above -180 up to 180: 270 becomes -90, and 540 comes out as
    // -180 and is turned into 180.
    degrees = std::remainder(degrees, 360.0);
    if (degrees == -180.0) degrees = 180.0;
    s->current.slantAngle = degrees;
    return applyAs(obj, undoCode);
}

bool text_editSpacingLines(const DocObject* obj, int32_t* first, int32_t* last) {
    const TextEditState* s = stateOf(obj);
    if (!s) return false;
    int32_t min = s->index, max = s->index;
    text_editSelection(obj, &min, &max);
    int32_t a = 0, b = 0;
    text_indexToLineColumn(obj, min, &a, nullptr);
    text_indexToLineColumn(obj, max, &b, nullptr);
    if (b == 0) return false;
    *first = std::max(a, 1);
    *last = b;
    return true;
}

double text_editSpacingFactor(double distance, double a) {
    // A result of 0 means no usable factor, and text_editScaleLineSpacing refuses it. A distance
    // of 10 dragged by 5 gives 1.5.
    if (!(distance > 0) || distance + a <= 0) return 0;
    return (distance + a) / distance;
}

int text_editScaleLineSpacing(DocObject* obj, int32_t first, int32_t last, double factor) {
    if (!stateOf(obj) || !(factor > 0) || first < 1 || last < first) return 0;
    return changeSpacing(obj, first, last, [factor](double& spacing) { spacing *= factor; });
}

int text_editSetLineSpacingValue(DocObject* obj, int32_t first, int32_t last, double value) {
    if (!stateOf(obj) || first < 1 || last < first) return 0;
    return changeSpacing(obj, first, last, [value](double& spacing) { spacing = value; });
}

int text_editMoveSelection(DocObject* obj, double dx, double dy) {
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    s->current.shiftX += dx;
    s->current.shiftY += dy;
    return applyAs(obj, UNDO_CHANGE_PARAMETERS);
}

bool text_editScaleDelta(int32_t handle, double w, double h, double* dx, double* dy) {
    if (handle == TEXT_HANDLE_TOP) {
        *dx = 0;
    } else if (handle == TEXT_HANDLE_RIGHT) {
        *dy = 0;
    } else if (w > 0 && h > 0) {
        const double r = w / h;
        // The side with the larger relative change leads and the other follows. For 100 by 50, a
        // drag of 20 and 5 gives 120 / 55, above the ratio 2, so dy becomes 10; a drag of 10 and
        // 20 makes dx 40 instead.
        if (h + *dy != 0 && (w + *dx) / (h + *dy) >= r)
            *dy = *dx / r;
        else
            *dx = *dy * r;
    } else {
        *dx = *dy = 0;
    }
    // Refuses a drag that would shrink a side to nothing or turn it over.
    return w + *dx > 0 && h + *dy > 0;
}

int text_editScaleSelection(DocObject* obj, int32_t handle, double w, double h, double dx,
                            double dy) {
    TextEditState* s = stateOf(obj);
    if (!s || !text_editScaleDelta(handle, w, h, &dx, &dy)) return 0;
    TextRun& c = s->current;
    if (handle == TEXT_HANDLE_RIGHT) {
        c.widthFactor *= (w + dx) / w;
    } else {
        const double k = (h + dy) / h;
        c.sizeFactor *= k;
        // The size also widens the characters, so the top handle takes that back: doubling the
        // height halves the width factor and the width stays.
        if (handle == TEXT_HANDLE_TOP) c.widthFactor /= k;
    }
    return applyAs(obj, UNDO_CHANGE_PARAMETERS);
}
