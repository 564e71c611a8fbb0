#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VelkProcessor;
class KestrixParameterBool;
class RoutingWindow;

/** One picture tile of the effect strip. The user drags it left and right; the effect's own
    controls, put into the tile by the panel builder, travel with it. A dimming layer on top is
    shown by the main window while the tile's effect is switched off.

    Threads: message thread only. */
class Module : public juce::Component,
               private juce::Timer
{
public:
    Module (const juce::String& name, RoutingWindow& window);

    /** Covers the tile's picture while its effect is off; takes no clicks. */
    class DisabledLayer : public juce::Component
    {
    public:
        DisabledLayer();
        void paint (juce::Graphics&) override;
    };

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    static constexpr int width = 230;
    static constexpr int height = 152;

    /** Where the tile of slot s rests. */
    static juce::Rectangle<int> homeBounds (int slot) noexcept { return { width * slot - 6, 5, width, height }; }

    juce::String name;
    int effectId = 0;      // EffectId: 0 echo, 1 drive, 2 phaser, 3 spring
    int slot = 0;          // while dragged: the gap index under the tile (0..4)
    int lastSlot = 0;      // slot the last rearrangement settled on
    bool draggable = true;
    bool dragging = false;
    bool selected = false;
    juce::Point<int> grab;  // where the press took the tile, tile-relative
    juce::ComponentAnimator animator;
    int homeY = 5;
    juce::ImageComponent picture;
    DisabledLayer disabledLayer;
    bool shownEnabled = true;
    KestrixParameterBool* enableParameter = nullptr;
    RoutingWindow* window;

private:
    void timerCallback() override;
    bool ignoresMouse (const juce::MouseEvent&) const;
};

/** The strip on the FX page in which the four effect tiles are dragged to reorder the chain.
    Slot 0 is the leftmost tile and the first effect. The processor's requested order is read
    when the window is made and by syncFromProcessor, and written only when a tile is dropped;
    the audio thread latches it at its next block.

    An order that is not a permutation of 0..3 (a hand-edited or damaged state) is shown with
    every tile it does not name put into the free slots, left to right; it is written back only
    by a drop.

    Threads: message thread only. */
class RoutingWindow : public juce::Component,
                      public juce::ChangeBroadcaster,
                      public juce::ActionBroadcaster
{
public:
    explicit RoutingWindow (VelkProcessor& processor);
    ~RoutingWindow() override;

    void resized() override;

    /** Places every tile at once after the processor's requested order. */
    void layoutFromProcessor();

    /** Animates every tile not being dragged to its home; with writeBack, stores the shown
        order as the processor's requested order. */
    void animateToSlots (bool writeBack, int milliseconds);

    /** Rearranges the other tiles around `tile`'s gap index, then animateToSlots (writeBack, 90). */
    void moveModule (Module& tile, bool writeBack);

    void deselectOthers (Module& tile);

    /** Follows a changed requested order (preset, paste, host state) unless a tile is being
        dragged or the order shown already is it. Never writes to the processor. */
    void syncFromProcessor();

    /** Follows each tile's enable parameter into its shownEnabled flag. */
    void updateDisabledLayers();

    /** The gap index under a tile whose left edge is at x: 0..4. */
    static int gapIndex (int x) noexcept;

    /** The processor's requested order made into a permutation: every valid, first-named
        effect keeps its slot, the others fill the free slots left to right. */
    static std::array<int, 4> normaliseOrder (const std::array<int, 4>& requested) noexcept;

    Module* moduleForEffect (int effectId) noexcept;
    bool isDragging() const noexcept;

    static constexpr int windowWidth = 919;
    static constexpr int windowHeight = 212;

    Module echo, drive, phaser, spring;
    juce::Array<Module*> modules;
    std::array<int, 4> slotOrder { 0, 1, 2, 3 };
    juce::Component strip;
    VelkProcessor* processor;

private:
    void setSlotsFrom (const std::array<int, 4>& order);
    void rebuildSlotOrder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingWindow)
};
