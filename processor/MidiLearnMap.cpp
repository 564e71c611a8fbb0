#include "processor/MidiLearnMap.h"

#include "processor/OutsideText.h"
#include "processor/SafeXml.h"

namespace
{
constexpr int writerPollMilliseconds = 100;

juce::CriticalSection& fileWriteLock()
{
    return MidiLearnMap::getFileWriteLock();
}

juce::String rootTagFor (const juce::String& productName)
{
    return productName + "_MidiLearn";
}
} // namespace

/** Carries out the saves the audio thread asks for after a learn; polls, so that asking costs
    the audio thread one atomic store. */
class MidiLearnMap::Writer : public juce::Thread
{
public:
    explicit Writer (MidiLearnMap& m) : juce::Thread ("VelkMidiLearnWriter"), map (m) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (writerPollMilliseconds);
            map.writePendingSave();
        }
    }

private:
    MidiLearnMap& map;
};

MidiLearnMap::MidiLearnMap (juce::AudioProcessor& p)
    : processor (p),
      file (settings.getMidiLearnFile())
{
    for (auto& entry : parameterOfCc)
        entry.store (none);

    resizeToParameters();

    writer = std::make_unique<Writer> (*this);
    writer->startThread();
}

MidiLearnMap::~MidiLearnMap()
{
    // The writer is never killed: killed in the middle of a write it would keep the file lock,
    // and every later save and removal would block. Its write is small, so waiting is bounded.
    writer->signalThreadShouldExit();
    writer->notify();
    writer->waitForThreadToExit (-1);
    writePendingSave();
}

juce::CriticalSection& MidiLearnMap::getFileWriteLock() noexcept
{
    // One lock for every map of the process: instances write the same file.
    static juce::CriticalSection lock;
    return lock;
}

void MidiLearnMap::resizeToParameters()
{
    const auto& list = processor.getParameters();
    const int count = list.size();

    auto resized = std::make_unique<std::atomic<int>[]> ((size_t) juce::jmax (count, 1));

    for (int i = 0; i < count; ++i)
        resized[(size_t) i].store (i < numParameters ? ccOfParameter[(size_t) i].load() : none);

    parameters.assign (list.begin(), list.end());
    keys.clearQuick();
    namesWithoutBlanks.clearQuick();

    for (auto* parameter : parameters)
    {
        keys.add (keyOf (*parameter));
        namesWithoutBlanks.add (parameter->getName (64).removeCharacters (" "));
    }

    ccOfParameter = std::move (resized);
    numParameters = count;

    // A controller tied to an index that no longer exists is untied.
    for (auto& entry : parameterOfCc)
        if (entry.load() >= numParameters)
            entry.store (none);
}

juce::String MidiLearnMap::keyOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->getParameterID();

    return parameter.getName (64).removeCharacters (" ");
}

bool MidiLearnMap::load()
{
    if (! file.existsAsFile())
        return false;

    juce::String text;

    {
        juce::MemoryBlock bytes;

        if (file.getSize() > (juce::int64) velk::SafeXml::defaultMaxBytes || ! file.loadFileAsData (bytes))
            return false;

        text = velk::OutsideText::decodeOrEmpty (bytes.getData(), bytes.getSize());
    }

    auto element = velk::SafeXml::parse (text);

    if (element == nullptr)
        return false;

    {
        const juce::ScopedLock sl (fileWriteLock());
        lastFileText = text;
        fileTextKnown = true;
    }

    applyXml (*element);
    return true;
}

void MidiLearnMap::applyXml (const juce::XmlElement& element)
{
    for (int i = 0; i < numParameters; ++i)
        ccOfParameter[(size_t) i].store (none);

    for (auto& entry : parameterOfCc)
        entry.store (none);

    bool anyApplied = false;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& name = element.hasAttribute (keys[i]) ? keys[i] : namesWithoutBlanks[i];

        if (! element.hasAttribute (name))
            continue;

        // A number beyond any controller's range ties nothing, like a negative one.
        const int controller = velk::OutsideText::readInteger (element.getStringAttribute (name), none);

        if (controller < 0)
            continue;

        if (controller >= numControllers)
            untie (i);
        else
            tie (controller, i);

        anyApplied = true;
    }

    // One save after the last applied attribute gives the file a save after each would give.
    // With nothing applied there is no save: a file holding only names we don't know (a newer
    // version's ties, say) is left as it is until something is learned or removed.
    if (anyApplied)
        save();
}

void MidiLearnMap::removeMidiLearn (const juce::AudioProcessorParameter* parameter)
{
    for (int i = 0; i < numParameters; ++i)
    {
        if (parameters[(size_t) i] == parameter)
        {
            removeMidiLearn (i);
            return;
        }
    }
}

void MidiLearnMap::removeMidiLearn (int parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= numParameters)
        return;

    untie (parameterIndex);
    save();
}

void MidiLearnMap::tie (int controller, int parameterIndex) noexcept
{
    // Every entry changes with one exchange, and a stale entry is cleared only when it still
    // names the tie it belonged to, so the message thread's untie and the audio thread's learn
    // leave the two tables agreeing whatever their order.
    const int oldController = ccOfParameter[(size_t) parameterIndex].exchange (controller);

    if (oldController >= 0 && oldController < numControllers && oldController != controller)
    {
        int expected = parameterIndex;
        parameterOfCc[(size_t) oldController].compare_exchange_strong (expected, none);
    }

    const int oldParameter = parameterOfCc[(size_t) controller].exchange (parameterIndex);

    if (oldParameter >= 0 && oldParameter < numParameters && oldParameter != parameterIndex)
    {
        int expected = controller;
        ccOfParameter[(size_t) oldParameter].compare_exchange_strong (expected, none);
    }
}

void MidiLearnMap::untie (int parameterIndex) noexcept
{
    const int oldController = ccOfParameter[(size_t) parameterIndex].exchange (none);

    if (oldController >= 0 && oldController < numControllers)
    {
        int expected = parameterIndex;
        parameterOfCc[(size_t) oldController].compare_exchange_strong (expected, none);
    }
}

juce::String MidiLearnMap::createFileText() const
{
    juce::XmlElement element (rootTagFor (settings.productName));

    for (int i = 0; i < numParameters; ++i)
    {
        const int controller = ccOfParameter[(size_t) i].load();

        if (controller != none)
            element.setAttribute (juce::Identifier (keys[i]), controller);
    }

    return element.toString();
}

bool MidiLearnMap::writeIfChanged()
{
    // The text is taken under the lock: built before it, a writer holding older ties could
    // write them after a newer save and leave the file behind the tables.
    const juce::ScopedLock sl (fileWriteLock());
    const auto text = createFileText();

    if (fileTextKnown && text == lastFileText && file.existsAsFile())
        return true;

    if (! file.replaceWithText (text))
        return false;

    lastFileText = text;
    fileTextKnown = true;
    return true;
}

bool MidiLearnMap::save()
{
    mapChanged.store (true);
    return writeIfChanged();
}

void MidiLearnMap::writePendingSave()
{
    if (savePending.exchange (false))
        save();
}

void MidiLearnMap::processMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
        if (event.numBytes >= 3 && (event.data[0] & 0xF0) == 0xB0)
            handleController (event.data[1], event.data[2]);
}

void MidiLearnMap::handleController (int controller, int value) noexcept
{
    if (learningParameter.load() != none)
    {
        const int learning = learningParameter.exchange (none);

        if (learning >= 0 && learning < numParameters)
        {
            untie (learning);

            if (controller >= 0 && controller < numControllers)
                tie (controller, learning);

            mapChanged.store (true);
            savePending.store (true);
        }
    }

    if (controller < 0 || controller >= numControllers)
        return;

    const int index = parameterOfCc[(size_t) controller].load();

    if (index >= 0 && index < numParameters)
        parameters[(size_t) index]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float) value / 127.0f));
}

int MidiLearnMap::getControllerOf (int parameterIndex) const noexcept
{
    if (parameterIndex < 0 || parameterIndex >= numParameters)
        return none;

    return ccOfParameter[(size_t) parameterIndex].load();
}

int MidiLearnMap::getParameterOf (int controller) const noexcept
{
    if (controller < 0 || controller >= numControllers)
        return none;

    return parameterOfCc[(size_t) controller].load();
}
