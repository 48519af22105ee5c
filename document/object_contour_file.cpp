#include "document/object_contour_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/file_io.h"
#include "core/file_services.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

std::string withExtension(std::string name, int32_t kind) {
    if (name.find('.') == std::string::npos) {
        name += '.';
        name += sys_kindExtension(kind);
    }
    return name;
}

// The name with the kind's extension in the directory, as spelt.
std::optional<std::string> exactPath(const std::string& dir, const char* name, int32_t kind) {
    if (!name || !path_isPlainName(name) || dir.empty()) return std::nullopt;
    return path_join(dir, withExtension(name, kind));
}

// A file the system looks up by name in one of its directories: a plain name only, the kind's
// extension added when it has none, the exact spelling first and then ignoring letter case.
std::optional<std::string> inDirectory(const std::string& dir, const char* name, int32_t kind) {
    if (!name || !path_isPlainName(name) || dir.empty()) return std::nullopt;
    std::string n = withExtension(name, kind);
    if (auto found = path_findInDirectory(dir, n)) return found;
    // What the program ships lies below its own directory.
    if (std::string shipped = sys_programCounterpart(dir); !shipped.empty())
        if (auto found = path_findInDirectory(shipped, n)) return found;
    return path_join(dir, n);
}

// A full path as the caller gave it, with the kind's extension on a name without one.
std::optional<std::string> givenPath(const char* path, int32_t kind) {
    std::string p = path;
    std::string dir = path_dirName(p), base = path_baseName(p);
    return inDirectory(dir, base.c_str(), kind);
}

// The name in a part-file slot, when the object has that slot and a file in it.
const char* slotName(const DocObject* obj, int32_t index) {
    if (!obj || !obj->partFiles || index < 0 || index >= obj->partFileCount) return nullptr;
    const PartFileSlot& slot = obj->partFiles[index];
    if (!slot.name[0] || !memchr(slot.name, 0, sizeof slot.name)) return nullptr;
    return slot.name;
}

std::optional<std::string> partFilePath(const DocObject* obj, int32_t index) {
    const char* name = slotName(obj, index);
    if (!name) return std::nullopt;
    return inDirectory(sys_kindDirectory(FILE_KIND_TEMP), name, FILE_KIND_TEMP);
}

// The reference size and box of the object's file: in the symbol part or the point-data part.
struct FileFields {
    double* naturalWidth;
    double* naturalHeight;
    double* extentBox;
};

std::optional<FileFields> fileFields(DocObject* obj) {
    if (obj->kind == OBJ_KIND_SYMBOL) {
        SymbolPart& s = obj->kindData.symbol;
        return FileFields{&s.naturalWidth, &s.naturalHeight, s.extentBox};
    }
    if (obj->kind == OBJ_KIND_POINTDATA) {
        PointDataPart& p = obj->kindData.pointData;
        return FileFields{&p.naturalWidth, &p.naturalHeight, p.extentBox};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> contour_filePath(const DocObject* obj, const char* path) {
    bool symbol = obj && obj->kind == OBJ_KIND_SYMBOL;
    int32_t kind = symbol ? FILE_KIND_LOGO : FILE_KIND_TEMP;
    if (path && *path)
        return path[0] == '/' ? givenPath(path, kind)
                              : inDirectory(sys_kindDirectory(kind), path, kind);
    if (symbol) {
        // The library's name comes from a document: the resolver refuses anything but a file name.
        std::string resolved;
        if (!path_isPlainName(obj->name) ||
            cfile_resolveLibraryPath(obj->name, obj->dirName, &resolved) != 0)
            return std::nullopt;
        return givenPath(resolved.c_str(), kind);
    }
    return partFilePath(obj, 0);
}

std::optional<std::string> contour_exactPartFilePath(const DocObject* obj) {
    if (!obj || obj->kind == OBJ_KIND_SYMBOL) return std::nullopt;
    return exactPath(sys_kindDirectory(FILE_KIND_TEMP), slotName(obj, 0), FILE_KIND_TEMP);
}

void cfile_takeHeader(DocObject* obj, const ContourFileHeader& h) {
    std::optional<FileFields> fields = obj ? fileFields(obj) : std::nullopt;
    if (!fields) return;
    obj->width = h.refWidth;
    obj->height = h.refHeight;
    obj->widthFactor = 1.0;
    *fields->naturalWidth = h.refWidth;
    *fields->naturalHeight = h.refHeight;
    fields->extentBox[0] = h.minX;
    fields->extentBox[1] = h.minY;
    fields->extentBox[2] = h.maxX;
    fields->extentBox[3] = h.maxY;
}

int contour_readFileInfo(DocObject* obj, const char* path, double* originX, double* originY,
                         double* width, double* height, int32_t* pointCount, int32_t* dataOffset,
                         ContourFileHeader* header) {
    auto fail = [&]() {
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    };
    std::optional<std::string> full = contour_filePath(obj, path);
    if (!full) return fail();

    ContourFileInfo info;
    if (contour_readInfo(full->c_str(), &info) != 0) return fail();
    if (originX) *originX = info.originX;
    if (originY) *originY = info.originY;
    if (width) *width = info.width;
    if (height) *height = info.height;
    if (pointCount) *pointCount = info.pointCount;
    if (dataOffset) *dataOffset = info.dataOffset;
    if (header) *header = info.header;
    if (obj) obj->statPoints = info.pointCount;
    return 1;
}

int cfile_fromPointStream(DocObject* obj, const char* streamName) {
    if (!obj || !streamName || !path_isPlainName(streamName)) return 0;
    std::optional<FileFields> fields = fileFields(obj);
    if (!fields) return 0;
    std::string tempDir = sys_kindDirectory(FILE_KIND_TEMP);
    UniqueFd stream(::open(path_join(tempDir, streamName).c_str(), O_RDWR | O_CLOEXEC));
    if (stream.get() < 0) return 0;

    // Written aside first: a failed conversion leaves the object's file as it was, and a symbol
    // object's permanent library is never written over.
    char newName[256];
    UniqueFd dest(sys_createTempFile(newName, sizeof newName));
    if (!dest.valid()) return 0;
    ContourFileHeader h;
    int rc = cfile_convertPointStream(stream.get(), dest.get(), obj->posX, obj->posY,
                                      *fields->naturalWidth, *fields->naturalHeight, &h);
    dest.reset();
    if (rc == 0 && (!obj->partFiles || obj->partFileCount < 1))
        rc = contour_initFileSlots(obj->document, obj) == 0 ? 0 : CFILE_E_MEMORY;
    if (rc != 0) {
        file_deleteTemp(newName);
        return 0;
    }
    PartFileSlot& slot = obj->partFiles[0];
    if (slotName(obj, 0)) file_deleteTemp(slot.name);
    text_copy(slot.name, sizeof slot.name, newName);

    cfile_takeHeader(obj, h);
    return 1;
}

int cfile_appendObjectContour(DocObject* obj, int dest, int32_t partIndex) {
    if (!obj || dest < 0) return CFILE_E_OPEN;
    std::optional<std::string> path =
        obj->kind == OBJ_KIND_SYMBOL
            ? inDirectory(sys_kindDirectory(FILE_KIND_LOGO), obj->name, FILE_KIND_LOGO)
            : partFilePath(obj, partIndex);
    if (!path) return CFILE_E_OPEN;
    UniqueFd source(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return CFILE_E_OPEN;
    return cfile_copyStream(source.get(), dest);
}

int cfile_restoreObjectContour(DocObject* obj, int source, int32_t partIndex, int64_t sourceShift) {
    if (!obj || source < 0) return CFILE_E_OPEN;
    // Only ever the object's own temp part file, never a symbol library.
    std::optional<std::string> path = partFilePath(obj, partIndex);
    if (!path) return CFILE_E_OPEN;
    if (UniqueFd existing(::open(path->c_str(), O_RDWR | O_CLOEXEC)); !existing.valid())
        return CFILE_E_OPEN;
    // Written aside and renamed over the part file when complete: a copy that fails half-way
    // leaves the object's outline as it was.
    AtomicFile aside;
    if (!file_openTempAside(&aside, *path)) return CFILE_E_OPEN;
    int rc = cfile_copyStream(source, aside.fd(), sourceShift);
    if (rc != 0) return rc;
    if (!aside.commit(false)) return CFILE_E_WRITE;
    // The new file carries the part file's name: one counted temp file less.
    sys_handOverTempFile(slotName(obj, partIndex));
    return 0;
}
