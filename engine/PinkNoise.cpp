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
        // Row r renews every 2^(r + 1) samples (the last row every 2^15 and on), so the rows
        // together fall at 3 dB per octave. k + 1 is never 0 here.
        int r = __builtin_ctz (k + 1u);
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
