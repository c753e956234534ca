/*
 * Holds the Adaptive Hit state that the message thread and the audio thread share. The message
 * thread posts clear and learn requests into atomics. beginAnalysedBlock, on the audio thread,
 * takes each request exactly once with exchange and starts a learn window counted in samples.
 * prepare zeroes every shared atomic and all learn state. readFingerprints copies the records
 * field by field for readers.
 */
#include "AdaptiveHitState.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
void AdaptiveHitState::prepare (double newSampleRate)
{
    // A non-positive rate falls back to 44100, so the learn window length below stays positive.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    for (auto& record : fingerprints)
    {
        record.count.exchange (0);
        record.transient.exchange (0.0f);
        record.lowRatio.exchange (0.0f);
        record.highRatio.exchange (0.0f);
        record.zcr.exchange (0.0f);
    }

    learnedMask.exchange (0);
    learnRequest.exchange (0);
    clearRequest.exchange (false);
    learnClass = 0;
    learnRemaining = 0;
    learnTotal = 0;
    learnClassPublished.exchange (0);
    learnProgress.exchange (0.0f);
}

void AdaptiveHitState::beginAnalysedBlock()
{
    // Reading and resetting the flag in one exchange means each clear is acted on once. The clear
    // runs before the learn request, so a learn posted in the same block still starts afterward.
    if (clearRequest.exchange (false))
    {
        for (auto& record : fingerprints)
        {
            record.count.exchange (0);
            record.transient.exchange (0.0f);
            record.lowRatio.exchange (0.0f);
            record.highRatio.exchange (0.0f);
            record.zcr.exchange (0.0f);
        }
        learnedMask.exchange (0);
        learnClass = 0;
        learnRemaining = 0;
        learnTotal = 0;
        learnClassPublished.exchange (0);
        learnProgress.exchange (0.0f);
    }

    // The request is taken and zeroed in one step. Values outside 1..3 are consumed and ignored.
    const auto request = learnRequest.exchange (0);
    if (request >= 1 && request <= 3)
    {
        learnClass = request;
        // The learn window is 1.15 s in samples, for example 55200 at 48 kHz, and never less than
        // 1.
        learnTotal = learnRemaining = std::max (1, (int) std::lround (sampleRate * 1.15));
        // The published class and the progress reset tell the message thread that a new learn has
        // begun.
        learnClassPublished.exchange (request);
        learnProgress.exchange (0.0f);
    }
}

HitFingerprintSet AdaptiveHitState::readFingerprints() const
{
    HitFingerprintSet result;
    // Each field is a separate atomic load, so one record can mix values from before and after a
    // concurrent write.
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        result[i].count = fingerprints[i].count.load();
        result[i].transient = fingerprints[i].transient.load();
        result[i].lowRatio = fingerprints[i].lowRatio.load();
        result[i].highRatio = fingerprints[i].highRatio.load();
        result[i].zcr = fingerprints[i].zcr.load();
    }
    return result;
}
} // namespace orvane
