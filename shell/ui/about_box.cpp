// The about box: the start picture and two lines, closed by the first thing the user does.

#include <cstdio>

#include "core/app_identity.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "exchange/ui/bitmap_picture.h"
#include "shell/ui/app.h"

namespace {

// Creates a modeless dialog, widens or heightens it to suit the configured picture, and writes the
// program version into its second text line. On creation the handler records the window in the
// shared AppState, fits and places it, shows it and starts a timer. The timer event then draws the
// picture and sets the version text. A key, control or user event, or the loss of the focus, ends
// in close, which clears the AppState fields before it destroys the window.
constexpr int kAboutDialog = 9050;
enum : int {
    ABOUT_PICTURE = 1,
    ABOUT_BUTTON = 2,
    ABOUT_LINE1 = 3,
    ABOUT_LINE2 = 4,
    ABOUT_PICTURE_FRAME = 5,
    ABOUT_TEXT_FRAME = 6,
};
// Drawn at the item's top-left corner, not centred.
constexpr int kPictureFlags = 0xC000;

// Moves a control by its client rectangle changed by change, in dialog coordinates.
template <typename Change>
void moveControl(WINDOW dlg, int id, Change change) {
    WINDOW ctl = xvt_win_get_ctl(dlg, id);
    if (!ctl) return;
    RCT r;
    xvt_vobj_get_client_rect(ctl, &r);
    change(r);
    PNT corners[2] = {{r.top, r.left}, {r.bottom, r.right}};
    // The client rectangle is in the control's own coordinates but the move takes the dialog's, so
    // both corners are translated first.
    xvt_vobj_translate_points(ctl, dlg, corners, 2);
    RCT moved{corners[0].v, corners[0].h, corners[1].v, corners[1].h};
    xvt_vobj_move(ctl, &moved);
}

// Loads the picture just to measure it and releases it again; the drawing later goes by the
// picture's id.
void fitPicture(WINDOW dlg) {
    WINDOW picture = bmp_loadPicture(cfg_aboutPictureId(), nullptr);
    WINDOW item = xvt_win_get_ctl(dlg, ABOUT_PICTURE);
    if (!picture || !item) {
        bmp_destroyPicture(picture);
        return;
    }
    RCT pr, ir;
    xvt_vobj_get_client_rect(picture, &pr);
    xvt_vobj_get_client_rect(item, &ir);
    bmp_destroyPicture(picture);
    // A picture of 300 by 150 over an item of 200 by 180 gives dw = 100 and dh = -30: the box gets
    // 100 wider and 30 lower. If neither difference is positive, the layout stays as the resource
    // has it.
    const short dw = short((pr.right - pr.left) - (ir.right - ir.left));
    const short dh = short((pr.bottom - pr.top) - (ir.bottom - ir.top));
    if (dw <= 0 && dh <= 0) return;
    // The box follows the picture both ways, so a negative difference shrinks that way.
    RCT box;
    xvt_vobj_get_client_rect(dlg, &box);
    PNT corner{0, 0};
    xvt_vobj_translate_points(dlg, SCREEN_WIN, &corner, 1);
    RCT moved{corner.v, corner.h, short(corner.v + box.bottom + dh),
              short(corner.h + box.right + dw)};
    xvt_vobj_move(dlg, &moved);
    for (int id : {ABOUT_PICTURE, ABOUT_BUTTON, ABOUT_PICTURE_FRAME})
        moveControl(dlg, id, [&](RCT& r) {
            r.right = short(r.right + dw);
            r.bottom = short(r.bottom + dh);
        });
    // The text part lies below the picture, so top and bottom both shift by dh and the height is
    // kept; just the width grows.
    for (int id : {ABOUT_LINE1, ABOUT_LINE2, ABOUT_TEXT_FRAME})
        moveControl(dlg, id, [&](RCT& r) {
            r.right = short(r.right + dw);
            r.top = short(r.top + dh);
            r.bottom = short(r.bottom + dh);
        });
}

void close(WINDOW dlg) {
    // Cleared before the destroy, so that a focus loss raised by the destroy finds aboutShown at 0
    // and does not close a second time.
    app_state().aboutShown = 0;
    app_state().aboutBox = NULL_WIN;
    xvt_vobj_destroy(dlg);
}

long aboutHandler(WINDOW dlg, EVENT* ep) {
    AppState& app = app_state();
    switch (ep->type) {
        case E_CREATE:
            app.aboutShown = 1;
            app.aboutBox = dlg;
            fitPicture(dlg);
            ui_placeWindowNear(dlg, SCREEN_WIN, 8);
            xvt_vobj_set_visible(dlg, true);
            sys_startTimer(dlg);
            break;
        case E_TIMER: {
            // The picture is drawn once.
            xvt_timer_destroy(ep->v.timer.id);
            ui_drawItemBitmap(dlg, ABOUT_PICTURE, cfg_aboutPictureId(), kPictureFlags);
            int32_t major = 0, minor = 0, build = 0;
            sys_programVersion(&major, &minor, &build);
            char line[64];
            std::snprintf(line, sizeof line, "Version %d.%d.%d", int(major), int(minor),
                          int(build));
            if (WINDOW ctl = xvt_win_get_ctl(dlg, ABOUT_LINE2)) xvt_vobj_set_title(ctl, line);
            break;
        }
        case E_CHAR:
        case E_CONTROL:
        case E_USER:
            close(dlg);
            break;
        case E_FOCUS:
            if (!ep->v.active.active && app.aboutShown) close(dlg);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

void app_showAboutBox() {
    xvt_dlg_create_res(WD_MODELESS, kAboutDialog, EM_ALL, aboutHandler, 0);
}
