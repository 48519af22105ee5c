// The message classes and codes of the message bus and the header every bus record begins with.
// Plug-ins are built from this same header: they see exactly these codes and this record layout.
#pragma once

#include <cstddef>
#include <cstdint>

struct Document;
struct DocObject;
struct ItemBar;
struct XvtWinHandle;  // the toolkit's window handle (WINDOW)

// A message code: the low 8 bits number the message within its class, each class owns one bit
// above them. A listener hears a message when its mask and the code's class bits share a bit.
constexpr uint32_t MSG_CLASS_PROGRESS = 0x00010000u;
constexpr uint32_t MSG_CLASS_VIEW = 0x00020000u;
constexpr uint32_t MSG_CLASS_PLOT_DRIVER = 0x00040000u;
constexpr uint32_t MSG_CLASS_TOOL = 0x00080000u;
constexpr uint32_t FONT_DRV_GROUP = 0x00100000u;
constexpr uint32_t MSG_CLASS_APP = 0x00200000u;
constexpr uint32_t MSG_CLASS_PLUGOBJ = 0x00400000u;
constexpr uint32_t MSG_CLASS_PRINT_DRIVER = 0x00800000u;
constexpr uint32_t MSG_CLASS_IMPORT_FILTER = 0x01000000u;
constexpr uint32_t MSG_CLASS_VECTOR_IMPORT = 0x02000000u;
constexpr uint32_t MSG_CLASS_DRAW = 0x04000000u;
constexpr uint32_t MSG_CLASS_DOCUMENT = 0x08000000u;
constexpr uint32_t MSG_CLASS_BAR = 0x10000000u;
constexpr uint32_t MSG_CLASS_MENU = 0x20000000u;
constexpr uint32_t MSG_CLASS_OUTLINE = 0x40000000u;
constexpr uint32_t MSG_CLASS_JOB = 0x80000000u;

// Progress window redirection.
constexpr uint32_t MSG_PROGRESS_OPEN = 0x00010001u;
constexpr uint32_t MSG_PROGRESS_UPDATE = 0x00010003u;
constexpr uint32_t MSG_PROGRESS_CLOSE = 0x00010004u;

// Views and colour tables.
constexpr uint32_t MSG_VIEW_CHANGED = 0x00020001u;
constexpr uint32_t MSG_COLOUR_TABLE_CHANGED = 0x00020002u;

// A plug-in taking over a plotter's output.
constexpr uint32_t MSG_PLOT_DRIVER_QUERY = 0x00040001u;
constexpr uint32_t MSG_PLOT_DRIVER_PORTS = 0x00040002u;
constexpr uint32_t MSG_PLOT_DRIVER_SETUP = 0x00040003u;
constexpr uint32_t MSG_PLOT_DRIVER_RELEASE = 0x00040004u;
constexpr uint32_t MSG_PLOT_PORT_WRITE = 0x0004000Fu;
constexpr uint32_t MSG_PLOT_PORT_EXTRA = 0x00040010u;

// Tool choice.
constexpr uint32_t MSG_TOOL_SELECTED = 0x00080001u;

// Font and logo driver protocol.
constexpr uint32_t FONT_DRV_OPEN = 0x00100001u;
constexpr uint32_t FONT_DRV_CLOSE = 0x00100002u;
constexpr uint32_t FONT_DRV_INFO = 0x00100003u;
constexpr uint32_t FONT_DRV_GLYPH_METRICS = 0x00100004u;
constexpr uint32_t FONT_DRV_KERNING = 0x00100005u;
constexpr uint32_t FONT_DRV_POINTS = 0x00100006u;
constexpr uint32_t FONT_DRV_FILE_FILTER = 0x00100007u;
constexpr uint32_t FONT_DRV_PROBE = 0x00100008u;
constexpr uint32_t FONT_DRV_COPY = 0x00100009u;
constexpr uint32_t FONT_DRV_DELETE = 0x0010000Au;
constexpr uint32_t FONT_DRV_CLAIM_PATH = 0x0010000Bu;
constexpr uint32_t FONT_DRV_LIST_SOURCES = 0x0010000Cu;
constexpr uint32_t FONT_DRV_LIST_SIZE = 0x0010000Du;
constexpr uint32_t FONT_DRV_LIST = 0x0010000Eu;

// Program life cycle.
constexpr uint32_t MSG_APP_QUERY_QUIT = 0x00200001u;
constexpr uint32_t MSG_APP_READY = 0x00200002u;
constexpr uint32_t MSG_APP_CLEANUP = 0x00200003u;

// Requests to the owner of a plug-in object.
constexpr uint32_t MSG_PLUGOBJ_EDIT = 0x00400001u;
constexpr uint32_t MSG_PLUGOBJ_DELETE = 0x00400002u;
constexpr uint32_t MSG_PLUGOBJ_DRAW = 0x00400003u;
constexpr uint32_t MSG_PLUGOBJ_CHECK = 0x00400004u;
constexpr uint32_t MSG_PLUGOBJ_PLACE = 0x00400005u;
constexpr uint32_t MSG_PLUGOBJ_LOAD_FILE = 0x00400007u;
constexpr uint32_t MSG_PLUGOBJ_STATUS = 0x00400008u;
constexpr uint32_t MSG_PLUGOBJ_LOADED = 0x00400009u;
constexpr uint32_t MSG_PLUGOBJ_DESC_LENGTH = 0x0040000Au;
constexpr uint32_t MSG_PLUGOBJ_DESCRIPTION = 0x0040000Bu;

// A plug-in taking over Windows printing.
constexpr uint32_t MSG_PRINT_DRIVER_QUERY = 0x00800001u;
constexpr uint32_t MSG_PRINT_DRIVER_HOOKS = 0x00800002u;
constexpr uint32_t MSG_PRINT_DRIVER_SETUP = 0x00800003u;
constexpr uint32_t MSG_PRINT_DRIVER_RELEASE = 0x00800004u;
constexpr uint32_t MSG_PRINT_DEVICE_BEGIN = 0x00800005u;
constexpr uint32_t MSG_PRINT_DEVICE_END = 0x00800006u;
constexpr uint32_t MSG_PRINT_DOC_BEGIN = 0x00800007u;
constexpr uint32_t MSG_PRINT_DOC_END = 0x00800008u;
constexpr uint32_t MSG_PRINT_PAGE_BEGIN = 0x00800009u;
constexpr uint32_t MSG_PRINT_PAGE_END = 0x0080000Au;
constexpr uint32_t MSG_PRINT_RAW_OUTPUT = 0x0080000Fu;

// Bitmap import filters.
constexpr uint32_t MSG_IMPORT_FILTER_TEXT = 0x01000001u;
constexpr uint32_t MSG_IMPORT_PROBE = 0x01000002u;
constexpr uint32_t MSG_IMPORT_LOAD = 0x01000003u;

// Vector import.
constexpr uint32_t MSG_VECTOR_IMPORT_BEGIN = 0x02000001u;
constexpr uint32_t MSG_VECTOR_IMPORT_END = 0x02000002u;

// Drawing of objects and filled areas.
constexpr uint32_t MSG_DRAW_ATTR_RESET = 0x04000001u;
constexpr uint32_t MSG_DRAW_FILL_BEGIN = 0x04000002u;
constexpr uint32_t MSG_DRAW_FILL_END = 0x04000003u;
constexpr uint32_t MSG_DRAW_OBJECT_BEGIN = 0x04000004u;
constexpr uint32_t MSG_DRAW_OBJECT_END = 0x04000005u;
constexpr uint32_t MSG_DRAW_PRINT_OBJECT_BEGIN = 0x04000006u;
constexpr uint32_t MSG_DRAW_PRINT_OBJECT_END = 0x04000007u;
constexpr uint32_t MSG_DRAW_EDIT_OBJECT = 0x04000008u;
constexpr uint32_t MSG_DRAW_OBJECT_LOADED = 0x04000009u;

// Document windows.
constexpr uint32_t MSG_DOC_BAR_CREATED = 0x08000001u;
constexpr uint32_t MSG_DOC_PAINT_BEGIN = 0x08000004u;
constexpr uint32_t MSG_DOC_PAINT_END = 0x08000005u;
constexpr uint32_t MSG_DOC_ACTIVATED = 0x08000006u;

// Item bars.
constexpr uint32_t MSG_BAR_CREATE = 0x10000001u;
constexpr uint32_t MSG_BAR_ITEM_EVENT = 0x10000002u;
constexpr uint32_t MSG_BAR_DESTROY = 0x10000003u;

// Menus.
constexpr uint32_t MSG_MENU_BUILD = 0x20000001u;
constexpr uint32_t MSG_MENU_UPDATE = 0x20000002u;
constexpr uint32_t MSG_MENU_COMMAND = 0x20000003u;

// Outline passes of objects.
constexpr uint32_t MSG_OUTLINE_BEGIN = 0x40000001u;
constexpr uint32_t MSG_OUTLINE_END = 0x40000002u;
constexpr uint32_t MSG_OUTLINE_PATH_BEGIN = 0x40000003u;
constexpr uint32_t MSG_OUTLINE_PATH_END = 0x40000004u;

// Output jobs.
constexpr uint32_t MSG_JOB_WINDOW_OPEN = 0x80000001u;
constexpr uint32_t MSG_JOB_WINDOW_CLOSE = 0x80000002u;
constexpr uint32_t MSG_JOB_RUN_BEGIN = 0x80000003u;
constexpr uint32_t MSG_JOB_RUN_END = 0x80000004u;
constexpr uint32_t MSG_JOB_SEGMENT_BEGIN = 0x80000005u;
constexpr uint32_t MSG_JOB_SEGMENT_END = 0x80000006u;
constexpr uint32_t MSG_JOB_OBJECTS_BEGIN = 0x80000007u;
constexpr uint32_t MSG_JOB_OBJECTS_END = 0x80000008u;
constexpr uint32_t MSG_JOB_REPLAY_BEGIN = 0x80000009u;
constexpr uint32_t MSG_JOB_REPLAY_END = 0x8000000Au;
constexpr uint32_t MSG_JOB_PATH_CACHED = 0x8000000Bu;
constexpr uint32_t MSG_JOB_OBJECT_PATH = 0x8000000Cu;
constexpr uint32_t MSG_JOB_OPTION_BAR = 0x8000000Du;
constexpr uint32_t MSG_JOB_OPTION_BAR2 = 0x8000000Eu;
constexpr uint32_t MSG_JOB_LEGEND = 0x8000000Fu;
constexpr uint32_t MSG_JOB_LEGEND_DONE = 0x80000010u;
constexpr uint32_t MSG_JOB_WANT_CACHE = 0x80000011u;
constexpr uint32_t MSG_JOB_SEGMENTED = 0x80000012u;
constexpr uint32_t MSG_PS_OBJECT_COLOUR = 0x80000013u;
constexpr uint32_t MSG_JOB_SEGMENT_WINDOW = 0x80000014u;
constexpr uint32_t MSG_JOB_PLOTWIN_15 = 0x80000015u;
constexpr uint32_t MSG_JOB_PLOTWIN_16 = 0x80000016u;
constexpr uint32_t MSG_JOB_PRINT_17 = 0x80000017u;
constexpr uint32_t MSG_JOB_PRINT_18 = 0x80000018u;

// The first fields of every bus record. The sender clears the whole record before filling it and
// sets `size` to the size of its record; the records belong to the sender and are valid only
// during the send.
struct BusRecordHeader {
    int32_t tag;  // BUSREC_*
    int32_t size;
    Document* document;  // or 0; item-bar records: the bar window's data word
    DocObject* object;   // or 0
};
static_assert(sizeof(BusRecordHeader) == 8 + 2 * sizeof(void*), "one layout for host and plug-ins");

// Record kinds (the tag field).
constexpr int32_t BUSREC_OBJECT = 0x4701;
constexpr int32_t BUSREC_JOB = 0x4702;
constexpr int32_t BUSREC_MENU = 0x4703;
constexpr int32_t BUSREC_BAR = 0x4704;
constexpr int32_t BUSREC_DRAW = 0x4705;
constexpr int32_t BUSREC_VECTOR_IMPORT = 0x4706;
constexpr int32_t BUSREC_IMAGE = 0x4707;
constexpr int32_t BUSREC_PRINT_SETUP = 0x4708;
constexpr int32_t BUSREC_PRINT_HOOKS = 0x4709;
constexpr int32_t BUSREC_PRINT_OUTPUT = 0x470A;
constexpr int32_t BUSREC_PLUGOBJ_FILE = 0x470B;
constexpr int32_t BUSREC_PLUGOBJ_DRAW = 0x470C;
constexpr int32_t BUSREC_PLUGOBJ_STATUS = 0x470D;
constexpr int32_t BUSREC_QUIT = 0x470E;
constexpr int32_t BUSREC_FONT_DRV = 0x470F;
constexpr int32_t BUSREC_TOOL = 0x4710;
constexpr int32_t BUSREC_SEGMENT = 0x4711;
constexpr int32_t BUSREC_PLOT_SETUP = 0x4712;
constexpr int32_t BUSREC_PLOT_PORTS = 0x4713;
constexpr int32_t BUSREC_PLOT_WRITE = 0x4714;

// The records of the kinds whose fields the bus fixes. Pointers and handles are pointer-sized, so
// on 64-bit Linux the fields lie further apart than in the system's 32-bit layout; the order is
// kept and `size` is always sizeof the record. The remaining kinds (vector import, image, print
// set-up) are laid out by the modules that send them, the font driver request by the
// font manager.

// BUSREC_OBJECT, and BUSREC_QUIT with the current document: the header alone.
using BusObjectRecord = BusRecordHeader;

struct BusJobRecord {  // BUSREC_JOB
    BusRecordHeader header;
    intptr_t value;  // message-specific: a device path, a CMYK colour record, else 0
};

struct BusMenuRecord {  // BUSREC_MENU
    BusRecordHeader header;
    XvtWinHandle* window;  // the window of the command; 0 for build and update
    int16_t command;
};

struct BusBarRecord {  // BUSREC_BAR; header.document holds the bar window's data word
    BusRecordHeader header;
    ItemBar* bar;
    int32_t itemId;  // the item event's fields, 0 for the other bar messages
    int16_t value;
    int16_t control;
    int16_t shift;
};

// A drawing surface: a window or an off-screen picture of the GUI layer, named by its window
// handle. No native drawing context or window exists; a listener draws into a surface with the
// toolkit's drawing calls (xvt_dwin_*), which accept it like any window.
using DrawSurface = XvtWinHandle*;

struct BusDrawRecord {  // BUSREC_DRAW
    BusRecordHeader header;
    XvtWinHandle* window;  // the document's window
    DrawSurface surface;   // where the object is drawn: the window, a picture or a printer page
    // Two print values; for the fill messages the brush colour (0x00RRGGBB) and the raster
    // operation, which a listener may change.
    intptr_t value1;
    int32_t value2;
    int32_t outputMode;  // 1 GDI, 2 PostScript, 0 for the fill messages
};

struct BusPrintHooksRecord {  // BUSREC_PRINT_HOOKS
    BusRecordHeader header;
    int32_t steps;  // out: the print steps taken over
};

// BUSREC_PRINT_OUTPUT and BUSREC_PLOT_WRITE: bytes for the printer or the plotter port.
struct BusBytesRecord {
    BusRecordHeader header;
    const char* bytes;
    int32_t length;
};

struct BusPlugObjFileRecord {  // BUSREC_PLUGOBJ_FILE
    BusRecordHeader header;
    const char* fileName;
    double box[4];  // out: the bounding box of what was loaded
};

struct BusPlugObjDrawRecord {  // BUSREC_PLUGOBJ_DRAW
    BusRecordHeader header;
    int32_t flags;          // PLUGOBJ_DRAW_F_*
    XvtWinHandle* window;   // the document window on screen; 0 for output
    double box[4];          // top, left, bottom, right: window pixels; in output device-window mm
    intptr_t printContext;  // the printer's drawing context while printing (flag 0x2), else 0
    double rotation;        // 90.0 when a plot preview is drawn rotated, else 0
};

// Bits of BusPlugObjDrawRecord::flags.
constexpr int32_t PLUGOBJ_DRAW_F_OUTPUT = 0x1;      // the document is an output copy
constexpr int32_t PLUGOBJ_DRAW_F_PRINTER = 0x2;     // the output device is the printer
constexpr int32_t PLUGOBJ_DRAW_F_POSTSCRIPT = 0x4;  // that printer takes PostScript
constexpr int32_t PLUGOBJ_DRAW_F_ROTATED = 0x8;     // the output is turned by 90 degrees

struct BusPlugObjStatusRecord {  // BUSREC_PLUGOBJ_STATUS
    BusRecordHeader header;
    int32_t value;  // out: shown in the status line
};

struct BusToolRecord {  // BUSREC_TOOL; header.object holds the document's current object
    BusRecordHeader header;
    int32_t zero;
    int32_t toolId;
};

struct BusSegmentRecord {  // BUSREC_SEGMENT
    BusRecordHeader header;
    int32_t column;
    int32_t row;
};

// The record of the job's path messages (BUSREC_JOB): MSG_JOB_REPLAY_BEGIN and _END carry the
// one-loop path of a captured loop, MSG_JOB_PATH_CACHED the object's new cache path and
// MSG_JOB_OBJECT_PATH its complete path when it has been drawn. A listener that replaces the path
// at MSG_JOB_REPLAY_BEGIN takes over the one it replaced; what stands in the record afterwards is
// replayed and then destroyed. A listener that needs the cache answers MSG_JOB_WANT_CACHE by
// setting answer to 1.
struct PlotJobRecord {
    BusRecordHeader header;
    void* path;
    int32_t answer;
};

// MSG_JOB_SEGMENT_WINDOW (tag BUSREC_SEGMENT): the copy grid of the page.
struct SegmentWindowRecord {
    BusRecordHeader header;
    int32_t zero;
    int32_t copiesAlong, copiesAcross;
    double pitchAlong, pitchAcross;
    double copyOffsetAlong, copyOffsetAcross;
};

struct BusPlotPortsRecord {  // BUSREC_PLOT_PORTS
    BusRecordHeader header;
    int32_t functions;  // out: the port functions taken over
};

// Host and plug-ins are built from these same lines; the layouts below are those of 64-bit Linux.
static_assert(sizeof(void*) == 8, "the bus records are laid out for LP64");
static_assert(offsetof(BusRecordHeader, document) == 8 && offsetof(BusRecordHeader, object) == 16);
static_assert(sizeof(BusJobRecord) == 32 && offsetof(BusJobRecord, value) == 24);
static_assert(sizeof(BusMenuRecord) == 40 && offsetof(BusMenuRecord, command) == 32);
static_assert(sizeof(BusBarRecord) == 48 && offsetof(BusBarRecord, itemId) == 32 &&
              offsetof(BusBarRecord, value) == 36 && offsetof(BusBarRecord, control) == 38 &&
              offsetof(BusBarRecord, shift) == 40);
static_assert(sizeof(BusDrawRecord) == 56 && offsetof(BusDrawRecord, value1) == 40 &&
              offsetof(BusDrawRecord, value2) == 48 && offsetof(BusDrawRecord, outputMode) == 52);
static_assert(sizeof(BusPrintHooksRecord) == 32 && offsetof(BusPrintHooksRecord, steps) == 24);
static_assert(sizeof(BusBytesRecord) == 40 && offsetof(BusBytesRecord, length) == 32);
static_assert(sizeof(BusPlugObjFileRecord) == 64 && offsetof(BusPlugObjFileRecord, box) == 32);
static_assert(sizeof(BusPlugObjDrawRecord) == 88 && offsetof(BusPlugObjDrawRecord, window) == 32 &&
              offsetof(BusPlugObjDrawRecord, box) == 40 &&
              offsetof(BusPlugObjDrawRecord, printContext) == 72 &&
              offsetof(BusPlugObjDrawRecord, rotation) == 80);
static_assert(sizeof(BusPlugObjStatusRecord) == 32 &&
              offsetof(BusPlugObjStatusRecord, value) == 24);
static_assert(sizeof(BusToolRecord) == 32 && offsetof(BusToolRecord, toolId) == 28);
static_assert(sizeof(BusSegmentRecord) == 32 && offsetof(BusSegmentRecord, row) == 28);
static_assert(sizeof(BusPlotPortsRecord) == 32 && offsetof(BusPlotPortsRecord, functions) == 24);

// The data of MSG_PS_OBJECT_COLOUR: the object being printed (or none) and the colour whose
// percentages the host will use, which the plug-in may change.
struct ColourEntry;
struct BusPsColourRecord {
    BusRecordHeader header;
    ColourEntry* colour;
};
static_assert(sizeof(BusPsColourRecord) == 32 && offsetof(BusPsColourRecord, colour) == 24);

// Host service group 17, the printer pages of a plug-in that prints.
enum : int32_t {
    SVC_PRINT_PAGE_BEGIN = 0x1101,
    SVC_PRINT_PAGE_END = 0x1102,
    SVC_PRINT_EPS_BEGIN = 0x1103,
    SVC_PRINT_EPS_END = 0x1104,
};

// The plug-in's answer to the set-up request (the hooks request is BusPrintHooksRecord and the raw
// output BusBytesRecord).
struct BusPrintSetupRecord {  // BUSREC_PRINT_SETUP
    BusRecordHeader header;
    int32_t flags;
    double paperWidth, paperHeight;  // mm
    double xScale, yScale;
    int32_t pathLimit;
    char deviceName[32];
};
static_assert(offsetof(BusPrintSetupRecord, flags) == 24 &&
              offsetof(BusPrintSetupRecord, paperWidth) == 32 &&
              offsetof(BusPrintSetupRecord, pathLimit) == 64 &&
              offsetof(BusPrintSetupRecord, deviceName) == 68);

// The data of MSG_PLOT_DRIVER_SETUP: zero-filled by the host, filled by the plug-in that claimed
// the output device.
struct BusPlotSetupRecord {  // BUSREC_PLOT_SETUP
    BusRecordHeader header;
    int32_t flags;     // PLOT_SETUP_*
    int32_t deviceId;  // a device to make current; 0 keeps the current one
    double width;      // the job's drawing area (mm)
    double height;
    uint8_t reserved[52];
};
static_assert(sizeof(BusPlotSetupRecord) == 104 && offsetof(BusPlotSetupRecord, deviceId) == 28 &&
              offsetof(BusPlotSetupRecord, width) == 32 &&
              offsetof(BusPlotSetupRecord, reserved) == 48);

// Bits of BusPlotSetupRecord::flags: each sets (bit set) or clears one device or plot-state flag.
enum : int32_t {
    PLOT_SETUP_ENDLESS_LENGTH = 0x1,    // device FLAGS 0x1
    PLOT_SETUP_ENDLESS_WIDTH = 0x2,     // device FLAGS 0x400000
    PLOT_SETUP_Y_DOWN = 0x4,            // plot state 0x40: the plug-in's y axis runs downward
    PLOT_SETUP_STATE_200 = 0x8,         // plot state 0x200
    PLOT_SETUP_NO_WINDOW_QUERY = 0x10,  // device FLAGS 0x10 (window query) off; clear: on
    PLOT_SETUP_STATE_400 = 0x20,        // plot state 0x400
};

// Service group 16 of the host: the plot window's job bar, opening and closing the window and
// running its job (output/ui/plot_services.h). The tool combo's first entry is the first index:
// 1 on multi-pen devices (the combo starts with an extra entry), else 0. The item texts come as
// zero-ended texts one after the other, ended by an empty text. Results are 0 unless named.
enum : int32_t {
    SVC_PLOT_GET_DEVICE_ITEMS = 0x1001,   // p1 buffer, p2 int32* its size: the count, -1 too small
    SVC_PLOT_GET_SPEED_ITEMS = 0x1002,    // as 0x1001, from entry 0
    SVC_PLOT_GET_ACCEL_ITEMS = 0x1003,    // as 0x1002
    SVC_PLOT_GET_QUALITY_ITEMS = 0x1004,  // as 0x1002
    SVC_PLOT_GET_DEVICE_CHOICE = 0x1005,  // p1 int32* out: the tool choice less the first index
    SVC_PLOT_SET_DEVICE_CHOICE = 0x1006,  // p1 int32* in
    SVC_PLOT_GET_SPEED = 0x1007,          // p1 int32* out: 3 - SPEED
    SVC_PLOT_SET_SPEED = 0x1008,          // p1 int32* in: SPEED := 3 - value
    SVC_PLOT_GET_ACCEL = 0x1009,          // p1 int32* out: 3 - ACCEL
    SVC_PLOT_SET_ACCEL = 0x100A,          // p1 int32* in
    SVC_PLOT_GET_QUALITY = 0x100B,        // p1 int32* out: 9 - the plot quality
    SVC_PLOT_SET_QUALITY = 0x100C,        // p1 int32* in; the plotting step follows
    SVC_PLOT_OPEN = 0x100D,               // p1 Document*, p2 non-zero: on the printer
    SVC_PLOT_CLOSE = 0x100E,              // p1 Document*
    SVC_PLOT_SET_DEVICE_ITEMS = 0x100F,   // p1 the texts, p2 their separator: -1 short of memory
    SVC_PLOT_SET_SPEED_ITEMS = 0x1010,
    SVC_PLOT_SET_ACCEL_ITEMS = 0x1011,
    SVC_PLOT_SET_QUALITY_ITEMS = 0x1012,
    SVC_PLOT_DEVICE_CHANGED = 0x1013,   // -1 when the device refused the window query
    SVC_PLOT_SET_ITEM_HIDDEN = 0x1014,  // p1 int32* the job bar's item, p2 int16* hidden
    SVC_PLOT_GET_WINDOW = 0x1015,       // p1 double* or null: the preview's mm per pixel
    SVC_PLOT_GET_STATE = 0x1016,        // p1 int16[4]: the preview's media rectangle (pixels)
    SVC_PLOT_RUN_JOB = 0x1017,          // p1 the plot Document: -1 when the job hook refused
};

// Service group 18 of the host: objects of kind 7 made and edited for a plug-in.
//   CREATE    p1 the PlugObjectRequest: a new object owned by plugId goes to `object` (null when
//             cancelled or failed); answers 0
//   EDIT      p1 the PlugObjectRequest: the object dialog on `object`; answers its result
//   GET_TYPE  p1 the object, p2 an int32*: the object's plug-in id into *p2 (nothing when either
//             is null); answers 0
constexpr int32_t SVC_PLUGOBJ_CREATE = 0x1201;
constexpr int32_t SVC_PLUGOBJ_EDIT = 0x1202;
constexpr int32_t SVC_PLUGOBJ_GET_TYPE = 0x1203;

// Filled by the plug-in for SVC_PLUGOBJ_CREATE and SVC_PLUGOBJ_EDIT.
struct PlugObjectRequest {
    int32_t tag;   // 1
    int32_t size;  // sizeof(PlugObjectRequest)
    Document* document;
    DocObject* object;     // EDIT: the object; CREATE: out, the new object
    int32_t plugId;        // CREATE: the plug-in that owns the new object
    int32_t unused;        // 0
    const char* undoText;  // name of the undo step
    const char* label;     // content line of the object dialog
    const char* filter;    // file filter: descriptions and patterns, each followed by '|'
    char* path;        // the path proposed first; the chosen file's full path is written back here
    int32_t pathSize;  // bytes of the path buffer (0: nothing is written back)
};
static_assert(sizeof(PlugObjectRequest) == 72 && offsetof(PlugObjectRequest, plugId) == 24 &&
              offsetof(PlugObjectRequest, undoText) == 32 &&
              offsetof(PlugObjectRequest, path) == 56 &&
              offsetof(PlugObjectRequest, pathSize) == 64);
