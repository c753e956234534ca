/*
 * Builds the OUTPUT fine-control panel on the design canvas: the gain sliders, toggles and boxes
 * are bound to parameters through attachments, while the profile slots are driven by hand against
 * the processor. SAVE, LOAD and RENAME each act on the slot from selectedSlot() and pass the
 * processor's returned message to the status callback. refreshProfiles() brings the box texts, the
 * name field and the LOAD button in line with the processor's slots. showProfileName() records in
 * profileNameShown what the panel itself wrote, and refreshProfiles() compares against that so it
 * never writes over text the user is still typing.
 */
#include "OutputPanel.h"

#include "editor/EditorFonts.h"
#include "processor/PluginProcessor.h"

namespace orvane
{
namespace
{
    // Alpha of the LOAD button while the selected slot holds nothing loadable.
    constexpr float loadDisabledOpacity = 0.45f;
} // namespace

OutputPanel::OutputPanel (KavriProcessor& processorToUse, juce::LookAndFeel& knobLookAndFeel,
                          EditorCallbacks callbacksToUse)
    : processor (processorToUse)
    , callbacks (std::move (callbacksToUse))
    , attachments (processorToUse.apvts)
{
    addControls ({ &profileBox, &saveProfileButton, &loadProfileButton, &profileNameEditor, &renameProfileButton,
                   &inputGainSlider, &autoGainToggle, &matchToggle, &outputGainSlider, &outputPadBox, &speakerBox,
                   &limiterCeilingSlider });

    // The pairs only need to live for the loop; each slider is bound to its parameter once here.
    for (auto& [slider, parameterId] : { std::pair<juce::Slider*, const char*> { &inputGainSlider, "inputgain" },
                                         { &outputGainSlider, "outputgain" },
                                         { &limiterCeilingSlider, "limiterceiling" } })
    {
        setUpLinearSlider (*slider, knobLookAndFeel, 76, 22);
        attachments.attach (*slider, parameterId);
    }

    setUpToggle (autoGainToggle, "AUTO GAIN", "Keeps overall output level stable when tone controls change.");
    attachments.attach (autoGainToggle, "autogain");
    setUpToggle (matchToggle, "MATCH",
                 juce::String::fromUTF8 ("Mix/master: bidirectional loudness assist toward Output Target (\xc2\xb1"
                                         "6 dB, limiter-safe)."));
    attachments.attach (matchToggle, "loudnessmatch");

    // Listening simulation and output pad: a starting item, then the parameter's own choice.
    setUpComboBox (speakerBox, { "Off", "Small Speaker", "Small Room", "Large Room" });
    speakerBox.setTooltip ("Headphone/monitor simulator: softly darkens treble.");
    // The starting item is set without notification; attach() then moves the box to the
    // parameter's current choice.
    speakerBox.setSelectedId (1, juce::dontSendNotification);
    attachments.attach (speakerBox, "speaker");

    setUpComboBox (outputPadBox, { "0 dB", "-3 dB", "-6 dB" });
    outputPadBox.setTooltip ("Fixed output pad before OUTPUT GAIN slider (streaming / headphone headroom).");
    outputPadBox.setSelectedId (2, juce::dontSendNotification);
    attachments.attach (outputPadBox, "output");

    // User profiles.
    setUpComboBox (profileBox, {});
    // Item ids are slot + 1, so id 0 is left for "nothing selected"; selectedSlot() and
    // refreshProfiles() rely on this mapping.
    for (int slot = 0; slot < KavriProcessor::numProfileSlots; ++slot)
        profileBox.addItem (processor.getUserProfileName (slot), slot + 1);
    // Without notification, so profileChosen() does not run during construction; the name field is
    // filled explicitly below instead.
    profileBox.setSelectedId (1, juce::dontSendNotification);
    profileBox.onChange = [this] { profileChosen(); };

    setUpTextButton (saveProfileButton, "SAVE", palette::buttons::standard);
    saveProfileButton.onClick = [this] { saveClicked(); };
    setUpTextButton (loadProfileButton, "LOAD", palette::buttons::standard);
    loadProfileButton.onClick = [this] { loadClicked(); };
    setUpTextButton (renameProfileButton, "RENAME", palette::buttons::amberWhenOn);
    renameProfileButton.onClick = [this] { renameClicked(); };

    profileNameEditor.setMultiLine (false, false);
    profileNameEditor.setReturnKeyStartsNewLine (false);
    profileNameEditor.setTextToShowWhenEmpty ("Preset name", palette::placeholderText);
    profileNameEditor.setJustification (juce::Justification::centredLeft);
    profileNameEditor.setIndents (8, 0);
    profileNameEditor.setFont (EditorFonts()->ui (12.0f, false));
    profileNameEditor.setColour (juce::TextEditor::backgroundColourId, palette::innerBox);
    profileNameEditor.setColour (juce::TextEditor::textColourId, palette::lightText);
    profileNameEditor.setColour (juce::TextEditor::outlineColourId, palette::controlOutline);
    profileNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette::orange);
    showProfileName (processor.getUserProfileName (0));
    // Return and losing the focus both commit the typed name; a Return followed by a focus change
    // commits the same text twice.
    profileNameEditor.onReturnKey = [this] { renameClicked(); };
    profileNameEditor.onFocusLost = [this] { renameClicked(); };
}

void OutputPanel::resized()
{
    // Fixed positions on the design canvas; the editor scales the whole canvas, so no window size
    // is read here.
    profileBox.setBounds (controlColumn, 118, 160, 30);
    saveProfileButton.setBounds (660, 118, 58, 30);
    loadProfileButton.setBounds (722, 118, 58, 30);
    profileNameEditor.setBounds (controlColumn, 156, 286, 28);
    renameProfileButton.setBounds (786, 156, 68, 28);
    inputGainSlider.setBounds (controlColumn, 194, 360, 28);
    autoGainToggle.setBounds (controlColumn, 232, 172, 28);
    matchToggle.setBounds (674, 232, 180, 28);
    outputGainSlider.setBounds (controlColumn, 270, 360, 28);
    outputPadBox.setBounds (controlColumn, 308, 360, 28);
    speakerBox.setBounds (controlColumn, 346, 360, 28);
    limiterCeilingSlider.setBounds (controlColumn, 384, 360, 28);
}

void OutputPanel::showOpen (bool open, const ChainState& chain)
{
    // Visibility is all or nothing per panel, and the MATCH line below then narrows it.
    for (auto* control : getControls())
        control->setVisible (open);

    // Loudness matching is a mix chain feature.
    matchToggle.setVisible (open && ! chain.liveChain);
}

void OutputPanel::applyRules (const EditorView& view, bool open, const ChainState& chain)
{
    // While the panels cannot be seen at all, the controls keep their last state.
    if (view.panelsShown())
    {
        // These follow whether the modules may run; the limiter ceiling, output gain and profile
        // controls get no rule here and keep their current state.
        applyPanelRule (inputGainSlider, open, chain.modulesMayRun, mayRunOpacity (chain));
        applyPanelRule (autoGainToggle, open, chain.modulesMayRun, mayRunOpacity (chain));
        // On the live chain MATCH gets the clear opacity, since showOpen already hides it there.
        applyPanelRule (matchToggle, open, chain.modulesMayRun,
                        chain.liveChain ? opacity::clear : mayRunOpacity (chain));
        // Pad and listening simulation stay enabled at full opacity whatever the chain state.
        applyPanelRule (outputPadBox, open, true, opacity::full);
        applyPanelRule (speakerBox, open, true, opacity::full);
    }

    // Colours the framework may have reset.
    for (auto* box : { &profileBox, &outputPadBox, &speakerBox })
    {
        // Reapplied on every call, which makes it harmless to run these rules often.
        box->setColour (juce::ComboBox::outlineColourId, palette::controlOutline);
        box->setColour (juce::ComboBox::focusedOutlineColourId, palette::cyan);
    }
    profileNameEditor.setColour (juce::TextEditor::outlineColourId, palette::controlOutline);
    profileNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette::orange);
}

void OutputPanel::paintBackdrop (juce::Graphics& g, FontCache& fonts) const
{
    paintFrame (g, fonts, "OUTPUT - FINE CONTROL", false);
    paintRowLabels (g, fonts,
                    { { "PROFILE", 82, 118, 126 },
                      { "PRESET NAME", 82, 156, 126 },
                      { "INPUT GAIN", 82, 194, 126 },
                      { "AUTO GAIN", 82, 232, 126 },
                      { "OUT GAIN", 82, 270, 126 },
                      { "PAD", 82, 308, 126 },
                      { "LISTEN", 82, 346, 126 },
                      { "LIMIT TP", 82, 384, 126 },
                      { "MATCH", 330, 232, 126 } });
}

//==============================================================================
int OutputPanel::selectedSlot() const
{
    const auto id = profileBox.getSelectedId();
    // Id 0 (no selection) and id 1 both give slot 0; for example id 3 gives slot 2.
    return id < 2 ? 0 : id - 1;
}

void OutputPanel::refreshProfiles()
{
    // Item texts follow the slot names (a RENAME, or a state the host restored).
    const auto selectedId = profileBox.getSelectedId();
    for (int slot = 0; slot < KavriProcessor::numProfileSlots; ++slot)
    {
        const auto name = processor.getUserProfileName (slot);
        // getItemText takes an item index while changeItemText takes an id; items were added in
        // slot order, so index slot is id slot + 1.
        if (profileBox.getItemText (slot) != name)
        {
            profileBox.changeItemText (slot + 1, name);

            // The box shows a copy of the selected item's text; selecting it again refreshes
            // that copy without a change notification.
            if (selectedId == slot + 1)
                profileBox.setSelectedId (selectedId, juce::dontSendNotification);
        }
    }

    const auto slot = selectedSlot();

    // The name field shows the slot's name, except while the user is typing in it, or has
    // typed and the RENAME that losing the focus posted has not run yet. While the name is the
    // one shown already there is nothing to do (and the field's text need not be copied out).
    const auto name = processor.getUserProfileName (slot);
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A child of the editor holding focus also counts as typing.
    const auto typing = focused != nullptr && (focused == &profileNameEditor || profileNameEditor.isParentOf (focused));
    // Example: the field showed "Mix A" and the user typed "Mix B" but its RENAME is still queued;
    // the text no longer equals profileNameShown, so the stored name is not written over the
    // typing.
    if (name != profileNameShown && ! typing && profileNameEditor.getText() == profileNameShown)
        showProfileName (name);

    // LOAD only where there is something to load.
    const auto loadSlot = (size_t) juce::jmin (slot, KavriProcessor::numProfileSlots - 1);
    // Both the saved flag and a valid stored tree are needed before LOAD is offered.
    const auto loadable = processor.userProfileSaved[loadSlot] && processor.userProfiles[loadSlot].isValid();
    loadProfileButton.setEnabled (loadable);
    loadProfileButton.setAlpha (loadable ? opacity::full : loadDisabledOpacity);
}

void OutputPanel::profileChosen()
{
    // Choosing a slot only shows its name; LOAD brings it back.
    showProfileName (processor.getUserProfileName (selectedSlot()));
}

void OutputPanel::saveClicked()
{
    callbacks.showStatus (processor.saveUserProfile (selectedSlot()));
}

void OutputPanel::loadClicked()
{
    // Loading replaces parameter values, so the editor is told at once in order to rerun its
    // rules.
    callbacks.showStatus (processor.loadUserProfile (selectedSlot()));
    callbacks.parametersReplaced();
}

void OutputPanel::renameClicked()
{
    const auto slot = selectedSlot();
    // The processor decides the stored name and returns the status text to show.
    callbacks.showStatus (processor.renameUserProfile (slot, profileNameEditor.getText()));

    // The field shows the name as stored: trimmed, cut to length, or the slot's default.
    showProfileName (processor.getUserProfileName (slot));
}

void OutputPanel::showProfileName (const juce::String& name)
{
    // Recorded before setText so refreshProfiles() treats this text as the panel's own and not as
    // typing.
    profileNameShown = name;
    // False sends no text-change notification, so filling the field triggers nothing else.
    profileNameEditor.setText (name, false);
}
} // namespace orvane
