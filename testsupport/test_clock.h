// A clock of the test: milliseconds pass only when a wait lets them pass, so that long time-outs
// are tested at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "pty_peer.h"

namespace kaltest {

// Milliseconds that pass only when a wait lets them pass; actions run when their time comes.
class TestClock {
  public:
    uint64_t now = 0;

    void at(uint64_t when, std::function<void()> action) {
        actions_.emplace(when, std::move(action));
    }
    void runDue() {
        while (!actions_.empty() && actions_.begin()->first <= now) {
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
    }
    uint64_t nextAction() const {
        return actions_.empty() ? PtyPeer::NEVER : actions_.begin()->first;
    }

    // Lets up to ms pass: each step runs pump() and the actions that are due, then asks ready()
    // (its answer ends the wait), then moves on to the end, the next action or next(), whichever
    // comes first.
    int wait(
        int ms, const std::function<void()>& pump, const std::function<int()>& ready,
        const std::function<uint64_t()>& next = [] { return PtyPeer::NEVER; }) {
        uint64_t end = now + uint64_t(std::max(ms, 0));
        for (;;) {
            pump();
            runDue();
            if (int got = ready()) return got;
            if (now >= end) return 0;
            uint64_t step = std::min({end, next(), nextAction()});
            now = step > now ? step : now + 1;
        }
    }

  private:
    std::multimap<uint64_t, std::function<void()>> actions_;
};

}  // namespace kaltest
