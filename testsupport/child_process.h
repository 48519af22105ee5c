// Programs started by a test: their output read through a pipe, ended and waited for when the
// test is over; and the environment they get.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace kaltest {

// A program started for a test, its output read through a pipe; ended and waited for when the test
// is over.
class Child {
  public:
    Child(std::vector<std::string> args, const std::vector<std::string>& env, int outFd = 1) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        out_.reset(fds[0]);
        UniqueFd writeEnd(fds[1]);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, writeEnd.get(), outFd);
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (std::string& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);  // the X server removes its socket and lock file
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The next line of its output, without the line end; empty at the end.
    std::string line() {
        std::string s;
        char c;
        while (read(out_.get(), &c, 1) == 1 && c != '\n')
            s += c;
        return s;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Its exit status, or -1 when it did not exit by itself.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    UniqueFd out_;
};

// The environment with some variables replaced.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        for (const std::string& c : changes)
            replaced |= v.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
        if (!replaced) env.push_back(v);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// A desktop of the test's own (a virtual X server, Debian package xvfb), for programs that share
// what the offscreen platform keeps inside one process, such as the clipboard.
class VirtualDesktop {
  public:
    VirtualDesktop()
        : server_({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                  environmentWith({}), 3) {
        if (server_.started()) display_ = server_.line();
    }
    bool started() const { return !display_.empty(); }
    // The environment of a program shown on it.
    std::vector<std::string> environment() const {
        return environmentWith({"DISPLAY=:" + display_, "QT_QPA_PLATFORM=xcb"});
    }

  private:
    Child server_;
    std::string display_;
};

}  // namespace kaltest
