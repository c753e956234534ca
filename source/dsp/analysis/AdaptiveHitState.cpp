/*
 * Shares three learned hit fingerprints between the message thread and the audio thread through
 * one atomic handover word that holds a generation count plus two busy bits. The message side
 * spins until no audio section is busy, and advances the generation when it replaces records. The
 * audio side tries a single claim per block against the generation it last saw, and defers its
 * work whenever that claim fails. beginAnalysedBlock takes clear and learn requests inside its
 * claim; finishLearn stores finished means at once or leaves them pending for the next block.
 * prepare sets the coefficients and the audio generation before any of this runs.
 */
#include "dsp/analysis/AdaptiveHitState.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace orvane
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
} // namespace

void AdaptiveHitState::prepare (double newSampleRate)
{
    // A non-positive or non-finite rate falls back to 44100, so the coefficients below stay
    // finite.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

    stopLearningAndPublishIdle();
    finishedLearnPending = false;
    learnRequest.exchange (0);

    // One-pole coefficient 1 - exp(-1/(T*fs)); T 0.04 s at 48000 Hz gives 1 - exp(-1/1920), about
    // 0.00052.
    const auto onePole = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    // RC low-pass coefficient dt/(dt+RC) with RC = 1/(2*pi*hz); 220 Hz at 48000 Hz gives about
    // 0.028.
    const auto lowPass = [this] (double hz)
    {
        const auto dt = 1.0 / sampleRate;
        return (float) (dt / (dt + 1.0 / (2.0 * pi * hz)));
    };
    fastCoef = onePole (0.0022);
    slowCoef = onePole (0.04);
    lowCoef = lowPass (220.0);
    highCoef = lowPass (3000.0);
    resetAnalysis();

    // Adopts the current generation without its busy bits, so the next block does not mistake it
    // for a fresh load.
    audioGeneration = handover.load() & ~busyBits;
}

//==============================================================================
void AdaptiveHitState::requestLearn (int hitClass) noexcept
{
    // Only classes 1 to 3 are taken, and a later request made before the next block replaces an
    // earlier one.
    if (hitClass >= 1 && hitClass <= 3)
        learnRequest.exchange (hitClass);
}

void AdaptiveHitState::requestClear() noexcept
{
    clearRequest.exchange (true);
}

void AdaptiveHitState::replaceFingerprints (const HitFingerprintSet& records)
{
    // Advances the generation, so the audio side's next claim fails until beginAnalysedBlock has
    // seen the change and dropped its learn.
    claimMessageSide (true);

    // Withdrawn inside the claim: the audio side takes requests only inside its own claim, so
    // a request made before this load can no longer be acted on once these records are in.
    clearRequest.exchange (false);
    learnRequest.exchange (0);
    storeRecordsAndMask (records);
    learnClassPublished.exchange (0);
    learnProgress.exchange (0.0f);

    releaseMessageSide();
}

HitFingerprintSet AdaptiveHitState::readFingerprints() const
{
    // A read keeps the generation, so a learn already running survives it; only the audio claim
    // waits while the read lasts.
    claimMessageSide (false);

    HitFingerprintSet result;
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        result[i].count = fingerprints[i].count.load();
        result[i].transient = fingerprints[i].transient.load();
        result[i].lowRatio = fingerprints[i].lowRatio.load();
        result[i].highRatio = fingerprints[i].highRatio.load();
        result[i].zcr = fingerprints[i].zcr.load();
    }

    releaseMessageSide();
    return result;
}

//==============================================================================
void AdaptiveHitState::beginAnalysedBlock() noexcept
{
    const auto generation = handover.load() & ~busyBits;

    if (generation != audioGeneration)
    {
        // A load replaced the fingerprints since the last block: whatever was being learned
        // belongs to the old ones.
        audioGeneration = generation;
        stopLearningAndPublishIdle();
        finishedLearnPending = false;
    }

    // Succeeds only when the word equals the generation exactly, that is with no busy bit set and
    // no newer load.
    if (! tryClaimAudioSide (audioGeneration))
        return; // a load or a save is busy; the requests wait for the next block

    if (finishedLearnPending)
        storeFinishedLearn();

    if (clearRequest.exchange (false))
    {
        storeRecordsAndMask ({});
        stopLearningAndPublishIdle();
    }

    const auto request = learnRequest.exchange (0);
    if (request >= 1 && request <= 3)
    {
        learnClass = request;
        // The window is at least one sample long, so progress always counts down from a positive
        // total.
        learnTotal = learnRemaining = std::max (1, (int) std::lround (sampleRate * learnWindowSeconds));
        // Kept so that a finish arriving after a later load can be recognised and dropped.
        learnGeneration = audioGeneration;
        learnSums = {};
        learnWeight = 0.0f;
        learnClassPublished.exchange (request);
        learnProgress.exchange (0.0f);
    }

    releaseAudioSide();
}

bool AdaptiveHitState::finishLearn (float transient, float lowRatio, float highRatio, float zcr) noexcept
{
    // Classes 1 to 3 map to slots 0 to 2; a learnClass of 0 gives -1, and nothing is stored.
    const auto index = std::min (learnClass, 3) - 1;
    stopLearning();

    if (index < 0)
        return false;

    // The means are kept before the claim, so if it fails, beginAnalysedBlock can still store
    // them.
    finishedLearnPending = true;
    finishedLearnIndex = (std::size_t) index;
    finishedLearnMeans = { transient, lowRatio, highRatio, zcr };

    if (tryClaimAudioSide (learnGeneration))
    {
        storeFinishedLearn();
        releaseAudioSide();
        return true;
    }

    if ((handover.load() & ~busyBits) != learnGeneration)
    {
        // A load stopped this window; its own publish already shows the idle state.
        finishedLearnPending = false;
        return false;
    }

    return true; // the message side is reading: stored at the start of the next block
}

void AdaptiveHitState::storeFinishedLearn() noexcept
{
    auto& record = fingerprints[finishedLearnIndex];
    const auto count = record.count.load();

    // A first learn takes the fresh means as they are; later learns mix 36% new with 64% old, e.g.
    // old 0.5 and fresh 1.0 give 0.68.
    const auto blend = [count] (float fresh, float old) { return count == 0 ? fresh : 0.36f * fresh + 0.64f * old; };

    record.transient.exchange (blend (finishedLearnMeans[0], record.transient.load()));
    record.lowRatio.exchange (blend (finishedLearnMeans[1], record.lowRatio.load()));
    record.highRatio.exchange (blend (finishedLearnMeans[2], record.highRatio.load()));
    record.zcr.exchange (blend (finishedLearnMeans[3], record.zcr.load()));
    // The count saturates at maxLearnCount, and a negative stored count restarts at 1.
    record.count.exchange (std::min (std::max (count, 0), maxLearnCount - 1) + 1);
    learnedMask.fetch_or (1 << finishedLearnIndex);

    finishedLearnPending = false;
    learnClassPublished.exchange (0);
    learnProgress.exchange (0.0f);
}

//==============================================================================
std::uint32_t AdaptiveHitState::claimMessageSide (bool startsNewGeneration) const noexcept
{
    auto expected = handover.load();

    for (;;)
    {
        // Spins only while an audio section holds the word; the message side never yields to
        // another message-side claim.
        if ((expected & busyBits) != 0)
        {
            // An audio section is a few stores long; let it finish.
            std::this_thread::yield();
            expected = handover.load();
            continue;
        }

        // The generation advances only for a replacing load, and the message bit is always set in
        // the value that is stored.
        const auto desired = (startsNewGeneration ? expected + generationStep : expected) | messageBusy;
        // A weak exchange can fail spuriously; it refreshes expected, and the loop tests the busy
        // bits again.
        if (handover.compare_exchange_weak (expected, desired, std::memory_order_acq_rel))
            return desired;
    }
}

void AdaptiveHitState::releaseMessageSide() const noexcept
{
    // Clears only the message bit, leaving the generation and any audio bit as they are.
    handover.fetch_and (~messageBusy, std::memory_order_release);
}

bool AdaptiveHitState::tryClaimAudioSide (std::uint32_t generation) noexcept
{
    auto expected = generation;
    return handover.compare_exchange_strong (expected, generation | audioBusy, std::memory_order_acq_rel);
}

void AdaptiveHitState::releaseAudioSide() noexcept
{
    handover.fetch_and (~audioBusy, std::memory_order_release);
}

void AdaptiveHitState::storeRecordsAndMask (const HitFingerprintSet& records) noexcept
{
    // The mask is rebuilt from the counts, not merged with the old one, so a slot left with count
    // 0 loses its bit.
    auto mask = 0;

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        auto& target = fingerprints[i];
        target.count.exchange (records[i].count);
        target.transient.exchange (records[i].transient);
        target.lowRatio.exchange (records[i].lowRatio);
        target.highRatio.exchange (records[i].highRatio);
        target.zcr.exchange (records[i].zcr);

        if (records[i].count >= 1)
            mask |= 1 << i;
    }

    learnedMask.exchange (mask);
}

void AdaptiveHitState::stopLearning() noexcept
{
    learnClass = 0;
    learnRemaining = 0;
    learnTotal = 0;
}

// Also publishes class 0 and progress 0, so the message side sees that learning has stopped.
void AdaptiveHitState::stopLearningAndPublishIdle() noexcept
{
    stopLearning();
    learnClassPublished.exchange (0);
    learnProgress.exchange (0.0f);
}
} // namespace orvane
