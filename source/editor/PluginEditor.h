#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ValueSliders.h"
#include "processor/PluginProcessor.h"

#include <vector>

/**
    The plug-in's window.

    Every control is bound to its parameter through the framework's attachments and laid out on
    a fixed design canvas that is scaled uniformly into the window. The editor's source is split
    by concern: construction (PluginEditor.cpp), look and feel (EditorLookAndFeel.cpp), geometry
    (EditorLayout.cpp), visibility rules (EditorVisibility.cpp), painting (EditorPainting.cpp),
    the periodic refresh (EditorTimer.cpp) and the button and box commands (EditorCommands.cpp).
*/
class KavriProcessorEditor :
    public juce::AudioProcessorEditor,
    private juce::Timer,
    private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Draws every slider of the editor: the macro knobs and the linear sliders. */
    class KnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    /** Draws the buttons and toggles and chooses the fonts of labels, boxes and menus. */
    class UiLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        juce::Font getLabelFont (juce::Label& label) override;
    };

    /** The fine-control panel that is open in the advanced view. */
    enum ModuleId
    {
        None = 0,
        Engine = 1,
        Output = 2,
        Eq = 3,
        Reverb = 4,
        Control = 5
    };

    /** Size of the design canvas every control is placed on. */
    static constexpr int designWidth = 1240;
    static constexpr int designHeight = 840;

    /** Timer ticks a command's status message stays up (about 2.2 s at 16 ms a tick). */
    static constexpr int statusMessageTicks = 140;

    explicit KavriProcessorEditor (KavriProcessor& processor);
    ~KavriProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Shows the controls of the open panel and hides those of the others. */
    void updatePanelVisibility();

    /** Recomputes visibility, enabling, opacity, button texts and colours of every control from
        the view state and the parameters, then lays out and repaints. */
    void updateControlVisibility();

    /** Every child control the editor owns, in declaration order. */
    std::vector<juce::Component*> getAllControls();
    /** The CONTROL panel's transient shaper, path, blend and module controls, in stacking order. */
    std::vector<juce::Component*> getControlPanelFineControls();

    /** The 16 ms refresh: brings every display that depends on the processor's published values
        up to date, reruns the visibility rules and repaints. Sends no notifications. */
    void timerCallback() override;

    //==============================================================================
    // Look and feel; declared first so they outlive every control that refers to them.
    KnobLookAndFeel knobLookAndFeel;
    UiLookAndFeel uiLookAndFeel;

    // Macro knobs.
    orvane::PercentSlider gateKnob, smackKnob, loudKnob, widthKnob, airKnob, smartKnob, liveKnob, flavourKnob,
        beastKnob, subKnob, detailKnob;

    // Knob enable toggles.
    juce::ToggleButton gateKnobToggle, smackKnobToggle, punchKnobToggle, loudKnobToggle, widthKnobToggle, airKnobToggle,
        smartKnobToggle, liveKnobToggle, flavourKnobToggle, beastKnobToggle, subKnobToggle, detailKnobToggle;

    // Header buttons.
    juce::TextButton showAdvancedButton, engineButton, outputButton, eqButton, reverbButton, controlButton, closeButton,
        infoButton, updatesButton;

    // Main-page buttons and the factory preset box.
    juce::TextButton analyzeButton, calibrateButton, legendButton, mixMasterButton, liveTightButton;
    juce::ComboBox presetBox;

    // ENGINE panel.
    juce::ComboBox limiterSpeedBox, responseProfileBox, outputTargetBox, chainModeBox, beastModeBox, venueBox, micBox;
    orvane::PercentSlider engineAdaptMixSlider;
    orvane::FeedbackNotchSlider notchSlider1, notchSlider2, notchSlider3;

    // OUTPUT panel.
    juce::ComboBox profileBox;
    juce::TextButton saveProfileButton, loadProfileButton;
    juce::TextEditor profileNameEditor;
    juce::TextButton renameProfileButton;
    orvane::DecibelSlider inputGainSlider;
    juce::ToggleButton autoGainToggle, matchToggle;
    orvane::DecibelSlider outputGainSlider;
    juce::ComboBox outputPadBox, speakerBox;
    orvane::DecibelSlider limiterCeilingSlider;

    // EQ panel.
    orvane::DecibelSlider eqLowSlider, eqMidSlider, eqHighSlider;
    juce::ToggleButton linearPhaseToggle;

    // REVERB panel: the Live column, then the Flavour column.
    orvane::PercentSlider liveAmountSlider;
    juce::Slider liveDecaySlider, livePreDelaySlider, liveDampingSlider, liveLowCutSlider, liveHiCutSlider;
    orvane::PercentSlider liveWidthSlider, liveDuckSlider;
    orvane::PercentSlider flavourAmountSlider;
    juce::Slider flavourDecaySlider, flavourPreDelaySlider, flavourDampingSlider, flavourLowCutSlider,
        flavourHiCutSlider;
    orvane::PercentSlider flavourWidthSlider, flavourDuckSlider;

    // CONTROL panel: switches and the Adaptive Hit learn buttons.
    juce::ToggleButton bypassToggle, voiceModeToggle, wildcardToggle, hybridFxToggle, cuppedMicToggle, popFilterToggle,
        antiFeedbackToggle, learnPercussionToggle;
    juce::TextButton learnKickButton, learnSnareButton, learnHiHatButton, clearLearnButton;
    juce::ToggleButton meterToggle;

    // CONTROL panel: TRANSIENT SHAPER group.
    juce::Label transientShaperLabel, attackLabel, sustainLabel, bandLabel, snapLabel, ceilLabel, smoothLabel;
    orvane::PercentSlider transientAttackSlider, transientSustainSlider;
    juce::Slider transientBandSlider;
    orvane::PercentSlider transientSnapSlider, transientCeilingSlider, transientSmoothSlider;

    // CONTROL panel: PATH group.
    juce::Label pathLabel, antiPopLabel, makeupLabel, subHarmLabel, adaptLabel;
    orvane::PercentSlider antiPopSlider, makeupSlider, subHarmSlider, controlAdaptMixSlider;

    // CONTROL panel: CHAIN BLEND group, with the module toggles in place of the row labels.
    juce::Label chainBlendLabel, eqBlendLabel, dynBlendLabel, satBlendLabel, revBlendLabel, widthBlendLabel,
        limiterBlendLabel;
    orvane::PercentSlider eqBlendSlider, dynBlendSlider, satBlendSlider, revBlendSlider, widthBlendSlider,
        limiterBlendSlider;
    juce::ToggleButton eqModuleToggle, dynModuleToggle, satModuleToggle, revModuleToggle, widthModuleToggle,
        limiterModuleToggle;

    // Attachments, after the controls so that they are destroyed first.
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;

    // View state.
    float layoutScale = 1.0f;
    juce::Point<int> layoutOffset;
    bool helpOverlayShown = false;
    bool updatesPageShown = false;
    bool legendShown = false;
    bool advancedView = false;
    int openModule = None;
    bool engineFlag = false;
    bool outputFlag = true;
    bool controlFlag = true;
    bool eqFlag = false;
    juce::String statusMessage;
    int statusCountdown = 0;

    // Written by the timer for painting.
    float waveLevel = 0.0f;
    float wavePhase = 0.0f;
    float kickMeter = 0.0f;
    float snareMeter = 0.0f;
    float hiHatMeter = 0.0f;
    juce::String captureStatusText;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Construction steps.
    void setUpSliders();
    void setUpSwitches();
    void setUpControlGroups();
    void setUpKnobToggles();
    void setUpButtons();
    void setUpEnginePanel();

    // Commands run by the buttons, boxes and the profile name field.
    void showAdvancedClicked();
    void moduleClicked (ModuleId module);
    void closePanelClicked();
    void infoClicked();
    void updatesClicked();
    void legendClicked();
    void analyzeClicked();
    void calibrateClicked();
    void learnClicked (int hitClass);
    void clearLearnClicked();
    void mixMasterClicked();
    void liveTightClicked();
    void presetChosen();
    void profileChosen();
    void saveProfileClicked();
    void loadProfileClicked();
    void renameProfileClicked();
    void micChosen();

    // Painting steps.
    juce::AffineTransform canvasTransform() const;
    void paintPanel (juce::Graphics& g);
    void paintEngineNoteAndAnalyzeBox (juce::Graphics& g);
    void paintAdvancedMainPage (juce::Graphics& g, bool mixChain);
    void paintCompactMainPage (juce::Graphics& g, bool mixChain);
    void paintKnobCaption (juce::Graphics& g, const char* caption, const char* switchId, float x, bool large);
    void paintCalibrateBox (juce::Graphics& g);
    void paintHelpOverlay (juce::Graphics& g);

    // What the editor itself last put into the name field. Different text there is typing that
    // no RENAME has taken yet: the field reports a lost focus through the message loop, so a
    // refresh can run between the focus moving away and the RENAME, and must not put the stored
    // name over the typing first.
    juce::String profileNameShown;
    void showProfileName (const juce::String& name);

    // Timer steps.
    void refreshProfileControls();
    void refreshLearnAndHitMeters();
    void showStatus (const juce::String& message);
    int selectedProfileSlot() const;

    // Geometry helpers.
    void placeKnobRow (bool liveChain);
    void placeControlPanel();

    KavriProcessor& kavriProcessor;
    juce::AudioProcessorValueTreeState& apvts;

    // Shows the controls' tooltips inside the plug-in window.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessorEditor)
};
