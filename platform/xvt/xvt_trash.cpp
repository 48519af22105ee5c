// Deleting files into the desktop's trash.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "platform/xvt/xvt.h"

bool xvt_fsys_move_to_trash(const char* path) {
    if (!path || !*path) return false;
    // Qt makes the home trash only inside an existing data directory; without one it would put
    // the file below the current directory instead.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) return false;
    return QFile::moveToTrash(QString::fromUtf8(path));
}
