// The printer: page set-up, access to the print queue or the file a job goes to, the six print
// steps with the progress dialog, and the drawing and PostScript primitives of a job.
#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "core/app_identity.h"
#include "core/settings_access.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// Inches in a millimetre, 1 / 25.4. Multiplied by a resolution it gives device pixels per
// millimetre: 600 dpi gives about 23.622.
constexpr double MM_PER_INCH_INVERSE = 0.03937007874;
// With this DRUCK_PAPERSIZE code the size comes from DRUCK_PAPERSIZE_X and DRUCK_PAPERSIZE_Y
// instead of the paper table.
constexpr int32_t PAPER_USER_SIZE = 256;
constexpr int32_t ORIENT_LANDSCAPE = 2;
// The resolution PostScript jobs are written for.
constexpr double PS_DPI = 600;

const char* section() {
    return cfg_iniSection();
}

int32_t iniInt(const char* key, int32_t dflt) {
    int32_t v = dflt;
    ini_getInt(section(), key, &v, dflt);
    return v;
}

PlotterSettings& settings() {
    return dev_module().plotterSettings;
}

PortSettings* port() {
    return &settings().port;
}

// Lines of the PostScript prolog and trailer go where every PostScript byte goes, without the
// gsave that the first drawing output of a page brings.
int32_t rawLine(const char* text) {
    PrintRecord* r = prn_record();
    if (!r) return -1;
    try {
        std::string line(text);
        line += "\r\n";
        // A plugin that has claimed the record and hooks raw output gets the line in place of the
        // sink. Its result goes back unchanged, so outputFailed is not set here for it.
        if (r->claimingPlugin && (r->hookFlags & PRN_HOOK_RAW_OUTPUT))
            return prn_plugWriteRaw(port(), line.data(), int32_t(line.size()));
        PrinterModule& m = prn_module();
        if (m.sink && m.sink->write(line.data(), int32_t(line.size())) >= 0)
            return int32_t(line.size());
    } catch (const std::bad_alloc&) {
    }
    // Reached when the sink is absent or refuses the line, and when memory runs out. The flag
    // keeps the failure with the job even if the caller ignores the -1.
    r->outputFailed = 1;
    return -1;
}

void writeTemplate(Document* doc, int32_t firstId) {
    // The factor passed on is the number of PostScript points in a millimetre, about 2.835. Each
    // line of the template comes back through rawLine, so it brings no gsave.
    if (auto write = output_services().writeTemplate) write(doc, firstId, 72 / 25.4, rawLine);
}

void psText(const char* text) {
    if (output_writers().portWrite) output_writers().portWrite(port(), text, 0);
}

// Ends the loop being collected: its size is kept, or a loop of fewer than two points is dropped.
void closeLoop(PrintRecord& r) {
    // The open loop's points are the last ones in gdiPoints, two integers each, so cutting the
    // tail removes just that loop. A loop of one point takes 2 integers off the array and 1 off
    // pointCount; a loop without points only lowers loopCount.
    if (r.loopPointCount < 2) {
        r.gdiPoints.resize(r.gdiPoints.size() - 2 * size_t(r.loopPointCount));
        r.pointCount -= r.loopPointCount;
        --r.loopCount;
    } else {
        // This can throw without memory, before loopPointCount is cleared. Callers catch it and
        // either reset the collected points or mark the job as failed.
        r.loopSizes.push_back(r.loopPointCount);
    }
    r.loopPointCount = 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Starts from the defaults of PrintPage, so a code that is not in the table, or a user size with a
// side of zero or less, leaves 210 x 297 mm.
PrintPage prn_pageFromSettings(double dpi) {
    PrintPage page;
    page.dpiX = page.dpiY = dpi;
    const int32_t code = iniInt("DRUCK_PAPERSIZE", 0);
    if (code == PAPER_USER_SIZE) {
        const int32_t x = iniInt("DRUCK_PAPERSIZE_X", 0), y = iniInt("DRUCK_PAPERSIZE_Y", 0);
        if (x > 0 && y > 0) {
            // The user size is kept in tenths of a millimetre: 2100 becomes 210.0 mm.
            page.widthMm = x / 10.0;
            page.heightMm = y / 10.0;
        }
    } else if (const PaperSize* p = prn_findPaperSize(code)) {
        page.widthMm = p->widthMm;
        page.heightMm = p->heightMm;
    }
    if (iniInt("DRUCK_ORIENTATION", 0) == ORIENT_LANDSCAPE) {
        // The size of the page is the turned one: A4 becomes 297 x 210. The landscape flag must go
        // with the swap, because the PostScript sink uses it to swap the sides back for the paper
        // and to turn the coordinates.
        std::swap(page.widthMm, page.heightMm);
        page.landscape = true;
    }
    return page;
}

// Fills the dialog's choice from the settings and writes it back only when the dialog is accepted.
// Without a dialog service the answer is the same as for a cancelled dialog, and no setting is
// written.
int32_t prn_pageSetup(Document*) {
    PrintSetupChoice c{};
    c.orientation = iniInt("DRUCK_ORIENTATION", 0);
    c.paperSize = iniInt("DRUCK_PAPERSIZE", 0);
    c.paperX = iniInt("DRUCK_PAPERSIZE_X", 0);
    c.paperY = iniInt("DRUCK_PAPERSIZE_Y", 0);
    ini_getString(section(), "DRUCK_FORMNAME", c.formName, sizeof c.formName, "");
    PrinterModule& m = prn_module();
    if (!m.printerName[0])
        ini_getString(section(), "DRUCK_PRINTER", m.printerName, sizeof m.printerName, "");
    text_copy(c.printer, sizeof c.printer, m.printerName);
    auto dialog = output_services().pageSetupDialog;
    if (!dialog || !dialog(&c)) return PRN_SETUP_CANCELLED;
    // The choice is the program's own: the spooler's default printer is the user's, for every
    // program, and stays as it is.
    text_copy(m.printerName, sizeof m.printerName, c.printer);
    ini_putString(section(), "DRUCK_PRINTER", m.printerName);
    ini_putInt(section(), "DRUCK_ORIENTATION", c.orientation);
    ini_putInt(section(), "DRUCK_PAPERSIZE", c.paperSize);
    ini_putInt(section(), "DRUCK_PAPERSIZE_X", c.paperX);
    ini_putInt(section(), "DRUCK_PAPERSIZE_Y", c.paperY);
    ini_putString(section(), "DRUCK_FORMNAME", c.formName);
    return 0;
}

// Tells which kind of sink a job needs. File targets decide by their kind alone; a queue decides
// by its model name, where "PostScript" may stand anywhere and in any case. Other models come back
// under their own name, and an unknown one as an empty string.
std::string prn_technology(const PrinterNames& names) {
    const PrinterModule& m = prn_module();
    if (m.targetKind == PRN_TARGET_PS_FILE) return "PostScript";
    if (m.targetKind == PRN_TARGET_PDF_FILE) return "PDF";
    // A queue whose model speaks PostScript takes the program's PostScript as it stands.
    const std::string model = upper(names.driver);
    return model.find("POSTSCRIPT") != std::string::npos ? "PostScript" : names.driver;
}

// Finds the target, reports its names through out, and makes the sink unless namesOnly is set. The
// names are filled in even when no sink results, so a caller can ask for them alone. Null means no
// target, no drawing service or no memory.
std::unique_ptr<PrintSink> prn_createPrinterDc(PrinterNames* out, int16_t namesOnly) {
    PrinterModule& m = prn_module();
    if (!m.printerName[0])
        ini_getString(section(), "DRUCK_PRINTER", m.printerName, sizeof m.printerName, "");
    PrinterNames names{};
    if (m.targetKind != PRN_TARGET_QUEUE) {
        // A file target has no queue to ask: its path serves as both name and port, and the driver
        // stays empty.
        text_copy(names.name, sizeof names.name, m.targetPath);
        text_copy(names.port, sizeof names.port, m.targetPath);
    } else {
        // Without a chosen printer the null name makes CUPS return the user's default destination.
        // If there is none, the name stays empty and no sink is made.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT,
                                             m.printerName[0] ? m.printerName : nullptr, nullptr);
        if (dest) {
            text_copy(names.name, sizeof names.name, dest->name);
            const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
            const char* model =
                cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
            text_copy(names.port, sizeof names.port, uri ? uri : "");
            text_copy(names.driver, sizeof names.driver, model ? model : "");
            // The option strings belong to the destination, so they have to be copied before it is
            // freed.
            cupsFreeDests(1, dest);
        }
    }
    if (out) *out = names;
    if (namesOnly || !names.name[0]) return nullptr;
    // prn_technology has already turned a matching model into plain "PostScript", so a test of the
    // beginning is enough.
    const bool ps = upper(prn_technology(names)).rfind("POSTSCRIPT", 0) == 0;
    if (ps) {
        const PrintPage page = prn_pageFromSettings(PS_DPI);
        if (m.targetKind == PRN_TARGET_PS_FILE) return prn_openPsFileSink(m.targetPath, page);
        return prn_openPsQueueSink(names.name, page);
    }
    auto open = output_services().openDrawingSink;
    if (!open) return nullptr;
    // Drawing sinks are given the same 600 dpi page as PostScript sinks, so both kinds of job use
    // the same pixel scale.
    const PrintPage page = prn_pageFromSettings(PS_DPI);
    return open(m.targetKind == PRN_TARGET_QUEUE ? names.name : "",
                m.targetKind == PRN_TARGET_PDF_FILE ? m.targetPath.c_str() : nullptr, page);
}

// Opens a drawing sink whatever prn_technology says, so a queue that speaks PostScript is drawn to
// as well. The first call only fetches the names.
std::unique_ptr<PrintSink> prn_openDrawingJob() {
    PrinterNames names{};
    prn_createPrinterDc(&names, 1);
    auto open = output_services().openDrawingSink;
    if (!names.name[0] || !open) return nullptr;
    const PrinterModule& m = prn_module();
    return open(m.targetKind == PRN_TARGET_QUEUE ? names.name : "",
                m.targetKind == PRN_TARGET_PDF_FILE ? m.targetPath.c_str() : nullptr,
                prn_pageFromSettings(PS_DPI));
}

// Takes page size, scale and kind from a sink made for this purpose and dropped on return. For
// PostScript no file is touched by this, since those sinks open their target only in startDoc.
void prn_readPrinterCaps() {
    PrintRecord* r = prn_record();
    if (!r) return;
    PrinterNames names{};
    std::unique_ptr<PrintSink> sink = prn_createPrinterDc(&names, 0);
    if (!sink) {
        outrep_keep(PRN_STR_NO_PRINTER);
        return;
    }
    const PrintPage& page = sink->page();
    settings().width = page.widthMm;
    settings().height = page.heightMm;
    r->capabilities[0] = 1;
    r->capabilities[1] = r->capabilities[4] = r->capabilities[5] = r->capabilities[6] = 0;
    DeviceModule& dm = dev_module();
    // The printer's name is written over the name in the current device's list entry.
    if (dm.plotterList && dm.currentDeviceIndex >= 0)
        text_copy(dm.plotterList[dm.currentDeviceIndex].name,
                  sizeof dm.plotterList[dm.currentDeviceIndex].name, names.name);
    // Device pixels per millimetre; at 600 dpi a 210 mm wide page is about 4960 pixels wide.
    r->xScale = page.dpiX * MM_PER_INCH_INVERSE;
    r->yScale = page.dpiY * MM_PER_INCH_INVERSE;
    r->isPostScript = sink->isPostScript() ? 1 : 0;
    r->gsavePending = 0;
    r->psFlags &= ~PRN_PS_BINARY;
    prn_module().noOutlineOnFill = iniInt("PRINT_NO_OUTLINEONFILL", 0) != 0 ? 1 : 0;
}

// Makes the sink for the whole job and resets the job's state; the document itself starts in
// prn_docBegin. A return of 0 means there is no sink, and the later steps check for that.
int16_t prn_deviceBegin(Document* doc) {
    PrintRecord* r = prn_record();
    PlotModule& plot = plot_module();
    if (!r) return 0;
    PrinterModule& m = prn_module();
    r->copiesLeft = std::max(plot.pageCount, 1);
    r->copiesPerPass = 1;
    r->gdiPoints.clear();
    r->loopSizes.clear();
    try {
        m.sink = prn_createPrinterDc(nullptr, 0);
        m.docTitle = cfg_productName();
        m.docTitle += " - ";
        // The document name is held in the OEM code page, while the title is kept as UTF-8.
        m.docTitle += cp_oemToUtf8(doc ? doc->file.name : "");
    } catch (const std::bad_alloc&) {
        // The device does not begin; the job ends with its device end.
        m.sink.reset();
        return 0;
    }
    if (!m.sink) {
        outrep_keep(PRN_STR_NO_PRINTER);
        return 0;
    }
    r->isPostScript = m.sink->isPostScript() ? 1 : 0;
    r->gsavePending = 0;
    r->psFlags &= ~PRN_PS_BINARY;
    r->pointCount = r->loopCount = 0;
    r->outputFailed = 0;
    m.colour = 0;
    m.clipSet = 0;
    return 1;
}

int16_t prn_deviceEnd(Document*) {
    PrintRecord* r = prn_record();
    // Destroying a queue sink also deletes its spool file if the document was not ended.
    prn_module().sink.reset();
    if (r) {
        r->gdiPoints.clear();
        r->gdiPoints.shrink_to_fit();
        r->loopSizes.clear();
        r->loopSizes.shrink_to_fit();
    }
    return 1;
}

int16_t prn_docBegin(Document*) {
    prn_module().pageEndPending = 0;
    return prn_startDoc(prn_module().docTitle.c_str());
}

// Answers 1 even when the sink could not start. The failure is kept in startFailed, and prn_endDoc
// turns it into outputFailed, so the job still runs through to its end, where the progress dialog
// is closed.
int16_t prn_startDoc(const char* title) {
    PrinterModule& m = prn_module();
    m.startFailed = m.cancelled = 0;
    if (auto open = output_services().openPrintProgress) m.progressDialog = open(title);
    if (!m.sink || !m.sink->startDoc(title)) m.startFailed = 1;
    return 1;
}

void prn_endDoc() {
    PrinterModule& m = prn_module();
    PrintRecord* r = prn_record();
    if (!m.startFailed && m.sink) {
        // The last page is still open here, because prn_pageEnd only marks it. It must be closed
        // before endDoc, or the PostScript would lack its final showpage.
        if (m.pageEndPending && !m.sink->endPage() && r) r->outputFailed = 1;
        m.pageEndPending = 0;
        if (m.cancelled)
            m.sink->abortDoc();
        else if (!m.sink->endDoc() && r)
            r->outputFailed = 1;
    } else if (r) {
        r->outputFailed = 1;
    }
    if (void* dialog = m.progressDialog) {
        // The pointer is cleared before the close call, so a status text set while the dialog
        // closes no longer reaches it.
        m.progressDialog = nullptr;
        if (auto close = output_services().closePrintProgress) close(dialog);
    }
}

int16_t prn_docEnd(Document*) {
    prn_endDoc();
    return 1;
}

// Only sets flags; the sink is left alone until prn_endDoc sees cancelled and drops the job.
// Forgetting the dialog keeps prn_setStatusText and prn_endDoc from using it again.
void prn_cancelPrint() {
    PrinterModule& m = prn_module();
    m.cancelled = 1;
    m.progressDialog = nullptr;
    plot_module().abortRequested = 1;
}

void prn_setStatusText(const char* text) {
    PrinterModule& m = prn_module();
    if (m.progressDialog)
        if (auto set = output_services().setPrintProgressText) set(m.progressDialog, text);
}

int16_t prn_pageBegin(Document* doc) {
    PrinterModule& m = prn_module();
    PrintRecord* r = prn_record();
    if (!m.sink || !r) return 0;
    // A finished page is closed only when the next one begins or the document ends. This has to
    // come before startPage, since the PostScript sink's pages are save and restore pairs.
    if (m.pageEndPending) {
        if (!m.sink->endPage()) r->outputFailed = 1;
        m.pageEndPending = 0;
    }
    if (!m.sink->startPage()) r->outputFailed = 1;
    m.clipSet = 0;
    if (r->isPostScript) prn_psPageHeader(doc);
    if (auto process = output_services().processEvents) process();
    return 1;
}

int16_t prn_pageEnd(Document* doc) {
    PrintRecord* r = prn_record();
    // The trailer and grestore must be written now, ahead of the restore and showpage that the
    // delayed endPage adds.
    if (r && r->isPostScript) prn_psPageTrailer(doc);
    PlotModule& plot = plot_module();
    // After an abort the page is not marked, so no endPage follows for it.
    if (plot.abortRequested) return 1;
    prn_module().pageEndPending = 1;
    return 1;
}

void prn_gdiPen(Document*, DocObject* obj, int32_t) {
    PrinterModule& m = prn_module();
    m.colour = obj ? (obj->colour & 0xFFFFFF) : 0;
    if (m.sink) m.sink->setColour(m.colour);
}

// Both rect and box are in millimetres with y upwards, ordered top, left, bottom, right; the sink
// wants left, top, right, bottom in pixels with y down. On a 297 mm page at 600 dpi a top of 297
// becomes 0 and a bottom of 0 becomes 7015. A null rect removes the clip.
void prn_gdiClip(const double* rect, const double* box) {
    PrinterModule& m = prn_module();
    PrintRecord* r = prn_record();
    if (!m.sink || !r) return;
    const double height = settings().height;
    if (!rect) {
        if (m.clipSet && !m.sink->setClip(nullptr))
            outrep_keepText("error resetting clipping region");
        m.clipSet = 0;
        return;
    }
    int32_t c[4] = {int32_t(r->xScale * rect[1]), int32_t(r->yScale * (height - rect[0])),
                    int32_t(r->xScale * rect[3]), int32_t(r->yScale * (height - rect[2]))};
    if (r->fillObjects && box) {
        // When objects are filled, only sides lying on or beyond the box are widened, by 2 pixels;
        // sides inside it stay exact. Otherwise all four sides get 1 pixel, which makes up for the
        // truncation to whole pixels.
        if (rect[1] <= box[1]) c[0] -= 2;
        if (rect[0] >= box[0]) c[1] -= 2;
        if (rect[3] >= box[3]) c[2] += 2;
        if (rect[2] <= box[2]) c[3] += 2;
    } else {
        c[0] -= 1;
        c[1] -= 1;
        c[2] += 1;
        c[3] += 1;
    }
    if (!m.sink->setClip(c)) outrep_keepText("error setting clipping region");
    m.clipSet = 1;
}

// Adds one point to the open loop, and code 1 starts a new loop first. The answer 1 tells the
// caller to stop collecting and write the path: the limit is reached, memory ran out or there is
// no record.
int16_t prn_gdiCollect(const PathRecord& rec) {
    PrintRecord* r = prn_record();
    if (!r) return 1;
    try {
        if (rec.code == 1) {
            // The previous loop is closed only now, as its size is not known before the next one
            // starts. The last loop is closed by prn_gdiWritePath.
            if (r->loopCount > 0) closeLoop(*r);
            ++r->loopCount;
        }
        // Both coordinates or neither: the array grows first.
        const int32_t point[2] = {int32_t(rec.x * r->xScale),
                                  int32_t((settings().height - rec.y) * r->yScale)};
        r->gdiPoints.insert(r->gdiPoints.end(), point, point + 2);
    } catch (const std::bad_alloc&) {
        // The job is no print-out any more; the points so far are drawn and let go.
        r->outputFailed = 1;
        return 1;
    }
    ++r->pointCount;
    ++r->loopPointCount;
    return r->pointCount >= r->pointLimit ? 1 : 0;
}

// Draws the collected loops, or keeps them as a clip, and then empties the buffer. With final
// unset the path goes on, and one point is held back to start the next batch.
int16_t prn_gdiWritePath(Document*, DocObject* obj, int16_t final) {
    PrintRecord* r = prn_record();
    PrinterModule& m = prn_module();
    if (!r || !m.sink) return 0;
    if (r->loopCount == 0) return 1;
    try {
        closeLoop(*r);
    } catch (const std::bad_alloc&) {
        r->outputFailed = 1;
        prn_gdiResetPoints();
        return 0;
    }
    bool ok = true;
    bool filled = false;
    if (r->outlineClipNext) {
        // The outline becomes the clip when the object ends: its loops are kept, not drawn.
        try {
            r->clipPoints.insert(r->clipPoints.end(), r->gdiPoints.begin(), r->gdiPoints.end());
            r->clipSizes.insert(r->clipSizes.end(), r->loopSizes.begin(), r->loopSizes.end());
        } catch (const std::bad_alloc&) {
            r->outputFailed = 1;
        }
    } else if (r->loopCount > 0) {
        if (r->fillObjects && obj && !(obj->flags & OBJ_F_OUTLINE_ONLY)) {
            // Every loop ends on its first point.
            size_t at = 0;
            for (int32_t n : r->loopSizes) {
                // The last point is overwritten, not a new one added, so sizes and offsets stay
                // valid. For a loop of 4 points at offset 0, integers 6 and 7 take the values of 0
                // and 1.
                r->gdiPoints[at + 2 * size_t(n) - 2] = r->gdiPoints[at];
                r->gdiPoints[at + 2 * size_t(n) - 1] = r->gdiPoints[at + 1];
                at += 2 * size_t(n);
            }
            ok = m.sink->fillLoops(r->gdiPoints.data(), r->loopSizes.data(),
                                   int32_t(r->loopSizes.size())) != 0;
            filled = true;
        }
        // A filled object gets its outline as well unless PRINT_NO_OUTLINEONFILL is set. After a
        // failed fill nothing is stroked.
        if (ok && !(filled && m.noOutlineOnFill)) {
            size_t at = 0;
            for (int32_t n : r->loopSizes) {
                if (!m.sink->strokeLine(r->gdiPoints.data() + at, n)) {
                    ok = false;
                    break;
                }
                at += 2 * size_t(n);
            }
        }
    }
    if (final || r->gdiPoints.size() < 2) {
        r->gdiPoints.clear();
        r->pointCount = r->loopCount = 0;
    } else {
        // The point held back counts as an open loop of one point, so a stroked line cut at the
        // limit continues without a gap.
        const int32_t x = r->gdiPoints[r->gdiPoints.size() - 2];
        const int32_t y = r->gdiPoints.back();
        r->gdiPoints.assign({x, y});
        r->pointCount = r->loopCount = r->loopPointCount = 1;
    }
    r->loopSizes.clear();
    if (ok) return 1;
    // A refused batch lowers the limit, for instance from 1000 to 800, so prn_gdiCollect asks for
    // the next write earlier.
    r->pointLimit = int32_t(r->pointLimit * 0.8);
    return 0;
}

// Leaves clipPoints and clipSizes alone, so an outline kept for clipping survives the start of the
// next object.
void prn_gdiResetPoints() {
    if (PrintRecord* r = prn_record()) {
        r->gdiPoints.clear();
        r->loopSizes.clear();
        r->pointCount = r->loopCount = r->loopPointCount = 0;
    }
}

void prn_gdiObjectBegin(Document*, DocObject*) {
    prn_gdiResetPoints();
}

void prn_gdiObjectEnd(Document*, DocObject*) {}

// Writes drawing output to the sink, with a gsave ahead of the page's first bytes. A length of 0
// marks NUL-ended text, which gets a line end that counts in the result: "gsave" returns 7.
int32_t prn_psPassThrough(PortSettings*, const void* data, int32_t length) {
    PrintRecord* r = prn_record();
    PrinterModule& m = prn_module();
    if (!r || !data) return 0;
    if (!r->gsavePending) prn_psGsave();
    // A NUL-ended text goes as a line of its own.
    const char* bytes = static_cast<const char*>(data);
    const bool line = length == 0;
    if (line) length = int32_t(std::strlen(bytes));
    if (!m.sink || m.sink->write(bytes, length) < 0 || (line && m.sink->write("\r\n", 2) < 0)) {
        r->outputFailed = 1;
        return -1;
    }
    return line ? length + 2 : length;
}

void prn_psGsave() {
    PrintRecord* r = prn_record();
    if (!r || r->gsavePending) return;
    // Set before any text is written, so that lines coming back through prn_psPassThrough do not
    // start another gsave. The flag stays 1 until the matching grestore.
    r->gsavePending = 1;
    char line[64];
    psText("gsave");
    // Together with the scale below this undoes the sink's y-down axis: the origin moves to the
    // bottom left and y points up. For a 297 mm high page at 600 dpi the line is "0 7015
    // translate".
    num_snprintf(line, sizeof line, "0 %i translate", int(r->yScale * settings().height));
    psText(line);
    psText("1 -1 scale");
}

void prn_psGrestore() {
    PrintRecord* r = prn_record();
    if (!r || !r->gsavePending) return;
    psText("grestore");
    // Cleared only after the text: with the flag already at 0, a grestore going through
    // prn_psPassThrough would bring a new gsave with it.
    r->gsavePending = 0;
}

void prn_psPageHeader(Document* doc) {
    // A new page starts with no gsave open, so the first drawing output after the header brings
    // its own.
    if (PrintRecord* r = prn_record()) r->gsavePending = 0;
    writeTemplate(doc, 3100);
}

void prn_psPageTrailer(Document* doc) {
    writeTemplate(doc, 3200);
    prn_psGrestore();
}

// Answers 1 only while a job runs; each out pointer may be null. The context is the job's sink,
// still owned by the module and gone after prn_deviceEnd. The device is 2 for PostScript and 1 for
// drawing.
int prn_printState(void** context, int32_t* value, int32_t* device) {
    const PlotModule& plot = plot_module();
    const PrintRecord* r = prn_record();
    if (!output_writers().isPrinting || !r || !plot.jobRunning) return 0;
    if (context) *context = prn_module().sink.get();
    if (value) *value = 0;
    if (device) *device = r->isPostScript ? 2 : 1;
    return 1;
}

// Switches clipping to an object's outline. For PostScript it is only a flag. For drawing, on
// makes prn_gdiWritePath keep the next outlines, prn_gdiClipToOutline then sets them as the clip,
// and off removes that clip again.
void prn_markPrintedObject(int16_t on) {
    PrintRecord* r = prn_record();
    if (!r) return;
    if (r->isPostScript) {
        r->psFlags = on ? (r->psFlags | PRN_PS_NO_CLIP) : (r->psFlags & ~PRN_PS_NO_CLIP);
        return;
    }
    r->clipPoints.clear();
    r->clipSizes.clear();
    r->outlineClipNext = on;
    if (on || !r->outlineClipOpen) return;
    r->outlineClipOpen = 0;
    PrinterModule& m = prn_module();
    if (m.sink && !m.sink->setClip(nullptr)) outrep_keepText("error resetting clipping region");
    m.clipSet = 0;
}

void prn_gdiClipToOutline() {
    PrintRecord* r = prn_record();
    PrinterModule& m = prn_module();
    if (!r) return;
    // Ends the keeping of outlines first, even when there is nothing to clip to, so later paths
    // are drawn again.
    r->outlineClipNext = 0;
    if (!m.sink || r->clipSizes.empty()) return;
    if (!m.sink->clipLoops(r->clipPoints.data(), r->clipSizes.data(), int32_t(r->clipSizes.size())))
        outrep_keepText("error setting clipping region");
    // Tells prn_markPrintedObject that there is a clip to remove when it is switched off.
    r->outlineClipOpen = 1;
    r->clipPoints.clear();
    r->clipSizes.clear();
}

void prn_deviceName(int16_t printer, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (printer) {
        text_copy(out, size_t(size), prn_module().printerName);
        return;
    }
    // While the printer is the output device its entry stands in the plotter's place.
    const DeviceModule& d = dev_module();
    // A saved index of 0 or more names the plotter whose place the printer has taken. An index
    // outside the list leaves the name empty.
    const PrintRecord* r = prn_record();
    const int32_t index =
        r && r->savedPlotterIndex >= 0 ? r->savedPlotterIndex : d.currentDeviceIndex;
    if (d.plotterList && index >= 0 && index < d.plotterCount)
        text_copy(out, size_t(size), d.plotterList[index].name);
}
