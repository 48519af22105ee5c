/*
 * Sends an open file's bytes unchanged to a CUPS queue as a job with one document. The steps are
 * create, start, write, finish, and a failure after creation cancels the job, so no partial job is
 * left queued on purpose.
 */
#include "output/raw_job.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>

#include "core/debug_trace.h"

bool rawjob_queueExists(const char* queue) {
    if (!queue || !*queue) return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
}

int rawjob_sendFile(const char* queue, const char* title, int fd) {
    // Rewinds so that the whole file is sent wherever the offset stood; a pipe fails here, before
    // a job exists.
    if (::lseek(fd, 0, SEEK_SET) != 0) return RAWJOB_ERR_READ;
    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, title, 0, nullptr);
    if (id <= 0) {
        dbg_trace("raw job to %s: %s", queue, cupsLastErrorString());
        return RAWJOB_ERR_CREATE;
    }
    // Holds the job id while all goes well; an error code in its place stops the loop and leads to
    // the cancel below.
    int result = id;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue, id, title, CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        dbg_trace("raw job %d to %s: %s", id, queue, cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, id, 0);
        return RAWJOB_ERR_SEND;
    }
    char chunk[4096];
    while (result > 0) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = RAWJOB_ERR_READ;
        if (got <= 0) break;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk, size_t(got)) != HTTP_STATUS_CONTINUE)
            result = RAWJOB_ERR_SEND;
    }
    // A started document ends in every case, so that the connection is ready for the cancel.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue) != IPP_STATUS_OK && result > 0)
        result = RAWJOB_ERR_SEND;
    if (result < 0) {
        dbg_trace("raw job %d to %s: %s", id, queue, cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, id, 0);
    }
    return result;
}
