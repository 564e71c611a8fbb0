#include "editor/PluginNotifications.h"
#include "processor/SettingsStore.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <memory>

// The editor reads the notification list and the badge on the message thread while the
// download thread rebuilds them; under ThreadSanitizer any unguarded access fails the run.
TEST (NotificationsRace, ReadingItemsDuringADownloadIsSafe)
{
    for (int round = 0; round < 5; ++round)
    {
        velk::test::TemporaryDataRoot root;
        velk::test::LoopbackHttpServer server;
        server.addReply ({ 200, "<corvessanews version=\"2.0." + juce::String (round) + "\" id=\"urgent-" + juce::String (round) + "\"/>" });

        {
            SettingsStore store;
            juce::XmlElement maker (SettingsStore::makerRootTag);
            maker.setAttribute ("CV-NewsFeed", server.url ("/pn"));
            ASSERT_TRUE (maker.writeTo (store.getMakerSettingsFile()));
            // A fresh cache, so the start-up read and the download's rebuild both write the list.
            store.getNotificationCacheFile().replaceWithText ("<corvessanews version=\"1.9\" id=\"x\"/>");
        }

        kestrix::PluginNotifications service ("VELK");
        service.startNotifications();

        size_t seen = 0;
        for (int i = 0; i < 20000 && service.isDownloading(); ++i)
        {
            for (const auto& item : service.getItems())
                seen += (size_t) item.title.length();

            if (service.getUnseen() != 0)
                service.clearUnseen();
        }

        for (int i = 0; i < 400 && service.isDownloading(); ++i)
            juce::Thread::sleep (10);

        ASSERT_FALSE (service.isDownloading());
        ASSERT_EQ (service.getItems().size(), 1u);
        EXPECT_EQ (service.getItems()[0].title, "New Version Available: v.2.0." + juce::String (round));
        EXPECT_GT (seen, 0u);
    }
}

// The service goes while its download still runs (a server that never answers): the cancel, the
// service's departure and the thread's own end touch what they share without a race.
TEST (NotificationsRace, GoingWhileTheDownloadRunsIsSafe)
{
    for (int round = 0; round < 3; ++round)
    {
        velk::test::TemporaryDataRoot root;
        velk::test::LoopbackHttpServer server;
        server.addReply ({ 200, "", {}, true });

        {
            SettingsStore store;
            juce::XmlElement maker (SettingsStore::makerRootTag);
            maker.setAttribute ("CV-NewsFeed", server.url ("/pn"));
            ASSERT_TRUE (maker.writeTo (store.getMakerSettingsFile()));
        }

        auto service = std::make_unique<kestrix::PluginNotifications> ("VELK");
        service->startNotifications();

        for (int i = 0; i < 200 && server.requests().empty(); ++i)
            juce::Thread::sleep (10);

        service.reset();
        juce::Thread::sleep (100);   // the download thread ends on its own meanwhile
    }
}
