// The shared library's load and unload: the halftone table and the application record live from
// one to the other.
#include "colourmgmt/halftone.h"
#include "colourmgmt/tonwerk_app.h"

namespace {

__attribute__((constructor)) void tonwerk_load() {
    halftone_initModule();
    tonwerk_start();
}

__attribute__((destructor)) void tonwerk_unload() {
    tonwerk_end();
    halftone_cleanupModule();
}

}  // namespace
