#include "PluginEditor.h"

// What the buttons, boxes and the profile name field do when used. Controls bound to a
// parameter by an attachment need no command here. Everything runs on the message thread; the
// only writes that reach the audio thread are the request flags, each one atomic exchange that
// the audio thread takes exactly once.

void KavriProcessorEditor::showStatus (const juce::String& message)
{
    statusMessage = message;
    statusCountdown = statusMessageTicks;
}

//==============================================================================
// View state.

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
            editor.advancedView = editor.showAdvancedButton.getToggleState();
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
    helpOverlayShown = infoButton.getToggleState();
    updatesPageShown = false;
    updatesButton.setToggleState (false, juce::dontSendNotification);
    updateControlVisibility();
}

void KavriProcessorEditor::updatesClicked()
{
    // UPDATES opens the overlay on its own page and closes it again; turning it on while INFO
    // shows switches pages.
    const auto on = updatesButton.getToggleState();
    updatesPageShown = on;
    if (on || helpOverlayShown)
    {
        helpOverlayShown = on;
        infoButton.setToggleState (on, juce::dontSendNotification);
    }
    updateControlVisibility();
    repaint();
}

void KavriProcessorEditor::legendClicked()
{
    legendShown = legendButton.getToggleState();
    repaint();
}

//==============================================================================
// Requests to the audio thread. They outlive the window: a request made just before it closes
// is still taken.

void KavriProcessorEditor::analyzeClicked()
{
    kavriProcessor.analyzeRequest.exchange (true);
}

void KavriProcessorEditor::calibrateClicked()
{
    kavriProcessor.calibrateRequest.exchange (true);
}

void KavriProcessorEditor::learnClicked (int hitClass)
{
    // Taken at the next analysed block of the Live Performance chain; in Mix / Master it waits.
    if (auto* hit = kavriProcessor.adaptiveHit.get())
        hit->requestLearn (hitClass);
}

void KavriProcessorEditor::clearLearnClicked()
{
    if (auto* hit = kavriProcessor.adaptiveHit.get())
        hit->requestClear();
}

//==============================================================================
// Factory presets.

void KavriProcessorEditor::mixMasterClicked()
{
    kavriProcessor.loadMixCleanPreset();
    showStatus ("Loaded Mix Clean preset");
    updateControlVisibility(); // the preset may switch the chain, which has no listener
}

void KavriProcessorEditor::liveTightClicked()
{
    kavriProcessor.loadBeatboxTightPreset();
    showStatus ("Loaded factory preset: Beatbox Tight");
    updateControlVisibility();
}

void KavriProcessorEditor::presetChosen()
{
    switch (presetBox.getSelectedId())
    {
        case 2:
            kavriProcessor.loadMixYouTubePunchPreset();
            break;
        case 3:
            kavriProcessor.loadMixStreamingSafePreset();
            break;
        case 4:
            kavriProcessor.loadMixMinimalPreset();
            break;
        default:
            kavriProcessor.loadMixCleanPreset();
            break;
    }

    // The box keeps showing the chosen preset, even after its values are changed by hand.
    showStatus ("Loaded " + presetBox.getText());
    updateControlVisibility();
}

//==============================================================================
// User profile slots.

void KavriProcessorEditor::profileChosen()
{
    // Choosing a slot only shows its name; LOAD brings it back.
    showProfileName (kavriProcessor.getUserProfileName (selectedProfileSlot()));
}

void KavriProcessorEditor::saveProfileClicked()
{
    showStatus (kavriProcessor.saveUserProfile (selectedProfileSlot()));
}

void KavriProcessorEditor::loadProfileClicked()
{
    showStatus (kavriProcessor.loadUserProfile (selectedProfileSlot()));
    updateControlVisibility();
}

void KavriProcessorEditor::renameProfileClicked()
{
    const auto slot = selectedProfileSlot();
    showStatus (kavriProcessor.renameUserProfile (slot, profileNameEditor.getText()));

    // The field shows the name as stored: trimmed, cut to length, or the slot's default.
    showProfileName (kavriProcessor.getUserProfileName (slot));
}

void KavriProcessorEditor::showProfileName (const juce::String& name)
{
    profileNameShown = name;
    profileNameEditor.setText (name, false);
}

//==============================================================================
void KavriProcessorEditor::micChosen()
{
    // Item ids are the microphone's choice index plus one; nothing selected writes nothing.
    const auto id = micBox.getSelectedId();
    auto* mic = apvts.getParameter ("mic");
    if (mic == nullptr || id <= 0)
        return;

    // One gesture, as the attached boxes make, so hosts record the choice as a single edit.
    mic->beginChangeGesture();
    mic->setValueNotifyingHost ((float) (id - 1) / 14.0f);
    mic->endChangeGesture();
}
