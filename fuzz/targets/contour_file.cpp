// Contour files of every form: the header reader accepts only what fits the file, and a compact
// file it accepts is copied, a point stream converted, into files it accepts again.
#include <unistd.h>

#include "core/contour_file.h"
#include "fuzz/fuzz_support.h"

void fuzz_contourFile(const uint8_t* data, size_t size) {
    int fd = fuzz_memFile(data, size);
    ContourFileInfo info{};
    int r = contour_readInfoFd(fd, &info);
    FUZZ_CHECK(r == 0 || r == CFILE_E_DAMAGED);
    if (r == 0) {
        FUZZ_CHECK(info.pointCount >= 0 && info.dataOffset >= 0);
        FUZZ_CHECK(size_t(info.dataOffset) <= size);
        if (info.header.version == CFILE_VERSION_COMPACT) {
            ::lseek(fd, 0, SEEK_SET);
            int dest = fuzz_memFile(nullptr, 0);
            if (cfile_copyStream(fd, dest) == 0) {
                ContourFileInfo copy{};
                FUZZ_CHECK(contour_readInfoFd(dest, &copy) == 0);
                FUZZ_CHECK(copy.pointCount == info.pointCount);
                FUZZ_CHECK(copy.header.loopCount == info.header.loopCount);
            }
            ::close(dest);
        } else if (info.header.version == CFILE_VERSION_RAW) {
            ::lseek(fd, 0, SEEK_SET);
            int dest = fuzz_memFile(nullptr, 0);
            ContourFileHeader h{};
            if (cfile_convertPointStream(fd, dest, info.originX, info.originY, 0, 0, &h) == 0) {
                ContourFileInfo converted{};
                FUZZ_CHECK(contour_readInfoFd(dest, &converted) == 0);
                FUZZ_CHECK(converted.pointCount == h.pointCount);
                FUZZ_CHECK(converted.pointCount <= info.pointCount + info.pointCount / 180 + 1);
            }
            ::close(dest);
        }
    }
    ::close(fd);
}
