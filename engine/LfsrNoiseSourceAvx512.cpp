// The voices' noise sources rendered in sixteen-wide registers, for processors with AVX-512. Only
// this file is built for them; LfsrNoiseSource::renderGroup chooses at run time. Integer and
// single precision operations only, fused multiply-adds off: each lane matches render bit for bit.

#include "engine/LfsrNoiseSource.h"

#include <cstddef>

// clang (the fuzz build) takes the four-wide path: it reads the GCC pragmas below differently.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)

#include "engine/Avx512Begin.h"
#include "engine/Avx512Lanes.h"

/** Two groups of sixteen run side by side: each lane's two smoothing stages form a serial chain
    per sample, and a second group fills its waits. */
template <int groups>
void LfsrNoiseSource::renderGroupsAvx512 (LfsrNoiseSource* const* n, float* const* b, int voices, float level) noexcept
{
    static_assert (blockSize == 16, "one block is one sixteen-wide register");

    __m512i reg[groups], clock[groups], clockStep[groups];
    __m512 held[groups], l1[groups], l2[groups], c[groups];

    // Where each member lies, in four-byte words from the register's state; all within the
    // first eight words of a source, read as one row (the masked load never reaches past it).
    constexpr auto slot = [] (std::size_t offset) { return (int) ((offset - offsetof (LfsrNoiseSource, state)) / 4); };
    constexpr int stateSlot = slot (offsetof (LfsrNoiseSource, state));
    constexpr int coefficientSlot = slot (offsetof (LfsrNoiseSource, coefficient));
    constexpr int low1Slot = slot (offsetof (LfsrNoiseSource, low1));
    constexpr int low2Slot = slot (offsetof (LfsrNoiseSource, low2));
    constexpr int clockSlot = slot (offsetof (LfsrNoiseSource, clockPhase));
    constexpr int stepSlot = slot (offsetof (LfsrNoiseSource, clockIncrement));
    constexpr int valueSlot = slot (offsetof (LfsrNoiseSource, value));
    static_assert (stateSlot == 0 && coefficientSlot < 8 && low1Slot < 8 && low2Slot < 8 && clockSlot < 8
                       && stepSlot < 8 && valueSlot < 8 && sizeof (LfsrNoiseSource) >= 8 * 4,
                   "the grouped render reads and writes the source's state as its first eight words");
    constexpr __mmask16 rowWords = 0x00FF;
    constexpr __mmask16 writtenSlots = (__mmask16) ((1u << stateSlot) | (1u << low1Slot) | (1u << low2Slot)
                                                    | (1u << clockSlot) | (1u << valueSlot));

    for (int g = 0; g < groups; ++g)
    {
        __m512 rows[16];
        for (int v = 0; v < 16; ++v)
            rows[v] = _mm512_maskz_loadu_ps (rowWords, &n[16 * g + v]->state);
        Avx512Lanes::transpose16 (rows);

        reg[g] = _mm512_castps_si512 (rows[stateSlot]);
        clock[g] = _mm512_castps_si512 (rows[clockSlot]);
        clockStep[g] = _mm512_castps_si512 (rows[stepSlot]);
        held[g] = rows[valueSlot];
        l1[g] = rows[low1Slot];
        l2[g] = rows[low2Slot];
        c[g] = rows[coefficientSlot];
    }

    const __m512i taps = _mm512_set1_epi32 (0x46000001);
    const __m512 up = _mm512_set1_ps (level), down = _mm512_set1_ps (-level);
    __m512 y[groups][blockSize];

    for (int j = 0; j < blockSize; ++j)
    {
        for (int g = 0; g < groups; ++g)
        {
            const __m512i previous = clock[g];
            clock[g] = _mm512_add_epi32 (clock[g], clockStep[g]);
            const __mmask16 clocked = _mm512_cmp_epu32_mask (clock[g], previous, _MM_CMPINT_LT);

            const __mmask16 top = _mm512_cmp_epi32_mask (reg[g], _mm512_setzero_si512(), _MM_CMPINT_LT);
            const __m512i shifted = _mm512_mask_xor_epi32 (_mm512_slli_epi32 (reg[g], 1), top,
                                                           _mm512_slli_epi32 (reg[g], 1), taps);
            const __m512 drawn = _mm512_mask_mov_ps (down, top, up);
            reg[g] = _mm512_mask_mov_epi32 (reg[g], clocked, shifted);
            held[g] = _mm512_mask_mov_ps (held[g], clocked, drawn);

            l1[g] = _mm512_add_ps (l1[g], _mm512_mul_ps (_mm512_sub_ps (held[g], l1[g]), c[g]));
            l2[g] = _mm512_add_ps (l2[g], _mm512_mul_ps (_mm512_sub_ps (l1[g], l2[g]), c[g]));
            y[g][j] = l2[g];
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        const int owned = voices - 16 * g < 16 ? voices - 16 * g : 16;
        Avx512Lanes::transpose16 (y[g]);   // y[g][v]: the block of voice v
        for (int v = 0; v < owned; ++v)
        {
            float* out = b[16 * g + v];
            _mm512_storeu_ps (out, _mm512_add_ps (_mm512_loadu_ps (out), y[g][v]));
        }

        __m512 slots[16];
        for (auto& v : slots)
            v = _mm512_setzero_ps();
        slots[stateSlot] = _mm512_castsi512_ps (reg[g]);
        slots[clockSlot] = _mm512_castsi512_ps (clock[g]);
        slots[valueSlot] = held[g];
        slots[low1Slot] = l1[g];
        slots[low2Slot] = l2[g];
        Avx512Lanes::transpose16 (slots);

        for (int v = 0; v < owned; ++v)
            _mm512_mask_storeu_ps (&n[16 * g + v]->state, writtenSlots, slots[v]);
    }
}

void LfsrNoiseSource::renderGroupSixteenWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
    for (int first = 0; first < count; first += 32)
    {
        const int voices = count - first < 32 ? count - first : 32;
        const int groups = (voices + 15) / 16;

        // Lanes without a source repeat the last one; nothing of theirs is written back.
        LfsrNoiseSource* n[32];
        float* b[32];
        for (int v = 0; v < 16 * groups; ++v)
        {
            const int source = v < voices ? v : voices - 1;
            n[v] = sources[first + source];
            b[v] = blocks[first + source];
        }

        if (groups == 1)
            renderGroupsAvx512<1> (n, b, voices, level);
        else
            renderGroupsAvx512<2> (n, b, voices, level);
    }
}

#include "engine/Avx512End.h"

#else

void LfsrNoiseSource::renderGroupSixteenWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
    renderGroupFourWide (sources, blocks, count, level);
}

#endif
