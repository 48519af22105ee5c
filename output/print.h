// Printing: the desktop's printer as an output device. Opening the print device saves the
// plotter's state and makes the printer the current device (command language 5); print jobs run
// through the plot window's job road, each enabled segment one page, each object one filled or
// stroked path, as PostScript the program writes itself or as drawing on the desktop's printer.
// A plug-in may claim printing and take over any of the six print steps and the raw output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/messages.h"
#include "output/device.h"
#include "output/path_buffer.h"
#include "output/print_sink.h"

struct Document;
struct DocObject;
struct ListNode;
struct PortSettings;

// psFlags.
enum : int32_t {
    PRN_PS_BITMAPS = 0x1,  // bitmaps as PostScript images
    PRN_PS_BINARY = 0x2,   // binary image data, not hexadecimal
    PRN_PS_NO_CLIP = 0x4,  // no clipping paths
};

// Hook flags: the steps a claiming plug-in takes over.
enum : int32_t {
    PRN_HOOK_DEVICE_BEGIN = 0x1,
    PRN_HOOK_DEVICE_END = 0x2,
    PRN_HOOK_DOC_BEGIN = 0x4,
    PRN_HOOK_DOC_END = 0x8,
    PRN_HOOK_PAGE_BEGIN = 0x10,
    PRN_HOOK_PAGE_END = 0x20,
    PRN_HOOK_RAW_OUTPUT = 0x80,
};

// Setup flags of a claiming plug-in.
enum : int32_t {
    PRN_SETUP_ENDLESS_LENGTH = 0x1,
    PRN_SETUP_ENDLESS_WIDTH = 0x2,
    PRN_SETUP_POSTSCRIPT = 0x4,
    PRN_SETUP_PLOT_STATE_40 = 0x200,
    PRN_SETUP_DEVICE_1000000 = 0x400,
};
// The seven capability flags, in the record's order, as setup flag bits.
constexpr int32_t PRN_CAPABILITY_BITS[7] = {0x8, 0x10, 0x100, 0x800, 0x20, 0x80, 0x40};

// Answers of the print services.
enum : int32_t {
    PRN_SVC_OK = 0,
    PRN_SVC_UNKNOWN = -1,
    PRN_SVC_NOT_POSTSCRIPT = -19,
};

// Results of opening the printer, the printer steps and the page setup.
enum : int32_t {
    PRN_DONE = 0,
    PRN_SETUP_CANCELLED = -10,
    PRN_ERR_NO_DEVICE = -11,  // no device record for the printer to stand in
    PRN_ERR_NO_MEMORY = -12,  // memory ran short: the plotter stays the output device
};

// Messages of printing (string resources).
enum : int {
    PRN_STR_NO_MEMORY = 2001,
    PRN_STR_NO_PRINTER = 2007,
    PRN_STR_FILL_TOO_COMPLEX = 2045,
    PRN_STR_RGB_SPACE = 3700,
    PRN_STR_CMYK_SPACE = 3701,
    PRN_STR_LAB_SPACE = 3702,  // three lines
};

// Failures of a PostScript image.
enum : int32_t {
    PRN_IMAGE_NO_ROW = -1,
    PRN_IMAGE_NO_OUTPUT = -2,
    PRN_IMAGE_NO_PALETTE = -3,
};

using PrnStep = int16_t (*)(Document* doc);

// The walk lists of the tile clipper hold at most this many regions.
constexpr int32_t PRN_WALK_MAX = 32;
// Retries of one overflowing tile before the object is printed unfilled.
constexpr int32_t PRN_TILE_RETRIES_MAX = 30;

// The clipper of a tile pass: regions are numbered like the tile's compass points, 1 top-left
// clockwise to 8 middle of the left side, 0 inside.
struct PrintTileClip {
    Box tile = {};
    double tolerance = 0;  // outcodes
    double crossing = 0;   // crossing test
    double compass[9][2] = {};
    int32_t prevOutcode = 0, outcode = 0;
    double prevX = 0, prevY = 0;
    int32_t firstOutcode = 0;
    double firstX = 0, firstY = 0;
    int16_t touched = 0, startedOutside = 0, side = 0;
    int32_t walk[PRN_WALK_MAX + 1] = {}, walkCount = 0;
    int32_t saved[PRN_WALK_MAX + 1] = {}, savedCount = 0;
};

struct PrintRecord {
    double xScale = 0, yScale = 0;  // device units per mm
    double xUnit = 0, yUnit = 0;    // mm per output unit
    int32_t copiesLeft = 0;
    int32_t copiesPerPass = 1;
    int32_t copiesThisPass = 0;
    int32_t psFlags = 0;
    int16_t fillObjects = 0;
    int16_t capabilities[7] = {};  // [0]: paths that need banding can be filled
    // PostScript: the object's points in output units; drawing printers: (x, y) device pixels.
    std::vector<PathRecord> pointBuffer;
    std::vector<int32_t> gdiPoints;
    int32_t pointCount = 0;
    int32_t loopPointCount = 0;
    int32_t pointLimit = 1000;
    std::vector<int32_t> loopSizes;  // point count of each collected loop
    int32_t loopCount = 0;
    int16_t isPostScript = 0;
    int16_t gsavePending = 0;
    ListNode* claimingPlugin = nullptr;
    int32_t hookFlags = 0;
    int32_t pluginPathLimit = 0;
    int16_t subpathOpen = 0;
    // Drawing printers: a listener paints the object itself inside its outline, which becomes
    // the clip instead of being filled (the loops collected here) until the listener is done.
    int16_t outlineClipNext = 0;
    int16_t outlineClipOpen = 0;
    std::vector<int32_t> clipPoints;
    std::vector<int32_t> clipSizes;
    // The plotter's state at opening.
    PlotterSettings savedSettings;
    DeviceRecord savedDevice;
    uint32_t savedPlotStateFlags = 0;
    int32_t savedPlotterIndex = -1;
    int32_t savedPlotterId = -1;
    int16_t savedFlags[6] =
        {};  // optSpoolFile, optFill, optMirror, optRotate, optWeedFrame, printing
    // The six steps in force.
    PrnStep deviceBegin = nullptr, deviceEnd = nullptr, docBegin = nullptr, docEnd = nullptr,
            pageBegin = nullptr, pageEnd = nullptr;
    // A write to the printer failed: the job is not whole.
    int16_t outputFailed = 0;
    // The object being printed: its box (device scale) and the clipper of its tiles.
    Box objectBox = {};
    PrintTileClip clip;
    int32_t tileCount = 0, retryCount = 0;
};

// Where print jobs go: the print queue of the settings (or the spooler's default), or a file.
enum PrintTargetKind : int32_t {
    PRN_TARGET_QUEUE = 0,
    PRN_TARGET_PS_FILE = 1,   // PostScript written into a file
    PRN_TARGET_PDF_FILE = 2,  // the desktop's printing into a PDF file
};

struct PrinterModule {
    std::unique_ptr<PrintRecord> record;  // while the printer is the output device
    // The printer chosen in the page setup (settings key DRUCK_PRINTER); empty: the spooler's
    // default destination.
    char printerName[128] = {};
    PrintTargetKind targetKind = PRN_TARGET_QUEUE;
    std::string targetPath;
    // Printer access during a job.
    std::unique_ptr<PrintSink> sink;
    std::string docTitle;
    int16_t noOutlineOnFill = 0;
    int16_t pageEndPending = 0;
    int16_t clipSet = 0;
    uint32_t colour = 0;
    double cmyk[4] = {0, 0, 0, 1};  // the PostScript colour of the object being printed
    // The print progress dialog and its flags.
    void* progressDialog = nullptr;
    int16_t startFailed = 0;
    int16_t cancelled = 0;
};
PrinterModule& prn_module();
// Closes an open print device and forgets everything else.
void prn_resetModule();
PrintRecord* prn_record();

// Start-up hooks; they do nothing. 1.
int prn_initModule();
int prn_gdiInit();
int prn_gdiCleanup();

// --- The printer (page set-up, access, the six steps, drawing and PostScript primitives).

// Names of a printer.
struct PrinterNames {
    char name[128];
    char port[256];    // the device's address
    char driver[128];  // the make and model
};
// The page the settings ask for (DRUCK_PAPERSIZE, _X, _Y, DRUCK_ORIENTATION), at dpi.
PrintPage prn_pageFromSettings(double dpi);
// The page set-up: the dialog over the settings' page and printer; stores DRUCK_* and the chosen
// printer (DRUCK_PRINTER). The spooler's default printer stays as it is. 0, or
// PRN_SETUP_CANCELLED.
int32_t prn_pageSetup(Document* doc);
// A drawing job on the printer chosen (or into the PDF file of that target), whatever its
// technology, for pages a caller draws itself; null without a printer.
std::unique_ptr<PrintSink> prn_openDrawingJob();
// The printer's names into names (may be null); with namesOnly nothing else. The printer's access
// for a job, or null when there is no printer.
std::unique_ptr<PrintSink> prn_createPrinterDc(PrinterNames* names, int16_t namesOnly);
// The printer's technology text (a PostScript printer's begins with "POSTSCRIPT" in any case).
std::string prn_technology(const PrinterNames& names);
// The printer's capabilities into the record and the plotter settings.
void prn_readPrinterCaps();
int16_t prn_deviceBegin(Document* doc);
int16_t prn_deviceEnd(Document* doc);
int16_t prn_docBegin(Document* doc);
int16_t prn_docEnd(Document* doc);
int16_t prn_pageBegin(Document* doc);
int16_t prn_pageEnd(Document* doc);
int16_t prn_startDoc(const char* title);
void prn_endDoc();
// The progress dialog's cancel: the job stops after the current object and is dropped.
void prn_cancelPrint();
void prn_setStatusText(const char* text);
// Drawing printers.
void prn_gdiPen(Document* doc, DocObject* obj, int32_t pen);
void prn_gdiClip(const double* rect, const double* box);
int16_t prn_gdiCollect(const PathRecord& record);
int16_t prn_gdiWritePath(Document* doc, DocObject* obj, int16_t final);
void prn_gdiResetPoints();
void prn_gdiObjectBegin(Document* doc, DocObject* obj);
void prn_gdiObjectEnd(Document* doc, DocObject* obj);
// PostScript printers.
int32_t prn_psPassThrough(PortSettings* port, const void* data, int32_t length);
void prn_psGsave();
void prn_psGrestore();
void prn_psPageHeader(Document* doc);
void prn_psPageTrailer(Document* doc);

// --- The print device and its jobs.

// The printer becomes the output device, the plotter's state kept for prn_closePrintDevice; an
// open printer is closed first. PRN_DONE; PRN_ERR_NO_DEVICE; PRN_ERR_NO_MEMORY, with the plotter
// as it was and a claiming plug-in released.
int32_t prn_openPrintDevice();
void prn_closePrintDevice();
void prn_bindPrintWriters(Document* doc);
// The whole print job of the plot document: 1 when the device began, else 0.
int16_t prn_runPrintJob(Document* doc);
void prn_pluginSetup();
int16_t prn_plugDeviceBegin(Document* doc);
int16_t prn_plugDeviceEnd(Document* doc);
int16_t prn_plugDocBegin(Document* doc);
int16_t prn_plugDocEnd(Document* doc);
int16_t prn_plugPageBegin(Document* doc);
int16_t prn_plugPageEnd(Document* doc);
int32_t prn_plugWriteRaw(PortSettings* port, const void* data, int32_t length);
int32_t svc_print_dispatch(int32_t code, intptr_t arg);
int16_t prn_abortPrint(Document* doc);

// While a print job draws: non-zero, with the page's drawing sink as the context, 0 as the value
// and the device (1 a drawing printer, 2 PostScript). 0 otherwise.
int prn_printState(void** context, int32_t* value, int32_t* device);
// A listener that prints the object itself asks for no clipping paths meanwhile (PostScript), or
// for the object's outline as the clip of what it paints (drawing printers), which goes when it
// is done.
void prn_markPrintedObject(int16_t on);
// Drawing printers: the outline collected since prn_markPrintedObject(1) becomes the clip.
void prn_gdiClipToOutline();
// The name of the chosen printer (printer set) or of the current plotter into out.
void prn_deviceName(int16_t printer, char* out, int32_t size);
// Asked when a filled path needs more than the device can fill: 1 go on unfilled, 0 stop.
void prn_askFillTooComplex();
int32_t prn_psBeginEps();
int32_t prn_psEndEps();

// --- Paths of objects.

void prn_objectBegin(Document* doc, DocObject* obj);
void prn_objectEnd(Document* doc, DocObject* obj);
void prn_emitPath(Document* doc, DocObject* obj);
int16_t prn_psCollect(const PathRecord& record);
int16_t prn_psWritePath(Document* doc, DocObject* obj, int16_t final);
void prn_psResetPoints();
// The clip to the tile, whose sides it snaps to the output grid, or to the whole output area
// (tile: null).
void prn_psPath(Box* tile);
void prn_setTileCorners(const Box& tile);
// Appends what replaces one path record (count 1) or one curve group (count 3, its end point
// last) to out; a null group ends the current loop.
void prn_clipToTile(const PathRecord* group, int32_t count, std::vector<PathRecord>& out);
// Whether the step from the previous point to the group's end point passes through the tile.
int16_t prn_crossesTile(const PathRecord* group, int32_t count);
void prn_walkCorners(int32_t from, int32_t to);
void prn_addCorners(std::vector<PathRecord>& out);
// The region of a tile outcode.
int32_t prn_region(int32_t outcode);
// The curveNative writer: spline segments first .. last - 1 of the work arrays as Bezier records.
void prn_psCurve(Document* doc, int32_t first, int32_t last, int16_t closed);
void prn_psPen(Document* doc, DocObject* obj, int32_t pen);

// --- Bitmaps.

struct PrintBitmapInfo;
// A bitmap on the printer at the placement (mm, document coordinates): a PostScript image, or
// the bitmap service's drawing. 0 or a negative error.
int32_t prn_drawBitmap(const void* bitmap, const Box& placement);
int32_t prn_psImage(const void* bitmap, const Box& placement);
// The image's rows, bottom first, converted to RGB, Lab or CMYK bytes: one text line of
// hexadecimal digits a row, or the bytes. 0 or PRN_IMAGE_*.
int32_t prn_psImageRows(const void* bitmap, const PrintBitmapInfo& info);
// One pixel as hexadecimal digits or bytes into out; the characters written.
size_t prn_hexRgb(const uint8_t rgb[3], bool binary, char* out);
size_t prn_hexLab(uint8_t l, int8_t a, int8_t b, bool binary, char* out);
size_t prn_hexCmyk(const uint8_t cmyk[4], bool binary, char* out);
