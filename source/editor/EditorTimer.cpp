#include "PluginEditor.h"

#include "EditorTexts.h"

#include <cmath>

// The 16 ms refresh. The editor polls the processor's published values instead of being
// notified: this brings the level line, the microphone and profile controls, the status
// countdown, the learn, CALIBRATE and ANALYZE captions and the hit meters up to date, then
// reruns the visibility rules ("limiteron" and "chainmode" have no listener and rely on this)
// and repaints what changed on screen (EditorRepaint.cpp). Texts are replaced only when they
// change, and no box or button update sends a notification, so no parameter or command handler
// runs because of the refresh. Most ticks change little or nothing, so the texts that do not
// change are not made again either.

namespace
{
constexpr float waveSmoothing = 0.17f;
constexpr float hitMeterDecay = 0.86f;
constexpr float hitConfidenceThreshold = 0.24f;
constexpr float loadButtonDisabledAlpha = 0.45f;

const juce::String calibrateCaption ("CALIBRATE");
const juce::String analyzeCaption ("ANALYZE");

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text); // repaints the button
}

float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace

void KavriProcessorEditor::timerCallback()
{
    // 1. Level line: follows the output peak, and moves faster the louder the output is.
    {
        const auto peak =
            finiteOrZero (0.5f * (kavriProcessor.outputPeakLeft.load() + kavriProcessor.outputPeakRight.load()));
        waveLevel += (peak - waveLevel) * waveSmoothing;
        wavePhase += 0.18f * waveLevel + 0.036f;

        // Kept in 0..2pi even after a burst of very loud (unlimited, bypassed) output.
        if (wavePhase > juce::MathConstants<float>::twoPi)
            wavePhase = std::fmod (wavePhase, juce::MathConstants<float>::twoPi);
    }

    // 2. Microphone box follows "mic".
    {
        const auto micIndex =
            juce::jmin (14, juce::jmax (0, juce::roundToInt (apvts.getRawParameterValue ("mic")->load())));
        if (micBox.getSelectedId() != micIndex + 1)
            micBox.setSelectedId (micIndex + 1, juce::dontSendNotification);
    }

    // 3 to 5. Profile box, name field and LOAD.
    refreshProfileControls();

    // 6.
    if (statusCountdown > 0)
        --statusCountdown;

    // 7 to 9. Learn captions, hit meters and the capture status line.
    refreshLearnAndHitMeters();

    // 10.
    updatePanelVisibility();
    updateControlVisibility();

    // 11. CALIBRATE.
    calibrateButton.setToggleState (kavriProcessor.calibrateRunning.load(), juce::dontSendNotification);
    setTextIfChanged (calibrateButton, calibrateCaption);

    // 12. ANALYZE shows its progress while it runs.
    {
        const auto running = kavriProcessor.analyzeRunning.load();
        analyzeButton.setToggleState (running, juce::dontSendNotification);
        setTextIfChanged (analyzeButton,
                          running ? "ANALYZE " + orvane::editortext::percent (kavriProcessor.analyzeProgress.load())
                                  : analyzeCaption);
    }

    // 13. Whatever changed on screen since the visibility rules repainted it.
    repaintChangedRegions();
}

int KavriProcessorEditor::selectedProfileSlot() const
{
    // Item ids 1..5 are slots 0..4; no selection counts as the first slot.
    const auto id = profileBox.getSelectedId();
    return id < 2 ? 0 : id - 1;
}

void KavriProcessorEditor::refreshProfileControls()
{
    // 3. Item texts follow the slot names (a RENAME, or a state the host restored).
    const auto selectedId = profileBox.getSelectedId();
    for (int slot = 0; slot < KavriProcessor::numProfileSlots; ++slot)
    {
        const auto name = kavriProcessor.getUserProfileName (slot);
        if (profileBox.getItemText (slot) != name)
        {
            profileBox.changeItemText (slot + 1, name);

            // The box shows a copy of the selected item's text; selecting it again refreshes
            // that copy without a change notification.
            if (selectedId == slot + 1)
                profileBox.setSelectedId (selectedId, juce::dontSendNotification);
        }
    }

    const auto slot = selectedProfileSlot();

    // 4. The name field shows the slot's name, except while the user is typing in it, or has
    // typed and the RENAME that losing the focus posted has not run yet. While the name is the
    // one shown already there is nothing to do (and the field's text need not be copied out).
    const auto name = kavriProcessor.getUserProfileName (slot);
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto typing = focused != nullptr && (focused == &profileNameEditor || profileNameEditor.isParentOf (focused));
    if (name != profileNameShown && ! typing && profileNameEditor.getText() == profileNameShown)
        showProfileName (name);

    // 5. LOAD only where there is something to load.
    const auto loadSlot = (size_t) juce::jmin (slot, KavriProcessor::numProfileSlots - 1);
    const auto loadable = kavriProcessor.userProfileSaved[loadSlot] && kavriProcessor.userProfiles[loadSlot].isValid();
    loadProfileButton.setEnabled (loadable);
    loadProfileButton.setAlpha (loadable ? 1.0f : loadButtonDisabledAlpha);
}

void KavriProcessorEditor::refreshLearnAndHitMeters()
{
    namespace text = orvane::editortext;

    const auto* hit = kavriProcessor.adaptiveHit.get();
    const auto learnClass = hit != nullptr ? hit->learnClassPublished.load() : 0;
    const auto learnProgress = hit != nullptr ? hit->learnProgress.load() : 0.0f;
    const auto learnedMask = hit != nullptr ? hit->learnedMask.load() : 0;

    // 7. Nothing else sets these captions, so they need making only when their inputs change.
    auto& last = learnCaptionInputs;
    if (last.learnClass != learnClass || last.learnProgress != learnProgress || last.learnedMask != learnedMask)
    {
        last = { learnClass, learnedMask, learnProgress };
        setTextIfChanged (learnKickButton, text::learnButtonText (1, learnClass, learnProgress, learnedMask));
        setTextIfChanged (learnSnareButton, text::learnButtonText (2, learnClass, learnProgress, learnedMask));
        setTextIfChanged (learnHiHatButton, text::learnButtonText (3, learnClass, learnProgress, learnedMask));
    }

    // 8. Meters fall by 0.86 a tick; a confident hit lights its class at full.
    const auto shown = text::shownHitClass (learnClass, kavriProcessor.hitClass.load());
    float* meters[] = { &kickMeter, &snareMeter, &hiHatMeter };
    for (auto* meter : meters)
        *meter = juce::jmax (0.0f, *meter * hitMeterDecay);

    if (kavriProcessor.hitConfidence.load() > hitConfidenceThreshold && shown >= 1)
        *meters[shown - 1] = 1.0f;

    // 9.
    captureStatusText = text::captureStatus (kavriProcessor.calibrateRunning.load(), shown);
}
