// Contour files of every form: the header reader accepts only what fits the file, and a compact
// file it accepts is copied, a point stream converted, into files it accepts again. As an object's
// part file the file is read into loops, each starting at a start point.
#include <unistd.h>

#include <cstring>

#include "core/contour.h"
#include "core/contour_file.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/doc_object.h"
#include "fuzz/fuzz_support.h"
#include "platform/unique_fd.h"

namespace {

void readAsPartFile(const uint8_t* data, size_t size, int32_t filePoints) {
    static const bool paths = path_initModule() >= 0;
    FUZZ_CHECK(paths);
    fuzz_writeFile("part.bin", data, size);
    DocObject obj{};
    obj_initRecord(&obj, OBJ_KIND_POINTDATA, 0);
    PartFileSlot slot{};
    std::strcpy(slot.name, "part.bin");
    obj.partFiles = &slot;
    obj.partFileCount = 1;
    Path* loops = contour_readObjectLoops(nullptr, &obj);
    if (!loops) return;
    FUZZ_CHECK(path_countPoints(loops) <= filePoints);
    for (int32_t i = 0; i < loops->loops->count; ++i) {
        Contour* loop = nullptr;
        ContourPoint first{};
        FUZZ_CHECK(path_getLoop(loops, i, &loop) == 0 && loop);
        FUZZ_CHECK(contour_getPoint(loop, 0, &first) == 0 && first.code == PT_START);
    }
    path_destroy(loops);
}

// A raw stream as an object's additional contours: no more points than the file holds.
void readAsRawFile(const uint8_t* data, size_t size) {
    const std::string path = fuzz_writeFile("raw.bin", data, size);
    PointStreamHeader header{};
    Path* loops = contour_readRawFile(path.c_str(), &header);
    if (!loops) return;
    const size_t room = size > CFILE_STREAM_HEADER_SIZE ? size - CFILE_STREAM_HEADER_SIZE : 0;
    FUZZ_CHECK(size_t(path_countPoints(loops)) <= room / CFILE_RAW_POINT_SIZE);
    path_destroy(loops);
}

}  // namespace

void fuzz_contourFile(const uint8_t* data, size_t size) {
    const UniqueFd file(fuzz_memFile(data, size));
    const int fd = file.get();
    ContourFileInfo info{};
    int r = contour_readInfoFd(fd, &info);
    FUZZ_CHECK(r == 0 || r == CFILE_E_DAMAGED);
    if (r == 0) {
        FUZZ_CHECK(info.pointCount >= 0 && info.dataOffset >= 0);
        FUZZ_CHECK(size_t(info.dataOffset) <= size);
        readAsPartFile(data, size, info.pointCount);
        if (info.header.version == CFILE_VERSION_COMPACT) {
            ::lseek(fd, 0, SEEK_SET);
            const UniqueFd copied(fuzz_memFile(nullptr, 0));
            const int dest = copied.get();
            if (cfile_copyStream(fd, dest) == 0) {
                ContourFileInfo copy{};
                FUZZ_CHECK(contour_readInfoFd(dest, &copy) == 0);
                FUZZ_CHECK(copy.pointCount == info.pointCount);
                FUZZ_CHECK(copy.header.loopCount == info.header.loopCount);
            }
        } else if (info.header.version == CFILE_VERSION_RAW) {
            readAsRawFile(data, size);
            ::lseek(fd, 0, SEEK_SET);
            const UniqueFd converted(fuzz_memFile(nullptr, 0));
            const int dest = converted.get();
            ContourFileHeader h{};
            if (cfile_convertPointStream(fd, dest, info.originX, info.originY, 0, 0, &h) == 0) {
                ContourFileInfo back{};
                FUZZ_CHECK(contour_readInfoFd(dest, &back) == 0);
                FUZZ_CHECK(back.pointCount == h.pointCount);
                FUZZ_CHECK(back.pointCount <= info.pointCount + info.pointCount / 180 + 1);
            }
        }
    }
}
