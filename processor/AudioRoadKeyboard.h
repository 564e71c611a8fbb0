#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The on-screen keyboard's link to the audio road, without the lock that the framework's
    keyboard state takes in its own audio-side call.

    The keyboard component shows and plays `juce::MidiKeyboardState` on the message thread.
    Notes travel both ways through two single-producer single-consumer queues:
    - the block's notes (and All-Notes-Off) go from the audio thread to the message thread,
      where showBlockNotes replays them into the keyboard state, so its keys follow the MIDI;
    - notes played on the keyboard (the state's noteOn/noteOff on the message thread) go to the
      audio thread, which hands them to the engine with the next block.

    Threads: construction, destruction and showBlockNotes on the message thread; takeBlockNotes
    and takePlayedNotes on the audio thread. When a queue is full, further notes are dropped
    rather than waited for. */
class AudioRoadKeyboard final : private juce::MidiKeyboardStateListener
{
public:
    explicit AudioRoadKeyboard (juce::MidiKeyboardState& keyboardState);
    ~AudioRoadKeyboard() override;

    using Message = std::array<std::uint8_t, 3>;

    /** Audio thread: queues the note, All-Notes-Off and All-Sound-Off messages of a block for
        the keyboard's display. */
    void takeBlockNotes (const juce::MidiBuffer& midi) noexcept;

    /** Audio thread: queues one message for the display (for messages that reach the engine
        without passing through the block's MIDI buffer). */
    void showMessage (const Message& message) noexcept;

    /** Audio thread: hands every note played on the keyboard since the last call to `play`,
        in the order played. */
    template <typename Play>
    void takePlayedNotes (Play&& play) noexcept
    {
        const auto scope = playedQueue.read (playedQueue.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            play (played[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            play (played[(size_t) (scope.startIndex2 + i)]);
    }

    /** Message thread: replays the queued block notes into the keyboard state (the editor's
        refresh timer calls it). */
    void showBlockNotes();

    static constexpr int capacity = 1024;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queuePlayed (const Message& message) noexcept;

    juce::MidiKeyboardState& state;

    juce::AbstractFifo shownQueue { capacity };
    std::array<Message, capacity> shown {};

    juce::AbstractFifo playedQueue { capacity };
    std::array<Message, capacity> played {};

    bool replaying = false; // message thread: notes replayed for display are not played again

    JUCE_DECLARE_NON_COPYABLE (AudioRoadKeyboard)
};
