// The product's look-and-feel: its palette, the two embedded typefaces and the fonts built on
// them, and the drawing rules that can be seen in pixels or in layout results.

#include "tests/widgets/SkinTestSupport.h"
#include "widgets/KestrixLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using kestrix::KestrixLookAndFeel;
using velk::test::pixel;

// The framework is declared before the look-and-feel, so it is up before fonts and colours are
// made and shuts down after they are gone.
class LookAndFeel : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    KestrixLookAndFeel lf;
};

TEST_F (LookAndFeel, PaletteHoldsTheProductsColours)
{
    // Colours are written as alpha, red, green, blue: 0x80d2d2d2 is a light grey at about half
    // opacity, and 0x00000000 draws nothing.
    const struct { int id; juce::uint32 argb; } expected[] = {
        { juce::PopupMenu::backgroundColourId, 0x00000000 },
        { juce::PopupMenu::textColourId, 0xff202020 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2 },
        { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
        { juce::PopupMenu::headerTextColourId, 0xff202020 },
        { juce::Label::textColourId, 0xff202020 },
        { juce::Label::textWhenEditingColourId, 0xff202020 },
        { juce::ComboBox::textColourId, 0xffd2d2d2 },
        { juce::ComboBox::arrowColourId, 0xffd2d2d2 },
        { juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2 },
        { juce::BubbleComponent::outlineColourId, 0x73969696 },
        { juce::TooltipWindow::backgroundColourId, 0xffd2d2d2 },
        { juce::TooltipWindow::textColourId, 0xff202020 },
        { juce::TextButton::buttonColourId, 0x80d2d2d2 },
        { juce::TextButton::buttonOnColourId, 0xff3b3b3b },
        { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::TextButton::textColourOnId, 0xff202020 },
        { juce::ToggleButton::textColourId, 0xff202020 },
        { juce::ToggleButton::tickColourId, 0xff202020 },
        { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xff202020 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::highlightColourId, 0xffa1a1a1 },
        { juce::TextEditor::highlightedTextColourId, 0xff181818 },
        { juce::CaretComponent::caretColourId, 0xff535353 },
        { juce::ScrollBar::thumbColourId, 0xffa1a1a1 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ListBox::textColourId, 0xff202020 },
        { juce::Slider::thumbColourId, 0xff788593 },
        { juce::Slider::trackColourId, 0xff35495e },
        { juce::Slider::backgroundColourId, 0xff18191a },
    };
    for (const auto& e : expected)
        EXPECT_EQ (lf.findColour (e.id).getARGB(), e.argb) << std::hex << e.id;
    // The loop alone would miss a colour added to the palette but not to this table; comparing the
    // counts catches that.
    EXPECT_EQ (kestrix::palette::entries().size(), std::size (expected));
}

//==============================================================================================
TEST_F (LookAndFeel, TypefacesAreOpenSansAndSharedByEveryCaller)
{
    const auto regular = KestrixLookAndFeel::getRegularTypeface();
    const auto bold = KestrixLookAndFeel::getBoldTypeface();
    // Fatal on failure, as the names and styles below are read through these pointers.
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (regular->getName(), "Open Sans");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getName(), "Open Sans");
    EXPECT_EQ (bold->getStyle(), "Bold");
    // Compares pointers: a second call has to hand out the same object, not an equal copy.
    EXPECT_EQ (KestrixLookAndFeel::getRegularTypeface(), regular);
    EXPECT_EQ (KestrixLookAndFeel::getBoldTypeface(), bold);

    // Bold only for fonts that are exactly bold.
    const struct { int style; bool bold; } rules[] = {
        { juce::Font::plain, false }, { juce::Font::bold, true }, { juce::Font::italic, false },
        { juce::Font::bold | juce::Font::italic, false },
    };
    // The style value is compared as a whole, so bold with italic counts as not bold and gets the
    // regular typeface.
    for (const auto& r : rules)
        EXPECT_EQ (lf.getTypefaceForFont (juce::Font (14.0f, r.style)), r.bold ? bold : regular) << r.style;
}

TEST_F (LookAndFeel, ProductFontsCarryOpenSansWhereAPlainFontFallsToTheSystem)
{
    // The framework asks only the default look-and-feel for a font's typeface, so a plain font
    // never reaches ours; the product's fonts carry the typeface themselves.
    EXPECT_NE (juce::Font ("KestrixKnob", "Regular", 14.0f).getTypefacePtr(), KestrixLookAndFeel::getRegularTypeface());

    // The arguments are the height, whether the font is bold, and the extra kerning.
    const auto font = KestrixLookAndFeel::productFont (13.0f, true, 0.01f);
    EXPECT_EQ (font.getTypefacePtr(), KestrixLookAndFeel::getBoldTypeface());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.01f);

    // Just the typeface is exchanged; height and horizontal scale have to survive. The italic
    // style is not exactly bold, so the regular typeface is chosen.
    const auto converted = KestrixLookAndFeel::withProductTypeface (juce::Font (11.5f, juce::Font::italic).withHorizontalScale (0.8f));
    EXPECT_EQ (converted.getTypefacePtr(), KestrixLookAndFeel::getRegularTypeface());
    EXPECT_FLOAT_EQ (converted.getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (converted.getHorizontalScale(), 0.8f);
}

TEST_F (LookAndFeel, LabelFontsFollowTheLabelsName)
{
    // The component name alone picks this font: the label's own font is never set here.
    juce::Label name ("pluginName");
    const auto nameFont = lf.getLabelFont (name);
    EXPECT_EQ (nameFont.getTypefacePtr(), KestrixLookAndFeel::getBoldTypeface());
    EXPECT_FLOAT_EQ (nameFont.getHeight(), 27.0f);
    EXPECT_FLOAT_EQ (nameFont.getExtraKerningFactor(), 0.01f);

    juce::Label ignored ("ignoreFont");
    // A font unlike the product's in family, height and style, so that a replaced font could not
    // pass for it.
    ignored.setFont (juce::Font ("Serif", 17.0f, juce::Font::italic));
    EXPECT_EQ (lf.getLabelFont (ignored), ignored.getFont());

    // The casts give the three pairs one common type, which the braced list needs; bold | italic
    // is already an int.
    for (const auto& [style, bold] : { std::pair { (int) juce::Font::plain, false }, std::pair { (int) juce::Font::bold, true },
                                      std::pair { juce::Font::bold | juce::Font::italic, false } })
    {
        juce::Label other ("any");
        other.setFont (juce::Font (13.0f, style));
        const auto font = lf.getLabelFont (other);
        EXPECT_EQ (font.getTypefacePtr(), bold ? KestrixLookAndFeel::getBoldTypeface() : KestrixLookAndFeel::getRegularTypeface());
        // Points are compared rather than heights. The factor between the two belongs to the
        // typeface, so after the exchange equal heights need not mean equal point sizes.
        EXPECT_NEAR (font.getHeightInPoints(), other.getFont().getHeightInPoints(), 1.0e-3f);
    }
}

// Uses no fixture, because the framework has to start and stop twice within the one test.
TEST (LookAndFeelLifetime, TypefacesGoWithTheFrameworkAndComeBackAfterIt)
{
    // Declared outside the block so that it survives the shutdown and can report who else still
    // holds the typeface.
    juce::Typeface::Ptr held;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        held = KestrixLookAndFeel::getRegularTypeface();
        ASSERT_NE (held, nullptr);
        // More than one reference means the shared cache holds the typeface besides this test.
        EXPECT_GT (held->getReferenceCount(), 1);
    }
    // The framework has shut down: nothing but this test holds the typeface any more.
    EXPECT_EQ (held->getReferenceCount(), 1);

    juce::ScopedJuceInitialiser_GUI again;
    const auto fresh = KestrixLookAndFeel::getRegularTypeface();
    ASSERT_NE (fresh, nullptr);
    // The old typeface is still alive in held, so its address cannot have been used again and a
    // different pointer proves a new object.
    EXPECT_NE (fresh, held);
    EXPECT_EQ (fresh->getName(), "Open Sans");
}

//==============================================================================================
TEST_F (LookAndFeel, ComboBoxesGetTheirFontsAndListColumnsByName)
{
    // Each row is a box name, its font height and its number of list columns. The name selects the
    // last two: NoiseType alone gets two columns, and LFO Wave the smaller font.
    for (const auto& [name, height, columns] : { std::tuple { "NoiseType", 16.0f, 2 }, std::tuple { "SpringType", 16.0f, 1 },
                                                std::tuple { "Type", 16.0f, 1 }, std::tuple { "MaterialSwitch", 16.0f, 1 },
                                                std::tuple { "LFO Wave", 14.0f, 1 } })
    {
        // Puts the box name into failure messages, since the checks below are the same for all
        // rows.
        SCOPED_TRACE (name);
        juce::ComboBox box (name);
        box.setSize (76, 22);
        juce::Label label;
        lf.positionComboBoxText (box, label);
        // The label starts at (1, 1), keeps the box's full width of 76 and is 2 pixels less high:
        // 22 - 2 = 20.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 76, 20));
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), height);
        EXPECT_EQ (label.getFont().getTypefacePtr(), KestrixLookAndFeel::getRegularTypeface());

        const auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getMaximumNumColumns(), columns);
        // The list is at least as wide as the box, and its rows have the height of the label
        // placed above.
        EXPECT_EQ (options.getMinimumWidth(), 76);
        EXPECT_EQ (options.getStandardItemHeight(), 20);
        EXPECT_EQ (options.getTargetComponent(), &box);
    }
}

TEST_F (LookAndFeel, MenusOpenInTheRightParent)
{
    // Builds a chain deep enough for the special case: material, parent, grandparent,
    // greatGrandparent, outer.
    juce::Component outer, greatGrandparent, grandparent, parent;
    outer.addChildComponent (greatGrandparent);
    greatGrandparent.addChildComponent (grandparent);
    grandparent.addChildComponent (parent);
    juce::Component material ("MaterialSwitch"), plain ("Other");
    parent.addChildComponent (material);
    parent.addChildComponent (plain);
    juce::Component fallback;

    // The with... calls return changed copies, so base keeps the fallback parent and no target for
    // all the checks below.
    const juce::PopupMenu::Options base = juce::PopupMenu::Options().withParentComponent (&fallback);
    // Four levels up from the box. The other target, under the same parent, opens just one level
    // up, so the component name makes the difference.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (base.withTargetComponent (&material)), &outer);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (base.withTargetComponent (&plain)), &parent);
    // With no target component, the parent already set in the options is used.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (base), &fallback);

    // A MaterialSwitch without a great-grandparent opens in its own parent.
    juce::Component shallowParent;
    juce::Component shallow ("MaterialSwitch");
    // This box has the special name but one parent only, so the walk upwards must end there and
    // not return null.
    shallowParent.addChildComponent (shallow);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (base.withTargetComponent (&shallow)), &shallowParent);
}

TEST_F (LookAndFeel, TooltipOpensAwayFromTheMouseInEachQuadrantAndStaysInside)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // The size depends on fonts, so it is measured once here and the expected positions are
    // computed from it.
    const auto size = lf.getTooltipBounds ("Volume", { 100, 100 }, parent).withZeroOrigin();
    ASSERT_GT (size.getWidth(), 18);
    ASSERT_GT (size.getHeight(), 9);
    const int w = size.getWidth(), h = size.getHeight();

    // To the right of the mouse the gap is 24 pixels and to the left 12; above and below it is 6.
    // For (900, 100) the box therefore ends at x = 888 and starts at y = 106.
    const struct { juce::Point<int> mouse; juce::Point<int> topLeft; } cases[] = {
        { { 100, 100 }, { 124, 106 } },              // left and above the centre: right of and below
        { { 900, 100 }, { 900 - w - 12, 106 } },     // right: to the left
        { { 100, 700 }, { 124, 700 - h - 6 } },      // below: above
        { { 900, 700 }, { 900 - w - 12, 700 - h - 6 } },
        { { 500, 400 }, { 524, 406 } },              // exactly the centre counts as left and above
        { { 990, 5 }, { 990 - w - 12, 11 } },
        { { 2, 795 }, { 26, 795 - h - 6 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.getTooltipBounds ("Volume", c.mouse, parent), juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, w, h))
            << c.mouse.toString();

    // Near an edge of a smaller parent area the box is pushed back inside it.
    const juce::Rectangle<int> small (0, 0, 140, 60);
    // The mouse is left of and above the centre (70, 30), so the plain rule gives a corner at (84,
    // 26), with 56 x 34 pixels left before the edges.
    const auto pushed = lf.getTooltipBounds ("Volume", { 60, 20 }, small);
    EXPECT_TRUE (small.contains (pushed));

    // A long text wraps at 400 pixels.
    const auto wide = lf.getTooltipBounds (juce::String::repeatedString ("word ", 80), { 10, 10 }, { 0, 0, 3000, 3000 });
    // The limit of 400 applies to the text; the other 18 pixels are the space beside it.
    EXPECT_LE (wide.getWidth(), 400 + 18);
    // h is the height of a tooltip with one short word, so this shows that the text was broken
    // into several lines.
    EXPECT_GT (wide.getHeight(), 3 * h);
}

//==============================================================================================
juce::Image renderInto (int w, int h, juce::Colour background, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // Painting over a known background lets a test work out translucent colours. With
    // transparentBlack the image stays clear, and alpha shows whether something was drawn.
    g.fillAll (background);
    paint (g);
    return image;
}

TEST_F (LookAndFeel, HighlightedMenuItemIsDarkenedEvenWhenInactive)
{
    for (const bool active : { true, false })
    {
        const auto image = renderInto (200, 24, juce::Colours::white, [&] (juce::Graphics& g)
        {
            // The flags are, in order: separator, active, highlighted, ticked, has a submenu.
            // Active alone varies here.
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, true, false, false, "Lock", {}, nullptr, nullptr);
        });
        // 0xd2 divided by 1.06 and truncated is 0xc6; left of the text, inside the highlight.
        EXPECT_EQ (pixel (image, 12, 12), juce::Colour (0xffc6c6c6)) << active;
        // The highlight does not reach the edge of the item: two pixels in, the background is
        // untouched.
        EXPECT_EQ (pixel (image, 2, 12), juce::Colours::white) << active;
    }

    // A separator is one line in the text colour at 0.3, half-way down.
    const auto separator = renderInto (100, 9, juce::Colours::white, [&] (juce::Graphics& g)
    {
        lf.drawPopupMenuItem (g, { 0, 0, 100, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    const auto line = pixel (separator, 50, 4);
    // The text colour has 0x20 = 32 in red, so 255 - 223 * 0.3 gives about 188 on white.
    EXPECT_NEAR (line.getRed(), 255 - (255 - 0x20) * 0.3, 2.0);
    // The rows on both sides stay white, so the line is exactly one pixel high; it also stops
    // short of the left edge.
    EXPECT_EQ (pixel (separator, 50, 3), juce::Colours::white);
    EXPECT_EQ (pixel (separator, 50, 5), juce::Colours::white);
    EXPECT_EQ (pixel (separator, 2, 4), juce::Colours::white);
}

TEST_F (LookAndFeel, TickedItemShowsItsIconInsteadOfTheTickDot)
{
    // Red does not occur in the palette's greys, so a red pixel can only come from the icon.
    juce::DrawablePath square;
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    square.setPath (path);
    square.setFill (juce::Colours::red);

    for (const bool withIcon : { false, true })
    {
        const auto image = renderInto (200, 24, juce::Colours::white, [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, true, false, "Unlock", {},
                                  withIcon ? &square : nullptr, nullptr);
        });
        // The tick dot's centre: 6 x 6 at ((22 - 2) / 2 + 4, (22 - 2) / 2 - 2).
        const auto centre = pixel (image, 17, 11);
        if (withIcon)
            EXPECT_EQ (centre, juce::Colours::red);
        else
            EXPECT_LT (centre.getBrightness(), 0.3f);
    }
}

TEST_F (LookAndFeel, TextButtonsTooSmallToOutlineDrawNothing)
{
    // A side of 1 pixel leaves no room for an outline; width, height and both together are tried.
    for (const auto& [w, h] : { std::pair { 1, 20 }, std::pair { 20, 1 }, std::pair { 1, 1 } })
    {
        juce::TextButton button ("x");
        button.setSize (w, h);
        const auto image = renderInto (w, h, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            // Highlighted and pressed are both set, so no state of the mouse may bring the drawing
            // back.
            lf.drawButtonBackground (g, button, juce::Colours::red, true, true);
        });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ (pixel (image, x, y).getAlpha(), 0);
    }

    juce::TextButton button ("x");
    button.setSize (20, 12);
    // The black background adds nothing to the blend, so the red channel is the button colour
    // times its opacity, about 156.
    const auto image = renderInto (20, 12, juce::Colours::black, [&] (juce::Graphics& g)
    {
        lf.drawButtonBackground (g, button, juce::Colour (0xffc8c8c8), true, false);
    });
    // Enabled: alpha 0.9; highlighted: each channel times 1 / 1.15, truncated (0xc8 -> 0xae).
    EXPECT_NEAR (pixel (image, 10, 6).getRed(), 0xae * 0.9, 2.0);
}

TEST_F (LookAndFeel, CornerResizerLightsUnderTheMouse)
{
    // 0x4c is 76, which is 0.3 of 255: the resizer is faint at rest and opaque with the mouse over
    // it.
    for (const auto& [over, alpha] : { std::pair { true, 0xff }, std::pair { false, 0x4c } })
    {
        const auto image = renderInto (24, 24, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            lf.drawCornerResizer (g, 24, 24, over, false);
        });
        // On the band along the bottom edge, and clear in the top-left corner.
        const auto band = pixel (image, 12, 19);
        // The image starts fully clear, so the alpha read here is the opacity of the band itself.
        EXPECT_NEAR (band.getAlpha(), alpha, 3) << over;
        // Same grey in both states. An ARGB image stores colour multiplied by alpha, so at low
        // alpha it comes back rounded, hence the tolerance.
        EXPECT_NEAR (band.getRed(), 0xd3, 3) << over;
        EXPECT_EQ (pixel (image, 3, 3).getAlpha(), 0);
    }
}

TEST_F (LookAndFeel, MenuAndButtonFontsAreOpenSansAtTheirHeights)
{
    juce::TextButton button;
    juce::Slider slider;
    // The fonts are fetched while the table is built; the button and the slider serve just as
    // arguments and keep their default state.
    const struct { juce::Font font; float height; bool bold; } fonts[] = {
        { lf.getPopupMenuFont(), 16.0f, false },
        { lf.getTextButtonFont (button, 30), 16.0f, false },
        { lf.getSliderPopupFont (slider), 14.0f, false },
    };
    for (const auto& f : fonts)
    {
        EXPECT_FLOAT_EQ (f.font.getHeight(), f.height);
        EXPECT_EQ (f.font.getTypefacePtr(), f.bold ? KestrixLookAndFeel::getBoldTypeface() : KestrixLookAndFeel::getRegularTypeface());
    }
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getExtraKerningFactor(), 0.01f);
    EXPECT_EQ (lf.getDefaultMenuBarHeight(), 24);

    juce::ScrollBar bar (true);
    // The smallest thumb expected below, 24, is twice the bar's 12 pixel thickness.
    bar.setSize (12, 300);
    EXPECT_EQ (lf.getMinimumScrollbarThumbSize (bar), 24);
}

TEST (LookAndFeelFactory, MakesANewLookAndFeelEachTime)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto a = kestrix::createLookAndFeel();
    // Both objects are alive at the same time, so different addresses prove that the factory does
    // not share one.
    auto b = kestrix::createLookAndFeel();
    ASSERT_NE (a, nullptr);
    EXPECT_NE (a.get(), b.get());
    // Making one does not install it as the framework's default; that is left to the caller.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), a.get());
}
} // namespace
