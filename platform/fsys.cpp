/*
 * Converts between path texts and the fixed-size directory and file records. Splitting passes the
 * directory part through the text-to-directory conversion, which drops a drive letter and turns
 * backslashes into slashes; joining copies the record's texts as they are. Reads from a record are
 * bounded by the field size, because its text may lack an end mark.
 */
#include "platform/fsys.h"

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"

bool xvtk_fsys_convert_dir_to_str(const DirRecord* dir, char* buf, int size) {
    if (!dir || !buf || size <= 0) return false;
    size_t n = strnlen(dir->path, sizeof dir->path);
    // A length equal to the field size means that no end mark was found; such a record is refused,
    // not cut.
    if (n == 0 || n == sizeof dir->path) return false;
    return text_copyWhole(buf, size_t(size), std::string_view(dir->path, n));
}

bool xvtk_fsys_convert_str_to_dir(const char* text, DirRecord* dir) {
    if (!text || !*text || !dir) return false;
    std::string path = path_fromWindows(text);
    if (path.empty()) return false;
    return text_copyWhole(dir->path, sizeof dir->path, path);
}

int fsys_joinPath(const FileSpec* spec, char* out, size_t size) {
    if (!spec || !out || size == 0) return FSYS_ERR_PATH;
    std::string dir(spec->dir.path, strnlen(spec->dir.path, sizeof spec->dir.path));
    std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    if (!text_copyWhole(out, size, path)) {
        out[0] = 0;
        return FSYS_ERR_PATH;
    }
    return 0;
}

int fsys_splitPath(const char* path, FileSpec* spec) {
    if (!spec) return FSYS_ERR_PATH;
    std::memset(spec, 0, sizeof *spec);
    if (!path || !*path) return 0;
    std::string text(path);
    size_t sep = text.find_last_of("/\\");
    std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
    if (name.size() >= sizeof spec->name) return FSYS_ERR_PATH;
    if (sep != std::string::npos) {
        std::string dir = text.substr(0, sep);
        // The separator of a root ("/name", "C:\name") belongs to the directory.
        if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir += text[sep];
        // For "C:\name" dir is now "C:\", which converts to "/". A bare "C:" would convert to an
        // empty text and be refused.
        if (!xvtk_fsys_convert_str_to_dir(dir.c_str(), &spec->dir)) {
            std::memset(spec, 0, sizeof *spec);
            return FSYS_ERR_PATH;
        }
    }
    text_copy(spec->name, sizeof spec->name, name);
    return 0;
}
