#pragma once

#include <cstddef>

// Counts every global operator new made by the calling thread while a scope is open, so a
// test can prove that an audio-thread path allocates nothing:
//
//     velk::test::AllocationScope scope;
//     engine.processBlock (buffer, midi);
//     EXPECT_EQ (scope.allocations(), 0u);
//
// Only the thread that opened the scope is counted; other threads (the message thread,
// background workers) may allocate freely meanwhile.
namespace velk::test
{
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    std::size_t allocations() const;

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

// Allocations made so far by this thread while counting was on.
std::size_t threadAllocationCount();
} // namespace velk::test
