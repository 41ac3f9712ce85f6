#pragma once
// Counts the heap allocations a benchmark makes: every malloc, calloc, realloc and aligned
// allocation of the process (operator new, Bullet's and Detour's allocators all end there) goes
// through the counting versions below before glibc's own. Include it in one source file of a
// benchmark program. Sanitizer builds keep their own allocator and count nothing.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace bench_alloc {

inline std::atomic<uint64_t> allocations{0};

/// Whether this build counts (false under AddressSanitizer, whose allocator stays in charge).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCounting = false;
#else
inline constexpr bool kCounting = true;
#endif

/// Heap allocations made so far by the process.
inline uint64_t count() {
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace bench_alloc

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif
