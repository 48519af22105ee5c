// The job pipeline: job begin, page begin, segment begin, page end and job end, each calling one
// operation of each party in a fixed order, the page report and the separation colour filter.
#include "rip/rip_job.h"

#include <cstring>
#include <string>

#include "core/colour_entry.h"
#include "core/messages.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_log.h"
#include "rip/rip_progress.h"

namespace {

// Runs a print job as a row of steps, each asking the output channel, raster method, driver and
// interpreter in a fixed order through function pointers held in the job context. rip_selectDevice
// fills the table and must run before the first step; job begin opens the parties, the page steps
// repeat for each page and job end closes them. The host drives the steps through
// rip_handleJobEvent, while the test page and a sent PostScript file go through runOwnJob with a
// null document. A non-zero answer stops the rest of a chain, but only a negative one is handed on
// as a failure.
enum : int32_t {
    STR_PS_FILTER = 29,
    STR_NOT_POSTSCRIPT = 30,
    HOST_STR_ALL_FILES = 2216,
    HOST_STR_OPEN_TITLE = 2101,
};
constexpr const char* kTestPageName = "Testpage";
constexpr double kMinReportArea = 0.00001;
// "²" in the log's code page.
constexpr const char* kSquared = "\xB2";

// Calls through a slot that may be null. A null slot counts as 0, so a chain of "if (r == 0)"
// calls goes on to the next party.
template <typename F, typename... A>
int32_t call(F f, A... args) {
    return f ? f(args...) : 0;
}

// A positive answer stops the step without failure.
int32_t stepResult(int32_t r) {
    return r < 0 ? r : 0;
}

void logLine(const std::string& line) {
    joblog_writeLine(line.c_str(), 0);
}

// Hours are not wrapped at a day: 3725 s gives 01:02:05 and 90000 s gives 25:00:00.
std::string clockText(uint32_t seconds) {
    return num_format("%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

void writeReport(const JobContext* job) {
    const DriverRecord* d = job->driverRecord;
    // Page sizes are in mm, so this gives square metres: 1000 by 500 mm is 0.5.
    const double area = job->pageWidth * job->pageHeight / 1000000.0;
    // Spans from the start of composing to the end of the RIP, gaps included. With composeStart
    // 100, composeEnd 130, ripStart 140 and ripEnd 190 the report shows 30 s, 50 s and a total of
    // 90 s, not 80 s.
    const uint32_t total = job->ripEnd - job->composeStart;
    logLine(std::string("Device   : ") + (d && d->name ? d->name : ""));
    logLine(std::string("Raster   : ") + (job->rasterMethod.name ? job->rasterMethod.name : ""));
    logLine(num_format("Height   : %ld mm", long(int32_t(job->pageHeight))));
    logLine(num_format("Width    : %ld mm", long(int32_t(job->pageWidth))));
    logLine(num_format("Area     : %.5f m", area) + kSquared);
    logLine("PS-Time  : " + clockText(job->composeEnd - job->composeStart));
    logLine("RIP-Time : " + clockText(job->ripEnd - job->ripStart));
    logLine("Total    : " + clockText(total));
    // Guards the division: below 10 square mm the line is left out. A total of 90 s over 0.5 gives
    // 180 s, printed as 00:03:00.
    if (area >= kMinReportArea)
        logLine(std::string("Time/m") + kSquared + "  : " + clockText(uint32_t(total / area)));
}

// The chain of a job without the host: the first failure ends it, the job end runs always.
int32_t runOwnJob(const char* path, int32_t flags) {
    const RipComposition& c = rip_jobModule().composition;
    int32_t r = rip_jobBegin(nullptr);
    if (r == 0) r = rip_pageBegin(nullptr);
    if (r == 0) r = rip_segmentBegin(nullptr, flags);
    if (r == 0) r = rip_docBegin(nullptr);
    // The steps turn a positive answer into 0, but this hook's answer comes back as it is: a
    // positive one skips the doc and page end and still makes the job's result 0.
    if (r == 0) r = call(c.psTestPage, path, flags);
    if (r == 0) r = rip_docEnd(nullptr);
    if (r == 0) r = rip_pageEnd(nullptr, flags);
    // Runs even when rip_jobBegin failed, since parties opened before the failure still have to be
    // closed. Its own result counts only if nothing went wrong earlier.
    const int32_t end = rip_jobEnd(nullptr);
    if (r == 0) r = end;
    return stepResult(r);
}

}  // namespace

RipJobModule& rip_jobModule() {
    static RipJobModule m;
    return m;
}

int32_t rip_selectDevice(void*) {
    JobContext* job = rip_job();
    if (!job) return 0;
    // outWrite and spoolWrite are not set here; they can be used only after the open calls of
    // channel and spool have filled them.
    JobOperations& o = job->ops;
    o.psStart = interp_start;
    o.psFinish = interp_finish;
    o.psPageBegin = interp_pageBegin;
    o.psPageEnd = interp_pageEnd;
    o.psWrite = interp_write;
    o.outOpen = chan_outOpen;
    o.outClose = chan_outClose;
    o.outPageBegin = chan_pageNothing;
    o.outPageEnd = chan_pageNothing;
    o.spoolOpen = chan_spoolOpen;
    o.spoolClose = chan_spoolClose;
    o.spoolPageBegin = chan_nothing;
    o.spoolPageEnd = chan_nothing;
    // Without a record the driver slots below become null, which call() skips, so the steps then
    // run without a driver.
    job->driverRecord = drv_handOut(job->driverIndex);
    const DriverRecord* d = job->driverRecord;
    o.drvBeginJob = d ? d->beginJob : nullptr;
    o.drvEndJob = d ? d->endJob : nullptr;
    o.drvBeginPage = d ? d->beginPage : nullptr;
    o.drvEndPage = d ? d->endPage : nullptr;
    o.drvRasterHeader = d ? d->rasterHeader : nullptr;
    o.drvWriteBand = d ? d->writeBand : nullptr;
    o.drvSaveSettings = d ? d->saveSettings : nullptr;
    o.drvLoadSettings = d ? d->loadSettings : nullptr;
    o.drvSetupDialog = d ? d->setupDialog : nullptr;
    return 0;
}

// Resets the state kept per job, starts the log block and opens the parties. outOpen comes first
// because it supplies outWrite; the interpreter starts last, when the parties that take its output
// are open.
int32_t rip_jobBegin(Document* document) {
    JobContext* job = rip_job();
    if (!job) return 0;
    job->outputAborted = 0;
    job->document = document;
    job->pageCounter = 0;
    job->copyFile = -1;
    job->copyFileName[0] = 0;
    job->copyColumns = job->copyRows = 1;
    job->copyStepX = job->copyStepY = 0.0;
    // Cleared so that rip_jobEnd offers the log only for messages of this job.
    job->flags &= ~uint32_t(JOB_FLAG_RIP_MESSAGES | JOB_FLAG_CUT_JOB);

    char name[256] = {};
    // A null document means a job of runOwnJob, which gets the fixed name. If the host call fails
    // for a real document, the name is empty.
    if (!document || pf_host(SVC_DOC_TITLE, intptr_t(document), intptr_t(name)) != 0)
        text_copy(name, sizeof name, document ? "" : kTestPageName);
    // Must come before the first logLine because it empties the temporary file. The separator
    // follows at once, as cutPoint looks for it as the start of a job's block.
    joblog_beginJob();
    logLine(JOBLOG_SEPARATOR);
    logLine(std::string("Job : ") + name);
    joblog_writeDateTime();

    // The choices made in the plot window must be in the job context before the raster method and
    // the driver begin.
    rip_readPlotChoices();
    rip_progressOpen();

    const JobOperations& o = job->ops;
    const RasterMethod& m = job->rasterMethod;
    int32_t r = call(o.outOpen, document);
    if (r == 0) r = call(m.methodBeginJob, document);
    if (r == 0) r = call(o.drvBeginJob, static_cast<void*>(document));
    if (r == 0) r = call(o.psStart, document);
    return stepResult(r);
}

int32_t rip_pageBegin(Document* document) {
    JobContext* job = rip_job();
    if (!job) return 0;
    // rip_jobBegin set this to 0, so the first page counts as 1, the number that rip_psLabels
    // prints.
    ++job->pageCounter;
    const JobOperations& o = job->ops;
    int32_t r = call(o.outPageBegin, document);
    if (r == 0) r = call(o.drvBeginPage, static_cast<void*>(document));
    if (r == 0) r = call(job->rasterMethod.methodBeginPage, document);
    if (r == 0) r = call(o.psPageBegin, document);
    // The host hears of the page only when all four parties answered 0.
    if (r == 0) pf_host(SVC_PRINT_PAGE_BEGIN, intptr_t(document), 0);
    return stepResult(r);
}

int32_t rip_segmentBegin(Document* document, int32_t flags) {
    // The answer is dropped, so the set-up cannot end the chain in runOwnJob.
    call(rip_jobModule().composition.psJobSetup, document, flags);
    return 0;
}

int32_t rip_docBegin(Document*) {
    return 0;
}

int32_t rip_docEnd(Document*) {
    return 0;
}

// Sends the closing PostScript first, while the page is still open at every party, then ends the
// page at the raster method, driver, interpreter and channel.
int32_t rip_pageEnd(Document* document, int32_t flags) {
    JobContext* job = rip_job();
    if (!job) return 0;
    call(rip_jobModule().composition.psPageEnd, document, flags);
    pf_host(SVC_PRINT_PAGE_END, intptr_t(document), 0);
    const JobOperations& o = job->ops;
    int32_t r = call(job->rasterMethod.methodEndPage, document);
    if (r == 0) r = call(o.drvEndPage);
    if (r == 0) r = call(o.psPageEnd, document);
    if (r == 0) r = call(o.outPageEnd, document);
    // Any non-zero answer leaves here, a positive one as 0, and then neither the report nor the
    // commit takes place.
    if (r != 0) return stepResult(r);
    // rip_errorBox sets outputAborted. An aborted job, or one without a document, gets no report,
    // but its log lines are still committed.
    if (document && !job->outputAborted) writeReport(job);
    joblog_commit();
    return 0;
}

int32_t rip_jobEnd(Document* document) {
    JobContext* job = rip_job();
    if (!job) return 0;
    rip_progressClose();
    const JobOperations& o = job->ops;
    // The interpreter finishes before the others, so that output it still holds finds the driver
    // and the channel open.
    int32_t r = call(o.psFinish, document);
    if (r == 0) r = call(job->rasterMethod.methodEndJob, document);
    if (r == 0) r = call(o.drvEndJob, static_cast<void*>(document));
    // Stands outside the chain so that the port is closed whatever the others answered.
    call(o.outClose, document);
    if (job->flags & JOB_FLAG_RIP_MESSAGES) {
        job->flags &= ~uint32_t(JOB_FLAG_RIP_MESSAGES);
        joblog_offerShow();
    }
    return stepResult(r);
}

int32_t rip_printTestPage(int32_t flags) {
    return runOwnJob(nullptr, flags);
}

std::string rip_fileFilter(int32_t textId) {
    char text[PF_STRING_ROOM] = {};
    char allFiles[PF_STRING_ROOM] = {};
    pf_loadString(textId, text);
    pf_host(SVC_WIN_RESOURCE_STRING, HOST_STR_ALL_FILES, intptr_t(allFiles));
    return std::string(text) + allFiles;
}

int32_t rip_sendPsFile(int32_t flags) {
    const std::string filter = rip_fileFilter(STR_PS_FILTER);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, RIP_NAME);
    char path[PF_PATH_ROOM] = {};
    pf_settingsGetString(&b, "LastSendFileDir", path, sizeof path);
    // Asks again until the chosen file passes the check. Any host answer but 2, or an empty path,
    // leaves with -1 and starts no job.
    for (;;) {
        SvcFileRecord rec{};
        rec.header = {1, int32_t(sizeof rec)};
        rec.path = path;
        rec.title = HOST_STR_OPEN_TITLE;
        rec.filter = filter.c_str();
        if (pf_host(SVC_DLG_OPEN_FILE, intptr_t(&rec), 0) != 2 || !*path) return -1;
        const RipComposition& c = rip_jobModule().composition;
        if (!c.checkPsFile || c.checkPsFile(path)) break;
        char text[PF_STRING_ROOM] = {};
        pf_loadString(STR_NOT_POSTSCRIPT, text);
        rip_messageBox((path_baseName(path) + ": " + text).c_str());
    }
    const int32_t r = runOwnJob(path, flags);
    // Only the directory is kept, and only after a job without failure; the next dialog starts
    // from it.
    if (r == 0) pf_settingsSetString(&b, "LastSendFileDir", path_dirName(path).c_str());
    return r;
}

// A driver's own filter decides alone. Otherwise mode 0 keeps the colour, modes 1 to 4 keep it
// when the record names an object, and the remaining cases replace it by 100 of one ink: in mode
// 3, without an object, 20/50/0/10 becomes 0/100/0/0.
int32_t rip_filterColour(BusPsColourRecord* record) {
    JobContext* job = rip_job();
    if (!job || !record || !record->colour) return 0;
    const DriverRecord* d = job->driverRecord;
    if (d && d->colourFilter) return d->colourFilter(reinterpret_cast<intptr_t>(record));
    const int32_t mode = job->separationMode;
    if (mode == 0 || (d && (d->flags & DRV_FLAG_COLOUR_MODELS) && mode > 4)) return 0;
    if (record->header.object && mode >= 1 && mode <= 4) return 0;
    ColourEntry& c = *record->colour;
    c.cyan = c.magenta = c.yellow = c.black = 0;
    switch (mode) {
        case 2:
            c.cyan = 100;
            break;
        case 3:
            c.magenta = 100;
            break;
        case 4:
            c.yellow = 100;
            break;
        // Mode 1 and the modes without a case of their own come out as black.
        default:
            c.black = 100;
            break;
    }
    return 0;
}

// Upper and lower case must match, and the first of several equal names wins. Rows without a
// record or a name are passed over.
int32_t rip_driverIndexByName(const char* name) {
    if (!name || !*name) return -1;
    const int32_t rows = drv_countRows();
    for (int32_t i = 0; i < rows; ++i) {
        const DriverRecord* r = drv_handOut(i);
        if (r && r->name && std::strcmp(r->name, name) == 0) return i;
    }
    return -1;
}

int32_t rip_handleJobEvent(uint32_t code, intptr_t data) {
    JobContext* job = rip_job();
    if (!job || !job->active) return 0;
    auto* document = reinterpret_cast<Document*>(data);
    switch (code) {
        case MSG_PRINT_DEVICE_BEGIN:
            // Hands the status back to the host; the later job steps return 0 whatever happened in
            // them.
            return rip_jobBegin(document);
        case MSG_PRINT_DEVICE_END:
            rip_jobEnd(document);
            return 0;
        case MSG_PRINT_DOC_BEGIN:
            rip_docBegin(document);
            return 0;
        case MSG_PRINT_DOC_END:
            rip_docEnd(document);
            return 0;
        case MSG_PRINT_PAGE_BEGIN:
            rip_pageBegin(document);
            return 0;
        case MSG_PRINT_PAGE_END:
            rip_pageEnd(document, PSSETUP_DOCUMENT);
            return 0;
        // The plot port's write record has the same layout: the bytes and their count.
        case MSG_PRINT_RAW_OUTPUT:
        case MSG_PLOT_PORT_WRITE: {
            auto* rec = reinterpret_cast<const BusBytesRecord*>(data);
            // Raw output goes to the interpreter, port data straight to the channel. outWrite can
            // still be null before outOpen has run, hence the test below.
            RipWrite write = code == MSG_PRINT_RAW_OUTPUT ? job->ops.psWrite : job->ops.outWrite;
            if (rec && write) write(rec->bytes, rec->length);
            return 0;
        }
        case MSG_PLOT_PORT_EXTRA:
            chan_reopen();
            return 0;
        case MSG_PS_OBJECT_COLOUR:
            return rip_filterColour(reinterpret_cast<BusPsColourRecord*>(data));
        default:
            return 0;
    }
}
