/*
 * Paints a section frame and the grain on its two bars. SectionBox fills the bars, title and side
 * lines, and its two TextureOverlay children then paint over the bars, since children are drawn
 * after their parent. Both classes cache their painting, so the setters request a repaint.
 */
#include "widgets/SectionBox.h"

#include "widgets/KestrixLookAndFeel.h"

namespace
{
void passClicksAndCache (juce::Component& c)
{
    c.setInterceptsMouseClicks (false, false);
    c.setBufferedToImage (true);
}
} // namespace

TextureOverlay::TextureOverlay (float densityToUse)
    : density (densityToUse)
{
    passClicksAndCache (*this);
}

void TextureOverlay::setDensity (float newDensity)
{
    // An unchanged density keeps the cached image and saves redrawing the grain.
    if (newDensity != density)
    {
        density = newDensity;
        repaint();
    }
}

void TextureOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Rounded down: 210 x 23 pixels at 0.03 gives 144.9, so 144 dots. Two dots may land on the
    // same pixel.
    const int dots = (int) ((float) (w * h) * density);

    // Also catches an empty component, since nextInt needs a range above zero.
    if (dots < 1)
        return;

    // A fixed seed: the grain must not crawl when the panel repaints.
    juce::Random random (0xa11ce5ed);

    for (int i = 0; i < dots; ++i)
    {
        // The order of the three draws per dot is part of the pattern; reordering them changes the
        // grain.
        const int x = random.nextInt (w);
        const int y = random.nextInt (h);
        // Maps the random value to an alpha from 0.01 to just under 0.04.
        const float alpha = juce::jmin (random.nextFloat(), 0.9999999f) * 0.03f + 0.01f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRect (x, y, 1, 1);
    }
}

SectionBox::SectionBox()
{
    passClicksAndCache (*this);
    addAndMakeVisible (topTexture);
    addAndMakeVisible (bottomTexture);
}

void SectionBox::setColourStyle (int style)
{
    colourStyle = style;
    repaint();
}

void SectionBox::setRightBorder()
{
    rightBorder = true;
    repaint();
}

void SectionBox::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void SectionBox::resized()
{
    // The y positions and heights repeat those of the bars in paint (23 px from y = 1, 8 px from h
    // - 11) and must change together with them.
    topTexture.setBounds (2, 1, getWidth() - 3, 23);
    bottomTexture.setBounds (2, getHeight() - 11, getWidth() - 3, 8);
}

void SectionBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto bar = colourStyle == 0 ? juce::Colour (0xff8f3233)
                   : colourStyle == 1 ? juce::Colour (0xff3665ae)
                                      : juce::Colour (0xffcecbbb);
    // Ends the bars at w - 3 with a right border and at w - 1 without one, which leaves room for
    // the line at w - 1.
    const int barWidth = rightBorder ? w - 6 : w - 4;

    g.setColour (bar);
    g.fillRect (3, 1, barWidth, 23);
    g.fillRect (3, h - 11, barWidth, 8);

    // The beige bar needs dark text; the other two take light text.
    g.setColour (colourStyle == 2 ? juce::Colour (0xff2b2a27) : juce::Colour (0xfff0f0f0));
    g.setFont (kestrix::KestrixLookAndFeel::productFont (15.5f, true));
    g.drawText (title, 1, 1, w - 2, 23, juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffc7c7c7));
    g.drawLine (1.0f, 25.0f, 1.0f, (float) h - 12.0f, 1.0f);

    if (rightBorder)
        g.drawLine ((float) w - 1.0f, 25.0f, (float) w - 1.0f, (float) h - 11.0f, 1.0f);
}
