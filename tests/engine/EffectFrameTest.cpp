/*
 * Checks the shared frame that wraps each effect module: how it blends dry and wet by a mix law,
 * fades with the enable smoother, skips work while off, and guards against bad input. Some tests
 * drive the frame with a probe whose answer is known, so the output can be worked out by hand. The
 * others run the real modules through type-erased entries, and often build two or more equal
 * instances to compare sample by sample. That comparison only holds because noise, seeds and
 * settings are fixed and each module starts from the same prepared state. Mix and enable smoothers
 * carry state from block to block, so runs that ramp need their own.
 */
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/EffectFrame.h"
#include "engine/PhaserEffect.h"
#include "tests/engine/EffectTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

// Gives a smoother with no ramp under way, so gains stay constant until a test sets a new target.
// The 0.01 s ramp at 44100 Hz is 441 steps, the number the fade and countdown checks rely on.
ParameterSmoother restingAt (float value)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

// A stand-in module: counts its calls and answers with a fixed wet pair.
struct Probe
{
    int calls = 0;
    // The two channels differ in size and sign, so swapped or shared channels would show up in the
    // expected sums.
    float wetLeft = 0.25f, wetRight = -0.5f;

    // Overwrites the input instead of processing it, so the result depends only on the gains and
    // the dry signal. The tests read the call count afterwards, so the frame has to call this very
    // object and not a copy.
    void operator() (float& l, float& r)
    {
        ++calls;
        l = wetLeft;
        r = wetRight;
    }
};

// The same seed gives the same block, which lets a test feed equal input to two modules; different
// seeds keep left and right independent. Samples stay within -0.8..0.8.
std::vector<float> noiseBlock (int n, std::uint32_t seed)
{
    effecttest::Noise noise (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = noise.next (0.8f);
    return x;
}

// The four real modules behind one interface, so the frame's promises are checked on each.
struct ModuleUnderTest
{
    const char* name;
    // Stated by hand in the table, not asked of the module, so a module that blends by another law
    // fails the mixing test.
    MixLaw law;
    // Each call builds a fresh module with the same settings, so two results can be compared as
    // twins.
    std::function<std::shared_ptr<void> ()> make;
    // The pointer must come from the same entry's make, because it is cast back to the module type
    // without a check.
    std::function<void (void*, float*, float*, int, ParameterSmoother&, ParameterSmoother&)> process;
    // Runs one sample through the bare module without mix or enable, and leaves the wet signal in
    // both references.
    std::function<void (void*, float&, float&)> processSample;
    std::function<void (void*)> reset;
};

// Erases the module type: the lambdas remember Module and cast the void pointer back. Setup runs
// after prepare, so settings are applied to a module that already knows its sample rate.
template <typename Module>
ModuleUnderTest moduleEntry (const char* name, MixLaw law, std::function<void (Module&)> setUp)
{
    return { name, law,
             [setUp] {
                 auto m = std::make_shared<Module>();
                 m->prepare (rate);
                 setUp (*m);
                 // The cast shares ownership with the original pointer, so the module's own
                 // destructor still runs when the last void pointer goes.
                 return std::static_pointer_cast<void> (m);
             },
             [] (void* m, float* l, float* r, int n, ParameterSmoother& mix, ParameterSmoother& enable) {
                 static_cast<Module*> (m)->process (l, r, n, mix, enable);
             },
             [] (void* m, float& l, float& r) { static_cast<Module*> (m)->processSample (l, r); },
             [] (void* m) { static_cast<Module*> (m)->reset(); } };
}

// The settings are strong on purpose for these tests: feedback of 0.7 and 0.8 keeps earlier sound
// circulating, which makes leftover state or a missed freeze easy to detect.
std::vector<ModuleUnderTest> allModules()
{
    return {
        moduleEntry<EchoEffect> ("echo", MixLaw::centreFull, [] (EchoEffect& e) {
            // The echo adds dither when it writes, so twins need the same seed to agree exactly.
            e.reseed (99);
            e.setEnabled (true);
            e.setTiming (0.9f, false);  // about 100 ms, so the echo shows inside a short test
            e.setFeedback (0.7f);
            // A second prepare, after the settings, so the module starts from the state prepare
            // leaves with these values in place.
            e.prepare (rate);
        }),
        moduleEntry<DriveEffect> ("drive", MixLaw::linear, [] (DriveEffect& d) {
            d.setAmount (0.6f);
            d.setTone (0.3f);
        }),
        moduleEntry<PhaserEffect> ("phaser", MixLaw::centreFull, [] (PhaserEffect& p) {
            p.setRate (3.0f);
            p.setFeedback (0.8f);
            p.prepare (rate);
        }),
    };
}
} // namespace

TEST (EffectFrame, MixLawsGiveTheirWetAndDryGains)
{
    struct Case { MixLaw law; float m; float wet; float dry; };
    const Case cases[] = {
        { MixLaw::centreFull, 0.0f, 0.0f, 1.0f },
        { MixLaw::centreFull, 0.25f, 0.45f, 1.0f },
        { MixLaw::centreFull, 0.49f, 0.882f, 1.0f },
        { MixLaw::centreFull, 0.5f, 1.0f, 1.0f },
        { MixLaw::centreFull, 0.51f, 1.0f, 0.882f },
        { MixLaw::centreFull, 1.0f, 1.0f, 0.0f },
        { MixLaw::linear, 0.0f, 0.0f, 1.0f },
        { MixLaw::linear, 0.3f, 0.3f, 0.7f },
        { MixLaw::linear, 1.0f, 1.0f, 0.0f },
        { MixLaw::squared, 0.5f, 0.25f, 0.75f },
        { MixLaw::squared, 0.9f, 0.81f, 0.19f },
        { MixLaw::squared, 1.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Through the whole frame: dry 1 in both channels, a probe answering wet 0.25 / -0.5.
        float left[4] = { 1, 1, 1, 1 }, right[4] = { 1, 1, 1, 1 };
        auto mix = restingAt (c.m);
        auto enable = restingAt (1.0f);
        Probe probe;

        // The law is a template argument, so a value known only at run time has to be turned into
        // one of the three instantiations.
        switch (c.law)
        {
            case MixLaw::centreFull: runEffectFrame<MixLaw::centreFull> (left, right, 4, mix, enable, probe); break;
            case MixLaw::linear:     runEffectFrame<MixLaw::linear> (left, right, 4, mix, enable, probe); break;
            case MixLaw::squared:    runEffectFrame<MixLaw::squared> (left, right, 4, mix, enable, probe); break;
        }

        SCOPED_TRACE ("law " + std::to_string ((int) c.law) + ", mix " + std::to_string (c.m));
        // For centreFull at 0.25 the left output is 0.45 * 0.25 + 1 = 1.1125 and the right is 0.45
        // * -0.5 + 1 = 0.775. Both smoothers rest, so the last sample speaks for the whole block.
        EXPECT_NEAR (left[3], c.wet * 0.25f + c.dry, 1e-6f);
        EXPECT_NEAR (right[3], c.wet * -0.5f + c.dry, 1e-6f);
    }

    // These must agree with the laws given in allModules, or the mapping by id and the modules'
    // own blending have drifted apart.
    EXPECT_EQ (mixLawOf (EffectId::echo), MixLaw::centreFull);
    EXPECT_EQ (mixLawOf (EffectId::drive), MixLaw::linear);
    EXPECT_EQ (mixLawOf (EffectId::phaser), MixLaw::centreFull);
    EXPECT_EQ (mixLawOf (EffectId::spring), MixLaw::squared);
}

TEST (EffectFrame, OffAndRestingLeavesTheBlockBitExactAndTheModuleUntouched)
{
    auto left = noiseBlock (256, 1);
    auto right = noiseBlock (256, 2);
    left[7] = std::nanf ("");  // even what the frame would otherwise sanitise passes as it is
    // Copies taken after the NaN is planted, so the comparison covers it too.
    const auto inL = left, inR = right;

    auto mix = restingAt (0.7f);
    auto enable = restingAt (0.0f);
    Probe probe;
    runEffectFrame<MixLaw::linear> (left.data(), right.data(), 256, mix, enable, probe);

    EXPECT_EQ (probe.calls, 0);
    // Compares bytes because a NaN is unequal even to itself, and because == would let 0.0 pass
    // for -0.0.
    EXPECT_EQ (std::memcmp (left.data(), inL.data(), left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (right.data(), inR.data(), right.size() * sizeof (float)), 0);

    // The mix smoother does not advance while the module is off either.
    mix.setTargetValue (0.1f);
    runEffectFrame<MixLaw::linear> (left.data(), right.data(), 256, mix, enable, probe);
    // The new target starts a ramp of 441 steps. Had the 256 skipped samples advanced it, the
    // countdown would read 185.
    EXPECT_EQ (mix.getCountdown(), 441);
}

// Two twins get the same noise, then one sits through a block while off. Exact equality afterwards
// shows that no delay line, filter or modulation moved in the meantime.
TEST (EffectFrame, RealModulesFreezeWhileOffAndResumeWhereTheyStopped)
{
    for (const auto& entry : allModules())
    {
        SCOPED_TRACE (entry.name);
        auto a = entry.make();
        auto b = entry.make();
        auto mix = restingAt (0.5f);
        auto on = restingAt (1.0f);
        auto off = restingAt (0.0f);

        auto l1 = noiseBlock (2048, 3), r1 = noiseBlock (2048, 4);
        auto l2 = l1, r2 = r1;
        entry.process (a.get(), l1.data(), r1.data(), 2048, mix, on);
        auto mixB = restingAt (0.5f);
        entry.process (b.get(), l2.data(), r2.data(), 2048, mixB, on);

        // b sits out a long block while off; afterwards a and b must still agree sample for sample.
        auto idle = noiseBlock (9000, 5);
        const auto idleCopy = idle;
        // The same buffer serves as both channels, so the off state is checked on that path as
        // well. Only b's smoother is passed, which leaves a's run undisturbed.
        entry.process (b.get(), idle.data(), idle.data(), 9000, mixB, off);
        ASSERT_EQ (std::memcmp (idle.data(), idleCopy.data(), idle.size() * sizeof (float)), 0);

        auto la = noiseBlock (4096, 6), ra = noiseBlock (4096, 7);
        auto lb = la, rb = ra;
        entry.process (a.get(), la.data(), ra.data(), 4096, mix, on);
        entry.process (b.get(), lb.data(), rb.data(), 4096, mixB, on);
        for (size_t i = 0; i < la.size(); ++i)
        {
            // Exact comparison is possible since both twins run the same code on the same state; a
            // tolerance could hide a small drift.
            ASSERT_EQ (la[i], lb[i]) << i;
            ASSERT_EQ (ra[i], rb[i]) << i;
        }
    }
}

TEST (EffectFrame, SwitchingOnFadesInOverTheRampAndSwitchingOffFadesOut)
{
    auto mix = restingAt (1.0f);
    auto enable = restingAt (0.0f);
    Probe probe;
    // With mix 1 and a wet signal of 1 over silence, nothing but the enable ramp shapes the
    // output.
    probe.wetLeft = probe.wetRight = 1.0f;

    enable.setTargetValue (1.0f);
    std::vector<float> left (1000, 0.0f), right (1000, 0.0f);
    runEffectFrame<MixLaw::linear> (left.data(), right.data(), 1000, mix, enable, probe);

    // Dry 0, mixed 1: the output is the enable ramp itself, 441 steps at 44100 Hz.
    for (int n = 0; n < 441; ++n)
        ASSERT_NEAR (left[(size_t) n], (n + 1) / 441.0f, 1e-5f) << n;
    // The smoother advances before its value is used: sample 0 is 1/441 and sample 440 is 441/441,
    // so full level is reached exactly there.
    EXPECT_EQ (left[440], 1.0f);
    for (int n = 441; n < 1000; ++n)
        ASSERT_EQ (left[(size_t) n], 1.0f) << n;
    EXPECT_EQ (probe.calls, 1000);

    // Off: the ramp back ends inside this block, which finishes dry, and the next block is
    // left alone.
    enable.setTargetValue (0.0f);
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    runEffectFrame<MixLaw::linear> (left.data(), right.data(), 500, mix, enable, probe);
    for (int n = 0; n < 441; ++n)
        ASSERT_NEAR (left[(size_t) n], 1.0f - (n + 1) / 441.0f, 1e-5f) << n;
    for (int n = 441; n < 500; ++n)
        ASSERT_EQ (left[(size_t) n], 0.0f) << n;
    // All 500 samples count, although the ramp ended after 441. Whether to skip is decided for the
    // block as a whole, by the state of the enable smoother at its start.
    EXPECT_EQ (probe.calls, 1500);

    runEffectFrame<MixLaw::linear> (left.data(), right.data(), 500, mix, enable, probe);
    EXPECT_EQ (probe.calls, 1500);
}

// The frame's output is rebuilt from a bare twin: wet gain times its sample plus dry gain times
// the untouched input. This catches a module that blends in some dry signal of its own or is
// called more than once per sample.
TEST (EffectFrame, EachModuleMixesItsOwnWetSignalByItsLaw)
{
    for (const auto& entry : allModules())
    {
        for (float m : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
        {
            SCOPED_TRACE (std::string (entry.name) + " at mix " + std::to_string (m));
            auto framed = entry.make();
            // Needs its own instance, because every processed sample changes a module's state.
            auto bare = entry.make();
            auto mix = restingAt (m);
            auto enable = restingAt (1.0f);

            auto left = noiseBlock (6000, 8), right = noiseBlock (6000, 9);
            // The frame works in place, so the dry input has to be saved before the call.
            const auto dryL = left, dryR = right;
            entry.process (framed.get(), left.data(), right.data(), 6000, mix, enable);

            float wet = 0.0f, dry = 0.0f;
            switch (entry.law)
            {
                case MixLaw::centreFull: { auto g = mixGains<MixLaw::centreFull> (m); wet = g.wet; dry = g.dry; break; }
                case MixLaw::linear:     { auto g = mixGains<MixLaw::linear> (m); wet = g.wet; dry = g.dry; break; }
                case MixLaw::squared:    { auto g = mixGains<MixLaw::squared> (m); wet = g.wet; dry = g.dry; break; }
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                float l = dryL[i], r = dryR[i];
                entry.processSample (bare.get(), l, r);
                ASSERT_NEAR (left[i], wet * l + dry * dryL[i], 1e-6f) << i;
                ASSERT_NEAR (right[i], wet * r + dry * dryR[i], 1e-6f) << i;
            }
        }
    }
}

// After a reset (processor reset, preset load) nothing of the earlier sound may come back: wet
// only, silence in gives silence out, except for the echo's own write dither (+-0.0005).
TEST (EffectFrame, ResetLeavesNothingOfTheEarlierSound)
{
    for (const auto& entry : allModules())
    {
        SCOPED_TRACE (entry.name);
        const float allowed = std::string (entry.name) == "echo" ? 0.002f : 0.0f;
        auto module = entry.make();
        // At mix 1 each law used here has a dry gain of 0, so whatever is heard comes from the
        // module.
        auto mix = restingAt (1.0f);
        auto enable = restingAt (1.0f);

        // The second round repeats the check on a module that has already been reset once and used
        // again.
        for (int round = 0; round < 2; ++round)
        {
            auto left = noiseBlock (6000, 40 + (std::uint32_t) round), right = noiseBlock (6000, 50 + (std::uint32_t) round);
            entry.process (module.get(), left.data(), right.data(), 6000, mix, enable);

            entry.reset (module.get());

            // 8000 samples outlast the echo time of about 100 ms (4410 samples), so a remainder in
            // the delay line would have come out by the end.
            std::vector<float> l (8000, 0.0f), r (8000, 0.0f);
            entry.process (module.get(), l.data(), r.data(), 8000, mix, enable);
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_LE (std::abs (l[i]), allowed) << "round " << round << ", sample " << i;
                ASSERT_LE (std::abs (r[i]), allowed) << "round " << round << ", sample " << i;
            }
        }
    }
}

// Mono can arrive as one buffer passed twice or as a null right channel, and both must match the
// left of a stereo run bit for bit. With a shared buffer, a right result written after the left
// one would replace it.
TEST (EffectFrame, MonoOutputSoundsLikeTheLeftChannelOfStereo)
{
    for (const auto& entry : allModules())
    {
        SCOPED_TRACE (entry.name);
        auto stereoModule = entry.make();
        auto monoModule = entry.make();
        auto nullModule = entry.make();
        // Each run has its own smoothers since the frame advances them; shared ones would put the
        // second run further along the ramp.
        auto mixS = restingAt (0.6f), mixM = restingAt (0.6f), mixN = restingAt (0.6f);
        auto enS = restingAt (0.0f), enM = restingAt (0.0f), enN = restingAt (0.0f);
        for (auto* e : { &enS, &enM, &enN })
            e->setTargetValue (1.0f);  // the fade-in runs through the same path

        for (int block = 0; block < 8; ++block)
        {
            auto left = noiseBlock (1024, 10 + (std::uint32_t) block);
            auto right = left;
            auto mono = left;
            auto alone = left;

            entry.process (stereoModule.get(), left.data(), right.data(), 1024, mixS, enS);
            entry.process (monoModule.get(), mono.data(), mono.data(), 1024, mixM, enM);
            entry.process (nullModule.get(), alone.data(), nullptr, 1024, mixN, enN);

            for (size_t i = 0; i < mono.size(); ++i)
            {
                ASSERT_EQ (mono[i], left[i]) << "block " << block << " sample " << i;
                ASSERT_EQ (alone[i], left[i]) << "block " << block << " sample " << i;
            }
        }
    }
}

TEST (EffectFrame, NotANumberAndHugeInputsGiveFiniteBoundedOutput)
{
    // Covers NaN, both infinities, values near the float limit, a subnormal and a large ordinary
    // number.
    const float nasty[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f, -3.0e38f, 1.0e-42f, 1.0e6f };

    for (const auto& entry : allModules())
    {
        SCOPED_TRACE (entry.name);
        auto module = entry.make();
        auto mix = restingAt (0.7f);
        auto enable = restingAt (1.0f);

        effecttest::Noise noise (21);
        std::vector<float> left (44100), right (44100);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The steps 97 and 89 have no common factor, so bad samples strike the channels mostly
            // at different times and in changing pairs. Index 97, for example, puts INFINITY on
            // the left beside ordinary noise on the right.
            left[i] = i % 97 == 0 ? nasty[(i / 97) % 7] : noise.next();
            right[i] = i % 89 == 0 ? nasty[(i / 89) % 7] : noise.next();
        }

        for (int offset = 0; offset < 44100; offset += 512)
            entry.process (module.get(), left.data() + offset, right.data() + offset,
                           std::min (512, 44100 - offset), mix, enable);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
            // The dry path has to be limited too: at mix 0.7 the linear law would pass 0.3 of the
            // 1e30 samples straight to the output.
            ASSERT_LE (std::abs (left[i]), 2.0f * effectInputCeiling) << i;
            ASSERT_LE (std::abs (right[i]), 2.0f * effectInputCeiling) << i;
        }

        // A mix or enable value that is not a number counts as 0, never as a poisoned gain.
        auto badMix = restingAt (std::nanf (""));
        auto badEnable = restingAt (0.0f);
        badEnable.setTargetValue (std::nanf (""));
        std::vector<float> l (8192), r (8192);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.5f * noise.next();
        // Bad mix goes into the first 1024 samples and bad enable into the next 1024, on the
        // module that has just taken the bad input, so a NaN gain would show in one half or the
        // other.
        entry.process (module.get(), l.data(), r.data(), 1024, badMix, enable);
        entry.process (module.get(), l.data() + 1024, r.data() + 1024, 1024, mix, badEnable);
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;

        // Once the bad samples stop, the module is still healthy: ordinary input gives ordinary output.
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.5f * noise.next();
        entry.process (module.get(), l.data(), r.data(), 8192, mix, enable);
        // The first 4096 samples are left out to let the tail of the huge values die away. The
        // input here stays within 0.5, so 4.0 leaves room for feedback while still catching a
        // runaway.
        for (size_t i = 4096; i < l.size(); ++i)
            ASSERT_LT (std::abs (l[i]), 4.0f) << i;
    }
}

TEST (EffectFrame, ProcessingAllocatesNothing)
{
    for (const auto& entry : allModules())
    {
        SCOPED_TRACE (entry.name);
        auto module = entry.make();
        auto mix = restingAt (0.5f);
        auto enable = restingAt (0.0f);
        enable.setTargetValue (1.0f);
        auto left = noiseBlock (2048, 30), right = noiseBlock (2048, 31);

        // Opened only after the module and the buffers exist, since building them allocates. The
        // blocks that follow cover the 441-step fade, the steady state and, last, one buffer for
        // both channels.
        velk::test::AllocationScope scope;
        for (int offset = 0; offset < 2048; offset += 256)
            entry.process (module.get(), left.data() + offset, right.data() + offset, 256, mix, enable);
        entry.process (module.get(), left.data(), left.data(), 2048, mix, enable);
        EXPECT_EQ (scope.allocations(), 0u);
    }
}
