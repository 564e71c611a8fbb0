/*
 * Generates two-level pseudo-random noise: a shift register, advanced whenever a 32-bit phase
 * wraps, picks plus or minus the level, and two low-passes in series smooth the held value. render
 * does this for one source; the group functions take many sources through the same arithmetic in
 * vector lanes, loading their state before a block and storing it afterwards, so scalar and
 * grouped calls can alternate between blocks. A change to the arithmetic in one path has to be
 * repeated in the others, or their results part.
 */
#include "engine/LfsrNoiseSource.h"

#include "engine/ProcessorFeatures.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <cmath>

LfsrNoiseSource::LfsrNoiseSource() noexcept
{
    setSampleRate (44100.0f);
}

void LfsrNoiseSource::setSampleRate (float rateHz) noexcept
{
    // Written as a negated comparison so that a NaN is rejected too; a rejected rate changes
    // nothing, not even the low-pass states.
    if (! (rateHz > 0.0f) || ! std::isfinite (rateHz))
        return;

    sampleRate = rateHz;
    // The exponent keeps the smoothing the same in time at any rate: 0.6 at 44100 Hz, and at 88200
    // Hz 1 - sqrt (0.4), about 0.37, which over two samples decays as far as 0.6 does in one.
    coefficient = 1.0f - std::pow (0.4f, 44100.0f / rateHz);
    low1 = 0.0f;
    low2 = 0.0f;

    constexpr double registerClockHz = 40000.0;
    // A full turn of the phase is 2^32, so at 80 kHz the increment is 2^31 and the register clocks
    // on every second sample. At 40 kHz the quotient would be 2^32, which no longer fits, hence
    // the largest increment from there down.
    clockIncrement = rateHz > (float) registerClockHz
                         ? (std::uint32_t) (registerClockHz * 4294967296.0 / (double) rateHz)
                         : 0xFFFFFFFFu;
}

void LfsrNoiseSource::render (float* out, float level) noexcept
{
    // Locals and selects instead of a branch: the register clocks at an irregular sample pattern
    // (40 kHz against the oversampled rate) that a branch predictor keeps missing.
    std::uint32_t reg = state, clock = clockPhase;
    float held = value, l1 = low1, l2 = low2;
    const float c = coefficient;

    for (int j = 0; j < blockSize; ++j)
    {
        const std::uint32_t previous = clock;
        clock += clockIncrement;
        // Unsigned addition wraps, and a sum smaller than the old phase is the sign that it did.
        const bool clocked = clock < previous;

        const bool topBit = (reg & 0x80000000u) != 0;
        // The bit shifted out decides both the feedback and the sign of the output. From
        // 0x88888888 the shift leaves 0x11111110 and the feedback makes it 0x57111111, with +level
        // drawn. A non-zero register never becomes zero, since the feedback sets the lowest bit
        // whenever the top one is lost.
        const std::uint32_t shifted = (reg << 1) ^ (topBit ? 0x46000001u : 0u);
        const float drawn = topBit ? level : -level;
        reg = clocked ? shifted : reg;
        // The held value keeps the level it was drawn with, so a new level is heard only from the
        // next clock on.
        held = clocked ? drawn : held;

        l1 += (held - l1) * c;
        // The second stage reads l1 as just updated, not its value from the sample before.
        l2 += (l1 - l2) * c;
        out[j] += l2;
    }

    state = reg;
    clockPhase = clock;
    value = held;
    low1 = l1;
    low2 = l2;
}

// Tries the widest registers first, because a processor with AVX-512 passes the AVX2 test as well.
// A source may appear only once in the list: two lanes would start from the same state and produce
// the same noise twice.
void LfsrNoiseSource::renderGroup (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (ProcessorFeatures::hasAvx512())
    {
        renderGroupSixteenWide (sources, blocks, count, level);
        return;
    }

    if (ProcessorFeatures::hasAvx2())
    {
        renderGroupAvx (sources, blocks, count, level);
        return;
    }
#endif

    renderGroupFourWide (sources, blocks, count, level);
}

void LfsrNoiseSource::renderGroupEightWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    renderGroupAvx (sources, blocks, count, level);
#else
    renderGroupFourWide (sources, blocks, count, level);
#endif
}

void LfsrNoiseSource::renderGroupFourWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{

#if defined(__SSE2__)
    for (int first = 0; first < count; first += 4)
    {
        // Six sources make one pass of four lanes and one of two; a single leftover goes through
        // render.
        const int lanes = count - first < 4 ? count - first : 4;
        if (lanes == 1)
        {
            sources[first]->render (blocks[first], level);
            continue;
        }

        // Lanes without a source repeat the first one; nothing of theirs is written back.
        LfsrNoiseSource* n[4];
        float* b[4];
        for (int v = 0; v < 4; ++v)
        {
            n[v] = sources[first + (v < lanes ? v : 0)];
            b[v] = blocks[first + (v < lanes ? v : 0)];
        }

        auto gatherInt = [&n] (auto member) {
            return _mm_setr_epi32 ((int) (n[0]->*member), (int) (n[1]->*member), (int) (n[2]->*member), (int) (n[3]->*member));
        };
        auto gatherFloat = [&n] (auto member) {
            return _mm_setr_ps (n[0]->*member, n[1]->*member, n[2]->*member, n[3]->*member);
        };

        __m128i reg = gatherInt (&LfsrNoiseSource::state);
        __m128i clock = gatherInt (&LfsrNoiseSource::clockPhase);
        const __m128i clockStep = gatherInt (&LfsrNoiseSource::clockIncrement);
        __m128 held = gatherFloat (&LfsrNoiseSource::value);
        __m128 l1 = gatherFloat (&LfsrNoiseSource::low1);
        __m128 l2 = gatherFloat (&LfsrNoiseSource::low2);
        const __m128 c = gatherFloat (&LfsrNoiseSource::coefficient);

        // Flipping the top bit maps unsigned order onto signed order: 0 becomes the lowest signed
        // value and 0xFFFFFFFF the highest.
        const __m128i signFlip = _mm_set1_epi32 ((int) 0x80000000u);
        const __m128i taps = _mm_set1_epi32 (0x46000001);
        const __m128 up = _mm_set1_ps (level), down = _mm_set1_ps (-level);

        for (int j0 = 0; j0 < blockSize; j0 += 4)
        {
            __m128 y[4];
            for (int k = 0; k < 4; ++k)
            {
                const __m128i previous = clock;
                clock = _mm_add_epi32 (clock, clockStep);
                // Unsigned "clock < previous" through signed compares of sign-flipped values.
                const __m128i clocked = _mm_cmplt_epi32 (_mm_xor_si128 (clock, signFlip), _mm_xor_si128 (previous, signFlip));

                // The arithmetic shift spreads the top bit over the whole lane, giving a mask that
                // selects both the feedback and the sign of the level.
                const __m128i top = _mm_srai_epi32 (reg, 31);
                const __m128i shifted = _mm_xor_si128 (_mm_slli_epi32 (reg, 1), _mm_and_si128 (top, taps));
                const __m128 drawn = _mm_or_ps (_mm_and_ps (_mm_castsi128_ps (top), up),
                                                _mm_andnot_ps (_mm_castsi128_ps (top), down));
                reg = _mm_or_si128 (_mm_and_si128 (clocked, shifted), _mm_andnot_si128 (clocked, reg));
                const __m128 clockedMask = _mm_castsi128_ps (clocked);
                held = _mm_or_ps (_mm_and_ps (clockedMask, drawn), _mm_andnot_ps (clockedMask, held));

                // Multiply and add stay separate and in render's order, since a different rounding
                // would break the bit-for-bit match.
                l1 = _mm_add_ps (l1, _mm_mul_ps (_mm_sub_ps (held, l1), c));
                l2 = _mm_add_ps (l2, _mm_mul_ps (_mm_sub_ps (l1, l2), c));
                y[k] = l2;
            }

            _MM_TRANSPOSE4_PS (y[0], y[1], y[2], y[3]);   // y[v]: four samples of voice v
            // Stops at the real lanes: a repeated lane would add the first source's noise to its
            // block again.
            for (int v = 0; v < lanes; ++v)
                _mm_storeu_ps (b[v] + j0, _mm_add_ps (_mm_loadu_ps (b[v] + j0), y[v]));
        }

        alignas (16) std::uint32_t regs[4], clocks[4];
        alignas (16) float helds[4], l1s[4], l2s[4];
        _mm_store_si128 ((__m128i*) regs, reg);
        _mm_store_si128 ((__m128i*) clocks, clock);
        _mm_store_ps (helds, held);
        _mm_store_ps (l1s, l1);
        _mm_store_ps (l2s, l2);
        for (int v = 0; v < lanes; ++v)
        {
            n[v]->state = regs[v];
            n[v]->clockPhase = clocks[v];
            n[v]->value = helds[v];
            n[v]->low1 = l1s[v];
            n[v]->low2 = l2s[v];
        }
    }
#else
    for (int v = 0; v < count; ++v)
        sources[v]->render (blocks[v], level);
#endif
}
