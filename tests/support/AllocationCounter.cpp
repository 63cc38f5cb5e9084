/*
 * Counts the current thread's heap allocations by standing in for the C allocator. A living
 * ScopedAllocationCount switches counting on, the replaced functions add to a per-thread total and
 * pass the call on, and count() subtracts the total at the start. Without glibc, or under a
 * sanitizer, nothing is replaced.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVRO_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TAVRO_SANITIZED 1
 #endif
#endif

namespace
{
// One pair per thread, so other threads' allocations stay out and no lock is needed.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
} // namespace

// Saving the earlier flag lets scopes nest: the end of an inner one leaves the outer one counting.
// The total is never reset, as outer scopes still measure from it.
ScopedAllocationCount::ScopedAllocationCount() : start (allocations), wasCounting (counting) { counting = true; }
ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }
std::size_t ScopedAllocationCount::count() const { return allocations - start; }

#if defined(__GLIBC__) && ! defined(TAVRO_SANITIZED)

namespace
{
void noteAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

bool ScopedAllocationCount::available() { return true; }

// glibc lets the executable interpose its allocator; we count and forward to glibc's own.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Each call counts as one, even if the block does not move.
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* p) { __libc_free (p); }
}

#else

// count() stays 0 here, so a caller must ask this before trusting a zero.
bool ScopedAllocationCount::available() { return false; }

#endif
