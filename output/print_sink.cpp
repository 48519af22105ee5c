#include "output/print_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/system.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/ports/raw_job.h"
#include "platform/unique_fd.h"

// clang-format off
const PaperSize prn_paperSizes[] = {
    {1, 215.9, 279.4},   // Letter
    {3, 279.4, 431.8},   // Tabloid
    {4, 431.8, 279.4},   // Ledger
    {5, 215.9, 355.6},   // Legal
    {6, 139.7, 215.9},   // Statement
    {7, 184.15, 266.7},  // Executive
    {8, 297, 420},       // A3
    {9, 210, 297},       // A4
    {10, 210, 297},      // A4 small
    {11, 148, 210},      // A5
    {12, 257, 364},      // B4 (JIS)
    {13, 182, 257},      // B5 (JIS)
    {14, 215.9, 330.2},  // Folio
    {20, 104.8, 241.3},  // envelope #10
    {27, 110, 220},      // envelope DL
    {28, 162, 229},      // envelope C5
    {30, 229, 324},      // envelope C4
    {66, 420, 594},      // A2
};
// clang-format on
const int32_t prn_paperSizeCount = int32_t(sizeof prn_paperSizes / sizeof prn_paperSizes[0]);

const PaperSize* prn_findPaperSize(int32_t code) {
    for (const PaperSize& p : prn_paperSizes)
        if (p.code == code) return &p;
    return nullptr;
}

namespace {

constexpr double POINTS_PER_MM = 72 / 25.4;

// The PostScript framing of a document; the bytes go to a descriptor.
class PsSink : public PrintSink {
  public:
    explicit PsSink(const PrintPage& page) : page_(page) {}
    bool isPostScript() const override { return true; }
    const PrintPage& page() const override { return page_; }

    int startDoc(const char* title) override {
        try {
            title_ = title ? title : "";
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (!open()) return 0;
        pages_ = 0;
        failed_ = false;
        put("%!PS-Adobe-3.0\n%%Title: ");
        // A title is one comment line: a line break in it would end the comment.
        for (const char* t = title ? title : ""; *t; ++t) {
            const char c = (*t == '\n' || *t == '\r') ? ' ' : *t;
            put(std::string_view(&c, 1));
        }
        put(landscape() ? "\n%%Orientation: Landscape" : "\n%%Orientation: Portrait");
        put("\n%%Pages: (atend)\n%%EndComments\n");
        // A landscape page goes on the paper as it lies in the tray, turned a quarter.
        const double paperWidth = landscape() ? page_.heightMm : page_.widthMm;
        const double paperHeight = landscape() ? page_.widthMm : page_.heightMm;
        char setup[160];
        num_snprintf(setup, sizeof setup,
                     "%%%%BeginSetup\n<< /PageSize [%.2f %.2f] >> setpagedevice\n%%%%EndSetup\n",
                     paperWidth * POINTS_PER_MM, paperHeight * POINTS_PER_MM);
        put(setup);
        return failed_ ? 0 : 1;
    }
    int startPage() override {
        ++pages_;
        char head[200];
        // Device pixels from the top left corner, y down, as a printer driver sets them up; on
        // a landscape page the top edge lies along the paper's left edge.
        if (landscape())
            num_snprintf(head, sizeof head, "%%%%Page: %d %d\nsave\n[0 %.6f %.6f 0 0 0] concat\n",
                         pages_, pages_, 72 / page_.dpiX, 72 / page_.dpiY);
        else
            num_snprintf(head, sizeof head,
                         "%%%%Page: %d %d\nsave\n0 %.4f translate %.6f %.6f scale\n", pages_,
                         pages_, page_.heightMm * POINTS_PER_MM, 72 / page_.dpiX, -72 / page_.dpiY);
        put(head);
        return failed_ ? 0 : 1;
    }
    int endPage() override {
        put("restore showpage\n");
        return failed_ ? 0 : 1;
    }
    int endDoc() override {
        char tail[64];
        num_snprintf(tail, sizeof tail, "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", pages_);
        put(tail);
        return finish(!failed_) ? 1 : 0;
    }
    void abortDoc() override { finish(false); }
    int32_t write(const void* data, int32_t length) override {
        put(std::string_view(static_cast<const char*>(data), size_t(length)));
        return failed_ ? -1 : length;
    }

  protected:
    bool landscape() const { return page_.landscape; }
    // Opens the target; false when it cannot be made.
    virtual bool open() = 0;
    // Ends the job: complete says whether it is whole. True when it reached its place.
    virtual bool finish(bool complete) = 0;

    void put(std::string_view bytes) {
        if (failed_ || !fd_.valid()) {
            failed_ = true;
            return;
        }
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return;
            }
            bytes.remove_prefix(size_t(n));
        }
    }

    PrintPage page_;
    UniqueFd fd_;
    int pages_ = 0;
    bool failed_ = false;
    std::string title_;
};

class PsFileSink : public PsSink {
  public:
    PsFileSink(const std::string& path, const PrintPage& page) : PsSink(page), path_(path) {}

  private:
    bool open() override {
        fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        return fd_.valid();
    }
    bool finish(bool complete) override {
        if (!fd_.valid()) return false;
        struct stat st {};
        const bool regular = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
        const bool synced = ::fsync(fd_.get()) == 0 || errno == EINVAL;
        const bool closed = fd_.close() == 0;
        if (complete && synced && closed) return true;
        // A file that is not the whole job is no print-out; a device stays where it is.
        if (regular) ::unlink(path_.c_str());
        return false;
    }
    std::string path_;
};

class PsQueueSink : public PsSink {
  public:
    PsQueueSink(const std::string& queue, const PrintPage& page) : PsSink(page), queue_(queue) {}
    ~PsQueueSink() override { drop(); }

  private:
    bool open() override {
        drop();
        fd_.reset(sys_createTempFile(spool_, sizeof spool_));
        return fd_.valid();
    }
    bool finish(bool complete) override {
        bool sent = false;
        if (complete && fd_.valid()) {
            sent = rawjob_sendFile(queue_.c_str(), title_.c_str(), fd_.get()) > 0;
            if (!sent) dbg_trace("raw job to %s: %s", queue_.c_str(), rawjob_lastError());
        }
        drop();
        return sent;
    }
    void drop() {
        fd_.close();
        if (spool_[0]) file_deleteTemp(spool_);
        spool_[0] = 0;
    }
    std::string queue_;
    char spool_[64] = {};
};

}  // namespace

std::unique_ptr<PrintSink> prn_openPsFileSink(const std::string& path, const PrintPage& page) {
    try {
        return std::make_unique<PsFileSink>(path, page);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<PrintSink> prn_openPsQueueSink(const std::string& queue, const PrintPage& page) {
    try {
        return std::make_unique<PsQueueSink>(queue, page);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
