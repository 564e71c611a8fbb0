// Cost of the real FFT and of the spring reverb.
//
// BM_FftOoura / BM_FftJuce / BM_FftFftw: one forward and one inverse real transform of N
// samples (FFTW in double precision with FFTW_MEASURE plans; it is a reference only and never
// linked into the product).
// BM_Spring/<block>/<rate>: the spring module, stereo, mix 0.5, on, blocks handed out in real
// time. Counters: "core%" is the audio thread's share of one core in real time (the tail
// thread's share not included); "all_threads%" the whole process's CPU time over the same real
// time, the tail thread included; "worst%" the slowest block against its real-time budget,
// "p999%" the 99.9th percentile block, "heaviest%" the dearest place in the tail period at its
// cheapest over all periods (the systematic worst block, free of the machine's interruptions);
// "waits" and "wait_us" the audio thread's waits for the
// tail thread (count and total); "reclaimed" the tail jobs the audio thread took back from a
// thread that had not started them.
// BM_JuceConvolution/<block>/<rate>: juce::dsp::Convolution (uniform, zero latency) with the
// same normalised response, for comparison.
// BM_EffectChain: echo, drive, phaser and spring, all on, 48 kHz, 512-sample blocks.
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/RealFft.h"
#include "engine/SpringEffect.h"
#include "resources/ir/SpringImpulseResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#if VELK_BENCH_HAVE_FFTW
 #include <fftw3.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
std::vector<float> noise (std::size_t n, std::uint32_t seed)
{
    std::vector<float> x (n);

    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = ((float) (seed >> 8) / 8388608.0f - 1.0f) * 0.25f;
    }

    return x;
}

ParameterSmoother restingAt (float value, double rate)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

void fftArguments (benchmark::internal::Benchmark* b)
{
    for (int n = 64; n <= 4096; n *= 2)
        b->Arg (n);
}

void springArguments (benchmark::internal::Benchmark* b)
{
    for (const int block : { 16, 64, 512, 2048 })
        for (const int rate : { 44100, 96000 })
            b->Args ({ block, rate });

    b->Args ({ 512, 48000 });  // the product's reference set-up
}

/** CPU time of every thread of the process so far. */
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Times every block, handing them out at the pace of real time (as an audio device would, so
    the tail thread gets the time it has in use); reports the share of a core and the worst
    block against its budget. */
template <typename ProcessBlock>
void timeBlocks (benchmark::State& state, int block, double rate, ProcessBlock&& processBlock, int blocksPerPeriod = 0)
{
    double worst = 0.0, total = 0.0;
    std::int64_t blocks = 0;
    std::vector<double> times;
    times.reserve (1 << 20);
    const auto budgetDuration = std::chrono::duration<double> (block / rate);
    const auto begin = std::chrono::steady_clock::now();
    const double processCpuAtStart = processCpuSeconds();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;

        if (times.size() < times.capacity())
            times.push_back (seconds);

        std::this_thread::sleep_until (begin + std::chrono::duration_cast<std::chrono::steady_clock::duration> (budgetDuration * (double) blocks));
    }

    const double budget = block / rate;
    state.counters["core%"] = 100.0 * total / ((double) blocks * budget);
    state.counters["all_threads%"] = 100.0 * (processCpuSeconds() - processCpuAtStart) / ((double) blocks * budget);
    state.counters["worst%"] = 100.0 * worst / budget;

    // The work of a block depends on its place in the tail period. The cheapest run of each
    // place, over all periods, is what the code costs there without the machine's
    // interruptions; the dearest place is the systematic worst block.
    if (blocksPerPeriod > 0 && times.size() >= (size_t) blocksPerPeriod * 3)
    {
        std::vector<double> cheapest ((size_t) blocksPerPeriod, 1e30);

        for (size_t i = 0; i < times.size(); ++i)
            cheapest[i % (size_t) blocksPerPeriod] = std::min (cheapest[i % (size_t) blocksPerPeriod], times[i]);

        state.counters["heaviest%"] = 100.0 * *std::max_element (cheapest.begin(), cheapest.end()) / budget;
    }

    // The 99.9th percentile separates what the code does from the machine's rare hiccups.
    if (! times.empty())
    {
        const auto at = times.begin() + (std::ptrdiff_t) ((double) (times.size() - 1) * 0.999);
        std::nth_element (times.begin(), at, times.end());
        state.counters["p999%"] = 100.0 * *at / budget;
    }
    state.SetItemsProcessed (blocks * block);
}
} // namespace

static void BM_FftOoura (benchmark::State& state)
{
    const auto n = (std::size_t) state.range (0);
    kestrix::details::OouraFFT fft;
    fft.init (n);
    auto x = noise (n, 1);
    std::vector<float> re (n / 2 + 1), im (n / 2 + 1);

    for (auto _ : state)
    {
        fft.fft (x.data(), re.data(), im.data());
        fft.ifft (x.data(), re.data(), im.data());
        benchmark::DoNotOptimize (x.data());
    }
}

static void BM_FftJuce (benchmark::State& state)
{
    const int n = (int) state.range (0);
    juce::dsp::FFT fft (juce::roundToInt (std::log2 (n)));
    auto x = noise ((std::size_t) n, 1);
    std::vector<float> work ((std::size_t) (2 * n));

    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        fft.performRealOnlyInverseTransform (work.data());
        benchmark::DoNotOptimize (work.data());
    }
}

#if VELK_BENCH_HAVE_FFTW
static void BM_FftFftw (benchmark::State& state)
{
    const int n = (int) state.range (0);
    auto* in = fftw_alloc_real ((std::size_t) n);
    auto* spectrum = fftw_alloc_complex ((std::size_t) n / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d (n, in, spectrum, FFTW_MEASURE);
    const fftw_plan inverse = fftw_plan_dft_c2r_1d (n, spectrum, in, FFTW_MEASURE);
    const auto x = noise ((std::size_t) n, 1);
    std::copy (x.begin(), x.end(), in);

    for (auto _ : state)
    {
        fftw_execute (forward);
        fftw_execute (inverse);
        benchmark::DoNotOptimize (in);
    }

    fftw_destroy_plan (forward);
    fftw_destroy_plan (inverse);
    fftw_free (in);
    fftw_free (spectrum);
}
BENCHMARK (BM_FftFftw)->Apply (fftArguments);
#endif

BENCHMARK (BM_FftOoura)->Apply (fftArguments);
BENCHMARK (BM_FftJuce)->Apply (fftArguments);

static void BM_Spring (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const double rate = (double) state.range (1);
    SpringEffect spring;
    spring.prepareToPlay (rate, block);
    spring.setTone (0.5f);
    spring.setPreDelay (0.1f);
    auto mix = restingAt (0.5f, rate);
    auto enable = restingAt (1.0f, rate);

    // Ten seconds of signal, cycled.
    const auto signal = noise ((std::size_t) (10 * rate), 7);
    std::vector<float> left ((std::size_t) block), right ((std::size_t) block);
    std::size_t position = 0;

    timeBlocks (state, block, rate, [&]
    {
        for (int i = 0; i < block; ++i)
        {
            left[(std::size_t) i] = signal[(position + (std::size_t) i) % signal.size()];
            right[(std::size_t) i] = -left[(std::size_t) i];
        }

        position += (std::size_t) block;
        spring.process (left.data(), right.data(), block, mix, enable);
        benchmark::DoNotOptimize (left.data());
    }, std::max (1, spring.getEngine().getTailBlockSize() / block));

    const auto& l = spring.getEngine().getConvolver (0);
    const auto& r = spring.getEngine().getConvolver (1);
    state.counters["waits"] = l.getTailWaitCount() + r.getTailWaitCount();
    state.counters["wait_us"] = 1e6 * (l.getTailWaitSeconds() + r.getTailWaitSeconds());
    state.counters["reclaimed"] = l.getReclaimedJobCount() + r.getReclaimedJobCount();
}
BENCHMARK (BM_Spring)->Apply (springArguments)->MinTime (4.0)->UseRealTime();

static void BM_JuceConvolution (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const double rate = (double) state.range (1);

    // The same response the spring uses, normalised as the spring's engine does.
    kestrix::ConvolverEngine engine;
    engine.loadImpulseResponseFromMemory (velk::resources::springImpulseResponseData,
                                          (std::size_t) velk::resources::springImpulseResponseSize, rate, block, -1.0);
    juce::AudioBuffer<float> response (engine.getResampledImpulse());

    juce::dsp::Convolution convolution;
    convolution.prepare ({ rate, (juce::uint32) block, 2 });
    convolution.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();

    // The response is installed by a background thread and swapped in by process.
    for (int tries = 0; tries < 2000 && convolution.getCurrentIRSize() == 0; ++tries)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto signal = noise ((std::size_t) (10 * rate), 7);
    std::size_t position = 0;

    timeBlocks (state, block, rate, [&]
    {
        for (int i = 0; i < block; ++i)
        {
            const float v = signal[(position + (std::size_t) i) % signal.size()];
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }

        position += (std::size_t) block;
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });

    state.counters["ir"] = convolution.getCurrentIRSize();
}
BENCHMARK (BM_JuceConvolution)->Apply (springArguments)->MinTime (4.0)->UseRealTime();

static void BM_EffectChain (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    EchoEffect echo;
    DriveEffect drive;
    PhaserEffect phaser;
    SpringEffect spring;
    echo.prepare (rate);
    drive.prepare (rate);
    phaser.prepare (rate);
    spring.prepareToPlay (rate, block);
    ParameterSmoother mixes[4] = { restingAt (0.5f, rate), restingAt (0.5f, rate), restingAt (0.5f, rate), restingAt (0.5f, rate) };
    ParameterSmoother enables[4] = { restingAt (1.0f, rate), restingAt (1.0f, rate), restingAt (1.0f, rate), restingAt (1.0f, rate) };

    const auto signal = noise ((std::size_t) (10 * rate), 9);
    std::vector<float> left (block), right (block);
    std::size_t position = 0;

    timeBlocks (state, block, rate, [&]
    {
        for (int i = 0; i < block; ++i)
        {
            left[(std::size_t) i] = signal[(position + (std::size_t) i) % signal.size()];
            right[(std::size_t) i] = left[(std::size_t) i];
        }

        position += block;
        echo.process (left.data(), right.data(), block, mixes[0], enables[0]);
        drive.process (left.data(), right.data(), block, mixes[1], enables[1]);
        phaser.process (left.data(), right.data(), block, mixes[2], enables[2]);
        spring.process (left.data(), right.data(), block, mixes[3], enables[3]);
        benchmark::DoNotOptimize (left.data());
    });
}
BENCHMARK (BM_EffectChain)->MinTime (4.0)->UseRealTime();
