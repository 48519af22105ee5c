// What the document model asks of the layers above it and of the modules that own an object kind:
// installed and read as core's services are (core/core_services.h). Each entry says what the
// document model does while it is not installed; that case also leaves a trace line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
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

constexpr int32_t DOC_SERVICES_VERSION = 17;

// What the owner of an object kind does for the objects of its kind.
struct ObjectKindServices {
    // Fills what the owner keeps for a new object beyond the common defaults (the directory last
    // used, a plug-in object's values). Without: nothing more.
    void (*setDefaults)(Document* doc, DocObject* obj);
    // Recomputes rawBounds (text layout, bitmap box, placing by the plug-in): non-zero when it did.
    // Without: a plug-in object gets the box of its position and size, other kinds keep theirs.
    int (*rebuild)(DocObject* obj);
    // Streams the object's outline through the document's drawing slots. Without: not drawn.
    void (*draw)(Document* doc, DocObject* obj, int16_t force);
    // The kind's property dialog on the object, which is the selection head meanwhile: non-zero
    // when confirmed. Without: 0.
    int (*edit)(Document* doc, DocObject* obj);
    // After a document was read: non-zero when what the object needs is there (its image, its
    // placed document, its owner). Without: it passes.
    int (*check)(Document* doc, DocObject* obj);
    // A copy takes its share of what the original refers to. Without: nothing.
    void (*attachCopy)(Document* doc, DocObject* copy);
    // Before the object is freed, the owner lets go of it. Without: nothing.
    void (*release)(Document* doc, DocObject* obj);
    // Dissolves the object with undo: non-zero when done. Without: nothing happens.
    int (*dissolve)(Document* doc, DocObject* obj);
};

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

struct DocumentServices {
    int32_t version;  // DOC_SERVICES_VERSION
    int32_t size;     // sizeof(DocumentServices)

    // Around a spline run drawn for output: the running job's plot state learns that a curve run
    // is active and when its last step comes, and the current writers' job hook gets phase 6 (run
    // begins) and 7 (run ends). Without: the job hears nothing of the run.
    void (*setCurveRun)(int16_t active, int16_t lastStep);
    void (*jobHook)(Document* doc, int32_t phase);

    // Per object kind, indexed by OBJ_KIND_*.
    ObjectKindServices kinds[OBJ_KIND_COUNT];

    // The vertical reference of new texts (setting IREFV). Without: 1.
    int32_t (*textRefV)();
    // The colour entry of a colour 0x00RRGGBB. Without: the entry stays cleared.
    void (*rgbToCmyk)(const uint32_t* colour, ColourEntry* out);
    // Links a text to the shape or path that holds it (flags, partners, redraw with redraw set).
    // Without: the copies keep their flags and only their partner links are set.
    void (*attachToShape)(Document* doc, DocObject* shape, DocObject* text, int16_t redraw);
    void (*attachToPath)(Document* doc, DocObject* path, DocObject* text, int16_t redraw);
    // Release the text held by the selection head with undo. Without: nothing happens.
    void (*detachFromShape)(Document* doc);
    void (*detachFromPath)(Document* doc);
    // Switches the object's sphere effect off with undo. Without: nothing happens.
    void (*removeSphereEffect)(Document* doc, DocObject* obj);
    // Whether a font (list 0) or symbol (list 1) is found in its directory; with searchAll in any,
    // and the directory's name is written back. Without: everything is found.
    int (*locateName)(int32_t list, const char* name, char* dirName, int16_t searchAll);
    // Drops a text's character runs and lines. Without: the text keeps them.
    void (*freeTextRuns)(Document* doc, DocObject* text);
    // A text's non-blank characters and lines (trailing empty lines dropped from the text, 0),
    // and the same line count into the text's lineCount. Without: nothing is counted (negative).
    int (*countTextLines)(DocObject* text, int32_t* nonBlank, int32_t* lines);
    int (*updateTextLineCount)(DocObject* text);
    // The width a text without runs has with this installation's font. Without: it stays.
    void (*computeTextWidth)(DocObject* text);

    // The perspective and sphere set-ups of a transform record (their point mappings are core's
    // services). Without: no special mapping is set up.
    void (*beginPerspective)(const DocObject* obj, int withPosition, Transform* t);
    void (*endPerspective)(Transform* t);
    void (*beginSphere)(const DocObject* obj, Transform* t);
    void (*endSphere)(Transform* t);

    // Per-object plug-in data. Without: a copy has none; nothing is freed.
    PlugDataList* (*copyPlugData)(const PlugDataList* list);
    void (*freePlugData)(PlugDataList** list);
    // The list in its copy format at the descriptor's position (0, negative when not every byte
    // was written), and a new list read back from there (null for none). Without: no data goes
    // with a copy; the writer writes the format's end mark alone and the reader passes over it.
    int32_t (*writePlugData)(int fd, const PlugDataList* list);
    PlugDataList* (*readPlugData)(int fd);
    // The document file's view of a list: the slot at index (0; negative past the last slot) with
    // its id, flags and block, and storing a block read from a file into a slot for the id (0;
    // negative, nothing stored, when that plug-in is not loaded or memory is short). The block is
    // size bytes, the first count of them from data. Without: documents save and read no plug-in
    // data.
    int32_t (*plugDataItem)(const PlugDataList* list, int32_t index, int32_t* id, int32_t* flags,
                            const void** data, int32_t* size);
    int32_t (*storePlugData)(PlugDataList** list, int32_t id, int32_t size, const void* data,
                             int32_t count);
    // The bus listener of the loaded plug-in with the id, which owns its plug-in objects.
    // Without: none.
    MessageListener* (*findPluginOwner)(int32_t plugId);

    // The object's screen-cache record and image. Without: objects have no cache record, nothing
    // is drawn from a cache.
    int (*allocObjectCache)(Document* doc, DocObject* obj);
    void (*freeObjectCache)(Document* doc, DocObject* obj);
    void (*invalidateObjectCache)(Document* doc, DocObject* obj);  // obj null: every object
    int (*beginDocumentDraw)(Document* doc);                       // negative: already drawing
    void (*endDocumentDraw)(Document* doc);
    int (*drawCachedObject)(Document* doc, DocObject* obj);  // 0 drawn from the cache

    // The document window. Without: nothing is invalidated, updated or drawn, every rectangle
    // needs updating and the handles are 4 pixels wide on each side of their point.
    void (*invalidateRect)(Document* doc, const Rect16* rect);
    int (*isUpdateNeeded)(Document* doc, const Rect16* rect);
    void (*updateWindow)(Document* doc);
    // A selection handle's rectangle in XOR: drawing it twice restores the window.
    void (*drawHandleMark)(Document* doc, const Rect16* rect, int16_t filled);
    int16_t (*handleHalfSize)();
    // The cursor of a handle (its cursor resource), or the current tool's cursor.
    void (*setHandleCursor)(Document* doc, int32_t cursorId);
    void (*setToolCursor)(Document* doc);
    // The outline preview: drawing tools and clip for copy (pen 1) or XOR mode (pen 3), restored
    // at the end; lines in world millimetres on the screen or in the plot preview; the label (a
    // mirror picture of the icon sheet, 0 for none, and the name) in a window rectangle.
    // Without: nothing is drawn.
    void (*outlineBegin)(Document* doc, int16_t xorMode);
    void (*outlineEnd)(Document* doc);
    void (*screenMoveTo)(Document* doc, WorldPoint p);
    void (*screenLineTo)(Document* doc, WorldPoint p);
    void (*previewMoveTo)(Document* doc, WorldPoint p);
    void (*previewLineTo)(Document* doc, WorldPoint p);
    void (*drawOutlineLabel)(Document* doc, DocObject* obj, const Rect16* rect, int32_t picture);

    // The window's menus and status line, and the title of one menu item. Without: they stay as
    // they are.
    void (*updateMenus)(Document* doc);
    void (*updateStatusLine)(Document* doc);
    void (*setMenuItemTitle)(Document* doc, int32_t item, const char* title);
    // The wait cursor around long work. Without: the cursor stays.
    void (*beginWait)();
    void (*endWait)();

    // Output: the next object in output order (the running job's choice); flags 4 the first
    // member of the given group, 1 the next along its chain. Without: list and chain order.
    DocObject* (*nextOutputObject)(Document* doc, DocObject* obj, int32_t flags);
    // Non-zero while a print job draws, with its drawing context, its value and its device
    // (1 GDI, 2 PostScript); markPrintedObject sets or clears the print state's bit 0x4. Without:
    // nothing is printing.
    int (*printState)(void** context, int32_t* value, int32_t* device);
    void (*markPrintedObject)(int16_t on);

    // The editors: the extent of the text being edited in place, the extent of the object being
    // point-edited. Without: the stored bounds stand.
    int (*textEditExtent)(Box* out, Document* doc, DocObject* obj);
    void (*nodeUpdateExtent)(Document* doc);
    // While the node editor's point-setting tool is active: the points set that can still be
    // taken back, and the points in the tool's history. Without: none of either.
    void (*pointToolHistory)(Document* doc, int32_t* set, int32_t* recorded);

    // The multiple-copy dialog on the values: non-zero when confirmed. Without: cancelled.
    int (*multipleCopyDialog)(Document* doc, MultipleCopyValues* values);

    // The node editor's loop building, through which loops are read from contour files: a point
    // (mm) into the loop being built, code 1 opening a new loop; the spline run first .. last of
    // the spline work arrays as curve points, its last knot with lastCode; the end of the loop
    // being built. Flags: 1 the finished loops go into the open undo step, 2 the points are
    // selected. Without: no loops are read.
    int (*nodeAddPoint)(Document* doc, DocObject* obj, int32_t code, double x, double y,
                        int32_t flags);
    int (*nodeAddCurveRun)(Document* doc, DocObject* obj, int32_t first, int32_t last,
                           int16_t closed, int32_t lastCode, int32_t flags);
    void (*nodeFinishLoop)(Document* doc, int32_t flags);

    // What the outline pass asks. The screen drawing of one object through the screen cache,
    // and of a filled area without it. Without: nothing happens.
    void (*beginObjectDraw)(Document* doc, DocObject* obj);
    void (*endObjectDraw)(Document* doc, DocObject* obj);
    void (*beginFill)(Document* doc, DocObject* obj);
    void (*endFill)(Document* doc, DocObject* obj);
    // The running output job: the address of its program-wide aborted flag, read at every point;
    // whether it draws its legend now; whether it segments between elements. Without: never
    // aborted, no legend, no segmenting.
    const int16_t* (*plotAbortFlag)();
    int (*plotDrawsLegend)();
    int (*plotSegmentsElements)();
    // While the job segments between elements: non-zero when the object (a text: its line
    // textLine) is not drawn in the current segment. Without: every object is drawn.
    int32_t (*skipObjectInSegment)(Document* doc, DocObject* obj, int32_t textLine,
                                   int32_t textLineCount);
    // The measured extent (top, left, bottom, right) of the object or text line for segmented
    // output, and one unit of job progress. Without: nothing is recorded or counted.
    void (*recordObjectExtent)(Document* doc, DocObject* obj, const float extent[4],
                               int32_t textLine, int32_t textLineCount);
    void (*plotProgressStep)();
    // The additional (offset) contours of the object's loops from the pass's points, into the
    // object's raw temp file (tempFile). Without: none are computed.
    void (*calcContour)(DocObject* obj, ContourPoint* points, int32_t count, int32_t outputFlag);
    // The glyph's next chunk of points into the font's buffer (*buffer points at it): the number
    // read, 0 at the end, negative on failure. Without: 0.
    int32_t (*readGlyphPoints)(Glyph* glyph, CompactPoint** buffer);
    // A point of a text set into a shape, mapped into the current collector's boundary; a point
    // of an arc text drawn distorted, mapped onto its arc. Without: the point stays.
    void (*mapPointIntoShape)(Document* doc, double x, double y, double* outX, double* outY,
                              OutlinePass* pass);
    void (*mapPointOnArc)(Document* doc, double x, double y, double* outX, double* outY,
                          OutlinePass* pass);
    // Replays the recorded outline of a text set into a shape through a pass mapped into the
    // current collector's boundary. Without: the text is not drawn into its shape.
    void (*loadShapeBoundary)(Document* doc, DocObject* text);

    // A yes/no question with the text (shown as it stands, never a format): 1 yes, 0 no.
    // Without: the default answer.
    int (*askYesNo)(int defaultYes, const char* text);
    // Re-lays a text out from its old box to the new one (width factor, line spacing and
    // position recomputed). Without: the text keeps its layout.
    void (*rescaleText)(DocObject* text, const Box* oldBox, const Box* newBox, int16_t edgeHandle,
                        int16_t adjustPosition);
    // The object geometry dialog on the values, which it writes back: non-zero when confirmed.
    // Without: cancelled.
    int (*objectGeometryDialog)(Document* doc, ObjectGeometryValues* values);
    // A group member sent to the running output job (clipped unless the plot settings switch it
    // off): non-zero when a job took it. Without: no job runs and the member is drawn.
    int (*plotGroupMember)(Document* doc, DocObject* member);
    // A question with two buttons, the text shown as it stands: 0 for the first button, 1 for
    // the second. Without: 1 (the second button is the way out).
    int (*askTwo)(const char* first, const char* second, const char* text);

    // The document windows. The event handler of a document window (its data is the document):
    // without, the window gets none, and closing it leaves its document behind. The title of a
    // registered window (the window registry): without, the title stays. The menu tree of a new
    // document window: without, it keeps the menu of its resource.
    long (*documentWindowHandler)(XvtWinHandle* window, EVENT* ep);
    int (*setWindowTitle)(XvtWinHandle* window, const char* title);
    void (*setDocumentMenus)(Document* doc);
    // The first view of a new document window: its layout from the window's size (invalidated
    // when asked), then the whole page (box null) or the box fitted in. Without: the view keeps
    // the values the document started with.
    void (*recomputeView)(Document* doc, int16_t invalidate);
    void (*showWholePage)(Document* doc, const Box* box);
    // The shell's open and save dialogs on the file record (in/out): title and filter string ids,
    // the filter index counted from 0 (in/out) and the option bits (in/out; 2 the preview check
    // box); the open dialog asks preview for the picture of the file under the cursor. 2 chosen, 1
    // cancelled, 0 failed. Without: cancelled.
    int (*openFileDialog)(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                          int32_t* options, void* (*preview)(const char* path, long ignored));
    int (*saveFileDialog)(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                          int32_t* options);
    // The text dialog on a new text object, the selection head: non-zero when confirmed.
    // Without: cancelled.
    int (*textDialog)(Document* doc, DocObject* text);
    // Point editing: selects (1) or deselects (0) the points of the loops that show markers;
    // opens and closes the undo step of loops added to the edited object, under the step code.
    // Without: the points stay as they are; no undo step.
    void (*nodeSelectAll)(Document* doc, int16_t select);
    void (*nodeUndoBeginAddLoops)(Document* doc, int32_t code);
    void (*nodeUndoEndAddLoops)(Document* doc);
    // In-place text editing: the selected characters of the edited text, from start up to end
    // (either way round); non-zero when the editor runs and has a selection. Inserting a text at
    // the caret, which is placed again behind it. Without: nothing selected; nothing inserted.
    int (*textEditSelection)(Document* doc, int32_t* start, int32_t* end);
    void (*textEditInsertText)(Document* doc, const char* text);
    // The edit in place written into its object before the document is saved (the edit goes
    // on), and ended before the document goes. Without: nothing is edited in place.
    int (*textEditStore)(Document* doc);
    int (*textEditEnd)(Document* doc);
    // Point editing likewise: its loops written into the edited object before the document is
    // saved (the mode goes on), and the mode ended without a question, its changes dropped,
    // before the document goes. Without: nothing is point-edited.
    int (*nodeEditSave)(Document* doc);
    int (*nodeEditEnd)(Document* doc);
    // A cancellable progress window with a title and a subtext, stepped through core's
    // progressStep service, and its end. Without: no window (null), and the work runs to its end.
    ProgressBox* (*openProgress)(const char* title, const char* subtext);
    void (*closeProgress)(ProgressBox* box);
    // A plug-in object drawn during output or in the plot preview: the running job turns the two
    // corners (world millimetres, mirroring applied) into the record's flags, box, printer
    // context and rotation; in the preview it mirrors and turns the corners as the job does.
    // Without: output boxes carry the millimetres as they are, and the preview is drawn as the
    // screen is.
    void (*plugObjectJobBox)(Document* doc, BusPlugObjDrawRecord* rec, WorldPoint* a,
                             WorldPoint* b);
    // The shell's open dialog with a title string id and a filter text (descriptions and patterns,
    // each followed by '|') on the file record (in/out): non-zero when a file was chosen. Without:
    // cancelled.
    int (*chooseFile)(FileSpec* spec, int titleId, const char* filter);
    // The colour name of an object for the object-information file (into out, size bytes).
    // Without: empty.
    void (*colourName)(const DocObject* obj, char* out, int32_t size);
    // The full path of a font (list 0) or symbol (list 1) file by its name and directory name,
    // into out (size bytes): non-zero when the file was found. Without: never found.
    int (*resolveFontPath)(int32_t list, const char* name, const char* dirName, char* out,
                           int32_t size);
    // The name of the first directory of the font (list 0) or symbol (list 1) directories, into
    // out (32 bytes). Without: empty.
    void (*defaultDirName)(int32_t list, char* out);

    // The screen slots of a document window: the pen of an object's colour and the polyline
    // sinks of the screen drawing buffer. Without: a new window draws nothing.
    void (*screenSelectPen)(Document* doc, DocObject* obj, int32_t pen);
    void (*polyMoveTo)(Document* doc, const ContourPoint* p);
    void (*polyLineTo)(Document* doc, const ContourPoint* p);
    // The item bar of a document window: made with count empty items, an item's description
    // set, and freed. Without: the window has no bar.
    ItemBar* (*newItemBar)(XvtWinHandle* window, int32_t count, int32_t flags,
                           DocBarCallback callback);
    void (*setItemBarItem)(ItemBar* bar, int32_t index, const DocBarItem* item);
    void (*freeItemBar)(ItemBar* bar);
    // A menu command sent to the window as the menus send it. Without: nothing happens.
    void (*dispatchCommand)(XvtWinHandle* window, int32_t command);
    // The name of the current printer (printer set) or plotter into out. Without: none (empty).
    void (*deviceName)(int16_t printer, char* out, int32_t size);
    // The rulers and margin lines of a document window. Without: none are drawn.
    void (*drawRulers)(Document* doc);
    // Around a repaint while an editor runs: before it, the editor's marks (the tablet's
    // cross-hair, the preview segment of the point-setting tool) are taken away; after the other
    // objects, the edited object is drawn by its editor (the text editor only on full repaints).
    // Without: no marks are taken away and the edited object is not drawn.
    void (*hideEditorMarks)(Document* doc);
    void (*drawEditedObject)(Document* doc, DocObject* obj, int16_t fullRepaint);
    // While a running job plots: non-zero when its settings leave the sign frame out. Without: 0.
    int (*plotLeavesOutSignFrame)();
    // The document's preview picture as a packed 8-bit DIB (std::malloc memory, the caller's to
    // free) with size its size as a BMP file (DIB + 14); null (size 0) when none can be made.
    // Without: documents are saved without a preview.
    void* (*renderPreview)(Document* doc, int32_t* size);
    // A picture of the GUI layer as a packed DIB of the bits per pixel (std::malloc memory) with
    // its size in bytes, or null. Without: no preview can be made.
    void* (*pictureToDib)(XvtWinHandle* picture, int32_t bitsPerPixel, size_t* bytes);
    // The screen-cache records of the document's objects, kept aside around a drawing that must
    // leave them as they were, and put back (which frees what was kept). Without: nothing kept.
    void* (*saveCacheRecords)(Document* doc);
    void (*restoreCacheRecords)(Document* doc, void* saved);
    // The frame dialog on the selection head (a frame object): non-zero when confirmed.
    // Without: cancelled.
    int (*editFrame)(Document* doc);
    // A stored preview picture (a BMP file image of size bytes) as the bitmap module's loaded
    // image, null when it cannot be read; and freeing one. Without: stored pictures are skipped.
    void* (*readPreview)(const uint8_t* data, size_t size);
    void (*freePreview)(void* image);
    // While the preview picture is drawn: an object its owner does not draw, shown as the window
    // rectangle of the box with both diagonals. Without: it is left out of the picture.
    void (*drawPreviewPlaceholder)(Document* doc, DocObject* obj, const Box* box);
    // What the plug-ins reach through the host beyond the document model. The import of a file
    // into the document, placed by the flags; the other values are the import's own. Without: -1.
    int (*importFile)(Document* doc, intptr_t second, const char* path, int32_t flags,
                      intptr_t fifth, intptr_t sixth, intptr_t seventh, intptr_t eighth);
    // Colour-table files: writing (ask: the question before an existing file is replaced), the
    // open and save dialogs (1 when a file was chosen). Without: -1.
    int (*writeColourTable)(ColourTable* table, const FileSpec* file, int ask);
    int16_t (*openColourTableDialog)(FileSpec* file);
    int16_t (*saveColourTableDialog)(FileSpec* file);
    // An image on the print device in its rectangle (four doubles, millimetres). Without: -1.
    int (*printBitmap)(BitmapHandle* image, const double placement[4]);
    // An item bar of a document window shown (1) or kept out of sight in its window's chain (0),
    // and the text of a bar's text item (at most 19 characters). Without: the bar stays as it is.
    void (*showItemBar)(ItemBar* bar, int16_t shown);
    void (*setItemBarText)(ItemBar* bar, int32_t id, const char* text);
};

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int doc_installServices(const DocumentServices* services);
// The installed record; every entry is null before the first install.
const DocumentServices& doc_services();
