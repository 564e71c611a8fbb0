#include "engine/RealFft.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kestrix::details
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    int log2Of (std::size_t n) noexcept
    {
        int bits = 0;

        while ((std::size_t (1) << bits) < n)
            ++bits;

        return bits;
    }

    int reverseBits (int value, int bits) noexcept
    {
        int result = 0;

        for (int b = 0; b < bits; ++b)
            result |= ((value >> b) & 1) << (bits - 1 - b);

        return result;
    }

   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The same pass four points at a time where the processor has AVX. Plain multiplies and
    // adds in the same order as the other paths (no fused multiply-add), so every path gives
    // the same bits.
    typedef double Quad __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx"))) inline Quad loadQuad (const double* p) noexcept
    {
        Quad v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    __attribute__ ((target ("avx"))) inline void storeQuad (double* p, Quad v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    template <int sign>
    __attribute__ ((target ("avx"))) std::size_t radix4PassQuads (double* __restrict re, double* __restrict im, std::size_t q,
                                                                  const double* __restrict w1r, const double* __restrict w1i,
                                                                  const double* __restrict w2r, const double* __restrict w2i,
                                                                  const double* __restrict w3r, const double* __restrict w3i) noexcept
    {
        constexpr double sg = (double) sign;
        const Quad sgv = { sg, sg, sg, sg };
        std::size_t j = 0;

        for (; j + 3 < q; j += 4)
        {
            const Quad c1 = loadQuad (w1r + j), s1 = sgv * loadQuad (w1i + j);
            const Quad c2 = loadQuad (w2r + j), s2 = sgv * loadQuad (w2i + j);
            const Quad c3 = loadQuad (w3r + j), s3 = sgv * loadQuad (w3i + j);

            const Quad a1r = loadQuad (re + j + q), a1i = loadQuad (im + j + q);
            const Quad a2r = loadQuad (re + j + 2 * q), a2i = loadQuad (im + j + 2 * q);
            const Quad a3r = loadQuad (re + j + 3 * q), a3i = loadQuad (im + j + 3 * q);

            const Quad b0r = loadQuad (re + j), b0i = loadQuad (im + j);
            const Quad b1r = c2 * a1r - s2 * a1i, b1i = c2 * a1i + s2 * a1r;
            const Quad b2r = c1 * a2r - s1 * a2i, b2i = c1 * a2i + s1 * a2r;
            const Quad b3r = c3 * a3r - s3 * a3i, b3i = c3 * a3i + s3 * a3r;

            const Quad e0r = b0r + b1r, e0i = b0i + b1i;
            const Quad e1r = b0r - b1r, e1i = b0i - b1i;
            const Quad o0r = b2r + b3r, o0i = b2i + b3i;
            const Quad o1r = b2r - b3r, o1i = b2i - b3i;
            const Quad ro1r = -sgv * o1i, ro1i = sgv * o1r;

            storeQuad (re + j, e0r + o0r);
            storeQuad (im + j, e0i + o0i);
            storeQuad (re + j + 2 * q, e0r - o0r);
            storeQuad (im + j + 2 * q, e0i - o0i);
            storeQuad (re + j + q, e1r + ro1r);
            storeQuad (im + j + q, e1i + ro1i);
            storeQuad (re + j + 3 * q, e1r - ro1r);
            storeQuad (im + j + 3 * q, e1i - ro1i);
        }

        return j;
    }

    const bool processorHasAvx = __builtin_cpu_supports ("avx");
   #endif

    /** One radix-4 pass over the four quarter blocks of q points at re/im: sub-transforms
        b0..b3 become the transform of 4q points. Separate arrays so the loop vectorises. */
    template <int sign>
    void radix4Pass (double* __restrict re, double* __restrict im, std::size_t q,
                     const double* __restrict w1r, const double* __restrict w1i,
                     const double* __restrict w2r, const double* __restrict w2i,
                     const double* __restrict w3r, const double* __restrict w3i) noexcept
    {
        constexpr double sg = (double) sign;
        std::size_t j = 0;

       #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        if (processorHasAvx)
            j = radix4PassQuads<sign> (re, im, q, w1r, w1i, w2r, w2i, w3r, w3i);
       #endif

       #if defined(__GNUC__) && defined(__SSE2__)
        // Two points at a time in SSE2 registers (the compiler's own vectoriser gives up on
        // the twelve streams of this loop).
        typedef double Pair __attribute__ ((vector_size (16)));
        const auto load = [] (const double* p) noexcept { Pair v; std::memcpy (&v, p, sizeof (v)); return v; };
        const auto store = [] (double* p, Pair v) noexcept { std::memcpy (p, &v, sizeof (v)); };
        const Pair sgv = { sg, sg };

        for (; j + 1 < q; j += 2)
        {
            const Pair c1 = load (w1r + j), s1 = sgv * load (w1i + j);
            const Pair c2 = load (w2r + j), s2 = sgv * load (w2i + j);
            const Pair c3 = load (w3r + j), s3 = sgv * load (w3i + j);

            const Pair a1r = load (re + j + q), a1i = load (im + j + q);
            const Pair a2r = load (re + j + 2 * q), a2i = load (im + j + 2 * q);
            const Pair a3r = load (re + j + 3 * q), a3i = load (im + j + 3 * q);

            const Pair b0r = load (re + j), b0i = load (im + j);
            const Pair b1r = c2 * a1r - s2 * a1i, b1i = c2 * a1i + s2 * a1r;
            const Pair b2r = c1 * a2r - s1 * a2i, b2i = c1 * a2i + s1 * a2r;
            const Pair b3r = c3 * a3r - s3 * a3i, b3i = c3 * a3i + s3 * a3r;

            const Pair e0r = b0r + b1r, e0i = b0i + b1i;
            const Pair e1r = b0r - b1r, e1i = b0i - b1i;
            const Pair o0r = b2r + b3r, o0i = b2i + b3i;
            const Pair o1r = b2r - b3r, o1i = b2i - b3i;
            const Pair ro1r = -sgv * o1i, ro1i = sgv * o1r;

            store (re + j, e0r + o0r);
            store (im + j, e0i + o0i);
            store (re + j + 2 * q, e0r - o0r);
            store (im + j + 2 * q, e0i - o0i);
            store (re + j + q, e1r + ro1r);
            store (im + j + q, e1i + ro1i);
            store (re + j + 3 * q, e1r - ro1r);
            store (im + j + 3 * q, e1i - ro1i);
        }
       #endif

        for (; j < q; ++j)
        {
            const double c1 = w1r[j], s1 = sg * w1i[j];
            const double c2 = w2r[j], s2 = sg * w2i[j];
            const double c3 = w3r[j], s3 = sg * w3i[j];

            const double a1r = re[j + q], a1i = im[j + q];
            const double a2r = re[j + 2 * q], a2i = im[j + 2 * q];
            const double a3r = re[j + 3 * q], a3i = im[j + 3 * q];

            const double b0r = re[j], b0i = im[j];
            const double b1r = c2 * a1r - s2 * a1i, b1i = c2 * a1i + s2 * a1r;
            const double b2r = c1 * a2r - s1 * a2i, b2i = c1 * a2i + s1 * a2r;
            const double b3r = c3 * a3r - s3 * a3i, b3i = c3 * a3i + s3 * a3r;

            const double e0r = b0r + b1r, e0i = b0i + b1i;
            const double e1r = b0r - b1r, e1i = b0i - b1i;
            const double o0r = b2r + b3r, o0i = b2i + b3i;
            const double o1r = b2r - b3r, o1i = b2i - b3i;

            // (sign i) x o1
            const double ro1r = -sg * o1i, ro1i = sg * o1r;

            re[j] = e0r + o0r;
            im[j] = e0i + o0i;
            re[j + 2 * q] = e0r - o0r;
            im[j + 2 * q] = e0i - o0i;
            re[j + q] = e1r + ro1r;
            im[j + q] = e1i + ro1i;
            re[j + 3 * q] = e1r - ro1r;
            im[j + 3 * q] = e1i - ro1i;
        }
    }
} // namespace

bool OouraFFT::init (std::size_t newSize)
{
    if (newSize == size)
        return size != 0;

    if (newSize < minimumSize || (newSize & (newSize - 1)) != 0)
        return false;

    size = newSize;
    const std::size_t points = size / 2;  // complex points of the inner transform
    const std::size_t quarter = points / 4;

    ip.assign (2 + (std::size_t) std::floor (std::sqrt ((double) size)), 0);
    w.assign (size / 2, 0.0);
    buffer.assign (size, 0.0);

    ip[0] = (int) (size / 4);  // twiddle-table length
    ip[1] = (int) (size / 4);  // cosine-table length

    // Quarter circle of the inner transform, e^(2 pi i m / points); the butterflies fold the
    // other quadrants onto it.
    for (std::size_t m = 0; m < quarter; ++m)
    {
        const double angle = twoPi * (double) m / (double) points;
        w[2 * m] = std::cos (angle);
        w[2 * m + 1] = std::sin (angle);
    }

    // Half-scaled cos (2 pi j / N); the sines are read from the mirrored end of the table.
    double* const c = w.data() + size / 4;

    for (std::size_t j = 0; j < size / 4; ++j)
        c[j] = 0.5 * std::cos (twoPi * (double) j / (double) size);

    const int bits = log2Of (points);
    reversalBitsHigh = (bits + 1) / 2;
    reversalBitsLow = bits / 2;

    for (int t = 0; t < (1 << reversalBitsHigh); ++t)
        ip[2 + (std::size_t) t] = reverseBits (t, reversalBitsHigh);

    // Each radix-4 pass combining sub-transforms of q points needs W^j, W^2j, W^3j for j < q,
    // W = e^(2 pi i / 4q); W^j lies in the quarter circle above, the others by multiplication.
    stageTwiddles.clear();
    std::size_t length = (bits & 1) != 0 ? 2 : 1;

    while (length < points)
    {
        const std::size_t q = length;
        length *= 4;
        const std::size_t stride = points / length;
        const std::size_t start = stageTwiddles.size();
        stageTwiddles.resize (start + 6 * q);
        double* const t = stageTwiddles.data() + start;

        for (std::size_t j = 0; j < q; ++j)
        {
            const double c1 = w[2 * j * stride], s1 = w[2 * j * stride + 1];
            const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
            t[j] = c1;
            t[q + j] = s1;
            t[2 * q + j] = c2;
            t[3 * q + j] = s2;
            t[4 * q + j] = c2 * c1 - s2 * s1;
            t[5 * q + j] = c2 * s1 + s2 * c1;
        }
    }

    return true;
}

std::size_t OouraFFT::reversed (std::size_t m) const noexcept
{
    const int* const table = ip.data() + 2;
    const std::size_t lo = m & ((std::size_t (1) << reversalBitsLow) - 1);
    const std::size_t hi = m >> reversalBitsLow;
    return ((std::size_t) (table[lo] >> (reversalBitsHigh - reversalBitsLow)) << reversalBitsHigh) | (std::size_t) table[hi];
}

template <bool inverse>
void OouraFFT::butterflies (double* __restrict re, double* __restrict im) const noexcept
{
    // Decimation in time over bit-reversed input; each radix-4 pass fuses two radix-2 passes.
    // The forward transform uses e^(-i ...), the inverse e^(+i ...).
    constexpr int sign = inverse ? 1 : -1;
    const std::size_t points = size / 2;
    std::size_t length = 1;

    if ((log2Of (points) & 1) != 0)
    {
        for (std::size_t p = 0; p < points; p += 2)
        {
            const double xr = re[p], xi = im[p], yr = re[p + 1], yi = im[p + 1];
            re[p] = xr + yr;
            im[p] = xi + yi;
            re[p + 1] = xr - yr;
            im[p + 1] = xi - yi;
        }

        length = 2;
    }

    const double* twiddles = stageTwiddles.data();

    while (length < points)
    {
        const std::size_t q = length;  // size of the four sub-transforms being combined
        length *= 4;

        const double* __restrict const w1r = twiddles;
        const double* __restrict const w1i = twiddles + q;
        const double* __restrict const w2r = twiddles + 2 * q;
        const double* __restrict const w2i = twiddles + 3 * q;
        const double* __restrict const w3r = twiddles + 4 * q;
        const double* __restrict const w3i = twiddles + 5 * q;
        twiddles += 6 * q;

        for (std::size_t p = 0; p < points; p += length)
            radix4Pass<sign> (re + p, im + p, q, w1r, w1i, w2r, w2i, w3r, w3i);
    }
}

void OouraFFT::fft (const float* data, float* outRe, float* outIm)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;
    double* const re = buffer.data();
    double* const im = re + points;

    // Bit-reversed copy in. The reversal is its own inverse, so point r takes sample pair
    // rev(r): the writes run in order and only the reads jump.
    const int* const table = ip.data() + 2;
    const int high = reversalBitsHigh, low = reversalBitsLow;

    for (std::size_t hi = 0, r = 0; hi < (std::size_t (1) << high); ++hi)
    {
        const std::size_t lowPart = (std::size_t) table[hi];

        for (std::size_t lo = 0; lo < (std::size_t (1) << low); ++lo, ++r)
        {
            const std::size_t m = ((std::size_t) (table[lo] >> (high - low)) << high) | lowPart;
            re[r] = (double) data[2 * m];
            im[r] = (double) data[2 * m + 1];
        }
    }

    butterflies<false> (re, im);

    // Real-data step: the even and odd samples' spectra are separated from the complex one
    // and recombined with e^(-i pi k / points).
    const double* const c = w.data() + size / 4;

    outRe[0] = (float) (re[0] + im[0]);
    outIm[0] = 0.0f;
    outRe[points] = (float) (re[0] - im[0]);
    outIm[points] = 0.0f;

    for (std::size_t k = 1; k < points / 2; ++k)
    {
        const std::size_t kc = points - k;
        const double ar = re[k], ai = im[k];
        const double br = re[kc], bi = im[kc];

        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double dr = ai + bi, di = br - ar;  // 2 x odd-sample spectrum
        const double hc = c[k], hs = c[points / 2 - k];
        const double wor = hc * dr + hs * di, woi = hc * di - hs * dr;

        outRe[k] = (float) (er + wor);
        outIm[k] = (float) (ei + woi);
        outRe[kc] = (float) (er - wor);
        outIm[kc] = (float) (woi - ei);
    }

    const std::size_t middle = points / 2;

    if (middle > 0 && middle < points)
    {
        outRe[middle] = (float) re[middle];
        outIm[middle] = (float) -im[middle];
    }
}

void OouraFFT::ifft (float* data, const float* inRe, const float* inIm)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;
    double* const re = buffer.data();
    double* const im = re + points;
    const double* const c = w.data() + size / 4;

    // The spectrum of the N/2 complex points, each computed straight into its bit-reversed
    // place from the two input bins it depends on (k and N/2 - k), so the writes run in order.
    const int* const table = ip.data() + 2;
    const int high = reversalBitsHigh, low = reversalBitsLow;
    const std::size_t middle = points / 2;

    for (std::size_t hi = 0, r = 0; hi < (std::size_t (1) << high); ++hi)
    {
        const std::size_t lowPart = (std::size_t) table[hi];

        for (std::size_t lo = 0; lo < (std::size_t (1) << low); ++lo, ++r)
        {
            const std::size_t k = ((std::size_t) (table[lo] >> (high - low)) << high) | lowPart;

            if (k == 0)
            {
                re[r] = 0.5 * ((double) inRe[0] + (double) inRe[points]);
                im[r] = 0.5 * ((double) inRe[0] - (double) inRe[points]);
            }
            else if (k == middle)
            {
                re[r] = inRe[middle];
                im[r] = -(double) inIm[middle];
            }
            else
            {
                // Z[k] = E + i O with E = (X[k] + conj X[N/2-k]) / 2, O = conj (W^k) (X[k] - conj X[N/2-k]) / 2.
                const std::size_t kc = points - k;
                const double pr = inRe[k], pi = inIm[k];
                const double qr = inRe[kc], qi = -(double) inIm[kc];
                const double vr = pr - qr, vi = pi - qi;
                const bool lowerHalf = k < middle;
                const std::size_t kk = lowerHalf ? k : kc;
                // For k above the middle, W^k = -conj (W^(N/2-k)).
                const double hc = lowerHalf ? c[kk] : -c[kk];
                const double hs = c[middle - kk];
                const double or_ = hc * vr - hs * vi, oi = hc * vi + hs * vr;

                re[r] = 0.5 * (pr + qr) - oi;
                im[r] = 0.5 * (pi + qi) + or_;
            }
        }
    }

    butterflies<true> (re, im);

    const double scale = 1.0 / (double) points;

    for (std::size_t m = 0; m < points; ++m)
    {
        data[2 * m] = (float) (re[m] * scale);
        data[2 * m + 1] = (float) (im[m] * scale);
    }
}
} // namespace kestrix::details
