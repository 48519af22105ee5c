// The error-diffusion entry points the interpreter's output device finds by name. Each answers 0
// or a negative number and throws nothing.
#include "colourmgmt/error_diffusion.h"

// C linkage keeps each name unmangled so that a lookup by name finds it, and default visibility
// exports it even when the library is built with hidden symbols.
#define TONWERK_EXPORT extern "C" __attribute__((visibility("default")))

TONWERK_EXPORT int tn_errdiff_init(ErrDiffContext** context) {
    return errdiff_init(context);
}

// The value is untyped: it has to point to what errdiff_setValue expects for this id, and nothing
// here checks that.
TONWERK_EXPORT int tn_errdiff_setValue(ErrDiffContext* context, int id, const void* value) {
    return errdiff_setValue(context, id, value);
}

TONWERK_EXPORT int tn_errdiff_getValue(ErrDiffContext* context, int id, void* value) {
    return errdiff_getValue(context, id, value);
}

TONWERK_EXPORT int tn_errdiff_start(ErrDiffContext* context) {
    return errdiff_start(context);
}

TONWERK_EXPORT int tn_errdiff_prepareOutputData(ErrDiffContext* context, uint8_t** planes,
                                                int first, int end, int n) {
    return errdiff_prepareOutputData(context, planes, first, end, n);
}

TONWERK_EXPORT int tn_errdiff_do(ErrDiffContext* context, uint8_t* data, int first, int end,
                                 int channel) {
    return errdiff_do(context, data, first, end, channel);
}

// Takes the address of the caller's pointer, as tn_errdiff_init does, not the context itself as
// the calls between them do.
TONWERK_EXPORT int tn_errdiff_cleanup_pv(ErrDiffContext** context) {
    return errdiff_cleanup(context);
}
