/*
 * Builds the CONTROL panel. The constructor registers every control with the panel base in groups,
 * then gives the switches and the three slider groups their captions, tooltips and parameter
 * attachments. resized places each control at fixed canvas coordinates, and the slider rows are
 * spaced by rowPitch. showOpen and applyRules then set visibility, enablement and opacity from the
 * chain state, and the anti-feedback and meter toggles stay hidden in both. showLearnState
 * rebuilds the three learn captions only when its inputs change, and paintHeaderOverControls draws
 * the header again on top of the controls that reach into it.
 */
#include "ControlPanel.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorAreas.h"
#include "editor/EditorTexts.h"
#include "processor/PluginProcessor.h"

namespace orvane
{
namespace
{
    // With 29, the six transient rows start at y 278, 307, 336, 365, 394 and 423. Each row is 28
    // tall, so neighbouring rows leave a one-unit gap.
    constexpr int rowPitch = 29; // canvas units from one slider row to the next
} // namespace

// attachments is built from the processor's parameter state, so the set-up methods can bind each
// control by its parameter ID. The knob look-and-feel goes only to setUpSliderGroups, which hands
// it to the linear sliders.
ControlPanel::ControlPanel (KavriProcessor& processorToUse, juce::LookAndFeel& knobLookAndFeel)
    : processor (processorToUse)
    , attachments (processorToUse.apvts)
{
    // Stacking order: the switches, the three slider groups (labels, then sliders), then the
    // transient shaper's toggle above the heading it sits in and the module toggles above the
    // blend rows they head.
    addControls ({ &antiFeedbackToggle, &bypassToggle, &voiceModeToggle, &wildcardToggle, &hybridFxToggle,
                   &cuppedMicToggle, &popFilterToggle, &learnPercussionToggle, &learnKickButton, &learnSnareButton,
                   &learnHiHatButton, &clearLearnButton, &meterToggle });
    addControls ({ &transientShaperLabel, &attackLabel, &sustainLabel, &bandLabel, &snapLabel, &ceilLabel, &smoothLabel,
                   &transientAttackSlider, &transientSustainSlider, &transientBandSlider, &transientSnapSlider,
                   &transientCeilingSlider, &transientSmoothSlider });
    addControls ({ &pathLabel, &antiPopLabel, &makeupLabel, &subHarmLabel, &adaptLabel, &antiPopSlider, &makeupSlider,
                   &subHarmSlider, &controlAdaptMixSlider });
    addControls ({ &chainBlendLabel, &eqBlendLabel, &dynBlendLabel, &satBlendLabel, &revBlendLabel, &widthBlendLabel,
                   &limiterBlendLabel, &eqBlendSlider, &dynBlendSlider, &satBlendSlider, &revBlendSlider,
                   &widthBlendSlider, &limiterBlendSlider });
    addControls ({ &punchKnobToggle, &eqModuleToggle, &dynModuleToggle, &satModuleToggle, &revModuleToggle,
                   &widthModuleToggle, &limiterModuleToggle });
    // ANTI-FEEDBACK is registered and captioned but has no attachment here. showOpen hides it
    // again and resized gives it empty bounds, so it never takes part in the visible layout.
    antiFeedbackToggle.setVisible (false);

    setUpSwitches();
    setUpSliderGroups (knobLookAndFeel);
}

// Pairs each toggle's caption, and its tooltip where one is given, with the parameter ID it is
// attached to. The four learn buttons are bound to no parameter; their clicks send requests to the
// processor's adaptiveHit object instead.
void ControlPanel::setUpSwitches()
{
    setUpToggle (bypassToggle, "BYPASS");
    attachments.attach (bypassToggle, "bypass");
    setUpToggle (voiceModeToggle, "VOICE MODE");
    attachments.attach (voiceModeToggle, "voicemode");
    setUpToggle (wildcardToggle, "WILDCARD", "Hard bypass for advanced color modules to keep a strict clean chain.");
    attachments.attach (wildcardToggle, "wildcardmode");
    setUpToggle (hybridFxToggle, "WILDCARD HYBRID FX",
                 "When enabled, other modules can still run while Wildcard is ON.");
    attachments.attach (hybridFxToggle, "wildcardhybridfx");
    setUpToggle (cuppedMicToggle, "CUPPED MIC", "On when you cup the mic: less mud, more top end.");
    attachments.attach (cuppedMicToggle, "cupped");
    setUpToggle (popFilterToggle, "POP FILTER",
                 "Enable when your microphone is used behind a pop filter. Restores clarity and a little air.");
    attachments.attach (popFilterToggle, "popfilter");
    // No attachment follows, so this toggle's state is not tied to any parameter by this panel.
    setUpToggle (antiFeedbackToggle, "ANTI-FEEDBACK");
    setUpToggle (learnPercussionToggle, "LEARN PERCUSSION",
                 "Adaptive percussion detection (kick, snare, hi-hat, inward K). Turn on to morph macros toward each "
                 "hit; use KICK / SNARE / HI-HAT to capture personal profiles.");
    attachments.attach (learnPercussionToggle, "adaptivehit");

    // Learning waits for the next analysed block of the Live Performance chain; in Mix / Master
    // the request stays pending.
    const auto learn = [this] (int hitClass)
    {
        // The pointer is checked on every click, so a click while adaptiveHit is empty does
        // nothing.
        if (auto* hit = processor.adaptiveHit.get())
            hit->requestLearn (hitClass);
    };

    // The buttons pass class numbers 1 for kick, 2 for snare and 3 for hi-hat. showLearnState
    // passes the same numbers to learnButtonText, so each button's caption and its request stay in
    // step only while both use this numbering.
    setUpTextButton (learnKickButton, "LEARN KICK", palette::buttons::standard);
    learnKickButton.setTooltip ("Record your own kick profile for Adaptive Hit. When learned, real kicks can get a "
                                "short ~50 Hz punch; throat bass is filtered out by the fingerprint.");
    // learn captures only this, so each onClick holds a cheap copy of it, valid for as long as the
    // panel lives.
    learnKickButton.onClick = [learn] { learn (1); };
    setUpTextButton (learnSnareButton, "LEARN SNARE", palette::buttons::standard);
    learnSnareButton.setTooltip ("Record your own snare profile for Adaptive Hit.");
    learnSnareButton.onClick = [learn] { learn (2); };
    setUpTextButton (learnHiHatButton, "LEARN HI-HAT", palette::buttons::standard);
    learnHiHatButton.setTooltip ("Record your own hi-hat profile for Adaptive Hit.");
    learnHiHatButton.onClick = [learn] { learn (3); };
    setUpTextButton (clearLearnButton, "CLEAR", palette::buttons::standard);
    clearLearnButton.setTooltip ("Clear all learned Adaptive Hit profiles.");
    // CLEAR goes through the same null check as the learn buttons. It sends requestClear and no
    // class number.
    clearLearnButton.onClick = [this]
    {
        if (auto* hit = processor.adaptiveHit.get())
            hit->requestClear();
    };

    // METER stays bound to loudnessmeter even though showOpen hides it and resized gives it empty
    // bounds.
    setUpToggle (meterToggle, "METER", "Toggles LUFS and True Peak metering. Turn off to save CPU.");
    attachments.attach (meterToggle, "loudnessmeter");

    // These six toggles take the place of the CHAIN BLEND row labels in resized. They are listed
    // in the same order as the blend sliders, so row n of the toggles heads row n of the sliders.
    setUpToggle (eqModuleToggle, "EQ");
    attachments.attach (eqModuleToggle, "eqon");
    setUpToggle (dynModuleToggle, "DYN");
    attachments.attach (dynModuleToggle, "dynamicson");
    setUpToggle (satModuleToggle, "SAT");
    attachments.attach (satModuleToggle, "saturationon");
    setUpToggle (revModuleToggle, "REV");
    attachments.attach (revModuleToggle, "reverbon");
    setUpToggle (widthModuleToggle, "WIDTH");
    attachments.attach (widthModuleToggle, "widthon");
    setUpToggle (limiterModuleToggle, "LIM");
    attachments.attach (limiterModuleToggle, "limiteron");

    // The caption is just ON because the toggle sits inside the TRANSIENT SHAPER heading row.
    // applyRules sets its enabled state and alpha whether or not the panels are shown.
    setUpToggle (punchKnobToggle, "ON", "Enable/disable transient shaper (Attack / Sustain sliders below).");
    attachments.attach (punchKnobToggle, "punchknobon");
}

// Three local helpers keep each group uniform. heading makes the left-aligned 13.8 group titles,
// rowLabel the right-aligned 13.0 row captions, and blend sets up a linear slider with the shared
// 56, 24 arguments, a tooltip and an attachment. BAND is set up by hand because it takes 64, 22
// and a Hz suffix instead.
void ControlPanel::setUpSliderGroups (juce::LookAndFeel& knobLookAndFeel)
{
    const auto heading = [] (juce::Label& label, const juce::String& text)
    { setUpLabel (label, text, 13.8f, palette::groupHeading, juce::Justification::centredLeft); };

    const auto rowLabel = [] (juce::Label& label, const juce::String& text)
    { setUpLabel (label, text, 13.0f, palette::lightText, juce::Justification::centredRight); };

    // knobLookAndFeel is captured by reference. That is sound because blend is called only within
    // this function.
    const auto blend =
        [this, &knobLookAndFeel] (juce::Slider& slider, const char* parameterId, const juce::String& tooltip)
    {
        setUpLinearSlider (slider, knobLookAndFeel, 56, 24);
        slider.setTooltip (tooltip);
        attachments.attach (slider, parameterId);
    };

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
    // BAND is a plain juce::Slider rather than a PercentSlider, which is why it gets its own
    // suffix and bypasses blend.
    setUpLinearSlider (transientBandSlider, knobLookAndFeel, 64, 22);
    transientBandSlider.setTextValueSuffix (" Hz");
    transientBandSlider.setTooltip ("Low-pass corner for transient detection: lower = more sub/kick focus; higher = "
                                    "wider low-mid energy (snares, chest hits).");
    attachments.attach (transientBandSlider, "transientband");
    rowLabel (snapLabel, "SNAP");
    blend (transientSnapSlider, "transientsnap",
           "Envelope speed: higher = faster transient catch and tighter slap (more click risk if Smoothing is low); "
           "lower = rounder.");
    rowLabel (ceilLabel, "CEIL");
    // The tooltip is built with fromUTF8 so that the escaped multi-byte sequence in the literal is
    // read as UTF-8 and not as separate bytes.
    blend (transientCeilingSlider, "transientceiling",
           juce::String::fromUTF8 ("Attack boost headroom: higher = stronger peak emphasis \xe2\x80\x94 stays "
                                   "mathematically bounded; pair with limiter / input trim to avoid digital overs "
                                   "upstream."));
    rowLabel (smoothLabel, "SMOOTH");
    blend (transientSmoothSlider, "transientsmooth",
           "Gain slew after the follower: higher = smoother riding when Attack and Ceil are pushed.");

    // The six row labels set up below get empty bounds in resized, where the module toggles stand
    // in for them. They still receive a caption and, in applyRules, a state.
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

//==============================================================================
void ControlPanel::resized()
{
    // All coordinates are design-canvas units. The first row holds four 272-wide switches at
    // 280-unit steps from x 94, so the last ends at 934 + 272 = 1206. The second row splits the
    // same span into two 552-wide halves, 94 to 646 and 654 to 1206.
    bypassToggle.setBounds (94, 146, 272, 26);
    voiceModeToggle.setBounds (374, 146, 272, 26);
    wildcardToggle.setBounds (654, 146, 272, 26);
    hybridFxToggle.setBounds (934, 146, 272, 26);
    cuppedMicToggle.setBounds (94, 180, 552, 26);
    popFilterToggle.setBounds (654, 180, 552, 26);

    // There are five 216-wide controls at 224-unit steps, with the last ending at 990 + 216 =
    // 1206, the same right edge as the rows above.
    learnPercussionToggle.setBounds (94, 214, 216, 26);
    learnKickButton.setBounds (318, 214, 216, 26);
    learnSnareButton.setBounds (542, 214, 216, 26);
    learnHiHatButton.setBounds (766, 214, 216, 26);
    clearLearnButton.setBounds (990, 214, 216, 26);

    // Empty bounds give the two hidden toggles no area on the canvas.
    antiFeedbackToggle.setBounds ({});
    meterToggle.setBounds ({});

    // The heading is 560 wide from x 94, and the 72-wide toggle at x 308 lies inside it. That
    // overlap is why the constructor adds the toggle after the heading label.
    transientShaperLabel.setBounds (94, 254, 560, 20);
    punchKnobToggle.setBounds (308, 252, 72, 26);

    juce::Label* transientLabels[] = { &attackLabel, &sustainLabel, &bandLabel, &snapLabel, &ceilLabel, &smoothLabel };
    juce::Slider* transientSliders[] = { &transientAttackSlider, &transientSustainSlider, &transientBandSlider,
                                         &transientSnapSlider,   &transientCeilingSlider, &transientSmoothSlider };
    // Labels run from x 94 to 166 and sliders start at 174, leaving an 8-unit gap. The last row,
    // row 5, ends at 423 + 28 = 451, just above the PATH heading at 453.
    for (int row = 0; row < 6; ++row)
    {
        transientLabels[row]->setBounds (94, 278 + rowPitch * row, 72, 28);
        transientSliders[row]->setBounds (174, 278 + rowPitch * row, 962, 28);
    }

    pathLabel.setBounds (94, 453, 440, 20);
    juce::Label* pathLabels[] = { &antiPopLabel, &makeupLabel, &subHarmLabel, &adaptLabel };
    juce::Slider* pathSliders[] = { &antiPopSlider, &makeupSlider, &subHarmSlider, &controlAdaptMixSlider };
    // The four path rows start at 475, 504, 533 and 562. The last ends at 590, above the CHAIN
    // BLEND heading at 611.
    for (int row = 0; row < 4; ++row)
    {
        pathLabels[row]->setBounds (94, 475 + rowPitch * row, 72, 28);
        pathSliders[row]->setBounds (174, 475 + rowPitch * row, 962, 28);
    }

    chainBlendLabel.setBounds (94, 611, 440, 20);
    juce::ToggleButton* moduleToggles[] = { &eqModuleToggle,  &dynModuleToggle,   &satModuleToggle,
                                            &revModuleToggle, &widthModuleToggle, &limiterModuleToggle };
    juce::Label* chainLabels[] = { &eqBlendLabel,  &dynBlendLabel,   &satBlendLabel,
                                   &revBlendLabel, &widthBlendLabel, &limiterBlendLabel };
    juce::Slider* blendSliders[] = { &eqBlendSlider,  &dynBlendSlider,   &satBlendSlider,
                                     &revBlendSlider, &widthBlendSlider, &limiterBlendSlider };
    // Each toggle (y 637 + 29 n, height 24) and its slider (y 635 + 29 n, height 28) share a
    // centre line: row 0 gives 637 + 12 = 649 and 635 + 14 = 649. The last slider ends at 780 + 28
    // = 808.
    for (int row = 0; row < 6; ++row)
    {
        // The module toggles stand in for the row labels.
        moduleToggles[row]->setBounds (94, 637 + rowPitch * row, 70, 24);
        blendSliders[row]->setBounds (176, 635 + rowPitch * row, 960, 28);
        chainLabels[row]->setBounds ({});
    }
}

// Every registered control first takes the open state. The two toggles that are never shown are
// hidden afterwards, so this order must stay. The chain state is not used here.
void ControlPanel::showOpen (bool open, const ChainState&)
{
    for (auto* control : getControls())
        control->setVisible (open);

    setAllVisible ({ &antiFeedbackToggle, &meterToggle }, false);
}

// Each control goes to applyPanelRule with the panel's open flag, whether it currently works, and
// an opacity drawn from the chain state. Controls are grouped by the condition they depend on.
void ControlPanel::applyRules (const EditorView& view, bool open, const ChainState& chain)
{
    // While the panels cannot be seen at all, the controls keep their last state.
    if (view.panelsShown())
    {
        // What the wildcard stops.
        for (auto* control : std::initializer_list<juce::Component*> {
                 &learnPercussionToggle, &learnKickButton, &learnSnareButton, &learnHiHatButton, &clearLearnButton,
                 &cuppedMicToggle, &popFilterToggle, &satModuleToggle, &widthModuleToggle, &antiPopSlider,
                 &subHarmSlider, &chainBlendLabel, &eqBlendLabel, &dynBlendLabel, &satBlendLabel, &revBlendLabel,
                 &widthBlendLabel, &limiterBlendLabel })
            applyPanelRule (*control, open, chain.modulesMayRun, mayRunOpacity (chain));

        // What always works.
        for (auto* control : std::initializer_list<juce::Component*> {
                 &hybridFxToggle, &transientShaperLabel, &attackLabel, &sustainLabel, &bandLabel, &snapLabel,
                 &ceilLabel, &smoothLabel, &pathLabel, &antiPopLabel, &makeupLabel, &subHarmLabel, &adaptLabel,
                 &makeupSlider })
            applyPanelRule (*control, open, true, opacity::full);

        // Each blend works while its module is active.
        const std::pair<juce::Slider*, bool> blends[] = {
            { &eqBlendSlider, chain.eqActive },          { &dynBlendSlider, chain.dynamicsActive },
            { &satBlendSlider, chain.saturationActive }, { &revBlendSlider, chain.reverbActive },
            { &widthBlendSlider, chain.widthActive },    { &limiterBlendSlider, chain.limiterActive },
        };
        // For example, with reverbActive false, the REV slider gets works false and activeOpacity
        // (false), while the other five follow their own flags.
        for (const auto& [slider, active] : blends)
            applyPanelRule (*slider, open, active, activeOpacity (active));

        // The transient sliders need both conditions. With modulesMayRun false they count as not
        // working even while transientShaperOn is true.
        const auto shaperWorks = chain.modulesMayRun && chain.transientShaperOn;
        for (auto* slider : std::initializer_list<juce::Component*> { &transientAttackSlider, &transientSustainSlider,
                                                                      &transientBandSlider, &transientSnapSlider,
                                                                      &transientCeilingSlider, &transientSmoothSlider })
            applyPanelRule (*slider, open, shaperWorks, activeOpacity (shaperWorks));

        // ADAPT follows the same pattern, but its second condition is adaptiveHitOn.
        const auto adaptiveHitWorks = chain.modulesMayRun && chain.adaptiveHitOn;
        applyPanelRule (controlAdaptMixSlider, open, adaptiveHitWorks, activeOpacity (adaptiveHitWorks));
    }

    // The transient shaper's toggle, in every state.
    punchKnobToggle.setEnabled (chain.modulesMayRun);
    // These lines sit outside the panelsShown check, so enablement follows modulesMayRun even
    // while the panels are hidden. When the toggle is not visible, its alpha is set to
    // opacity::clear.
    punchKnobToggle.setAlpha (punchKnobToggle.isVisible() ? mayRunOpacity (chain) : opacity::clear);
}

// The -1 starting values in learnCaptionInputs make the first call rebuild the captions, unless
// that call passes exactly -1, -1.0 and -1.
void ControlPanel::showLearnState (int learnClass, float learnProgress, int learnedMask)
{
    // Nothing else sets these captions, so they need making only when their inputs change.
    auto& last = learnCaptionInputs;
    // learnProgress is compared exactly, so any change in progress, however small, rebuilds all
    // three captions.
    if (last.learnClass == learnClass && last.learnProgress == learnProgress && last.learnedMask == learnedMask)
        return;

    // The braces follow the struct's field order (class, mask, progress) and not the parameter
    // order of this method.
    last = { learnClass, learnedMask, learnProgress };
    // The first argument is the button's own class number, the same 1, 2 or 3 its click requests.
    setTextIfChanged (learnKickButton, editortext::learnButtonText (1, learnClass, learnProgress, learnedMask));
    setTextIfChanged (learnSnareButton, editortext::learnButtonText (2, learnClass, learnProgress, learnedMask));
    setTextIfChanged (learnHiHatButton, editortext::learnButtonText (3, learnClass, learnProgress, learnedMask));
}

//==============================================================================
void ControlPanel::paintBackdrop (juce::Graphics& g, FontCache& fonts) const
{
    // No row captions: the sliders carry labels of their own. The header is drawn once more over
    // the controls that reach into it (paintHeaderOverControls).
    paintFrame (g, fonts, "CONTROL - MODULE TOGGLES", true);
}

// Drawing is skipped whenever canvas::mayShow returns false for the header box with
// editorarea::margin. The header spans x 42 to 1198 and y 84 to 140. The title box (y 92 to 116)
// and the hint box (y 116 to 140) both run from x 56 to 1184 inside it.
void ControlPanel::paintHeaderOverControls (juce::Graphics& g, FontCache& fonts) const
{
    const auto header = canvas::box (42, 84, 1156, 56);
    if (! canvas::mayShow (g, header, editorarea::margin))
        return;

    // The rounded box is filled first so that it covers whatever controls reach into the header
    // before the text goes on top.
    g.setColour (palette::panel);
    g.fillRoundedRectangle (header, 8.0f);

    g.setColour (palette::orange);
    g.setFont (fonts.headline (18.0f));
    g.drawFittedText ("CONTROL - MODULE TOGGLES", { 56, 92, 1128, 24 }, juce::Justification::centredLeft, 1);

    g.setColour (palette::secondaryText);
    g.setFont (fonts.ui (12.6f, false));
    // The hint is right-aligned and may wrap onto two lines within its 24-unit box.
    g.drawFittedText (hint, { 56, 116, 1128, 24 }, juce::Justification::centredRight, 2);
}
} // namespace orvane
