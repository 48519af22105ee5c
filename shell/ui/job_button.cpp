/*
 * Reads or edits the mark settings through the marker dialog, and adds a button to the plot
 * window's option bar together with an entry in a popup menu. The button record supplies the
 * request and takes back the resulting menu command, bar and item id. Null arguments, or a plot
 * window without a bar, end a call before anything changes.
 */
#include "shell/ui/job_button.h"

#include "core/bar_item.h"
#include "core/ui/ui_screen.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "resources/res_set.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menus.h"
#include "shell/ui/port_dialogs.h"

int app_jobMarkerSettings(int ask, double* x, double* y, int32_t* count) {
    if (!x || !y || !count) return 0;
    MarkerRequest r{};
    r.flags = ask ? MARKER_F_READ : MARKER_F_READ | MARKER_F_NO_DIALOG;
    if (ask) {
        // The form is the stored one; the rest are the caller's values.
        MarkerRequest stored{};
        // The stored settings are fetched without a dialog first, so r keeps the stored form when
        // x, y and count are replaced below.
        stored.flags = MARKER_F_READ | MARKER_F_NO_DIALOG;
        app_markerSettingsDialog(&stored);
        r = stored;
        r.flags = 0;
        r.x = *x;
        r.y = *y;
        r.count = *count;
    }
    app_markerSettingsDialog(&r);
    // A cancel leaves the caller's three values untouched.
    if (ui_dialogResult() != 1) return 0;
    *x = r.x;
    *y = r.y;
    *count = r.count;
    return 1;
}

int app_addJobButton(JobButton* button) {
    PlotModule& m = plot_module();
    if (!button) return 0;
    PlotWindowData& w = m.plotWindowData;
    auto* bar = static_cast<ItemBar*>(w.optionBar);
    WINDOW win = static_cast<WINDOW>(w.window);
    if (!bar || !win) return 0;
    // Stays 0 without a menu text or when the insertion gives no positive command.
    button->menuCommand = 0;
    if (button->menuTextId) {
        char text[128];
        res_getString(button->menuTextId, text, sizeof text);
        const int32_t command = menu_insertItem(win, button->popupTag, text, 0);
        if (command > 0) {
            xvt_menu_set_item_enabled(win, command, true);
            button->menuCommand = int16_t(command);
        }
    }
    BarItem item{};
    item.kind = BAR_KIND_ICON_BUTTON;
    item.flags = button->style;
    item.tooltip = reinterpret_cast<intptr_t>(button->label);
    item.value.name = button->picture;
    const int32_t id = bar_addItem(bar, &item);
    if (id < 0) return 0;
    bar_setPressed(bar, id, button->pressed);
    button->bar = bar;
    button->item = id;
    // The new item changes the layout, so mode 0 comes before the painting of mode 1.
    bar_draw(bar, 0);
    bar_draw(bar, 1);
    return 1;
}
