/*
 * Lets the user reorder four effect tiles by dragging and keeps the shown order in step with the
 * processor's. A press starts a 30 ms timer that turns the tile's position into a gap index; drag
 * events and the drop call moveModule, which shifts the tiles in between and starts their
 * animation. Only the drop stores the order in the processor; in the other direction,
 * syncFromProcessor takes over a changed order while no tile is dragged. The tiles' slot fields
 * and slotOrder describe one arrangement, so a change to the slots must be followed by
 * rebuildSlotOrder.
 */
#include "editor/RoutingWindow.h"

#include "processor/VelkProcessor.h"

#include <cmath>

namespace
{
// Row i belongs to modules[i], because the constructor pairs the two by index; reordering the rows
// means reordering modules as well.
struct TileData
{
    int effectId;
    int pictureSlot;
    int enableParameter;
};

// echo, drive, phaser, spring: the order the tiles are made in.
constexpr TileData tileData[] = {
    { 0, SharedData::echoTile, velk::param::EchoEnable },
    { 1, SharedData::driveTile, velk::param::DriveEnable },
    { 2, SharedData::phaserTile, velk::param::PhaserEnable },
    { 3, SharedData::springTile, velk::param::SpringEnable },
};

constexpr int stripTop = 60;
constexpr int dragOverhang = 115; // half a tile may leave the strip at either end
constexpr int rearrangeMs = 90;
constexpr int syncMs = 100;
} // namespace

//==============================================================================================
Module::DisabledLayer::DisabledLayer()
{
    setInterceptsMouseClicks (false, false);
}

void Module::DisabledLayer::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::darkgrey.withAlpha (0.35f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
}

Module::Module (const juce::String& tileName, RoutingWindow& owner)
    : juce::Component (tileName), name (tileName), window (&owner)
{
    picture.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (picture);
    // Added hidden. Always-on-top keeps it above controls that are put into the tile later.
    addChildComponent (disabledLayer);
    disabledLayer.setAlwaysOnTop (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setSize (width, height);
}

void Module::resized()
{
    // Wider than the tile, so the picture's right edge is clipped, never shifted.
    picture.setBounds (0, 0, 240, 145);
    disabledLayer.setBounds (14, 15, 214, 124);
}

bool Module::ignoresMouse (const juce::MouseEvent& e) const
{
    return e.mods.isCommandDown() || ! draggable;
}

void Module::mouseDown (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    // Kept in tile coordinates; mouseDrag moves the tile by the drift from this point. Grabbed at
    // 50 with the tile at x 224, a mouse now at 80 gives 224 + 80 - 50 = 254.
    grab = e.getEventRelativeTo (this).getMouseDownPosition();
    toFront (true);
    dragging = true;
    selected = true;
    repaint();
    window->deselectOthers (*this);
    startTimer (30);
}

void Module::timerCallback()
{
    repaint();
    // From here until the next moveModule, slot holds a gap index (0 to 4), not a resting slot;
    // lastSlot still tells where the tile came from. mouseDrag does not work out the gap itself.
    slot = RoutingWindow::gapIndex (getX());
}

void Module::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    // The grabbed point follows the mouse; the tile stays on the strip.
    const int followed = getX() + e.getEventRelativeTo (this).getPosition().x - grab.x;
    const int x = juce::jlimit (-dragOverhang, window->getWidth() - dragOverhang, followed);
    setBounds (x, homeY, getWidth(), getHeight());
    // Must be set before moveModule, so that animateToSlots leaves this tile under the mouse.
    dragging = true;
    window->moveModule (*this, false);
}

void Module::mouseUp (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    // Stopped first, as a tick during the homing animation would overwrite the settled slot with a
    // gap index. Clearing dragging lets the dropped tile glide home with the others. A press
    // released without moving also ends here and stores the order.
    stopTimer();
    dragging = false;
    slot = RoutingWindow::gapIndex (getX());
    window->moveModule (*this, true);
}

//==============================================================================================
RoutingWindow::RoutingWindow (VelkProcessor& owner)
    : echo ("ECHO", *this), drive ("DRIVE", *this), phaser ("PHASER", *this), spring ("SPRING", *this),
      processor (&owner)
{
    setLookAndFeel (owner.lookAndFeel.get());
    modules.addArray ({ &echo, &drive, &phaser, &spring });

    addAndMakeVisible (strip);

    for (int i = 0; i < modules.size(); ++i)
    {
        auto& tile = *modules[i];
        // Needed before layoutFromProcessor below, which finds the tiles by effectId.
        tile.effectId = tileData[i].effectId;
        tile.picture.setImage (owner.sharedData->getImage (tileData[i].pictureSlot),
                               juce::RectanglePlacement (juce::RectanglePlacement::xLeft
                                                         | juce::RectanglePlacement::yTop));
        tile.enableParameter = owner.boolParameter (tileData[i].enableParameter);
        addAndMakeVisible (tile);
    }

    setSize (windowWidth, windowHeight);
    updateDisabledLayers();
    layoutFromProcessor();
}

RoutingWindow::~RoutingWindow()
{
    setLookAndFeel (nullptr);
}

void RoutingWindow::resized()
{
    strip.setBounds (0, stripTop, getWidth(), Module::height);
}

// A tile at rest in slot s gives s: slot 1 has x = 224, and 225 / 230 rounds to 1. The + 1 matters
// at the right limit of a drag, x = 919 - 115 = 804: 805 / 230 is exactly 3.5 and rounds to 4,
// while 804 / 230 would give 3 and no tile could be dropped into the last slot.
int RoutingWindow::gapIndex (int x) noexcept
{
    const float g = (float) (x + 1) / (float) Module::width;
    return juce::jlimit (0, 4, (int) std::round (g));
}

std::array<int, 4> RoutingWindow::normaliseOrder (const std::array<int, 4>& requested) noexcept
{
    std::array<int, 4> order { -1, -1, -1, -1 };
    std::array<bool, 4> placed {};

    for (size_t s = 0; s < order.size(); ++s)
    {
        const int id = requested[s];

        if (id >= 0 && id < 4 && ! placed[(size_t) id])
        {
            order[s] = id;
            placed[(size_t) id] = true;
        }
    }

    // As many slots are free as effects are missing, so the search for a free slot cannot run past
    // the end. For { 2, 2, 7, 0 } the first pass leaves { 2, -1, -1, 0 }; effects 1 and 3 then
    // fill the gaps, giving { 2, 1, 3, 0 }.
    size_t nextFree = 0;

    for (int id = 0; id < 4; ++id)
    {
        if (placed[(size_t) id])
            continue;

        while (order[nextFree] != -1)
            ++nextFree;

        order[nextFree] = id;
    }

    return order;
}

Module* RoutingWindow::moduleForEffect (int effectId) noexcept
{
    for (auto* tile : modules)
        if (tile->effectId == effectId)
            return tile;

    return nullptr;
}

bool RoutingWindow::isDragging() const noexcept
{
    for (auto* tile : modules)
        if (tile->dragging)
            return true;

    return false;
}

void RoutingWindow::setSlotsFrom (const std::array<int, 4>& order)
{
    for (int s = 0; s < 4; ++s)
    {
        if (auto* tile = moduleForEffect (order[(size_t) s]))
        {
            tile->slot = s;
            tile->lastSlot = s;
        }
    }
}

void RoutingWindow::rebuildSlotOrder()
{
    for (auto* tile : modules)
        if (tile->slot >= 0 && tile->slot < 4)
            slotOrder[(size_t) tile->slot] = tile->effectId;
}

void RoutingWindow::layoutFromProcessor()
{
    setSlotsFrom (normaliseOrder (processor->effectOrder.load()));

    for (auto* tile : modules)
    {
        // A running animation would otherwise go on moving the tile after setBounds.
        tile->animator.cancelAllAnimations (true);
        tile->setBounds (Module::homeBounds (tile->slot).withY (tile->homeY));
    }

    rebuildSlotOrder();
}

void RoutingWindow::animateToSlots (bool writeBack, int milliseconds)
{
    for (auto* tile : modules)
    {
        if (tile->dragging)
            continue;

        tile->animator.cancelAllAnimations (true);
        // The true asks for a proxy: a snapshot glides while the real tile is hidden. Equal start
        // and end speeds keep the motion even.
        tile->animator.animateComponent (tile, Module::homeBounds (tile->slot).withY (tile->homeY), 1.0f,
                                         milliseconds, true, 1.0, 1.0);
    }

    rebuildSlotOrder();

    if (writeBack)
    {
        AtomicEffectOrder::Slots order {};

        for (auto* tile : modules)
            if (tile->slot >= 0 && tile->slot < 4)
                order[(size_t) tile->slot] = tile->effectId;

        processor->effectOrder.store (order);
    }
}

// Expects tile.slot to be a gap index and lastSlot its resting slot, and leaves both as the new
// resting slot. Gaps c and c + 1 border the tile's own place, so neither moves anything. Echo
// dragged from slot 0 to gap 3 shifts slots 1 and 2 left and settles in 2; spring dragged from
// slot 3 to gap 1 shifts slots 1 and 2 right and settles in 1.
void RoutingWindow::moveModule (Module& tile, bool writeBack)
{
    for (auto* each : modules)
        each->animator.cancelAllAnimations (true);

    const int c = tile.lastSlot;
    const int d = tile.slot;

    auto shift = [this] (int fromSlot, int toSlot, int by)
    {
        // Collect first: moving one tile must not change which tile the next slot names.
        juce::Array<Module*> moving;

        for (int s = fromSlot; s <= toSlot; ++s)
            if (auto* other = moduleForEffect (slotOrder[(size_t) s]))
                moving.add (other);

        for (auto* other : moving)
        {
            other->slot += by;
            other->lastSlot = other->slot;
        }
    };

    if (d > c)
    {
        if (d - 1 > c)
            shift (c + 1, d - 1, -1);

        tile.slot = tile.lastSlot = d - 1;
    }
    else if (d < c)
    {
        shift (d, c - 1, +1);
        tile.slot = tile.lastSlot = d;
    }

    animateToSlots (writeBack, rearrangeMs);
}

void RoutingWindow::deselectOthers (Module& tile)
{
    for (auto* other : modules)
    {
        if (other != &tile)
        {
            other->selected = false;
            other->repaint();
        }
    }
}

void RoutingWindow::syncFromProcessor()
{
    if (isDragging())
        return;

    // Normalised before comparing, since slotOrder holds a permutation; a damaged order would
    // otherwise differ at every call and restart the animation.
    const auto order = normaliseOrder (processor->effectOrder.load());

    if (order == slotOrder)
        return;

    setSlotsFrom (order);
    // Only a drop writes the order back: a damaged order stays as the processor holds it.
    animateToSlots (false, syncMs);
}

void RoutingWindow::updateDisabledLayers()
{
    for (auto* tile : modules)
    {
        // A tile without a parameter keeps shownEnabled at its initial true.
        if (tile->enableParameter == nullptr)
            continue;

        const bool on = tile->enableParameter->getValue() != 0.0f;

        if (on != tile->shownEnabled)
        {
            tile->shownEnabled = on;
            tile->repaint();
        }
    }
}
