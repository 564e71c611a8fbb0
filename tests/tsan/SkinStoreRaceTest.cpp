#include "tests/widgets/SkinTestSupport.h"
#include "widgets/SharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Editors copy slots on the message thread while passes requested by other instances run on
// the store's thread, and processors made on host threads ask for synchronous passes; under
// ThreadSanitizer any unguarded access fails the run.
TEST (SkinStoreRace, ReadingSlotsWhileRendersAreRequestedIsSafe)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto store = SharedData::getInstance();

    std::atomic<bool> stop { false };
    std::atomic<int> completions { 0 };
    std::atomic<long> pixelsRead { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back ([&, r]
        {
            int slot = r;
            while (! stop)
            {
                slot = (slot + 7) % SharedData::slotCount;
                const auto image = store->getImage (slot);
                if (image.isValid())
                {
                    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
                    pixelsRead += data.getPixelColour (image.getWidth() / 2, image.getHeight() / 2).getAlpha() > 0 ? 1 : 0;
                }
                store->getBrightness();
            }
        });

    std::thread requester ([&]
    {
        for (int i = 0; i < 6; ++i)
        {
            const float value = 0.05f * (float) (i % 5) - 0.1f;
            store->setBrightnessContrast (value, -value, [&] { ++completions; });
            juce::Thread::sleep (15);
        }
    });

    // A processor made on another thread re-renders synchronously meanwhile.
    std::thread constructor ([&] { SharedData::getInstance()->setBrightnessContrast (0.2f, 0.1f, {}); });

    requester.join();
    constructor.join();

    // Completions arrive on this, the message thread.
    EXPECT_TRUE (velk::test::pumpMessagesUntil ([&] { return completions.load() == 6; }, 300000));
    stop = true;
    for (auto& t : readers)
        t.join();

    EXPECT_GT (pixelsRead.load(), 0); // the centre of most pictures is opaque
    EXPECT_TRUE (store->waitUntilIdle (300000));

    // The last share goes while a pass is running.
    store->setBrightnessContrast (0.3f, 0.3f, [] {});
    store.reset();
}
