/*
 * Checks the standalone program's audio and MIDI settings from the inside out: the channel and
 * label rules, the device selector with its panel, and the dialog around them. Mock device types
 * stand in for sound cards, so names, rates and buffer sizes are known in advance, whereas the
 * MIDI inputs are those of the machine. Choosing a device goes through the combo boxes to the
 * device manager, whose change message makes the selector renew its panel. Tests therefore pump
 * messages after a choice and fetch the panel again before using it.
 */
#include "standalone/StandaloneSettingsComponent.h"

#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

// The audio/MIDI settings dialog and its content: its layout with and without the input-mute
// toggle, the device selector inside it, and the device settings panel's controls.
namespace
{
using kestrix::AudioDeviceSettingsPanel;
using kestrix::KestrixAudioDeviceSelectorComponent;
using kestrix::KestrixStandalonePluginHolder;
using velk::test::MockDeviceSpec;
using velk::test::MockDeviceType;

MockDeviceSpec fourOutputCard()
{
    // Differs from the stereo card in name and outputs only, so the rates and buffer sizes offered
    // stay the same when a test switches between the two.
    auto spec = velk::test::stereoCard ("Four Out");
    spec.outputs = { "Out 1", "Out 2", "Out 3", "Out 4" };
    return spec;
}

// Gives the texts in display order, so a comparison covers the order and number of entries as
// well.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// A device manager on mock types only, opened for the product's 0 inputs and 2 outputs.
struct MockManager
{
    explicit MockManager (std::vector<std::unique_ptr<juce::AudioIODeviceType>> types, int outputs = 2)
    {
        // The types go in before initialise(), which then finds a filled list and does not create
        // the platform's own types.
        for (auto& t : types)
            manager.addAudioDeviceType (std::move (t));

        // There is no saved setup to restore, and the last argument lets the manager open a
        // default device, so a test starts with one already running if the type has any.
        manager.initialise (0, outputs, nullptr, true);
    }

    juce::AudioDeviceManager manager;
};

std::vector<std::unique_ptr<juce::AudioIODeviceType>> oneType (std::vector<MockDeviceSpec> devices)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    // Added with push_back because a unique_ptr cannot be copied out of an initialiser list.
    types.push_back (velk::test::mockType (std::move (devices)));
    return types;
}

// The members outlive the test body's local variables, so a holder made there from the settings is
// destroyed before the settings and the data root.
struct SettingsDialogTest : public ::testing::Test
{
    velk::test::TemporaryDataRoot root;
    juce::PropertySet settings;
};

//==============================================================================================
TEST (ChannelFlipRules, KeepTheActiveCountWithinTheLimits)
{
    struct Case
    {
        // Channel numbers counted from 0, turned into set bits below: { 1, 2 } becomes binary 110.
        std::vector<int> active;
        int flipped, minimum, maximum;
        std::vector<int> expected;
        const char* what;
    };

    // At the maximum, the lowest active channel decides. With 1 and 3 active, flipping 2 lies
    // above 1, so 1 goes and 2, 3 remain. With 1 and 2 active, flipping 0 lies below 1, so the
    // highest, 2, goes and 0, 1 remain. With a maximum of 0 and nothing active there is nothing to
    // push out, and the channel is still added.
    const Case cases[] = {
        { { 0, 1 }, 2, 0, 2, { 1, 2 }, "at the maximum, a higher channel pushes out the lowest" },
        { { 1, 2 }, 0, 0, 2, { 0, 1 }, "at the maximum, a lower channel pushes out the highest" },
        { { 1, 3 }, 2, 0, 2, { 2, 3 }, "a channel between the two pushes out the lowest" },
        { { 0 }, 2, 0, 2, { 0, 2 }, "below the maximum, it is added" },
        { { 0, 1 }, 1, 0, 2, { 0 }, "an active channel goes off" },
        { { 0 }, 0, 1, 2, { 0 }, "but never below the minimum" },
        { {}, 3, 0, 2, { 3 }, "from none" },
        { {}, 1, 0, 0, { 1 }, "a maximum of 0 with none active" },
    };

    for (const auto& c : cases)
    {
        juce::BigInteger channels;

        for (int i : c.active)
            channels.setBit (i);

        AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (channels, c.flipped, c.minimum, c.maximum);

        juce::BigInteger expected;

        for (int i : c.expected)
            expected.setBit (i);

        // On a failure the channels are printed in binary, with channel 0 as the rightmost digit.
        EXPECT_EQ (channels, expected) << c.what << ": " << channels.toString (2);
    }

    // The shared beginning is written once. The second pair shares even the first digit, "input
    // 1", but a number is kept whole, so the result ends in "12" and not in "2".
    EXPECT_EQ (AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair ("Out 1", "Out 2"), "Out 1 + 2");
    EXPECT_EQ (AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair ("input 11", "input 12"),
               "input 11 + 12");
}

TEST (DeviceSettingsPanel, BufferSizeTextsCountAZeroRateAs48k)
{
    // Time is samples divided by rate: 480 / 48000 is 10.0 ms, 256 / 44100 is 5.8 ms and 512 /
    // 48000 is 10.7 ms after rounding.
    EXPECT_EQ (AudioDeviceSettingsPanel::bufferSizeText (480, 0.0), "480 samples (10.0 ms)");
    EXPECT_EQ (AudioDeviceSettingsPanel::bufferSizeText (256, 44100.0), "256 samples (5.8 ms)");
    EXPECT_EQ (AudioDeviceSettingsPanel::bufferSizeText (512, 48000.0), "512 samples (10.7 ms)");
}

TEST (DeviceSelector, WithOneTypeThereIsNoTypeBoxAndThePanelStartsAt15)
{
    MockManager mock (oneType ({ velk::test::stereoCard() }));
    // The numbers are the least and most inputs, then the least and most outputs. The last
    // argument decides whether there is a MIDI output box, as the two selectors in this test show.
    KestrixAudioDeviceSelectorComponent selector (mock.manager, 0, 0, 0, 2, false);
    // The child components get their places when the size is set, so positions can be read only
    // after this call.
    selector.setSize (500, 550);

    EXPECT_EQ (selector.getDeviceTypeBox(), nullptr);
    ASSERT_NE (selector.getSettingsPanel(), nullptr);
    EXPECT_EQ (selector.getSettingsPanel()->getY(), 15);
    EXPECT_EQ (selector.getSettingsPanel()->getWidth(), 500);
    EXPECT_EQ (selector.getMidiOutputBox(), nullptr) << "the instrument produces no MIDI";

    // Two types: the type box takes a row and three spaces above the panel.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    types.push_back (velk::test::mockType ({ velk::test::stereoCard() }, "Mock A"));
    types.push_back (velk::test::mockType ({ velk::test::stereoCard ("Other") }, "Mock B"));
    MockManager two (std::move (types));
    KestrixAudioDeviceSelectorComponent withTypes (two.manager, 0, 0, 0, 2, true);
    withTypes.setSize (500, 550);

    ASSERT_NE (withTypes.getDeviceTypeBox(), nullptr);
    EXPECT_EQ (itemTexts (*withTypes.getDeviceTypeBox()), juce::StringArray ({ "Mock A", "Mock B" }));
    // At a width of 500 the box starts at 35 percent (175) and takes 60 percent (300); 24 is the
    // height of a row.
    EXPECT_EQ (withTypes.getDeviceTypeBox()->getBounds(), juce::Rectangle<int> (175, 15, 300, 24));
    // 15 at the top, 24 for the row and three spaces of 6 put the panel at 57.
    EXPECT_EQ (withTypes.getSettingsPanel()->getY(), 15 + 24 + 18);
    ASSERT_NE (withTypes.getMidiOutputBox(), nullptr);
    EXPECT_EQ (withTypes.getMidiOutputBox()->getItemText (0), "<< none >>");

    // Choosing the other type gives a panel for it.
    withTypes.getDeviceTypeBox()->setSelectedId (2, juce::sendNotificationSync);
    // The device manager announces the change by a message, so the new panel is there only once
    // messages have been handled.
    velk::test::pumpMessages();
    EXPECT_EQ (two.manager.getCurrentAudioDeviceType(), "Mock B");
    ASSERT_NE (withTypes.getSettingsPanel(), nullptr);
    EXPECT_EQ (itemTexts (*withTypes.getSettingsPanel()->getOutputDeviceBox()), juce::StringArray ({ "Other", "<< none >>" }));
    ASSERT_NE (two.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (two.manager.getCurrentAudioDevice()->getName(), "Other");
}

TEST (DeviceSelector, OffersOutputsOnlyAndTheFourOutputChannelRule)
{
    MockManager mock (oneType ({ velk::test::stereoCard(), fourOutputCard() }));
    KestrixAudioDeviceSelectorComponent selector (mock.manager, 0, 0, 0, 2, false);
    selector.setSize (500, 550);
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (panel->getInputDeviceBox(), nullptr);
    EXPECT_EQ (panel->getInputLevelMeter(), nullptr);
    EXPECT_EQ (panel->getInputChannelList(), nullptr);

    auto* outputBox = panel->getOutputDeviceBox();
    ASSERT_NE (outputBox, nullptr);
    EXPECT_EQ (itemTexts (*outputBox), juce::StringArray ({ "Mock Card", "Four Out", "<< none >>" }));
    EXPECT_EQ (outputBox->getText(), "Mock Card");
    ASSERT_NE (panel->getTestButton(), nullptr);
    EXPECT_TRUE (panel->getTestButton()->isEnabled());
    ASSERT_NE (panel->getOutputChannelList(), nullptr);
    EXPECT_EQ (panel->getOutputChannelList()->getItemNames(), juce::StringArray ({ "Out 1", "Out 2" }))
        << "channels one by one, not as pairs";
    ASSERT_NE (panel->getSampleRateBox(), nullptr);
    EXPECT_EQ (itemTexts (*panel->getSampleRateBox()), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    ASSERT_NE (panel->getBufferSizeBox(), nullptr);
    // The item ids of this box are the buffer sizes themselves, which is why 128 can be selected
    // by its number further down.
    EXPECT_EQ (panel->getBufferSizeBox()->getSelectedId(), 256);

    // The four-output device: with outputs 1 and 2 active, enabling 3 switches 1 off.
    outputBox->setSelectedId (2, juce::sendNotificationSync);
    velk::test::pumpMessages();
    ASSERT_NE (mock.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (mock.manager.getCurrentAudioDevice()->getName(), "Four Out");
    // The earlier pointer belongs to the panel of the previous device and must not be used after
    // the switch.
    panel = selector.getSettingsPanel();
    ASSERT_NE (panel->getOutputChannelList(), nullptr);
    EXPECT_EQ (panel->getOutputChannelList()->getItemNames().size(), 4);
    // 3 is binary 11, so channels 0 and 1 are active, which are "Out 1" and "Out 2".
    EXPECT_EQ (mock.manager.getAudioDeviceSetup().outputChannels, juce::BigInteger (3));

    // Rows count from 0, so this is "Out 3". With two channels allowed and two active, the lowest
    // goes off and binary 011 becomes 110, which is 6.
    panel->getOutputChannelList()->flipEnablement (2);
    velk::test::pumpMessages();
    EXPECT_EQ (mock.manager.getAudioDeviceSetup().outputChannels, juce::BigInteger (6));
    EXPECT_EQ (mock.manager.getCurrentAudioDevice()->getActiveOutputChannels(), juce::BigInteger (6));

    // A buffer size chosen in its box reaches the device.
    velk::test::pumpMessages();
    panel = selector.getSettingsPanel();
    panel->getBufferSizeBox()->setSelectedId (128, juce::sendNotificationSync);
    EXPECT_EQ (mock.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);

    // "<< none >>" closes the output; the Test button goes grey and the advanced boxes go.
    velk::test::pumpMessages();
    panel = selector.getSettingsPanel();
    // The "<< none >>" entry has the id -1, while the devices are numbered from 1 in list order.
    panel->getOutputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    velk::test::pumpMessages();
    EXPECT_EQ (mock.manager.getCurrentAudioDevice(), nullptr);
    panel = selector.getSettingsPanel();
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "<< none >>");
    EXPECT_FALSE (panel->getTestButton()->isEnabled());
    EXPECT_EQ (panel->getSampleRateBox(), nullptr);
    EXPECT_EQ (panel->getOutputChannelList(), nullptr);
}

TEST (DeviceSelector, AZeroRateDeviceLabelsBuffersAt48k)
{
    auto spec = velk::test::stereoCard ("Zero Rate");
    // The device still opens but gives 0 as its rate, which could not be divided by; 480 samples
    // at the assumed 48000 make exactly 10.0 ms.
    spec.reportsZeroRate = true;
    spec.bufferSizes = { 480 };
    spec.defaultBufferSize = 480;
    MockManager mock (oneType ({ spec }));
    KestrixAudioDeviceSelectorComponent selector (mock.manager, 0, 0, 0, 2, false);
    selector.setSize (500, 550);

    auto* sizes = selector.getSettingsPanel()->getBufferSizeBox();
    ASSERT_NE (sizes, nullptr);
    EXPECT_EQ (sizes->getItemText (0), "480 samples (10.0 ms)");
}

TEST (DeviceSelector, ATypeWithoutDevicesOffersOnlyNone)
{
    // One type with an empty device list, which is different from having no type: the panel must
    // still appear.
    MockManager mock (oneType ({}));
    KestrixAudioDeviceSelectorComponent selector (mock.manager, 0, 0, 0, 2, false);
    selector.setSize (500, 550);

    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOutputDeviceBox(), nullptr);
    EXPECT_EQ (itemTexts (*panel->getOutputDeviceBox()), juce::StringArray ({ "<< none >>" }));
    EXPECT_FALSE (panel->getTestButton()->isEnabled());
    // The MIDI inputs come from the machine, so the count is compared with what the machine
    // reports now rather than with a fixed number.
    EXPECT_EQ (selector.getMidiInputList().getDevices().size(), juce::MidiInput::getAvailableDevices().size());
}

TEST (DeviceSelector, AnEmptyMidiInputListSaysSo)
{
    MockManager mock (oneType ({ velk::test::stereoCard() }));
    KestrixAudioDeviceSelectorComponent selector (mock.manager, 0, 0, 0, 2, false);
    selector.setSize (500, 550);
    auto& list = selector.getMidiInputList();

    if (! list.getDevices().isEmpty())
        GTEST_SKIP() << "this machine has MIDI inputs";

    // The grey text must show over the list's own viewport, in the top half.
    const auto picture = list.createComponentSnapshot (list.getLocalBounds());
    int greyPixels = 0;

    for (int y = 0; y < picture.getHeight() / 2; ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            // Grey means that red and green, and green and blue, lie less than 8 apart, and green
            // above 0x60 keeps dark greys out: (0x80, 0x80, 0x80) counts, (0x20, 0x20, 0x20) does
            // not.
            greyPixels += (std::abs (c.getRed() - c.getGreen()) < 8 && std::abs (c.getGreen() - c.getBlue()) < 8
                           && c.getGreen() > 0x60) ? 1 : 0;
        }

    EXPECT_GT (greyPixels, 20) << "\"(No MIDI inputs available)\" is drawn";
}

//==============================================================================================
TEST_F (SettingsDialogTest, WithTheInstrumentThereIsNoMuteToggleAndTheDialogIsAsHighAsTheSelector)
{
    auto holder = velk::test::makeHolder (settings);
    KestrixStandalonePluginHolder::SettingsComponent content (*holder, holder->deviceManager, 0, 2);
    content.setSize (500, 550);
    // Reduces the height to the content and keeps the width, which is why 500 is still expected
    // below while 550 is not.
    content.setToRecommendedSize();

    // The button object exists in either case; what matters is that it was never added to the
    // content.
    EXPECT_FALSE (content.getMuteButton().isShowing() || content.getMuteButton().getParentComponent() != nullptr);
    EXPECT_EQ (content.getWidth(), 500);
    EXPECT_EQ (content.getDeviceSelector().getY(), 0);
    EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight());
    EXPECT_GT (content.getHeight(), 100);
    EXPECT_LT (content.getHeight(), 550) << "shrunk to what the selector needs";
}

TEST_F (SettingsDialogTest, WithAnInputAndAnOutputTheToggleSitsAboveTheSelectorAndMutesAtOnce)
{
    auto holder = velk::test::makeHolder (settings);
    // Set before the content is built, together with the two inputs passed to it, to create a case
    // that the product with its 0 inputs does not have.
    holder->processorHasPotentialFeedbackLoop = true;

    KestrixStandalonePluginHolder::SettingsComponent content (*holder, holder->deviceManager, 2, 2);
    content.setSize (500, 550);
    content.setToRecommendedSize();

    auto& toggle = content.getMuteButton();
    EXPECT_EQ (toggle.getParentComponent(), &content);
    // The toggle begins at 12 and is 24 high, so the selector starts at 36 and the content is 36
    // higher than the selector.
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (175, 12, 300, 24));
    EXPECT_EQ (content.getDeviceSelector().getY(), 36);
    EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight() + 36);
    EXPECT_TRUE (toggle.getToggleState()) << "shows the holder's mute state";

    // triggerClick() only posts the click; the button changes while the messages are pumped.
    toggle.triggerClick();
    velk::test::pumpMessages();
    EXPECT_FALSE (toggle.getToggleState());
    // The mute state is held as a Value for the interface and as a flag in the holder. Both are
    // checked, since one click has to change the two together.
    EXPECT_FALSE ((bool) holder->getMuteInputValue().getValue());
    EXPECT_FALSE (holder->muteInput.load()) << "the audio input is unmuted at once";
}

TEST_F (SettingsDialogTest, OpensAsAModalDialogThatEscapeCloses)
{
    if (! velk::test::haveDisplay())
        GTEST_SKIP() << "needs a display";

    auto holder = velk::test::makeHolder (settings);
    holder->showAudioSettingsDialog();

    juce::DialogWindow* dialog = nullptr;

    // The call that opens the dialog returns nothing, so the window is looked up among those on
    // the desktop.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = d;

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());

    auto* content = dynamic_cast<KestrixStandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (content->getHeight(), content->getDeviceSelector().getHeight());

    // A picture to look at, and the background it paints.
    const auto picture = content->createComponentSnapshot (content->getLocalBounds());
    // Looks at a point 2 pixels in from the lower left corner, away from the controls, where the
    // plain background shows.
    EXPECT_EQ (picture.getPixelAt (2, content->getHeight() - 2),
               content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // A FileOutputStream appends to a file that exists, so the picture of an earlier run is
    // removed first.
    juce::File (VELK_BINARY_DIR).getChildFile ("tests/standalone/audio_settings.png").deleteFile();
    juce::FileOutputStream out (juce::File (VELK_BINARY_DIR).getChildFile ("tests/standalone/audio_settings.png"));
    juce::PNGImageFormat().writeImageToStream (picture, out);

    // Becomes null when the dialog is deleted, whereas the plain pointer would be left dangling
    // and could not be tested.
    juce::Component::SafePointer<juce::Component> watch (dialog);
    // Called through Component, where keyPressed() is public; being virtual, it still reaches the
    // dialog's own handling.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Closing a modal dialog finishes through messages, so they must run before the pointer is
    // looked at.
    velk::test::pumpMessages (200);
    EXPECT_EQ (watch.getComponent(), nullptr) << "Escape closes the dialog and it deletes itself";
}
} // namespace
