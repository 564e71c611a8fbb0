#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The line decorations of the panels: the section-title brackets that group controls under one
// caption (upper-case names ending in T), link frames, separators and the logo's lines. Each
// paints inside its own bounds from its width and height and caches the result.

/** Shared base: caches its painting and, unless told otherwise, passes clicks through. */
class PanelLine : public juce::Component
{
public:
    explicit PanelLine (bool passesClicks = true);
};

#define VELK_PANEL_LINE(ClassName, passesClicks)                     \
    class ClassName : public PanelLine                              \
    {                                                               \
    public:                                                         \
        ClassName() : PanelLine (passesClicks) {}                   \
        void paint (juce::Graphics&) override;                      \
    };

VELK_PANEL_LINE (HORIZONTALT, true)
VELK_PANEL_LINE (MONOLEGATOT, true)
VELK_PANEL_LINE (PITCHT, true)
VELK_PANEL_LINE (MODT, true)
VELK_PANEL_LINE (OCTAVET, true)
VELK_PANEL_LINE (PWMT, true)
VELK_PANEL_LINE (SUBOSCT, true)
VELK_PANEL_LINE (ENVT, true)
VELK_PANEL_LINE (ExtraSeparator, true)
VELK_PANEL_LINE (Link, false)
VELK_PANEL_LINE (RoundedRectangleArp, false)
VELK_PANEL_LINE (ModLink, false)

#undef VELK_PANEL_LINE

class HorizontalSeparator : public PanelLine
{
public:
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }
};

/** Four thin rectangles beside the logo; takes clicks but passes none to children. */
class LogoLines : public PanelLine
{
public:
    LogoLines();
    void paint (juce::Graphics&) override;
};

/** The closed outline of ModLink for a w x h component. */
juce::Path createModLinkPath (int w, int h);
