// Owner of an open file descriptor: closes it when it goes. Moving hands the descriptor on.
#pragma once

#include <unistd.h>

class UniqueFd {
  public:
    // Not explicit, so that records holding one can be brace-initialised (clang refuses an
    // explicit default constructor there).
    UniqueFd() noexcept : fd_(-1) {}
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over without closing it.
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    // Closes the descriptor held and takes fd in its place.
    void reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and answers what close() answered (0 when nothing was open): the last chance to
    // learn that written data did not reach the file.
    int close() {
        int f = release();
        return f >= 0 ? ::close(f) : 0;
    }

  private:
    int fd_;
};
