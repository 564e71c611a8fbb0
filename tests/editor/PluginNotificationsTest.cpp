/*
 * Runs PluginNotifications against a loopback HTTP server and a temporary data folder, and checks
 * what ends up in its cache file, its items and its unseen count. A typical test writes maker
 * settings that point the feed at the server, queues replies, calls startNotifications, waits
 * until isDownloading turns false and then compares. The settings must be on disk before the
 * start. Two tests destroy the service in the middle of a download and measure how long that
 * takes. Version comparison and version syntax are checked directly, with no server.
 */
#include "editor/PluginNotifications.h"
#include "processor/SettingsStore.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kestrix::PluginNotifications;
using velk::test::LoopbackHttpServer;

namespace
{
juce::String feed (const juce::String& version, const juce::String& id = "announce-1")
{
    return "<?xml version=\"1.0\"?>\n<corvessanews version=\"" + version + "\" id=\"" + id + "\"/>\n";
}

// A maker settings file that points the feed at our own server and sets the switch.
void writeMakerSettings (const juce::String& feedFolder, bool enabled = true)
{
    SettingsStore store;
    juce::XmlElement root (SettingsStore::makerRootTag);
    // This is the folder only: the service appends a slash, its own name and ".cvn", so "/pn" is
    // requested as "/pn/VELK.cvn".
    root.setAttribute ("CV-NewsFeed", feedFolder);
    root.setAttribute ("CV-pn1", enabled ? 1 : 0);
    ASSERT_TRUE (root.writeTo (store.getMakerSettingsFile()));
}

juce::File cacheFile() { return SettingsStore().getNotificationCacheFile(); }

// Polls for at most 400 x 25 ms = 10 s. A failed ASSERT leaves only this helper, so the calling
// test still runs its own checks afterwards.
void waitForDownload (PluginNotifications& service)
{
    for (int i = 0; i < 400 && service.isDownloading(); ++i)
        juce::Thread::sleep (25);
    ASSERT_FALSE (service.isDownloading());
}

// Negative hours give a time in the future: -2 stamps the file two hours ahead of now.
void setAgeHours (const juce::File& file, double hours)
{
    file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hours));
}
} // namespace

TEST (PluginNotifications, ComparesVersionsNumerically)
{
    // `newer` is true only when a is strictly above b. Parts compare as numbers, not text: 1.10.0
    // beats 1.9.0 because 10 > 9, and 1.00010 equals 1.10 because leading zeros don't count.
    struct Case { const char* a; const char* b; bool newer; };
    for (auto c : { Case { "1.1.0", "1.1.0", false }, Case { "1.1.1", "1.1.0", true }, Case { "1.2", "1.1.0", true },
                    Case { "2", "1.1.0", true }, Case { "1.1", "1.1.0", false }, Case { "1.1.0.1", "1.1.0", true },
                    Case { "1.10.0", "1.9.0", true }, Case { "1.0.9", "1.1.0", false }, Case { "", "1.1.0", false },
                    Case { "1..2", "1.0.1", true }, Case { "abc", "0", false },
                    // Parts longer than any integer: compared as the numbers they spell.
                    Case { "1.99999999999999999999", "1.1.0", true }, Case { "1.1.0", "1.99999999999999999999", false },
                    Case { "99999999999999999999", "99999999999999999998", true }, Case { "1.00010", "1.10", false },
                    Case { "1.0000000000000000000000000002", "1.1", true } })
        EXPECT_EQ (PluginNotifications::compareVersions (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (PluginNotifications, AcceptsOnlyDottedDigitsAsAVersion)
{
    for (auto good : { "1", "1.2.0", "10.20.30.40" })
        EXPECT_TRUE (PluginNotifications::isPlainVersion (good)) << good;
    // Stricter than compareVersions, which copes with "1..2" and endless digits: here an empty
    // part is refused, and so is a 34-digit number although it holds nothing but digits.
    for (auto bad : { "", "1.2<b>", "2.0 beta", ".1", "1.", "1..2", "9999999999999999999999999999999999" })
        EXPECT_FALSE (PluginNotifications::isPlainVersion (bad)) << bad;
}

TEST (PluginNotifications, SwitchedOffStartsNoThreadAndWritesNoCache)
{
    // Locals go in reverse order, so the service declared last is destroyed first, while its
    // server and data folder still exist.
    velk::test::TemporaryDataRoot root;
    LoopbackHttpServer server;
    // The feed address is a working one, so the lack of a request below can only come from the
    // switch.
    writeMakerSettings (server.url ("/pn"), false);

    PluginNotifications service ("VELK");
    service.startNotifications();

    EXPECT_FALSE (service.isDownloading());
    EXPECT_FALSE (cacheFile().exists());
    EXPECT_TRUE (service.getItems().empty());
    EXPECT_TRUE (server.requests().empty());
}

TEST (PluginNotifications, AGoodReplyIsPostedForCachedWithCrLfAndAnnounced)
{
    velk::test::TemporaryDataRoot root;
    LoopbackHttpServer server;
    server.addReply ({ 200, feed ("1.2.0", "news-urgent-7") });
    writeMakerSettings (server.url ("/pn"));

    PluginNotifications service ("VELK");
    service.startNotifications();
    waitForDownload (service);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/pn/VELK.cvn");

    // The feed text has two line ends, so the cached file is two bytes longer than the reply.
    EXPECT_EQ (cacheFile().loadFileAsString(), feed ("1.2.0", "news-urgent-7").replace ("\n", "\r\n"));

    const auto items = service.getItems();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].title, "New Version Available: v.1.2.0");
    EXPECT_EQ (items[0].text, "Log in to your account to download the new version.");
    EXPECT_EQ (items[0].link, "https://www.corvessa.com/account/?source=pni");
    EXPECT_EQ (items[0].id, "news-urgent-7");
    EXPECT_EQ (service.getUnseen(), 1);

    service.clearUnseen();
    EXPECT_EQ (service.getUnseen(), 0);
}

TEST (PluginNotifications, BadRepliesKeepTheOldCache)
{
    // The 404 and 405 replies carry a valid, newer feed, so only their status can rule them out;
    // the pages with status 200 must fall by their content. The entity case would expand its
    // version to twelve letters, and the oversized one is well formed but for its 70000-character
    // id.
    struct Case { const char* name; LoopbackHttpServer::Reply reply; };
    const Case cases[] = {
        { "error page", { 200, "<html><body>An error occurred</body></html>" } },
        { "not found", { 404, feed ("9.0.0") } },
        { "not allowed", { 405, feed ("9.0.0") } },
        { "empty", { 200, "" } },
        { "portal page", { 200, "<html><body>Please log in to this network</body></html>" } },
        { "entity bomb", { 200, "<!DOCTYPE corvessanews [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                                "<corvessanews version=\"&b;\" id=\"x\"/>" } },
        { "oversized", { 200, "<corvessanews version=\"9.0\" id=\"" + juce::String::repeatedString ("x", 70000) + "\"/>" } },
    };

    for (const auto& c : cases)
    {
        velk::test::TemporaryDataRoot root;
        LoopbackHttpServer server;
        server.addReply (c.reply);
        writeMakerSettings (server.url ("/pn"));

        // Version 1.3.0 occurs in none of the replies, so the title checked below shows that the
        // item came from the old cache.
        const auto old = feed ("1.3.0").replace ("\n", "\r\n");
        ASSERT_TRUE (cacheFile().replaceWithText (old));

        PluginNotifications service ("VELK");
        service.startNotifications();
        waitForDownload (service);

        EXPECT_EQ (server.requests().size(), 1u) << c.name;
        EXPECT_EQ (cacheFile().loadFileAsString(), old) << c.name;
        ASSERT_EQ (service.getItems().size(), 1u) << c.name;
        EXPECT_EQ (service.getItems()[0].title, "New Version Available: v.1.3.0") << c.name;
    }
}

TEST (PluginNotifications, CacheIsReadAtStartOnlyWhileFresh)
{
    // One age on each side of the 36-hour limit, and one in the future, which counts as fresh.
    for (double hours : { 35.0, 37.0, -2.0 })
    {
        velk::test::TemporaryDataRoot root;
        LoopbackHttpServer server;
        server.addReply ({ 200, "", {}, true });   // the download never completes during the check
        writeMakerSettings (server.url ("/pn"));

        ASSERT_TRUE (cacheFile().replaceWithText (feed ("1.4.0")));
        // Must follow the write, which would set the modification time back to now.
        setAgeHours (cacheFile(), hours);

        PluginNotifications service ("VELK");
        service.startNotifications();

        // Read without waiting for the download: with the server stalled, an item can only come
        // from the cache.
        EXPECT_EQ (service.getItems().size(), hours <= 36.0 ? 1u : 0u) << hours << " hours";
    }
}

TEST (PluginNotifications, FirstStartCreatesAnEmptyCache)
{
    velk::test::TemporaryDataRoot root;
    LoopbackHttpServer server;
    writeMakerSettings (server.url ("/pn"));

    PluginNotifications service ("VELK");
    service.startNotifications();
    // Checked before the wait, because the file has to be there as soon as startNotifications
    // returns.
    EXPECT_TRUE (cacheFile().existsAsFile());
    waitForDownload (service);
    EXPECT_EQ (cacheFile().getSize(), 0);
}

TEST (PluginNotifications, FollowsFiveRedirectsButNotSix)
{
    for (int redirects : { 5, 6 })
    {
        velk::test::TemporaryDataRoot root;
        LoopbackHttpServer server;

        // With five redirects the feed is the answer to the sixth request; with six it would take
        // a seventh, which the service doesn't make.
        for (int i = 0; i < redirects; ++i)
            server.addReply ({ 302, "", server.url ("/hop" + juce::String (i)) });
        server.addReply ({ 200, feed ("1.5.0") });
        writeMakerSettings (server.url ("/pn"));

        PluginNotifications service ("VELK");
        service.startNotifications();
        waitForDownload (service);

        EXPECT_EQ (service.getItems().size(), redirects <= 5 ? 1u : 0u) << redirects << " redirects";
    }
}

TEST (PluginNotifications, OnlyAMarkedAnnouncementRaisesTheBadgeAndOldVersionsAnnounceNothing)
{
    struct Case { const char* version; const char* id; size_t items; int unseen; };
    // The marker counts anywhere inside the id, as "xurgentx" shows, but it raises the badge only
    // together with an item: 1.1.0 and the malformed version stay silent despite it.
    for (auto c : { Case { "1.2.0", "plain-news", 1, 0 }, Case { "1.2.0", "xurgentx", 1, 1 },
                    Case { "1.1.0", "urgent", 0, 0 }, Case { "1.2.0<b>", "urgent", 0, 0 } })
    {
        velk::test::TemporaryDataRoot root;
        LoopbackHttpServer server;
        server.addReply ({ 200, feed (c.version, c.id) });
        writeMakerSettings (server.url ("/pn"));

        PluginNotifications service ("VELK");
        service.startNotifications();
        waitForDownload (service);

        EXPECT_EQ (service.getItems().size(), c.items) << c.version << " " << c.id;
        EXPECT_EQ (service.getUnseen(), c.unseen) << c.version << " " << c.id;
    }
}

TEST (PluginNotifications, DestructionDoesNotWaitForAStalledServer)
{
    velk::test::TemporaryDataRoot root;
    LoopbackHttpServer server;
    server.addReply ({ 200, "", {}, true });
    writeMakerSettings (server.url ("/pn"));

    auto service = std::make_unique<PluginNotifications> ("VELK");
    service->startNotifications();

    // Waits up to 2 s for the request to arrive, so that the destructor meets a transfer already
    // under way.
    for (int i = 0; i < 200 && server.requests().empty(); ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (server.requests().size(), 1u);

    const auto start = std::chrono::steady_clock::now();
    service.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Staying below the timeout shows that the cancel ended the transfer, not the timeout running
    // out.
    EXPECT_LT (waited, std::chrono::milliseconds (PluginNotifications::stopTimeoutMs));
}

// A network layer that hangs inside a call and ignores the cancel: the feed is a named pipe with
// no writer, so opening it blocks inside the transfer library until the test gives it one. The
// service still goes within its bound, and its thread, never killed, ends on its own once the
// layer lets go, writing nothing.
TEST (PluginNotifications, DestructionKeepsItsBoundWhileTheNetworkLayerHangs)
{
    velk::test::TemporaryDataRoot root;
    const auto feedFolder = root.folder().getChildFile ("hanging-feed");
    ASSERT_TRUE (feedFolder.createDirectory());
    // The name must match the one the service builds from its feed folder and "VELK".
    const auto pipe = feedFolder.getChildFile ("VELK.cvn");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    writeMakerSettings ("file://" + feedFolder.getFullPathName());

    auto service = std::make_unique<PluginNotifications> ("VELK");
    service->startNotifications();
    juce::Thread::sleep (300);
    ASSERT_TRUE (service->isDownloading());
    // Taken after the start, since starting creates the cache file when there is none.
    const auto cacheBefore = cacheFile().loadFileAsString();

    std::atomic<bool> gone { false };
    const auto start = std::chrono::steady_clock::now();
    // Destroying on a second thread lets this one keep time and release the pipe even if the
    // destructor hangs. Use no ASSERT between here and the join: its early return would destroy a
    // joinable std::thread, which terminates the program.
    std::thread closer ([&] { service.reset(); gone = true; });

    const auto bound = std::chrono::milliseconds (PluginNotifications::stopTimeoutMs + 1500);
    while (! gone && std::chrono::steady_clock::now() - start < bound)
        juce::Thread::sleep (10);
    // Recorded before the pipe is released, because afterwards even a late destructor could
    // finish.
    const bool goneInTime = gone;

    // Let the layer go: the reader is waiting, so this open does not block.
    const int writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails on a pipe without a reader, so success proves that the
    // download sits in its open.
    EXPECT_GE (writer, 0) << "the download must be blocked opening the feed";
    if (writer >= 0)
    {
        // A valid, newer feed, so a thread that ignored the cancel would visibly change the cache.
        const auto reply = feed ("9.0.0").toStdString();
        EXPECT_EQ (write (writer, reply.data(), reply.size()), (ssize_t) reply.size());
        // Closing gives the reader its end of file; without it the transfer would keep waiting for
        // more.
        close (writer);
    }

    closer.join();
    EXPECT_TRUE (goneInTime) << "the service must go within its bound";

    // A fixed pause, since the service is gone and can no longer be asked whether it is
    // downloading.
    juce::Thread::sleep (500);   // the thread finishes on its own meanwhile
    EXPECT_EQ (cacheFile().loadFileAsString(), cacheBefore) << "a cancelled download writes nothing";
}
