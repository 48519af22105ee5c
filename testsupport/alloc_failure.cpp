/*
 * Replaces global new and delete with malloc and free, steered by a shared countdown. A test arms
 * it, runs the code under test, then asks whether the refusal happened. The throwing forms turn a
 * null from the countdown into std::bad_alloc.
 */
#include "alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> gAllowed{-1};  // -1: none refused
std::atomic<bool> gRefused{false};

void* allocate(std::size_t size) {
    int64_t left = gAllowed.load();
    // Armed with 2, the count goes 2, 1, 0: the third call is refused and leaves -1, so later ones
    // pass.
    if (left >= 0) gAllowed = left - 1;
    if (left == 0) {
        gRefused = true;
        return nullptr;
    }
    // malloc(0) may return null, which operator new would report as a failure.
    return std::malloc(size ? size : 1);
}

}  // namespace

namespace kaltest {

void failAllocationAfter(int64_t allowed) {
    gRefused = false;
    gAllowed = allowed;
}

void allowAllocations() {
    // Leaves gRefused alone, so the outcome can still be read after disarming.
    gAllowed = -1;
}

bool allocationRefused() {
    return gRefused;
}

}  // namespace kaltest

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
