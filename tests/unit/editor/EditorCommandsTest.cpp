// What the editor's buttons and boxes do: view changes, requests to the audio thread, factory
// presets, profile slots and the microphone box.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

#include <functional>

namespace
{
using orvane::test::OpenEditor;
using orvane::test::runPendingMessages;
using E = KavriProcessorEditor;

/** A click as the framework delivers it, without waiting for the message loop: a button that
    toggles flips its state and runs its handler; any other button runs its handler. */
void click (juce::Button& button)
{
    // A toggling button gets its handler only through the notification sent with the state change,
    // so the two branches never both run; a plain button without an onClick handler does nothing.
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::sendNotification);
    else if (button.onClick != nullptr)
        button.onClick();
}

// The editor's view fields that the command table compares, copied out of the editor; the default
// values are the compact view with no panel, overlay or legend.
struct ViewState
{
    bool advanced = false;
    int module = E::None;
    bool overlay = false;
    bool updatesPage = false;
    bool legend = false;
    // The four panel flags; panel() sets at most one of them, and none for a module outside
    // Engine, Output, Control and Eq.
    bool engineFlag = false, outputFlag = false, controlFlag = false, eqFlag = false;

    // Compares all nine fields, so a stray flag or overlay left on fails the case even when the
    // module matches.
    bool operator== (const ViewState& o) const
    {
        return advanced == o.advanced && module == o.module && overlay == o.overlay && updatesPage == o.updatesPage
               && legend == o.legend && engineFlag == o.engineFlag && outputFlag == o.outputFlag
               && controlFlag == o.controlFlag && eqFlag == o.eqFlag;
    }
};

// Lets gtest print both views when EXPECT_EQ on two ViewStates fails.
std::ostream& operator<< (std::ostream& os, const ViewState& v)
{
    return os << "{advanced " << v.advanced << ", module " << v.module << ", overlay " << v.overlay << ", updates "
              << v.updatesPage << ", legend " << v.legend << ", flags E" << v.engineFlag << " O" << v.outputFlag << " C"
              << v.controlFlag << " Q" << v.eqFlag << "}";
}

ViewState viewOf (const E& e)
{
    // The braces follow ViewState's field order; reordering the struct's fields without reordering
    // these values would silently swap them.
    return { e.advancedView,     e.openModule,  e.helpOverlayShown,
             e.updatesPageShown, e.legendShown, e.engineFlag,
             e.outputFlag,       e.controlFlag, e.eqFlag };
}

/** Puts the editor into a view with its buttons showing it, as earlier clicks would have left it. */
void enterView (E& e, const ViewState& v)
{
    // Sets the view fields directly, so no handler runs and nothing is posted to the message loop.
    e.advancedView = v.advanced;
    e.openModule = v.module;
    e.helpOverlayShown = v.overlay;
    e.updatesPageShown = v.updatesPage;
    e.legendShown = v.legend;
    e.engineFlag = v.engineFlag;
    e.outputFlag = v.outputFlag;
    e.controlFlag = v.controlFlag;
    e.eqFlag = v.eqFlag;
    // Only these three buttons are synced, with dontSendNotification so their handlers stay
    // silent; panel buttons and UPDATES keep their default state, which is why some cases set
    // UPDATES by hand.
    e.header.showAdvancedButton.setToggleState (v.advanced, juce::dontSendNotification);
    e.header.infoButton.setToggleState (v.overlay, juce::dontSendNotification);
    e.mainPage.legendButton.setToggleState (v.legend, juce::dontSendNotification);
    // Brings component visibility in line with the fields, so visibility checks after an action
    // start from a consistent view.
    e.updateControlVisibility();
}

ViewState compact()
{
    return {};
}

ViewState advancedMain()
{
    ViewState v;
    v.advanced = true;
    return v;
}

// Builds on the advanced view because panels open only there; for example panel (E::Reverb) gives
// module Reverb with all four flags false.
ViewState panel (int module)
{
    auto v = advancedMain();
    v.module = module;
    v.engineFlag = module == E::Engine;
    v.outputFlag = module == E::Output;
    v.controlFlag = module == E::Control;
    v.eqFlag = module == E::Eq;
    return v;
}

// `under` is taken by value, so the default compact() or a passed view is copied and then marked
// as showing the overlay.
ViewState overlay (bool updatesPage, ViewState under = compact())
{
    under.overlay = true;
    under.updatesPage = updatesPage;
    return under;
}

/** Every parameter equals that of a reference processor after `load`. */
void expectParametersAsAfter (KavriProcessor& actual, const std::function<void (KavriProcessor&)>& load,
                              const char* what)
{
    // A fresh processor gives the reference values; every id from parameterIds() is compared, so a
    // preset that misses one parameter fails here.
    KavriProcessor reference;
    load (reference);
    for (const auto& id : orvane::parameterIds())
        EXPECT_FLOAT_EQ (actual.apvts.getRawParameterValue (id)->load(),
                         reference.apvts.getRawParameterValue (id)->load())
            << what << ": " << id;
}

float smackOf (OpenEditor& o)
{
    return o.processor.apvts.getRawParameterValue ("smack")->load();
}

/** (starting view, action) -> resulting view, and what reached the processor. */
struct CommandCase
{
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    ViewState start;
    std::function<void (E&)> action;
    ViewState expected;
    // Editor-side checks after the view comparison; null skips them.
    std::function<void (E&)> alsoCheck = nullptr;
    // Checks on the processor reached through OpenEditor, run last.
    std::function<void (OpenEditor&)> processorCheck = nullptr;
    // Runs before enterView, for setup such as parameters or saved profiles that the action must
    // react to.
    std::function<void (OpenEditor&)> before = nullptr;
};

TEST (EditorCommands, Table)
{
    // Compact view with only the legend on, the start of "legend off" and the result of "legend
    // on".
    const auto legendOn = []
    {
        auto v = compact();
        v.legend = true;
        return v;
    };

    const CommandCase cases[] = {
        { "ENGINE opens its panel", advancedMain(), [] (E& e) { click (e.header.engineButton); }, panel (E::Engine),
          [] (E& e) { EXPECT_TRUE (e.header.engineButton.getToggleState()); } },
        { "ENGINE twice closes it again", advancedMain(),
          [] (E& e)
          {
              click (e.header.engineButton);
              // The second click on the same panel button closes the panel rather than reopening
              // it.
              click (e.header.engineButton);
          },
          advancedMain(), [] (E& e) { EXPECT_FALSE (e.header.engineButton.getToggleState()); } },
        { "ENGINE then EQ switches straight to EQ", advancedMain(),
          [] (E& e)
          {
              click (e.header.engineButton);
              // A second panel button replaces the open panel directly, and the first button's
              // toggle state is expected to drop.
              click (e.header.eqButton);
          },
          panel (E::Eq),
          [] (E& e)
          {
              EXPECT_TRUE (e.header.eqButton.getToggleState());
              EXPECT_FALSE (e.header.engineButton.getToggleState());
          } },
        { "OUTPUT over an open CONTROL panel", panel (E::Control), [] (E& e) { click (e.header.outputButton); },
          panel (E::Output) },
        { "REVERB leaves all four panel flags off", panel (E::Control), [] (E& e) { click (e.header.reverbButton); },
          panel (E::Reverb) },
        { "close panel", panel (E::Eq), [] (E& e) { e.header.closeButton.onClick(); }, advancedMain() },
        { "SHOW ADVANCED from the compact view", compact(), [] (E& e) { click (e.header.showAdvancedButton); },
          advancedMain(), [] (E& e) { EXPECT_EQ (e.header.showAdvancedButton.getButtonText(), "HIDE ADVANCED"); } },
        { "HIDE ADVANCED with a panel open returns to the compact view", panel (E::Output),
          [] (E& e) { click (e.header.showAdvancedButton); }, compact(),
          [] (E& e)
          {
              EXPECT_EQ (e.header.showAdvancedButton.getButtonText(), "SHOW ADVANCED");
              // Back in the compact view, main-page knobs show again and panel controls hide.
              EXPECT_TRUE (e.mainPage.gateKnob.isVisible());
              EXPECT_FALSE (e.outputPanel.profileBox.isVisible());
          } },
        { "HIDE then SHOW ADVANCED opens no panel", panel (E::Control),
          [] (E& e)
          {
              click (e.header.showAdvancedButton);
              // Delivers the posted HIDE before the second click, so both switches run in order;
              // the panel open before HIDE is not restored.
              runPendingMessages();
              click (e.header.showAdvancedButton);
          },
          advancedMain() },
        { "INFO opens the INFO page", compact(), [] (E& e) { click (e.header.infoButton); }, overlay (false),
          [] (E& e) { EXPECT_EQ (e.header.infoButton.getButtonText(), "X"); } },
        { "UPDATES opens the UPDATES page", compact(), [] (E& e) { click (e.header.updatesButton); }, overlay (true),
          [] (E& e) { EXPECT_TRUE (e.header.infoButton.getToggleState()); } },
        { "UPDATES while INFO shows switches pages", overlay (false), [] (E& e) { click (e.header.updatesButton); },
          overlay (true) },
        // INFO reads "X" while the UPDATES page shows: it closes the overlay and turns UPDATES
        // off; the next INFO opens the INFO page.
        { "INFO while UPDATES closes, then opens INFO", overlay (true),
          [] (E& e)
          {
              // enterView does not sync UPDATES, so its toggle state is set to match the
              // overlay(true) start without firing its handler.
              e.header.updatesButton.setToggleState (true, juce::dontSendNotification);
              click (e.header.infoButton);
              // The first INFO click only closes; the page switch needs a second click.
              EXPECT_FALSE (e.helpOverlayShown);
              EXPECT_FALSE (e.header.updatesButton.getToggleState());
              click (e.header.infoButton);
          },
          overlay (false), [] (E& e) { EXPECT_FALSE (e.header.updatesButton.getToggleState()); } },
        { "UPDATES off while it shows closes the overlay", overlay (true),
          [] (E& e)
          {
              // Same sync as above, so this click turns UPDATES off instead of on.
              e.header.updatesButton.setToggleState (true, juce::dontSendNotification);
              click (e.header.updatesButton);
          },
          compact(), [] (E& e) { EXPECT_FALSE (e.header.infoButton.getToggleState()); } },
        { "legend on", compact(), [] (E& e) { click (e.mainPage.legendButton); }, legendOn() },
        { "legend off", legendOn(), [] (E& e) { click (e.mainPage.legendButton); }, compact() },

        // Requests: stored once however often pressed, taken once by the audio thread.
        { "ANALYZE pressed twice", compact(),
          [] (E& e)
          {
              click (e.mainPage.analyzeButton);
              // The request is a flag, so a second press leaves one pending request, not two.
              click (e.mainPage.analyzeButton);
          },
          compact(), nullptr,
          [] (OpenEditor& o)
          {
              EXPECT_FALSE (o.processor.calibrateRequest.load());
              // exchange (false) takes the request as the audio thread would: it returns true
              // once, and the load after it finds false.
              EXPECT_TRUE (o.processor.analyzeRequest.exchange (false));
              EXPECT_FALSE (o.processor.analyzeRequest.load());
          } },
        { "CALIBRATE", compact(), [] (E& e) { click (e.mainPage.calibrateButton); }, compact(), nullptr,
          [] (OpenEditor& o)
          {
              // Each request button sets only its own flag.
              EXPECT_TRUE (o.processor.calibrateRequest.load());
              EXPECT_FALSE (o.processor.analyzeRequest.load());
          } },
        { "LEARN KICK", panel (E::Control), [] (E& e) { click (e.controlPanel.learnKickButton); }, panel (E::Control),
          nullptr, [] (OpenEditor& o) { EXPECT_EQ (o.processor.adaptiveHit->learnRequest.load(), 1); } },
        { "LEARN SNARE", panel (E::Control), [] (E& e) { click (e.controlPanel.learnSnareButton); }, panel (E::Control),
          nullptr, [] (OpenEditor& o) { EXPECT_EQ (o.processor.adaptiveHit->learnRequest.load(), 2); } },
        { "LEARN HI-HAT", panel (E::Control), [] (E& e) { click (e.controlPanel.learnHiHatButton); },
          panel (E::Control), nullptr,
          [] (OpenEditor& o) { EXPECT_EQ (o.processor.adaptiveHit->learnRequest.load(), 3); } },
        { "CLEAR", panel (E::Control), [] (E& e) { click (e.controlPanel.clearLearnButton); }, panel (E::Control),
          nullptr,
          [] (OpenEditor& o)
          {
              // CLEAR raises its own request and leaves learnRequest at 0; the learn buttons write
              // 1, 2 and 3 for kick, snare and hi-hat.
              EXPECT_TRUE (o.processor.adaptiveHit->clearRequest.load());
              EXPECT_EQ (o.processor.adaptiveHit->learnRequest.load(), 0);
          } },

        // Parameters.
        { "Streaming Safe in the preset box", advancedMain(),
          [] (E& e) { e.mainPage.presetBox.setSelectedId (3, juce::sendNotificationSync); }, advancedMain(),
          [] (E& e)
          {
              // Preset id 3 in the box is Streaming Safe; the status stays for 140 timer ticks.
              EXPECT_EQ (e.statusMessage, "Loaded Streaming Safe");
              EXPECT_EQ (e.statusCountdown, 140);
          },
          [] (OpenEditor& o)
          {
              // The `before` setup moved smack to 0.93, so this passes only if the preset wrote
              // smack again.
              expectParametersAsAfter (
                  o.processor, [] (KavriProcessor& p) { p.loadMixStreamingSafePreset(); }, "Streaming Safe");
          },
          [] (OpenEditor& o) { o.set ("smack", 0.93f); } },
        { "slot 3 in the profile box shows its name and loads nothing", panel (E::Output),
          [] (E& e) { e.outputPanel.profileBox.setSelectedId (3, juce::sendNotificationSync); }, panel (E::Output),
          [] (E& e)
          {
              // Selecting a slot fills the name field but posts no status message.
              EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Hard Hits");
              EXPECT_TRUE (e.statusMessage.isEmpty());
          },
          [] (OpenEditor& o) { EXPECT_NEAR (smackOf (o), 0.8f, 1.0e-6f); },
          [] (OpenEditor& o)
          {
              // Slot 2 (the third item) holds a snapshot with a quiet Smack.
              o.processor.setUserProfileName (2, "Hard Hits");
              // Saved with smack 0.05, then moved to 0.8, so loading would be visible as a change.
              o.set ("smack", 0.05f);
              o.processor.saveUserProfile (2);
              o.set ("smack", 0.8f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor and processor per case keep the view, requests and parameters of one case
        // out of the next.
        OpenEditor open;
        auto& editor = *open.editor;
        if (c.before)
            c.before (open);
        // `before` runs first, since enterView's updateControlVisibility should see the state the
        // setup leaves.
        enterView (editor, c.start);

        c.action (editor);
        runPendingMessages(); // SHOW / HIDE ADVANCED is posted

        EXPECT_EQ (viewOf (editor), c.expected);
        if (c.alsoCheck)
            c.alsoCheck (editor);
        if (c.processorCheck)
            c.processorCheck (open);
    }
}

// Clicking SHOW ADVANCED posts its switch; resetting the editor before the loop runs checks that
// the posted call finds no editor and does nothing.
TEST (EditorCommands, ShowAdvancedDoesNothingOnceTheEditorIsGone)
{
    OpenEditor open;
    click (open.editor->header.showAdvancedButton);
    open.editor.reset();
    runPendingMessages(); // the posted switch finds no editor
    // Passing means only that the pending message ran without touching the destroyed editor.
    SUCCEED();
}

//==============================================================================
// Learn requests wait for the Live Performance chain.

TEST (EditorCommands, LearnKickWaitsInTheMixChain)
{
    OpenEditor open;
    auto& processor = open.processor;
    // A chainmode value below 0.5 is the Mix / Master chain, the default this test relies on.
    ASSERT_LT (processor.apvts.getRawParameterValue ("chainmode")->load(), 0.5f); // Mix / Master

    processor.prepareToPlay (48000.0, 256);
    click (open.editor->controlPanel.learnKickButton);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        // The sine phase advances 0.05 rad per sample and uses block * 256 + i, so it runs on
        // across blocks; at 48 kHz that is about 382 Hz.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.2f * std::sin (0.05f * (float) (block * 256 + i)));
        processor.processBlock (buffer, midi);
    }

    auto& hit = *processor.adaptiveHit;
    // Twenty Mix / Master blocks leave the request untouched and publish no learn class.
    EXPECT_EQ (hit.learnRequest.load(), 1) << "Mix / Master blocks must leave the learn request pending";
    EXPECT_EQ (hit.learnClassPublished.load(), 0);

    // The first analysed block of the Live Performance chain takes it; the kick button then
    // shows the learn window's progress.
    hit.beginAnalysedBlock();
    EXPECT_EQ (hit.learnRequest.load(), 0);
    // The kick button's text comes from the timer refresh, so it reads the learn progress only
    // after timerCallback.
    open.editor->timerCallback();
    EXPECT_EQ (open.editor->controlPanel.learnKickButton.getButtonText(), "KICK 0%");

    processor.releaseResources();
}

//==============================================================================
// Factory presets (Streaming Safe is in the table): the processor's preset, and a status message
// for 140 ticks.

TEST (EditorCommands, FactoryPresets)
{
    struct Case
    {
        const char* name;
        std::function<void (E&)> action;
        std::function<void (KavriProcessor&)> preset;
        juce::String status;
    };

    // The two main-page buttons and box ids 2 and 4 each load their own preset, with a status text
    // of its own.
    const Case cases[] = {
        { "MIX MASTER", [] (E& e) { click (e.mainPage.mixMasterButton); },
          [] (KavriProcessor& p) { p.loadMixCleanPreset(); }, "Loaded Mix Clean preset" },
        { "LIVE TIGHT", [] (E& e) { click (e.mainPage.liveTightButton); },
          [] (KavriProcessor& p) { p.loadBeatboxTightPreset(); }, "Loaded factory preset: Beatbox Tight" },
        { "YT Punch", [] (E& e) { e.mainPage.presetBox.setSelectedId (2, juce::sendNotificationSync); },
          [] (KavriProcessor& p) { p.loadMixYouTubePunchPreset(); }, "Loaded YT Punch" },
        { "Minimal", [] (E& e) { e.mainPage.presetBox.setSelectedId (4, juce::sendNotificationSync); },
          [] (KavriProcessor& p) { p.loadMixMinimalPreset(); }, "Loaded Minimal" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenEditor open;
        // Something the preset must undo.
        open.set ("smack", 0.93f);
        open.set ("outputgain", -7.0f);

        c.action (*open.editor);

        expectParametersAsAfter (open.processor, c.preset, c.name);
        EXPECT_EQ (open.editor->statusMessage, c.status);
        EXPECT_EQ (open.editor->statusCountdown, 140);
    }
}

TEST (EditorCommands, PresetBoxKeepsItsChoiceAfterLaterEdits)
{
    OpenEditor open;
    auto& e = *open.editor;
    // The selected preset's text should survive a later parameter edit and the timer refresh that
    // follows.
    e.mainPage.presetBox.setSelectedId (3, juce::sendNotificationSync);
    open.set ("smack", 0.1f);
    e.timerCallback();
    EXPECT_EQ (e.mainPage.presetBox.getText(), "Streaming Safe");
}

//==============================================================================
// Profile slots.

TEST (EditorCommands, SaveLoadAndRename)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& e = *open.editor;
    const auto smack = [&p] { return p.apvts.getRawParameterValue ("smack")->load(); };

    // Box id 2 is slot index 1; messages name it Profile 2, counting from one.
    e.outputPanel.profileBox.setSelectedId (2, juce::sendNotificationSync); // slot 1

    // LOAD of an empty slot says so and changes nothing.
    open.set ("smack", 0.3f);
    // LOAD on a slot never saved reports it as empty and leaves smack at 0.3.
    click (e.outputPanel.loadProfileButton);
    EXPECT_EQ (e.statusMessage, "Profile 2 is empty");
    EXPECT_NEAR (smack(), 0.3f, 1.0e-6f);

    click (e.outputPanel.saveProfileButton);
    EXPECT_EQ (e.statusMessage, "Saved to Profile 2");
    EXPECT_EQ (e.statusCountdown, 140);
    // userProfileSaved is indexed by slot, so slot 1 is element 1.
    EXPECT_TRUE (p.userProfileSaved[1]);

    open.set ("smack", 0.9f);
    click (e.outputPanel.loadProfileButton);
    EXPECT_EQ (e.statusMessage, "Loaded Profile 2");
    // LOAD restores the 0.3 saved above, overwriting the later 0.9.
    EXPECT_NEAR (smack(), 0.3f, 1.0e-6f);

    // RENAME: the field shows the name as stored.
    e.outputPanel.profileNameEditor.setText ("   Battle Set   ", false);
    click (e.outputPanel.renameProfileButton);
    // Leading and trailing spaces are trimmed before the name is stored and written back to the
    // field.
    EXPECT_EQ (p.getUserProfileName (1), "Battle Set");
    EXPECT_EQ (e.statusMessage, "Renamed slot to Battle Set");
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Battle Set");

    e.outputPanel.profileNameEditor.setText (juce::String::repeatedString ("x", 40), false);
    click (e.outputPanel.renameProfileButton);
    // A 40-character name is cut to 30 characters.
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), juce::String::repeatedString ("x", 30));

    e.outputPanel.profileNameEditor.setText ("   ", false);
    click (e.outputPanel.renameProfileButton);
    // A name of only spaces falls back to the slot's default name, Profile 2.
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Profile 2");

    // Return and losing the focus rename too (the field delivers both through the message loop).
    e.outputPanel.profileNameEditor.setText ("By Return", false);
    e.outputPanel.profileNameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return renames only once its message is delivered.
    runPendingMessages();
    EXPECT_EQ (p.getUserProfileName (1), "By Return");

    e.outputPanel.profileNameEditor.setText ("By Focus", false);
    // Losing focus renames through the message loop too.
    e.outputPanel.profileNameEditor.focusLost (juce::Component::focusChangedDirectly);
    runPendingMessages();
    EXPECT_EQ (p.getUserProfileName (1), "By Focus");

    // The box shows the new name at the next refresh.
    e.timerCallback();
    EXPECT_EQ (e.outputPanel.profileBox.getText(), "By Focus");
    EXPECT_EQ (e.outputPanel.profileBox.getItemText (1), "By Focus");
}

//==============================================================================
TEST (EditorCommands, MicrophoneBoxWritesTheChoiceIndex)
{
    OpenEditor open;
    auto& e = *open.editor;
    const auto mic = [&open] { return open.processor.apvts.getRawParameterValue ("mic")->load(); };

    // Listed by maker: "Shure SM58" is the third item but choice index 3.
    ASSERT_EQ (e.enginePanel.micBox.getItemText (2), "Shure SM58");
    // Items are listed by maker, so position in the box and the stored choice index differ: the
    // third item writes 3.
    e.enginePanel.micBox.setSelectedId (e.enginePanel.micBox.getItemId (2), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mic(), 3.0f);

    // Item id 15 writes choice index 14.
    e.enginePanel.micBox.setSelectedId (15, juce::sendNotificationSync); // "AKG D7"
    EXPECT_FLOAT_EQ (mic(), 14.0f);

    // Nothing selected writes nothing.
    e.enginePanel.micBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mic(), 14.0f);
}
} // namespace
