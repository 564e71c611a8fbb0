// The voice filters' grouped render in sixteen-wide registers, for processors with AVX-512. Only
// this file is built for them; the filter chooses at run time. Fused multiply-adds are off here:
// every lane rounds exactly as the scalar render does.

#include "engine/SaturatingFilterCore.h"

// clang (the fuzz build) takes the four-wide path: it reads the GCC pragmas below differently.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)

#include "engine/Avx512Begin.h"
#include "engine/Avx512Lanes.h"


/** As renderGroupsAvx, with sixteen filters per register: the loop is bound by the latency of
    each group's serial chain, so wider lanes carry more voices for the same wait. */
template <int groups>
void SaturatingFilterCore::renderGroupsAvx512 (SaturatingFilterCore* const* f, float* const* b, int voices) noexcept
{
    constexpr int n = blockSize;
    static_assert (n == 16, "one block is one sixteen-wide register");

    alignas (64) __m512 drive[groups][n];      // memory + scaled input; later the chain's output
    alignas (64) __m512 feedbackAt[groups][n];
    alignas (64) __m512 cutoffAt[groups][n];
    alignas (64) __m512 gainAt[groups][n];
    __m512 s1[groups], s2[groups], s3[groups], s4[groups];
    __m512 finalMemory[groups], finalFeedback[groups], finalCutoff[groups], finalGain[groups];

    // Where each member lies, in floats from the first stage.
    constexpr auto slot = [] (std::size_t offset) { return (int) ((offset - offsetof (SaturatingFilterCore, stages)) / sizeof (float)); };
    constexpr int stageSlot = slot (offsetof (SaturatingFilterCore, stages));
    constexpr int memorySlot = slot (offsetof (SaturatingFilterCore, inputMemory));
    constexpr int feedbackSlot = slot (offsetof (SaturatingFilterCore, feedback));
    constexpr int cutoffSlot = slot (offsetof (SaturatingFilterCore, cutoff));
    constexpr int gainSlot = slot (offsetof (SaturatingFilterCore, outputGain));
    constexpr int feedbackTargetSlot = slot (offsetof (SaturatingFilterCore, feedbackTarget));
    constexpr int cutoffTargetSlot = slot (offsetof (SaturatingFilterCore, cutoffTarget));
    constexpr int gainTargetSlot = slot (offsetof (SaturatingFilterCore, outputGainTarget));
    constexpr int smoothingSlot = slot (offsetof (SaturatingFilterCore, smoothing));
    static_assert (memorySlot < 16 && feedbackSlot < 16 && cutoffSlot < 16 && gainSlot < 16 && feedbackTargetSlot < 16
                       && cutoffTargetSlot < 16 && gainTargetSlot < 16 && smoothingSlot < 16
                       && sizeof (SaturatingFilterCore) >= 16 * sizeof (float),
                   "the grouped render reads and writes the filter's state as its first sixteen floats");
    constexpr __mmask16 writtenSlots = (__mmask16) ((0xFu << stageSlot) | (1u << memorySlot) | (1u << feedbackSlot)
                                                    | (1u << cutoffSlot) | (1u << gainSlot));

    const __m512 inputScale = _mm512_set1_ps (0.6f), finiteLimit = _mm512_set1_ps (1.0e30f);

    for (int g = 0; g < groups; ++g)
    {
        // The members sit within the first sixteen floats of each filter: one load per filter
        // and a transpose give each member across the sixteen lanes.
        __m512 rows[16];
        for (int v = 0; v < 16; ++v)
            rows[v] = _mm512_loadu_ps (f[16 * g + v]->stages);
        Avx512Lanes::transpose16 (rows);

        s1[g] = rows[stageSlot];
        s2[g] = rows[stageSlot + 1];
        s3[g] = rows[stageSlot + 2];
        s4[g] = rows[stageSlot + 3];
        __m512 memory = rows[memorySlot];
        __m512 fb = rows[feedbackSlot];
        __m512 c = rows[cutoffSlot];
        __m512 gain = rows[gainSlot];
        const __m512 fbTarget = rows[feedbackTargetSlot];
        const __m512 cTarget = rows[cutoffTargetSlot];
        const __m512 gainTarget = rows[gainTargetSlot];
        const __m512 k = rows[smoothingSlot];

        __m512 x[16];
        for (int v = 0; v < 16; ++v)
            x[v] = _mm512_loadu_ps (b[16 * g + v]);
        Avx512Lanes::transpose16 (x);   // x[j]: sample j of sixteen voices

        for (int j = 0; j < n; ++j)
        {
            fb = _mm512_add_ps (fb, _mm512_mul_ps (_mm512_sub_ps (fbTarget, fb), k));
            c = _mm512_add_ps (c, _mm512_mul_ps (_mm512_sub_ps (cTarget, c), k));
            gain = _mm512_add_ps (gain, _mm512_mul_ps (_mm512_sub_ps (gainTarget, gain), k));
            feedbackAt[g][j] = fb;
            cutoffAt[g][j] = c;
            gainAt[g][j] = gain;

            const __m512 scaled = _mm512_mul_ps (x[j], inputScale);
            const __mmask16 finite = _mm512_cmp_ps_mask (_mm512_abs_ps (scaled), finiteLimit, _CMP_LT_OQ);
            const __m512 in = _mm512_maskz_mov_ps (finite, scaled);
            drive[g][j] = _mm512_add_ps (memory, in);
            memory = in;
        }

        finalMemory[g] = memory;
        finalFeedback[g] = fb;
        finalCutoff[g] = c;
        finalGain[g] = gain;
    }

    const __m512 uKnee = _mm512_set1_ps (upperKnee), uClip = _mm512_set1_ps (upperClip);
    const __m512 uLimit = _mm512_set1_ps (upperLimit), uCurve = _mm512_set1_ps (upperCurve);
    const __m512 lKnee = _mm512_set1_ps (lowerKnee), lClip = _mm512_set1_ps (lowerClip);
    const __m512 lLimit = _mm512_set1_ps (lowerLimit), lCurve = _mm512_set1_ps (lowerCurve);

    auto bend = [&] (__m512 v, __mmask16 above, __mmask16 below) __attribute__ ((always_inline)) {
        const __m512 over = _mm512_sub_ps (v, uKnee);
        const __m512 under = _mm512_sub_ps (v, lKnee);
        const __m512 bentUp = _mm512_sub_ps (v, _mm512_mul_ps (_mm512_mul_ps (over, over), uCurve));
        const __m512 bentDown = _mm512_sub_ps (v, _mm512_mul_ps (_mm512_mul_ps (under, under), lCurve));
        const __m512 upper = _mm512_mask_mov_ps (bentUp, _mm512_cmp_ps_mask (v, uLimit, _CMP_GT_OQ), uClip);
        const __m512 lower = _mm512_mask_mov_ps (bentDown, _mm512_cmp_ps_mask (v, lLimit, _CMP_LT_OQ), lClip);
        return _mm512_mask_mov_ps (_mm512_mask_mov_ps (v, below, lower), above, upper);
    };
    auto clip16 = [&] (__m512 v) __attribute__ ((always_inline)) {
        const __mmask16 above = _mm512_cmp_ps_mask (v, uKnee, _CMP_GT_OQ);
        const __mmask16 below = _mm512_cmp_ps_mask (v, lKnee, _CMP_LT_OQ);
        return (above | below) == 0 ? v : bend (v, above, below);
    };

    auto bendAlways = [&] (__m512 v) __attribute__ ((always_inline)) {
        return bend (v, _mm512_cmp_ps_mask (v, uKnee, _CMP_GT_OQ), _mm512_cmp_ps_mask (v, lKnee, _CMP_LT_OQ));
    };

    for (int j = 0; j < n; ++j)
    {
        for (int g = 0; g < groups; ++g)
        {
            const __m512 c = cutoffAt[g][j];
            const __m512 u = bendAlways (_mm512_sub_ps (drive[g][j], _mm512_mul_ps (feedbackAt[g][j], s4[g])));
            s1[g] = clip16 (_mm512_add_ps (s1[g], _mm512_mul_ps (_mm512_sub_ps (u, s1[g]), c)));
            s2[g] = clip16 (_mm512_add_ps (s2[g], _mm512_mul_ps (_mm512_sub_ps (s1[g], s2[g]), c)));
            s3[g] = clip16 (_mm512_add_ps (s3[g], _mm512_mul_ps (_mm512_sub_ps (s2[g], s3[g]), c)));
            s4[g] = _mm512_add_ps (s4[g], _mm512_mul_ps (_mm512_sub_ps (s3[g], s4[g]), c));
            drive[g][j] = s4[g];
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        // Lanes without a voice of their own repeat the last voice: write each block once.
        const int owned = voices - 16 * g < 16 ? voices - 16 * g : 16;

        __m512 y[16];
        for (int j = 0; j < n; ++j)
            y[j] = _mm512_mul_ps (drive[g][j], gainAt[g][j]);
        Avx512Lanes::transpose16 (y);
        for (int v = 0; v < owned; ++v)
            _mm512_storeu_ps (b[16 * g + v], y[v]);

        // Back the same way: the changed members into their slots, transposed, and each
        // filter's row stored with only those slots written.
        __m512 slots[16];
        for (auto& v : slots)
            v = _mm512_setzero_ps();
        slots[stageSlot] = s1[g];
        slots[stageSlot + 1] = s2[g];
        slots[stageSlot + 2] = s3[g];
        slots[stageSlot + 3] = s4[g];
        slots[memorySlot] = finalMemory[g];
        slots[feedbackSlot] = finalFeedback[g];
        slots[cutoffSlot] = finalCutoff[g];
        slots[gainSlot] = finalGain[g];
        Avx512Lanes::transpose16 (slots);

        for (int v = 0; v < owned; ++v)
            _mm512_mask_storeu_ps (f[16 * g + v]->stages, writtenSlots, slots[v]);
    }
}

void SaturatingFilterCore::renderGroupSixteenWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
    constexpr int mostGroups = 2;   // all 32 voices in one pass, two chains side by side

    for (int first = 0; first < count; first += 16 * mostGroups)
    {
        const int voices = count - first < 16 * mostGroups ? count - first : 16 * mostGroups;
        const int groups = (voices + 15) / 16;

        SaturatingFilterCore* f[16 * mostGroups];
        float* b[16 * mostGroups];
        for (int v = 0; v < 16 * groups; ++v)
        {
            const int source = v < voices ? v : voices - 1;
            f[v] = filters[first + source];
            b[v] = blocks[first + source];
        }

        if (groups == 1)
            renderGroupsAvx512<1> (f, b, voices);
        else
            renderGroupsAvx512<2> (f, b, voices);
    }
}

#include "engine/Avx512End.h"

#else

void SaturatingFilterCore::renderGroupSixteenWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
    renderGroupFourWide (filters, blocks, count);
}

#endif
