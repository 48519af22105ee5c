// Mouse and key events of the item bars, their callbacks and bus messages, and the tooltips.

#include "core/message_bus.h"
#include "core/messages.h"
#include "platform/text.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/owner_combo.h"

namespace {

// Timer ticks add this interval to the waiting time, so with a delay of 1000 the tooltip is due on
// the tenth tick over the same item.
constexpr int kTipInterval = 100;
constexpr int kTipDelay = 1000;
constexpr COLOR kTipColour = 0xFFFF7F;
constexpr COLOR kToggleTipColour = 0x7FFF7F;

// The right and bottom edges lie outside: a rectangle from 10 to 20 holds 10 to 19, so neighbours
// that share an edge cannot both be hit.
bool inside(const RCT& r, PNT p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

RCT rectOf(const BarItem& it) {
    return RCT{it.top, it.left, it.bottom, it.right};
}

// Swatches react to presses when they carry the clickable flag, and a disabled item of any kind
// does not.
bool clickable(const BarItem& it) {
    const bool kind = it.kind == BAR_KIND_ICON_BUTTON || it.kind == BAR_KIND_TEXT_BUTTON ||
                      (it.kind == BAR_KIND_SWATCH && (it.flags & BAR_ITEM_CLICKABLE_SWATCH));
    return kind && !(it.flags & BAR_ITEM_DISABLED);
}

// Gives null for items that are not edits, so callers use it both as the kind test and to fetch
// the control.
TXEDIT editOf(const BarItem& it) {
    return it.kind == BAR_KIND_EDIT ? static_cast<TXEDIT>(it.control) : nullptr;
}

bool isMouse(EVENT_TYPE t) {
    return t == E_MOUSE_DOWN || t == E_MOUSE_UP || t == E_MOUSE_MOVE;
}

// The first item at the point that is in the layout and shown.
int32_t hitItem(const ItemBar* bar, PNT p) {
    if (!inside(bar->rect, p)) return -1;
    for (int32_t i = 0; i < bar->count; ++i) {
        const BarItem& it = bar->items[i];
        if (!(it.flags & (BAR_ITEM_OUT | BAR_ITEM_HIDDEN)) && inside(rectOf(it), p)) return i;
    }
    return -1;
}

// The active edit loses the focus: its selection cleared, the toolkit's focus taken back.
void resetEdit(ItemBar* bar) {
    // The active index may also name a button that was clicked last. Such an item has no text
    // control, and the index is simply cleared.
    if (bar->active < 0) return;
    if (TXEDIT tx = editOf(bar->items[bar->active])) {
        xvt_tx_set_sel(tx, 0, 0);
        if (xvt_tx_get_active() == tx) xvt_tx_set_active(nullptr);
    }
    bar->active = -1;
}

// The index must name an edit, which the callers check first. The range up to 0x7FFF selects the
// whole text, so that typing replaces it.
void selectEdit(ItemBar* bar, int32_t index) {
    bar->active = index;
    TXEDIT tx = editOf(bar->items[index]);
    xvt_tx_set_active(tx);
    xvt_tx_set_sel(tx, 0, 0x7FFF);
}

// A result of 0 is a refusal that callers can honour. A bar without a callback answers 1 and so
// refuses nothing.
int16_t call(ItemBar* bar, int32_t id, int32_t code, int32_t value, int32_t modifiers) {
    return bar->callback ? bar->callback(bar, id, code, value, modifiers) : 1;
}

bool isEditKey(int ch) {
    return (ch >= '0' && ch <= '9') || ch == '.' || ch == ',' || ch == '/' || ch == K_BACKSPACE;
}

// Tab: the next shown edit after the active one, wrapping round to the active one itself.
int32_t nextEdit(const ItemBar* bar) {
    // The last step comes back to the start: with 5 items and item 3 active the order is 4, 0, 1,
    // 2, 3. The active index must not be negative, which holds because key events without an
    // active item are dropped earlier.
    for (int32_t step = 1; step <= bar->count; ++step) {
        int32_t i = (bar->active + step) % bar->count;
        const BarItem& it = bar->items[i];
        if (it.kind == BAR_KIND_EDIT && !(it.flags & BAR_ITEM_HIDDEN)) return i;
    }
    return -1;
}

long tipTimerHandler(WINDOW win, EVENT* ep) {
    return ep && ep->type == E_TIMER ? bar_tipTimer(win, ep) : 0;
}

// Puts back the pixels the tooltip covered, if its window still exists, and frees the picture in
// either case. With nothing saved it just resets the fields, so it can be called at any time.
void restoreTip(BarTips& t) {
    if (t.saved) {
        if (xvt_vobj_is_valid(t.savedWindow))
            xvt_dwin_draw_pict(t.savedWindow, t.saved, &t.savedRect, nullptr, ROP_COPY);
        xvt_vobj_destroy(t.saved);
    }
    t.saved = NULL_WIN;
    t.savedWindow = NULL_WIN;
    t.shown = -1;
}

// Ends the whole tooltip session: pixels, timer, helper window and pointer trap. The timer goes
// before the window it reports to. Clearing the showing state means that the next visit to a bar
// waits the full delay again.
void stopTips(BarTips& t) {
    t.item = -1;
    restoreTip(t);
    if (t.timer) xvt_timer_destroy(t.timer);
    if (t.timerWindow) xvt_vobj_destroy(t.timerWindow);
    t.timer = 0;
    t.timerWindow = NULL_WIN;
    t.showing = false;
    t.bar = nullptr;
    if (t.trapped) xvt_win_release_pointer();
    t.trapped = false;
}

// The tooltip text of an item: a string resource below 0x10000, else a text.
bool tipText(const BarItem& it, char* buf, int size) {
    // Emptied first, so that a failed resource lookup that leaves the buffer alone counts as no
    // text.
    buf[0] = 0;
    if (it.tooltip == 0 || (it.flags & BAR_ITEM_BLANK)) return false;
    if (it.tooltip > 0 && it.tooltip < 0x10000)
        xvt_res_get_str(int(it.tooltip), buf, size);
    else
        text_copy(buf, size_t(size), reinterpret_cast<const char*>(it.tooltip));
    return buf[0] != 0;
}

}  // namespace

// Passes an event on in a fixed order: tooltips, the bars of the window, the combos and
// owner-drawn controls, and last the active text edit. The first one that uses the event ends the
// search, but the tooltips see it in any case and do not consume it.
long bar_handleEvent(WINDOW win, EVENT* ep) {
    if (!ep) return 0;
    bar_tipEvent(win, ep);
    // Events without a window go to the one with the focus. The tooltips have already been given
    // the window as it came.
    if (!win) win = xvt_scr_get_focus_vobj();
    long used = 0;
    for (ItemBar* bar = bar_module().first; bar && !used;) {
        ItemBar* next = bar->next;
        if (bar->window == win && !(bar->flags & BAR_F_HIDDEN)) {
            // Size and update events leave the result at 0, so all visible bars of the window get
            // them and the later handlers see them too.
            if (ep->type == E_SIZE) {
                if (!(bar->flags & BAR_F_NO_RELAYOUT)) bar_draw(bar, 0);
            } else if (ep->type == E_UPDATE) {
                if (xvt_dwin_is_update_needed(win, &bar->rect)) bar_draw(bar, 1);
            } else if (isMouse(ep->type) || ep->type == E_CHAR) {
                used = bar_itemEvent(bar, ep);
            }
        }
        // A callback may have freed the bar: go on from the list as it is now.
        bar = bar_isAlive(next) ? next : nullptr;
    }
    if (used) return used;
    if (ctl_comboMouseDown(win, ep) || ctl_ownerDrawMessage(win, ep)) return 1;
    return bar_textEvent(win, ep);
}

// Runs the press, drag and release of buttons and the focus of edits. The switch changes the state
// and picks a notification code; the code after it repaints, tells the callback and then the
// message bus. A nonzero result means that the event is used up.
long bar_itemEvent(ItemBar* bar, EVENT* ep) {
    if (!bar || !ep) return 0;
    const bool tracking = bar->flags & BAR_F_TRACKING;
    int32_t target = -1, modifiers = 0;
    if (ep->type == E_CHAR) {
        target = bar->active;
    } else if (isMouse(ep->type)) {
        // During a press the events belong to the pressed item wherever the pointer is, so that
        // leaving the button and releasing outside it can be handled.
        target = tracking ? bar->active : hitItem(bar, ep->v.mouse.where);
        // Bit 1 is shift and bit 2 is control. They are read anew for each mouse event, so a click
        // reports the keys held at the release.
        modifiers = (ep->v.mouse.shift ? 1 : 0) | (ep->v.mouse.control ? 2 : 0);
    }
    if (target < 0) return 0;
    BarItem* it = &bar->items[target];
    // A disabled edit swallows the event, which keeps it from reaching the text control by way of
    // the later handlers.
    if (it->kind == BAR_KIND_EDIT && (it->flags & BAR_ITEM_DISABLED)) return 1;

    long used = 0;
    int32_t code = 0, value = 0;
    bool repaint = false;
    switch (ep->type) {
        case E_MOUSE_DOWN: {
            if (tracking) return 1;
            TXEDIT previous = nullptr;
            if (target == bar->active && editOf(*it)) {
                // A press in the active edit only moves its caret.
                xvt_tx_process_event(bar->window, ep);
                return 1;
            }
            if (bar->active >= 0 && editOf(bar->items[bar->active])) {
                previous = editOf(bar->items[bar->active]);
                // The callback may refuse to let the edit go, for instance while its text is not
                // acceptable. The press is then dropped and the edit stays active.
                if (int16_t(call(bar, bar->items[bar->active].id, BAR_EV_LEAVE_EDIT, 0,
                                 modifiers)) == 0)
                    return 1;
                if (!bar_isAlive(bar)) return 1;
                resetEdit(bar);
                // Fetched again because the callback may have changed the bar's items.
                it = &bar->items[target];
            }
            if (clickable(*it)) {
                bar->active = target;
                bar->flags |= BAR_F_TRACKING;
                it->flags |= BAR_ITEM_INSIDE;
                xvt_win_trap_pointer(bar->window);
                // Remembers whether the button was down before the press. A release outside
                // returns to this state, and a toggle is switched from it.
                bar->pressState = (it->flags & BAR_ITEM_PRESSED) ? 1 : 0;
                it->flags |= BAR_ITEM_PRESSED;
                repaint = true;
            } else if (editOf(*it)) {
                xvt_tx_process_event(bar->window, ep);
                // The text control handles the press first. If the toolkit's active edit is then
                // another one than before, the bar follows it and reports the entry.
                if (xvt_tx_get_active() != previous) {
                    selectEdit(bar, target);
                    code = BAR_EV_ENTER_EDIT;
                }
            }
            used = 1;
            break;
        }
        case E_MOUSE_UP:
            // Bars that are not tracking pass on releases and moves, so these events reach the bar
            // that is.
            if (!tracking) return 0;
            xvt_win_release_pointer();
            bar->flags &= ~BAR_F_TRACKING;
            it->flags &= ~BAR_ITEM_INSIDE;
            if (inside(rectOf(*it), ep->v.mouse.where)) {
                if (it->flags & BAR_ITEM_TOGGLE) {
                    // A toggle that was down (pressState 1) gives value 0 and comes up; one that
                    // was up gives 1 and stays down.
                    value = bar->pressState ? 0 : 1;
                    it->flags =
                        value ? it->flags | BAR_ITEM_PRESSED : it->flags & ~BAR_ITEM_PRESSED;
                    code = BAR_EV_TOGGLE;
                } else {
                    it->flags &= ~BAR_ITEM_PRESSED;
                    code = BAR_EV_CLICK;
                }
            } else if (bar->pressState) {
                it->flags |= BAR_ITEM_PRESSED;
            } else {
                it->flags &= ~BAR_ITEM_PRESSED;
            }
            repaint = true;
            used = 1;
            break;
        case E_MOUSE_MOVE: {
            if (!tracking) return 0;
            const bool over = inside(rectOf(*it), ep->v.mouse.where);
            // The inside flag records which side the pointer was on last, so the button is redrawn
            // when the pointer crosses its edge and not at each move.
            if (over && !(it->flags & BAR_ITEM_INSIDE)) {
                it->flags |= BAR_ITEM_PRESSED | BAR_ITEM_INSIDE;
                repaint = true;
            } else if (!over && (it->flags & BAR_ITEM_INSIDE)) {
                it->flags =
                    bar->pressState ? it->flags | BAR_ITEM_PRESSED : it->flags & ~BAR_ITEM_PRESSED;
                it->flags &= ~BAR_ITEM_INSIDE;
                repaint = true;
            }
            used = 1;
            break;
        }
        case E_CHAR: {
            // After a click the active item can be a button. Keys are then left to the other
            // handlers.
            if (!editOf(*it)) return 0;
            const int ch = ep->v.chr.ch;
            if (ch == K_TAB) {
                const int32_t next = nextEdit(bar);
                if (next >= 0) {
                    // Leaving can be refused here as well. If the only shown edit is the active
                    // one, it is left and entered again with its whole text selected.
                    if (int16_t(call(bar, it->id, BAR_EV_LEAVE_EDIT, 0, 0)) == 0 ||
                        !bar_isAlive(bar))
                        return 1;
                    resetEdit(bar);
                    selectEdit(bar, next);
                    code = BAR_EV_ENTER_EDIT;
                }
            } else if (ch == K_ENTER) {
                xvt_tx_process_event(bar->window, ep);
                code = BAR_EV_EDIT_ENTER;
            } else if (isEditKey(ch)) {
                // The edit takes the key before the callback runs, so the callback finds the
                // control after the change. Keys outside the accepted set are used up without
                // reaching the edit.
                xvt_tx_process_event(bar->window, ep);
                code = BAR_EV_EDIT_KEY;
            }
            used = 1;
            break;
        }
        default:
            return 0;
    }

    if (repaint) {
        bar_markChanged(bar, bar->items[bar->active].id);
        bar_draw(bar, 2);
    }
    if (!code || bar->active < 0) return used;
    const BarItem& active = bar->items[bar->active];
    const int32_t id = active.id;
    // Worked out before the callback, as is the id, because the reference into the items may not
    // outlive that call.
    const bool busEvent = (code == BAR_EV_CLICK || code == BAR_EV_TOGGLE) && clickable(active);
    if (bar->callback) {
        bar->callback(bar, id, code, value, modifiers);
        // The callback may free the bar or close its window. Nothing of the bar is read after this
        // unless it is still alive, and the bus message also needs a valid window.
        if (!bar_isAlive(bar)) return used;
    }
    if (busEvent && bar->count > 0 && xvt_vobj_is_valid(bar->window)) {
        // The record lives on the stack, so its address is good only while the message is being
        // sent.
        BusBarRecord rec{};
        rec.header.tag = BUSREC_BAR;
        rec.header.size = sizeof rec;
        rec.header.document = reinterpret_cast<Document*>(xvt_vobj_get_data(bar->window));
        rec.bar = bar;
        rec.itemId = id;
        rec.value = int16_t(code == BAR_EV_CLICK ? 1 : value);
        rec.control = int16_t(modifiers & 2 ? 1 : 0);
        rec.shift = int16_t(modifiers & 1 ? 1 : 0);
        message_send(MSG_BAR_ITEM_EVENT, reinterpret_cast<intptr_t>(&rec), 0);
    }
    return used;
}

// Gives the event to the toolkit's active edit with the item font set in the window. The window's
// own font is copied beforehand and put back afterwards, so other drawing is not affected.
long bar_textEvent(WINDOW win, EVENT* ep) {
    BarModule& m = bar_module();
    TXEDIT tx = xvt_tx_get_active();
    if (!tx) return 0;
    // The edits show their texts in the item font.
    XVT_FNTID previous = xvt_font_create_copy(xvt_dwin_get_font(win));
    if (m.itemFont) xvt_dwin_set_font(win, m.itemFont);
    long used = xvt_tx_process_event(win, ep) ? 1 : 0;
    if (previous) {
        xvt_dwin_set_font(win, previous);
        xvt_font_destroy(previous);
    }
    return used;
}

// Moves the focus by program. The result is -3 without a bar or when the callback freed it, -1
// when the current edit refuses to be left, and -2 when the callback answers the entry with 0; the
// new edit is already selected by then. An id that is not an edit gives 0 and changes nothing.
int bar_activateEdit(ItemBar* bar, int32_t id) {
    if (!bar) return -3;
    const int32_t index = bar_findItem(bar, id);
    if (index < 0 || !editOf(bar->items[index])) return 0;
    if (bar->active >= 0 && editOf(bar->items[bar->active])) {
        if (int16_t(call(bar, bar->items[bar->active].id, BAR_EV_LEAVE_EDIT, 0, 0)) == 0) return -1;
        if (!bar_isAlive(bar)) return -3;
        resetEdit(bar);
    }
    selectEdit(bar, index);
    if (int16_t(call(bar, id, BAR_EV_ENTER_EDIT, 0, 0)) == 0) return -2;
    return 0;
}

int bar_comboChanged(OwnerCombo* combo, int32_t notification, int32_t value) {
    if (notification != 1) return 0;
    for (ItemBar* bar = bar_module().first; bar; bar = bar->next)
        for (int32_t i = 0; i < bar->count; ++i) {
            const BarItem& it = bar->items[i];
            if (it.kind != BAR_KIND_COMBO || it.control != combo) continue;
            // An item without an id is reported by its index. The loop ends right after the
            // callback, so the list is not followed further if the callback frees the bar.
            if (bar->callback) bar->callback(bar, it.id ? it.id : i, BAR_EV_COMBO, value, 0);
            return 1;
        }
    return 0;
}

// --- tooltips -----------------------------------------------------------------------------------

void bar_tipEvent(WINDOW win, EVENT* ep) {
    BarTips& t = bar_module().tips;
    if (!ep || !isMouse(ep->type)) return;
    const PNT p = ep->v.mouse.where;
    ItemBar* over = nullptr;
    for (ItemBar* bar = bar_module().first; bar && !over; bar = bar->next)
        if (bar->window == win && !(bar->flags & BAR_F_HIDDEN) && inside(bar->rect, p)) over = bar;
    if (ep->type == E_MOUSE_DOWN) {
        if (over) {
            // Hides the tooltip and holds back others until the button is released. The showing
            // state is kept, so the first move afterwards brings the tooltip back without a delay.
            t.buttonDown = true;
            bar_tipHide();
        }
        return;
    }
    if (ep->type == E_MOUSE_UP) {
        t.item = -1;
        t.buttonDown = false;
        return;
    }
    if (!over) {
        stopTips(t);
        return;
    }
    if (t.buttonDown || xvt_scr_get_focus_vobj() != win) return;
    if (!t.timer) {
        // The trap brings in moves from outside the window too; without them the tooltip could
        // stay up after the pointer has left.
        if (!t.trapped) xvt_win_trap_pointer(win);
        t.trapped = true;
        // The timer needs a window to report to, so an invisible one is made outside the visible
        // area.
        RCT away{-100, -100, -90, -90};
        t.timerWindow = xvt_win_create(W_PLAIN, &away, "", 0, SCREEN_WIN, WSF_INVISIBLE, EM_TIMER,
                                       tipTimerHandler, 0);
        t.timer = t.timerWindow ? xvt_timer_create(t.timerWindow, kTipInterval) : 0;
    }
    t.bar = over;
    int32_t item = -1;
    for (int32_t i = 0; i < over->count && item < 0; ++i) {
        const BarItem& it = over->items[i];
        if (!(it.flags & (BAR_ITEM_BLANK | BAR_ITEM_OUT)) && inside(rectOf(it), p)) item = i;
    }
    if (item != t.item) t.elapsed = 0;
    t.item = item;
    // Once a tooltip has appeared, the next item shows its own at once. Between items the index is
    // -1, which just removes the old one.
    if (t.showing && t.shown != item) bar_tipShow(over, item);
}

long bar_tipTimer(WINDOW, EVENT*) {
    BarTips& t = bar_module().tips;
    // The bar may have been freed since the last mouse move, so it is checked before use.
    if (t.item < 0 || !t.bar || !bar_isAlive(t.bar)) return 0;
    t.elapsed += kTipInterval;
    if (t.elapsed >= kTipDelay && !t.showing) {
        t.showing = true;
        bar_tipShow(t.bar, t.item);
    }
    return 0;
}

void bar_tipShow(ItemBar* bar, int32_t index) {
    BarTips& t = bar_module().tips;
    if (t.saved && t.shown == index && t.savedWindow == bar->window) return;
    // The old tooltip must go before the pixels are saved below, or the saved picture would
    // contain it.
    restoreTip(t);
    if (!bar || index < 0 || index >= bar->count) return;
    const BarItem& it = bar->items[index];
    char text[256];
    if (!tipText(it, text, 255)) return;
    WINDOW win = bar->window;
    XVT_FNTID previous = xvt_font_create_copy(xvt_dwin_get_font(win));
    if (t.font) xvt_dwin_set_font(win, t.font);
    // Measured once and kept. With an ascent of 11 and a descent of 3 the line is 18 high and the
    // baseline lies 5 above the bottom edge.
    if (!t.lineHeight) {
        int leading = 0, ascent = 0, descent = 0;
        xvt_dwin_get_font_metrics(win, &leading, &ascent, &descent);
        t.lineHeight = ascent + descent + 4;
        t.textOffset = descent + 2;
    }
    RCT r;
    r.left = short(it.left - 4);
    r.top = short(it.bottom + 12);
    r.right = short(r.left + xvt_dwin_get_text_width(win, text, -1) + 8);
    r.bottom = short(r.top + t.lineHeight);
    RCT client;
    xvt_vobj_get_client_rect(win, &client);
    // Moves the box to end 5 short of the right edge: with a client width of 400 and a right side
    // of 410 the shift is 15, which gives 395.
    if (r.right >= client.right) {
        const short shift = short(r.right - client.right + 5);
        r.left = short(r.left - shift);
        r.right = short(r.right - shift);
    }
    // No room below the item, so the box goes above it with the same gap of 12.
    if (r.bottom >= client.bottom) {
        r.bottom = short(it.top - 12);
        r.top = short(r.bottom - t.lineHeight);
    }
    // Keep the pixels under the tooltip to put back.
    t.saved = xvt_pict_create(r.right - r.left, r.bottom - r.top);
    if (t.saved) {
        RCT all{0, 0, short(r.bottom - r.top), short(r.right - r.left)};
        PNT from{r.top, r.left};
        xvt_dwin_draw_pict(t.saved, win, &all, &from, ROP_COPY);
        t.savedWindow = win;
        t.savedRect = r;
    }
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_clip(win, nullptr);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    CBRUSH brush{PAT_SOLID, (it.flags & BAR_ITEM_TOGGLE) ? kToggleTipColour : kTipColour};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_rect(win, &r);
    DRAW_CTOOLS tools;
    xvt_dwin_get_draw_ctools(win, &tools);
    tools.fore_color = COLOR_BLACK;
    tools.opaque_text = false;
    xvt_dwin_set_draw_ctools(win, &tools);
    xvt_dwin_draw_text(win, r.left + 4, r.bottom - t.textOffset, text, -1);
    xvt_dwin_set_draw_ctools(win, &saved);
    if (previous) {
        xvt_dwin_set_font(win, previous);
        xvt_font_destroy(previous);
    }
    // Together with the saved picture and its window this lets a repeated call for the same item
    // return early, without flicker.
    t.shown = index;
}

// Removes just the picture; the timer, the trap and the showing state go on.
void bar_tipHide() {
    restoreTip(bar_module().tips);
}
