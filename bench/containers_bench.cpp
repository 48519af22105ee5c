// Appends and the array's own sort, for comparing later changes to the containers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/array.h"

namespace {

// Both benchmarks set up the array module, fill a DynArray by copying elements from a local
// variable, and clean the module up after the timing. The append run starts at capacity 0, so
// growing the array is part of its time.
struct Element {
    char bytes[20];
};

int compareInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Compared rather than subtracted, since x - y would overflow for values such as 2000000000
    // and -2000000000.
    return x < y ? -1 : x > y ? 1 : 0;
}

void BM_AppendMillion20ByteElements(benchmark::State& state) {
    arr_initModule();
    Element e{};
    for (auto _ : state) {
        DynArray* a = arr_create(0, sizeof(Element));
        for (int i = 0; i < 1000000; ++i) {
            e.bytes[0] = char(i);
            arr_append(a, &e);
        }
        benchmark::DoNotOptimize(arr_getData(a));
        arr_destroy(a);
    }
    arr_cleanupModule();
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_AppendMillion20ByteElements)->Unit(benchmark::kMillisecond);

void BM_Sort10000Integers(benchmark::State& state) {
    arr_initModule();
    std::mt19937 rng(1);
    DynArray* source = arr_create(10000, sizeof(int));
    for (int i = 0; i < 10000; ++i) {
        int v = int(rng());
        arr_append(source, &v);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each pass takes a fresh clone; a second sort of the same
        // array would time sorted input.
        DynArray* a = arr_clone(source);
        arr_setCompare(a, compareInt);
        state.ResumeTiming();
        arr_sort(a);
        state.PauseTiming();
        arr_destroy(a);
        state.ResumeTiming();
    }
    arr_cleanupModule();
}
BENCHMARK(BM_Sort10000Integers)->Unit(benchmark::kMillisecond);

}  // namespace
