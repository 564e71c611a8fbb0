#pragma once

// A 16 x 16 transpose of floats in AVX-512 registers, for the voices' grouped renders: sixteen
// voices' blocks of sixteen samples become sixteen samples of sixteen voices, and back. Include
// only where the including file has switched on AVX-512 (GCC target pragma).

#include <immintrin.h>

namespace Avx512Lanes
{
/** r[i][j] -> r[j][i]. */
__attribute__ ((always_inline)) inline void transpose16 (__m512 (&r)[16]) noexcept
{
    __m512 t[16];
    for (int i = 0; i < 8; ++i)
    {
        t[2 * i] = _mm512_unpacklo_ps (r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_ps (r[2 * i], r[2 * i + 1]);
    }

    // In each 128-bit lane k, q[4 i + m] holds rows 4 i .. 4 i + 3 at column 4 k + m.
    __m512 q[16];
    for (int i = 0; i < 4; ++i)
    {
        const __m512d a = _mm512_castps_pd (t[4 * i]), b = _mm512_castps_pd (t[4 * i + 2]);
        const __m512d c = _mm512_castps_pd (t[4 * i + 1]), d = _mm512_castps_pd (t[4 * i + 3]);
        q[4 * i] = _mm512_castpd_ps (_mm512_unpacklo_pd (a, b));
        q[4 * i + 1] = _mm512_castpd_ps (_mm512_unpackhi_pd (a, b));
        q[4 * i + 2] = _mm512_castpd_ps (_mm512_unpacklo_pd (c, d));
        q[4 * i + 3] = _mm512_castpd_ps (_mm512_unpackhi_pd (c, d));
    }

    for (int m = 0; m < 4; ++m)
    {
        const __m512 abEven = _mm512_shuffle_f32x4 (q[m], q[4 + m], 0x88);
        const __m512 abOdd = _mm512_shuffle_f32x4 (q[m], q[4 + m], 0xdd);
        const __m512 cdEven = _mm512_shuffle_f32x4 (q[8 + m], q[12 + m], 0x88);
        const __m512 cdOdd = _mm512_shuffle_f32x4 (q[8 + m], q[12 + m], 0xdd);
        r[m] = _mm512_shuffle_f32x4 (abEven, cdEven, 0x88);
        r[4 + m] = _mm512_shuffle_f32x4 (abOdd, cdOdd, 0x88);
        r[8 + m] = _mm512_shuffle_f32x4 (abEven, cdEven, 0xdd);
        r[12 + m] = _mm512_shuffle_f32x4 (abOdd, cdOdd, 0xdd);
    }
}
} // namespace Avx512Lanes
