// The clipboard: plain text and the program's own named formats, on the desktop's clipboard.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>
#include <utility>
#include <vector>

#include "platform/xvt/xvt_internal.h"

using namespace xvt;

namespace {

// Carries text and named byte formats between the program and the desktop's clipboard through one
// shared state, gCb. Reading and writing need xvtk_cb_open first and end with xvtk_cb_close; a
// writer allocates a block, fills it and then puts it. The pointers handed out lead into the
// strings held here, so they end with the next call that refills or frees those strings.
struct Clipboard {
    bool open = false;
    bool writing = false;
    bool allocated = false;
    std::string block;  // from xvtk_cb_alloc_data
    std::string got;    // from xvtk_cb_get_data
    // What was put since the clipboard was opened for writing: MIME type and bytes.
    std::vector<std::pair<QString, QByteArray>> put;
};
Clipboard gCb;

// Plain text ends its lines with CR LF here, with LF on the desktop.
QString toDesktopLines(QString text) {
    // Pairs go first, or a CR LF would end up as two line ends: "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString fromDesktopLines(QString text) {
    // Pairs are first cut to LF, so that the next step cannot make CR CR LF of them.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString mimeType(CB_FORMAT fmt, const char* name) {
    if (fmt == CB_TEXT) return QStringLiteral("text/plain");
    return QStringLiteral("application/x-kalvio-") + QString::fromLatin1(name ? name : "");
}

}  // namespace

bool xvtk_cb_open(bool writing) {
    ensureApp();
    if (gCb.open) return false;
    gCb.open = true;
    gCb.writing = writing;
    gCb.put.clear();
    return true;
}

bool xvtk_cb_close() {
    if (!gCb.open) return false;
    // Ends the pointers from xvtk_cb_get_data and xvtk_cb_alloc_data; what was put stays on the
    // desktop's clipboard.
    xvtk_cb_free_data();
    gCb.put.clear();
    gCb.open = false;
    return true;
}

bool xvtk_cb_has_format(CB_FORMAT fmt, const char* name) {
    ensureApp();
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (!md) return false;
    return fmt == CB_TEXT ? md->hasText() : md->hasFormat(mimeType(fmt, name));
}

char* xvtk_cb_get_data(CB_FORMAT fmt, const char* name, long* size) {
    if (size) *size = 0;
    if (!gCb.open) return nullptr;
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (!md) return nullptr;
    if (fmt == CB_TEXT) {
        if (!md->hasText()) return nullptr;
        gCb.got = fromQt(fromDesktopLines(md->text()));
        // Text counts its closing zero: "a\nb" grows to four characters with CR LF, so 5 is
        // reported. A named format reports its bare byte count.
        if (size) *size = long(gCb.got.size()) + 1;
    } else {
        QString type = mimeType(fmt, name);
        if (!md->hasFormat(type)) return nullptr;
        QByteArray bytes = md->data(type);
        gCb.got.assign(bytes.constData(), size_t(bytes.size()));
        if (size) *size = long(gCb.got.size());
    }
    return gCb.got.data();
}

char* xvtk_cb_alloc_data(long size) {
    if (size <= 0) return nullptr;
    gCb.block.assign(size_t(size), '\0');
    gCb.allocated = true;
    return gCb.block.data();
}

// The block stays allocated after a put, so it can be put again under another format.
bool xvtk_cb_put_data(CB_FORMAT fmt, const char* name, long size) {
    if (!gCb.open || !gCb.writing || !gCb.allocated || size < 0 || size_t(size) > gCb.block.size())
        return false;
    QByteArray bytes;
    if (fmt == CB_TEXT) {
        // Text ends at its zero; the desktop gets it as UTF-8.
        std::string text(gCb.block.data(), size_t(size));
        bytes = toDesktopLines(toQt(text.c_str())).toUtf8();
    } else {
        bytes = QByteArray(gCb.block.data(), qsizetype(size));
    }
    QString type = mimeType(fmt, name);
    std::erase_if(gCb.put, [&](const auto& f) { return f.first == type; });
    gCb.put.emplace_back(type, bytes);
    // setMimeData replaces the whole content and takes ownership. Hence a new object with every
    // format put since the open; otherwise a second format would drive out the first.
    auto* md = new QMimeData;
    for (const auto& [t, b] : gCb.put)
        md->setData(t, b);
    QGuiApplication::clipboard()->setMimeData(md);
    return true;
}

void xvtk_cb_free_data() {
    gCb.block.clear();
    gCb.got.clear();
    gCb.allocated = false;
}
