#pragma once

#include <cstdint>

// The arpeggiator between the keyboard and the voices. It always keeps its own list of held keys;
// while it is on it consumes the keyboard's note and sustain messages and, on its own clock, writes
// note messages into an event queue that the voice engine drains right after every tick.
//
// Threads: audio thread only (the voice engine owns it and calls everything here one caller at a time).
// No allocation, no lock, nothing virtual.
class Arpeggiator
{
public:
    // Indexes of the 11 settings.
    enum Setting : int
    {
        settingOn = 0,
        settingClock = 1,        // 0 free-running, 2 host tempo and position
        settingReserved2 = 2,
        settingVelocityMode = 3, // 0 last received velocity, 1 each note's own
        settingMode = 4,         // 0 down, 1 up and down, 2 up, 3 random
        settingOrder = 5,        // 0 pitch, 1 as played, 2 chord
        settingRange = 6,        // extra octaves
        settingStep = 7,         // index 0..23 into the step table
        settingRate = 8,         // free-running steps per second
        settingBarReset = 9,     // 0 off, n: restart every 2^(n+1) beats
        settingReserved10 = 10,
        settingCount = 11
    };

    enum Mode : int { modeDown = 0, modeUpDown = 1, modeUp = 2, modeRandom = 3 };
    enum Order : int { orderPitch = 0, orderPlayed = 1, orderChord = 2 };

    static constexpr int clockFree = 0;
    static constexpr int clockHost = 2;

    static constexpr int stepCount = 24;
    static constexpr int queueSize = 256;   // one slot stays free: 255 events fit between drains
    static constexpr int maxListedKeys = 127;

    // Step lengths in 1/96 beat, read at index (23 - step).
    static constexpr int stepTable96[stepCount] = { 6,   8,   9,   12,  16,  18,  24,  32,  36,  48,  64,   72,
                                                    96,  128, 144, 192, 256, 288, 384, 512, 576, 768, 1024, 1152 };

    // The step grid is counted in whole units of this size, so triplet steps land exactly on bar lines.
    static constexpr std::int64_t gridUnitsPerBeat = 96 * 4096;

    Arpeggiator() noexcept;

    void init() noexcept;
    // Host rate; a rate at or below 0 (or not finite) keeps the previous one.
    void prepare (float sampleRateHz) noexcept;
    // Index above 10 (or below 0) is ignored. Non-finite values count as 0.
    void setSetting (int index, float value) noexcept;

    // Once per host block before rendering, while the arpeggiator is switched on. A tempo at or below 0
    // or not finite counts as 120 BPM; a position that is not finite is ignored.
    void syncToHost (double ppqPosition, double bpm, bool isPlaying) noexcept;
    // Every block before syncToHost: the host's loop points while it loops, 0, 0 otherwise.
    void setLoop (double startBeats, double endBeats) noexcept;

    // Keyboard messages only. Returns true when the message is consumed (the voices must not see it).
    bool handleMidi (const std::uint8_t message[3]) noexcept;

    // Once per 16 output samples. Queued events are then read with popEvent, in order.
    void tick() noexcept;

    // Takes the oldest queued event; false when the queue is empty.
    bool popEvent (std::uint8_t message[3]) noexcept;
    int getQueuedEventCount() const noexcept;

    // State the voice engine reads (switching the arpeggiator off replays the held keys) and tests observe.
    float getSetting (int index) const noexcept;
    int getSettingStep (int index) const noexcept;
    int getNoteCount() const noexcept { return count; }
    int getNote (int listIndex) const noexcept;          // in the order pressed; -1 outside the list
    int getVelocity (int note) const noexcept;            // the stored velocity of a key, 0..127
    bool isPedalDown() const noexcept { return pedalDown; }
    bool isHeld (int note) const noexcept;
    bool isSounding (int note) const noexcept;
    int getLastNote() const noexcept { return lastNote; }
    double getPosition() const noexcept { return position; }
    double getNextStepBeats() const noexcept;
    double getStepBeats() const noexcept;                 // length of one step at the current step setting

private:
    struct NoteSet
    {
        std::uint64_t words[2] {};
        bool contains (int note) const noexcept { return (words[note >> 6] >> (note & 63)) & 1u; }
        void add (int note) noexcept { words[note >> 6] |= std::uint64_t { 1 } << (note & 63); }
        void remove (int note) noexcept { words[note >> 6] &= ~(std::uint64_t { 1 } << (note & 63)); }
        void clear() noexcept { words[0] = words[1] = 0; }
        bool empty() const noexcept { return (words[0] | words[1]) == 0; }
    };

    void updateFreeIncrement() noexcept;
    void updateStepUnits() noexcept;
    bool push (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
    void removeKey (int note) noexcept;
    void releasePendingKeys() noexcept;
    void clearKeys() noexcept;
    void switchOffSounding() noexcept;
    bool advanceHostClock (bool& restart) noexcept;
    void playSingleStep (bool restart) noexcept;
    void playChordStep (bool restart) noexcept;
    int pickNote (bool restart) noexcept;
    int nthLowestHeld (int n) const noexcept;
    int modeSetting() const noexcept;
    int rangeSetting() const noexcept;
    int barResetSetting() const noexcept;
    static int directionOf (int mode) noexcept { return mode == modeDown ? -1 : 1; }

    float settings[settingCount] {};
    int settingSteps[settingCount] {};
    float sampleRate = 44100.0f;

    NoteSet pendingOff, held, sounding;

    std::uint8_t notes[128] {};
    std::uint8_t velocities[128] {};
    int count = 0;
    int pendingOffCount = 0;

    std::uint32_t seed = 0x33445577u;

    double beatsPerTick = 0.0;
    double position = 0.0;                 // beats
    std::int64_t nextStep = 0;             // grid units
    std::int64_t stepUnits = 0;            // grid units of one step
    double loopStart = 0.0, loopEnd = 0.0; // beats
    bool loopEnabled = false;

    bool stepChanged = false;
    std::uint32_t freePhase = 0;
    std::uint32_t freeIncrement = 256;

    int index = 0;
    int octave = 0;
    int direction = 1;
    int lastNote = -1;
    int lastVelocity = 64;

    std::uint8_t queue[queueSize][3] {};
    std::uint8_t readIndex = 0;
    std::uint8_t writeIndex = 0;

    bool pedalDown = false;
    bool hostPlaying = true;
    bool firstNote = false;
};
