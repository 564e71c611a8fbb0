#pragma once

#include <cstdint>

// The voice engine's one global LFO: a 32-bit phase accumulator running at a free rate in Hz or at a
// tempo division of the host (or default) tempo, with a delayed fade-in and a gate.
//
// Threads: audio thread only; the voice engine owns it in its shared values block and serialises every
// call (parameter side work, host sync, the control block). No allocation, no lock, nothing virtual.
//
// Per control block of 16 oversampled samples the engine calls, in this order:
//   renderControlValue (shape, ...)  once before the first voice, only in blocks where a voice renders;
//   getOutput() / getFadeGain()       read by every voice of the block;
//   advancePhase (synced)             every block, whether or not a voice rendered.
class SyncLfo
{
public:
    enum Shape : int { triangle = 0, sine = 1, square = 2, rampUp = 3, rampDown = 4, sampleAndHold = 5 };

    static constexpr int divisionCount = 24;
    static constexpr int controlBlockSamples = 16;
    static constexpr float minimumDelaySeconds = 0.001f;
    static constexpr double defaultBpm = 120.0;

    SyncLfo() noexcept;

    // Oversampled rate; a rate at or below 0 (or not finite) keeps the previous one.
    void setSampleRate (double oversampledRateHz) noexcept;
    void setDelay (float seconds) noexcept;
    // LFOSTEP index 0..23 (0 = 32 beats per cycle, 23 = 1/16 beat); other values change nothing.
    void setDivision (int stepIndex) noexcept;
    void setRate (float hertz) noexcept;
    // While tempo sync is on, once per host block. A tempo at or below 0, or not finite, counts as 120.
    // The phase follows the position only while the host plays. samplesAhead: how far (at the
    // LFO's rate) the phase already stands past ppqPosition, because the caller rendered ahead.
    void syncToHost (double ppqPosition, double bpm, bool isPlaying, double samplesAhead = 0.0) noexcept;

    // fade = 1 when the delay is below 1 ms, else 0.
    void restartFade() noexcept;
    void setFade (float newFade) noexcept { fade = newFade; }
    void setGate (bool on) noexcept { gate = on; }
    void setPhase (std::uint32_t newPhase) noexcept { phase = newPhase; }

    // Control block: waveform value of the current phase, fade step, output o = value x fade gain
    // (x modWheel when scaleByModWheel, the LFO mode that hands the depth to the wheel).
    void renderControlValue (int shape, bool scaleByModWheel, float modWheel) noexcept;
    float getOutput() const noexcept { return output; }
    float getFadeGain() const noexcept { return fadeGain; }
    // previousPhase = phase; phase += 16 x (synced ? sync increment : free increment), wrapping.
    void advancePhase (bool synced) noexcept;

    // Free-rate curve (Hz) over LFORATE 0..10.
    static float freeRateHz (float lfoRate) noexcept;
    // Beats per cycle for an LFOSTEP index (0..23); 1 outside.
    static double divisionBeats (int stepIndex) noexcept;
    // Fade gain for a fade position: 1 at 1, silent over the first two thirds, then a linear rise.
    static float fadeGainOf (float fadePosition) noexcept;

    std::uint32_t getPhase() const noexcept { return phase; }
    std::uint32_t getPreviousPhase() const noexcept { return previousPhase; }
    std::uint32_t getSyncIncrement() const noexcept { return syncIncrement; }
    std::uint32_t getFreeIncrement() const noexcept { return freeIncrement; }
    float getValue() const noexcept { return value; }
    float getFade() const noexcept { return fade; }
    float getFadeIncrement() const noexcept { return fadeIncrement; }
    float getDelay() const noexcept { return delay; }
    bool isGateOn() const noexcept { return gate; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getBpm() const noexcept { return bpm; }
    double getDivision() const noexcept { return division; }

private:
    void updateFadeIncrement() noexcept;
    void updateSyncIncrement() noexcept;

    std::uint32_t phase = 0;
    std::uint32_t syncIncrement = 0;
    std::uint32_t freeIncrement = 0;
    std::uint32_t previousPhase = 0xFFFFFFFFu;
    std::int32_t seed = static_cast<std::int32_t> (0x99997771u);
    float value = 0.0f;
    float fade = 1.0f;
    float fadeIncrement = 1.0f;
    float delay = 0.1f;
    bool gate = false;
    double sampleRate = 44100.0;
    double bpm = defaultBpm;
    double division = 1.0;
    double incrementPerBpm = 0.0;

    float output = 0.0f;
    float fadeGain = 1.0f;
};
