// The voices' control lanes 8 to a register, for processors with AVX2. Only this file is built
// for them; VoiceControlLanes::compute chooses at run time. Fused multiply-adds are off: every
// lane rounds as the voice-by-voice formula does.

#include "engine/VoiceControlLanes.h"

// clang (the fuzz build) takes the four-wide path: it reads the GCC pragmas below differently.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)

#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("fp-contract=off")
#include "engine/VoiceControlLanesKernel.h"

namespace VoiceControlLanes
{
void computeEightWide (const Terms& terms, Lanes& lanes, int count) noexcept
{
    Vectors<8>::compute (terms, lanes, count);
}

void amplifyEightWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    Vectors<8>::amplify (terms, lanes, blocks, count, out);
}
} // namespace VoiceControlLanes

#pragma GCC pop_options

#else

void VoiceControlLanes::computeEightWide (const Terms& terms, Lanes& lanes, int count) noexcept
{
    computeFourWide (terms, lanes, count);
}

void VoiceControlLanes::amplifyEightWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    amplifyFourWide (terms, lanes, blocks, count, out);
}

#endif
