// The embedded pictures: every skin slot at the size and frame layout the controls compute
// their frames from, frames that really change and stay clear where the panel must show
// through, the frame orders of the switches, and the other embedded pictures and drawings.

#include "tests/widgets/SkinTestSupport.h"
#include "widgets/EmbeddedPictures.h"
#include "widgets/EmbeddedResources.h"
#include "widgets/SharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using velk::test::pixel;

// Width and height are those of the whole picture, with the frames stacked from top to bottom.
// Slot 1 is 110 x 14190 with 129 frames, so one frame is 110 x 110.
struct SlotCase
{
    int slot, width, height, frames;
};

// Pixel sizes and frame counts of the 41 slots.
const SlotCase slotCases[] = {
    { 0, 2400, 1250, 1 },   { 1, 110, 14190, 129 }, { 2, 94, 12126, 129 },  { 3, 50, 6966, 129 },
    { 4, 40, 40, 1 },       { 5, 40, 40, 1 },       { 6, 40, 40, 1 },       { 7, 40, 40, 1 },
    { 8, 67, 112, 1 },      { 9, 67, 112, 1 },      { 10, 1864, 358, 1 },   { 11, 460, 290, 1 },
    { 12, 460, 290, 1 },    { 13, 460, 290, 1 },    { 14, 460, 290, 1 },    { 15, 119, 15222, 129 },
    { 16, 120, 16512, 129 }, { 17, 106, 13416, 129 }, { 18, 118, 15222, 129 }, { 19, 90, 11352, 129 },
    { 20, 70, 51, 1 },      { 21, 70, 51, 1 },      { 22, 54, 128, 1 },     { 23, 54, 128, 1 },
    { 24, 246, 7998, 129 }, { 25, 100, 166, 1 },    { 26, 100, 166, 1 },    { 27, 100, 166, 1 },
    { 28, 100, 166, 1 },    { 29, 100, 166, 1 },    { 30, 100, 166, 1 },    { 31, 132, 76, 1 },
    { 32, 132, 76, 1 },     { 33, 58, 640, 4 },     { 34, 58, 480, 3 },     { 35, 160, 174, 3 },
    { 36, 58, 120, 1 },     { 37, 58, 120, 1 },     { 38, 104, 30960, 129 }, { 39, 212, 30, 1 },
    { 40, 140, 172, 1 },
};

class SkinPictures : public ::testing::Test
{
protected:
    // One share serves the whole suite, so the pictures need not be decoded for each test. The
    // tests only read from it; a change of brightness or contrast in one would reach the others.
    static void SetUpTestSuite() { store = SharedData::getInstance(); }
    // A static share would otherwise last until the program ends and keep the one store per
    // process alive beyond this suite.
    static void TearDownTestSuite() { store.reset(); }

    // Divides the real image height by the frame count of the layout. For slot 35 that is 174 / 3
    // = 58, so frame 2 starts at row 116. The frame number is not checked against the count.
    static juce::Rectangle<int> frameArea (int slot, int frame)
    {
        const auto image = store->getImage (slot);
        const int h = image.getHeight() / SharedData::getSlotLayout (slot).frames;
        return { 0, frame * h, image.getWidth(), h };
    }

    // The clipped image is a view of the strip's pixels, not a copy, and its coordinates start at
    // 0, 0, so positions found in it are relative to the frame.
    static juce::Image frameImage (int slot, int frame)
    {
        return store->getImage (slot).getClippedImage (frameArea (slot, frame));
    }

    // Where the frame's bright marks lie (pointer lines, lever handles, the fader's index
    // line): the mean position of opaque pixels whose every channel is high.
    static juce::Point<float> brightCentre (int slot, int frame)
    {
        const auto image = frameImage (slot, frame);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixel (image, x, y);
                // Testing the lowest channel keeps strongly coloured parts out: 255, 60, 60 is
                // bright in red but fails with 60. The alpha limit drops soft edges.
                if (c.getAlpha() > 0xc0 && juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 0xb0)
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        // An empty result is recorded as a failure but the method goes on, so the return below
        // must avoid dividing by 0 and gives 0, 0 instead.
        EXPECT_GT (n, 0) << "slot " << slot << " frame " << frame << " has no bright mark";
        return n > 0 ? juce::Point<float> ((float) (sx / n), (float) (sy / n)) : juce::Point<float>();
    }

    // Being inline, the static member is defined right here and needs no separate definition
    // outside the class.
    static inline std::shared_ptr<SharedData> store;
};

TEST_F (SkinPictures, EverySlotDecodesAtItsSizeAndFrameLayout)
{
    for (const auto& expected : slotCases)
    {
        SCOPED_TRACE ("slot " + std::to_string (expected.slot));
        const auto image = store->getImage (expected.slot);
        // Stops here for a missing picture, since the size checks that follow would only repeat
        // the same failure.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        // A remainder would make the frame height round down, and each later frame would be cut a
        // little further from its true place.
        EXPECT_EQ (image.getHeight() % expected.frames, 0);

        // The layout is a second source for the same numbers, and frames are cut by it, so it must
        // agree with the table as well as with the decoded picture.
        const auto layout = SharedData::getSlotLayout (expected.slot);
        EXPECT_EQ (layout.width, expected.width);
        EXPECT_EQ (layout.height, expected.height);
        EXPECT_EQ (layout.frames, expected.frames);
    }
    // Valid slots run from 0 to 40. The numbers just outside must give an invalid image and not a
    // neighbour's picture.
    EXPECT_FALSE (store->getImage (-1).isValid());
    EXPECT_FALSE (store->getImage (41).isValid());
}

TEST_F (SkinPictures, EveryStripChangesFromItsFirstToItsLastFrame)
{
    for (const auto& strip : slotCases)
    {
        // With one frame the first and the last are the same picture, so the comparison would
        // fail.
        if (strip.frames == 1)
            continue;
        SCOPED_TRACE ("slot " + std::to_string (strip.slot));
        EXPECT_FALSE (velk::test::sameImages (frameImage (strip.slot, 0), frameImage (strip.slot, strip.frames - 1)));
        if (strip.frames == 129)
        {
            // Different ends alone would also fit a strip that repeats a few pictures many times.
            // Two neighbours at the middle of 0 to 128 must differ as well.
            EXPECT_FALSE (velk::test::sameImages (frameImage (strip.slot, 63), frameImage (strip.slot, 64)));
        }
    }
}

TEST_F (SkinPictures, KnobsAreClearOutsideTheirBodySoTheScaleTicksShow)
{
    for (const int slot : { 1, 2, 3, 15, 16, 17, 18, 19 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        // Both ends and the middle of the travel, so a pointer that reaches into a corner at one
        // end would be noticed.
        for (const int frame : { 0, 64, 128 })
        {
            const auto image = frameImage (slot, frame);
            const int w = image.getWidth(), h = image.getHeight();
            // The points lie one pixel inside each corner, at 1 and 108 for a frame of 110. Width
            // and height are used separately because some of these frames are not square, such as
            // slot 15 with 119 x 118.
            for (const auto& corner : { juce::Point<int> (1, 1), { w - 2, 1 }, { 1, h - 2 }, { w - 2, h - 2 } })
                EXPECT_EQ (pixel (image, corner.x, corner.y).getAlpha(), 0);
        }
    }

    // The panel's knobs sit inside eleven ticks from -225 to +45 degrees; their outer part must
    // show between the knob and the frame's edge.
    for (const int slot : { 1, 2 })
        for (const int frame : { 0, 40, 128 })
        {
            const auto image = frameImage (slot, frame);
            const float half = (float) image.getWidth() * 0.5f;
            for (int tick = 0; tick < 11; ++tick)
            {
                // Eleven ticks leave ten steps of 27 degrees, which make up the 270 degrees from
                // -225 to +45. As y grows downwards, a growing angle turns clockwise.
                const float angle = juce::degreesToRadians (-225.0f + 27.0f * (float) tick);
                // The sample lies at nine tenths of the way to the frame's edge. In slot 1 half is
                // 55, so tick 0 at -225 degrees falls on x = 19 and y = 90, at the lower left.
                const int x = (int) std::floor (half + 0.9f * half * std::cos (angle));
                const int y = (int) std::floor (half + 0.9f * half * std::sin (angle));
                EXPECT_EQ (pixel (image, x, y).getAlpha(), 0) << "slot " << slot << " frame " << frame << " tick " << tick;
            }
        }
}

TEST_F (SkinPictures, PanelKnobPointerTurnsClockwiseFromLowerLeftToLowerRight)
{
    for (const int slot : { 1, 2 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        // Half the width serves as the centre for x and y alike, which holds because the frames of
        // slots 1 and 2 are square: 110 and 94 pixels.
        const float half = (float) store->getImage (slot).getWidth() * 0.5f;
        const auto angleOf = [&] (int frame)
        {
            const auto c = brightCentre (slot, frame);
            // The bright pointer's mean position, seen from the centre, gives the direction. The
            // result lies between -180 and 180, so the start angle of -225 comes back as 135.
            return juce::radiansToDegrees (std::atan2 (c.y - half, c.x - half));
        };
        // Angles from the positive x axis, y down: -225 (= 135) lower left, -90 up, 45 lower right.
        EXPECT_NEAR (angleOf (0), 135.0f, 8.0f);
        // One frame turns 270 / 128 = 2.1 degrees, so 64 frames add 135 to -225 and reach -90. The
        // tolerance of 8 degrees is a little less than four frames.
        EXPECT_NEAR (angleOf (64), -90.0f, 8.0f);
        EXPECT_NEAR (angleOf (128), 45.0f, 8.0f);
    }
}

TEST_F (SkinPictures, FaderTravelsUpAndLeavesTheTickLanesClear)
{
    // Larger than any row, so the first frame passes the comparison and only sets the start for
    // the next.
    float lastY = 1.0e9f;
    for (const int frame : { 0, 32, 64, 96, 128 })
    {
        const float y = brightCentre (SharedData::verticalSlider, frame).y;
        // Rows count downwards, so a fader that moves up has to give a smaller y at each step.
        EXPECT_LT (y, lastY) << "frame " << frame;
        lastY = y;
    }
    EXPECT_NEAR (brightCentre (SharedData::verticalSlider, 0).y, 204.0f, 3.0f);
    // From 204 to 26 the mark covers 178 rows in 128 steps, about 1.4 rows a frame, so the
    // tolerance of 3 allows roughly two frames.
    EXPECT_NEAR (brightCentre (SharedData::verticalSlider, 128).y, 26.0f, 3.0f);

    const auto strip = store->getImage (SharedData::verticalSlider);
    // Runs over the full height of the strip and so through all 129 frames. Columns 10 and 93 lie
    // equally far from the two edges of the 104 pixel width.
    for (int y = 0; y < strip.getHeight(); ++y)
        for (const int x : { 10, 93 })
            ASSERT_EQ (pixel (strip, x, y).getAlpha(), 0) << "row " << y << " column " << x;
}

// The checks compare mean positions of the bright marks and ask for more than 20 pixels between
// neighbouring states, so a slight difference in the drawing does not count as a move. Rows count
// downwards: a smaller y is higher up.
TEST_F (SkinPictures, SwitchFramesFollowTheChoiceIndex)
{
    // Vertical switches: choice 0 at the bottom, the highest choice at the top.
    for (const auto& [slot, frames] : { std::pair { 33, 4 }, std::pair { 34, 3 } })
        for (int frame = 1; frame < frames; ++frame)
            EXPECT_LT (brightCentre (slot, frame).y, brightCentre (slot, frame - 1).y - 20.0f)
                << "slot " << slot << " frame " << frame;

    // The horizontal switch runs left ("DOWN") to right ("UP").
    for (int frame = 1; frame < 3; ++frame)
        EXPECT_GT (brightCentre (35, frame).x, brightCentre (35, frame - 1).x + 20.0f);

    // Two-state lever: off (its normal picture) up, on down. FX master switch: on up.
    EXPECT_GT (brightCentre (SharedData::leverSwitchOn, 0).y, brightCentre (SharedData::leverSwitchOff, 0).y + 20.0f);
    // The sign is the reverse of the lever's above, because here the on picture has its mark
    // higher than the off picture.
    EXPECT_LT (brightCentre (SharedData::fxMasterOn, 0).y, brightCentre (SharedData::fxMasterOff, 0).y - 20.0f);

    // The wheel's centre mark runs from left to right and stands in the middle at frame 64.
    EXPECT_LT (brightCentre (SharedData::wheelStrip, 0).x, 100.0f);
    // The frame is 246 pixels wide, so its middle is at 123. The limits for the two ends, 100 and
    // 146, lie 23 pixels to either side of it.
    EXPECT_NEAR (brightCentre (SharedData::wheelStrip, 64).x, 123.0f, 3.0f);
    EXPECT_GT (brightCentre (SharedData::wheelStrip, 128).x, 146.0f);
}

TEST_F (SkinPictures, ButtonPairsShowTwoDifferentPictures)
{
    // Each pair is written with the on picture first. In most the on picture has the lower slot
    // number, but 32 and 31 run the other way round.
    for (const auto& [on, off] : { std::pair { 4, 5 }, { 6, 7 }, { 8, 9 }, { 20, 21 }, { 22, 23 }, { 25, 26 },
                                  { 27, 28 }, { 29, 30 }, { 32, 31 }, { 36, 37 } })
        EXPECT_FALSE (velk::test::sameImages (store->getImage (on), store->getImage (off))) << on << " / " << off;
}

TEST_F (SkinPictures, SliderAndCaptionCarryTheirFixedContrast)
{
    for (const auto& [slot, contrast] : { std::pair { 38, 0.24f }, std::pair { 39, -0.14f } })
    {
        const auto raw = velk::resources::skinSlotPng (slot);
        const auto decoded = juce::ImageFileFormat::loadFrom (raw.data, (size_t) raw.size);
        // This holds only while the store is at brightness 0 and contrast 0, when a pass adds
        // nothing to the fixed contrast.
        EXPECT_TRUE (velk::test::sameImages (store->getImage (slot), SharedData::adjustImage (decoded, 0.0f, contrast)));
        // Without this the check above would also pass if the adjuster did nothing at all to these
        // pictures.
        EXPECT_FALSE (velk::test::sameImages (store->getImage (slot), decoded));
    }
}

//==============================================================================================
TEST (EmbeddedPictures, PadlockAndTopBarPicturesHaveTheirSizes)
{
    const auto padlock = kestrix::EmbeddedPictures::getPadlockImage();
    EXPECT_EQ (padlock.getWidth(), 64);
    EXPECT_EQ (padlock.getHeight(), 64);
    // The corner must be clear and a point in the middle, three quarters of the way down, fully
    // opaque, which tells a drawn padlock from an empty or filled square.
    EXPECT_EQ (pixel (padlock, 0, 0).getAlpha(), 0);
    EXPECT_EQ (pixel (padlock, 32, 48).getAlpha(), 255);

    using kestrix::TopBarButton;
    const struct { TopBarButton button; int w, h; } buttons[] = {
        { TopBarButton::previousPreset, 42, 24 }, { TopBarButton::nextPreset, 42, 24 },
        { TopBarButton::savePreset, 62, 50 },     { TopBarButton::deletePreset, 62, 50 },
        { TopBarButton::randomizer, 62, 50 },     { TopBarButton::notifications, 40, 40 },
        { TopBarButton::options, 40, 40 },        { TopBarButton::bypass, 40, 40 },
    };
    for (const auto& b : buttons)
    {
        SCOPED_TRACE ((int) b.button);
        const auto normal = kestrix::EmbeddedPictures::getTopBarImage (b.button, false);
        const auto down = kestrix::EmbeddedPictures::getTopBarImage (b.button, true);
        // The bounds of an image start at 0, 0, so comparing rectangles checks both dimensions in
        // one step.
        EXPECT_EQ (normal.getBounds(), juce::Rectangle<int> (b.w, b.h));
        EXPECT_EQ (down.getBounds(), juce::Rectangle<int> (b.w, b.h));
        // The size is also available without the picture, and the two must not drift apart when a
        // picture is replaced.
        EXPECT_EQ (kestrix::EmbeddedPictures::getTopBarImageSize (b.button), juce::Rectangle<int> (b.w, b.h));
        // Equal sizes would let the same picture be used for both states, so the pixels have to
        // differ too.
        EXPECT_FALSE (velk::test::sameImages (normal, down));
    }
}

TEST (EmbeddedPictures, EveryDrawingParsesWithItsViewBox)
{
    using kestrix::VectorPicture;
    const struct { VectorPicture picture; const char* viewBox; } drawings[] = {
        { VectorPicture::closedPadlock, "0 0 448 512" }, { VectorPicture::openPadlock, "0 0 448 512" },
        { VectorPicture::cornerResizer, "0 0 512 512" }, { VectorPicture::productLogo, "0 0 1500 1500" },
        { VectorPicture::wordMark, "0 0 122.119 35.623" }, { VectorPicture::chatIcon, "0 0 640 512" },
        { VectorPicture::cameraIcon, "0 0 448 512" },    { VectorPicture::skyIcon, "0 0 512 512" },
        { VectorPicture::communityIcon, "0 0 512 512" }, { VectorPicture::videoIcon, "0 0 576 512" },
        { VectorPicture::settingsIcon, "0 0 640 512" },  { VectorPicture::downloadIcon, "0 0 512 512" },
        { VectorPicture::faceIcon, "0 0 496 512" },      { VectorPicture::newsIcon, "0 0 576 512" },
    };
    for (const auto& d : drawings)
    {
        SCOPED_TRACE (d.viewBox);
        const auto svg = juce::parseXML (kestrix::EmbeddedPictures::getSvgText (d.picture));
        // Text that is not well-formed XML gives a null pointer, and the next line would read
        // through it.
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), d.viewBox);
        // Well-formed XML is not enough: the framework must also be able to turn it into something
        // it can draw.
        EXPECT_NE (kestrix::EmbeddedPictures::createDrawable (d.picture), nullptr);
    }

    // The padlocks are one path each, so a menu can recolour them as a whole.
    for (const auto picture : { VectorPicture::closedPadlock, VectorPicture::openPadlock })
    {
        const auto svg = juce::parseXML (kestrix::EmbeddedPictures::getSvgText (picture));
        // A second element would be a part of its own, so the drawing would no longer be one shape
        // in one colour.
        EXPECT_EQ (svg->getNumChildElements(), 1);
        EXPECT_TRUE (svg->getChildElement (0)->hasTagName ("path"));
    }

    // The path is compared as text, so even a rewrite that draws the same shape with other spacing
    // or rounding fails here. It must also be the first child of the drawing.
    const auto resizer = juce::parseXML (kestrix::EmbeddedPictures::getSvgText (VectorPicture::cornerResizer));
    EXPECT_EQ (resizer->getChildElement (0)->getStringAttribute ("d"),
               "m386.54199 38.43001c-48.11 0-87.028 38.918-87.028 87.028v174.056h-174.056c-48.11 0-87.028 38.918-87.028 "
               "87.028s38.918 87.028 87.028 87.028h261.084c48.11 0 87.028-38.918 87.028-87.028v-261.084c0-48.137-38.891-87.028-87.028-87.028z");
}

TEST (EmbeddedPictures, RecolouredDrawingPaintsInTheGivenColour)
{
    auto drawable = kestrix::EmbeddedPictures::createDrawable (kestrix::VectorPicture::closedPadlock, juce::Colour (0xff202020));
    ASSERT_NE (drawable, nullptr);
    // 56 x 64 is the padlock's 448 x 512 view box divided by 8, so the drawing can fill the image
    // without a margin. The image starts out clear.
    juce::Image image (juce::Image::ARGB, 56, 64, true);
    {
        // The block ends the graphics context before the pixels are read below.
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 56.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    // The body's lower left, well inside the fill.
    EXPECT_EQ (pixel (image, 12, 54), juce::Colour (0xff202020));
    // A clear corner shows that the colour went into the shape alone and did not fill the area
    // behind it.
    EXPECT_EQ (pixel (image, 0, 0).getAlpha(), 0);
}
} // namespace
