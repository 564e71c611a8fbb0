// Synthesises the spring reverb's stereo impulse response, "Helixon_stereo.wav".
//
// Deterministic: a fixed-seed integer generator, no clock, no platform randomness, so every
// build embeds the same response (up to the last bit of the platform's cos/sin).
//
// Model, per channel:
//   1. Two springs of a tank, each a dispersive feedback loop written in the frequency domain:
//      H(f) = e^(-2 pi i f t0) / (1 - rho(f) e^(-i theta(f))), theta(f) = 2 pi (T f + d f^3 / (3 F^2)).
//      T (30-45 ms) is the round trip; the f^3 term makes the group delay grow with frequency
//      (d (f/F)^2 per trip), so each echo is a chirp, more smeared than the one before.
//      rho(f) loses more per trip at high frequencies, so the highs die first.
//   2. A diffuse part: band-split noise whose high band decays faster than its low band.
//   3. The sum is flattened by its own 120 ms RMS and multiplied by the target envelope: a 1 ms
//      fade-in at the onset, a rise to the peak at 65 ms, then -20 dB at 1.45 s and -60 dB at
//      5.15 s (two straight slopes in dB), carried on to the end of the 6 s without fading out.
//   4. Band-limited (flat to 6 kHz, raised-cosine roll-off to nothing at 9 kHz, DC removed),
//      scaled to its channel's L2 norm, and the diffuse share chosen so the peak is about 0.25.
//   5. The last 2 ms get a small bump (1e-4) so the final samples stay above the convolver's
//      trim threshold after the engine's normalising gain: the whole 6 s are used.
// The right channel starts at 12 ms, the left 36 ms later; their springs differ.
//
// Usage: velk_irgen <output.wav>

#include "engine/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int frameCount = 288000;  // 6 s
constexpr int fftSize = 1 << 19;    // 10.9 s: room for the band-limit's smear past the end
constexpr int binCount = fftSize / 2 + 1;
constexpr double pi = 3.14159265358979323846;
constexpr double peakTarget = 0.25;
constexpr double peakSeconds = 0.065;
constexpr double kneeTarget = 1.45;    // seconds to -20 dB
constexpr double lateTarget = 5.15;    // seconds to -60 dB

/** xorshift64*: small, fixed, and the same on every platform. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    std::uint32_t next() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (std::uint32_t) ((state * 2685821657736338717ull) >> 32);
    }

    /** Uniform in (0, 1). */
    double uniform() noexcept { return ((double) next() + 0.5) / 4294967296.0; }

    double gaussian() noexcept
    {
        const double u = uniform(), v = uniform();
        return std::sqrt (-2.0 * std::log (u)) * std::cos (2.0 * pi * v);
    }

private:
    std::uint64_t state;
};

struct Spring
{
    double extraDelay;    // seconds after the channel's onset
    double roundTrip;     // seconds
    double dispersion;    // extra group delay per trip at 4 kHz, seconds
    double weight;
};

struct ChannelDesign
{
    double onset;          // seconds
    Spring springs[2];
    double norm;           // L2 norm of the channel
    std::uint64_t seed;
};

struct Spectrum
{
    std::vector<float> re = std::vector<float> (binCount, 0.0f);
    std::vector<float> im = std::vector<float> (binCount, 0.0f);
};

kestrix::details::OouraFFT& transform()
{
    static kestrix::details::OouraFFT fft;
    static bool ready = fft.init (fftSize);
    (void) ready;
    return fft;
}

double binFrequency (int k) { return (double) k * sampleRate / fftSize; }

/** Flat to 6 kHz, nothing from 9 kHz; a gentle low cut keeps the tank's thin bass. */
double bandShape (double f)
{
    double g = 1.0;

    if (f >= 9000.0)
        return 0.0;

    if (f > 6000.0)
        g *= 0.5 * (1.0 + std::cos (pi * (f - 6000.0) / 3000.0));

    const double lowCut = (f / 90.0) * (f / 90.0);
    g *= lowCut / (1.0 + lowCut);
    g /= std::sqrt (1.0 + (f / 2500.0) * (f / 2500.0));
    return g;
}

/** Seconds for 60 dB of decay per trip budget: 4 s in the bass, much shorter in the highs. */
double decaySeconds (double f)
{
    const double x = f / 6000.0;
    return 1.0 / (1.0 / 4.0 + (1.0 / 1.2 - 1.0 / 4.0) * x * x);
}

std::vector<float> toTime (const Spectrum& s)
{
    std::vector<float> x (fftSize);
    transform().ifft (x.data(), s.re.data(), s.im.data());
    return x;
}

std::vector<double> springTrain (const ChannelDesign& design)
{
    Spectrum s;

    for (int k = 1; k < binCount - 1; ++k)
    {
        const double f = binFrequency (k);
        const double shape = bandShape (f);

        if (shape == 0.0)
            continue;

        double sumRe = 0.0, sumIm = 0.0;

        for (const Spring& spring : design.springs)
        {
            const double t0 = design.onset + spring.extraDelay;
            const double lossDb = -60.0 * spring.roundTrip / decaySeconds (f);
            const double rho = std::pow (10.0, lossDb / 20.0);
            const double theta = 2.0 * pi * (spring.roundTrip * f + spring.dispersion * f * f * f / (3.0 * 4000.0 * 4000.0));

            // e^(-2 pi i f t0) / (1 - rho e^(-i theta))
            const double dRe = 1.0 - rho * std::cos (theta);
            const double dIm = rho * std::sin (theta);
            const double dNorm = dRe * dRe + dIm * dIm;
            const double qRe = dRe / dNorm, qIm = -dIm / dNorm;
            const double phase = -2.0 * pi * f * t0;
            const double pRe = std::cos (phase), pIm = std::sin (phase);

            sumRe += spring.weight * (pRe * qRe - pIm * qIm);
            sumIm += spring.weight * (pRe * qIm + pIm * qRe);
        }

        s.re[(size_t) k] = (float) (shape * sumRe);
        s.im[(size_t) k] = (float) (shape * sumIm);
    }

    const std::vector<float> x = toTime (s);
    return std::vector<double> (x.begin(), x.begin() + frameCount);
}

/** Noise split at 2 kHz; each band decays at its own rate from the onset. */
std::vector<double> diffuseTail (const ChannelDesign& design)
{
    Random random (design.seed);
    std::vector<float> white (fftSize, 0.0f);

    for (int i = 0; i < frameCount; ++i)
        white[(size_t) i] = (float) random.gaussian();

    Spectrum full;
    transform().fft (white.data(), full.re.data(), full.im.data());

    Spectrum low, high;

    for (int k = 0; k < binCount; ++k)
    {
        const double f = binFrequency (k);
        const double shape = bandShape (f);
        const double split = 1.0 / (1.0 + std::pow (f / 2000.0, 4.0));
        low.re[(size_t) k] = (float) (full.re[(size_t) k] * shape * split);
        low.im[(size_t) k] = (float) (full.im[(size_t) k] * shape * split);
        high.re[(size_t) k] = (float) (full.re[(size_t) k] * shape * (1.0 - split));
        high.im[(size_t) k] = (float) (full.im[(size_t) k] * shape * (1.0 - split));
    }

    const std::vector<float> lowTime = toTime (low);
    const std::vector<float> highTime = toTime (high);
    std::vector<double> x ((size_t) frameCount, 0.0);
    const double lowRate = std::log (10.0) * 3.0 / decaySeconds (500.0);   // 60 dB = 10^3 in amplitude
    const double highRate = std::log (10.0) * 3.0 / decaySeconds (5000.0);

    for (int i = 0; i < frameCount; ++i)
    {
        const double t = (double) i / sampleRate - design.onset;

        if (t < 0.0)
            continue;

        x[(size_t) i] = lowTime[(size_t) i] * std::exp (-lowRate * t) + 1.5 * highTime[(size_t) i] * std::exp (-highRate * t);
    }

    return x;
}

/** Where the two slopes of the decay land; the generator calibrates them so the measured
    decay (see measureDecay) meets the targets. */
struct DecayShape
{
    double kneeSeconds = kneeTarget;   // -20 dB
    double lateSeconds = lateTarget;   // -60 dB
};

/** The level the response follows, as an amplitude factor: a 1 ms fade-in, a rise to the
    first strong arrival at 65 ms (a bump that makes it the loudest moment), then two slopes. */
double targetEnvelope (double t, double onset, const DecayShape& decay)
{
    if (t < onset)
        return 0.0;

    const double fadeIn = std::min (1.0, (t - onset) / 0.001);
    const double fade = 0.5 * (1.0 - std::cos (pi * fadeIn));
    const double bumpPosition = (t - peakSeconds) / 0.018;
    const double bump = 1.0 + 1.2 * std::exp (-bumpPosition * bumpPosition);

    if (t < peakSeconds)
    {
        const double rise = (t - onset) / (peakSeconds - onset);
        return fade * bump * (0.45 + 0.55 * std::sin (0.5 * pi * rise));
    }

    double db;

    if (t < decay.kneeSeconds)
        db = -20.0 * (t - peakSeconds) / (decay.kneeSeconds - peakSeconds);
    else
        db = -20.0 - 40.0 * (t - decay.kneeSeconds) / (decay.lateSeconds - decay.kneeSeconds);

    return fade * bump * std::pow (10.0, db / 20.0);
}

/** Divides out the signal's own level (120 ms running RMS) so the envelope alone sets it. */
void flatten (std::vector<double>& x)
{
    const int window = sampleRate * 120 / 1000;
    std::vector<double> prefix (x.size() + 1, 0.0);

    for (size_t i = 0; i < x.size(); ++i)
        prefix[i + 1] = prefix[i] + x[i] * x[i];

    std::vector<double> level (x.size());
    double highest = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const size_t a = i >= (size_t) window / 2 ? i - (size_t) window / 2 : 0;
        const size_t b = std::min (x.size(), i + (size_t) window / 2);
        level[i] = std::sqrt ((prefix[b] - prefix[a]) / (double) (b - a));
        highest = std::max (highest, level[i]);
    }

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = level[i] > 1e-12 * highest ? x[i] / level[i] : 0.0;
}

void bandLimit (std::vector<double>& x)
{
    std::vector<float> padded (fftSize, 0.0f);

    for (size_t i = 0; i < x.size(); ++i)
        padded[i] = (float) x[i];

    Spectrum s;
    transform().fft (padded.data(), s.re.data(), s.im.data());

    for (int k = 0; k < binCount; ++k)
    {
        const double f = binFrequency (k);
        double g = f >= 9000.0 ? 0.0 : f > 6000.0 ? 0.5 * (1.0 + std::cos (pi * (f - 6000.0) / 3000.0)) : 1.0;

        if (f < 20.0)
            g *= 0.5 * (1.0 - std::cos (pi * f / 20.0));

        s.re[(size_t) k] *= (float) g;
        s.im[(size_t) k] *= (float) g;
    }

    const std::vector<float> y = toTime (s);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i];

    double mean = 0.0;

    for (double v : x)
        mean += v;

    mean /= (double) x.size();

    for (double& v : x)
        v -= mean;
}

double peakOf (const std::vector<double>& x)
{
    double p = 0.0;

    for (double v : x)
        p = std::max (p, std::abs (v));

    return p;
}

void scaleToNorm (std::vector<double>& x, double norm)
{
    double energy = 0.0;

    for (double v : x)
        energy += v * v;

    const double g = norm / std::sqrt (energy);

    for (double& v : x)
        v *= g;
}

std::vector<double> shapeChannel (const std::vector<double>& train, const std::vector<double>& diffuse,
                                  const ChannelDesign& design, const DecayShape& decay, double diffuseShare)
{
    std::vector<double> x (train.size());

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = train[i] + diffuseShare * diffuse[i];

    flatten (x);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= targetEnvelope ((double) i / sampleRate, design.onset, decay);

    bandLimit (x);
    scaleToNorm (x, design.norm);
    return x;
}

std::vector<double> synthesiseChannel (const ChannelDesign& design, const DecayShape& decay)
{
    std::vector<double> train = springTrain (design);
    std::vector<double> diffuse = diffuseTail (design);
    scaleToNorm (train, 1.0);
    scaleToNorm (diffuse, 1.0);

    // More of the diffuse part lowers the crest of the early chirps; pick the share whose peak
    // lands on the target.
    double low = 0.0, high = 8.0;
    std::vector<double> x = shapeChannel (train, diffuse, design, decay, low);

    if (peakOf (x) > peakTarget)
    {
        for (int step = 0; step < 18; ++step)
        {
            const double share = 0.5 * (low + high);
            x = shapeChannel (train, diffuse, design, decay, share);

            if (peakOf (x) > peakTarget)
                low = share;
            else
                high = share;
        }

        x = shapeChannel (train, diffuse, design, decay, high);
    }

    // Keep the last samples clear of the trim threshold: a 2 ms bump of 1e-4 (-80 dBFS).
    const int bumpLength = sampleRate / 500;
    double tailSum = 0.0;

    for (int i = frameCount - bumpLength; i < frameCount; ++i)
        tailSum += x[(size_t) i];

    const double sign = tailSum < 0.0 ? -1.0 : 1.0;

    for (int i = 0; i < bumpLength; ++i)
    {
        const double ramp = 0.5 * (1.0 - std::cos (pi * (double) (i + 1) / bumpLength));
        x[(size_t) (frameCount - bumpLength + i)] += sign * 1e-4 * ramp;
    }

    return x;
}

/** Decay as the response's tests measure it: the energy of both channels in 100 ms windows
    (one per 10 ms) relative to the loudest window; the first window centres after it at
    -20 dB and -60 dB. */
void measureDecay (const std::vector<double>& left, const std::vector<double>& right, double& at20, double& at60)
{
    const int window = sampleRate / 10, hop = sampleRate / 100;
    std::vector<double> prefix ((size_t) frameCount + 1, 0.0);

    for (int i = 0; i < frameCount; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + left[(size_t) i] * left[(size_t) i] + right[(size_t) i] * right[(size_t) i];

    std::vector<double> energy;

    for (int centre = 0; centre < frameCount; centre += hop)
    {
        const int a = std::max (0, centre - window / 2);
        const int b = std::min (frameCount, centre + window / 2);
        energy.push_back ((prefix[(size_t) b] - prefix[(size_t) a]) / (double) (b - a));
    }

    const size_t top = (size_t) (std::max_element (energy.begin(), energy.end()) - energy.begin());
    at20 = at60 = (double) frameCount / sampleRate;
    bool found20 = false;

    for (size_t i = top; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / energy[top] + 1e-300);
        const double t = (double) i * hop / sampleRate;

        if (! found20 && db <= -20.0)
        {
            at20 = t;
            found20 = true;
        }

        if (db <= -60.0)
        {
            at60 = t;
            break;
        }
    }
}

void put16 (std::vector<unsigned char>& out, unsigned v)
{
    out.push_back ((unsigned char) (v & 0xff));
    out.push_back ((unsigned char) ((v >> 8) & 0xff));
}

void put32 (std::vector<unsigned char>& out, unsigned v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

void putTag (std::vector<unsigned char>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

std::vector<unsigned char> encodeWav (const std::vector<double>& left, const std::vector<double>& right)
{
    constexpr unsigned channels = 2, bytesPerSample = 3;
    constexpr unsigned dataBytes = frameCount * channels * bytesPerSample;
    std::vector<unsigned char> out;
    out.reserve (44 + dataBytes);

    putTag (out, "RIFF");
    put32 (out, 36 + dataBytes);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put32 (out, 16);
    put16 (out, 1);  // integer PCM
    put16 (out, channels);
    put32 (out, sampleRate);
    put32 (out, sampleRate * channels * bytesPerSample);
    put16 (out, channels * bytesPerSample);
    put16 (out, 24);
    putTag (out, "data");
    put32 (out, dataBytes);

    for (int i = 0; i < frameCount; ++i)
    {
        for (const auto* channel : { &left, &right })
        {
            const double scaled = std::round ((*channel)[(size_t) i] * 8388608.0);
            const auto v = (std::int32_t) std::max (-8388608.0, std::min (8388607.0, scaled));
            const auto u = (std::uint32_t) v;
            out.push_back ((unsigned char) (u & 0xff));
            out.push_back ((unsigned char) ((u >> 8) & 0xff));
            out.push_back ((unsigned char) ((u >> 16) & 0xff));
        }
    }

    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velk_irgen <output.wav>\n");
        return 2;
    }

    const ChannelDesign leftDesign { 0.048,
                                     { { 0.0, 0.0375, 0.0019, 1.0 }, { 0.0011, 0.0430, 0.0013, 0.5 } },
                                     4.2917,
                                     0x5eed0001c0ffee11ull };
    const ChannelDesign rightDesign { 0.012,
                                      { { 0.0, 0.0335, 0.0016, 1.0 }, { 0.0017, 0.0405, 0.0022, 0.55 } },
                                      3.9750,
                                      0x5eed0002badcafe5ull };

    // The early bump and the echo pattern move the measured decay a little off the designed
    // slopes; two corrections bring it onto the targets.
    DecayShape decay;
    std::vector<double> left, right;

    for (int pass = 0; pass < 3; ++pass)
    {
        left = synthesiseChannel (leftDesign, decay);
        right = synthesiseChannel (rightDesign, decay);

        if (pass == 2)
            break;

        double at20 = 0.0, at60 = 0.0;
        measureDecay (left, right, at20, at60);
        decay.kneeSeconds += kneeTarget - at20;
        decay.lateSeconds += lateTarget - at60;
    }
    const std::vector<unsigned char> wav = encodeWav (left, right);

    std::FILE* file = std::fopen (argv[1], "wb");

    if (file == nullptr)
    {
        std::fprintf (stderr, "velk_irgen: cannot write %s\n", argv[1]);
        return 1;
    }

    const bool written = std::fwrite (wav.data(), 1, wav.size(), file) == wav.size();
    const bool closed = std::fclose (file) == 0;

    if (! (written && closed))
    {
        std::fprintf (stderr, "velk_irgen: failed writing %s\n", argv[1]);
        return 1;
    }

    std::printf ("velk_irgen: %s, %zu bytes, peaks %.4f / %.4f\n", argv[1], wav.size(), peakOf (left), peakOf (right));
    return 0;
}
