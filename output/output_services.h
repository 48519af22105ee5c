// What the output side asks of the layers above it: installed and read as core's services are
// (core/core_services.h).
#pragma once

#include <cstdint>
#include <memory>

struct Document;
struct UserReport;
struct DocObject;
struct FileSpec;
struct PortSettings;
struct ListNode;
struct PrintPage;
class PrintSink;

constexpr int32_t OUTPUT_SERVICES_VERSION = 17;

// What the page set-up dialog shows and changes: the settings' paper (DRUCK_ORIENTATION,
// _PAPERSIZE, _PAPERSIZE_X and _Y in tenths of a millimetre, _FORMNAME) and the chosen printer.
struct PrintSetupChoice {
    int32_t orientation;  // 2 landscape, anything else upright
    int32_t paperSize;    // 256: the size in paperX and paperY
    int32_t paperX, paperY;
    char formName[255];
    char printer[128];  // empty: the spooler's default
};

// What the milling-parameter dialogs show and change: the device's free double values 0 and 1 and
// the user's integer parameters RINT1..RINT6.
struct MillingParameters {
    double dblVal[2];
    int32_t rint[6];
};

// A button that a device's language puts into the plot window's option bar, with an entry in a
// popup of the window's menu.
struct JobButton {
    int32_t menuTextId;   // string resource of the menu entry; 0: no entry
    int32_t popupTag;     // the popup that gets it
    const char* picture;  // the button's bitmap resource, "#<id>"; kept while the button lives
    uint32_t style;       // item flags of the button (core/bar_item.h)
    const char* label;    // its tooltip; kept while the button lives
    int16_t pressed;
    // What the service made: the entry's command (0 when none was added), the bar and the item.
    int16_t menuCommand;
    void* bar;
    int32_t item;
};
// What the printer needs to know of a bitmap it prints.
struct PrintBitmapInfo {
    int32_t width, height;  // pixels
    int32_t bits;           // 1, 4, 8, 24 or 32
    int32_t flags;          // 0x40: three channels L, a, b
    int32_t colours;        // palette entries
};
enum : int32_t { PRN_BITMAP_LAB = 0x40 };

struct OutputServices {
    int32_t version;  // OUTPUT_SERVICES_VERSION
    int32_t size;     // sizeof(OutputServices)

    // Runs the pending window events while a port waits, so that the window stays alive and the
    // job's cancel button works. Without: nothing runs during a wait.
    void (*processEvents)();
    // The stop question after a failed transfer to the device (message 2026): 1 when the user
    // chose to interrupt, 0 to go on. Without: the transfer stops.
    int (*askStop)();
    // The question before a segment when transport is manual (dialog 163), with the column and
    // row counted from 1; the mark check box toggles OPTIONS 0x10 in *options, and with
    // betweenElements it and the "next" button are hidden. 1 plot, 2 next, 3 stop, 0 closed.
    // Without: the segment is plotted.
    int (*askSegment)(int32_t column, int32_t row, int16_t betweenElements, int32_t* options);
    // Binds the current device's command language to the writer slots and the document's drawing
    // slots. Without: the slots stay as they are.
    void (*bindWriters)(Document* doc);
    // A yes/no question of the job (string resource textId): 1 yes, 0 no. Without: the default.
    int (*askYesNo)(int textId, int defaultYes);
    // The save dialog for an output file: title and filter string resources (filterId 0: no
    // filter), the default extension; *file holds the directory to start in and receives the
    // choice. 2 chosen, 1 cancelled. Without: cancelled.
    int (*saveFileDialog)(FileSpec* file, int titleId, int filterId, const char* extension);
    // The text prompt of a job (string resource textId) over a field that starts with text: 1
    // when the user confirmed, text holding the answer (at most size - 1 characters), 0 when the
    // prompt was cancelled. Without: cancelled.
    int (*askText)(int textId, char* text, int size);
    // The milling dialog (dialog 198): the tool's top and bottom depth in tenths of a millimetre,
    // shown from *top and *bottom and stored there on OK. 1 OK, 0 cancelled. Without: cancelled.
    int (*askMillingDepths)(int32_t* top, int32_t* bottom);
    // A milling-parameter dialog (190, 192 or 197) over *values, which it changes only on OK.
    // 1 OK, 0 cancelled. Without: cancelled.
    int (*askMillingParameters)(int32_t dialogId, MillingParameters* values);
    // A question of string resource textId with two buttons named by string resources: 0 for
    // the first, 1 for the second. Without: the first.
    int (*askTwoButtons)(int textId, int firstId, int secondId);
    // A report the output side is about to keep, with its severity (OUTREP_*,
    // output/output_report.h): the command layer tells those whose severity asks for it at once
    // and answers 1 for them, which are then not kept. Without: 0, every report but a sound
    // waits in the plot module's record.
    int (*reportKept)(const UserReport& report, int32_t severity);
    // The port settings dialog on a device's port (serial, parallel or network printer), titled
    // with the text; its Standard button calls defaults. The dialog result (1 after OK). Without:
    // 0, the port unchanged.
    int (*portSettingsDialog)(PortSettings* port, const char* title, void (*defaults)());
    // The EPS template writer (string resources from firstId) through sink, one line a call; 1,
    // 0 when the sink refused a line. Without: nothing is written, 0.
    int (*writeTemplate)(Document* doc, int32_t firstId, double scale,
                         int32_t (*sink)(const char* line));
    // The PostScript colour of an object as fractions cyan, magenta, yellow, black. Without:
    // black.
    void (*psObjectColour)(Document* doc, DocObject* obj, int32_t pen, double cmyk[4]);
    // The bus listener of the plug-in with the id, or null. Without: none.
    ListNode* (*findPluginListener)(int32_t plugId);
    // The desktop's printing for the printer (a print queue), or into the PDF file when pdfPath
    // is given, on the page. Null when it cannot be had. Without: none.
    std::unique_ptr<PrintSink> (*openDrawingSink)(const char* printer, const char* pdfPath,
                                                  const PrintPage& page);
    // The page set-up dialog over *choice, which it changes only on OK: 1 OK, 0 cancelled.
    // Without: cancelled.
    int (*pageSetupDialog)(PrintSetupChoice* choice);
    // The print progress dialog (title), its status text and its end. Its cancel button calls
    // prn_cancelPrint. Without: no dialog.
    void* (*openPrintProgress)(const char* title);
    void (*setPrintProgressText)(void* dialog, const char* text);
    void (*closePrintProgress)(void* dialog);
    // The registration-mark settings MARKER_X, MARKER_Y (mm) and MARKER_COUNT: with ask 0 only
    // read, else dialog 189 over the values, which it stores on OK. 1 when read or confirmed, 0
    // when cancelled. Without: 0, the values untouched.
    int (*markerSettings)(int ask, double* x, double* y, int32_t* count);
    // Adds the button (and the menu entry) to the open plot window and redraws its option bar;
    // fills the button's menuCommand, bar and item. 1 when the button was added. Without: 0.
    int (*addJobButton)(JobButton* button);
    // The job dialog of the current device's command language (dialog resource dialogId) over
    // the language's own job record: 1 OK, 0 cancelled. Without: cancelled.
    int (*jobDialog)(int32_t dialogId, Document* doc);
    // The program's character hook, which sees every character typed before its window does
    // (a toolkit attribute value: an OutputCharHook or 0): installs hook and answers the one
    // installed before, so that it can be put back. Without: nothing is installed, 0.
    long (*swapCharHook)(long hook);
    // A document read from the file without window, undo or list entry, and its end. Without:
    // no document is read.
    Document* (*openHiddenDocument)(const FileSpec* file);
    void (*destroyDocument)(Document* doc);
    // Opens the plot window on the document. Without: nothing opens.
    void (*openPlotWindow)(Document* doc);
    // Makes the document of the window that has the focus current again. Without: nothing.
    void (*activateFocusDocument)();
    // The title (string resource id) the next object dialog shows. Without: its own.
    void (*setDialogTitle)(int32_t titleId);
    // The unit new documents get (0 mm, 1 inch, 2 point). Without: mm.
    int32_t (*currentUnit)();
    // Non-zero when the font manager finds and opens the font of that name in the font directory
    // of that display name. Without: no font is found.
    int (*fontFound)(const char* name, const char* dirName);
    // The letter milling parameter dialog (dialog 196) before a job: speed and heights in the
    // device's user values, with Z moves to check the heights on the machine. 1 start, 0 not.
    // Without: the job does not start.
    int (*askLetterMilling)(Document* doc);
    // A bitmap's size and depth; one of its rows (the bottom row first) as it is stored, into
    // buffer of size bytes; its palette as RGB triples. 0 or a negative error. Without: no
    // bitmap is printed.
    int (*bitmapInfo)(const void* bitmap, PrintBitmapInfo* info);
    int (*bitmapRow)(const void* bitmap, int32_t row, uint8_t* buffer, int32_t size);
    int (*bitmapPalette)(const void* bitmap, uint8_t* rgb, int32_t entries);
    // Draws the bitmap on the printer into device pixels {left, top, right, bottom}. 0 or a
    // negative error. Without: nothing is drawn.
    int (*bitmapDraw)(const void* bitmap, const int16_t rect[4]);
    // The plot window's progress gauge of the running job brought up to date (show: unhidden
    // first). Without: no gauge moves.
    void (*showProgress)(int16_t show);
};

// A character hook: message OUTPUT_MSG_CHAR carries a typed character in ch.
using OutputCharHook = void (*)(long message, long ch);
constexpr long OUTPUT_MSG_CHAR = 0x0102;

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int output_installServices(const OutputServices* services);
// The installed record; every entry is null before the first install.
const OutputServices& output_services();
