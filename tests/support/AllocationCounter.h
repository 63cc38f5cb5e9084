#pragma once

#include <cstddef>

// Counts heap allocations (malloc and everything built on it: new, JUCE's HeapBlock, ...) made by
// the current thread while a ScopedAllocationCount is alive. The test binary interposes malloc to do
// the counting; sanitizer builds keep their own allocator and report counting as unavailable.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

    static bool available();

private:
    std::size_t start;
    bool wasCounting;
};
