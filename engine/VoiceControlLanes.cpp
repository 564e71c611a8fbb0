// The voices' control lanes four to a register (the plain x86-64 build's SSE2, or any other
// processor's own vectors), and the choice of path at run time.

#include "engine/VoiceControlLanes.h"

#include "engine/ProcessorFeatures.h"

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC push_options
 #pragma GCC optimize("fp-contract=off")
#endif
#include "engine/VoiceControlLanesKernel.h"

namespace VoiceControlLanes
{
void computeFourWide (const Terms& terms, Lanes& lanes, int count) noexcept
{
    Vectors<4>::compute (terms, lanes, count);
}

void amplifyFourWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    Vectors<4>::amplify (terms, lanes, blocks, count, out);
}

bool isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::reference:
        case Path::fourWide:    return true;
        case Path::eightWide:   return ProcessorFeatures::hasAvx2();
        case Path::sixteenWide: return ProcessorFeatures::hasAvx512();
    }
    return false;
}

Path fastestPath() noexcept
{
    // Sixteen lanes do not pay: for 32 voices the work is short, and processors that split
    // AVX-512 into two halves run its gathers slower than AVX2's.
    return isAvailable (Path::eightWide) ? Path::eightWide : Path::fourWide;
}

void compute (Path path, const Terms& terms, Lanes& lanes, int count) noexcept
{
    switch (path)
    {
        case Path::sixteenWide: computeSixteenWide (terms, lanes, count); break;
        case Path::eightWide:   computeEightWide (terms, lanes, count); break;
        case Path::fourWide:
        case Path::reference:   computeFourWide (terms, lanes, count); break;
    }
}

void amplify (Path path, const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    switch (path)
    {
        case Path::sixteenWide: amplifySixteenWide (terms, lanes, blocks, count, out); break;
        case Path::eightWide:   amplifyEightWide (terms, lanes, blocks, count, out); break;
        case Path::fourWide:
        case Path::reference:   amplifyFourWide (terms, lanes, blocks, count, out); break;
    }
}
} // namespace VoiceControlLanes

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
