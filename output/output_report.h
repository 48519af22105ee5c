// The output side shows nothing itself: what a job, a device or a port has to tell the user is
// kept as a report (core/user_reports.h) in the plot module's record, in the order it happened
// and as often, and the command layer tells it (output/ui/output_reports.h). Without a screen the
// reports stay there.
//
// The code of an output report is the string resource of its message (the message tables of the
// output module and of the device languages); 0 for a text of the program's own. The report's
// text is the finished message; empty, the resource as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/user_reports.h"

// When and how the user learns of a report.
enum : int32_t {
    OUTREP_ERROR = 0,   // a message box once the command has returned
    OUTREP_NOTICE = 1,  // a message box at once: the step asks the user again right after
    OUTREP_SOUND = 2,   // the warning sound of a device exchange, at once (never kept)
};

// Offers the report to the reportKept service, which tells at once what its severity asks for,
// and keeps it (with a trace line) unless told; a sound is never kept.
void outrep_keep(int32_t messageId, std::string text = {}, int32_t severity = OUTREP_ERROR);
// The same for a text of the program's own.
void outrep_keepText(std::string text);
// The reports not yet taken, oldest first; the record keeps none after.
std::vector<UserReport> outrep_take();
// The text the user reads: the finished text, else the string resource ("# <id>" when missing).
std::string outrep_text(const UserReport& report);
