/*
 * Builds the header's nine text buttons, places them on the canvas, and on each refresh sets their
 * visibility, captions and toggle states from the editor view; it also paints the title beneath
 * them. showView is the per-refresh path: the editor passes its view and whether the updates page
 * is up, and the header only reflects them, since the buttons' clicks are handled elsewhere. The
 * captions are shared constants, so a refresh does not build new strings.
 */
#include "HeaderBar.h"

#include "editor/CanvasPainting.h"

namespace orvane
{
namespace
{
    // Made once: the refresh sets these captions on every tick.
    namespace captions
    {
        const juce::String showAdvanced ("SHOW ADVANCED");
        const juce::String hideAdvanced ("HIDE ADVANCED");
        const juce::String engine ("ENGINE");
        const juce::String output ("OUTPUT");
        const juce::String eq ("EQ");
        const juce::String reverb ("REVERB");
        const juce::String help ("?");
        const juce::String closeHelp ("X");
        const juce::String updates ("UPDATES");
    } // namespace captions
} // namespace

HeaderBar::HeaderBar()
{
    addControls ({ &closeButton, &showAdvancedButton, &engineButton, &outputButton, &controlButton, &eqButton,
                   &reverbButton, &updatesButton, &infoButton });

    // For some buttons the caption given here is replaced by showView; INFO, for example, reads
    // "?" or "X" after the first refresh.
    setUpTextButton (showAdvancedButton, "SHOW ADVANCED", palette::buttons::standard, true);
    setUpTextButton (engineButton, "ENGINE", palette::buttons::standard, true);
    setUpTextButton (outputButton, "OUTPUT", palette::buttons::standard, true);
    setUpTextButton (eqButton, "EQ", palette::buttons::standard, true);
    setUpTextButton (reverbButton, "REVERB", palette::buttons::standard, true);
    setUpTextButton (controlButton, "CONTROL", palette::buttons::standard, true);
    setUpTextButton (closeButton, "CLOSE", palette::buttons::standard);
    setUpTextButton (infoButton, "INFO", palette::buttons::standard, true);
    setUpTextButton (updatesButton, "UPDATES", palette::buttons::mixMaster, true);
}

void HeaderBar::resized()
{
    showAdvancedButton.setBounds (34, 18, 156, 28);
    engineButton.setBounds (346, 20, 98, 24);
    outputButton.setBounds (452, 20, 98, 24);
    eqButton.setBounds (558, 20, 98, 24);
    reverbButton.setBounds (664, 20, 98, 24);
    // CONTROL is wider, 124 units against 98, but keeps the 8-unit gap the module buttons share
    // (REVERB ends at 762, CONTROL starts at 770).
    controlButton.setBounds (770, 20, 124, 24);
    updatesButton.setBounds (1064, 18, 90, 24);
    infoButton.setBounds (1158, 18, 54, 24);
    // With empty bounds, CLOSE takes no space, and showView also hides it on every refresh.
    closeButton.setBounds ({});
}

void HeaderBar::showView (const EditorView& view, bool updatesPageShown)
{
    // SHOW / HIDE ADVANCED, UPDATES and INFO stay up even over the help overlay; the module
    // buttons belong to the advanced view.
    setAllVisible ({ &showAdvancedButton, &updatesButton, &infoButton }, true);
    setAllVisible ({ &engineButton, &outputButton, &eqButton, &reverbButton, &controlButton }, view.panelsShown());
    closeButton.setVisible (false);

    showAdvancedButton.setButtonText (view.advanced ? captions::hideAdvanced : captions::showAdvanced);
    // Only the button whose Panel value equals view.openModule is lit; dontSendNotification keeps
    // these updates from notifying the buttons' listeners.
    engineButton.setToggleState (view.openModule == (int) Panel::engine, juce::dontSendNotification);
    outputButton.setToggleState (view.openModule == (int) Panel::output, juce::dontSendNotification);
    controlButton.setToggleState (view.openModule == (int) Panel::control, juce::dontSendNotification);
    eqButton.setToggleState (view.openModule == (int) Panel::eq, juce::dontSendNotification);
    reverbButton.setToggleState (view.openModule == (int) Panel::reverb, juce::dontSendNotification);
    engineButton.setButtonText (captions::engine);
    outputButton.setButtonText (captions::output);
    eqButton.setButtonText (captions::eq);
    reverbButton.setButtonText (captions::reverb);
    // While the help overlay is up, INFO reads "X" so it acts as its close button.
    infoButton.setButtonText (view.helpOverlay ? captions::closeHelp : captions::help);
    updatesButton.setToggleState (updatesPageShown, juce::dontSendNotification);
    updatesButton.setButtonText (captions::updates);

    // Colours the framework may have reset.
    updatesButton.setColour (juce::TextButton::textColourOffId, palette::cyan);
    updatesButton.setColour (juce::TextButton::buttonOnColourId, palette::cyan);
}

void HeaderBar::paintTitle (juce::Graphics& g, FontCache& fonts) const
{
    // The title is centred across the full 1240-unit canvas width from y 58, and the subtitle sits
    // right below it at y 124.
    canvas::drawLine (g, "ORVANE V3", palette::titleText, fonts.display (52.0f), canvas::box (0, 58, 1240, 64),
                      juce::Justification::centred);
    canvas::drawLine (g, "MIX & MASTER FOR RECORDED BEATBOX", palette::orange, fonts.headline (28.0f),
                      canvas::box (0, 124, 1240, 32), juce::Justification::centred);
}
} // namespace orvane
