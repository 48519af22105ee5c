// What the output side asks of the layers above it: installed and read as core's services are
// (core/core_services.h).
#pragma once

#include <cstdint>

struct Document;
struct FileSpec;

constexpr int32_t OUTPUT_SERVICES_VERSION = 7;

// What the milling-parameter dialogs show and change: the device's free double values 0 and 1 and
// the user's integer parameters RINT1..RINT6.
struct MillingParameters {
    double dblVal[2];
    int32_t rint[6];
};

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
};

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int output_installServices(const OutputServices* services);
// The installed record; every entry is null before the first install.
const OutputServices& output_services();
