/*
 * Randomizes the patch with fixed seeds and checks which values may move, how far, and whether the
 * host hears of it. Each run seeds the window's random generator and then calls randomizePatch(),
 * so a failing seed can be repeated. Results are read back as normalized parameter values or as
 * knob positions, and snapshots from allValues() are compared exactly.
 */
#include "tests/editor/EditorWindowTestSupport.h"

#include "editor/PanelWidgets.h"

#include <set>

namespace velk::test
{
namespace
{
using Randomizer = EditorTest;
namespace p = velk::param;

// The position in the result is the parameter index, which lets a test look up before[index]
// directly.
std::vector<float> allValues (VelkProcessor& processor)
{
    std::vector<float> values;
    for (int i = 0; i < velk::parameterCount; ++i)
        values.push_back (processor.parameter (i)->getValue());
    return values;
}

// A continuous slider has interval 0; the small threshold also keeps the later division by the
// interval away from zero.
bool isStepped (kestrix::KestrixKnob& knob)
{
    return knob.getInterval() > 1.0e-6;
}

// Over many seeded runs: locked controls, "Tune", "Hold", "Bypass" and the boxes keep their
// values; the narrowed parameters stay in their ranges; a continuous knob lands on a multiple
// of 0.01 below 1, a stepped one on one of its positions.
TEST_F (Randomizer, RespectsLocksExclusionsAndRanges)
{
    auto& w = window();
    w.panels.vcfResonance.setLocked (true);
    w.panels.dcoSaw.setLocked (true);
    w.storeLockedParameters();
    parameter (p::LfoSync).setValueNotifyingHost (1.0f);
    w.refreshControls();

    // Taken after LfoSync is set; otherwise that change alone could satisfy the closing check that
    // something moved.
    const auto before = allValues (*processor);
    // Only VcfResonance and DcoSaw are locked above; the other seven must hold their values
    // without a lock.
    const std::array<int, 9> kept { p::Tune, p::Hold, p::Bypass, p::VcfResonance, p::DcoSaw, p::Voices,
                                    p::UnisonAmount, p::LfoWave, p::DcoSuboscillatorOctave };

    for (int seed = 1; seed <= 60; ++seed)
    {
        // The patch is not reset between seeds, so each run starts from the previous result, while
        // the kept values are still compared with the first snapshot.
        w.random.setSeed (seed);
        w.randomizePatch();

        for (int index : kept)
            EXPECT_EQ (parameter (index).getValue(), before[(size_t) index]) << index << " seed " << seed;

        const float dcoLfo = parameter (p::DcoLfo).getValue();
        EXPECT_GE (dcoLfo, 0.33f);
        EXPECT_LT (dcoLfo, 0.66f);

        for (int index : { p::EchoMix, p::EchoFeedback, p::SpringMix })
            EXPECT_LT (parameter (index).getValue(), 0.5f) << index;

        EXPECT_LT (parameter (p::Age).getValue(), 0.75f);
        EXPECT_LT (parameter (p::ChorusNoise).getValue(), 0.25f);

        for (auto* knob : w.knobs)
        {
            const int index = knob->getParameter()->getParameterIndex();

            // Six of these have their own range checks above, and Tune is never randomized, so the
            // grid checks do not apply.
            if (index == p::DcoLfo || index == p::Age || index == p::ChorusNoise || index == p::EchoMix
                || index == p::EchoFeedback || index == p::SpringMix || index == p::Tune)
                continue;

            const double v = knob->getValue();

            if (isStepped (*knob))
            {
                // A valid position is a whole number of intervals: with interval 0.25, 0.75 gives
                // 3 and passes, while 0.8 gives 3.2 and fails.
                const double steps = v / knob->getInterval();
                EXPECT_NEAR (steps, std::round (steps), 1e-6) << knob->getParameter()->getName (50);
            }
            else if (! knob->locked && knob->useIndexParameter == false)
            {
                EXPECT_LT (v, 1.0);
                EXPECT_NEAR (v * 100.0, std::round (v * 100.0), 1e-6) << knob->getParameter()->getName (50);
            }
        }
    }

    // Something did change: the randomizer is not a no-op.
    EXPECT_NE (allValues (*processor), before);
}

// The three arpeggiator switches change without telling the host: no gesture, no notification.
TEST_F (Randomizer, ArpeggiatorChoicesChangeWithoutAutomation)
{
    // Created before the first run so that it records all forty.
    GestureRecorder gestures (*processor);
    std::set<int> modes;

    for (int seed = 1; seed <= 40; ++seed)
    {
        window().random.setSeed (seed);
        window().randomizePatch();
        // Without a choice parameter, the normalized value is scaled to indices 0 to 3: 0.34 gives
        // 1.02, which rounds to 1.
        modes.insert (processor->choiceParameter (p::ArpeggiatorMode) != nullptr
                          ? processor->choiceParameter (p::ArpeggiatorMode)->getIndex()
                          : juce::roundToInt (parameter (p::ArpeggiatorMode).getValue() * 3));
    }

    // Shows that the mode really varies, so the silence checked below is not just a lack of
    // change.
    EXPECT_GE (modes.size(), 3u);

    // The leading space stops a partial match: index 5 matches " 5" but not " 15".
    for (int index : { p::ArpeggiatorMode, p::ArpeggiatorRange, p::ArpeggiatorBarReset })
        for (auto& e : gestures.events)
            EXPECT_FALSE (e.endsWith (" " + juce::String (index))) << e;
}

// With everything locked nothing changes.
TEST_F (Randomizer, ChangesNothingWhenAllIsLocked)
{
    window().actionListenerCallback ("LockParameterAll");
    const auto before = allValues (*processor);

    for (int seed = 1; seed <= 10; ++seed)
    {
        window().random.setSeed (seed);
        window().randomizePatch();
    }

    // This covers every parameter, including the arpeggiator ones that change without a
    // notification.
    EXPECT_EQ (allValues (*processor), before);
}
} // namespace
} // namespace velk::test
