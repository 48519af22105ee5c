// Segmenting between elements: a job longer than the device's usable length is plotted page by
// page instead of being cut at fixed segment borders. A page is a window of the usable length
// sliding along the job; every element (an object, or a line of a text) that ends inside the page
// is plotted whole, one that would cross the page's end waits for the next page, which starts at
// the first element that waited. An element longer than a page is plotted in consecutive pieces.
// A measuring pass at job start records every element's extent; the outline pass and the text
// builder ask per element during output.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/contour.h"
#include "output/path_cache.h"

struct Document;
struct DocObject;

// Where an element lies in output millimetres (left and right along the media), widened by the
// box tolerance, and how far along it has been plotted from its left edge.
struct ElementExtent {
    float shift;
    float maxShift;
    float top, left, bottom, right;
};

// One element of the table: an object by its document and id (so that an object of a placed
// document never stands in for one of the job's own objects with the same id); a text holds one
// extent per line (by the line's index), the others their own.
struct SegmentElement {
    ObjectKey key;
    bool text;
    ElementExtent extent;
    std::vector<ElementExtent> lines;
};

struct SegmentPageBuffer {
    // The smallest start along of the elements that wait on this page.
    double nextPageStart = 0;
    // The copy window as the segment pass set it, and the page's narrower window in its place.
    const Box* savedClip = nullptr;
    Box pageClip = {};
    double pageLeft = 0;  // the page window's left edge, where elements without a record begin
    double lastClipLeft = 0;
    std::vector<SegmentElement> elements;
    std::unordered_map<ObjectKey, int32_t, ObjectKeyHash> index;
    int32_t currentText = -1;  // the text whose lines are being measured or asked
    std::vector<float> savedShifts;
};

// Results of plot_openSegmentPages.
enum : int32_t {
    PLOT_PAGES_OK = 0,
    PLOT_PAGES_NO_MEMORY = -1,
    PLOT_PAGES_NO_TABLE = -2,
};

// Answers of plot_skipObjectInSegment.
enum : int32_t {
    PLOT_ELEMENT_PLOT = 0,
    PLOT_ELEMENT_DEFER = 1,
    PLOT_ELEMENT_DONE = -1,
};

// At job start: with segmenting between elements on and a job at least as long as the usable
// length, makes the pages and measures every element; otherwise no pages.
int32_t plot_openSegmentPages(Document* doc);
void plot_freeSegmentPages(Document* doc);
// The measuring pass: the box (top, left, bottom, right as the outline pass measured it) of an
// object, or of the text's line `line` (line -1 ends the text; firstLine is the text's first
// line with an outline).
void plot_recordObjectExtent(Document* doc, DocObject* obj, const float box[4], int32_t line,
                             int32_t firstLine);
// During output: PLOT_ELEMENT_* for the object or text line on the current page.
int32_t plot_skipObjectInSegment(Document* doc, DocObject* obj, int32_t line, int32_t firstLine);
// Around each copy's object pass: the page's window, and after it the advance to the next page.
// plot_nextPage answers 1 when the copy is complete, 0 when another page follows.
int32_t plot_preparePageCopy(Document* doc, int32_t copyAlong, int32_t copyAcross,
                             int16_t firstPass);
int32_t plot_nextPage(Document* doc, int32_t copyAlong, int32_t copyAcross);
// The plotted share of every element: back to 0, or kept and restored around the copies across.
void plot_resetShifts(Document* doc);
void plot_saveShifts();
void plot_restoreShifts();
// The element of the object; -1 when it has none.
int32_t plot_findElement(const DocObject* obj);
