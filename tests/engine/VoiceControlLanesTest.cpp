// The voices' control values in lanes against the voice-by-voice path: copies of one engine play
// the same scenes on each path and must give the same output and voice states, bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/VoiceEngine.h"

using namespace EngineParameter;
using Path = VoiceControlLanes::Path;

namespace
{
    // Mixes the bits with xor shifts and odd multiplications that wrap modulo 2^32, so
    // neighbouring steps give unrelated results. It keeps no state: the same input gives the same
    // output on every call, which lets several engines ask the same question and get the same
    // answer. An input of 0 stays 0.
    std::uint32_t hashOf (std::uint32_t x) noexcept
    {
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        return x ^ (x >> 16);
    }

    // What a scene may do between two renders: the same on every copy of the engine.
    struct Player
    {
        VoiceEngine& engine;
        int step;
        std::uint32_t seed;

        // 0..n-1, fixed by the step, the seed and a salt.
        int pick (int n, std::uint32_t salt) const { return (int) (hashOf ((std::uint32_t) step * 7919u + seed * 104729u + salt) % (std::uint32_t) n); }

        void midi (int status, int data1, int data2) const
        {
            const std::uint8_t m[3] = { (std::uint8_t) status, (std::uint8_t) data1, (std::uint8_t) data2 };
            engine.handleMidi (m, true);
        }

        void noteOn (int note, int velocity = 100) const { midi (0x90, note, velocity); }
        void noteOff (int note) const                    { midi (0x80, note, 0); }
        void set (int row, float value) const            { engine.setParameter (row, value); }

        // Keys pressed and let go at random within a range, with random velocities.
        void playKeys (int lowest, int highest, int oneIn) const
        {
            // Salts 1 to 5 keep the two decisions, the two notes and the velocity apart. With
            // oneIn at 4, about one step in four presses a key and, independently, about one in
            // four lets one go. The velocity runs from 1 to 127, because 0 would turn the note-on
            // into a note-off.
            if (pick (oneIn, 1) == 0)
                noteOn (lowest + pick (highest - lowest + 1, 2), 1 + pick (127, 3));
            // The released note is drawn separately from the pressed one, so it often names a key
            // that is not down. Stray note-offs are part of the scene.
            if (pick (oneIn, 4) == 0)
                noteOff (lowest + pick (highest - lowest + 1, 5));
        }
    };

    // The settings go into one engine before it is copied, while play runs again on each copy
    // before each render, with step going from 0 to 699.
    struct Scene
    {
        const char* name;
        float rate;
        std::vector<std::pair<int, float>> settings;
        std::function<void (const Player&)> play;
    };

    const Scene scenes[] = {
        { "envelopes through every segment, pedal, arpeggiator and a change of rate", 44100.0f,
          { { VCAMODE, 1 }, { ENVA, 2 }, { ENVD, 3 }, { ENVS, 5 }, { ENVR, 2.5f }, { ENV2A, 0 }, { ENV2D, 6 },
            { ENV2S, 0 }, { ENV2R, 1 }, { DCOMOD, 0 }, { DCOPWM, 8 }, { DCOPULSE, 1 }, { VCFENV, 6 },
            { VCFFREQ, 4 }, { VEL2CUT, 5 }, { VEL2VOL, 5 } },
          [] (const Player& p)
          {
              p.playKeys (40, 70, 4);
              // The pedal goes down at steps 30, 120, 210 and so on, and up forty steps later, so
              // keys let go in between are held by the pedal.
              if (p.step % 90 == 30) p.midi (0xB0, 64, 127);
              if (p.step % 90 == 70) p.midi (0xB0, 64, 0);
              if (p.step == 200) p.set (ARPON, 1);
              if (p.step == 260) p.set (ARPON, 0);
              // Starting from VCAMODE 1, step 100 sets 0, step 250 sets 1, step 400 sets 0 and
              // step 550 sets 1. Step 400 also changes the rate below, while the pedal that went
              // down at step 390 is still held.
              if (p.step % 150 == 100) p.set (VCAMODE, (float) ((p.step / 150) % 2));
              if (p.step == 400) p.engine.prepare (48000.0f);   // a new rate under the same notes
          } },
        { "mono notes cutting voices, retriggered and legato", 48000.0f,
          { { MODE, 1 }, { VCAMODE, 1 }, { ENVA, 1 }, { ENVD, 4 }, { ENVS, 6 }, { ENVR, 7 }, { ENV2R, 7 },
            { UNISON, 2 }, { VCFENV, 5 }, { VCFFREQ, 5 }, { VCFRES, 8 } },
          [] (const Player& p)
          {
              p.playKeys (48, 60, 3);
              if (p.step % 120 == 60) p.set (TRIGOFF, (float) ((p.step / 120) % 2));
              // The scene starts with MODE 1, goes to 0 at step 150, back to 1 at step 350 and to
              // 0 again at step 550. In the stretch from 150 to 350 several voices can sound at
              // once, so the return to 1 leaves voices that the next mono note has to cut.
              if (p.step % 200 == 150) p.set (MODE, (float) ((p.step / 200) % 2 == 0 ? 0 : 1));
          } },
        { "glide up and down with key tracking", 44100.0f,
          { { GLIDERATE, 4 }, { GLIDEMODE, 1 }, { VCFKYBD, 10 }, { VCFFREQ, 5 }, { VCAMODE, 1 }, { ENVS, 10 },
            { ENVR, 4 }, { UNISON, 1 }, { FATNESS, 7 } },
          [] (const Player& p)
          {
              // The jumps range from one semitone, 60 to 61, to sixty-six, 30 to 96, in both
              // directions. A note starts every 45 steps and is let go 40 steps later, so the
              // eight notes repeat after 360 steps.
              static const int tune[] = { 36, 84, 60, 61, 30, 96, 72, 48 };
              if (p.step % 45 == 0) p.noteOn (tune[(p.step / 45) % 8]);
              if (p.step % 45 == 40) p.noteOff (tune[(p.step / 45) % 8]);
              if (p.step == 300) p.set (MODE, 1);
              if (p.step == 500) p.set (GLIDERATE, 0);
              if (p.step == 560) p.set (GLIDERATE, 9);
          } },
        { "bend, wheels and tuning to both ends of the pitch range", 96000.0f,
          { { BENDDCO, 10 }, { BENDVCF, 10 }, { MODDCO, 10 }, { MODVCF, 8 }, { OCTAVE, 2 }, { VCAMODE, 1 },
            { ENVS, 8 }, { DCOSAW, 1 }, { DCOSUB, 1 }, { DCOSUBVOL, 7 } },
          [] (const Player& p)
          {
              p.playKeys (0, 127, 3);
              // The bend climbs from -1 to 63/32 - 1 = 0.96875 over 64 steps and then drops back
              // to -1 in one step, so both a slow sweep and a sudden jump are covered.
              p.engine.pitchBend = (float) (p.step % 64) / 32.0f - 1.0f;
              p.engine.modWheel = (float) ((p.step * 5) % 128) / 128.0f;
              if (p.step % 100 == 0) p.set (TUNE, (float) (p.step / 100 % 11));
              if (p.step % 170 == 85) p.set (OCTAVE, (float) (p.step / 170 % 3));
          } },
        { "LFO modes, width sources, envelope choice and velocity to envelope", 44100.0f,
          { { DCOLFO, 5 }, { VCFLFO, 7 }, { DCOPWM, 6 }, { DCOPULSE, 1 }, { LFORATE, 7 }, { LFODELAY, 3 },
            { VCFENV, 8 }, { ENV2A, 3 }, { ENV2D, 4 }, { ENV2S, 3 }, { VCAMODE, 0 } },
          [] (const Player& p)
          {
              p.playKeys (36, 84, 4);
              if (p.step % 35 == 0)
              {
                  // The divisors and periods differ so that the switches do not move together. At
                  // step 245, k is 7: DCOMOD 3, LFOMODE 1, LFOTRIG 1, LFOSHAPE 1, VCFENVSEL 1,
                  // VCFMODE 0, velocityToEnvelope on, and pulse widths from 0.036 to 0.5.
                  const int k = p.step / 35;
                  p.set (DCOMOD, (float) (k % 4));
                  p.set (LFOMODE, (float) ((k / 4) % 3));
                  p.set (LFOTRIG, (float) (k % 2));
                  p.set (LFOSHAPE, (float) (k % 6));
                  p.set (VCFENVSEL, (float) ((k / 2) % 2));
                  p.set (VCFMODE, (float) ((k / 3) % 2));
                  p.engine.velocityToEnvelope = (k / 5) % 2 == 1;
                  p.engine.pulseWidthMin = 0.04f - 0.002f * (float) (k % 5);
                  p.engine.pulseWidthMax = 0.5f - 0.004f * (float) (k % 7);
              }
          } },
        { "cutoff beyond both ends of its curve, resonance and kicks", 22050.0f,
          { { VCFRES, 10 }, { VCFENV, 10 }, { VCFKYBD, 10 }, { AGE, 10 }, { VCAMODE, 1 }, { ENVA, 0.5f },
            { ENVD, 2 }, { ENVS, 0 }, { ENVR, 1 }, { VEL2CUT, 10 } },
          [] (const Player& p)
          {
              p.playKeys (20, 110, 3);
              if (p.step % 60 == 0)
              {
                  // k runs from 0 to 11 within the 700 steps. Cutoff and mode repeat after four
                  // values of k and resonance after three, so the twelve combinations of two
                  // cutoffs, two modes and three resonances each come up once.
                  const int k = p.step / 60;
                  p.set (VCFFREQ, k % 2 == 0 ? 0.0f : 10.0f);
                  p.set (VCFMODE, (float) ((k / 2) % 2));
                  p.set (VCFRES, (float) (k % 3) * 5.0f);
              }
          } },
        { "unison stacks and voice counts that fill no register", 48000.0f,
          { { UNISON, 3 }, { FATNESS, 10 }, { POLY, 11 }, { VCAMODE, 1 }, { ENVA, 3 }, { ENVR, 3 },
            { DCONOISE, 4 }, { VCFENV, 4 } },
          [] (const Player& p)
          {
              p.playKeys (30, 90, 2);
              // Step 0 already replaces the POLY of 11 from the settings. The values are 6, 13,
              // 20, 27, 7 and 14: only 20 is a multiple of four and none is a multiple of eight,
              // so a group of lanes is often left partly filled.
              if (p.step % 130 == 0) p.set (POLY, (float) (6 + (p.step / 130 * 7) % 27));
              if (p.step % 210 == 105) p.set (UNISON, (float) (p.step / 210 % 6));
          } },
    };

    // Everything the control path writes into a voice, to compare as bits.
    std::vector<float> voiceStates (const VoiceEngine& engine)
    {
        std::vector<float> states;

        for (int i = 0; i < VoiceEngine::maxVoices; ++i)
        {
            const auto& v = engine.getVoice (i);
            // Nineteen values per voice, in a fixed order, so a reported index can be traced back:
            // 40 is voice 2, value 2, which is env2.state. Keep the order when adding a value and
            // append rather than insert. Voices that are not sounding are included too.
            const float values[] = {
                (float) v.env1.state, v.env1.level, (float) v.env2.state, v.env2.level, v.glidePitch, v.level, v.gateLevel,
                (float) v.restarted,
                v.keyTrackExponent, v.keyTrackFactor, (float) v.kickCountdown, (float) v.activeHold,
                v.oscillator.getIncrement(), v.oscillator.getPulseWidth(), v.filter.getCutoff(),
                v.filter.getCutoffTarget(), v.filter.getFeedbackTarget(), v.filter.getOutputGainTarget(),
                v.filter.getResonanceScale(),
            };
            states.insert (states.end(), std::begin (values), std::end (values));
        }

        return states;
    }

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
        // while two NaNs with the same bits count as equal. The sizes are checked first because
        // memcmp reads the length of a from both.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    std::size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Stops at the first element whose bits differ, or at the end of the shorter vector when
        // none does. It serves the failure messages.
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && std::memcmp (&a[i], &b[i], sizeof (float)) == 0)
            ++i;
        return i;
    }
}

TEST (VoiceControlLanes, EveryPathPlaysTheScenesAsTheVoiceByVoicePath)
{
    // A path this machine cannot run is left out rather than failed. The reference path is not in
    // the list, because its engine is created separately and stands first.
    std::vector<Path> paths;
    for (auto path : { Path::fourWide, Path::eightWide, Path::sixteenWide })
        if (VoiceControlLanes::isAvailable (path))
            paths.push_back (path);

    ASSERT_TRUE (VoiceControlLanes::isAvailable (VoiceControlLanes::fastestPath()));
    ASSERT_EQ (VoiceEngine().getControlPath(), VoiceControlLanes::fastestPath());

    // What the scenes went through, so none of them quietly stops reaching its branches.
    std::set<int> env1States, env2States;
    bool glidedUp = false, glidedDown = false, keyTrackMoved = false, renderedCountChanged = false;
    // -1 means nothing has been counted yet, so the first step cannot pass as a change. These
    // trackers are declared outside the scene loop and gather over all the scenes together.
    int lastSounding = -1;
    float keyTrackFactors[VoiceEngine::maxVoices] = {};

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);

        VoiceEngine start;
        start.prepare (scene.rate);
        // Set before the scene's own settings so that the scene has the last word: the bend scene
        // raises MODDCO from this 5 to 10.
        for (int row : { TUNE, MODDCO, MODVCF })
            start.setParameter (row, 5.0f);
        for (const auto& [row, value] : scene.settings)
            start.setParameter (row, value);

        std::vector<std::unique_ptr<VoiceEngine>> engines;
        // Copying one prepared engine, rather than preparing several, gives the paths an identical
        // starting state. Index 0 is the reference that the comparisons below rely on.
        engines.push_back (std::make_unique<VoiceEngine> (start));
        engines.back()->setControlPath (Path::reference);
        for (auto path : paths)
        {
            engines.push_back (std::make_unique<VoiceEngine> (start));
            engines.back()->setControlPath (path);
        }

        for (int step = 0; step < 700; ++step)
        {
            // Renders of uneven length, so events land anywhere in a control block.
            const int samples = 1 + (int) (hashOf ((std::uint32_t) step + 31u) % 29u);
            std::vector<std::vector<float>> outputs;
            std::vector<std::vector<float>> states;

            for (auto& engine : engines)
                scene.play (Player { *engine, step, 17u });

            // Some states last only from a note or a switch to the next control block.
            for (int i = 0; i < VoiceEngine::maxVoices; ++i)
            {
                env1States.insert (engines.front()->getVoice (i).env1.state);
                env2States.insert (engines.front()->getVoice (i).env2.state);
            }

            for (auto& engine : engines)
            {
                std::vector<float> out ((std::size_t) samples);
                engine->renderMono (out.data(), samples);
                outputs.push_back (std::move (out));
                states.push_back (voiceStates (*engine));
            }

            // ASSERT ends the whole test at the first mismatch, since a difference in state would
            // carry into the following steps and bury the place where it began.
            for (std::size_t p = 1; p < engines.size(); ++p)
            {
                ASSERT_TRUE (sameBits (outputs[0], outputs[p]))
                    << "path " << (int) engines[p]->getControlPath() << ", step " << step << ", sample "
                    << firstDifference (outputs[0], outputs[p]);
                // States are compared even when the sound matches, so a wrong value shows up at
                // the step where it arises and not later, when it becomes audible.
                ASSERT_TRUE (sameBits (states[0], states[p]))
                    << "path " << (int) engines[p]->getControlPath() << ", step " << step << ", voice value "
                    << firstDifference (states[0], states[p]);
            }

            // The reference engine can speak for the others here, as their states have just been
            // proved equal.
            const auto& e = *engines.front();
            int sounding = 0;
            for (int i = 0; i < VoiceEngine::maxVoices; ++i)
            {
                const auto& v = e.getVoice (i);
                env1States.insert (v.env1.state);
                env2States.insert (v.env2.state);
                glidedUp |= v.glidePitch < (float) v.note - 0.5f;
                glidedDown |= v.glidePitch > (float) v.note + 0.5f;
                // Comparing the exponent with itself is false for NaN, so a changed factor counts
                // only when the exponent is a real number.
                keyTrackMoved |= v.keyTrackFactor != keyTrackFactors[i] && v.keyTrackExponent == v.keyTrackExponent;
                keyTrackFactors[i] = v.keyTrackFactor;
                // The conditional applies to the whole "or" expression: a voice adds 1 if its
                // envelope runs or its level is still above 0.001, and otherwise 0.
                sounding += v.env1.state != SimpleEnvelope::idle || v.level > 0.001f ? 1 : 0;
            }
            renderedCountChanged |= lastSounding >= 0 && sounding != lastSounding;
            lastSounding = sounding;
        }

    }

    EXPECT_EQ (env1States.size(), 7u);
    EXPECT_EQ (env2States.size(), 6u) << "every state but kill, which only ENV1 takes";
    EXPECT_TRUE (glidedUp);
    EXPECT_TRUE (glidedDown);
    EXPECT_TRUE (keyTrackMoved);
    EXPECT_TRUE (renderedCountChanged);
}
