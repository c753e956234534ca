/*
 * Checks how AdaptiveHitState moves requests and results between threads. requestLearn and
 * requestClear only raise flags, and the next beginAnalysedBlock call takes them: it either opens
 * a 1.15 s learn window or wipes the fingerprints. finishLearn ends a window and blends its
 * features into the fingerprint, unless a replaceFingerprints load has cancelled the window. If
 * the message side is held, the store waits for a later block. AdaptiveHitStateProbe reaches the
 * claim and release calls to mimic a save in progress, and FakeAudioThread runs the block loop on
 * its own thread so loads race against pending requests.
 */
#include "support/StateTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace orvane::test;
using orvane::AdaptiveHitState;
using orvane::HitFingerprintSet;

namespace orvane
{
/** Holds the message side of the handover the way a save in progress does. */
struct AdaptiveHitStateProbe
{
    // Each hold here is paired with a release. While the side is held, finished windows and clear
    // requests stay pending instead of touching the records.
    static void holdMessageSide (const AdaptiveHitState& state) { state.claimMessageSide (false); }
    static void releaseMessageSide (const AdaptiveHitState& state) { state.releaseMessageSide(); }
};
} // namespace orvane

namespace
{
/** Stands in for the processing driver: calls the engine the way every analysed block will,
    finishing learn windows quickly, until stopped. */
class FakeAudioThread
{
public:
    // The thread starts in the constructor body, after the reference and both atomics are
    // initialised, so run never reads an unset member. The driven state must outlive this object,
    // which the tests ensure by declaring it first.
    explicit FakeAudioThread (AdaptiveHitState& stateToDrive)
        : state (stateToDrive)
    {
        thread = std::thread ([this] { run(); });
    }

    // Setting stop before join lets run leave its loop at its next check; without it, join would
    // block forever.
    ~FakeAudioThread()
    {
        stop.store (true);
        thread.join();
    }

    /** Waits until the audio side has started a few more blocks. */
    bool waitForBlocks (int count)
    {
        // The target is counted from now, so each call waits for that many new blocks. After ten
        // seconds it returns false, so the caller's assertion fails instead of hanging.
        const auto target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    // Mirrors the driver with fixed 32-sample blocks: take requests, count down an open window,
    // and finish it with constant features. At 64 Hz a 74-sample window falls to 42, 10 and then
    // -22, so the third block finishes it.
    void run()
    {
        constexpr int blockSize = 32;
        while (! stop.load())
        {
            state.beginAnalysedBlock();

            if (state.learnClass != 0)
            {
                state.learnRemaining -= blockSize;
                if (state.learnRemaining <= 0)
                    state.finishLearn (9.0f, 9.0f, 9.0f, 9.0f);
            }

            blocks.fetch_add (1);
        }
    }

    AdaptiveHitState& state;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (AdaptiveHitRequests, ClearIsTakenOnceAtTheStartOfAnAnalysedBlock)
{
    AdaptiveHitState state;
    state.prepare (48000.0);
    state.replaceFingerprints (someFingerprints (1));
    state.requestLearn (2);
    state.beginAnalysedBlock();
    ASSERT_EQ (state.learnClass, 2);

    state.requestClear();
    EXPECT_EQ (state.readFingerprints(), someFingerprints (1)) << "nothing happens before the block";

    // This block consumes the clear. The fingerprints, learned mask, running window, published
    // class and progress all reset, and the flag drops back.
    state.beginAnalysedBlock();
    EXPECT_EQ (state.readFingerprints(), HitFingerprintSet {});
    EXPECT_EQ (state.learnedMask.load(), 0);
    EXPECT_FALSE (state.clearRequest.load());
    EXPECT_EQ (state.learnClass, 0) << "a clear also stops learning";
    EXPECT_EQ (state.learnClassPublished.load(), 0);
    EXPECT_EQ (state.learnProgress.load(), 0.0f);

    // Taken once: what is learned afterwards stays.
    state.requestLearn (1);
    // The clear was consumed once, so this new window opens and its result survives the following
    // block.
    state.beginAnalysedBlock();
    ASSERT_TRUE (state.finishLearn (0.5f, 0.5f, 0.5f, 0.5f));
    state.beginAnalysedBlock();
    EXPECT_EQ (state.readFingerprints()[0].count, 1);
}

TEST (AdaptiveHitRequests, LearnRequestOpensAWindowOf115Seconds)
{
    // The window is the sample rate times 1.15, rounded: 44100 x 1.15 = 50715 and 48000 x 1.15 =
    // 55200. At 0.5 Hz and 0.1 Hz the product is below one, and the window still comes out as one
    // sample.
    const std::pair<double, int> cases[] = {
        { 44100.0, 50715 }, { 48000.0, 55200 }, { 96000.0, 110400 }, { 192000.0, 220800 }, { 0.5, 1 }, { 0.1, 1 },
    };

    for (const auto& [sampleRate, windowSamples] : cases)
    {
        AdaptiveHitState state;
        state.prepare (sampleRate);
        state.requestLearn (3);
        state.beginAnalysedBlock();

        EXPECT_EQ (state.learnClass, 3) << sampleRate;
        EXPECT_EQ (state.learnTotal, windowSamples) << sampleRate;
        EXPECT_EQ (state.learnRemaining, windowSamples) << sampleRate;
        EXPECT_EQ (state.learnClassPublished.load(), 3);
        EXPECT_EQ (state.learnRequest.load(), 0);
    }

    AdaptiveHitState state;
    state.prepare (48000.0);
    // Only classes 1 to 3 open a window; 0, 4 and -1 leave learnClass at 0.
    for (const auto invalid : { 0, 4, -1 })
    {
        state.requestLearn (invalid);
        state.beginAnalysedBlock();
        EXPECT_EQ (state.learnClass, 0) << invalid;
    }
}

TEST (AdaptiveHitLearning, FinishedWindowsBlendIntoTheFingerprintAndCountUpToNine)
{
    AdaptiveHitState state;
    state.prepare (48000.0);

    float expected[4] {};
    const float captures[][4] = {
        { 0.002f, 0.7f, 0.2f, 0.05f },
        { 0.004f, 0.6f, 0.3f, 0.07f },
        { 0.001f, 0.9f, 0.1f, 0.02f },
    };

    // Pass 1 stores the capture outright. Later passes keep 64 % of the fingerprint and add 36 %
    // of the capture, so pass 2 gives transient = 0.36 x 0.004 + 0.64 x 0.002 = 0.00272. Eleven
    // passes check that the count stops at 9.
    for (int pass = 1; pass <= 11; ++pass)
    {
        const auto& v = captures[(pass - 1) % 3];
        for (int f = 0; f < 4; ++f)
            expected[f] = pass == 1 ? v[f] : 0.36f * v[f] + 0.64f * expected[f];

        state.requestLearn (2);
        state.beginAnalysedBlock();
        ASSERT_TRUE (state.finishLearn (v[0], v[1], v[2], v[3]));

        // Class 2 is stored at index 1 and sets the value 2 in learnedMask; the kick record stays
        // empty.
        const auto snare = state.readFingerprints()[1];
        EXPECT_EQ (snare.count, std::min (pass, 9));
        EXPECT_FLOAT_EQ (snare.transient, expected[0]) << "pass " << pass;
        EXPECT_FLOAT_EQ (snare.lowRatio, expected[1]) << "pass " << pass;
        EXPECT_FLOAT_EQ (snare.highRatio, expected[2]) << "pass " << pass;
        EXPECT_FLOAT_EQ (snare.zcr, expected[3]) << "pass " << pass;
    }

    EXPECT_EQ (state.learnedMask.load(), 2);
    EXPECT_EQ (state.readFingerprints()[0], orvane::HitFingerprint {});
    EXPECT_EQ (state.learnClass, 0);
    EXPECT_EQ (state.learnClassPublished.load(), 0);
    EXPECT_FALSE (state.finishLearn (1.0f, 1.0f, 1.0f, 1.0f)) << "nothing is being learned";
}

TEST (AdaptiveHitLearning, ALoadStopsTheWindowInProgress)
{
    AdaptiveHitState state;
    state.prepare (48000.0);
    const auto loaded = someFingerprints (3);

    // The window ends in the same block as the load: its result is dropped.
    state.requestLearn (1);
    state.beginAnalysedBlock();
    // A load in the same block as the window clears the published class at once, so finishLearn
    // reports nothing stored and the loaded set stays.
    state.replaceFingerprints (loaded);
    EXPECT_EQ (state.learnClassPublished.load(), 0);
    EXPECT_FALSE (state.finishLearn (0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ (state.readFingerprints(), loaded);

    // The window would end later: the next block already stops it.
    state.requestLearn (3);
    state.beginAnalysedBlock();
    state.replaceFingerprints (loaded);
    state.learnProgress.store (0.4f); // the audio side publishing its window once more
    // Progress was republished after the load, yet this block still sees the cancelled window and
    // resets class, total and progress.
    state.beginAnalysedBlock();
    EXPECT_EQ (state.learnClass, 0);
    EXPECT_EQ (state.learnTotal, 0);
    EXPECT_EQ (state.learnProgress.load(), 0.0f);
    EXPECT_FALSE (state.finishLearn (0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ (state.readFingerprints(), loaded);
}

TEST (AdaptiveHitLearning, AWindowEndingWhileTheStateIsBeingSavedWaitsInsteadOfBeingLost)
{
    // A host saving its project reads the fingerprints just as a learn window ends.
    AdaptiveHitState state;
    state.prepare (48000.0);
    state.requestLearn (2);
    state.beginAnalysedBlock();

    orvane::AdaptiveHitStateProbe::holdMessageSide (state);
    // With the message side held, finishLearn still reports success but keeps the result aside,
    // and the published class stays 2.
    EXPECT_TRUE (state.finishLearn (0.5f, 0.25f, 0.125f, 0.0625f));
    EXPECT_EQ (state.fingerprints[1].count.load(), 0) << "not stored while the reader holds the records";
    EXPECT_EQ (state.learnClassPublished.load(), 2);

    state.requestClear();
    state.beginAnalysedBlock();
    EXPECT_EQ (state.fingerprints[1].count.load(), 0);
    EXPECT_TRUE (state.clearRequest.load()) << "requests wait too";
    // The pending clear is withdrawn by hand so that the next block shows only the waiting window
    // being stored.
    state.clearRequest.store (false);
    orvane::AdaptiveHitStateProbe::releaseMessageSide (state);

    // After the release this block stores the waiting window. As a first pass, it takes the four
    // captured values unchanged, and learning ends.
    state.beginAnalysedBlock();
    EXPECT_EQ (state.readFingerprints()[1], (orvane::HitFingerprint { 1, 0.5f, 0.25f, 0.125f, 0.0625f }));
    EXPECT_EQ (state.learnedMask.load(), 2);
    EXPECT_EQ (state.learnClassPublished.load(), 0);

    // A load while the finished window waits drops it.
    state.requestLearn (1);
    state.beginAnalysedBlock();
    orvane::AdaptiveHitStateProbe::holdMessageSide (state);
    EXPECT_TRUE (state.finishLearn (0.9f, 0.9f, 0.9f, 0.9f));
    orvane::AdaptiveHitStateProbe::releaseMessageSide (state);
    const auto loaded = someFingerprints (8);
    // The load comes after the window finished but before any block stored it, so the next block
    // must keep the loaded set.
    state.replaceFingerprints (loaded);
    state.beginAnalysedBlock();
    EXPECT_EQ (state.readFingerprints(), loaded);
}

TEST (AdaptiveHitLifecycle, PrepareKeepsWhatWasLearnedOrLoaded)
{
    // Hosts commonly restore a state before they start audio, and restart audio when the
    // sample rate or block size changes.
    AdaptiveHitState state;
    state.prepare (44100.0);
    const auto loaded = someFingerprints (6);
    state.replaceFingerprints (loaded);
    state.requestLearn (1);
    state.beginAnalysedBlock();
    state.requestLearn (2);

    // A restart keeps the loaded fingerprints and a mask that follows their counts. It drops both
    // the open window and the learn request made after it.
    state.prepare (96000.0);
    EXPECT_EQ (state.readFingerprints(), loaded);
    EXPECT_EQ (state.learnedMask.load(), 1 | (loaded[1].count > 0 ? 2 : 0) | (loaded[2].count > 0 ? 4 : 0));
    EXPECT_EQ (state.learnClass, 0) << "a learn window does not survive a restart";
    EXPECT_EQ (state.learnRequest.load(), 0);

    // A clear asked for before the restart still happens.
    state.requestClear();
    // The pending clear outlives prepare and is consumed by the first block after it.
    state.prepare (48000.0);
    state.beginAnalysedBlock();
    EXPECT_EQ (state.readFingerprints(), HitFingerprintSet {});
}

TEST (AdaptiveHitHandover, LoadedFingerprintsSurviveRequestsMadeBeforeTheLoad)
{
    // The audio side runs flat out, taking every clear and learn request and finishing learn
    // windows within a few blocks, while loads arrive with a clear and a learn still pending.
    AdaptiveHitState state;
    // With 32-sample blocks, FakeAudioThread finishes each window in three blocks.
    state.prepare (64.0); // learn windows of 74 samples

    FakeAudioThread audio (state);

    for (int i = 0; i < 10000; ++i)
    {
        state.requestClear();
        state.requestLearn (1 + i % 3);
        // Every fourth pass lets one to three blocks run first, so some requests are already
        // taken, or a window is open, when the load arrives. The other passes load with both
        // requests still pending.
        if (i % 4 == 0)
            audio.waitForBlocks (1 + i % 3); // let some requests be taken before the load

        const auto loaded = someFingerprints (100 + i);
        state.replaceFingerprints (loaded);

        // Three more blocks cover any window the pending learn could open. A clear or a finished
        // window that outlived the load would show up in the next assertion.
        ASSERT_TRUE (audio.waitForBlocks (3));
        ASSERT_EQ (state.readFingerprints(), loaded) << "load " << i;
    }
}

TEST (AdaptiveHitHandover, StateAndProfileLoadsSurviveWithTheAudioThreadRunning)
{
    KavriProcessor processor;
    processor.adaptiveHit->prepare (64.0);

    std::vector<juce::MemoryBlock> states;
    std::vector<HitFingerprintSet> expected;
    // Each of four profile slots gets its own set, saved through the processor.
    for (int i = 0; i < 4; ++i)
    {
        expected.push_back (someFingerprints (200 + i));
        processor.adaptiveHit->replaceFingerprints (expected.back());
        processor.saveUserProfile (i);
    }

    // The same sets are also captured as whole processor states, so both load paths restore known
    // values.
    for (const auto& set : expected)
    {
        processor.adaptiveHit->replaceFingerprints (set);
        states.push_back (save (processor));
    }

    FakeAudioThread audio (*processor.adaptiveHit);

    for (int i = 0; i < 120; ++i)
    {
        const auto which = (size_t) (i % 4);
        processor.adaptiveHit->requestClear();
        processor.adaptiveHit->requestLearn (1 + i % 3);

        // Even passes load a whole state and odd passes a profile slot, each racing a fresh clear
        // and learn request.
        if (i % 2 == 0)
            load (processor, states[which]);
        else
            processor.loadUserProfile ((int) which);

        ASSERT_TRUE (audio.waitForBlocks (3));
        ASSERT_EQ (processor.adaptiveHit->readFingerprints(), expected[which])
            << (i % 2 == 0 ? "state " : "profile ") << i;
    }
}
