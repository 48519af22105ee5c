// The shared library's load and unload: the halftone table lives from one to the other.
#include "colourmgmt/halftone.h"

namespace {

__attribute__((constructor)) void tonwerk_load() {
    halftone_initModule();
}

__attribute__((destructor)) void tonwerk_unload() {
    halftone_cleanupModule();
}

}  // namespace
