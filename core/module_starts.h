// Counted start and end of a module whose record is shared with the plug-ins' copies of the
// module (lists, arrays, contours, paths). Every start counts in the shared record; a copy's own
// starts decide when it lets go of a record that others still use; the end that brings the
// record's count to zero frees it. Trace lines name the module by its prefix ("arr_initModule").
#pragma once

#include "core/debug_trace.h"

// What attach and end answer when there is no record to count on: an end without a start, a null
// record, or a copy that already works on another record. The modules pass it on as their own.
enum : int { MODULE_ERR_RECORD = -1 };

template <class Record>
class ModuleStarts {
  public:
    explicit constexpr ModuleStarts(const char* prefix) : prefix_(prefix) {}

    Record* record() const { return record_; }
    Record* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

    // A started module counts one start more. Otherwise make(Record**) creates the record (and
    // starts the modules it needs) and answers 0, or a negative code having undone its work.
    template <class Make>
    int start(Make make) {
        if (record_) {
            dbg_trace("%s_initModule : init-count %d", prefix_, int(record_->refCount));
            ++record_->refCount;
            ++localStarts_;
            return 0;
        }
        dbg_trace("%s_initModule", prefix_);
        Record* made = nullptr;
        if (int rc = make(&made); rc < 0) return rc;
        made->refCount = 1;
        record_ = made;
        localStarts_ = 1;
        dbg_trace("%s_initModule : ok", prefix_);
        return 0;
    }

    // A plug-in's copy works on the host's record and counts one start there. 0, or
    // MODULE_ERR_RECORD for a null record or when this copy already works on another one.
    int attach(Record* shared) {
        if (!shared || (record_ && record_ != shared)) return MODULE_ERR_RECORD;
        record_ = shared;
        ++shared->refCount;
        ++localStarts_;
        return 0;
    }

    // Counts one end. The last one calls release(Record*), which frees the record and ends the
    // modules it started, answering 0 or a negative code. 0; MODULE_ERR_RECORD when not started.
    template <class Release>
    int end(Release release) {
        if (!record_) return MODULE_ERR_RECORD;
        --localStarts_;
        if (--record_->refCount > 0) {
            dbg_trace("%s_cleanupModule : init-count %d", prefix_, int(record_->refCount));
            // The last end made through this copy leaves the record to its other users.
            if (localStarts_ <= 0) {
                record_ = nullptr;
                localStarts_ = 0;
            }
            return 0;
        }
        dbg_trace("%s_cleanupModule", prefix_);
        // The record stays reachable while it is emptied: its destroy functions look it up.
        int rc = release(record_);
        record_ = nullptr;
        localStarts_ = 0;
        dbg_trace("%s_cleanupModule : ok", prefix_);
        return rc < 0 ? rc : 0;
    }

  private:
    const char* prefix_;
    Record* record_ = nullptr;
    int localStarts_ = 0;
};
