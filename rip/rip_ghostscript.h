// The interpreter behind the binding: Ghostscript as a child process per job, fed on its
// standard input, its raster read from an inherited descriptor and cut into bands.
#pragma once

#include <sys/types.h>

#include <cstdint>

struct InterpreterBackend;

// Results of the raster options.
enum : int32_t {
    GS_E_OPTIONS = -1,  // the device line names what the binding cannot make
};

const InterpreterBackend* gs_backend();
// The running child, -1 when none.
pid_t gs_childPid();
// Milliseconds without a byte moving after which the child counts as hung (tests shorten it).
void gs_setStallLimit(int32_t ms);
