#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace kestrix
{

/** The colours the look-and-feel gives the framework's colour ids, and the few the product's
    panels and menus share with it. ARGB. */
namespace palette
{
constexpr juce::uint32 menuText = 0xff202020;          // menus, labels, tooltips, list text
constexpr juce::uint32 menuHighlight = 0xffd2d2d2;     // menu background and item highlight
constexpr juce::uint32 menuHighlightedText = 0xff151515;
constexpr juce::uint32 menuOutline = 0x73969696;       // menu and bubble outline
constexpr juce::uint32 comboText = 0xffd2d2d2;         // the look-and-feel's own combo-box text
constexpr juce::uint32 productComboText = 0xffffac5c;  // the orange the processor sets on top
constexpr juce::uint32 bubbleBackground = 0xf2d2d2d2;
constexpr juce::uint32 tooltipBackground = 0xffd2d2d2;
constexpr juce::uint32 textButtonOn = 0xff3b3b3b;
constexpr juce::uint32 textEditorHighlight = 0xffa1a1a1;
constexpr juce::uint32 textEditorHighlightedText = 0xff181818;
constexpr juce::uint32 caret = 0xff535353;
constexpr juce::uint32 sliderThumb = 0xff788593;
constexpr juce::uint32 sliderTrack = 0xff35495e;
constexpr juce::uint32 sliderBackground = 0xff18191a;
constexpr juce::uint32 resizerHover = 0xffd3d3d3;      // corner resizer under the mouse
constexpr juce::uint32 resizerIdle = 0x4cd3d3d3;

/** One colour id and its value, in the order the constructor sets them. */
struct Entry
{
    int colourId;
    juce::uint32 argb;
};

/** The whole table the constructor applies. */
const std::array<Entry, 32>& entries();
} // namespace palette

/** The one look-and-feel of a processor instance (the processor owns it; the editor and its
    windows install it; it is never the process-wide default). It draws menus, combo boxes,
    text and toggle buttons, tooltips and the window's corner resizer in the product's palette
    with the two embedded Open Sans typefaces.

    The framework resolves a font's typeface through the process-wide default look-and-feel
    only, so a plain juce::Font drawn under this look-and-feel would fall to the system font.
    Everything the product draws in its own font therefore takes its fonts from productFont or
    withProductTypeface, which carry the Open Sans typeface itself.

    Message thread, except the typeface and font helpers, which any thread may call. */
class KestrixLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestrixLookAndFeel();
    ~KestrixLookAndFeel() override;

    //==========================================================================================
    /** The process-wide Open Sans typefaces, built once from the embedded TrueType data and
        released when the framework shuts down (a later call builds them again). */
    static juce::Typeface::Ptr getRegularTypeface();
    static juce::Typeface::Ptr getBoldTypeface();

    /** Open Sans at the given height (Bold with bold true), optional extra kerning. */
    static juce::Font productFont (float height, bool bold = false, float extraKerning = 0.0f);
    /** The font in Open Sans: its height, kerning and scale kept; Bold exactly when its style
        is bold and not italic. */
    static juce::Font withProductTypeface (const juce::Font& font);

    //==========================================================================================
    // juce::LookAndFeel
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    int getDefaultMenuBarHeight() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // juce::Label::LookAndFeelMethods
    juce::Font getLabelFont (juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // juce::ResizableWindow::LookAndFeelMethods
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // juce::TooltipWindow::LookAndFeelMethods
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The tooltip's text centred in the menu font, lines balanced at most 400 wide. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    //==========================================================================================
    float menuHighlightDarkening = 0.06f;
    float menuAlpha = 1.0f;
    float tickOffsetY = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixLookAndFeel)
};

/** The processor's way to make its look-and-feel. */
std::unique_ptr<KestrixLookAndFeel> createLookAndFeel();

} // namespace kestrix
