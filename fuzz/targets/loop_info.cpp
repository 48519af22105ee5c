// Loop files: orientation marks, the loop table, reorienting and compacting a file of any bytes.
#include <unistd.h>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/loop_info.h"
#include "core/system.h"
#include "fuzz/fuzz_support.h"
#include "platform/paths.h"

void fuzz_loopInfo(const uint8_t* data, size_t size) {
    char name[64];
    int fd = sys_createTempFile(name, sizeof name);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(fio_writeAt(fd, 0, data, size));
    int32_t loops = 0;
    // Arbitrary bytes may well be refused, so a negative result passes; 0 or anything above 1 does
    // not.
    int r = loop_markOrientation(fd, -1, &loops);
    FUZZ_CHECK(r == 1 || r < 0);
    if (r == 1 && loops > 0) {
        LoopInfo* table = nullptr;
        int32_t found = 0;
        int b = loop_buildInfos(fd, &table, loops, 0.01, &found);
        FUZZ_CHECK(b == 1 || b <= 0);
        if (b == 1 && table) {
            int32_t count = found;
            for (int32_t i = 0; i < count; ++i)
                FUZZ_CHECK(table[i].firstIndex >= 0 && table[i].pointCount > 0);
            // The descriptor goes in by address, so the call can replace it. It must be valid even
            // when reorienting fails, because the compaction and the close below still use it.
            int o = loop_orientStream(&fd, name, table, count, 0, 0);
            FUZZ_CHECK(o == 1 || o < 0);
            FUZZ_CHECK(fd >= 0);
            loop_freeInfos(table);
        }
    }
    // Compaction runs whatever the steps before it returned, so it also meets files whose marking
    // failed or that hold no loops.
    int kept = loop_compactStream(fd);
    FUZZ_CHECK(kept >= 0 || kept == CFILE_E_DAMAGED || kept == CFILE_E_WRITE ||
               kept == CFILE_E_MEMORY);
    ::close(fd);
    ::unlink(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str());
}
