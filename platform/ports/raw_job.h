// Raw jobs through the print spooler (CUPS): the bytes reach the queue's device as they are,
// without filters. The spooler is the one libcups is set to (cupsSetServer, CUPS_SERVER,
// client.conf).
#pragma once

#include <string>
#include <vector>

// Results of the raw jobs.
enum RawJobResult : int {
    RAWJOB_ERR_CREATE = -1,  // the spooler took no job for the queue
    RAWJOB_ERR_READ = -2,    // the file cannot be read
    RAWJOB_ERR_SEND = -3,    // the spooler did not take all of the data
};

// Whether the spooler knows the queue (a name, or name/instance).
bool rawjob_queueExists(const char* queue);
// Sends what the file behind fd holds, from its start, to the queue as one raw job with the
// title. The job's id (> 0), or a RawJobResult; a job the spooler took in part is cancelled.
int rawjob_sendFile(const char* queue, const char* title, int fd);
// The spooler's words on the last failure of this thread, for the trace.
const char* rawjob_lastError();

// One queue of the spooler: its name and the device it sends to (empty when not told).
struct RawQueue {
    std::string name;
    std::string deviceUri;
};
// The spooler's queues (instances left out). False when the spooler did not answer.
bool rawjob_listQueues(std::vector<RawQueue>* out);
