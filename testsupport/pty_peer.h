// A device at the far end of a pseudo-terminal, for tests of serial ports: the program opens the
// slave path as its port, the peer records every byte that arrives with the time of a clock of
// the test's choosing and answers by script (a pattern, then bytes after a delay), sends XOFF and
// XON, or hangs up. A pty has no modem lines and no output queue; those are a fake line's.
//
// The line's settings are read back with termios2, so this header stays clear of <termios.h>.
#pragma once

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace kaltest {

class PtyPeer {
  public:
    struct Byte {
        uint64_t at;
        uint8_t value;
    };
    static constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

    // now stamps the bytes and times the answers.
    explicit PtyPeer(std::function<uint64_t()> now) : now_(std::move(now)) {
        master_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        char name[128];
        if (!master_.valid() || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 ||
            ptsname_r(master_.get(), name, sizeof name) != 0) {
            closeAll();
            return;
        }
        path_ = name;
        // The peer's own hold on the slave: the line's settings can be read back through it, and
        // the line stays up when the program closes its port. The master side is raw as the
        // kernel makes it (settings given through the master would land on the slave), and the
        // slave keeps the kernel's cooked settings, as a line that nobody set up has them.
        slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!slave_.valid() || fcntl(master_.get(), F_SETFL, O_NONBLOCK) != 0) closeAll();
    }
    ~PtyPeer() { closeAll(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_.valid() && slave_.valid(); }
    const std::string& path() const { return path_; }

    // When the bytes received since the last answer contain pattern, reply follows delay ms
    // later. Answers go in the order given, each once.
    void answer(std::string pattern, std::string reply, uint64_t delay = 0) {
        scripts_.push_back({std::move(pattern), std::move(reply), delay, NEVER, false});
    }

    // Sends at once and waits (a short real time at most) until the line took the bytes in.
    bool send(const std::string& bytes) {
        if (!master_.valid()) return false;
        termios2 t = line();
        size_t expected = 0;
        for (char c : bytes)
            if (!((t.c_iflag & IXON) && (cc_t(c) == t.c_cc[VSTART] || cc_t(c) == t.c_cc[VSTOP])))
                ++expected;
        int before = waiting();
        if (::write(master_.get(), bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            return false;
        return until([&] { return waiting() >= before + int(expected); });
    }
    // The line's stop and start characters; each returns when the line's output has stopped or
    // goes again.
    bool xoff() {
        return send(std::string(1, char(line().c_cc[VSTOP]))) && until([&] { return !writable(); });
    }
    bool xon() {
        return send(std::string(1, char(line().c_cc[VSTART]))) && until([&] { return writable(); });
    }
    void hangUp() { master_.reset(); }

    // Reads what arrived and sends the answers that are due. While an answer waits for its
    // pattern, bytes still on their way through the line are waited for a moment.
    void pump(uint64_t now) {
        read(awaitingPattern() ? 10 : 0, now);
        for (Script& s : scripts_) {
            if (s.sent) continue;
            if (s.due == NEVER) {
                size_t at = text_.find(s.pattern, matchFrom_);
                if (at == std::string::npos) break;
                matchFrom_ = at + s.pattern.size();
                s.due = now + s.delay;
            }
            if (s.due > now) break;
            s.sent = true;
            send(s.reply);
        }
    }
    // When the next answer falls due; NEVER when none waits for its time.
    uint64_t nextDue() const {
        for (const Script& s : scripts_)
            if (!s.sent) return s.due;
        return NEVER;
    }

    // Reads for at most ms of real time until count bytes arrived in all.
    std::string collect(size_t count, int ms = 2000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (received_.size() < count && master_.valid()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            read(int(left.count()), now_());
        }
        return text_;
    }
    const std::string& text() const { return text_; }
    const std::vector<Byte>& received() const { return received_; }

    // The settings of the line as the slave has them.
    termios2 line() const {
        termios2 t{};
        ioctl(slave_.get(), TCGETS2, &t);
        return t;
    }

  private:
    struct Script {
        std::string pattern, reply;
        uint64_t delay, due;
        bool sent;
    };

    // Polls the condition for a short real time; the line hands bytes on asynchronously.
    static bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Bytes that reached the slave and wait to be read there.
    int waiting() const {
        int n = 0;
        return ioctl(slave_.get(), FIONREAD, &n) == 0 ? n : -1;
    }
    bool writable() const {
        pollfd p{slave_.get(), POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
    }
    bool awaitingPattern() const {
        for (const Script& s : scripts_)
            if (!s.sent) return s.due == NEVER;
        return false;
    }
    void read(int ms, uint64_t now) {
        if (!master_.valid()) return;
        pollfd p{master_.get(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
        char buf[4096];
        ssize_t got;
        while ((got = ::read(master_.get(), buf, sizeof buf)) > 0) {
            text_.append(buf, size_t(got));
            for (ssize_t i = 0; i < got; ++i)
                received_.push_back({now, uint8_t(buf[i])});
        }
    }
    void closeAll() {
        slave_.reset();
        master_.reset();
    }

    std::function<uint64_t()> now_;
    UniqueFd master_, slave_;
    std::string path_;
    std::string text_;
    std::vector<Byte> received_;
    std::vector<Script> scripts_;
    size_t matchFrom_ = 0;
};

}  // namespace kaltest
