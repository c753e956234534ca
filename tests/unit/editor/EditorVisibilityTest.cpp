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

constexpr float full = 1.0f, dimmed = 0.38f, clear = 0.0f;

struct Expect
{
    const char* what;
    std::function<juce::Component&(E&)> control;
    bool visible;
    bool enabled;
    float alpha;
};

struct Case
{
    const char* state;
    std::function<void (OpenEditor&)> setUp;
    std::vector<Expect> expected;
};

#define CONTROL(member)                                                                                                \
#member, [](E & e) -> juce::Component& { return e.member; }

// Mix Clean, the state every new instance starts from, has the knob switches of gate, smack,
// loud, width, air, flavour, sub and detail on, the modules on and "wildcardmode" off.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "compact view, mix chain",
          [] (OpenEditor& o) { o.showView (false); },
          {
              { CONTROL (gateKnob), true, true, full },
              { CONTROL (flavourKnob), true, true, full },
              { CONTROL (subKnob), true, true, full },
              { CONTROL (smartKnob), false, false, full },
              { CONTROL (beastKnob), false, false, full },
              { CONTROL (widthKnob), false, true, full },
              { CONTROL (presetBox), true, true, full },
              { CONTROL (analyzeButton), true, true, full },
              { CONTROL (calibrateButton), false, true, full },
              { CONTROL (engineButton), false, true, full },
              { CONTROL (flavourKnobToggle), true, true, full },
              { CONTROL (widthKnobToggle), false, true, clear },
              { CONTROL (liveDecaySlider), false, true, clear },
          } },
        { "compact view, switched to the live chain",
          [] (OpenEditor& o)
          {
              o.showView (false);
              o.set ("chainmode", 1.0f);
              o.editor->updateControlVisibility(); // the timer's refresh
          },
          {
              { CONTROL (smartKnob), true, false, full }, // "smartknobon" is off
              { CONTROL (beastKnob), true, false, full }, // "beastknobon" is off
              { CONTROL (flavourKnob), false, true, full },
              { CONTROL (subKnob), false, true, full },
              { CONTROL (analyzeButton), false, true, full },
              { CONTROL (presetBox), false, true, full },
              { CONTROL (calibrateButton), true, true, full },
              { CONTROL (legendButton), true, true, full },
              { CONTROL (liveTightButton), true, true, full },
              { CONTROL (smartKnobToggle), true, true, full },
              { CONTROL (subKnobToggle), false, true, clear },
          } },
        { "wildcard on without hybrid, CONTROL panel",
          [] (OpenEditor& o)
          {
              o.set ("wildcardmode", 1.0f);
              o.set ("wildcardhybridfx", 0.0f);
              o.showView (true, E::Control);
          },
          {
              { CONTROL (learnPercussionToggle), true, false, dimmed },
              { CONTROL (learnKickButton), true, false, dimmed },
              { CONTROL (cuppedMicToggle), true, false, dimmed },
              { CONTROL (antiPopSlider), true, false, dimmed },
              { CONTROL (satBlendSlider), true, false, dimmed },
              { CONTROL (limiterBlendSlider), true, false, dimmed },
              { CONTROL (transientAttackSlider), true, false, dimmed },
              { CONTROL (punchKnobToggle), true, false, dimmed },
              { CONTROL (hybridFxToggle), true, true, full },
              { CONTROL (makeupSlider), true, true, full },
              { CONTROL (bypassToggle), true, true, full },
              { CONTROL (wildcardToggle), true, true, full },
              { CONTROL (gateKnob), false, false, full }, // macro knobs disabled in every state
              { CONTROL (detailKnob), false, false, full },
              { CONTROL (engineAdaptMixSlider), false, false, clear },
          } },
        { "wildcard on with hybrid, CONTROL panel",
          [] (OpenEditor& o)
          {
              o.set ("wildcardmode", 1.0f);
              o.set ("wildcardhybridfx", 1.0f);
              o.showView (true, E::Control);
          },
          {
              { CONTROL (learnPercussionToggle), true, true, full },
              { CONTROL (cuppedMicToggle), true, true, full },
              { CONTROL (antiPopSlider), true, true, full },
              { CONTROL (satBlendSlider), true, true, full },
              { CONTROL (transientAttackSlider), true, true, full },
              { CONTROL (punchKnobToggle), true, true, full },
              { CONTROL (controlAdaptMixSlider), true, false, dimmed }, // "adaptivehit" is off
              { CONTROL (gateKnob), false, true, full },
          } },
        { "wildcard on without hybrid, ENGINE panel",
          [] (OpenEditor& o)
          {
              o.set ("wildcardmode", 1.0f);
              o.showView (true, E::Engine);
          },
          {
              { CONTROL (notchSlider1), true, false, dimmed },
              { CONTROL (engineAdaptMixSlider), true, false, dimmed },
              { CONTROL (chainModeBox), true, true, full },
              { CONTROL (analyzeButton), true, true, full },
              { CONTROL (learnPercussionToggle), false, false, clear },
          } },
        { "reverb module off, REVERB panel",
          [] (OpenEditor& o)
          {
              o.set ("reverbon", 0.0f);
              o.showView (true, E::Reverb);
          },
          {
              { CONTROL (liveDecaySlider), true, false, dimmed },
              { CONTROL (flavourAmountSlider), true, false, dimmed },
              { CONTROL (flavourDuckSlider), true, false, dimmed },
              { CONTROL (livePreDelaySlider), false, true, full }, // never shown
              { CONTROL (liveKnob), false, false, full },
              { CONTROL (flavourKnob), false, false, full },
              { CONTROL (gateKnob), false, true, full },
          } },
        { "reverb module off, compact view",
          [] (OpenEditor& o)
          {
              o.set ("reverbon", 0.0f);
              o.showView (false);
          },
          {
              { CONTROL (flavourKnob), true, false, full },
              { CONTROL (flavourKnobToggle), true, true, full },
              { CONTROL (liveDecaySlider), false, false, clear },
          } },
        { "EQ panel, mix chain, linear phase on",
          [] (OpenEditor& o)
          {
              o.set ("lineareq", 1.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (linearPhaseToggle), true, false, dimmed },
              { CONTROL (eqLowSlider), true, true, full },
              { CONTROL (eqHighSlider), true, true, full },
          } },
        { "EQ panel, live chain",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (linearPhaseToggle), true, true, full },
              { CONTROL (eqMidSlider), true, true, full },
          } },
        { "EQ module off, EQ panel, live chain",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.set ("eqon", 0.0f);
              o.showView (true, E::Eq);
          },
          {
              { CONTROL (linearPhaseToggle), true, false, dimmed },
              { CONTROL (eqMidSlider), true, false, dimmed },
              { CONTROL (airKnob), false, false, full },
          } },
        { "OUTPUT panel, live chain",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.showView (true, E::Output);
          },
          {
              { CONTROL (matchToggle), false, true, clear },
              { CONTROL (outputPadBox), true, true, full },
              { CONTROL (inputGainSlider), true, true, full },
              { CONTROL (profileNameEditor), true, true, full },
              { CONTROL (gateKnob), false, true, full },
              { CONTROL (mixMasterButton), false, true, full },
          } },
        { "help overlay over the advanced view with a panel open",
          [] (OpenEditor& o) { o.showView (true, E::Output, true); },
          {
              { CONTROL (showAdvancedButton), true, true, full },
              { CONTROL (updatesButton), true, true, full },
              { CONTROL (infoButton), true, true, full },
              { CONTROL (engineButton), false, true, full },
              { CONTROL (controlButton), false, true, full },
              { CONTROL (gateKnob), false, true, full },
              { CONTROL (detailKnob), false, true, full },
              { CONTROL (gateKnobToggle), false, true, clear },
              { CONTROL (analyzeButton), false, true, full },
              { CONTROL (presetBox), false, true, full },
              { CONTROL (mixMasterButton), false, true, full },
              { CONTROL (profileBox), false, true, full },
              { CONTROL (outputPadBox), false, true, full }, // keeps its last state while hidden
          } },
    };
    return table;
}

TEST (EditorVisibility, RulesTable)
{
    for (const auto& c : cases())
    {
        OpenEditor open;
        c.setUp (open);

        for (const auto& e : c.expected)
        {
            auto& control = e.control (*open.editor);
            EXPECT_EQ (control.isVisible(), e.visible) << c.state << ": " << e.what << " visible";
            EXPECT_EQ (control.isEnabled(), e.enabled) << c.state << ": " << e.what << " enabled";
            // Opacity is stored as a byte.
            EXPECT_NEAR (control.getAlpha(), e.alpha, 1.0f / 255.0f) << c.state << ": " << e.what << " alpha";
        }
    }
}

TEST (EditorVisibility, HelpOverlayLeavesOnlyTheHeaderButtons)
{
    for (const auto advanced : { false, true })
    {
        OpenEditor open;
        open.showView (advanced, advanced ? E::Control : E::None, true);
        auto& editor = *open.editor;

        juce::StringArray shown;
        for (auto* control : editor.getAllControls())
            if (control->isVisible() && control->getAlpha() > 0.0f && ! control->getBounds().isEmpty())
                shown.add (dynamic_cast<juce::Button*> (control) != nullptr
                               ? dynamic_cast<juce::Button*> (control)->getButtonText()
                               : control->getComponentID());

        EXPECT_EQ (shown.size(), 3) << shown.joinIntoString (",");
        EXPECT_TRUE (shown.contains (advanced ? "HIDE ADVANCED" : "SHOW ADVANCED"));
        EXPECT_TRUE (shown.contains ("UPDATES"));
        EXPECT_TRUE (shown.contains ("X"));
    }
}

TEST (EditorVisibility, KnobValueTextGreysWhenDisabled)
{
    OpenEditor open;
    auto& editor = *open.editor;

    EXPECT_EQ (editor.flavourKnob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffeceff5));

    open.set ("reverbon", 0.0f);
    editor.updateControlVisibility();
    EXPECT_FALSE (editor.flavourKnob.isEnabled());
    EXPECT_EQ (editor.flavourKnob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff6c7480));

    // The width knob needs both its own switch and the width module.
    open.showView (true);
    EXPECT_TRUE (editor.widthKnob.isEnabled());
    open.set ("widthknobon", 0.0f);
    editor.updateControlVisibility();
    EXPECT_FALSE (editor.widthKnob.isEnabled());
}

TEST (EditorVisibility, ButtonTextsFollowTheView)
{
    OpenEditor open;
    auto& editor = *open.editor;

    EXPECT_EQ (editor.showAdvancedButton.getButtonText(), "SHOW ADVANCED");
    EXPECT_EQ (editor.infoButton.getButtonText(), "?");

    open.showView (true, E::Reverb);
    EXPECT_EQ (editor.showAdvancedButton.getButtonText(), "HIDE ADVANCED");
    EXPECT_TRUE (editor.reverbButton.getToggleState());
    EXPECT_FALSE (editor.engineButton.getToggleState());

    open.showView (true, E::None, true);
    EXPECT_EQ (editor.infoButton.getButtonText(), "X");
    EXPECT_FALSE (editor.reverbButton.getToggleState());
}

TEST (EditorVisibility, WildcardDimsAndHybridRestores)
{
    OpenEditor open;
    open.showView (true, E::Control);
    auto& editor = *open.editor;

    const auto expectPanel = [&editor] (bool enabled, float alpha, const char* step)
    {
        for (auto* control : std::initializer_list<juce::Component*> { &editor.learnPercussionToggle,
                                                                       &editor.satBlendSlider, &editor.antiPopSlider })
        {
            EXPECT_EQ (control->isEnabled(), enabled) << step;
            EXPECT_NEAR (control->getAlpha(), alpha, 1.0f / 255.0f) << step;
        }
        EXPECT_EQ (editor.gateKnob.isEnabled(), enabled) << step;
        EXPECT_EQ (editor.detailKnob.isEnabled(), enabled) << step;
    };

    expectPanel (true, full, "before");

    // Both switches are listened to: each change refreshes through a posted call.
    open.set ("wildcardmode", 1.0f);
    orvane::test::runPendingMessages();
    expectPanel (false, dimmed, "wildcard on");

    open.set ("wildcardhybridfx", 1.0f);
    orvane::test::runPendingMessages();
    expectPanel (true, full, "hybrid on");

    open.set ("wildcardhybridfx", 0.0f);
    open.set ("wildcardmode", 0.0f);
    orvane::test::runPendingMessages();
    expectPanel (true, full, "both off");
}

TEST (EditorVisibility, ListenedParameterRefreshesThroughTheMessageThread)
{
    OpenEditor open;
    auto& editor = *open.editor;
    ASSERT_TRUE (editor.flavourKnob.isEnabled());

    // From another thread, as host automation arrives: nothing changes until the posted call runs.
    std::thread automation ([&open] { open.set ("reverbon", 0.0f); });
    automation.join();
    EXPECT_TRUE (editor.flavourKnob.isEnabled());

    orvane::test::runPendingMessages();
    EXPECT_FALSE (editor.flavourKnob.isEnabled());
}

TEST (EditorVisibility, RepeatedRefreshChangesNothing)
{
    OpenEditor open;
    open.showView (true, E::Control);
    auto& editor = *open.editor;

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

    const auto take = [&editor]
    {
        std::vector<Snapshot> result;
        for (auto* c : editor.getAllControls())
            result.push_back ({ c->isVisible(), c->isEnabled(), c->getAlpha(), c->getBounds() });
        return result;
    };

    const auto before = take();
    const auto order = editor.getChildren();
    editor.updateControlVisibility();
    editor.updateControlVisibility();
    EXPECT_TRUE (take() == before);
    EXPECT_EQ (editor.getChildren(), order);
}
} // namespace
