/*
 * Holds two settings files in memory as XML elements, one attribute per key, and moves them to and
 * from disk. The key getters and setters go through product() or maker(), which load the file on
 * first use, so callers need no set-up call. A setter changes the held element alone; nothing
 * reaches disk until the matching save. Both files share load(), which falls back to a bare root
 * element when parsing fails, and save(), which sets an unreadable file aside before writing over
 * it.
 */
#include "processor/SettingsStore.h"

#include "processor/MakerFolders.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <vector>

using velk::MakerFolders;
using velk::SafeXml;

namespace
{
// The framework's default XML text form: declaration, 60-column wrap, "\r\n".
juce::XmlElement::TextFormat settingsTextFormat()
{
    return juce::XmlElement::TextFormat();
}

// Removes inner spaces and tabs too, so "My Product" becomes "MyProduct".
juce::String withoutBlanks (const juce::String& text)
{
    return text.removeCharacters (" \t");
}

// A file that holds something we could not read must not be lost to the next save: keep it
// beside the original first. False only when the copy was needed and failed.
bool keepUnreadableCopy (const juce::File& file)
{
    // A missing or zero-length file has no keys to lose, so the save may go ahead.
    if (! file.existsAsFile() || file.getSize() == 0)
        return true;

    SafeXml::Outcome outcome;

    // parseFile sets the outcome on every path, so it holds a value by the time the right-hand
    // side reads it.
    if (SafeXml::parseFile (file, &outcome) != nullptr || outcome == SafeXml::Outcome::empty)
        return true;

    auto copy = file.getSiblingFile (file.getFileName() + ".unreadable");

    // An earlier copy is never overwritten: if "a.cvs.unreadable" exists, the next becomes
    // "a.cvs2.unreadable".
    if (copy.exists())
        copy = copy.getNonexistentSibling (false);

    return file.copyFileTo (copy);
}
} // namespace

SettingsStore::SettingsStore()
    : productName (withoutBlanks (MakerFolders::productName)),
      makerName (withoutBlanks (MakerFolders::makerName))
{
}

SettingsStore::~SettingsStore() = default;

juce::File SettingsStore::getBaseFolder() const { return MakerFolders::baseFolder(); }
juce::File SettingsStore::getSettingsFolder() const { return MakerFolders::settingsFolder(); }
juce::File SettingsStore::getTempFolder() const { return MakerFolders::tempFolder(); }
juce::File SettingsStore::getNewsFolder() const { return MakerFolders::newsFolder(); }
juce::File SettingsStore::getPresetsFolder() const { return MakerFolders::presetsFolder(); }

juce::File SettingsStore::getMakerSettingsFile() const { return MakerFolders::makerSettingsFile(); }
juce::File SettingsStore::getProductSettingsFile() const { return MakerFolders::productSettingsFile(); }
juce::File SettingsStore::getMidiLearnFile() const { return MakerFolders::midiLearnFile(); }
juce::File SettingsStore::getNotificationCacheFile() const { return MakerFolders::notificationCacheFile(); }

std::unique_ptr<juce::XmlElement> SettingsStore::createSortedSettingsXml (const juce::XmlElement& source)
{
    std::vector<int> order ((size_t) source.getNumAttributes());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    // Sorts positions rather than attributes: Zoom, alpha, Beta gives the order 1, 2, 0. The sort
    // is stable, so names that differ only in case keep their order from the file.
    std::stable_sort (order.begin(), order.end(), [&source] (int a, int b)
    {
        return source.getAttributeName (a).compareIgnoreCase (source.getAttributeName (b)) < 0;
    });

    auto sorted = std::make_unique<juce::XmlElement> (source.getTagName());

    // A new attribute goes to the end of the element, so adding them in sorted order fixes the
    // order they are written in.
    for (auto i : order)
        sorted->setAttribute (juce::Identifier (source.getAttributeName (i)), source.getAttributeValue (i));

    return sorted;
}

void SettingsStore::load (Element& element, const juce::File& file, const char* rootTag)
{
    // If creation fails, parsing fails as well and the bare root below takes over.
    if (! file.existsAsFile())
        file.create();

    auto parsed = SafeXml::parseFile (file);

    // The given tag is used only here; a file that parses keeps its own root tag.
    if (parsed == nullptr)
        parsed = std::make_unique<juce::XmlElement> (rootTag);

    // Replaces the held element, so unsaved changes are dropped and references from product() or
    // maker() become invalid. Keys added later stay at the end, unsorted, until the next load.
    element = createSortedSettingsXml (*parsed);
}

bool SettingsStore::save (Element& element, const juce::File& file, const char* rootTag)
{
    // Saving before any use reads the file first, so its existing keys are written back.
    if (element == nullptr)
        load (element, file, rootTag);

    // Must come before the write, which replaces the only other copy of those keys.
    if (! keepUnreadableCopy (file))
        return false;

    return element->writeTo (file, settingsTextFormat());
}

void SettingsStore::loadMakerSettings() { load (makerSettings, getMakerSettingsFile(), makerRootTag); }
void SettingsStore::loadProductSettings() { load (productSettings, getProductSettingsFile(), productRootTag); }

juce::XmlElement& SettingsStore::product()
{
    if (productSettings == nullptr)
        loadProductSettings();

    return *productSettings;
}

juce::XmlElement& SettingsStore::maker()
{
    if (makerSettings == nullptr)
        loadMakerSettings();

    return *makerSettings;
}

const juce::XmlElement& SettingsStore::getProductElement() { return product(); }
const juce::XmlElement& SettingsStore::getMakerElement() { return maker(); }

bool SettingsStore::getMakerBool (const juce::String& key, bool defaultValue)
{
    // Only the first non-blank character decides: 1, t or y in either case is true. A key set with
    // setMakerInt therefore reads true for 1, but false for 0 or 2.
    return maker().getBoolAttribute (key, defaultValue);
}

void SettingsStore::setMakerInt (const juce::String& key, int value)
{
    maker().setAttribute (key, value);
}

bool SettingsStore::getProductBool (const juce::String& key)
{
    return product().getBoolAttribute (key, false);
}

int SettingsStore::getProductInt (const juce::String& key, int defaultValue)
{
    const auto& element = product();
    return element.hasAttribute (key) ? velk::OutsideText::readInteger (element.getStringAttribute (key), defaultValue)
                                      : defaultValue;
}

double SettingsStore::getProductDouble (const juce::String& key, double defaultValue)
{
    const auto& element = product();
    return element.hasAttribute (key) ? velk::OutsideText::readNumber (element.getStringAttribute (key), defaultValue)
                                      : defaultValue;
}

void SettingsStore::setProductInt (const juce::String& key, int value)
{
    product().setAttribute (key, value);
}

void SettingsStore::setProductDouble (const juce::String& key, double value)
{
    product().setAttribute (key, value);
}

void SettingsStore::saveMakerSettings()
{
    save (makerSettings, getMakerSettingsFile(), makerRootTag);
}

bool SettingsStore::saveProductSettings()
{
    // False means that the copy or the write failed; the element keeps its values, so the save can
    // be tried again.
    return save (productSettings, getProductSettingsFile(), productRootTag);
}
