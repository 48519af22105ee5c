// The progress window of a job and the error box.
#include "rip/rip_progress.h"

#include <string>

#include "core/ui/progress.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_log.h"

namespace {

constexpr int32_t STR_PROGRESS_TITLE = 17;

// The texts of the error codes 1 to 4.
constexpr int32_t kErrorTexts[] = {12, 13, 31, 14};

}  // namespace

int32_t rip_progressOpen() {
    JobContext* job = rip_job();
    if (!job) return -1;
    if (job->progress) rip_progressClose();
    auto* box = static_cast<ProgressBox*>(pf_alloc(sizeof(ProgressBox)));
    if (!box) return -1;
    char title[PF_STRING_ROOM] = {};
    pf_loadString(STR_PROGRESS_TITLE, title);
    pf_progressOpen(box, title, 1);
    job->progress = box;
    return 0;
}

int32_t rip_progressClose() {
    JobContext* job = rip_job();
    if (!job || !job->progress) return -1;
    auto* box = static_cast<ProgressBox*>(job->progress);
    pf_progressClose(box);
    pf_free(box);
    job->progress = nullptr;
    return 0;
}

// The plug-in's name with its two blanks, as its message boxes are titled.
constexpr const char* kMessageCaption = "Tintorel  ";

void rip_messageBox(const char* text) {
    SvcButtonsRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.first = reinterpret_cast<intptr_t>("OK");
    // The text is inserted, so that a "%s" of a file name stays as it is.
    r.message = reinterpret_cast<intptr_t>("%s");
    r.insert = reinterpret_cast<intptr_t>(text);
    r.caption = reinterpret_cast<intptr_t>(kMessageCaption);
    pf_host(SVC_DLG_ASK_BUTTONS, intptr_t(&r), 0);
}

int32_t rip_errorBox(int32_t code, int32_t) {
    JobContext* job = rip_job();
    if (!job) return 0;
    job->lastError = code;
    if (code < RIP_ERRBOX_ABORT || code > RIP_ERRBOX_RIP_SETUP) return 0;
    job->outputAborted = 1;
    if (code == RIP_ERRBOX_ABORT) return 0;
    char text[PF_STRING_ROOM] = {};
    pf_loadString(kErrorTexts[code - 1], text);
    rip_messageBox(text);
    joblog_writeLine("***  TN_ERROR  ***", 0);
    joblog_writeLine(text, 0);
    joblog_writeLine("******************", 0);
    return 0;
}
