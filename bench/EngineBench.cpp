// Cost of the whole voice engine: CPU nanoseconds per sounding voice per second of output, for
// saw + pulse + sub-oscillator + noise, at the usual host rates, with and without resonance and in
// unison; the engine's real-time factor with 32 voices at 48 kHz, and the same on each path of the
// voices' control values.
//
//   velk_bench --benchmark_filter='Engine'
//
// Counters: ns_per_voice_second (lower is better), realtime_factor (seconds of audio per CPU
// second; above 20 means 32 voices cost less than 5 % of one core).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/BlepOscillatorCore.h"
#include "engine/VoiceEngine.h"

namespace
{
    constexpr int hostBlock = 512;

    std::unique_ptr<VoiceEngine> makeSoundingEngine (float rate, int voices, float resonance, int unison)
    {
        using namespace EngineParameter;
        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare (rate);

        const std::pair<int, float> settings[] = {
            { TUNE, 5.0f }, { MODDCO, 5.0f }, { MODVCF, 5.0f },
            { DCOSAW, 1.0f }, { DCOPULSE, 1.0f }, { DCOSUB, 1.0f }, { DCOSUBVOL, 6.0f }, { DCONOISE, 3.0f },
            { DCOPWM, 4.0f }, { DCOMOD, 2.0f }, { DCOLFO, 1.0f }, { LFORATE, 5.0f },
            { VCFFREQ, 6.0f }, { VCFRES, resonance }, { VCFENV, 4.0f }, { VCFKYBD, 5.0f }, { VCFLFO, 2.0f },
            { ENVA, 1.0f }, { ENVD, 5.0f }, { ENVS, 8.0f }, { ENVR, 6.0f },
            { ENV2A, 2.0f }, { ENV2D, 5.0f }, { ENV2S, 5.0f }, { ENV2R, 6.0f },
            { VCAMODE, 1.0f }, { POLY, 32.0f }, { UNISON, (float) unison }, { FATNESS, 5.0f }, { AGE, 3.0f },
            { VOLUME, 5.0f },
        };

        for (const auto& [row, value] : settings)
            engine->setParameter (row, value);

        const int notes = voices / (unison + 1);

        for (int n = 0; n < notes; ++n)
        {
            const std::uint8_t on[3] = { 0x90, (std::uint8_t) (24 + 3 * n), 100 };
            engine->handleMidi (on, true);
        }

        return engine;
    }

    int soundingVoices (const VoiceEngine& engine)
    {
        int count = 0;
        for (int i = 0; i < VoiceEngine::maxVoices; ++i)
            if (engine.getVoice (i).gate > 0.0f)
                ++count;
        return count;
    }

    void runEngine (benchmark::State& state, float rate, int voices, float resonance, int unison,
                    VoiceControlLanes::Path path = VoiceControlLanes::fastestPath())
    {
        if (! VoiceControlLanes::isAvailable (path))
        {
            state.SkipWithError ("this processor lacks the path's instructions");
            return;
        }

        auto engine = makeSoundingEngine (rate, voices, resonance, unison);
        engine->setControlPath (path);

        if (soundingVoices (*engine) != voices)
        {
            state.SkipWithError ("the engine does not sound the requested voices");
            return;
        }

        juce::AudioBuffer<float> buffer (2, hostBlock);
        juce::MidiBuffer midi;

        // Past the attacks, so the measure is of steady voices.
        for (int i = 0; i < 200; ++i)
            engine->processBlock (buffer, midi);

        for (auto _ : state)
        {
            engine->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[hostBlock - 1]);
        }

        const double audioSeconds = (double) state.iterations() * hostBlock / rate;
        state.counters["ns_per_voice_second"] = benchmark::Counter (audioSeconds * voices * 1e-9,
                                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }

    void EngineVoices (benchmark::State& state)
    {
        runEngine (state, (float) state.range (0), (int) state.range (1), (float) state.range (2), 0);
    }

    void EngineUnison (benchmark::State& state)
    {
        runEngine (state, (float) state.range (0), (int) state.range (1), (float) state.range (2), 3);
    }

    void EngineRealTimeFactor32Voices48k (benchmark::State& state)
    {
        runEngine (state, 48000.0f, 32, 0.0f, 0);
    }

    // The voices' control values voice by voice (path 0) and in four, eight and sixteen lanes.
    void EngineControlPath (benchmark::State& state)
    {
        runEngine (state, 48000.0f, 32, 0.0f, 0, (VoiceControlLanes::Path) state.range (0));
    }

    // The oscillators of up to 32 voices spread over the keyboard as in the engine's benchmark
    // (saw + pulse + sub at 96 kHz, notes 24, 27, ...), one block of 16 samples each: path 0
    // renders voice by voice, path 1 as one group. Counter: ns per voice block.
    void OscillatorGroup (benchmark::State& state)
    {
        const int voices = (int) state.range (1);
        std::vector<BlepOscillatorCore> oscillators ((size_t) voices);
        std::vector<BlepOscillatorCore*> group;
        std::vector<float> blocks ((size_t) voices * BlepOscillatorCore::blockSize);
        std::vector<float*> outs;

        for (int v = 0; v < voices; ++v)
        {
            auto& osc = oscillators[(size_t) v];
            osc.setSampleRate (96000.0f);
            osc.setPitch ((float) (24 + 3 * v));
            osc.setPulseWidth (0.3f + 0.01f * (float) v);
            osc.setSub (0.6f, v % 3);
            group.push_back (&osc);
            outs.push_back (blocks.data() + v * BlepOscillatorCore::blockSize);
        }

        const bool grouped = state.range (0) == 1;
        for (auto _ : state)
        {
            if (grouped)
                BlepOscillatorCore::renderGroup (group.data(), outs.data(), voices, BlepOscillatorCore::sawAndPulse, 0.9f);
            else
                BlepOscillatorCore::renderGroupOneByOne (group.data(), outs.data(), voices,
                                                         BlepOscillatorCore::sawAndPulse, 0.9f);
            benchmark::DoNotOptimize (blocks.data());
            benchmark::ClobberMemory();
        }

        state.counters["ns_per_voice_block"] = benchmark::Counter ((double) state.iterations() * voices * 1e-9,
                                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (OscillatorGroup)->ArgNames ({ "path", "voices" })->ArgsProduct ({ { 0, 1 }, { 2, 4, 8, 16, 32 } });

BENCHMARK (EngineVoices)
    ->ArgNames ({ "rate", "voices", "resonance" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 8, 32 }, { 0, 10 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (EngineUnison)
    ->ArgNames ({ "rate", "voices", "resonance" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 8, 32 }, { 0, 10 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (EngineRealTimeFactor32Voices48k)->Unit (benchmark::kMillisecond);

BENCHMARK (EngineControlPath)->ArgName ("path")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
