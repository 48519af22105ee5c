// The output side shows nothing itself: what a job, a device or a port has to tell the user is
// kept as an entry of the report in the plot module's record, in the order it happened, and the
// command layer tells it (output/ui/output_reports.h). Without a screen the entries stay there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// When and how the user learns of an entry.
enum : int32_t {
    OUTREP_ERROR = 0,   // a message box once the command has returned
    OUTREP_NOTICE = 1,  // a message box at once: the step asks the user again right after
    OUTREP_SOUND = 2,   // the warning sound of a device exchange, at once
};

struct OutputReportEntry {
    int32_t messageId = 0;  // the string resource; 0 for a text of the program's own
    std::string text;       // the finished text; empty: the resource as it stands
    int32_t severity = OUTREP_ERROR;
    bool told = false;  // the command layer has told it at once
};

// The report: the entries not yet taken, oldest first.
struct OutputReport {
    std::vector<OutputReportEntry> entries;
};

// Keeps an entry (and writes a trace line) and offers it to the reportKept service.
void outrep_keep(int32_t messageId, std::string text = {}, int32_t severity = OUTREP_ERROR);
// The same for a text of the program's own.
void outrep_keepText(std::string text);
// The entries not yet taken, oldest first; the report keeps none after.
std::vector<OutputReportEntry> outrep_take();
// The text the user reads: the finished text, else the string resource ("# <id>" when missing).
std::string outrep_text(const OutputReportEntry& entry);
