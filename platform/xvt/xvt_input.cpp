// Descriptors watched from the event loop: the program learns of input on them (a later instance
// connecting) between its events, on the GUI thread.

#include <QSocketNotifier>
#include "platform/xvt/xvt_internal.h"

void xvt_app_watch_input(int fd, void (*cb)(int fd, void* data), void* data) {
    if (fd < 0 || !cb) return;
    xvt::ensureApp();
    xvt_app_unwatch_input(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [cb, fd, data] { cb(fd, data); });
    xvt::appModule().inputWatches[fd] = notifier;
}

void xvt_app_unwatch_input(int fd) {
    auto it = xvt::appModule().inputWatches.find(fd);
    if (it == xvt::appModule().inputWatches.end()) return;
    it->second->setEnabled(false);
    it->second->deleteLater();
    xvt::appModule().inputWatches.erase(it);
}
