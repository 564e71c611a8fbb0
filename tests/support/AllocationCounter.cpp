/*
 * Replaces the program's global operator new and delete with versions built on malloc,
 * aligned_alloc and free, which add to a per-thread tally while that thread's counting flag is
 * set. AllocationScope sets the flag and remembers the tally at its start, so its result is a
 * difference and the tally itself is never reset.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationCount = 0;
thread_local bool counting = false;

void* allocate (std::size_t size)
{
    // Counted before malloc runs, so a request that then fails still adds one.
    if (counting)
        ++allocationCount;

    // malloc may return null for zero bytes, which would be taken for exhausted memory below.
    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;

    auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    size = (size + align - 1) / align * align;

    if (size == 0)
        size = align;

    if (void* p = std::aligned_alloc (align, size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace velk::test
{
AllocationScope::AllocationScope()
    : startCount (allocationCount), wasCounting (counting)
{
    counting = true;
}

// Restores rather than clears, so the end of an inner scope leaves the outer one counting.
AllocationScope::~AllocationScope() { counting = wasCounting; }

std::size_t AllocationScope::allocations() const { return allocationCount - startCount; }

std::size_t threadAllocationCount() { return allocationCount; }
} // namespace velk::test
