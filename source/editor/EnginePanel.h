#pragma once

#include "editor/FinePanel.h"
#include "editor/ValueSliders.h"

class KavriProcessor;

namespace orvane
{
/**
    ENGINE - FINE CONTROL: the limiter speed, response profile, output target, chain mode, Beast
    mode, venue and microphone, the three anti-feedback notches and the Adaptive Hit depth, with
    the ANALYZE readout below them (the ANALYZE button itself is the main page's and moves in
    while this panel is open).
*/
class EnginePanel final : public FinePanel
{
public:
    EnginePanel (KavriProcessor& processor, juce::LookAndFeel& knobLookAndFeel);

    void showOpen (bool open, const ChainState& chain) override;
    void applyRules (const EditorView& view, bool open, const ChainState& chain) override;
    void paintBackdrop (juce::Graphics& g, FontCache& fonts) const override;
    void resized() override;

    /** The microphone box follows "mic" without writing it back. */
    void refreshMicrophone();

    juce::ComboBox limiterSpeedBox, responseProfileBox, outputTargetBox, chainModeBox, beastModeBox, venueBox, micBox;
    PercentSlider engineAdaptMixSlider;
    FeedbackNotchSlider notchSlider1, notchSlider2, notchSlider3;

private:
    void microphoneChosen();

    KavriProcessor& processor;
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
};
} // namespace orvane
