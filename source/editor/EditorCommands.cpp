#include "PluginEditor.h"

// What the header's buttons and the legend button do: they change the editor's view. The
// commands of the other controls belong to the groups that own them (presets and captures on
// the main page, profiles in the OUTPUT panel, the microphone in the ENGINE panel, learning in
// the CONTROL panel); controls bound to a parameter by an attachment need no command at all.

void KavriProcessorEditor::showStatus (const juce::String& message)
{
    statusMessage = message;
    statusCountdown = statusMessageTicks;
}

void KavriProcessorEditor::showAdvancedClicked()
{
    // The button has flipped its own toggle state already. The switch itself is posted, so the
    // button's click handling finishes before half the window's controls are hidden or moved.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<KavriProcessorEditor> (this)]
        {
            if (safeThis == nullptr)
                return;

            auto& editor = *safeThis;
            editor.advancedView = editor.header.showAdvancedButton.getToggleState();
            editor.openModule = None;
            editor.engineFlag = editor.outputFlag = editor.controlFlag = editor.eqFlag = false;
            editor.updateControlVisibility();
        });
}

void KavriProcessorEditor::moduleClicked (ModuleId module)
{
    // The open module's button closes its panel; any other switches straight to its own.
    openModule = openModule == module ? None : module;
    engineFlag = openModule == Engine;
    outputFlag = openModule == Output;
    controlFlag = openModule == Control;
    eqFlag = openModule == Eq;
    updateControlVisibility();
}

void KavriProcessorEditor::closePanelClicked()
{
    openModule = None;
    engineFlag = outputFlag = controlFlag = eqFlag = false;
    updateControlVisibility();
}

void KavriProcessorEditor::infoClicked()
{
    helpOverlayShown = header.infoButton.getToggleState();
    updatesPageShown = false;
    header.updatesButton.setToggleState (false, juce::dontSendNotification);
    updateControlVisibility();
}

void KavriProcessorEditor::updatesClicked()
{
    // UPDATES opens the overlay on its own page and closes it again; turning it on while INFO
    // shows switches pages.
    const auto on = header.updatesButton.getToggleState();
    updatesPageShown = on;
    if (on || helpOverlayShown)
    {
        helpOverlayShown = on;
        header.infoButton.setToggleState (on, juce::dontSendNotification);
    }
    updateControlVisibility();
    repaint();
}

void KavriProcessorEditor::legendClicked()
{
    legendShown = mainPage.legendButton.getToggleState();
    repaint();
}
