// QuickPlot: one line of lettering or one symbol plotted without a document of the user's. The
// text or symbol dialog runs on a hidden document that holds only that object; on OK the plot
// window opens on it, sized to the object, and when the window closes the dialog comes back,
// until it is cancelled.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// Menu commands and texts.
enum : int32_t {
    QUICKPLOT_CMD_TEXT = 266,     // "QuickPlot &Text..."
    QUICKPLOT_CMD_SYMBOL = 267,   // "QuickPlot S&ymbol..."
    QUICKPLOT_STR_TEXT = 2208,    // "QuickPlot Text..."
    QUICKPLOT_STR_SYMBOL = 2210,  // "QuickPlot Symbol..."
};

// What plot_quickPlotRun plots.
enum : int32_t { QUICKPLOT_TEXT = 1, QUICKPLOT_SYMBOL = 2 };

struct QuickPlotModule {
    Document* document = nullptr;  // without window; null when it could not be made
    DocObject* text = nullptr;     // both owned here, attached to the document one at a time
    DocObject* symbol = nullptr;
    int16_t active = 0;  // the plot window open now is QuickPlot's
};
QuickPlotModule& plot_quickPlotModule();

// Start-up: the document and both objects (message 2001 when memory is short). 0.
int plot_quickPlotInit();
// Exit: both objects, the undo state and the document. 0.
int plot_quickPlotCleanup();
// Makes the object (or none) the document's only object, selected; the document takes the
// program's current unit.
void plot_quickPlotAttach(DocObject* obj);
// Menu commands 266 (QUICKPLOT_TEXT) and 267 (any other value).
void plot_quickPlotRun(int32_t what);
// The dialog on the attached object; on OK the object goes to (0, 0), the page becomes its
// extent and the plot window opens on the document. On cancel the cycle ends and the focused
// document window's document is current again.
void plot_quickPlotEdit();
// The plot window closed: QuickPlot's dialog comes back when the window was QuickPlot's.
void plot_quickPlotWindowClosed();
// Whether the plot window open now belongs to QuickPlot.
int16_t plot_quickPlotActive();
