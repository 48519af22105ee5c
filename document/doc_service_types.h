// The types that the document model's services records (document/doc_services.h) share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/services_record.h"
#include "core/view_coords.h"
#include "document/doc_object.h"

struct BitmapHandle;
struct BusPlugObjDrawRecord;
struct ColourTable;
struct ColourEntry;
struct CompactPoint;
struct ContourPoint;
struct Document;
struct Glyph;
struct MessageListener;
struct OutlinePass;
struct PlugDataList;
struct ProgressBox;
struct Transform;
struct XvtWinHandle;
struct EVENT;
struct FileSpec;
struct ItemBar;

// The values of the object geometry dialog (dialog 143): label string id, option bits, the
// position, size and width factor, the two natural sizes ("Orginalgröße:") and the content line.
// With OBJDLG_F_HANDLER the dialog shows the file name under the second label and calls the
// handler on its events (OBJDLG_EV_*): a negative answer to OBJDLG_EV_OK keeps the dialog open, and
// an endRequest set during OBJDLG_EV_CHOOSE_FILE ends it as cancelled.
struct ObjectGeometryValues;
using ObjectDialogHandler = int (*)(ObjectGeometryValues* values, int32_t event);
struct ObjectGeometryValues {
    int32_t labelId;
    uint32_t options;
    double posY, posX;
    double width, height;
    double widthFactor;
    double naturalWidth, naturalHeight;
    char content[64];
    int32_t fileLabelId;  // the second label, over the file name
    char fileName[256];   // the file name shown
    ObjectDialogHandler handler;
    void* user;  // the handler's
    int16_t endRequest;
};
constexpr uint32_t OBJDLG_F_HANDLER = 0x8;
constexpr uint32_t OBJDLG_F_PENDING = 0x20;  // the object is being placed
enum : int32_t {
    OBJDLG_EV_OPEN = 1,
    OBJDLG_EV_CHOOSE_FILE = 2,
    OBJDLG_EV_CANCEL = 3,
    OBJDLG_EV_OK = 4,
};

// One item of a document window's item bar as the document model describes it: the bar's own item
// record is the shell's. kind and flags as the bar's items; width in characters or gap in pixels;
// picture the number in the bar's icon sheet (icon items and buttons); tooltip a string resource
// id below 0x10000 or a text that outlives the bar.
struct DocBarItem {
    int32_t id;
    int32_t kind;
    uint32_t flags;
    int32_t width;
    int32_t gap;
    int32_t picture;
    intptr_t tooltip;
};

// The event callback of an item bar: (bar, item id, event code, value, modifiers) -> answer.
using DocBarCallback = int16_t (*)(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                                   int32_t modifiers);

// The values of the multiple-copy dialog.
struct MultipleCopyValues {
    int32_t countX, countY;
    double gapX, gapY;  // millimetres between neighbouring copies
};
