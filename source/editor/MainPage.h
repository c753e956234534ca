#pragma once

#include "editor/ControlGroup.h"
#include "editor/EditorFonts.h"
#include "editor/EditorRules.h"
#include "editor/ValueSliders.h"

#include <array>

class KavriProcessor;

namespace orvane
{
/**
    The main page of both views: the macro knobs with their enable toggles, the captions painted
    above them, and the buttons along the bottom (ANALYZE, CALIBRATE and its legend, MIX MASTER,
    LIVE TIGHT and the factory preset box).

    The compact view shows six knobs, the advanced view every knob of the chain; ANALYZE moves
    into the ENGINE panel while that panel is open. The buttons' requests go to the processor;
    a preset reports itself through the status message.
*/
class MainPage final : public ControlGroup
{
public:
    MainPage (KavriProcessor& processor, juce::LookAndFeel& knobLookAndFeel, EditorCallbacks callbacks);
    ~MainPage() override;

    /** Places the knob row of the view and chain, and ANALYZE where the view wants it. */
    void placeControls (bool advancedView, bool engineOpen, bool liveChain);

    /** Shown, enabled and opacity of every control for the view and the chain. */
    void applyRules (const EditorView& view, const ChainState& chain);

    /** CALIBRATE and ANALYZE show whether their capture runs, ANALYZE also its progress. */
    void showCaptureProgress (bool calibrateRunning, bool analyzeRunning, float analyzeProgress);

    /** The captions of the compact view's knobs and the separator below them. */
    void paintCompactCaptions (juce::Graphics& g, FontCache& fonts, bool liveChain) const;

    /** The advanced view's captions, the separator, and the boxes its module flags leave. */
    void paintAdvancedCaptions (juce::Graphics& g, FontCache& fonts, bool liveChain, bool engineFlag, bool controlFlag,
                                bool eqFlag) const;

    /** One bit per knob enable switch (in the order of editorids::knobSwitches): what colours
        the captions. */
    int captionSwitchBits() const;

    // Macro knobs.
    PercentSlider gateKnob, smackKnob, loudKnob, widthKnob, airKnob, smartKnob, liveKnob, flavourKnob, beastKnob,
        subKnob, detailKnob;

    // Their enable toggles ("punchknobon" has its toggle in the CONTROL panel).
    juce::ToggleButton gateKnobToggle, smackKnobToggle, loudKnobToggle, widthKnobToggle, airKnobToggle, smartKnobToggle,
        liveKnobToggle, flavourKnobToggle, beastKnobToggle, subKnobToggle, detailKnobToggle;

    // The bottom row.
    juce::TextButton analyzeButton, calibrateButton, legendButton, mixMasterButton, liveTightButton;
    juce::ComboBox presetBox;

private:
    /** A macro knob, its parameter and size, its enable toggle and switch, and the module its
        processing belongs to (it works only while that module is active). The small knobs come
        first, then the large ones, each in the order of the knob rows. */
    struct Knob
    {
        juce::Slider& knob;
        const char* parameterId;
        bool large;
        juce::ToggleButton& toggle;
        const char* switchId;
        const char* toggleTooltip;
        bool ChainState::*module;
    };

    std::array<Knob, 11> knobs();

    bool isOn (const char* switchId) const;
    void paintCaption (juce::Graphics& g, FontCache& fonts, const char* caption, const char* switchId, float x,
                       bool large) const;

    void presetChosen();

    KavriProcessor& processor;
    EditorCallbacks callbacks;
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPage)
};
} // namespace orvane
