#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/DryCopy.h"
#include "dsp/output/OutputLimiter.h"
#include "dsp/output/TruePeakHold.h"

#include "support/TestTakesJuce.h"
#include "support/TruePeakReference.h"

#include <cmath>
#include <vector>

// The limiter against its straightforward version on the framework's oversampler and
// first-order filter, kept here as the reference: same samples. The true-peak hold at its end
// has tests of its own (TruePeakTest.cpp); here the reference runs the same hold after its
// clip, and delays its unclipped path by a plain delay line.

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

std::unique_ptr<juce::dsp::Oversampling<float>> frameworkOversampler (int maximumBlockSize)
{
    auto os = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    os->initProcessing ((size_t) maximumBlockSize);
    os->reset();
    return os;
}

/** The limiter on the framework's classes: its TPT low-pass per channel, then its oversampler
    around the soft clip, the hard clip, the true-peak hold and the blend; the unclipped signal
    that "limpct" mixes back in runs through a second framework oversampler, every block, and
    then through a delay as long as the hold's. */
class ReferenceLimiter
{
public:
    void prepare (double sampleRate, int maximumBlockSize)
    {
        preparedBlockSize = maximumBlockSize;
        for (auto& filter : lowPass)
        {
            filter.prepare ({ sampleRate, 1, 1 });
            filter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
            filter.setCutoffFrequency (18000.0f);
            filter.reset();
        }
        oversampler = frameworkOversampler (maximumBlockSize);
        dryOversampler = frameworkOversampler (maximumBlockSize);
        dryPath.setSize (2, maximumBlockSize);
        hold.prepare (sampleRate, maximumBlockSize);
        for (auto& line : dryDelay)
            line.assign ((size_t) hold.getLatencySamples(), 0.0f);
    }

    void reset()
    {
        for (auto& filter : lowPass)
            filter.reset();
        oversampler->reset();
        dryOversampler->reset();
        hold.reset();
        for (auto& line : dryDelay)
            std::fill (line.begin(), line.end(), 0.0f);
    }

    static float softClip (float x, float ceiling, float knee)
    {
        const auto magnitude = std::abs (x);
        if (magnitude <= knee)
            return x;
        const auto range = juce::jmax (0.0001f, ceiling - knee);
        const auto shaped = juce::jmin (ceiling, knee + range * std::tanh ((magnitude - knee) / range));
        return x < 0.0f ? -shaped : shaped;
    }

    void process (juce::AudioBuffer<float>& block, const orvane::LimiterSettings& s, juce::AudioBuffer<float>& dry,
                  bool withLowPass)
    {
        const auto numChannels = juce::jmin (block.getNumChannels(), 2);
        const auto numSamples = block.getNumSamples();
        if (withLowPass)
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (ch, i, lowPass[(size_t) ch].processSample (0, block.getSample (ch, i)));

        const auto blend = juce::jlimit (0.0f, 1.0f, s.blend);
        const auto blended = s.limiterOn && blend < 0.999f;

        // A block longer than prepared is not oversampled, and its dry copy is taken as it is.
        if (blended && numSamples > preparedBlockSize)
            orvane::copyToDry (block, dry);

        const auto ceiling = juce::jlimit (0.05f, 1.0f, s.limiterOn ? std::pow (10.0f, s.ceilingDb / 20.0f) : 1.0f);
        const auto knee = ceiling * (s.limiterOn ? 0.78f : 0.94f);

        if (numSamples <= preparedBlockSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                dryPath.copyFrom (ch, 0, block, ch, 0, numSamples);
            auto dryAudio = juce::dsp::AudioBlock<float> (dryPath)
                                .getSubBlock (0, (size_t) numSamples)
                                .getSubsetChannelBlock (0, (size_t) numChannels);
            dryOversampler->processSamplesUp (dryAudio);
            dryOversampler->processSamplesDown (dryAudio);

            auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, (size_t) numChannels);
            auto up = oversampler->processSamplesUp (audio);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    up.setSample ((int) ch, (int) i, softClip (up.getSample ((int) ch, (int) i), ceiling, knee));
            oversampler->processSamplesDown (audio);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, juce::jlimit (-ceiling, ceiling, block.getSample (ch, i)));

        if (withHold)
            hold.process (block.getWritePointer (0), numChannels > 1 ? block.getWritePointer (1) : nullptr, numSamples,
                          ceiling, s.limiterOn);

        // The unclipped path, every block it exists in, through a delay as long as the hold's.
        const auto oversized = numSamples > preparedBlockSize;
        auto& unclipped = oversized ? dry : dryPath;
        for (int ch = 0; ch < (! withHold || (oversized && ! blended) ? 0 : numChannels); ++ch)
        {
            auto& line = dryDelay[(size_t) ch];
            for (int i = 0; i < numSamples; ++i)
            {
                const auto at = (delayPosition + (size_t) i) % line.size();
                const auto x = unclipped.getSample (ch, i);
                unclipped.setSample (ch, i, line[at]);
                line[at] = x;
            }
        }
        if (withHold)
            delayPosition = (delayPosition + (size_t) numSamples) % dryDelay[0].size();

        if (blended)
            orvane::mixWithDry (block, unclipped, blend, numChannels);
    }

    /** Off: the limiter as it was before it held the true peak (no hold, no delay). */
    bool withHold = true;

private:
    std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> lowPass;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler, dryOversampler;
    juce::AudioBuffer<float> dryPath;
    int preparedBlockSize = 0;
    orvane::TruePeakHold hold;
    std::array<std::vector<float>, 2> dryDelay;
    size_t delayPosition = 0;
};

/** A loud programme at the given rate, peaks near 2.5: tones, bursts of noise, a quiet fade and
    a stretch of silence at the end. */
juce::AudioBuffer<float> programme (double sampleRate, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (11);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto burst = (i / 700) % 4 == 0 ? 1.5 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const auto tones = 0.9 * std::sin (2.0 * pi * 110.0 * t) + 0.25 * std::sin (2.0 * pi * 9100.0 * t);
        const auto fade = i < numSamples * 3 / 4 ? 1.0 : std::pow (1.0e-3, (double) (i - numSamples * 3 / 4) / 2000.0);
        const auto quiet = i > numSamples * 9 / 10;
        for (int ch = 0; ch < numChannels; ++ch)
            audio.setSample (ch, i, quiet ? 0.0f : (float) (fade * (ch == 0 ? tones + burst : 0.8 * tones - burst)));
    }
    return audio;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& where)
{
    auto worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            const auto d = std::isnan (x) || std::isnan (y) ? 1.0e9f : std::abs (x - y);
            if (d > worst)
            {
                worst = d;
                where = i;
            }
        }
    return worst;
}

struct Case
{
    double sampleRate;
    int numChannels;
    int blockSize; // prepared for 512: longer blocks take the path without oversampling
};

const Case cases[] = {
    { 44100.0, 2, 512 }, { 44100.0, 2, 333 }, { 44100.0, 1, 97 },  { 48000.0, 2, 256 }, { 48000.0, 2, 1 },
    { 48000.0, 1, 255 }, { 48000.0, 2, 700 }, { 96000.0, 2, 480 }, { 96000.0, 2, 31 },  { 96000.0, 1, 512 },
};

/** Settings that change from block to block: three ceilings, and the limiter on and off with
    the limiter fully in, or always on with a blend that moves but never leaves (a blend that
    starts mid-stream has a test of its own). */
orvane::LimiterSettings settingsForBlock (int index, bool blended)
{
    orvane::LimiterSettings s;
    s.limiterOn = blended || index % 5 != 3;
    s.ceilingDb = index % 3 == 0 ? -1.0f : (index % 3 == 1 ? -3.0f : -6.0f);
    s.blend = blended ? (index % 4 == 0 ? 0.6f : 0.2f) : 1.0f;
    return s;
}
} // namespace

TEST (OversampledLimiter, MatchesTheFrameworkVersion)
{
    // process() runs the low-pass inside the up-sampling pass, limit() leaves it out; both
    // against the reference in blocks of every size, with a reset halfway through. The filters
    // and their order match the framework's bit for bit; the soft clip's tanh is the fast one,
    // within two float ulps of the library's, so a clipped sample may differ by a few 1e-7
    // (a wrong state, order or alignment shows as 1e-3 and more).
    for (const auto& c : cases)
        for (const auto withLowPass : { true, false })
            for (const auto blended : { false, true })
            {
                const auto length = (int) c.sampleRate / 3;
                const auto input = programme (c.sampleRate, c.numChannels, length);

                orvane::OutputLimiter limiter;
                limiter.prepare (c.sampleRate, 512);
                ReferenceLimiter reference;
                reference.prepare (c.sampleRate, 512);

                auto actual = input, expected = input;
                juce::AudioBuffer<float> dryActual, dryExpected;
                auto index = 0;
                for (int start = 0; start < length; start += c.blockSize, ++index)
                {
                    if (start >= length / 2 && start - c.blockSize < length / 2)
                    {
                        limiter.reset();
                        reference.reset();
                    }
                    const auto n = juce::jmin (c.blockSize, length - start);
                    juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), c.numChannels, start, n);
                    juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), c.numChannels, start, n);
                    const auto s = settingsForBlock (index, blended);
                    if (withLowPass)
                        limiter.process (a, s, dryActual);
                    else
                        limiter.limit (a, s, dryActual);
                    reference.process (e, s, dryExpected, withLowPass);
                }

                auto where = -1;
                const auto worst = largestDifference (actual, expected, where);
                EXPECT_LT (worst, 1.0e-6f)
                    << c.sampleRate << " Hz, " << c.numChannels << " channel(s), blocks of " << c.blockSize
                    << (withLowPass ? ", process()" : ", limit()") << (blended ? ", blended" : "")
                    << ": differs from the reference by " << worst << " at sample " << where;
            }
}

TEST (OversampledLimiter, ABlendThatStartsMidStreamJoinsTheUnclippedPathWithoutAJump)
{
    // Blending starts after a stretch fully limited: the unclipped path's filters take over
    // the clipped path's states (the same history but for what the clip took), and once its
    // delay (as long as the true-peak hold's) has filled, its share fades in over 64 samples,
    // so from then on the output is what an unclipped path run all along gives, and on the
    // way it moves from the clipped output toward the blend without overshooting it (no click).
    for (const auto rate : { 44100.0, 96000.0 })
    {
        const auto length = (int) rate / 3;
        const auto input = programme (rate, 2, length);
        constexpr int blockSize = 256;

        orvane::OutputLimiter limiter;
        limiter.prepare (rate, blockSize);
        ReferenceLimiter reference;
        reference.prepare (rate, blockSize);

        auto actual = input, expected = input, clippedOnly = input;
        ReferenceLimiter fullyIn;
        fullyIn.prepare (rate, blockSize);
        juce::AudioBuffer<float> dry;
        const auto startBlock = 20;
        for (int block = 0; block * blockSize < length; ++block)
        {
            orvane::LimiterSettings s;
            s.ceilingDb = -3.0f;
            const auto n = juce::jmin (blockSize, length - block * blockSize);
            juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), 2, block * blockSize, n);
            juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, block * blockSize, n);
            juce::AudioBuffer<float> f (clippedOnly.getArrayOfWritePointers(), 2, block * blockSize, n);
            fullyIn.process (f, s, dry, true);
            s.blend = block >= startBlock ? 0.5f : 1.0f;
            limiter.process (a, s, dry);
            reference.process (e, s, dry, true);
        }

        const auto start = startBlock * blockSize;
        const auto fade = limiter.getTruePeakHoldDelay() + 64;
        const auto view = [start] (juce::AudioBuffer<float>& b, int from, int n)
        { return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), 2, start + from, n); };
        auto where = -1;
        auto settled = view (actual, fade, length - start - fade),
             settledExpected = view (expected, fade, length - start - fade);
        EXPECT_LT (largestDifference (settled, settledExpected, where), 1.0e-4f) << rate << " Hz, at " << where;

        auto first = view (actual, 0, fade), firstExpected = view (expected, 0, fade),
             before = view (clippedOnly, 0, fade);
        const auto jump = largestDifference (firstExpected, before, where);
        EXPECT_LE (largestDifference (first, before, where), 1.1f * jump) << rate << " Hz, at " << where;
    }
}

TEST (OversampledLimiter, LowPassAloneMatchesTheFrameworkFilter)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto numChannels : { 1, 2 })
        {
            const auto input = programme (rate, numChannels, 5000);
            orvane::OutputLimiter limiter;
            limiter.prepare (rate, 256);
            ReferenceLimiter reference;
            reference.prepare (rate, 256);

            auto actual = input;
            limiter.lowPass (actual);
            std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> filters;
            auto expected = input;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                filters[(size_t) ch].prepare ({ rate, 1, 1 });
                filters[(size_t) ch].setCutoffFrequency (18000.0f);
                for (int i = 0; i < 5000; ++i)
                    expected.setSample (ch, i, filters[(size_t) ch].processSample (0, expected.getSample (ch, i)));
            }

            auto where = -1;
            EXPECT_EQ (largestDifference (actual, expected, where), 0.0f)
                << rate << " Hz, " << numChannels << " channel(s), worst at " << where;
        }
}

TEST (OversampledLimiter, ReportsTheOversamplersDelayOnlyOncePrepared)
{
    orvane::OutputLimiter limiter;
    EXPECT_EQ (limiter.getOversamplerDelay(), 0.0f);
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        limiter.prepare (rate, 256);
        EXPECT_EQ (limiter.getOversamplerDelay(), frameworkOversampler (256)->getLatencyInSamples()) << rate;
    }
}

TEST (OversampledLimiter, WhereTheClipAloneStaysUnderTheCeilingNothingChangesButTheDelay)
{
    // Material the limiter as it was (no hold) already kept under the ceiling between the
    // samples, by the 16x reference with room to spare: the hold leaves it exactly as it
    // was, only later by its delay, whether the soft clip acted on it or not.
    const tpreference::Interpolator reference;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Two tones at 0.85 (into the knee at 0.78 x 0.891, but softly: the clip's curve ends
        // under the ceiling), and a groove under the knee; both faded in and out.
        auto tones = testtakes::sine (rate, 0.4, 110.0, 0.6);
        const auto upper = testtakes::sine (rate, 0.4, 1250.0, 0.25, 0.3);
        for (size_t i = 0; i < tones.left.size(); ++i)
        {
            const auto fade =
                (float) std::min (1.0, std::min ((double) i, (double) (tones.left.size() - 1 - i)) / (0.05 * rate));
            tones.left[i] = tones.right[i] = fade * (tones.left[i] + upper.left[i]);
        }
        testtakes::GrooveOptions quiet;
        quiet.seconds = 0.4;
        quiet.peakDb = -4.0;
        const juce::AudioBuffer<float> inputs[] = { testtakes::toBuffer (tones.withSilenceAfter (0.05)),
                                                    testtakes::toBuffer (
                                                        testtakes::groove (rate, quiet).withSilenceAfter (0.05)) };

        for (size_t k = 0; k < std::size (inputs); ++k)
        {
            auto input = inputs[k];
            orvane::LimiterSettings s;
            s.ceilingDb = -1.0f;

            ReferenceLimiter old;
            old.withHold = false;
            old.prepare (rate, 512);
            orvane::OutputLimiter limiter;
            limiter.prepare (rate, 512);

            auto before = input, after = input;
            juce::AudioBuffer<float> dry;
            for (int start = 0; start < input.getNumSamples(); start += 256)
            {
                const auto n = juce::jmin (256, input.getNumSamples() - start);
                juce::AudioBuffer<float> a (after.getArrayOfWritePointers(), 2, start, n);
                juce::AudioBuffer<float> b (before.getArrayOfWritePointers(), 2, start, n);
                limiter.process (a, s, dry);
                old.process (b, s, dry, true);
            }

            const auto oldPeakDb = tpreference::decibels (
                reference.peak (testtakes::fromBuffer (before, rate).left, testtakes::fromBuffer (before, rate).right));
            ASSERT_LT (oldPeakDb, -1.05) << rate << " Hz, input " << k << ": not material the old limiter kept under";
            if (k == 0)
            {
                ASSERT_GT (input.getMagnitude (0, input.getNumSamples()), 0.78f * 0.891f) << "the knee never acted";
            }

            const auto delay = limiter.getTruePeakHoldDelay();
            auto worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = delay; i < input.getNumSamples(); ++i)
                    worst = juce::jmax (worst, std::abs (after.getSample (ch, i) - before.getSample (ch, i - delay)));
            EXPECT_LT (worst, 1.0e-6f) << rate << " Hz, input " << k;
            EXPECT_EQ (after.getMagnitude (0, delay), 0.0f) << "the first samples are the delay's silence";
        }
    }
}
