#include "engine/BlepOscillatorCore.h"
#include "engine/ProcessorFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Rows the shape of the residual is pinned to; the running-sum construction meets them within
// 1e-4 and the remaining difference is spread linearly over the rows in between.
constexpr int anchorRows[] = { 0, 64, 128, 192, 255 };
constexpr float anchorTaps[5][16] = {
    { -0.0f, -0.0000862f, -0.0000862f, 0.0043947f, 0.0043947f, -0.0396435f, -0.0396435f, 0.249046f,
      -0.252937f, 0.0357524f, 0.0357524f, -0.0082858f, -0.0082858f, -0.0038049f, -0.0038049f, -0.0038911f },
    { -0.000002f, -0.0001586f, 0.0003682f, 0.0062056f, -0.0017499f, -0.0530555f, -0.0011594f, 0.369379f,
      -0.148128f, 0.0542137f, 0.0209547f, -0.0110524f, -0.0065204f, -0.0036507f, -0.0038543f, -0.0038911f },
    { -0.0000113f, -0.0002299f, 0.0012538f, 0.0074265f, -0.0116581f, -0.0608756f, 0.0600288f, 0.498055f,
      -0.0639197f, 0.0569846f, 0.0077672f, -0.0113174f, -0.0051447f, -0.003661f, -0.0038796f, -0.0038909f },
    { -0.0000367f, -0.0002403f, 0.0026293f, 0.0071613f, -0.0248457f, -0.0581048f, 0.144237f, 0.62673f,
      -0.0027317f, 0.0491645f, -0.0021412f, -0.0100966f, -0.0042592f, -0.0037325f, -0.003889f, -0.0038911f },
    { -0.0000853f, -0.0000906f, 0.0043655f, 0.0044621f, -0.0394134f, -0.0400764f, 0.247273f, 0.745285f,
      0.0353146f, 0.0359821f, -0.0082176f, -0.008315f, -0.0038093f, -0.0038039f, -0.0038911f, -0.0038911f },
};

constexpr double pi = 3.14159265358979323846;

// Half-band impulse (band limit at half the oscillator's Nyquist frequency) under a four-term
// Nuttall window of half-width 7.875 samples.
double halfBandImpulse (double t) noexcept
{
    constexpr double halfWidth = 7.875;
    if (std::abs (t) > halfWidth)
        return 0.0;

    const double x = pi * t / halfWidth;
    const double window = 0.355768 + 0.487396 * std::cos (x) + 0.144232 * std::cos (2.0 * x)
                          + 0.012604 * std::cos (3.0 * x);
    const double u = 0.5 * t;
    const double sinc = u == 0.0 ? 1.0 : std::sin (pi * u) / (pi * u);
    return 0.5 * sinc * window;
}

struct EdgeTable
{
    float rows[BlepOscillatorCore::edgeRows][BlepOscillatorCore::edgeTaps];

    EdgeTable() noexcept
    {
        double raw[BlepOscillatorCore::edgeRows][BlepOscillatorCore::edgeTaps];
        for (int r = 0; r < BlepOscillatorCore::edgeRows; ++r)
            BlepOscillatorCore::constructEdgeRow (r, raw[r]);

        double correction[5][16];
        for (int a = 0; a < 5; ++a)
            for (int k = 0; k < 16; ++k)
                correction[a][k] = (double) anchorTaps[a][k] - raw[anchorRows[a]][k];

        for (int r = 0; r < BlepOscillatorCore::edgeRows; ++r)
        {
            int a = 0;
            while (a < 3 && r > anchorRows[a + 1])
                ++a;

            const double span = anchorRows[a + 1] - anchorRows[a];
            const double t = std::min (1.0, (r - anchorRows[a]) / span);

            for (int k = 0; k < 16; ++k)
            {
                const double c = correction[a][k] + (correction[a + 1][k] - correction[a][k]) * t;
                rows[r][k] = (float) (raw[r][k] + c);
            }
        }

        // The anchors hold to the digit, whatever the rounding of the sums above.
        for (int a = 0; a < 5; ++a)
            std::memcpy (rows[anchorRows[a]], anchorTaps[a], sizeof (anchorTaps[a]));
    }
};

const EdgeTable& sharedEdgeTable() noexcept
{
    static const EdgeTable table;   // built once; thread-safe initialisation
    return table;
}

// Staggers the start phase of each new oscillator; unsigned so the multiplication wraps.
std::atomic<std::uint32_t> warmUpSeed { 0x2545F491u };

int nextWarmUpBlocks() noexcept
{
    std::uint32_t seed = warmUpSeed.load (std::memory_order_relaxed);
    std::uint32_t next;
    do
        next = seed * 1664525u + 1013904223u;
    while (! warmUpSeed.compare_exchange_weak (seed, next, std::memory_order_relaxed));
    return (int) (next >> 29);   // 0..7
}

// The phases of a block without an edge are sixteen sums p += inc, each rounded as the running
// sum rounds it. While the sums stay within one power of two (one binade), every sum lands on the
// same grid and, unless inc falls exactly between two grid points, each adds the same step: the
// j-th phase is then p1 + j x step, exact in single precision (the binade holds fewer than 2^24 /
// 30 steps per grid point, so j x step needs fewer than 24 bits). Returns false where that does
// not hold; the caller then adds one by one.
inline bool climbsEvenly (float p, float inc, float& first, float& step) noexcept
{
    constexpr int n = BlepOscillatorCore::blockSize;
    const float p1 = p + inc, p2 = p1 + inc, p3 = p2 + inc;

    std::uint32_t bits1, bits3;
    std::memcpy (&bits1, &p1, sizeof (bits1));
    std::memcpy (&bits3, &p3, sizeof (bits3));
    const std::uint32_t exponent = bits1 >> 23;   // sign bit included: p1 must be positive

    if (! (exponent == bits3 >> 23 && exponent > 0u && exponent < 254u && inc > 0.0f))
        return false;

    std::uint32_t topBits = (exponent + 1u) << 23;
    float top;
    std::memcpy (&top, &topBits, sizeof (top));
    const double grid = (double) top * 0x1.0p-24;   // spacing of floats below top

    // Each of the sixteen sums rounds by at most half the grid.
    if (! ((double) p + (double) n * (double) inc + (double) n * grid < (double) top))
        return false;

    first = p1;
    step = p3 - p2;   // exact: both lie in one binade
    return p2 - step == p1 && p2 - p1 == step;   // a step between grid points would round unevenly
}

} // namespace

void BlepOscillatorCore::constructEdgeRow (int row, double (&taps)[edgeTaps]) noexcept
{
    // Running sum of the windowed half-band impulse minus the ideal step; the 256/257 makes the
    // tail settle at -1/257, the small negative tail the edges are voiced with.
    double sum = 0.0;
    for (int k = 0; k < edgeTaps; ++k)
    {
        sum += halfBandImpulse (k - 8 + row / 256.0);
        taps[k] = 256.0 / 257.0 * sum - (k >= 8 ? 1.0 : 0.0);
    }
}

const float (&BlepOscillatorCore::edgeTable() noexcept)[edgeRows][edgeTaps]
{
    return sharedEdgeTable().rows;
}

BlepOscillatorCore::BlepOscillatorCore() noexcept
{
    std::memset (ring, 0, sizeof (ring));
    sharedEdgeTable();
    setPitch (60.0f);
    lastPitch = 1000.0f;

    float discard[blockSize];
    for (int n = nextWarmUpBlocks(); n > 0; --n)
        render (discard, saw);
}

void BlepOscillatorCore::setSampleRate (float rateHz) noexcept
{
    if (! (rateHz > 0.0f) || ! std::isfinite (rateHz))
        return;

    sampleRate = rateHz;
    baseIncrement = 1.0f / (rateHz * 0.1223122f);
    lastPitch = 1000.0f;
}

void BlepOscillatorCore::setPitch (float note) noexcept
{
    if (note == lastPitch || ! std::isfinite (note))
        return;

    lastPitch = note;
    increment = std::exp2 (note / 12.0f) * baseIncrement;
    rowScale = 256.0f / increment;
}

void BlepOscillatorCore::setPulseWidth (float width) noexcept
{
    pulseWidth = width > 0.99f ? 0.99f : (width >= 0.01f ? width : 0.01f);   // NaN lands on 0.01
}

void BlepOscillatorCore::setSub (float level, int octaveIndex) noexcept
{
    subLevel = std::isfinite (level) ? level : 0.0f;
    subDivider = octaveIndex == 1 ? 2 : (octaveIndex == 2 ? 1 : 4);
}

void BlepOscillatorCore::insertEdge (unsigned ringPosition, float distancePastStep, float size) noexcept
{
    const float* __restrict edge = sharedEdgeTable().rows[edgeRow (distancePastStep, rowScale)];

    // Away from the ring's end the taps are contiguous and the loop runs four at a time.
    if (ringPosition + (unsigned) edgeTaps <= 256u)
    {
        float* __restrict taps = ring + ringPosition;
        for (int k = 0; k < edgeTaps; ++k)
            taps[k] += size * edge[k];
        return;
    }

    for (unsigned k = 0; k < (unsigned) edgeTaps; ++k)
        ring[(ringPosition + k) & 255u] += size * edge[k];
}

void BlepOscillatorCore::subStep (unsigned ringPosition, float distancePastHalf) noexcept
{
    subCounter += subDivider;
    float size = 0.0f;

    if (subCounter == 4)
    {
        size = subLevel - subValue;
        subValue = subLevel;
    }
    else if (subCounter >= 8)
    {
        subCounter = 0;
        size = -(subLevel + subValue);
        subValue = -subLevel;
    }

    if (size != 0.0f)
        insertEdge (ringPosition, distancePastHalf, size);
}

template <int mode, bool shortcut>
void BlepOscillatorCore::renderMode (float* out, float gain) noexcept
{
    constexpr bool hasSaw = mode == saw || mode == sawAndPulse;
    constexpr bool hasPulse = mode == pulse || mode == sawAndPulse;
    constexpr float wrapSize = mode == sawAndPulse ? -2.0f : -1.0f;

    // The running state lives in locals: stores through out could otherwise alias the members
    // and force a reload of each one on every sample.
    float p = phase, level = pulseLevel, sub = subValue;
    bool pending = subPending;
    const float inc = increment;
    const float threshold = inc > pulseWidth ? inc : pulseWidth;   // never rise on the wrap's own sample
    const unsigned start = ringIndex;

    // Most blocks of a held note hold no edge at all: the phase only climbs. Sixteen sums of
    // values below one stray less than 1e-6 from their exact total, so a phase that ends the
    // block this far below every edge crosses none on its way.
    constexpr float edgeMargin = 1.0e-4f;
    const float reach = p + (float) blockSize * inc + edgeMargin;
    const bool edgeDue = (pending && reach >= 0.5f) || (hasPulse && level < 0.0f && reach >= threshold)
                         || reach >= 1.0f || (start & 15u) != 0;

    if (shortcut && ! edgeDue)
    {
        alignas (16) float naive[blockSize];
        auto naiveAt = [sub, level] (float phaseNow) noexcept {
            float value = sub;
            if constexpr (hasSaw)
                value += phaseNow - 0.5f;
            if constexpr (hasPulse)
                value += level;
            return value;
        };

        float first = 0.0f, step = 0.0f;
        if (climbsEvenly (p, inc, first, step))
        {
            for (int j = 0; j < blockSize; ++j)
                naive[j] = naiveAt (first + (float) j * step);
            p = first + (float) (blockSize - 1) * step;
        }
        else
        {
            for (int j = 0; j < blockSize; ++j)
            {
                p += inc;
                naive[j] = naiveAt (p);
            }
        }

        // Each sample's naive value lands eight cells ahead before that cell is read, and the
        // cells read in this block take no later value: every add, read and clear can run as a
        // pass of its own.
        if (start + 8u + (unsigned) blockSize <= 256u)
        {
            float* __restrict ahead = ring + start + 8u;
            for (int j = 0; j < blockSize; ++j)
                ahead[j] += naive[j];
        }
        else
        {
            for (unsigned j = 0; j < (unsigned) blockSize; ++j)
                ring[(start + 8u + j) & 255u] += naive[j];
        }

        float* __restrict now = ring + start;   // start is a multiple of 16: no wrap here
        for (int j = 0; j < blockSize; ++j)
        {
            out[j] = now[j] * gain;
            now[j] = 0.0f;
        }

        phase = p;
        ringIndex = (std::uint8_t) (start + blockSize);
        return;
    }

    for (unsigned j = 0; j < (unsigned) blockSize; ++j)
    {
        const unsigned i = (start + j) & 255u;
        p += inc;

        if (pending && p >= 0.5f)
        {
            subStep (i, p - 0.5f);
            sub = subValue;
            pending = false;
        }

        if constexpr (hasPulse)
        {
            if (level < 0.0f && p >= threshold)
            {
                insertEdge (i, p - threshold, 1.0f);
                level = 0.5f;
            }
        }

        if constexpr (mode == subOnly)
        {
            if (p > 1.0f)
            {
                p -= 1.0f;
                pending = true;
            }
        }
        else
        {
            if (p >= 1.0f)
            {
                p -= 1.0f;
                insertEdge (i, p, wrapSize);
                level = -0.5f;
                pending = true;
            }
        }

        float naive = sub;
        if constexpr (hasSaw)
            naive += p - 0.5f;
        if constexpr (hasPulse)
            naive += level;

        ring[(i + 8u) & 255u] += naive;
        out[j] = ring[i] * gain;
        ring[i] = 0.0f;
    }

    phase = p;
    pulseLevel = level;
    subPending = pending;
    ringIndex = (std::uint8_t) (start + blockSize);
}

void BlepOscillatorCore::render (float* out, int mode, float gain) noexcept
{
    switch (mode)
    {
        case saw:          renderMode<saw, true> (out, gain); break;
        case pulse:        renderMode<pulse, true> (out, gain); break;
        case sawAndPulse:  renderMode<sawAndPulse, true> (out, gain); break;
        default:           renderMode<subOnly, true> (out, gain); break;
    }
}

void BlepOscillatorCore::renderSampleBySample (float* out, int mode, float gain) noexcept
{
    switch (mode)
    {
        case saw:          renderMode<saw, false> (out, gain); break;
        case pulse:        renderMode<pulse, false> (out, gain); break;
        case sawAndPulse:  renderMode<sawAndPulse, false> (out, gain); break;
        default:           renderMode<subOnly, false> (out, gain); break;
    }
}

void BlepOscillatorCore::renderGroup (BlepOscillatorCore* const* oscillators, float* const* blocks, int count, int mode,
                                      float gain) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Sixteen lanes climb at about the cost of eight voices' blocks rendered one by one, some
    // with an edge and some without: smaller groups go voice by voice.
    constexpr int fewestInLanes = 8;
    if (count >= fewestInLanes && ProcessorFeatures::hasAvx512())
    {
        renderGroupSixteenWide (oscillators, blocks, count, mode, gain);
        return;
    }
#endif

    renderGroupOneByOne (oscillators, blocks, count, mode, gain);
}

void BlepOscillatorCore::renderGroupOneByOne (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                              int mode, float gain) noexcept
{
    for (int r = 0; r < count; ++r)
        oscillators[r]->render (blocks[r], mode, gain);
}
