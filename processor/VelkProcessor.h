#pragma once

#include "engine/BbdChorus.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/ParameterSmoother.h"
#include "engine/PhaserEffect.h"
#include "engine/PinkNoise.h"
#include "engine/SpringEffect.h"
#include "engine/VoiceEngine.h"
#include "editor/PluginNotifications.h"
#include "processor/KestrixParameterBool.h"
#include "processor/KestrixParameterChoice.h"
#include "processor/AudioRoadKeyboard.h"
#include "processor/EngineParameterMapping.h"
#include "processor/KestrixParameterFloat.h"
#include "processor/KestrixProcessor.h"
#include "processor/MidiLearnMap.h"
#include "processor/ParameterTable.h"
#include "processor/StateDocument.h"
#include "widgets/KestrixLookAndFeel.h"
#include "widgets/SharedData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The effect order (slot to EffectId) handed from the message thread to the audio thread as
    one value, so a block never runs half of an update. Entries outside 0..3 are kept as they
    are (a slot holding one runs nothing); entries beyond the 16-bit range are saturated. */
class AtomicEffectOrder
{
public:
    using Slots = std::array<int, 4>;

    AtomicEffectOrder() noexcept;

    void store (const Slots& slots) noexcept;
    Slots load() const noexcept;

private:
    std::atomic<std::uint64_t> packed;
};

/** The product's audio processor: owns the voice engine, chorus, noise sources and effect
    chain, the 83 parameters, the settings values and the MIDI-learn map.

    Threads:
    - constructor, destructor, state and preset loads, settings: the message thread (or the
      host's thread that creates the plug-in);
    - prepareToPlay, reset, releaseResources: the host's set-up thread while audio is stopped,
      or the audio thread;
    - processBlock, processBlockBypassed: the audio thread; it takes no lock and allocates
      nothing;
    - onParameterChanged: whatever thread sets a parameter (host automation, audio thread
      through MIDI learn, message thread). It never touches the engine itself: the seventeen
      immediate parameters are flagged and applied by the audio thread at the start of the
      next block (or by the next prepare step), all others set parametersDirty.
    - requestVoiceReset, requestEchoReset: any thread; carried out before the next block. */
class VelkProcessor : public KestrixProcessor
{
public:
    /** The argument is not used; the factory passes 1. */
    explicit VelkProcessor (int unused = 1);
    ~VelkProcessor() override;

    //==========================================================================================
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** "Bypass" is the instrument's power switch, not the host's bypass. */
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    void setMuted (bool shouldBeMuted) override;

    /** The saturator at the end of the audio road: a rational approximation of tanh. */
    static float saturate (float x) noexcept;

    //==========================================================================================
    /** The one change callback of all 83 parameters. */
    void onParameterChanged (const juce::String& name, float value);

    /** Pushes every parameter that is not on the immediate list into the engine and the
        effects, then follows "Bypass" with the mute state. Audio thread, or a prepare step. */
    void updateEngineParameters();

    /** The start-up preset step; called once by the constructor. */
    void loadInitPreset();

    /** The state document of the current sound (parameters, version, effect order). */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Applies a state document; with isPreset, "Bypass" and the locked parameters keep their
        values. Returns false (and changes nothing) for a foreign or missing document. */
    bool applyStateXml (const juce::XmlElement* document, bool isPreset);

    /** Reads the settings values into the members (constructor); writes them back (editor).
        Message thread. */
    void loadSettings();
    bool saveSettings();

    /** Asks the audio thread to stop every voice at once (before a state or preset is applied)
        or to clear the echo memory (after one is applied), before its next block. Any thread. */
    void requestVoiceReset() noexcept;
    void requestEchoReset() noexcept;

    //==========================================================================================
    /** Parameter objects by index; the framework processor owns them. */
    juce::RangedAudioParameter* parameter (int index) const noexcept;
    KestrixParameterFloat* floatParameter (int index) const noexcept;   // null unless a Float row
    KestrixParameterBool* boolParameter (int index) const noexcept;     // null unless a Bool row
    KestrixParameterChoice* choiceParameter (int index) const noexcept; // null unless a Choice row

    /** True once "Bypass", the last parameter made, exists. */
    bool parametersReady() const noexcept { return parameterObjects[velk::param::Bypass] != nullptr; }

    //==========================================================================================
    std::array<juce::RangedAudioParameter*, velk::parameterCount> parameterObjects {};

    std::atomic<int> shownPage { 0 };        // host state, like the state texts: any thread
    int gainBoost = 0;
    std::atomic<int> backgroundNoise { 1 };
    bool lfoTriggerMomentary = false;
    bool velocityToVcfEnvelope = false;
    std::array<bool, 4> savedEffectEnables {}; // drive, phaser, echo, spring
    std::atomic<int> shownEnvelope { 0 };

    VoiceEngine engine;
    BbdChorus chorus;
    ParameterSmoother chorusMix;
    PinkNoise backgroundNoiseSource;
    PinkNoise chorusNoiseSource;
    DriveEffect drive;
    EchoEffect echo;
    SpringEffect spring;
    PhaserEffect phaser;
    AtomicEffectOrder::Slots activeEffectOrder { 0, 1, 2, 3 }; // audio thread only
    AtomicEffectOrder effectOrder;                             // requested order
    MidiLearnMap midiLearn;
    // Started as the constructor's last step, stopped and destroyed first by the destructor.
    std::unique_ptr<kestrix::PluginNotifications> notifications;
    // The editor and the windows it opens install this look-and-feel; it is never the
    // process-wide default.
    std::unique_ptr<kestrix::KestrixLookAndFeel> lookAndFeel;
    // Every instance of the process shares one set of decoded skin pictures.
    std::shared_ptr<SharedData> sharedData { SharedData::getInstance() };
    juce::MidiKeyboardState keyboardState;
    // The keyboard state's link to the audio road; the editor's refresh timer calls
    // keyboard.showBlockNotes() so the keys follow the MIDI.
    AudioRoadKeyboard keyboard { keyboardState };

private:
    void parameterChanged (int index) noexcept;
    void applyPendingResets() noexcept;
    void applyPendingImmediateParameters() noexcept;
    void applyEngineWrites (const velk::EngineWrites& writes) noexcept;
    void followHostTransport() noexcept;
    void renderVoiceBus (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                         float* left, float* right, bool stereo) noexcept;
    void renderEffects (float* left, float* right, int numSamples) noexcept;
    velk::StateDocument::ApplyHooks stateHooks();

    // The seventeen immediate parameters reach the engine through the audio thread: a change
    // raises the parameter's bit here and the next block (or prepare step) pushes it.
    std::array<std::atomic<std::uint64_t>, 2> pendingImmediate {};
    void markImmediatePending (int index) noexcept;
    void markAllImmediatePending() noexcept;
    std::atomic<bool> voiceResetRequested { false };
    std::atomic<bool> echoResetRequested { false };
    bool mutedLastPush = false;            // audio thread: the mute state the engine last saw
    std::array<float, 1024> powerOffScratch {}; // where the engine's last output runs out
    int effectBlockLimit = 512;            // largest block the spring was prepared for
    juce::MidiBuffer channelFilterScratch; // room reserved in prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkProcessor)
};

/** The factory every deliverable creates the processor through. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
