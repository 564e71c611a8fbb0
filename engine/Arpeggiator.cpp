/*
 * Turns held keys into a stepped sequence of note messages. handleMidi edits the key list, and
 * tick asks one of two clocks, a wrapping 32-bit phase or a position in beats, whether a step is
 * due. A due step first queues note-offs for what it played before, then picks one key or the
 * whole chord and queues note-ons, which the caller takes out with popEvent. The list in press
 * order, the set of held notes and the set waiting for the pedal describe the same keys and have
 * to change together. In host mode setLoop and syncToHost come before the block's ticks, because
 * they supply the position and tempo that the ticks advance.
 */
#include "engine/Arpeggiator.h"

#include <cmath>

namespace
{
constexpr double twoTo32 = 4294967296.0;
constexpr double beatsPerMinutePerTick = 0.26666666666666666; // 16 samples per tick / 60 seconds
constexpr double defaultBpm = 120.0;

// Beyond this the grid arithmetic in 64-bit units could overflow; no host gets near it.
constexpr double positionLimitBeats = 1.0e12;

constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t noteOffStatus = 0x80;
constexpr std::uint8_t controllerStatus = 0xB0;

// The tempo goes through single precision like every other tempo the product keeps; one that is
// not above 0 or not finite there would stall the clock or run it off, so it counts as 120.
double usableTempo (double bpm) noexcept
{
    const float single = static_cast<float> (bpm);
    return (std::isfinite (single) && single > 0.0f) ? static_cast<double> (single) : defaultBpm;
}

// At this limit a position is about 3.9e17 grid units, well inside 64 bits, so the later
// conversions to std::int64_t are defined.
double limitPosition (double beats) noexcept
{
    if (beats > positionLimitBeats)
        return positionLimitBeats;
    if (beats < -positionLimitBeats)
        return -positionLimitBeats;
    return beats;
}

// Converting a float outside the int range is undefined in C++, so large values saturate and NaN
// gives 0.
int truncateToInt (float value) noexcept
{
    // The negated comparison is also true for NaN, which the next line then sorts out.
    if (! (value > -2147483648.0f))
        return value != value ? 0 : -2147483647 - 1;
    if (value >= 2147483647.0f)
        return 2147483647;
    return static_cast<int> (value);
}

int clampInt (int value, int low, int high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

// Division in C++ rounds towards zero; this rounds down, so -1 / 4 gives -1 instead of 0. The
// correction applies when there is a remainder and the signs differ.
std::int64_t floorDivide (std::int64_t a, std::int64_t b) noexcept
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// First multiple of the step, counted from beat 0, at or after the given beat. With a quarter-beat
// step of 98304 units, beat 1.1 is 4.4 steps, which rounds up to 5 and gives 491520 units, or beat
// 1.25.
std::int64_t ceilToGrid (double beats, std::int64_t stepUnits) noexcept
{
    const double steps = std::ceil (limitPosition (beats) * static_cast<double> (Arpeggiator::gridUnitsPerBeat)
                                    / static_cast<double> (stepUnits));
    return static_cast<std::int64_t> (steps) * stepUnits;
}
} // namespace

Arpeggiator::Arpeggiator() noexcept
{
    init();
}

void Arpeggiator::init() noexcept
{
    pedalDown = false;
    held.clear();
    pendingOff.clear();
    sounding.clear();
    for (auto& n : notes)
        n = 0;
    for (auto& v : velocities)
        v = 0;
    count = 0;
    pendingOffCount = 0;
    position = 0.0;
    nextStep = 0;
    loopStart = loopEnd = 0.0;
    loopEnabled = false;
    freePhase = 0;
    freeIncrement = 256;
    index = 0;
    octave = 0;
    direction = 1;
    lastNote = -1;
    lastVelocity = 64;
    readIndex = writeIndex = 0;
    seed = 0x33445577u;
    // Has to be set before the settings below, since writing the rate setting divides by it.
    sampleRate = 44100.0f;
    firstNote = false;

    // The values go through setSetting so that the float, its truncated copy and what is derived
    // from them agree. Down mode thereby turns the direction set above to -1.
    static constexpr float initialSettings[settingCount] = { 0, 0, 0, 0, 0, 0, 0, 2, 12, 8, 0 };
    for (int i = 0; i < settingCount; ++i)
        setSetting (i, initialSettings[i]);

    updateFreeIncrement();
    updateStepUnits();
    stepChanged = true;
    beatsPerTick = defaultBpm * beatsPerMinutePerTick / 44100.0;
    hostPlaying = true;
}

void Arpeggiator::prepare (float sampleRateHz) noexcept
{
    if (std::isfinite (sampleRateHz) && sampleRateHz > 0.0f)
        sampleRate = sampleRateHz;

    // A new rate changes the length of a tick, so the free-running increment is computed again
    // here; beatsPerTick follows at the next syncToHost.
    settingSteps[settingStep] = truncateToInt (settings[settingStep]);
    updateStepUnits();
    stepChanged = true;
    updateFreeIncrement();
}

void Arpeggiator::setSetting (int settingIndex, float value) noexcept
{
    if (settingIndex < 0 || settingIndex >= settingCount)
        return;
    if (! std::isfinite (value))
        value = 0.0f;

    // Read before the new value overwrites it, because the switch below must tell a real
    // switch-off from a repeated off.
    const bool wasOn = settingSteps[settingOn] == 1;
    settings[settingIndex] = value;
    settingSteps[settingIndex] = truncateToInt (value);

    switch (settingIndex)
    {
        case settingOn:
            // The value is truncated first, so 1.9 counts as on while 2 counts as off.
            if (settingSteps[settingOn] == 1)
            {
                // Controller 123 is MIDI's all notes off. From here on the keyboard's note-offs
                // are consumed, so notes the voices took directly from the keys would otherwise
                // hang.
                push (controllerStatus, 123, 0);
                // With the phase at its maximum the next increment wraps it, so the free-running
                // clock fires on the next tick.
                freePhase = 0xFFFFFFFFu;
            }
            else if (wasOn)
            {
                // Switching off hard-resets the voices, which silences these notes; a note-off sent
                // later would cut the held chord the engine replays in their place.
                sounding.clear();
                lastNote = -1;
            }
            break;
        case settingMode:  direction = directionOf (modeSetting()); break;
        case settingStep:
            updateStepUnits();
            // The pending step still lies on the old grid; advanceHostClock moves it to the new
            // one at the next tick.
            stepChanged = true;
            break;
        case settingRate:  updateFreeIncrement(); break;
        default: break;
    }
}

void Arpeggiator::syncToHost (double ppqPosition, double bpm, bool isPlaying) noexcept
{
    // At 120 BPM and 44100 Hz a tick is 120 * 0.26667 / 44100, about 0.000726 beats.
    beatsPerTick = usableTempo (bpm) * beatsPerMinutePerTick / static_cast<double> (sampleRate);
    hostPlaying = isPlaying;

    // While the host is stopped its position is not taken over, and the ticks carry the own
    // position on at the host's tempo.
    if (isPlaying && settingSteps[settingClock] == clockHost && std::isfinite (ppqPosition))
        position = limitPosition (ppqPosition);
}

void Arpeggiator::setLoop (double startBeats, double endBeats) noexcept
{
    // One bad end spoils the pair, so both become 0, and the strict comparison below then leaves
    // the loop off.
    if (! std::isfinite (startBeats) || ! std::isfinite (endBeats))
        startBeats = endBeats = 0.0;

    loopStart = limitPosition (startBeats);
    loopEnd = limitPosition (endBeats);
    loopEnabled = loopStart < loopEnd;
}

bool Arpeggiator::handleMidi (const std::uint8_t message[3]) noexcept
{
    // The key list is kept up to date even while switched off; this flag just decides whether the
    // voices get the message too.
    const bool consumed = settingSteps[settingOn] == 1;
    // The channel bits are dropped, so keys from different channels share one list.
    const int status = message[0] & 0xF0;
    const int data1 = message[1] & 0x7F;
    const int data2 = message[2] & 0x7F;

    if (status == noteOnStatus && data2 > 0)
    {
        // When the pedal alone is holding the listed keys, a new key replaces them instead of
        // joining them. With three keys released under the pedal both counts are 3 and the list is
        // emptied; with one of them still down the counts are 2 and 3 and the new key is added.
        if (count > 0 && pendingOffCount >= count)
            releasePendingKeys();

        // Nothing is held and no single note is sounding, so a new phrase starts at once. Unless a
        // playing host dictates the position, beat and next step go to 0, which makes the next
        // host-clock tick fire too.
        if (count == 0 && lastNote < 0)
        {
            firstNote = true;
            freePhase = 0xFFFFFFFFu;
            if (! (hostPlaying && settingSteps[settingClock] == clockHost))
            {
                position = 0.0;
                nextStep = 0;
            }
        }

        // Pressing a listed key again moves it to the end, avoids a duplicate and cancels its
        // pending release.
        removeKey (data1);
        if (count >= maxListedKeys)
            removeKey (notes[count - 1]); // full: the newest key takes the last place, so list and set agree
        notes[count++] = static_cast<std::uint8_t> (data1);
        held.add (data1);
        velocities[data1] = static_cast<std::uint8_t> (data2);
        lastVelocity = data2;

        // From index 0 the next step down would wrap and change the octave. Standing on the last
        // place it goes on downwards instead: with three keys index becomes 2 and the next step
        // plays place 1.
        if (modeSetting() == modeDown && count > 2 && index == 0)
            index = count - 1;
        return consumed;
    }

    // A note-on with velocity 0 arrives here as well, since MIDI defines it as a note-off.
    if (status == noteOffStatus || status == noteOnStatus)
    {
        if (pedalDown)
        {
            // Each key is counted once however many note-offs arrive, so pendingOffCount matches
            // the size of the set.
            if (held.contains (data1) && ! pendingOff.contains (data1))
            {
                pendingOff.add (data1);
                ++pendingOffCount;
            }
        }
        else
        {
            removeKey (data1);
        }
        return consumed;
    }

    if (status == controllerStatus)
    {
        switch (data1)
        {
            case 64:
                pedalDown = data2 != 0;
                if (pedalDown)
                    return consumed;
                // A pedal release is passed on even while switched on, so voices that saw the
                // pedal go down earlier see it come up.
                releasePendingKeys();
                return false;
            case 120:
            case 123:
                clearKeys();
                // The note-offs have to enter the queue before controller 121, as events are read
                // in order.
                switchOffSounding();
                push (controllerStatus, 121, 0);
                return false;
            case 121:
                pedalDown = false;
                releasePendingKeys();
                return false;
            default: return false;
        }
    }

    return false;
}

void Arpeggiator::tick() noexcept
{
    bool fire = false;
    bool restart = false;

    if (settingSteps[settingClock] == clockHost)
    {
        fire = advanceHostClock (restart);
    }
    else
    {
        // The phase is unsigned and wraps at 2^32, so a sum smaller than its start means a cycle
        // has ended. An increment of 0x40000000 would fire on one tick in four.
        const std::uint32_t before = freePhase;
        freePhase += freeIncrement;
        fire = freePhase < before;
    }

    if (! fire)
        return;

    // Runs before the new notes, so a repeated pitch gets its note-off ahead of its note-on. It
    // also runs with no key held, which is how the last note ends once its step is over.
    switchOffSounding();

    if (count > 0 && settingSteps[settingOn] == 1)
    {
        if (clampInt (settingSteps[settingOrder], 0, 2) == orderChord)
            playChordStep (restart);
        else
            playSingleStep (restart);
    }
}

// Moves the position on by one tick and fires when the pending step lies at or before the tick's
// start. Steps are integers in grid units, which keeps the comparison with bar lines exact.
bool Arpeggiator::advanceHostClock (bool& restart) noexcept
{
    const std::int64_t step = stepUnits;
    const double stepBeats = static_cast<double> (step) / static_cast<double> (gridUnitsPerBeat);
    const double unitsPerBeat = static_cast<double> (gridUnitsPerBeat);

    if (stepChanged)
    {
        // Puts the pending step on the new grid, then one step further if that point has passed.
        // Pending beat 1.25 with a new step of one beat becomes 1, and at position 1.1 it becomes
        // 2.
        nextStep -= nextStep % step;
        if (position > static_cast<double> (nextStep) / unitsPerBeat)
            nextStep += step;
        stepChanged = false;
    }

    double p0 = position;
    position = limitPosition (position + beatsPerTick);

    if (loopEnabled && position >= loopEnd)
    {
        const double loopLength = loopEnd - loopStart;
        // Step, position and tick start move back by the same length, so their distances survive
        // the wrap. In a loop from 4 to 8, a step pending at 8 becomes one at 4.
        nextStep -= std::llround (loopLength * unitsPerBeat);
        position -= loopLength;
        p0 -= loopLength;
    }

    // A pending step more than one step ahead shows the jump: pending beat 16 with position 3.2
    // and one-beat steps becomes 4. A step pending at 0 is kept, so a pre-roll waits for beat 0.
    if (static_cast<double> (nextStep) / unitsPerBeat - p0 > stepBeats && nextStep != 0)
        nextStep = ceilToGrid (p0, step); // the position jumped back

    if (static_cast<double> (nextStep) / unitsPerBeat > p0)
        return false;

    const int barReset = barResetSetting();
    // Setting 1 gives 2 << 1 = 4 beats, or 1572864 grid units.
    const std::int64_t barUnits = barReset > 0 ? (std::int64_t { 2 } << barReset) * gridUnitsPerBeat : 0;

    restart = nextStep == 0 || (barUnits > 0 && nextStep % barUnits == 0);

    std::int64_t following = nextStep + step;
    if (barUnits > 0)
    {
        // A step never runs over a bar line: the bar restart always falls on a step.
        // Floor, not truncation: before beat 0 (a host's pre-roll) truncation rounds up to the next
        // whole beat, which can lie on the bar line itself, and the limit then skips that bar line.
        const std::int64_t wholeBeats = floorDivide (nextStep, gridUnitsPerBeat);
        const std::int64_t barBeats = barUnits / gridUnitsPerBeat;
        // With bars of 4 beats and steps of 3, the step at beat 3 would be followed by 6 and is
        // cut to 4. From beat -0.5 the whole beat is -1 and its bar is -1, so the next bar line is
        // 0.
        const std::int64_t nextBar = (floorDivide (wholeBeats, barBeats) + 1) * barUnits;
        if (following > nextBar)
            following = nextBar;
    }

    nextStep = following;
    // After a jump forward the missed steps are dropped instead of being played in a burst. Firing
    // for beat 3 at position 10.3 with one-beat steps puts the next step at 11.
    if (position >= static_cast<double> (nextStep) / unitsPerBeat)
        nextStep = ceilToGrid (position, step);

    return true;
}

void Arpeggiator::playSingleStep (bool restart) noexcept
{
    const int key = pickNote (restart);
    if (key < 0)
        return;

    const int velocity = settingSteps[settingVelocityMode] == 1 ? velocities[key] : lastVelocity;
    int note = key + 12 * octave;
    // Notes above the MIDI range come down by octaves: key 120 two octaves up is 144 and plays as
    // 120.
    while (note >= 128)
        note -= 12;

    // A note is marked as sounding when its note-on got into the queue, so note-offs match what
    // was sent.
    if (push (noteOnStatus, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity)))
    {
        sounding.add (note);
        lastNote = note;
    }
}

// Needs at least one held key, because the random branch divides by count; tick checks that before
// calling.
int Arpeggiator::pickNote (bool restart) noexcept
{
    const int mode = modeSetting();
    const int range = rangeSetting();

    if (mode == modeRandom)
    {
        // The top byte picks the place: the initial seed has 0x33, or 51, there, so with four keys
        // it picks place 3. Multiplying by odd numbers modulo 2^32 cannot turn a nonzero seed into
        // 0.
        const int i = static_cast<int> ((seed >> 24) % static_cast<std::uint32_t> (count));
        octave = static_cast<int> (((seed * 33u) >> 24) % static_cast<std::uint32_t> (range + 1));
        seed *= 1023u;
        return notes[i];
    }

    if (restart || firstNote)
    {
        firstNote = false;
        index = 0;
        octave = 0;
        direction = directionOf (mode);
    }
    else
    {
        int d = index + direction;
        if (d < 0)
        {
            if (mode == modeUpDown)
            {
                // At the bottom the direction turns and the step goes straight to the second key,
                // so the lowest note is not repeated. Three keys over no extra octave run through
                // places 0, 1, 2, 1, 0, 1.
                if (octave <= 0)
                {
                    direction = 1;
                    d = index + 1;
                }
                else
                {
                    --octave;
                    d = count - 1;
                }
            }
            else
            {
                // Down mode starts on place 0 and then wraps to the highest place. With a range of
                // 2 the octaves after that run 2, 1, 0, 2.
                d = count - 1;
                if (--octave < 0)
                    octave = range;
            }
        }
        else if (d >= count)
        {
            // Down mode can also land here, when keys were released and the old index now lies
            // past the end of the list.
            if (mode != modeUpDown)
            {
                d = 0;
                if (++octave > range)
                    octave = 0;
            }
            else if (octave < range)
            {
                ++octave;
                d = 0;
            }
            else
            {
                direction = -1;
                d = index - 1;
                // With a single key there is no place below to turn to, so the octave drops
                // instead.
                if (d < 0)
                {
                    d = 0;
                    if (octave > 0)
                        --octave;
                }
            }
        }
        // Keys can have gone since the last step, and a single key turning at the bottom asks for
        // place 1; both fall back to place 0.
        index = (d >= 0 && d < count) ? d : 0;
    }

    if (clampInt (settingSteps[settingOrder], 0, 2) == orderPlayed)
        return notes[index];
    // The index is a rank by pitch here. List and set hold the same keys, so a rank below count
    // finds one.
    return nthLowestHeld (index);
}

void Arpeggiator::playChordStep (bool restart) noexcept
{
    const int mode = modeSetting();
    const int range = rangeSetting();

    if (mode == modeRandom)
    {
        octave = static_cast<int> ((seed >> 24) % static_cast<std::uint32_t> (range + 1));
        seed *= 31u;
    }
    else if (restart || firstNote)
    {
        firstNote = false;
        index = 0;
        octave = 0;
        direction = directionOf (mode);
    }
    else
    {
        // For a chord the octave takes the step instead of the index. Up and down with a range of
        // 2 runs 0, 1, 2, 1, 0, 1, turning without a repeat; with no extra octave it stays at 0.
        octave += direction;
        if (octave < 0)
        {
            if (mode == modeUpDown)
            {
                direction = 1;
                octave = range < 1 ? 0 : 1;
            }
            else
            {
                octave = range;
            }
        }
        else if (octave > range)
        {
            if (mode == modeUpDown)
            {
                direction = -1;
                octave = range - 1 < 0 ? 0 : range - 1;
            }
            else
            {
                octave = 0;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const int key = notes[i];
        int note = key + 12 * octave;
        if (note > 127)
            note = (note - 128) % 12 + 116; // stays in the top octave, pitch class kept
        const int velocity = settingSteps[settingVelocityMode] == 1 ? velocities[key] : lastVelocity;
        // A chord leaves lastNote at -1: once its keys are all up, the next key starts a new phrase
        // at once instead of waiting for the chord's step to run out.
        if (push (noteOnStatus, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity)))
            sounding.add (note);
    }
}

int Arpeggiator::nthLowestHeld (int n) const noexcept
{
    // The short-circuit makes n count down on held notes alone, so n = 0 stops at the lowest one.
    for (int note = 0; note < 128; ++note)
        if (held.contains (note) && n-- == 0)
            return note;
    return -1;
}

void Arpeggiator::switchOffSounding() noexcept
{
    for (int note = 0; note < 128; ++note)
    {
        // A note whose note-off found the queue full stays marked and is switched off at the next step.
        if (sounding.contains (note) && push (noteOffStatus, static_cast<std::uint8_t> (note), 0))
            sounding.remove (note);
    }
    // With a note-off still owed lastNote stays, so the next key does not count as a new phrase.
    if (sounding.empty())
        lastNote = -1;
}

bool Arpeggiator::push (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    // The 8-bit indexes wrap from 255 to 0 by themselves, which fits the queue because it has
    // exactly 256 slots.
    const std::uint8_t following = static_cast<std::uint8_t> (writeIndex + 1);
    if (following == readIndex)
        return false; // full: an overwrite would make the queue look empty and lose every event in it

    queue[writeIndex][0] = status;
    queue[writeIndex][1] = data1;
    queue[writeIndex][2] = data2;
    writeIndex = following;
    return true;
}

bool Arpeggiator::popEvent (std::uint8_t message[3]) noexcept
{
    if (readIndex == writeIndex)
        return false;

    message[0] = queue[readIndex][0];
    message[1] = queue[readIndex][1];
    message[2] = queue[readIndex][2];
    readIndex = static_cast<std::uint8_t> (readIndex + 1);
    return true;
}

int Arpeggiator::getQueuedEventCount() const noexcept
{
    // The cast takes the difference modulo 256: write index 3 and read index 250 give 9 events.
    return static_cast<std::uint8_t> (writeIndex - readIndex);
}

void Arpeggiator::removeKey (int note) noexcept
{
    held.remove (note);
    if (pendingOff.contains (note))
    {
        pendingOff.remove (note);
        if (pendingOffCount > 0)
            --pendingOffCount;
    }

    for (int i = 0; i < count; ++i)
    {
        if (notes[i] != note)
            continue;
        // Later keys close the gap, which keeps the press order intact.
        for (int j = i + 1; j < count; ++j)
            notes[j - 1] = notes[j];
        --count;
        break;
    }

    if (count == 0)
        clearKeys();
}

void Arpeggiator::releasePendingKeys() noexcept
{
    // Walks the notes rather than the list, because removeKey shifts the list while this loop
    // runs.
    for (int note = 0; note < 128; ++note)
        if (pendingOff.contains (note))
            removeKey (note);
    pendingOff.clear();
    pendingOffCount = 0;
}

// Leaves the sounding notes marked, so the next due step can still send their note-offs.
void Arpeggiator::clearKeys() noexcept
{
    count = 0;
    pendingOffCount = 0;
    held.clear();
    pendingOff.clear();
}

void Arpeggiator::updateFreeIncrement() noexcept
{
    const double rate = settings[settingRate] > 0.01f ? static_cast<double> (settings[settingRate]) : 0.01;
    // A tick is 16 samples, so this is the share of 2^32 per tick. 12 steps per second at 44100 Hz
    // give about 18699177, a wrap roughly every 230 ticks.
    const double increment = rate * twoTo32 / (static_cast<double> (sampleRate) / 16.0);
    freeIncrement = increment >= twoTo32 - 1.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t> (increment);
}

void Arpeggiator::updateStepUnits() noexcept
{
    const int step = clampInt (settingSteps[settingStep], 0, stepCount - 1);
    // The table rises while the setting shortens the step: setting 0 reads 1152, which is 12
    // beats, and setting 23 reads 6, a sixteenth of a beat.
    stepUnits = static_cast<std::int64_t> (stepTable96[stepCount - 1 - step]) * (gridUnitsPerBeat / 96);
}

// Clamping happens on reading; getSettingStep still reports the value as it was set.
int Arpeggiator::modeSetting() const noexcept
{
    return clampInt (settingSteps[settingMode], 0, 3);
}

int Arpeggiator::rangeSetting() const noexcept
{
    return clampInt (settingSteps[settingRange], 0, 3);
}

int Arpeggiator::barResetSetting() const noexcept
{
    // Init leaves 8 (every 512 beats) until the engine's own rows arrive; beyond 24 the bar would not fit.
    return clampInt (settingSteps[settingBarReset], 0, 24);
}

float Arpeggiator::getSetting (int settingIndex) const noexcept
{
    return (settingIndex >= 0 && settingIndex < settingCount) ? settings[settingIndex] : 0.0f;
}

int Arpeggiator::getSettingStep (int settingIndex) const noexcept
{
    return (settingIndex >= 0 && settingIndex < settingCount) ? settingSteps[settingIndex] : 0;
}

int Arpeggiator::getNote (int listIndex) const noexcept
{
    return (listIndex >= 0 && listIndex < count) ? notes[listIndex] : -1;
}

int Arpeggiator::getVelocity (int note) const noexcept
{
    // Velocities outlast the key's release, so check isHeld when the key must still be down.
    return (note >= 0 && note < 128) ? velocities[note] : 0;
}

bool Arpeggiator::isHeld (int note) const noexcept
{
    return note >= 0 && note < 128 && held.contains (note);
}

bool Arpeggiator::isSounding (int note) const noexcept
{
    return note >= 0 && note < 128 && sounding.contains (note);
}

double Arpeggiator::getNextStepBeats() const noexcept
{
    return static_cast<double> (nextStep) / static_cast<double> (gridUnitsPerBeat);
}

double Arpeggiator::getStepBeats() const noexcept
{
    return static_cast<double> (stepUnits) / static_cast<double> (gridUnitsPerBeat);
}
