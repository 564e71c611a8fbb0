/*
 * Draws and measures the standard JUCE widgets in one colour table and one pair of typefaces. The
 * constructor registers the table's colours, and the drawing methods look them up again, either
 * here or through the component, whose own colours then take precedence. Fonts come from
 * productFont, which uses the embedded typefaces held by a shared singleton and falls back to a
 * default font when one could not be loaded. Several choices depend on component names, such as
 * "MaterialSwitch" or "NoiseType", so renaming a component can change its font, its menu's parent
 * or its columns. Combo boxes and resizable frames are left undrawn.
 */
#include "widgets/KestrixLookAndFeel.h"

#include "widgets/EmbeddedPictures.h"
#include "widgets/EmbeddedResources.h"

namespace kestrix
{

//==============================================================================================
namespace palette
{
// Built on first use and kept for the life of the program, so the reference stays valid. The array
// size is part of the type: a new row needs the count raised here and in the declaration, and a
// count larger than the rows leaves default entries that the constructor would register as well.
// Values are ARGB, so 0x80d2d2d2 is a grey at about half opacity.
const std::array<Entry, 32>& entries()
{
    static const std::array<Entry, 32> table { {
        { juce::PopupMenu::backgroundColourId, 0x00000000 },
        { juce::PopupMenu::textColourId, menuText },
        { juce::PopupMenu::highlightedBackgroundColourId, menuHighlight },
        { juce::PopupMenu::highlightedTextColourId, menuHighlightedText },
        { juce::PopupMenu::headerTextColourId, menuText },
        { juce::Label::textColourId, menuText },
        { juce::Label::textWhenEditingColourId, menuText },
        { juce::ComboBox::textColourId, comboText },
        { juce::ComboBox::arrowColourId, comboText },
        { juce::BubbleComponent::backgroundColourId, bubbleBackground },
        { juce::BubbleComponent::outlineColourId, menuOutline },
        { juce::TooltipWindow::backgroundColourId, tooltipBackground },
        { juce::TooltipWindow::textColourId, menuText },
        { juce::TextButton::buttonColourId, 0x80d2d2d2 },
        { juce::TextButton::buttonOnColourId, textButtonOn },
        { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::TextButton::textColourOnId, menuText },
        { juce::ToggleButton::textColourId, menuText },
        { juce::ToggleButton::tickColourId, menuText },
        { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::textColourId, menuText },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::highlightColourId, textEditorHighlight },
        { juce::TextEditor::highlightedTextColourId, textEditorHighlightedText },
        { juce::CaretComponent::caretColourId, caret },
        { juce::ScrollBar::thumbColourId, textEditorHighlight },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ListBox::textColourId, menuText },
        { juce::Slider::thumbColourId, sliderThumb },
        { juce::Slider::trackColourId, sliderTrack },
        { juce::Slider::backgroundColourId, sliderBackground },
    } };
    return table;
}
} // namespace palette

//==============================================================================================
namespace
{
// The typefaces live in an object the framework deletes when it shuts down, so they are gone
// before its leak detectors count what is left; a use after that builds them again.
class ProductTypefaces final : public juce::DeletedAtShutdown
{
public:
    ProductTypefaces()
        : regular (load ("OpenSans-Regular.ttf")),
          bold (load ("OpenSans-Bold.ttf"))
    {
    }

    // Clears the stored pointer, so that a later getInstance builds a new object instead of
    // returning the deleted one.
    ~ProductTypefaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr regular;
    const juce::Typeface::Ptr bold;

    // The false allows the singleton to be created again after its deletion.
    JUCE_DECLARE_SINGLETON (ProductTypefaces, false)

private:
    static juce::Typeface::Ptr load (const char* fileName)
    {
        const auto file = velk::resources::embeddedFile (fileName);
        // A resource that is not found gives a null typeface, which productFont and
        // getTypefaceForFont test for.
        if (file.data == nullptr)
            return {};
        return juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);
    }
};

JUCE_IMPLEMENT_SINGLETON (ProductTypefaces)

juce::uint8 scaledChannel (juce::uint8 value, float factor) noexcept
{
    // Cuts the fraction off: 210 * 0.86956525 = 182.6 becomes 182. Factors must stay between 0 and
    // 1, or the result may not fit in a byte.
    return (juce::uint8) (int) ((float) value * factor);
}

// Opacity is left alone, so darkening a translucent fill does not change how much shows through.
juce::Colour scaledRgb (juce::Colour colour, float factor) noexcept
{
    return juce::Colour (scaledChannel (colour.getRed(), factor), scaledChannel (colour.getGreen(), factor),
                         scaledChannel (colour.getBlue(), factor), colour.getAlpha());
}

// Boxes with these exact names get text 16 high instead of 14.
bool usesLargeComboFont (const juce::String& name)
{
    return name == "SpringType" || name == "NoiseType" || name == "Type" || name == "MaterialSwitch";
}
} // namespace

//==============================================================================================
KestrixLookAndFeel::KestrixLookAndFeel()
{
    setUsingNativeAlertWindows (true);
    // These are defaults: a colour set on a component itself still wins when the lookup goes
    // through that component.
    for (const auto& entry : palette::entries())
        setColour (entry.colourId, juce::Colour (entry.argb));
}

KestrixLookAndFeel::~KestrixLookAndFeel() = default;

std::unique_ptr<KestrixLookAndFeel> createLookAndFeel()
{
    return std::make_unique<KestrixLookAndFeel>();
}

//==============================================================================================
juce::Typeface::Ptr KestrixLookAndFeel::getRegularTypeface()
{
    return ProductTypefaces::getInstance()->regular;
}

juce::Typeface::Ptr KestrixLookAndFeel::getBoldTypeface()
{
    return ProductTypefaces::getInstance()->bold;
}

juce::Font KestrixLookAndFeel::productFont (float height, bool bold, float extraKerning)
{
    auto typeface = bold ? getBoldTypeface() : getRegularTypeface();
    // A font built from a typeface starts at the framework's default height, so the height is set
    // afterwards for both branches.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font (height, bold ? juce::Font::bold : 0);
    font.setHeight (height);
    // Kerning is a proportion of the height: 0.01 at height 16 adds 0.16 pixels between
    // characters.
    if (extraKerning != 0.0f)
        font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font KestrixLookAndFeel::withProductTypeface (const juce::Font& font)
{
    // The flags must equal bold exactly; bold combined with another style takes the regular face.
    // Height, kerning, horizontal scale and underline are carried over from the given font.
    const bool bold = font.getStyleFlags() == juce::Font::bold;
    auto result = productFont (font.getHeight(), bold, font.getExtraKerningFactor());
    result.setHorizontalScale (font.getHorizontalScale());
    if (font.isUnderlined())
        result.setUnderline (true);
    return result;
}

//==============================================================================================
int KestrixLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& scrollBar)
{
    // Twice the bar's thickness, whichever way it lies: a bar 8 wide keeps a thumb at least 16
    // long.
    return 2 * juce::jmin (scrollBar.getWidth(), scrollBar.getHeight());
}

juce::Typeface::Ptr KestrixLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The font's family name is ignored: text drawn through this look and feel gets one of the two
    // product faces, and the base class chooses only when that face failed to load.
    auto typeface = font.getStyleFlags() == juce::Font::bold ? getBoldTypeface() : getRegularTypeface();
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return typeface;
}

//==============================================================================================
void KestrixLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Scales the opacity the colour already has: 128 becomes 115 on an enabled button and 64 on a
    // disabled one.
    const float alphaFactor = button.isEnabled() ? 0.9f : 0.5f;
    auto fill = backgroundColour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (backgroundColour.getAlpha() * alphaFactor)));
    if (shouldDrawButtonAsHighlighted)
        fill = scaledRgb (fill, 0.86956525f);

    const int w = button.getWidth();
    const int h = button.getHeight();
    // The outline below is one pixel smaller than the button each way, so a button one pixel wide
    // or high would have nothing to draw.
    if (! (w - 1 > 0 && h - 1 > 0))
        return;

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    juce::Path outline;
    // A side joined to a neighbour squares both corners on it, so a row of connected buttons reads
    // as one shape. The half-pixel offset centres the one-pixel stroke on whole pixels.
    outline.addRoundedRectangle (0.5f, 0.5f, (float) (w - 1), (float) (h - 1), 3.0f, 3.0f,
                                 ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour (fill);
    g.fillPath (outline);

    // Looked up here and not on the button, so a text colour set on one button does not alter its
    // border.
    auto edge = findColour (juce::TextButton::textColourOffId);
    if (shouldDrawButtonAsDown)
        edge = scaledRgb (edge, 0.8333333f);
    g.setColour (edge);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

juce::Font KestrixLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return productFont (16.0f);
}

void KestrixLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    // The "on" text colour serves both toggle states.
    auto colour = button.findColour (juce::TextButton::textColourOnId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);

    const int w = button.getWidth();
    const int h = button.getHeight();
    // The margins shrink with the button: at 80 by 24 they are 4 above and below and 24 / 8 + 2 =
    // 5 at the sides, leaving 70 by 16 for the text.
    const int vertical = juce::jmin (4, juce::roundToInt (h * 0.5f));
    const int side = juce::jmin (juce::jmin (w, h) / 8 + 2, juce::roundToInt (font.getHeight()));
    g.drawText (button.getButtonText(), side, vertical, w - 2 * side, h - 2 * vertical,
                juce::Justification::centred, true);
}

void KestrixLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();

    if (button.hasKeyboardFocus (true))
    {
        // The palette makes this colour fully transparent, so the focus rectangle shows only where
        // a button sets its own.
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, w, h);
    }

    // Grows with the button up to a limit: a height of 24 gives min (18, 14) * 1.1 = 15.4, which
    // puts the text at x 20.
    const float tick = juce::jmin ((float) h * 0.75f, 14.0f) * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) h - tick) * 0.5f, tick, tick, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    auto colour = button.findColour (juce::ToggleButton::textColourId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);
    g.setFont (productFont (16.0f));

    const int textX = (int) tick + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, w - textX - 2, h,
                      juce::Justification::centredLeft, 10);
}

void KestrixLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y,
                                      float w, float h, bool ticked, bool, bool, bool)
{
    // The box is smaller than the area passed in: 15.4 gives a side of 10.78. The state flags
    // other than ticked are ignored, so a disabled button dims its text but not its box.
    const float side = w * 0.7f;
    const juce::Rectangle<float> box (x - 2.0f, (h - side) * 0.5f + y + 0.5f, side, side);

    g.setColour (component.findColour (juce::ToggleButton::textColourId));
    g.drawRect (box, 1.0f);

    if (ticked)
    {
        // Ticked is shown as a dot with 3 pixels free on each side of the box: a side of 10.78
        // leaves a dot of 4.78. The lower limit keeps a tiny box from asking for a negative size.
        const float dot = juce::jmax (0.0f, side - 6.0f);
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        g.fillEllipse (x + 1.0f, box.getY() + 3.0f, dot, dot);
    }
}

//==============================================================================================
void KestrixLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colours::transparentBlack);

    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    // The panel is filled with the highlight colour, because the palette's menu background colour
    // is fully transparent and would draw nothing.
    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (menuAlpha));
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (juce::Colour (palette::menuOutline));
    g.drawRoundedRectangle (area, 2.0f, 1.0f);
}

void KestrixLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                            const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto line = area.reduced (5, 0);
        // Leaves a one-pixel line in the middle: a row 9 high drops 4 pixels, draws one and has 4
        // below.
        line.removeFromTop (juce::roundToInt ((float) line.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (line.removeFromTop (1));
        return;
    }

    const auto font = getPopupMenuFont();
    const juce::Rectangle<int> r (area.getX() + 1, area.getY() + 1,
                                  juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));

    juce::Colour colour;
    if (isHighlighted)
    {
        const auto highlight = scaledRgb (findColour (juce::PopupMenu::highlightedBackgroundColourId),
                                          1.0f / (1.0f + menuHighlightDarkening));
        g.setColour (highlight.withAlpha (menuAlpha));
        // The highlight, like the tick dot further down, is placed from the graphics origin and
        // not from area, so both rely on the row being painted in its own coordinates with area
        // starting at 0, 0.
        g.fillRoundedRectangle (5.0f, 3.0f, (float) (r.getWidth() - 8), (float) (r.getHeight() - 4), 3.0f);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        // A text colour set on the item applies only while the row is not highlighted.
        colour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    }

    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);
    g.setColour (colour);

    // A square column at the left is kept for the icon or tick, whether or not the item has one,
    // so the texts line up. A row of 120 by 22 gives r 118 by 20 and s 20, and from that an icon
    // area of 12 by 12.
    const int s = juce::jmin (r.getWidth(), r.getHeight());
    if (icon != nullptr)
    {
        const juce::Rectangle<float> iconArea ((float) (area.getX() + 9), (float) (area.getY() + 5),
                                               (float) juce::jmax (0, juce::jmax (0, s - 2) - 6),
                                               (float) juce::jmax (0, juce::jmax (0, r.getHeight() - 2) - 6));
        // Larger icons are scaled down to fit, smaller ones keep their size. An item with an icon
        // shows no tick dot.
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        g.fillEllipse ((float) juce::jmax (0, s - 2) * 0.5f + 4.0f,
                       (float) juce::jmax (0, r.getHeight() - 2) * 0.5f - 2.0f + tickOffsetY, 6.0f, 6.0f);
    }

    // What is left for the text: 118 - 20 = 98 in the example row, less the arrow's width when
    // there is a submenu.
    int remaining = r.getWidth() - s;
    if (hasSubMenu)
    {
        // The arrow is sized from the font, as high as 0.65 of the ascent and 0.6 of that wide, so
        // it follows a change of menu font.
        const float a = 0.65f * font.getAscent();
        const int d = juce::jmin (remaining, (int) a);
        const float xa = (float) (r.getX() + r.getWidth() - d - 5);
        const float c = (float) r.getY() + (float) r.getHeight() * 0.5f;

        juce::Path arrow;
        arrow.addTriangle (xa, c - a * 0.5f, xa, c + a * 0.5f, xa + 0.6f * a, c);
        g.fillPath (arrow);
        remaining -= d;
    }

    // Starts 7 pixels after the icon column and gives up to 9 pixels back at the right: the
    // example row has its text from x 28 with a width of 98 - 9 = 89. Taking the smaller of the
    // two keeps the width from going negative.
    const juce::Rectangle<int> textArea (juce::roundToInt ((float) (r.getX() + s + 7)), area.getY(),
                                         juce::roundToInt ((float) (remaining - juce::jmin (remaining, 9))),
                                         juce::roundToInt ((float) r.getHeight()));
    g.setFont (font);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        // The menu's opacity constant doubles as the horizontal squeeze here, so changing it also
        // changes the width of the shortcut text.
        shortcutFont.setHorizontalScale (menuAlpha);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void KestrixLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    g.setFont (productFont (16.0f, true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The title sits at the bottom of the upper 80 percent of the row, which leaves a gap before
    // the first item: 16 of 20 pixels are used.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

// Tooltips are laid out in this font too, so a change here also resizes them.
juce::Font KestrixLookAndFeel::getPopupMenuFont()
{
    return productFont (16.0f, false, 0.01f);
}

// Draws nothing, so a menu too long for its space scrolls without arrows.
void KestrixLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool)
{
}

int KestrixLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Component* KestrixLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
    {
        // This control's menu goes four levels up, to the parent of its great-grandparent. With
        // fewer than three ancestors it falls through to the direct parent like other targets.
        if (target->getName() == "MaterialSwitch")
        {
            auto* parent = target->getParentComponent();
            auto* grandparent = parent != nullptr ? parent->getParentComponent() : nullptr;
            auto* greatGrandparent = grandparent != nullptr ? grandparent->getParentComponent() : nullptr;
            // The returned parent may itself be null, in which case the menu opens as a window of
            // its own.
            if (greatGrandparent != nullptr)
                return greatGrandparent->getParentComponent();
        }

        // The menu becomes a child of the target's parent, so it is clipped to that component. A
        // parent given in the options counts only when there is no target or the target has no
        // parent.
        if (auto* parent = target->getParentComponent())
            return parent;
    }
    return options.getParentComponent();
}

//==============================================================================================
void KestrixLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The product's boxes draw themselves.
}

juce::Font KestrixLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return productFont (usesLargeComboFont (box.getName()) ? 16.0f : 14.0f, false, 0.01f);
}

void KestrixLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text may use the full width, since no arrow is drawn. The height also sets the menu's
    // row height, through getOptionsForComboBoxPopupMenu: a box 24 high gives rows of 22.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.repaint();
}

juce::PopupMenu::Options KestrixLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The menu is at least as wide as its box, and the target component set here is what
    // getParentComponentForMenuOptions starts from.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (box.getName() == "NoiseType" ? 2 : 1)
        .withStandardItemHeight (label.getHeight());
}

//==============================================================================================
juce::Font KestrixLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto name = label.getName();
    if (name == "pluginName")
        return productFont (27.0f, true, 0.01f);
    // A label with this name keeps its own font unchanged.
    if (name == "ignoreFont")
        return label.getFont();

    const auto& own = label.getFont();
    // Only the face and the size survive: kerning, horizontal scale and underline set on the
    // label's font are dropped. The size is carried over in points, because the ratio of points to
    // pixel height differs between typefaces.
    juce::Font font (getTypefaceForFont (own));
    return font.withPointHeight (own.getHeightInPoints());
}

// Ignores the slider, so the popups of all sliders share one size; the knob's bubbles measure
// their text with this font.
juce::Font KestrixLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return productFont (14.0f, false, 0.01f);
}

//==============================================================================================
void KestrixLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    auto drawable = EmbeddedPictures::createDrawable (VectorPicture::cornerResizer);
    if (drawable == nullptr)
        return;

    // Leaves a margin of 2 pixels, so a 16 by 16 corner gets a 12 by 12 picture. At 4 pixels or
    // less the picture keeps its own size.
    if (w - 4 > 0 && h - 4 > 0)
        drawable->setTransformToFit ({ 2.0f, 2.0f, (float) (w - 4), (float) (h - 4) },
                                     juce::RectanglePlacement::stretchToFit);
    // Only the black parts of the picture take the hover or idle colour, so the embedded drawing
    // has to use black where it should change.
    drawable->replaceColour (juce::Colours::black,
                             juce::Colour (isMouseOver ? palette::resizerHover : palette::resizerIdle));
    drawable->draw (g, 1.0f);
}

void KestrixLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

//==============================================================================================
juce::TextLayout KestrixLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // Used for both measuring and drawing, so the line breaks found by getTooltipBounds are the
    // ones drawTooltip paints. Lines wrap at 400 pixels at most and are evened out in length.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, getPopupMenuFont(), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

juce::Rectangle<int> KestrixLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measured size.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The centred layout splits these extras into 9 pixels at each side and 4.5 above and below:
    // text of 100.5 by 20 makes a tip of 118 by 29.
    const int w = (int) (layout.getWidth() + 18.0f);
    const int h = (int) (layout.getHeight() + 9.0f);

    // The tip opens towards the middle of the parent: in an area 800 wide from 0, a pointer at 500
    // puts a tip 118 wide at 500 - 118 - 12 = 370, and one at 300 puts it at 324. The final step
    // moves it back inside the area if it still sticks out.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void KestrixLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    // The palette has no entry for this colour, so the base class's default applies.
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 3.0f, 1.0f);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

} // namespace kestrix
