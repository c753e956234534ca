// Adaptive Hit: classifies each analysis window (about 10.7 ms) of the Live Performance chain
// as kick, snare, hi-hat, inward K or nothing, learns personal fingerprints, and leans the
// macros toward each hit. Chain: after the macro mapping, before the per-block filter design;
// Mix / Master skips it. Units: features and scores 0..1 per window; fingerprints as mean
// features; confidence 0..1.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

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

    bool operator== (const HitFingerprint& other) const noexcept
    {
        return count == other.count && transient == other.transient && lowRatio == other.lowRatio
               && highRatio == other.highRatio && zcr == other.zcr;
    }

    bool operator!= (const HitFingerprint& other) const noexcept { return ! operator== (other); }
};

using HitFingerprintSet = std::array<HitFingerprint, 3>; // kick, snare, hi-hat

/**
    The Adaptive Hit engine's state: per-block classification of the performance and the
    learnable personal fingerprints.

    Each analysed block (Live Performance chain only) reduces the mono sum to four features
    (transient strength, low and high band shares, zero-crossing rate), scores the four hit
    classes from them (plus a bonus for resembling a learned fingerprint), accepts the winner
    when it leads clearly enough and holds it for a few tens of milliseconds. The scoring and
    decision rules are free functions in HitClassifier.h.

    Fields shared with the message thread (fingerprints, mask, requests, published learn state)
    are single atomics; the rest belongs to the audio thread.

    Who may write the fingerprint records
    -------------------------------------
    Two sides write the records: the audio thread (a CLEAR taken from the editor, a finished
    learn window) and the message thread (a state or profile load handing over the records it
    read). Each side writes a handful of atomics one after the other, so without care an audio
    clear that was asked for before a load could land after it and wipe what the user just
    loaded, or a learn window started before the load could blend itself into the loaded
    records.

    All of that is serialised through one atomic word, `handover`:
      - a "message side busy" bit and an "audio side busy" bit, of which at most one is ever set;
      - a load generation, counted up by every load.

    The audio thread only ever *tries*: at the start of an analysed block it syncs to the current
    generation (a changed generation cancels any learn in progress: the load stopped it), then
    claims its bit with one compare-exchange that also checks the generation is still the one it
    just synced to. Only inside that claim does it take the clear and learn requests and write
    records. If the message side is busy, or a load slipped in, it leaves the requests pending and
    tries again next block; it never waits. A learn window that ends writes its result under the
    same kind of claim, checked against the generation the window started in, so a load anywhere
    inside the window discards it; if a save is reading the records just then, the result waits
    for the next block.

    The message side claims its bit (waiting, with a yield, for the few stores of an audio
    section to finish), counts the generation up, withdraws both requests, writes the records and
    the mask, publishes learn class and progress 0 and releases. So once a load has returned, the
    only way its records change is a request made after it.

    Readers on the message thread (state saving, SAVE) claim the same bit without counting the
    generation up, so they never see half a learn result.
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

    static constexpr int maxLearnCount = 9;
    static constexpr double learnWindowSeconds = 1.15;

    AdaptiveHitState() = default;

    /** Before audio starts. Resets the analysis and any learn in progress; the learned records
        and a pending clear are user data and survive, so a host that restores a state and then
        (re)starts audio keeps the fingerprints it restored. */
    void prepare (double newSampleRate);

    // Message thread ----------------------------------------------------------------------
    /** LEARN KICK / SNARE / HI-HAT: 1, 2 or 3; anything else is ignored. */
    void requestLearn (int hitClass) noexcept;

    /** CLEAR: forget every learned fingerprint at the next analysed block. */
    void requestClear() noexcept;

    /** State and profile loaders: replaces all three records as one unit, withdraws pending
        clear and learn requests and stops any learn in progress. Sets the learned mask from the
        counts. */
    void replaceFingerprints (const HitFingerprintSet& records);

    /** The three records as one consistent set (never half of a learn result). */
    HitFingerprintSet readFingerprints() const;

    // Audio thread --------------------------------------------------------------------------
    /** At the start of every analysed block: follows a load that happened since the last block,
        then honours a pending clear request, then a pending learn request. Never waits. */
    void beginAnalysedBlock() noexcept;

    /** At the end of a learn window: folds the window's mean features into the fingerprint of
        learnClass (the first pass takes them as they are, later passes blend 36 % of the new
        capture into the stored one), counts the pass (at most 9), sets its mask bit and goes
        idle. While the message side is reading the records the result is kept and stored at
        the start of the next analysed block. Returns false, storing nothing, when nothing was
        being learned or a load replaced the fingerprints since the window started. */
    bool finishLearn (float transient, float lowRatio, float highRatio, float zcr) noexcept;

    /** What one analysed block gives the chain: the published class (0 none, 1 kick,
        2 snare, 3 hi-hat, 4 inward K), its confidence and the learned-kick punch (0..1). */
    struct Analysis
    {
        int hitClass = 0;
        float confidence = 0.0f;
        float kickPunch = 0.0f;
    };

    /** Listens to one piece of the chain's input (right == left for a mono block). The
        features are measured over analysis windows of fixed duration that run across pieces:
        the piece that completes a window classifies it, holds accepted hits, feeds a learn
        window in progress and finishes it; the others return what the last window gave. Call
        beginAnalysedBlock() before the first piece of each window. */
    Analysis analyse (const float* left, const float* right, int numSamples, bool completesWindow = true) noexcept;

    /** Back to listening from rest: envelopes, band filters, the held hit and the window in
        progress cleared; fingerprints and a learn in progress kept. */
    void restartAnalysis() noexcept;

    /** Whether no piece of the current analysis window has been heard yet. */
    bool isAtWindowStart() const noexcept { return window.samples == 0; }

    // Shared with the message thread ------------------------------------------------------
    // The audio thread may read the records field by field for scoring without a claim: a
    // block that overlaps a load may then score against a mix of old and new values, for that
    // block only. Writes always go through the handover above.
    std::array<AtomicFingerprint, 3> fingerprints;
    std::atomic<int> learnedMask { 0 };
    std::atomic<int> learnRequest { 0 }; // 1 kick, 2 snare, 3 hi-hat; taken by the audio thread
    std::atomic<bool> clearRequest { false };
    std::atomic<int> learnClassPublished { 0 };
    std::atomic<float> learnProgress { 0.0f };

    // Audio thread only ---------------------------------------------------------------------
    double sampleRate = 44100.0;
    int learnClass = 0;
    int learnRemaining = 0;
    int learnTotal = 0;
    std::array<float, 4> learnSums {}; // block-length-weighted transient, lowRatio, highRatio, zcr
    float learnWeight = 0.0f;          // the samples summed so far

    // The analysis: envelope followers and band filters of the mono sum, and the held hit.
    float fastEnv = 0.0f, slowEnv = 0.0f;
    float low = 0.0f;  // one-pole low-pass at 220 Hz
    float high = 0.0f; // one-pole low-pass at 3 kHz of what lies above the low band
    float previous = 0.0f;
    float fastCoef = 0.0f, slowCoef = 0.0f, lowCoef = 0.0f, highCoef = 0.0f;
    int holdSamples = 0;
    int currentClass = 0;
    float confidence = 0.0f;

    // The analysis window in progress: the feature sums of the pieces heard so far.
    struct WindowSums
    {
        double transientSum = 0.0, lowSum = 0.0, highSum = 0.0;
        int crossings = 0;
        float peak = 0.0f;
        int samples = 0;
    };
    WindowSums window;
    Analysis lastAnalysis; // what the last completed window gave

private:
    friend struct AdaptiveHitStateProbe; // lets tests hold the message side like a save does

    static constexpr std::uint32_t messageBusy = 1u;
    static constexpr std::uint32_t audioBusy = 2u;
    static constexpr std::uint32_t busyBits = messageBusy | audioBusy;
    static constexpr std::uint32_t generationStep = 4u;

    std::uint32_t claimMessageSide (bool startsNewGeneration) const noexcept;
    void releaseMessageSide() const noexcept;
    bool tryClaimAudioSide (std::uint32_t generation) noexcept;
    void releaseAudioSide() noexcept;

    void storeRecordsAndMask (const HitFingerprintSet& records) noexcept;
    void storeFinishedLearn() noexcept;
    void stopLearning() noexcept;
    void stopLearningAndPublishIdle() noexcept;
    void resetAnalysis() noexcept;

    mutable std::atomic<std::uint32_t> handover { 0 };

    // Audio thread only.
    std::uint32_t audioGeneration = 0; // the load generation the audio side has followed
    std::uint32_t learnGeneration = 0; // the generation the current learn window started in

    // A finished window waiting for its turn to be stored (audio thread only).
    bool finishedLearnPending = false;
    std::size_t finishedLearnIndex = 0;
    std::array<float, 4> finishedLearnMeans {};

    AdaptiveHitState (const AdaptiveHitState&) = delete;
    AdaptiveHitState& operator= (const AdaptiveHitState&) = delete;
};
} // namespace orvane
