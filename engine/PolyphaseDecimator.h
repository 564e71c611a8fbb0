#pragma once

/** Brings the voice engine's oversampled signal back to the host rate: each call takes
    16 x factor samples and yields 16, low-pass filtered by a windowed sinc whose pass band ends
    at 0.9 of the host Nyquist frequency (13.5 output samples of delay, unity gain at DC).

    Threads: process and setFactor on the audio thread (or while audio is stopped). The
    coefficient table is process-wide and immutable once built; it is built exactly once,
    thread-safely, so engines on different threads may construct while others process.
*/
class PolyphaseDecimator
{
public:
    static constexpr int outputBlock = 16;
    static constexpr int phases = 32;
    static constexpr int lanes = 32;
    static constexpr int taps = 29;
    static constexpr float defaultCutoff = 0.9f;   // of the host Nyquist frequency

    PolyphaseDecimator() noexcept;

    /** Makes sure the shared table exists. The first call decides the cutoff for the whole
        process; later calls (from any thread) change nothing. */
    static void buildTable (float cutoff = defaultCutoff) noexcept;

    /** Smallest power of two at or above min(f, 32) (f of 0 counts as 1); clears the history. */
    void setFactor (unsigned f) noexcept;

    /** in: 16 x factor samples; out: 16 samples. */
    void process (const float* in, float* out) noexcept;

    unsigned getFactor() const noexcept { return factor; }

    /** Tap j (0..31, zero from 29 on) of phase i (0..31) in the unshifted block. */
    static float tableEntry (int phase, int tap) noexcept;

private:
    unsigned factor = 1;
    unsigned phaseStep = 32;
    float gain[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float history[32] = {};
};
