/*
 * Builds the EQ fine-control panel: three trim sliders and the linear-phase switch, each attached
 * to its parameter and placed at a fixed position, with row captions painted behind them.
 * applyRules sets their enabled state and opacity from the ChainState on every call, whether or
 * not the panel is open.
 */
#include "EqPanel.h"

namespace orvane
{
EqPanel::EqPanel (juce::AudioProcessorValueTreeState& state, juce::LookAndFeel& knobLookAndFeel)
    : attachments (state)
{
    addControls ({ &eqLowSlider, &eqMidSlider, &eqHighSlider, &linearPhaseToggle });

    // Each slider is paired with its parameter id and given the same linear setup.
    for (auto& [slider, parameterId] : { std::pair<juce::Slider*, const char*> { &eqLowSlider, "eqlow" },
                                         { &eqMidSlider, "eqmid" },
                                         { &eqHighSlider, "eqhigh" } })
    {
        setUpLinearSlider (*slider, knobLookAndFeel, 76, 22);
        attachments.attach (*slider, parameterId);
    }

    setUpToggle (linearPhaseToggle, "LINEAR PHASE", "Studio mode: linear-phase FIR EQ (higher latency).");
    attachments.attach (linearPhaseToggle, "lineareq");
}

void EqPanel::resized()
{
    // The switch sits to the right, on the LINEAR PHASE caption row, rather than in controlColumn.
    linearPhaseToggle.setBounds (674, 118, 180, 24);
    eqLowSlider.setBounds (controlColumn, 158, 360, 28);
    eqMidSlider.setBounds (controlColumn, 196, 360, 28);
    eqHighSlider.setBounds (controlColumn, 234, 360, 28);
}

void EqPanel::showOpen (bool open, const ChainState&)
{
    for (auto* control : getControls())
        control->setVisible (open);
}

void EqPanel::applyRules (const EditorView&, bool open, const ChainState& chain)
{
    // In every state: the trims work while the EQ does. The linear-phase EQ always runs in the
    // mix chain, so its switch only means something in the live chain.
    for (auto* slider : { &eqLowSlider, &eqMidSlider, &eqHighSlider })
    {
        slider->setEnabled (chain.eqActive);
        // With the panel closed the trims are transparent, but their enabled state still tracks
        // eqActive.
        slider->setAlpha (open ? activeOpacity (chain.eqActive) : opacity::clear);
    }

    const auto linearPhaseMeansSomething = chain.eqActive && chain.liveChain;
    linearPhaseToggle.setEnabled (linearPhaseMeansSomething);
    linearPhaseToggle.setAlpha (open ? activeOpacity (linearPhaseMeansSomething) : opacity::clear);
}

void EqPanel::paintBackdrop (juce::Graphics& g, FontCache& fonts) const
{
    paintFrame (g, fonts, "EQ - FINE CONTROL", false);
    paintRowLabels (g, fonts,
                    { { "LINEAR PHASE", 82, 118, 126 },
                      { "LOW", 82, 158, 126 },
                      { "MID", 82, 196, 126 },
                      { "HIGH", 82, 234, 126 } });
}
} // namespace orvane
