#include "HeapMeter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    // The usable size, not the requested one, so that frees without a size subtract the same amount.
    const std::size_t now =
        live.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) + malloc_usable_size(pointer);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return pointer;
}

void release(void* pointer) noexcept {
    if (pointer != nullptr) {
        live.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
        std::free(pointer);
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}

namespace parvel::HeapMeter {

void resetPeak() {
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
std::size_t liveBytes() {
    return live.load(std::memory_order_relaxed);
}
std::size_t peakBytes() {
    return peak.load(std::memory_order_relaxed);
}

} // namespace parvel::HeapMeter
