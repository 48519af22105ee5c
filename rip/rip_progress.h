// The progress window of a job and the error box that reports a job failure to the user and to
// the job log.
#pragma once

#include <cstdint>

// Error box codes.
enum : int32_t {
    RIP_ERRBOX_ABORT = 0,      // no message: the output stops
    RIP_ERRBOX_NO_QUEUE = 1,   // "No connection to the printer-queue !"
    RIP_ERRBOX_NO_PORT = 2,    // "Can't open printer-port !"
    RIP_ERRBOX_NO_SPOOL = 3,   // "Can´t create spoolfile !"
    RIP_ERRBOX_RIP_SETUP = 4,  // "Error during setup of the RIP !"
};

// Opens the host's progress window titled text 17. 0, or -1 when memory is short.
int32_t rip_progressOpen();
// Closes it. 0, or -1 when none is open.
int32_t rip_progressClose();
// Records the code; codes 0 to 4 stop the output, 1 to 4 also show their message and log it.
// The value is not used. 0.
int32_t rip_errorBox(int32_t code, int32_t value);
// The plug-in's message box with its caption: the text with OK.
void rip_messageBox(const char* text);
