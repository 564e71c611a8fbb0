#pragma once

#include <cstddef>
#include <vector>

/** A first- or second-order IIR filter with its own designer (bilinear and audio-EQ-cookbook
    forms), run in transposed direct form II with one state vector per channel.

    Threads: audio thread; prepare may allocate (state vectors), the setters only mark the design
    stale so the next processSample redesigns.
*/
class IirFilter
{
public:
    enum Type : int
    {
        lowPass1 = 0, highPass1 = 1, allPass1 = 2,
        lowPass2 = 3, bandPass2 = 4, highPass2 = 5, allPass2 = 6, notch2 = 7,
        peak = 8, lowShelf = 9, highShelf = 10, highShelfUnitPass = 11
    };

    static constexpr int maxOrder = 2;

    IirFilter() = default;

    void prepare (double sampleRate, int channels);
    void setType (int newType) noexcept;
    void setFrequency (float hz) noexcept;
    void setQ (float newQ) noexcept;
    void setGain (float linearGain) noexcept;
    /** b and a hold order + 1 values each (a[0] is a0); everything is divided by a0. */
    void setCoefficients (const float* b, const float* a, int order) noexcept;

    float processSample (int channel, float x) noexcept;
    void reset (float value = 0.0f) noexcept;

    int getOrder() const noexcept        { return order; }
    float getB (int i) const noexcept    { return b[i]; }
    /** a1..aN; getA (0) is 1. */
    float getA (int i) const noexcept    { return i == 0 ? 1.0f : a[i - 1]; }
    bool isPrepared() const noexcept     { return prepared; }

    /** Designs now if a setter left the design stale; block paths call it before they run the
        coefficients and a channel's states (getState) themselves. */
    void designIfStale() noexcept
    {
        if (needsDesign)
        {
            design();
            needsDesign = false;
        }
    }
    /** maxOrder states of a channel, in transposed direct form II. */
    float* getState (int channel) noexcept { return states.data() + channel * maxOrder; }

private:
    void design() noexcept;

    double sampleRate = 44100.0;
    bool prepared = false;
    bool needsDesign = true;
    int type = lowPass2;
    float frequency = 1000.0f;   // Hz
    float q = 0.70710677f;
    float gain = 1.0f;           // linear
    bool useGivenCoefficients = false;
    int order = 2;
    float b[maxOrder + 1] = { 1.0f, 0.0f, 0.0f };
    float a[maxOrder] = { 0.0f, 0.0f };
    std::vector<float> states;   // maxOrder floats per channel
    int channels = 0;
};
