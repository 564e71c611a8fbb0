#include "engine/SaturatingFilterCore.h"

#include "engine/ProcessorFeatures.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
 #include <xmmintrin.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
// Every sixteenth coefficient as the filter was voiced; they sit a little below the
// closed form 2 sin(pi r) / (1 + 2 sin(pi r)), and the entries between them follow the closed
// form with that shortfall interpolated.
constexpr float voicedCoefficients[17] = {
    0.0f,      0.0884889f, 0.162997f, 0.226254f, 0.279881f, 0.326286f, 0.366719f, 0.402033f, 0.433013f,
    0.460381f, 0.484841f,  0.506423f, 0.525902f, 0.543203f, 0.558889f, 0.572765f, SaturatingFilterCore::warpTableTop
};

double closedFormCoefficient (int index) noexcept
{
    const double s = 2.0 * std::sin (3.14159265358979323846 * index / 1024.0);
    return s / (1.0 + s);
}

struct WarpTable
{
    float entries[SaturatingFilterCore::warpTableSize];

    WarpTable() noexcept
    {
        for (int i = 0; i < SaturatingFilterCore::warpTableSize; ++i)
        {
            const int anchor = i >> 4;
            const int fraction = i & 15;

            if (fraction == 0)
            {
                entries[i] = voicedCoefficients[anchor];
                continue;
            }

            const double below = voicedCoefficients[anchor] - closedFormCoefficient (anchor * 16);
            const double above = voicedCoefficients[anchor + 1] - closedFormCoefficient (anchor * 16 + 16);
            const double shortfall = below + (above - below) * fraction / 16.0;
            entries[i] = (float) (closedFormCoefficient (i) + shortfall);
        }
    }
};

const WarpTable& sharedWarpTable() noexcept
{
    static const WarpTable table;   // thread-safe one-time initialisation
    return table;
}

// Counts filters made in this process; the n-th filter's start value is 1 + 0.5 n. Atomic
// because engines are built on whatever thread the host creates plug-in instances on.
std::atomic<std::uint32_t> filtersConstructed { 0 };
} // namespace

const float (&SaturatingFilterCore::warpTable() noexcept)[warpTableSize]
{
    return sharedWarpTable().entries;
}

SaturatingFilterCore::SaturatingFilterCore() noexcept
{
    setCutoff (1000.0f, 0.0f);

    const std::uint32_t n = filtersConstructed.fetch_add (1, std::memory_order_relaxed);
    const float startCounter = 1.0f + 0.5f * (float) n;
    const float stagger = 0.04f + 0.015f * std::sin (startCounter);
    cutoff = cutoffTarget < stagger ? cutoffTarget : stagger;
    feedback = feedbackTarget;
    outputGain = outputGainTarget;
}

void SaturatingFilterCore::setSampleRate (float rateHz) noexcept
{
    feedback = feedbackTarget;
    cutoff = cutoffTarget;
    outputGain = outputGainTarget;

    if (rateHz > 0.0f && std::isfinite (rateHz))
    {
        sampleRate = rateHz;
        inverseRate = 1.0f / rateHz;
        smoothing = 0.006f * 44100.0f / rateHz;
    }

    // A filter still holding the start kick of an earlier call (it has not rendered since)
    // keeps that one: hosts prepare often, and kicks added up would make the first note's start
    // transient grow with every prepare.
    const bool holdsStartKick = stages[0] == startKickStage && inputMemory == startKickMemory;

    if (! holdsStartKick)
    {
        kick();
        startKickStage = stages[0];
        startKickMemory = inputMemory;
    }

    feedback = feedbackTarget;
    cutoff = cutoffTarget;
    outputGain = outputGainTarget;
}

void SaturatingFilterCore::kick() noexcept
{
    stages[0] += 0.03125f;
    inputMemory += 0.03125f;
    feedback = feedbackTarget;
    cutoff = cutoffTarget;
    outputGain = outputGainTarget;
}

void SaturatingFilterCore::jumpOnRestart() noexcept
{
    feedback = feedbackTarget;
    outputGain = outputGainTarget;
    if (cutoff > cutoffTarget)
        cutoff = cutoffTarget;
}

void SaturatingFilterCore::render (const float* in, float* out) noexcept
{
    float s1 = stages[0], s2 = stages[1], s3 = stages[2], s4 = stages[3];
    float memory = inputMemory;
    float fb = feedback, c = cutoff, gain = outputGain;
    const float fbTarget = feedbackTarget, cTarget = cutoffTarget, gainTarget = outputGainTarget;
    const float k = smoothing;

    for (int j = 0; j < blockSize; ++j)
    {
        fb += (fbTarget - fb) * k;
        c += (cTarget - c) * k;
        gain += (gainTarget - gain) * k;

        float x = in[j] * 0.6f;
        // A non-finite sample would stay in the stages for good; the clipper bounds all else.
        if (! (std::abs (x) < 1.0e30f))
            x = 0.0f;

        const float u = clip (memory + x - fb * s4);
        memory = x;

        s1 = clip (s1 + (u - s1) * c);
        s2 = clip (s2 + (s1 - s2) * c);
        s3 = clip (s3 + (s2 - s3) * c);
        s4 = s4 + (s3 - s4) * c;

        out[j] = s4 * gain;
    }

    stages[0] = s1; stages[1] = s2; stages[2] = s3; stages[3] = s4;
    inputMemory = memory;
    feedback = fb;
    cutoff = c;
    outputGain = gain;
}

#if defined(__SSE2__)
namespace
{
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
} // namespace

/** Runs groups of four filters in the lanes of four-wide registers, each lane with the same
    operations in the same order as render(), so every lane matches it bit for bit. The loop is
    bound by the latency of the serial chain u -> s1 -> s2 -> s3 -> s4 -> u, so the groups run
    interleaved: one group's chain fills the waits of the others. Everything off that chain (the
    smoothed cutoff, feedback and gain, the input scaling and memory, the output gain) is done in
    passes of its own before and after, which leaves four registers of state per group in the
    chain's loop. The clipper skips its curve while all four lanes sit in the straight part
    (always computing the curve lengthens the chain). */
template <int groups>
void SaturatingFilterCore::renderGroups (SaturatingFilterCore* const* f, float* const* b, int voices) noexcept
{
    constexpr int n = blockSize;

    alignas (16) __m128 drive[groups][n];      // memory + scaled input; later the chain's output
    alignas (16) __m128 feedbackAt[groups][n];
    alignas (16) __m128 cutoffAt[groups][n];
    alignas (16) __m128 gainAt[groups][n];
    __m128 s1[groups], s2[groups], s3[groups], s4[groups];
    __m128 lastMemory[groups], lastFeedback[groups], lastCutoff[groups], lastGain[groups];

    auto gather = [&f] (int g, auto member) {
        return _mm_setr_ps (f[4 * g]->*member, f[4 * g + 1]->*member, f[4 * g + 2]->*member, f[4 * g + 3]->*member);
    };
    auto gatherStage = [&f] (int g, int stage) {
        return _mm_setr_ps (f[4 * g]->stages[stage], f[4 * g + 1]->stages[stage], f[4 * g + 2]->stages[stage],
                            f[4 * g + 3]->stages[stage]);
    };

    const __m128 inputScale = _mm_set1_ps (0.6f), finiteLimit = _mm_set1_ps (1.0e30f);
    const __m128 signBit = _mm_set1_ps (-0.0f);

    for (int g = 0; g < groups; ++g)
    {
        s1[g] = gatherStage (g, 0);
        s2[g] = gatherStage (g, 1);
        s3[g] = gatherStage (g, 2);
        s4[g] = gatherStage (g, 3);

        __m128 memory = gather (g, &SaturatingFilterCore::inputMemory);
        __m128 fb = gather (g, &SaturatingFilterCore::feedback);
        __m128 c = gather (g, &SaturatingFilterCore::cutoff);
        __m128 gain = gather (g, &SaturatingFilterCore::outputGain);
        const __m128 fbTarget = gather (g, &SaturatingFilterCore::feedbackTarget);
        const __m128 cTarget = gather (g, &SaturatingFilterCore::cutoffTarget);
        const __m128 gainTarget = gather (g, &SaturatingFilterCore::outputGainTarget);
        const __m128 k = gather (g, &SaturatingFilterCore::smoothing);

        for (int j0 = 0; j0 < n; j0 += 4)
        {
            __m128 x[4];
            for (int v = 0; v < 4; ++v)
                x[v] = _mm_loadu_ps (b[4 * g + v] + j0);
            _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);   // x[m]: sample j0 + m of four voices

            for (int m = 0; m < 4; ++m)
            {
                const int j = j0 + m;
                fb = _mm_add_ps (fb, _mm_mul_ps (_mm_sub_ps (fbTarget, fb), k));
                c = _mm_add_ps (c, _mm_mul_ps (_mm_sub_ps (cTarget, c), k));
                gain = _mm_add_ps (gain, _mm_mul_ps (_mm_sub_ps (gainTarget, gain), k));
                feedbackAt[g][j] = fb;
                cutoffAt[g][j] = c;
                gainAt[g][j] = gain;

                __m128 in = _mm_mul_ps (x[m], inputScale);
                in = _mm_and_ps (_mm_cmplt_ps (_mm_andnot_ps (signBit, in), finiteLimit), in);
                drive[g][j] = _mm_add_ps (memory, in);
                memory = in;
            }
        }

        lastMemory[g] = memory;
        lastFeedback[g] = fb;
        lastCutoff[g] = c;
        lastGain[g] = gain;
    }

    const __m128 uKnee = _mm_set1_ps (upperKnee), uClip = _mm_set1_ps (upperClip);
    const __m128 uLimit = _mm_set1_ps (upperLimit), uCurve = _mm_set1_ps (upperCurve);
    const __m128 lKnee = _mm_set1_ps (lowerKnee), lClip = _mm_set1_ps (lowerClip);
    const __m128 lLimit = _mm_set1_ps (lowerLimit), lCurve = _mm_set1_ps (lowerCurve);

    auto bend = [&] (__m128 v) {
        const __m128 over = _mm_sub_ps (v, uKnee);
        const __m128 under = _mm_sub_ps (v, lKnee);
        const __m128 bentUp = _mm_sub_ps (v, _mm_mul_ps (_mm_mul_ps (over, over), uCurve));
        const __m128 bentDown = _mm_sub_ps (v, _mm_mul_ps (_mm_mul_ps (under, under), lCurve));
        const __m128 upper = select (_mm_cmpgt_ps (v, uLimit), uClip, bentUp);
        const __m128 lower = select (_mm_cmplt_ps (v, lLimit), lClip, bentDown);
        return select (_mm_cmpgt_ps (v, uKnee), upper, select (_mm_cmplt_ps (v, lKnee), lower, v));
    };
    auto clip4 = [&] (__m128 v) {
        const __m128 outside = _mm_or_ps (_mm_cmpgt_ps (v, uKnee), _mm_cmplt_ps (v, lKnee));
        return _mm_movemask_ps (outside) == 0 ? v : bend (v);
    };

    for (int j = 0; j < n; ++j)
    {
        for (int g = 0; g < groups; ++g)
        {
            const __m128 c = cutoffAt[g][j];
            const __m128 u = clip4 (_mm_sub_ps (drive[g][j], _mm_mul_ps (feedbackAt[g][j], s4[g])));
            s1[g] = clip4 (_mm_add_ps (s1[g], _mm_mul_ps (_mm_sub_ps (u, s1[g]), c)));
            s2[g] = clip4 (_mm_add_ps (s2[g], _mm_mul_ps (_mm_sub_ps (s1[g], s2[g]), c)));
            s3[g] = clip4 (_mm_add_ps (s3[g], _mm_mul_ps (_mm_sub_ps (s2[g], s3[g]), c)));
            s4[g] = _mm_add_ps (s4[g], _mm_mul_ps (_mm_sub_ps (s3[g], s4[g]), c));
            drive[g][j] = s4[g];
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        // Lanes without a voice of their own repeat the last voice: write each block once.
        const int owned = voices - 4 * g < 4 ? voices - 4 * g : 4;

        for (int j0 = 0; j0 < n; j0 += 4)
        {
            __m128 y[4];
            for (int m = 0; m < 4; ++m)
                y[m] = _mm_mul_ps (drive[g][j0 + m], gainAt[g][j0 + m]);
            _MM_TRANSPOSE4_PS (y[0], y[1], y[2], y[3]);
            for (int v = 0; v < owned; ++v)
                _mm_storeu_ps (b[4 * g + v] + j0, y[v]);
        }

        alignas (16) float values[8][4];
        const __m128 results[8] = { s1[g], s2[g], s3[g], s4[g], lastMemory[g], lastFeedback[g], lastCutoff[g], lastGain[g] };
        for (int q = 0; q < 8; ++q)
            _mm_store_ps (values[q], results[q]);

        for (int v = 0; v < owned; ++v)
        {
            SaturatingFilterCore& filter = *f[4 * g + v];
            for (int s = 0; s < 4; ++s)
                filter.stages[s] = values[s][v];
            filter.inputMemory = values[4][v];
            filter.feedback = values[5][v];
            filter.cutoff = values[6][v];
            filter.outputGain = values[7][v];
        }
    }
}
#endif

void SaturatingFilterCore::renderGroup (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (ProcessorFeatures::hasAvx512())
    {
        renderGroupSixteenWide (filters, blocks, count);
        return;
    }

    if (ProcessorFeatures::hasAvx2())
    {
        renderGroupAvx (filters, blocks, count);
        return;
    }
#endif

    renderGroupFourWide (filters, blocks, count);
}

void SaturatingFilterCore::renderGroupEightWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    renderGroupAvx (filters, blocks, count);
#else
    renderGroupFourWide (filters, blocks, count);
#endif
}

void SaturatingFilterCore::renderGroupFourWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept
{
#if defined(__SSE2__)
    constexpr int mostGroups = interleavedGroups;
    static_assert (mostGroups == 4, "the switch below covers one to four groups");

    for (int first = 0; first < count; first += 4 * mostGroups)
    {
        const int voices = count - first < 4 * mostGroups ? count - first : 4 * mostGroups;
        const int groups = (voices + 3) / 4;

        // Lanes without a voice repeat the last one; nothing of theirs is written back.
        SaturatingFilterCore* f[4 * mostGroups];
        float* b[4 * mostGroups];
        for (int v = 0; v < 4 * groups; ++v)
        {
            const int source = v < voices ? v : voices - 1;
            f[v] = filters[first + source];
            b[v] = blocks[first + source];
        }

        switch (groups)
        {
            case 1:  renderGroups<1> (f, b, voices); break;
            case 2:  renderGroups<2> (f, b, voices); break;
            case 3:  renderGroups<3> (f, b, voices); break;
            default: renderGroups<4> (f, b, voices); break;
        }
    }
#else
    for (int v = 0; v < count; ++v)
        filters[v]->render (blocks[v], blocks[v]);
#endif
}
