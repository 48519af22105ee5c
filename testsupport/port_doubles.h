// Operating-system sides for tests of the ports (output/port_system.h): the machine's own calls
// on a clock of the test, and a fake serial line that reports queues and modem lines as the test
// scripts them. Both clocks move only when a port waits, so a 45-second wait takes no time.
#pragma once

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output/port.h"
#include "output/port_system.h"
#include "pty_peer.h"
#include "test_clock.h"

namespace kaltest {

// The machine's ports on the test's clock; a pty peer, when given, acts in every wait.
class ClockedSystem {
  public:
    explicit ClockedSystem(PtyPeer* peer = nullptr) : peer(peer) {
        system = port_linuxSystem();
        system.user = this;
        system.now = [](void* u) { return static_cast<ClockedSystem*>(u)->clock.now; };
        system.poll = [](void* u, int fd, short events, int ms) {
            return static_cast<ClockedSystem*>(u)->poll(fd, events, ms);
        };
        system.write = [](void* u, int fd, const void* data, size_t size) {
            ssize_t n = port_linuxSystem().write(nullptr, fd, data, size);
            if (n > 0) static_cast<ClockedSystem*>(u)->writes.push_back(size_t(n));
            return n;
        };
    }
    ClockedSystem(const ClockedSystem&) = delete;
    ClockedSystem& operator=(const ClockedSystem&) = delete;

    PortSystem system;
    TestClock clock;
    PtyPeer* peer;
    std::vector<size_t> writes;    // sizes of the writes that went out, in order
    std::function<void()> onWait;  // runs in every wait, as the device would meanwhile

  private:
    int poll(int fd, short events, int ms) {
        return clock.wait(
            ms,
            [&] {
                if (peer) peer->pump(clock.now);
                if (onWait) onWait();
            },
            [&] { return fd >= 0 ? port_linuxSystem().poll(nullptr, fd, events, 0) : 0; },
            [&] { return peer ? peer->nextDue() : PtyPeer::NEVER; });
    }
};

// A serial line that exists only in the test: its output queue, CTS, DSR and overrun count are
// what the test sets (at once or through clock actions); it takes every write whole and records
// it with its time.
class FakeSerialLine {
  public:
    static constexpr int FD = 40;
    struct Write {
        uint64_t at;
        std::string bytes;
    };

    explicit FakeSerialLine(std::string path) : path(std::move(path)) {
        system.user = this;
        system.now = [](void* u) { return self(u).clock.now; };
        system.poll = [](void* u, int fd, short events, int ms) {
            FakeSerialLine& l = self(u);
            return l.clock.wait(
                ms,
                [&] {
                    if (l.onWait) l.onWait();
                },
                [&]() -> int {
                    if (fd != FD) return 0;
                    if ((events & POLLIN) && !l.input.empty()) return POLLIN;
                    return events & POLLOUT;
                });
        };
        system.open = [](void* u, const char* p, int32_t) {
            FakeSerialLine& l = self(u);
            if (l.path != p || l.isOpen) {
                errno = l.isOpen ? EBUSY : ENOENT;
                return -1;
            }
            l.isOpen = true;
            ++l.opens;
            return FD;
        };
        system.setLine = [](void* u, int, const PortLineSetup* s) {
            self(u).setup = *s;
            return 0;
        };
        system.status = [](void* u, int, PortLineStatus* out) {
            FakeSerialLine& l = self(u);
            *out = {l.queue, true, l.cts, l.dsr, l.overruns};
            return 0;
        };
        system.read = [](void* u, int, void* buf, size_t size) -> ssize_t {
            FakeSerialLine& l = self(u);
            if (l.input.empty() || size == 0) {
                errno = EAGAIN;
                return -1;
            }
            *static_cast<char*>(buf) = l.input.front();
            l.input.erase(0, 1);
            return 1;
        };
        system.write = [](void* u, int, const void* data, size_t size) -> ssize_t {
            FakeSerialLine& l = self(u);
            l.writes.push_back({l.clock.now, std::string(static_cast<const char*>(data), size)});
            return ssize_t(size);
        };
        system.flush = [](void* u, int, int queues) {
            self(u).flushes.push_back(queues);
            return 0;
        };
        system.drain = [](void* u, int) {
            FakeSerialLine& l = self(u);
            l.drainedAt.push_back(l.queue);
            return 0;
        };
        system.clearBreak = [](void* u, int) {
            ++self(u).breaksCleared;
            return 0;
        };
        system.resumeOutput = [](void* u, int) {
            ++self(u).resumes;
            return 0;
        };
        system.close = [](void* u, int, int32_t) {
            FakeSerialLine& l = self(u);
            l.isOpen = false;
            ++l.closes;
            return 0;
        };
    }
    FakeSerialLine(const FakeSerialLine&) = delete;
    FakeSerialLine& operator=(const FakeSerialLine&) = delete;

    PortSystem system{};
    TestClock clock;
    std::string path;
    // The line as the driver reports it.
    int32_t queue = 0;
    bool cts = true, dsr = true;
    uint32_t overruns = 0;
    std::string input;  // bytes the device sent that wait to be read
    std::function<void()> onWait;
    // What the port did.
    PortLineSetup setup{};
    std::vector<Write> writes;
    std::vector<int> flushes;
    std::vector<int32_t> drainedAt;  // the queue each time the driver was asked to drain
    int opens = 0, closes = 0, resumes = 0, breaksCleared = 0;
    bool isOpen = false;

    std::string written() const {
        std::string all;
        for (const Write& w : writes)
            all += w.bytes;
        return all;
    }

  private:
    static FakeSerialLine& self(void* u) { return *static_cast<FakeSerialLine*>(u); }
};

}  // namespace kaltest
