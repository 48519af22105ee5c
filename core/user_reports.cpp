#include "core/user_reports.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

UserReports gCoreReports;

}  // namespace

void UserReports::keep(int32_t code, int32_t value, std::string text) noexcept {
    // Memory that runs short is itself reported: that report is lost rather than thrown.
    try {
        UserReport report{code, value, std::move(text)};
        if (repeats || std::find(pending.begin(), pending.end(), report) == pending.end())
            pending.push_back(std::move(report));
    } catch (const std::bad_alloc&) {
    }
}

std::vector<UserReport> UserReports::take() {
    return std::exchange(pending, {});
}

UserReports& core_reports() {
    return gCoreReports;
}
