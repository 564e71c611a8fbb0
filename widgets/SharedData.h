#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The process-wide store of the editor's skin pictures: 41 images decoded from the PNGs
    embedded in the deliverable, and the "VELKGraphicUpdate" thread that re-renders them with
    the user's brightness and contrast.

    Every processor holds a shared pointer (getInstance), so all plug-in instances of one
    process share one set of decoded pictures. Pictures are authored at twice the editor's
    logical size; strips hold their frames stacked top to bottom, each the full image width.

    Threads:
    - getInstance: any thread that constructs a processor; creation is atomic.
    - getImage: any thread; returns a copy (cheap, the pixels are shared) taken under the
      image lock, so a reader never meets a half-swapped slot.
    - setBrightnessContrast: any thread. Without a completion it renders on the calling thread
      and returns when the new pictures are in place. With one it returns at once; the worker
      renders aside, swaps the new set in under the image lock and then posts every waiting
      completion to the message thread. A request made while a pass runs supersedes it: the
      newest values win and every waiter is called once, after they are in place.
    - The destructor asks a running pass to stop and waits for it; completions not yet posted
      are dropped (the processor that would receive them is going away). */
class SharedData : private juce::Thread
{
public:
    /** The 41 slots. Pairs name the picture a button shows while on and while off. */
    enum Slot : int
    {
        background = 0,             // 2400 x 1250, main window
        knobLarge = 1,              // 110 x 14190, 129 frames of 110 x 110 (Volume)
        knobStandard = 2,           // 94 x 12126, 129 frames of 94 x 94
        knobSmall = 3,              // 50 x 6966, 129 frames of 50 x 54 (spare)
        smallButtonOn = 4,          // 40 x 40
        smallButtonOff = 5,         // 40 x 40
        squareButtonOn = 6,         // 40 x 40 (spare)
        squareButtonOff = 7,        // 40 x 40 (spare)
        pageTabOn = 8,              // 67 x 112
        pageTabOff = 9,             // 67 x 112
        fxPageBackground = 10,      // 1864 x 358
        phaserTile = 11,            // 460 x 290
        echoTile = 12,              // 460 x 290
        driveTile = 13,             // 460 x 290
        springTile = 14,            // 460 x 290
        phaserKnob = 15,            // 119 x 15222, 129 frames of 119 x 118
        driveKnob = 16,             // 120 x 16512, 129 frames of 120 x 128
        driveToneKnob = 17,         // 106 x 13416, 129 frames of 106 x 104
        echoKnob = 18,              // 118 x 15222, 129 frames of 118 x 118
        springKnob = 19,            // 90 x 11352, 129 frames of 90 x 88
        effectEnableOn = 20,        // 70 x 51
        effectEnableOff = 21,       // 70 x 51
        fxMasterOn = 22,            // 54 x 128
        fxMasterOff = 23,           // 54 x 128
        wheelStrip = 24,            // 246 x 7998, 129 frames of 246 x 62
        redLampOn = 25,             // 100 x 166
        redLampOff = 26,
        amberLampOn = 27,           // 100 x 166
        amberLampOff = 28,
        ivoryLampOn = 29,           // 100 x 166
        ivoryLampOff = 30,
        triggerButtonOff = 31,      // 132 x 76 (the "LFO Trigger" button's normal picture)
        triggerButtonOn = 32,       // 132 x 76
        fourWaySwitch = 33,         // 58 x 640, 4 frames of 58 x 160; frame i = choice i, 0 at the bottom
        threeWaySwitch = 34,        // 58 x 480, 3 frames of 58 x 160; frame i = choice i, 0 at the bottom
        horizontalSwitch = 35,      // 160 x 174, 3 frames of 160 x 58; frame i = choice i, 0 at the left
        leverSwitchOn = 36,         // 58 x 120, lever down
        leverSwitchOff = 37,        // 58 x 120, lever up
        verticalSlider = 38,        // 104 x 30960, 129 frames of 104 x 240; frame 0 = cap at the bottom
        wheelCaption = 39,          // 212 x 30
        sparePicture = 40           // 140 x 172
    };

    static constexpr int slotCount = 41;
    static constexpr int knobFrames = 129;

    /** Pixel size of a slot's picture and how many frames it stacks (1 for single pictures). */
    struct SlotLayout
    {
        int width, height, frames;
    };
    static SlotLayout getSlotLayout (int slot) noexcept;

    /** The live store, or a new one (decoding every picture) when none lives. */
    static std::shared_ptr<SharedData> getInstance();

    ~SharedData() override;

    /** A copy of the slot's current picture; a null image for a slot outside 0..40. */
    juce::Image getImage (int slot) const;

    /** Re-renders every slot for the given brightness and contrast (each -0.5 .. 0.5; values
        that are not finite count as 0). With an empty onDone the pass runs on the calling
        thread; otherwise on the store's thread and onDone is called on the message thread.
        With a receiver, onDone is skipped when the receiver has been deleted meanwhile. */
    void setBrightnessContrast (float newBrightness, float newContrast, std::function<void()> onDone);
    void setBrightnessContrast (float newBrightness, float newContrast, juce::Component& receiver,
                                std::function<void()> onDone);

    /** The values of the newest request. */
    float getBrightness() const;
    float getContrast() const;

    /** Waits until no pass is running or queued; false when the time ran out. */
    bool waitUntilIdle (int timeoutMilliseconds) const;

    /** A new image: the source adjusted pixel by pixel (the source stays unchanged). A null
        source gives a null image; non-finite values count as 0. */
    static juce::Image adjustImage (const juce::Image& source, float brightness, float contrast);

private:
    SharedData();

    using ImageSet = std::array<juce::Image, slotCount>;

    /** Decodes every slot afresh; 38 and 39 get their fixed contrast with the brightness. */
    static ImageSet loadImages (float brightness);
    /** One full pass for the given values; false when it was stopped or superseded. */
    bool renderPass (float brightness, float contrast, juce::uint64 generation, bool abortable,
                     ImageSet& result) const;
    bool shouldAbandon (juce::uint64 generation) const;
    void installImages (ImageSet& fresh, juce::uint64 generation);

    void run() override;

    struct InstanceHolder
    {
        std::mutex lock;
        std::weak_ptr<SharedData> instance;
    };
    static InstanceHolder& getInstanceHolder();

    mutable std::mutex imageLock; // guards images
    ImageSet images;

    mutable std::mutex requestLock; // guards everything down to workerActive
    mutable std::condition_variable idleCondition;
    float brightness = 0.0f;
    float contrast = 0.0f;
    juce::uint64 requestedGeneration = 0;
    juce::uint64 installedGeneration = 0;
    std::vector<std::function<void()>> waiters;
    bool workerActive = false;
    bool syncPassRunning = false;

    std::mutex passLock; // one pass at a time

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedData)
};
