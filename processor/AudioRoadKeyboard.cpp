/*
 * Carries notes both ways between the keyboard state and the audio thread through two FIFOs of
 * three-byte messages. Block messages are filtered, queued and later replayed into the state,
 * while notes the state reports to its listener are queued for the audio side. The replaying flag
 * keeps the first path from feeding the second.
 */
#include "processor/AudioRoadKeyboard.h"

namespace
{
bool isShownMessage (const std::uint8_t* data, int size) noexcept
{
    // Bytes 1 and 2 are read below and by the caller, so shorter messages are passed over.
    if (size < 3)
        return false;

    const int status = data[0] & 0xf0;
    return status == 0x80 || status == 0x90
           || (status == 0xb0 && (data[1] == 123 || data[1] == 120));
}
} // namespace

AudioRoadKeyboard::AudioRoadKeyboard (juce::MidiKeyboardState& keyboardState)
    : state (keyboardState)
{
    state.addListener (this);
}

AudioRoadKeyboard::~AudioRoadKeyboard()
{
    state.removeListener (this);
}

void AudioRoadKeyboard::showMessage (const Message& message) noexcept
{
    const auto scope = shownQueue.write (1);
    // One slot is asked for, so it falls in the first block; a size of 0 means the queue is full.
    if (scope.blockSize1 > 0)
        shown[(size_t) scope.startIndex1] = message;
}

void AudioRoadKeyboard::takeBlockNotes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (isShownMessage (data, metadata.numBytes))
            showMessage ({ data[0], data[1], data[2] });
    }
}

void AudioRoadKeyboard::showBlockNotes()
{
    const auto scope = shownQueue.read (shownQueue.getNumReady());

    const juce::ScopedValueSetter<bool> replayingNow (replaying, true);
    auto replay = [this] (const Message& m) { state.processNextMidiEvent (juce::MidiMessage (m[0], m[1], m[2])); };

    for (int i = 0; i < scope.blockSize1; ++i)
        replay (shown[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        replay (shown[(size_t) (scope.startIndex2 + i)]);
}

void AudioRoadKeyboard::queuePlayed (const Message& message) noexcept
{
    const auto scope = playedQueue.write (1);
    if (scope.blockSize1 > 0)
        played[(size_t) scope.startIndex1] = message;
}

void AudioRoadKeyboard::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (replaying)
        return;

    // A note-on with velocity 0 means note-off in MIDI, so very soft notes are raised to 1.
    const auto byteVelocity = (std::uint8_t) juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
    // Channels count from 1 here but from 0 in the status byte: channel 10 gives 0x99.
    queuePlayed ({ (std::uint8_t) (0x90 | ((channel - 1) & 0x0f)), (std::uint8_t) (note & 0x7f), byteVelocity });
}

void AudioRoadKeyboard::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (replaying)
        return;

    queuePlayed ({ (std::uint8_t) (0x80 | ((channel - 1) & 0x0f)), (std::uint8_t) (note & 0x7f), 0 });
}
