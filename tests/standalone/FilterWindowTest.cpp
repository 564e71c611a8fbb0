/*
 * Drives the standalone window through its public calls and compares the outcome with the property
 * set, the processor and the editor. The placement test is plain arithmetic on made-up displays
 * and needs no screen; the fixture tests open a real window over a mock sound card and are skipped
 * without a display. Window and test share one property set: what a window writes when it closes,
 * resets or goes is read there, and a second window built on the same set shows what is restored.
 * A reset replaces the processor, so pointers taken before it must be fetched again.
 */
#include "standalone/KestrixStandaloneFilterWindow.h"

#include "processor/VelkProcessor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

// The main window: where it opens, what it writes when it closes and goes, the editor it
// shows, and how its size follows the editor's limits.
namespace
{
using kestrix::KestrixStandaloneFilterWindow;
using Display = juce::Displays::Display;

Display display (juce::Rectangle<int> total, juce::Rectangle<int> user, bool isMain)
{
    Display d;
    d.totalArea = total;
    d.userArea = user;
    d.isMain = isMain;
    return d;
}

TEST (FilterWindowPlacement, SavedPositionsAreKeptInsideTheirDisplayAndMissingOnesCentre)
{
    // A main display with a 40-pixel panel at the top, and a second one to its right.
    const juce::Array<Display> displays {
        display ({ 0, 0, 1920, 1080 }, { 0, 40, 1920, 1040 }, true),
        display ({ 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 1024 }, false),
    };

    struct Case
    {
        int savedX, savedY;          // -100: not saved
        int width, height;
        juce::Point<int> expected;
        const char* what;
    };

    // Centring 600 x 400 in the main user area gives x = 1920 / 2 - 300 = 660 and y = 40 + 1040 /
    // 2 - 200 = 360. With 601 x 401 the halves are cut to 300 and 200, so the position is the
    // same. Moving in counts back from the far edges: 1920 - 600 = 1320 and 1080 - 400 = 680 on
    // the main display, 3200 - 600 = 2600 and 1024 - 400 = 624 on the second.
    const Case cases[] = {
        { -100, -100, 600, 400, { 660, 360 }, "nothing saved: centred on the main user area" },
        { -100, 500, 600, 400, { 660, 360 }, "both coordinates must be saved" },
        { 300, -100, 601, 401, { 660, 360 }, "integer halves" },
        { 100, 200, 600, 400, { 100, 200 }, "inside: kept" },
        { 1500, 900, 600, 400, { 1320, 680 }, "over the bottom right: moved in" },
        { -300, 0, 600, 400, { 0, 40 }, "over the top left: moved in below the panel" },
        { 2500, 100, 600, 400, { 2500, 100 }, "on the second display" },
        { 3000, 900, 600, 400, { 2600, 624 }, "mostly on the second display: moved into it" },
        { 9000, 9000, 600, 400, { 2600, 624 }, "on no display: the last one takes it" },
        { 100, 100, 2000, 1200, { 0, 40 }, "larger than the area: its left and top" },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;

        // An unsaved coordinate leaves its key out of the set, so the lookup meets the same
        // situation as on a first start.
        if (c.savedX != -100)
            settings.setValue ("windowX", c.savedX);

        if (c.savedY != -100)
            settings.setValue ("windowY", c.savedY);

        const auto bounds = KestrixStandaloneFilterWindow::getWindowScreenBounds (&settings, displays, c.width, c.height);
        EXPECT_EQ (bounds.getPosition(), c.expected) << c.what;
        // The size comes back unchanged even where 2000 x 1200 does not fit the 1920 x 1040 area:
        // placement moves a window, it does not shrink it.
        EXPECT_EQ (bounds.getWidth(), c.width) << c.what;
        EXPECT_EQ (bounds.getHeight(), c.height) << c.what;
    }

    EXPECT_EQ (KestrixStandaloneFilterWindow::getWindowScreenBounds (nullptr, displays, 600, 400).getPosition(),
               juce::Point<int> (660, 360)) << "no property set";
    // Without a display there is no area to centre in, so the window lands at the origin with the
    // requested size.
    EXPECT_EQ (KestrixStandaloneFilterWindow::getWindowScreenBounds (nullptr, {}, 600, 400),
               juce::Rectangle<int> (0, 0, 600, 400)) << "no display at all";
}

//==============================================================================================
struct FilterWindowTest : public ::testing::Test
{
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can open windows
        // without asking again.
        if (! velk::test::haveDisplay())
            GTEST_SKIP() << "needs a display";
    }

    std::unique_ptr<KestrixStandaloneFilterWindow> makeWindow()
    {
        // The window works on the fixture's property set, which has to outlive it; the windows are
        // locals of the test bodies and so go first.
        auto window = std::make_unique<KestrixStandaloneFilterWindow> (
            "VELK", juce::Colours::darkgrey, &settings, false, juce::String(), nullptr,
            juce::Array<KestrixStandaloneFilterWindow::PluginInOuts>(), false,
            velk::test::mockType ({ velk::test::stereoCard() }));
        // Counting instead of quitting keeps the test process running and the window alive after
        // its close button.
        window->quitApplication = [this] { quitRequests++; };
        return window;
    }

    velk::test::TemporaryDataRoot root;
    juce::PropertySet settings;
    int quitRequests = 0;
};

TEST_F (FilterWindowTest, ShowsTheProcessorsEditorAndGivesItBackWhenItGoes)
{
    auto window = makeWindow();
    auto* processor = window->getAudioProcessor();
    ASSERT_NE (processor, nullptr);

    auto* content = window->getMainContent();
    ASSERT_NE (content, nullptr);
    auto* editor = content->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor->getActiveEditor(), editor);
    EXPECT_EQ (editor->getParentComponent(), content);
    EXPECT_EQ (content->getBounds().getWidth(), editor->getWidth()) << "the content fits the editor";
    EXPECT_EQ (content->getBounds().getHeight(), editor->getHeight());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getTitleBarHeight(), 0) << "so the Options button has no height";

    // The reset makes a new processor and editor, so the three pointers above may dangle from here
    // on. That is why everything is looked up again below.
    window->resetToDefaultState();
    EXPECT_NE (window->getAudioProcessor(), nullptr);
    ASSERT_NE (window->getMainContent(), nullptr);
    EXPECT_EQ (window->getAudioProcessor()->getActiveEditor(), window->getMainContent()->getEditor())
        << "the new processor's editor is shown";
}

TEST_F (FilterWindowTest, CloseButtonSavesTheStateBeforeQuittingAndDestructionThePosition)
{
    auto window = makeWindow();
    auto* velk = dynamic_cast<VelkProcessor*> (window->getAudioProcessor());
    ASSERT_NE (velk, nullptr);
    velk->parameter (velk::param::VcfFrequency)->setValueNotifyingHost (0.125f);

    bool stateSavedFirst = false;
    // Samples the settings at the moment of the quit request; checked afterwards, a state saved
    // too late would look the same.
    window->quitApplication = [&] { stateSavedFirst = settings.containsKey ("filterState"); quitRequests++; };

    window->closeButtonPressed();
    EXPECT_EQ (quitRequests, 1);
    EXPECT_TRUE (stateSavedFirst);
    // The quit request was merely counted, so the processor still exists and can be encoded again
    // for the comparison.
    EXPECT_EQ (settings.getValue ("filterState"), velk::test::encodedState (*velk));
    EXPECT_FALSE (settings.containsKey ("windowX")) << "the position is written when the window goes";

    window->setTopLeftPosition (123, 234);
    // Read back instead of expecting 123, 234, so the check still holds if the platform puts the
    // window elsewhere.
    const auto position = window->getPosition();
    // Destroying the window is what writes the position and the audio setup. The velk pointer must
    // not be used after this.
    window = nullptr;

    EXPECT_EQ (settings.getIntValue ("windowX"), position.x);
    EXPECT_EQ (settings.getIntValue ("windowY"), position.y);
    EXPECT_TRUE (settings.containsKey ("audioSetup")) << "the holder went with the window";

    // The next window opens there, with the saved sound.
    auto next = makeWindow();
    EXPECT_EQ (next->getPosition(), position);
    auto* restored = dynamic_cast<VelkProcessor*> (next->getAudioProcessor());
    EXPECT_FLOAT_EQ (restored->parameter (velk::param::VcfFrequency)->getValue(), 0.125f);
}

TEST_F (FilterWindowTest, ResetRemovesTheSavedStateAndStartsFromTheDefaultSound)
{
    auto window = makeWindow();
    auto* velk = dynamic_cast<VelkProcessor*> (window->getAudioProcessor());
    // Taken before the parameter is changed and with nothing saved yet, so it is the value a reset
    // has to bring back.
    const float defaultCutoff = velk->parameter (velk::param::VcfFrequency)->getValue();
    velk->parameter (velk::param::VcfFrequency)->setValueNotifyingHost (0.125f);
    // Puts the key into the settings first; otherwise its absence after the reset would prove
    // nothing.
    window->getPluginHolder()->savePluginState();

    window->resetToDefaultState();
    EXPECT_FALSE (settings.containsKey ("filterState"));
    velk = dynamic_cast<VelkProcessor*> (window->getAudioProcessor());
    ASSERT_NE (velk, nullptr);
    EXPECT_FLOAT_EQ (velk->parameter (velk::param::VcfFrequency)->getValue(), defaultCutoff);
    EXPECT_EQ (velk->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
}

TEST_F (FilterWindowTest, WindowSizesFollowTheEditorsConstrainer)
{
    auto window = makeWindow();
    auto* editor = window->getMainContent()->getEditor();
    ASSERT_NE (editor, nullptr);

    editor->setResizable (true, false);
    editor->setResizeLimits (200, 100, 2000, 1000);
    editor->getConstrainer()->setFixedAspectRatio (2.0);
    // The starting size already obeys the limits and is exactly 2:1, so later changes come from
    // the drags alone.
    editor->setSize (600, 300);

    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits apply to the editor, while the constrainer is given window bounds; the border
    // converts between the two.
    const auto border = window->getMainContent()->computeBorder();
    const auto previous = window->getBounds();

    // Dragging the top edge up by 100: the editor keeps 2:1, the bottom edge stays.
    auto bounds = previous.withTop (previous.getY() - 100);
    // checkBounds rewrites the bounds in place; the four flags name the dragged edges in the order
    // top, left, bottom, right. The editor grows from 300 to 400 high, so 2:1 asks for a width of
    // 800.
    constrainer->checkBounds (bounds, previous, { 0, 0, 10000, 10000 }, true, false, false, false);
    const auto editorArea = border.subtractedFrom (bounds);
    EXPECT_EQ (bounds.getBottom(), previous.getBottom());
    EXPECT_EQ (editorArea.getWidth(), editorArea.getHeight() * 2);
    EXPECT_EQ (editorArea.getHeight(), 400);

    // Dragging the right edge: the left edge stays, the editor's limits hold.
    bounds = previous.withWidth (5000);
    // A width of 5000 lies far beyond the editor's maximum of 2000, so the constrainer has to cut
    // it back from the right.
    constrainer->checkBounds (bounds, previous, { 0, 0, 10000, 10000 }, false, false, false, true);
    EXPECT_EQ (bounds.getX(), previous.getX());
    EXPECT_LE (border.subtractedFrom (bounds).getWidth(), 2000);
}
} // namespace
