#include "PluginEditor.h"

#include "EditorFonts.h"

namespace
{
namespace colours
{
    const juce::Colour dark (0xff1b2128);
    const juce::Colour orange (0xfff15a00);
    const juce::Colour light (0xffd7dde7);
    const juce::Colour black (0xff020304);
    const juce::Colour amber (0xfff6b05c);
    const juce::Colour cyan (0xff37c4ff);
    const juce::Colour dim (0xff111419);
    const juce::Colour heading (0xffaab6c8);
} // namespace colours

// Parameters whose changes can change what is shown or enabled. "limiteron" and "chainmode"
// are refreshed by the timer and by the editor's own commands instead.
const char* const listenedParameterIds[] = {
    "wildcardmode", "wildcardhybridfx", "eqon",        "dynamicson", "saturationon", "reverbon",    "widthon",
    "gateknobon",   "smackknobon",      "punchknobon", "loudknobon", "widthknobon",  "airknobon",   "smartknobon",
    "liveknobon",   "flavourknobon",    "beastknobon", "subknobon",  "detailknobon", "adaptivehit",
};

void setUpTextButton (juce::TextButton& button, const juce::String& caption, juce::Colour buttonColour,
                      juce::Colour onColour, juce::Colour textOff, juce::Colour textOn, bool togglesOnClick = false)
{
    button.setButtonText (caption);
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setColour (juce::TextButton::textColourOnId, textOn);
    button.setClickingTogglesState (togglesOnClick);
}

void setUpComboBox (juce::ComboBox& box, std::initializer_list<const char*> items)
{
    auto id = 1;
    for (const auto* item : items)
        box.addItem (item, id++);

    box.setColour (juce::ComboBox::backgroundColourId, colours::dark);
    box.setColour (juce::ComboBox::textColourId, colours::light);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff37414d));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff7fa6c9));
}

void setUpLinearSlider (juce::Slider& slider, juce::LookAndFeel& laf, int textBoxWidth, int textBoxHeight)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    slider.setLookAndFeel (&laf);
}

void setUpLabel (juce::Label& label, const juce::String& text, float size, juce::Colour colour,
                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (orvane::makeUiFont (size, true));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

void setUpToggle (juce::ToggleButton& toggle, const juce::String& caption, const juce::String& tooltip = {})
{
    toggle.setButtonText (caption);
    if (tooltip.isNotEmpty())
        toggle.setTooltip (tooltip);
}
} // namespace

//==============================================================================
KavriProcessorEditor::KavriProcessorEditor (KavriProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , kavriProcessor (processorToEdit)
    , apvts (processorToEdit.apvts)
    , controlPanelFineControls {
        &transientShaperLabel,
        &attackLabel,
        &sustainLabel,
        &bandLabel,
        &snapLabel,
        &ceilLabel,
        &smoothLabel,
        &transientAttackSlider,
        &transientSustainSlider,
        &transientBandSlider,
        &transientSnapSlider,
        &transientCeilingSlider,
        &transientSmoothSlider,
        &pathLabel,
        &antiPopLabel,
        &makeupLabel,
        &subHarmLabel,
        &adaptLabel,
        &antiPopSlider,
        &makeupSlider,
        &subHarmSlider,
        &controlAdaptMixSlider,
        &chainBlendLabel,
        &eqBlendLabel,
        &dynBlendLabel,
        &satBlendLabel,
        &revBlendLabel,
        &widthBlendLabel,
        &limiterBlendLabel,
        &eqBlendSlider,
        &dynBlendSlider,
        &satBlendSlider,
        &revBlendSlider,
        &widthBlendSlider,
        &limiterBlendSlider,
        &eqModuleToggle,
        &dynModuleToggle,
        &satModuleToggle,
        &revModuleToggle,
        &widthModuleToggle,
        &limiterModuleToggle,
    }
{
    setLookAndFeel (&uiLookAndFeel);

    setResizable (true, true);
    setResizeLimits (720, 500, 4000, 2400);

    for (auto* control : getAllControls())
    {
        addChildComponent (control);
        control->setVisible (control != &antiFeedbackToggle);
    }

    setUpSliders();
    setUpSwitches();
    setUpControlGroups();
    setUpKnobToggles();
    setUpButtons();
    setUpEnginePanel();

    // The listener callback takes safe pointers to this editor from whatever thread changes a
    // parameter; creating the first one here keeps that lazy set-up on the message thread.
    const juce::Component::SafePointer<KavriProcessorEditor> firstSafePointer (this);

    for (const auto* id : listenedParameterIds)
        apvts.addParameterListener (id, this);

    updateControlVisibility();
    startTimer (16);
    setSize (1080, 732);
}

KavriProcessorEditor::~KavriProcessorEditor()
{
    // Losing the focus while the window closes must not run a command on a half-destroyed editor.
    profileNameEditor.onFocusLost = nullptr;

    for (const auto* id : listenedParameterIds)
        apvts.removeParameterListener (id, this);

    stopTimer();

    setLookAndFeel (nullptr);
    for (auto* control : getAllControls())
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            slider->setLookAndFeel (nullptr);
}

//==============================================================================
void KavriProcessorEditor::setUpSliders()
{
    const auto attach = [this] (juce::Slider& slider, const char* parameterId)
    { sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, parameterId, slider)); };

    const auto knob = [this, &attach] (juce::Slider& slider, const char* parameterId, bool large)
    {
        orvane::styleKnob (slider, knobLookAndFeel, large);
        attach (slider, parameterId);
    };

    const auto fine = [this, &attach] (juce::Slider& slider, const char* parameterId)
    {
        setUpLinearSlider (slider, knobLookAndFeel, 76, 22);
        attach (slider, parameterId);
    };

    knob (gateKnob, "gate", false);
    knob (smackKnob, "smack", false);
    knob (loudKnob, "loudness", false);
    knob (widthKnob, "width", false);
    airKnob.setTooltip ("High shelf brightness plus a level-aware harmonic exciter on very highs (~9.8 kHz+); quiets "
                        "down when there is little real HF signal so hiss does not get exaggerated.");
    knob (airKnob, "air", false);
    knob (smartKnob, "smart", false);
    knob (liveKnob, "live", false);
    knob (flavourKnob, "flavour", false);

    fine (engineAdaptMixSlider, "adaptmix");

    fine (inputGainSlider, "inputgain");
    fine (eqLowSlider, "eqlow");
    fine (eqMidSlider, "eqmid");
    fine (eqHighSlider, "eqhigh");

    fine (liveAmountSlider, "live");
    fine (liveDecaySlider, "revlivedecay");
    fine (livePreDelaySlider, "revlivepredelay");
    fine (liveDampingSlider, "revlivedamping");
    fine (liveLowCutSlider, "revlivelowcut");
    fine (liveHiCutSlider, "revlivehicut");
    fine (liveWidthSlider, "revlivewidth");
    fine (liveDuckSlider, "revducklive");
    fine (flavourAmountSlider, "flavour");
    fine (flavourDecaySlider, "revflavourdecay");
    fine (flavourPreDelaySlider, "revflavourpredelay");
    fine (flavourDampingSlider, "revflavourdamping");
    fine (flavourLowCutSlider, "revflavourlowcut");
    fine (flavourHiCutSlider, "revflavourhicut");
    fine (flavourWidthSlider, "revflavourwidth");
    fine (flavourDuckSlider, "revduckflavour");

    const juce::String reverbWidthTip = "Stereo width for this reverb tail only (0% = mono tail, 100% = widest). "
                                        "Independent from the main WIDTH control.";
    liveWidthSlider.setTooltip (reverbWidthTip);
    flavourWidthSlider.setTooltip (reverbWidthTip);

    fine (outputGainSlider, "outputgain");
    fine (limiterCeilingSlider, "limiterceiling");

    knob (beastKnob, "beast", true);
    knob (subKnob, "sub", true);
    knob (detailKnob, "detail", true);
}

void KavriProcessorEditor::setUpSwitches()
{
    const auto attach = [this] (juce::Button& button, const char* parameterId)
    { buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (apvts, parameterId, button)); };

    setUpToggle (bypassToggle, "BYPASS");
    attach (bypassToggle, "bypass");
    setUpToggle (voiceModeToggle, "VOICE MODE");
    attach (voiceModeToggle, "voicemode");
    setUpToggle (wildcardToggle, "WILDCARD", "Hard bypass for advanced color modules to keep a strict clean chain.");
    attach (wildcardToggle, "wildcardmode");
    setUpToggle (hybridFxToggle, "WILDCARD HYBRID FX",
                 "When enabled, other modules can still run while Wildcard is ON.");
    attach (hybridFxToggle, "wildcardhybridfx");
    setUpToggle (cuppedMicToggle, "CUPPED MIC", "On when you cup the mic: less mud, more top end.");
    attach (cuppedMicToggle, "cupped");
    setUpToggle (popFilterToggle, "POP FILTER",
                 "Enable when your microphone is used behind a pop filter. Restores clarity and a little air.");
    attach (popFilterToggle, "popfilter");
    setUpToggle (antiFeedbackToggle, "ANTI-FEEDBACK");
    setUpToggle (learnPercussionToggle, "LEARN PERCUSSION",
                 "Adaptive percussion detection (kick, snare, hi-hat, inward K). Turn on to morph macros toward each "
                 "hit; use KICK / SNARE / HI-HAT to capture personal profiles.");
    attach (learnPercussionToggle, "adaptivehit");

    setUpTextButton (learnKickButton, "LEARN KICK", colours::dark, colours::orange, colours::light, colours::black);
    learnKickButton.setTooltip ("Record your own kick profile for Adaptive Hit. When learned, real kicks can get a "
                                "short ~50 Hz punch; throat bass is filtered out by the fingerprint.");
    learnKickButton.onClick = [this] { learnClicked (1); };
    setUpTextButton (learnSnareButton, "LEARN SNARE", colours::dark, colours::orange, colours::light, colours::black);
    learnSnareButton.setTooltip ("Record your own snare profile for Adaptive Hit.");
    learnSnareButton.onClick = [this] { learnClicked (2); };
    setUpTextButton (learnHiHatButton, "LEARN HI-HAT", colours::dark, colours::orange, colours::light, colours::black);
    learnHiHatButton.setTooltip ("Record your own hi-hat profile for Adaptive Hit.");
    learnHiHatButton.onClick = [this] { learnClicked (3); };
    setUpTextButton (clearLearnButton, "CLEAR", colours::dark, colours::orange, colours::light, colours::black);
    clearLearnButton.setTooltip ("Clear all learned Adaptive Hit profiles.");
    clearLearnButton.onClick = [this] { clearLearnClicked(); };

    setUpToggle (autoGainToggle, "AUTO GAIN", "Keeps overall output level stable when tone controls change.");
    attach (autoGainToggle, "autogain");
    setUpToggle (matchToggle, "MATCH",
                 juce::String::fromUTF8 ("Mix/master: bidirectional loudness assist toward Output Target (\xc2\xb1"
                                         "6 dB, limiter-safe)."));
    attach (matchToggle, "loudnessmatch");
    setUpToggle (meterToggle, "METER", "Toggles LUFS and True Peak metering. Turn off to save CPU.");
    attach (meterToggle, "loudnessmeter");

    setUpToggle (eqModuleToggle, "EQ");
    attach (eqModuleToggle, "eqon");
    setUpToggle (dynModuleToggle, "DYN");
    attach (dynModuleToggle, "dynamicson");
    setUpToggle (satModuleToggle, "SAT");
    attach (satModuleToggle, "saturationon");
    setUpToggle (revModuleToggle, "REV");
    attach (revModuleToggle, "reverbon");
    setUpToggle (widthModuleToggle, "WIDTH");
    attach (widthModuleToggle, "widthon");
    setUpToggle (limiterModuleToggle, "LIM");
    attach (limiterModuleToggle, "limiteron");

    setUpToggle (linearPhaseToggle, "LINEAR PHASE", "Studio mode: linear-phase FIR EQ (higher latency).");
    attach (linearPhaseToggle, "lineareq");
}

void KavriProcessorEditor::setUpControlGroups()
{
    const auto heading = [] (juce::Label& label, const juce::String& text)
    { setUpLabel (label, text, 13.8f, colours::heading, juce::Justification::centredLeft); };

    const auto rowLabel = [] (juce::Label& label, const juce::String& text)
    { setUpLabel (label, text, 13.0f, colours::light, juce::Justification::centredRight); };

    const auto blend = [this] (juce::Slider& slider, const char* parameterId, const juce::String& tooltip)
    {
        setUpLinearSlider (slider, knobLookAndFeel, 56, 24);
        slider.setTooltip (tooltip);
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, parameterId, slider));
    };

    const auto comboAttach = [this] (juce::ComboBox& box, const char* parameterId)
    { comboBoxAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (apvts, parameterId, box)); };

    // PATH.
    heading (pathLabel, "PATH");
    rowLabel (antiPopLabel, "ANTI-POP");
    blend (antiPopSlider, "antipoppct",
           "Anti-pop high-pass (~35 Hz) blend toward dry. Lower = retain more low-end transients.");
    rowLabel (makeupLabel, "MAKEUP");
    blend (makeupSlider, "makeuppct",
           "Scales dynamics body + loudness makeup gain toward unity. Tame macro loudness boosts.");
    rowLabel (subHarmLabel, "SUB HARM");
    blend (subHarmSlider, "subharmpct",
           "Harmonic enhancement under the SUB macro: 100% follows Sub knob harmonic amount.");
    rowLabel (adaptLabel, "ADAPT");
    blend (controlAdaptMixSlider, "adaptmix",
           "Adaptive Hit modulation depth (duplicate of ENGINE). Only active when Adaptive Hit is on.");

    // TRANSIENT SHAPER.
    heading (transientShaperLabel, "TRANSIENT SHAPER");
    rowLabel (attackLabel, "ATTACK");
    blend (transientAttackSlider, "transientattack",
           "Boosts detected low-band attack energy. CEIL sets how hard this can push; SMOOTH reduces zipper if "
           "Attack+Ceil are high.");
    rowLabel (sustainLabel, "SUSTAIN");
    blend (transientSustainSlider, "transientsustain",
           "Perceived decay after the hit: lower = shorter, drier tail (with high Attack = tight slap); higher = more "
           "body.");
    rowLabel (bandLabel, "BAND");
    setUpLinearSlider (transientBandSlider, knobLookAndFeel, 64, 22);
    transientBandSlider.setTextValueSuffix (" Hz");
    transientBandSlider.setTooltip ("Low-pass corner for transient detection: lower = more sub/kick focus; higher = "
                                    "wider low-mid energy (snares, chest hits).");
    sliderAttachments.add (
        new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, "transientband", transientBandSlider));
    rowLabel (snapLabel, "SNAP");
    blend (transientSnapSlider, "transientsnap",
           "Envelope speed: higher = faster transient catch and tighter slap (more click risk if Smoothing is low); "
           "lower = rounder.");
    rowLabel (ceilLabel, "CEIL");
    blend (transientCeilingSlider, "transientceiling",
           juce::String::fromUTF8 ("Attack boost headroom: higher = stronger peak emphasis \xe2\x80\x94 stays "
                                   "mathematically bounded; pair with limiter / input trim to avoid digital overs "
                                   "upstream."));
    rowLabel (smoothLabel, "SMOOTH");
    blend (transientSmoothSlider, "transientsmooth",
           "Gain slew after the follower: higher = smoother riding when Attack and Ceil are pushed.");

    // Listening simulation and output pad: a starting item, then the parameter's own choice.
    setUpComboBox (speakerBox, { "Off", "Small Speaker", "Small Room", "Large Room" });
    speakerBox.setTooltip ("Headphone/monitor simulator: softly darkens treble.");
    speakerBox.setSelectedId (1, juce::dontSendNotification);
    comboAttach (speakerBox, "speaker");

    setUpComboBox (outputPadBox, { "0 dB", "-3 dB", "-6 dB" });
    outputPadBox.setTooltip ("Fixed output pad before OUTPUT GAIN slider (streaming / headphone headroom).");
    outputPadBox.setSelectedId (2, juce::dontSendNotification);
    comboAttach (outputPadBox, "output");

    // CHAIN BLEND.
    heading (chainBlendLabel, "CHAIN BLEND (%)");
    rowLabel (eqBlendLabel, "EQ");
    blend (eqBlendSlider, "eqpct",
           "EQ path blend (percentage). Maps how much shaping from the EQ chain is applied; 100% = full.");
    rowLabel (dynBlendLabel, "DYN");
    blend (dynBlendSlider, "dynpct", "Multiband dynamics + tone compressor blend. 100% = full processed.");
    rowLabel (satBlendLabel, "SAT");
    blend (satBlendSlider, "satpct", "Beast saturation blend (when Beast mode is active).");
    rowLabel (revBlendLabel, "REV");
    blend (revBlendSlider, "revpct", "Reverb wet blend (both Live and Flavour busses scale with this).");
    rowLabel (widthBlendLabel, "WIDTH");
    blend (widthBlendSlider, "widpct", "Stereo width processing blend.");
    rowLabel (limiterBlendLabel, "LIM");
    blend (limiterBlendSlider, "limpct",
           "Limiter stage blend when LIMITER is on (dry vs clipped). Ignored when limiter is off (safety clip still "
           "applies). Below 100% the dry share is not held under LIMIT TP, so the output can peak above it.");
}

void KavriProcessorEditor::setUpKnobToggles()
{
    struct KnobToggle
    {
        juce::ToggleButton& toggle;
        const char* parameterId;
        const char* tooltip;
    };

    const KnobToggle toggles[] = {
        { gateKnobToggle, "gateknobon", "Enable/disable Gate knob processing." },
        { smackKnobToggle, "smackknobon", "Enable/disable Smack knob processing." },
        { punchKnobToggle, "punchknobon", "Enable/disable transient shaper (Attack / Sustain sliders below)." },
        { loudKnobToggle, "loudknobon", "Enable/disable Loud knob processing." },
        { widthKnobToggle, "widthknobon", "Enable/disable Width knob processing." },
        { airKnobToggle, "airknobon", "Enable/disable Air knob processing." },
        { smartKnobToggle, "smartknobon", "Enable/disable Smart knob processing." },
        { liveKnobToggle, "liveknobon", "Enable/disable Live reverb amount knob." },
        { flavourKnobToggle, "flavourknobon", "Enable/disable Flavour reverb amount knob." },
        { beastKnobToggle, "beastknobon", "Enable/disable Beast knob processing." },
        { subKnobToggle, "subknobon", "Enable/disable Sub knob processing." },
        { detailKnobToggle, "detailknobon", "Enable/disable Detail knob processing." },
    };

    for (const auto& entry : toggles)
    {
        setUpToggle (entry.toggle, "ON", entry.tooltip);
        buttonAttachments.add (
            new juce::AudioProcessorValueTreeState::ButtonAttachment (apvts, entry.parameterId, entry.toggle));
    }
}

void KavriProcessorEditor::setUpButtons()
{
    using namespace colours;

    setUpTextButton (analyzeButton, "ANALYZE", dark, orange, amber, black);
    analyzeButton.setTooltip ("Measures 5 seconds of incoming audio (RMS + peak), then sets limiter ceiling, transient "
                              "Attack/Sustain, and Output Target for YouTube -14 LUFS.");
    analyzeButton.onClick = [this] { analyzeClicked(); };
    setUpTextButton (calibrateButton, "CALIBRATE", dark, orange, orange, black);
    calibrateButton.onClick = [this] { calibrateClicked(); };
    setUpTextButton (legendButton, "i", dim, orange, light, black, true);
    legendButton.onClick = [this] { legendClicked(); };
    setUpTextButton (mixMasterButton, "MIX MASTER", dark, cyan, cyan, black);
    mixMasterButton.onClick = [this] { mixMasterClicked(); };
    setUpTextButton (liveTightButton, "LIVE TIGHT", dark, orange, amber, black);
    liveTightButton.onClick = [this] { liveTightClicked(); };

    setUpTextButton (showAdvancedButton, "SHOW ADVANCED", dark, orange, light, black, true);
    showAdvancedButton.onClick = [this] { showAdvancedClicked(); };
    setUpTextButton (engineButton, "ENGINE", dark, orange, light, black, true);
    engineButton.onClick = [this] { moduleClicked (Engine); };
    setUpTextButton (outputButton, "OUTPUT", dark, orange, light, black, true);
    outputButton.onClick = [this] { moduleClicked (Output); };
    setUpTextButton (eqButton, "EQ", dark, orange, light, black, true);
    eqButton.onClick = [this] { moduleClicked (Eq); };
    setUpTextButton (reverbButton, "REVERB", dark, orange, light, black, true);
    reverbButton.onClick = [this] { moduleClicked (Reverb); };
    setUpTextButton (controlButton, "CONTROL", dark, orange, light, black, true);
    controlButton.onClick = [this] { moduleClicked (Control); };
    setUpTextButton (closeButton, "CLOSE", dark, orange, light, black);
    closeButton.onClick = [this] { closePanelClicked(); };

    setUpComboBox (presetBox, { "Mix Clean", "YT Punch", "Streaming Safe", "Minimal" });
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setTooltip ("SM58 mix/master factory presets.");
    presetBox.onChange = [this] { presetChosen(); };

    // User profiles.
    setUpComboBox (profileBox, {});
    for (int slot = 0; slot < KavriProcessor::numProfileSlots; ++slot)
        profileBox.addItem (kavriProcessor.getUserProfileName (slot), slot + 1);
    profileBox.setSelectedId (1, juce::dontSendNotification);
    profileBox.onChange = [this] { profileChosen(); };

    setUpTextButton (saveProfileButton, "SAVE", dark, orange, light, black);
    saveProfileButton.onClick = [this] { saveProfileClicked(); };
    setUpTextButton (loadProfileButton, "LOAD", dark, orange, light, black);
    loadProfileButton.onClick = [this] { loadProfileClicked(); };
    setUpTextButton (renameProfileButton, "RENAME", dark, amber, light, black);
    renameProfileButton.onClick = [this] { renameProfileClicked(); };

    profileNameEditor.setMultiLine (false, false);
    profileNameEditor.setReturnKeyStartsNewLine (false);
    profileNameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff5c6570));
    profileNameEditor.setJustification (juce::Justification::centredLeft);
    profileNameEditor.setIndents (8, 0);
    profileNameEditor.setFont (orvane::makeUiFont (12.0f, false));
    profileNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff12161d));
    profileNameEditor.setColour (juce::TextEditor::textColourId, light);
    profileNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff37414d));
    profileNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, orange);
    showProfileName (kavriProcessor.getUserProfileName (0));
    profileNameEditor.onReturnKey = [this] { renameProfileClicked(); };
    profileNameEditor.onFocusLost = [this] { renameProfileClicked(); };

    setUpTextButton (infoButton, "INFO", dark, orange, light, black, true);
    infoButton.onClick = [this] { infoClicked(); };
    setUpTextButton (updatesButton, "UPDATES", dark, cyan, cyan, black, true);
    updatesButton.onClick = [this] { updatesClicked(); };
}

void KavriProcessorEditor::setUpEnginePanel()
{
    const auto comboAttach = [this] (juce::ComboBox& box, const char* parameterId)
    { comboBoxAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (apvts, parameterId, box)); };

    setUpComboBox (limiterSpeedBox, { "Punch", "Balanced", "Clamp" });
    comboAttach (limiterSpeedBox, "lookahead");
    setUpComboBox (responseProfileBox, { "Subtle", "Balanced", "Aggressive" });
    comboAttach (responseProfileBox, "responseprofile");
    setUpComboBox (outputTargetBox,
                   { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" });
    comboAttach (outputTargetBox, "outputtarget");
    setUpComboBox (chainModeBox, { "Mix / Master", "Live Performance" });
    comboAttach (chainModeBox, "chainmode");
    setUpComboBox (beastModeBox, { "Transparent", "Small Beast", "Total Beast" });
    comboAttach (beastModeBox, "mixmode");
    setUpComboBox (venueBox, { "Stage", "Home" });
    comboAttach (venueBox, "venue");

    // Grouped by maker for the eye; each identifier is the microphone's choice index plus one.
    setUpComboBox (micBox, {});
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
    micBox.onChange = [this] { micChosen(); };

    for (auto* notch : { &notchSlider1, &notchSlider2, &notchSlider3 })
        notch->setLookAndFeel (&knobLookAndFeel);
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, "fbfreq1", notchSlider1));
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, "fbfreq2", notchSlider2));
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, "fbfreq3", notchSlider3));
}

//==============================================================================
std::vector<juce::Component*> KavriProcessorEditor::getAllControls()
{
    std::vector<juce::Component*> controls {
        &gateKnob,
        &smackKnob,
        &loudKnob,
        &widthKnob,
        &airKnob,
        &smartKnob,
        &liveKnob,
        &flavourKnob,
        &beastKnob,
        &subKnob,
        &detailKnob,
        &gateKnobToggle,
        &smackKnobToggle,
        &punchKnobToggle,
        &loudKnobToggle,
        &widthKnobToggle,
        &airKnobToggle,
        &smartKnobToggle,
        &liveKnobToggle,
        &flavourKnobToggle,
        &beastKnobToggle,
        &subKnobToggle,
        &detailKnobToggle,
        &showAdvancedButton,
        &engineButton,
        &outputButton,
        &eqButton,
        &reverbButton,
        &controlButton,
        &closeButton,
        &infoButton,
        &updatesButton,
        &analyzeButton,
        &calibrateButton,
        &legendButton,
        &mixMasterButton,
        &liveTightButton,
        &presetBox,
        &limiterSpeedBox,
        &responseProfileBox,
        &outputTargetBox,
        &chainModeBox,
        &beastModeBox,
        &venueBox,
        &micBox,
        &engineAdaptMixSlider,
        &notchSlider1,
        &notchSlider2,
        &notchSlider3,
        &profileBox,
        &saveProfileButton,
        &loadProfileButton,
        &profileNameEditor,
        &renameProfileButton,
        &inputGainSlider,
        &autoGainToggle,
        &matchToggle,
        &outputGainSlider,
        &outputPadBox,
        &speakerBox,
        &limiterCeilingSlider,
        &eqLowSlider,
        &eqMidSlider,
        &eqHighSlider,
        &linearPhaseToggle,
        &liveAmountSlider,
        &liveDecaySlider,
        &livePreDelaySlider,
        &liveDampingSlider,
        &liveLowCutSlider,
        &liveHiCutSlider,
        &liveWidthSlider,
        &liveDuckSlider,
        &flavourAmountSlider,
        &flavourDecaySlider,
        &flavourPreDelaySlider,
        &flavourDampingSlider,
        &flavourLowCutSlider,
        &flavourHiCutSlider,
        &flavourWidthSlider,
        &flavourDuckSlider,
        &bypassToggle,
        &voiceModeToggle,
        &wildcardToggle,
        &hybridFxToggle,
        &cuppedMicToggle,
        &popFilterToggle,
        &antiFeedbackToggle,
        &learnPercussionToggle,
        &learnKickButton,
        &learnSnareButton,
        &learnHiHatButton,
        &clearLearnButton,
        &meterToggle,
    };
    controls.insert (controls.end(), controlPanelFineControls.begin(), controlPanelFineControls.end());
    return controls;
}

const std::vector<juce::Component*>& KavriProcessorEditor::getControlPanelFineControls() const
{
    return controlPanelFineControls;
}
