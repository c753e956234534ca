#include "PluginEditor.h"

#include "EditorTexts.h"

#include <cmath>

// The 16 ms refresh. The editor polls the processor's published values instead of being
// notified: this brings the level line, the microphone and profile controls, the status
// countdown, the learn, CALIBRATE and ANALYZE captions and the hit meters up to date, then
// reruns the rules ("limiteron" and "chainmode" have no listener and rely on this) and
// repaints what changed on screen (EditorRepaint.cpp). Texts are replaced only when they
// change, and no box or button update sends a notification, so no parameter or command handler
// runs because of the refresh. Most ticks change little or nothing, so the texts that do not
// change are not made again either.

namespace
{
constexpr float waveSmoothing = 0.17f;
constexpr float hitMeterDecay = 0.86f;
constexpr float hitConfidenceThreshold = 0.24f;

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
    enginePanel.refreshMicrophone();

    // 3 to 5. Profile box, name field and LOAD.
    outputPanel.refreshProfiles();

    // 6.
    if (statusCountdown > 0)
        --statusCountdown;

    // 7 to 9. Learn captions, hit meters and the capture status line.
    refreshLearnAndHitMeters();

    // 10.
    updatePanelVisibility();
    updateControlVisibility();

    // 11 and 12. CALIBRATE, and ANALYZE with its progress while it runs.
    mainPage.showCaptureProgress (kavriProcessor.calibrateRunning.load(), kavriProcessor.analyzeRunning.load(),
                                  kavriProcessor.analyzeProgress.load());

    // 13. Whatever changed on screen since the rules repainted it.
    repaintChangedRegions();
}

void KavriProcessorEditor::refreshLearnAndHitMeters()
{
    namespace text = orvane::editortext;

    const auto* hit = kavriProcessor.adaptiveHit.get();
    const auto learnClass = hit != nullptr ? hit->learnClassPublished.load() : 0;
    const auto learnProgress = hit != nullptr ? hit->learnProgress.load() : 0.0f;
    const auto learnedMask = hit != nullptr ? hit->learnedMask.load() : 0;

    // 7.
    controlPanel.showLearnState (learnClass, learnProgress, learnedMask);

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
