// The RIP's menu items in the host's menus and its set-up of the plot window it drives.
#include <cstring>

#include "core/messages.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"

namespace {

// Adds the RIP's items to the host's menus and carries choices between the job context and the
// plot window. rip_menuBuild stores the id of the main item, which rip_menuUpdate enables or
// disables. rip_addPlotMenus adds the items of the plot window, rip_setupPlotWindow fills its
// lists and buttons from the job context and the driver's flags, and rip_readPlotChoices reads the
// lists back. The functions use the job context without a null test, so it must exist before they
// are called.
enum : int32_t {
    STR_MAIN_ITEM = 1,
    STR_SEPARATIONS = 16,
};
// Placements: the File menu after its page set-up group, and the plot window's two groups.
constexpr int16_t kMainPlacement = 11;
constexpr int16_t kJobInfoPlacement = 25;
constexpr int16_t kToolsPlacement = 26;
// The second bar's dimensioning list, which colour printing has no use for.
constexpr int32_t kDimensionItem = 7;

// Plot-window items: the slot of menuIds, the text, the placement.
struct PlotMenuItem {
    int slot;
    int32_t text;
    int16_t where;
};
// In the order they are added; the slots follow the job context's order.
constexpr PlotMenuItem kPlotMenus[] = {
    {2, 5, kJobInfoPlacement}, {4, 3, kToolsPlacement}, {3, 4, kToolsPlacement},
    {5, 6, kToolsPlacement},   {1, 2, kToolsPlacement}, {8, 41, kToolsPlacement},
    {7, 33, kToolsPlacement},
};
// Kept out of the table because only a driver with DRV_FLAG_SETUP_MENU gets this item.
constexpr PlotMenuItem kPrinterSetupMenu = {6, 10, kToolsPlacement};

// Buttons of the option bar: offer tells whether the driver has the function, state whether it is
// on. A driver with DRV_FLAG_OFFER_CUT_OFF but without DRV_FLAG_CUT_OFF shows item 25 released.
constexpr struct {
    int32_t item;
    uint32_t offer, state;
} kHostToggles[] = {
    {23, DRV_FLAG_OFFER_AUTO_FEED, DRV_FLAG_AUTO_FEED},
    {24, DRV_FLAG_OFFER_END_FEED, DRV_FLAG_END_FEED},
    {25, DRV_FLAG_OFFER_CUT_OFF, DRV_FLAG_CUT_OFF},
};

// Null stands both for no document and for a failed host call.
WINDOW documentWindow(Document* document) {
    void* window = nullptr;
    if (!document || pf_host(SVC_DOC_WINDOW, intptr_t(document), intptr_t(&window)) != 0)
        return nullptr;
    return static_cast<WINDOW>(window);
}

// Returns the where field as it stands after the host call, which the callers keep as the item's
// id. 0 means that the item was not added.
int16_t addItem(WINDOW window, int16_t where, int32_t text) {
    MenuItemRequest r{};
    r.header = {1, int32_t(sizeof r)};
    r.where = where;
    char buffer[PF_STRING_ROOM] = {};
    pf_loadString(text, buffer);
    text_copy(r.text, sizeof r.text, buffer);
    r.enabled = 1;
    if (pf_host(SVC_MENU_ADD_ITEM, intptr_t(window), intptr_t(&r)) != 0) return 0;
    return r.where;
}

void setPressed(const ItemBar* bar, int32_t item, int16_t pressed) {
    if (!bar) return;
    SvcBarRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.bar = const_cast<ItemBar*>(bar);
    r.id = item;
    r.value.i16 = pressed;
    pf_host(SVC_BAR_SET_PRESSED, intptr_t(&r), 0);
}

void setPlotItemHidden(int32_t item, int16_t hidden) {
    pf_host(SVC_PLOT_SET_ITEM_HIDDEN, intptr_t(&item), intptr_t(&hidden));
}

}  // namespace

int32_t rip_menuBuild() {
    rip_job()->menuIds[0] = addItem(nullptr, kMainPlacement, STR_MAIN_ITEM);
    return 0;
}

int32_t rip_menuUpdate(const BusMenuRecord* record) {
    JobContext* job = rip_job();
    // 0 means that rip_menuBuild has no item to its name, so there is no state to set.
    if (!job->menuIds[0]) return 0;
    Document* document = record ? record->header.document : nullptr;
    MenuItemRequest r{};
    r.header = {1, int32_t(sizeof r)};
    r.where = job->menuIds[0];
    // Needs both a document and a closed plot window; a document with the window already open
    // gives 0.
    r.enabled = document && !job->plotWindowOpen ? 1 : 0;
    pf_host(SVC_MENU_SET_STATE, intptr_t(documentWindow(document)), intptr_t(&r));
    return 0;
}

int32_t rip_addPlotMenus(const BusRecordHeader* record) {
    JobContext* job = rip_job();
    // Stored first, since the items below are added to this window.
    job->documentWindow = documentWindow(record ? record->document : nullptr);
    for (const PlotMenuItem& m : kPlotMenus)
        job->menuIds[m.slot] = addItem(job->documentWindow, m.where, m.text);
    if (job->driverRecord && (job->driverRecord->flags & DRV_FLAG_SETUP_MENU))
        job->menuIds[kPrinterSetupMenu.slot] =
            addItem(job->documentWindow, kPrinterSetupMenu.where, kPrinterSetupMenu.text);
    return 0;
}

int32_t rip_setupPlotWindow() {
    JobContext* job = rip_job();
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_SEPARATIONS, text);
    // The list goes in before the choice, because the choice refers to one of its rows. The
    // quality list below keeps the same order and reuses the buffer.
    pf_host(SVC_PLOT_SET_DEVICE_ITEMS, intptr_t(text), '\n');
    pf_host(SVC_PLOT_SET_DEVICE_CHOICE, intptr_t(&job->separationMode), 0);
    DriverRecord* d = job->driverRecord;
    if (d && d->modeListText) {
        pf_loadString(d->modeListText, text);
        pf_host(SVC_PLOT_SET_QUALITY_ITEMS, intptr_t(text), '\n');
        pf_host(SVC_PLOT_SET_QUALITY, intptr_t(&job->qualityIndex), 0);
    }
    // Buttons that the driver does not offer are left in the state they have.
    if (d)
        for (const auto& t : kHostToggles)
            if (d->flags & t.offer)
                setPressed(job->optionBar, t.item, (d->flags & t.state) ? 1 : 0);
    if (job->markersItem.id)
        setPressed(job->optionBar, job->markersItem.id, (job->flags & JOB_FLAG_MARKERS) ? 1 : 0);
    if (d && d->optionChanged) d->optionChanged(0);
    setPlotItemHidden(kDimensionItem, 1);
    // The conditional covers the whole test: without a driver, or without DRV_FLAG_PLOT_BUTTON,
    // the item is hidden.
    if (job->plotItem)
        setPlotItemHidden(job->plotItem, d && (d->flags & DRV_FLAG_PLOT_BUTTON) ? 0 : 1);
    if (d && d->addDialogItems) d->addDialogItems();
    return 0;
}

// The way back from rip_setupPlotWindow, used by rip_jobBegin: the host gets pointers into the job
// context. Without a mode list no quality list was filled, so qualityIndex keeps its value.
int32_t rip_readPlotChoices() {
    JobContext* job = rip_job();
    pf_host(SVC_PLOT_GET_DEVICE_CHOICE, intptr_t(&job->separationMode), 0);
    if (job->driverRecord && job->driverRecord->modeListText)
        pf_host(SVC_PLOT_GET_QUALITY, intptr_t(&job->qualityIndex), 0);
    return 0;
}
