// The output channel: carries a job's device bytes to the printer through a path (a device node,
// a FIFO or a file), a parallel port or a print queue, or into a print file; the print queue
// sends its files through it too. One record for the plug-in; its settings follow the driver.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/plugin_abi.h"

// Channel kinds (COMM_TYPE); 2 and 4 name no channel.
enum : int32_t {
    CHAN_KIND_QUEUE = 0,    // a path written directly
    CHAN_KIND_PORT = 1,     // a parallel port
    CHAN_KIND_PRINTER = 3,  // a print queue of the spooler, one raw job per open
};

// Result codes of the channel.
enum : int32_t {
    CHAN_E_OPEN = -1,         // the path cannot be opened, or the kind names no channel
    CHAN_E_STOPPED = -1,      // the user stopped the output at the time-out question
    CHAN_E_PORT = -2,         // the port or the print file cannot be opened
    CHAN_E_BUSY = -3,         // the print queue is sending; also: the print-file dialog cancelled
    CHAN_E_NO_PRINTER = -10,  // no printer name in the connect string; no memory
    CHAN_E_NO_QUEUE = -20,    // the spooler knows no such queue
};

constexpr uint32_t CHAN_DEFAULT_TIMEOUT_MS = 60000;
constexpr size_t CHAN_JOBNAME_ROOM = 128;

struct OutputChannel {
    int handle;              // open path or port; -1 when closed
    int spoolFile;           // a print queue's job while it is open; -1 when none
    char portName[148];      // "LPT%d:", built at open
    int printFile;           // the open print file; -1 when none
    int32_t type;            // COMM_TYPE
    uint32_t timeoutMs;      // COMM_TIMEOUT
    char queueName[256];     // COMM_QUEUE: the path of kind 0
    char queueConnect[256];  // COMM_QUEUE_CONNECT: "queue @ device"
    int32_t lptIndex;        // COMM_PORT: 0 to 2
    char* jobName;           // CHAN_JOBNAME_ROOM bytes: the name of the last job opened
    char printer[128];       // the queue of the open job
    char spoolPath[256];     // its spool file
};

// The system side of the channel: its clock, the wait between passes that write nothing and the
// writes. Tests give their own.
struct ChannelSystem {
    void* user;
    uint64_t (*now)(void* user);  // milliseconds of a monotonic clock
    // Lets up to ms pass, less once fd (when not -1) takes bytes.
    void (*wait)(void* user, int fd, int ms);
    ssize_t (*write)(void* user, int fd, const void* data, size_t size);
};

// The channel's module record.
struct ChannelModule {
    OutputChannel* channel = nullptr;
    const ChannelSystem* system = nullptr;  // null: this machine's
};
ChannelModule& chan_module();
OutputChannel* chan_channel();

int32_t chan_create();
int32_t chan_free();
int32_t chan_loadSettings(const char* section);
int32_t chan_saveSettings(const char* section);
// The interface dialog over the parent; 0.
int32_t chan_interfaceDialog(WINDOW parent);

// The operations of the job table.
int32_t chan_outOpen(Document* document);
int32_t chan_outClose(Document* document);
int32_t chan_pageNothing(Document* document);
int32_t chan_nothing();
int32_t chan_spoolOpen();
int32_t chan_spoolClose();
// The writers that the opens put into outWrite and spoolWrite: the bytes written, or -1 when
// the user stopped the output at the time-out question; nothing (0) once the output stopped.
int32_t chan_write(const void* data, int32_t length);
int32_t chan_writeFile(const void* data, int32_t length);

int32_t chan_open(const char* jobName);
int32_t chan_close();
// Closes and opens again under the last job name. 0.
int32_t chan_reopen();
// The destination for display; out unchanged for kinds without one.
void chan_describe(char* out, size_t size);
// The print-file dialog (save non-zero: to write one). 0, or CHAN_E_BUSY when cancelled.
int32_t chan_askPrintFile(char* path, int16_t save);

// A key of the host's main section (the ports' device overrides); "" when missing.
std::string chan_mainSetting(const char* key);

// The queue named by a connect string: the text before its first "@", trailing blanks removed.
// False when there is no "@" or no name before it.
bool chan_printerName(const char* connect, std::string* name);
// The spooler's queues as "queue @ device", for the interface dialog.
std::vector<std::string> chan_printerList();
