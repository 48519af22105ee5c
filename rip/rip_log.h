// The job log: a text file (Windows-1252, CR LF) of the jobs, newest block first, kept near
// RIP_MAXLOG by dropping the oldest jobs whole. A job's lines collect in a temporary file and go
// in front of the log at each page end.
#pragma once

#include <cstdint>
#include <string>

// Result codes of the log.
enum : int32_t {
    JOBLOG_OK = 0,
    JOBLOG_E_TEMP = -10,    // the temporary file cannot be opened
    JOBLOG_E_LOG = -20,     // commit: the log cannot be opened; trim: no cut point found
    JOBLOG_E_MEMORY = -30,  // no memory
};
// Trim: the log can neither be opened nor created.
constexpr int32_t JOBLOG_E_NO_LOG = -10;

// The separator line that begins every job's block.
constexpr const char* JOBLOG_SEPARATOR = "======================================";

// The log module's record.
struct JobLogModule {
    char* tempPath = nullptr;  // 256 bytes of host memory while the plug-in runs
};
JobLogModule& joblog_module();

int32_t joblog_create();
int32_t joblog_free();
// Trims the log (creating it when missing) and empties the temporary file. 0.
int32_t joblog_beginJob();
// Appends the text (length 0: up to its zero) and CR LF to the temporary file. 0 or JOBLOG_E_TEMP.
int32_t joblog_writeLine(const char* text, int32_t length);
// "Date: %s Time: %s" with the host's date and time texts. 0.
int32_t joblog_writeDateTime();
int32_t joblog_commit();
int32_t joblog_trim();
// Beep, then the question whether to see the log; yes shows it. 0.
int32_t joblog_offerShow();
// Opens the log with the desktop's viewer. 0.
int32_t joblog_show();
