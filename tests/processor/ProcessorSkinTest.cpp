// What the processor holds for the editor: its own look-and-feel with the product's combo-box
// colour, its share of the process-wide skin pictures, and the re-render of those pictures
// when a skin setting is stored.

#include "processor/SettingsStore.h"
#include "processor/VelkProcessor.h"
#include "tests/support/TemporaryDataRoot.h"
#include "tests/widgets/SkinTestSupport.h"
#include "widgets/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
// The attribute text goes into the file as given, so the caller must escape it. Call this after a
// TemporaryDataRoot is in place and before the processor is built. A failed assertion here only
// leaves this helper; the calling test runs on.
void writeProductSettings (const juce::String& attributes)
{
    SettingsStore store;
    ASSERT_TRUE (store.getProductSettingsFile().replaceWithText ("<VELK_GLOBAL_SETTINGS " + attributes + "/>"));
}

// Decodes the embedded PNG afresh, past SharedData, which gives an unadjusted picture to compare
// with.
juce::Image decodedSlot (int slot)
{
    const auto raw = velk::resources::skinSlotPng (slot);
    return juce::ImageFileFormat::loadFrom (raw.data, (size_t) raw.size);
}

} // namespace

TEST (ProcessorSkin, OwnsItsLookAndFeelWithTheOrangeComboText)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor processor;

    ASSERT_NE (processor.lookAndFeel, nullptr);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), processor.lookAndFeel.get());
    // Colours read as alpha, red, green, blue: 0xffffac5c is opaque with red ff, green ac and blue
    // 5c.
    EXPECT_EQ (processor.lookAndFeel->findColour (juce::ComboBox::textColourId).getARGB(), 0xffffac5cu);
    EXPECT_EQ (processor.lookAndFeel->findColour (juce::ComboBox::arrowColourId).getARGB(), 0xffd2d2d2u);

    VelkProcessor second;
    EXPECT_NE (second.lookAndFeel.get(), processor.lookAndFeel.get());
}

TEST (ProcessorSkin, InstancesShareOneStoreAndTheLastTakesItAlong)
{
    velk::test::TemporaryDataRoot root;
    // A weak pointer watches the store without owning it; a shared one would keep it alive and
    // expired() could not turn true.
    std::weak_ptr<SharedData> first;
    {
        VelkProcessor a;
        VelkProcessor b;
        ASSERT_NE (a.sharedData, nullptr);
        EXPECT_EQ (a.sharedData, b.sharedData);
        first = a.sharedData;
    }
    EXPECT_TRUE (first.expired());

    // With the old store gone, this processor has to get a new one with its pictures decoded
    // again.
    VelkProcessor c;
    ASSERT_NE (c.sharedData, nullptr);
    EXPECT_TRUE (c.sharedData->getImage (SharedData::background).isValid());
}

TEST (ProcessorSkin, StoredSkinSettingRendersThePicturesAtConstruction)
{
    velk::test::TemporaryDataRoot root;
    writeProductSettings ("Brightness=\"0.25\" Contrast=\"-0.1\"");

    VelkProcessor processor;
    EXPECT_FLOAT_EQ (processor.sharedData->getBrightness(), 0.25f);
    EXPECT_FLOAT_EQ (processor.sharedData->getContrast(), -0.1f);
    // The expected picture is adjusted once from the fresh decode, so an adjustment applied twice
    // or left out shows up.
    EXPECT_TRUE (velk::test::sameImages (processor.sharedData->getImage (SharedData::redLampOn),
                                         SharedData::adjustImage (decodedSlot (SharedData::redLampOn), 0.25f, -0.1f)));
}

TEST (ProcessorSkin, NeutralSkinSettingLeavesThePicturesAsDecoded)
{
    velk::test::TemporaryDataRoot root;
    writeProductSettings ("Brightness=\"0\" Contrast=\"0\"");

    VelkProcessor processor;
    // Zero is stored exactly, so no tolerance is needed here.
    EXPECT_EQ (processor.sharedData->getBrightness(), 0.0f);
    EXPECT_TRUE (velk::test::sameImages (processor.sharedData->getImage (SharedData::redLampOn), decodedSlot (SharedData::redLampOn)));
}
