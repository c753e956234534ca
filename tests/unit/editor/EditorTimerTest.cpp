// The 16 ms refresh: what it shows from the processor's published values. The audio thread's
// writers are stood in for by setting the processor's atomics directly.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

#include <cmath>

namespace
{
using orvane::test::OpenEditor;

struct LearnCase
{
    int learnClass;
    float progress;
    int mask;
    const char *kick, *snare, *hiHat;
};

TEST (EditorTimer, LearnButtonTexts)
{
    const LearnCase cases[] = {
        { 0, 0.0f, 0, "LEARN KICK", "LEARN SNARE", "LEARN HI-HAT" },
        { 1, 0.37f, 0, "KICK 37%", "LEARN SNARE", "LEARN HI-HAT" },
        { 0, 0.0f, 0b101, "LEARN KICK *", "LEARN SNARE", "LEARN HI-HAT *" },
        { 2, 0.004f, 0b011, "LEARN KICK *", "SNARE 0%", "LEARN HI-HAT" },     // learning again: progress, no mark
        { 3, 0.996f, 0b111, "LEARN KICK *", "LEARN SNARE *", "HI-HAT 100%" }, // rounds to the nearest percent
    };

    OpenEditor open;
    auto& hit = *open.processor.adaptiveHit;
    auto& e = *open.editor;

    for (const auto& c : cases)
    {
        hit.learnClassPublished = c.learnClass;
        hit.learnProgress = c.progress;
        hit.learnedMask = c.mask;
        e.timerCallback();

        SCOPED_TRACE (testing::Message() << "class " << c.learnClass << ", progress " << c.progress << ", mask "
                                         << c.mask);
        EXPECT_EQ (e.controlPanel.learnKickButton.getButtonText(), c.kick);
        EXPECT_EQ (e.controlPanel.learnSnareButton.getButtonText(), c.snare);
        EXPECT_EQ (e.controlPanel.learnHiHatButton.getButtonText(), c.hiHat);
    }
}

TEST (EditorTimer, WithoutAdaptiveHitStateTheLearnButtonsAreIdle)
{
    OpenEditor open;
    open.processor.adaptiveHit->learnClassPublished = 1;
    open.processor.adaptiveHit->learnedMask = 0b111;
    open.processor.hitClass = 2;
    open.processor.hitConfidence = 0.9f;

    // The editor only reads the state through the processor's pointer.
    auto state = std::move (open.processor.adaptiveHit);
    open.editor->timerCallback();
    open.processor.adaptiveHit = std::move (state);

    EXPECT_EQ (open.editor->controlPanel.learnKickButton.getButtonText(), "LEARN KICK");
    EXPECT_EQ (open.editor->controlPanel.learnSnareButton.getButtonText(), "LEARN SNARE");
    EXPECT_EQ (open.editor->controlPanel.learnHiHatButton.getButtonText(), "LEARN HI-HAT");
    EXPECT_FLOAT_EQ (open.editor->snareMeter, 1.0f); // the detected class still lights
}

TEST (EditorTimer, HitMeters)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& hit = *p.adaptiveHit;
    auto& e = *open.editor;

    const auto meters = [&e] { return std::array<float, 3> { e.kickMeter, e.snareMeter, e.hiHatMeter }; };

    // A confident kick lights the kick meter at full.
    p.hitClass = 1;
    p.hitConfidence = 0.9f;
    e.timerCallback();
    EXPECT_EQ (meters(), (std::array<float, 3> { 1.0f, 0.0f, 0.0f }));

    // Without hits it falls by 0.86 a tick: still visible after 30 ticks, below 0.01 after 31.
    p.hitConfidence = 0.0f;
    for (int tick = 1; tick <= 31; ++tick)
    {
        e.timerCallback();
        EXPECT_NEAR (e.kickMeter, std::pow (0.86, tick), 1.0e-5) << "tick " << tick;
    }
    EXPECT_LT (e.kickMeter, 0.01f);

    // Confidence must be above 0.24, not equal to it.
    p.hitClass = 2;
    p.hitConfidence = 0.24f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.snareMeter, 0.0f);
    p.hitConfidence = 0.2401f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.snareMeter, 1.0f);

    // An inward K lights nothing.
    p.hitClass = 4;
    p.hitConfidence = 1.0f;
    const auto before = meters();
    e.timerCallback();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (meters()[i], before[i] * 0.86f, 1.0e-6f);

    // While a class is being learned, every confident hit lights that class's meter.
    hit.learnClassPublished = 1;
    hit.learnProgress = 0.37f;
    p.hitClass = 3;
    p.hitConfidence = 0.8f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.kickMeter, 1.0f);
    EXPECT_LT (e.hiHatMeter, 1.0f);
    EXPECT_EQ (e.controlPanel.learnKickButton.getButtonText(), "KICK 37%");
}

TEST (EditorTimer, CaptureStatusLine)
{
    struct Case
    {
        bool running;
        int learnClass, hitClass;
        const char* expected;
    };

    const Case cases[] = {
        { true, 0, 1, "Analyzing Kick transients..." },
        { true, 0, 2, "Analyzing Snare transients..." },
        { true, 0, 3, "Analyzing Hi-Hat transients..." },
        { true, 0, 0, "Listening for Kick / Snare / Hi-Hat..." },
        { true, 0, 4, "Listening for Kick / Snare / Hi-Hat..." }, // inward K
        { true, 2, 1, "Analyzing Snare transients..." },          // the class being learned wins
        { false, 0, 1, "" },
    };

    OpenEditor open;
    auto& p = open.processor;
    for (const auto& c : cases)
    {
        p.calibrateRunning = c.running;
        p.adaptiveHit->learnClassPublished = c.learnClass;
        p.hitClass = c.hitClass;
        open.editor->timerCallback();
        EXPECT_EQ (open.editor->captureStatusText, c.expected)
            << "running " << c.running << ", learning " << c.learnClass << ", hit " << c.hitClass;
    }
}

TEST (EditorTimer, MicrophoneSelectionFollowsMicWithoutWritingIt)
{
    struct Case
    {
        float raw;
        int selectedId;
    };

    // Stored straight into the parameter's value, so out-of-range values can be tried too.
    const Case cases[] = { { 3.0f, 4 }, { 0.0f, 1 }, { 2.6f, 4 }, { 14.0f, 15 }, { 20.0f, 15 }, { -2.0f, 1 } };

    OpenEditor open;
    auto* value = open.processor.apvts.getRawParameterValue ("mic");
    for (const auto& c : cases)
    {
        value->store (c.raw);
        open.editor->timerCallback();
        EXPECT_EQ (open.editor->enginePanel.micBox.getSelectedId(), c.selectedId) << "mic " << c.raw;
        EXPECT_EQ (value->load(), c.raw) << "the refresh must not write the microphone back";
    }
}

TEST (EditorTimer, AnalyzeAndCalibrateButtons)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& e = *open.editor;

    p.analyzeRunning = true;
    p.analyzeProgress = 0.5f;
    p.calibrateRunning = true;
    e.timerCallback();
    EXPECT_EQ (e.mainPage.analyzeButton.getButtonText(), "ANALYZE 50%");
    EXPECT_TRUE (e.mainPage.analyzeButton.getToggleState());
    EXPECT_TRUE (e.mainPage.calibrateButton.getToggleState());
    EXPECT_EQ (e.mainPage.calibrateButton.getButtonText(), "CALIBRATE");
    EXPECT_FALSE (p.analyzeRequest.load()) << "showing progress must not press the button";

    p.analyzeRunning = false;
    p.calibrateRunning = false;
    e.timerCallback();
    EXPECT_EQ (e.mainPage.analyzeButton.getButtonText(), "ANALYZE");
    EXPECT_FALSE (e.mainPage.analyzeButton.getToggleState());
    EXPECT_FALSE (e.mainPage.calibrateButton.getToggleState());
}

TEST (EditorTimer, ProfileControls)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& e = *open.editor;

    // LOAD only for a slot that holds a snapshot.
    e.timerCallback();
    EXPECT_FALSE (e.outputPanel.loadProfileButton.isEnabled());
    EXPECT_NEAR (e.outputPanel.loadProfileButton.getAlpha(), 0.45f, 0.005f); // stored as 8 bits

    p.saveUserProfile (0);
    e.timerCallback();
    EXPECT_TRUE (e.outputPanel.loadProfileButton.isEnabled());
    EXPECT_FLOAT_EQ (e.outputPanel.loadProfileButton.getAlpha(), 1.0f);

    // Names changed elsewhere (a restored state) reach the box and, unfocused, the name field.
    p.setUserProfileName (0, "Studio");
    p.setUserProfileName (4, "Stage");
    e.timerCallback();
    EXPECT_EQ (e.outputPanel.profileBox.getItemText (0), "Studio");
    EXPECT_EQ (e.outputPanel.profileBox.getItemText (4), "Stage");
    EXPECT_EQ (e.outputPanel.profileBox.getText(), "Studio");
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Studio");
    EXPECT_TRUE (e.statusMessage.isEmpty()) << "the refresh runs no command";
}

TEST (EditorTimer, TypedNameSurvivesARefreshBeforeItsRename)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& e = *open.editor;

    // The user types a name and clicks elsewhere; the RENAME of the focus loss is posted, and a
    // refresh may run before it.
    e.outputPanel.profileNameEditor.setText ("Late Night", true);
    e.timerCallback();
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Late Night");

    e.outputPanel.profileNameEditor.focusLost (juce::Component::focusChangedDirectly);
    e.timerCallback();
    orvane::test::runPendingMessages();
    EXPECT_EQ (p.getUserProfileName (0), "Late Night");

    // Once renamed, the field follows the stored name again.
    p.setUserProfileName (0, "Restored");
    e.timerCallback();
    EXPECT_EQ (e.outputPanel.profileNameEditor.getText(), "Restored");
}

TEST (EditorTimer, StatusCountdownAndLevelLine)
{
    OpenEditor open;
    auto& p = open.processor;
    auto& e = *open.editor;

    e.statusMessage = "Loaded Minimal";
    e.statusCountdown = 2;
    e.timerCallback();
    EXPECT_EQ (e.statusCountdown, 1);
    e.timerCallback();
    e.timerCallback();
    EXPECT_EQ (e.statusCountdown, 0);

    // The level follows the mean output peak by 0.17 a tick; the phase moves with the new level.
    p.outputPeakLeft = 0.6f;
    p.outputPeakRight = 0.4f;
    const auto phaseBefore = e.wavePhase;
    e.timerCallback();
    const auto expectedLevel = 0.5f * 0.17f;
    EXPECT_NEAR (e.waveLevel, expectedLevel, 1.0e-6f);
    EXPECT_NEAR (e.wavePhase, phaseBefore + 0.18f * expectedLevel + 0.036f, 1.0e-5f);

    // The phase wraps into 0..2pi, even after an absurd peak from bypassed, unlimited output.
    e.wavePhase = 6.28f;
    e.timerCallback();
    EXPECT_LT (e.wavePhase, juce::MathConstants<float>::twoPi);
    p.outputPeakLeft = p.outputPeakRight = 1.0e6f;
    for (int tick = 0; tick < 5; ++tick)
        e.timerCallback();
    EXPECT_GE (e.wavePhase, 0.0f);
    EXPECT_LE (e.wavePhase, juce::MathConstants<float>::twoPi);
}
} // namespace
