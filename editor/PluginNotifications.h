#pragma once

#include "editor/EncipheredTexts.h"
#include "editor/NotificationItem.h"
#include "processor/SettingsStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrix
{
/** Tells the user about a newer version of the product. Once per processor instance it fetches
    a small XML feed from the maker's server on its own thread ("CorvessaPN"), keeps a good reply
    as the news cache (VELK.cvn), and turns the cache into at most one notification: the
    new-version notice. The maker-wide switch "CV-pn1" turns the whole service off.

    The feed address and the account site are the built-in ones unless the maker settings name
    others ("CV-NewsFeed": the folder the feed file lies in; "CV-AccountSite": the web site).

    Threads: construction, startNotifications, the readers and destruction on the message thread;
    the download, and the checkForUpdate it calls, on the download thread. The item list is
    handed over under a lock (neither side is the audio thread); the unseen flag is atomic.
    Destruction cancels a download in progress through its stream and waits for it a bounded
    time; the thread is never killed: one that outlasts the service ends on its own, holding
    what it uses itself. */
class PluginNotifications
{
public:
    explicit PluginNotifications (const juce::String& productName);
    ~PluginNotifications();

    /** Reads a fresh cache at once and starts the one download, unless the switch is off. */
    void startNotifications();

    /** Rebuilds the items from the cache file, and may raise the unseen flag. */
    void checkForUpdate();

    /** The download's end: a whole feed (text, well-formed, root tag right, no "error") becomes
        the cache and the items are rebuilt from it; anything else leaves the cache as it was
        and returns false. */
    bool acceptReply (const juce::MemoryBlock& reply);

    /** A copy of the list as last built. */
    std::vector<NotificationItem> getItems() const;

    int getUnseen() const { return unseen.load(); }
    void clearUnseen() { unseen.store (0); }

    /** True while the download thread runs. */
    bool isDownloading() const;

    /** The address the feed is fetched from. */
    juce::String getFeedAddress();

    /** True when dotted version a is newer than b ("1.10.0" is newer than "1.9"). */
    static bool compareVersions (const juce::String& a, const juce::String& b);

    /** True for a version text of dotted digits only ("1.2.0"), the only kind put into a title. */
    static bool isPlainVersion (const juce::String& version);

    static constexpr const char* ownVersion = "1.1.0";
    static constexpr double maximumCacheAgeHours = 36.0;
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maximumRedirects = 5;
    static constexpr int maximumReplyBytes = 64 * 1024;
    static constexpr int stopTimeoutMs = 4000;

private:
    struct Download;
    static void runDownload (Download& download);
    juce::String makerText (const char* key, EncipheredText fallback);
    bool replyIsFeed (const juce::String& reply) const;
    juce::File newsCacheFile();

    const juce::String productName;
    std::atomic<int> unseen { 0 };
    SettingsStore settings;

    juce::File cacheFile;           // resolved on the message thread before the download starts
    juce::String feedAddress;
    juce::String accountSite;

    mutable juce::CriticalSection itemsLock;
    std::vector<NotificationItem> items;

    std::shared_ptr<Download> download;   // shared with its thread; null until one starts

    JUCE_DECLARE_NON_COPYABLE (PluginNotifications)
};
} // namespace kestrix
