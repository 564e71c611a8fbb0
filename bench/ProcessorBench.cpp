// Cost of the whole processor block at 48 kHz in 512-sample blocks: MIDI learn, the parameter
// push, the voice engine, background noise, clip, chorus, the effect chain and the saturator.
// Set beside EngineVoices/48000/8 and /32 (the same patch through the engine alone) it shows
// the processor's own overhead.
//
//   velk_bench --benchmark_filter='Processor'
//
// Arguments: voices (8 or 32 sounding voices) and effects (0: chorus and effects off as a new
// instance starts; 1: chorus II and all four effects on). Counters: realtime_factor (seconds of
// audio per CPU second), ns_per_voice_second.
//
// ProcessorCpuLoad/patch:0 is the patch a new instance starts with, made polyphonic ("Monophonic"
// off, "Voices" 32) with 32 keys held; patch:1 the same with "Chorus II" and all four effects on.
// Counter cpu_seconds_per_second: the processor's CPU seconds per second of audio (48 kHz, 512).
//
// Both measure the CPU time of the whole process, so the spring's tail thread counts with the
// audio thread.

#include "bench/BenchDataRoot.h"
#include "processor/VelkProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;

void set (VelkProcessor& p, int index, float normalised)
{
    p.parameter (index)->setValueNotifyingHost (normalised);
}

void holdKeysAndMeasure (benchmark::State& state, VelkProcessor& p, int voices)
{
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    for (int n = 0; n < voices; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 24 + 3 * n, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);

    // Past the attacks, so the measure is of steady voices.
    for (int i = 0; i < 200; ++i)
        p.processBlock (buffer, midi);

    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[hostBlock - 1]);
    }
}

void runProcessorCpuLoad (benchmark::State& state)
{
    static BenchDataRoot dataRoot;

    auto p = std::make_unique<VelkProcessor>();
    using namespace velk::param;
    set (*p, Monophonic, 0.0f);
    set (*p, Voices, 1.0f);
    if (state.range (0) != 0)
        for (int index : { ChorusII, EchoEnable, DriveEnable, PhaserEnable, SpringEnable })
            set (*p, index, 1.0f);

    p->prepareToPlay (rate, hostBlock);
    holdKeysAndMeasure (state, *p, 32);

    const double audioSeconds = (double) state.iterations() * hostBlock / rate;
    state.counters["cpu_seconds_per_second"] = benchmark::Counter (audioSeconds,
                                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runProcessor (benchmark::State& state)
{
    static BenchDataRoot dataRoot;

    const int voices = (int) state.range (0);
    const bool effects = state.range (1) != 0;

    auto p = std::make_unique<VelkProcessor>();
    using namespace velk::param;

    // The patch of EngineVoices: saw, pulse, sub and noise, modulated pulse width, filter
    // envelope and tracking, soft envelope shapes, some "Age".
    const std::pair<int, float> patch[] = {
        { DcoSaw, 1.0f }, { DcoPulse, 1.0f }, { DcoSuboscillator, 1.0f }, { DcoSuboscillatorVolume, 0.6f },
        { DcoNoise, 0.3f }, { DcoPwm, 0.4f }, { DcoModulation, 1.0f }, { DcoLfo, 0.1f },
        { VcfFrequency, 0.6f }, { VcfResonance, 0.0f }, { VcfEnvelope, 0.4f }, { VcfKeyboardTracking, 0.5f },
        { VcfLfo, 0.2f }, { Env1Attack, 0.1f }, { Env1Decay, 0.5f }, { Env1Sustain, 0.8f }, { Env1Release, 0.6f },
        { Env2Attack, 0.2f }, { Env2Decay, 0.5f }, { Env2Sustain, 0.5f }, { Env2Release, 0.6f },
        { Monophonic, 0.0f }, { Voices, 1.0f }, { UnisonFat, 0.5f }, { Age, 0.3f },
    };
    for (const auto& [index, value] : patch)
        set (*p, index, value);

    if (effects)
        for (int index : { ChorusII, EchoEnable, DriveEnable, PhaserEnable, SpringEnable })
            set (*p, index, 1.0f);

    p->prepareToPlay (rate, hostBlock);
    holdKeysAndMeasure (state, *p, voices);

    const double audioSeconds = (double) state.iterations() * hostBlock / rate;
    state.counters["ns_per_voice_second"] = benchmark::Counter (audioSeconds * voices * 1e-9,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (runProcessor)
    ->Name ("ProcessorBlock48k")
    ->ArgNames ({ "voices", "effects" })
    ->ArgsProduct ({ { 8, 32 }, { 0, 1 } })
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (runProcessorCpuLoad)
    ->Name ("ProcessorCpuLoad")
    ->ArgName ("patch")
    ->Arg (0)->Arg (1)
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMillisecond);
