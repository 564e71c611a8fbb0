// Fingerprints of fixed renders, to compare two builds bit for bit: a change meant to leave the
// sound alone (a faster path, a reordered loop) must print the same lines before and after.
//
//   velk_bench --benchmark_filter=RenderFingerprint
//   VELK_CONTROL_PATH=3 velk_bench --benchmark_filter=RenderFingerprint
//
// Each line: the scene, a 64-bit hash of every output sample's bits, and the render's energy.
// Scenes: the voice engine with 32 voices at 22.05, 44.1, 48 and 96 kHz (notes on and off,
// pitch bend, glide, unison, resonance, each oscillator mode) in blocks of random length; the
// processor at 48 kHz with the chorus switched on and off at random block edges (stereo and
// mono), and with drive, phaser and spring switched as well; the spring alone at 44.1, 48 and
// 96 kHz, prepared for small and large blocks and fed blocks of random length (the partitions'
// boundaries fall anywhere in a block). Left out because they draw from a random seed of their
// own: the background hiss, the chorus noise and the echo.
#include "bench/BenchDataRoot.h"
#include "engine/SpringEffect.h"
#include "engine/VoiceEngine.h"
#include "processor/VelkProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// FNV-1a over the samples' bits.
struct Hash
{
    std::uint64_t h = 1469598103934665603ull;
    double energy = 0.0;

    void add (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x[i], sizeof (bits));
            h = (h ^ bits) * 1099511628211ull;
            energy += (double) x[i] * x[i];
        }
    }
};

// VELK_CONTROL_PATH=0..3 renders every scene on that path of the voices' control values (see
// VoiceControlLanes::Path); each must print the same lines.
void chooseControlPath (VoiceEngine& e)
{
    const char* path = std::getenv ("VELK_CONTROL_PATH");
    if (path != nullptr && VoiceControlLanes::isAvailable ((VoiceControlLanes::Path) std::atoi (path)))
        e.setControlPath ((VoiceControlLanes::Path) std::atoi (path));
}

void engineScene (const char* name, float rate, float res, int unison, int mode, bool glide)
{
    using namespace EngineParameter;
    auto e = std::make_unique<VoiceEngine>();
    chooseControlPath (*e);
    e->prepare (rate);
    const std::pair<int, float> settings[] = {
        { TUNE, 5.0f }, { MODDCO, 5.0f }, { MODVCF, 5.0f },
        { DCOSAW, (float) (mode & 1) }, { DCOPULSE, (float) ((mode >> 1) & 1) }, { DCOSUB, 1.0f }, { DCOSUBVOL, 6.0f }, { DCONOISE, 3.0f },
        { DCOPWM, 4.0f }, { DCOMOD, 2.0f }, { DCOLFO, 1.0f }, { LFORATE, 5.0f },
        { VCFFREQ, 6.0f }, { VCFRES, res }, { VCFENV, 4.0f }, { VCFKYBD, 5.0f }, { VCFLFO, 2.0f },
        { ENVA, 1.0f }, { ENVD, 5.0f }, { ENVS, 8.0f }, { ENVR, 6.0f },
        { ENV2A, 2.0f }, { ENV2D, 5.0f }, { ENV2S, 5.0f }, { ENV2R, 6.0f },
        { VCAMODE, 1.0f }, { POLY, 32.0f }, { UNISON, (float) unison }, { FATNESS, 5.0f }, { AGE, 3.0f },
        { VOLUME, 5.0f }, { GLIDERATE, glide ? 4.0f : 0.0f },
    };
    for (const auto& [row, value] : settings) e->setParameter (row, value);
    Hash hash;
    std::vector<float> out (512);
    std::uint32_t seed = 7;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 50 == 0)
            for (int n = 0; n < 32 / (unison + 1); ++n) { const std::uint8_t on[3] = { 0x90, (std::uint8_t) (24 + 3 * n + (b / 50) % 3), 100 }; e->handleMidi (on, true); }
        if (b % 50 == 30)
            for (int n = 0; n < 32 / (unison + 1); n += 2) { const std::uint8_t off[3] = { 0x80, (std::uint8_t) (24 + 3 * n + (b / 50) % 3), 0 }; e->handleMidi (off, true); }
        if (b % 17 == 3) e->pitchBend = std::sin ((float) b) * 0.5f;
        seed = seed * 1664525u + 1013904223u;
        const int n = 1 + (int) (seed >> 23) % 512;
        e->renderMono (out.data(), n);
        hash.add (out.data(), n);
    }
    std::printf ("%-28s %016llx %.9g\n", name, (unsigned long long) hash.h, hash.energy);
}

/** Three seconds of noise bursts and silences through the spring alone, in blocks of 1 up to
    longestBlock samples (longer than the prepared size works through in pieces). */
void springScene (const char* name, double rate, int preparedBlock, int longestBlock)
{
    auto spring = std::make_unique<SpringEffect>();
    spring->prepareToPlay (rate, preparedBlock);
    spring->setTone (0.35f);
    spring->setPreDelay (0.05f);
    ParameterSmoother mix, enable;
    mix.reset (rate, 0.01);
    enable.reset (rate, 0.01);
    mix.setCurrentAndTargetValue (0.7f);
    enable.setCurrentAndTargetValue (1.0f);
    Hash hash;
    std::vector<float> left ((std::size_t) longestBlock), right ((std::size_t) longestBlock);
    std::uint32_t seed = 5, noise = 11;
    const int total = (int) (3.0 * rate);
    for (int done = 0; done < total;)
    {
        seed = seed * 1664525u + 1013904223u;
        const int n = std::min (total - done, 1 + (int) (seed >> 9) % longestBlock);
        for (int i = 0; i < n; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const bool burst = ((done + i) / (int) (0.2 * rate)) % 3 != 2;
            left[(std::size_t) i] = burst ? ((float) (noise >> 8) / 8388608.0f - 1.0f) * 0.3f : 0.0f;
            right[(std::size_t) i] = burst ? left[(std::size_t) i] * -0.5f + 0.1f * std::sin (0.01f * (float) (done + i)) : 0.0f;
        }
        spring->process (left.data(), right.data(), n, mix, enable);
        hash.add (left.data(), n);
        hash.add (right.data(), n);
        done += n;
    }
    std::printf ("%-28s %016llx %.9g\n", name, (unsigned long long) hash.h, hash.energy);
}

void set (VelkProcessor& p, int index, float v) { p.parameter (index)->setValueNotifyingHost (v); }

void processorScene (const char* name, bool effects, bool toggleChorus, int channels)
{
    static BenchDataRoot root;
    auto p = std::make_unique<VelkProcessor>();
    chooseControlPath (p->engine);
    using namespace velk::param;
    if (channels == 1) { juce::AudioProcessor::BusesLayout mono; mono.outputBuses.add (juce::AudioChannelSet::mono()); p->setBusesLayout (mono); }
    const std::pair<int, float> patch[] = {
        { DcoSaw, 1.0f }, { DcoPulse, 1.0f }, { DcoSuboscillator, 1.0f }, { DcoSuboscillatorVolume, 0.6f },
        { DcoNoise, 0.3f }, { DcoPwm, 0.4f }, { DcoModulation, 1.0f }, { DcoLfo, 0.1f },
        { VcfFrequency, 0.6f }, { VcfResonance, 0.3f }, { VcfEnvelope, 0.4f }, { VcfKeyboardTracking, 0.5f },
        { VcfLfo, 0.2f }, { Env1Attack, 0.1f }, { Env1Decay, 0.5f }, { Env1Sustain, 0.8f }, { Env1Release, 0.6f },
        { Monophonic, 0.0f }, { Voices, 1.0f }, { UnisonFat, 0.5f }, { Age, 0.0f }, { ChorusNoise, 0.0f },
    };
    for (const auto& [i, v] : patch) set (*p, i, v);
    if (effects) {
        const std::pair<int, float> s[] = { { ChorusII, 1.0f },
            { EchoEnable, 0.0f }, { EchoMix, 0.5f }, { EchoFeedback, 0.7f }, { EchoSync, 1.0f }, { EchoRate, 0.5f },
            { DriveEnable, 1.0f }, { DriveMix, 0.7f }, { DriveAmount, 0.8f }, { DriveTone, 0.5f },
            { PhaserEnable, 1.0f }, { PhaserMix, 0.5f }, { PhaserFeedback, 0.8f },
            { SpringEnable, 1.0f }, { SpringMix, 0.5f }, { SpringTone, 0.5f }, { SpringPreDelay, 0.1f } };
        for (const auto& [i, v] : s) set (*p, i, v);
    }
    p->prepareToPlay (48000.0, 512);
    p->backgroundNoise = 0;
    Hash hash;
    std::uint32_t seed = 99;
    for (int b = 0; b < 300; ++b)
    {
        seed = seed * 1664525u + 1013904223u;
        const int n = 1 + (int) (seed >> 23) % 512;
        juce::AudioBuffer<float> buffer (channels, n);
        juce::MidiBuffer midi;
        if (b % 60 == 0) for (int k = 0; k < 16; ++k) midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * k, (juce::uint8) 100), 0);
        if (b % 60 == 40) for (int k = 0; k < 16; ++k) midi.addEvent (juce::MidiMessage::noteOff (1, 36 + 3 * k), n / 2);
        if (toggleChorus && (seed >> 5) % 7 == 0) { const bool on = (seed >> 9) & 1; set (*p, ChorusI, on ? 1.0f : 0.0f); set (*p, ChorusII, ((seed >> 11) & 1) ? 1.0f : 0.0f); }
        if (effects && (seed >> 6) % 11 == 0) for (int i : { DriveEnable, PhaserEnable, SpringEnable }) set (*p, i, ((seed >> (i % 13)) & 1) ? 1.0f : 0.0f);
        p->processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c) hash.add (buffer.getReadPointer (c), n);
    }
    std::printf ("%-28s %016llx %.9g\n", name, (unsigned long long) hash.h, hash.energy);
}

void RenderFingerprint (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (state.iterations());
    engineScene ("engine48", 48000.0f, 0.0f, 0, 3, false);
    engineScene ("engine44res", 44100.0f, 10.0f, 0, 1, true);
    engineScene ("engine96uni", 96000.0f, 6.0f, 3, 2, false);
    engineScene ("engine22sub", 22050.0f, 3.0f, 1, 0, true);
    processorScene ("proc-plain", false, false, 2);
    processorScene ("proc-chorus-toggle", false, true, 2);
    processorScene ("proc-chorus-toggle-mono", false, true, 1);
    processorScene ("proc-all-effects", true, true, 2);
    springScene ("spring44-head128", 44100.0, 64, 160);
    springScene ("spring48-head512", 48000.0, 512, 512);
    springScene ("spring96-head128", 96000.0, 100, 300);
}
}
BENCHMARK (RenderFingerprint)->Iterations (1);
