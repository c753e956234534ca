#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace orvane
{
/** One learned fingerprint of a hit class: the mean features over the learn window. */
struct HitFingerprint
{
    int count = 0; // learn passes, 0..9; 0 means not learned
    float transient = 0.0f;
    float lowRatio = 0.0f;
    float highRatio = 0.0f;
    float zcr = 0.0f;
};

using HitFingerprintSet = std::array<HitFingerprint, 3>; // kick, snare, hi-hat

/**
    The Adaptive Hit engine's state: per-block classification of the performance and the
    learnable personal fingerprints.

    Fields shared with the message thread (fingerprints, mask, requests, published learn state)
    are single atomics; the rest belongs to the audio thread.
*/
class AdaptiveHitState
{
public:
    struct AtomicFingerprint
    {
        std::atomic<int> count { 0 };
        std::atomic<float> transient { 0.0f };
        std::atomic<float> lowRatio { 0.0f };
        std::atomic<float> highRatio { 0.0f };
        std::atomic<float> zcr { 0.0f };
    };

    AdaptiveHitState() = default;

    void prepare (double newSampleRate);

    /** Audio thread, at the start of every analysed block: honours a pending clear request,
        then a pending learn request. */
    void beginAnalysedBlock();

    /** Reads the three fingerprint records, one atomic load per field. */
    HitFingerprintSet readFingerprints() const;

    // Shared with the message thread ------------------------------------------------------
    std::array<AtomicFingerprint, 3> fingerprints;
    std::atomic<int> learnedMask { 0 };
    std::atomic<int> learnRequest { 0 };   // 1 kick, 2 snare, 3 hi-hat; taken by the audio thread
    std::atomic<bool> clearRequest { false };
    std::atomic<int> learnClassPublished { 0 };
    std::atomic<float> learnProgress { 0.0f };

    // Audio thread only ---------------------------------------------------------------------
    double sampleRate = 44100.0;
    int learnClass = 0;
    int learnRemaining = 0;
    int learnTotal = 0;

private:
    AdaptiveHitState (const AdaptiveHitState&) = delete;
    AdaptiveHitState& operator= (const AdaptiveHitState&) = delete;
};
} // namespace orvane
