// One libFuzzer harness; KAL_FUZZ_TARGET names its reader in the table.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"

namespace {
FuzzRun gRun;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_setUp();
    const FuzzTarget* t = fuzz_findTarget(KAL_FUZZ_TARGET);
    if (!t) {
        std::fprintf(stderr, "no harness %s\n", KAL_FUZZ_TARGET);
        std::exit(2);
    }
    gRun = t->run;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gRun(data, size);
    return 0;
}
