// The voice filters' grouped render in eight-wide registers, for processors with AVX2. Only this
// file is built for them (the rest of the product runs anywhere); the filter chooses at run time.
// AVX2 carries no fused multiply-add, so every lane rounds exactly as the scalar render does.

#include "engine/SaturatingFilterCore.h"

#if defined(__x86_64__) && defined(__GNUC__)

#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

namespace
{
// Takes a where the mask is set and b elsewhere. The blend instruction takes its second operand on
// a set mask bit, so the arguments go in swapped; exchanging them would invert each choice in
// bend.
__attribute__ ((always_inline)) inline __m256 select8 (__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_blendv_ps (b, a, mask);
}
} // namespace

/** As renderGroups, with eight filters per register: the loop is bound by the latency of each
    group's serial chain, so wider lanes carry more voices for the same wait. */
template <int groups>
void SaturatingFilterCore::renderGroupsAvx (SaturatingFilterCore* const* f, float* const* b, int voices) noexcept
{
    // f and b must hold 8 x groups usable pointers, since each lane is loaded even when voices is
    // smaller. Filters and blocks are read in full for all groups before the first store, so
    // rendering in place is sound.
    constexpr int n = blockSize;

    alignas (32) __m256 drive[groups][n];      // memory + scaled input; later the chain's output
    // Smoothed values and the input sum don't depend on the stages, so they are worked out for the
    // whole block first. That leaves only the serial chain in the later sample loop.
    alignas (32) __m256 feedbackAt[groups][n];
    alignas (32) __m256 cutoffAt[groups][n];
    alignas (32) __m256 gainAt[groups][n];
    __m256 s1[groups], s2[groups], s3[groups], s4[groups];
    // Indexed by group, member, lane. Members 0 to 3 are the stages, 4 to 7 the input memory,
    // feedback, cutoff and output gain, in the order of gathered; the write-back relies on these
    // positions.
    alignas (32) float finalState[groups][8][8];

    const __m256 inputScale = _mm256_set1_ps (0.6f), finiteLimit = _mm256_set1_ps (1.0e30f);
    const __m256 signBit = _mm256_set1_ps (-0.0f);

    for (int g = 0; g < groups; ++g)
    {
        SaturatingFilterCore* const* lane = f + 8 * g;
        alignas (32) float gathered[12][8];
        for (int v = 0; v < 8; ++v)
        {
            const SaturatingFilterCore& filter = *lane[v];
            for (int s = 0; s < 4; ++s)
                gathered[s][v] = filter.stages[s];
            gathered[4][v] = filter.inputMemory;
            gathered[5][v] = filter.feedback;
            gathered[6][v] = filter.cutoff;
            gathered[7][v] = filter.outputGain;
            gathered[8][v] = filter.feedbackTarget;
            gathered[9][v] = filter.cutoffTarget;
            gathered[10][v] = filter.outputGainTarget;
            gathered[11][v] = filter.smoothing;
        }

        s1[g] = _mm256_load_ps (gathered[0]);
        s2[g] = _mm256_load_ps (gathered[1]);
        s3[g] = _mm256_load_ps (gathered[2]);
        s4[g] = _mm256_load_ps (gathered[3]);
        __m256 memory = _mm256_load_ps (gathered[4]);
        __m256 fb = _mm256_load_ps (gathered[5]);
        __m256 c = _mm256_load_ps (gathered[6]);
        __m256 gain = _mm256_load_ps (gathered[7]);
        const __m256 fbTarget = _mm256_load_ps (gathered[8]);
        const __m256 cTarget = _mm256_load_ps (gathered[9]);
        const __m256 gainTarget = _mm256_load_ps (gathered[10]);
        const __m256 k = _mm256_load_ps (gathered[11]);

        // Four samples of four voices form a square, so a 4 x 4 transpose turns one row per voice
        // into one row per sample: afterwards lo[m] holds sample j0 + m of lanes 0 to 3, and hi[m]
        // that of lanes 4 to 7.
        for (int j0 = 0; j0 < n; j0 += 4)
        {
            __m128 lo[4], hi[4];
            for (int v = 0; v < 4; ++v)
            {
                lo[v] = _mm_loadu_ps (b[8 * g + v] + j0);
                hi[v] = _mm_loadu_ps (b[8 * g + 4 + v] + j0);
            }
            _MM_TRANSPOSE4_PS (lo[0], lo[1], lo[2], lo[3]);
            _MM_TRANSPOSE4_PS (hi[0], hi[1], hi[2], hi[3]);

            for (int m = 0; m < 4; ++m)
            {
                const int j = j0 + m;
                // The step comes before the value is stored, so sample 0 already uses a moved
                // value. With gain 0, target 0.45 and k 0.006, the first sample gets 0.0027 and
                // the second about 0.00538.
                fb = _mm256_add_ps (fb, _mm256_mul_ps (_mm256_sub_ps (fbTarget, fb), k));
                c = _mm256_add_ps (c, _mm256_mul_ps (_mm256_sub_ps (cTarget, c), k));
                gain = _mm256_add_ps (gain, _mm256_mul_ps (_mm256_sub_ps (gainTarget, gain), k));
                feedbackAt[g][j] = fb;
                cutoffAt[g][j] = c;
                gainAt[g][j] = gain;

                // Clearing the sign bit gives the magnitude, and the ordered compare is false for
                // NaN, so NaN, infinities and scaled inputs of 1e30 or more become zero. Let
                // through, one NaN would stay in the recursive stages from then on.
                __m256 in = _mm256_mul_ps (_mm256_set_m128 (hi[m], lo[m]), inputScale);
                in = _mm256_and_ps (_mm256_cmp_ps (_mm256_andnot_ps (signBit, in), finiteLimit, _CMP_LT_OQ), in);
                // Sums two neighbouring scaled inputs; memory keeps the scaled, filtered value, so
                // it must not be scaled again in the next block. A steady input of 1.0 settles at
                // 0.6 + 0.6 = 1.2.
                drive[g][j] = _mm256_add_ps (memory, in);
                memory = in;
            }
        }

        _mm256_store_ps (finalState[g][4], memory);
        _mm256_store_ps (finalState[g][5], fb);
        _mm256_store_ps (finalState[g][6], c);
        _mm256_store_ps (finalState[g][7], gain);
    }

    const __m256 uKnee = _mm256_set1_ps (upperKnee), uClip = _mm256_set1_ps (upperClip);
    const __m256 uLimit = _mm256_set1_ps (upperLimit), uCurve = _mm256_set1_ps (upperCurve);
    const __m256 lKnee = _mm256_set1_ps (lowerKnee), lClip = _mm256_set1_ps (lowerClip);
    const __m256 lLimit = _mm256_set1_ps (lowerLimit), lCurve = _mm256_set1_ps (lowerCurve);

    // Computes both curves for all lanes and then picks per lane. For v = 2.0, over is 0.8 and the
    // result 2.0 - 0.64 x 0.46296 = about 1.704; at 2.28 the curve reaches 1.74, meeting the flat
    // part without a step. A NaN fails each compare and comes out unchanged, as in clip.
    auto bend = [&] (__m256 v) __attribute__ ((always_inline)) {
        const __m256 over = _mm256_sub_ps (v, uKnee);
        const __m256 under = _mm256_sub_ps (v, lKnee);
        const __m256 bentUp = _mm256_sub_ps (v, _mm256_mul_ps (_mm256_mul_ps (over, over), uCurve));
        const __m256 bentDown = _mm256_sub_ps (v, _mm256_mul_ps (_mm256_mul_ps (under, under), lCurve));
        const __m256 upper = select8 (_mm256_cmp_ps (v, uLimit, _CMP_GT_OQ), uClip, bentUp);
        const __m256 lower = select8 (_mm256_cmp_ps (v, lLimit, _CMP_LT_OQ), lClip, bentDown);
        return select8 (_mm256_cmp_ps (v, uKnee, _CMP_GT_OQ), upper,
                        select8 (_mm256_cmp_ps (v, lKnee, _CMP_LT_OQ), lower, v));
    };
    // Skips the curves when no lane is past a knee. One lane outside sends all eight through bend,
    // which returns the others as they were, so the shortcut never alters a result.
    auto clip8 = [&] (__m256 v) __attribute__ ((always_inline)) {
        const __m256 outside = _mm256_or_ps (_mm256_cmp_ps (v, uKnee, _CMP_GT_OQ), _mm256_cmp_ps (v, lKnee, _CMP_LT_OQ));
        return _mm256_testz_ps (outside, outside) ? v : bend (v);
    };

    // Samples outside, groups inside: while one group's chain waits for its own last result, the
    // processor can work on the other's. Swapping the loops would give the same numbers but lose
    // that overlap.
    for (int j = 0; j < n; ++j)
    {
        for (int g = 0; g < groups; ++g)
        {
            const __m256 c = cutoffAt[g][j];
            // s4 still holds the previous sample's output here, so the feedback is one sample
            // late. Each stage below then uses the value just computed by the stage before it,
            // which makes their order part of the sound.
            const __m256 u = clip8 (_mm256_sub_ps (drive[g][j], _mm256_mul_ps (feedbackAt[g][j], s4[g])));
            s1[g] = clip8 (_mm256_add_ps (s1[g], _mm256_mul_ps (_mm256_sub_ps (u, s1[g]), c)));
            s2[g] = clip8 (_mm256_add_ps (s2[g], _mm256_mul_ps (_mm256_sub_ps (s1[g], s2[g]), c)));
            s3[g] = clip8 (_mm256_add_ps (s3[g], _mm256_mul_ps (_mm256_sub_ps (s2[g], s3[g]), c)));
            s4[g] = _mm256_add_ps (s4[g], _mm256_mul_ps (_mm256_sub_ps (s3[g], s4[g]), c));
            drive[g][j] = s4[g];
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        // Lanes without a voice of their own repeat the last voice: write each block once.
        const int owned = voices - 8 * g < 8 ? voices - 8 * g : 8;

        for (int j0 = 0; j0 < n; j0 += 4)
        {
            __m128 lo[4], hi[4];
            for (int m = 0; m < 4; ++m)
            {
                // Gain is applied outside the chain, so the feedback sees the fourth stage without
                // it.
                const __m256 y = _mm256_mul_ps (drive[g][j0 + m], gainAt[g][j0 + m]);
                lo[m] = _mm256_castps256_ps128 (y);
                hi[m] = _mm256_extractf128_ps (y, 1);
            }
            _MM_TRANSPOSE4_PS (lo[0], lo[1], lo[2], lo[3]);
            _MM_TRANSPOSE4_PS (hi[0], hi[1], hi[2], hi[3]);
            for (int v = 0; v < owned; ++v)
                _mm_storeu_ps (b[8 * g + v] + j0, v < 4 ? lo[v] : hi[v - 4]);
        }

        _mm256_store_ps (finalState[g][0], s1[g]);
        _mm256_store_ps (finalState[g][1], s2[g]);
        _mm256_store_ps (finalState[g][2], s3[g]);
        _mm256_store_ps (finalState[g][3], s4[g]);

        // Targets and smoothing are only read by the render, so just the eight changed members go
        // back.
        for (int v = 0; v < owned; ++v)
        {
            SaturatingFilterCore& filter = *f[8 * g + v];
            for (int s = 0; s < 4; ++s)
                filter.stages[s] = finalState[g][s][v];
            filter.inputMemory = finalState[g][4][v];
            filter.feedback = finalState[g][5][v];
            filter.cutoff = finalState[g][6][v];
            filter.outputGain = finalState[g][7][v];
        }
    }
}

// Each filter may appear only once in a call: two lanes with the same filter would both start from
// its old state instead of following each other. A count of zero does nothing.
void SaturatingFilterCore::renderGroupAvx (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
    constexpr int mostGroups = interleavedWideGroups;
    static_assert (mostGroups >= 1 && mostGroups <= 4, "the switch below covers one to four groups");

    for (int first = 0; first < count; first += 8 * mostGroups)
    {
        const int voices = count - first < 8 * mostGroups ? count - first : 8 * mostGroups;
        // Rounds up to whole groups. For 19 voices the first pass takes 16 in two groups; the
        // second has 3, so (3 + 7) / 8 = 1 group, with lanes 3 to 7 repeating voice 18.
        const int groups = (voices + 7) / 8;

        SaturatingFilterCore* f[8 * mostGroups];
        float* b[8 * mostGroups];
        for (int v = 0; v < 8 * groups; ++v)
        {
            const int source = v < voices ? v : voices - 1;
            f[v] = filters[first + source];
            b[v] = blocks[first + source];
        }

        // The template needs a constant, so the run-time group count is matched to one here.
        switch (groups)
        {
            case 1:  renderGroupsAvx<1> (f, b, voices); break;
            case 2:  if constexpr (mostGroups >= 2) renderGroupsAvx<2> (f, b, voices); break;
            case 3:  if constexpr (mostGroups >= 3) renderGroupsAvx<3> (f, b, voices); break;
            default: renderGroupsAvx<mostGroups> (f, b, voices); break;
        }
    }
}

#pragma GCC pop_options

#endif
