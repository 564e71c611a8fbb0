#include "engine/Arpeggiator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <set>
#include <vector>

namespace
{
// The arpeggiator alone on a fake clock: every tick is one 16-sample block, and the queue is drained
// after each tick the way the voice engine does it. The drained events drive a model of what sounds.
struct ArpRig
{
    struct Played
    {
        long tick;
        double beat; // the arpeggiator's position when the step fired
        int note;
        int velocity;
    };

    Arpeggiator arp;
    long ticks = 0;
    std::vector<Played> noteOns;
    std::vector<std::vector<int>> steps; // note-ons per firing tick, in order
    std::multiset<int> soundingModel;
    int noteOffs = 0;
    int resetControllers = 0;
    int allNotesOff = 0;

    explicit ArpRig (float sampleRate = 44100.0f)
    {
        arp.init();
        arp.prepare (sampleRate);
    }

    void set (int setting, float value) { arp.setSetting (setting, value); }

    bool send (int status, int data1, int data2)
    {
        const std::uint8_t m[3] = { static_cast<std::uint8_t> (status), static_cast<std::uint8_t> (data1),
                                    static_cast<std::uint8_t> (data2) };
        return arp.handleMidi (m);
    }
    bool press (int note, int velocity = 100) { return send (0x90, note, velocity); }
    bool release (int note) { return send (0x80, note, 0); }
    bool pedal (bool down) { return send (0xB0, 64, down ? 127 : 0); }

    void hold (std::initializer_list<int> keys)
    {
        for (int k : keys)
            press (k);
    }

    void drain (double beat)
    {
        std::uint8_t e[3];
        std::vector<int> step;
        while (arp.popEvent (e))
        {
            const int status = e[0] & 0xF0;
            if (status == 0x90)
            {
                noteOns.push_back ({ ticks, beat, e[1], e[2] });
                step.push_back (e[1]);
                soundingModel.insert (e[1]);
            }
            else if (status == 0x80)
            {
                ++noteOffs;
                soundingModel.erase (e[1]);
            }
            else if (status == 0xB0 && e[1] == 121)
                ++resetControllers;
            else if (status == 0xB0 && e[1] == 123)
            {
                ++allNotesOff;
                soundingModel.clear();
            }
        }
        if (! step.empty())
            steps.push_back (step);
    }

    void run (long count)
    {
        for (long i = 0; i < count; ++i)
        {
            const double beat = arp.getPosition();
            arp.tick();
            drain (beat);
            ++ticks;
        }
    }

    // Runs until the given number of further note-on steps have fired (or a generous limit passes).
    void runSteps (std::size_t count)
    {
        const std::size_t target = steps.size() + count;
        for (long guard = 0; steps.size() < target && guard < 10000000; ++guard)
            run (1);
    }

    std::vector<int> firstNotes (std::size_t n) const
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < n && i < noteOns.size(); ++i)
            out.push_back (noteOns[i].note);
        return out;
    }

    // Free clock, fast rate: about 110 ticks per step at 44.1 kHz.
    void startFree (int mode, int order, int range)
    {
        set (Arpeggiator::settingClock, 0);
        set (Arpeggiator::settingRate, 25.0f);
        set (Arpeggiator::settingMode, static_cast<float> (mode));
        set (Arpeggiator::settingOrder, static_cast<float> (order));
        set (Arpeggiator::settingRange, static_cast<float> (range));
        set (Arpeggiator::settingOn, 1);
    }

    // Host clock with the host stopped at the given tempo: the position runs on by itself.
    void startHostClock (int step, int barReset, double bpm = 120.0)
    {
        set (Arpeggiator::settingClock, 2);
        set (Arpeggiator::settingStep, static_cast<float> (step));
        set (Arpeggiator::settingBarReset, static_cast<float> (barReset));
        set (Arpeggiator::settingMode, Arpeggiator::modeUp);
        set (Arpeggiator::settingOrder, Arpeggiator::orderPitch);
        set (Arpeggiator::settingRange, 0);
        set (Arpeggiator::settingOn, 1);
        arp.syncToHost (0.0, bpm, false);
    }
};

constexpr double beatsPerTickAt120 = 120.0 * 16.0 / 60.0 / 44100.0;

// Ticks from one step to the next, averaged over the run.
double meanStepTicks (const ArpRig& rig)
{
    const auto& n = rig.noteOns;
    if (n.size() < 2)
        return 0.0;
    return static_cast<double> (n.back().tick - n[1].tick) / static_cast<double> (n.size() - 2);
}

bool nearMultiple (double beat, double of, double tolerance)
{
    const double k = std::round (beat / of);
    return std::abs (beat - k * of) <= tolerance;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Patterns: keys E4, C4, G4 played in that order.

TEST (Arpeggiator, SingleNotePatternsByModeOrderAndRange)
{
    using A = Arpeggiator;
    struct Case
    {
        const char* name;
        int mode, order, range;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "up pitch", A::modeUp, A::orderPitch, 0, { 60, 64, 67, 60, 64, 67 } },
        { "up played", A::modeUp, A::orderPlayed, 0, { 64, 60, 67, 64, 60, 67 } },
        { "up pitch 2 oct", A::modeUp, A::orderPitch, 1, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        { "up pitch 4 oct", A::modeUp, A::orderPitch, 3, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 60 } },
        // Down starts on the lowest note, then runs down from the top of the highest octave.
        { "down pitch 2 oct", A::modeDown, A::orderPitch, 1, { 60, 79, 76, 72, 67, 64, 60, 79 } },
        { "down played 2 oct", A::modeDown, A::orderPlayed, 1, { 64, 79, 72, 76, 67, 60, 64, 79 } },
        // Up and down never repeats the turning notes.
        { "up-down pitch", A::modeUpDown, A::orderPitch, 0, { 60, 64, 67, 64, 60, 64, 67, 64 } },
        { "up-down pitch 2 oct", A::modeUpDown, A::orderPitch, 1,
          { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67, 72 } },
        { "up-down played", A::modeUpDown, A::orderPlayed, 0, { 64, 60, 67, 60, 64, 60, 67 } },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.startFree (c.mode, c.order, c.range);
        rig.hold ({ 64, 60, 67 });
        rig.runSteps (c.expected.size());
        EXPECT_EQ (rig.firstNotes (c.expected.size()), c.expected) << c.name;

        // One note at a time: every step switches the previous note off before the next one starts.
        EXPECT_LE (rig.soundingModel.size(), 1u) << c.name;
        EXPECT_EQ (rig.noteOffs, static_cast<int> (c.expected.size()) - 1) << c.name;
    }
}

TEST (Arpeggiator, ChordStepsMoveByOctave)
{
    using A = Arpeggiator;
    struct Case
    {
        const char* name;
        int mode, range;
        std::vector<int> octaves;
    };
    const Case cases[] = {
        { "up 2 oct", A::modeUp, 1, { 0, 1, 0, 1 } },
        { "up 3 oct", A::modeUp, 2, { 0, 1, 2, 0 } },
        { "down 3 oct", A::modeDown, 2, { 0, 2, 1, 0, 2 } },
        { "up-down 3 oct", A::modeUpDown, 2, { 0, 1, 2, 1, 0, 1, 2 } },
        { "up-down 1 oct", A::modeUpDown, 0, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.startFree (c.mode, A::orderChord, c.range);
        rig.hold ({ 64, 60, 67 });
        rig.runSteps (c.octaves.size());
        ASSERT_EQ (rig.steps.size(), c.octaves.size()) << c.name;
        for (std::size_t s = 0; s < c.octaves.size(); ++s)
        {
            const int o = 12 * c.octaves[s];
            EXPECT_EQ (rig.steps[s], (std::vector<int> { 64 + o, 60 + o, 67 + o })) << c.name << " step " << s;
        }
        // The whole chord goes off before the next one.
        EXPECT_EQ (rig.soundingModel.size(), 3u) << c.name;
    }
}

TEST (Arpeggiator, RandomModeStaysOnHeldKeysWithinTheRange)
{
    for (int order : { Arpeggiator::orderPitch, Arpeggiator::orderChord })
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeRandom, order, 2);
        rig.hold ({ 64, 60, 67 });
        rig.runSteps (300);

        std::set<int> seen;
        for (const auto& p : rig.noteOns)
        {
            const int key = p.note % 12 == 0 ? 60 : (p.note % 12 == 4 ? 64 : 67);
            const int octave = (p.note - key) / 12;
            EXPECT_TRUE (p.note % 12 == 0 || p.note % 12 == 4 || p.note % 12 == 7) << p.note;
            EXPECT_GE (octave, 0);
            EXPECT_LE (octave, 2);
            seen.insert (p.note);
        }
        // Every key in every octave turns up, and the sequence is not a fixed cycle of one note.
        EXPECT_EQ (seen.size(), 9u) << "order " << order;
    }
}

TEST (Arpeggiator, OctavesAboveTheKeyboardFoldBackWithTheirPitchClass)
{
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 2);
        rig.hold ({ 110 });
        rig.runSteps (4);
        EXPECT_EQ (rig.firstNotes (4), (std::vector<int> { 110, 122, 122, 110 }));
    }
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderChord, 2);
        rig.hold ({ 110, 125 });
        rig.runSteps (3);
        ASSERT_EQ (rig.steps.size(), 3u);
        EXPECT_EQ (rig.steps[1], (std::vector<int> { 122, 125 })); // 137 folds to 125
        EXPECT_EQ (rig.steps[2], (std::vector<int> { 122, 125 })); // 134 -> 122, 149 -> 125
    }
}

TEST (Arpeggiator, VelocityIsTheLastReceivedOrEachKeysOwn)
{
    for (int velocityMode : { 0, 1 })
    {
        ArpRig rig;
        rig.set (Arpeggiator::settingVelocityMode, static_cast<float> (velocityMode));
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPlayed, 0);
        rig.press (60, 100);
        rig.press (64, 30);
        rig.runSteps (2);
        ASSERT_EQ (rig.noteOns.size(), 2u);
        EXPECT_EQ (rig.noteOns[0].velocity, velocityMode == 1 ? 100 : 30);
        EXPECT_EQ (rig.noteOns[1].velocity, 30);
    }
}

// ---------------------------------------------------------------------------------------------------
// Clock.

TEST (Arpeggiator, HostClockStepLengths)
{
    struct Case { int step; double beats; };
    const Case cases[] = {
        { 23, 1.0 / 16 }, { 20, 0.125 }, { 17, 0.25 }, { 16, 1.0 / 3 }, { 12, 0.75 },
        { 11, 1.0 }, // a quarter note: one whole beat
        { 10, 4.0 / 3 }, { 9, 1.5 }, { 0, 12.0 },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.startHostClock (c.step, 0);
        rig.hold ({ 60 });
        rig.run (static_cast<long> (c.beats * 12.0 / beatsPerTickAt120));
        EXPECT_NEAR (meanStepTicks (rig) * beatsPerTickAt120, c.beats, 1.5 * beatsPerTickAt120) << "step " << c.step;
        EXPECT_NEAR (rig.arp.getStepBeats(), c.beats, 1e-12);
    }
}

TEST (Arpeggiator, ChangingTheStepMovesOntoTheNewGrid)
{
    ArpRig rig;
    rig.startHostClock (16, 0); // thirds of a beat
    rig.hold ({ 60 });
    rig.run (static_cast<long> (2.5 / beatsPerTickAt120));
    const std::size_t before = rig.noteOns.size();
    EXPECT_EQ (before, 8u); // 0, 1/3, ..., 7/3

    rig.set (Arpeggiator::settingStep, 11); // whole beats
    rig.run (static_cast<long> (2.2 / beatsPerTickAt120));
    ASSERT_EQ (rig.noteOns.size(), before + 2);
    EXPECT_NEAR (rig.noteOns[before].beat, 3.0, 1.5 * beatsPerTickAt120);
    EXPECT_NEAR (rig.noteOns[before + 1].beat, 4.0, 1.5 * beatsPerTickAt120);
}

TEST (Arpeggiator, BarResetRestartsThePatternOnEveryBarLine)
{
    // Five keys, so a pattern that ran on through a bar line would not happen to land on its first note.
    const std::vector<int> keys { 60, 62, 64, 65, 67 };
    struct Case { int step; int barReset; double stepBeats; };
    const Case cases[] = {
        { 12, 1, 0.75 },       // 3/4 beat against 4 beats: the bar line cuts the sixth step short
        { 16, 1, 1.0 / 3 },    // triplets: twelve steps must land exactly on the bar line
        { 13, 1, 2.0 / 3 },
        { 19, 2, 1.0 / 6 },    // sixth-beat triplets, 8-beat bars
        { 7, 1, 8.0 / 3 },
        { 3, 2, 6.0 },
        { 4, 3, 16.0 / 3 },    // 16-beat bars
    };

    for (const auto& c : cases)
    {
        const double bar = static_cast<double> (2 << c.barReset);
        ArpRig rig;
        rig.startHostClock (c.step, c.barReset);
        for (int k : keys)
            rig.press (k);
        rig.run (static_cast<long> ((3.0 * bar + 0.5) / beatsPerTickAt120));

        const double tolerance = 1.5 * beatsPerTickAt120;
        int sinceBar = 0;
        int barLinesHit = 0;
        double previous = -1.0;
        for (const auto& p : rig.noteOns)
        {
            const bool onBar = nearMultiple (p.beat, bar, tolerance);
            if (onBar)
            {
                sinceBar = 0;
                ++barLinesHit;
            }
            EXPECT_EQ (p.note, keys[static_cast<std::size_t> (sinceBar) % keys.size()])
                << "step " << c.step << " at beat " << p.beat;
            ++sinceBar;

            // Steps sit on the step grid counted from the bar line, never farther apart than a step.
            const double intoBar = p.beat - bar * std::floor ((p.beat + tolerance) / bar);
            EXPECT_TRUE (nearMultiple (intoBar, c.stepBeats, tolerance)) << "step " << c.step << " at beat " << p.beat;
            if (previous >= 0.0)
            {
                EXPECT_LE (p.beat - previous, c.stepBeats + tolerance) << "step " << c.step;
            }
            previous = p.beat;
        }
        EXPECT_EQ (barLinesHit, 4) << "step " << c.step; // beats 0, 1, 2 and 3 bars
    }
}

TEST (Arpeggiator, HostPlayingDrivesThePositionEveryBlock)
{
    ArpRig rig;
    rig.startHostClock (11, 0); // one beat
    const int ticksPerBlock = 32;
    double hostBeat = 10.3;
    rig.arp.syncToHost (hostBeat, 120.0, true);
    rig.hold ({ 60, 64 });

    for (int block = 0; block < 400; ++block)
    {
        rig.arp.syncToHost (hostBeat, 120.0, true);
        rig.run (ticksPerBlock);
        hostBeat += ticksPerBlock * beatsPerTickAt120;
    }

    // The first step fires at once; every later one sits on the host's beat grid.
    ASSERT_GE (rig.noteOns.size(), 5u);
    EXPECT_NEAR (rig.noteOns[0].beat, 10.3, 1e-9);
    for (std::size_t i = 1; i < rig.noteOns.size(); ++i)
        EXPECT_NEAR (rig.noteOns[i].beat, 10.0 + static_cast<double> (i), 1.5 * beatsPerTickAt120);

    // The host jumps back: the grid follows at once, with no burst of catch-up steps.
    const std::size_t before = rig.noteOns.size();
    hostBeat = 2.5;
    for (int block = 0; block < 300; ++block)
    {
        rig.arp.syncToHost (hostBeat, 120.0, true);
        rig.run (ticksPerBlock);
        hostBeat += ticksPerBlock * beatsPerTickAt120;
    }
    ASSERT_GT (rig.noteOns.size(), before + 2);
    for (std::size_t i = before; i < rig.noteOns.size(); ++i)
        EXPECT_NEAR (rig.noteOns[i].beat, 3.0 + static_cast<double> (i - before), 1.5 * beatsPerTickAt120);
}

TEST (Arpeggiator, HostLoopCarriesTheStepGridBack)
{
    // Loop from beat 4 to 7, one-beat steps, five keys: the grid goes 4, 5, 6, 4, 5, 6 ...
    for (int barReset : { 0, 1 })
    {
        ArpRig rig;
        rig.startHostClock (11, barReset);
        const int ticksPerBlock = 32;
        double hostBeat = 4.0;
        rig.arp.setLoop (4.0, 7.0);
        rig.arp.syncToHost (hostBeat, 120.0, true);
        rig.hold ({ 60, 62, 64, 65, 67 });

        for (int block = 0; block < 400; ++block)
        {
            rig.arp.setLoop (4.0, 7.0);
            rig.arp.syncToHost (hostBeat, 120.0, true);
            rig.run (ticksPerBlock);
            hostBeat += ticksPerBlock * beatsPerTickAt120;
            if (hostBeat >= 7.0)
                hostBeat -= 3.0;
        }

        ASSERT_GE (rig.noteOns.size(), 10u);
        const double tolerance = 1.5 * beatsPerTickAt120;
        for (std::size_t i = 1; i < rig.noteOns.size(); ++i)
        {
            const auto& p = rig.noteOns[i];
            EXPECT_GE (p.beat, 4.0 - tolerance);
            EXPECT_LT (p.beat, 7.0);
            EXPECT_TRUE (nearMultiple (p.beat, 1.0, tolerance)) << p.beat;
            // No step is lost or doubled at the loop's end.
            EXPECT_NEAR (static_cast<double> (p.tick - rig.noteOns[i - 1].tick) * beatsPerTickAt120, 1.0, 2 * tolerance);
        }

        if (barReset == 0)
        {
            // The pattern runs on through the loop.
            EXPECT_EQ (rig.firstNotes (7), (std::vector<int> { 60, 62, 64, 65, 67, 60, 62 }));
        }
        else
        {
            // Beat 4 is a bar line: the pattern restarts at every pass.
            EXPECT_EQ (rig.firstNotes (7), (std::vector<int> { 60, 62, 64, 60, 62, 64, 60 }));
        }
    }
}

TEST (Arpeggiator, HostStoppedPositionRunsOnAtTheHostTempo)
{
    for (double bpm : { 60.0, 120.0, 180.0 })
    {
        ArpRig rig;
        rig.startHostClock (11, 0, bpm);
        rig.hold ({ 60 });
        rig.run (20000);
        const double expectedTicks = (60.0 / bpm) * 44100.0 / 16.0;
        EXPECT_NEAR (meanStepTicks (rig), expectedTicks, 1.0) << bpm;
    }
}

TEST (Arpeggiator, BadTempiRunAt120AndNeverStall)
{
    const double bad[] = { 0.0, -60.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    for (double bpm : bad)
    {
        ArpRig rig;
        rig.startHostClock (11, 0, bpm);
        rig.hold ({ 60 });
        rig.run (10000);
        EXPECT_GE (rig.noteOns.size(), 5u) << bpm;
        EXPECT_NEAR (meanStepTicks (rig), 44100.0 / 32.0, 1.0) << bpm;
    }

    // A host position that is not a number leaves the arpeggiator's own position running.
    ArpRig rig;
    rig.startHostClock (11, 0);
    rig.hold ({ 60 });
    for (int block = 0; block < 300; ++block)
    {
        rig.arp.syncToHost (std::numeric_limits<double>::quiet_NaN(), 120.0, true);
        rig.run (32);
    }
    EXPECT_TRUE (std::isfinite (rig.arp.getPosition()));
    EXPECT_NEAR (meanStepTicks (rig), 44100.0 / 32.0, 1.0);
}

TEST (Arpeggiator, FreeRunningRateInStepsPerSecond)
{
    struct Case { float sampleRate; float rate; double seconds; int steps; };
    const Case cases[] = {
        { 44100.0f, 12.5f, 4.0, 50 },
        { 48000.0f, 25.0f, 2.0, 50 },
        { 96000.0f, 2.5f, 10.0, 25 },
        { 22050.0f, 7.0f, 3.0, 21 },
        { 44100.0f, 0.0f, 150.0, 1 }, // the rate never drops below 0.01 steps per second
    };

    for (const auto& c : cases)
    {
        ArpRig rig (c.sampleRate);
        rig.set (Arpeggiator::settingRate, c.rate);
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 0);
        rig.set (Arpeggiator::settingRate, c.rate);
        rig.hold ({ 60 });
        rig.run (1); // the first step of a phrase fires on the next tick
        ASSERT_EQ (rig.noteOns.size(), 1u);
        rig.run (static_cast<long> (c.seconds * c.sampleRate / 16.0) + 2);
        EXPECT_EQ (static_cast<int> (rig.noteOns.size()) - 1, c.steps) << c.sampleRate << " Hz, rate " << c.rate;
    }
}

TEST (Arpeggiator, SampleRateAtOrBelowZeroKeepsThePreviousRate)
{
    ArpRig rig (48000.0f);
    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 0);
    rig.set (Arpeggiator::settingRate, 10.0f);
    rig.arp.prepare (0.0f);
    rig.arp.prepare (-44100.0f);
    rig.arp.prepare (std::numeric_limits<float>::quiet_NaN());
    rig.hold ({ 60 });
    rig.run (1);
    rig.run (3000 + 2); // one second at 48 kHz
    EXPECT_EQ (rig.noteOns.size(), 11u);
}

TEST (Arpeggiator, NewPhraseStartsOnTheNextTick)
{
    ArpRig rig;
    rig.startHostClock (20, 1);
    rig.hold ({ 60 });
    rig.run (3000);
    rig.release (60);
    rig.run (400); // the next step switches the last note off and ends the phrase
    ASSERT_TRUE (rig.soundingModel.empty());
    EXPECT_EQ (rig.arp.getLastNote(), -1);

    const std::size_t before = rig.noteOns.size();
    const long pressTick = rig.ticks;
    rig.press (67);
    rig.run (1);
    ASSERT_EQ (rig.noteOns.size(), before + 1);
    EXPECT_EQ (rig.noteOns.back().tick, pressTick);
    EXPECT_EQ (rig.noteOns.back().beat, 0.0); // the clock starts over at the phrase
}

TEST (Arpeggiator, AllKeysUpAfterAChordStartsANewPhraseButNotAfterASingleNote)
{
    // A slow free clock: a step every four seconds, so only a new phrase can fire a step at once.
    struct Case { int order; bool restartsAtOnce; };
    for (const Case c : { Case { Arpeggiator::orderChord, true }, Case { Arpeggiator::orderPitch, false },
                          Case { Arpeggiator::orderPlayed, false } })
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeUp, c.order, 0);
        rig.set (Arpeggiator::settingRate, 0.25f);
        rig.hold ({ 60, 64 });
        rig.run (1);
        ASSERT_EQ (rig.steps.size(), 1u) << c.order;

        // Every key goes up while the step still sounds, and a new key comes in.
        rig.release (60);
        rig.release (64);
        rig.run (100);
        rig.press (67);
        rig.run (1);
        EXPECT_EQ (rig.steps.size(), c.restartsAtOnce ? 2u : 1u) << c.order;
        if (c.restartsAtOnce && rig.steps.size() == 2)
            EXPECT_EQ (rig.steps[1], (std::vector<int> { 67 }));
    }
}

TEST (Arpeggiator, BarLinesBeforeBeatZeroAreHitToo)
{
    // The host plays, then jumps back into a pre-roll: steps of 3/4 beat, bars of 4 beats.
    const std::vector<int> keys { 60, 62, 64, 65, 67 };
    ArpRig rig;
    rig.startHostClock (12, 1);
    const int ticksPerBlock = 32;
    double hostBeat = 9.0;
    rig.arp.syncToHost (hostBeat, 120.0, true);
    for (int k : keys)
        rig.press (k);

    auto play = [&] (int blocks) {
        for (int block = 0; block < blocks; ++block)
        {
            rig.arp.syncToHost (hostBeat, 120.0, true);
            rig.run (ticksPerBlock);
            hostBeat += ticksPerBlock * beatsPerTickAt120;
        }
    };
    play (50);
    hostBeat = -7.0;
    rig.noteOns.clear();
    play (600); // -7 to about +6.9 beats

    const double tolerance = 1.5 * beatsPerTickAt120;
    for (double barLine : { -4.0, 0.0, 4.0 })
    {
        bool hit = false;
        for (const auto& p : rig.noteOns)
            if (std::abs (p.beat - barLine) <= tolerance)
            {
                hit = true;
                EXPECT_EQ (p.note, keys[0]) << "the pattern restarts at beat " << barLine;
            }
        EXPECT_TRUE (hit) << "no step on the bar line at beat " << barLine;
    }
}

// ---------------------------------------------------------------------------------------------------
// Keys, pedal and controllers.

TEST (Arpeggiator, ConsumesKeysOnlyWhileOnButAlwaysKeepsTheList)
{
    ArpRig rig;
    EXPECT_FALSE (rig.press (60));
    EXPECT_FALSE (rig.press (64));
    EXPECT_FALSE (rig.pedal (true));
    EXPECT_EQ (rig.arp.getNoteCount(), 2);
    rig.run (5000);
    EXPECT_TRUE (rig.noteOns.empty()); // off: no steps

    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 0);
    EXPECT_EQ (rig.allNotesOff, 0);
    rig.run (1);
    EXPECT_EQ (rig.allNotesOff, 1); // switching on silences what the voices held
    EXPECT_EQ (rig.firstNotes (1), (std::vector<int> { 60 })); // and plays the held keys at once
    EXPECT_TRUE (rig.press (67));
    EXPECT_TRUE (rig.release (67));
    EXPECT_TRUE (rig.pedal (true));
    EXPECT_FALSE (rig.pedal (false)); // the voices see the pedal going up
    EXPECT_FALSE (rig.send (0xB0, 1, 64));
    EXPECT_FALSE (rig.send (0xE0, 0, 64));

    // Switching off forgets the arpeggiator's notes silently (the voices are reset) so none of them
    // is switched off later, on top of the chord the voices take over.
    rig.run (200);
    ASSERT_FALSE (rig.soundingModel.empty());
    const int offs = rig.noteOffs;
    rig.set (Arpeggiator::settingOn, 0);
    rig.run (5000);
    EXPECT_EQ (rig.noteOffs, offs);
    EXPECT_EQ (rig.arp.getNoteCount(), 2);
    EXPECT_EQ (rig.arp.getNote (0), 60);
    EXPECT_EQ (rig.arp.getVelocity (64), 100);
}

TEST (Arpeggiator, KeyListKeepsPressOrderAndVelocity)
{
    ArpRig rig;
    rig.press (64, 10);
    rig.press (60, 20);
    rig.press (67, 30);
    rig.press (64, 40); // pressed again: moves to the end
    rig.send (0x90, 60, 0); // velocity 0 is a release
    EXPECT_EQ (rig.arp.getNoteCount(), 2);
    EXPECT_EQ (rig.arp.getNote (0), 67);
    EXPECT_EQ (rig.arp.getNote (1), 64);
    EXPECT_EQ (rig.arp.getNote (2), -1);
    EXPECT_EQ (rig.arp.getVelocity (64), 40);
    EXPECT_FALSE (rig.arp.isHeld (60));
    rig.release (67);
    rig.release (64);
    EXPECT_EQ (rig.arp.getNoteCount(), 0);
    EXPECT_FALSE (rig.arp.isHeld (64));
}

TEST (Arpeggiator, PedalLatchesTheChordUntilANewOneIsPlayed)
{
    ArpRig rig;
    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 0);
    EXPECT_TRUE (rig.pedal (true));
    rig.hold ({ 60, 64, 67 });
    rig.release (60);
    rig.release (64);
    rig.release (67);
    rig.runSteps (6);
    // Released under the pedal, the keys keep arpeggiating.
    EXPECT_EQ (rig.firstNotes (6), (std::vector<int> { 60, 64, 67, 60, 64, 67 }));

    // A key pressed after all were released replaces the chord.
    rig.press (62);
    rig.press (65);
    EXPECT_EQ (rig.arp.getNoteCount(), 2);
    rig.noteOns.clear();
    rig.runSteps (4);
    for (const auto& p : rig.noteOns)
        EXPECT_TRUE (p.note == 62 || p.note == 65) << p.note;

    // While some of the latched keys are still down, a new key joins them.
    rig.release (62);
    rig.press (69);
    EXPECT_EQ (rig.arp.getNoteCount(), 3);

    // Pedal up releases the keys that were let go under it; the ones still down stay.
    EXPECT_FALSE (rig.pedal (false));
    EXPECT_EQ (rig.arp.getNoteCount(), 2);
    EXPECT_FALSE (rig.arp.isHeld (62));
    EXPECT_TRUE (rig.arp.isHeld (65));

    // A stray note-off under the pedal (a key that is not held) must not count as a released key.
    rig.pedal (true);
    rig.release (40);
    rig.release (65); // released twice: counts once
    rig.release (65);
    rig.press (71);
    EXPECT_EQ (rig.arp.getNoteCount(), 3) << "69 is still down, so the chord is joined, not replaced";
}

TEST (Arpeggiator, ResetControllers)
{
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderChord, 0);
        rig.hold ({ 60, 64, 67 });
        rig.run (1);
        ASSERT_EQ (rig.soundingModel.size(), 3u);
        for (int controller : { 120, 123 })
        {
            rig.hold ({ 60, 64 });
            EXPECT_FALSE (rig.send (0xB0, controller, 0)) << controller;
            EXPECT_EQ (rig.arp.getNoteCount(), 0);
            rig.run (1);
            EXPECT_TRUE (rig.soundingModel.empty()) << controller;
            EXPECT_EQ (rig.arp.getLastNote(), -1);
        }
        EXPECT_EQ (rig.resetControllers, 2);
    }
    {
        ArpRig rig;
        rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderPitch, 0);
        rig.pedal (true);
        rig.hold ({ 60, 64 });
        rig.release (60);
        EXPECT_FALSE (rig.send (0xB0, 121, 0));
        EXPECT_FALSE (rig.arp.isPedalDown());
        EXPECT_EQ (rig.arp.getNoteCount(), 1);
        EXPECT_TRUE (rig.arp.isHeld (64));
    }
}

TEST (Arpeggiator, StepWithoutKeysOnlySwitchesOff)
{
    ArpRig rig;
    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderChord, 0);
    rig.hold ({ 60, 64 });
    rig.run (1);
    rig.release (60);
    rig.release (64);
    rig.run (300);
    EXPECT_EQ (rig.noteOns.size(), 2u);
    EXPECT_EQ (rig.noteOffs, 2);
    EXPECT_TRUE (rig.soundingModel.empty());
}

// ---------------------------------------------------------------------------------------------------
// Bounds.

TEST (Arpeggiator, EveryKeyAtOnceStaysInBounds)
{
    ArpRig rig;
    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderChord, 3);
    for (int note = 0; note < 128; ++note)
        rig.press (note, note % 127 + 1);
    rig.press (200, 90); // data bytes carry 7 bits: this is key 72
    EXPECT_EQ (rig.arp.getNoteCount(), Arpeggiator::maxListedKeys);
    EXPECT_EQ (rig.arp.getNote (Arpeggiator::maxListedKeys - 1), 72);
    EXPECT_EQ (rig.arp.getVelocity (72), 90);
    EXPECT_EQ (rig.arp.getNote (Arpeggiator::maxListedKeys), -1);

    // The list and the held set agree: exactly the listed keys are held.
    int heldCount = 0;
    for (int note = 0; note < 128; ++note)
        heldCount += rig.arp.isHeld (note) ? 1 : 0;
    EXPECT_EQ (heldCount, rig.arp.getNoteCount());

    // Chords of 127 notes, four octaves: each step's offs and ons all reach the voices.
    rig.runSteps (6);
    for (const auto& s : rig.steps)
        EXPECT_EQ (s.size(), static_cast<std::size_t> (Arpeggiator::maxListedKeys));
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (rig.soundingModel.count (note) > 0, rig.arp.isSounding (note)) << note;

    for (int note = 0; note < 128; ++note)
        rig.release (note);
    EXPECT_EQ (rig.arp.getNoteCount(), 0);
    rig.run (300);
    EXPECT_TRUE (rig.soundingModel.empty());
}

TEST (Arpeggiator, FullEventQueueNeverLosesItsEvents)
{
    ArpRig rig;
    rig.startFree (Arpeggiator::modeUp, Arpeggiator::orderChord, 0);
    rig.run (1); // drains the all-notes-off of switching on
    for (int note = 0; note < 127; ++note)
        rig.press (note);

    // Two steps without a drain in between: 127 note-ons, then 127 note-offs and as many note-ons as fit.
    rig.arp.tick();
    while (rig.arp.getQueuedEventCount() == Arpeggiator::maxListedKeys)
        rig.arp.tick();
    EXPECT_EQ (rig.arp.getQueuedEventCount(), Arpeggiator::queueSize - 1);

    // The queue kept its oldest events: it starts with the first chord, in order.
    std::uint8_t e[3];
    ASSERT_TRUE (rig.arp.popEvent (e));
    EXPECT_EQ (e[0], 0x90);
    EXPECT_EQ (e[1], 0);
    rig.soundingModel.insert (0);
    rig.drain (0.0);

    // What the voices were told matches what the arpeggiator believes sounds, so nothing sticks.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (rig.soundingModel.count (note) > 0, rig.arp.isSounding (note)) << note;
    for (int note = 0; note < 127; ++note)
        rig.release (note);
    rig.run (2000);
    EXPECT_TRUE (rig.soundingModel.empty());

    // A flood of reset controllers between two drains fills the queue and stops there.
    for (int i = 0; i < 1000; ++i)
        rig.send (0xB0, 123, 0);
    EXPECT_EQ (rig.arp.getQueuedEventCount(), Arpeggiator::queueSize - 1);
    rig.resetControllers = 0;
    rig.drain (0.0);
    EXPECT_EQ (rig.resetControllers, Arpeggiator::queueSize - 1);
    EXPECT_EQ (rig.arp.getQueuedEventCount(), 0);
}

TEST (Arpeggiator, OutOfRangeSettingsAreHarmless)
{
    ArpRig rig;
    rig.set (-1, 5.0f);
    rig.set (11, 5.0f);
    EXPECT_EQ (rig.arp.getSetting (11), 0.0f);
    rig.set (Arpeggiator::settingStep, 1.0e9f);
    rig.set (Arpeggiator::settingRange, -7.0f);
    rig.set (Arpeggiator::settingMode, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (rig.arp.getSettingStep (Arpeggiator::settingMode), 0);
    rig.set (Arpeggiator::settingBarReset, 1000.0f);
    rig.set (Arpeggiator::settingClock, 2);
    rig.set (Arpeggiator::settingOn, 1);
    rig.arp.syncToHost (1.0e300, 1.0e300, true);
    rig.arp.setLoop (-std::numeric_limits<double>::infinity(), 5.0);
    rig.hold ({ 60, 64 });
    rig.run (100);
    EXPECT_FALSE (rig.noteOns.empty());
    for (const auto& p : rig.noteOns)
        EXPECT_TRUE (p.note == 60 || p.note == 64) << p.note;
}
