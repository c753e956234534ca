/*
 * Declares the EQ fine-control panel, which owns three decibel sliders and a linear-phase toggle
 * bound to parameter state through its attachments, and which the editor shows, rules and paints
 * through the FinePanel overrides.
 */
#pragma once

#include "editor/FinePanel.h"
#include "editor/ValueSliders.h"

namespace orvane
{
/** EQ - FINE CONTROL: the three user EQ trims and the linear-phase switch. */
class EqPanel final : public FinePanel
{
public:
    EqPanel (juce::AudioProcessorValueTreeState& state, juce::LookAndFeel& knobLookAndFeel);

    void showOpen (bool open, const ChainState& chain) override;
    void applyRules (const EditorView& view, bool open, const ChainState& chain) override;
    void paintBackdrop (juce::Graphics& g, FontCache& fonts) const override;
    void resized() override;

    DecibelSlider eqLowSlider, eqMidSlider, eqHighSlider;
    juce::ToggleButton linearPhaseToggle;

private:
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
} // namespace orvane
