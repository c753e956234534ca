#pragma once

#include "editor/FinePanel.h"
#include "editor/ValueSliders.h"

class KavriProcessor;

namespace orvane
{
/**
    CONTROL - MODULE TOGGLES: the chain's switches (bypass, voice mode, wildcard, cupped mic, pop
    filter), Adaptive Hit's LEARN PERCUSSION with its learn buttons, and three groups of sliders:
    the transient shaper (with its enable toggle in the heading row), the path blends, and the
    chain blends with the module toggles in place of their row labels.

    The panel reaches up into its header, which is therefore drawn again over its controls.
*/
class ControlPanel final : public FinePanel
{
public:
    ControlPanel (KavriProcessor& processor, juce::LookAndFeel& knobLookAndFeel);

    void showOpen (bool open, const ChainState& chain) override;
    void applyRules (const EditorView& view, bool open, const ChainState& chain) override;
    void paintBackdrop (juce::Graphics& g, FontCache& fonts) const override;
    void resized() override;

    /** The header, drawn again over the controls that reach into it. */
    void paintHeaderOverControls (juce::Graphics& g, FontCache& fonts) const;

    /** The learn buttons show the learn window's progress, or whether their class is learned. */
    void showLearnState (int learnClass, float learnProgress, int learnedMask);

    // Switches and the Adaptive Hit learn buttons.
    juce::ToggleButton bypassToggle, voiceModeToggle, wildcardToggle, hybridFxToggle, cuppedMicToggle, popFilterToggle,
        antiFeedbackToggle, learnPercussionToggle;
    juce::TextButton learnKickButton, learnSnareButton, learnHiHatButton, clearLearnButton;
    juce::ToggleButton meterToggle;

    // TRANSIENT SHAPER, with its enable toggle in the heading row.
    juce::Label transientShaperLabel, attackLabel, sustainLabel, bandLabel, snapLabel, ceilLabel, smoothLabel;
    PercentSlider transientAttackSlider, transientSustainSlider;
    juce::Slider transientBandSlider;
    PercentSlider transientSnapSlider, transientCeilingSlider, transientSmoothSlider;
    juce::ToggleButton punchKnobToggle;

    // PATH.
    juce::Label pathLabel, antiPopLabel, makeupLabel, subHarmLabel, adaptLabel;
    PercentSlider antiPopSlider, makeupSlider, subHarmSlider, controlAdaptMixSlider;

    // CHAIN BLEND, with the module toggles in place of the row labels.
    juce::Label chainBlendLabel, eqBlendLabel, dynBlendLabel, satBlendLabel, revBlendLabel, widthBlendLabel,
        limiterBlendLabel;
    PercentSlider eqBlendSlider, dynBlendSlider, satBlendSlider, revBlendSlider, widthBlendSlider, limiterBlendSlider;
    juce::ToggleButton eqModuleToggle, dynModuleToggle, satModuleToggle, revModuleToggle, widthModuleToggle,
        limiterModuleToggle;

private:
    void setUpSwitches();
    void setUpSliderGroups (juce::LookAndFeel& knobLookAndFeel);

    KavriProcessor& processor;

    // The learn buttons' inputs when their captions were last made.
    struct LearnCaptionInputs
    {
        int learnClass = -1, learnedMask = -1;
        float learnProgress = -1.0f;
    } learnCaptionInputs;

    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanel)
};
} // namespace orvane
