/*
 * Answers the processor's position queries from a copy of the host's transport. startBlock or
 * update stores the copy and the offset it belongs to, and getPosition extrapolates from there to
 * the current piece, filling in only the fields whose flags are set.
 */
#include "formats/clap/ClapPlayHead.h"

namespace velk::clap
{
void ClapPlayHead::startBlock (const TransportEvent* blockTransport) noexcept
{
    hasTransport = blockTransport != nullptr;
    if (hasTransport)
        transport = *blockTransport;
    transportOffset = 0;
    pieceOffset = 0;
}

void ClapPlayHead::update (const TransportEvent& newTransport, int offset) noexcept
{
    transport = newTransport;
    hasTransport = true;
    transportOffset = offset;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};

    PositionInfo info;
    // For a transport taken at offset 100 and a piece at 580, 480 samples at 48000 Hz give 0.01 s.
    const double elapsedSeconds = (double) (pieceOffset - transportOffset) / sampleRate;
    const bool hasTempo = (transport.flags & transportHasTempo) != 0;
    const double tempo = transport.tempo;

    if (hasTempo)
        info.setBpm (tempo);

    if ((transport.flags & transportHasTimeSignature) != 0 && transport.timeSignatureDenominator > 0)
        info.setTimeSignature (TimeSignature { (int) transport.timeSignatureNumerator, (int) transport.timeSignatureDenominator });

    if ((transport.flags & transportHasSecondsTimeline) != 0)
    {
        // The song position is a fixed-point integer, so it is divided by its scale before the
        // elapsed time is added.
        const double seconds = (double) transport.songPosSeconds / fixedPointFactor + elapsedSeconds;
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
    }

    if ((transport.flags & transportHasBeatsTimeline) != 0)
    {
        // At 120 BPM, 0.01 s moves the position by 0.02 beats. Without a tempo the distance is
        // unknown, and the beat position stays where the transport put it.
        const double beatsMoved = hasTempo ? elapsedSeconds * tempo / 60.0 : 0.0;
        info.setPpqPosition ((double) transport.songPosBeats / fixedPointFactor + beatsMoved);
        info.setPpqPositionOfLastBarStart ((double) transport.barStart / fixedPointFactor);
        info.setBarCount (transport.barNumber);
        info.setLoopPoints (LoopPoints { (double) transport.loopStartBeats / fixedPointFactor,
                                         (double) transport.loopEndBeats / fixedPointFactor });
    }

    info.setIsPlaying ((transport.flags & transportIsPlaying) != 0);
    info.setIsRecording ((transport.flags & transportIsRecording) != 0);
    info.setIsLooping ((transport.flags & transportIsLoopActive) != 0);
    return info;
}
} // namespace velk::clap
