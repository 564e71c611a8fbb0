#pragma once

#include "processor/KestrixParameterChoice.h"
#include "widgets/ControlMenu.h"
#include "widgets/KestrixLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** A filmstrip control bound to one parameter: a rotary knob, a vertical slider or a 3- or
    4-position switch, drawn as one frame of a strip of equal frames stacked top to bottom.

    The slider always holds the parameter's normalised value (0 to 1). Value changes reach the
    editor through the slider listener, which writes the parameter inside the drag's gesture;
    only typed entry writes the parameter here. Around the slider it adds a value display (name
    label, speech-bubble popup or fading bubble), typed entry, the lock icon, the lock and
    MIDI-learn menu, wheel stepping of discrete parameters and a left-handed mouse.

    Threads: message thread only; the parameter is read through its thread-safe getters. */
class KestrixKnob : public juce::Slider,
                    public juce::ActionBroadcaster,
                    public juce::Label::Listener,
                    public juce::MultiTimer,
                    public ControlFlags
{
public:
    class PopupDisplayComponent;
    class KestrixBubbleKnob;
    class KestrixBubbleEditValueKnob;

    explicit KestrixKnob (const juce::String& componentName = {});
    ~KestrixKnob() override;

    void setup (juce::RangedAudioParameter* parameterToUse, const juce::Image& strip, int frames,
                int x, int y, juce::Slider::SliderStyle style);
    void setImageStrip (const juce::Image& strip, int frames);
    void setPosition (int x, int y, int extraWidth, int labelXToUse, int labelOffsetToUse);
    void setImageScale (int scale);
    void setBubbleMode (int mode, juce::Component* parent);
    void setBubbleOffset (int dx, int dy);
    void setBubbleOpacity (float opacity) { bubbleOpacity = opacity; }
    void setPopupPlacement (int placement) { popupPlacement = placement; }
    void setLeftHandedMouse (bool on) { leftHandedMouse = on; }
    void enableMidiLearn() { midiLearnEnabled = true; }
    void setMenuInGrandparent() { menuInGrandparent = true; }
    void setIndexParameter (KestrixParameterChoice* choiceParameter);
    void setLocked (bool on);
    void addListeners (juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener);
    void setParameter (juce::RangedAudioParameter* parameterToUse);
    double setValueRange (double minimum, double maximum, double interval);
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    /** The editor's refresh: takes the parameter's value unless the user is dragging. */
    void updateFromParameter();
    void updateValueText();

    void buildPopupMenu();
    void handleMenuResult (int itemId);

    /** Opens the typed-entry box (Shift-click, "Edit Value"). */
    void openValueEditor();

    /** The frame `paint` draws for the current value, 0 .. lastFrame. */
    int getCurrentFrame() const;

    juce::String getTextFromValue (double value) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void timerCallback (int timerId) override;

    // Hover timer of the name label (bubble mode 0).
    static constexpr int hoverTimerId = 0;

    int imageScale = 1;
    bool menuInGrandparent = false;
    bool dragging = false;
    bool editable = false;
    juce::ImageComponent lockIcon { "lockIcon" };
    juce::Image lockImage;
    int frameWidth = 0, frameHeight = 0;
    float drawOffsetX = 0.0f;
    float labelX = 0.0f;
    float labelOffset = 10.0f;
    bool leftHandedMouse = false;
    juce::Image imageStrip;
    int frameCount = 0;
    int lastFrame = 0;
    double valueRange = 1.0;
    juce::PopupMenu popupMenu;
    juce::String parameterName;
    juce::Label nameLabel;
    juce::Font nameFont { KestrixLookAndFeel::productFont (14.0f) };
    juce::RangedAudioParameter* parameter = nullptr;
    int bubbleMode = 1;
    float bubbleOpacity = 0.95f;
    int popupDistance = 10;
    int popupArrowLength = 15;
    std::unique_ptr<PopupDisplayComponent> popupDisplay;
    std::unique_ptr<KestrixBubbleKnob> valueBubble;
    std::unique_ptr<KestrixBubbleEditValueKnob> valueEditor;
    juce::Point<float> bubbleOffset;
    juce::Component::SafePointer<juce::Component> bubbleParent; // not owned; may go before the knob
    int popupPlacement = 15;
    bool useIndexParameter = false;
    KestrixParameterChoice* indexParameter = nullptr;

private:
    void bindParameter (juce::RangedAudioParameter* parameterToUse);
    void showPopup (bool restartCloseTimer);
    void showBubble (int fadeTimerMs);
    void closeEditorSoon (int ms);
    bool wheelStepDiscrete (const juce::MouseWheelDetails& wheel);
    juce::Rectangle<int> frameArea() const;

    bool sliderHasGesture = false; // the slider saw this click's mouse-down

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixKnob)
};

/** Mode 1: the framework's speech bubble pointing at the knob; deleted when its timer fires. */
class KestrixKnob::PopupDisplayComponent : public juce::BubbleComponent,
                                           public juce::Timer
{
public:
    PopupDisplayComponent (KestrixKnob& owner, float opacity);

    void updateText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;
    void timerCallback() override;

private:
    KestrixKnob& owner;
    juce::Font font;
    juce::String text;
    float opacity;
};

/** Mode 2: a rounded box under the knob that fades in on touch and out after release. */
class KestrixKnob::KestrixBubbleKnob : public juce::Component,
                                       public juce::Timer
{
public:
    KestrixBubbleKnob (KestrixKnob& owner, float maximumOpacity);
    ~KestrixBubbleKnob() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void fadeIn();

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    juce::ComponentAnimator animator;
    KestrixKnob& owner;
    juce::Font font;
    juce::String text;
    float maxOpacity;
};

/** Typed entry: a rounded box under the knob holding a text field; Return sets the parameter. */
class KestrixKnob::KestrixBubbleEditValueKnob : public juce::Component,
                                                public juce::Timer,
                                                public juce::TextEditor::Listener
{
public:
    KestrixBubbleEditValueKnob (KestrixKnob& owner, float maximumOpacity);
    ~KestrixBubbleEditValueKnob() override;

    void setText (const juce::String& newText);
    void fadeIn();
    void fadeOut();

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    KestrixKnob& owner;
    juce::TextEditor editor;

private:
    float maxOpacity;
    juce::ComponentAnimator animator;
};

// The fades both bubbles share: 300 ms, start and end speed 1.
void fadeInToOpacity (juce::ComponentAnimator& animator, juce::Component& component, float opacity);
void fadeOutThroughProxy (juce::ComponentAnimator& animator, juce::Component& component);
// The rounded box both bubbles draw (corner 7, the bubble colours looked up from the knob).
void paintValueBubbleBox (juce::Graphics& g, juce::Component& bubble, juce::Component& knob);
} // namespace kestrix
