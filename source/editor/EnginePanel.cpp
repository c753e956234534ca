/*
 * Builds the ENGINE fine-control panel: it sets up the boxes and sliders, attaches most of them to
 * parameters, places them at fixed coordinates, and paints the row captions, a hint line and the
 * ANALYZE readout behind them. The microphone box is not attached. Instead, refreshMicrophone
 * copies "mic" into it without sending a notification, and microphoneChosen writes the user's
 * choice back as a single gesture. applyRules enables and fades the adapt-mix and notch sliders
 * from the ChainState it receives, and reapplies the boxes' outline colours.
 */
#include "EnginePanel.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorReadouts.h"
#include "processor/PluginProcessor.h"

namespace orvane
{
EnginePanel::EnginePanel (KavriProcessor& processorToUse, juce::LookAndFeel& knobLookAndFeel)
    : processor (processorToUse)
    , attachments (processorToUse.apvts)
{
    addControls ({ &limiterSpeedBox, &responseProfileBox, &outputTargetBox, &chainModeBox, &beastModeBox, &venueBox,
                   &micBox, &engineAdaptMixSlider, &notchSlider1, &notchSlider2, &notchSlider3 });

    setUpLinearSlider (engineAdaptMixSlider, knobLookAndFeel, 76, 22);
    attachments.attach (engineAdaptMixSlider, "adaptmix");

    setUpComboBox (limiterSpeedBox, { "Punch", "Balanced", "Clamp" });
    attachments.attach (limiterSpeedBox, "lookahead");
    setUpComboBox (responseProfileBox, { "Subtle", "Balanced", "Aggressive" });
    attachments.attach (responseProfileBox, "responseprofile");
    setUpComboBox (outputTargetBox,
                   { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" });
    attachments.attach (outputTargetBox, "outputtarget");
    setUpComboBox (chainModeBox, { "Mix / Master", "Live Performance" });
    attachments.attach (chainModeBox, "chainmode");
    setUpComboBox (beastModeBox, { "Transparent", "Small Beast", "Total Beast" });
    attachments.attach (beastModeBox, "mixmode");
    setUpComboBox (venueBox, { "Stage", "Home" });
    attachments.attach (venueBox, "venue");

    // Grouped by maker for the eye; each identifier is the microphone's choice index plus one.
    setUpComboBox (micBox, {});
    // For example, "AKG D5" has id 3, so choosing it writes choice index 2. The ids run from 1 to
    // 15 with none repeated.
    const std::pair<const char*, int> microphones[] = {
        { "Flat", 1 },
        { "Shure SM7B", 2 },
        { "Shure SM58", 4 },
        { "Shure PGA58", 5 },
        { "Shure Beta 58", 10 },
        { "Shure KSM 9", 12 },
        { "AKG D5", 3 },
        { "AKG D7", 15 },
        { "Sennheiser e835", 6 },
        { "Sennheiser e945", 13 },
        { "DPA 2028", 7 },
        { "DPA d:facto", 8 },
        { "Audix OM7", 11 },
        { "sE V7", 9 },
        { "Mackie EM-89D", 14 },
    };
    for (const auto& [name, id] : microphones)
        micBox.addItem (name, id);
    // This handler is the only path from the microphone box to "mic".
    micBox.onChange = [this] { microphoneChosen(); };

    for (auto* notch : { &notchSlider1, &notchSlider2, &notchSlider3 })
        notch->setLookAndFeel (&knobLookAndFeel);
    attachments.attach (notchSlider1, "fbfreq1");
    attachments.attach (notchSlider2, "fbfreq2");
    attachments.attach (notchSlider3, "fbfreq3");
}

void EnginePanel::resized()
{
    limiterSpeedBox.setBounds (controlColumn, 118, 360, 30);
    responseProfileBox.setBounds (controlColumn, 156, 360, 30);

    // The output target keeps the row its caption is painted beside; the chain mode box, which
    // has no caption of its own, sits to its right in the same row so both stay reachable.
    outputTargetBox.setBounds (controlColumn, 194, 360, 30);
    // Placed at a fixed x rather than at controlColumn, so it does not overlap the target box in
    // the same row.
    chainModeBox.setBounds (862, 194, 300, 30);

    beastModeBox.setBounds (controlColumn, 232, 360, 30);
    venueBox.setBounds (controlColumn, 270, 360, 30);
    micBox.setBounds (controlColumn, 308, 360, 30);
    notchSlider1.setBounds (controlColumn, 342, 360, 30);
    notchSlider2.setBounds (controlColumn, 372, 360, 30);
    notchSlider3.setBounds (controlColumn, 402, 360, 30);
    engineAdaptMixSlider.setBounds (controlColumn, 434, 360, 22);
}

void EnginePanel::showOpen (bool open, const ChainState&)
{
    // Shows or hides every control the panel owns; the chain state is not used.
    for (auto* control : getControls())
        control->setVisible (open);
}

void EnginePanel::applyRules (const EditorView& view, bool open, const ChainState& chain)
{
    // While the panels cannot be seen at all, the controls keep their last state.
    if (view.panelsShown())
        for (auto* control : std::initializer_list<juce::Component*> { &engineAdaptMixSlider, &notchSlider1,
                                                                       &notchSlider2, &notchSlider3 })
            applyPanelRule (*control, open, chain.modulesMayRun, mayRunOpacity (chain));

    // Colours the framework may have reset.
    for (auto* box :
         { &limiterSpeedBox, &responseProfileBox, &outputTargetBox, &chainModeBox, &beastModeBox, &venueBox, &micBox })
    {
        box->setColour (juce::ComboBox::outlineColourId, palette::controlOutline);
        box->setColour (juce::ComboBox::focusedOutlineColourId, palette::cyan);
    }
}

void EnginePanel::refreshMicrophone()
{
    // The raw choice index is rounded and clamped to 0..14, one value per entry. For example, 3.4
    // rounds to 3 and selects id 4 ("Shure SM58"), and any value above 14 selects id 15.
    const auto micIndex =
        juce::jmin (14, juce::jmax (0, juce::roundToInt (processor.apvts.getRawParameterValue ("mic")->load())));
    // The box is changed only when it differs, and without a notification, so microphoneChosen
    // does not run and write the value back.
    if (micBox.getSelectedId() != micIndex + 1)
        micBox.setSelectedId (micIndex + 1, juce::dontSendNotification);
}

void EnginePanel::microphoneChosen()
{
    // Item ids are the microphone's choice index plus one; nothing selected writes nothing.
    const auto id = micBox.getSelectedId();
    auto* mic = processor.apvts.getParameter ("mic");
    // An id of 0 means nothing is selected; in that case, as when the parameter is missing,
    // nothing is written.
    if (mic == nullptr || id <= 0)
        return;

    // One gesture, as the attached boxes make, so hosts record the choice as a single edit.
    mic->beginChangeGesture();
    // The index is normalised over the 15 choices: id 1 writes 0, and id 15 writes 14 / 14 = 1.
    mic->setValueNotifyingHost ((float) (id - 1) / 14.0f);
    mic->endChangeGesture();
}

void EnginePanel::paintBackdrop (juce::Graphics& g, FontCache& fonts) const
{
    paintFrame (g, fonts, "ENGINE - FINE CONTROL", false);
    paintRowLabels (g, fonts,
                    { { "LIMITER SPEED", 82, 118, 126 },
                      { "RESPONSE", 82, 156, 126 },
                      { "TARGET", 82, 194, 126 },
                      { "BEAST MODE", 82, 232, 126 },
                      { "VENUE", 82, 270, 126 },
                      { "MIC PRESET", 82, 308, 126 },
                      { "FB NOTCH 1", 82, 342, 126 },
                      { "FB NOTCH 2", 82, 372, 126 },
                      { "FB NOTCH 3", 82, 402, 126 },
                      { "ADAPT MIX", 82, 434, 126 } });

    // A fixed hint line drawn below the last slider row.
    canvas::drawLine (g, "Anti-feedback notches are always active (stage-safe).", palette::hint,
                      fonts.ui (10.5f, false), canvas::box (82, 458, 520, 18));

    AnalyzeReadout::read (processor, true).paint (g, fonts);
}
} // namespace orvane
