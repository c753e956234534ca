#pragma once

#include "editor/FinePanel.h"
#include "editor/ValueSliders.h"

namespace orvane
{
/**
    REVERB - FINE CONTROL: one column of sliders per reverb, Live and Flavour (amount, decay,
    damping, low cut, high cut, tail width, ducking). The pre-delays have sliders bound to their
    parameters but are not offered.
*/
class ReverbPanel final : public FinePanel
{
public:
    ReverbPanel (juce::AudioProcessorValueTreeState& state, juce::LookAndFeel& knobLookAndFeel);

    void showOpen (bool open, const ChainState& chain) override;
    void applyRules (const EditorView& view, bool open, const ChainState& chain) override;
    void paintBackdrop (juce::Graphics& g, FontCache& fonts) const override;
    void resized() override;

    PercentSlider liveAmountSlider;
    juce::Slider liveDecaySlider, livePreDelaySlider, liveDampingSlider, liveLowCutSlider, liveHiCutSlider;
    PercentSlider liveWidthSlider, liveDuckSlider;
    PercentSlider flavourAmountSlider;
    juce::Slider flavourDecaySlider, flavourPreDelaySlider, flavourDampingSlider, flavourLowCutSlider,
        flavourHiCutSlider;
    PercentSlider flavourWidthSlider, flavourDuckSlider;

private:
    /** The offered rows, top to bottom, of each column. */
    std::array<juce::Slider*, 7> liveColumn();
    std::array<juce::Slider*, 7> flavourColumn();

    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
} // namespace orvane
