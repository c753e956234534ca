#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorFonts.h"
#include "editor/ValueSliders.h"
#include "processor/PluginProcessor.h"

#include <vector>

/**
    The plug-in's window.

    Every control is bound to its parameter through the framework's attachments and laid out on
    a fixed design canvas that is scaled uniformly into the window. The editor's source is split
    by concern: construction (PluginEditor.cpp), look and feel (EditorLookAndFeel.cpp), geometry
    (EditorLayout.cpp), visibility rules (EditorVisibility.cpp), painting (EditorPainting.cpp),
    the periodic refresh (EditorTimer.cpp), which regions a refresh repaints (EditorRepaint.cpp)
    and the button and box commands (EditorCommands.cpp).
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

    private:
        orvane::FontCache fonts;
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

    /** Shows the controls of the open panel and hides those of the others. Their stacking order
        is brought up to date by updateControlVisibility(). */
    void updatePanelVisibility();

    /** Recomputes visibility, enabling, opacity, button texts and colours of every control from
        the view state and the parameters, then restacks and lays out the controls where the view
        or the window size changed, and repaints what changed on screen. */
    void updateControlVisibility();

    /** Every child control the editor owns, in declaration order. */
    std::vector<juce::Component*> getAllControls();
    /** The CONTROL panel's transient shaper, path, blend and module controls, in stacking order. */
    const std::vector<juce::Component*>& getControlPanelFineControls() const;

    /** The 16 ms refresh: brings every display that depends on the processor's published values
        up to date, reruns the visibility rules and repaints the regions whose content changed.
        Sends no notifications. */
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
    const juce::Path& getLevelLine();
    static int hitDotAlpha (float meter);
    static int statusBoxAlphaByte (int countdown);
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

    // Restacking and layout run only when what they depend on changed since they last ran:
    // the same inputs always give the same order and the same bounds.
    struct ViewKey
    {
        int width = -1, height = -1, module = -1;
        bool advanced = false, overlay = false, liveChain = false;

        bool operator== (const ViewKey& other) const;
        bool operator!= (const ViewKey& other) const { return ! operator== (other); }
    };

    ViewKey stackingKey() const;
    ViewKey layoutKey() const;
    void applyStackingOrder();
    ViewKey stackedFor, laidOutFor;

    //==============================================================================
    // What was last asked to be painted, compared on every refresh with what would be painted
    // now; only the regions whose content differs are repainted (EditorRepaint.cpp).
    struct PaintedState
    {
        // Anything in here changing repaints the whole window.
        struct Page
        {
            int width = -1, height = -1;
            float scale = 0.0f;
            juce::Point<int> offset;
            bool advanced = false, overlay = false, updatesPage = false, legend = false;
            int module = -1;
            bool engineFlag = false, controlFlag = false, eqFlag = false, mixChain = false, lufsBox = false;
            int captionSwitches = 0;

            bool operator== (const Page& other) const;
        } page;

        // The level line, and the window pixels it covers.
        struct LevelLine
        {
            float amplitude = 0.0f, phase = 0.0f;
            juce::Rectangle<int> area;

            bool operator== (const LevelLine& other) const;
        } levelLine;

        // The LUFS meter's readings (all zero while the box is not drawn).
        struct Lufs
        {
            float integrated = 0.0f, shortTerm = 0.0f, truePeak = 0.0f, target = 0.0f;
            bool match = false;

            bool operator== (const Lufs& other) const;
        } lufs;

        // The last command's status message and its opacity (empty while not drawn).
        struct Status
        {
            juce::String message;
            int alpha = 0;

            bool operator== (const Status& other) const;
        } status;

        // The CALIBRATE box: its state, progress, caption, hit meter dots and results.
        struct Calibrate
        {
            bool shown = false, running = false, resultValid = false;
            float progress = 0.0f;
            juce::String caption;
            int kickDot = 0, snareDot = 0, hiHatDot = 0;
            float gate = 0.0f, loud = 0.0f, smart = 0.0f, floorDb = 0.0f, peakDb = 0.0f;

            bool operator== (const Calibrate& other) const;
        } calibrate;

        // The ANALYZE box of the ENGINE panel.
        struct Analyze
        {
            bool shown = false, running = false, resultValid = false;
            float progress = 0.0f, programLufs = 0.0f, rmsDb = 0.0f, peakDb = 0.0f, ceilingDb = 0.0f, attack = 0.0f,
                  sustain = 0.0f;

            bool operator== (const Analyze& other) const;
        } analyze;
    };

    PaintedState capturePaintedState();
    void repaintChangedRegions();
    void repaintCanvasArea (juce::Rectangle<float> canvasArea);
    void repaintBesidePanel (juce::Rectangle<int> area);
    PaintedState painted;

    // Painting's resources, made once: the fonts, and the level line's path for the inputs it
    // was last built from.
    orvane::FontCache fonts;
    juce::Path levelLine;
    struct LevelLineShape
    {
        int width = -1;
        float scale = 0.0f, centreY = 0.0f, amplitude = 0.0f, phase = 0.0f;
    } levelLineShape;

    // The learn buttons' inputs when their captions were last made.
    struct LearnCaptionInputs
    {
        int learnClass = -1, learnedMask = -1;
        float learnProgress = -1.0f;
    } learnCaptionInputs;

    KavriProcessor& kavriProcessor;
    juce::AudioProcessorValueTreeState& apvts;
    const std::vector<juce::Component*> controlPanelFineControls;

    // Shows the controls' tooltips inside the plug-in window.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessorEditor)
};
