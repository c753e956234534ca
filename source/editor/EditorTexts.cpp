/*
 * Formats the editor's readout and button texts from plain numbers; each result depends only on
 * its arguments.
 */
#include "EditorTexts.h"

namespace orvane::editortext
{
juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

juce::String percent (float amount)
{
    // Rounds to the nearest whole percent, e.g. 0.374 gives "37%"; the amount is not clamped, so
    // 1.2 gives "120%".
    return juce::String (juce::roundToInt (100.0f * amount)) + "%";
}

juce::String lufsReadout (float integratedLufs, float shortTermLufs, float truePeakDb)
{
    return "INT " + oneDecimal (integratedLufs) + "   ST " + oneDecimal (shortTermLufs) + "   TP "
           + oneDecimal (truePeakDb) + " dBTP";
}

juce::String lufsTargetLine (float integratedLufs, float targetLufs, bool matchOn)
{
    const auto distance = integratedLufs - targetLufs;
    // A plus sign is added only for a distance of 0 or more, since String prints the minus itself:
    // -12.0 against -14 reads "+2.0 LU". The target is rounded to whole LUFS.
    return "Target " + juce::String (juce::roundToInt (targetLufs)) + " LUFS   " + (distance >= 0.0f ? "+" : "")
           + oneDecimal (distance) + " LU" + (matchOn ? "   MATCH ON" : "   MATCH OFF");
}

juce::String analyzeLevelsLine (float programLufs, float rmsDb, float peakDb)
{
    return "Est. program ~ " + oneDecimal (programLufs) + " LUFS   RMS " + oneDecimal (rmsDb) + " dB   Peak "
           + oneDecimal (peakDb) + " dB";
}

juce::String analyzeSettingsLine (float ceilingDb, float attack, float sustain)
{
    return "Limiter ceiling " + juce::String (ceilingDb, 2) + " dB   Attack " + percent (attack) + "   Sustain "
           + percent (sustain);
}

juce::String calibrateAmountsLine (float gate, float loud, float smart)
{
    return "GATE " + percent (gate) + "   LOUD " + percent (loud) + "   AUTO " + percent (smart);
}

juce::String calibrateLevelsLine (float floorDb, float peakDb)
{
    return "Noise floor " + oneDecimal (floorDb) + " dB   Peak " + oneDecimal (peakDb) + " dB";
}

juce::String learnButtonText (int hitClass, int learnClass, float learnProgress, int learnedMask)
{
    static const char* const learning[] = { "KICK ", "SNARE ", "HI-HAT " };
    static const char* const idle[] = { "LEARN KICK", "LEARN SNARE", "LEARN HI-HAT" };

    // hitClass is clamped into 1..3 for the tables and the mask, but the learning test below
    // compares it unclamped.
    const auto index = juce::jlimit (1, 3, hitClass) - 1;
    if (learnClass == hitClass)
        return learning[index] + percent (learnProgress);

    // Class n uses bit n-1 of the mask, e.g. a mask of 5 stars kick and hi-hat.
    const auto learned = (learnedMask & (1 << index)) != 0;
    return juce::String (idle[index]) + (learned ? " *" : "");
}

int shownHitClass (int learnClass, int detectedClass)
{
    // A class being learned wins over detection; a detected class outside 1..3 reads as 0.
    if (learnClass >= 1 && learnClass <= 3)
        return learnClass;
    return detectedClass >= 1 && detectedClass <= 3 ? detectedClass : 0;
}

juce::String captureStatus (bool calibrateRunning, int shownClass)
{
    // Asked for on every refresh while CALIBRATE runs: the lines are made once and shared.
    static const juce::String kick ("Analyzing Kick transients...");
    static const juce::String snare ("Analyzing Snare transients...");
    static const juce::String hiHat ("Analyzing Hi-Hat transients...");
    static const juce::String listening ("Listening for Kick / Snare / Hi-Hat...");

    // Any shown class other than 1, 2 or 3 gets the listening line below.
    if (! calibrateRunning)
        return {};

    switch (shownClass)
    {
        case 1:
            return kick;
        case 2:
            return snare;
        case 3:
            return hiHat;
        default:
            return listening;
    }
}

float statusBoxAlpha (int statusCountdown)
{
    // Linear in the countdown: 140 or more gives 0.95 and 70 gives 0.475. A negative countdown
    // gives a negative value, which StatusReadout::read maps to alpha 0.
    return 0.95f * juce::jmin (1.0f, (float) statusCountdown / 140.0f);
}
} // namespace orvane::editortext
