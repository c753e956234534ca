#include "dsp/space/ModernReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace orvane
{
namespace
{
    // Line lengths in milliseconds and diffuser lengths in seconds, before the room size.
    constexpr std::array<double, ModernReverb::numLines> lineMs { 29.0, 37.0, 43.0, 53.0, 61.0, 71.0, 79.0, 89.0 };
    constexpr std::array<double, ModernReverb::numDiffusers> diffuserSeconds { 0.003, 0.0048, 0.0075,
                                                                               0.012, 0.0188, 0.0305 };
    constexpr std::array<float, ModernReverb::numDiffusers> diffuserGains { 0.5f, 0.52f, 0.48f, 0.53f, 0.5f, 0.51f };

    // Decorrelated stereo taps of the eight line outputs.
    constexpr std::array<float, ModernReverb::numLines> leftSpreadTaps { 0.49f, -0.37f, 0.45f, -0.31f,
                                                                         0.32f, -0.28f, 0.27f, -0.23f };
    constexpr std::array<float, ModernReverb::numLines> rightSpreadTaps { -0.23f, 0.27f, -0.28f, 0.32f,
                                                                          -0.31f, 0.45f, -0.37f, 0.49f };

    // 1 / sqrt (8): makes the 8x8 Hadamard mix orthonormal.
    constexpr float hadamardScale = 0.353553f;

    // Tap delay of every line, in samples short of its length.
    constexpr double tapShortfall = 1.5;

    constexpr double maximumSampleRate = 1.0e6; // beyond any real device; keeps the buffers finite

    constexpr float silentWet = 0.0001f;

    /** Coefficient of an RC one-pole low-pass at f Hz. */
    float onePole (double hz, double sampleRate) noexcept
    {
        const auto dt = 1.0 / sampleRate;
        const auto rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * std::max (1.0, hz));
        return (float) (dt / (rc + dt));
    }

    /** clamp() that also maps NaN to the low end, so no bad value reaches the loop. */
    double clampFinite (double x, double lo, double hi) noexcept
    {
        return std::isnan (x) ? lo : std::clamp (x, lo, hi);
    }

    int nearest (double x) noexcept
    {
        return (int) std::lround (x);
    }

    // The network's eight lines are handled four at a time with the compilers' vector
    // extension (GCC and Clang), so the taps, the damping, the Hadamard mix and the index
    // arithmetic stay in SIMD registers whatever the compiler's auto-vectoriser decides.
    using Lanes = float __attribute__ ((vector_size (16)));
    using Positions = int __attribute__ ((vector_size (16)));
    static_assert (ModernReverb::numLines == 8, "the network is handled as two groups of four lines");

    inline Lanes loadLanes (const float* source) noexcept
    {
        Lanes v;
        std::memcpy (&v, source, sizeof (v));
        return v;
    }

    inline Positions loadPositions (const int* source) noexcept
    {
        Positions v;
        std::memcpy (&v, source, sizeof (v));
        return v;
    }

    inline Lanes splat (float x) noexcept
    {
        return Lanes { x, x, x, x };
    }

    struct Sides
    {
        float left, right;
    };

    /** The sums of a's and of b's four lanes, each as (v0 + v1) + (v2 + v3): both at once. */
    inline Sides sumPair (Lanes a, Lanes b) noexcept
    {
        const auto pairs = __builtin_shufflevector (a, b, 0, 2, 4, 6) + __builtin_shufflevector (a, b, 1, 3, 5, 7);
        const auto sums = pairs + __builtin_shufflevector (pairs, pairs, 1, 0, 3, 2);
        return { sums[0], sums[2] };
    }

    /** Rows r0..r3 become the columns: r0 = (r0[0], r1[0], r2[0], r3[0]) and so on. */
    inline void transpose (Lanes& r0, Lanes& r1, Lanes& r2, Lanes& r3) noexcept
    {
        const auto low01 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
        const auto high01 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
        const auto low23 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
        const auto high23 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
        r0 = __builtin_shufflevector (low01, low23, 0, 1, 4, 5);
        r1 = __builtin_shufflevector (low01, low23, 2, 3, 6, 7);
        r2 = __builtin_shufflevector (high01, high23, 0, 1, 4, 5);
        r3 = __builtin_shufflevector (high01, high23, 2, 3, 6, 7);
    }

    inline void storeLanes (float* destination, Lanes v) noexcept
    {
        std::memcpy (destination, &v, sizeof (v));
    }

    /** The four lines' samples at positions 0 .. count - 1 from their sources, into the scratch
        rows of four lanes each eight floats apart (row t holds sample t of every line). */
    inline void gatherFour (const float* const* sources, float* rows, int count) noexcept
    {
        constexpr auto stride = ModernReverb::numLines;
        auto t = 0;
        for (; t + 4 <= count; t += 4)
        {
            auto r0 = loadLanes (sources[0] + t), r1 = loadLanes (sources[1] + t);
            auto r2 = loadLanes (sources[2] + t), r3 = loadLanes (sources[3] + t);
            transpose (r0, r1, r2, r3);
            storeLanes (rows + (t + 0) * stride, r0);
            storeLanes (rows + (t + 1) * stride, r1);
            storeLanes (rows + (t + 2) * stride, r2);
            storeLanes (rows + (t + 3) * stride, r3);
        }
        for (; t < count; ++t)
            for (int j = 0; j < 4; ++j)
                rows[t * stride + j] = sources[j][t];
    }

    /** The way back: the scratch rows' four lanes into the four lines' destinations. */
    inline void scatterFour (const float* rows, float* const* destinations, int count) noexcept
    {
        constexpr auto stride = ModernReverb::numLines;
        auto t = 0;
        for (; t + 4 <= count; t += 4)
        {
            auto r0 = loadLanes (rows + (t + 0) * stride), r1 = loadLanes (rows + (t + 1) * stride);
            auto r2 = loadLanes (rows + (t + 2) * stride), r3 = loadLanes (rows + (t + 3) * stride);
            transpose (r0, r1, r2, r3);
            storeLanes (destinations[0] + t, r0);
            storeLanes (destinations[1] + t, r1);
            storeLanes (destinations[2] + t, r2);
            storeLanes (destinations[3] + t, r3);
        }
        for (; t < count; ++t)
            for (int j = 0; j < 4; ++j)
                destinations[j][t] = rows[t * stride + j];
    }

    /** One sample on: every position that reaches the end of its line goes back to its start. */
    inline Positions advance (Positions position, Positions lineEnd, Positions length) noexcept
    {
        const auto next = position + 1;
        return next - (length & (next >= lineEnd));
    }

    /** Whether a glide (now += step x (goal - now)) still moves. One that no longer does is
        where its float steps have come to rest: every further step leaves it as it is, so a
        loop may hold it constant and skip the arithmetic. */
    inline bool gliding (float now, float goal, float step) noexcept
    {
        return now + step * (goal - now) != now;
    }

    /** (lo, hi) becomes H (lo, hi), H the 8x8 Sylvester Hadamard matrix (unscaled), as its
        three butterfly stages: lines 4 apart (across the halves), 2 apart and 1 apart (within
        each half, a swap of lanes plus a sign pattern). */
    inline void hadamard8 (Lanes& lo, Lanes& hi) noexcept
    {
        const Lanes pairSigns { 1.0f, 1.0f, -1.0f, -1.0f };
        const Lanes neighbourSigns { 1.0f, -1.0f, 1.0f, -1.0f };

        const auto sumHalf = lo + hi;
        const auto differenceHalf = lo - hi;
        const auto p = __builtin_shufflevector (sumHalf, sumHalf, 2, 3, 0, 1) + sumHalf * pairSigns;
        const auto q =
            __builtin_shufflevector (differenceHalf, differenceHalf, 2, 3, 0, 1) + differenceHalf * pairSigns;
        lo = __builtin_shufflevector (p, p, 1, 0, 3, 2) + p * neighbourSigns;
        hi = __builtin_shufflevector (q, q, 1, 0, 3, 2) + q * neighbourSigns;
    }
} // namespace

ModernReverb::ModernReverb()
{
    for (auto& d : diffusers)
        d.gain = 0.65f;

    updateTapWeights();
}

void ModernReverb::prepare (double newSampleRate, int blockSize, float newSize)
{
    sampleRate = clampFinite (newSampleRate, 1.0, maximumSampleRate);
    size = std::isfinite (newSize) ? std::clamp (newSize, 0.6f, 1.8f) : 1.0f;
    const auto fs = sampleRate;

    const auto predelayLength = std::max (1, std::max (1, blockSize) + nearest (0.2 * fs) + 8);
    predelayBuffer.assign ((size_t) predelayLength, 0.0f);
    networkInput.assign ((size_t) std::max (1, blockSize), 0.0f);

    auto total = 0;
    for (size_t j = 0; j < numLines; ++j)
    {
        lineLength[j] = std::max (17, nearest (fs * lineMs[j] * 0.001 * size));
        lineStart[j] = total;
        total += lineLength[j];

        // The tap sits tapShortfall samples short of the line's length, between two stored
        // samples: the read position holds the older one, the fraction weighs the newer one.
        const auto tapDelay = (double) lineLength[j] - tapShortfall;
        const auto whole = (int) std::floor (tapDelay);
        tapFraction[j] = (float) (1.0 - (tapDelay - whole));
    }
    lineMemory.assign ((size_t) total, 0.0f);

    // The newer sample of a tap was written whole = floor (L - 1.5) samples before it is read,
    // so a stretch of up to the shortest line's whole samples reads only what earlier samples
    // wrote, and every read can come before every write. (With the tap this close to the end
    // of its line, a stretch that stops at the line's end is never longer anyway.)
    longestStretch = std::numeric_limits<int>::max();
    for (const auto length : lineLength)
        longestStretch = std::min (longestStretch, std::max (1, (int) std::floor ((double) length - tapShortfall)));
    const auto stretch = (size_t) std::min (std::max (1, blockSize), longestStretch);
    tapScratch.assign (stretch * numLines, 0.0f);
    feedScratch.assign (stretch * numLines, 0.0f);
    returnScratch.assign (stretch * 2, 0.0f);

    total = 0;
    for (size_t k = 0; k < numDiffusers; ++k)
    {
        auto& d = diffusers[k];
        d.length = std::max (8, nearest (fs * diffuserSeconds[k] * size));
        d.offset = total;
        d.gain = diffuserGains[k];
        total += d.length;
    }
    diffuserMemory.assign ((size_t) total, 0.0f);

    predelay = predelayTarget = 0.0f;
    feedback = feedbackTarget = 0.6f;
    damping = dampingTarget = onePole (6000.0, fs);
    lowCut = lowCutTarget = onePole (85.0, fs);
    tone = toneTarget = onePole (5200.0, fs);

    clearState();
}

void ModernReverb::reset() noexcept
{
    clearState();
}

void ModernReverb::clearState() noexcept
{
    std::fill (lineMemory.begin(), lineMemory.end(), 0.0f);
    std::fill (predelayBuffer.begin(), predelayBuffer.end(), 0.0f);
    std::fill (diffuserMemory.begin(), diffuserMemory.end(), 0.0f);

    for (size_t j = 0; j < numLines; ++j)
    {
        writePosition[j] = lineStart[j];
        // The older sample of the tap pair while the line writes at its start.
        const auto whole = (int) std::floor ((double) lineLength[j] - tapShortfall);
        readPosition[j] = lineStart[j] + ((0 - whole - 1) % lineLength[j] + lineLength[j]) % lineLength[j];
    }
    dampState.fill (0.0f);

    for (auto& d : diffusers)
        d.index = 0;
    predelayWriteIndex = 0;

    for (auto* state : { &lowCutState, &bodyState, &toneState, &highCutState, &finalState })
        state->fill (0.0f);

    inputSmoother = 0.0f;
    wet = 0.0f;
    highCutMix = 0.0f;
    highCutEnabled = false;
    highCut = highCutTarget = 1.0f;
    width = 1.0f;
}

void ModernReverb::setSettings (const Settings& newSettings) noexcept
{
    settings = newSettings;
    updateTapWeights();
}

void ModernReverb::updateTapWeights() noexcept
{
    const auto mono = 0.125f * settings.monoShare;
    for (size_t j = 0; j < numLines; ++j)
    {
        leftTapWeight[j] = mono + settings.spread * leftSpreadTaps[j];
        rightTapWeight[j] = mono + settings.spread * rightSpreadTaps[j];
    }
}

double ModernReverb::getMeanLoopDelaySamples() const noexcept
{
    // The harmonic mean of the tap delays; see the mapping below for why not the plain mean.
    auto passesPerSample = 0.0;
    for (const auto length : lineLength)
        passesPerSample += 1.0 / ((double) length - tapShortfall);
    return numLines / passesPerSample;
}

/*  The decay-to-feedback mapping.

    A pass through line j takes its tap delay, D_j = L_j - 1.5 samples, and leaves the
    amplitude scaled by g = feedback x loopGain: the 0.353553 scale makes the Hadamard mix
    orthonormal, so the mix moves energy between the lines without adding or removing any.
    The damping one-pole has unity gain at DC and adds about a sample to a pass, so it shapes
    the colour of the tail rather than its length.

    With one g on every line, a tail that makes one pass per D samples on average falls by
    20 log10(g) dB every D samples, and reaches -60 dB after T seconds when
    g^(fs T / D) = 10^-3, that is

        feedback = 10^(-3 D / (fs T)) / loopGain.

    Which average D is: every line is fed the same diffused input, so the line outputs are
    partly coherent, and the Hadamard's all-plus row gathers that coherent part into line 0,
    the shortest. The tail therefore runs through the short lines more often than an even
    spread would, and decays faster than the arithmetic mean of the D_j predicts: measured
    with it (Schroeder integral, fit from -5 to -35 dB, both rooms, 44.1 to 96 kHz) every tail
    came out 9 to 12 % short. Weighting each line by how often a pass through it comes round,
    1 / D_j, gives the harmonic mean D = 8 / sum(1 / D_j), 0.877 of the arithmetic mean for
    these ratios, and the measured decays then land within a few percent of the request at
    the default damping (heavier damping shortens the mid-band tail further, by design).

    D comes from the line lengths actually built (rounded, at least 17 samples), so the rate
    and the room size enter exactly. The caller's clamp to the maximum feedback caps the
    decay: about 2.6 s for the Live room and about 10 s for the Flavour hall. The diffusers in
    front of the network ring for about half a second, a floor on the shortest tails.
*/
double ModernReverb::feedbackForDecay (double decaySeconds, double fs, double meanLoopDelaySamples,
                                       double loopGain) noexcept
{
    const auto t = std::max (decaySeconds, 1.0e-6);
    return std::pow (10.0, -3.0 * meanLoopDelaySamples / (std::max (fs, 1.0) * t)) / std::max (loopGain, 1.0e-6);
}

void ModernReverb::setParameters (float decaySeconds, float predelayMs, float dampingHz, float lowCutHz,
                                  float highCutHz) noexcept
{
    const auto fs = sampleRate;
    const auto predelayMax = (double) std::max (0, (int) predelayBuffer.size() - 1);
    predelayTarget =
        (float) clampFinite ((double) nearest (clampFinite (predelayMs, 0.0, 1.0e6) * 0.001 * fs), 0.0, predelayMax);

    const auto d = std::max (0.05, clampFinite (decaySeconds, 0.3, settings.maximumDecaySeconds) * settings.decayScale);
    const auto f = feedbackForDecay (d, fs, getMeanLoopDelaySamples(), settings.loopGain);
    feedbackTarget = (float) clampFinite (f, 0.05, settings.maximumFeedback);

    const auto c = clampFinite (dampingHz, 1200.0, 18000.0);
    dampingTarget = onePole (std::min (0.97 * c * settings.dampingScale, 19500.0), fs);

    lowCutTarget = onePole (clampFinite (lowCutHz, 20.0, 2600.0), fs);

    toneTarget =
        onePole (std::clamp ((c - 1200.0) * 11000.0 / 16800.0 + 6200.0 + settings.toneOffsetHz, 4800.0, 20000.0), fs);

    const auto h = clampFinite (highCutHz, 2600.0, 20000.0);
    highCutEnabled = h < 19700.0;
    highCutTarget = highCutEnabled ? onePole (h, fs) : 1.0f;
}

void ModernReverb::process (juce::dsp::AudioBlock<float>& block, float wetLevel, float widthLevel) noexcept
{
    const auto wetTarget = (float) clampFinite (wetLevel, 0.0, 1.0);
    const auto widthTarget = (float) clampFinite (widthLevel, 0.0, 1.0);

    if (wetTarget <= silentWet && wet <= silentWet)
        return;

    const auto numSamples = (int) block.getNumSamples();
    if (block.getNumChannels() == 0 || numSamples == 0 || lineMemory.empty())
        return;

    // A decaying tail must reach zero, not linger in the slow denormal range.
    juce::ScopedNoDenormals noDenormals;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;

    // The send runs through the predelay and the diffusers a block at a time (they do not
    // depend on the network), then the network runs sample by sample. A block longer than
    // the prepared size goes through in prepared-size pieces.
    const auto pieceSize = (int) networkInput.size();
    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const auto n = std::min (pieceSize, numSamples - start);
        predelayAndSmooth (left + start, right != nullptr ? right + start : nullptr, n);
        diffuse (n);
        runNetwork (left + start, right != nullptr ? right + start : nullptr, n, wetTarget, widthTarget);
    }
}

void ModernReverb::predelayAndSmooth (const float* left, const float* right, int numSamples) noexcept
{
    auto* pre = predelayBuffer.data();
    auto* send = networkInput.data();
    const auto length = (int) predelayBuffer.size();
    auto delay = predelay, smoother = inputSmoother;
    auto writeAt = predelayWriteIndex;
    const auto target = predelayTarget;

    // A predelay glide at rest is held for the block (see gliding()), which takes its
    // recursion out of the loop.
    const auto run = [&] (auto glideMoves)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if constexpr (decltype (glideMoves)::value)
                delay += 0.08f * (target - delay);

            // The mono send. A non-finite sample would stay in the loop for good: it enters as silence.
            auto m = 0.5f * (left[i] + (right != nullptr ? right[i] : left[i]));
            if (! std::isfinite (m))
                m = 0.0f;
            pre[writeAt] = m;

            auto position = (float) writeAt - delay;
            if (position < 0.0f)
                position += (float) length;
            auto i0 = (int) position;
            const auto frac = position - (float) i0;
            if (i0 >= length)
                i0 -= length;
            const auto i1 = i0 + 1 < length ? i0 + 1 : 0;
            const auto delayed = pre[i0] + frac * (pre[i1] - pre[i0]);

            // Every one-pole here and below is written as keep x state + step x input: the same
            // filter as state += step x (input - state), but on silence it decays geometrically to
            // exact zero under flush-to-zero, where the other form stalls at a tiny normal value
            // once step x state underflows.
            smoother = 0.908f * smoother + 0.092f * delayed;
            send[i] = smoother;

            if (++writeAt >= length)
                writeAt = 0;
        }
    };
    if (gliding (delay, target, 0.08f))
        run (std::true_type {});
    else
        run (std::false_type {});

    predelay = delay;
    inputSmoother = smoother;
    predelayWriteIndex = writeAt;
}

void ModernReverb::diffuse (int numSamples) noexcept
{
    // Each all-pass in turn over the whole piece: the chain is linear and the diffusers keep
    // separate state, so this equals running all six per sample. Within a stretch no longer
    // than its buffer (and not crossing its end) every slot is read once and then written
    // once, so the stretch has no dependency from one sample to the next and vectorises.
    auto* send = networkInput.data();
    for (auto& d : diffusers)
    {
        auto* buffer = diffuserMemory.data() + d.offset;
        const auto g = d.gain;
        for (int done = 0; done < numSamples;)
        {
            const auto stretch = std::min (numSamples - done, d.length - d.index);
            float* __restrict slots = buffer + d.index;
            float* __restrict u = send + done;
            for (int i = 0; i < stretch; ++i)
            {
                const auto v = slots[i];
                slots[i] = u[i] + g * v;
                u[i] = v - g * u[i];
            }
            done += stretch;
            d.index += stretch;
            if (d.index >= d.length)
                d.index = 0;
        }
    }
}

void ModernReverb::runNetwork (float* left, float* right, int numSamples, float wetTarget, float widthTarget) noexcept
{
    auto* lines = lineMemory.data();
    const auto* send = networkInput.data();
    const auto highCutOn = highCutEnabled ? 1.0f : 0.0f;
    const auto loopScale = settings.loopGain * hadamardScale;
    const auto widthOffset = settings.widthOffset;

    // The eight lanes of the network live in registers for the whole piece, and so does the
    // per-sample state: the loop writes audio through pointers, after which members would
    // have to be reloaded.
    const auto lengthLo = loadPositions (lineLength.data()), lengthHi = loadPositions (lineLength.data() + 4);
    const auto endLo = loadPositions (lineStart.data()) + lengthLo;
    const auto endHi = loadPositions (lineStart.data() + 4) + lengthHi;
    auto writeLo = loadPositions (writePosition.data()), writeHi = loadPositions (writePosition.data() + 4);
    auto readLo = loadPositions (readPosition.data()), readHi = loadPositions (readPosition.data() + 4);
    const auto fractionLo = loadLanes (tapFraction.data()), fractionHi = loadLanes (tapFraction.data() + 4);
    auto dampLo = loadLanes (dampState.data()), dampHi = loadLanes (dampState.data() + 4);
    const auto weightLeftLo = loadLanes (leftTapWeight.data()), weightLeftHi = loadLanes (leftTapWeight.data() + 4);
    const auto weightRightLo = loadLanes (rightTapWeight.data()), weightRightHi = loadLanes (rightTapWeight.data() + 4);

    // The targets too: a store through the audio pointers could otherwise be any member.
    const auto feedbackGoal = feedbackTarget, dampingGoal = dampingTarget, lowCutGoal = lowCutTarget,
               toneGoal = toneTarget, highCutGoal = highCutTarget;

    auto feedbackNow = feedback, dampingNow = damping, lowCutNow = lowCut, toneNow = tone, highCutNow = highCut,
         highCutMixNow = highCutMix, wetNow = wet, widthNow = width;
    const auto stereo = [] (const std::array<float, 2>& pair) { return Lanes { pair[0], pair[1], 0.0f, 0.0f }; };
    auto lowCutStates = stereo (lowCutState), bodyStates = stereo (bodyState), toneStates = stereo (toneState),
         highCutStates = stereo (highCutState), finalStates = stereo (finalState);

    // The older sample of each tap pair is the newer one of the sample before: the line writes
    // elsewhere in between, so it is carried over instead of read again.
    Lanes olderLo, olderHi;
    for (int j = 0; j < 4; ++j)
    {
        olderLo[j] = lines[readLo[j]];
        olderHi[j] = lines[readHi[j]];
    }

    // The piece runs in stretches in which no line reads what the stretch writes (see prepare)
    // and no position reaches the end of its line: the stretch's newer tap samples are copied
    // out of the lines first, eight to a row, the samples run over the rows, and the rows they
    // write are copied into the lines after. The arithmetic is the per-sample loop's.
    auto* taps = tapScratch.data();
    auto* feeds = feedScratch.data();
    auto* returns = returnScratch.data();
    const auto stretchLimit = std::min (longestStretch, (int) (tapScratch.size() / numLines));
    std::array<int, numLines> nextRead {}, writeAt {}, lineEnd {};
    for (int j = 0; j < 4; ++j)
    {
        nextRead[(size_t) j] = advance (readLo, endLo, lengthLo)[j];
        nextRead[(size_t) j + 4] = advance (readHi, endHi, lengthHi)[j];
        writeAt[(size_t) j] = writeLo[j];
        writeAt[(size_t) j + 4] = writeHi[j];
        lineEnd[(size_t) j] = endLo[j];
        lineEnd[(size_t) j + 4] = endHi[j];
    }

    for (int first = 0; first < numSamples;)
    {
        auto count = std::min (numSamples - first, stretchLimit);
        for (size_t j = 0; j < numLines; ++j)
            count = std::min ({ count, lineEnd[j] - nextRead[j], lineEnd[j] - writeAt[j] });

        const float* sources[numLines];
        float* destinations[numLines];
        for (size_t j = 0; j < numLines; ++j)
        {
            sources[j] = lines + nextRead[j];
            destinations[j] = lines + writeAt[j];
        }
        gatherFour (sources, taps, count);
        gatherFour (sources + 4, taps + 4, count);

        // The network: the two glides it uses, the taps, the mix and what goes back into the
        // lines. The stereo taps wait in the return scratch for the output filters below.
        const auto network = [&] (auto glidesMove)
        {
            for (int offset = 0; offset < count; ++offset)
            {
                // 1. Every control glides toward its target (the predelay glides in its own pass).
                if constexpr (decltype (glidesMove)::value)
                {
                    feedbackNow += 0.03f * (feedbackGoal - feedbackNow);
                    dampingNow += 0.04f * (dampingGoal - dampingNow);
                }

                // 5. Eight interpolated taps, each through its damping one-pole.
                const auto newerLo = loadLanes (taps + offset * numLines);
                const auto newerHi = loadLanes (taps + offset * numLines + 4);

                const auto dampingStep = splat (0.92f * dampingNow);
                const auto dampingKeep = splat (1.0f) - dampingStep;
                dampLo = dampingKeep * dampLo + dampingStep * (olderLo + fractionLo * (newerLo - olderLo));
                dampHi = dampingKeep * dampHi + dampingStep * (olderHi + fractionHi * (newerHi - olderHi));

                // 7 (from the line outputs, before the mix). The stereo taps, mono share folded in.
                const auto tapsLeftRight = sumPair (weightLeftLo * dampLo + weightLeftHi * dampHi,
                                                    weightRightLo * dampLo + weightRightHi * dampHi);
                returns[2 * offset] = tapsLeftRight.left;
                returns[2 * offset + 1] = tapsLeftRight.right;

                // 6. The Hadamard feedback plus the diffused send; each line then moves on by one sample.
                auto mixLo = dampLo, mixHi = dampHi;
                hadamard8 (mixLo, mixHi);
                const auto gain = splat (feedbackNow * loopScale);
                const auto input = splat (0.78f * send[first + offset]);
                const auto intoLo = gain * mixLo + input;
                const auto intoHi = gain * mixHi + input;
                storeLanes (feeds + offset * numLines, intoLo);
                storeLanes (feeds + offset * numLines + 4, intoHi);
                olderLo = newerLo;
                olderHi = newerHi;
            }
        };
        if (gliding (feedbackNow, feedbackGoal, 0.03f) || gliding (dampingNow, dampingGoal, 0.04f))
            network (std::true_type {});
        else
            network (std::false_type {});

        // The return: the other glides, the output filters, the width and the sum into the block.
        const auto output = [&] (auto filterGlidesMove, auto wetMoves)
        {
            for (int offset = 0; offset < count; ++offset)
            {
                const auto i = first + offset;
                if constexpr (decltype (filterGlidesMove)::value)
                {
                    lowCutNow += 0.05f * (lowCutGoal - lowCutNow);
                    toneNow += 0.045f * (toneGoal - toneNow);
                    highCutNow += 0.05f * (highCutGoal - highCutNow);
                    highCutMixNow += 0.08f * (highCutOn - highCutMixNow);
                    widthNow += 0.0028f * (widthTarget - widthNow);
                }
                if constexpr (decltype (wetMoves)::value)
                    wetNow += 0.0028f * (wetTarget - wetNow);

                // 8. Output filters, both sides at once (lane 0 left, lane 1 right). Below 0.02 of
                // high-cut mix the high cut is bypassed: a step of 1 and a keep of 0 pass the tone
                // output straight through.
                const auto useHighCut = highCutMixNow > 0.02f;
                const auto hcStep = useHighCut ? highCutMixNow * highCutNow + 1.0f - highCutMixNow : 1.0f;
                const Lanes t { returns[2 * offset], returns[2 * offset + 1], 0.0f, 0.0f };
                lowCutStates = splat (1.0f - lowCutNow) * lowCutStates + splat (lowCutNow) * t;
                bodyStates = splat (0.905f) * bodyStates + splat (0.095f) * (t - splat (0.38f) * lowCutStates);
                toneStates = splat (1.0f - toneNow) * toneStates + splat (toneNow) * bodyStates;
                highCutStates = splat (useHighCut ? 1.0f - hcStep : 0.0f) * highCutStates + splat (hcStep) * toneStates;
                finalStates = splat (0.915f) * finalStates + splat (0.085f) * highCutStates;
                const float e[2] = { finalStates[0], finalStates[1] };

                // 9-10. Mid / side width and the return.
                const auto mid = 0.5f * (e[0] + e[1]);
                const auto side = 0.5f * (e[0] - e[1]);
                const auto widthGain = std::clamp (widthNow * (1.0f + 0.38f * widthNow + widthOffset), 0.0f, 1.38f);
                const auto level = 0.82f * wetNow;
                const auto xL = left[i];
                left[i] = xL + level * (mid + widthGain * side);
                if (right != nullptr)
                    right[i] += level * (mid - widthGain * side);
            }
        };
        const auto wetMoves = gliding (wetNow, wetTarget, 0.0028f);
        if (gliding (lowCutNow, lowCutGoal, 0.05f) || gliding (toneNow, toneGoal, 0.045f)
            || gliding (highCutNow, highCutGoal, 0.05f) || gliding (highCutMixNow, highCutOn, 0.08f)
            || gliding (widthNow, widthTarget, 0.0028f))
        {
            if (wetMoves)
                output (std::true_type {}, std::true_type {});
            else
                output (std::true_type {}, std::false_type {});
        }
        else if (wetMoves)
        {
            output (std::false_type {}, std::true_type {});
        }
        else
        {
            output (std::false_type {}, std::false_type {});
        }

        scatterFour (feeds, destinations, count);
        scatterFour (feeds + 4, destinations + 4, count);

        // Each position moves on by the stretch; one that reaches its line's end goes back to
        // the start (a stretch ends there at the latest).
        for (size_t j = 0; j < numLines; ++j)
        {
            const auto start = lineEnd[j] - lineLength[j];
            nextRead[j] += count;
            if (nextRead[j] == lineEnd[j])
                nextRead[j] = start;
            writeAt[j] += count;
            if (writeAt[j] == lineEnd[j])
                writeAt[j] = start;
        }
        first += count;
    }

    // The read positions hold the older sample of each pair: one short of the next read.
    for (size_t j = 0; j < numLines; ++j)
    {
        const auto start = lineEnd[j] - lineLength[j];
        const auto older = nextRead[j] == start ? lineEnd[j] - 1 : nextRead[j] - 1;
        if (j < 4)
        {
            readLo[j] = older;
            writeLo[j] = writeAt[j];
        }
        else
        {
            readHi[j - 4] = older;
            writeHi[j - 4] = writeAt[j];
        }
    }

    std::memcpy (writePosition.data(), &writeLo, sizeof (writeLo));
    std::memcpy (writePosition.data() + 4, &writeHi, sizeof (writeHi));
    std::memcpy (readPosition.data(), &readLo, sizeof (readLo));
    std::memcpy (readPosition.data() + 4, &readHi, sizeof (readHi));
    std::memcpy (dampState.data(), &dampLo, sizeof (dampLo));
    std::memcpy (dampState.data() + 4, &dampHi, sizeof (dampHi));

    feedback = feedbackNow;
    damping = dampingNow;
    lowCut = lowCutNow;
    tone = toneNow;
    highCut = highCutNow;
    highCutMix = highCutMixNow;
    wet = wetNow;
    width = widthNow;
    lowCutState = { lowCutStates[0], lowCutStates[1] };
    bodyState = { bodyStates[0], bodyStates[1] };
    toneState = { toneStates[0], toneStates[1] };
    highCutState = { highCutStates[0], highCutStates[1] };
    finalState = { finalStates[0], finalStates[1] };
}
} // namespace orvane
