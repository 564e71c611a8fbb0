#pragma once

#include "widgets/KestrixBox.h"
#include "widgets/KestrixButton.h"
#include "widgets/KestrixKnob.h"
#include "widgets/KestrixMidiKeyboardComponent.h"
#include "widgets/Overlays.h"
#include "widgets/PanelLines.h"
#include "widgets/RoundedBox.h"
#include "widgets/SectionBox.h"
#include "widgets/ShapeIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** Every widget of the instrument's face below the top bar: the two always-shown rows, the
    lower strip's KEYS, EXTRA and FX pages and the controls of the four effect tiles. The main
    window owns one and builds it (VelkPluginWindow::buildPanels); a rebuild sets up the same
    objects again, so nothing here is recreated except the keyboard, which needs the
    processor's keyboard state and is made by the first build.

    The labels and tick decorations are not here: they are made anew by every build and owned by
    the window's arrays. Message thread only. */
struct PanelWidgets
{
    //==========================================================================================
    // Section boxes: upper row, second row, and the two of the EXTRA page.
    SectionBox dcoSection, hpfSection, vcfSection, chorusSection;
    SectionBox lfoSection, vcaSection, envSection, glideSection, arpeggioSection;
    SectionBox voiceControlSection, chorusPlusSection;

    //==========================================================================================
    // Knobs bound to parameters: sliders, rotary knobs and multi-position switches.
    kestrix::KestrixKnob dcoLfo, dcoPwm, dcoModulation, dcoSuboscillatorVolume, dcoNoise;
    kestrix::KestrixKnob highpass;
    kestrix::KestrixKnob vcfFrequency, vcfResonance, vcfEnvelope, vcfLfo, vcfKeyboardTracking,
        vcfVelocity;
    kestrix::KestrixKnob lfoRate, lfoDelay, lfoTriggerMode;
    kestrix::KestrixKnob velocity;
    kestrix::KestrixKnob env1Attack, env1Decay, env1Sustain, env1Release;
    kestrix::KestrixKnob env2Attack, env2Decay, env2Sustain, env2Release;
    kestrix::KestrixKnob glide;
    kestrix::KestrixKnob arpeggiatorMode, arpeggiatorBarReset, arpeggiatorRange, arpeggiatorRate,
        arpeggiatorNoteOrder;

    // Lower strip: page group A (KEYS and EXTRA) and B (EXTRA).
    kestrix::KestrixKnob volume, bendDco, bendVcf;
    kestrix::KestrixKnob modDco, modVcf, octave, tune, age, unisonFat, chorusRate, chorusNoise;

    // Effect tiles (children of the routing window's tiles).
    kestrix::KestrixKnob driveAmount, driveTone, driveMix;
    kestrix::KestrixKnob echoRate, echoFeedback, echoMix;
    kestrix::KestrixKnob springPreDelay, springTone, springMix;
    kestrix::KestrixKnob phaserRate, phaserFeedback, phaserMix;

    // The wheels: knobs without a parameter, outside the window's knob list.
    kestrix::KestrixKnob pitchWheel, modWheel;

    //==========================================================================================
    // Buttons bound to parameters.
    kestrix::KestrixButton dcoPulse, dcoSaw, dcoSuboscillator;
    kestrix::KestrixButton vcfEnvelopeMode, vcfEnvelopeSource;
    kestrix::KestrixButton chorusI, chorusII;
    kestrix::KestrixButton lfoSync, vcaMode, glideLegato;
    kestrix::KestrixButton arpeggiatorEnable, arpeggiatorSync, arpeggiatorVelocity;
    kestrix::KestrixButton hold, lfoTrigger;
    kestrix::KestrixButton monophonic, legato, chorusModel;
    kestrix::KestrixButton driveEnable, echoEnable, echoSync, springEnable, phaserEnable;

    // Unbound buttons: the page tabs and the effects master switch.
    kestrix::KestrixButton keysTab, extraTab, fxTab;
    kestrix::KestrixButton fxMasterSwitch;

    //==========================================================================================
    // Selector boxes and the rounded frames they sit on.
    kestrix::KestrixBox dcoSuboscillatorOctave, lfoWave, voices, unisonAmount;
    kestrix::RoundedBox dcoSuboscillatorOctaveFrame, lfoWaveFrame, voicesFrame, unisonAmountFrame;

    //==========================================================================================
    // Pictures and decorations.
    juce::ImageComponent pitchWheelCaption { "pitchWheelCaption" };
    juce::ImageComponent modWheelCaption { "modWheelCaption" };
    juce::ImageComponent fxBackground { "fxBackground" };
    PITCHT pitchTitle;
    MODT modTitle;
    PWMT pwmTitle;
    SUBOSCT subOscTitle;
    ENVT envTitle;
    OCTAVET octaveTitle;
    MONOLEGATOT monoLegatoTitle;
    HORIZONTALT unisonLine;
    ExtraSeparator extraSeparator;
    SelectorTriangle envelopeSelector;

    // Waveform icons: above the three DCO wave buttons; beside the VCF envelope mode lever
    // (positive, negative); beside the VCA mode lever (envelope, gate).
    WaveformIcon pulseIcon, sawIcon, subIcon;
    WaveformIcon vcfPositiveIcon, vcfNegativeIcon;
    WaveformIcon vcaEnvelopeIcon, vcaGateIcon;

    // Click areas: over the three DCO wave buttons and the two chorus buttons (they hand the
    // mouse on to the button), and over the ENV section's title bar (toggles the view).
    kestrix::ClickArea pulseClickArea, sawClickArea, subClickArea, chorusIClickArea,
        chorusIIClickArea;
    kestrix::ClickArea envTitleClickArea;

    // The on-screen keyboard of the KEYS page, made by the first build.
    std::unique_ptr<kestrix::KestrixMidiKeyboardComponent> keyboard;

    //==========================================================================================
    /** The four sliders of the envelope set e (0: ENV1, 1: ENV2), attack to release. */
    std::array<kestrix::KestrixKnob*, 4> envelopeSliders (int e) noexcept
    {
        if (e == 1)
            return { &env2Attack, &env2Decay, &env2Sustain, &env2Release };
        return { &env1Attack, &env1Decay, &env1Sustain, &env1Release };
    }
};
