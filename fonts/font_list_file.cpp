/*
 * Builds the whole list text in memory from the manager's directory entries and their file lists,
 * then writes it through an AtomicFile in one go, so the disk is not touched before the last line
 * exists. The entries come from font_getDirList, which gives null while the manager is not
 * started.
 */
#include "fonts/font_list_file.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/array.h"
#include "fonts/font_manager.h"
#include "platform/atomic_file.h"
#include "platform/numtext.h"

namespace {

// A fixed-size text field up to its NUL.
std::string_view field(const char* text, size_t size) {
    return {text, strnlen(text, size)};
}

}  // namespace

int font_writeDirListFile(int32_t list, const char* path) {
    const DynArray* dirs = font_getDirList(list);
    if (!dirs) return FONT_LISTFILE_E_LIST;
    if (!path || !*path) return FONT_LISTFILE_E_CREATE;

    std::string out;
    for (int32_t d = 0; d < dirs->count; ++d) {
        FontDirEntry dir;
        if (arr_get(dirs, d, &dir) != 0 || !dir.fileList) continue;
        std::string head = num_format("%d", dir.flags);
        head.append(",").append(field(dir.displayName, sizeof dir.displayName));
        head.append(",").append(field(dir.path, sizeof dir.path)).append(",");
        for (int32_t f = 0; f < dir.fileList->count; ++f) {
            FontFileEntry file;
            if (arr_get(dir.fileList, f, &file) != 0) continue;
            std::string name(field(file.name, sizeof file.name));
            // A name without a "." stays whole, since find then gives npos: "ROMAN.FNT" becomes
            // "ROMAN", "ROMAN" stays.
            if (!(dir.flags & FONT_DIR_PSEUDO)) name = name.substr(0, name.find('.'));
            std::string line = head + name;
            // Room for CR LF is kept back: 1030 bytes are cut to 1021, and the line ends at 1023.
            if (line.size() > size_t(FONT_LISTFILE_LINE_MAX - 2))
                line.resize(FONT_LISTFILE_LINE_MAX - 2);
            out += line + "\r\n";
        }
    }

    AtomicFile file;
    if (!file.openUnique(path)) return FONT_LISTFILE_E_CREATE;
    if (!fd_writeAll(file.fd(), out.data(), out.size()) || !file.commit())
        return FONT_LISTFILE_E_CREATE;
    return 0;
}
