/*
 * Puts the rounding, compensation and order options into the plot window and carries the user's
 * clicks back to their settings. A bus listener does the dispatching: opening the window appends
 * the menu items, the option bar message adds the buttons, and later events are compared with the
 * ids noted then. gModule holds those ids and the button texts; the settings belong to the round
 * and compensation modules, whose pointers may be null and are tested before use.
 */
#include "shapes/ui/plot_options.h"

#include "core/bar_item.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_services.h"
#include "document/document.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/numtext.h"
#include "resources/res_set.h"
#include "shapes/corner_round.h"
#include "shapes/tool_comp.h"
#include "shapes/ui/round_dialog.h"

namespace {

constexpr uint32_t kListenClasses = 0xB0000000u;
constexpr int32_t kListenPriority = 8000;
constexpr int32_t kOutputMenu = 1792;
constexpr int32_t kGroupGap = 6;
constexpr uint32_t kToggleButton = 0x310;  // toggle, tight, text on the left
constexpr int32_t kRoundIcon = 66;
constexpr const char* kCompPicture = "#699";
constexpr const char* kOrderPicture = "#697";
constexpr double kRadiusLimit = 20.0;
constexpr int32_t kRadiusDialogFlags = 17;  // a length, within the limits
const char* const kUnitNames[] = {"mm", "\"", "pt"};

PlotOptionsModule gModule;

const CoreUiServices& ui() {
    return ui_services();
}

bool printing() {
    return output_writers().isPrinting != 0;
}

void itemText(const Document* doc, int32_t nameId, double mm, char* out, int size) {
    const int unit = doc && doc->unit >= 0 && doc->unit <= 2 ? doc->unit : 0;
    char name[64];
    res_getString(nameId, name, sizeof name);
    num_snprintf(out, size_t(size), "%s: %.3f %s", name, mm * ui_unitFactor(unit),
                 kUnitNames[unit]);
}

// The tooltip field carries the address of the text, not its characters; the callers pass buffers
// of gModule, which outlive the call. A missing bar or service gives -1, the same value as for a
// button that was not added.
int32_t addButton(ItemBar* bar, uint32_t flags, BarValue value, const char* text, bool pressed) {
    if (!bar || !ui().barAddItem) return -1;
    BarItem item{};
    item.kind = BAR_KIND_ICON_BUTTON;
    item.flags = flags | (pressed ? uint32_t(BAR_ITEM_PRESSED) : 0u);
    item.gap = kGroupGap;
    item.tooltip = reinterpret_cast<intptr_t>(text);
    item.value = value;
    return ui().barAddItem(bar, &item);
}

void onOptionBar(const BusBarRecord& rec) {
    PlotOptionsModule& m = gModule;
    m.bar = rec.bar;
    // Forgotten before the printer test, so a bar built for a printer leaves no ids of an earlier
    // bar that an event could match.
    m.roundItem = m.compItem = m.orderItem = -1;
    if (printing()) return;
    if (const RoundSettings* r = round_module().settings) {
        round_updateItemText(rec.header.document);
        BarValue v{};
        v.i = kRoundIcon;
        m.roundItem = addButton(rec.bar, kToggleButton, v, m.roundText, r->roundOnOutput);
    }
    if (const CompSettings* c = comp_module().settings) {
        comp_updateItemText(rec.header.document);
        res_getString(STR_ORDER_ITEM, m.orderText, sizeof m.orderText);
        BarValue v{};
        v.name = kCompPicture;
        m.compItem = addButton(rec.bar, kToggleButton | BAR_ITEM_NAMED_BITMAP, v, m.compText,
                               c->compensationOn);
        v.name = kOrderPicture;
        m.orderItem = addButton(rec.bar, kToggleButton | BAR_ITEM_NAMED_BITMAP, v, m.orderText,
                                c->orderCheckOn);
    }
}

// Zero means no menu item: the commands are cleared first and stay zero when the device is a
// printer, the window is missing or a module has no settings.
void onWindowOpen() {
    PlotOptionsModule& m = gModule;
    m.roundMenu = m.compMenu = 0;
    const PlotModule& p = plot_module();
    if (printing() || !p.plotWindowData.window || !ui().menuAppendItem) return;
    WINDOW win = static_cast<WINDOW>(p.plotWindowData.window);
    char text[128];
    if (round_module().settings)
        m.roundMenu =
            ui().menuAppendItem(win, kOutputMenu, res_getString(STR_ROUND_MENU, text, sizeof text));
    if (comp_module().settings)
        m.compMenu =
            ui().menuAppendItem(win, kOutputMenu, res_getString(STR_COMP_MENU, text, sizeof text));
}

void redraw() {
    if (gModule.bar && ui().barDraw) ui().barDraw(gModule.bar, 2);
}

void runRoundDialog(Document* doc) {
    round_runDialog(doc);
    round_updateItemText(doc);
    redraw();
}

// The number dialog edits a local copy, so the setting changes on an answer of 1 and keeps its old
// value otherwise. The limits run from -20 to 20, so a negative radius can be entered.
void runRadiusDialog(Document* doc) {
    CompSettings* c = comp_module().settings;
    if (!c) return;
    char title[128];
    res_getString(STR_COMP_MENU, title, sizeof title);
    double radius = c->toolRadius;
    if (ui().askNumber &&
        ui().askNumber(doc, STR_COMP_RADIUS, reinterpret_cast<intptr_t>(title), &radius,
                       -kRadiusLimit, kRadiusLimit, kRadiusDialogFlags) == 1)
        c->toolRadius = radius;
    comp_updateItemText(doc);
    redraw();
}

int32_t onBarItem(const BusBarRecord& rec) {
    PlotOptionsModule& m = gModule;
    // The test for a negative id keeps -1 from matching a button that was never added.
    if (rec.bar != m.bar || rec.itemId < 0) return 0;
    Document* doc = rec.header.document;
    if (rec.itemId == m.roundItem) {
        RoundSettings* r = round_module().settings;
        if (!r) return 0;
        if (rec.control) {
            // The click opens the dialog and leaves the option as it was.
            runRoundDialog(doc);
            // Puts the button back to the stored option, whatever the click did to its look.
            if (ui().barSetPressed) ui().barSetPressed(m.bar, m.roundItem, r->roundOnOutput);
            redraw();
            return 0;
        }
        r->roundOnOutput = rec.value;
        return 1;
    }
    CompSettings* c = comp_module().settings;
    if (!c) return 0;
    if (rec.itemId == m.compItem) {
        // A plain click takes the button's new state from the record. A Control-click inverts the
        // stored option instead, sets the button to match and then asks for the radius; cancelling
        // that dialog does not undo the inversion.
        c->compensationOn = rec.control ? int16_t(!c->compensationOn) : rec.value;
        if (rec.control) {
            if (ui().barSetPressed) ui().barSetPressed(m.bar, m.compItem, c->compensationOn);
            runRadiusDialog(doc);
        }
        return 1;
    }
    if (rec.itemId == m.orderItem) {
        c->orderCheckOn = rec.value;
        return 1;
    }
    return 0;
}

int32_t onMenu(const BusMenuRecord& rec) {
    const PlotOptionsModule& m = gModule;
    // Command 0 is turned away first, because a menu item that was not appended has 0 as its
    // stored command.
    if (!rec.command) return 0;
    if (rec.command == m.roundMenu) {
        runRoundDialog(rec.header.document);
        return 1;
    }
    if (rec.command == m.compMenu) {
        runRadiusDialog(rec.header.document);
        return 1;
    }
    return 0;
}

}  // namespace

PlotOptionsModule& plotopt_module() {
    return gModule;
}

int plotopt_initModule() {
    if (!gModule.listener)
        gModule.listener =
            message_register(plotopt_listener, kListenClasses, kListenPriority, nullptr);
    return 0;
}

int plotopt_cleanupModule() {
    if (gModule.listener) message_unregister(gModule.listener);
    // Resetting the whole module also clears the listener, so a later start-up registers afresh
    // and a second shutdown unregisters nothing.
    gModule = PlotOptionsModule{};
    return 0;
}

void round_updateItemText(const Document* doc) {
    if (const RoundSettings* r = round_module().settings)
        itemText(doc, STR_ROUND_ITEM, r->radius, gModule.roundText, sizeof gModule.roundText);
}

void comp_updateItemText(const Document* doc) {
    if (const CompSettings* c = comp_module().settings)
        itemText(doc, STR_COMP_ITEM, c->toolRadius, gModule.compText, sizeof gModule.compText);
}

int32_t plotopt_listener(uint32_t code, intptr_t data, void*) {
    switch (code) {
        case MSG_JOB_WINDOW_OPEN:
            onWindowOpen();
            return 0;
        case MSG_JOB_WINDOW_CLOSE:
            // The ids and the bar pointer belong to the closing window; with the bar null, redraw
            // does nothing until a new option bar arrives.
            gModule.roundMenu = gModule.compMenu = 0;
            gModule.bar = nullptr;
            return 0;
        case MSG_JOB_OPTION_BAR:
            if (data) onOptionBar(*reinterpret_cast<const BusBarRecord*>(data));
            return 0;
        case MSG_BAR_ITEM_EVENT:
            return data ? onBarItem(*reinterpret_cast<const BusBarRecord*>(data)) : 0;
        case MSG_MENU_COMMAND:
            return data ? onMenu(*reinterpret_cast<const BusMenuRecord*>(data)) : 0;
        default:
            return 0;
    }
}
