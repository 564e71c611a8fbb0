#include "tests/editor/EditorWindowTestSupport.h"

namespace velk::test
{
namespace
{
using EditorScreenshots = EditorTest;

// Every page rendered through the editor at 100 % and 200 %: the scaled render is the same
// picture at twice the size (the window is scaled as a whole, nothing is laid out again).
// With VELK_SCREENSHOT_DIR set the pictures are written there as PNG files for review.
TEST_F (EditorScreenshots, EveryPageRendersAtBothScales)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELK_SCREENSHOT_DIR", {});
    const char* pageNames[] = { "keys", "extra", "fx" };

    for (int page = 0; page < 3; ++page)
    {
        processor->shownPage = page;
        window().showPage();
        window().refreshControls();
        window().refreshIndicators (true);

        juce::Image shots[2];

        for (int s = 0; s < 2; ++s)
        {
            const double scale = s == 0 ? 1.0 : 2.0;
            editor->setSize ((int) (1200 * scale), (int) (625 * scale));
            shots[s] = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ASSERT_EQ (shots[s].getWidth(), (int) (1200 * scale));

            if (folder.isNotEmpty())
            {
                const auto file = juce::File (folder).getChildFile (juce::String (pageNames[page]) + "-"
                                                                    + juce::String ((int) (scale * 100)) + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shots[s], out));
            }
        }

        // Compare a coarse grid of points: the 200 % picture at (2x, 2y) matches the 100 % one.
        int differing = 0, probed = 0;

        for (int y = 5; y < 625; y += 20)
            for (int x = 5; x < 1200; x += 20)
            {
                ++probed;
                const auto a = shots[0].getPixelAt (x, y);
                const auto b = shots[1].getPixelAt (2 * x, 2 * y);
                const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                            + std::abs (a.getBlue() - b.getBlue());
                differing += d > 90 ? 1 : 0;
            }

        EXPECT_LT (differing, probed / 10) << pageNames[page];
    }
}
} // namespace
} // namespace velk::test
