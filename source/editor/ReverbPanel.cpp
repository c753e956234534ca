/*
 * Builds the reverb fine-control panel: two columns of seven sliders, Live at controlColumn and
 * Flavour at x 748, each row 38 px below the last from y 128. The constructor styles all sixteen
 * sliders and binds each to a parameter, the two pre-delays included. The pre-delays then get
 * empty bounds in resized and are hidden again after every showOpen. applyRules enables the rows
 * only while the chain reports the reverbs active. paintBackdrop draws headings and row labels at
 * the same x and y as the slider rows, so layout and painting must change together.
 */
#include "ReverbPanel.h"

#include "editor/CanvasPainting.h"

namespace orvane
{
ReverbPanel::ReverbPanel (juce::AudioProcessorValueTreeState& state, juce::LookAndFeel& knobLookAndFeel)
    : attachments (state)
{
    // Row by row, the Live slider then the Flavour one; the pre-delays are never shown.
    addControls ({ &livePreDelaySlider, &flavourPreDelaySlider, &liveAmountSlider, &flavourAmountSlider,
                   &liveDecaySlider, &flavourDecaySlider, &liveDampingSlider, &flavourDampingSlider, &liveLowCutSlider,
                   &flavourLowCutSlider, &liveHiCutSlider, &flavourHiCutSlider, &liveWidthSlider, &flavourWidthSlider,
                   &liveDuckSlider, &flavourDuckSlider });

    // The amount rows bind to the "live" and "flavour" macro parameters rather than to a
    // reverb-only level; every other row binds to a per-reverb "rev…" parameter.
    const std::pair<juce::Slider*, const char*> sliders[] = {
        { &liveAmountSlider, "live" },
        { &liveDecaySlider, "revlivedecay" },
        { &livePreDelaySlider, "revlivepredelay" },
        { &liveDampingSlider, "revlivedamping" },
        { &liveLowCutSlider, "revlivelowcut" },
        { &liveHiCutSlider, "revlivehicut" },
        { &liveWidthSlider, "revlivewidth" },
        { &liveDuckSlider, "revducklive" },
        { &flavourAmountSlider, "flavour" },
        { &flavourDecaySlider, "revflavourdecay" },
        { &flavourPreDelaySlider, "revflavourpredelay" },
        { &flavourDampingSlider, "revflavourdamping" },
        { &flavourLowCutSlider, "revflavourlowcut" },
        { &flavourHiCutSlider, "revflavourhicut" },
        { &flavourWidthSlider, "revflavourwidth" },
        { &flavourDuckSlider, "revduckflavour" },
    };

    for (const auto& [slider, parameterId] : sliders)
    {
        // The pre-delays are bound here too, so their hidden sliders still track their parameters.
        setUpLinearSlider (*slider, knobLookAndFeel, 76, 22);
        attachments.attach (*slider, parameterId);
    }

    const juce::String tailWidthTip = "Stereo width for this reverb tail only (0% = mono tail, 100% = widest). "
                                      "Independent from the main WIDTH control.";
    liveWidthSlider.setTooltip (tailWidthTip);
    flavourWidthSlider.setTooltip (tailWidthTip);
}

// The order here is the on-screen row order and must match the label list in paintBackdrop, where
// the damping row is labelled COLOR; the pre-delay is left out.
std::array<juce::Slider*, 7> ReverbPanel::liveColumn()
{
    return { &liveAmountSlider, &liveDecaySlider, &liveDampingSlider, &liveLowCutSlider,
             &liveHiCutSlider,  &liveWidthSlider, &liveDuckSlider };
}

std::array<juce::Slider*, 7> ReverbPanel::flavourColumn()
{
    return { &flavourAmountSlider, &flavourDecaySlider, &flavourDampingSlider, &flavourLowCutSlider,
             &flavourHiCutSlider,  &flavourWidthSlider, &flavourDuckSlider };
}

void ReverbPanel::resized()
{
    const auto live = liveColumn();
    const auto flavour = flavourColumn();
    for (size_t row = 0; row < live.size(); ++row)
    {
        // Row 0 sits at y 128 and row 6 at 128 + 38 × 6 = 356, the same y as the DUCK label.
        const auto y = 128 + 38 * (int) row;
        live[row]->setBounds (controlColumn, y, 230, 28);
        flavour[row]->setBounds (748, y, 230, 28);
    }

    // Empty bounds give the pre-delays no area even though they were added as controls.
    livePreDelaySlider.setBounds ({});
    flavourPreDelaySlider.setBounds ({});
}

void ReverbPanel::showOpen (bool open, const ChainState&)
{
    for (auto* control : getControls())
        control->setVisible (open);

    // Runs after the loop, so the pre-delays end hidden whatever open is.
    setAllVisible ({ &livePreDelaySlider, &flavourPreDelaySlider }, false);
}

void ReverbPanel::applyRules (const EditorView& view, bool, const ChainState& chain)
{
    // In every state: the sliders work while the reverbs do; in the compact view they are clear.
    for (const auto& column : { liveColumn(), flavourColumn() })
    {
        for (auto* slider : column)
        {
            slider->setEnabled (chain.reverbActive);
            // The enabled state ignores the view; only the alpha depends on it.
            slider->setAlpha (view.advanced ? activeOpacity (chain.reverbActive) : opacity::clear);
        }
    }
}

void ReverbPanel::paintBackdrop (juce::Graphics& g, FontCache& fonts) const
{
    paintFrame (g, fonts, "REVERB - FINE CONTROL", false);
    const auto headFont = fonts.headline (13.0f);
    canvas::drawLine (g, "LIVE REVERB", palette::secondaryText, headFont, canvas::box (controlColumn, 94, 230, 22));
    canvas::drawLine (g, "FLAVOUR REVERB", palette::secondaryText, headFont, canvas::box (748, 94, 230, 22));
    paintRowLabels (g, fonts,
                    { { "LEVEL", 386, 128, 104 },
                      { "DECAY", 386, 166, 104 },
                      { "COLOR", 386, 204, 104 },
                      { "LOW-CUT", 386, 242, 104 },
                      { "HI-CUT", 386, 280, 104 },
                      { "WIDTH", 386, 318, 104 },
                      { "DUCK", 386, 356, 104 } });
}
} // namespace orvane
