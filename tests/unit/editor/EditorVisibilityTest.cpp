// Which controls are shown, enabled and how opaque they are, for the view state and the
// parameters that decide it.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

#include <functional>
#include <thread>

namespace
{
using orvane::test::OpenEditor;
using E = KavriProcessorEditor;

// Opacities a control may carry: full when usable, dimmed for a visible but disabled panel
// control, clear for a hidden control at zero opacity. RulesTable compares them within one byte
// step.
constexpr float full = 1.0f, dimmed = 0.38f, clear = 0.0f;

// One control's expected state. control maps an editor to that member, so the static table can
// name controls before any editor exists and reuse them for each fresh editor.
struct Expect
{
    // The member path as text, taken from CONTROL and printed in every failure message.
    const char* what;
    std::function<juce::Component&(E&)> control;
    bool visible;
    bool enabled;
    float alpha;
};

// One named situation: setUp drives a fresh OpenEditor into it, then each entry of expected is
// checked against that editor.
struct Case
{
    const char* state;
    std::function<void (OpenEditor&)> setUp;
    std::vector<Expect> expected;
};

// Expands to two initializers, the member path as text and an accessor lambda. Each braced row
// then fills all five Expect fields in order: name, accessor, visible, enabled, alpha.
#define CONTROL(member)                                                                                                \
#member, [](E & e) -> juce::Component& { return e.member; }

// Mix Clean, the state every new instance starts from, has the knob switches of gate, smack,
// loud, width, air, flavour, sub and detail on, the modules on and "wildcardmode" off.
const std::vector<Case>& cases()
{
    // Built on the first call and kept for the process. Rows list only the controls that matter
    // for their state; controls not named in a row go unchecked.
    static const std::vector<Case> table {
        { "compact view, mix chain",
          [] (OpenEditor& o) { o.showView (false); },
          {
              { CONTROL (mainPage.gateKnob), true, true, full },
              { CONTROL (mainPage.flavourKnob), true, true, full },
              { CONTROL (mainPage.subKnob), true, true, full },
              { CONTROL (mainPage.smartKnob), false, false, full },
              { CONTROL (mainPage.beastKnob), false, false, full },
              { CONTROL (mainPage.widthKnob), false, true, full },
              { CONTROL (mainPage.presetBox), true, true, full },
              { CONTROL (mainPage.analyzeButton), true, true, full },
              { CONTROL (mainPage.calibrateButton), false, true, full },
              { CONTROL (header.engineButton), false, true, full },
              { CONTROL (mainPage.flavourKnobToggle), true, true, full },
              { CONTROL (mainPage.widthKnobToggle), false, true, clear },
              { CONTROL (reverbPanel.liveDecaySlider), false, true, clear },
          } },
        { "compact view, switched to the live chain",
          [] (OpenEditor& o)
          {
              // The compact view is chosen first, and the chain is switched on the view that is
              // already open.
              o.showView (false);
              o.set ("chainmode", 1.0f);
              // The direct refresh applies the new chain before the expectations are read. The
              // live-chain controls appear, while the mix-chain knobs, the analyse button and the
              // preset box are hidden but stay enabled.
              o.editor->updateControlVisibility(); // the timer's refresh
          },
          {
              { CONTROL (mainPage.smartKnob), true, false, full }, // "smartknobon" is off
              { CONTROL (mainPage.beastKnob), true, false, full }, // "beastknobon" is off
              { CONTROL (mainPage.flavourKnob), false, true, full },
              { CONTROL (mainPage.subKnob), false, true, full },
              { CONTROL (mainPage.analyzeButton), false, true, full },
              { CONTROL (mainPage.presetBox), false, true, full },
              { CONTROL (mainPage.calibrateButton), true, true, full },
              { CONTROL (mainPage.legendButton), true, true, full },
              { CONTROL (mainPage.liveTightButton), true, true, full },
              { CONTROL (mainPage.smartKnobToggle), true, true, full },
              { CONTROL (mainPage.subKnobToggle), false, true, clear },
          } },
        { "wildcard on without hybrid, CONTROL panel",
          [] (OpenEditor& o)
          {
              // The parameters are set before showView, so the panel opens in this state. Most
              // CONTROL panel controls stay visible but are disabled and dimmed. The hybrid,
              // makeup, bypass and wildcard switches stay usable, so wildcard mode can still be
              // turned off.
              o.set ("wildcardmode", 1.0f);
              o.set ("wildcardhybridfx", 0.0f);
              o.showView (true, E::Control);
          },
          {
              { CONTROL (controlPanel.learnPercussionToggle), true, false, dimmed },
              { CONTROL (controlPanel.learnKickButton), true, false, dimmed },
              { CONTROL (controlPanel.cuppedMicToggle), true, false, dimmed },
              { CONTROL (controlPanel.antiPopSlider), true, false, dimmed },
              { CONTROL (controlPanel.satBlendSlider), true, false, dimmed },
              { CONTROL (controlPanel.limiterBlendSlider), true, false, dimmed },
              { CONTROL (controlPanel.transientAttackSlider), true, false, dimmed },
              { CONTROL (controlPanel.punchKnobToggle), true, false, dimmed },
              { CONTROL (controlPanel.hybridFxToggle), true, true, full },
              { CONTROL (controlPanel.makeupSlider), true, true, full },
              { CONTROL (controlPanel.bypassToggle), true, true, full },
              { CONTROL (controlPanel.wildcardToggle), true, true, full },
              { CONTROL (mainPage.gateKnob), false, false, full }, // macro knobs disabled in every state
              { CONTROL (mainPage.detailKnob), false, false, full },
              { CONTROL (enginePanel.engineAdaptMixSlider), false, false, clear },
          } },
        { "wildcard on with hybrid, CONTROL panel",
          [] (OpenEditor& o)
          {
              // With hybrid also on, the same controls return to enabled at full opacity and the
              // gate knob is enabled again. The adaptive mix slider stays dimmed for its own
              // parameter, not for wildcard.
              o.set ("wildcardmode", 1.0f);
              o.set ("wildcardhybridfx", 1.0f);
              o.showView (true, E::Control);
          },
          {
              { CONTROL (controlPanel.learnPercussionToggle), true, true, full },
              { CONTROL (controlPanel.cuppedMicToggle), true, true, full },
              { CONTROL (controlPanel.antiPopSlider), true, true, full },
              { CONTROL (controlPanel.satBlendSlider), true, true, full },
              { CONTROL (controlPanel.transientAttackSlider), true, true, full },
              { CONTROL (controlPanel.punchKnobToggle), true, true, full },
              { CONTROL (controlPanel.controlAdaptMixSlider), true, false, dimmed }, // "adaptivehit" is off
              { CONTROL (mainPage.gateKnob), false, true, full },
          } },
        { "wildcard on without hybrid, ENGINE panel",
          [] (OpenEditor& o)
          {
              // wildcardhybridfx is not set and keeps its default. The ENGINE panel's notch and
              // adapt sliders are dimmed the same way, and the CONTROL panel's controls, hidden
              // with their panel, drop to clear opacity.
              o.set ("wildcardmode", 1.0f);
              o.showView (true, E::Engine);
          },
          {
              { CONTROL (enginePanel.notchSlider1), true, false, dimmed },
              { CONTROL (enginePanel.engineAdaptMixSlider), true, false, dimmed },
              { CONTROL (enginePanel.chainModeBox), true, true, full },
              { CONTROL (mainPage.analyzeButton), true, true, full },
              { CONTROL (controlPanel.learnPercussionToggle), false, false, clear },
          } },
        { "reverb module off, REVERB panel",
          [] (OpenEditor& o)
          {
              // Switching the reverb module off dims its panel sliders. The live and flavour knobs
              // on the main page are disabled as well as hidden, while the gate knob is hidden but
              // stays enabled.
              o.set ("reverbon", 0.0f);
              o.showView (true, E::Reverb);
          },
          {
              { CONTROL (reverbPanel.liveDecaySlider), true, false, dimmed },
              { CONTROL (reverbPanel.flavourAmountSlider), true, false, dimmed },
              { CONTROL (reverbPanel.flavourDuckSlider), true, false, dimmed },
              { CONTROL (reverbPanel.livePreDelaySlider), false, true, full }, // never shown
              { CONTROL (mainPage.liveKnob), false, false, full },
              { CONTROL (mainPage.flavourKnob), false, false, full },
              { CONTROL (mainPage.gateKnob), false, true, full },
          } },
        { "reverb module off, compact view",
          [] (OpenEditor& o)
          {
              // In the compact view the flavour knob stays visible at full opacity but disabled;
              // its value text greys instead (see KnobValueTextGreysWhenDisabled). Its switch
              // stays enabled.
              o.set ("reverbon", 0.0f);
              o.showView (false);
          },
          {
              { CONTROL (mainPage.flavourKnob), true, false, full },
              { CONTROL (mainPage.flavourKnobToggle), true, true, full },
              { CONTROL (reverbPanel.liveDecaySlider), false, false, clear },
          } },
        { "EQ panel, mix chain, linear phase on",
          [] (OpenEditor& o)
          {
              // In the mix chain with linear phase on, the linear-phase toggle itself is dimmed,
              // while the band sliders stay fully usable.
              o.set ("lineareq", 1.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (eqPanel.linearPhaseToggle), true, false, dimmed },
              { CONTROL (eqPanel.eqLowSlider), true, true, full },
              { CONTROL (eqPanel.eqHighSlider), true, true, full },
          } },
        { "EQ panel, live chain",
          [] (OpenEditor& o)
          {
              // In the live chain, with lineareq left at its default, the same toggle is enabled
              // at full opacity.
              o.set ("chainmode", 1.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (eqPanel.linearPhaseToggle), true, true, full },
              { CONTROL (eqPanel.eqMidSlider), true, true, full },
          } },
        { "EQ module off, EQ panel, live chain",
          [] (OpenEditor& o)
          {
              // Switching the EQ module off dims the whole EQ panel, toggle included, and disables
              // the air knob on the main page.
              o.set ("chainmode", 1.0f);
              o.set ("eqon", 0.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (eqPanel.linearPhaseToggle), true, false, dimmed },
              { CONTROL (eqPanel.eqMidSlider), true, false, dimmed },
              { CONTROL (mainPage.airKnob), false, false, full },
          } },
        { "OUTPUT panel, live chain",
          [] (OpenEditor& o)
          {
              // On the OUTPUT panel in the live chain, the match toggle is hidden at clear
              // opacity. The pad box, input gain and profile name stay shown, and the main-page
              // controls are hidden but enabled.
              o.set ("chainmode", 1.0f);
              o.showView (true, E::Output);
          },
          {
              { CONTROL (outputPanel.matchToggle), false, true, clear },
              { CONTROL (outputPanel.outputPadBox), true, true, full },
              { CONTROL (outputPanel.inputGainSlider), true, true, full },
              { CONTROL (outputPanel.profileNameEditor), true, true, full },
              { CONTROL (mainPage.gateKnob), false, true, full },
              { CONTROL (mainPage.mixMasterButton), false, true, full },
          } },
        { "help overlay over the advanced view with a panel open",
          [] (OpenEditor& o) { o.showView (true, E::Output, true); },
          {
              { CONTROL (header.showAdvancedButton), true, true, full },
              { CONTROL (header.updatesButton), true, true, full },
              { CONTROL (header.infoButton), true, true, full },
              { CONTROL (header.engineButton), false, true, full },
              { CONTROL (header.controlButton), false, true, full },
              { CONTROL (mainPage.gateKnob), false, true, full },
              { CONTROL (mainPage.detailKnob), false, true, full },
              { CONTROL (mainPage.gateKnobToggle), false, true, clear },
              { CONTROL (mainPage.analyzeButton), false, true, full },
              { CONTROL (mainPage.presetBox), false, true, full },
              { CONTROL (mainPage.mixMasterButton), false, true, full },
              { CONTROL (outputPanel.profileBox), false, true, full },
              { CONTROL (outputPanel.outputPadBox), false, true, full }, // keeps its last state while hidden
          } },
    };
    return table;
}

// Runs every row of cases(). Each failure message names the state, the control and the property
// that differed.
TEST (EditorVisibility, RulesTable)
{
    for (const auto& c : cases())
    {
        // A new editor for each case, so no state carries over and every case starts from Mix
        // Clean.
        OpenEditor open;
        c.setUp (open);

        for (const auto& e : c.expected)
        {
            // The stored accessor resolves the control on this case's editor.
            auto& control = e.control (*open.editor);
            EXPECT_EQ (control.isVisible(), e.visible) << c.state << ": " << e.what << " visible";
            EXPECT_EQ (control.isEnabled(), e.enabled) << c.state << ": " << e.what << " enabled";
            // Opacity is stored as a byte.
            EXPECT_NEAR (control.getAlpha(), e.alpha, 1.0f / 255.0f) << c.state << ": " << e.what << " alpha";
        }
    }
}

// Under the help overlay, in both the compact and the advanced view, exactly three controls may be
// perceptibly shown: the advanced switch, the updates button and the info button, which reads "X"
// while the overlay is up.
TEST (EditorVisibility, HelpOverlayLeavesOnlyTheHeaderButtons)
{
    for (const auto advanced : { false, true })
    {
        OpenEditor open;
        // The advanced view opens the CONTROL panel, so there are panel controls for the overlay
        // to hide; the compact view passes None.
        open.showView (advanced, advanced ? E::Control : E::None, true);
        auto& editor = *open.editor;

        juce::StringArray shown;
        // A control counts as shown only if it is visible, has opacity above zero and has a
        // non-empty area. A control hidden by any of these three means is left out.
        for (auto* control : editor.getAllControls())
            if (control->isVisible() && control->getAlpha() > 0.0f && ! control->getBounds().isEmpty())
                shown.add (dynamic_cast<juce::Button*> (control) != nullptr
                               ? dynamic_cast<juce::Button*> (control)->getButtonText()
                               : control->getComponentID());

        // The joined labels are printed on failure to show which extra controls got through.
        EXPECT_EQ (shown.size(), 3) << shown.joinIntoString (",");
        EXPECT_TRUE (shown.contains (advanced ? "HIDE ADVANCED" : "SHOW ADVANCED"));
        EXPECT_TRUE (shown.contains ("UPDATES"));
        EXPECT_TRUE (shown.contains ("X"));
    }
}

// The flavour knob's value text takes a second colour once the knob is disabled by switching the
// reverb module off. The width knob's enabled state is then checked against its own switch.
TEST (EditorVisibility, KnobValueTextGreysWhenDisabled)
{
    OpenEditor open;
    auto& editor = *open.editor;

    EXPECT_EQ (editor.mainPage.flavourKnob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffeceff5));

    open.set ("reverbon", 0.0f);
    // The refresh is called directly, so no pending messages need to run.
    editor.updateControlVisibility();
    EXPECT_FALSE (editor.mainPage.flavourKnob.isEnabled());
    EXPECT_EQ (editor.mainPage.flavourKnob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff6c7480));

    // The width knob needs both its own switch and the width module.
    open.showView (true);
    // Both the width switch and the width module are on by default, so the knob starts enabled;
    // turning widthknobon off on its own disables it.
    EXPECT_TRUE (editor.mainPage.widthKnob.isEnabled());
    open.set ("widthknobon", 0.0f);
    editor.updateControlVisibility();
    EXPECT_FALSE (editor.mainPage.widthKnob.isEnabled());
}

// Header texts and toggles follow showView. The advanced button flips between SHOW and HIDE, the
// open panel's button is toggled on, and the overlay turns the info button into X.
TEST (EditorVisibility, ButtonTextsFollowTheView)
{
    OpenEditor open;
    auto& editor = *open.editor;

    EXPECT_EQ (editor.header.showAdvancedButton.getButtonText(), "SHOW ADVANCED");
    EXPECT_EQ (editor.header.infoButton.getButtonText(), "?");

    open.showView (true, E::Reverb);
    EXPECT_EQ (editor.header.showAdvancedButton.getButtonText(), "HIDE ADVANCED");
    EXPECT_TRUE (editor.header.reverbButton.getToggleState());
    EXPECT_FALSE (editor.header.engineButton.getToggleState());

    // None with the overlay leaves no panel open, so the reverb button's toggle is cleared.
    open.showView (true, E::None, true);
    EXPECT_EQ (editor.header.infoButton.getButtonText(), "X");
    EXPECT_FALSE (editor.header.reverbButton.getToggleState());
}

// With the CONTROL panel open, three sample controls plus the gate and detail knobs follow
// wildcard mode. They are dimmed and disabled with wildcard alone, restored once hybrid FX is also
// on, and still restored once both are off.
TEST (EditorVisibility, WildcardDimsAndHybridRestores)
{
    OpenEditor open;
    open.showView (true, E::Control);
    auto& editor = *open.editor;

    // Checks the panel sample for enabled state and opacity, and the two macro knobs for enabled
    // state only. Failures are tagged with the step name.
    const auto expectPanel = [&editor] (bool enabled, float alpha, const char* step)
    {
        for (auto* control : std::initializer_list<juce::Component*> { &editor.controlPanel.learnPercussionToggle,
                                                                       &editor.controlPanel.satBlendSlider,
                                                                       &editor.controlPanel.antiPopSlider })
        {
            EXPECT_EQ (control->isEnabled(), enabled) << step;
            EXPECT_NEAR (control->getAlpha(), alpha, 1.0f / 255.0f) << step;
        }
        EXPECT_EQ (editor.mainPage.gateKnob.isEnabled(), enabled) << step;
        EXPECT_EQ (editor.mainPage.detailKnob.isEnabled(), enabled) << step;
    };

    expectPanel (true, full, "before");

    // Both switches are listened to: each change refreshes through a posted call.
    open.set ("wildcardmode", 1.0f);
    orvane::test::runPendingMessages();
    expectPanel (false, dimmed, "wildcard on");

    open.set ("wildcardhybridfx", 1.0f);
    orvane::test::runPendingMessages();
    expectPanel (true, full, "hybrid on");

    // Both posted refreshes run in one drain, so only the final state, with both switches off, is
    // checked.
    open.set ("wildcardhybridfx", 0.0f);
    open.set ("wildcardmode", 0.0f);
    orvane::test::runPendingMessages();
    expectPanel (true, full, "both off");
}

// A parameter set from another thread does not touch the editor directly. The refresh is posted
// and runs only when the test thread drains the message queue.
TEST (EditorVisibility, ListenedParameterRefreshesThroughTheMessageThread)
{
    OpenEditor open;
    auto& editor = *open.editor;
    ASSERT_TRUE (editor.mainPage.flavourKnob.isEnabled());

    // From another thread, as host automation arrives: nothing changes until the posted call runs.
    std::thread automation ([&open] { open.set ("reverbon", 0.0f); });
    // Joining first makes sure the set has finished, so the unchanged knob shows the posting at
    // work and not a timing gap.
    automation.join();
    EXPECT_TRUE (editor.mainPage.flavourKnob.isEnabled());

    orvane::test::runPendingMessages();
    EXPECT_FALSE (editor.mainPage.flavourKnob.isEnabled());
}

// Refreshing an editor that showView has already brought up to date must change nothing:
// visibility, enabled state, opacity, bounds and the stacking order of children all stay the same.
TEST (EditorVisibility, RepeatedRefreshChangesNothing)
{
    OpenEditor open;
    open.showView (true, E::Control);
    auto& editor = *open.editor;

    // A control's observable state. Alpha is compared exactly, since no change at all is allowed.
    struct Snapshot
    {
        bool visible, enabled;
        float alpha;
        juce::Rectangle<int> bounds;
        bool operator== (const Snapshot& o) const
        {
            return visible == o.visible && enabled == o.enabled && alpha == o.alpha && bounds == o.bounds;
        }
    };

    // One snapshot per control, in getAllControls order, so two lists compare element by element.
    const auto take = [&editor]
    {
        std::vector<Snapshot> result;
        for (auto* c : editor.getAllControls())
            result.push_back ({ c->isVisible(), c->isEnabled(), c->getAlpha(), c->getBounds() });
        return result;
    };

    // The stacking order: the editor's groups, and the controls within each group.
    const auto stacking = [&editor]
    {
        // The first entry is the editor's own child order, followed by one entry per child group.
        // A refresh that reorders either level fails the check.
        std::vector<juce::Array<juce::Component*>> orders { editor.getChildren() };
        for (auto* child : editor.getChildren())
            orders.push_back (child->getChildren());
        return orders;
    };

    const auto before = take();
    const auto order = stacking();
    // The snapshots were taken straight after showView, so even the first call must change
    // nothing. The second call then starts from an already refreshed editor.
    editor.updateControlVisibility();
    editor.updateControlVisibility();
    EXPECT_TRUE (take() == before);
    EXPECT_TRUE (stacking() == order);
}
} // namespace
