// The oscillators' grouped render in sixteen-wide registers, for processors with AVX-512. Only
// this file is built for them; BlepOscillatorCore::renderGroup chooses at run time. Fused
// multiply-adds are off here: every lane rounds exactly as the voice's own render does.
//
// A block runs in two passes. The first climbs sixteen voices' phases side by side, sample by
// sample, and notes each edge (its sample, its kind, its table row and size) and each naive
// value. The second takes one voice at a time and adds its edges and naive values into the 32
// ring cells the block can reach, held in two registers, in the order the voice's own render
// adds them: for every cell, the edges of earlier samples, then the naive value of the sample
// eight before, then the edges of later samples. A sixteen-tap edge is one rotated add.

#include "engine/BlepOscillatorCore.h"

#include <cstddef>
#include <cstdint>

// clang (the fuzz build) takes the voice-by-voice path: it reads the GCC pragmas below differently.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)

#include "engine/Avx512Begin.h"
#include "engine/Avx512Lanes.h"

namespace
{
enum EdgeKind { subEdge = 0, pulseEdge = 1, wrapEdge = 2 };
} // namespace

template <int mode, int groups>
void BlepOscillatorCore::renderLanesAvx512 (BlepOscillatorCore* const* o, float* const* b, int count, float gain) noexcept
{
    constexpr bool hasSaw = mode == saw || mode == sawAndPulse;
    constexpr bool hasPulse = mode == pulse || mode == sawAndPulse;
    constexpr float wrapSize = mode == sawAndPulse ? -2.0f : -1.0f;
    constexpr int n = blockSize;
    static_assert (n == 16, "one block is one sixteen-wide register");

    // Where each member lies, in four-byte slots from the phase.
    constexpr auto slot = [] (std::size_t offset) { return (int) ((offset - offsetof (BlepOscillatorCore, phase)) / 4); };
    constexpr int phaseSlot = slot (offsetof (BlepOscillatorCore, phase));
    constexpr int incrementSlot = slot (offsetof (BlepOscillatorCore, increment));
    constexpr int widthSlot = slot (offsetof (BlepOscillatorCore, pulseWidth));
    constexpr int levelSlot = slot (offsetof (BlepOscillatorCore, pulseLevel));
    constexpr int subLevelSlot = slot (offsetof (BlepOscillatorCore, subLevel));
    constexpr int subValueSlot = slot (offsetof (BlepOscillatorCore, subValue));
    constexpr int counterSlot = slot (offsetof (BlepOscillatorCore, subCounter));
    constexpr int dividerSlot = slot (offsetof (BlepOscillatorCore, subDivider));
    constexpr int flagsSlot = slot (offsetof (BlepOscillatorCore, subPending));
    static_assert (offsetof (BlepOscillatorCore, phase) == 0 && offsetof (BlepOscillatorCore, subPending) % 4 == 0
                       && offsetof (BlepOscillatorCore, ringIndex) == offsetof (BlepOscillatorCore, subPending) + 1
                       && sizeof (BlepOscillatorCore) >= 16 * sizeof (float)
                       && sizeof (bool) == 1 && flagsSlot < 16 && incrementSlot < 16 && widthSlot < 16
                       && subLevelSlot < 16 && dividerSlot < 16,
                   "the grouped render reads each voice's running state as its first sixteen slots");
    constexpr __mmask16 writtenSlots = (__mmask16) ((1u << phaseSlot) | (1u << levelSlot) | (1u << subValueSlot)
                                                    | (1u << counterSlot) | (1u << flagsSlot));

    const __m512 zero = _mm512_setzero_ps(), half = _mm512_set1_ps (0.5f), one = _mm512_set1_ps (1.0f);
    const __m512 lowLevel = _mm512_set1_ps (-0.5f);
    const __m512i signBit = _mm512_set1_epi32 ((int) 0x80000000u);
    const __m512i four = _mm512_set1_epi32 (4), eight = _mm512_set1_epi32 (8);

    __m512 p[groups], inc[groups], threshold[groups], level[groups];
    __m512 subLevels[groups], negativeSubLevels[groups], subValues[groups];
    __m512i counter[groups], divider[groups], flags[groups];
    __mmask16 pending[groups];
    __m512i eventsLow[groups], eventsHigh[groups];   // bit 4 j + kind for sample j (low: j < 8)

    alignas (64) __m512 naive[groups][n];
    // Each sample's phase before its wrap, and the size a sub step there would take: with the
    // step's position they give an edge's distance (for its table row) and size.
    alignas (64) float climbed[groups][n][16];
    alignas (64) float subSizes[groups][n][16];

    for (int g = 0; g < groups; ++g)
    {
        __m512 r[16];
        for (int v = 0; v < 16; ++v)
            r[v] = _mm512_loadu_ps (&o[16 * g + v]->phase);
        Avx512Lanes::transpose16 (r);

        p[g] = r[phaseSlot];
        inc[g] = r[incrementSlot];
        level[g] = r[levelSlot];
        subLevels[g] = r[subLevelSlot];
        negativeSubLevels[g] = _mm512_castsi512_ps (_mm512_xor_epi32 (_mm512_castps_si512 (r[subLevelSlot]), signBit));
        subValues[g] = r[subValueSlot];
        counter[g] = _mm512_castps_si512 (r[counterSlot]);
        divider[g] = _mm512_castps_si512 (r[dividerSlot]);
        flags[g] = _mm512_castps_si512 (r[flagsSlot]);
        pending[g] = _mm512_test_epi32_mask (flags[g], _mm512_set1_epi32 (0xFF));
        // inc > width ? inc : width, as the voice's render takes it: never rise on the wrap's own sample.
        threshold[g] = _mm512_max_ps (inc[g], r[widthSlot]);
        eventsLow[g] = _mm512_setzero_si512();
        eventsHigh[g] = _mm512_setzero_si512();
    }

    for (int j = 0; j < n; ++j)
    {
        const __m512i bitOf[3] = { _mm512_set1_epi32 ((int) (1u << (4 * (j & 7) + subEdge))),
                                   _mm512_set1_epi32 ((int) (1u << (4 * (j & 7) + pulseEdge))),
                                   _mm512_set1_epi32 ((int) (1u << (4 * (j & 7) + wrapEdge))) };

        for (int g = 0; g < groups; ++g)
        {
            __m512i& events = j < 8 ? eventsLow[g] : eventsHigh[g];
            p[g] = _mm512_add_ps (p[g], inc[g]);
            _mm512_store_ps (climbed[g][j], p[g]);

            // The sub-oscillator steps as the phase passes one half: up where its counter reaches
            // four, down (and back to zero) where it reaches eight.
            const __mmask16 subHit = _mm512_mask_cmp_ps_mask (pending[g], p[g], half, _CMP_GE_OQ);
            counter[g] = _mm512_mask_add_epi32 (counter[g], subHit, counter[g], divider[g]);
            const __mmask16 up = _mm512_mask_cmpeq_epi32_mask (subHit, counter[g], four);
            const __mmask16 down = _mm512_mask_cmpge_epi32_mask (subHit, counter[g], eight);
            const __mmask16 stepped = up | down;
            // -subLevel - subValue is -(subLevel + subValue) but for the sign of a zero size,
            // and a zero size adds no edge.
            const __m512 target = _mm512_mask_mov_ps (negativeSubLevels[g], up, subLevels[g]);
            const __m512 size = _mm512_sub_ps (target, subValues[g]);
            subValues[g] = _mm512_mask_mov_ps (subValues[g], stepped, target);
            counter[g] = _mm512_mask_mov_epi32 (counter[g], down, _mm512_setzero_si512());
            const __mmask16 subStepped = _mm512_mask_cmp_ps_mask (stepped, size, zero, _CMP_NEQ_UQ);
            pending[g] &= (__mmask16) ~subHit;
            _mm512_store_ps (subSizes[g][j], size);
            events = _mm512_mask_or_epi32 (events, subStepped, events, bitOf[subEdge]);

            if constexpr (hasPulse)
            {
                const __mmask16 rise = _mm512_mask_cmp_ps_mask (_mm512_cmp_ps_mask (level[g], zero, _CMP_LT_OQ), p[g],
                                                                threshold[g], _CMP_GE_OQ);
                level[g] = _mm512_mask_mov_ps (level[g], rise, half);
                events = _mm512_mask_or_epi32 (events, rise, events, bitOf[pulseEdge]);
            }

            if constexpr (mode == subOnly)
            {
                const __mmask16 wrap = _mm512_cmp_ps_mask (p[g], one, _CMP_GT_OQ);
                p[g] = _mm512_mask_sub_ps (p[g], wrap, p[g], one);
                pending[g] |= wrap;
            }
            else
            {
                const __mmask16 wrap = _mm512_cmp_ps_mask (p[g], one, _CMP_GE_OQ);
                p[g] = _mm512_mask_sub_ps (p[g], wrap, p[g], one);
                level[g] = _mm512_mask_mov_ps (level[g], wrap, lowLevel);
                pending[g] |= wrap;
                events = _mm512_mask_or_epi32 (events, wrap, events, bitOf[wrapEdge]);
            }

            __m512 value = subValues[g];
            if constexpr (hasSaw)
                value = _mm512_add_ps (value, _mm512_sub_ps (p[g], half));
            if constexpr (hasPulse)
                value = _mm512_add_ps (value, level[g]);
            naive[g][j] = value;
        }
    }

    const float (&table)[edgeRows][edgeTaps] = edgeTable();
    const __m512i lane = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i laneMask = _mm512_set1_epi32 (15);
    const __m512i eightBack = _mm512_and_epi32 (_mm512_sub_epi32 (lane, eight), laneMask);
    const __m512 gains = _mm512_set1_ps (gain);

    for (int g = 0; g < groups; ++g)
    {
        const int owned = count - 16 * g < 16 ? count - 16 * g : 16;

        Avx512Lanes::transpose16 (naive[g]);   // naive[g][v]: the block of voice v
        alignas (64) std::uint32_t low[16], high[16];
        _mm512_store_si512 (low, eventsLow[g]);
        _mm512_store_si512 (high, eventsHigh[g]);

        for (int v = 0; v < owned; ++v)
        {
            BlepOscillatorCore& osc = *o[16 * g + v];
            const unsigned start = osc.ringIndex;
            float* const nowCells = osc.ring + start;
            float* const nextCells = osc.ring + ((start + 16u) & 255u);
            __m512 now = _mm512_loadu_ps (nowCells), next = _mm512_loadu_ps (nextCells);
            // The next block reaches one row further, last touched sixteen blocks ago.
            _mm_prefetch ((const char*) (osc.ring + ((start + 32u) & 255u)), _MM_HINT_T0);

            // Lane k holds the naive value of sample k - 8 (now) or k + 8 (next).
            const __m512 ahead = _mm512_permutexvar_ps (eightBack, naive[g][v]);
            std::uint64_t events = low[v] | (std::uint64_t) high[v] << 32;
            // Where each kind of edge steps, and how far (a sub step's size varies).
            const float threshold = osc.increment > osc.pulseWidth ? osc.increment : osc.pulseWidth;
            const float stepAt[3] = { 0.5f, threshold, 1.0f };
            const float sizeOf[3] = { 0.0f, 1.0f, wrapSize };
            unsigned added = 0;

            while (events != 0)
            {
                const int bit = __builtin_ctzll (events);
                events &= events - 1;
                const int j = bit >> 2, kind = bit & 3;

                // The naive values of the samples before this edge's go in first.
                const unsigned run = ((1u << j) - 1u) & ~added;
                added |= run;
                now = _mm512_mask_add_ps (now, (__mmask16) (run << 8), now, ahead);
                next = _mm512_mask_add_ps (next, (__mmask16) (run >> 8), next, ahead);

                const unsigned row = edgeRow (climbed[g][j][v] - stepAt[kind], osc.rowScale);
                const float size = kind == subEdge ? subSizes[g][j][v] : sizeOf[kind];
                const __m512 taps = _mm512_mul_ps (_mm512_loadu_ps (table[row]), _mm512_set1_ps (size));
                // Lane k holds tap (k - j) mod 16: lanes from j in now, the rest in next.
                const __m512 turned = _mm512_permutexvar_ps (_mm512_and_epi32 (_mm512_sub_epi32 (lane, _mm512_set1_epi32 (j)), laneMask), taps);
                const __mmask16 from = (__mmask16) (0xFFFFu << j);
                now = _mm512_mask_add_ps (now, from, now, turned);
                next = _mm512_mask_add_ps (next, (__mmask16) ~from, next, turned);
            }

            const unsigned rest = 0xFFFFu & ~added;
            now = _mm512_mask_add_ps (now, (__mmask16) (rest << 8), now, ahead);
            next = _mm512_mask_add_ps (next, (__mmask16) (rest >> 8), next, ahead);

            _mm512_storeu_ps (b[16 * g + v], _mm512_mul_ps (now, gains));
            _mm512_storeu_ps (nowCells, zero);
            _mm512_storeu_ps (nextCells, next);
        }

        // The flags slot: the pending flag in its first byte, the ring index in its second.
        const __m512i keptBytes = _mm512_and_epi32 (flags[g], _mm512_set1_epi32 ((int) 0xFFFF0000u));
        const __m512i nextIndex = _mm512_and_epi32 (_mm512_add_epi32 (flags[g], _mm512_set1_epi32 (16 << 8)),
                                                    _mm512_set1_epi32 (0xFF00));
        const __m512i pendingByte = _mm512_maskz_mov_epi32 (pending[g], _mm512_set1_epi32 (1));

        __m512 r[16];
        for (auto& row : r)
            row = zero;
        r[phaseSlot] = p[g];
        r[levelSlot] = level[g];
        r[subValueSlot] = subValues[g];
        r[counterSlot] = _mm512_castsi512_ps (counter[g]);
        r[flagsSlot] = _mm512_castsi512_ps (_mm512_or_epi32 (_mm512_or_epi32 (keptBytes, nextIndex), pendingByte));
        Avx512Lanes::transpose16 (r);

        for (int v = 0; v < owned; ++v)
            _mm512_mask_storeu_ps (&o[16 * g + v]->phase, writtenSlots, r[v]);
    }
}

void BlepOscillatorCore::renderGroupSixteenWide (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                                 int mode, float gain) noexcept
{
    // Each block starts on a multiple of sixteen in the ring, so its cells are two rows of
    // sixteen; a ring knocked off that grid goes voice by voice.
    for (int r = 0; r < count; ++r)
    {
        if ((oscillators[r]->ringIndex & 15u) != 0)
        {
            renderGroupOneByOne (oscillators, blocks, count, mode, gain);
            return;
        }
    }

    for (int first = 0; first < count; first += 32)
    {
        const int voices = count - first < 32 ? count - first : 32;
        switch (mode)
        {
            case saw:          renderInLanes<saw> (oscillators + first, blocks + first, voices, gain); break;
            case pulse:        renderInLanes<pulse> (oscillators + first, blocks + first, voices, gain); break;
            case sawAndPulse:  renderInLanes<sawAndPulse> (oscillators + first, blocks + first, voices, gain); break;
            default:           renderInLanes<subOnly> (oscillators + first, blocks + first, voices, gain); break;
        }
    }
}

template <int mode>
void BlepOscillatorCore::renderInLanes (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                        float gain) noexcept
{
    // Lanes without a voice repeat the last one; nothing of theirs is written back.
    const int groups = (count + 15) / 16;
    BlepOscillatorCore* o[32];
    float* b[32];
    for (int v = 0; v < 16 * groups; ++v)
    {
        const int source = v < count ? v : count - 1;
        o[v] = oscillators[source];
        b[v] = blocks[source];
    }

    if (groups == 1)
        renderLanesAvx512<mode, 1> (o, b, count, gain);
    else
        renderLanesAvx512<mode, 2> (o, b, count, gain);
}

#include "engine/Avx512End.h"

#else

void BlepOscillatorCore::renderGroupSixteenWide (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                                 int mode, float gain) noexcept
{
    renderGroupOneByOne (oscillators, blocks, count, mode, gain);
}

#endif
