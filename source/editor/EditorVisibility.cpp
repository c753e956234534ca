/*
 * Decides which editor controls are shown, enabled and how opaque they are, from the view state
 * (advanced view, help overlay, open panel) and the parameters' raw values, and keeps the stacking
 * order and layout matched to that view. updateControlVisibility is the full rule pass: it derives
 * the chain and module states, sets the main page, the header and the panel controls, calls
 * updatePanelVisibility, and restacks only when stackingKey differs from stackedFor. It lays out
 * again only when layoutKey differs from laidOutFor, and it finishes by repainting what changed.
 * parameterChanged only queues that pass on the message thread. A closed panel's controls are both
 * hidden and, through applyPanelRule, fully transparent.
 */
#include "PluginEditor.h"

namespace
{
// Three opacities: full for usable controls, dimmed for controls whose module cannot run, and
// clear for controls of a panel that is not open.
constexpr float fullAlpha = 1.0f;
constexpr float dimmedAlpha = 0.38f;
constexpr float clearAlpha = 0.0f;

// Value-text colours for the macro knobs, chosen in step 9 by whether each knob is enabled.
const juce::Colour knobValueTextEnabled (0xffeceff5);
const juce::Colour knobValueTextDisabled (0xff6c7480);

// Made once: the refresh sets these texts on every tick.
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

// Each helper has two overloads. Braced lists bind to the initializer_list form, and the vector
// form takes lists built at run time, such as getControlPanelFineControls(). No pointer is checked
// for null.
void setAllVisible (std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* component : components)
        component->setVisible (visible);
}

void setAllVisible (const std::vector<juce::Component*>& components, bool visible)
{
    for (auto* component : components)
        component->setVisible (visible);
}

// toFront (false) raises a component without giving it keyboard focus. Raising in list order
// leaves the last entry on top.
void bringToFront (std::initializer_list<juce::Component*> components)
{
    for (auto* component : components)
        component->toFront (false);
}

void bringToFront (const std::vector<juce::Component*>& components)
{
    for (auto* component : components)
        component->toFront (false);
}

/** A panel control: enabled by its rule, and clear whenever its panel is not open. */
void applyPanelRule (juce::Component& component, bool panelOpen, bool enabled, float alphaWhenShown)
{
    // Enabled state and alpha are set independently. While its panel is closed, a control keeps
    // the enabled state its rule gives but is drawn fully transparent.
    component.setEnabled (enabled);
    component.setAlpha (panelOpen ? alphaWhenShown : clearAlpha);
}
} // namespace

//==============================================================================
void KavriProcessorEditor::updatePanelVisibility()
{
    // Raw values at or above 0.5 count as the live chain; lower values count as the mix chain.
    const auto liveChain = apvts.getRawParameterValue ("chainmode")->load() >= 0.5f;
    // A panel counts as open only in the advanced view, with the help overlay hidden, and when it
    // is the selected module. Showing help therefore hides every panel while openModule stays as
    // it was.
    const auto isOpen = [this] (int module) { return advancedView && ! helpOverlayShown && openModule == module; };

    const auto engineOpen = isOpen (Engine);
    const auto outputOpen = isOpen (Output);
    const auto eqOpen = isOpen (Eq);
    const auto reverbOpen = isOpen (Reverb);

    setAllVisible ({ &limiterSpeedBox, &responseProfileBox, &outputTargetBox, &chainModeBox, &beastModeBox, &venueBox,
                     &micBox, &engineAdaptMixSlider, &notchSlider1, &notchSlider2, &notchSlider3 },
                   engineOpen);

    setAllVisible ({ &profileBox, &saveProfileButton, &loadProfileButton, &profileNameEditor, &renameProfileButton,
                     &inputGainSlider, &autoGainToggle, &outputGainSlider, &limiterCeilingSlider },
                   outputOpen);
    // The match toggle appears only in the mix chain, even while OUTPUT is open.
    matchToggle.setVisible (outputOpen && ! liveChain);

    setAllVisible ({ &eqLowSlider, &eqMidSlider, &eqHighSlider, &linearPhaseToggle }, eqOpen);

    setAllVisible ({ &liveAmountSlider, &liveDecaySlider, &liveDampingSlider, &liveLowCutSlider, &liveHiCutSlider,
                     &liveWidthSlider, &liveDuckSlider, &flavourAmountSlider, &flavourDecaySlider,
                     &flavourDampingSlider, &flavourLowCutSlider, &flavourHiCutSlider, &flavourWidthSlider,
                     &flavourDuckSlider },
                   reverbOpen);
    // The pre-delay sliders are hidden in every state, including while REVERB is open.
    setAllVisible ({ &livePreDelaySlider, &flavourPreDelaySlider }, false);
}

//==============================================================================
bool KavriProcessorEditor::ViewKey::operator== (const ViewKey& other) const
{
    // Equality over all six fields: a difference in any one of them counts as a new view.
    return width == other.width && height == other.height && module == other.module && advanced == other.advanced
           && overlay == other.overlay && liveChain == other.liveChain;
}

KavriProcessorEditor::ViewKey KavriProcessorEditor::stackingKey() const
{
    // The order depends only on which panel is open and on the view; not on the size.
    ViewKey key;
    key.module = openModule;
    key.advanced = advancedView;
    key.overlay = helpOverlayShown;
    return key;
}

KavriProcessorEditor::ViewKey KavriProcessorEditor::layoutKey() const
{
    // Everything resized() reads.
    ViewKey key;
    // Unlike the stacking key, this one includes the size and the chain mode and leaves out the
    // help overlay.
    key.width = getWidth();
    key.height = getHeight();
    key.module = openModule;
    key.advanced = advancedView;
    key.liveChain = apvts.getRawParameterValue ("chainmode")->load() >= 0.5f;
    return key;
}

void KavriProcessorEditor::applyStackingOrder()
{
    // Bringing a control to the front moves it in the child list and repaints it, so this runs
    // only when the view changed. The same sequence from the same view always leaves the same
    // order, so skipping it in between changes nothing.
    stackedFor = stackingKey();

    // This is the same open test as in updatePanelVisibility. With the overlay shown or in the
    // compact view, no panel branch runs and only the shared controls below are raised.
    const auto isOpen = [this] (int module) { return advancedView && ! helpOverlayShown && openModule == module; };

    // The open panel's controls first, then the header, the main-page buttons and the toggles.
    if (isOpen (Engine))
    {
        bringToFront ({ &limiterSpeedBox, &responseProfileBox, &outputTargetBox, &chainModeBox, &beastModeBox,
                        &venueBox, &micBox, &engineAdaptMixSlider, &notchSlider1, &notchSlider2, &notchSlider3 });
    }
    else if (isOpen (Output))
    {
        // This list also raises matchToggle, outputPadBox and speakerBox, whose visibility is set
        // in updateControlVisibility rather than in updatePanelVisibility.
        bringToFront ({ &profileBox, &saveProfileButton, &loadProfileButton, &profileNameEditor, &renameProfileButton,
                        &inputGainSlider, &autoGainToggle, &matchToggle, &outputGainSlider, &outputPadBox, &speakerBox,
                        &limiterCeilingSlider });
    }
    else if (isOpen (Eq))
    {
        bringToFront ({ &eqLowSlider, &eqMidSlider, &eqHighSlider, &linearPhaseToggle });
    }
    else if (isOpen (Reverb))
    {
        bringToFront ({ &liveAmountSlider, &flavourAmountSlider, &liveDecaySlider, &flavourDecaySlider,
                        &liveDampingSlider, &flavourDampingSlider, &liveLowCutSlider, &flavourLowCutSlider,
                        &liveHiCutSlider, &flavourHiCutSlider, &liveWidthSlider, &flavourWidthSlider, &liveDuckSlider,
                        &flavourDuckSlider });
    }
    else if (isOpen (Control))
    {
        // meterToggle is raised here even though step 4 of updateControlVisibility hides it in
        // every state.
        bringToFront ({ &bypassToggle, &voiceModeToggle, &wildcardToggle, &hybridFxToggle, &cuppedMicToggle,
                        &popFilterToggle, &learnPercussionToggle, &learnKickButton, &learnSnareButton,
                        &learnHiHatButton, &clearLearnButton, &meterToggle });
        bringToFront (getControlPanelFineControls());
        // punchKnobToggle is raised after the fine controls so it sits above them in this branch.
        // The shared list below raises it again along with the other knob toggles.
        punchKnobToggle.toFront (false);
    }

    // These are raised after any panel's controls, so the header buttons, ANALYZE, LEGEND and knob
    // toggles stay above panel controls wherever they overlap.
    bringToFront ({ &showAdvancedButton, &engineButton,    &outputButton,    &controlButton,     &eqButton,
                    &reverbButton,       &legendButton,    &analyzeButton,   &updatesButton,     &infoButton,
                    &gateKnobToggle,     &smackKnobToggle, &punchKnobToggle, &loudKnobToggle,    &widthKnobToggle,
                    &airKnobToggle,      &smartKnobToggle, &liveKnobToggle,  &flavourKnobToggle, &beastKnobToggle,
                    &subKnobToggle,      &detailKnobToggle });
    // The module toggles are raised last and so end on top, but only in the advanced view.
    if (advancedView)
        bringToFront ({ &eqModuleToggle, &dynModuleToggle, &satModuleToggle, &revModuleToggle, &widthModuleToggle,
                        &limiterModuleToggle });
}

//==============================================================================
void KavriProcessorEditor::updateControlVisibility()
{
    // 1. Derived values, from the parameters' raw values.
    const auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id)->load(); };
    // A switch counts as on only when its raw value is above 0.5.
    const auto isOn = [&raw] (const char* id) { return raw (id) > 0.5f; };

    const auto liveChain = raw ("chainmode") >= 0.5f;
    const auto mixChain = ! liveChain;
    // The main page shows in the compact view, or in the advanced view when no panel is open. The
    // help overlay hides it in both cases.
    const auto mainPage = ! helpOverlayShown && (! advancedView || openModule == None);
    const auto advancedMainPage = mainPage && advancedView;
    const auto compactPage = ! advancedView && ! helpOverlayShown;
    // Panels can appear only in the advanced view with help closed; step 8 runs only under this
    // flag.
    const auto panelShown = advancedView && ! helpOverlayShown;
    const auto isOpen = [panelShown, this] (int module) { return panelShown && openModule == module; };

    // With wildcard mode off, the modules may always run; with it on, they may run only if the
    // hybrid FX switch is also on. Each module then also needs its own switch. For example,
    // wildcardmode on, wildcardhybridfx off and eqon on gives eqActive false.
    const auto modulesMayRun = ! isOn ("wildcardmode") || isOn ("wildcardhybridfx");
    const auto eqActive = modulesMayRun && isOn ("eqon");
    const auto dynamicsActive = modulesMayRun && isOn ("dynamicson");
    const auto saturationActive = modulesMayRun && isOn ("saturationon");
    const auto reverbActive = modulesMayRun && isOn ("reverbon");
    const auto widthActive = modulesMayRun && isOn ("widthon");
    const auto limiterActive = modulesMayRun && isOn ("limiteron");

    const auto controlOpen = isOpen (Control);
    const auto outputOpen = isOpen (Output);
    const auto eqOpen = isOpen (Eq);

    // 2. Main page.
    setAllVisible ({ &gateKnob, &smackKnob, &loudKnob, &detailKnob, &mixMasterButton }, mainPage);
    // These main-page controls appear only in the live chain, while presetBox below appears only
    // in the mix chain.
    setAllVisible ({ &smartKnob, &beastKnob, &calibrateButton, &legendButton, &liveTightButton },
                   mainPage && liveChain);
    presetBox.setVisible (mainPage && mixChain);
    setAllVisible ({ &widthKnob, &airKnob, &liveKnob }, advancedMainPage);
    // Flavour and sub also appear on the compact page, but only in the mix chain.
    setAllVisible ({ &flavourKnob, &subKnob }, advancedMainPage || (compactPage && mixChain));
    // ANALYZE shows on the mix-chain main page, or inside the ENGINE panel whichever chain is
    // active.
    analyzeButton.setVisible ((mainPage && mixChain) || isOpen (Engine));

    // 3. Header.
    setAllVisible ({ &showAdvancedButton, &updatesButton, &infoButton }, true);
    // The panel buttons appear only when a panel could be open, so showing help hides them.
    setAllVisible ({ &engineButton, &outputButton, &eqButton, &reverbButton, &controlButton }, panelShown);
    closeButton.setVisible (false);

    // 4. CONTROL panel.
    setAllVisible ({ &bypassToggle, &voiceModeToggle, &wildcardToggle, &hybridFxToggle, &cuppedMicToggle,
                     &popFilterToggle, &learnPercussionToggle, &learnKickButton, &learnSnareButton, &learnHiHatButton,
                     &clearLearnButton, &punchKnobToggle },
                   controlOpen);
    setAllVisible (getControlPanelFineControls(), controlOpen);
    // These two toggles are hidden in every state.
    setAllVisible ({ &antiFeedbackToggle, &meterToggle }, false);

    // 5. OUTPUT and EQ panel extras.
    setAllVisible ({ &outputPadBox, &speakerBox }, outputOpen);
    // updatePanelVisibility sets these sliders from the same open test, so the two calls always
    // agree.
    setAllVisible ({ &eqLowSlider, &eqMidSlider, &eqHighSlider }, eqOpen);

    // 6. Each knob's enable toggle follows its knob.
    struct KnobEntry
    {
        juce::Slider& knob;
        juce::ToggleButton& toggle;
        const char* switchId;
        bool groupActive;
    };

    // Binds each macro knob to its enable toggle, the switch parameter that turns it on, and the
    // active flag of the module it drives.
    const KnobEntry knobs[] = {
        { gateKnob, gateKnobToggle, "gateknobon", dynamicsActive },
        { smackKnob, smackKnobToggle, "smackknobon", dynamicsActive },
        { loudKnob, loudKnobToggle, "loudknobon", dynamicsActive },
        { widthKnob, widthKnobToggle, "widthknobon", widthActive },
        { airKnob, airKnobToggle, "airknobon", eqActive },
        { smartKnob, smartKnobToggle, "smartknobon", dynamicsActive },
        { liveKnob, liveKnobToggle, "liveknobon", reverbActive },
        { flavourKnob, flavourKnobToggle, "flavourknobon", reverbActive },
        { beastKnob, beastKnobToggle, "beastknobon", saturationActive },
        { subKnob, subKnobToggle, "subknobon", saturationActive },
        { detailKnob, detailKnobToggle, "detailknobon", dynamicsActive },
    };

    // This runs after step 2 has set each knob's own visible flag, so every toggle mirrors the
    // visibility just decided for its knob.
    for (const auto& entry : knobs)
        entry.toggle.setVisible (entry.knob.isVisible());

    // 7. Panels.
    updatePanelVisibility();

    // 8. Panel controls: enabling and opacity, only while the panels can be seen at all.
    if (panelShown)
    {
        const auto engineOpen = isOpen (Engine);
        // Controls that depend only on whether modules may run are dimmed whenever wildcard mode
        // blocks the modules.
        const auto mayRunAlpha = modulesMayRun ? fullAlpha : dimmedAlpha;
        const auto activeAlpha = [] (bool active) { return active ? fullAlpha : dimmedAlpha; };

        // CONTROL-panel items that depend only on modulesMayRun.
        for (auto* component : std::initializer_list<juce::Component*> {
                 &learnPercussionToggle, &learnKickButton, &learnSnareButton, &learnHiHatButton, &clearLearnButton,
                 &cuppedMicToggle, &popFilterToggle, &satModuleToggle, &widthModuleToggle, &antiPopSlider,
                 &subHarmSlider, &chainBlendLabel, &eqBlendLabel, &dynBlendLabel, &satBlendLabel, &revBlendLabel,
                 &widthBlendLabel, &limiterBlendLabel })
            applyPanelRule (*component, controlOpen, modulesMayRun, mayRunAlpha);

        for (auto* component : std::initializer_list<juce::Component*> { &engineAdaptMixSlider, &notchSlider1,
                                                                         &notchSlider2, &notchSlider3 })
            applyPanelRule (*component, engineOpen, modulesMayRun, mayRunAlpha);

        applyPanelRule (inputGainSlider, outputOpen, modulesMayRun, mayRunAlpha);
        applyPanelRule (autoGainToggle, outputOpen, modulesMayRun, mayRunAlpha);
        // In the live chain the match toggle is clear even with OUTPUT open, which agrees with
        // updatePanelVisibility hiding it there.
        applyPanelRule (matchToggle, outputOpen, modulesMayRun, mixChain ? mayRunAlpha : clearAlpha);

        // These labels and controls are not tied to any module, so they stay enabled and fully
        // opaque whenever CONTROL is open.
        for (auto* component : std::initializer_list<juce::Component*> {
                 &hybridFxToggle, &transientShaperLabel, &attackLabel, &sustainLabel, &bandLabel, &snapLabel,
                 &ceilLabel, &smoothLabel, &pathLabel, &antiPopLabel, &makeupLabel, &subHarmLabel, &adaptLabel,
                 &makeupSlider })
            applyPanelRule (*component, controlOpen, true, fullAlpha);

        applyPanelRule (outputPadBox, outputOpen, true, fullAlpha);
        applyPanelRule (speakerBox, outputOpen, true, fullAlpha);

        // Each blend slider follows only its own module's flag. For example, with reverbon off,
        // only revBlendSlider is disabled and dimmed.
        applyPanelRule (eqBlendSlider, controlOpen, eqActive, activeAlpha (eqActive));
        applyPanelRule (dynBlendSlider, controlOpen, dynamicsActive, activeAlpha (dynamicsActive));
        applyPanelRule (satBlendSlider, controlOpen, saturationActive, activeAlpha (saturationActive));
        applyPanelRule (revBlendSlider, controlOpen, reverbActive, activeAlpha (reverbActive));
        applyPanelRule (widthBlendSlider, controlOpen, widthActive, activeAlpha (widthActive));
        applyPanelRule (limiterBlendSlider, controlOpen, limiterActive, activeAlpha (limiterActive));

        // The transient shaper's sliders need the punch knob switch as well as modulesMayRun.
        const auto shaperEnabled = modulesMayRun && isOn ("punchknobon");
        for (auto* component : std::initializer_list<juce::Component*> {
                 &transientAttackSlider, &transientSustainSlider, &transientBandSlider, &transientSnapSlider,
                 &transientCeilingSlider, &transientSmoothSlider })
            applyPanelRule (*component, controlOpen, shaperEnabled, activeAlpha (shaperEnabled));

        // The CONTROL panel's adapt-mix slider needs the Adaptive Hit switch.
        const auto adaptEnabled = modulesMayRun && isOn ("adaptivehit");
        applyPanelRule (controlAdaptMixSlider, controlOpen, adaptEnabled, activeAlpha (adaptEnabled));
    }

    // 9. Macro knobs, in every state: a knob works only while its switch is on and its module
    // may run; its value text greys out otherwise.
    for (const auto& entry : knobs)
    {
        // For example, gateknobon on with dynamicson off gives a disabled gate knob with grey
        // value text. The knob's alpha stays full in both cases.
        const auto enabled = isOn (entry.switchId) && entry.groupActive;
        entry.knob.setAlpha (fullAlpha);
        entry.knob.setEnabled (enabled);
        entry.knob.setColour (juce::Slider::textBoxTextColourId,
                              enabled ? knobValueTextEnabled : knobValueTextDisabled);
    }

    // 10. EQ panel, in every state. The linear-phase EQ always runs in the mix chain, so its
    // switch only means something in the live chain.
    for (auto* slider : { &eqLowSlider, &eqMidSlider, &eqHighSlider })
    {
        // Unlike step 8, this runs even while the panels are hidden, so the EQ controls already
        // hold their current state when the panel opens.
        slider->setEnabled (eqActive);
        slider->setAlpha (eqOpen ? (eqActive ? fullAlpha : dimmedAlpha) : clearAlpha);
    }
    {
        const auto enabled = eqActive && liveChain;
        linearPhaseToggle.setEnabled (enabled);
        linearPhaseToggle.setAlpha (eqOpen ? (enabled ? fullAlpha : dimmedAlpha) : clearAlpha);
    }

    // 11. REVERB panel, in every state.
    for (auto* slider : std::initializer_list<juce::Slider*> {
             &liveAmountSlider, &liveDecaySlider, &liveDampingSlider, &liveLowCutSlider, &liveHiCutSlider,
             &liveWidthSlider, &liveDuckSlider, &flavourAmountSlider, &flavourDecaySlider, &flavourDampingSlider,
             &flavourLowCutSlider, &flavourHiCutSlider, &flavourWidthSlider, &flavourDuckSlider })
    {
        slider->setEnabled (reverbActive);
        // The opacity here depends on advancedView alone. Whether these sliders can be seen while
        // another panel is open is decided by their visibility from updatePanelVisibility.
        slider->setAlpha (advancedView ? (reverbActive ? fullAlpha : dimmedAlpha) : clearAlpha);
    }

    // 12. Knob enable toggles.
    for (const auto& entry : knobs)
    {
        // The knob toggles are enabled in every state, and a hidden toggle is also made fully
        // transparent.
        entry.toggle.setEnabled (true);
        entry.toggle.setAlpha (entry.toggle.isVisible() ? fullAlpha : clearAlpha);
    }
    // Unlike the other knob toggles, the punch toggle is disabled and dimmed while the modules may
    // not run.
    punchKnobToggle.setEnabled (modulesMayRun);
    punchKnobToggle.setAlpha (punchKnobToggle.isVisible() ? (modulesMayRun ? fullAlpha : dimmedAlpha) : clearAlpha);

    // 13. Button texts and states.
    showAdvancedButton.setButtonText (advancedView ? captions::hideAdvanced : captions::showAdvanced);
    // dontSendNotification keeps these state changes from running the buttons' handlers.
    engineButton.setToggleState (openModule == Engine, juce::dontSendNotification);
    outputButton.setToggleState (openModule == Output, juce::dontSendNotification);
    controlButton.setToggleState (openModule == Control, juce::dontSendNotification);
    eqButton.setToggleState (openModule == Eq, juce::dontSendNotification);
    reverbButton.setToggleState (openModule == Reverb, juce::dontSendNotification);
    engineButton.setButtonText (captions::engine);
    outputButton.setButtonText (captions::output);
    eqButton.setButtonText (captions::eq);
    reverbButton.setButtonText (captions::reverb);
    infoButton.setButtonText (helpOverlayShown ? captions::closeHelp : captions::help);
    updatesButton.setToggleState (updatesPageShown, juce::dontSendNotification);
    updatesButton.setButtonText (captions::updates);

    // 14. Stacking order: the open panel's controls, then the header, main-page buttons and toggles.
    if (stackingKey() != stackedFor)
        applyStackingOrder();

    // 15. Colours that the framework may have reset.
    for (auto* box : { &limiterSpeedBox, &responseProfileBox, &outputTargetBox, &chainModeBox, &beastModeBox, &venueBox,
                       &micBox, &profileBox, &outputPadBox, &speakerBox })
    {
        // These colours are applied again on every pass, not only when the view changes.
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff37414d));
        box->setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff37c4ff));
    }
    profileNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff37414d));
    profileNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xfff15a00));
    for (auto* button : { &mixMasterButton, &updatesButton })
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff37c4ff));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff37c4ff));
    }

    // 16. Layout only where its inputs changed; repaint only what changed on screen.
    if (layoutKey() != laidOutFor)
        resized();
    // This runs on every pass, even when neither restacking nor layout was needed.
    repaintChangedRegions();
}

//==============================================================================
void KavriProcessorEditor::parameterChanged (const juce::String&, float)
{
    // May run on any thread (host automation included): only post a message, never touch a
    // component here. The safe pointer drops the call when the window closed meanwhile.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<KavriProcessorEditor> (this)]
        {
            // The safe pointer becomes null once the editor is deleted, so a call still queued
            // after the window closes does nothing.
            if (safeThis != nullptr)
                safeThis->updateControlVisibility();
        });
}
