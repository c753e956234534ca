#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ControlPanel.h"
#include "editor/EditorFonts.h"
#include "editor/EditorReadouts.h"
#include "editor/EditorRules.h"
#include "editor/EnginePanel.h"
#include "editor/EqPanel.h"
#include "editor/HeaderBar.h"
#include "editor/LevelLine.h"
#include "editor/MainPage.h"
#include "editor/OutputPanel.h"
#include "editor/ReverbPanel.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <vector>

/**
    The plug-in's window: a thin frame around the editor's groups of controls.

    The groups own their controls, the controls' attachments and their rules: the header, the
    main page (MainPage.cpp) and the five fine-control panels (EnginePanel.cpp, OutputPanel.cpp,
    EqPanel.cpp, ReverbPanel.cpp, ControlPanel.cpp). The frame holds the look-and-feel, the view
    state (which page, which panel, the help overlay) and what the refresh keeps for painting; it
    lays the groups out on one design canvas scaled uniformly into the window, runs their rules
    when the view, a listened parameter or the 16 ms refresh asks, and paints what lies beneath
    and above them in one fixed order.

    The frame's own source is split by concern: construction, layout and rules (PluginEditor.cpp),
    look and feel (EditorLookAndFeel.cpp), painting (EditorPainting.cpp), the refresh
    (EditorTimer.cpp), which regions a refresh repaints (EditorRepaint.cpp) and the commands that
    change the view (EditorCommands.cpp).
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
        orvane::EditorFonts fonts;
    };

    /** The fine-control panel that is open in the advanced view. */
    enum ModuleId
    {
        None = (int) orvane::Panel::none,
        Engine = (int) orvane::Panel::engine,
        Output = (int) orvane::Panel::output,
        Eq = (int) orvane::Panel::eq,
        Reverb = (int) orvane::Panel::reverb,
        Control = (int) orvane::Panel::control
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

    /** Runs every group's rules (visibility, enabling, opacity, captions and colours) for the
        view state and the parameters, lays the groups out again where the view or the window
        size changed, and repaints what changed on screen. */
    void updateControlVisibility();

    /** Every control of every group, the main page's first and the header's last. */
    std::vector<juce::Component*> getAllControls();

    /** The 16 ms refresh: brings every display that depends on the processor's published values
        up to date, reruns the rules and repaints the regions whose content changed. Sends no
        notifications. */
    void timerCallback() override;

    //==============================================================================
    // Look and feel; declared first so they outlive every control that refers to them.
    KnobLookAndFeel knobLookAndFeel;
    UiLookAndFeel uiLookAndFeel;

    // The groups of controls, bottom to top.
    orvane::MainPage mainPage;
    orvane::EnginePanel enginePanel;
    orvane::OutputPanel outputPanel;
    orvane::EqPanel eqPanel;
    orvane::ReverbPanel reverbPanel;
    orvane::ControlPanel controlPanel;
    orvane::HeaderBar header;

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

    orvane::EditorView currentView() const;

    /** The groups, bottom to top. */
    std::array<orvane::ControlGroup*, 7> groups();

    /** The fine-control panels with the module each belongs to. */
    std::array<std::pair<orvane::FinePanel*, orvane::Panel>, 5> finePanels();
    orvane::FinePanel* openPanel();

    void showPanels (const orvane::EditorView& view, const orvane::ChainState& chain);

    /** What the groups' commands call back: the status message, and the rules after a load. */
    orvane::EditorCallbacks commandCallbacks();

    // Commands that change the view: the header's buttons and the legend.
    void showAdvancedClicked();
    void moduleClicked (ModuleId module);
    void closePanelClicked();
    void infoClicked();
    void updatesClicked();
    void legendClicked();
    void showStatus (const juce::String& message);

    // Painting.
    juce::AffineTransform canvasTransform() const;
    orvane::LevelLine::Shape levelLineShape() const;

    // The refresh.
    void refreshLearnAndHitMeters();

    // Layout runs only when what it depends on changed since it last ran: the same inputs
    // always give the same bounds.
    struct LayoutKey
    {
        int width = -1, height = -1, module = -1;
        bool advanced = false, liveChain = false;

        bool operator== (const LayoutKey& other) const;
        bool operator!= (const LayoutKey& other) const { return ! operator== (other); }
    };

    LayoutKey layoutKey (bool liveChain) const;
    LayoutKey laidOutFor;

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
        struct LevelLineArea
        {
            float amplitude = 0.0f, phase = 0.0f;
            juce::Rectangle<int> area;

            bool operator== (const LevelLineArea& other) const;
        } levelLine;

        orvane::LufsReadout lufs;
        orvane::StatusReadout status;
        orvane::CalibrateReadout calibrate;
        orvane::AnalyzeReadout analyze;
    };

    PaintedState capturePaintedState();
    void repaintChangedRegions();
    void repaintCanvasArea (juce::Rectangle<float> canvasArea);
    void repaintBesidePanel (juce::Rectangle<int> area);
    PaintedState painted;

    KavriProcessor& kavriProcessor;
    juce::AudioProcessorValueTreeState& apvts;
    const orvane::ChainStateReader chainReader;
    orvane::EditorFonts fonts;
    orvane::LevelLine levelLine;

    // Shows the controls' tooltips inside the plug-in window.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessorEditor)
};
