#include "engine/PinkNoise.h"

PinkNoise::PinkNoise()
{
    random.setSeedRandomly();
}

float PinkNoise::drawRow() noexcept
{
    return 2.0f * random.nextFloat() - 1.0f;
}

float PinkNoise::nextSample() noexcept
{
    const std::uint32_t k = counter++;

    if (k != 0xFFFFFFFFu)
    {
        // Row r renews every 2^r samples, so the rows together fall at 3 dB per octave.
        int r = (k == 0 ? 32 : __builtin_ctz (k)) + 1;
        r = r < rowCount - 1 ? r : rowCount - 1;
        const float fresh = drawRow();
        sum += fresh - rows[r];
        rows[r] = fresh;
    }
    else
    {
        // The counter wraps here: redraw everything so the running sum sheds its rounding.
        float total = 0.0f;
        for (float& row : rows)
        {
            row = drawRow();
            total += row;
        }
        sum = total;
    }

    return sum * outputScale;
}
