// Core keeps what it has to tell the user (core/user_reports.h); the command layer shows it here
// once the event, command or start-up step that made it has ended.
#pragma once

#include <cstdint>

// Shows core's reports, oldest first, through core's showMessage, showNote and reportFatalError
// services (a trace line for one not installed).
void core_tellUser();

// Declared where an event or command is handled, with the depth counter of the handler's module
// record: the outermost calls Tell on every way out, while it still counts, so that what the
// events of the boxes shown keep waits for the next event and nothing is shown twice. While
// TellsInside answers true, the ones inside tell at their own end as well.
inline bool reports_onlyOutermost() {
    return false;
}
template <void (*Tell)(), bool (*TellsInside)() = reports_onlyOutermost>
class ReportsShown {
  public:
    explicit ReportsShown(int32_t& depth) : depth_(depth) { ++depth_; }
    ~ReportsShown() {
        if (depth_ == 1 || TellsInside()) Tell();
        if (depth_ > 0) --depth_;
    }
    ReportsShown(const ReportsShown&) = delete;
    ReportsShown& operator=(const ReportsShown&) = delete;

  private:
    int32_t& depth_;
};
