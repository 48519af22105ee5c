/*
 * Builds and runs the two bars of the plot window: one with the layout switches and measured
 * sizes, the other with the tool, size and copy settings and the start and cancel buttons. Both
 * work on shared module state, so a callback changes that state first, then has the job measured
 * and split into segments, and lastly refreshes the bars and the preview from it. plot_buildBars
 * must run before the rest has bars to act on, and plot_freeBars ends their use. Starting a job
 * repeats the segment calculation, then locks the bars except for Cancel while the job runs.
 */
#include "output/ui/plot_bars.h"

#include <cmath>
#include <cstdlib>

#include "core/bar_item.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_extent.h"
#include "output/plot_state.h"
#include "output/segment_tiling.h"
#include "output/tool_table.h"
#include "output/ui/plot_placement.h"
#include "output/ui/plot_preview.h"
#include "output/ui/plot_window.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr int32_t kGap = 6;
constexpr int32_t kComboWidth = 160, kComboHeight = 150;
// Combo styles: swatches of the colour entries; the entry arrays stay the plot window's.
constexpr uint32_t kComboSwatch = 0x1, kComboCallerItems = 0x2;
// Applies to columns and rows separately; a grid of exactly this many is still accepted.
constexpr int32_t kSegmentLimit = PLOT_SEG_MAX;
// Device flags the bars look at.
constexpr int32_t kEndlessLength = 0x1, kEndlessWidth = 0x400000, kSpoolDevice = 0x800;
constexpr int32_t kNoInitFile = 0x20000, kNoLegendLevel = 0x2000, kMoveToOrigin = 0x100;
constexpr int32_t kCutMode = 0x40, kMultiPen = 0x80000;

// One line of a bar's construction table. The id is what the callbacks switch on, while the place
// in the table gives the place in the option bar, so an entry can move there without its callback
// case changing.
struct ItemSpec {
    int32_t id;
    int32_t kind;
    uint32_t flags;
    int32_t tooltip;
    bool gap;
    int32_t value;  // icon, or width in characters
};

// The option bar in its order; the segment counters stand after item 8 on tall screens.
constexpr ItemSpec kOptionHead[] = {
    {0, BAR_KIND_ICON, 0x10, 0, true, 50},    {1, BAR_KIND_DECIMAL, 0x40, 0, false, 8},
    {2, BAR_KIND_DECIMAL, 0x40, 0, false, 8}, {3, BAR_KIND_ICON, 0x10, 0, true, 51},
    {4, BAR_KIND_DECIMAL, 0x40, 0, false, 8}, {5, BAR_KIND_DECIMAL, 0x40, 0, false, 8},
    {6, BAR_KIND_ICON, 0x10, 0, true, 82},    {7, BAR_KIND_DECIMAL, 0x40, 0, false, 8},
    {8, BAR_KIND_DECIMAL, 0x40, 0, false, 8},
};
// These take positions 9 to 11 on a tall screen. The first tail entry, id 9, then stands at
// position 12, so ids and positions part from there on.
constexpr ItemSpec kOptionSegments[] = {
    {30, BAR_KIND_ICON, 0x10, 0, true, 52},
    {31, BAR_KIND_INTEGER, 0x40, 0, false, 4},
    {32, BAR_KIND_INTEGER, 0x40, 0, false, 4},
};
constexpr ItemSpec kOptionTail[] = {
    {9, BAR_KIND_ICON_BUTTON, 0x212, 5515, false, 53},
    {10, BAR_KIND_TEXT, 0x12, 0, false, 10},
    {11, BAR_KIND_ICON_BUTTON, 0x290, 5516, true, 38},
    {12, BAR_KIND_ICON_BUTTON, 0x310, 5517, false, 37},
    {13, BAR_KIND_ICON_BUTTON, 0x310, 5518, false, 39},
    {14, BAR_KIND_ICON_BUTTON, 0x310, 5519, false, 40},
    {28, BAR_KIND_ICON_BUTTON, 0x310, 5541, false, 80},
    {29, BAR_KIND_ICON_BUTTON, 0x310, 5544, false, 83},
    {15, BAR_KIND_ICON_BUTTON, 0x310, 5520, false, 63},
    {16, BAR_KIND_ICON_BUTTON, 0x310, 5521, false, 64},
    {17, BAR_KIND_ICON_BUTTON, 0x210, 5522, true, 41},
    {18, BAR_KIND_ICON_BUTTON, 0x210, 5523, true, 65},
    {19, BAR_KIND_ICON_BUTTON, 0x10, 5524, true, 44},
    {20, BAR_KIND_ICON_BUTTON, 0x10, 5525, true, 45},
    {21, BAR_KIND_ICON_BUTTON, 0x110, 5526, true, 54},
    {22, BAR_KIND_ICON_BUTTON, 0x210, 5527, true, 49},
    {23, BAR_KIND_ICON_BUTTON, 0x310, 5528, false, 46},
    {24, BAR_KIND_ICON_BUTTON, 0x310, 5529, false, 48},
    {25, BAR_KIND_ICON_BUTTON, 0x310, 5530, false, 47},
    {26, BAR_KIND_ICON_BUTTON, 0x212, 5531, false, 42},
    {27, BAR_KIND_TEXT, 0x12, 0, false, 10},
};

// The job bar; ids are positions. Combos and edits get their controls as they are made.
constexpr ItemSpec kJobItems[] = {
    {0, BAR_KIND_PROGRESS, 0x1022, 0, false, 50},
    {1, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {2, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {3, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {4, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {5, BAR_KIND_COMBO, 0x2082, 0, false, 0},
    {6, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {7, BAR_KIND_COMBO, 0x82, 0, false, 0},
    {8, BAR_KIND_ICON, 0x1082, 0, false, 0},
    {9, BAR_KIND_ICON_BUTTON, 0x92, 5532, false, 43},
    {10, BAR_KIND_ICON_BUTTON, 0x112, 5533, false, 7},
    {11, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {12, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {13, BAR_KIND_ICON_BUTTON, 0x92, 5534, false, 8},
    {14, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {15, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {16, BAR_KIND_ICON_BUTTON, 0x92, 5548, false, 85},
    {17, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {18, BAR_KIND_EDIT, 0x1002, 0, false, 8},
    {19, BAR_KIND_ICON_BUTTON, 0x92, 5535, false, 55},
    {20, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {21, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {22, BAR_KIND_ICON_BUTTON, 0x92, 5547, false, 84},
    {23, BAR_KIND_EDIT, 0x12, 0, false, 8},
    {24, BAR_KIND_EDIT, 0x1002, 0, false, 8},
    {25, BAR_KIND_TEXT_BUTTON, 0x4ac, 0, false, 150},
    {26, BAR_KIND_TEXT_BUTTON, 0x4ac, 0, false, 150},
};

const CoreUiServices& ui() {
    return ui_services();
}
PlotModule& plot() {
    return plot_module();
}
PlotWindowData& window() {
    return plot_module().plotWindowData;
}
ItemBar* optionBar() {
    return static_cast<ItemBar*>(window().optionBar);
}
ItemBar* jobBar() {
    return static_cast<ItemBar*>(window().jobBar);
}
int32_t deviceFlags() {
    // Without a device record the flags read as 0, so each test for a device feature simply fails.
    // deviceOptions does the same.
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->flags : 0;
}
int32_t deviceOptions() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->options : 0;
}
bool printing() {
    return output_writers().isPrinting != 0;
}
// Lengths are shown and typed in the unit of the document being plotted.
double unitFactor() {
    // Stored lengths are multiplied by this factor for display and typed ones divided by it.
    // Mixing up the two directions goes unnoticed while the factor is 1.
    const Document* doc = plot().plotState.sourceDocument;
    return ui_unitFactor(doc ? doc->unit : 0);
}

BarItem* item(ItemBar* bar, int32_t id) {
    // Gives null for a bar not yet built or a service not installed, which is why the setters
    // based on it do nothing in those cases.
    return bar && ui().barItem ? ui().barItem(bar, id) : nullptr;
}
void setPressed(ItemBar* bar, int32_t id, bool on) {
    if (ui().barSetPressed) ui().barSetPressed(bar, id, on ? 1 : 0);
}
void setEnabled(ItemBar* bar, int32_t id, bool on) {
    if (ui().barSetEnabled) ui().barSetEnabled(bar, id, on ? 1 : 0);
}
void setHidden2(ItemBar* bar, int32_t id, bool on) {
    if (ui().barSetHidden2) ui().barSetHidden2(bar, id, on ? 1 : 0);
}
void setDouble(ItemBar* bar, int32_t id, double value) {
    if (ui().barSetItemDouble) ui().barSetItemDouble(bar, id, value);
}
void setInt(ItemBar* bar, int32_t id, int32_t value) {
    if (ui().barSetItemInt) ui().barSetItemInt(bar, id, value);
}
double getDouble(ItemBar* bar, int32_t id) {
    return ui().barGetItemDouble ? ui().barGetItemDouble(bar, id) : 0;
}
int32_t getInt(ItemBar* bar, int32_t id) {
    return ui().barGetItemInt ? ui().barGetItemInt(bar, id) : 0;
}
void draw(ItemBar* bar, int32_t mode) {
    if (bar && ui().barDraw) ui().barDraw(bar, mode);
}
void setCombo(int32_t id, ComboItem* items, int32_t count) {
    if (OwnerCombo* c = plotwin_module().combos[id]; c && ui().comboSetItems)
        ui().comboSetItems(c, items, count);
}
void selectCombo(int32_t id, int32_t index) {
    if (OwnerCombo* c = plotwin_module().combos[id]; c && ui().comboSetSelection)
        ui().comboSetSelection(c, index);
}

// The value of a number item, shown or left blank.
void setNumber(ItemBar* bar, int32_t id, double value, bool shown = true) {
    // Writes straight into the item, then marks it changed so the next draw picks it up. A blank
    // item still receives its value; just the flag keeps it from being shown.
    if (BarItem* it = item(bar, id)) {
        it->value.d = value;
        it->flags = shown ? (it->flags & ~BAR_ITEM_BLANK) : (it->flags | BAR_ITEM_BLANK);
        if (ui().barMarkChanged) ui().barMarkChanged(bar, id);
    }
}
void setInteger(ItemBar* bar, int32_t id, int32_t value) {
    if (BarItem* it = item(bar, id)) {
        it->value.i = value;
        if (ui().barMarkChanged) ui().barMarkChanged(bar, id);
    }
}
void setText(ItemBar* bar, int32_t id, const char* text) {
    if (BarItem* it = item(bar, id)) {
        text_copy(it->value.text, sizeof it->value.text, text);
        if (ui().barMarkChanged) ui().barMarkChanged(bar, id);
    }
}
void setFlag(ItemBar* bar, int32_t id, uint32_t flag, bool on) {
    // Does not mark the item changed, unlike the setters above, so the caller has to lay out and
    // draw the bar afterwards.
    if (BarItem* it = item(bar, id)) it->flags = on ? (it->flags | flag) : (it->flags & ~flag);
}

// Wipes the item at the given position and sets it up from its table line. The spec's value goes
// to value.i as the icon number for the two icon kinds, and to width for the others.
void fill(ItemBar* bar, int32_t position, const ItemSpec& spec) {
    BarItem* it = item(bar, position);
    if (!it) return;
    *it = BarItem{};
    it->id = spec.id;
    it->kind = spec.kind;
    it->flags = spec.flags;
    it->tooltip = spec.tooltip;
    it->gap = spec.gap ? kGap : 0;
    if (spec.kind == BAR_KIND_ICON || spec.kind == BAR_KIND_ICON_BUTTON)
        it->value.i = spec.value;
    else
        it->width = spec.value;
    if (spec.kind == BAR_KIND_EDIT && ui().barCreateEdit)
        ui().barCreateEdit(bar, it, spec.value, spec.flags);
    // The combo is kept under its item id, since setCombo and selectCombo find it by that id
    // later. The caller-items style means that the entry arrays must outlive their use by the
    // combo.
    if (spec.kind == BAR_KIND_COMBO && ui().barCreateCombo)
        plotwin_module().combos[spec.id] = ui().barCreateCombo(
            bar, it, kComboWidth, kComboHeight, spec.flags,
            kComboCallerItems | (spec.id == PLOT_JOB_OBJECTS ? kComboSwatch : 0));
    it->id = spec.id;
}

// The resource string is a pattern into which the number is filled, so the wording and the place
// of the number stay in the resources.
void comboNumber(ComboItem& entry, int id, int32_t n) {
    char format[128], text[128];
    res_getString(id, format, sizeof format);
    tooltab_fillNumber(format, n, text, sizeof text);
    tooltab_setEntryText(entry, text);
}

void fillFixedCombos() {
    PlotUiModule& u = plotwin_module();
    // Entry order is tied to the 3 - value conversions used when selecting and reading speed and
    // acceleration: entry 0 stands for 3, entry 3 for 0.
    for (int i = 0; i < 4; ++i) {
        tooltab_setEntryString(u.speedItems[i], PLOT_STR_SPEED + i);
        tooltab_setEntryString(u.accelItems[i], PLOT_STR_ACCEL + i);
    }
    tooltab_setEntryString(u.standardItems[0], PLOT_STR_STANDARD);
    tooltab_setEntryString(u.qualityItems[0], PLOT_STR_HIGH_QUALITY);
    // Entry i stands for quality 9 - i, so entry 1 is labelled 8 and entry 7 is labelled 2. The
    // named entries at both ends, 0 and 8, stand for 9 and 1.
    for (int i = 1; i <= 7; ++i)
        comboNumber(u.qualityItems[i], PLOT_STR_QUALITY_LEVEL, 9 - i);
    tooltab_setEntryString(u.qualityItems[8], PLOT_STR_LOW_QUALITY);
    tooltab_setEntryString(u.legendItems[0], PLOT_STR_NO_LEGEND);
    for (int i = 1; i <= 4; ++i)
        comboNumber(u.legendItems[i], PLOT_STR_LEGEND_LEVEL, i);
    setCombo(PLOT_JOB_SPEED, u.speedItems, 4);
    setCombo(PLOT_JOB_ACCEL, u.accelItems, 4);
    setCombo(PLOT_JOB_STANDARD, u.standardItems, 1);
    setCombo(PLOT_JOB_QUALITY, u.qualityItems, 9);
    setCombo(PLOT_JOB_LEGEND_LEVEL, u.legendItems, 5);
}

void sendBar(uint32_t code, ItemBar* bar, Document* doc) {
    // The record lies on this stack frame and is passed by address, so a receiver may use it just
    // until message_send returns.
    BusBarRecord record{};
    record.header.tag = BUSREC_BAR;
    record.header.size = sizeof record;
    record.header.document = doc;
    record.bar = bar;
    message_send(code, reinterpret_cast<intptr_t>(&record), 0);
}

void setStartText() {
    char text[64];
    // The caption depends on whether the output is a printer or a plotter, so plot_updateBarStates
    // calls this again after the bars were built.
    res_getString(printing() ? PLOT_STR_PRINT : PLOT_STR_PLOT, text, sizeof text);
    setText(jobBar(), PLOT_JOB_START, text);
}

// The preview needs painting again.
void invalidatePreview() {
    if (WINDOW win = static_cast<WINDOW>(window().window)) xvt_dwin_invalidate_rect(win, nullptr);
}

bool gridTooLarge() {
    const PlotState& s = plot().plotState;
    return s.columns > kSegmentLimit || s.rows > kSegmentLimit;
}

// Checks the job, runs it and brings the window back to the front. Each failed check leaves before
// plot_setRunning(1), so the bars are not left locked.
void startJob(Document* doc) {
    PlotModule& m = plot();
    // A first pass brings columns and rows up to date, so that the grid test does not judge the
    // numbers of an earlier layout.
    calc_segments(doc, 0);
    if (gridTooLarge()) {
        xvt_scr_beep();
        return;
    }
    // A job going to a spool file or to the printer doesn't need the plotter, so sendActive stops
    // neither.
    if (m.sendActive && !m.optSpoolFile && !printing()) {
        ui_messageId(PLOT_STR_NO_PLOTTER);
        return;
    }
    PlotWindowData& w = window();
    // Has to come before the second calculation and the run, as it also clears moveToOriginOnly,
    // which the move button may have left set.
    plot_setJobChoices();
    if (calc_segments(doc, 1) != PLOT_SEG_DONE) {
        xvt_scr_beep();
        return;
    }
    plot_setRunning(1);
    plot_runJob(doc);
    plot_setRunning(0);
    // The handle is read after the job has run and tested for null, so a window handle cleared in
    // the meantime is not used.
    if (WINDOW win = static_cast<WINDOW>(w.window)) {
        xvt_scr_set_focus_vobj(win);
        xvt_vobj_raise(win);
        xvt_dwin_update(win);
    }
}

}  // namespace

void plot_setJobChoices() {
    PlotModule& m = plot();
    const PlotWindowData& w = window();
    // Entry 0 of the object combo means the whole job; an entry from 1 on limits it to a part.
    m.plotPartOnly = w.objectSetChoice >= 1 ? 1 : 0;
    m.moveToOriginOnly = 0;
    PlotterSettings& p = dev_module().plotterSettings;
    p.cut = 0;
    // Cutting is set just when the device has the cut mode flag, lacks the multi-pen flag and has
    // tool entry 1 selected. In the other cases the 0 from the line above stands.
    if ((deviceFlags() & kCutMode) && !(deviceFlags() & kMultiPen)) p.cut = w.toolChoice == 1;
}

ItemBar* plot_optionBar() {
    // Callers outside get null until the module has started, even if a bar pointer is already set.
    return plot_module().started ? optionBar() : nullptr;
}
ItemBar* plot_jobBar() {
    return plot_module().started ? jobBar() : nullptr;
}

// Creates both bars and returns 0, or -1 if a bar can't be made. When the second one fails, the
// first stays in optionBar, where plot_freeBars finds it.
int plot_buildBars(Document* doc, int32_t screenHeight) {
    PlotWindowData& w = window();
    PlotUiModule& u = plotwin_module();
    if (!ui().barNew) return -1;
    WINDOW win = static_cast<WINDOW>(w.window);
    // Kept because plot_refreshBarValues must later make the same tall-screen decision: the
    // segment counters exist just in a bar built for a tall screen.
    u.screenHeight = screenHeight;
    const bool tall = screenHeight >= PLOT_TALL_SCREEN;
    ItemBar* option = ui().barNew(win, tall ? PLOT_OPTION_ITEMS_TALL : PLOT_OPTION_ITEMS, 0x10,
                                  plot_optionBar_cb, nullptr);
    if (!option) return -1;
    w.optionBar = option;
    // The position runs on across the three tables, so the item count given to barNew has to match
    // their combined length for each screen height.
    int32_t p = 0;
    for (const ItemSpec& s : kOptionHead)
        fill(option, p++, s);
    if (tall)
        for (const ItemSpec& s : kOptionSegments)
            fill(option, p++, s);
    for (const ItemSpec& s : kOptionTail)
        fill(option, p++, s);
    sendBar(MSG_JOB_OPTION_BAR, option, doc);

    // The job bar is placed relative to the option bar's rectangle, so the option bar has to exist
    // first.
    const RCT* anchor = ui().barRect ? ui().barRect(option) : nullptr;
    ItemBar* job = ui().barNew(win, PLOT_JOB_ITEMS, 0x81, plot_jobBar_cb, anchor);
    if (!job) return -1;
    w.jobBar = job;
    // Here the id serves as the position too, so the ids in kJobItems must stay without gaps,
    // starting at 0.
    for (const ItemSpec& s : kJobItems)
        fill(job, s.id, s);
    char text[64];
    setText(job, PLOT_JOB_CANCEL, res_getString(PLOT_STR_CANCEL, text, sizeof text));
    setStartText();
    // The combos exist only after the fill loop above; before it setCombo would find null pointers
    // and do nothing.
    fillFixedCombos();
    sendBar(MSG_JOB_OPTION_BAR2, job, doc);
    plot_layoutBars();
    draw(option, 1);
    draw(job, 1);
    return 0;
}

void plot_layoutBars() {
    draw(optionBar(), 0);
    draw(jobBar(), 0);
}

void plot_freeBars() {
    PlotWindowData& w = window();
    if (ui().barFree) {
        // The two pointers are tested separately, as a build that stopped halfway leaves one of
        // them null.
        if (w.jobBar) ui().barFree(jobBar());
        if (w.optionBar) ui().barFree(optionBar());
    }
    w.optionBar = w.jobBar = nullptr;
    // setCombo and selectCombo test these pointers for null, so clearing them turns later calls
    // into no-ops instead of uses of freed combos.
    for (OwnerCombo*& c : plotwin_module().combos)
        c = nullptr;
}

void plot_clearToolCombos() {
    // Each combo is given an empty list before its entries are freed, since it works on the
    // caller's array and would otherwise point at released memory.
    setCombo(PLOT_JOB_OBJECTS, nullptr, 0);
    tooltab_freeColourList();
    setCombo(PLOT_JOB_TOOL, nullptr, 0);
    tooltab_freeToolList();
}

// Adapts the bars to the current device or printer: what is hidden, what the combos offer and
// which entry is selected. Values are refreshed on the way, and layout comes near the end because
// hiding items moves the others.
void plot_updateBarStates() {
    ItemBar* option = optionBar();
    ItemBar* job = jobBar();
    if (!option || !job) return;
    for (ItemBar* bar : {option, job}) {
        // The range covers the larger of the option bar's two sizes; setFlag passes over ids for
        // which no item is found.
        for (int32_t id = 0; id < PLOT_OPTION_ITEMS_TALL; ++id)
            setFlag(bar, id, BAR_ITEM_OUT, false);
    }
    const int32_t flags = deviceFlags();
    // These options are what the device can do. The ones in plotterSettings, read by
    // plot_refreshBarValues, are what the user has switched on.
    const int32_t options = deviceOptions();
    const bool print = printing();
    // The print driver's capabilities are not known here: printing keeps what it may offer.
    setHidden2(option, PLOT_OPT_BETWEEN_ELEMENTS, print);
    setHidden2(option, PLOT_OPT_SPOOL_FILE, (flags & kSpoolDevice) || print);
    for (int32_t id : {PLOT_OPT_WEED_FRAME, PLOT_OPT_CUTTING_TEST, PLOT_OPT_SEGMENT_LINE})
        setHidden2(option, id, print);
    // Printing makes this false, so the transport buttons stay visible for a printer. A plotter
    // without automatic transport loses all three, since end transport and cut-off depend on it.
    const bool noAuto = !print && !(options & DEV_OPT_AUTO_TRANSPORT);
    setHidden2(option, PLOT_OPT_AUTO_TRANSPORT, noAuto);
    setHidden2(option, PLOT_OPT_END_TRANSPORT, noAuto);
    // For a plotter the cut-off needs both abilities: one that can cut off but has no automatic
    // transport still has the button hidden.
    setHidden2(option, PLOT_OPT_CUT_OFF, !print && (noAuto || !(options & DEV_OPT_CUT_OFF)));
    setHidden2(option, PLOT_OPT_INIT_FILE, (flags & kNoInitFile) || print);
    setHidden2(option, PLOT_OPT_INIT_NAME, (flags & kNoInitFile) || print);
    setHidden2(job, PLOT_JOB_SPEED, print);
    setHidden2(job, PLOT_JOB_ACCEL, print);
    setHidden2(job, PLOT_JOB_LEGEND_LEVEL, flags & kNoLegendLevel);
    const bool noMove = !(flags & kMoveToOrigin) || print;
    setHidden2(job, PLOT_JOB_MOVE_TO_ORIGIN, noMove);
    // While the move button is hidden, the reset button carries the new-row flag in its place, so
    // that a row still begins there.
    setFlag(job, PLOT_JOB_RESET_ORIGIN, BAR_ITEM_NEW_ROW, noMove);
    // The page count is the reverse of the plotter items: shown for printing, hidden for plotting.
    for (int32_t id : {PLOT_JOB_PAGES, PLOT_JOB_RESET_PAGES})
        if (ui().barSetHidden) ui().barSetHidden(job, id, print ? 0 : 1);
    plot_refreshBarValues();

    PlotWindowData& w = window();
    // The list has to be built before its entries and count are handed to the combo, and the
    // selection comes last because it refers to the new entries.
    tooltab_buildColourList(0);
    setCombo(PLOT_JOB_OBJECTS, w.colourEntries, w.colourCount);
    selectCombo(PLOT_JOB_OBJECTS, w.objectSetChoice);
    if (!print) {
        tooltab_buildToolList();
        setCombo(PLOT_JOB_TOOL, w.toolEntries, w.toolCount);
        selectCombo(PLOT_JOB_TOOL, w.toolChoice);
        const PlotterSettings& p = dev_module().plotterSettings;
        // The inverse of the conversion in plot_jobBar_cb: speed 3 selects entry 0 and speed 1
        // selects entry 2. Change both places together.
        selectCombo(PLOT_JOB_SPEED, 3 - p.speed);
        selectCombo(PLOT_JOB_ACCEL, 3 - p.accel);
        selectCombo(PLOT_JOB_STANDARD, 0);
    }
    // Quality 9 selects entry 0 and quality 1 selects entry 8, matching the labels made in
    // fillFixedCombos.
    selectCombo(PLOT_JOB_QUALITY, 9 - plot().plotQuality);
    selectCombo(PLOT_JOB_LEGEND_LEVEL, plot().plotState.legendLevel);
    setStartText();
    plot_layoutBars();
    draw(option, 1);
    draw(job, 1);
}

// Copies the module state into the items of both bars. It is not purely a display step: it can
// also reset the legend level in the state, further down.
void plot_refreshBarValues() {
    ItemBar* option = optionBar();
    ItemBar* job = jobBar();
    if (!option || !job) return;
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    const PlotWindowData& w = window();
    setPressed(option, PLOT_OPT_ROTATE, m.optRotate);
    setPressed(option, PLOT_OPT_MIRROR, m.optMirror);
    setPressed(option, PLOT_OPT_FILL, m.optFill);
    setPressed(option, PLOT_OPT_WEED_FRAME, m.optWeedFrame);
    // The masked bit becomes a bool in the call, so setPressed passes on 1 whatever the position
    // of the bit.
    setPressed(option, PLOT_OPT_REG_MARKS, s.flags & PLOT_F_REGISTRATION_MARKS);
    setPressed(option, PLOT_OPT_CUT_MARKS, s.flags & PLOT_F_CUT_MARKS);
    setPressed(option, PLOT_OPT_AT_ORIGIN, s.objectsAtOrigin);
    setPressed(option, PLOT_OPT_BETWEEN_ELEMENTS, s.segmentBetweenElements);
    setPressed(option, PLOT_OPT_SHOW_OBJECTS, s.showObjects);
    setPressed(option, PLOT_OPT_SPOOL_FILE, m.optSpoolFile);
    setPressed(option, PLOT_OPT_INIT_FILE, s.initFileOn);
    setPressed(option, PLOT_OPT_LEGEND, s.legendOn);
    const int32_t options = dev_module().plotterSettings.options;
    const bool automatic = options & DEV_OPT_AUTO_TRANSPORT;
    if (!printing()) {
        setPressed(option, PLOT_OPT_AUTO_TRANSPORT, automatic);
        setPressed(option, PLOT_OPT_SEGMENT_LINE, options & DEV_OPT_MARK_SEGMENTS);
        setPressed(option, PLOT_OPT_END_TRANSPORT, options & DEV_OPT_AUTO_END_TRANSPORT);
        setPressed(option, PLOT_OPT_CUT_OFF, options & DEV_OPT_CUT_OFF);
    }
    const Document* source = s.sourceDocument;
    // Greyed out in one case: the document has a sign frame and the whole job, entry 0, is
    // selected.
    setEnabled(option, PLOT_OPT_AT_ORIGIN, !source || !source->signFrame || w.objectSetChoice != 0);
    if (!printing()) {
        // Segment lines are available without automatic transport, while end transport and cut-off
        // need it, so one switch opens one side and closes the other.
        setEnabled(option, PLOT_OPT_SEGMENT_LINE, !automatic);
        setEnabled(option, PLOT_OPT_END_TRANSPORT, automatic);
        setEnabled(option, PLOT_OPT_CUT_OFF, automatic);
    }
    setText(option, PLOT_OPT_INIT_NAME, s.initFileOn ? s.initFile.name : "");
    setText(option, PLOT_OPT_LEGEND_NAME, s.legendOn ? s.legendFile.name : "");
    const double f = unitFactor();
    const int32_t flags = deviceFlags();
    // On an endless medium the length or width has no meaningful limit to show, so the field is
    // left blank though the value is still stored in it.
    setNumber(option, PLOT_OPT_MEDIA_LENGTH, m.mediaLength * f, !(flags & kEndlessLength));
    setNumber(option, PLOT_OPT_MEDIA_WIDTH, m.mediaWidth * f, !(flags & kEndlessWidth));
    setNumber(option, PLOT_OPT_JOB_LENGTH, s.naturalLength * f);
    setNumber(option, PLOT_OPT_JOB_WIDTH, s.naturalWidth * f);
    setNumber(option, PLOT_OPT_TOTAL_LENGTH, m.jobTotalLength * f);
    setNumber(option, PLOT_OPT_TOTAL_WIDTH, m.jobTotalWidth * f);
    // On a lower screen these two items were not built.
    if (plotwin_module().screenHeight >= PLOT_TALL_SCREEN) {
        setInteger(option, PLOT_OPT_COLUMNS, s.columns);
        setInteger(option, PLOT_OPT_ROWS, s.rows);
    }
    sendBar(MSG_BAR_CREATE, option, nullptr);
    draw(option, 2);

    setDouble(job, PLOT_JOB_ORIGIN_X, m.originX * f);
    setDouble(job, PLOT_JOB_ORIGIN_Y, m.originY * f);
    setDouble(job, PLOT_JOB_WIDTH, s.jobWidth * f);
    setDouble(job, PLOT_JOB_LENGTH, s.jobLength * f);
    setDouble(job, PLOT_JOB_SCALE, s.scale);
    setInt(job, PLOT_JOB_COPIES_ALONG, m.copiesAlong);
    setInt(job, PLOT_JOB_COPIES_ACROSS, m.copiesAcross);
    setInt(job, PLOT_JOB_PAGES, m.pageCount);
    // Objects at the origin, registration marks and cut marks each rule out a legend level. The
    // level is set to 0 in the state as well as in the combo, so the job agrees with what the bar
    // shows.
    if (s.objectsAtOrigin || (s.flags & (PLOT_F_REGISTRATION_MARKS | PLOT_F_CUT_MARKS))) {
        s.legendLevel = 0;
        selectCombo(PLOT_JOB_LEGEND_LEVEL, 0);
        setEnabled(job, PLOT_JOB_LEGEND_LEVEL, false);
    } else {
        setEnabled(job, PLOT_JOB_LEGEND_LEVEL, true);
    }
    sendBar(MSG_BAR_CREATE, job, nullptr);
    draw(job, 2);
}

void plot_showProgress(int16_t show) {
    const PlotState& s = plot().plotState;
    // The test for zero also protects the division below, before a total has been set.
    if (printing() || s.progressTotal == 0) return;
    ItemBar* job = jobBar();
    // Whole percent, rounded down: 1 of 3 steps shows 33. Multiplying first matters, as 1 / 3 *
    // 100 would give 0 in integers.
    setInteger(job, PLOT_JOB_GAUGE, s.progressDone * 100 / s.progressTotal);
    if (show && ui().barSetHidden) ui().barSetHidden(job, PLOT_JOB_GAUGE, 0);
    draw(job, 2);
}

void plot_hideProgress() {
    if (ui().barSetHidden) ui().barSetHidden(jobBar(), PLOT_JOB_GAUGE, 1);
}

// Locks the bars for a running job and unlocks them afterwards. The gauge is hidden at both ends,
// so a new job does not start with the old percentage on view.
void plot_setRunning(int16_t running) {
    ItemBar* option = optionBar();
    ItemBar* job = jobBar();
    plot_hideProgress();
    if (!running) {
        draw(option, 1);
        draw(job, 1);
    }
    plot().jobRunning = running;
    setEnabled(option, -1, !running);
    setEnabled(job, -1, !running);
    // The call with -1 covers the whole bar, Cancel included, so Cancel has to be enabled again
    // after it, or a running job could not be interrupted from the bar.
    setEnabled(job, PLOT_JOB_CANCEL, true);
    draw(option, 2);
    draw(job, 2);
    if (WINDOW win = static_cast<WINDOW>(window().window))
        xvt_menu_set_item_enabled(win, PLOT_CMD_SETUP, !running);
}

// The order follows the data: the measured job feeds the segments, these feed the totals, and the
// bars and preview show the outcome.
void plot_refreshJob(Document* doc) {
    plot_measureJob();
    calc_segments(doc, 0);
    plot_updateJobTotals();
    plot_refreshBarValues();
    invalidatePreview();
}

int16_t plot_optionBar_cb(ItemBar*, int32_t id, int32_t event, int32_t value, int32_t flags) {
    if (event != BAR_EV_CLICK && event != BAR_EV_TOGGLE) return 1;
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    Document* doc = window().plotDocument;
    int32_t& options = dev_module().plotterSettings.options;
    const bool control = flags & 0x2;
    // Changes the plotter settings in place through the reference, so the new bit counts at once
    // for whatever reads the options next.
    auto setOption = [&](int32_t bit) { options = value ? (options | bit) : (options & ~bit); };
    // Cases that affect neither the measured layout nor the values shown clear this, which saves
    // measuring and splitting the job again.
    bool refresh = true;
    switch (id) {
        case PLOT_OPT_INIT_FILE:
            // With the control key the click opens the file choice instead of toggling. Cancelling
            // there returns 0, so the init file is then switched off even if it was on before.
            s.initFileOn = control ? plot_chooseInitFile(doc) : int16_t(value);
            break;
        case PLOT_OPT_MIRROR:
            m.optMirror = int16_t(value);
            break;
        case PLOT_OPT_ROTATE:
            m.optRotate = int16_t(value);
            break;
        case PLOT_OPT_FILL:
            m.optFill = int16_t(value);
            refresh = false;
            break;
        case PLOT_OPT_WEED_FRAME:
            m.optWeedFrame = int16_t(value);
            // The distance in use drops to 0 when the frame is off, while the user's setting is
            // kept elsewhere and comes back when it is switched on again.
            s.weedFrameDistance = value ? window().weedFrameDistanceSetting : 0;
            break;
        case PLOT_OPT_AT_ORIGIN:
            s.objectsAtOrigin = int16_t(value);
            break;
        case PLOT_OPT_BETWEEN_ELEMENTS:
            s.segmentBetweenElements = int16_t(value);
            break;
        case PLOT_OPT_SHOW_OBJECTS:
            s.showObjects = int16_t(value);
            break;
        case PLOT_OPT_SPOOL_FILE:
            m.optSpoolFile = int16_t(value);
            refresh = false;
            break;
        case PLOT_OPT_FIT_COPIES:
            plot_fitCopies(doc);
            break;
        case PLOT_OPT_UNMARK_SEGMENTS:
            plot_unmarkAllSegments();
            refresh = false;
            break;
        case PLOT_OPT_CUTTING_TEST:
            if (m.sendActive)
                ui_messageId(PLOT_STR_NO_PLOTTER);
            else
                TestPlot(doc);
            refresh = false;
            break;
        case PLOT_OPT_SEGMENT_LINE:
            setOption(DEV_OPT_MARK_SEGMENTS);
            refresh = false;
            break;
        case PLOT_OPT_AUTO_TRANSPORT:
            setOption(DEV_OPT_AUTO_TRANSPORT);
            // Without automatic transport there is no transport at the end and no cut-off.
            if (!printing() && !value) options &= ~(DEV_OPT_AUTO_END_TRANSPORT | DEV_OPT_CUT_OFF);
            break;
        case PLOT_OPT_END_TRANSPORT:
            setOption(DEV_OPT_AUTO_END_TRANSPORT);
            break;
        case PLOT_OPT_CUT_OFF:
            setOption(DEV_OPT_CUT_OFF);
            break;
        case PLOT_OPT_LEGEND:
            s.legendOn = control ? plot_chooseLegend() : int16_t(value);
            break;
        case PLOT_OPT_REG_MARKS:
        case PLOT_OPT_CUT_MARKS: {
            const uint32_t bit =
                id == PLOT_OPT_REG_MARKS ? PLOT_F_REGISTRATION_MARKS : PLOT_F_CUT_MARKS;
            s.flags = value ? (s.flags | bit) : (s.flags & ~bit);
            // Switching on either kind of mark turns the legend off; switching marks off does not
            // bring it back.
            if (value) s.legendOn = 0;
            break;
        }
        default:
            refresh = false;
            break;
    }
    if (refresh) plot_refreshJob(doc);
    return 1;
}

// Takes over a changed setting and then updates as much as the change calls for. The cases just
// set three flags: derive works out the size from the scale, check tests the grid limit, and
// changed refreshes the segments, bars and preview.
int16_t plot_jobBar_cb(ItemBar* bar, int32_t id, int32_t event, int32_t value, int32_t) {
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    PlotWindowData& w = window();
    Document* doc = w.plotDocument;
    if (event == BAR_EV_LAYOUT) return 1;
    const BarItem* it = item(bar, id);
    const bool isEdit = it && it->kind == BAR_KIND_EDIT;
    // Edit fields are read when the user leaves them or presses Enter, so half-typed numbers do
    // not recalculate the job.
    if (isEdit && event != BAR_EV_LEAVE_EDIT && event != BAR_EV_EDIT_ENTER) return 1;
    const double f = unitFactor();
    bool changed = false, check = false, derive = false;
    // Turns a typed width or length into the scale, which is natural size divided by job size: a
    // natural width of 1000 typed as 500 gives scale 2. A typed 0 goes back to scale 1.
    // Differences up to 0.001 count as no change, as display rounding can cause them.
    auto sizeFrom = [&](double typed, double natural, double& size) {
        const double before = size;
        size = typed / f;
        if (size != 0) {
            s.scale = std::fabs(natural / size);
            if (std::fabs(size - before) > 0.001) derive = true;
        } else {
            s.scale = 1.0;
            derive = true;
        }
    };
    switch (id) {
        case PLOT_JOB_OBJECTS:
            if (value != w.objectSetChoice) {
                w.objectSetChoice = value;
                char selected[64];
                res_getString(TOOLTAB_STR_SELECTED_OBJECTS, selected, sizeof selected);
                // The entry for selected objects is recognised by its text, so the colour list and
                // this comparison must use the same resource string. The range and null tests come
                // first because the entry is read directly.
                plotwin_module().selectedObjectsOnly =
                    value >= 0 && value < w.colourCount && w.colourEntries &&
                    std::string_view(w.colourEntries[value].text) == selected;
                m.plotPartOnly = value >= 1 ? 1 : 0;
                changed = true;
            }
            break;
        case PLOT_JOB_TOOL:
            w.toolChoice = value;
            break;
        case PLOT_JOB_SPEED:
            // Undoes the conversion used for selecting: entry 0 stores 3, entry 3 stores 0.
            dev_module().plotterSettings.speed = 3 - value;
            break;
        case PLOT_JOB_ACCEL:
            dev_module().plotterSettings.accel = 3 - value;
            break;
        case PLOT_JOB_QUALITY:
            m.plotQuality = 9 - value;
            changed = plotwin_module().qualityReplaced != 0;
            break;
        case PLOT_JOB_LEGEND_LEVEL:
            if (value != s.legendLevel) {
                s.legendLevel = value;
                // The legend's room around the job comes with its level.
                plot_updateJobMargins(s.sourceDocument);
                changed = true;
            }
            break;
        case PLOT_JOB_MOVE_TO_ORIGIN:
            if (m.sendActive) {
                ui_messageId(PLOT_STR_NO_REFERENCE);
            } else {
                // Stays set after the move; plot_setJobChoices clears it again before the next
                // job.
                m.moveToOriginOnly = 1;
                plot_moveToReference(doc, 1);
            }
            break;
        case PLOT_JOB_RESET_ORIGIN:
            m.originX = m.originY = 0.0;
            changed = true;
            break;
        case PLOT_JOB_ORIGIN_X:
        case PLOT_JOB_ORIGIN_Y: {
            double& origin = id == PLOT_JOB_ORIGIN_X ? m.originX : m.originY;
            const double media = id == PLOT_JOB_ORIGIN_X ? m.mediaLength : m.mediaWidth;
            double typed = getDouble(bar, id) / f;
            // An origin beyond the medium is pulled back to its edge with a beep. The comparison
            // is made in stored units, after the division by the unit factor.
            if (typed > media) {
                typed = media;
                xvt_scr_beep();
            }
            if (std::fabs(typed - origin) > 0.001) changed = true;
            origin = typed;
            break;
        }
        case PLOT_JOB_RESET_SIZE:
        case PLOT_JOB_RESET_SCALE:
            s.scale = 1.0;
            derive = true;
            break;
        case PLOT_JOB_WIDTH:
            sizeFrom(getDouble(bar, id), s.naturalWidth, s.jobWidth);
            break;
        case PLOT_JOB_LENGTH:
            sizeFrom(getDouble(bar, id), s.naturalLength, s.jobLength);
            break;
        case PLOT_JOB_SCALE: {
            // The sign is dropped and 0 becomes 1, so the divisions by s.scale below don't meet a
            // zero from this field.
            double scale = std::fabs(getDouble(bar, id));
            if (scale == 0) scale = 1.0;
            if (std::fabs(scale - s.scale) > 0.001) derive = true;
            s.scale = scale;
            break;
        }
        case PLOT_JOB_RESET_COPIES:
            m.copiesAlong = m.copiesAcross = 1;
            changed = check = true;
            break;
        case PLOT_JOB_COPIES_ALONG: {
            const int32_t n = getInt(bar, id);
            if (n != m.copiesAlong) {
                m.copiesAlong = n;
                changed = check = true;
            }
            break;
        }
        case PLOT_JOB_COPIES_ACROSS: {
            const int32_t n = getInt(bar, id);
            if (n != m.copiesAcross) {
                m.copiesAcross = n;
                changed = true;
            }
            break;
        }
        case PLOT_JOB_RESET_PAGES:
            m.pageCount = 1;
            changed = true;
            break;
        case PLOT_JOB_PAGES: {
            const int32_t n = getInt(bar, id);
            if (n != m.pageCount) {
                m.pageCount = n;
                changed = true;
            }
            break;
        }
        case PLOT_JOB_START:
            startJob(doc);
            break;
        case PLOT_JOB_CANCEL:
            // One button with two uses: during a job it asks whether to interrupt, otherwise it
            // closes the window. It returns at once, so nothing below touches the bars after
            // closing.
            if (m.jobRunning)
                plot_askInterrupt();
            else
                plot_closeWindow();
            return 1;
        default:
            break;
    }
    if (derive) {
        // Both sides come from the natural size and the one scale, which keeps the proportions.
        // With 1000 by 400 and a typed width of 500, the scale is 2 and the length becomes 200.
        s.jobWidth = s.naturalWidth / s.scale;
        s.jobLength = s.naturalLength / s.scale;
        changed = check = true;
    }
    if (check) {
        calc_segments(doc, 0);
        plot_updateJobTotals();
        // Too many segments end the update here with a beep and 0. The new values stay in the
        // state and are shown, but the preview is not repainted; startJob makes the same test
        // before a job can run.
        if (gridTooLarge()) {
            if (changed) plot_refreshBarValues();
            xvt_scr_beep();
            return 0;
        }
    }
    if (changed) {
        s.testCutOffset = 0.0;
        // Position and objects are measured together when objects sit at the origin, so in that
        // mode the measurement is repeated before the segments are calculated.
        if (s.objectsAtOrigin) plot_measureJob();
        calc_segments(doc, 0);
        plot_updateJobTotals();
        plot_refreshBarValues();
        invalidatePreview();
    }
    return 1;
}

int16_t plot_chooseInitFile(Document* doc) {
    PlotState& s = plot().plotState;
    auto open = doc_dialogServices().openFileDialog;
    if (!open) return 0;
    // The dialog works on a copy, so cancelling leaves the file chosen earlier in place.
    FileSpec file = s.initFile;
    int32_t filterIndex = 0, options = 0;
    // The value 2 is the one answer taken as a chosen file; any other ends without a change to the
    // state.
    if (open(&file, PLOT_STR_INIT_FILE_TITLE, PLOT_STR_ALL_FILES, &filterIndex, &options,
             nullptr) != 2)
        return 0;
    s.initFile = file;
    s.initFileOn = 1;
    // The hook runs after the file and its switch are set, so it can already see the new choice in
    // the state.
    if (output_writers().jobHook) output_writers().jobHook(doc, CMDL_HOOK_INIT_FILE);
    plot_refreshBarValues();
    return 1;
}

// Follows the same pattern as the init file choice, without a job hook: 1 means a legend was
// chosen and switched on, 0 that the state is unchanged. The option bar callback stores that
// result in legendOn, so cancelling there switches the legend off.
int16_t plot_chooseLegend() {
    PlotState& s = plot().plotState;
    auto open = doc_dialogServices().openFileDialog;
    if (!open) return 0;
    FileSpec file = s.legendFile;
    int32_t filterIndex = 0, options = 0;
    if (open(&file, PLOT_STR_OPEN, PLOT_STR_DOCUMENTS, &filterIndex, &options, nullptr) != 2)
        return 0;
    s.legendFile = file;
    s.legendOn = 1;
    plot_refreshBarValues();
    return 1;
}

namespace {

long interruptDialog(WINDOW dlg, EVENT* ev) {
    if (ev->type == E_CONTROL && (ev->v.ctl.id == 1 || ev->v.ctl.id == 2)) {
        // Button 2 just raises a flag and doesn't stop the job itself. Button 1 and closing the
        // window let the job go on.
        if (ev->v.ctl.id == 2) plot().abortRequested = 1;
        xvt_vobj_destroy(dlg);
    } else if (ev->type == E_CLOSE) {
        xvt_vobj_destroy(dlg);
    }
    return 0;
}

}  // namespace

void plot_askInterrupt() {
    // Remembered before the tool is raised, because raising it can change penIsDown and the old
    // position is needed after the dialog.
    const int16_t wasDown = output_writerState().penIsDown;
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    xvt_dlg_create_res(WD_MODAL, PLOT_DLG_INTERRUPT, EM_ALL, interruptDialog, 0);
    // The argument is the reverse of the state flag: 0 puts the tool down, 1 raises it. A tool
    // that was down is lowered again, and if penIsDown is already set after the dialog nothing is
    // sent.
    if (output_writerState().penIsDown == 0 && output_writers().toolUpDown)
        output_writers().toolUpDown(wasDown ? 0 : 1);
}
