// Print sinks: where a print job goes. A PostScript sink takes the PostScript the program writes
// and frames it as a document of its own (pages, page size, the printer's coordinates: device
// pixels from the page's top left corner, y down), into a file or as a raw job to a print queue.
// A drawing sink (the desktop's printing, which also makes PDF files) takes filled and stroked
// polygons in the same coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A page: its size in millimetres as it stands on the printer (orientation applied) and the
// printer's resolution in dots per inch.
struct PrintPage {
    double widthMm = 210;
    double heightMm = 297;
    double dpiX = 600;
    double dpiY = 600;
    bool landscape = false;  // the page lies turned on the paper (the sizes are the page's)
};

class PrintSink {
  public:
    virtual ~PrintSink() = default;
    virtual bool isPostScript() const = 0;
    virtual const PrintPage& page() const = 0;
    // The driver's steps: 1 done, 0 failed.
    virtual int startDoc(const char* title) = 0;
    virtual int startPage() = 0;
    virtual int endPage() = 0;
    // 1 when the whole job reached its place (file written, queue took it), else 0.
    virtual int endDoc() = 0;
    // Drops the job: nothing of it reaches the printer.
    virtual void abortDoc() = 0;
    // PostScript: the bytes as they stand. The count, or -1 when the sink refused them.
    virtual int32_t write(const void* data, int32_t length) = 0;
    // Drawing: colour 0x00RRGGBB for fill and outline; loops of (x, y) device pixels filled
    // even-odd; an open polyline; the clip (left, top, right, bottom) or none. 1 done, 0 failed.
    virtual int setColour(uint32_t) { return 0; }
    virtual int fillLoops(const int32_t*, const int32_t*, int32_t) { return 0; }
    virtual int strokeLine(const int32_t*, int32_t) { return 0; }
    virtual int setClip(const int32_t*) { return 0; }
    // Drawing: the clip becomes the even-odd inside of the loops (as fillLoops takes them) until
    // setClip changes it. 1 done, 0 failed.
    virtual int clipLoops(const int32_t*, const int32_t*, int32_t) { return 0; }
    // Drawing: an image of width x height pixels 0x00RRGGBB, row by row from the top, stretched
    // into rect (left, top, right, bottom). 1 done, 0 failed.
    virtual int drawImage(const uint32_t*, int32_t, int32_t, const int32_t*) { return 0; }
    // Drawing: text of the program's code page in the sans-serif family, height device pixels
    // high, its top at y, beginning at x (PRINT_TEXT_LEFT) or ending there (PRINT_TEXT_RIGHT).
    // The x where the text ends, or -1 when it could not be drawn.
    virtual int32_t drawText(int32_t, int32_t, const char*, int32_t, int32_t) { return -1; }
};
enum : int32_t { PRINT_TEXT_LEFT = 0, PRINT_TEXT_RIGHT = 1 };

// The sinks never throw: without memory a factory answers null and a step answers 0.
// A PostScript sink into the file at path (created or truncated when the document starts).
std::unique_ptr<PrintSink> prn_openPsFileSink(const std::string& path, const PrintPage& page);
// A PostScript sink that spools into a temp file and hands it to the queue as one raw job when
// the document ends; an aborted job never reaches the queue.
std::unique_ptr<PrintSink> prn_openPsQueueSink(const std::string& queue, const PrintPage& page);

// Paper size codes of the settings (DRUCK_PAPERSIZE) with their size in millimetres, upright.
struct PaperSize {
    int32_t code;
    double widthMm, heightMm;
};
extern const PaperSize prn_paperSizes[];
extern const int32_t prn_paperSizeCount;
// The size of a code; null for a code not in the table.
const PaperSize* prn_findPaperSize(int32_t code);
