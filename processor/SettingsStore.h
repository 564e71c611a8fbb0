#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The maker-wide settings file (Corvessa.cvs, shared by all of the maker's products) and this
    product's settings file (VELK.cvs), keys as attributes of one root element, plus the folder
    tree they live in (see velk::MakerFolders).

    Every holder keeps its own store; stores share nothing in memory and meet only on disk, so a
    holder that changes a key re-reads the file first (loadProductSettings / loadMakerSettings),
    then sets the key and saves. Each file is read on first use and written only on save.

    A file that exists but cannot be read (malformed, refused as unsafe, too large) is treated as
    empty; before a save replaces it, it is kept beside the original as "<name>.unreadable" (or a
    numbered sibling of that), so the keys in it, the other products' included, are not lost.

    Threads: one store is used by the thread of its owner only. The folder and file getters may
    create folders, so an audio-thread path resolves them in advance. Holds no lock. */
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();

    const juce::String productName;   // "VELK", blanks removed
    const juce::String makerName;     // "Corvessa", blanks removed

    juce::File getBaseFolder() const;
    juce::File getSettingsFolder() const;
    juce::File getTempFolder() const;
    juce::File getNewsFolder() const;
    juce::File getPresetsFolder() const;

    juce::File getMakerSettingsFile() const;
    juce::File getProductSettingsFile() const;
    juce::File getMidiLearnFile() const;
    juce::File getNotificationCacheFile() const;

    /** Re-read one settings file from disk, replacing what was held. A missing file is created
        empty; an empty, unreadable or malformed one gives an element without attributes. */
    void loadMakerSettings();
    void loadProductSettings();

    bool getMakerBool (const juce::String& key, bool defaultValue);
    void setMakerInt (const juce::String& key, int value);

    bool getProductBool (const juce::String& key);
    int getProductInt (const juce::String& key, int defaultValue);
    /** A value that is not finite ("nan", "inf") gives `defaultValue`. */
    double getProductDouble (const juce::String& key, double defaultValue);
    void setProductInt (const juce::String& key, int value);
    void setProductDouble (const juce::String& key, double value);

    void saveMakerSettings();
    /** True when the file was written. */
    bool saveProductSettings();

    /** The element as held (loading it first when it never was); for tests and diagnostics. */
    const juce::XmlElement& getProductElement();
    const juce::XmlElement& getMakerElement();

    /** A copy of `source` with its tag and every attribute in ascending order of name, compared
        without regard to case; child elements are dropped. */
    static std::unique_ptr<juce::XmlElement> createSortedSettingsXml (const juce::XmlElement& source);

    static constexpr const char* makerRootTag = "CORVESSA_GLOBAL_SETTINGS";
    static constexpr const char* productRootTag = "VELK_GLOBAL_SETTINGS";

private:
    using Element = std::unique_ptr<juce::XmlElement>;

    static void load (Element&, const juce::File& file, const char* rootTag);
    static bool save (Element&, const juce::File& file, const char* rootTag);
    juce::XmlElement& product();
    juce::XmlElement& maker();

    Element productSettings;
    Element makerSettings;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
