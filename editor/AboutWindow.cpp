/*
 * Builds and runs the information box from show() to close(). Each layout pass centres the box in
 * the component, then rebuilds the logo, the row labels and the bubble's place from that one
 * corner. mouseDown() tests clicks against the same corner, so drawing and hit areas stay aligned.
 * Clicks on the logo drive the bubble, a click on the bubble hides it, and other clicks count
 * towards closing. show() resets both counts.
 */
#include "editor/AboutWindow.h"

#include "editor/PluginNotifications.h"
#include "editor/WindowTexts.h"
#include "widgets/EmbeddedPictures.h"

namespace
{
constexpr int fadeMs = 35;
constexpr int logoTop = 11, logoHeight = 48;

// Tops are pixels below the box's top edge, not the window's. buildContent() indexes this table by
// label, so it needs one entry for each element of rows.
struct RowLayout
{
    int top, height;
    bool bold;
    float fontHeight;
};

constexpr RowLayout rowLayout[] = {
    { 73, 20, true, 16.0f },  { 93, 20, false, 12.0f },  { 125, 22, true, 14.0f },  { 141, 22, false, 14.0f },
    { 170, 22, true, 14.0f }, { 186, 32, false, 14.0f }, { 225, 22, true, 14.0f },  { 241, 22, false, 14.0f },
    { 270, 22, true, 14.0f }, { 286, 22, false, 14.0f },
};

// The logo click counts at which the bubble shows (the first) or changes its text.
constexpr int bubbleCounts[] = { 4, 6, 8, 10, 38, 42 };

juce::String rowText (int row)
{
    switch (row)
    {
        case 0: return "VELK";
        case 1: return WindowTexts::get (WindowText::versionLead) + kestrix::PluginNotifications::ownVersion
                       + WindowTexts::get (WindowText::versionMiddle) + WindowTexts::get (WindowText::versionTag) + ")";
        case 2: return WindowTexts::get (WindowText::heading1);
        case 3: return WindowTexts::get (WindowText::text1);
        case 4: return WindowTexts::get (WindowText::heading2);
        case 5: return WindowTexts::get (WindowText::text2);
        case 6: return WindowTexts::get (WindowText::heading3);
        case 7: return WindowTexts::get (WindowText::text3);
        case 8: return WindowTexts::get (WindowText::heading4);
        case 9: return WindowTexts::get (WindowText::text4);
        default: return {};
    }
}
} // namespace

// Index 0 is built in and 1 to 5 come from WindowTexts, shifted by one: the 8th logo click matches
// bubbleCounts[2], which fetches later[1], bubble2. Other indexes give an empty string.
juce::String AboutWindow::bubbleText (int index)
{
    static constexpr WindowText later[] = { WindowText::bubble1, WindowText::bubble2, WindowText::bubble3,
                                            WindowText::bubble4, WindowText::bubble5 };

    if (index == 0)
        return "You are uncommonly curious!";

    return index >= 1 && index <= 5 ? WindowTexts::get (later[index - 1]) : juce::String();
}

AboutWindow::AboutWindow()
{
    for (auto& row : rows)
    {
        // Labels would otherwise swallow clicks; this way they fall through to the window's
        // mouseDown().
        row.setJustificationType (juce::Justification::centred);
        row.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (row);
    }

    bubble.setText (bubbleText (0));
    bubble.setFont (juce::Font (14.0f));
    addChildComponent (bubble);
    // The true also covers the bubble's children, so clicks anywhere inside it reach mouseDown()
    // here.
    bubble.addMouseListener (this, true);

    setAlwaysOnTop (true);
}

AboutWindow::~AboutWindow()
{
    bubble.removeMouseListener (this);
}

void AboutWindow::show()
{
    // Laid out even if the size is unchanged, so the current text colour and texts are picked up.
    resized();
    animator.fadeIn (this, fadeMs);
    logoClicks = 0;
    outsideClicks = 0;
    closeAfterClicks = 1;
    hideBubble();
}

void AboutWindow::hideBubble()
{
    bubble.fadeOut();

    // A bubble whose fade-in has not shown a frame yet is still transparent, and its fade-out
    // leaves it alone: it must go all the same.
    if (bubble.isVisible())
    {
        bubble.setAlpha (0.0f);
        bubble.setVisible (false);
    }
}

void AboutWindow::close()
{
    // The animator fades a snapshot in the component's place, which is why the window itself can
    // be hidden straight away below.
    if (getAlpha() > 0.0f && isShowing())
        animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

void AboutWindow::resized()
{
    // In an 800 x 600 window the corner is (280, 115), which puts the logo's click band at y 126
    // to 174.
    boxX = (getWidth() - boxWidth) / 2;
    boxY = (getHeight() - boxHeight) / 2;
    buildContent();
}

void AboutWindow::buildContent()
{
    const int x = boxX, y = boxY;
    const auto ink = findColour (juce::Label::textColourId);

    // The old logo leaves the child list before the assignment below destroys it. A null drawable
    // just leaves the box without a logo.
    if (logo != nullptr)
        removeChildComponent (logo.get());

    logo = kestrix::EmbeddedPictures::createDrawable (kestrix::VectorPicture::productLogo, ink);

    if (logo != nullptr)
    {
        logo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*logo);
        logo->setTransformToFit (juce::Rectangle<int> (x, y + logoTop, boxWidth, logoHeight).toFloat(),
                                 juce::RectanglePlacement::centred);
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        const auto& layout = rowLayout[i];
        row.setFont (juce::Font (layout.fontHeight, layout.bold ? juce::Font::bold : juce::Font::plain));
        row.setColour (juce::Label::textColourId, ink);
        row.setText (rowText ((int) i), juce::dontSendNotification);
        row.setBounds (x, y + layout.top, boxWidth, layout.height);
    }

    bubble.setBounds (x + 15, y + 78, 210, 38);
    // The logo was just added again on top, so the bubble has to be raised above it, without
    // taking keyboard focus.
    bubble.toFront (false);
}

void AboutWindow::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box ((float) boxX + 1.0f, (float) boxY + 1.0f, 238.0f, 368.0f);
    g.setColour (juce::Colour (0xf2d2d2d2));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (juce::Colour (0x73969696));
    g.drawRoundedRectangle (box, 7.0f, 1.0f);
}

void AboutWindow::mouseDown (const juce::MouseEvent& event)
{
    // Measured in this box's own coordinates, whichever child was clicked.
    const auto e = event.getEventRelativeTo (this);
    const int px = e.x, py = e.y;
    // Uses the original event, because the converted one names this window as its component.
    const bool onBubble = event.eventComponent == &bubble || bubble.isParentOf (event.eventComponent);

    if (! onBubble && px >= boxX && px <= boxX + boxWidth && py >= boxY + logoTop && py <= boxY + logoTop + logoHeight)
    {
        ++logoClicks;

        if (logoClicks == bubbleCounts[0])
        {
            bubble.setText (bubbleText (0));
            bubble.fadeIn();
            bubble.sendChangeMessage();
            return;
        }

        // Later counts only swap the text. Only the 4th click fades the bubble in, so one
        // dismissed since then stays hidden until show() restarts the count.
        for (int i = 1; i < (int) std::size (bubbleCounts); ++i)
            if (logoClicks == bubbleCounts[i])
                bubble.setText (bubbleText (i));

        return;
    }

    if (onBubble)
    {
        hideBubble();
        return;
    }

    // With closeAfterClicks at 1, the first click off both logo and bubble closes the window.
    if (++outsideClicks >= closeAfterClicks)
        close();
}
