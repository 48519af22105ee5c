/*
 * Edits a document's page size, unit, margins and sign frame through a modal dialog, and sets up
 * the template directory at start-up. doc_layoutDialog keeps a Session on its stack and hands its
 * address to the dialog; the first event fills the session's state from the document, later ones
 * change that state, and apply writes it back on OK. Lengths stay in millimetres throughout, and
 * the unit only decides how the fields show and read them. After a control event that leaves the
 * dialog open, refresh brings the fields and buttons in line with the state.
 */
#include "document/ui/layout_dialog.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "core/app_identity.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_calls.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "document/ui/info_dialog.h"
#include "platform/dirs.h"

namespace {

constexpr int kOk = 1, kCancel = 2, kUnits = 3, kMargins = 4;

// The working copy of the layout. Margins follow the order of their controls: top, bottom, left,
// right.
struct LayoutState {
    int32_t unit;
    int16_t frameOn;
    double width, height;  // -1.0: not set
    double margins[kMargins];
    uint32_t frameColour;
};

struct Session {
    Document* doc;
    LayoutState state;
    bool confirmed;
};

Session* sessionOf(WINDOW dlg) {
    return reinterpret_cast<Session*>(xvt_vobj_get_data(dlg));
}

using dlgkit::checkRadio;
using dlgkit::control;

// A size or margin field: the millimetres in the unit, six blanks while not set.
void showLength(WINDOW dlg, int id, double mm, int32_t unit) {
    // The exact comparison works because -1.0 is a marker that is stored as it stands, not a
    // computed length.
    if (mm == -1.0) {
        if (WINDOW c = control(dlg, id)) xvt_vobj_set_title(c, "      ");
    } else {
        dlgkit::setLength(dlg, id, mm, unit);
    }
}

// Rewrites a field only on its leave event, so that typing is not disturbed. OK needs both sizes
// above zero; the two frame buttons need the frame switched on as well.
void refresh(WINDOW dlg, const EVENT* ep, const LayoutState& s) {
    if (ui_isFieldLeaveEvent(ep, LAYOUT_HEIGHT)) showLength(dlg, LAYOUT_HEIGHT, s.height, s.unit);
    if (ui_isFieldLeaveEvent(ep, LAYOUT_WIDTH)) showLength(dlg, LAYOUT_WIDTH, s.width, s.unit);
    for (int i = 0; i < kMargins; ++i)
        if (ui_isFieldLeaveEvent(ep, LAYOUT_MARGIN_TOP + i))
            showLength(dlg, LAYOUT_MARGIN_TOP + i, s.margins[i], s.unit);
    const bool sized = s.width > 0 && s.height > 0;
    xvt_vobj_set_enabled(control(dlg, kOk), sized);
    xvt_vobj_set_enabled(control(dlg, LAYOUT_FRAME_OPTIONS), sized && s.frameOn);
    xvt_vobj_set_enabled(control(dlg, LAYOUT_FRAME_COLOUR), sized && s.frameOn);
}

// Drops a typed minus sign: -50 is taken as 50. A typed size can therefore never turn into the
// -1.0 that means not set.
double fieldLength(WINDOW dlg, int id, int32_t unit) {
    return std::fabs(dlgkit::getLength(dlg, id, unit));
}

// A margin outside the page is pulled back to it and reported.
void readMargin(WINDOW dlg, LayoutState& s, int index) {
    const int id = LAYOUT_MARGIN_TOP + index;
    double m = dlgkit::getLength(dlg, id, s.unit);
    // Top and bottom are held against the height, left and right against the width. With a height
    // of 200, a top margin of 250 becomes 200. While the size is not set the limit is not
    // positive, and only negative margins are corrected.
    const double limit = index < 2 ? s.height : s.width;
    bool bad = false;
    if (m < 0) {
        m = 0;
        bad = true;
    } else if (m > limit && limit > 0) {
        m = limit;
        bad = true;
    }
    s.margins[index] = m;
    if (bad) {
        docsvc_showMessage(RES_STR_BAD_MARGIN);
        // Selects the whole text so that the next key typed replaces the rejected value.
        if (WINDOW c = control(dlg, id)) xvt_ctl_set_text_sel(c, 0, -1);
    }
}

// The frame dialog runs on the document as if the dialog's values applied; a confirmed frame of
// more than one line sets every margin to the lines' spacings.
void frameOptions(WINDOW dlg, Session& ss) {
    Document* doc = ss.doc;
    LayoutState& s = ss.state;
    DocObject* frame = doc->signFrame;
    if (!frame) return;
    // The values borrowed below are kept here and put back at the end whether or not the frame
    // dialog was confirmed. An early return added in between would leave the document with an
    // unconfirmed size, unit and selection.
    const double width = frame->width, height = frame->height;
    const int16_t frameOn = doc->signFrameOn;
    const int32_t unit = doc->unit;
    DocObject* head = doc->selection;
    frame->width = s.width;
    frame->height = s.height;
    doc->signFrameOn = 1;
    doc->unit = s.unit;
    // The call carries only the document, so the frame is handed over as its selection.
    doc->selection = frame;
    const int confirmed = docsvc_call<&DocShapeServices::editFrame>("editFrame", 0, doc);
    const FramePart& p = frame->kindData.frame;
    if (confirmed && p.frameStyle > 1) {
        // Adds one spacing fewer than the style's number, and three at most: style 3 with spacings
        // 2 and 1 makes every margin 3.
        double sum = 0;
        for (int i = 0; i < p.frameStyle - 1 && i < 3; ++i)
            sum += p.frameSpacings[i];
        for (int i = 0; i < kMargins; ++i) {
            s.margins[i] = sum;
            showLength(dlg, LAYOUT_MARGIN_TOP + i, sum, s.unit);
        }
    }
    frame->width = width;
    frame->height = height;
    doc->signFrameOn = frameOn;
    doc->unit = unit;
    doc->selection = head;
}

// The frame's colour is chosen here; the frame takes it on OK.
void frameColour(Session& ss) {
    auto choose = ui_services().chooseColour;
    if (!choose || !ss.doc->signFrame) return;
    // The chooser works on local copies, so a cancelled choice leaves the state as it was.
    uint32_t colour = ss.state.frameColour;
    ColourEntry entry = ss.doc->signFrame->colourEntry;
    if (choose(ss.doc, &colour, &entry)) ss.state.frameColour = colour;
}

// Writes the state to the document. A margin that is not set becomes 0, and the frame takes the
// page size before its box and handles are computed, because both must follow the new size.
void apply(Session& ss) {
    Document* doc = ss.doc;
    const LayoutState& s = ss.state;
    doc->pageWidth = s.width;
    doc->pageHeight = s.height;
    doc->unit = s.unit;
    for (int i = 0; i < kMargins; ++i)
        doc->margins[i] = s.margins[i] == -1.0 ? 0.0 : s.margins[i];
    doc->signFrameOn = s.frameOn;
    if (DocObject* frame = doc->signFrame) {
        frame->colour = s.frameColour;
        frame->width = s.width;
        frame->height = s.height;
        obj_updateBox(frame);
        obj_computeHandles(doc, frame, &frame->rawBounds, frame->handles);
    }
    doc_setModified(doc, 1);
}

}  // namespace

long document_layout_cb(WINDOW dlg, EVENT* ep) {
    Session* ss = sessionOf(dlg);
    if (!ss) return 0;
    LayoutState& s = ss->state;
    switch (ep->type) {
        case E_CREATE: {
            xvt_vobj_set_enabled(control(dlg, LAYOUT_TEMPLATES), false);
            xvt_vobj_set_enabled(control(dlg, LAYOUT_SAVE_TEMPLATE), false);
            xvt_vobj_set_visible(control(dlg, LAYOUT_RESIZE), false);
            const Document* doc = ss->doc;
            // A unit outside 0 to 2 falls back to 0, millimetres, so that the radio index below
            // always meets an existing button.
            s.unit = doc->unit >= 0 && doc->unit < kUnits ? doc->unit : 0;
            s.width = doc->pageWidth;
            s.height = doc->pageHeight;
            for (int i = 0; i < kMargins; ++i)
                s.margins[i] = doc->margins[i];
            s.frameOn = doc->signFrameOn;
            if (doc->signFrame) s.frameColour = doc->signFrame->colour;
            checkRadio(dlg, LAYOUT_UNIT_MM, kUnits, s.unit);
            // The index counts from the first button of the pair: 0 is on, 1 is off.
            checkRadio(dlg, LAYOUT_FRAME_ON, 2, s.frameOn ? 0 : 1);
            refresh(dlg, ep, s);
            if (WINDOW c = control(dlg, LAYOUT_HEIGHT)) xvt_ctl_set_text_sel(c, 0, -1);
            break;
        }
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            if (id == kOk) {
                apply(*ss);
                if (s.width > 0 && s.height > 0) {
                    ss->confirmed = true;
                    xvt_vobj_destroy(dlg);
                    return 0;
                }
            } else if (id == kCancel) {
                xvt_vobj_destroy(dlg);
                return 0;
            } else if (id == LAYOUT_HEIGHT) {
                s.height = fieldLength(dlg, id, s.unit);
            } else if (id == LAYOUT_WIDTH) {
                s.width = fieldLength(dlg, id, s.unit);
            } else if (id >= LAYOUT_UNIT_MM && id < LAYOUT_UNIT_MM + kUnits) {
                // The three unit buttons have consecutive ids, so the distance from the first is
                // the unit: id 7 gives 1, inch. The stored lengths stay untouched.
                s.unit = id - LAYOUT_UNIT_MM;
                checkRadio(dlg, LAYOUT_UNIT_MM, kUnits, id - LAYOUT_UNIT_MM);
                // Every field shows the new unit at once.
                showLength(dlg, LAYOUT_HEIGHT, s.height, s.unit);
                showLength(dlg, LAYOUT_WIDTH, s.width, s.unit);
                for (int i = 0; i < kMargins; ++i)
                    showLength(dlg, LAYOUT_MARGIN_TOP + i, s.margins[i], s.unit);
            } else if (id == LAYOUT_FRAME_ON || id == LAYOUT_FRAME_OFF) {
                s.frameOn = id == LAYOUT_FRAME_ON;
                checkRadio(dlg, LAYOUT_FRAME_ON, 2, id - LAYOUT_FRAME_ON);
                // The frame is made at once; a cancel keeps it but leaves it off.
                if (s.frameOn && !ss->doc->signFrame)
                    if (DocObject* frame = doc_createSignFrame(ss->doc, s.width, s.height))
                        s.frameColour = frame->colour;
            } else if (id >= LAYOUT_MARGIN_TOP && id < LAYOUT_MARGIN_TOP + kMargins) {
                readMargin(dlg, s, id - LAYOUT_MARGIN_TOP);
            } else if (id == LAYOUT_FRAME_OPTIONS) {
                frameOptions(dlg, *ss);
            } else if (id == LAYOUT_FRAME_COLOUR) {
                frameColour(*ss);
            } else if (id == LAYOUT_INFO) {
                // Works on the document itself, not on the state: texts confirmed there stay even
                // when this dialog is cancelled.
                doc_infoDialog(ss->doc);
            }
            refresh(dlg, ep, s);
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(dlg);
            break;
        default:
            break;
    }
    return 0;
}

bool doc_layoutDialog(Document* doc) {
    if (!doc) return false;
    // The session lives on this stack frame. That holds because the modal call returns only after
    // the dialog has gone, and the handler uses the pointer no later than that.
    Session ss{doc, {}, false};
    const int hook = ui_beforeModal(RES_DLG_LAYOUT, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_LAYOUT, EM_ALL, document_layout_cb,
                       reinterpret_cast<long>(&ss));
    ui_afterModal(doc, hook, 0);
    // Requested only after OK, since a new page size or frame affects the whole view.
    if (ss.confirmed) doc->repaintAll = 1;
    return ss.confirmed;
}

int doc_initTemplates() {
    char stored[1024] = "";
    ini_getString(cfg_iniSection(), DOC_TEMPLATE_KEY, stored, int(sizeof stored), "");
    std::string path = stored[0] ? stored : dir_userData() + "/TEMPLATE";
    // With an error code the directory tests answer false instead of throwing when a path cannot
    // be examined.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        ui_makeDirectories(path.c_str());
        // Tests again rather than relying on the call to report failure. Whatever path results,
        // the fallback included, is written back below and is the one found at the next start.
        if (!std::filesystem::is_directory(path, ec)) path = sys_programDir();
    }
    ini_putString(cfg_iniSection(), DOC_TEMPLATE_KEY, path.c_str());
    return 0;
}

// Start-up keeps nothing but the setting, so there is nothing to release.
int doc_cleanupTemplates() {
    return 0;
}
