/*
 * Keeps one shared set of decoded pictures and rebuilds it when brightness or contrast changes. A
 * request stores its values under requestLock and raises requestedGeneration; a pass then renders
 * a fresh set and installs it unless a newer one is already in place. Requests with a callback are
 * served by a worker thread, those without one on the calling thread. passLock lets one pass run
 * at a time, requestLock guards the request state and imageLock the pictures. Take passLock before
 * requestLock, never the other way round.
 */
#include "widgets/SharedData.h"

#include "widgets/EmbeddedResources.h"

#include <cmath>

namespace
{
const char* const graphicUpdateThreadName = "VELKGraphicUpdate";

// The two pictures that carry a fixed contrast change from the moment they are decoded.
constexpr float sliderStripContrast = 0.24f;
constexpr float wheelCaptionContrast = -0.14f;

// The order the slots are decoded in; a pass adjusts them in the same order.
constexpr std::array<int, SharedData::slotCount> decodeOrder {
    0, 1, 2, 3, 4, 5, 6, 7, 31, 32, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 10,
    24, 22, 23, 25, 26, 27, 28, 29, 30, 33, 34, 35, 37, 36, 38, 39, 40
};

// Indexed directly by slot number, so entries stay in slot order, not in decodeOrder.
constexpr std::array<SharedData::SlotLayout, SharedData::slotCount> slotLayouts { {
    { 2400, 1250, 1 }, { 110, 14190, 129 }, { 94, 12126, 129 }, { 50, 6966, 129 },
    { 40, 40, 1 },     { 40, 40, 1 },       { 40, 40, 1 },      { 40, 40, 1 },
    { 67, 112, 1 },    { 67, 112, 1 },      { 1864, 358, 1 },   { 460, 290, 1 },
    { 460, 290, 1 },   { 460, 290, 1 },     { 460, 290, 1 },    { 119, 15222, 129 },
    { 120, 16512, 129 }, { 106, 13416, 129 }, { 118, 15222, 129 }, { 90, 11352, 129 },
    { 70, 51, 1 },     { 70, 51, 1 },       { 54, 128, 1 },     { 54, 128, 1 },
    { 246, 7998, 129 }, { 100, 166, 1 },    { 100, 166, 1 },    { 100, 166, 1 },
    { 100, 166, 1 },   { 100, 166, 1 },     { 100, 166, 1 },    { 132, 76, 1 },
    { 132, 76, 1 },    { 58, 640, 4 },      { 58, 480, 3 },     { 160, 174, 3 },
    { 58, 120, 1 },    { 58, 120, 1 },      { 104, 30960, 129 }, { 212, 30, 1 },
    { 140, 172, 1 },
} };

// Turns NaN and infinities into 0, the neutral setting, before they can reach the pixel
// arithmetic.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

juce::Image decodeSlot (int slot)
{
    const auto data = velk::resources::skinSlotPng (slot);
    // A slot without data becomes an invalid image, which adjustImage passes through unchanged.
    if (data.data == nullptr || data.size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data.data, (size_t) data.size);
}
} // namespace

//==============================================================================================
SharedData::SlotLayout SharedData::getSlotLayout (int slot) noexcept
{
    // An out-of-range slot gets an all-zero layout, so callers must allow for zero before dividing
    // by a field.
    if (slot < 0 || slot >= slotCount)
        return { 0, 0, 0 };
    return slotLayouts[(size_t) slot];
}

SharedData::InstanceHolder& SharedData::getInstanceHolder()
{
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive together.
    static InstanceHolder holder;
    return holder;
}

std::shared_ptr<SharedData> SharedData::getInstance()
{
    auto& holder = getInstanceHolder();
    // A blocking lock: the first caller decodes every picture while holding it, and the others
    // should sleep rather than spin meanwhile.
    const std::lock_guard<std::mutex> guard (holder.lock);

    // The holder keeps a weak reference, so the pictures live as long as some caller holds the
    // shared pointer. After the last one lets go, the next call decodes them again.
    if (auto live = holder.instance.lock())
        return live;

    std::shared_ptr<SharedData> created (new SharedData());
    holder.instance = created;
    return created;
}

SharedData::SharedData()
    : juce::Thread (graphicUpdateThreadName)
{
    // Runs before the object is handed to anyone, so no lock is needed.
    images = loadImages (0.0f);
}

SharedData::~SharedData()
{
    // The pass checks for this between steps; nothing it does waits for the message thread,
    // so waiting for it cannot deadlock.
    stopThread (-1);
}

//==============================================================================================
juce::Image SharedData::getImage (int slot) const
{
    if (slot < 0 || slot >= slotCount)
        return {};
    const std::lock_guard<std::mutex> guard (imageLock);
    // Copying a juce::Image copies a reference to the pixels, so the lock is held briefly. The
    // caller's copy stays valid after a later pass swaps the set.
    return images[(size_t) slot];
}

float SharedData::getBrightness() const
{
    // The requested value, which may run ahead of the pictures while a pass is still working.
    const std::lock_guard<std::mutex> guard (requestLock);
    return brightness;
}

float SharedData::getContrast() const
{
    const std::lock_guard<std::mutex> guard (requestLock);
    return contrast;
}

void SharedData::setBrightnessContrast (float newBrightness, float newContrast,
                                        juce::Component& receiver, std::function<void()> onDone)
{
    // The pointer turns null if the receiver is deleted before the pass ends, and the callback is
    // then skipped. The wrapping lambda is never an empty std::function, so this overload takes
    // the worker path even when onDone is empty.
    juce::Component::SafePointer<juce::Component> safeReceiver (&receiver);
    setBrightnessContrast (newBrightness, newContrast,
                           [safeReceiver, done = std::move (onDone)]
                           {
                               if (safeReceiver != nullptr && done)
                                   done();
                           });
}

void SharedData::setBrightnessContrast (float newBrightness, float newContrast, std::function<void()> onDone)
{
    newBrightness = finiteOrZero (newBrightness);
    newContrast = finiteOrZero (newContrast);

    // Without a callback the pass runs here, and the call returns once it has finished.
    if (! onDone)
    {
        juce::uint64 generation;
        {
            const std::lock_guard<std::mutex> guard (requestLock);
            brightness = newBrightness;
            contrast = newContrast;
            // Raising the generation also makes a pass running on the worker give up at its next
            // check, which frees passLock sooner.
            generation = ++requestedGeneration;
            syncPassRunning = true;
        }

        {
            const std::lock_guard<std::mutex> pass (passLock);
            ImageSet fresh;
            // Not abortable, so it runs to the end and its return value carries no news. If a
            // newer set has been installed meanwhile, installImages drops this one.
            renderPass (newBrightness, newContrast, generation, false, fresh);
            installImages (fresh, generation);
        }

        {
            // Cleared under the lock that waitUntilIdle tests its condition with, so the
            // notification cannot slip in between its test and its sleep.
            const std::lock_guard<std::mutex> guard (requestLock);
            syncPassRunning = false;
        }
        idleCondition.notify_all();
        return;
    }

    bool mustStart = false;
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        brightness = newBrightness;
        contrast = newContrast;
        ++requestedGeneration;
        // Stored in the same locked step as the new generation, so the worker cannot see one
        // without the other.
        waiters.push_back (std::move (onDone));
        // The worker clears workerActive under this same lock. It therefore either sees the new
        // request before retiring, or has retired and is started again here.
        if (! workerActive)
            workerActive = mustStart = true;
    }

    if (mustStart)
    {
        // A worker that has just found nothing left to do may still be on its way out.
        waitForThreadToExit (-1);
        // Starting does nothing while the old thread is still running, and the request would then
        // be left waiting, hence the wait first.
        startThread();
    }
}

bool SharedData::waitUntilIdle (int timeoutMilliseconds) const
{
    std::unique_lock<std::mutex> guard (requestLock);
    // A negative timeout counts as 0 and tests the condition once. The result is false if work is
    // still going on. Idle means the callbacks have been handed over; those posted to the message
    // thread may not have run yet.
    return idleCondition.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds)),
                                   [this] { return ! workerActive && ! syncPassRunning; });
}

//==============================================================================================
void SharedData::run()
{
    for (;;)
    {
        float passBrightness, passContrast;
        juce::uint64 generation;
        std::vector<std::function<void()>> done;
        {
            const std::lock_guard<std::mutex> guard (requestLock);
            // Waiters are checked too, because a pass on a calling thread can install the newest
            // pictures while callbacks are pending. If request 5 has a callback and request 6 has
            // none, the worker drops 5, finds 6 installed, skips rendering and still calls the
            // callback. On a stop request, remaining waiters are not called.
            if (threadShouldExit() || (installedGeneration >= requestedGeneration && waiters.empty()))
            {
                workerActive = false;
                idleCondition.notify_all();
                return;
            }

            // Values and generation are read in one locked step so that they belong to the same
            // request.
            passBrightness = brightness;
            passContrast = contrast;
            generation = requestedGeneration;
        }

        {
            const std::lock_guard<std::mutex> pass (passLock);
            bool installed = false;
            {
                const std::lock_guard<std::mutex> guard (requestLock);
                // Asked again once passLock is held, since another pass may have installed this
                // generation during the wait.
                installed = installedGeneration >= generation;
            }

            if (! installed)
            {
                ImageSet fresh;
                if (! renderPass (passBrightness, passContrast, generation, true, fresh))
                    continue; // stopped, or a newer request came in: start over with it
                installImages (fresh, generation);
            }
        }

        {
            const std::lock_guard<std::mutex> guard (requestLock);
            if (requestedGeneration != generation)
                continue; // the waiters get the pictures of the newest request
            // Takes the whole list while locked, so each callback is handed over once and runs
            // outside the lock.
            done.swap (waiters);
        }

        // No lock is held here, so a callback may make a new request. workerActive is still true
        // then, and the loop picks the request up.
        for (auto& callback : done)
        {
            // Without a message manager there is no queue to post to, so the callback runs on this
            // thread.
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                juce::MessageManager::callAsync (std::move (callback));
            else
                callback();
        }
    }
}

bool SharedData::shouldAbandon (juce::uint64 generation) const
{
    if (threadShouldExit())
        return true;
    const std::lock_guard<std::mutex> guard (requestLock);
    return requestedGeneration != generation;
}

// Returns false only when an abortable pass was stopped or overtaken; `result` is then partly
// adjusted and must not be installed.
bool SharedData::renderPass (float passBrightness, float passContrast, juce::uint64 generation,
                             bool abortable, ImageSet& result) const
{
    // Every pass starts from the decoded pictures, so adjustments never pile up.
    result = loadImages (passBrightness);
    if (abortable && shouldAbandon (generation))
        return false;

    // With both at zero the mapping has factor 1 and offset 0, so the copies are saved. The two
    // fixed contrasts are already in from loadImages.
    if (passBrightness == 0.0f && passContrast == 0.0f)
        return true;

    for (const int slot : decodeOrder)
    {
        auto& image = result[(size_t) slot];
        image = adjustImage (image, passBrightness, passContrast);
        // Checking after each picture limits the delay before a newer request or a stop takes
        // effect.
        if (abortable && shouldAbandon (generation))
            return false;
    }
    return true;
}

void SharedData::installImages (ImageSet& fresh, juce::uint64 generation)
{
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        // An older pass never replaces the pictures of a newer one.
        if (generation < installedGeneration)
            return;
        // Set before the pictures are swapped. Both callers hold passLock across the two steps, so
        // no other pass can come between them.
        installedGeneration = generation;
    }

    const std::lock_guard<std::mutex> guard (imageLock);
    // A swap keeps the lock short; the old set leaves through `fresh` and is released outside it.
    images.swap (fresh);
    // The old pictures are released here, or by whoever still holds a copy.
}

SharedData::ImageSet SharedData::loadImages (float passBrightness)
{
    ImageSet loaded;
    for (const int slot : decodeOrder)
    {
        auto& image = loaded[(size_t) slot];
        image = decodeSlot (slot);
        // Brightness reaches just these two slots here; renderPass applies the requested
        // adjustment to the whole set afterwards.
        if (slot == verticalSlider)
            image = adjustImage (image, passBrightness, sliderStripContrast);
        else if (slot == wheelCaption)
            image = adjustImage (image, passBrightness, wheelCaptionContrast);
    }
    return loaded;
}

//==============================================================================================
juce::Image SharedData::adjustImage (const juce::Image& source, float brightnessValue, float contrastValue)
{
    if (! source.isValid())
        return source;

    const float b = finiteOrZero (brightnessValue);
    const float c = finiteOrZero (contrastValue);
    // The slope around the midpoint 128: 1 at c = 0, above 1 for positive c, below 1 for negative
    // c. At c = 0.24 it is about 1.206, so with b = 0 a value of 200 becomes 214 after truncation,
    // while 128 stays put. It needs c below 2.59, where the divisor reaches zero.
    const float factor = 259.0f * (100.0f * c + 255.0f) / (255.0f * (259.0f - 100.0f * c));
    const float offset = 128.0f * b;

    // Every channel value maps the same way, so the mapping is worked out once per value.
    std::array<juce::uint8, 256> mapped;
    for (int value = 0; value < 256; ++value)
    {
        float v = ((float) value - 128.0f) * factor + 128.0f + offset;
        // Written as a negated test so that NaN also becomes 0; converting NaN to an integer is
        // undefined.
        if (! (v > 0.0f))
            v = 0.0f;
        v = juce::jmin (255.0f, v);
        mapped[(size_t) value] = (juce::uint8) (int) v;
    }

    // Each pixel is read with its alpha not premultiplied and written back premultiplied, as
    // Image::BitmapData's getPixelColour and setPixelColour do.
    const auto adjustColour = [&mapped] (juce::Colour c) noexcept
    {
        // Alpha is carried over unmapped, so transparency does not change.
        return juce::Colour (mapped[c.getRed()], mapped[c.getGreen()], mapped[c.getBlue()], c.getAlpha());
    };

    // juce::Image objects share their pixels, so writing without this copy would also change the
    // source and every other holder of it.
    auto adjusted = source.createCopy();
    const juce::Image::BitmapData pixels (adjusted, juce::Image::BitmapData::readWrite);
    const auto forEachPixel = [&pixels] (auto&& adjustPixel)
    {
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = pixels.getLinePointer (y);
            // Steps by the strides BitmapData reports, since lines may be padded and pixel sizes
            // vary by format and platform.
            for (int x = 0; x < pixels.width; ++x)
                adjustPixel (x, y, line + x * pixels.pixelStride);
        }
    };

    // The two colour formats are written through typed pointers, which avoids a format lookup for
    // each pixel; the rest take the slower general route.
    switch (pixels.pixelFormat)
    {
        case juce::Image::ARGB:
            forEachPixel ([&] (int, int, juce::uint8* p)
            {
                auto* argb = reinterpret_cast<juce::PixelARGB*> (p);
                argb->set (adjustColour (juce::Colour (argb->getUnpremultiplied())).getPixelARGB());
            });
            break;
        case juce::Image::RGB:
            forEachPixel ([&] (int, int, juce::uint8* p)
            {
                auto* rgb = reinterpret_cast<juce::PixelRGB*> (p);
                // RGB pixels have no alpha and read as opaque, so premultiplying leaves them
                // unchanged.
                rgb->set (adjustColour (juce::Colour (*rgb)).getPixelARGB());
            });
            break;
        case juce::Image::SingleChannel:
        case juce::Image::UnknownFormat:
        default:
            forEachPixel ([&] (int x, int y, juce::uint8*)
            {
                pixels.setPixelColour (x, y, adjustColour (pixels.getPixelColour (x, y)));
            });
            break;
    }
    return adjusted;
}
