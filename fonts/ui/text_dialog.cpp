/*
 * Runs the modal dialog that edits the selected text object's characters, font, measures, spacing,
 * alignment and position. While it is open the object itself holds the values being tried and its
 * text pointer leads into a working buffer, with a copy of the object kept aside. Control events
 * change values and set flags; one refresh afterwards opens the font, computes the one measure the
 * user left open and rewrites the fields affected. OK checks the values, settles what happens to
 * the character runs, records the undo step and lays the text out again. Leaving by another way
 * puts the copy back. The functions at the end start the dialog for an existing text or for a new
 * one.
 */
#include "fonts/ui/text_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/settings_access.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/clipboard.h"
#include "document/doc_services.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "fonts/font_manager.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/ui/font_choosers.h"
#include "fonts/ui/text_options.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

using namespace dlgkit;

// The sections of a text that the dialog's undo step records.
constexpr int32_t kTextUndoMask = 232;
// Values this close count as equal, and a typed size or width must exceed it before anything is
// computed from it.
constexpr double kTolerance = 0.001;
// The range of the preview's scroll bars: from the first code after the space to the last one that
// fits a byte.
constexpr int kFirstChar = 33, kLastChar = 255;
constexpr char kExampleKey[] = "FONT_EXAMPLE";

// The working state of the open dialog. It owns the font handle, the timer and the buffer, and its
// destruction is what cancels the edit: unless OK has set ended, the object gets its copy back.
struct TextDialogState {
    Document* doc = nullptr;
    DocObject* obj = nullptr;
    DocObject before{};  // the object as it was when the dialog opened
    // TEXT_DIALOG_MAX_CHARS + 1 bytes. The object's text points into it while the dialog is open,
    // so it must not be resized after onCreate.
    std::vector<char> buffer;
    FontHandle* font = nullptr;
    // The size the line spacing was last derived from; refresh compares against it.
    double lastSize = 0;
    // The two preview characters and their terminator.
    char chars[3] = "Aa";
    // Which of size, width, width factor and spacing is computed from the other three.
    int32_t choice = TEXT_COMPUTE_WIDTH;
    // Starts at a value that no choice has, so the first refresh sets the radio buttons.
    int32_t shownChoice = -1;
    // Once set it stays set: typing the old text back still counts as a change.
    bool textChanged = false;
    bool fontChanged = false;
    bool recompute = false;
    // The line spacing follows every new size by itself; only one the user typed counts as a
    // change of the runs' line spacing.
    bool lineSpacingTyped = false;
    long timer = 0;
    std::vector<int> dirty;  // fields whose value changed without the user typing it
    bool ended = false;      // by OK or Cancel
    ~TextDialogState() {
        if (timer) xvt_timer_destroy(timer);
        font_close(font);
        // However the dialog went, the object never keeps the working buffer.
        if (obj && !ended) *obj = before;
    }
};

// A single slot for the state, so one text dialog can be open at a time.
TextDialogState*& dialogState() {
    static TextDialogState* state = nullptr;
    return state;
}

int unitOf(const TextDialogState* s) {
    return s->doc ? s->doc->unit : UNIT_MM;
}

TextPart& textOf(DocObject* obj) {
    return obj->kindData.text;
}

// The value of a field as the dialog shows it.
void writeField(WINDOW win, TextDialogState* s, int id) {
    DocObject* o = s->obj;
    const TextPart& t = textOf(o);
    const int unit = unitOf(s);
    switch (id) {
        case TEXTDLG_SIZE:
            setLength(win, id, o->height, unit);
            break;
        case TEXTDLG_WIDTH:
            setLength(win, id, o->width, unit);
            break;
        case TEXTDLG_FACTOR:
            // The object stores the factor as a fraction: 0.8 is shown as 80.
            ui_setDoubleField(win, id, o->widthFactor * 100);
            break;
        case TEXTDLG_SPACING:
            // Mode 1 spaces by a plain percentage.
            if (t.spacingMode == 0)
                setLength(win, id, t.charSpacing, unit);
            else
                ui_setDoubleField(win, id, t.charSpacing);
            break;
        case TEXTDLG_LINE_SPACING:
            setLength(win, id, t.lineSpacing, unit);
            break;
        case TEXTDLG_ITALIC:
            ui_setDoubleField(win, id, t.italicAngle);
            break;
        case TEXTDLG_POS_X:
            setLength(win, id, o->posX, unit);
            break;
        case TEXTDLG_POS_Y:
            setLength(win, id, o->posY, unit);
            break;
        // Controls without a number of their own get here too, since onControl queues whichever
        // edit field has lost the focus, the text and the font name included.
        default:
            break;
    }
}

constexpr int kValueFields[] = {TEXTDLG_SIZE,    TEXTDLG_WIDTH,        TEXTDLG_FACTOR,
                                TEXTDLG_SPACING, TEXTDLG_LINE_SPACING, TEXTDLG_ITALIC,
                                TEXTDLG_POS_X,   TEXTDLG_POS_Y};

// The index of the directory entry the object names (entry 0 when none does).
int32_t dirIndex(const char* name) {
    const DynArray* dirs = font_getDirList(FONT_LIST_FONTS);
    // A missing list ends the loop at once, and an entry that cannot be read is passed over. The
    // first name that matches without regard to case wins.
    for (int32_t i = 0; dirs && i < dirs->count; ++i) {
        FontDirEntry e;
        if (arr_get(dirs, i, &e) == 0 &&
            xvt_str_compare_ignoring_case(fieldText(e.displayName, sizeof e.displayName).c_str(),
                                          name) == 0)
            return i;
    }
    return 0;
}

// Lists the fonts of the directory named in the object, so a caller that changes the directory
// stores the new name first.
void refillFonts(WINDOW win, TextDialogState* s) {
    WINDOW list = control(win, TEXTDLG_FONTS);
    font_fillFileListBox(list, FONT_LIST_FONTS, dirIndex(s->obj->dirName), FONT_KIND_LISTED);
    char name[128];
    text_copy(name, sizeof name, fieldText(s->obj->name, sizeof s->obj->name));
    ui_selectListItem(list, name, 1);
}

// Replaces the open font by the one the object names and draws the preview with it. An empty name
// or a failed opening leaves the font null, which computeValue takes as not measurable.
void openPreviewFont(WINDOW win, TextDialogState* s) {
    font_close(s->font);
    char name[256];
    text_copy(name, sizeof name, fieldText(s->obj->name, sizeof s->obj->name));
    s->font = *name ? font_open(FONT_LIST_FONTS, name, s->obj->dirName, 0) : nullptr;
    if (s->font) font_drawPreview(win, 0, TEXTDLG_PREVIEW, s->font, s->chars, 1);
    // Cleared after a failure too, so that later refreshes do not try the same name again; confirm
    // makes one more attempt.
    s->fontChanged = false;
}

// Size, width, width factor or spacing from the others and the widest line: advance sum A,
// kerning sum K, glyph count n and adjustment count j.
void computeValue(TextDialogState* s) {
    // All four cases solve one equation: width = size * factor * (A + 0.05 * j) + c * K * size *
    // factor + (n - 1) * spacing. With size 10, factor 1, A = 3, K = -0.1, j = 0, n = 6 and
    // spacing 0.5 the width is 30 - 1 + 2.5 = 31.5.
    DocObject* o = s->obj;
    TextPart& t = textOf(o);
    double A = 0, K = 0;
    int32_t n = 0, j = 0;
    // The order of the tests matters: the font and the text are known to exist before the line is
    // measured. If one fails, the cases below fall back to fixed values.
    const bool measurable = s->font && t.text && *t.text && *o->name && t.lineCount > 0 &&
                            text_measureLine(o, s->font, &A, &K, &n, &j) == 0;
    // With this option the kerning does not grow with the width factor, so the factor drops out of
    // the K term.
    const bool plain = (o->flags & OBJ_F_TEXT_OPTION) != 0;
    const double size = o->height, factor = o->widthFactor;
    // Mode 0 adds a length at each gap and leaves the kerning as it is. Mode 1 adds nothing and
    // scales the kerning instead: 150 gives c = 1.5.
    const double spacing = t.spacingMode == 0 ? t.charSpacing : 0;
    const double c = t.spacingMode == 0 ? 1.0 : t.charSpacing / 100;
    const double gaps = n > 1 ? (n - 1) * spacing : 0;
    const double adjust = 0.05 * j;
    switch (s->choice) {
        case TEXT_COMPUTE_SIZE: {
            const double d = factor * (A + adjust) + c * K * (plain ? 1 : factor);
            // In the example (31.5 - 2.5) / 2.9 gives the size 10 again. A size of 0 stands for no
            // result, and confirm refuses it.
            o->height = measurable && d != 0 ? (o->width - gaps) / d : 0;
            break;
        }
        case TEXT_COMPUTE_WIDTH:
            o->width = measurable ? size * factor * A + c * K * size * (plain ? 1 : factor) +
                                        size * factor * j * 0.05 + gaps
                                  : 0;
            break;
        case TEXT_COMPUTE_FACTOR: {
            // Under the plain option the kerning is independent of the factor, so it leaves the
            // divisor and is subtracted from the width instead. The result is not clamped here;
            // confirm checks its range.
            const double d = size * A + size * adjust + (plain ? 0 : c * K * size);
            o->widthFactor =
                measurable && d != 0 ? (o->width - gaps - (plain ? c * K * size : 0)) / d : 1.0;
            break;
        }
        case TEXT_COMPUTE_SPACING:
            if (t.spacingMode == 1) {
                // Stays at 100, the unchanged kerning, when the line has none to scale. With size
                // 10, factor 1, A = 3, K = -0.1 and a wanted width of 28.5 the value is 100 *
                // (28.5 - 30) / -1 = 150.
                double v = 100;
                if (measurable && size != 0 && factor != 0 && K != 0) {
                    v = 100 * (o->width - (A + adjust) * size * factor) / (size * K);
                    if (!plain) v /= factor;
                }
                t.charSpacing = v;
            } else {
                // What the glyphs and the kerning leave of the width is shared among the n - 1
                // gaps: (31.5 - 30 + 1) / 5 = 0.5 in the example. A single glyph has no gap, and
                // the spacing becomes 0.
                t.charSpacing = measurable && n > 1 ? (o->width - (A + adjust) * size * factor -
                                                       size * K * (plain ? 1 : factor)) /
                                                          (n - 1)
                                                    : 0;
            }
            break;
        default:
            break;
    }
    // In the order of the choices 0 to 3, so the choice is the index of the field to rewrite.
    static constexpr int kComputed[] = {TEXTDLG_SIZE, TEXTDLG_WIDTH, TEXTDLG_FACTOR,
                                        TEXTDLG_SPACING};
    s->dirty.push_back(kComputed[std::clamp(s->choice, 0, 3)]);
}

// Brings the dialog up to date after an event. The order is needed: the computation measures with
// the font just opened, the line spacing depends on a size that may just have been computed, and
// the fields are written last from the final values.
void refresh(WINDOW win, TextDialogState* s) {
    if (s->choice != s->shownChoice) {
        checkRadio(win, TEXTDLG_COMPUTE_SIZE, 4, s->choice);
        s->shownChoice = s->choice;
        // Puts the focus on a field that is an input: the size, or the width when the size is the
        // computed value.
        selectField(win, s->choice == TEXT_COMPUTE_SIZE ? TEXTDLG_WIDTH : TEXTDLG_SIZE);
    }
    if (s->fontChanged) openPreviewFont(win, s);
    if (s->recompute) computeValue(s);
    s->recompute = false;
    // Any change of size, typed or computed, resets the line spacing to one and a half times the
    // size, replacing a typed one: size 20 gives 30.
    if (std::fabs(s->obj->height - s->lastSize) > 0) {
        textOf(s->obj).lineSpacing = 1.5 * s->obj->height;
        s->lastSize = s->obj->height;
        s->dirty.push_back(TEXTDLG_LINE_SPACING);
    }
    for (int id : s->dirty)
        writeField(win, s, id);
    s->dirty.clear();
}

// The edit control's text (window code page, CR LF) into the buffer in the document's code page.
void readText(WINDOW win, TextDialogState* s) {
    // Twice the limit, because each line end takes two characters in the control.
    std::vector<char> shown(TEXT_DIALOG_MAX_CHARS * 2 + 2, 0);
    xvt_vobj_get_title(control(win, TEXTDLG_TEXT), shown.data(), int(shown.size()));
    std::string oem(shown.data());
    for (char& ch : oem)
        ch = char(cp_charToOem(uint8_t(ch)));
    // Text beyond the limit is cut off with a beep, which leaves room in the buffer for the
    // terminator.
    if (oem.size() > TEXT_DIALOG_MAX_CHARS) {
        xvt_scr_beep();
        oem.resize(TEXT_DIALOG_MAX_CHARS);
    }
    // Compared before the buffer is overwritten, as it still holds the previous text.
    if (oem != s->buffer.data()) s->textChanged = true;
    // Zeroing the whole buffer provides the terminator. The storage stays in place, so the
    // object's text pointer remains valid.
    std::fill(s->buffer.begin(), s->buffer.end(), 0);
    std::memcpy(s->buffer.data(), oem.data(), oem.size());
    // Counts in the buffer, through the object's text pointer, so it has to follow the copy.
    text_updateLineCount(s->obj);
    s->recompute = true;
}

// Moves one of the two preview characters by a scroll bar event. The step asks the font for a
// glyph, so codes that it lacks can be skipped.
void stepCharacter(WINDOW win, TextDialogState* s, int which, const EVENT* ep) {
    int32_t code = uint8_t(s->chars[which]);
    int32_t step = 0;
    switch (ep->v.ctl.ci.v.scroll.what) {
        case SC_LINE_UP:
            step = -1;
            break;
        case SC_LINE_DOWN:
            step = 1;
            break;
        case SC_PAGE_UP:
            step = -5;
            break;
        case SC_PAGE_DOWN:
            step = 5;
            break;
        case SC_THUMB:
        case SC_THUMBTRACK:
            // Starts one code before the thumb so that the step forward can land on the thumb's
            // own position: for 65 it searches on from 64.
            code = ep->v.ctl.ci.v.scroll.pos - 1;
            step = 1;
            break;
        default:
            return;
    }
    int32_t moved = code;
    // A search that fails leaves the code where it was.
    if (s->font && font_stepToGlyph(s->font, step, &moved) == 0) code = moved;
    code = std::clamp(code, kFirstChar, kLastChar);
    s->chars[which] = char(code);
    xvt_sbar_set_pos(control(win, TEXTDLG_CHAR1 + which), code);
    // Written at each step, so the preview characters are kept even when the dialog is cancelled.
    ini_putString(cfg_iniSection(), kExampleKey, s->chars);
    if (s->font) font_drawPreview(win, 0, TEXTDLG_PREVIEW, s->font, s->chars, 1);
}

// Compares the records from the third line on with the second line's. The first line's record is
// left out, so a text of fewer than three lines cannot differ.
bool lineSpacingsDiffer(const TextPart& t) {
    if (!t.lineRecords) return false;
    for (int32_t i = 2; i < std::min(t.lineCount, t.lineRecordCount); ++i)
        if (std::fabs(t.lineRecords[i].spacing - t.lineRecords[1].spacing) > kTolerance)
            return true;
    return false;
}

bool differs(double a, double b) {
    return std::fabs(a - b) > kTolerance;
}

// The message of the width factor's range; the resource text is never a format.
void showFactorMessage() {
    char text[256];
    if (!xvt_res_get_str(RES_STR_BAD_WIDTH_FACTOR, text, sizeof text)) return;
    std::string message = text;
    // Each pass replaces the first placeholder still left, so the lower limit fills the first and
    // the upper limit the second.
    for (int limit : {int(TEXT_MIN_WIDTH_FACTOR * 100), int(TEXT_MAX_WIDTH_FACTOR * 100)})
        if (size_t at = message.find("%d"); at != std::string::npos)
            message.replace(at, 2, std::to_string(limit));
    if (size_t at = message.find("%%"); at != std::string::npos) message.replace(at, 2, "%");
    ui_messageText(message.c_str());
}

void showMessage(int id, const char* argument = nullptr) {
    char text[256];
    if (!xvt_res_get_str(id, text, sizeof text)) return;
    std::string message = text;
    if (size_t at = message.find("%s"); argument && at != std::string::npos)
        message.replace(at, 2, argument);
    ui_messageText(message.c_str());
}

bool askDropRuns() {
    char text[256];
    // Without the resource the question is still asked, with an empty text.
    if (!xvt_res_get_str(RES_STR_DROP_TEXT_RUNS, text, sizeof text)) *text = 0;
    return ui_askYesNo(1, "%s", text) != 0;
}

// OK: false keeps the dialog open.
bool confirm(WINDOW win, TextDialogState* s) {
    DocObject* o = s->obj;
    TextPart& t = textOf(o);
    const std::string name = fieldText(o->name, sizeof o->name);
    if (name.empty()) {
        ui_messageId(RES_STR_NO_FONT_NAME);
        selectField(win, TEXTDLG_FONT);
        return false;
    }
    // Written as a negation so that a value that is not a number is refused as well. This also
    // catches the 0 that computeValue leaves when it has no result.
    if (!(o->height > 0)) {
        ui_messageId(RES_STR_BAD_TEXT_SIZE);
        selectField(win, TEXTDLG_SIZE);
        return false;
    }
    // The margin lets the limits themselves pass after rounding. Typed factors were clamped
    // already, but a computed one arrives here unchecked.
    if (o->widthFactor < TEXT_MIN_WIDTH_FACTOR - 1e-9 ||
        o->widthFactor > TEXT_MAX_WIDTH_FACTOR + 1e-9) {
        showFactorMessage();
        selectField(win, TEXTDLG_FACTOR);
        return false;
    }
    if (!s->font) openPreviewFont(win, s);
    if (!s->font) {
        showMessage(RES_STR_FONT_NOT_INSTALLED, name.c_str());
        selectField(win, TEXTDLG_FONT);
        return false;
    }
    // computeValue sets the width to 0 when there is nothing to measure, hence the message about
    // the text.
    if (!(o->width > 0)) {
        ui_messageId(RES_STR_NO_TEXT);
        selectField(win, TEXTDLG_TEXT);
        return false;
    }

    // The object's own string, still held by the copy; the object itself points at the buffer. An
    // unchanged text goes back to this same string without a new allocation.
    char* oldText = s->before.kindData.text.text;
    char* newText = oldText;
    if (s->textChanged) {
        if (!*s->buffer.data() || t.lineCount <= 0) {
            ui_messageId(RES_STR_NO_TEXT);
            selectField(win, TEXTDLG_TEXT);
            return false;
        }
        const size_t n = strlen(s->buffer.data());
        newText = static_cast<char*>(std::malloc(n + 1));
        if (!newText) {
            ui_messageText("text:text_dlg:no memory to store text");
            return false;
        }
        std::memcpy(newText, s->buffer.data(), n + 1);
    }

    // Runs stay only while nothing they depend on changed.
    bool dropRuns = true;
    if (t.runs && t.runCount > 0) {
        const TextPart& b = s->before.kindData.text;
        // Runs count as worth asking about when there are several of them or when the line
        // spacings differ. Anything simpler is dropped without a question.
        const bool rich = t.runCount > 1 || lineSpacingsDiffer(t);
        // Size, width and width factor are not in this list, so a text can be resized and keep its
        // runs. Neither is the font directory, which is carried into the first run further down.
        const bool changed =
            s->textChanged || xvt_str_compare_ignoring_case(name.c_str(), s->before.name) != 0 ||
            differs(t.charSpacing, b.charSpacing) || t.spacingMode != b.spacingMode ||
            o->textRefV != s->before.textRefV || differs(t.italicAngle, b.italicAngle) ||
            (s->lineSpacingTyped && differs(t.lineSpacing, b.lineSpacing));
        if (rich && !changed)
            dropRuns = false;
        else if (rich && !askDropRuns()) {
            // The user refused to lose the runs. The new string is released, the object stays on
            // the buffer and the dialog goes on.
            if (newText != oldText) std::free(newText);
            return false;
        }
    }

    // No check can fail from here on, so the object leaves the working buffer for a string of its
    // own.
    t.text = newText;
    text_updateLineCount(o);
    o->needsRebuild = 1;

    Document* doc = s->doc;
    // A text still waiting for its place gets no step here; its placement is recorded later as an
    // insertion.
    const bool withUndo =
        doc && !doc->placementPending && !(doc->mode & DOC_MODE_FIXED_POSITION) && doc->undo;
    if (withUndo) {
        // The step records the object as it was when the dialog opened.
        const DocObject now = *o;
        *o = s->before;
        // The old state is swapped in just for this call. The copies share their pointers, so the
        // old string and the run arrays must still exist here; both are freed further down.
        undo_beginObjectStep(doc, o, kTextUndoMask, UNDO_CHANGE_TEXT);
        *o = now;
    }
    if (dropRuns) {
        text_freeRunArrays(o);
    } else {
        // The first run follows the object's font. The name can differ in case here, and the
        // directory can be a different one.
        text_copy(t.runs[0].fontName, sizeof t.runs[0].fontName, name);
        text_copy(t.runs[0].fontDir, sizeof t.runs[0].fontDir,
                  fieldText(o->dirName, sizeof o->dirName));
    }
    // Laid out after the string and the runs are settled, and before the undo step is closed.
    text_layoutText(o);

    if (doc) {
        // The next text starts from these values, and the dialog opens with the same choice of
        // computed value.
        DocTextDefaults& d = doc->textDefaults;
        text_copy(d.name, sizeof d.name, name);
        text_copy(d.dirName, sizeof d.dirName, fieldText(o->dirName, sizeof o->dirName));
        d.height = o->height;
        d.width = o->width;
        d.widthFactor = o->widthFactor;
        d.charSpacing = t.charSpacing;
        d.spacingMode = t.spacingMode;
        d.textAlign = o->textAlign;
        d.lineSpacing = t.lineSpacing;
        d.italicAngle = t.italicAngle;
        d.computedValue = s->choice;
    }
    if (withUndo) undo_endObjectStep(doc, nullptr);
    // Freed after the step has been closed, and only when a new string took its place.
    if (newText != oldText) std::free(oldText);
    return true;
}

// OK: the dialog ends with 1 unless a check keeps it open (false).
bool confirmAndClose(WINDOW win, TextDialogState* s) {
    // Applies a pending font change or computation first, so that the checks see the final values.
    refresh(win, s);
    if (!confirm(win, s)) return false;
    // Set before the window is destroyed, since the end of the state would otherwise put the old
    // object back. Callers return at once when this function succeeds.
    s->ended = true;
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
    return true;
}

void onCreate(WINDOW win, TextDialogState* s) {
    DocObject* o = s->obj;
    TextPart& t = textOf(o);
    font_fillDirListBox(control(win, TEXTDLG_DIRS), FONT_LIST_FONTS);
    char dir[128];
    text_copy(dir, sizeof dir, fieldText(o->dirName, sizeof o->dirName));
    ui_selectListItem(control(win, TEXTDLG_DIRS), dir, 1);
    xvt_vobj_set_title(control(win, TEXTDLG_FONT), fieldText(o->name, sizeof o->name).c_str());
    s->choice = s->doc ? std::clamp(s->doc->textDefaults.computedValue, 0, 3) : TEXT_COMPUTE_WIDTH;
    checkRadio(win, TEXTDLG_ABSOLUTE, 2, t.spacingMode);
    checkRadio(win, TEXTDLG_LEFT, 4, o->textAlign);

    // Copied before the text pointer is redirected, so the copy keeps the object's own string.
    s->before = *o;
    if (t.text) {
        std::string shown;
        for (const char* p = t.text; *p && shown.size() < TEXT_DIALOG_MAX_CHARS * 2; ++p) {
            // The edit control shows line ends as CR LF.
            if (*p == '\r' && p[1] != '\n') {
                shown += "\r\n";
                continue;
            }
            shown += char(cp_oemToChar(uint8_t(*p)));
        }
        xvt_vobj_set_title(control(win, TEXTDLG_TEXT), shown.c_str());
        text_copy(s->buffer.data(), s->buffer.size(), t.text);
    } else {
        // An object without a string counts as changed, so OK insists on some text and allocates
        // it.
        s->textChanged = true;
    }
    // From here on the measuring functions see each edit through the object, without an allocation
    // per keystroke.
    t.text = s->buffer.data();

    // A caller can hand over another title for one opening; the options button is hidden then.
    if (const int32_t title = ui_takeDialogTitleId()) {
        char text[256];
        if (xvt_res_get_str(title, text, sizeof text))
            xvt_vobj_set_title(control(win, TEXTDLG_TITLE), text);
        xvt_vobj_set_visible(control(win, TEXTDLG_OPTIONS), false);
    }
    if (s->doc && (s->doc->mode & DOC_MODE_FIXED_POSITION)) {
        xvt_vobj_set_enabled(control(win, TEXTDLG_POS_X), false);
        xvt_vobj_set_enabled(control(win, TEXTDLG_POS_Y), false);
    }

    char example[8] = "";
    ini_getString(cfg_iniSection(), kExampleKey, example, sizeof example, "");
    // A missing or shorter entry keeps the default pair.
    if (strlen(example) >= 2) {
        s->chars[0] = example[0];
        s->chars[1] = example[1];
    }
    for (int i = 0; i < 2; ++i) {
        WINDOW bar = control(win, TEXTDLG_CHAR1 + i);
        xvt_sbar_set_range(bar, kFirstChar, kLastChar);
        // Through uint8_t, because a plain char above 127 can be negative.
        xvt_sbar_set_pos(bar, uint8_t(s->chars[i]));
    }
    // Matches the stored size, so opening the dialog does not replace the object's line spacing by
    // the derived one.
    s->lastSize = o->height;
    for (int id : kValueFields)
        writeField(win, s, id);
    // The font measures from the start; the timer fills the list and shows the preview.
    s->fontChanged = *o->name != 0;
    refresh(win, s);
    if (*o->name) s->timer = sys_startTimer(win);
}

// Takes over one control's value into the object and notes what follows from it. The work itself
// is left to the refresh at the end, so several consequences of one event are handled together.
void onControl(WINDOW win, TextDialogState* s, EVENT* ep) {
    DocObject* o = s->obj;
    TextPart& t = textOf(o);
    const int id = ep->v.ctl.id;
    // Edit fields also report gaining and losing the focus. Such events carry no new value and
    // must not count as typing.
    const bool focusChange = ep->v.ctl.ci.type == WC_EDIT && ep->v.ctl.ci.v.edit.focus_change;
    // The number as typed, in the document's unit where it is a length.
    const double unit = ui_unitFactor(unitOf(s));
    const double value = ui_getDoubleField(win, id);
    switch (id) {
        case TEXTDLG_TEXT:
            if (!focusChange) readText(win, s);
            break;
        case TEXTDLG_DIRS: {
            char name[128];
            WINDOW dirs = control(win, TEXTDLG_DIRS);
            if (xvt_list_get_sel_index(dirs) < 0) break;
            xvt_list_get_elt(dirs, xvt_list_get_sel_index(dirs), name, sizeof name);
            // Choosing the same directory again leaves the font and the computed value alone.
            if (xvt_str_compare_ignoring_case(name, o->dirName) == 0) break;
            text_copy(o->dirName, sizeof o->dirName, name);
            refillFonts(win, s);
            s->fontChanged = true;
            s->recompute = true;
            break;
        }
        case TEXTDLG_FONTS: {
            WINDOW list = control(win, TEXTDLG_FONTS);
            const int at = xvt_list_get_sel_index(list);
            if (at < 0) break;
            char name[128];
            xvt_list_get_elt(list, at, name, sizeof name);
            xvt_vobj_set_title(control(win, TEXTDLG_FONT), name);
            if (strcmp(name, o->name) != 0) {
                text_copy(o->name, sizeof o->name, name);
                s->fontChanged = true;
                s->recompute = true;
            }
            // A double click acts as OK. If a check refuses it, the event goes on like a single
            // click.
            if (ep->v.ctl.ci.v.lbox.dbl_click && confirmAndClose(win, s)) return;
            break;
        }
        case TEXTDLG_FONT: {
            if (focusChange) break;
            char typed[128];
            xvt_vobj_get_title(control(win, TEXTDLG_FONT), typed, sizeof typed);
            // A name that is not in the list is kept as typed; confirm refuses it if no font opens
            // under it.
            text_copy(o->name, sizeof o->name, typed);
            if (*typed && ui_selectListItem(control(win, TEXTDLG_FONTS), typed, 0) >= 0)
                text_copy(o->name, sizeof o->name, typed);
            s->fontChanged = true;
            s->recompute = true;
            break;
        }
        case TEXTDLG_SIZE:
            if (focusChange) break;
            o->height = value / unit;
            // An emptied or barely begun number computes nothing, so the other fields do not jump
            // to 0 while the user types.
            s->recompute = o->height > kTolerance;
            break;
        case TEXTDLG_WIDTH:
            if (focusChange) break;
            o->width = value / unit;
            s->recompute = o->width > kTolerance;
            break;
        case TEXTDLG_FACTOR:
            if (focusChange) break;
            // The field keeps what was typed until the focus leaves it; then the clamped value is
            // written back.
            o->widthFactor = std::clamp(value / 100, TEXT_MIN_WIDTH_FACTOR, TEXT_MAX_WIDTH_FACTOR);
            s->recompute = true;
            break;
        case TEXTDLG_SPACING:
            if (focusChange) break;
            t.charSpacing = t.spacingMode == 0 ? value / unit : value;
            s->recompute = true;
            break;
        case TEXTDLG_ABSOLUTE:
        case TEXTDLG_RELATIVE:
            t.spacingMode = id - TEXTDLG_ABSOLUTE;
            checkRadio(win, TEXTDLG_ABSOLUTE, 2, t.spacingMode);
            // A length and a percentage cannot be carried over into each other, so each mode
            // starts from its neutral value: no extra space, or 100 percent kerning.
            t.charSpacing = t.spacingMode == 0 ? 0 : 100;
            s->dirty.push_back(TEXTDLG_SPACING);
            s->recompute = true;
            break;
        case TEXTDLG_LEFT:
        case TEXTDLG_LEFT + 1:
        case TEXTDLG_LEFT + 2:
        case TEXTDLG_LEFT + 3:
            o->textAlign = id - TEXTDLG_LEFT;
            checkRadio(win, TEXTDLG_LEFT, 4, o->textAlign);
            break;
        case TEXTDLG_COMPUTE_SIZE:
        case TEXTDLG_COMPUTE_SIZE + 1:
        case TEXTDLG_COMPUTE_SIZE + 2:
        case TEXTDLG_COMPUTE_SIZE + 3:
            // The values stay as they are for now; the next change of an input computes the new
            // choice.
            s->choice = id - TEXTDLG_COMPUTE_SIZE;
            break;
        case TEXTDLG_LINE_SPACING:
            if (focusChange) break;
            t.lineSpacing = value / unit;
            s->lineSpacingTyped = true;
            break;
        case TEXTDLG_ITALIC:
            if (!focusChange) t.italicAngle = value;
            break;
        case TEXTDLG_POS_X:
            if (!focusChange) o->posX = value / unit;
            break;
        case TEXTDLG_POS_Y:
            if (!focusChange) o->posY = value / unit;
            break;
        case TEXTDLG_OPTIONS: {
            int16_t option = (o->flags & OBJ_F_TEXT_OPTION) ? 1 : 0;
            if (text_runOptionsDialog(s->doc, &o->textRefV, &option)) {
                if (option)
                    o->flags |= OBJ_F_TEXT_OPTION;
                else
                    o->flags &= ~OBJ_F_TEXT_OPTION;
                // The option decides whether the kerning scales with the width factor, so the
                // computed value can change.
                s->recompute = true;
            }
            break;
        }
        case TEXTDLG_CHAR1:
        case TEXTDLG_CHAR2:
            stepCharacter(win, s, id - TEXTDLG_CHAR1, ep);
            break;
        case TEXTDLG_OK:
            if (confirmAndClose(win, s)) return;
            break;
        case CANCEL:
        case TEXTDLG_CANCEL:
            // The state's end restores the object.
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    // A field is written again from its value when the focus leaves it.
    if (focusChange && !ep->v.ctl.ci.v.edit.active) s->dirty.push_back(id);
    refresh(win, s);
}

}  // namespace

long text_dlg(WINDOW win, EVENT* ep) {
    auto start = [&](TextDialogState* s) {
        try {
            // Allocated before the object is stored in the state, so after a failure the
            // destructor finds no object to restore.
            s->buffer.assign(TEXT_DIALOG_MAX_CHARS + 1, 0);
        } catch (const std::bad_alloc&) {
            // Without its working state the dialog cannot run: the object stays as it is.
            return false;
        }
        s->doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
        // tool_textDialog has checked that the selection is a text before it opens the window.
        s->obj = s->doc->selection;
        onCreate(win, s);
        return true;
    };
    auto handle = [&](TextDialogState* s) {
        switch (ep->type) {
            case E_TIMER:
                // The timer fires once. Its number is cleared so that the destructor does not
                // destroy it a second time.
                xvt_timer_destroy(s->timer);
                s->timer = 0;
                refillFonts(win, s);
                openPreviewFont(win, s);
                selectField(win, TEXTDLG_TEXT);
                break;
            case E_CONTROL:
                onControl(win, s, ep);
                break;
            case E_CLOSE:
                xvt_vobj_destroy(win);
                break;
            default:
                break;
        }
    };
    return handleWithState(win, ep, dialogState(), start, handle);
}

// Returns 1 after OK and 0 after Cancel, or when no text is selected. The dialog works on the
// document's selection.
int tool_textDialog(Document* doc) {
    if (!doc || !doc->selection || doc->selection->kind != OBJ_KIND_TEXT) return 0;
    // Taken before the dialog runs; a text still waiting for its place is not redrawn afterwards.
    const bool placed = !doc->placementPending;
    const int result = runModal(RES_DLG_TEXT, text_dlg, doc, doc, placed);
    if (result && placed) obj_invalidate(doc, doc->selection, 1);
    return result;
}

int tool_editTextObject(Document* doc) {
    const int result = tool_textDialog(doc);
    if (result) {
        DocObject* obj = doc->selection;
        // Handles and bounds still belong to the old layout after OK, so both are brought up to
        // date here.
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        doc_setModified(doc, 1);
        obj->needsRebuild = 1;
    }
    return result;
}

int text_textDialogService(Document* doc, DocObject* text) {
    // The dialog edits the selection, so a text that is not selected is refused instead of another
    // being changed.
    if (!doc || !text || doc->selection != text) return 0;
    return tool_textDialog(doc);
}

int text_insertAtPoint(Document* doc) {
    if (!doc) return 0;
    int result = 0;
    // The new object goes through the same dialog as an existing one. The callback reports whether
    // it ended with OK, and the result is kept for the caller as well.
    DocObject* obj = obj_newThroughDialog(doc, OBJ_KIND_TEXT, [&result](Document* d, DocObject*) {
        result = tool_textDialog(d);
        return result != 0;
    });
    if (obj) {
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        clip_module().pendingStepCode = UNDO_INSERT_TEXT;
        // A position typed in the dialog places the text now and records the insertion under the
        // code set above. (0, 0) counts as no position.
        if (obj->posX != 0 || obj->posY != 0) {
            doc->placementPending = 0;
            obj_draw(doc, obj, 1);
            sel_drawHandles(doc, obj, obj->handles);
            clip_recordPlacement(doc);
        } else {
            // The next click places it; the placement records it under the pending code.
            doc->pressY = 0;
            doc->pressX = 0;
        }
        doc_setModified(doc, 1);
    }
    // The tool is given back after a cancelled dialog too.
    doc->tool = 1;
    // The service is optional and is called only when installed.
    if (auto update = doc_viewServices().updateMenus) update(doc);
    return result;
}
