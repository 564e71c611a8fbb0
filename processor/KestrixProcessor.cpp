/*
 * Supplies the processor's name, mute flag and accepted channel layouts, and hands MIDI channel
 * filtering on to ProcessorSettings.
 */
#include "processor/KestrixProcessor.h"

#include "processor/ProcessorSettings.h"

KestrixProcessor::KestrixProcessor() = default;
KestrixProcessor::~KestrixProcessor() = default;

void KestrixProcessor::setMuted (bool shouldBeMuted)
{
    muted.store (shouldBeMuted);
}

const juce::String KestrixProcessor::getName() const
{
    return "VELK";
}

bool KestrixProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int ins = layouts.getMainInputChannels();
    const int outs = layouts.getMainOutputChannels();
    // Mono may feed mono or stereo, stereo only stereo; stereo into mono and layouts without an
    // input are refused.
    return (ins == 1 && (outs == 1 || outs == 2)) || (ins == 2 && outs == 2);
}

void KestrixProcessor::applyChannelFilter (juce::MidiBuffer& midi, int channel, juce::MidiBuffer& scratch)
{
    ProcessorSettings::applyChannelFilter (midi, channel, scratch);
}
