#include "editor/RoutingWindow.h"
#include "tests/editor/EditorWindowsTestSupport.h"

using velk::test::pressAt;
using Order = std::array<int, 4>;

namespace
{
class RoutingWindowTest : public velk::test::WindowsTest
{
protected:
    void SetUp() override
    {
        processor->effectOrder.store ({ 0, 1, 2, 3 });
        window = std::make_unique<RoutingWindow> (*processor);
    }

    void TearDown() override { window.reset(); }

    Order requested() const
    {
        const auto slots = processor->effectOrder.load();
        return { slots[0], slots[1], slots[2], slots[3] };
    }

    // Presses tile `t`, drags it by dx in steps of at most 40 pixels, lets go.
    void dragBy (Module& t, int dx, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const juce::Point<int> grab (100, 70);
        t.mouseDown (pressAt (t, grab, grab, mods));
        const int startX = t.getX();
        const int steps = std::max (1, std::abs (dx) / 40);

        for (int i = 1; i <= steps; ++i)
        {
            const int targetX = startX + dx * i / steps;
            // The mouse is where the grab point would be with the tile at targetX.
            t.mouseDrag (pressAt (t, { grab.x + targetX - t.getX(), grab.y }, grab, mods));
        }

        t.mouseUp (pressAt (t, { grab.x, grab.y }, grab, mods));
    }

    void finishAnimations()
    {
        for (auto* t : window->modules)
            t->animator.cancelAllAnimations (true);
    }

    Order shownLeftToRight()
    {
        finishAnimations();
        Order ids {};
        auto tiles = window->modules;
        std::sort (tiles.begin(), tiles.end(), [] (Module* a, Module* b) { return a->getX() < b->getX(); });

        for (int i = 0; i < 4; ++i)
            ids[(size_t) i] = tiles[i]->effectId;
        return ids;
    }

    std::unique_ptr<RoutingWindow> window;
};
} // namespace

TEST_F (RoutingWindowTest, GapIndexIsMeasuredAtTheLeftEdge)
{
    struct Case { int x, gap; };
    const Case cases[] = { { -200, 0 }, { -6, 0 }, { 113, 0 }, { 114, 1 }, { 224, 1 }, { 344, 2 },
                           { 804, 4 }, { 2000, 4 } };

    for (const auto& c : cases)
        EXPECT_EQ (RoutingWindow::gapIndex (c.x), c.gap) << c.x;

    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (RoutingWindow::gapIndex (Module::homeBounds (s).getX()), s) << "home of slot " << s;
}

// Each drag starts from echo, drive, phaser, spring.
TEST_F (RoutingWindowTest, DropTableGivesTheRequestedOrder)
{
    struct Case
    {
        int tile;   // index into modules: echo, drive, phaser, spring
        int dx;
        Order order;
    };
    const Case cases[] = {
        { 0, 810, { 1, 2, 3, 0 } },   // echo to the far right (x = 804): last
        { 0, 200, { 0, 1, 2, 3 } },   // one gap above its own slot: unchanged
        { 0, 350, { 1, 0, 2, 3 } },   // the first step right needs 350 pixels
        { 0, 349, { 0, 1, 2, 3 } },
        { 0, 580, { 1, 2, 0, 3 } },
        { 2, -200, { 0, 2, 1, 3 } },  // phaser 200 left: one slot left
        { 2, -110, { 0, 1, 2, 3 } },  // the first step left needs 111 pixels
        { 2, -111, { 0, 2, 1, 3 } },
        { 3, -700, { 3, 0, 1, 2 } },  // spring to the far left
        { 1, 0, { 0, 1, 2, 3 } },     // a press without a move
        { 1, 460, { 0, 2, 1, 3 } },
    };

    for (const auto& c : cases)
    {
        processor->effectOrder.store ({ 9, 9, 9, 9 });
        window->layoutFromProcessor();
        processor->effectOrder.store ({ 0, 1, 2, 3 });
        window->syncFromProcessor();
        finishAnimations();

        dragBy (*window->modules[c.tile], c.dx);
        EXPECT_EQ (requested(), c.order) << window->modules[c.tile]->name << " by " << c.dx;
        EXPECT_EQ (window->slotOrder, c.order);
        EXPECT_EQ (shownLeftToRight(), c.order) << "every tile rests at its slot";
        EXPECT_FALSE (window->isDragging());
    }
}

TEST_F (RoutingWindowTest, OtherTilesMakeRoomLiveButOnlyTheDropWrites)
{
    auto& echo = window->echo;
    const juce::Point<int> grab (100, 70);
    echo.mouseDown (pressAt (echo, grab));
    ASSERT_TRUE (echo.dragging);
    EXPECT_TRUE (echo.selected);

    for (int step = 1; step <= 25; ++step)
    {
        echo.mouseDrag (pressAt (echo, { grab.x + 40, grab.y }, grab));
        echo.slot = RoutingWindow::gapIndex (echo.getX()); // what the tile's timer does every 30 ms
    }

    echo.mouseDrag (pressAt (echo, { grab.x, grab.y }, grab));
    EXPECT_EQ (echo.getY(), echo.homeY) << "the tile stays on the strip";
    EXPECT_EQ (echo.getX(), window->getWidth() - 115) << "and within its ends";
    EXPECT_EQ (window->slotOrder, (Order { 1, 2, 3, 0 })) << "the others moved aside";
    EXPECT_EQ (requested(), (Order { 0, 1, 2, 3 })) << "nothing written while dragging";

    processor->effectOrder.store ({ 3, 2, 1, 0 });
    window->syncFromProcessor();
    EXPECT_EQ (window->slotOrder, (Order { 1, 2, 3, 0 })) << "no resync during a drag";

    echo.mouseUp (pressAt (echo, grab));
    EXPECT_EQ (requested(), (Order { 1, 2, 3, 0 })) << "the drop wins";

    // The command modifier turns dragging off.
    dragBy (window->drive, -300, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
    EXPECT_EQ (requested(), (Order { 1, 2, 3, 0 }));
}

TEST_F (RoutingWindowTest, FollowsTheProcessorAndMendsOrdersThatAreNoPermutation)
{
    struct Case
    {
        Order stored;
        Order shown;
    };
    const Case cases[] = {
        { { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },        // SPRING, PHASER, DRIVE, ECHO
        { { 0, 0, 1, 2 }, { 0, 3, 1, 2 } },        // repeated: the unnamed spring fills the gap
        { { 7, -1, 2, 70000 }, { 0, 1, 2, 3 } },   // out of range: free slots left to right
        { { 2, 2, 2, 2 }, { 2, 0, 1, 3 } },
    };

    for (const auto& c : cases)
    {
        processor->effectOrder.store (c.stored);
        const auto held = processor->effectOrder.load();
        window->syncFromProcessor();
        EXPECT_EQ (window->slotOrder, c.shown);
        EXPECT_EQ (shownLeftToRight(), c.shown) << "no tile left in a stale or shared slot";
        EXPECT_EQ (processor->effectOrder.load(), held) << "a sync never writes";

        RoutingWindow fresh (*processor);
        EXPECT_EQ (fresh.slotOrder, c.shown);
    }

    // A drop after a damaged order writes a whole permutation.
    processor->effectOrder.store ({ 0, 0, 1, 2 });
    window->syncFromProcessor();
    dragBy (window->phaser, 0);
    EXPECT_EQ (requested(), (Order { 0, 3, 1, 2 }));
}

TEST_F (RoutingWindowTest, PictureIsPlacedByItsTopLeftAndDimmingFollowsTheEnable)
{
    auto& tile = window->drive;
    ASSERT_TRUE (tile.picture.getImage().isValid());
    EXPECT_EQ (tile.picture.getBounds(), juce::Rectangle<int> (0, 0, 240, 145));
    EXPECT_TRUE (tile.picture.getImagePlacement().testFlags (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop));
    EXPECT_EQ (tile.disabledLayer.getBounds(), juce::Rectangle<int> (14, 15, 214, 124));
    EXPECT_FALSE (tile.disabledLayer.isVisible());

    ASSERT_NE (tile.enableParameter, nullptr);
    EXPECT_EQ (tile.enableParameter, processor->boolParameter (velk::param::DriveEnable));
    tile.enableParameter->setValueNotifyingHost (0.0f);
    window->updateDisabledLayers();
    EXPECT_FALSE (tile.shownEnabled);
    tile.enableParameter->setValueNotifyingHost (1.0f);
    window->updateDisabledLayers();
    EXPECT_TRUE (tile.shownEnabled);
}

// The whole road: a dragged order reaches the audio thread at the next block and sounds exactly
// as the same order stored directly.
TEST_F (RoutingWindowTest, DraggedOrderIsLatchedAndSoundsAsTheOrderSetDirectly)
{
    auto prepare = [] (VelkProcessor& p)
    {
        p.backgroundNoise = 0;
        p.softClip = false;
        // Noise only: the oscillators' staggered start phases would keep two processors apart.
        for (int index : { velk::param::ChorusNoise, velk::param::DcoSaw, velk::param::DcoPulse,
                           velk::param::DcoSuboscillator, velk::param::VcfResonance, velk::param::DriveEnable,
                           velk::param::EchoEnable, velk::param::PhaserEnable, velk::param::SpringEnable })
            p.parameter (index)->setValueNotifyingHost (0.0f);
        for (int index : { velk::param::DcoNoise, velk::param::VcfFrequency, velk::param::DriveAmount,
                           velk::param::DriveMix })
            p.parameter (index)->setValueNotifyingHost (1.0f);
        // A short, loud echo, so where it stands against the drive is heard within a few blocks.
        p.parameter (velk::param::EchoSync)->setValueNotifyingHost (0.0f);
        p.parameter (velk::param::EchoRate)->setValueNotifyingHost (0.0f);
        p.parameter (velk::param::EchoMix)->setValueNotifyingHost (0.6f);
        p.parameter (velk::param::EchoFeedback)->setValueNotifyingHost (0.6f);
        p.prepareToPlay (48000.0, 512);
        p.echo.reseed (12345);
    };
    auto render = [] (VelkProcessor& p, bool noteOn)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        if (noteOn)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        return buffer;
    };

    VelkProcessor direct, unchanged;
    for (auto* p : { processor.get(), &direct, &unchanged })
        prepare (*p);

    // Let every processor settle to the same samples with the effects off (the oscillators start at
    // staggered phases).
    bool together = false;
    for (int b = 0; b < 64 && ! together; ++b)
    {
        const auto a = render (*processor, b == 0), d = render (direct, b == 0), u = render (unchanged, b == 0);
        together = b > 4;
        for (int i = 0; i < 512; ++i)
            together = together && a.getSample (0, i) == d.getSample (0, i) && a.getSample (0, i) == u.getSample (0, i);
    }
    ASSERT_TRUE (together);

    // Then every effect on at once: from here the effects alone can set the outputs apart.
    for (auto* p : { processor.get(), &direct, &unchanged })
        for (int index : { velk::param::DriveEnable, velk::param::EchoEnable, velk::param::PhaserEnable,
                           velk::param::SpringEnable })
            p->parameter (index)->setValueNotifyingHost (1.0f);

    dragBy (window->echo, 810);
    direct.effectOrder.store ({ 1, 2, 3, 0 });

    double difference = 0.0;
    for (int b = 0; b < 24; ++b)
    {
        const auto a = render (*processor, false), d = render (direct, false), u = render (unchanged, false);
        EXPECT_EQ (processor->activeEffectOrder, (AtomicEffectOrder::Slots { 1, 2, 3, 0 }));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_EQ (a.getSample (c, i), d.getSample (c, i)) << "block " << b << " sample " << i;
                difference += std::abs (a.getSample (c, i) - u.getSample (c, i));
            }
    }
    EXPECT_GT (difference, 1.0e-3) << "echo last sounds unlike echo first";
}
