// What a library without a user interface has to tell the user is kept in its module's record
// until the command layer shows it, once the event, command or start-up step that made it has
// ended: the library also runs without a screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One report: a code of the keeping library's own table, and the number and text its message is
// filled with.
struct UserReport {
    int32_t code;
    int32_t value;
    std::string text;
    bool operator==(const UserReport&) const = default;
};

struct UserReports {
    std::vector<UserReport> pending;  // oldest first
    // Every report is told as often as it was kept (a job's and a shape operation's steps);
    // otherwise one that waits already is not kept again (a thing drawn twice is told once).
    bool repeats = false;

    // Keeps the report; memory that runs short loses it rather than throwing.
    void keep(int32_t code, int32_t value = 0, std::string text = {}) noexcept;
    // The reports not yet shown, oldest first; none are kept after.
    std::vector<UserReport> take();
};

// Core's reports (core/ui tells them).
enum : int32_t {
    CORE_REPORT_TEMP_NOT_DELETED = 1,  // while tracing: text the temp file, value the temp count
    CORE_REPORT_LOOPS_ABOVE,           // a loop file holds more loops than its header says
    CORE_REPORT_LOOPS_BELOW,           // ... fewer loops
    CORE_REPORT_INTERNAL_ERROR,        // value the internal error number
    CORE_REPORT_LOCK_NOTE,             // the node store's note on its locks, text
};
// The record of core's reports.
UserReports& core_reports();
