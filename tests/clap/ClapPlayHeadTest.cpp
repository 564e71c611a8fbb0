#include "formats/clap/ClapPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

// The host's transport as the processor reads it: CLAP's fixed-point positions as beats and
// seconds, moved on to the piece of the block being rendered.
namespace
{
using namespace velk::clap;

TransportEvent playingAt (double beats, double seconds, double tempo)
{
    TransportEvent transport {};
    transport.header = { sizeof (transport), 0, coreEventSpace, eventTransport, 0 };
    transport.flags = transportHasTempo | transportHasBeatsTimeline | transportHasSecondsTimeline
                    | transportHasTimeSignature | transportIsPlaying | transportIsLoopActive;
    transport.songPosBeats = (BeatTime) std::llround (beats * fixedPointFactor);
    transport.songPosSeconds = (SecTime) std::llround (seconds * fixedPointFactor);
    transport.tempo = tempo;
    transport.barStart = (BeatTime) std::llround (4.0 * fixedPointFactor);
    transport.barNumber = 1;
    transport.loopStartBeats = 0;
    transport.loopEndBeats = (BeatTime) std::llround (8.0 * fixedPointFactor);
    transport.timeSignatureNumerator = 3;
    transport.timeSignatureDenominator = 4;
    return transport;
}
} // namespace

TEST (ClapPlayHead, ShowsTheHostTransportAtEachPieceOfTheBlock)
{
    ClapPlayHead playHead;
    playHead.setSampleRate (48000.0);

    playHead.startBlock (nullptr);
    EXPECT_FALSE (playHead.getPosition().hasValue()) << "a position without a transport";

    const auto transport = playingAt (5.5, 2.75, 120.0);
    playHead.startBlock (&transport);
    auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 120.0);
    EXPECT_NEAR (*position->getPpqPosition(), 5.5, 1.0e-9);
    EXPECT_NEAR (*position->getTimeInSeconds(), 2.75, 1.0e-9);
    EXPECT_EQ (*position->getTimeInSamples(), 132000);
    EXPECT_NEAR (*position->getPpqPositionOfLastBarStart(), 4.0, 1.0e-9);
    EXPECT_EQ (position->getTimeSignature()->numerator, 3);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_TRUE (position->getIsLooping());
    EXPECT_NEAR (position->getLoopPoints()->ppqEnd, 8.0, 1.0e-9);

    // Half a second into the block: a beat further at 120 bpm.
    playHead.moveTo (24000);
    position = playHead.getPosition();
    EXPECT_NEAR (*position->getPpqPosition(), 6.5, 1.0e-9);
    EXPECT_EQ (*position->getTimeInSamples(), 156000);

    // A transport event inside the block holds from its own sample on.
    auto stopped = playingAt (10.0, 5.0, 90.0);
    stopped.flags &= ~(std::uint32_t) transportIsPlaying;
    playHead.update (stopped, 30000);
    playHead.moveTo (30000);
    position = playHead.getPosition();
    EXPECT_EQ (*position->getBpm(), 90.0);
    EXPECT_NEAR (*position->getPpqPosition(), 10.0, 1.0e-9);
    EXPECT_FALSE (position->getIsPlaying());

    // Without a tempo or timelines the host's fields stay unset.
    TransportEvent bare {};
    playHead.startBlock (&bare);
    position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue());
    EXPECT_FALSE (position->getPpqPosition().hasValue());
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
}
