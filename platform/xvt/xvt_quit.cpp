// The end of the program from outside: SIGTERM and SIGINT, as a desktop sends them when the session
// ends, become quit events of the task window. The signal handler only writes the signal's number
// into a socket pair; the GUI thread reads it there.

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/unique_fd.h"
#include "platform/xvt/xvt_internal.h"

using namespace xvt;

namespace {

struct QuitSignals {
    UniqueFd readEnd;
    UniqueFd writeEnd;
    QSocketNotifier* notifier = nullptr;
    bool querying = false;          // the task window is asked
    bool allowed = false;           // and agreed
    std::atomic<int> signalFd{-1};  // the write end, the only thing the handler may touch
};
QuitSignals gQuit;

void onSignal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    int fd = gQuit.signalFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        ssize_t n = write(fd, &b, 1);
        (void)n;  // a full pipe already holds a quit that is still to come
    }
    errno = saved;
}

void quitBySignal(int sig) {
    XvtWindow* task = record(TASK_WIN);
    if (!alive(task) || !task->eh) {
        // Nobody to ask: the signal takes its default course.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    EVENT e{};
    e.type = E_QUIT;
    e.v.quit.query = true;
    gQuit.querying = true;
    gQuit.allowed = false;
    dispatch(task, &e);
    gQuit.querying = false;
    task = record(TASK_WIN);  // the query may have closed it
    if (gQuit.allowed && alive(task)) {
        e.v.quit.query = false;
        dispatch(task, &e);
    }
}

void signalsArrived() {
    unsigned char buf[16];
    ssize_t n;
    while ((n = read(gQuit.readEnd.get(), buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            quitBySignal(buf[i]);
}

}  // namespace

void xvt::watchQuitSignals() {
    if (gQuit.notifier) return;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
    gQuit.readEnd.reset(fds[0]);
    gQuit.writeEnd.reset(fds[1]);
    gQuit.signalFd.store(fds[1]);
    gQuit.notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
    QObject::connect(gQuit.notifier, &QSocketNotifier::activated, signalsArrived);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void xvt_app_allow_quit() {
    if (gQuit.querying) gQuit.allowed = true;
}
