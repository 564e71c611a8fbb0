#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velk::clap
{
/** The processor's parameters as a CLAP host sees them, in the processor's order.

    Ids are derived from each parameter's identifier text exactly as the framework's VST3
    client derives its ids, so they survive new parameters, reordering and new versions, and a
    parameter has the same number in both formats. Continuous parameters are shown in their
    normalised range 0..1; switches and choices as whole steps 0..n-1.

    Changes the plug-in makes itself (its editor, MIDI learn, state loads through the editor)
    are collected as per-parameter flags, lock-free and without allocation on any thread, and
    handed to the host as gesture and value events by pushChanges.

    Threads: count, info, the texts and value run on the host's main thread; apply and
    pushChanges on the audio thread (or the main thread in a flush while not processing); the
    change flags are raised on any thread. */
class ClapParameters final : private juce::AudioProcessorListener
{
public:
    explicit ClapParameters (juce::AudioProcessor& processor);
    ~ClapParameters() override;

    /** The id a parameter carries: its identifier text hashed as the VST3 client does. */
    static Id idOf (const juce::AudioProcessorParameter& parameter);

    std::uint32_t count() const noexcept { return (std::uint32_t) entries.size(); }
    bool info (std::uint32_t index, ParamInfo& info) const;
    bool value (Id id, double& result) const;
    bool valueToText (Id id, double value, char* buffer, std::uint32_t capacity) const;
    bool textToValue (Id id, const char* text, double& result) const;

    /** A host's value event: sets the parameter (its change callback runs) without reporting
        the change back to the host. Values outside the range are clamped. */
    void apply (const ParamValueEvent& event);

    /** Hands the changes made since the last call to the host. */
    void pushChanges (const OutputEvents& out);
    bool hasPendingChanges() const noexcept;

    /** While set, the processor's own changes are not reported (the host reads the values
        after a state load). */
    void setReportingChanges (bool shouldReport) noexcept { reporting = shouldReport; }

    /** Called (on the changing thread) when a change of the plug-in's own waits for the host. */
    std::function<void()> onChangeFromPlugin;
    /** Called (on the changing thread) when the processor reports latency, texts or its
        non-parameter state changed. */
    std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> onProcessorChanged;

private:
    struct Entry
    {
        Id id;
        int index;
        juce::AudioProcessorParameter* parameter;
        int steps; // 0 for continuous parameters
    };

    const Entry* find (Id id) const noexcept;
    static double toClap (const Entry& entry, float normalised) noexcept;
    static float toNormalised (const Entry& entry, double value) noexcept;

    void raise (int index, std::uint8_t bits) noexcept;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& processor;
    std::vector<Entry> entries;       // in the processor's order
    std::vector<const Entry*> byId;   // sorted by id
    std::unique_ptr<std::atomic<std::uint8_t>[]> pending;
    std::atomic<bool> anyPending { false };
    std::atomic<bool> reporting { true };
};
} // namespace velk::clap
