/*
 * Lays out the editor's controls on a fixed design canvas and fits that canvas into the window.
 * resized works out one scale and one centring offset from the window size and reads the chain
 * mode parameter. It then places the header, main page and panel controls at canvas coordinates,
 * calls placeControlPanel and placeKnobRow, and ends by giving every control from getAllControls
 * the same transform. Controls left out of a layout get the empty rectangle nowhere. The knob row
 * depends on advancedView and on the chain mode together.
 */
#include "PluginEditor.h"

namespace
{
// A default rectangle with zero position and size. Any control placed here has no area.
constexpr juce::Rectangle<int> nowhere;

constexpr int smallKnobWidth = 120, smallKnobHeight = 128, smallKnobTop = 348;
// The small toggle is centred under its knob, since 34 + 52 + 34 = 120. Its top, 478, sits 2 units
// below the knob's bottom (348 + 128).
constexpr int smallToggleInset = 34, smallToggleTop = 478;
constexpr int largeKnobWidth = 200, largeKnobHeight = 212, largeKnobTop = 574;
// The large toggle is also centred, since 74 + 52 + 74 = 200. Its top, 788, sits 2 below 574 +
// 212.
constexpr int largeToggleInset = 74, largeToggleTop = 788;
constexpr int knobToggleWidth = 52, knobToggleHeight = 22;

// ENGINE, OUTPUT, EQ and REVERB rows start at this x on the canvas.
constexpr int panelColumn = 494;
} // namespace

void KavriProcessorEditor::resized()
{
    laidOutFor = layoutKey();

    const auto width = getWidth();
    const auto height = getHeight();

    // The smaller of the two ratios keeps the whole canvas visible. For example, in a window twice
    // the design width but 1.5 times its height, the scale is 1.5 and the spare width is split
    // evenly by layoutOffset. The 0.1 floor keeps the scale positive for a zero-size window.
    layoutScale =
        juce::jmax (0.1f, juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight));
    const auto scaledWidth = juce::roundToInt ((float) designWidth * layoutScale);
    const auto scaledHeight = juce::roundToInt ((float) designHeight * layoutScale);
    layoutOffset = { (width - scaledWidth) / 2, (height - scaledHeight) / 2 };

    // The pointer returned by getRawParameterValue is used without a check, so chainmode must
    // exist in apvts. A value of 0.5 or more counts as the Live chain.
    const auto liveChain = apvts.getRawParameterValue ("chainmode")->load() >= 0.5f;

    // Header.
    showAdvancedButton.setBounds (34, 18, 156, 28);
    engineButton.setBounds (346, 20, 98, 24);
    outputButton.setBounds (452, 20, 98, 24);
    eqButton.setBounds (558, 20, 98, 24);
    reverbButton.setBounds (664, 20, 98, 24);
    controlButton.setBounds (770, 20, 124, 24);
    updatesButton.setBounds (1064, 18, 90, 24);
    infoButton.setBounds (1158, 18, 54, 24);
    closeButton.setBounds (nowhere);

    // Bottom row of the main page.
    calibrateButton.setBounds (34, 764, 150, 34);
    legendButton.setBounds (190, 764, 34, 34);
    presetBox.setBounds (190, 764, 220, 34);
    mixMasterButton.setBounds (1090, 764, 150, 34);
    liveTightButton.setBounds (1090, 722, 150, 34);

    // There are three cases. In the advanced view with ENGINE open, the button sits in the panel
    // column at y 492. Otherwise, outside the Live chain, it takes the same rectangle as
    // calibrateButton. In the Live chain it has no area.
    if (advancedView && openModule == Engine)
        analyzeButton.setBounds (panelColumn, 492, 360, 28);
    else if (! liveChain)
        analyzeButton.setBounds (34, 764, 150, 34);
    else
        analyzeButton.setBounds (nowhere);

    // ENGINE panel. The output target keeps the row its caption is painted beside; the chain
    // mode box, which has no caption of its own, sits to its right in the same row so both
    // stay reachable.
    limiterSpeedBox.setBounds (panelColumn, 118, 360, 30);
    responseProfileBox.setBounds (panelColumn, 156, 360, 30);
    outputTargetBox.setBounds (panelColumn, 194, 360, 30);
    // 494 + 360 ends the output target box at 854, leaving an 8-unit gap before x 862.
    chainModeBox.setBounds (862, 194, 300, 30);
    beastModeBox.setBounds (panelColumn, 232, 360, 30);
    venueBox.setBounds (panelColumn, 270, 360, 30);
    micBox.setBounds (panelColumn, 308, 360, 30);
    notchSlider1.setBounds (panelColumn, 342, 360, 30);
    notchSlider2.setBounds (panelColumn, 372, 360, 30);
    notchSlider3.setBounds (panelColumn, 402, 360, 30);
    engineAdaptMixSlider.setBounds (panelColumn, 434, 360, 22);

    // OUTPUT panel.
    profileBox.setBounds (panelColumn, 118, 160, 30);
    // The profile box ends at 494 + 160 = 654, so SAVE at 660 and LOAD at 722 each follow a 6- or
    // 4-unit gap.
    saveProfileButton.setBounds (660, 118, 58, 30);
    loadProfileButton.setBounds (722, 118, 58, 30);
    profileNameEditor.setBounds (panelColumn, 156, 286, 28);
    renameProfileButton.setBounds (786, 156, 68, 28);
    inputGainSlider.setBounds (panelColumn, 194, 360, 28);
    autoGainToggle.setBounds (panelColumn, 232, 172, 28);
    matchToggle.setBounds (674, 232, 180, 28);
    outputGainSlider.setBounds (panelColumn, 270, 360, 28);
    outputPadBox.setBounds (panelColumn, 308, 360, 28);
    speakerBox.setBounds (panelColumn, 346, 360, 28);
    limiterCeilingSlider.setBounds (panelColumn, 384, 360, 28);

    // EQ panel.
    linearPhaseToggle.setBounds (674, 118, 180, 24);
    eqLowSlider.setBounds (panelColumn, 158, 360, 28);
    eqMidSlider.setBounds (panelColumn, 196, 360, 28);
    eqHighSlider.setBounds (panelColumn, 234, 360, 28);

    // REVERB panel: one column per reverb; the pre-delays are not offered.
    {
        juce::Slider* liveColumn[] = { &liveAmountSlider, &liveDecaySlider, &liveDampingSlider, &liveLowCutSlider,
                                       &liveHiCutSlider,  &liveWidthSlider, &liveDuckSlider };
        juce::Slider* flavourColumn[] = { &flavourAmountSlider, &flavourDecaySlider, &flavourDampingSlider,
                                          &flavourLowCutSlider, &flavourHiCutSlider, &flavourWidthSlider,
                                          &flavourDuckSlider };
        for (int row = 0; row < 7; ++row)
        {
            // Rows step by 38, so row 6 starts at 356 and ends at 384. The live column runs from x
            // 494 to 724 and the flavour column from 748 to 978.
            const auto y = 128 + 38 * row;
            liveColumn[row]->setBounds (panelColumn, y, 230, 28);
            flavourColumn[row]->setBounds (748, y, 230, 28);
        }
        livePreDelaySlider.setBounds (nowhere);
        flavourPreDelaySlider.setBounds (nowhere);
    }

    // Both helpers run before the transform loop, so the controls they place are also transformed.
    placeControlPanel();
    placeKnobRow (liveChain);

    // One transform for every control keeps the canvas centred and its aspect ratio whole.
    const auto transform =
        juce::AffineTransform::scale (layoutScale).translated ((float) layoutOffset.x, (float) layoutOffset.y);
    // Bounds stay in canvas units, and the transform maps them to window pixels. This is why every
    // setBounds above can use fixed design numbers.
    for (auto* control : getAllControls())
        control->setTransform (transform);
}

// Uses the same canvas coordinates and 29-unit row step as ControlPanel::resized, so the row
// arithmetic in the comments there applies here as well.
void KavriProcessorEditor::placeControlPanel()
{
    bypassToggle.setBounds (94, 146, 272, 26);
    voiceModeToggle.setBounds (374, 146, 272, 26);
    wildcardToggle.setBounds (654, 146, 272, 26);
    hybridFxToggle.setBounds (934, 146, 272, 26);
    cuppedMicToggle.setBounds (94, 180, 552, 26);
    popFilterToggle.setBounds (654, 180, 552, 26);

    learnPercussionToggle.setBounds (94, 214, 216, 26);
    learnKickButton.setBounds (318, 214, 216, 26);
    learnSnareButton.setBounds (542, 214, 216, 26);
    learnHiHatButton.setBounds (766, 214, 216, 26);
    clearLearnButton.setBounds (990, 214, 216, 26);

    antiFeedbackToggle.setBounds (nowhere);
    meterToggle.setBounds (nowhere);

    transientShaperLabel.setBounds (94, 254, 560, 20);
    punchKnobToggle.setBounds (308, 252, 72, 26);

    juce::Label* transientLabels[] = { &attackLabel, &sustainLabel, &bandLabel, &snapLabel, &ceilLabel, &smoothLabel };
    juce::Slider* transientSliders[] = { &transientAttackSlider, &transientSustainSlider, &transientBandSlider,
                                         &transientSnapSlider,   &transientCeilingSlider, &transientSmoothSlider };
    for (int row = 0; row < 6; ++row)
    {
        transientLabels[row]->setBounds (94, 278 + 29 * row, 72, 28);
        transientSliders[row]->setBounds (174, 278 + 29 * row, 962, 28);
    }

    pathLabel.setBounds (94, 453, 440, 20);
    juce::Label* pathLabels[] = { &antiPopLabel, &makeupLabel, &subHarmLabel, &adaptLabel };
    juce::Slider* pathSliders[] = { &antiPopSlider, &makeupSlider, &subHarmSlider, &controlAdaptMixSlider };
    for (int row = 0; row < 4; ++row)
    {
        pathLabels[row]->setBounds (94, 475 + 29 * row, 72, 28);
        pathSliders[row]->setBounds (174, 475 + 29 * row, 962, 28);
    }

    chainBlendLabel.setBounds (94, 611, 440, 20);
    juce::ToggleButton* moduleToggles[] = { &eqModuleToggle,  &dynModuleToggle,   &satModuleToggle,
                                            &revModuleToggle, &widthModuleToggle, &limiterModuleToggle };
    juce::Label* chainLabels[] = { &eqBlendLabel,  &dynBlendLabel,   &satBlendLabel,
                                   &revBlendLabel, &widthBlendLabel, &limiterBlendLabel };
    juce::Slider* blendSliders[] = { &eqBlendSlider,  &dynBlendSlider,   &satBlendSlider,
                                     &revBlendSlider, &widthBlendSlider, &limiterBlendSlider };
    for (int row = 0; row < 6; ++row)
    {
        // The module toggles stand in for the row labels.
        moduleToggles[row]->setBounds (94, 637 + 29 * row, 70, 24);
        blendSliders[row]->setBounds (176, 635 + 29 * row, 960, 28);
        chainLabels[row]->setBounds (nowhere);
    }
}

void KavriProcessorEditor::placeKnobRow (bool liveChain)
{
    // Placement holds references to the editor's members. The arrays built from it serve only
    // within this call.
    struct Placement
    {
        juce::Slider& knob;
        juce::ToggleButton& toggle;
    };

    const Placement small[] = { { gateKnob, gateKnobToggle }, { smackKnob, smackKnobToggle },
                                { loudKnob, loudKnobToggle }, { widthKnob, widthKnobToggle },
                                { airKnob, airKnobToggle },   { smartKnob, smartKnobToggle },
                                { liveKnob, liveKnobToggle }, { flavourKnob, flavourKnobToggle } };
    const Placement large[] = { { beastKnob, beastKnobToggle },
                                { subKnob, subKnobToggle },
                                { detailKnob, detailKnobToggle } };

    // Left edges in the order above (gate, smack, loud, width, air, smart, live, flavour and beast,
    // sub, detail); -1 leaves the knob out of the row.
    struct Row
    {
        int small[8];
        int large[3];
    };

    // In compactMix, width, air, smart and live are -1, so each of those knobs and its toggle gets
    // nowhere. Flavour at 800 gets the knob (800, 348, 120, 128) and the toggle (834, 478, 52,
    // 22).
    static constexpr Row compactMix { { 320, 480, 640, -1, -1, -1, -1, 800 }, { -1, 375, 665 } };
    static constexpr Row compactLive { { 320, 480, 640, -1, -1, 800, -1, -1 }, { 375, -1, 665 } };
    static constexpr Row advancedMix { { 116, 264, 412, 560, 708, -1, 856, 1004 }, { -1, 375, 665 } };
    // The advanced Live row steps the small knobs by 128, so the last one ends at 1008 + 120 =
    // 1128. The large knobs step by 290.
    static constexpr Row advancedLive { { 112, 240, 368, 496, 624, 752, 880, 1008 }, { 230, 520, 810 } };

    // The view picks the pair first and the chain mode picks within it. Only advancedLive places
    // every knob.
    const auto& row = advancedView ? (liveChain ? advancedLive : advancedMix) : (liveChain ? compactLive : compactMix);

    // small has 8 entries and large has 3, matching the lengths of Row::small and Row::large.
    // Changing either list means changing all four rows.
    for (size_t i = 0; i < std::size (small); ++i)
    {
        const auto x = row.small[i];
        small[i].knob.setBounds (x < 0 ? nowhere
                                       : juce::Rectangle<int> (x, smallKnobTop, smallKnobWidth, smallKnobHeight));
        small[i].toggle.setBounds (
            x < 0 ? nowhere
                  : juce::Rectangle<int> (x + smallToggleInset, smallToggleTop, knobToggleWidth, knobToggleHeight));
    }

    for (size_t i = 0; i < std::size (large); ++i)
    {
        const auto x = row.large[i];
        large[i].knob.setBounds (x < 0 ? nowhere
                                       : juce::Rectangle<int> (x, largeKnobTop, largeKnobWidth, largeKnobHeight));
        large[i].toggle.setBounds (
            x < 0 ? nowhere
                  : juce::Rectangle<int> (x + largeToggleInset, largeToggleTop, knobToggleWidth, knobToggleHeight));
    }
}
