/*
 * Sends an open file unchanged to a CUPS queue as a job with one raw document, and looks up or
 * lists the queues. Sending keeps the order create, start, write, finish, and a failure after the
 * creation cancels the job. The result is the positive job id or an error code, and the code
 * relies on those codes being negative.
 */
#include "platform/ports/raw_job.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>

bool rawjob_queueExists(const char* queue) {
    if (!queue || !*queue) return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
}

int rawjob_sendFile(const char* queue, const char* title, int fd) {
    // The whole file is sent wherever its position stood, so the descriptor must be seekable. It
    // stays open for the caller.
    if (::lseek(fd, 0, SEEK_SET) != 0) return RAWJOB_ERR_READ;
    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, title, 0, nullptr);
    if (id <= 0) return RAWJOB_ERR_CREATE;
    int result = id;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue, id, title, CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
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
    if (result < 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, id, 0);
    return result;
}

const char* rawjob_lastError() {
    return cupsLastErrorString();
}

bool rawjob_listQueues(std::vector<RawQueue>* out) {
    if (!out) return false;
    out->clear();
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Having no queues is a valid answer too, so at 0 the last CUPS status tells an empty list
    // from a failed request.
    const bool answered = n > 0 || cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    for (int i = 0; i < n; ++i) {
        // An instance is a saved set of options for a queue, so listing it would repeat the
        // queue's name.
        if (!dests[i].name || dests[i].instance) continue;
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        out->push_back({dests[i].name, uri ? uri : ""});
    }
    cupsFreeDests(n, dests);
    return answered;
}
