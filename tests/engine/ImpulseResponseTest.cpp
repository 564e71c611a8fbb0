// What the embedded spring response must be: its file format, and the sound properties the
// convolution engine and the spring module rely on.
//
// Measures used here:
//   level(t): energy of both channels in a 100 ms window centred at t, in dB relative to the
//             loudest such window; decay times are the first window centres after the peak at
//             which level(t) falls to -20 dB and -60 dB.
//   onset:    the first sample whose magnitude reaches 1 % (-40 dB) of the channel's peak.

#include "engine/ConvolverEngine.h"
#include "engine/RealFft.h"
#include "resources/ir/SpringImpulseResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// An integer, so the sample counts derived from it divide exactly: rate / 1000 is 48 samples for 1
// ms. Where seconds are wanted, one operand must be a double.
constexpr int rate = 48000;
// Six seconds at 48 kHz. The helpers below loop to this constant, not to the decoded buffer's
// length, so it must match the file; the wave file test compares the two.
constexpr int frames = 288000;

const unsigned char* bytes()
{
    return reinterpret_cast<const unsigned char*> (velk::resources::springImpulseResponseData);
}

// Builds a little-endian value byte by byte, so neither the host's byte order nor the offset's
// alignment matters. For example, the bytes 80 BB 00 00 (hex) give 128 + 187 * 256 = 48000.
// Reading through unsigned char keeps bytes above 127 from being sign-extended.
std::uint32_t read32 (int offset)
{
    const unsigned char* b = bytes() + offset;
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}

std::uint32_t read16 (int offset)
{
    const unsigned char* b = bytes() + offset;
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8);
}

// Compares exactly four characters and leaves out the terminator, so the trailing space in "fmt "
// counts.
bool tagAt (int offset, const char* tag)
{
    return std::memcmp (bytes() + offset, tag, 4) == 0;
}

/** The response as the framework's WAV reader gives it, read once. */
const juce::AudioBuffer<float>& response()
{
    // The lambda runs on the first call only, and later calls share the decoded buffer. If no
    // reader can be made, the buffer stays empty.
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            new juce::MemoryInputStream (velk::resources::springImpulseResponseData,
                                         (std::size_t) velk::resources::springImpulseResponseSize, false),
            true));

        if (reader != nullptr)
        {
            b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        }

        return b;
    }();
    return buffer;
}

// Square root of the summed squares, not divided by the length, so it measures the channel's total
// energy and not its average level.
double norm (int channel)
{
    double e = 0.0;
    const float* x = response().getReadPointer (channel);

    for (int i = 0; i < frames; ++i)
        e += (double) x[i] * x[i];

    return std::sqrt (e);
}

float peak (int channel)
{
    return response().getMagnitude (channel, 0, frames);
}

// The threshold follows the channel's own peak, so a level difference between the channels doesn't
// shift their onsets: a peak of 0.25 gives 0.0025. A silent channel returns 0, because its
// threshold is 0 as well.
int onset (int channel)
{
    const float threshold = 0.01f * peak (channel);
    const float* x = response().getReadPointer (channel);

    for (int i = 0; i < frames; ++i)
        if (std::abs (x[i]) >= threshold)
            return i;

    return -1;
}

/** Energy of both channels in windows of `window` samples, one per `hop`, by window centre. */
std::vector<double> windowEnergy (int window, int hop)
{
    // prefix[i] holds the energy of the samples before i, so a window's energy is one subtraction
    // however long the window is.
    std::vector<double> prefix ((std::size_t) frames + 1, 0.0);
    const float* l = response().getReadPointer (0);
    const float* r = response().getReadPointer (1);

    for (int i = 0; i < frames; ++i)
        prefix[(std::size_t) i + 1] = prefix[(std::size_t) i] + (double) l[i] * l[i] + (double) r[i] * r[i];

    std::vector<double> e;

    for (int centre = 0; centre < frames; centre += hop)
    {
        // Windows are cut off at both ends of the response, and dividing by the length actually
        // covered keeps them comparable. With a window of 4800, the one centred at 0 covers
        // samples 0 to 2399 and is divided by 2400.
        const int a = std::max (0, centre - window / 2);
        const int b = std::min (frames, centre + window / 2);
        e.push_back ((prefix[(std::size_t) b] - prefix[(std::size_t) a]) / (double) (b - a));
    }

    return e;
}

/** Energy of one channel between two frequencies, from a Hann-windowed segment. */
double bandEnergy (int channel, int start, double lowHz, double highHz)
{
    // 16384 samples last about 0.34 s and give bins about 2.9 Hz apart. The caller must leave that
    // many samples after start, as nothing here checks the end of the response.
    constexpr int n = 16384;
    kestrix::details::OouraFFT fft;
    fft.init (n);
    std::vector<float> x (n), re (n / 2 + 1), im (n / 2 + 1);
    const float* in = response().getReadPointer (channel);

    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = in[start + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));

    fft.fft (x.data(), re.data(), im.data());
    double e = 0.0;

    for (int k = 0; k <= n / 2; ++k)
    {
        const double f = (double) k * rate / n;

        // The lower edge is included and the upper one is not, so adjoining bands never share a
        // bin. The sum is left unscaled, so only ratios between results of this function mean
        // anything.
        if (f >= lowHz && f < highHz)
            e += (double) re[(std::size_t) k] * re[(std::size_t) k] + (double) im[(std::size_t) k] * im[(std::size_t) k];
    }

    return e;
}

/** Lag (in samples) of the strongest repetition of the channel's envelope within 20..60 ms. */
int repetitionLag (int channel)
{
    const float* x = response().getReadPointer (channel);
    // Starts 10 ms after the onset, so the silence before it and the first attack don't weigh on
    // the correlation.
    const int start = onset (channel) + rate / 100;
    const int length = rate / 2;
    const int smoothing = rate / 1000;
    std::vector<double> envelope ((std::size_t) length, 0.0);

    // Each envelope point sums the magnitudes of 48 samples (1 ms), which hides the waveform's own
    // cycles and leaves the echoes' outline.
    for (int i = 0; i < length; ++i)
    {
        double s = 0.0;

        for (int j = 0; j < smoothing; ++j)
            s += std::abs (x[start + i + j]);

        envelope[(std::size_t) i] = s;
    }

    double mean = 0.0;

    for (double v : envelope)
        mean += v;

    mean /= length;

    // The envelope is never negative, so with its mean left in, every lag would score high and the
    // echo peaks would barely stand out.
    for (double& v : envelope)
        v -= mean;

    int bestLag = 0;
    double best = -1e300;

    for (int lag = rate / 50; lag <= rate * 60 / 1000; ++lag)
    {
        double c = 0.0;

        for (int i = 0; i + lag < length; ++i)
            c += envelope[(std::size_t) i] * envelope[(std::size_t) (i + lag)];

        // Longer lags have fewer overlapping pairs, 21120 at 60 ms against 23040 at 20 ms, so the
        // average is compared, not the sum.
        c /= (double) (length - lag);

        // The strict comparison keeps the shortest lag on a tie.
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }

    return bestLag;
}
} // namespace

TEST (ImpulseResponse, IsACanonicalStereo24BitWaveFile)
{
    // Fatal on mismatch, since the reads below use fixed offsets. The size is the 44-byte header
    // plus 288000 frames of 6 bytes.
    ASSERT_EQ (velk::resources::springImpulseResponseSize, 1728044);
    EXPECT_STREQ (velk::resources::springImpulseResponseName, "Helixon_stereo.wav");

    EXPECT_TRUE (tagAt (0, "RIFF"));
    // The RIFF size leaves out the tag and the size field themselves: 1728044 - 8.
    EXPECT_EQ (read32 (4), 1728036u);
    EXPECT_TRUE (tagAt (8, "WAVE"));
    EXPECT_TRUE (tagAt (12, "fmt "));
    EXPECT_EQ (read32 (16), 16u);
    EXPECT_EQ (read16 (20), 1u);  // integer PCM
    EXPECT_EQ (read16 (22), 2u);
    EXPECT_EQ (read32 (24), 48000u);
    // Bytes per second: each frame is two channels of three bytes.
    EXPECT_EQ (read32 (28), 48000u * 6u);
    EXPECT_EQ (read16 (32), 6u);
    EXPECT_EQ (read16 (34), 24u);
    EXPECT_TRUE (tagAt (36, "data"));
    EXPECT_EQ (read32 (40), 1728000u);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::MemoryInputStream (velk::resources::springImpulseResponseData,
                                     (std::size_t) velk::resources::springImpulseResponseSize, false),
        true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, frames);
    EXPECT_FALSE (reader->usesFloatingPointData);
}

TEST (ImpulseResponse, LevelsSuitTheNormaliser)
{
    const double left = norm (0), right = norm (1);
    RecordProperty ("normLeft", std::to_string (left));
    RecordProperty ("normRight", std::to_string (right));
    RecordProperty ("peakLeft", std::to_string (peak (0)));
    RecordProperty ("peakRight", std::to_string (peak (1)));
    EXPECT_NEAR (left, 4.2917, 0.01);
    EXPECT_NEAR (right, 3.9750, 0.01);

    // The normaliser's gain, 1 / the louder norm, sits well inside its 0.005 .. 2 clamp.
    const double g = 1.0 / std::max (left, right);
    EXPECT_NEAR (g, 0.2330, 0.001);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        EXPECT_GT (peak (ch), 0.2f);
        EXPECT_LT (peak (ch), 0.3f);

        // The mean limit of 1e-6 over 288000 frames keeps the plain sum, which is the response's
        // gain for a constant input, below 0.288 before normalising.
        double sum = 0.0;
        const float* x = response().getReadPointer (ch);

        for (int i = 0; i < frames; ++i)
            sum += x[i];

        EXPECT_LT (std::abs (sum / frames), 1e-6) << "DC";
    }
}

TEST (ImpulseResponse, LeftStartsAbout36MillisecondsAfterRightAndEnergyPeaksNear65Milliseconds)
{
    const double rightOnset = onset (1) / (double) rate;
    const double leftOnset = onset (0) / (double) rate;
    RecordProperty ("onsetLeft", std::to_string (leftOnset));
    RecordProperty ("onsetRight", std::to_string (rightOnset));
    EXPECT_NEAR (leftOnset - rightOnset, 0.036, 0.002);
    // Also rejects the 0 of a silent channel and the -1 of a search that found nothing.
    EXPECT_GT (rightOnset, 0.0);

    const int hop = rate / 1000;
    // A 40 ms window, shorter than the 100 ms used for decay times: one of 100 ms centred at 65 ms
    // would reach from 15 to 115 ms and blur the peak's position.
    const auto energy = windowEnergy (rate * 40 / 1000, hop);
    const auto loudest = std::max_element (energy.begin(), energy.end()) - energy.begin();
    RecordProperty ("energyPeak", std::to_string ((double) loudest * hop / rate));
    EXPECT_NEAR ((double) loudest * hop / rate, 0.065, 0.012);
}

TEST (ImpulseResponse, DecaysBy20dBNear1_45sAnd60dBNear5_15sWithoutFadingOut)
{
    const int hop = rate / 100;
    const auto energy = windowEnergy (rate / 10, hop);
    const auto loudest = std::max_element (energy.begin(), energy.end());
    const double top = *loudest;

    // Searches from the loudest window onward, because the quiet windows before the peak could
    // also lie below the limit. A level never reached gives -1, which fails the checks on the
    // times.
    const auto crossing = [&] (double db)
    {
        for (auto it = loudest; it != energy.end(); ++it)
            if (10.0 * std::log10 (*it / top) <= db)
                return (double) (it - energy.begin()) * hop / rate;

        return -1.0;
    };

    RecordProperty ("minus20dB", std::to_string (crossing (-20.0)));
    RecordProperty ("minus60dB", std::to_string (crossing (-60.0)));
    // There are 600 windows, so this is index 594, centred at 5.94 s. The last few are cut short
    // by the end of the response, while this one is still whole.
    RecordProperty ("endLevel", std::to_string (10.0 * std::log10 (energy[energy.size() - 6] / top)));
    EXPECT_NEAR (crossing (-20.0), 1.45, 0.08);
    EXPECT_NEAR (crossing (-60.0), 5.15, 0.12);

    // The last window is still there: no fade to silence.
    EXPECT_GT (10.0 * std::log10 (energy[energy.size() - 6] / top), -80.0);
}

TEST (ImpulseResponse, EveryFrameIsUsedAfterTheEnginesGainAtEveryRate)
{
    for (const double processingRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (processingRate);
        kestrix::ConvolverEngine engine;
        ASSERT_TRUE (engine.loadImpulseResponseFromMemory (velk::resources::springImpulseResponseData,
                                                           (std::size_t) velk::resources::springImpulseResponseSize,
                                                           processingRate, 512, -1.0));
        // Six seconds at each rate: 264600, 288000 and 576000 samples. Equality shows that neither
        // the resampled response nor either convolver has dropped part of the tail.
        const int expected = (int) std::ceil (frames * processingRate / rate);
        EXPECT_EQ (engine.getResampledImpulse().getNumSamples(), expected);
        EXPECT_EQ (engine.getConvolver (0).getImpulseLength(), expected);
        EXPECT_EQ (engine.getConvolver (1).getImpulseLength(), expected);
    }
}

TEST (ImpulseResponse, IsBandLimitedBelow10kHz)
{
    // 524288 is the first power of two that holds all 288000 frames. The rest stays zero from the
    // vector's construction, so the second channel relies on the transform leaving its input
    // unchanged.
    constexpr int n = 1 << 19;
    kestrix::details::OouraFFT fft;
    ASSERT_TRUE (fft.init (n));
    std::vector<float> x (n, 0.0f), re (n / 2 + 1), im (n / 2 + 1);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        std::copy (response().getReadPointer (ch), response().getReadPointer (ch) + frames, x.begin());
        fft.fft (x.data(), re.data(), im.data());
        double total = 0.0, above = 0.0;

        for (int k = 0; k <= n / 2; ++k)
        {
            const double e = (double) re[(std::size_t) k] * re[(std::size_t) k] + (double) im[(std::size_t) k] * im[(std::size_t) k];
            total += e;

            if ((double) k * rate / n >= 10000.0)
                above += e;
        }

        // The tiny addend keeps the logarithm finite when nothing lies above 10 kHz; the result is
        // then -300 dB.
        RecordProperty (ch == 0 ? "above10kLeft" : "above10kRight", std::to_string (10.0 * std::log10 (above / total + 1e-30)));
        EXPECT_LT (10.0 * std::log10 (above / total + 1e-30), -40.0);
    }
}

TEST (ImpulseResponse, HighsDecayFasterThanLows)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        const int early = rate / 10, late = rate * 3 / 2;
        // Each tilt divides highs by lows within one segment, so the overall decay between 0.1 s
        // and 1.5 s cancels out. A change of -10 dB means the highs' share against the lows fell
        // tenfold.
        const double earlyTilt = bandEnergy (ch, early, 3000.0, 6000.0) / bandEnergy (ch, early, 200.0, 1000.0);
        const double lateTilt = bandEnergy (ch, late, 3000.0, 6000.0) / bandEnergy (ch, late, 200.0, 1000.0);
        RecordProperty (ch == 0 ? "tiltChangeLeft" : "tiltChangeRight", std::to_string (10.0 * std::log10 (lateTilt / earlyTilt)));
        EXPECT_LT (10.0 * std::log10 (lateTilt / earlyTilt), -10.0);
    }
}

TEST (ImpulseResponse, EchoesRepeatEvery30To45MillisecondsDifferentlyPerChannel)
{
    const int left = repetitionLag (0), right = repetitionLag (1);
    RecordProperty ("repetitionLeftMs", std::to_string (left * 1000.0 / rate));
    RecordProperty ("repetitionRightMs", std::to_string (right * 1000.0 / rate));

    // The search covers 20 to 60 ms, wider than the 30 to 45 ms accepted here (1440 to 2160
    // samples), so a wrong spacing can show up and fail.
    for (const int lag : { left, right })
    {
        EXPECT_GE (lag, rate * 30 / 1000);
        EXPECT_LE (lag, rate * 45 / 1000);
    }

    // The channels' spacings must differ by at least 96 samples, or 2 ms.
    EXPECT_GE (std::abs (left - right), rate * 2 / 1000) << left << " vs " << right;
}
