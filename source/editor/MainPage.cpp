/*
 * Builds and runs the main page: eleven macro knobs, each with an ON toggle, plus the calibrate,
 * analyze, preset and mode controls, all tied to the processor's parameter state. knobs() is the
 * single table that pairs each knob with its parameter, switch, size and the ChainState flag its
 * module needs. The constructor, placeControls and applyRules all walk that table in the same
 * order. placeControls picks a row layout from the view and the chain, applyRules sets visibility
 * and enabling from the view, the chain and each switch, and the paint helpers draw captions
 * coloured by the switches.
 */
#include "MainPage.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorParameterIds.h"
#include "editor/EditorTexts.h"
#include "processor/PluginProcessor.h"

namespace orvane
{
namespace
{
    // Knob sizes and where their enable toggles sit below them.
    constexpr int smallKnobWidth = 120, smallKnobHeight = 128, smallKnobTop = 348;
    // The insets centre the 52-wide toggle under its knob: (120 - 52) / 2 = 34 for small knobs and
    // (200 - 52) / 2 = 74 for large ones.
    constexpr int smallToggleInset = 34, smallToggleTop = 478;
    constexpr int largeKnobWidth = 200, largeKnobHeight = 212, largeKnobTop = 574;
    constexpr int largeToggleInset = 74, largeToggleTop = 788;
    constexpr int knobToggleWidth = 52, knobToggleHeight = 22;

    // showCaptureProgress puts these captions back whenever no capture is running.
    const juce::String calibrateCaption ("CALIBRATE");
    const juce::String analyzeCaption ("ANALYZE");
} // namespace

MainPage::MainPage (KavriProcessor& processorToUse, juce::LookAndFeel& knobLookAndFeel, EditorCallbacks callbacksToUse)
    : processor (processorToUse)
    , callbacks (std::move (callbacksToUse))
    , attachments (processorToUse.apvts)
{
    addControls ({ &gateKnob,        &smackKnob,       &loudKnob,        &widthKnob,       &airKnob,
                   &smartKnob,       &liveKnob,        &flavourKnob,     &beastKnob,       &subKnob,
                   &detailKnob,      &calibrateButton, &mixMasterButton, &liveTightButton, &presetBox,
                   &legendButton,    &analyzeButton,   &gateKnobToggle,  &smackKnobToggle, &loudKnobToggle,
                   &widthKnobToggle, &airKnobToggle,   &smartKnobToggle, &liveKnobToggle,  &flavourKnobToggle,
                   &beastKnobToggle, &subKnobToggle,   &detailKnobToggle });

    // Each knob's attachment comes after its style, so the parameter's range, double-click value
    // and text conversion win.
    airKnob.setTooltip ("High shelf brightness plus a level-aware harmonic exciter on very highs (~9.8 kHz+); quiets "
                        "down when there is little real HF signal so hiss does not get exaggerated.");
    for (const auto& entry : knobs())
    {
        styleKnob (entry.knob, knobLookAndFeel, entry.large);
        attachments.attach (entry.knob, entry.parameterId);
        // Each toggle is bound to its own switch parameter, the same switchId that applyRules and
        // the captions read through isOn.
        setUpToggle (entry.toggle, "ON", entry.toggleTooltip);
        attachments.attach (entry.toggle, entry.switchId);
    }

    setUpTextButton (analyzeButton, "ANALYZE", palette::buttons::amberCaption);
    analyzeButton.setTooltip ("Measures 5 seconds of incoming audio (RMS + peak), then sets limiter ceiling, transient "
                              "Attack/Sustain, and Output Target for YouTube -14 LUFS.");
    // The click only raises the processor's request flag and returns; nothing here waits for the
    // capture.
    analyzeButton.onClick = [this] { processor.analyzeRequest.exchange (true); };

    setUpTextButton (calibrateButton, "CALIBRATE", palette::buttons::orangeCaption);
    calibrateButton.onClick = [this] { processor.calibrateRequest.exchange (true); };

    setUpTextButton (legendButton, "i", palette::buttons::legend, true);

    setUpTextButton (mixMasterButton, "MIX MASTER", palette::buttons::mixMaster);
    // After a preset is loaded, parametersReplaced reports that the parameter values were replaced
    // wholesale, once the status text has been set.
    mixMasterButton.onClick = [this]
    {
        processor.loadMixCleanPreset();
        callbacks.showStatus ("Loaded Mix Clean preset");
        callbacks.parametersReplaced();
    };

    setUpTextButton (liveTightButton, "LIVE TIGHT", palette::buttons::amberCaption);
    liveTightButton.onClick = [this]
    {
        processor.loadBeatboxTightPreset();
        callbacks.showStatus ("Loaded factory preset: Beatbox Tight");
        callbacks.parametersReplaced();
    };

    // presetChosen maps ids 2 to 4 to the later items and any other id to Mix Clean, so id 1 shows
    // Mix Clean; dontSendNotification keeps this from calling onChange.
    setUpComboBox (presetBox, { "Mix Clean", "YT Punch", "Streaming Safe", "Minimal" });
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setTooltip ("SM58 mix/master factory presets.");
    presetBox.onChange = [this] { presetChosen(); };
}

MainPage::~MainPage() = default;

std::array<MainPage::Knob, 11> MainPage::knobs()
{
    // Order matters: indices 0..7 are the small knobs and 8..10 the large ones, which
    // placeControls relies on when it reads row.small[index] and row.large[index - 8]. The last
    // field points at the ChainState flag the knob's module needs.
    return { {
        { gateKnob, "gate", false, gateKnobToggle, "gateknobon", "Enable/disable Gate knob processing.",
          &ChainState::dynamicsActive },
        { smackKnob, "smack", false, smackKnobToggle, "smackknobon", "Enable/disable Smack knob processing.",
          &ChainState::dynamicsActive },
        { loudKnob, "loudness", false, loudKnobToggle, "loudknobon", "Enable/disable Loud knob processing.",
          &ChainState::dynamicsActive },
        { widthKnob, "width", false, widthKnobToggle, "widthknobon", "Enable/disable Width knob processing.",
          &ChainState::widthActive },
        { airKnob, "air", false, airKnobToggle, "airknobon", "Enable/disable Air knob processing.",
          &ChainState::eqActive },
        { smartKnob, "smart", false, smartKnobToggle, "smartknobon", "Enable/disable Smart knob processing.",
          &ChainState::dynamicsActive },
        { liveKnob, "live", false, liveKnobToggle, "liveknobon", "Enable/disable Live reverb amount knob.",
          &ChainState::reverbActive },
        { flavourKnob, "flavour", false, flavourKnobToggle, "flavourknobon",
          "Enable/disable Flavour reverb amount knob.", &ChainState::reverbActive },
        { beastKnob, "beast", true, beastKnobToggle, "beastknobon", "Enable/disable Beast knob processing.",
          &ChainState::saturationActive },
        { subKnob, "sub", true, subKnobToggle, "subknobon", "Enable/disable Sub knob processing.",
          &ChainState::saturationActive },
        { detailKnob, "detail", true, detailKnobToggle, "detailknobon", "Enable/disable Detail knob processing.",
          &ChainState::dynamicsActive },
    } };
}

bool MainPage::isOn (const char* switchId) const
{
    // A switch counts as on above 0.5, so a 0/1 parameter reads unambiguously.
    return processor.apvts.getRawParameterValue (switchId)->load() > 0.5f;
}

//==============================================================================
void MainPage::placeControls (bool advancedView, bool engineOpen, bool liveChain)
{
    calibrateButton.setBounds (34, 764, 150, 34);
    legendButton.setBounds (190, 764, 34, 34);
    // presetBox and legendButton share x 190; applyRules shows the box only on the mix chain and
    // the legend only on the live chain.
    presetBox.setBounds (190, 764, 220, 34);
    mixMasterButton.setBounds (1090, 764, 150, 34);
    liveTightButton.setBounds (1090, 722, 150, 34);

    // An open ENGINE panel in the advanced view takes priority. Otherwise, on the mix chain
    // ANALYZE takes the slot at 34,764 that CALIBRATE uses on the live chain, and on the live
    // chain it gets empty bounds.
    if (advancedView && engineOpen)
        analyzeButton.setBounds (494, 492, 360, 28); // in the ENGINE panel, below its controls
    else if (! liveChain)
        analyzeButton.setBounds (34, 764, 150, 34);
    else
        analyzeButton.setBounds ({});

    // Left edges of the small knobs (gate, smack, loud, width, air, smart, live, flavour) and the
    // large ones (beast, sub, detail); -1 leaves the knob out of the row.
    struct Row
    {
        int small[8];
        int large[3];
    };

    // compactMix, for example, puts gate, smack and loud at 320, 480 and 640, flavour at 800, and
    // sub and detail at 375 and 665, leaving beast out.
    static constexpr Row compactMix { { 320, 480, 640, -1, -1, -1, -1, 800 }, { -1, 375, 665 } };
    static constexpr Row compactLive { { 320, 480, 640, -1, -1, 800, -1, -1 }, { 375, -1, 665 } };
    static constexpr Row advancedMix { { 116, 264, 412, 560, 708, -1, 856, 1004 }, { -1, 375, 665 } };
    static constexpr Row advancedLive { { 112, 240, 368, 496, 624, 752, 880, 1008 }, { 230, 520, 810 } };

    const auto& row = advancedView ? (liveChain ? advancedLive : advancedMix) : (liveChain ? compactLive : compactMix);
    const auto all = knobs();

    for (size_t index = 0; index < all.size(); ++index)
    {
        const auto& entry = all[index];
        // For index 9 (sub), x is row.large[1], which is 375 in compactMix.
        const auto x = entry.large ? row.large[index - 8] : row.small[index];

        // A -1 gives both the knob and its toggle empty bounds, so they take no place in that row.
        if (x < 0)
        {
            entry.knob.setBounds ({});
            entry.toggle.setBounds ({});
        }
        else if (entry.large)
        {
            entry.knob.setBounds (x, largeKnobTop, largeKnobWidth, largeKnobHeight);
            entry.toggle.setBounds (x + largeToggleInset, largeToggleTop, knobToggleWidth, knobToggleHeight);
        }
        else
        {
            entry.knob.setBounds (x, smallKnobTop, smallKnobWidth, smallKnobHeight);
            entry.toggle.setBounds (x + smallToggleInset, smallToggleTop, knobToggleWidth, knobToggleHeight);
        }
    }
}

void MainPage::applyRules (const EditorView& view, const ChainState& chain)
{
    const auto mainPage = view.mainPage();
    const auto mixChain = ! chain.liveChain;

    setAllVisible ({ &gateKnob, &smackKnob, &loudKnob, &detailKnob, &mixMasterButton }, mainPage);
    // The live-chain group and presetBox are shown only on the main page, on opposite chains.
    setAllVisible ({ &smartKnob, &beastKnob, &calibrateButton, &legendButton, &liveTightButton },
                   mainPage && chain.liveChain);
    presetBox.setVisible (mainPage && mixChain);
    setAllVisible ({ &widthKnob, &airKnob, &liveKnob }, view.advancedMainPage());
    // Flavour and sub also show on the compact mix page, where flavour sits in the ROOM slot and
    // sub is the large left knob.
    setAllVisible ({ &flavourKnob, &subKnob }, view.advancedMainPage() || (view.compactPage() && mixChain));
    // ANALYZE is also shown whenever the ENGINE panel is open, the case in which placeControls
    // moves it into that panel.
    analyzeButton.setVisible ((mainPage && mixChain) || view.isOpen (Panel::engine));

    // A knob works only while its switch is on and its module may run; its value text greys
    // out otherwise. Its toggle is shown with it and always works.
    for (const auto& entry : knobs())
    {
        // module is a member pointer into ChainState (for AIR, &ChainState::eqActive), so a knob
        // is enabled only while its switch is on and that flag is true.
        const auto enabled = isOn (entry.switchId) && chain.*entry.module;
        entry.knob.setAlpha (opacity::full);
        entry.knob.setEnabled (enabled);
        entry.knob.setColour (juce::Slider::textBoxTextColourId,
                              enabled ? palette::valueText : palette::disabledValueText);

        // A toggle follows the visibility its knob was given just above and stays enabled, so a
        // disabled knob can still be switched back on.
        entry.toggle.setVisible (entry.knob.isVisible());
        entry.toggle.setEnabled (true);
        entry.toggle.setAlpha (entry.toggle.isVisible() ? opacity::full : opacity::clear);
    }

    // Colours the framework may have reset.
    mixMasterButton.setColour (juce::TextButton::textColourOffId, palette::cyan);
    mixMasterButton.setColour (juce::TextButton::buttonOnColourId, palette::cyan);
}

void MainPage::showCaptureProgress (bool calibrateRunning, bool analyzeRunning, float analyzeProgress)
{
    calibrateButton.setToggleState (calibrateRunning, juce::dontSendNotification);
    setTextIfChanged (calibrateButton, calibrateCaption);

    analyzeButton.setToggleState (analyzeRunning, juce::dontSendNotification);
    // While an analysis runs, the caption carries the percentage made by editortext::percent; once
    // it stops, the plain caption returns.
    setTextIfChanged (analyzeButton,
                      analyzeRunning ? "ANALYZE " + editortext::percent (analyzeProgress) : analyzeCaption);
}

void MainPage::presetChosen()
{
    switch (presetBox.getSelectedId())
    {
        case 2:
            processor.loadMixYouTubePunchPreset();
            break;
        case 3:
            processor.loadMixStreamingSafePreset();
            break;
        case 4:
            processor.loadMixMinimalPreset();
            break;
        default:
            processor.loadMixCleanPreset();
            break;
    }

    // The box keeps showing the chosen preset, even after its values are changed by hand.
    callbacks.showStatus ("Loaded " + presetBox.getText());
    callbacks.parametersReplaced();
}

//==============================================================================
int MainPage::captionSwitchBits() const
{
    // Bit i holds the state of the i-th id in knobSwitches(); if only the first and third switches
    // are on, the result is 0b101 = 5.
    auto bits = 0;
    const auto& switches = editorids::knobSwitches();
    for (int bit = 0; bit < (int) switches.size(); ++bit)
        bits |= (isOn (switches[(size_t) bit]) ? 1 : 0) << bit;
    return bits;
}

void MainPage::paintCaption (juce::Graphics& g, FontCache& fonts, const char* caption, const char* switchId, float x,
                             bool large) const
{
    // Large captions turn orange when on, and small ones switch between captionOn and captionOff.
    // Their boxes match the knob widths (200 at y 540, 120 at y 316), so x is the knob's left
    // edge.
    const auto on = isOn (switchId);
    if (large)
        canvas::drawLine (g, caption, on ? palette::orange : palette::largeCaptionOff, fonts.headline (22.0f),
                          canvas::box (x, 540, 200, 30), juce::Justification::centred);
    else
        canvas::drawLine (g, caption, on ? palette::captionOn : palette::captionOff, fonts.headline (17.0f),
                          canvas::box (x, 316, 120, 24), juce::Justification::centred);
}

void MainPage::paintCompactCaptions (juce::Graphics& g, FontCache& fonts, bool liveChain) const
{
    paintCaption (g, fonts, "GATE", "gateknobon", 320, false);
    // On the live chain the SMACK caption follows punchknobon rather than smackknobon.
    paintCaption (g, fonts, "SMACK", liveChain ? "punchknobon" : "smackknobon", 480, false);
    paintCaption (g, fonts, "LOUD", "loudknobon", 640, false);
    // The fourth small slot, at 800, shows SMART on the live chain and ROOM, driven by the flavour
    // switch, on the mix chain, matching placeControls' compact rows.
    if (liveChain)
        paintCaption (g, fonts, "SMART", "smartknobon", 800, false);
    else
        paintCaption (g, fonts, "ROOM", "flavourknobon", 800, false);

    g.setColour (palette::separator);
    // The separator at y 520 lies between the small toggles, which end at 478 + 22 = 500, and the
    // large captions, which start at 540.
    g.fillRect (canvas::box (300, 520, 640, 1));

    if (liveChain)
        paintCaption (g, fonts, "BEAST", "beastknobon", 375, true);
    else
        paintCaption (g, fonts, "SUB", "subknobon", 375, true);
    paintCaption (g, fonts, "DETAIL", "detailknobon", 665, true);
}

void MainPage::paintAdvancedCaptions (juce::Graphics& g, FontCache& fonts, bool liveChain, bool engineFlag,
                                      bool controlFlag, bool eqFlag) const
{
    // The CONTROL and EQ boxes are painted before the captions, over the area where the small
    // captions at y 316 sit.
    if (controlFlag)
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (canvas::box (34, 212, 760, 112), 8.0f);
        canvas::drawLine (g, "CONTROLS", palette::secondaryText, fonts.headline (13.0f),
                          canvas::box (44, 216, 750, 18));
        canvas::drawLine (g, "PERCUSSION LEARN", palette::secondaryText, fonts.headline (12.0f),
                          canvas::box (664, 224, 520, 20));
    }

    if (eqFlag)
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (canvas::box (34, 330, 760, 92), 8.0f);
        canvas::drawLine (g, "EQ (3 BANDS)", palette::secondaryText, fonts.headline (13.0f),
                          canvas::box (44, 334, 750, 18));
        const auto bandFont = fonts.headline (12.0f);
        canvas::drawLine (g, "LOW", palette::secondaryText, bandFont, canvas::box (56, 352, 86, 18));
        canvas::drawLine (g, "MID", palette::secondaryText, bandFont, canvas::box (306, 352, 86, 18));
        canvas::drawLine (g, "HIGH", palette::secondaryText, bandFont, canvas::box (556, 352, 86, 18));
    }

    struct Caption
    {
        const char* text;
        const char* switchId;
    };

    if (liveChain)
    {
        // Over a flag's box the captions it would cover are left out.
        const Caption captions[] = {
            { "GATE", "gateknobon" }, { "SMACK", "smackknobon" }, { "LOUD", "loudknobon" }, { "WIDTH", "widthknobon" },
            { "AIR", "airknobon" },   { "SMART", "smartknobon" }, { "LIVE", "liveknobon" }, { "ROOM", "flavourknobon" },
        };
        for (int slot = 0; slot < (int) std::size (captions); ++slot)
        {
            // With ENGINE open, slots 5..7 (x 752 onwards) are skipped; with EQ open, slots 0..5
            // (x 112 to 752) are skipped, so slot 5 is dropped if either flag is set.
            if ((engineFlag && slot >= 5) || (eqFlag && slot <= 5))
                continue;
            // Left edges step by 128 from 112, matching the small row of advancedLive.
            paintCaption (g, fonts, captions[slot].text, captions[slot].switchId, (float) (112 + 128 * slot), false);
        }
    }
    else
    {
        const Caption captions[] = {
            { "GATE", "gateknobon" },       { "SMACK", "smackknobon" }, { "LOUD", "loudknobon" },
            { "WIDTH", "widthknobon" },     { "AIR", "airknobon" },     { "LIVE", "liveknobon" },
            { "FLAVOUR", "flavourknobon" },
        };
        // These are the small lefts of advancedMix with its -1 (smart) removed, so each caption
        // lines up with its knob.
        const float lefts[] = { 116, 264, 412, 560, 708, 856, 1004 };
        for (size_t slot = 0; slot < std::size (captions); ++slot)
            paintCaption (g, fonts, captions[slot].text, captions[slot].switchId, lefts[slot], false);
    }

    g.setColour (palette::separator);
    // The advanced view's wider rows get a wider separator, spanning 70..1170.
    g.fillRect (canvas::box (70, 520, 1100, 1));

    if (liveChain)
    {
        // These lefts match the large row of advancedLive: 230, 520 and 810.
        paintCaption (g, fonts, "BEAST", "beastknobon", 230, true);
        paintCaption (g, fonts, "SUB", "subknobon", 520, true);
        paintCaption (g, fonts, "DETAIL", "detailknobon", 810, true);
    }
    else
    {
        // These match the large row of advancedMix, where beast is -1 and sub and detail sit at
        // 375 and 665.
        paintCaption (g, fonts, "SUB", "subknobon", 375, true);
        paintCaption (g, fonts, "DETAIL", "detailknobon", 665, true);
    }
}
} // namespace orvane
