#pragma once

#include <juce_core/juce_core.h>

/**
    The texts the editor builds from the processor's published values: the LUFS meter lines, the
    ANALYZE and CALIBRATE readouts, the learn button captions and the capture status line.
    Painting and the timer refresh use them; they are pure functions so each format can be checked
    on its own.
*/
namespace orvane::editortext
{
/** x with one decimal place, e.g. -90.0. */
juce::String oneDecimal (float value);

/** The nearest whole percentage of a 0..1 amount followed by "%", e.g. 0.37 -> "37%". */
juce::String percent (float amount);

/** First LUFS meter line: integrated, short-term and true peak, one decimal each. */
juce::String lufsReadout (float integratedLufs, float shortTermLufs, float truePeakDb);

/** Second LUFS meter line: the target, the distance to it in LU (signed, "+0.0" on target) and
    whether loudness matching is on. */
juce::String lufsTargetLine (float integratedLufs, float targetLufs, bool matchOn);

/** ANALYZE result: estimated programme loudness, RMS and peak. */
juce::String analyzeLevelsLine (float programLufs, float rmsDb, float peakDb);

/** ANALYZE result: the limiter ceiling and transient settings it applied. */
juce::String analyzeSettingsLine (float ceilingDb, float attack, float sustain);

/** CALIBRATE result: the Gate, Loud and Smart amounts it set. */
juce::String calibrateAmountsLine (float gate, float loud, float smart);

/** CALIBRATE result: the measured noise floor and peak. */
juce::String calibrateLevelsLine (float floorDb, float peakDb);

/** Caption of the learn button of hitClass (1 kick, 2 snare, 3 hi-hat): the learn progress while
    that class is being learned, otherwise "LEARN ..." with " *" once the class has been learned. */
juce::String learnButtonText (int hitClass, int learnClass, float learnProgress, int learnedMask);

/** The hit class the meters show: the class being learned, else the detected kick, snare or
    hi-hat; 0 for none (an inward K lights no meter). */
int shownHitClass (int learnClass, int detectedClass);

/** The CALIBRATE box's status line: empty when no CALIBRATE runs. */
juce::String captureStatus (bool calibrateRunning, int shownClass);

/** Opacity of the status message box: 0.95 while fresh, fading over its last 140 ticks. */
float statusBoxAlpha (int statusCountdown);
} // namespace orvane::editortext
