// The output side keeps what it has to tell the user (output/output_report.h); the plot window,
// the output commands and their dialogs, and the start-up tell it here.
#pragma once

#include <cstdint>

#include "core/ui/core_reports.h"

struct UserReport;

// Tells the output reports not told at once, oldest first, in the message box of core's
// showMessage service, and empties the record.
void output_tellReport();
// The reportKept service: the sounds and the notices at once (a notice is followed by a question
// of the same step). 1 when it told the report, 0 when the report waits for output_tellReport.
int output_tellAtOnce(const UserReport& report, int32_t severity);
// Whether a command inside another tells at its own end: not while a job runs, whose window
// events are no place for its message boxes.
bool output_tellsInside();

// Tells the reports when the command that declares it returns, on every way out; while a job
// runs, the commands that its window events reach leave it to the outermost (the job's own).
struct OutputReportShown : ReportsShown<output_tellReport, output_tellsInside> {
    OutputReportShown();
};
