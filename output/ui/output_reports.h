// The output side keeps what it has to tell the user (output/output_report.h); the plot window,
// the output commands and their dialogs, and the start-up tell it here.
#pragma once

struct OutputReportEntry;

// Tells the entries of the output report that were not told at once, oldest first, in the
// message box of core's showMessage service, and empties the report.
void output_tellReport();
// The reportKept service: the sounds and the notices at once (a notice is followed by a question
// of the same step). 1 when it told the entry, 0 when the entry waits for output_tellReport.
int output_tellAtOnce(const OutputReportEntry& entry);

// Tells the report when the command that declares it returns, on every way out; while a job runs,
// the commands that its window events reach leave it to the outermost (the job's own).
struct OutputReportShown {
    OutputReportShown();
    ~OutputReportShown();
    OutputReportShown(const OutputReportShown&) = delete;
    OutputReportShown& operator=(const OutputReportShown&) = delete;
};
