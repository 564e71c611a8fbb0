// The voices' control lanes 16 to a register, for processors with AVX-512. Only this file is built
// for them; VoiceControlLanes::compute chooses at run time. Fused multiply-adds are off: every
// lane rounds as the voice-by-voice formula does.

#include "engine/VoiceControlLanes.h"

// clang (the fuzz build) takes the four-wide path: it reads the GCC pragmas below differently.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)

#include "engine/Avx512Begin.h"
#include "engine/VoiceControlLanesKernel.h"

namespace VoiceControlLanes
{
void computeSixteenWide (const Terms& terms, Lanes& lanes, int count) noexcept
{
    Vectors<16>::compute (terms, lanes, count);
}

void amplifySixteenWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    Vectors<16>::amplify (terms, lanes, blocks, count, out);
}
} // namespace VoiceControlLanes

#include "engine/Avx512End.h"

#else

void VoiceControlLanes::computeSixteenWide (const Terms& terms, Lanes& lanes, int count) noexcept
{
    computeFourWide (terms, lanes, count);
}

void VoiceControlLanes::amplifySixteenWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept
{
    amplifyFourWide (terms, lanes, blocks, count, out);
}

#endif
