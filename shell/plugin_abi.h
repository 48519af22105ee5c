// The plug-in interface: the one header that the host and every plug-in are built from. A plug-in
// is a shared object exporting `plugin_entry`; the host hands it `plug_hostService`, through which
// the plug-in reaches the host's services. Arguments and pointer fields are pointer-sized; every
// record keeps its field order and, where it has one, its int32 tag and size header (size =
// sizeof the record). The layouts are those of 64-bit Linux, checked below. Bus messages reach a
// plug-in with the codes and records of core/messages.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "core/messages.h"
#include "platform/fsys.h"
#include "platform/xvt/xvt.h"
#include "shell/bar_item.h"

struct Document;
struct DocObject;
struct ItemBar;
struct OwnerCombo;
struct MarkerRequest;
struct PortSettings;
struct ResSet;

static_assert(sizeof(void*) == 8, "the plug-in interface is laid out for LP64");

// The first argument of `plugin_entry`.
enum : int32_t {
    PLUG_OP_INIT = 1,     // a: the host service function; b: the PlugInitRecord. The plug-in
                          // wants to be loaded when the low 16 bits of its answer are not 0.
    PLUG_OP_EXIT = 2,     // the plug-in frees its state; the host then unloads it
    PLUG_OP_MESSAGE = 3,  // a: the bus message code; b: its data. The answer goes to the sender.
    PLUG_OP_INFO = 4,     // the plug-in shows its own information dialog
};

// The lowest id a plug-in may have; lower ids, negative ones too, are refused.
constexpr int32_t PLUG_ID_MIN = 0x10000000;

// Bits of PlugInitRecord::flags.
enum : int32_t { PLUG_F_HAS_INFO = 0x1 };

// Filled by the plug-in during PLUG_OP_INIT (only languageSet comes from the host); valid only
// during that call. All fields are 32 bits wide: the layout is the same on every platform.
struct PlugInitRecord {
    int32_t id;           // at least PLUG_ID_MIN and not used by another loaded plug-in
    int32_t flags;        // PLUG_F_*
    char name[20];        // at most 19 characters
    int32_t version;      // major * 256 + minor * 16 + build
    int32_t mask;         // the bus message classes the plug-in wants
    int32_t priority;     // of its bus listener; higher is called earlier
    int32_t languageSet;  // in: the running language set, 1 the built-in German texts
};
static_assert(sizeof(PlugInitRecord) == 44);
static_assert(offsetof(PlugInitRecord, name) == 8 && offsetof(PlugInitRecord, version) == 28 &&
              offsetof(PlugInitRecord, mask) == 32 && offsetof(PlugInitRecord, priority) == 36 &&
              offsetof(PlugInitRecord, languageSet) == 40);

// The host's service function: code = group * 256 + function. A code the host does not serve
// answers SVC_UNSERVED.
using PlugHostService = int32_t (*)(int32_t code, intptr_t p1, intptr_t p2);
// The export of every plug-in, found by this name: extern "C", in the platform's C calling
// convention, as is the host service function.
using PlugEntryFunction = int32_t (*)(int32_t op, intptr_t a, intptr_t b);
constexpr const char* PLUG_ENTRY_NAME = "plugin_entry";

constexpr int32_t SVC_UNSERVED = -1;
constexpr int32_t SVC_GROUP_COUNT = 19;

// Group 16, the plot window, and group 18, the plug-in objects, land in the libraries below the
// host: their codes (and group 18's request record) are in core/messages.h.

// Group 0: the plug-in data slots of objects and documents.
//   ALLOC_SLOT   p1 PlugDataList** (the list is created when null), p2 plug-in id: the new index
//   FREE_SLOT    p1 the list, p2 slot index: frees the block and clears the slot
//   FIND_SLOT    p1 the list (may be null), p2 plug-in id: the index, -1 when none
//   ALLOC_BLOCK  p1 the PlugDataItem, p2 size: a zero-filled block; -1 when memory is short
//   FREE_BLOCK   p1 the PlugDataItem
enum : int32_t {
    SVC_DATA_ALLOC_SLOT = 0x001,
    SVC_DATA_FREE_SLOT = 0x002,
    SVC_DATA_FIND_SLOT = 0x003,
    SVC_DATA_ALLOC_BLOCK = 0x004,
    SVC_DATA_FREE_BLOCK = 0x005,
};

// Bits of PlugDataItem::flags.
enum : int32_t { PLUG_DATA_F_TRANSIENT = 0x1 };  // not saved in the document file

// One slot of plug-in data. A free slot is all zero; the block and its size are set together.
// Stored (undo file, clipboard) as 16 bytes: id, flags, size and a 32-bit pointer word of 0,
// followed by the block's bytes.
struct PlugDataItem {
    int32_t id;  // the owner plug-in; 0 for a free slot
    int32_t flags;
    int32_t size;  // bytes of the block
    void* data;    // zero-filled when allocated; the host's heap (malloc), owned by the slot
};
static_assert(sizeof(PlugDataItem) == 24 && offsetof(PlugDataItem, size) == 8 &&
              offsetof(PlugDataItem, data) == 16);

// The plug-in data of one object or document. A slot's index stays valid while the list lives
// (slots are freed in place), but the array may move when a slot is added: a plug-in finds its
// slot again by its id.
struct PlugDataList {
    PlugDataItem* items;
    int32_t count;     // slots in use or freed
    int32_t capacity;  // slots allocated
};
static_assert(sizeof(PlugDataList) == 16 && offsetof(PlugDataList, count) == 8 &&
              offsetof(PlugDataList, capacity) == 12);

// The records of groups 1 to 12 begin with the tag 1 and the record's size, which the host reads
// not; a document record has the Document at +8. A text argument (TEXT below) is a string resource
// id of the host from 1 to 32766, a pointer to the text from 32767 on, none at 0 or less.
struct SvcRecordHeader {
    int32_t tag;  // 1
    int32_t size;
};

// Group 1: the host's dialogs.
enum : int32_t {
    SVC_DLG_COLOUR = 0x101,         // SvcColourRecord: 1 when a colour was chosen
    SVC_DLG_ASK_NUMBER = 0x102,     // SvcNumberRecord: 1 on OK
    SVC_DLG_OPEN_FILE = 0x103,      // SvcFileRecord, p2 the dialog's flags: non-zero when chosen
    SVC_DLG_SAVE_FILE = 0x104,      // SvcFileRecord
    SVC_DLG_CHOOSE_DIR = 0x105,     // SvcDirRecord
    SVC_DLG_ASK_YES_NO = 0x106,     // p1 the question (never a format), p2 int16* in: 1 yes is the
                                    // default; out: 1 yes, 0 no
    SVC_DLG_ASK_BUTTONS = 0x107,    // SvcButtonsRecord: the button chosen, 0 to 2
    SVC_DLG_PORT_SETTINGS = 0x108,  // SvcPortRecord: 1 on OK
    SVC_DLG_MARKERS = 0x110,        // SvcMarkerRecord: 1 on OK
};
// Bits of SvcNumberRecord::flags.
enum : int32_t {
    SVC_NUMBER_F_DOC_UNITS = 0x1,
    SVC_NUMBER_F_RADIANS = 0x2,
    SVC_NUMBER_F_LIMITS = 0x10,
    SVC_NUMBER_F_WRAP_180 = 0x20,
    SVC_NUMBER_F_WRAP_360 = 0x40,
};

struct SvcColourRecord {
    SvcRecordHeader header;
    Document* document;
    int32_t colour;     // 0x00RRGGBB, in/out
    ColourEntry entry;  // in/out
};
struct SvcNumberRecord {
    SvcRecordHeader header;
    Document* document;
    const char* prompt;
    const char* unitLabel;
    double value;  // in/out
    double minimum;
    double maximum;
    int32_t flags;  // SVC_NUMBER_F_*
};
struct SvcFileRecord {
    SvcRecordHeader header;
    char* path;            // in/out, room for 256 characters
    intptr_t title;        // TEXT
    const char* filter;    // pairs of description and pattern
    intptr_t optionLabel;  // passed to the dialog as they are
    intptr_t optionItems;
    int32_t filterIndex;      // in/out, 0-based
    int32_t optionSelection;  // in/out
};
struct SvcDirRecord {
    SvcRecordHeader header;
    char* directory;  // in/out, room for 256 characters
    intptr_t title;   // TEXT
};
struct SvcButtonsRecord {
    SvcRecordHeader header;
    intptr_t first;    // TEXT, none: an empty button
    intptr_t second;   // TEXT, none: no button
    intptr_t third;    // TEXT, none: no button
    intptr_t message;  // TEXT in which one "%s" stands for insert; no other % is special
    intptr_t insert;   // TEXT, none: empty
    // Only in records of this size: the box's caption (none or empty: the host's own title).
    intptr_t caption;  // TEXT
};
struct SvcPortRecord {
    SvcRecordHeader header;
    Document* document;  // not used
    const char* title;
    PortSettings* port;  // in/out
    int32_t kinds;
};
// The registration-mark settings of SVC_DLG_MARKERS, as they lie in memory.
enum : int32_t {
    MARKER_F_FORM = 1,      // the form choice is shown instead of the count
    MARKER_F_READ = 2,      // the settings are read into the record first
    MARKER_F_NO_DIALOG = 4  // no dialog (with MARKER_F_READ: only read)
};
struct MarkerRequest {
    int32_t flags;
    int32_t reserved1[3];
    int32_t count;  // 2..64
    int32_t form;   // 0 filled square, 1 cross
    int32_t reserved2[2];
    double x;  // millimetres, 30..1300
    double y;  // millimetres, 30..100
};
static_assert(offsetof(MarkerRequest, count) == 16 && offsetof(MarkerRequest, form) == 20 &&
              offsetof(MarkerRequest, x) == 32 && offsetof(MarkerRequest, y) == 40);
struct SvcMarkerRecord {
    SvcRecordHeader header;
    Document* document;      // not used
    MarkerRequest* markers;  // in/out
};
static_assert(offsetof(SvcColourRecord, colour) == 16 && offsetof(SvcColourRecord, entry) == 20);
static_assert(offsetof(SvcNumberRecord, value) == 32 && offsetof(SvcNumberRecord, flags) == 56);
static_assert(offsetof(SvcFileRecord, filterIndex) == 48 && sizeof(SvcFileRecord) == 56);
static_assert(offsetof(SvcButtonsRecord, insert) == 40 && offsetof(SvcPortRecord, kinds) == 32);
static_assert(offsetof(SvcMarkerRecord, markers) == 16);

// Group 2: the output pipeline of a running job. Points are (y, x) in millimetres, y first; the
// device position of a point is x - left + x origin, y - bottom + y origin after the offsets.
enum : int32_t {
    SVC_OUT_OBJECT_BEGIN = 0x201,     // SvcOutRecord: the document's object-begin slot
    SVC_OUT_OBJECT_END = 0x202,       // SvcOutRecord: its object-end slot
    SVC_OUT_MOVE_TO = 0x204,          // SvcOutRecord: (x, y) to the document's move slot
    SVC_OUT_LINE_TO = 0x205,          // SvcOutRecord: to its line slot
    SVC_OUT_SET_PEN_SPEED = 0x206,    // p1 SvcOutRecord, p2 the speed
    SVC_OUT_SELECT_PEN = 0x208,       // p1 SvcOutRecord, p2 the pen (-100: the object's own)
    SVC_OUT_REPLAY_PATH = 0x209,      // p1 the object's cached device Path, p2 progress steps
    SVC_OUT_SET_OFFSET = 0x20A,       // p1 double* x, p2 double* y
    SVC_OUT_GET_OFFSET = 0x20B,       // as SET
    SVC_OUT_GET_ABORT = 0x20C,        // p1 int16*: 1 when the user stopped the job
    SVC_OUT_SET_CLIP_WINDOW = 0x20D,  // p1 double[4] top, left, bottom, right
    SVC_OUT_GET_CLIP_WINDOW = 0x20E,
    SVC_OUT_WRITE_RAW = 0x20F,   // p1 the bytes, p2 their length (0: up to the first zero byte)
    SVC_OUT_GET_WINDOW = 0x210,  // p1 double[4] the output window, p2 double[2] (y, x) origins
    SVC_OUT_SET_WINDOW = 0x211,  // -1 for a window of 0 x 0
};
struct SvcOutRecord {
    SvcRecordHeader header;
    Document* document;  // the job's plot document
    DocObject* object;   // or null
    double y;
    double x;
};
static_assert(offsetof(SvcOutRecord, y) == 24 && sizeof(SvcOutRecord) == 40);

// Group 3: menu items. p1 the window whose menu is meant (null: the task window; for REMOVE
// every window), p2 the MenuItemRequest (for REMOVE an int32* command id).
enum : int32_t {
    SVC_MENU_ADD_ITEM = 0x301,
    SVC_MENU_REMOVE_ITEM = 0x302,
    SVC_MENU_SET_STATE = 0x303,
};
// Placements of SVC_MENU_ADD_ITEM: 1..8 the end of File, Edit, Manipulate, View, Output,
// Digitize, Text, Help; 9..30 after the anchor group 1..22; 31..37 anchors 25..31; any other
// non-zero value a popup's menu id; 0 nothing.
struct MenuItemRequest {
    SvcRecordHeader header;
    int16_t where;   // in: the placement; out: the command id, 0 when none was added
    char text[254];  // "&" before the mnemonic
    int16_t enabled;
    int16_t checked;
};
static_assert(sizeof(MenuItemRequest) == 268 && offsetof(MenuItemRequest, text) == 10 &&
              offsetof(MenuItemRequest, enabled) == 264);

// Group 4: items of item bars, p1 a SvcBarRecord.
enum : int32_t {
    SVC_BAR_ADD_ITEM = 0x401,     // p2 the BarItem; its id into SvcBarRecord::id
    SVC_BAR_SET_ENABLED = 0x402,  // value.i32; id -1 every item
    SVC_BAR_SET_HIDDEN = 0x403,
    SVC_BAR_SET_HIDDEN2 = 0x404,
    SVC_BAR_SET_PRESSED = 0x405,  // value.i16 non-zero sets the pressed bit 0x8000; no redraw
    SVC_BAR_FIND_ITEM = 0x406,    // p2 int32*: the item's index, -1 when absent
    SVC_BAR_GET_PRESSED = 0x407,  // value.i16: 0x8000 or 0
};
struct SvcBarRecord {
    SvcRecordHeader header;
    ItemBar* bar;
    int32_t id;
    union {
        int32_t i32;
        int16_t i16;
    } value;
};
static_assert(offsetof(SvcBarRecord, id) == 16 && offsetof(SvcBarRecord, value) == 20);

// Group 5: windows, resources, directories, events.
enum : int32_t {
    SVC_WIN_GET_ATTR = 0x501,  // p1 attribute, p2 SvcWinRecord: value = the attribute
    SVC_WIN_SET_ATTR = 0x502,  // p1 attribute, p2 SvcWinRecord
    SVC_WIN_BEEP = 0x503,
    SVC_WIN_DISPATCH_EVENT = 0x504,   // p1 SvcWinRecord with the toolkit event at SVC_EVENT_OFFSET
    SVC_WIN_RESOURCE_STRING = 0x505,  // p1 string id, p2 a buffer of at least 254 bytes
    SVC_WIN_SET_DIR = 0x506,          // p1 the directory: non-zero when it became current
    SVC_WIN_GET_DIR = 0x507,          // p1 buffer, p2 its size: non-zero on success
    SVC_WIN_YIELD = 0x508,            // runs the pending toolkit events
    SVC_WIN_TOOLKIT = 0x509,          // p1 const PlugToolkit** out: the host's toolkit table; 0
};
struct SvcWinRecord {
    SvcRecordHeader header;
    void* window;  // null: the application
    intptr_t value;
};
constexpr size_t SVC_EVENT_OFFSET = 16;
static_assert(offsetof(SvcWinRecord, value) == 16);

// A print job of a plug-in (the host's), and what the plug-in may know of its page.
struct PlugPrintJob;
struct PlugPrintInfo {
    double dpiX, dpiY;         // device pixels per inch
    double widthMm, heightMm;  // the page as it stands
};
enum : int32_t { PLUG_TEXT_LEFT = 0, PLUG_TEXT_RIGHT = 1, PLUG_TEXT_CONTINUE = 2 };

// Styles of the host's owner-drawn lists (ownerListNew) and flags of their items (ComboItem).
enum : uint32_t {
    PLUG_LIST_SWATCH = 0x1,         // items with PLUG_ITEM_SWATCH show a swatch of their colour
    PLUG_LIST_MARK = 0x4,           // items with PLUG_ITEM_MARK show their mark
    PLUG_LIST_WIDE_SWATCH = 0x200,  // swatches twice as wide
    PLUG_LIST_COMPARE = 0x400,      // the comparison colour beside each swatch
};
enum : int32_t {
    PLUG_ITEM_SWATCH = 0x1,
    PLUG_ITEM_MARK = 0x4,  // the mark's character in bits 8 to 15: '*' a dot, '>' a tick
};

// The toolkit calls of plug-ins: the host's GUI layer owns every window, a plug-in's dialogs
// among them, so that they behave (and are scripted in tests) as the host's. Dialogs are built
// from the plug-in's own ResSet and keep its control ids; their handlers are toolkit event
// handlers. Owners are toolkit windows (a document's, SVC_DOC_WINDOW), never native handles.
// Calls are only added at the end, each addition raising the version.
constexpr int32_t PLUG_TOOLKIT_VERSION = 5;
struct PlugToolkit {
    int32_t version;  // PLUG_TOOLKIT_VERSION of the host
    int32_t size;     // sizeof(PlugToolkit) of the host
    // Dialog id of the set, run modally over owner (null: the task window): the value given to
    // dialogEnd, 0 when it closed without one, -1 when the set has no such dialog.
    int32_t (*dialogModal)(WINDOW owner, const ResSet* set, int32_t id, EVENT_HANDLER eh,
                           intptr_t init);
    // The same shown modelessly: its window, null when the set has no such dialog.
    WINDOW(*dialogModeless)
    (WINDOW owner, const ResSet* set, int32_t id, EVENT_HANDLER eh, intptr_t init);
    // Ends a plug-in's dialog: a modal one answers value; the window is destroyed.
    void (*dialogEnd)(WINDOW dlg, int32_t value);
    // The init value the dialog was made with (0 for other windows).
    intptr_t (*dialogInit)(WINDOW dlg);
    // Controls and windows.
    WINDOW (*getCtl)(WINDOW win, int32_t id);
    char* (*getTitle)(WINDOW win, char* buf, int32_t size);
    void (*setTitle)(WINDOW win, const char* text);
    void (*setEnabled)(WINDOW win, bool enabled);
    bool (*isEnabled)(WINDOW win);
    void (*setVisible)(WINDOW win, bool visible);
    bool (*isVisible)(WINDOW win);
    void (*setChecked)(WINDOW ctl, bool checked);
    bool (*isChecked)(WINDOW ctl);
    void (*destroy)(WINDOW win);
    // List boxes and list buttons.
    void (*listAdd)(WINDOW ctl, int32_t index, const char* text);
    void (*listClear)(WINDOW ctl);
    int32_t (*listCount)(WINDOW ctl);
    char* (*listGetElt)(WINDOW ctl, int32_t index, char* buf, int32_t size);
    void (*listSetSel)(WINDOW ctl, int32_t index, bool selected);
    int32_t (*listGetSelIndex)(WINDOW ctl);
    // Timers: E_TIMER to the window.
    long (*timerCreate)(WINDOW win, long intervalMs);
    void (*timerDestroy)(long id);
    // Drawing (xvt_dwin_*) on dialogs, controls and the windows the bus records name.
    RCT* (*getClientRect)(WINDOW win, RCT* rct);
    // A control's rectangle in its dialog's coordinates: items are drawn on their dialog there.
    RCT* (*getOuterRect)(WINDOW win, RCT* rct);
    void (*getDrawCtools)(WINDOW win, DRAW_CTOOLS* ct);
    void (*setDrawCtools)(WINDOW win, const DRAW_CTOOLS* ct);
    void (*setCpen)(WINDOW win, const CPEN* pen);
    void (*setCbrush)(WINDOW win, const CBRUSH* brush);
    void (*setDrawMode)(WINDOW win, DRAW_MODE mode);
    void (*setForeColor)(WINDOW win, COLOR colour);
    void (*setBackColor)(WINDOW win, COLOR colour);
    void (*drawRect)(WINDOW win, const RCT* rct);
    void (*drawSetPos)(WINDOW win, PNT pos);
    void (*drawLine)(WINDOW win, PNT to);
    void (*drawPolygon)(WINDOW win, const PNT* pnts, int32_t count);
    void (*drawText)(WINDOW win, int32_t x, int32_t y, const char* text, int32_t len);
    void (*invalidateRect)(WINDOW win, const RCT* rct);
    // Picture id of the set (null when missing), drawn with drawPict and freed with destroy.
    WINDOW (*pictCreate)(const ResSet* set, int32_t id);
    void (*drawPict)(WINDOW win, WINDOW pict, const RCT* rct, const PNT* src, unsigned long rop);

    // Version 2: rows of a list box that allows several, and the host's owner-drawn lists on a
    // dialog's list items (swatch, mark and comparison colour, the CTL_STYLE_* bits of the
    // shell's owner-drawn controls). The item arrays stay the plug-in's: the host never frees
    // them, and a plug-in frees an array only after the list shows another one or is freed.
    bool (*listIsSel)(WINDOW ctl, int32_t index);
    OwnerCombo* (*ownerListNew)(WINDOW dlg, int32_t id, uint32_t style);
    int32_t (*ownerFree)(OwnerCombo* list);
    int32_t (*ownerSetItems)(OwnerCombo* list, ComboItem* items, int32_t count);
    int32_t (*ownerGetSelection)(OwnerCombo* list);                 // -1: none
    int32_t (*ownerSetSelection)(OwnerCombo* list, int32_t index);  // -1 clears it
    // Switches the comparison colour 0x00RRGGBB beside every swatch on or off.
    void (*ownerSetComparison)(OwnerCombo* list, int16_t on, uint32_t colour);
    int32_t (*ownerInvalidate)(OwnerCombo* list);

    // Version 3: printing on the desktop's printer. printBegin asks for the printer and its paper
    // (the host's print set-up dialog) and starts a document of that title: null when cancelled
    // or when no printer can be had. The plug-in begins and ends the pages; printEnd ends the
    // document (with abort nothing of it is printed) and frees the job: 1 when the document
    // reached the printer. Texts are of the program's code page in the sans-serif family at the
    // height printFont set, their top at y in device pixels, beginning at x, ending at x, or
    // going on where the text before ended (x then unused). printText answers the x where the
    // text ends, -1 when nothing was drawn.
    PlugPrintJob* (*printBegin)(WINDOW owner, const char* title);
    void (*printInfo)(PlugPrintJob* job, PlugPrintInfo* out);
    int32_t (*printPageBegin)(PlugPrintJob* job);
    int32_t (*printPageEnd)(PlugPrintJob* job);
    int32_t (*printEnd)(PlugPrintJob* job, int16_t abort);
    void (*printFont)(PlugPrintJob* job, int32_t height);
    int32_t (*printText)(PlugPrintJob* job, int32_t x, int32_t y, const char* text, int32_t align);
    // A control's font by family and size in points; a list box's tab stops in dialog units.
    void (*setFont)(WINDOW ctl, const char* family, int32_t points);
    void (*listSetTabs)(WINDOW ctl, const int32_t* stops, int32_t count);
    // The keyboard focus, and the selected characters of an edit (last -1: to the end).
    void (*setFocus)(WINDOW win);
    void (*setTextSel)(WINDOW ctl, int32_t first, int32_t last);

    // Version 4: opens a document file with the desktop's viewer for its type (the path handed
    // over as a file, never run as a command); false when it cannot be handed over.
    bool (*openDocument)(const char* path);

    // Version 5: drawing onto the surfaces the drawing records name. Figures one after the
    // other in pnts (counts[i] points each) filled as one shape by the alternate rule, so that
    // two circles make a ring; the clip rectangle (null: none) and the one in force (false when
    // none); the stock pens TL_PEN_BLACK, TL_PEN_HOLLOW (no pen) and TL_PEN_WHITE. A solid
    // brush is setCbrush, the exclusive-or pens setDrawMode with M_XOR and M_NOT_XOR.
    void (*drawPolyPolygon)(WINDOW win, const PNT* pnts, const int* counts, int figures);
    void (*setClip)(WINDOW win, const RCT* rct);
    bool (*getClip)(WINDOW win, RCT* rct);
    void (*setStdCpen)(WINDOW win, long which);
    // A scroll bar control's range and thumb position.
    void (*sbarSetRange)(WINDOW ctl, int min, int max);
    void (*sbarSetPos)(WINDOW ctl, int pos);
    // A timer of no window, whose proc runs on the GUI thread at each expiry (destroyed
    // with timerDestroy), and a descriptor watched from the event loop: cb runs whenever it is
    // readable, until unwatchInput.
    long (*timerCreateProc)(long intervalMs, void (*proc)(long id, void* data), void* data);
    void (*watchInput)(int fd, void (*cb)(int fd, void* data), void* data);
    void (*unwatchInput)(int fd);
};

// Group 6: settings and system services.
enum : int32_t {
    SVC_SETTINGS_GET_STRING = 0x601,  // ServiceSettingsBlock: "" when missing
    SVC_SETTINGS_SET_STRING = 0x602,  // an empty text removes the key
    SVC_SETTINGS_GET_INT = 0x603,     // 0 when missing
    SVC_SETTINGS_SET_INT = 0x604,
    SVC_SETTINGS_GET_DOUBLE = 0x605,  // 0.0 when missing
    SVC_SETTINGS_SET_DOUBLE = 0x606,
    SVC_CONTOUR_FLATTEN = 0x607,       // p1 FlattenRequest*
    SVC_CONTOUR_DROP_MARKERS = 0x608,  // p1 Contour** (in/out), p2 flags
    SVC_PROGRESS_OPEN = 0x609,         // p1 ProgressBox*, p2 non-zero: with Cancel
    SVC_PROGRESS_CLOSE = 0x60A,
    SVC_PROGRESS_SET = 0x60B,
    SVC_PROGRESS_TEXT = 0x60C,     // p2 the sub-text
    SVC_SYS_HOST_INFO = 0x60D,     // HostInfoRecord
    SVC_COL_ENTRY_TO_RGB = 0x60E,  // p1 ColourEntry*, p2 int32* 0x00RRGGBB out
    SVC_COL_RGB_TO_ENTRY = 0x60F,  // p1 ColourEntry* out, p2 int32* 0x00RRGGBB
    SVC_SYS_BUILD_PATH = 0x610,    // PathJoinRecord: 0 or -1
    SVC_SYS_SPLIT_PATH = 0x611,    // p1 path, p2 FileSpec* out: 0 or negative
    SVC_SYS_WAIT_CURSOR = 0x612,
    SVC_SYS_RESTORE_CURSOR = 0x613,
    SVC_SETTINGS_GET_LONG = 0x614,
    SVC_SETTINGS_SET_LONG = 0x615,
    SVC_SYS_DATE_TEXT = 0x616,        // p1 a buffer of 64 bytes
    SVC_SYS_TIME_TEXT = 0x617,        // p1 a buffer of 64 bytes
    SVC_SYS_INVALIDATE = 0x618,       // p1 window (null: nothing), p2 RCT* or null: all of it
    SVC_FONT_WRITE_DIR_LIST = 0x619,  // p1 0 fonts, 1 logos (others: 0), p2 the file: 0 or < 0
    // p1 source, p2 destination path. Unlike the 32-bit interface, the bytes copied, or -1, are
    // the service's answer: the destination buffer stays as the plug-in gave it.
    SVC_FILE_COPY = 0x61A,
    SVC_SYS_PROGRAM_DIR = 0x61B,    // p1 a buffer of 256 bytes
    SVC_CONTOUR_WRITE_RAW = 0x61C,  // SvcRawContourRecord: contour_writeRawFile's answer
    SVC_FONT_SCAN_DIRS = 0x61D,     // SvcListRecord
    SVC_FONT_GET_DIR_LIST = 0x61E,  // p1 DynArray** out (the host's), p2 0 fonts, 1 logos
};
struct ServiceSettingsBlock {
    SvcRecordHeader header;
    char section[64];
    char key[64];
    union {
        char text[128];  // at most 127 characters
        int32_t i32;
        double d;
    } value;
};
static_assert(sizeof(ServiceSettingsBlock) == 264 && offsetof(ServiceSettingsBlock, value) == 136);

// The host fills only languageSet, the version, section and product; the rest is the plug-in's.
#pragma pack(push, 2)
struct HostInfoRecord {
    SvcRecordHeader header;
    char reserved1[16];
    int32_t languageSet;
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t versionBuild;
    char section[32];
    char product[254];
    char reserved2[4];
};
#pragma pack(pop)
static_assert(sizeof(HostInfoRecord) == 330 && offsetof(HostInfoRecord, languageSet) == 24 &&
              offsetof(HostInfoRecord, section) == 40 && offsetof(HostInfoRecord, product) == 72);

struct PathJoinRecord {
    SvcRecordHeader header;
    FileSpec file;
    int16_t shorten;  // non-zero: a path longer than 32 characters is shortened for display
    char path[256];   // out
};
static_assert(offsetof(PathJoinRecord, shorten) == 538 && offsetof(PathJoinRecord, path) == 540);

struct SvcRawContourRecord {
    SvcRecordHeader header;
    int32_t flags;
    const char* path;
    const void* header2;  // PointStreamHeader or null
    void* loops;          // the loop list (Path*)
};
struct SvcListRecord {
    SvcRecordHeader header;
    int32_t list;  // 0 fonts, 1 logos
};
static_assert(offsetof(SvcRawContourRecord, path) == 16 &&
              offsetof(SvcRawContourRecord, loops) == 32);

// Group 7: document services; p1 a SvcDocRecord (SVC_DOC_SAVE: SvcSaveRecord).
enum : int32_t {
    SVC_DOC_DESELECT_ALL = 0x701,
    SVC_DOC_SELECT = 0x702,  // value non-zero: at the head of the selection chain
    SVC_DOC_UNSELECT = 0x703,
    SVC_DOC_SET_MODIFIED = 0x704,
    SVC_DOC_SAVE = 0x705,         // 2 when saved
    SVC_DOC_OBJECT_INFO = 0x706,  // p2 the path of the information file: 0 or < 0
};
struct SvcDocRecord {
    SvcRecordHeader header;
    Document* document;
    DocObject* object;
    int32_t value;
};
struct SvcSaveRecord {
    SvcRecordHeader header;
    Document* document;
    int16_t askName;
    char path[256];  // empty: the document's own file, or the question
    int32_t flags;
    int32_t* format;  // in/out
};
static_assert(offsetof(SvcDocRecord, value) == 24 && offsetof(SvcSaveRecord, path) == 18 &&
              offsetof(SvcSaveRecord, flags) == 276 && offsetof(SvcSaveRecord, format) == 280);

// Group 9: memory, the host's container modules, temporary files, plug-in lookup.
enum : int32_t {
    SVC_MEM_ALLOC = 0x901,    // p1 void** out, p2 size: a zero-filled block, null when short
    SVC_MEM_REALLOC = 0x902,  // p1 void** in/out, p2 size: null on failure (the old block stays)
    SVC_MEM_FREE = 0x903,
    SVC_MEM_LIST_MODULE = 0x904,  // p1 out: the list registry
    SVC_MEM_ARRAY_MODULE = 0x905,
    SVC_MEM_CONTOUR_MODULE = 0x906,
    SVC_MEM_PATH_MODULE = 0x907,
    // p1 a buffer of 256 bytes for the full path, p2 int32* the open descriptor: 0; -1 when no
    // file could be made (the descriptor -1, the buffer unchanged).
    SVC_FILE_TEMP = 0x908,
    SVC_FILE_DELETE = 0x909,  // p1 a path: its base name is deleted in the temp directory
    SVC_PLUG_FIND = 0x90A,    // p1 plug-in id, p2 intptr_t* out: its bus listener, 0 when none
};

// Group 12: document queries; p1 the Document, p2 the out pointer.
enum : int32_t {
    SVC_DOC_OBJECT_COUNT = 0xC01,     // int32*
    SVC_DOC_SELECTION_COUNT = 0xC02,  // int32*
    SVC_DOC_FIRST_OBJECT = 0xC03,     // DocObject**: the back-most
    SVC_DOC_NEXT_OBJECT = 0xC04,      // DocObject** in/out: the next towards the front
    SVC_DOC_FIRST_SELECTED = 0xC05,
    SVC_DOC_NEXT_SELECTED = 0xC06,
    SVC_DOC_WINDOW = 0xC07,     // void**: the document's window
    SVC_DOC_MODE = 0xC08,       // int32*: 0x10 node edit, 0x20 output copy, 0x80 text edit
    SVC_DOC_MEASURE = 0xC09,    // SvcUnitRecord*
    SVC_DOC_TITLE = 0xC0A,      // a buffer of 256 bytes: the file name
    SVC_DOC_PAGE_SIZE = 0xC0B,  // double[2]: height, width (mm; -1.0 when unset)
    SVC_DOC_INFO = 0xC0C,       // const char* const**: eight information texts, then the remarks
    SVC_DOC_VIEW = 0xC0D,       // SvcViewRecord*: how the window shows the world
};
// The drawing area in window pixels and the world point at its left and bottom edges: a world
// point (x, y) shows at h = (x - originX) * pixelsPerMmX + left, v = bottom - (y - originY) *
// pixelsPerMmY.
struct SvcViewRecord {
    int16_t top, left, bottom, right;
    double originX, originY;
    double pixelsPerMmX, pixelsPerMmY;
};
static_assert(offsetof(SvcViewRecord, originX) == 8 && sizeof(SvcViewRecord) == 40);
struct SvcUnitRecord {
    SvcRecordHeader header;
    int32_t unit;   // 0 millimetre, 1 inch, 2 point
    double factor;  // from millimetres to the unit
    char text[8];   // " mm", "\"", " pt"
};
static_assert(offsetof(SvcUnitRecord, factor) == 16 && offsetof(SvcUnitRecord, text) == 24);

struct BitmapHandle;
struct BitmapInfo;
struct ColourTable;

// Groups 8 and 11 take p1 as an object record: its three values mean what each service says.
struct SvcObjectRecord {
    SvcRecordHeader header;
    Document* document;
    DocObject* object;  // null: the selection, where the service allows it
    intptr_t first;     // kind, flag, undo code, or an out pointer
    intptr_t second;    // undo mask, flag, or an out pointer
    intptr_t third;     // count
};
static_assert(offsetof(SvcObjectRecord, object) == 16 && offsetof(SvcObjectRecord, first) == 24 &&
              offsetof(SvcObjectRecord, second) == 32 && offsetof(SvcObjectRecord, third) == 40 &&
              sizeof(SvcObjectRecord) == 48);

// Group 8: objects. p1 a SvcObjectRecord (SVC_OBJ_IMPORT_FILE: a SvcImportRecord).
enum : int32_t {
    SVC_OBJ_INVALIDATE = 0x801,
    SVC_OBJ_NEW = 0x802,          // first: the kind; the new object into object, not yet listed
    SVC_OBJ_READ_LOOPS = 0x805,   // first out: the Path* of the contour file's loops, 0 on failure
    SVC_OBJ_LOAD_EXTENT = 0x806,  // first: the Path*, second: ProgressBox*; p2 the flags
    SVC_OBJ_UPDATE = 0x807,       // first: invalidate the old area, second: the new one
    SVC_OBJ_IMPORT_FILE = 0x808,
    SVC_OBJ_SET_HIDDEN_IMAGE = 0x809,  // first: hide (object null: the selection)
    SVC_OBJ_SET_IMAGE_HIDDEN = 0x80A,  // first: hide, the image alone when it hides
    SVC_OBJ_FINISH_IMPORT = 0x80B,     // object: the replaced source or null, first: SVC_IMPORT_F_*
};
// The flags of SVC_OBJ_FINISH_IMPORT.
enum : int32_t {
    SVC_IMPORT_F_EDIT = 0x10,        // the new object's property dialog decides whether it stays
    SVC_IMPORT_F_TAKE_PLACE = 0x40,  // it takes the source's position and size
    SVC_IMPORT_F_REPLACE_SOURCE = 0x80,  // the source is deleted in the same undo step
};
// The undo step of the import command, which plug-ins that import pass as fifth value.
constexpr int32_t SVC_IMPORT_UNDO_CODE = 46;
struct SvcImportRecord {
    SvcRecordHeader header;
    Document* document;
    intptr_t second;  // the import's own values, passed through
    const char* path;
    int32_t flags;  // 1, 2, 4, 8 as they are; 0x10, 0x20, 0x40 the import's 0x40, 0x10, 0x20
    intptr_t fifth;
    intptr_t seventh;
    intptr_t eighth;
};
static_assert(offsetof(SvcImportRecord, path) == 24 && offsetof(SvcImportRecord, flags) == 32 &&
              offsetof(SvcImportRecord, fifth) == 40 && offsetof(SvcImportRecord, eighth) == 56);

// Group 10: the running output job. p1 and p2 point to the values named, in millimetres; a null
// pointer is skipped.
enum : int32_t {
    SVC_JOB_IS_PRINTING = 0xA01,  // the answer: non-zero while the output goes to the printer
    SVC_JOB_DEVICE_NAME = 0xA02,  // p1 buffer, p2 the most characters (0 to 254)
    SVC_JOB_ORIGIN = 0xA03,       // double x, double y
    SVC_JOB_PAGE_SIZE = 0xA04,    // double width, double height
    SVC_JOB_AREA = 0xA05,         // double usable width, height
    SVC_JOB_SCALE = 0xA06,        // double
    SVC_JOB_EXTENT = 0xA07,       // double width, height of the output window (with margins)
    SVC_JOB_RESOLUTION = 0xA08,   // double device units per mm in x, in y
    SVC_JOB_ORIENTATION = 0xA09,  // int16 rotated, int16 mirrored
    SVC_JOB_MARGINS = 0xA10,      // double default x margin, y margin
};

// Group 11: undo, p1 a SvcObjectRecord: first the undo code (its text is string 5100 + code),
// second the mask, third the count. The undo function's answer as int16, widened.
enum : int32_t {
    SVC_UNDO_BEGIN = 0xB01,
    SVC_UNDO_END = 0xB02,
    SVC_UNDO_BEGIN_GROUP = 0xB03,
    SVC_UNDO_END_GROUP = 0xB04,
    SVC_UNDO_RECORD_NEW = 0xB05,
    SVC_UNDO_RECORD_LIST = 0xB06,
    SVC_UNDO_WRITE_OBJECT = 0xB07,  // answers 0
    SVC_UNDO_BEGIN_STEP = 0xB08,
    SVC_UNDO_TELL = 0xB09,
};

// Group 13: attributes of one object; p1 the DocObject, p2 the value.
enum : int32_t {
    SVC_ATTR_GET_COLOUR = 0xD01,       // ColourEntry out
    SVC_ATTR_SET_COLOUR = 0xD02,       // ColourEntry in
    SVC_ATTR_GET_KIND = 0xD03,         // int32
    SVC_ATTR_IS_SELECTED = 0xD04,      // int16
    SVC_ATTR_IS_GROUP_MEMBER = 0xD05,  // int16
    SVC_ATTR_IS_INTERNAL = 0xD06,      // int16
    SVC_ATTR_IS_TEXT_CARRIER = 0xD07,  // int16
    SVC_ATTR_IS_LINKED_TEXT = 0xD08,   // int16
    SVC_ATTR_CAN_2 = 0xD09,            // int16
    SVC_ATTR_SOURCE_FILE = 0xD0A,      // a buffer of 256 bytes: the join's answer
    SVC_ATTR_GET_POSITION = 0xD0B,     // double x, y
    SVC_ATTR_SET_POSITION = 0xD0C,
    SVC_ATTR_GET_SIZE = 0xD0D,  // double width, height as shown
    SVC_ATTR_SET_SIZE = 0xD0E,
    SVC_ATTR_GET_PLUGDATA = 0xD0F,  // PlugDataList**
    SVC_ATTR_SET_PLUGDATA = 0xD10,
    SVC_ATTR_GET_CAPS = 0xD11,  // int32
    SVC_ATTR_SET_CAPS = 0xD12,
    SVC_ATTR_SHORT_NAME = 0xD13,   // a buffer of 256 bytes
    SVC_ATTR_TEXT_LENGTH = 0xD14,  // int32
    SVC_ATTR_TEXT = 0xD15,         // char*** out: the address of the text pointer
    SVC_ATTR_BOUNDS = 0xD16,       // double width, height of the world bounds
    SVC_ATTR_GET_ID = 0xD17,       // int32
    SVC_ATTR_DESC_LENGTH = 0xD18,  // int32
    SVC_ATTR_DESCRIPTION = 0xD19,  // a buffer of the length + 1 bytes at least
    SVC_ATTR_GET_RGB = 0xD1A,      // uint32 0x00RRGGBB with the flag byte, as the object keeps it
    SVC_ATTR_SET_RGB = 0xD1B,
    SVC_ATTR_GET_ENTRY = 0xD1C,  // ColourEntry as the object keeps it (also an unnamed one)
    SVC_ATTR_SET_ENTRY = 0xD1D,
    SVC_ATTR_GEOMETRY = 0xD1E,  // SvcGeometryRecord out
};
// Where an object lies: its box before (raw) and after the transform, top, left, bottom, right in
// millimetres; its eight handles (x, y); its rotation in degrees, counter-clockwise; its window
// rectangle (with the handles' room).
struct SvcGeometryRecord {
    double raw[4];
    double box[4];
    double handles[16];
    double rotation;
    int16_t windowTop, windowLeft, windowBottom, windowRight;
};
static_assert(offsetof(SvcGeometryRecord, rotation) == 192 && sizeof(SvcGeometryRecord) == 208);

// Group 14: colour tables; p1 the ColourTable unless noted. File specifications are FileSpec.
enum : int32_t {
    SVC_COL_TABLE_READ = 0xE01,         // p1 ColourTable** out, p2 FileSpec*
    SVC_COL_TABLE_WRITE = 0xE02,        // p2 FileSpec*
    SVC_COL_TABLE_FREE = 0xE03,         // the table itself is freed too
    SVC_COL_TABLE_NAME = 0xE04,         // p2 a buffer of 254 bytes at least
    SVC_COL_TABLE_ENTRIES = 0xE05,      // p2 DynArray** out: the table's own entries
    SVC_COL_TABLE_COPY = 0xE06,         // p2 FileSpec* out
    SVC_COL_TABLE_OPEN_DIALOG = 0xE07,  // p1 FileSpec* in/out
    SVC_COL_TABLE_SAVE_DIALOG = 0xE08,  // p1 FileSpec* in/out
    SVC_COL_RECENT_ADD = 0xE09,         // p1 FileSpec*
    SVC_COL_RECENT_GET = 0xE0A,         // p1 FileSpec[] out, p2 the count (at most 10)
    SVC_COL_RECENT_SET = 0xE0B,         // p1 FileSpec[], p2 the count (at most 10)
};

// Group 15: images; p1 a SvcImageRecord. Images that 0xF03, 0xF10 and 0xF12 hand out belong to
// the plug-in until it frees them with 0xF07.
struct SvcImageRecord {
    SvcRecordHeader header;
    BitmapHandle* image;
    BitmapInfo* info;
    char* path;      // in (0xF0E: in and out, 256 bytes)
    intptr_t value;  // target, row, result or in/out value, by service
    intptr_t extra;  // rectangle, buffer, result or parameter, by service
};
static_assert(offsetof(SvcImageRecord, image) == 8 && offsetof(SvcImageRecord, info) == 16 &&
              offsetof(SvcImageRecord, path) == 24 && offsetof(SvcImageRecord, value) == 32 &&
              offsetof(SvcImageRecord, extra) == 40 && sizeof(SvcImageRecord) == 48);
enum : int32_t {
    SVC_IMG_PROBE = 0xF01,  // path, info: the probe's answer
    SVC_IMG_INFO = 0xF02,   // image, info
    SVC_IMG_LOAD = 0xF03,   // path, info, value the request flags: the image into image
    SVC_IMG_LOCK = 0xF05,
    SVC_IMG_UNLOCK = 0xF06,
    SVC_IMG_FREE = 0xF07,
    SVC_IMG_DRAW = 0xF08,         // value non-zero: the view being drawn; extra the RCT*
    SVC_IMG_GET_BITS = 0xF09,     // value out: the packed DIB
    SVC_IMG_PALETTE = 0xF0A,      // extra: RGB triples out
    SVC_IMG_ROW = 0xF0C,          // value the row (bottom first), extra the buffer
    SVC_IMG_OPEN_DIALOG = 0xF0E,  // path in/out, value out the result, extra int32* filter index
    SVC_IMG_FILTER_TEXT = 0xF0F,  // p1 a buffer of BMP_FILTER_TEXT_SIZE bytes
    SVC_IMG_TO_GREY8 = 0xF10,     // value flags; the new image into extra, 0 on failure
    SVC_IMG_PRINT = 0xF11,        // extra: four doubles, the placement in millimetres
    SVC_IMG_ROTATE90 = 0xF12,     // value flags; extra in: double* the angle, out: the new image
};
