#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velk::clap
{
/** The host's transport as the framework's play head: the block's transport, moved on by a
    transport event inside the block and by the samples rendered before each piece.

    Threads: the audio thread only. */
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    /** The transport at the start of a block (none when the host gives none). */
    void startBlock (const TransportEvent* transport) noexcept;
    /** A transport event inside the block, at its sample offset. */
    void update (const TransportEvent& transport, int offset) noexcept;
    /** The piece about to be rendered starts at this offset in the block. */
    void moveTo (int offset) noexcept { pieceOffset = offset; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    TransportEvent transport {};
    bool hasTransport = false;
    int transportOffset = 0; // where in the block the transport was taken
    int pieceOffset = 0;
    double sampleRate = 44100.0;
};
} // namespace velk::clap
