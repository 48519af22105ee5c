// The desktop's printing as a drawing sink: QPainter on QPrinter, in device pixels from the
// paper's top left corner.
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <new>

#include "output/ui/print_dialogs.h"
#include "platform/codepage.h"

namespace {

// Calls run in the order startDoc, then startPage, drawing and endPage for each page, then endDoc
// or abortDoc. The painter is active only between startDoc and the end, and drawing outside that
// span fails with 0, or -1 for text. Running out of memory is turned into the same failure values,
// so the exception does not reach the caller.
class QtDrawingSink : public PrintSink {
  public:
    QtDrawingSink(const char* printer, const char* pdfPath, const PrintPage& page)
        : printer_(QPrinter::HighResolution), pdfPath_(pdfPath ? pdfPath : "") {
        if (pdfPath) {
            printer_.setOutputFormat(QPrinter::PdfFormat);
            printer_.setOutputFileName(QString::fromStdString(pdfPath_));
        } else {
            printer_.setPrinterName(QString::fromUtf8(printer ? printer : ""));
        }
        // Puts the origin at the paper's corner; otherwise Qt would count from the printable area.
        printer_.setFullPage(true);
        // Qt takes the size upright and turns it by the orientation. A page of 420 x 297 mm is
        // passed as 297 x 420 with Landscape; a square page counts as upright.
        const bool wide = page.widthMm > page.heightMm;
        const QSizeF upright =
            wide ? QSizeF(page.heightMm, page.widthMm) : QSizeF(page.widthMm, page.heightMm);
        printer_.setPageSize(
            QPageSize(upright, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        printer_.setPageOrientation(wide ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        page_ = page;
        // The resolution passed in is replaced by the printer's own, so callers must scale by
        // page() and not by the page they supplied.
        page_.dpiX = page_.dpiY = printer_.resolution();
    }
    bool valid() const { return printer_.isValid(); }

    bool isPostScript() const override { return false; }
    const PrintPage& page() const override { return page_; }
    int startDoc(const char* title) override {
        try {
            printer_.setDocName(QString::fromUtf8(title ? title : ""));
            pages_ = 0;
            return painter_.begin(&printer_) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    int startPage() override {
        if (!painter_.isActive()) return 0;
        // The first page comes with the document.
        if (pages_++ > 0 && !printer_.newPage()) return 0;
        // Drops a clip left from the previous page.
        painter_.setClipping(false);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        return 1;
    }
    // Nothing is sent here. The page break comes with the next startPage, so no blank page follows
    // the last one.
    int endPage() override { return painter_.isActive() ? 1 : 0; }
    int endDoc() override { return painter_.isActive() && painter_.end() ? 1 : 0; }
    // The PDF file is removed even when painting has already ended, so a call after a successful
    // endDoc deletes the finished file.
    void abortDoc() override {
        if (painter_.isActive()) {
            printer_.abort();
            painter_.end();
        }
        if (!pdfPath_.empty()) QFile::remove(QString::fromStdString(pdfPath_));
    }
    // Raw bytes are refused, in keeping with isPostScript() being false.
    int32_t write(const void*, int32_t) override { return -1; }
    int setColour(uint32_t rgb) override {
        // Red is in bits 16 to 23 and blue in the lowest byte: 0xFF8000 gives 255, 128, 0. The top
        // byte is ignored.
        colour_ = QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
        return 1;
    }
    int fillLoops(const int32_t* xy, const int32_t* counts, int32_t loops) override {
        if (!painter_.isActive()) return 0;
        try {
            fill(xy, counts, loops);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }
    int strokeLine(const int32_t* xy, int32_t count) override {
        if (!painter_.isActive()) return 0;
        try {
            stroke(xy, count);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }
    // Both corners belong to the clip: {0, 0, 99, 49} leaves 100 x 50 pixels. Null lifts the clip.
    int setClip(const int32_t* rect) override {
        if (!painter_.isActive()) return 0;
        if (!rect)
            painter_.setClipping(false);
        else
            painter_.setClipRect(QRect(QPoint(rect[0], rect[1]), QPoint(rect[2], rect[3])));
        return 1;
    }

    // The new path replaces the clip in force; the two are not intersected.
    int clipLoops(const int32_t* xy, const int32_t* counts, int32_t loops) override {
        if (!painter_.isActive()) return 0;
        try {
            painter_.setClipPath(loopPath(xy, counts, loops));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }

    int drawImage(const uint32_t* rgb, int32_t width, int32_t height,
                  const int32_t* rect) override {
        if (!painter_.isActive() || !rgb || width <= 0 || height <= 0 || !rect) return 0;
        try {
            // The image wraps the caller's pixels without copying them, so rows must be packed,
            // four bytes a pixel with no padding.
            const QImage image(reinterpret_cast<const uchar*>(rgb), width, height,
                               int(width * sizeof(uint32_t)), QImage::Format_RGB32);
            // The far corner is exclusive here, hence the - 1: {0, 0, 100, 50} covers 100 x 50
            // pixels, and the image is scaled to fit.
            painter_.drawImage(QRect(QPoint(rect[0], rect[1]), QPoint(rect[2] - 1, rect[3] - 1)),
                               image);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }

    // y is the top of the text, and the ascent leads down to the baseline. The result is the
    // text's right edge: with x = 100 and a width of 40, left-aligned text returns 140, while
    // right-aligned text starts at 60 and returns 100.
    int32_t drawText(int32_t x, int32_t y, const char* text, int32_t height,
                     int32_t align) override {
        if (!painter_.isActive() || !text || height <= 0) return -1;
        try {
            QFont font(QStringLiteral("sans-serif"));
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(height);
            painter_.setFont(font);
            painter_.setPen(colour_);
            const QString line = QString::fromStdString(cp_ansiToUtf8(text));
            // Measured for the printer, not the screen, so that the width matches what is printed.
            const QFontMetrics metrics(font, &printer_);
            const int width = metrics.horizontalAdvance(line);
            const int left = align == PRINT_TEXT_RIGHT ? x - width : x;
            painter_.drawText(QPoint(left, y + metrics.ascent()), line);
            return align == PRINT_TEXT_RIGHT ? x : x + width;
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }

  private:
    // The points of all loops lie one after another in xy: counts {4, 3} takes four pairs, then
    // the next three. Odd-even filling makes a loop inside another a hole.
    static QPainterPath loopPath(const int32_t* xy, const int32_t* counts, int32_t loops) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (int32_t l = 0; l < loops; ++l) {
            QPolygonF polygon;
            for (int32_t i = 0; i < counts[l]; ++i, xy += 2)
                polygon << QPointF(xy[0], xy[1]);
            path.addPolygon(polygon);
            path.closeSubpath();
        }
        return path;
    }
    void fill(const int32_t* xy, const int32_t* counts, int32_t loops) {
        painter_.fillPath(loopPath(xy, counts, loops), colour_);
    }
    void stroke(const int32_t* xy, int32_t count) {
        QPolygonF line;
        for (int32_t i = 0; i < count; ++i, xy += 2)
            line << QPointF(xy[0], xy[1]);
        // One device pixel wide. The line stays open unless the last point repeats the first.
        painter_.setPen(QPen(colour_, 1));
        painter_.drawPolyline(line);
    }

    // Must be declared before the painter: members are destroyed in reverse order, so the painter
    // goes while its device still exists.
    QPrinter printer_;
    QPainter painter_;
    std::string pdfPath_;
    PrintPage page_;
    QColor colour_ = Qt::black;
    int pages_ = 0;
};

}  // namespace

std::unique_ptr<PrintSink> prnui_openDrawingSink(const char* printer, const char* pdfPath,
                                                 const PrintPage& page) {
    try {
        auto sink = std::make_unique<QtDrawingSink>(printer, pdfPath, page);
        // Only a print queue is checked here. A PDF file that cannot be opened shows up later,
        // when startDoc returns 0.
        if (!pdfPath && !sink->valid()) return nullptr;
        return sink;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
