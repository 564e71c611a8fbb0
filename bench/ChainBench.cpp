// Cost of the whole effect chain as the processor runs it: chorus (with its mix and noise) and
// then echo, drive, phaser and spring in the processor's order, at 48 kHz in 512-sample blocks.
//
//   velk_bench --benchmark_filter='Chain'
//
// BM_ChainModules/<layout>/<regime>: the processor's own chorus and effect objects, prepared by
//   its prepare step, stepped the way its block callback steps them, on a noise signal.
//   layout: 2 stereo, 1 mono. regime: 0 chorus II and all four effects on and resting;
//   1 every enable switched every block (the cross-fade regime in every block); 2 chorus and
//   effects off (the chorus still runs with its output faded out, the effects rest untouched).
// BM_ChainInProcessor/<effects>: VelkProcessor::processBlock with no note held, so the block
//   is the chain plus the idle engine and the callback's own work; effects 1 all on, 0 all off.
//   The same blocks with 8 and 32 voices are ProcessorBlock48k (bench/ProcessorBench.cpp).
//
// Counters: ns_per_sample (CPU time per stereo or mono sample frame), core% (share of one core
// in real time at 48 kHz), worst% (slowest block against its real-time budget of 10.7 ms).
#include "bench/BenchDataRoot.h"
#include "processor/VelkProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<VelkProcessor> makeProcessor (int channels)
{
    static BenchDataRoot dataRoot;
    auto p = std::make_unique<VelkProcessor>();
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p->setBusesLayout (mono);
    }
    return p;
}

void set (VelkProcessor& p, int index, float normalised)
{
    p.parameter (index)->setValueNotifyingHost (normalised);
}

// The settings the effect-chain tests use: every effect plainly audible.
void switchEverythingOn (VelkProcessor& p)
{
    using namespace velk::param;
    const std::pair<int, float> settings[] = {
        { ChorusII, 1.0f },
        { EchoEnable, 1.0f }, { EchoMix, 0.5f }, { EchoFeedback, 0.7f }, { EchoSync, 1.0f }, { EchoRate, 0.5f },
        { DriveEnable, 1.0f }, { DriveMix, 0.7f }, { DriveAmount, 0.8f }, { DriveTone, 0.5f },
        { PhaserEnable, 1.0f }, { PhaserMix, 0.5f }, { PhaserFeedback, 0.8f },
        { SpringEnable, 1.0f }, { SpringMix, 0.5f }, { SpringTone, 0.5f }, { SpringPreDelay, 0.1f },
    };
    for (const auto& [index, value] : settings)
        set (p, index, value);
}

struct BlockClock
{
    double totalSeconds = 0.0, worstSeconds = 0.0;
    std::int64_t blocks = 0;

    template <typename F>
    void time (benchmark::State& state, F&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (seconds);
        totalSeconds += seconds;
        worstSeconds = std::max (worstSeconds, seconds);
        ++blocks;
    }

    void report (benchmark::State& state, int samplesPerBlock) const
    {
        const double budget = samplesPerBlock / rate;
        const double perSample = totalSeconds / std::max<double> (1.0, (double) blocks * samplesPerBlock);
        state.counters["ns_per_sample"] = perSample * 1e9;
        state.counters["core%"] = 100.0 * perSample * rate;
        state.counters["worst%"] = 100.0 * worstSeconds / budget;
    }
};

// Steps 13 to 17 of the block callback on the processor's own objects: clip, copy to the
// second channel, chorus with its noise and mix, then the four effects in slot order.
void runChain (VelkProcessor& p, float* left, float* right, bool stereo, int n)
{
    const juce::ScopedNoDenormals noDenormals; // as the block callback does
    for (int i = 0; i < n; ++i)
        left[i] = juce::jlimit (-2.0f, 2.0f, left[i]);
    if (stereo)
        std::copy (left, left + n, right);

    auto& noiseLevel = p.floatParameter (velk::param::ChorusNoise)->plainSmoother;
    for (int i = 0; i < n; ++i)
    {
        const float c = p.chorusMix.getNextValue();
        const float dryLeft = left[i], dryRight = right[i];
        const float c0 = noiseLevel.getCurrentValue();
        const float c1 = noiseLevel.getNextValue();
        const float noise = p.chorusNoiseSource.nextSample() * c1 * c0 * 0.1f;
        const float wetLeft = p.chorus.processSample (0, noise + dryLeft);
        const float wetRight = p.chorus.processSample (1, noise + dryRight);
        const float gain = 1.0f + 2.0f * c;
        left[i] = (c * wetLeft + (1.0f - c) * dryLeft) * gain;
        if (stereo)
            right[i] = (c * wetRight + (1.0f - c) * dryRight) * gain;
    }

    auto mix = [&p] (int index) -> ParameterSmoother& { return p.floatParameter (index)->plainSmoother; };
    auto enable = [&p] (int index) -> ParameterSmoother& { return p.boolParameter (index)->smoother; };
    using namespace velk::param;
    p.echo.process (left, right, n, mix (EchoMix), enable (EchoEnable));
    p.drive.process (left, right, n, mix (DriveMix), enable (DriveEnable));
    p.phaser.process (left, right, n, mix (PhaserMix), enable (PhaserEnable));
    p.spring.process (left, right, n, mix (SpringMix), enable (SpringEnable));
}

void BM_ChainModules (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int regime = (int) state.range (1);
    const bool stereo = channels == 2;

    auto processor = makeProcessor (channels);
    auto& p = *processor;
    switchEverythingOn (p);
    if (regime == 2)
        for (int index : { velk::param::ChorusII, velk::param::EchoEnable, velk::param::DriveEnable,
                           velk::param::PhaserEnable, velk::param::SpringEnable })
            set (p, index, 0.0f);
    p.prepareToPlay (rate, blockSize);

    // Ten seconds of noise at a voice's level, cycled.
    std::vector<float> signal ((size_t) (10 * rate));
    std::uint32_t seed = 1;
    for (auto& v : signal)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.2f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }

    std::vector<float> left (blockSize), right (blockSize);
    float* const r = stereo ? right.data() : left.data();
    size_t position = 0;
    const int enables[] = { velk::param::EchoEnable, velk::param::DriveEnable,
                            velk::param::PhaserEnable, velk::param::SpringEnable };
    bool on = true;
    BlockClock clock;

    for (auto _ : state)
    {
        if (regime == 1)
        {
            // Every block starts a new 10 ms fade, which takes 480 of its 512 samples.
            on = ! on;
            for (int index : enables)
                set (p, index, on ? 1.0f : 0.0f);
        }

        for (int i = 0; i < blockSize; ++i)
            left[(size_t) i] = signal[(position + (size_t) i) % signal.size()];
        position += blockSize;

        clock.time (state, [&] { runChain (p, left.data(), r, stereo, blockSize); });
        benchmark::DoNotOptimize (left.data());
    }
    clock.report (state, blockSize);
}

void BM_ChainInProcessor (benchmark::State& state)
{
    const bool effects = state.range (0) != 0;
    auto processor = makeProcessor (2);
    auto& p = *processor;
    if (effects)
        switchEverythingOn (p);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // A short note first, so the echo and the spring carry a tail while measured.
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    for (int i = 0; i < 50; ++i)
        p.processBlock (buffer, midi);

    BlockClock clock;
    for (auto _ : state)
    {
        clock.time (state, [&] { p.processBlock (buffer, midi); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
    }
    clock.report (state, blockSize);
}
} // namespace

BENCHMARK (BM_ChainModules)
    ->ArgNames ({ "channels", "regime" })
    ->Args ({ 2, 0 })->Args ({ 1, 0 })->Args ({ 2, 1 })->Args ({ 2, 2 })
    ->UseManualTime()->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainInProcessor)
    ->ArgNames ({ "effects" })
    ->Arg (1)->Arg (0)
    ->UseManualTime()->MinTime (2.0)->Unit (benchmark::kMicrosecond);
