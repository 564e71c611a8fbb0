// The skin-image store: the brightness and contrast adjuster, the re-render passes (on the
// caller's thread and on the store's own), how requests that overlap are settled, and the one
// store per process.

#include "tests/widgets/SkinTestSupport.h"
#include "widgets/EmbeddedResources.h"
#include "widgets/SharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

namespace
{
using velk::test::pixel;
using velk::test::sameImages;

// Starts from a cleared 1 x 1 image, so it holds nothing but the given colour. ARGB images store
// their channels multiplied by alpha, so a translucent colour can read back slightly changed; RGB
// drops the alpha.
juce::Image onePixel (juce::Colour colour, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, 1, 1, true);
    image.setPixelAt (0, 0, colour);
    return image;
}

// Decodes the embedded PNG afresh on each call and does not ask the store, so an expected picture
// cannot inherit a change the store has made.
juce::Image decodedSlot (int slot)
{
    const auto raw = velk::resources::skinSlotPng (slot);
    return juce::ImageFileFormat::loadFrom (raw.data, (size_t) raw.size);
}

// What a pass leaves in a slot: the decoded picture, with the fixed contrast for the slider
// strip and the wheel caption, then the user's values.
juce::Image expectedSlot (int slot, float brightness, float contrast)
{
    auto image = decodedSlot (slot);
    // The user's brightness goes in here together with the fixed contrast, and again in the last
    // step. With brightness 0.5 and contrast 0 a level of 100 becomes -28 x 1.205857 + 192 =
    // 158.2, so 158, and then 158 + 64 = 222.
    if (slot == SharedData::verticalSlider)
        image = SharedData::adjustImage (image, brightness, 0.24f);
    if (slot == SharedData::wheelCaption)
        image = SharedData::adjustImage (image, brightness, -0.14f);
    // At 0 and 0 an ordinary slot is expected to be the decoded picture itself, while the two
    // slots above still carry their fixed contrast.
    if (brightness != 0.0f || contrast != 0.0f)
        image = SharedData::adjustImage (image, brightness, contrast);
    return image;
}

//==============================================================================================
struct AdjustCase
{
    // One level stands for red, green and blue alike, so a row needs only one expected result.
    juce::uint8 value;
    float brightness, contrast;
    juce::uint8 expected;
};

TEST (SkinAdjuster, MapsEveryChannelThroughContrastAndBrightness)
{
    // F = 259 (100c + 255) / (255 (259 - 100c)); v = (value - 128) F + 128 + 128 b, clamped,
    // truncated. F(0.24) = 1.205857, F(-0.14) = 0.896629, F(0.5) = 1.482222, F(-0.5) = 0.673837.
    const AdjustCase cases[] = {
        { 128, 0.0f, 0.0f, 128 },   // nothing to do
        { 128, 0.5f, 0.0f, 192 },   // brightness 0.5 adds 64 levels
        { 200, 0.5f, 0.0f, 255 },   // and clamps at the top
        { 50, -0.5f, 0.0f, 0 },     // brightness -0.5 removes 64, clamped at 0
        { 200, 0.42890625f, 0.0f, 254 }, // 254.9 is truncated, not rounded
        { 200, 0.0f, 0.24f, 214 },  // 72 x 1.205857 + 128 = 214.82
        { 50, 0.0f, 0.24f, 33 },    // -78 x 1.205857 + 128 = 33.94
        { 200, 0.0f, -0.14f, 192 }, // 72 x 0.896629 + 128 = 192.56
        { 0, 0.0f, 0.5f, 0 },       // far below 0
        { 255, 0.0f, 0.5f, 255 },   // far above 255
        { 20, 0.0f, -0.5f, 55 },    // -108 x 0.673837 + 128 = 55.23
        { 128, std::numeric_limits<float>::quiet_NaN(), 0.0f, 128 }, // not a number counts as 0
        { 200, 0.0f, std::numeric_limits<float>::infinity(), 200 },
    };
    // The last two rows are not finite. An infinite contrast put into F gives infinity over
    // infinity, which is not a number and would spoil the channels; expecting the input level back
    // means such a value has to act as 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.value) + " b " + juce::String (c.brightness) + " c " + juce::String (c.contrast));
        // A colour made from three channels is opaque, so storage multiplied by alpha cannot shift
        // the level and the result shows the formula alone.
        const auto adjusted = SharedData::adjustImage (onePixel (juce::Colour (c.value, c.value, c.value)), c.brightness, c.contrast);
        const auto p = pixel (adjusted, 0, 0);
        EXPECT_EQ (p.getRed(), c.expected);
        EXPECT_EQ (p.getGreen(), c.expected);
        EXPECT_EQ (p.getBlue(), c.expected);
        EXPECT_EQ (p.getAlpha(), 255);
    }
}

TEST (SkinAdjuster, KeepsAlphaAndTheSourceAndPassesANullImage)
{
    // The ends of the alpha range and their neighbours are where multiplying by alpha and dividing
    // again loses the most or must lose nothing.
    for (const juce::uint8 alpha : { 0, 1, 128, 254, 255 })
    {
        const auto source = onePixel (juce::Colour ((juce::uint8) 40, (juce::uint8) 90, (juce::uint8) 200, alpha));
        // The colour is read back from the image instead of being taken from the line above,
        // because a low alpha has already rounded the stored channels.
        const auto before = pixel (source, 0, 0);
        // Copies of a juce::Image share their pixels, so an adjuster that wrote into the image it
        // was given would change the source too.
        const auto adjusted = SharedData::adjustImage (source, 0.3f, 0.2f);
        EXPECT_EQ (pixel (adjusted, 0, 0).getAlpha(), alpha);
        EXPECT_EQ (pixel (source, 0, 0), before) << "the source must stay as it was";
    }

    // Each channel separately, on an opaque picture.
    const auto rgb = SharedData::adjustImage (onePixel (juce::Colour (10, 128, 250), juce::Image::RGB), 0.5f, 0.0f);
    EXPECT_EQ (rgb.getFormat(), juce::Image::RGB);
    // Brightness 0.5 adds 64 to each channel: 10 gives 74, 128 gives 192, and 250 would give 314
    // and stops at 255. Three different levels also show up swapped channels.
    EXPECT_EQ (pixel (rgb, 0, 0), juce::Colour (74, 192, 255));

    // A default juce::Image is null and has no pixels to read, so the adjuster has to hand back an
    // invalid image.
    EXPECT_FALSE (SharedData::adjustImage (juce::Image(), 0.5f, 0.5f).isValid());
}

TEST (SkinAdjuster, GivesWhatReadingAndWritingEachPixelThroughTheFrameworkGives)
{
    // A fixture with every alpha and a spread of colours, in both pixel formats of the skins.
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        // The width is 256 so that x, used as the alpha below, takes each value from 0 to 255 once
        // per row. In the RGB round the alpha is dropped and only the colours count.
        juce::Image source (format, 256, 24, true);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                source.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7 + y), (juce::uint8) (255 - x), (juce::uint8) (y * 11),
                                                       (juce::uint8) x));

        for (const auto& [b, c] : { std::pair { 0.37f, -0.21f }, std::pair { -0.5f, 0.5f }, std::pair { 0.0f, 0.24f } })
        {
            // A real copy is needed: writing through a shared handle would alter the source, which
            // the adjuster still has to read.
            auto reference = source.createCopy();
            {
                // The inner block ends the pixel access before the reference is compared.
                const juce::Image::BitmapData pixels (reference, juce::Image::BitmapData::readWrite);
                const float f = 259.0f * (100.0f * c + 255.0f) / (255.0f * (259.0f - 100.0f * c));
                const auto map = [&] (juce::uint8 v)
                {
                    float m = ((float) v - 128.0f) * f + 128.0f + 128.0f * b;
                    // The level is clamped before the cast, since converting a float outside the
                    // byte's range is undefined. With b 0.37 and c -0.21, F is 0.848824 and 200
                    // gives 61.12 + 128 + 47.36 = 236.47, stored as 236.
                    return (juce::uint8) (int) juce::jmin (255.0f, m > 0.0f ? m : 0.0f);
                };
                for (int y = 0; y < pixels.height; ++y)
                    for (int x = 0; x < pixels.width; ++x)
                    {
                        // Reading gives the colour with alpha divided out and writing multiplies
                        // it in again, so the formula works on plain levels here.
                        const auto p = pixels.getPixelColour (x, y);
                        pixels.setPixelColour (x, y, juce::Colour (map (p.getRed()), map (p.getGreen()), map (p.getBlue()), p.getAlpha()));
                    }
            }
            const auto adjusted = SharedData::adjustImage (source, b, c);
            EXPECT_EQ (adjusted.getFormat(), format);
            EXPECT_TRUE (sameImages (adjusted, reference)) << "format " << (int) format << " b " << b << " c " << c;
        }
    }
}

//==============================================================================================
class SkinStore : public ::testing::Test
{
protected:
    // Declared before the store, so the message manager exists first and, as members are destroyed
    // in reverse order, outlives the fixture's share.
    juce::ScopedJuceInitialiser_GUI framework;
    // Each test takes its own share. When it is the last one, the store goes with it and the next
    // test begins with a new one at brightness 0.
    std::shared_ptr<SharedData> store = SharedData::getInstance();
};

TEST_F (SkinStore, SynchronousPassRendersOnTheCallersThreadAndNeverPilesUp)
{
    // The list mixes ordinary slots with the two that have a fixed contrast, so both ways through
    // a pass are compared.
    const int slots[] = { SharedData::background, SharedData::knobStandard, SharedData::verticalSlider,
                          SharedData::wheelCaption, SharedData::redLampOn };

    // An empty callback asks for the pass on this thread, so the pictures are compared at once,
    // with no wait and no messages pumped.
    store->setBrightnessContrast (0.5f, 0.0f, {});
    for (const int slot : slots)
        EXPECT_TRUE (sameImages (store->getImage (slot), expectedSlot (slot, 0.5f, 0.0f))) << slot;

    // Slider and caption get the offset twice: after their fixed contrast, and again.
    const auto decoded = decodedSlot (SharedData::verticalSlider);
    EXPECT_FALSE (sameImages (store->getImage (SharedData::verticalSlider),
                              SharedData::adjustImage (decoded, 0.5f, 0.24f)));

    // The same request again gives the same pictures: every pass starts from the PNGs.
    store->setBrightnessContrast (0.5f, 0.0f, {});
    for (const int slot : slots)
        EXPECT_TRUE (sameImages (store->getImage (slot), expectedSlot (slot, 0.5f, 0.0f))) << slot;

    // These values push dark levels to 0: 20 gives -108 x 1.368161 + 128 - 38.4 = -58.2. A pass
    // that began from these pictures could not bring the 20 back when the values return to 0.
    store->setBrightnessContrast (-0.3f, 0.4f, {});
    store->setBrightnessContrast (0.0f, 0.0f, {});
    for (const int slot : slots)
        EXPECT_TRUE (sameImages (store->getImage (slot), expectedSlot (slot, 0.0f, 0.0f))) << slot;
    EXPECT_EQ (store->getBrightness(), 0.0f);
}

TEST_F (SkinStore, CopiesTakenBeforeAPassKeepTheOldPictures)
{
    const auto before = store->getImage (SharedData::knobLarge);
    // The handle from the store may share its pixels, so only a deep copy can prove that the pass
    // left the old picture alone.
    const auto pristine = before.createCopy();
    store->setBrightnessContrast (0.4f, 0.3f, {});
    EXPECT_TRUE (sameImages (before, pristine));
    EXPECT_FALSE (sameImages (store->getImage (SharedData::knobLarge), pristine));
}

TEST_F (SkinStore, ThreadedPassCallsBackOnTheMessageThreadWithTheNewPictures)
{
    std::atomic<int> calls { 0 };
    // Both flags are written before the counter goes up and read after it is seen above 0, so the
    // atomic counter also orders the access to them.
    bool onMessageThread = false;
    bool picturesReady = false;

    store->setBrightnessContrast (0.25f, -0.2f, [&]
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Compared inside the callback, because the new pictures must already be in place when it
        // runs, not just some time later.
        picturesReady = sameImages (store->getImage (SharedData::knobStandard),
                                    expectedSlot (SharedData::knobStandard, 0.25f, -0.2f));
        ++calls;
    });

    // This thread is the message thread, so the callback can only arrive while messages are pumped
    // here.
    ASSERT_TRUE (velk::test::pumpMessagesUntil ([&] { return calls.load() > 0; }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (picturesReady);
    EXPECT_TRUE (store->waitUntilIdle (20000));
    // The condition is never true, so this pumps for the whole time and gives a second, unwanted
    // call the chance to show up.
    velk::test::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (calls.load(), 1);

    // Brightness and contrast 0: the pictures are decoded again and the callback still comes.
    store->setBrightnessContrast (0.0f, 0.0f, [&] { ++calls; });
    ASSERT_TRUE (velk::test::pumpMessagesUntil ([&] { return calls.load() > 1; }));
    EXPECT_TRUE (sameImages (store->getImage (SharedData::wheelCaption), expectedSlot (SharedData::wheelCaption, 0.0f, 0.0f)));
}

TEST_F (SkinStore, OverlappingRequestsEndWithTheNewestValuesAndCallEveryWaiterOnce)
{
    std::atomic<int> first { 0 }, second { 0 }, third { 0 };
    bool firstSawNewest = false;

    store->setBrightnessContrast (0.4f, 0.0f, [&]
    {
        // This request asked for 0.4 and 0, yet its callback must find the pictures of the third
        // request. All three are made before messages are pumped, so no callback can run in
        // between.
        firstSawNewest = sameImages (store->getImage (SharedData::redLampOff), expectedSlot (SharedData::redLampOff, -0.2f, 0.3f));
        ++first;
    });
    store->setBrightnessContrast (0.1f, 0.1f, [&] { ++second; });
    store->setBrightnessContrast (-0.2f, 0.3f, [&] { ++third; });

    ASSERT_TRUE (velk::test::pumpMessagesUntil ([&] { return first > 0 && second > 0 && third > 0; }));
    ASSERT_TRUE (store->waitUntilIdle (20000));
    // Pumping on after the store is idle delivers anything still queued, so the counts of exactly
    // 1 below also rule out repeated calls.
    velk::test::pumpMessagesUntil ([] { return false; }, 50);

    EXPECT_EQ (first.load(), 1);
    EXPECT_EQ (second.load(), 1);
    EXPECT_EQ (third.load(), 1);
    EXPECT_TRUE (firstSawNewest);
    EXPECT_FLOAT_EQ (store->getBrightness(), -0.2f);
    EXPECT_FLOAT_EQ (store->getContrast(), 0.3f);
    for (const int slot : { (int) SharedData::background, (int) SharedData::verticalSlider, (int) SharedData::echoKnob })
        EXPECT_TRUE (sameImages (store->getImage (slot), expectedSlot (slot, -0.2f, 0.3f))) << slot;
}

TEST_F (SkinStore, SynchronousRequestDuringAThreadedPassStillSettlesOnTheNewest)
{
    std::atomic<int> calls { 0 };
    store->setBrightnessContrast (0.3f, 0.2f, [&] { ++calls; });
    store->setBrightnessContrast (-0.1f, 0.0f, {});

    // Checked before any message is pumped: the synchronous request must leave its own pictures
    // behind even though a threaded pass was started just before.
    EXPECT_TRUE (sameImages (store->getImage (SharedData::driveKnob), expectedSlot (SharedData::driveKnob, -0.1f, 0.0f)));
    ASSERT_TRUE (velk::test::pumpMessagesUntil ([&] { return calls.load() > 0; }));
    ASSERT_TRUE (store->waitUntilIdle (20000));
    // The second look catches a threaded pass that ends late and puts its older 0.3 and 0.2
    // pictures back.
    EXPECT_TRUE (sameImages (store->getImage (SharedData::driveKnob), expectedSlot (SharedData::driveKnob, -0.1f, 0.0f)));
}

TEST_F (SkinStore, CompletionForADeletedReceiverIsDropped)
{
    std::atomic<int> calls { 0 };
    auto receiver = std::make_unique<juce::Component>();
    store->setBrightnessContrast (0.2f, 0.0f, *receiver, [&] { ++calls; });
    // No message has been pumped since the request, so the receiver is gone before its callback
    // could run.
    receiver.reset();

    ASSERT_TRUE (store->waitUntilIdle (20000));
    velk::test::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (calls.load(), 0);

    // The counterpart with a receiver that stays alive shows that the call above was dropped
    // because of the deletion, and not because this overload never calls.
    juce::Component living;
    store->setBrightnessContrast (0.1f, 0.0f, living, [&] { ++calls; });
    EXPECT_TRUE (velk::test::pumpMessagesUntil ([&] { return calls.load() == 1; }));
}

TEST_F (SkinStore, ReleasingTheLastShareDuringAPassStopsItWithoutACallback)
{
    std::atomic<int> calls { 0 };
    store->setBrightnessContrast (0.45f, 0.45f, [&] { ++calls; });

    // The destructor waits for the pass; the pass never waits for the message thread, which
    // is this one, so releasing here must come back.
    auto released = std::async (std::launch::async, [s = std::move (store)]() mutable { s.reset(); });
    // The message thread waits here without pumping, so a pass or destructor that needed a message
    // to be handled could not finish in time.
    ASSERT_EQ (released.wait_for (std::chrono::seconds (60)), std::future_status::ready);

    // A callback already queued may still run now, so the counter it refers to has to be alive
    // until this is over.
    velk::test::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_LE (calls.load(), 1);
}

//==============================================================================================
TEST (SkinStoreInstance, ThreadsCreatingProcessorsAtOnceShareOneStoreUntilTheLastLetsGo)
{
    // Each thread writes only its own pointer, and the joins make both visible here, so the sole
    // thing the threads compete for is the creation of the store.
    std::shared_ptr<SharedData> a, b;
    std::thread first ([&] { a = SharedData::getInstance(); });
    std::thread second ([&] { b = SharedData::getInstance(); });
    first.join();
    second.join();

    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a, b);
    // The share taken for this comparison ends with the statement, leaving a and b as the owners
    // for the steps below.
    EXPECT_EQ (SharedData::getInstance(), a);

    // A weak pointer watches the store without keeping it alive. It must survive the loss of a and
    // expire with b, which needs every other share in the process to be gone.
    std::weak_ptr<SharedData> old = a;
    a.reset();
    EXPECT_FALSE (old.expired());
    b.reset();
    EXPECT_TRUE (old.expired());

    // With the old store gone this call has to build a new one, with its pictures loaded and its
    // brightness back at 0.
    const auto fresh = SharedData::getInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fresh->getImage (SharedData::background).isValid());
    EXPECT_EQ (fresh->getBrightness(), 0.0f);
}
} // namespace
