#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Loads a host state blob into the processor made directly by the product's factory (no plug-in
// client around it) and prints the product's parameters, one "index<TAB>normalised value<TAB>name"
// line each. The host checks run it as a child process, since the processor made here uses the
// framework copy without hosting and the host program carries the one with hosting.
//
// Usage: velk_state_reader <state file>. Exit code 0 when the file was read.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velk_state_reader <state file>\n");
        return 2;
    }

    juce::MemoryBlock state;
    if (! juce::File (juce::String::fromUTF8 (argv[1])).loadFileAsData (state))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 3;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setStateInformation (state.getData(), (int) state.getSize());

    const auto& parameters = processor->getParameters();
    for (int i = 0; i < juce::jmin (velk::parameterCount, parameters.size()); ++i)
        std::printf ("%d\t%.9g\t%s\n", i, (double) parameters[i]->getValue(),
                     parameters[i]->getName (64).toRawUTF8());
    std::fflush (stdout);
    return 0;
}
