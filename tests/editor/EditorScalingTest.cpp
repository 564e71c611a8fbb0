#include "tests/editor/EditorWindowTestSupport.h"

namespace velk::test
{
namespace
{
using EditorScaling = EditorTest;

juce::String savedWindowSize (VelkProcessor& processor)
{
    processor.settingsStore.loadProductSettings();
    return juce::String (processor.settingsStore.getProductDouble ("WindowSize", -1.0));
}

// A stored scale opens the editor at the truncated size and scales the window by the same
// factor, anchored at the top left.
TEST_F (EditorScaling, StoredScaleOpensAtItsExactSize)
{
    struct Case
    {
        double scale;
        int width, height;
    };

    for (auto c : { Case { 0.5, 600, 312 }, Case { 0.75, 900, 468 }, Case { 1.0, 1200, 625 },
                    Case { 1.25, 1500, 781 }, Case { 2.0, 2400, 1250 } })
    {
        processor->windowSize = c.scale;
        reopenEditor();
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.scale;
        EXPECT_EQ (window().getBounds(), juce::Rectangle<int> (0, 0, 1200, 625));
        EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale ((float) c.scale)) << c.scale;
        EXPECT_DOUBLE_EQ (processor->windowSize, c.width / 1200.0) << c.scale;
    }
}

// A host that forces a size (outside the limits or the aspect) still gets the window scaled by
// width / 1200, clamped to 0.5 .. 2, at (0, 0).
TEST_F (EditorScaling, HostForcedSizesClampTheScale)
{
    struct Case
    {
        int width, height;
        double scale;
    };

    for (auto c : { Case { 3600, 900, 2.0 }, Case { 300, 600, 0.5 }, Case { 960, 700, 0.8 },
                    Case { 1800, 400, 1.5 } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_DOUBLE_EQ (processor->windowSize, c.scale) << c.width;
        EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale ((float) c.scale)) << c.width;
        EXPECT_EQ (window().getPosition(), juce::Point<int>());
    }

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMinimumHeight(), 312);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1250);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.92);
}

// A double click on the resize corner returns to 100 % and saves at once; one elsewhere, or a
// single click on the corner, does not.
TEST_F (EditorScaling, CornerDoubleClickReturnsToFullSize)
{
    auto* corner = editor->getResizeCorner();
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (editor->getWidth() - 18, editor->getHeight() - 18, 18, 18));

    editor->setSize (1800, 937);
    // The save of the resize series is pending; a double click elsewhere changes nothing.
    editor->mouseDown (mouseEventOn (window(), { 300.0f, 300.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    editor->mouseDown (mouseEventOn (*corner, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_EQ (editor->getTimerInterval(), VelkEditor::saveDelayMs);

    editor->mouseDown (mouseEventOn (*corner, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (editor->getTimerInterval(), VelkEditor::resetDelayMs);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->isTimerRunning(); }, 1000));

    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 625);
    EXPECT_DOUBLE_EQ (processor->windowSize, 1.0);
    EXPECT_EQ (savedWindowSize (*processor), "1");
}

// Opening the editor is followed by one save 1.5 s later; a series of resizes does not move it.
TEST_F (EditorScaling, SettingsAreSavedAfterTheFirstResizeOfASeries)
{
    const auto file = processor->settingsStore.getProductSettingsFile();
    file.deleteFile();
    processor->windowSize = 0.75;
    reopenEditor();
    file.deleteFile();

    pumpMessages (700);
    editor->setSize (1500, 781);
    pumpMessages (500);
    EXPECT_FALSE (file.existsAsFile());

    ASSERT_TRUE (pumpMessagesUntil ([&file] { return file.existsAsFile(); }, 1500));
    EXPECT_EQ (savedWindowSize (*processor), "1.25");
    EXPECT_FALSE (editor->isTimerRunning());
}
} // namespace
} // namespace velk::test
