// The desktop's folders: the user's documents, and the trash that deleted files go to.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool xvt_fsys_get_documents_dir(DIRECTORY* dir) {
    if (!dir) return false;
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir()) path = QDir::homePath();
    if (!QFileInfo(path).isDir()) return false;
    const QByteArray bytes = QFile::encodeName(path);
    return xvt_fsys_convert_str_to_dir(bytes.constData(), dir);
}
