/*
 * Shows a progress box with title, subtext, bar and optional Cancel button while a long job runs.
 * The job opens the box, reports through ui_progressStep or ui_updateProgress, and closes it; the
 * window callback repaints it and records a cancel in the box, which the job reads from the return
 * values. Another dialog may take the box over through the message bus, and then drawing is left
 * to that dialog. An unknown percentage swaps the filled bar for stripes moved by a timer.
 * ui_closeProgress has to end every opened box, since it frees the private state.
 */
#include "core/ui/progress.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/message_bus.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/view_draw.h"
#include "platform/numtext.h"

struct ProgressPrivate {
    ScreenSave save{};
    WINDOW cancelButton = NULL_WIN;
    WINDOW reactivate = NULL_WIN;
    RCT bar{};
    int32_t titleBase = 0;
    int32_t subtextBase = 0;
    // -1 means that no timer runs; starting and stopping both test for it.
    long timer = -1;
    int16_t phase = 0;
};

namespace {

enum : int {
    RES_STR_CANCEL = 2106,
    kStatusFontPoints = 12,
    kBarWidth = 250,
    kStripes = 20,
};
constexpr COLOR kBarColour = 0x08404040;
constexpr COLOR kPercentColour = 0x0BFFFFFF;

// A dialog with its own bar takes the box over through the bus.
int broadcast(uint32_t code, ProgressBox* box) {
    return message_send(code, reinterpret_cast<intptr_t>(box), 0);
}

// The caller owns the font and has to destroy it.
XVT_FNTID statusFont(long points, unsigned long style) {
    XVT_FNTID f = xvt_font_create();
    xvt_font_set_family(f, "courier");
    xvt_font_set_size(f, points);
    xvt_font_set_style(f, style);
    return f;
}

// The hollow pen keeps an outline off the rectangle. Pen and brush stay changed in the window,
// which is why the drawing functions save its tools first and put them back.
void fill(WINDOW win, const RCT& r, const CBRUSH& brush) {
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_rect(win, &r);
}

}  // namespace

void ui_openProgress(ProgressBox* box, int cancellable) {
    if (!box) return;
    box->cancel = 0;
    box->redraw = 1;
    box->percent = 0;
    box->cancellable = int16_t(cancellable ? 1 : 0);
    box->takenOver = 0;
    box->window = NULL_WIN;
    box->priv = new (std::nothrow) ProgressPrivate;
    // Without private state the box stays windowless: updates draw nothing and closing does
    // nothing, but the job can go on.
    if (!box->priv) return;
    // An answer of 1 means another dialog shows the progress. The window field is empty at this
    // point, and later updates and texts are passed on only if it has been filled in.
    if (broadcast(MSG_PROGRESS_OPEN, box) == 1) {
        box->takenOver = 1;
        return;
    }
    ProgressPrivate& p = *box->priv;
    // The layout runs downwards from the font size: line step 18, title at 27, subtext at 45, bar
    // from 72 to 88.
    int lineStep = kStatusFontPoints * 3 / 2;
    p.titleBase = lineStep * 3 / 2;
    p.subtextBase = p.titleBase + lineStep;
    p.bar.top = short(p.subtextBase + lineStep * 3 / 2);
    p.bar.bottom = short(p.bar.top + 16);
    p.bar.left = 15;
    p.bar.right = short(15 + kBarWidth);
    RCT rect{100, 100, short(p.bar.bottom + 115), 380};
    if (box->cancellable) rect.bottom = short(rect.bottom + 35);

    // Lets waiting repaints finish before the screen area under the box is saved.
    xvt_app_process_pending_events();
    p.save.rect = RCT{short(rect.top - 8), short(rect.left - 8), short(rect.bottom + 8),
                      short(rect.right + 8)};
    ui_saveScreenArea(&p.save);

    WINDOW parent = SCREEN_WIN;
    WINDOW focusTop = ui_topLevelWindow(xvt_scr_get_focus_vobj());
    if (focusTop && xvt_vobj_get_type(focusTop) == W_DOC) {
        parent = focusTop;
        // Remembered so that closing can bring the document window back to the front.
        p.reactivate = focusTop;
    } else {
        rect.bottom = short(rect.bottom + 25);
    }
    // Created invisible and shown at the end, once the background is filled and the button is in
    // place.
    box->window = xvt_win_create(W_PLAIN, &rect, "", 0, parent, WSF_INVISIBLE, EM_ALL,
                                 progress_win_cb, reinterpret_cast<long>(box));
    // The private state stays allocated here until ui_closeProgress.
    if (!box->window) return;
    RCT client;
    xvt_vobj_get_client_rect(box->window, &client);
    fill(box->window, client, sys_defaultBrush());
    if (box->cancellable) {
        char text[32];
        if (!xvt_res_get_str(RES_STR_CANCEL, text, sizeof text)) text[0] = 0;
        short left = short((client.right - 80) / 2), top = short(p.bar.bottom + 15);
        RCT br{top, left, short(top + 20), short(left + 80)};
        p.cancelButton =
            xvt_ctl_create(WC_PUSHBUTTON, &br, text, box->window, 0, 0, PROGRESS_CANCEL_ID);
    }
    xvt_vobj_set_visible(box->window, true);
}

int ui_updateProgress(ProgressBox* box) {
    // Returns 0 for a box without a window as well as for a cancel; ui_progressStep answers from
    // the cancel flag alone.
    if (!box || !box->window) return 0;
    if (box->takenOver) {
        broadcast(MSG_PROGRESS_UPDATE, box);
        return box->cancel ? 0 : 1;
    }
    if (!box->priv || !xvt_vobj_is_valid(box->window)) return 0;
    WINDOW win = box->window;
    ProgressPrivate& p = *box->priv;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    // An own copy, because the drawing below sets other fonts in the window; it is set again and
    // destroyed at the end.
    XVT_FNTID savedFont = xvt_font_create_copy(xvt_dwin_get_font(win));
    bool redraw = box->redraw != 0;

    if (redraw) {
        RCT client;
        xvt_vobj_get_client_rect(win, &client);
        fill(win, client, sys_defaultBrush());
        xvt_dwin_set_fore_color(win, COLOR_BLACK);
        if (box->title[0]) {
            XVT_FNTID f = statusFont(kStatusFontPoints, XVT_FS_BOLD);
            xvt_dwin_set_font(win, f);
            xvt_font_destroy(f);
            xvt_dwin_draw_text(win, 25, p.titleBase, box->title, int(strnlen(box->title, 253)));
        }
        if (box->subtext[0]) {
            XVT_FNTID f = statusFont(10, XVT_FS_NONE);
            xvt_dwin_set_font(win, f);
            xvt_font_destroy(f);
            xvt_dwin_draw_text(win, 25, p.subtextBase, box->subtext,
                               int(strnlen(box->subtext, 253)));
        }
    }
    // The frame is also drawn at 0 percent, so the start of a new run renews it without a full
    // repaint.
    if (redraw || box->percent == 0) {
        // a pressed 3-D panel two pixels around the bar
        Rect16 frame{short(p.bar.top - 2), short(p.bar.left - 2), short(p.bar.bottom + 2),
                     short(p.bar.right + 2)};
        coord_drawRuler(PanelRequest{win, frame, 0, 1, 1, 0, 0});
    }

    if (box->percent == PROGRESS_UNKNOWN) {
        ui_startProgressTimer(box);
    } else {
        ui_stopProgressTimer(box);
        box->percent = std::clamp(box->percent, 0, 100);
        // Whole pixels, rounded down: 37 percent gives 37 * 250 / 100 = 92.
        int filled = box->percent * kBarWidth / 100;
        // Starts one pixel inside the filled part, at 91 for 92, and is painted first, so the two
        // parts meet without a gap; the bar colour then covers the shared pixel. At 0 percent the
        // max keeps it from starting left of the bar.
        RCT empty{p.bar.top, short(p.bar.left + std::max(filled - 1, 0)), p.bar.bottom,
                  short(p.bar.left + kBarWidth)};
        fill(win, empty, sys_defaultBrush());
        if (filled > 0) {
            RCT full{p.bar.top, p.bar.left, p.bar.bottom, short(p.bar.left + filled)};
            fill(win, full, CBRUSH{PAT_SOLID, kBarColour});
        }
        char text[16];
        num_snprintf(text, sizeof text, "%d %%", box->percent);
        XVT_FNTID f = statusFont(8, XVT_FS_NONE);
        xvt_dwin_set_font(win, f);
        xvt_font_destroy(f);
        xvt_dwin_set_fore_color(win, kPercentColour);
        int width = xvt_dwin_get_text_width(win, text, -1);
        xvt_dwin_draw_text(win, p.bar.left + (kBarWidth - width) / 2,
                           (8 + p.bar.top + p.bar.bottom) / 2, text, -1);
    }

    xvt_dwin_set_font(win, savedFont);
    xvt_font_destroy(savedFont);
    xvt_dwin_set_draw_ctools(win, &saved);
    // Gives a click on Cancel the chance to arrive before the answer below is formed. Skipped
    // after a full repaint, which can itself come from an event of this window, so that event
    // handling does not nest there.
    if (!redraw) xvt_app_process_pending_events();
    box->redraw = 0;
    return box->cancel ? 0 : 1;
}

int ui_progressStep(ProgressBox* box, int32_t percent) {
    if (!box) return 1;
    if (percent != box->percent) {
        box->percent = percent;
        ui_updateProgress(box);
    } else {
        // An unchanged percentage draws nothing, but events still have to run or Cancel would not
        // respond during a slow step.
        xvt_app_process_pending_events();
    }
    return box->cancel ? 0 : 1;
}

void ui_setProgressText(ProgressBox* box, const char* text) {
    if (!box || !box->window) return;
    // A null text clears the line, and longer text is cut at 253 characters.
    num_snprintf(box->subtext, sizeof box->subtext, "%.253s", text ? text : "");
    box->redraw = 1;
    // The repaint comes with the update event. A box taken over gets no such event from here; its
    // redraw flag waits for the next update message.
    if (!box->takenOver) xvt_dwin_invalidate_rect(box->window, nullptr);
}

void ui_closeProgress(ProgressBox* box) {
    // The private state marks an open box, so a second close does nothing.
    if (!box || !box->priv) return;
    if (box->takenOver) {
        box->takenOver = 0;
        broadcast(MSG_PROGRESS_CLOSE, box);
    } else if (box->window) {
        ProgressPrivate& p = *box->priv;
        // The timer goes first because its events are sent to the window about to be destroyed.
        // The saved screen area can be put back only once the window is gone.
        ui_stopProgressTimer(box);
        if (box->cancellable && p.cancelButton) xvt_vobj_destroy(p.cancelButton);
        xvt_vobj_destroy(box->window);
        ui_restoreScreenArea(&p.save);
        // The document window may have been closed while the job ran.
        if (xvt_vobj_is_valid(p.reactivate)) ui_activateWindow(p.reactivate);
    }
    box->window = NULL_WIN;
    delete box->priv;
    box->priv = nullptr;
}

long progress_win_cb(WINDOW win, EVENT* ep) {
    auto* box = reinterpret_cast<ProgressBox*>(xvt_vobj_get_data(win));
    // box->window is still empty while xvt_win_create runs, so events arriving during the creation
    // are dropped here.
    if (!box || box->window != win) return 0;
    switch (ep->type) {
        case E_UPDATE:
            box->redraw = 1;
            ui_updateProgress(box);
            break;
        case E_FOCUS:
            if (!ep->v.active.active) {
                box->redraw = 1;
                ui_updateProgress(box);
            }
            break;
        case E_CONTROL:
            // Only a flag is set; the job keeps running until it looks at the next return value.
            if (ep->v.ctl.id == PROGRESS_CANCEL_ID && box->cancellable) box->cancel = 1;
            break;
        case E_TIMER:
            ui_animateProgress(box);
            break;
        default:
            break;
    }
    return 0;
}

void ui_startProgressTimer(ProgressBox* box) {
    // Each update with an unknown percentage calls this, so a running timer must not be started
    // twice.
    if (!box || !box->priv || box->priv->timer != -1 || !box->window) return;
    long id = xvt_timer_create(box->window, 500);
    // A failed start leaves -1, and the next update tries again.
    if (id > 0) box->priv->timer = id;
}

void ui_stopProgressTimer(ProgressBox* box) {
    if (!box || !box->priv || box->priv->timer == -1) return;
    xvt_timer_destroy(box->priv->timer);
    box->priv->timer = -1;
}

void ui_animateProgress(ProgressBox* box) {
    if (!box || !box->priv || !xvt_vobj_is_valid(box->window)) return;
    WINDOW win = box->window;
    ProgressPrivate& p = *box->priv;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    int stripe = kBarWidth / kStripes;
    // Flipping the phase swaps dark and light stripes at every tick, which makes the bar seem to
    // move.
    p.phase = int16_t(!p.phase);
    bool dark = p.phase != 0;
    // The stripe width is 250 / 20 = 12, so twenty stripes reach 240 and a last one is cut to the
    // remaining 10 pixels.
    for (int x = 0; x < kBarWidth; x += stripe, dark = !dark) {
        RCT r{p.bar.top, short(p.bar.left + x), p.bar.bottom,
              short(p.bar.left + std::min(x + stripe, int(kBarWidth)))};
        fill(win, r, dark ? CBRUSH{PAT_SOLID, kBarColour} : sys_defaultBrush());
    }
    xvt_dwin_set_draw_ctools(win, &saved);
}
