#include "editor/PluginNotifications.h"

#include "editor/EncipheredTexts.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrix
{
namespace
{
juce::String withCrLf (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);
    juce::juce_wchar previous = 0;

    for (auto c : text)
    {
        if (c == '\n' && previous != '\r')
            result << "\r";

        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

// A thread nobody joins or kills; what it needs it holds itself. (The framework's own
// self-deleting thread may free its start lock while the starter still holds it.)
template <typename Function>
bool startDetached (Function&& function)
{
    try
    {
        std::thread (std::forward<Function> (function)).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}
} // namespace

/** What a download and its service share. The thread holds it too, so a thread that outlasts
    its service still has all it uses; the service's part (owner) is cut off when it goes. */
struct PluginNotifications::Download
{
    juce::String feedAddress;

    std::atomic<bool> cancelled { false };
    std::atomic<bool> finished { false };
    juce::WaitableEvent done { true };

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // the download's stream while it is open

    juce::CriticalSection ownerLock;
    PluginNotifications* owner = nullptr;           // null once the service is gone

    void cancelStream()
    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }
};

PluginNotifications::PluginNotifications (const juce::String& name)
    : productName (name)
{
}

PluginNotifications::~PluginNotifications()
{
    if (download == nullptr)
        return;

    download->cancelled = true;

    // The stream is cancelled from a thread of its own: a network layer stuck inside a call holds
    // the stream's lock, and the cancel would wait for it.
    if (! download->finished)
        startDetached ([shared = download] { shared->cancelStream(); });

    // The cancelled stream returns at once; the bound is only for a network layer that doesn't.
    // Past it the service goes and the download ends on its own, without it.
    download->done.wait (stopTimeoutMs);

    const juce::ScopedLock sl (download->ownerLock);
    download->owner = nullptr;
}

bool PluginNotifications::isDownloading() const
{
    return download != nullptr && ! download->finished;
}

juce::String PluginNotifications::makerText (const char* key, EncipheredText fallback)
{
    const auto builtIn = EncipheredTexts::get (fallback);
    const auto& maker = settings.getMakerElement();
    return maker.hasAttribute (key) ? maker.getStringAttribute (key).trim() : builtIn;
}

juce::String PluginNotifications::getFeedAddress()
{
    auto folder = makerText ("CV-NewsFeed", EncipheredText::feedBaseAddress);

    if (! folder.endsWithChar ('/'))
        folder << "/";

    return folder + productName + ".cvn";
}

void PluginNotifications::startNotifications()
{
    {
        const juce::ScopedLock sl (itemsLock);
        items.clear();
    }

    settings.loadMakerSettings();
    settings.loadProductSettings();

    if (! settings.getMakerBool ("CV-pn1", true))
        return;

    if (isDownloading())
        return;   // the one download is still on its way

    feedAddress = getFeedAddress();
    accountSite = makerText ("CV-AccountSite", EncipheredText::accountSite);
    cacheFile = settings.getNotificationCacheFile();

    if (! cacheFile.existsAsFile())
    {
        cacheFile.create();
    }
    else
    {
        const auto modified = cacheFile.getLastModificationTime().toMilliseconds();
        const auto ageHours = (double) (juce::Time::currentTimeMillis() - modified) * 0.001 / 3600.0;

        if (ageHours <= maximumCacheAgeHours)
            checkForUpdate();
    }

    download = std::make_shared<Download>();
    download->feedAddress = feedAddress;
    download->owner = this;

    const bool started = startDetached ([shared = download]
    {
        juce::Thread::setCurrentThreadName ("CorvessaPN");
        runDownload (*shared);
        shared->finished = true;
        shared->done.signal();
    });

    if (! started)
        download->finished = true;
}

bool PluginNotifications::replyIsFeed (const juce::String& reply) const
{
    auto root = velk::SafeXml::parse (reply);
    return root != nullptr
        && root->getTagName().equalsIgnoreCase (EncipheredTexts::get (EncipheredText::feedRootTag));
}

void PluginNotifications::runDownload (Download& download)
{
    auto threadShouldExit = [&download] { return download.cancelled.load(); };

    juce::WebInputStream stream (juce::URL (download.feedAddress), true);
    stream.withConnectionTimeout (connectionTimeoutMs)
          .withNumRedirectsToFollow (maximumRedirects);

    {
        const juce::ScopedLock sl (download.streamLock);

        if (threadShouldExit())
            return;

        download.activeStream = &stream;
    }

    const bool connected = stream.connect (nullptr);
    const int status = connected ? stream.getStatusCode() : 0;

    juce::MemoryBlock reply;

    if (connected && status == 200 && ! threadShouldExit())
    {
        char buffer[4096];

        while (! threadShouldExit() && ! stream.isExhausted() && (int) reply.getSize() <= maximumReplyBytes)
        {
            const int got = stream.read (buffer, (int) sizeof (buffer));

            if (got <= 0)
                break;

            reply.append (buffer, (size_t) got);
        }
    }

    {
        const juce::ScopedLock sl (download.streamLock);
        download.activeStream = nullptr;
    }

    if (threadShouldExit() || status != 200)
        return;

    // The reply is the service's to judge, while the service is still there.
    const juce::ScopedLock sl (download.ownerLock);

    if (download.owner != nullptr && ! threadShouldExit())
        download.owner->acceptReply (reply);
}

bool PluginNotifications::acceptReply (const juce::MemoryBlock& reply)
{
    // Only a whole, well-formed feed replaces the cache: an error page, a portal page, an empty
    // or oversized reply would otherwise wipe out a good notice.
    if (reply.isEmpty() || (int) reply.getSize() > maximumReplyBytes)
        return false;

    // The reply is text up to its first zero byte.
    const auto* bytes = static_cast<const char*> (reply.getData());
    const auto length = (size_t) (std::find (bytes, bytes + reply.getSize(), '\0') - bytes);
    const auto decoded = velk::OutsideText::decode (bytes, length);

    if (! decoded.has_value())
        return false;

    const auto& text = *decoded;

    if (text.isEmpty() || text.contains ("error") || ! replyIsFeed (text))
        return false;

    juce::TemporaryFile temporary (newsCacheFile(), juce::TemporaryFile::useHiddenFile);

    if (temporary.getFile().replaceWithText (withCrLf (text), false, false, nullptr))
        temporary.overwriteTargetFileWithTemporary();

    checkForUpdate();
    return true;
}

juce::File PluginNotifications::newsCacheFile()
{
    // Resolved by startNotifications on the message thread before the download starts; before
    // that, where it will be.
    return cacheFile != juce::File() ? cacheFile : settings.getNotificationCacheFile();
}

void PluginNotifications::checkForUpdate()
{
    std::vector<NotificationItem> rebuilt;
    bool raiseBadge = false;

    if (auto root = velk::SafeXml::parseFile (newsCacheFile(), nullptr, (size_t) maximumReplyBytes * 2))
    {
        if (root->getTagName().equalsIgnoreCase (EncipheredTexts::get (EncipheredText::feedRootTag)))
        {
            const auto version = root->getStringAttribute (EncipheredTexts::get (EncipheredText::feedVersionAttribute));
            const auto id = root->getStringAttribute (EncipheredTexts::get (EncipheredText::feedIdAttribute));

            if (isPlainVersion (version) && compareVersions (version, ownVersion))
            {
                auto site = accountSite.isNotEmpty() ? accountSite : EncipheredTexts::get (EncipheredText::accountSite);

                while (site.endsWithChar ('/'))
                    site = site.dropLastCharacters (1);

                rebuilt.push_back ({ "New Version Available: v." + version,
                                     "Log in to your account to download the new version.",
                                     site + "/account/?source=pni",
                                     id });

                raiseBadge = id.contains (EncipheredTexts::get (EncipheredText::badgeMarker));
            }
        }
    }

    {
        const juce::ScopedLock sl (itemsLock);
        items = std::move (rebuilt);
    }

    if (raiseBadge)
        unseen.store (1);
}

std::vector<NotificationItem> PluginNotifications::getItems() const
{
    const juce::ScopedLock sl (itemsLock);
    return items;
}

bool PluginNotifications::isPlainVersion (const juce::String& version)
{
    if (version.isEmpty() || version.length() > 32 || ! version.containsOnly ("0123456789."))
        return false;

    return ! version.startsWithChar ('.') && ! version.endsWithChar ('.') && ! version.contains ("..");
}

bool PluginNotifications::compareVersions (const juce::String& a, const juce::String& b)
{
    auto split = [] (const juce::String& text)
    {
        juce::StringArray parts;

        if (text.isEmpty())
            return parts;

        int start = 0;

        for (;;)
        {
            const int dot = text.indexOfChar (start, '.');

            if (dot < 0)
            {
                parts.add (text.substring (start));
                return parts;
            }

            parts.add (text.substring (start, dot));
            start = dot + 1;
        }
    };

    auto partsA = split (a);
    auto partsB = split (b);

    while (partsA.size() < partsB.size()) partsA.add ("0");
    while (partsB.size() < partsA.size()) partsB.add ("0");

    // Each part compared as the whole number its digits spell, however long: no digit count
    // can overflow a comparison of texts.
    auto digitsOf = [] (const juce::String& part)
    {
        auto digits = part.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
        return digits;
    };

    for (int i = 0; i < partsA.size(); ++i)
    {
        const auto x = digitsOf (partsA[i]);
        const auto y = digitsOf (partsB[i]);

        if (x.length() != y.length())
            return x.length() > y.length();

        if (x != y)
            return x.compare (y) > 0;
    }

    return false;
}
} // namespace kestrix
