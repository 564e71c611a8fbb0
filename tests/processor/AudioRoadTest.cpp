#include "processor/VelkProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The block callback: what comes out of it, what it leaves undone while muted, and that it
// allocates nothing.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Levels
{
    float peak = 0.0f;
    bool finite = true;
};

Levels levelsOf (const juce::AudioBuffer<float>& buffer)
{
    Levels levels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            levels.finite = levels.finite && std::isfinite (x);
            levels.peak = std::max (levels.peak, std::abs (x));
        }
    return levels;
}

void setParameter (VelkProcessor& p, int index, float normalised)
{
    p.parameter (index)->setValueNotifyingHost (normalised);
}

// Runs `blocks` blocks; events go into the first one. Returns the peak and finiteness over all.
Levels run (VelkProcessor& p, int blocks, std::vector<juce::MidiMessage> events = {},
            std::vector<float>* captureLeft = nullptr, int numChannels = 2, int samples = block)
{
    Levels total;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (numChannels, samples);
        juce::MidiBuffer midi;
        if (b == 0)
            for (const auto& e : events)
                midi.addEvent (e, 0);

        p.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << "the instrument produces no MIDI";

        const auto levels = levelsOf (buffer);
        total.peak = std::max (total.peak, levels.peak);
        total.finite = total.finite && levels.finite;
        if (captureLeft != nullptr)
            captureLeft->insert (captureLeft->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + samples);
    }
    return total;
}

// Fundamental by autocorrelation over 40 Hz .. 2 kHz.
double estimatePitch (const std::vector<float>& x, double sampleRate)
{
    const int minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 40.0);
    const int length = (int) x.size() - maxLag;
    double best = -1.0;
    int bestLag = 0;
    std::vector<double> scores ((size_t) maxLag + 1, 0.0);
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) (i + lag)];
        scores[(size_t) lag] = sum;
    }
    // The first lag that comes close to the best one is the period (not a multiple of it).
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, scores[(size_t) lag]);
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (scores[(size_t) lag] > 0.9 * best && scores[(size_t) lag] >= scores[(size_t) lag - 1]
            && scores[(size_t) lag] >= scores[(size_t) lag + 1])
        {
            bestLag = lag;
            break;
        }
    return bestLag > 0 ? sampleRate / bestLag : 0.0;
}

struct PreparedProcessor
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor p;

    PreparedProcessor() { p.prepareToPlay (rate, block); }
};
} // namespace

TEST (AudioRoad, HeldNoteSoundsAtItsPitchAndFallsSilentAfterRelease)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    // Quiet before any note: only the background hiss.
    EXPECT_LT (run (p, 4).peak, 1.0e-3f);

    std::vector<float> left;
    run (p, 4, { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) });
    const auto held = run (p, 16, {}, &left);
    EXPECT_TRUE (held.finite);
    EXPECT_GT (held.peak, 0.01f);

    // "Octave" starts on "DOWN": A4 sounds an octave lower.
    EXPECT_NEAR (estimatePitch (left, rate), 220.0, 220.0 * 0.02);

    run (p, 1, { juce::MidiMessage::noteOff (1, 69) });
    run (p, 40); // release
    const auto after = run (p, 4);
    EXPECT_TRUE (after.finite);
    EXPECT_LT (after.peak, 1.0e-3f);
}

TEST (AudioRoad, BypassOffSilencesAndReleasesTheNotesItHeld)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    p.backgroundNoise = 0;   // only the note may sound: the hiss would blur "the note must not come back"

    EXPECT_GT (run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }).peak, 0.01f);

    // Power off while the key is down; the key is released while off.
    setParameter (p, velk::param::Bypass, 0.0f);
    const auto off = run (p, 4, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_TRUE (p.muted.load());
    EXPECT_EQ (off.peak, 0.0f) << "a muted block is all zeros";

    // Power on: the note must not come back. What the engine's output filters still held at
    // power off dies away within a few blocks; a note would go on sounding.
    setParameter (p, velk::param::Bypass, 1.0f);
    const auto on = run (p, 8);
    const auto later = run (p, 1);
    EXPECT_FALSE (p.muted.load());
    EXPECT_LT (on.peak, 5.0e-3f);
    EXPECT_LT (later.peak, 1.0e-4f);
    EXPECT_EQ (p.engine.getHeldCount(), 0);

    // And the instrument plays again.
    EXPECT_GT (run (p, 8, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }).peak, 0.01f);
}

TEST (AudioRoad, MutedBlocksStillLearnControllers)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    setParameter (p, velk::param::Bypass, 0.0f);
    run (p, 1);
    ASSERT_TRUE (p.muted.load());

    p.midiLearn.learningParameter = velk::param::VcfResonance;
    run (p, 1, { juce::MidiMessage::controllerEvent (1, 74, 127) });
    EXPECT_EQ (p.midiLearn.getControllerOf (velk::param::VcfResonance), 74);
    EXPECT_NEAR (p.parameter (velk::param::VcfResonance)->getValue(), 1.0f, 1.0e-6f);

    // A block of no samples still maps controllers and clears the MIDI.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 0), 0);
    p.processBlock (empty, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_NEAR (p.parameter (velk::param::VcfResonance)->getValue(), 0.0f, 1.0e-6f);
}

TEST (AudioRoad, AllNotesOffRequestReleasesSoundingNotes)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    setParameter (p, velk::param::Monophonic, 0.0f);
    EXPECT_GT (run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                            juce::MidiMessage::noteOn (5, 67, (juce::uint8) 100) }).peak, 0.01f);

    p.allNotesOffRequested = true;
    run (p, 1);
    EXPECT_FALSE (p.allNotesOffRequested.load());
    run (p, 40);
    EXPECT_LT (run (p, 4).peak, 1.0e-3f);
}

TEST (AudioRoad, MonoOutputAndOversizedBlocksStayFinite)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    for (int index : { velk::param::EchoEnable, velk::param::DriveEnable,
                       velk::param::PhaserEnable, velk::param::SpringEnable,
                       velk::param::ChorusI })
        setParameter (p, index, 1.0f);

    const auto mono = run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, nullptr, 1);
    EXPECT_TRUE (mono.finite);
    EXPECT_GT (mono.peak, 0.01f);

    // Hosts sometimes pass more than they announced; the spring must not be overrun.
    const auto oversized = run (p, 4, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, nullptr, 2, 3 * block + 17);
    EXPECT_TRUE (oversized.finite);
    EXPECT_GT (oversized.peak, 0.01f);
}

TEST (AudioRoad, BlocksBeforeAnyPrepareStepAreSafe)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor p;

    const auto levels = run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, nullptr, 2, 1024);
    EXPECT_TRUE (levels.finite);
    EXPECT_GT (levels.peak, 0.01f);
}

TEST (AudioRoad, ExtremeSettingsGiveFiniteBoundedOutput)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (1.0f);
    p.softClip = false;

    std::vector<juce::MidiMessage> chord;
    for (int note = 24; note < 120; note += 7)
        chord.push_back (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127));
    chord.push_back (juce::MidiMessage::pitchWheel (1, 16383));

    const auto loud = run (p, 40, chord);
    EXPECT_TRUE (loud.finite);
    EXPECT_LT (loud.peak, 64.0f);

    p.softClip = true;
    const auto clipped = run (p, 8);
    EXPECT_TRUE (clipped.finite);
    EXPECT_LE (clipped.peak, 1.01f);
}

// The push hands each effect the value of its own parameter (a swapped wire shows here).
TEST (AudioRoad, PushReachesChorusAndEffects)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    setParameter (p, velk::param::DriveAmount, 0.6f);
    setParameter (p, velk::param::EchoSync, 0.0f);
    setParameter (p, velk::param::EchoRate, 0.25f);
    setParameter (p, velk::param::PhaserFeedback, 1.0f);
    setParameter (p, velk::param::ChorusRate, 1.0f);
    setParameter (p, velk::param::ChorusII, 1.0f);
    setParameter (p, velk::param::SpringTone, 1.0f);
    run (p, 1);

    EXPECT_NEAR (p.drive.getDrive().getTargetValue(), 0.36f, 1.0e-5f);
    EXPECT_NEAR (p.echo.getDelaySeconds(), 1.0f - 0.25f * 0.999f, 1.0e-5f);
    EXPECT_NEAR (p.phaser.getFeedback().getTargetValue(), 0.99f, 1.0e-5f);
    EXPECT_NEAR (p.chorus.getRateFactor(), 4.0f, 1.0e-5f);
    EXPECT_EQ (p.chorusMix.getTargetValue(), 0.5f);
    EXPECT_NEAR (p.spring.getToneHighPass().getCutoffTarget(), 1000.0f, 1.0e-2f);
    run (p, 1);
    EXPECT_EQ (p.chorus.getMode(), 1);

    // Both chorus switches off: the chorus fades out and keeps its mode.
    setParameter (p, velk::param::ChorusII, 0.0f);
    run (p, 1);
    EXPECT_EQ (p.chorusMix.getTargetValue(), 0.0f);
    EXPECT_EQ (p.chorus.getMode(), 1);
}

// A slot holding no effect runs nothing; the others still run, in the latched order.
TEST (AudioRoad, EffectSlotsRunWhatTheOrderNames)
{
    auto echoTail = [] (const AtomicEffectOrder::Slots& order)
    {
        PreparedProcessor fixture;
        auto& p = fixture.p;
        setParameter (p, velk::param::EchoEnable, 1.0f);
        setParameter (p, velk::param::EchoSync, 0.0f);
        setParameter (p, velk::param::EchoRate, 0.8f); // about 0.2 s
        setParameter (p, velk::param::EchoMix, 1.0f);
        p.effectOrder.store (order);

        run (p, 4, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        run (p, 1, { juce::MidiMessage::noteOff (1, 60) });
        run (p, 4);
        return run (p, 20).peak; // the voice is long gone; only an echo can sound
    };

    EXPECT_GT (echoTail ({ 0, 1, 2, 3 }), 1.0e-3f);
    EXPECT_GT (echoTail ({ 3, 2, 1, 0 }), 1.0e-3f);
    EXPECT_LT (echoTail ({ 7, 1, 2, 3 }), 1.0e-3f);
    EXPECT_LT (echoTail ({ -1, 1, 2, 3 }), 1.0e-3f);
}

// The hiss steps the "Age" and "Volume" ramps itself; at level 0 it leaves them alone.
TEST (AudioRoad, BackgroundNoiseLevelZeroAddsNothing)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    auto& volumeRamp = p.floatParameter (velk::param::Volume)->plainSmoother;

    p.backgroundNoise = 0;
    EXPECT_EQ (run (p, 2).peak, 0.0f);
    setParameter (p, velk::param::Volume, 0.9f);
    const int before = volumeRamp.getCountdown();
    run (p, 1);
    EXPECT_EQ (volumeRamp.getCountdown(), before);

    p.backgroundNoise = 6;
    const auto hiss = run (p, 2);
    EXPECT_GT (hiss.peak, 0.0f);
    EXPECT_LT (hiss.peak, 1.0e-2f);
    EXPECT_FALSE (volumeRamp.isSmoothing()) << "two blocks outlast the 10 ms ramp";
}

// The on-screen keyboard plays through the next block and shows the block's notes once the
// message thread replays them, without playing them a second time.
TEST (AudioRoad, OnScreenKeyboardPlaysAndShowsNotes)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    p.keyboardState.noteOn (1, 60, 0.8f);
    EXPECT_GT (run (p, 8).peak, 0.01f);
    p.keyboardState.noteOff (1, 60, 0.0f);
    run (p, 40);
    EXPECT_LT (run (p, 4).peak, 1.0e-3f);

    run (p, 4, { juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90) });
    p.keyboard.showBlockNotes();
    EXPECT_TRUE (p.keyboardState.isNoteOn (3, 64));

    // A note that starts and ends between two replays: played twice it would hang.
    run (p, 1, { juce::MidiMessage::noteOn (3, 67, (juce::uint8) 90) });
    run (p, 1, { juce::MidiMessage::noteOff (3, 64) });
    run (p, 1, { juce::MidiMessage::noteOff (3, 67) });
    p.keyboard.showBlockNotes();
    EXPECT_FALSE (p.keyboardState.isNoteOn (3, 64));
    EXPECT_FALSE (p.keyboardState.isNoteOn (3, 67));
    run (p, 40);
    EXPECT_LT (run (p, 4).peak, 1.0e-3f) << "notes shown are not played again";

    // An All-Notes-Off request clears the shown keys too.
    run (p, 1, { juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90) });
    p.allNotesOffRequested = true;
    run (p, 1);
    p.keyboard.showBlockNotes();
    EXPECT_FALSE (p.keyboardState.isNoteOnForChannels (0xffff, 50));

    // Keys played while the power is off are dropped, not saved up for power on.
    setParameter (p, velk::param::Bypass, 0.0f);
    run (p, 1);
    p.keyboardState.noteOn (1, 72, 0.8f);
    run (p, 2);
    setParameter (p, velk::param::Bypass, 1.0f);
    EXPECT_LT (run (p, 4).peak, 1.0e-3f);
    p.keyboardState.noteOff (1, 72, 0.0f);
}

TEST (AudioRoad, SaturatorFollowsItsCurve)
{
    struct Case { float x; float expected; };
    const Case cases[] = {
        { 0.0f, 0.0f }, { 0.1f, 0.1000f }, { 1.0f, 0.7618f }, { 2.0f, 0.9637f },
        { -1.0f, -0.7618f }, { 1.0e6f, 1.008f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (VelkProcessor::saturate (c.x), c.expected, 1.0e-3f) << c.x;
}

TEST (AudioRoad, ChannelFilterOnlyInTheStandaloneProgram)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    // Every plug-in format ignores the stored channel.
    ASSERT_FALSE (p.filterMidiByChannel.load());
    p.midiChannel = 3;
    EXPECT_GT (run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }).peak, 0.01f);
    run (p, 1, { juce::MidiMessage::noteOff (1, 60) });
    run (p, 40);

    // With the filter on, channel 1 is dropped and channel 3 plays.
    p.filterMidiByChannel = true;
    EXPECT_LT (run (p, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }).peak, 1.0e-3f);
    EXPECT_GT (run (p, 8, { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100) }).peak, 0.01f);
}

namespace
{
struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

TEST (AudioRoad, EchoFollowsHostTempoAndTakes120ForNone)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    const double initialTempo = p.echo.getTempo();

    FixedPlayHead head;
    p.setPlayHead (&head);

    run (p, 1); // no position reported: the echo keeps what it had
    EXPECT_EQ (p.echo.getTempo(), initialTempo);

    struct Case { double reported; double expected; };
    const Case cases[] = { { 97.0, 97.0 }, { 0.0, 120.0 }, { -30.0, 120.0 }, { 140.5, 140.5 } };
    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.reported);
        info.setIsPlaying (true);
        head.position = info;
        run (p, 1);
        EXPECT_EQ (p.echo.getTempo(), c.expected) << c.reported;
    }

    p.setPlayHead (nullptr);
}

// The host's position and tempo reach the arpeggiator only while it is on and the LFO only
// while it is synced; otherwise each keeps its own clock. Blocks of no samples, so nothing
// moves the clocks but the host.
TEST (AudioRoad, HostTransportReachesTheArpeggiatorAndLfoOnlyWhileTheyFollowIt)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    auto& arpeggiator = p.engine.getArpeggiator();
    auto& lfo = p.engine.getLfo();

    FixedPlayHead head;
    const auto report = [&head] (double bpm, double ppq)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        head.position = info;
    };
    p.setPlayHead (&head);

    const double ownLfoTempo = lfo.getBpm();
    ASSERT_NE (ownLfoTempo, 90.0);

    report (90.0, 10.0);
    run (p, 1, {}, nullptr, 2, 0);
    EXPECT_NE (arpeggiator.getPosition(), 10.0) << "the arpeggiator is off";
    EXPECT_EQ (lfo.getBpm(), ownLfoTempo) << "the LFO runs free";

    setParameter (p, velk::param::ArpeggiatorEnable, 1.0f); // "Arpeggiator Sync" is on by default
    setParameter (p, velk::param::LfoSync, 1.0f);
    run (p, 1, {}, nullptr, 2, 0);
    EXPECT_EQ (arpeggiator.getPosition(), 10.0);
    EXPECT_EQ (lfo.getBpm(), 90.0);

    setParameter (p, velk::param::ArpeggiatorEnable, 0.0f);
    setParameter (p, velk::param::LfoSync, 0.0f);
    report (150.0, 20.0);
    run (p, 1, {}, nullptr, 2, 0);
    EXPECT_NE (arpeggiator.getPosition(), 20.0);
    EXPECT_EQ (lfo.getBpm(), 90.0) << "the LFO keeps the last tempo it followed";

    p.setPlayHead (nullptr);
}

// The block callback allocates nothing: notes, controllers learned and applied, parameter
// changes of both kinds, an All-Notes-Off request, every effect on.
TEST (AudioRoad, ProcessBlockAllocatesNothing)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;

    for (int index : { velk::param::EchoEnable, velk::param::DriveEnable, velk::param::PhaserEnable,
                       velk::param::SpringEnable, velk::param::ChorusII })
        setParameter (p, index, 1.0f);
    setParameter (p, velk::param::Monophonic, 0.0f);
    p.softClip = true;
    p.filterMidiByChannel = true; // as in the standalone program
    p.midiChannel = 2;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    run (p, 2); // first blocks after prepare may settle state

    p.midiLearn.learningParameter = velk::param::VcfFrequency;

    std::size_t allocations = 0;
    for (int b = 0; b < 12; ++b)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (2, 48 + b, (juce::uint8) 100), b);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 20, 10 * b), 3);
        midi.addEvent (juce::MidiMessage::noteOn (5, 30, (juce::uint8) 100), 50); // filtered out
        midi.addEvent (juce::MidiMessage::noteOff (2, 47 + b), 100);

        setParameter (p, velk::param::Volume, 0.3f + 0.05f * (float) b);                 // dirty
        setParameter (p, velk::param::Voices, (float) (b % 3) / 26.0f);                   // immediate
        setParameter (p, velk::param::Bypass, b == 6 ? 0.0f : 1.0f);                      // mute, unmute
        if (b % 2 == 0)
            p.keyboardState.noteOn (2, 70 + b, 0.7f);                                     // on-screen keys
        else
            p.keyboardState.noteOff (2, 69 + b, 0.0f);
        if (b == 9)
            p.allNotesOffRequested = true;

        velk::test::AllocationScope scope;
        p.processBlock (buffer, midi);
        allocations += scope.allocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (p.midiLearn.getControllerOf (velk::param::VcfFrequency), 20);
}
