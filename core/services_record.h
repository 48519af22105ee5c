// How a lower library keeps the record of services that the layers above it install: one copy,
// taken only from a record of the version and size the library was built with, so that a record
// laid out differently is never read as this one. Before the first install, and after installing
// null, every entry is empty.
#pragma once

#include <cstdint>

#include "core/debug_trace.h"

// Result of an install refused: a record of another version or size.
enum : int { SERVICES_ERR_LAYOUT = -1 };

template <typename Record, int32_t Version>
class ServicesSlot {
  public:
    constexpr ServicesSlot() : record_(empty()) {}

    const Record& get() const { return record_; }

    // 0; SERVICES_ERR_LAYOUT (the record installed before stays) for a record of another version
    // or size.
    int install(const Record* services, const char* what) {
        if (!services) {
            record_ = empty();
            return 0;
        }
        if (services->version != Version || services->size != int32_t(sizeof(Record))) {
            dbg_trace("%s: version %d size %d refused", what, int(services->version),
                      int(services->size));
            return SERVICES_ERR_LAYOUT;
        }
        record_ = *services;
        return 0;
    }

    static constexpr Record empty() {
        Record r{};
        r.version = Version;
        r.size = int32_t(sizeof(Record));
        return r;
    }

  private:
    Record record_;
};

// The trace line of an entry that was needed while nothing was installed for it; the caller then
// goes on without the service.
void core_traceMissingService(const char* entry);
