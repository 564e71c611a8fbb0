#include "engine/BbdDelayLine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double minAntiAliasHz = 20.0;
constexpr double maxAntiAliasShare = 0.49;  // of the sample rate
constexpr int maxHoldPeriod = 100;          // samples
constexpr double shelfHzAt44k1 = 3.0;
constexpr float shelfQ = 0.1f;
const float shelfGain = std::pow (10.0f, -0.3f);

// The delay a clock gives, in samples, kept where the delay line can read it.
float delayInSamples (double seconds, double sampleRate) noexcept
{
    return (float) std::clamp (seconds * sampleRate, 1.0, (double) BbdDelayLine::maxDelaySamples - 4.0);
}

// The anti-alias cutoff that follows the clock (at its ceiling where it does not follow).
double antiAliasCutoff (double clock, float filterFactor, double sampleRate) noexcept
{
    const double ceiling = maxAntiAliasShare * sampleRate;
    return filterFactor > 0.0f ? std::clamp (clock * 0.5 * filterFactor, minAntiAliasHz, ceiling) : ceiling;
}

// The clock's sample-and-hold period in samples: the rate over the clock, at most 100, and 1
// where the clock runs faster than the rate.
double holdPeriodOf (double sampleRate, double clock) noexcept
{
    const double ratio = sampleRate / clock;
    return ratio > 1.0 ? std::min ((double) maxHoldPeriod, ratio) : 1.0;
}

// Q of the four second-order sections of an eighth-order Butterworth low-pass.
const std::array<float, BbdDelayLine::numSections> butterworthQ = [] {
    std::array<float, BbdDelayLine::numSections> q {};
    for (int k = 0; k < BbdDelayLine::numSections; ++k)
        q[(size_t) k] = (float) (1.0 / (2.0 * std::cos ((2 * k + 1) * pi / 16.0)));
    return q;
}();

// One low-pass step of a state-variable section (trapezoidal), its states in z1 and z2.
inline float lowPassStep (float x, float g, float r2PlusG, float h, float& z1, float& z2) noexcept
{
    const float hp = (x - r2PlusG * z1 - z2) * h;
    const float bp = g * hp + z1;
    z1 = bp + g * hp;
    const float lp = g * bp + z2;
    z2 = lp + g * bp;
    return lp;
}
} // namespace

BbdDelayLine::BbdDelayLine()
{
    for (size_t k = 0; k < sections.size(); ++k)
    {
        sections[k].setType (StateVariableFilter::lowPass);
        sections[k].setQ (butterworthQ[k]);
        sectionR2[k] = 1.0f / sections[k].q;
    }

    shelf.setType (IirFilter::lowShelf);
    shelf.setQ (shelfQ);
    shelf.setGain (shelfGain);
}

void BbdDelayLine::prepare (double newSampleRate, int /*blockSize*/)
{
    sampleRate = newSampleRate;

    for (auto& line : lines)
        line.buffer.assign ((size_t) totalSize, 0.0f);

    shelf.setFrequency ((float) (shelfHzAt44k1 * sampleRate / 44100.0));
    shelf.prepare (sampleRate, numChannels);

    for (auto& section : sections)
    {
        section.prepare (sampleRate, numChannels);
        section.cutoff = -1.0f;  // the next update designs them for the clock
    }
    for (auto& design : designs)
        design.cutoff = -1.0f;

    delaySeconds.fill (0.0);
    delaySamples.fill (1.0f);
    holdCounter.fill (0);
    heldValue.fill (0.0f);
    holdPeriod = 1;
    holdFraction = 0.0f;

    reset();
}

void BbdDelayLine::reset()
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.writePos = line.readPos = 0;
    }
    shelf.reset();

    const double seconds = stages / (2.0 * clock);
    delaySeconds.fill (seconds);
    delaySamples.fill (delayInSamples (seconds, sampleRate));

    for (auto& section : sections)
        section.reset();
}

void BbdDelayLine::designFor (size_t c, double cutoff) noexcept
{
    // One tangent serves all four sections: they share the cutoff and differ only in Q. Where the
    // clock is fast the cutoff rests at its ceiling and nothing needs recomputing. The channels
    // sweep half a cycle apart, so while one rests at the ceiling the other moves the sections
    // away from it on every sample: each channel keeps the design it last made.
    if ((float) cutoff == sections[0].cutoff)
        return;

    auto& design = designs[c];

    if ((float) cutoff != design.cutoff)
        makeDesign (design, (float) cutoff, (float) (pi * cutoff / sampleRate));

    loadSections (design);
}

void BbdDelayLine::makeDesign (SectionDesign& design, float cutoff, float angle) const noexcept
{
    const float g = std::tan (angle);
    design.cutoff = cutoff;
    design.g = g;
    for (size_t k = 0; k < (size_t) numSections; ++k)
    {
        design.r2[k] = sectionR2[k];
        design.r2PlusG[k] = design.r2[k] + g;
        design.h[k] = 1.0f / (1.0f + design.r2PlusG[k] * g);
    }
}

void BbdDelayLine::loadSections (const SectionDesign& design) noexcept
{
    for (size_t k = 0; k < (size_t) numSections; ++k)
    {
        auto& section = sections[k];
        section.cutoff = design.cutoff;
        section.g = design.g;
        section.r2 = design.r2[k];
        section.r2PlusG = design.r2PlusG[k];
        section.h = design.h[k];
    }
}

void BbdDelayLine::followHold (size_t /*channel*/) noexcept
{
    const double period = holdPeriodOf (sampleRate, clock);
    holdPeriod = std::max (1, (int) period);
    holdFraction = (float) (period - holdPeriod);
}

void BbdDelayLine::update (int channel) noexcept
{
    const auto c = (size_t) channel;
    delaySeconds[c] = stages / (2.0 * clock);
    delaySamples[c] = delayInSamples (delaySeconds[c], sampleRate);

    designFor (c, antiAliasCutoff (clock, filterFactor, sampleRate));
    followHold (c);
}

inline float BbdDelayLine::pop (int channel, float delayInSamples) noexcept
{
    // The framework's cubic Lagrange delay, operation for operation: the integer part steps back
    // one place so the four taps straddle the fraction.
    auto& line = lines[(size_t) channel];
    const float delay = delayInSamples < 0.0f ? 0.0f : ((float) (totalSize - 1) < delayInSamples ? (float) (totalSize - 1) : delayInSamples);
    // The delay is never negative here, where truncation is the floor.
    int delayInt = static_cast<int> (delay);
    float delayFrac = delay - (float) delayInt;
    if (delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }

    int index1 = line.readPos + delayInt;
    int index2 = index1 + 1;
    int index3 = index2 + 1;
    int index4 = index3 + 1;
    if (index4 >= totalSize)
    {
        index1 %= totalSize;
        index2 %= totalSize;
        index3 %= totalSize;
        index4 %= totalSize;
    }

    const float* samples = line.buffer.data();
    const float value1 = samples[index1];
    const float value2 = samples[index2];
    const float value3 = samples[index3];
    const float value4 = samples[index4];

    const float d1 = delayFrac - 1.f;
    const float d2 = delayFrac - 2.f;
    const float d3 = delayFrac - 3.f;

    const float c1 = -d1 * d2 * d3 / 6.f;
    const float c2 = d2 * d3 * 0.5f;
    const float c3 = -d1 * d3 * 0.5f;
    const float c4 = d1 * d2 / 6.f;

    line.readPos = line.readPos == 0 ? totalSize - 1 : line.readPos - 1;

    return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
}

void BbdDelayLine::plan (const double* clocks0, const double* clocks1, int n) noexcept
{
    if (n <= 0)
        return;

    // First what depends on each clock alone, channel by channel (no sample waits on another),
    // then the designs in the per-sample path's order, channel 0 first at each sample: the
    // sections hold whichever design was last copied in, and a channel whose cutoff matches it
    // takes it as it stands.
    const double* clocks[numChannels] = { clocks0, clocks1 };
    float cutoffs[numChannels][maxStretch], angles[numChannels][maxStretch];

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const double* clk = clocks[c];
        for (int i = 0; i < n; ++i)
        {
            const double seconds = stages / (2.0 * clk[i]);
            stretch.delay[i][c] = delayInSamples (seconds, sampleRate);
            const double cutoff = antiAliasCutoff (clk[i], filterFactor, sampleRate);
            cutoffs[c][i] = (float) cutoff;
            angles[c][i] = (float) (pi * cutoff / sampleRate);
            stretch.holdPeriod[i][c] = std::max (1, (int) holdPeriodOf (sampleRate, clk[i]));
        }
        delaySeconds[c] = stages / (2.0 * clk[n - 1]);
        delaySamples[c] = stretch.delay[n - 1][c];
    }
    clock = clocks1[n - 1];
    followHold (1);

    SectionDesign current;
    current.cutoff = sections[0].cutoff;
    current.g = sections[0].g;
    for (size_t k = 0; k < (size_t) numSections; ++k)
    {
        current.r2[k] = sections[k].r2;
        current.r2PlusG[k] = sections[k].r2PlusG;
        current.h[k] = sections[k].h;
    }

    for (int i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            const float cutoff = cutoffs[c][i];
            if (cutoff != current.cutoff)
            {
                auto& design = designs[c];
                if (cutoff != design.cutoff)
                    makeDesign (design, cutoff, angles[c][i]);
                current = design;
            }

            stretch.g[i][c] = current.g;
            for (size_t k = 0; k < (size_t) numSections; ++k)
            {
                stretch.r2PlusG[k][i][c] = current.r2PlusG[k];
                stretch.h[k][i][c] = current.h[k];
            }
        }
    }

    loadSections (current);
}

float BbdDelayLine::readBeforeClipping (int channel) noexcept
{
    const auto c = (size_t) channel;
    float y = pop (channel, delaySamples[c]);

    if (holdEnabled)
    {
        y = sections[0].processSample (channel, y);

        if (++holdCounter[c] >= holdPeriod)
        {
            holdCounter[c] = 0;
            heldValue[c] = y;
        }

        y = heldValue[c] + (y - heldValue[c]) * (1.0f - holdMix);

        for (int k = 1; k < numSections; ++k)
            y = sections[(size_t) k].processSample (channel, y);
    }

    if (shelfEnabled)
        y = shelf.processSample (channel, y);

    return y;
}

void BbdDelayLine::run (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
#if defined(__SSE2__)
    if (! lanes)
    {
        runScalar (in0, in1, out0, out1, n);
        return;
    }

    // The two channels side by side in the low lanes of one register, every operation the
    // scalar path's in the same order; the delay taps and pushes stay per channel.
    shelf.designIfStale();
    const __m128 b0 = _mm_set1_ps (shelf.getB (0)), b1 = _mm_set1_ps (shelf.getB (1)), b2 = _mm_set1_ps (shelf.getB (2));
    const __m128 a1 = _mm_set1_ps (shelf.getA (1)), a2 = _mm_set1_ps (shelf.getA (2));
    const __m128 keep = _mm_set1_ps (1.0f - holdMix);
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), three = _mm_set1_ps (3.0f);
    const __m128 sixth = _mm_set1_ps (6.0f), half = _mm_set1_ps (0.5f);
    const __m128 signBit = _mm_set1_ps (-0.0f);

    auto pair = [] (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); };
    auto loadPair = [] (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); };

    __m128 z1[numSections], z2[numSections];
    for (size_t k = 0; k < (size_t) numSections; ++k)
    {
        z1[k] = pair (sections[k].stateOne (0), sections[k].stateOne (1));
        z2[k] = pair (sections[k].stateTwo (0), sections[k].stateTwo (1));
    }
    float* shelfState0 = shelf.getState (0);
    float* shelfState1 = shelf.getState (1);
    __m128 s0 = pair (shelfState0[0], shelfState1[0]);
    __m128 s1 = pair (shelfState0[1], shelfState1[1]);
    __m128 held = pair (heldValue[0], heldValue[1]);
    int counter0 = holdCounter[0], counter1 = holdCounter[1];

    const float* lineData[numChannels] = { lines[0].buffer.data(), lines[1].buffer.data() };

    auto taps = [&] (int i) noexcept
    {
        // The taps and fractions meet in registers: through memory, two single stores read back
        // as one pair would stall the load.
        __m128 tap[4][numChannels];
        __m128 fraction[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            auto& line = lines[(size_t) c];
            const float wanted = stretch.delay[i][c];
            const float delay = wanted < 0.0f ? 0.0f : ((float) (totalSize - 1) < wanted ? (float) (totalSize - 1) : wanted);
            int delayInt = static_cast<int> (delay);
            float delayFrac = delay - (float) delayInt;
            if (delayInt >= 1)
            {
                delayFrac++;
                delayInt--;
            }
            const int index = line.readPos + delayInt;
            const float* samples = lineData[c];
            if (index + 3 >= totalSize)
            {
                for (int t = 0; t < 4; ++t)
                    tap[t][c] = _mm_set_ss (samples[(index + t) % totalSize]);
            }
            else
            {
                for (int t = 0; t < 4; ++t)
                    tap[t][c] = _mm_set_ss (samples[index + t]);
            }
            fraction[c] = _mm_set_ss (delayFrac);
            line.readPos = line.readPos == 0 ? totalSize - 1 : line.readPos - 1;
        }

        auto join = [] (const __m128* v) noexcept { return _mm_unpacklo_ps (v[0], v[1]); };
        const __m128 f = join (fraction);
        const __m128 d1 = _mm_sub_ps (f, one);
        const __m128 d2 = _mm_sub_ps (f, two);
        const __m128 d3 = _mm_sub_ps (f, three);
        const __m128 minusD1 = _mm_xor_ps (d1, signBit);
        const __m128 c1 = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), sixth);
        const __m128 c2 = _mm_mul_ps (_mm_mul_ps (d2, d3), half);
        const __m128 c3 = _mm_mul_ps (_mm_mul_ps (minusD1, d3), half);
        const __m128 c4 = _mm_div_ps (_mm_mul_ps (d1, d2), sixth);
        const __m128 inner = _mm_add_ps (_mm_add_ps (_mm_mul_ps (join (tap[1]), c2), _mm_mul_ps (join (tap[2]), c3)),
                                         _mm_mul_ps (join (tap[3]), c4));
        return _mm_add_ps (_mm_mul_ps (join (tap[0]), c1), _mm_mul_ps (f, inner));
    };

    auto section = [&] (size_t k, int i, __m128 x) noexcept
    {
        const __m128 g = loadPair (stretch.g[i]);
        const __m128 hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (loadPair (stretch.r2PlusG[k][i]), z1[k])), z2[k]),
                                      loadPair (stretch.h[k][i]));
        const __m128 ghp = _mm_mul_ps (g, hp);
        const __m128 bp = _mm_add_ps (ghp, z1[k]);
        z1[k] = _mm_add_ps (bp, ghp);
        const __m128 gbp = _mm_mul_ps (g, bp);
        const __m128 lp = _mm_add_ps (gbp, z2[k]);
        z2[k] = _mm_add_ps (lp, gbp);
        return lp;
    };

    auto hold = [&] (int i, __m128 y) noexcept
    {
        const bool take0 = ++counter0 >= stretch.holdPeriod[i][0];
        const bool take1 = ++counter1 >= stretch.holdPeriod[i][1];
        if (take0) counter0 = 0;
        if (take1) counter1 = 0;
        const __m128 take = _mm_castsi128_ps (_mm_setr_epi32 (take0 ? -1 : 0, take1 ? -1 : 0, 0, 0));
        held = _mm_or_ps (_mm_and_ps (take, y), _mm_andnot_ps (take, held));
        return _mm_add_ps (held, _mm_mul_ps (_mm_sub_ps (y, held), keep));
    };

    // The stages run skewed: at step t the taps take sample t, section k sample t - 1 - k and the
    // shelf sample t - 5, each from what the stage before it made one step earlier. Every sample
    // still meets its operations in order, and the stages of one step, being on different
    // samples, run side by side.
    constexpr int stageCount = numSections + 2;
    __m128 carry[stageCount - 1];
    for (auto& v : carry)
        v = _mm_setzero_ps();

    for (int t = 0; t < n + stageCount - 1; ++t)
    {
        __m128 fresh[stageCount - 1];
        for (auto& v : fresh)
            v = _mm_setzero_ps();

        if (t < n)
        {
            fresh[0] = taps (t);
            push (0, in0[t]);
            push (1, in1[t]);
        }

        for (size_t k = 0; k < (size_t) numSections; ++k)
        {
            const int i = t - 1 - (int) k;
            if (i >= 0 && i < n)
            {
                const __m128 y = section (k, i, carry[k]);
                fresh[k + 1] = k == 0 ? hold (i, y) : y;
            }
        }

        if (const int i = t - (stageCount - 1); i >= 0)
        {
            const __m128 y = carry[numSections];
            const __m128 shelved = _mm_add_ps (_mm_mul_ps (b0, y), s0);
            s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, y), _mm_mul_ps (a1, shelved)), s1);
            s1 = _mm_sub_ps (_mm_mul_ps (b2, y), _mm_mul_ps (a2, shelved));
            out0[i] = _mm_cvtss_f32 (shelved);
            out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (shelved, shelved, 1));
        }

        for (int k = 0; k < stageCount - 1; ++k)
            carry[k] = fresh[k];
    }

    auto lane = [] (__m128 v, int index) noexcept
    {
        alignas (16) float values[4];
        _mm_store_ps (values, v);
        return values[index];
    };
    for (size_t k = 0; k < (size_t) numSections; ++k)
        for (int c = 0; c < numChannels; ++c)
        {
            sections[k].stateOne (c) = lane (z1[k], c);
            sections[k].stateTwo (c) = lane (z2[k], c);
        }
    shelfState0[0] = lane (s0, 0);
    shelfState1[0] = lane (s0, 1);
    shelfState0[1] = lane (s1, 0);
    shelfState1[1] = lane (s1, 1);
    heldValue[0] = lane (held, 0);
    heldValue[1] = lane (held, 1);
    holdCounter[0] = counter0;
    holdCounter[1] = counter1;
#else
    runScalar (in0, in1, out0, out1, n);
#endif
}

void BbdDelayLine::runScalar (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    shelf.designIfStale();
    const float b0 = shelf.getB (0), b1 = shelf.getB (1), b2 = shelf.getB (2);
    const float a1 = shelf.getA (1), a2 = shelf.getA (2);
    const float keep = 1.0f - holdMix;

    const float* inputs[numChannels] = { in0, in1 };
    float* outputs[numChannels] = { out0, out1 };

    // The channels share nothing here: each runs its whole stretch in turn, its states in
    // registers.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto c = (size_t) channel;
        const float* in = inputs[c];
        float* out = outputs[c];

        float z1[numSections], z2[numSections];
        for (size_t k = 0; k < (size_t) numSections; ++k)
        {
            z1[k] = sections[k].stateOne (channel);
            z2[k] = sections[k].stateTwo (channel);
        }
        float* shelfState = shelf.getState (channel);
        float s0 = shelfState[0], s1 = shelfState[1];
        int counter = holdCounter[c];
        float held = heldValue[c];

        for (int i = 0; i < n; ++i)
        {
            float y = pop (channel, stretch.delay[i][c]);
            y = lowPassStep (y, stretch.g[i][c], stretch.r2PlusG[0][i][c], stretch.h[0][i][c], z1[0], z2[0]);

            if (++counter >= stretch.holdPeriod[i][c])
            {
                counter = 0;
                held = y;
            }
            y = held + (y - held) * keep;

            for (size_t k = 1; k < (size_t) numSections; ++k)
                y = lowPassStep (y, stretch.g[i][c], stretch.r2PlusG[k][i][c], stretch.h[k][i][c], z1[k], z2[k]);

            const float shelved = b0 * y + s0;
            s0 = b1 * y - a1 * shelved + s1;
            s1 = b2 * y - a2 * shelved;
            out[i] = shelved;

            push (channel, in[i]);
        }

        for (size_t k = 0; k < (size_t) numSections; ++k)
        {
            sections[k].stateOne (channel) = z1[k];
            sections[k].stateTwo (channel) = z2[k];
        }
        shelfState[0] = s0;
        shelfState[1] = s1;
        holdCounter[c] = counter;
        heldValue[c] = held;
    }
}
