// The voices' noise sources rendered in sixteen-wide registers, for processors with AVX-512. Only
// this file is built for them; LfsrNoiseSource::renderGroup chooses at run time. Integer and
// single precision operations only, fused multiply-adds off: each lane matches render bit for bit.

#include "engine/LfsrNoiseSource.h"

#if defined(__x86_64__) && defined(__GNUC__)

#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("fp-contract=off")
// GCC 12's own AVX-512 header starts some intrinsics from an undefined register.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "engine/Avx512Lanes.h"

/** Two groups of sixteen run side by side: each lane's two smoothing stages form a serial chain
    per sample, and a second group fills its waits. */
template <int groups>
void LfsrNoiseSource::renderGroupsAvx512 (LfsrNoiseSource* const* n, float* const* b, int voices, float level) noexcept
{
    static_assert (blockSize == 16, "one block is one sixteen-wide register");

    __m512i reg[groups], clock[groups], clockStep[groups];
    __m512 held[groups], l1[groups], l2[groups], c[groups];

    for (int g = 0; g < groups; ++g)
    {
        alignas (64) std::uint32_t ints[3][16];
        alignas (64) float floats[4][16];
        for (int v = 0; v < 16; ++v)
        {
            const LfsrNoiseSource& source = *n[16 * g + v];
            ints[0][v] = source.state;
            ints[1][v] = source.clockPhase;
            ints[2][v] = source.clockIncrement;
            floats[0][v] = source.value;
            floats[1][v] = source.low1;
            floats[2][v] = source.low2;
            floats[3][v] = source.coefficient;
        }
        reg[g] = _mm512_load_si512 (ints[0]);
        clock[g] = _mm512_load_si512 (ints[1]);
        clockStep[g] = _mm512_load_si512 (ints[2]);
        held[g] = _mm512_load_ps (floats[0]);
        l1[g] = _mm512_load_ps (floats[1]);
        l2[g] = _mm512_load_ps (floats[2]);
        c[g] = _mm512_load_ps (floats[3]);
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

        alignas (64) std::uint32_t regs[16], clocks[16];
        alignas (64) float helds[16], l1s[16], l2s[16];
        _mm512_store_si512 (regs, reg[g]);
        _mm512_store_si512 (clocks, clock[g]);
        _mm512_store_ps (helds, held[g]);
        _mm512_store_ps (l1s, l1[g]);
        _mm512_store_ps (l2s, l2[g]);

        for (int v = 0; v < owned; ++v)
        {
            LfsrNoiseSource& source = *n[16 * g + v];
            source.state = regs[v];
            source.clockPhase = clocks[v];
            source.value = helds[v];
            source.low1 = l1s[v];
            source.low2 = l2s[v];
        }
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

#pragma GCC diagnostic pop
#pragma GCC pop_options

#else

void LfsrNoiseSource::renderGroupSixteenWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept
{
    renderGroupFourWide (sources, blocks, count, level);
}

#endif
