#include "shapes/overlap_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/file_services.h"
#include "core/loop_info.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"

namespace {

// The Boolean passes orient loops by their start marks; they are set afresh, whoever wrote the
// file.
bool markOrientation(const char* name) {
    std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    UniqueFd fd(::open(full.c_str(), O_RDWR | O_CLOEXEC));
    int32_t loops = 0;
    return fd.valid() && loop_markOrientation(fd.get(), -1, &loops) == 1;
}

}  // namespace

int overlap_combineModes(const char* lower, const char* upper, int keepA, int keepB,
                         double distance, char* result) {
    if (!lower || !upper || !path_isPlainName(lower) || !path_isPlainName(upper)) return OVL_E_OPEN;
    char grown[256] = "";
    if (distance != 0 && keepA == 0 && keepB == 1) {
        contour_offsetFile(upper, grown, distance, 1);
        if (!grown[0]) return OVL_E_OPEN;
        file_deleteTemp(upper);
    }
    text_copy(result, 256, grown[0] ? grown : upper);
    if (!markOrientation(lower) || !markOrientation(result)) return OVL_E_DAMAGED;
    int rc = overlap_combineFiles(lower, result, keepA, keepB, 0, 0, 0);
    file_deleteTemp(lower);
    return rc;
}
