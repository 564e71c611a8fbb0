// The voices' noise sources rendered in eight-wide registers, for processors with AVX2. Only this
// file is built for them; LfsrNoiseSource::renderGroup chooses at run time. Integer and single
// precision operations only, no fused multiply-add: each lane matches render bit for bit.

#include "engine/LfsrNoiseSource.h"

#if defined(__x86_64__) && defined(__GNUC__)

#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

/** Two groups of eight run side by side: each lane's two smoothing stages form a serial chain
    per sample, and a second group fills its waits. */
template <int groups>
void LfsrNoiseSource::renderGroupsAvx (LfsrNoiseSource* const* n, float* const* b, int voices, float level) noexcept
{
    __m256i reg[groups], clock[groups], clockStep[groups];
    __m256 held[groups], l1[groups], l2[groups], c[groups];

    // Members are copied lane by lane into aligned arrays first, as the sources are separate
    // objects reached through pointers. All 8 * groups pointers have to be valid here, including
    // those that only fill up lanes.
    for (int g = 0; g < groups; ++g)
    {
        alignas (32) std::uint32_t ints[3][8];
        alignas (32) float floats[4][8];
        for (int v = 0; v < 8; ++v)
        {
            const LfsrNoiseSource& source = *n[8 * g + v];
            ints[0][v] = source.state;
            ints[1][v] = source.clockPhase;
            ints[2][v] = source.clockIncrement;
            floats[0][v] = source.value;
            floats[1][v] = source.low1;
            floats[2][v] = source.low2;
            floats[3][v] = source.coefficient;
        }
        reg[g] = _mm256_load_si256 ((const __m256i*) ints[0]);
        clock[g] = _mm256_load_si256 ((const __m256i*) ints[1]);
        clockStep[g] = _mm256_load_si256 ((const __m256i*) ints[2]);
        held[g] = _mm256_load_ps (floats[0]);
        l1[g] = _mm256_load_ps (floats[1]);
        l2[g] = _mm256_load_ps (floats[2]);
        c[g] = _mm256_load_ps (floats[3]);
    }

    const __m256i signFlip = _mm256_set1_epi32 ((int) 0x80000000u);
    const __m256i taps = _mm256_set1_epi32 (0x46000001);
    const __m256 up = _mm256_set1_ps (level), down = _mm256_set1_ps (-level);

    // Works in steps of four samples, so that four registers of results can be turned into
    // per-voice runs by a 4 x 4 transpose; blockSize has to stay a multiple of four.
    for (int j0 = 0; j0 < blockSize; j0 += 4)
    {
        __m256 y[groups][4];
        for (int k = 0; k < 4; ++k)
        {
            // The groups alternate within each sample rather than running one after the other,
            // which lets one group's arithmetic proceed while the other waits for its previous
            // stage.
            for (int g = 0; g < groups; ++g)
            {
                const __m256i previous = clock[g];
                clock[g] = _mm256_add_epi32 (clock[g], clockStep[g]);
                // Unsigned "clock < previous" through signed compares of sign-flipped values.
                const __m256i clocked = _mm256_cmpgt_epi32 (_mm256_xor_si256 (previous, signFlip),
                                                            _mm256_xor_si256 (clock[g], signFlip));

                // All ones where the top bit is set and zero elsewhere, so the same mask gates the
                // feedback taps and picks between up and down.
                const __m256i top = _mm256_srai_epi32 (reg[g], 31);
                const __m256i shifted = _mm256_xor_si256 (_mm256_slli_epi32 (reg[g], 1), _mm256_and_si256 (top, taps));
                const __m256 drawn = _mm256_or_ps (_mm256_and_ps (_mm256_castsi256_ps (top), up),
                                                   _mm256_andnot_ps (_mm256_castsi256_ps (top), down));
                // Lanes whose phase did not wrap keep their register and held value; both
                // selections use the register as it was before the shift, because top and drawn
                // are already computed.
                reg[g] = _mm256_or_si256 (_mm256_and_si256 (clocked, shifted), _mm256_andnot_si256 (clocked, reg[g]));
                const __m256 clockedMask = _mm256_castsi256_ps (clocked);
                held[g] = _mm256_or_ps (_mm256_and_ps (clockedMask, drawn), _mm256_andnot_ps (clockedMask, held[g]));

                // l1 has to be finished before l2 reads it, as in render. The result is kept in y
                // because at this point each register holds one sample of eight voices, not a run
                // of one voice.
                l1[g] = _mm256_add_ps (l1[g], _mm256_mul_ps (_mm256_sub_ps (held[g], l1[g]), c[g]));
                l2[g] = _mm256_add_ps (l2[g], _mm256_mul_ps (_mm256_sub_ps (l1[g], l2[g]), c[g]));
                y[g][k] = l2[g];
            }
        }

        for (int g = 0; g < groups; ++g)
        {
            // The number of real voices in this group: with 10 voices the first group owns 8 and
            // the second 2. It is at least 1, since groups is rounded up from the voice count.
            const int owned = voices - 8 * g < 8 ? voices - 8 * g : 8;
            __m128 lo[4], hi[4];
            for (int k = 0; k < 4; ++k)
            {
                // The transpose works on 128-bit registers, so each result is split into voices 0
                // to 3 and voices 4 to 7 and the halves are transposed separately.
                lo[k] = _mm256_castps256_ps128 (y[g][k]);
                hi[k] = _mm256_extractf128_ps (y[g][k], 1);
            }
            _MM_TRANSPOSE4_PS (lo[0], lo[1], lo[2], lo[3]);   // lo[v]: four samples of voice v
            _MM_TRANSPOSE4_PS (hi[0], hi[1], hi[2], hi[3]);
            for (int v = 0; v < owned; ++v)
            {
                float* out = b[8 * g + v] + j0;
                // Adds to what the block already holds, with unaligned access because the blocks
                // carry no alignment promise.
                _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), v < 4 ? lo[v] : hi[v - 4]));
            }
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        alignas (32) std::uint32_t regs[8], clocks[8];
        alignas (32) float helds[8], l1s[8], l2s[8];
        _mm256_store_si256 ((__m256i*) regs, reg[g]);
        _mm256_store_si256 ((__m256i*) clocks, clock[g]);
        _mm256_store_ps (helds, held[g]);
        _mm256_store_ps (l1s, l1[g]);
        _mm256_store_ps (l2s, l2[g]);

        const int owned = voices - 8 * g < 8 ? voices - 8 * g : 8;
        // Only what the loop changed goes back; the increment and coefficient were read but never
        // altered. Stopping at owned keeps the surplus lanes out of the sources.
        for (int v = 0; v < owned; ++v)
        {
            LfsrNoiseSource& source = *n[8 * g + v];
            source.state = regs[v];
            source.clockPhase = clocks[v];
            source.value = helds[v];
            source.low1 = l1s[v];
            source.low2 = l2s[v];
        }
    }
}

// Cuts the list into batches of up to 16 and pads each to whole groups of eight. With 20 sources
// the first batch fills two groups, and the second has 4 voices in one group whose lanes 4 to 7
// repeat voice 3. A count of zero does nothing.
void LfsrNoiseSource::renderGroupAvx (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
    for (int first = 0; first < count; first += 16)
    {
        const int voices = count - first < 16 ? count - first : 16;
        // Rounds up: 8 voices need one group, 9 need two.
        const int groups = (voices + 7) / 8;

        // Lanes without a source repeat the last one; nothing of theirs is written back.
        LfsrNoiseSource* n[16];
        float* b[16];
        for (int v = 0; v < 8 * groups; ++v)
        {
            // The repeated pointer gives the surplus lanes something valid to load, so the kernel
            // needs no special case for a short batch.
            const int source = v < voices ? v : voices - 1;
            n[v] = sources[first + source];
            b[v] = blocks[first + source];
        }

        // The group count is a template argument, so it has to be chosen by a branch here. It must
        // match the padding above: only the first 8 * groups entries of n and b are set, and the
        // two-group form would read beyond them for a batch of eight or fewer.
        if (groups == 1)
            renderGroupsAvx<1> (n, b, voices, level);
        else
            renderGroupsAvx<2> (n, b, voices, level);
    }
}

#pragma GCC pop_options

#endif
