/*
 * Transforms real signals of power-of-two length N into N/2 + 1 spectrum bins and back, through a
 * complex transform of half the length whose real parts are the even samples and imaginary parts
 * the odd ones. init must succeed first, as it builds the tables both directions read. fft gathers
 * its input in bit-reversed order together with the first pass, runs the remaining radix-4 passes
 * in place and then separates the real signal's bins. ifft folds the bins first and runs the same
 * passes with the opposite sign. Both work in the object's own buffers, so one object serves one
 * transform at a time.
 */
#include "engine/RealFft.h"

#include "engine/ProcessorFeatures.h"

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

    // Moves bit b to place bits - 1 - b: with 5 bits, 1 becomes 16 and 3 (00011) becomes 24
    // (11000).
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

    // Handles the points in groups of four and returns how many are done, a multiple of four, so
    // radix4Pass carries on from that index; with q = 2 the loop does not run and 0 comes back.
    // Call it only where the processor has AVX, since the target attribute lets the compiler emit
    // AVX instructions here whatever the rest of the build targets.
    template <int sign>
    __attribute__ ((target ("avx"))) std::size_t radix4PassQuads (double* __restrict re, double* __restrict im, std::size_t q,
                                                                  const double* __restrict w1r, const double* __restrict w1i,
                                                                  const double* __restrict w2r, const double* __restrict w2i,
                                                                  const double* __restrict w3r, const double* __restrict w3i) noexcept
    {
        constexpr double sg = (double) sign;
        // The tables hold e^(+i ...). Multiplying the sines by the sign gives the conjugates the
        // forward transform needs, so one set of tables serves both directions.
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
            // The second block takes W^2j and the third W^j, not the other way round: after bit
            // reversal the second block comes from the inputs 2 mod 4 and the third from those 1
            // mod 4.
            const Quad b1r = c2 * a1r - s2 * a1i, b1i = c2 * a1i + s2 * a1r;
            const Quad b2r = c1 * a2r - s1 * a2i, b2i = c1 * a2i + s1 * a2r;
            const Quad b3r = c3 * a3r - s3 * a3i, b3i = c3 * a3i + s3 * a3r;

            const Quad e0r = b0r + b1r, e0i = b0i + b1i;
            const Quad e1r = b0r - b1r, e1i = b0i - b1i;
            const Quad o0r = b2r + b3r, o0i = b2i + b3i;
            const Quad o1r = b2r - b3r, o1i = b2i - b3i;
            // Multiplying by sign x i swaps the parts and negates one: for sign +1, (o1r, o1i)
            // becomes (-o1i, o1r).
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

    // Settled once during static initialisation, so radix4Pass tests a plain flag per call.
    const bool processorHasAvx = ProcessorFeatures::hasAvx();
   #endif

   #if defined(__GNUC__) && defined(__SSE2__)
    // Two bins at a time for the real-data steps, which pair bin k with bin N/2 - k: the
    // mirrored pair is loaded and stored swapped. Element by element the same arithmetic as
    // the scalar loops.
    typedef double Duo __attribute__ ((vector_size (16)));
    typedef float FloatDuo __attribute__ ((vector_size (8)));

    inline Duo loadDuo (const double* p) noexcept { Duo v; std::memcpy (&v, p, sizeof (v)); return v; }
    inline void storeDuo (double* p, Duo v) noexcept { std::memcpy (p, &v, sizeof (v)); }
    // On two neighbouring bins this lines a mirrored pair up with its partner; on one complex
    // point held as (real, imaginary) it is the first half of a multiplication by i, the sign
    // change being the other.
    inline Duo swapped (Duo v) noexcept { return __builtin_shufflevector (v, v, 1, 0); }

    inline Duo loadFloats (const float* p) noexcept
    {
        FloatDuo v;
        std::memcpy (&v, p, sizeof (v));
        return __builtin_convertvector (v, Duo);
    }

    inline void storeFloats (float* p, Duo v) noexcept
    {
        const FloatDuo f = __builtin_convertvector (v, FloatDuo);
        std::memcpy (p, &f, sizeof (f));
    }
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

            // Results go back to the places the inputs came from, so all four points at j are read
            // before the first store.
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

// Returns true when the object is ready for newSize. Asking again for the present size rebuilds
// nothing. A size that is too small or no power of two returns false and leaves the earlier size
// and tables in use. Any other size may allocate and computes every table anew.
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
    // The first size / 4 values are cosine and sine pairs for size / 8 angles, the last size / 4
    // the half-scaled cosines of the real-data step.
    w.assign (size / 2, 0.0);
    buffer.assign (size, 0.0);
    spectrum.assign (size, 0.0);

    // reversed reads from ip[2] on, so these two slots must stay in front of the reversal table.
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
    // Splitting the index in two keeps the reversal table near sqrt (points) entries: 512 points
    // have 9 bits, 5 high and 4 low, so 32 entries do. An odd bit must go to the high half,
    // because reversed shifts by high minus low.
    reversalBitsHigh = (bits + 1) / 2;
    reversalBitsLow = bits / 2;

    for (int t = 0; t < (1 << reversalBitsHigh); ++t)
        ip[2 + (std::size_t) t] = reverseBits (t, reversalBitsHigh);

    // Each radix-4 pass combining sub-transforms of q points needs W^j, W^2j, W^3j for j < q,
    // W = e^(2 pi i / 4q); W^j lies in the quarter circle above, the others by multiplication.
    stageTwiddles.clear();
    // An odd number of bits leaves one radix-2 step before the radix-4 passes: 512 points grow as
    // 2, 8, 32, 128, 512, and 1024 as 1, 4, 16, 64, 256, 1024. Either way length ends exactly on
    // points.
    std::size_t length = (bits & 1) != 0 ? 2 : 1;

    while (length < points)
    {
        const std::size_t q = length;
        length *= 4;
        const std::size_t stride = points / length;
        const std::size_t start = stageTwiddles.size();
        stageTwiddles.resize (start + 6 * q);
        // Taken after the resize, which may move the storage. Six runs of q values follow one
        // another: cosine and sine of W^j, of W^2j and of W^3j. butterflies steps through the
        // passes in the same order, 6q values at a time, so the layout must change in both places
        // together.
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

// Reverses the index in two halves: the low bits end up at the top of the result, the high bits at
// the bottom. The table reverses reversalBitsHigh bits, so an entry for a shorter low half is
// shifted down by the difference. For 512 points, m = 1 finds 16, shifts it to 8 and gives 8 << 5
// = 256.
std::size_t OouraFFT::reversed (std::size_t m) const noexcept
{
    const int* const table = ip.data() + 2;
    const std::size_t lo = m & ((std::size_t (1) << reversalBitsLow) - 1);
    const std::size_t hi = m >> reversalBitsLow;
    return ((std::size_t) (table[lo] >> (reversalBitsHigh - reversalBitsLow)) << reversalBitsHigh) | (std::size_t) table[hi];
}

// source has two forms: with SSE2 it returns a point as one Duo, otherwise it fills two
// references. The branch taken here decides how many points are already combined, and butterflies
// works out its starting length from the same conditions, so the two must be changed together.
template <bool inverse, typename Source>
void OouraFFT::gatherFirstPass (double* __restrict re, double* __restrict im, Source&& source) const noexcept
{
    // Point r of the bit-reversed order is input point rev(r); the first pass combines points
    // r, r+1 (and r+2, r+3), whose sources lie half (and a quarter, three quarters) of the
    // points apart. The first pass's twiddles are all 1, so it is adds only. source (m) gives
    // point m as (real, imaginary).
    constexpr double sg = inverse ? 1.0 : -1.0;
    const std::size_t points = size / 2;
    const std::size_t half = points / 2;

   #if defined(__GNUC__) && defined(__SSE2__)
    // Each Duo holds one complex point here; lows collects two real parts and highs two imaginary
    // parts, which splits the points into the separate arrays that radix4Pass works on.
    const auto lows = [] (Duo a, Duo b) noexcept { return __builtin_shufflevector (a, b, 0, 2); };
    const auto highs = [] (Duo a, Duo b) noexcept { return __builtin_shufflevector (a, b, 1, 3); };

    // The joint pass needs groups of eight and the q = 2 table, which init builds from 8 points
    // on. Of the odd powers only 2 points remain for the plain radix-2 loop further down.
    if ((log2Of (points) & 1) != 0 && points >= 8)
    {
        // Radix 2 and the first radix-4 pass (over pairs) together, eight points at a time.
        // The pair pass's twiddles for its second point come from its table, as in radix4Pass.
        const std::size_t quarter = points / 4, eighth = points / 8;
        const double* const t = stageTwiddles.data();
        // These are the j = 1 entries of each run of two. The j = 0 entries stand for W^0 = 1, so
        // the even outputs below need no multiplication. W is an eighth of a turn here, so c1 is
        // about 0.7071 and c2 about 0.
        const double c1 = t[1], s1 = sg * t[3], c2 = t[5], s2 = sg * t[7], c3 = t[9], s3 = sg * t[11];
        // With the cosine doubled and the sine as (-s, s), c x v + swapped (v) x s yields (c re -
        // s im, c im + s re), a whole complex product.
        const Duo w1c = { c1, c1 }, w1s = { -s1, s1 };
        const Duo w2c = { c2, c2 }, w2s = { -s2, s2 };
        const Duo w3c = { c3, c3 }, w3s = { -s3, s3 };
        const Duo rotation = { -sg, sg };

        for (std::size_t r = 0; r < points; r += 8)
        {
            const std::size_t m = reversed (r);
            Duo y[8];

            for (std::size_t u = 0; u < 4; ++u)
            {
                // Setting bit 0, 1 or 2 of r sets the top, second or third bit of the reversed
                // index, hence the distances half, quarter and eighth. With 512 points, r = 6
                // reads from 128 + 64 = 192.
                const std::size_t from = m + (u & 1) * quarter + (u >> 1) * eighth;
                const Duo x0 = source (from), x1 = source (from + half);
                y[2 * u] = x0 + x1;
                y[2 * u + 1] = x0 - x1;
            }

            Duo out[8];

            {
                const Duo e0 = y[0] + y[2], e1 = y[0] - y[2], o0 = y[4] + y[6], o1 = y[4] - y[6];
                const Duo ro1 = swapped (o1) * rotation;
                out[0] = e0 + o0;
                out[4] = e0 - o0;
                out[2] = e1 + ro1;
                out[6] = e1 - ro1;
            }

            {
                const Duo b0 = y[1];
                const Duo b1 = w2c * y[3] + swapped (y[3]) * w2s;
                const Duo b2 = w1c * y[5] + swapped (y[5]) * w1s;
                const Duo b3 = w3c * y[7] + swapped (y[7]) * w3s;
                const Duo e0 = b0 + b1, e1 = b0 - b1, o0 = b2 + b3, o1 = b2 - b3;
                const Duo ro1 = swapped (o1) * rotation;
                out[1] = e0 + o0;
                out[5] = e0 - o0;
                out[3] = e1 + ro1;
                out[7] = e1 - ro1;
            }

            for (std::size_t u = 0; u < 8; u += 2)
            {
                storeDuo (re + r + u, lows (out[u], out[u + 1]));
                storeDuo (im + r + u, highs (out[u], out[u + 1]));
            }
        }

        return;
    }

    if ((log2Of (points) & 1) != 0)
    {
        for (std::size_t r = 0; r < points; r += 2)
        {
            const std::size_t m = reversed (r);
            const Duo x = source (m), y = source (m + half);
            const Duo sum = x + y, difference = x - y;
            storeDuo (re + r, lows (sum, difference));
            storeDuo (im + r, highs (sum, difference));
        }

        return;
    }

    const std::size_t quarter = points / 4;
    const Duo rotation = { -sg, sg };

    for (std::size_t r = 0; r < points; r += 4)
    {
        const std::size_t m = reversed (r);
        const Duo b0 = source (m), b1 = source (m + half), b2 = source (m + quarter), b3 = source (m + half + quarter);
        const Duo e0 = b0 + b1, e1 = b0 - b1, o0 = b2 + b3, o1 = b2 - b3;
        const Duo ro1 = swapped (o1) * rotation;  // (sign i) x o1
        const Duo x0 = e0 + o0, x1 = e1 + ro1, x2 = e0 - o0, x3 = e1 - ro1;
        storeDuo (re + r, lows (x0, x1));
        storeDuo (re + r + 2, lows (x2, x3));
        storeDuo (im + r, highs (x0, x1));
        storeDuo (im + r + 2, highs (x2, x3));
    }
   #else
    if ((log2Of (points) & 1) != 0)
    {
        // Without SSE2 the radix-2 pass stands alone for larger sizes too, and butterflies then
        // starts from length 2.
        for (std::size_t r = 0; r < points; r += 2)
        {
            const std::size_t m = reversed (r);
            double xr, xi, yr, yi;
            source (m, xr, xi);
            source (m + half, yr, yi);
            re[r] = xr + yr;
            im[r] = xi + yi;
            re[r + 1] = xr - yr;
            im[r + 1] = xi - yi;
        }

        return;
    }

    const std::size_t quarter = points / 4;

    for (std::size_t r = 0; r < points; r += 4)
    {
        const std::size_t m = reversed (r);
        double b0r, b0i, b1r, b1i, b2r, b2i, b3r, b3i;
        source (m, b0r, b0i);
        source (m + half, b1r, b1i);
        source (m + quarter, b2r, b2i);
        source (m + half + quarter, b3r, b3i);

        const double e0r = b0r + b1r, e0i = b0i + b1i;
        const double e1r = b0r - b1r, e1i = b0i - b1i;
        const double o0r = b2r + b3r, o0i = b2i + b3i;
        const double o1r = b2r - b3r, o1i = b2i - b3i;
        const double ro1r = -sg * o1i, ro1i = sg * o1r;

        re[r] = e0r + o0r;
        im[r] = e0i + o0i;
        re[r + 2] = e0r - o0r;
        im[r + 2] = e0i - o0i;
        re[r + 1] = e1r + ro1r;
        im[r + 1] = e1i + ro1i;
        re[r + 3] = e1r - ro1r;
        im[r + 3] = e1i - ro1i;
    }
   #endif
}

template <bool inverse>
void OouraFFT::butterflies (double* __restrict re, double* __restrict im) const noexcept
{
    // Decimation in time over bit-reversed input; each radix-4 pass fuses two radix-2 passes.
    // The forward transform uses e^(-i ...), the inverse e^(+i ...). The first pass (radix 2
    // when log2 (points) is odd, else radix 4 over single points) was done by gatherFirstPass.
    constexpr int sign = inverse ? 1 : -1;
    const std::size_t points = size / 2;
    const double* twiddles = stageTwiddles.data();
    // Must equal the block size gatherFirstPass has finished: 2 after radix 2 alone, 4 after radix
    // 4, 8 after the joint pass. A mismatch would repeat or skip a pass and read the wrong table
    // in the later ones.
    std::size_t length = 2;

    if ((log2Of (points) & 1) == 0)
    {
        length = 4;
        twiddles += 6;  // the single-point pass's table
    }
   #if defined(__GNUC__) && defined(__SSE2__)
    else if (points >= 8)
    {
        length = 8;
        twiddles += 12;  // the pair pass's table
    }
   #endif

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

        // Each block of 4q points is independent and uses the same twiddles.
        for (std::size_t p = 0; p < points; p += length)
            radix4Pass<sign> (re + p, im + p, q, w1r, w1i, w2r, w2i, w3r, w3i);
    }
}

// data holds size samples; outRe and outIm each take size / 2 + 1 bins, from DC to half the sample
// rate, unscaled. Before a successful init nothing is written.
void OouraFFT::fft (const float* data, float* outRe, float* outIm)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;
    double* const re = buffer.data();
    double* const im = re + points;

    // Bit-reversed copy in, with the first pass.
   #if defined(__GNUC__) && defined(__SSE2__)
    gatherFirstPass<false> (re, im, [data] (std::size_t m) noexcept { return loadFloats (data + 2 * m); });
   #else
    gatherFirstPass<false> (re, im, [data] (std::size_t m, double& xr, double& xi) noexcept
    {
        xr = (double) data[2 * m];
        xi = (double) data[2 * m + 1];
    });
   #endif

    butterflies<false> (re, im);

    // Real-data step: the even and odd samples' spectra are separated from the complex one
    // and recombined with e^(-i pi k / points).
    const double* const c = w.data() + size / 4;

    // re[0] is the sum of the even samples and im[0] that of the odd ones, so DC is their sum and
    // the top bin their difference. Samples 1, 2, 3, 4 give 4 and 6, hence 10 and -2.
    outRe[0] = (float) (re[0] + im[0]);
    outIm[0] = 0.0f;
    outRe[points] = (float) (re[0] - im[0]);
    outIm[points] = 0.0f;

    std::size_t k = 1;

   #if defined(__GNUC__) && defined(__SSE2__)
    // Bins 1 to points / 2 - 1 remain, an odd number from 4 points on, so the last one is left to
    // the scalar loop.
    for (; k + 1 < points / 2; k += 2)
    {
        const std::size_t kc = points - k - 1;  // bins kc + 1 and kc, in that order
        const Duo ar = loadDuo (re + k), ai = loadDuo (im + k);
        const Duo br = swapped (loadDuo (re + kc)), bi = swapped (loadDuo (im + kc));
        const Duo half = { 0.5, 0.5 };

        const Duo er = half * (ar + br), ei = half * (ai - bi);
        const Duo dr = ai + bi, di = br - ar;
        const Duo hc = loadDuo (c + k), hs = swapped (loadDuo (c + points / 2 - k - 1));
        const Duo wor = hc * dr + hs * di, woi = hc * di - hs * dr;

        storeFloats (outRe + k, er + wor);
        storeFloats (outIm + k, ei + woi);
        storeFloats (outRe + kc, swapped (er - wor));
        storeFloats (outIm + kc, swapped (woi - ei));
    }
   #endif

    for (; k < points / 2; ++k)
    {
        const std::size_t kc = points - k;
        const double ar = re[k], ai = im[k];
        const double br = re[kc], bi = im[kc];

        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double dr = ai + bi, di = br - ar;  // 2 x odd-sample spectrum
        const double hc = c[k], hs = c[points / 2 - k];
        const double wor = hc * dr + hs * di, woi = hc * di - hs * dr;

        // Both bins of a mirrored pair come from the same two complex bins: k gets E + W^k O, and
        // kc the conjugate of E - W^k O.
        outRe[k] = (float) (er + wor);
        outIm[k] = (float) (ei + woi);
        outRe[kc] = (float) (er - wor);
        outIm[kc] = (float) (woi - ei);
    }

    const std::size_t middle = points / 2;

    if (middle > 0 && middle < points)
    {
        // The middle bin is its own mirror; W^k is -i there, and the formula shrinks to the
        // conjugate of the complex bin.
        outRe[middle] = (float) re[middle];
        outIm[middle] = (float) -im[middle];
    }
}

// Undoes fft, scaling included, so the two in a row return the samples up to rounding. It reads
// size / 2 + 1 bins and ignores the imaginary parts of the first and last, which are zero for a
// real signal. Before a successful init data stays untouched.
void OouraFFT::ifft (float* data, const float* inRe, const float* inIm)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;
    double* const re = buffer.data();
    double* const im = re + points;
    const double* const c = w.data() + size / 4;

    // The spectrum of the N/2 complex points in natural order, Z[k] and Z[N/2-k] together from
    // the two input bins they depend on:
    // Z[k] = E + i O with E = (X[k] + conj X[N/2-k]) / 2, O = conj (W^k) (X[k] - conj X[N/2-k]) / 2.
    const std::size_t middle = points / 2;
    // A buffer of its own is needed because gatherFirstPass reads in bit-reversed order while it
    // fills re and im; in place it would overwrite points still to be read.
    double* const zr = spectrum.data();
    double* const zi = zr + points;

    // Reverses the sum and difference made in fft: 10 and -2 give back 4 and 6.
    zr[0] = 0.5 * ((double) inRe[0] + (double) inRe[points]);
    zi[0] = 0.5 * ((double) inRe[0] - (double) inRe[points]);

    if (middle > 0 && middle < points)
    {
        zr[middle] = inRe[middle];
        zi[middle] = -(double) inIm[middle];
    }

    std::size_t k = 1;

   #if defined(__GNUC__) && defined(__SSE2__)
    for (; k + 1 < middle; k += 2)
    {
        const std::size_t kc = points - k - 1;  // bins kc + 1 and kc, in that order
        const Duo half = { 0.5, 0.5 };
        const Duo hs = swapped (loadDuo (c + middle - k - 1));
        const Duo lowRe = loadFloats (inRe + k), lowIm = loadFloats (inIm + k);
        const Duo highRe = swapped (loadFloats (inRe + kc)), highIm = swapped (loadFloats (inIm + kc));

        {
            const Duo pr = lowRe, pi = lowIm;
            const Duo qr = highRe, qi = -highIm;
            const Duo vr = pr - qr, vi = pi - qi;
            const Duo hc = loadDuo (c + k);
            const Duo or_ = hc * vr - hs * vi, oi = hc * vi + hs * vr;
            storeDuo (zr + k, half * (pr + qr) - oi);
            storeDuo (zi + k, half * (pi + qi) + or_);
        }

        {
            const Duo pr = highRe, pi = highIm;
            const Duo qr = lowRe, qi = -lowIm;
            const Duo vr = pr - qr, vi = pi - qi;
            // The mirrored bin's angle is pi minus that of k, so the cosine changes sign while the
            // sine stays the same.
            const Duo hc = -loadDuo (c + k);
            const Duo or_ = hc * vr - hs * vi, oi = hc * vi + hs * vr;
            storeDuo (zr + kc, swapped (half * (pr + qr) - oi));
            storeDuo (zi + kc, swapped (half * (pi + qi) + or_));
        }
    }
   #endif

    for (; k < middle; ++k)
    {
        const std::size_t kc = points - k;
        const double hs = c[middle - k];

        {
            const double pr = inRe[k], pi = inIm[k];
            const double qr = inRe[kc], qi = -(double) inIm[kc];
            const double vr = pr - qr, vi = pi - qi;
            const double hc = c[k];
            const double or_ = hc * vr - hs * vi, oi = hc * vi + hs * vr;
            // Multiplying O by i moves -oi into the real part and or_ into the imaginary part.
            zr[k] = 0.5 * (pr + qr) - oi;
            zi[k] = 0.5 * (pi + qi) + or_;
        }

        {
            // For k above the middle, W^k = -conj (W^(N/2-k)).
            const double pr = inRe[kc], pi = inIm[kc];
            const double qr = inRe[k], qi = -(double) inIm[k];
            const double vr = pr - qr, vi = pi - qi;
            const double hc = -c[k];
            const double or_ = hc * vr - hs * vi, oi = hc * vi + hs * vr;
            zr[kc] = 0.5 * (pr + qr) - oi;
            zi[kc] = 0.5 * (pi + qi) + or_;
        }
    }

   #if defined(__GNUC__) && defined(__SSE2__)
    gatherFirstPass<true> (re, im, [zr, zi] (std::size_t m) noexcept { return Duo { zr[m], zi[m] }; });
   #else
    gatherFirstPass<true> (re, im, [zr, zi] (std::size_t m, double& xr, double& xi) noexcept
    {
        xr = zr[m];
        xi = zi[m];
    });
   #endif

    butterflies<true> (re, im);

    // The passes return each point multiplied by points, not by size, because the complex
    // transform has half the length.
    const double scale = 1.0 / (double) points;

    for (std::size_t m = 0; m < points; ++m)
    {
        // Real and imaginary parts unfold into even and odd samples, the reverse of the pairing in
        // fft.
        data[2 * m] = (float) (re[m] * scale);
        data[2 * m + 1] = (float) (im[m] * scale);
    }
}
} // namespace kestrix::details
