#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The counter itself must see allocations, or every "allocates nothing" test would pass vacuously.
TEST (AllocationCounter, SeesAllocationsOfThisThreadOnly)
{
    velk::test::AllocationScope scope;
    auto p = std::make_unique<int> (3);
    std::vector<float> v (64);
    EXPECT_GE (scope.allocations(), 2u);
}
