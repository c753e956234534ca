// The dynamics stages' own compressors against the framework's compressor and limiter they
// replace: the multiband engine against its former implementation (the framework's classes per
// band), the glue compressor against the framework's compressor, and the power they share
// against the exact one.

#include <gtest/gtest.h>

#include "dsp/blocks/Biquad.h"
#include "dsp/dynamics/CompressorLanes.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/dynamics/MultibandDynamics.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Engine = orvane::MultibandDynamics;

/** The multiband engine as it was built on the framework's compressor and limiter: the
    reference the lanes must reproduce. */
class FrameworkMultiband
{
public:
    // Sets the rate before any filter is designed, sizes the three band buffers to the largest
    // block and clears designedLow, designedHigh and applied, so the apply that follows redesigns
    // both crossovers and calls every compressor and limiter setter. The limiters and filters are
    // reset after that apply, not before, so they start from the settings just pushed.
    void prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = newSampleRate;
        // A two-channel spec whatever the caller's layout: process always works on two band
        // channels, feeding a mono block's single channel to both.
        const juce::dsp::ProcessSpec stereo { sampleRate, (juce::uint32) maximumBlockSize, 2 };
        for (auto& c : compressors)
            c.prepare (stereo);
        for (auto& l : limiters)
            l.prepare (stereo);
        for (auto& b : bands)
            b.setSize (2, maximumBlockSize);
        // -1 Hz marks "nothing designed yet", so the != checks in apply redesign both crossover
        // pairs on the first call.
        designedLow = designedHigh = -1.0;
        applied = false;
        // Gives the reference a defined state built from default Inputs before any caller's apply;
        // the test's own apply then replaces it.
        apply (Engine::settingsFor (Engine::Inputs {}));
        for (auto& l : limiters)
            l.reset();
        for (auto* f : { &lp1, &hp1, &lp2, &hp2 })
            f->reset();
    }

    void apply (const Engine::Settings& s)
    {
        // The old settings are kept so that each framework setter is called only for a value that
        // moved between blocks; force (the first apply after prepare) calls every setter
        // regardless.
        const auto previous = current;
        const auto force = ! applied;
        current = s;
        applied = true;
        if (s.crossoverLowHz != designedLow)
        {
            lp1.setCoefficients (orvane::bilinear::lowPass (sampleRate, s.crossoverLowHz, Engine::crossoverQ));
            hp1.setCoefficients (orvane::bilinear::highPass (sampleRate, s.crossoverLowHz, Engine::crossoverQ));
            designedLow = s.crossoverLowHz;
        }
        if (s.crossoverHighHz != designedHigh)
        {
            lp2.setCoefficients (orvane::bilinear::lowPass (sampleRate, s.crossoverHighHz, Engine::crossoverQ));
            hp2.setCoefficients (orvane::bilinear::highPass (sampleRate, s.crossoverHighHz, Engine::crossoverQ));
            designedHigh = s.crossoverHighHz;
        }
        // The same per-band comparison for all three bands; limiter settings are pushed even when
        // limitersEnabled is false, so switching the limiters back on finds them current.
        for (size_t b = 0; b < 3; ++b)
        {
            const auto& c = s.compressors[b];
            const auto& was = previous.compressors[b];
            if (force || c.thresholdDb != was.thresholdDb)
                compressors[b].setThreshold (c.thresholdDb);
            if (force || c.ratio != was.ratio)
                compressors[b].setRatio (c.ratio);
            if (force || c.attackMs != was.attackMs)
                compressors[b].setAttack (c.attackMs);
            if (force || c.releaseMs != was.releaseMs)
                compressors[b].setRelease (c.releaseMs);
            if (force || s.limiters[b].thresholdDb != previous.limiters[b].thresholdDb)
                limiters[b].setThreshold (s.limiters[b].thresholdDb);
            if (force || s.limiters[b].releaseMs != previous.limiters[b].releaseMs)
                limiters[b].setRelease (s.limiters[b].releaseMs);
        }
    }

    // Splits the block into low, mid and high bands with the two crossovers, compresses and
    // optionally limits each band in place, then writes the gain-weighted sum back over the block.
    // Only the first two channels take part; with a mono block x1 is also channel 0, and only
    // channel 0 is written back.
    void process (juce::AudioBuffer<float>& block)
    {
        const auto numChannels = juce::jmin (block.getNumChannels(), 2);
        const auto n = block.getNumSamples();
        const auto* x0 = block.getReadPointer (0);
        const auto* x1 = block.getReadPointer (numChannels - 1);
        auto* const* lo = bands[0].getArrayOfWritePointers();
        auto* const* mi = bands[1].getArrayOfWritePointers();
        auto* const* hi = bands[2].getArrayOfWritePointers();
        // lp1 and hp1 both read the input; lp2 then takes the mid band from the high buffer before
        // hp2 filters that buffer in place, so lp2 must run first or it would read already
        // high-passed samples.
        lp1.process (x0, x1, lo[0], lo[1], n);
        hp1.process (x0, x1, hi[0], hi[1], n);
        lp2.process (hi[0], hi[1], mi[0], mi[1], n);
        hp2.process (hi[0], hi[1], hi[0], hi[1], n);
        for (size_t b = 0; b < 3; ++b)
        {
            // The band buffers are sized to the largest block, so the sub-block limits compression
            // to this block's n samples and leaves the envelopes untouched by stale tail samples.
            auto audio = juce::dsp::AudioBlock<float> (bands[b]).getSubBlock (0, (size_t) n);
            const juce::dsp::ProcessContextReplacing<float> context (audio);
            compressors[b].process (context);
            // The compressor always runs; the limiter follows it only when the current settings
            // enable limiters.
            if (current.limitersEnabled)
                limiters[b].process (context);
        }
        // Band 0 overwrites the output, bands 1 and 2 add to it, so nothing from the input
        // survives except through the bands.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                out[i] = bands[0].getSample (ch, i) * current.bandGains[0];
            for (int i = 0; i < n; ++i)
                out[i] += bands[1].getSample (ch, i) * current.bandGains[1];
            for (int i = 0; i < n; ++i)
                out[i] += bands[2].getSample (ch, i) * current.bandGains[2];
        }
    }

private:
    double sampleRate = 48000.0;
    orvane::StereoBiquad lp1, hp1, lp2, hp2;
    std::array<juce::dsp::Compressor<float>, 3> compressors;
    std::array<juce::dsp::Limiter<float>, 3> limiters;
    std::array<juce::AudioBuffer<float>, 3> bands;
    Engine::Settings current;
    // The crossover frequencies the filters were last designed for, compared in apply to avoid
    // redesigning on every block.
    double designedLow = -1.0, designedHigh = -1.0;
    // False until the first apply after prepare, which must then push every setting.
    bool applied = false;
};

/** Beatbox-like hits over a hum, from far below every threshold to well above full scale:
    kicks (low), snares of noise (everything), hats (high), and quiet gaps between them. */
juce::AudioBuffer<float> hits (int numChannels, int numSamples, double sampleRate, float peak)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    // A fixed seed makes the noise identical from run to run, so the measured differences are
    // reproducible.
    juce::Random random (7);
    // One hit every 0.09 s, 4320 samples at 48 kHz; t restarts at 0 with each hit.
    const auto spacing = (int) (sampleRate * 0.09);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto hit = i / spacing;
        const auto t = (double) (i % spacing) / sampleRate;
        // (hit x 7) mod 11 steps k through 0..10 out of order and the level is 10^(-2 + 0.2 k):
        // hit 0 gives k = 0 (0.01, -40 dB), hit 1 gives k = 7 (about 0.25), hit 2 gives k = 3
        // (about 0.04), and k = 10 reaches 1.
        const auto level = (float) std::pow (10.0, -2.0 + 2.0 * ((hit * 7) % 11) / 10.0); // -40..0 dB steps
        // Kind 0 is a kick whose pitch glides from 115 Hz down to 55 Hz as decay falls, kind 1
        // full noise, kind 2 half noise with a faster decay; the 110 Hz hum is scaled by level and
        // peak along with the hit.
        const auto kind = hit % 3;
        const auto decay = std::exp (-t * (kind == 0 ? 25.0 : 60.0));
        auto v = 0.02 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate);
        if (kind == 0)
            v += decay * std::sin (2.0 * juce::MathConstants<double>::pi * (55.0 + 60.0 * decay) * t);
        else
            v += decay * (random.nextDouble() * 2.0 - 1.0) * (kind == 1 ? 1.0 : 0.5);
        // Channel 1 is 0.8 of channel 0, so stereo takes have channels that differ and a
        // per-channel mistake shows.
        for (int ch = 0; ch < numChannels; ++ch)
            b.setSample (ch, i, (float) (peak * level * v * (ch == 0 ? 1.0 : 0.8)));
    }
    return b;
}

/** Runs a processor over a copy of the signal in blocks of the given sizes (cycled), calling
    before (block index) ahead of every block. */
template <typename Process, typename Before>
juce::AudioBuffer<float> inBlocks (const juce::AudioBuffer<float>& input, const std::vector<int>& sizes,
                                   Before&& before, Process&& process)
{
    auto out = input;
    int start = 0, index = 0;
    while (start < out.getNumSamples())
    {
        // Sizes are cycled by block index and the last block is cut to what remains: sizes { 7,
        // 129 } over 200 samples give 7, 129, 7 and 57.
        const auto n = juce::jmin (sizes[(size_t) index % sizes.size()], out.getNumSamples() - start);
        // This buffer refers to out's memory rather than copying it, so processing the block
        // writes straight into out.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        // before runs ahead of each block with its index, letting settings change between blocks
        // as a host would.
        before (index);
        process (block);
        start += n;
        ++index;
    }
    return out;
}

struct Difference
{
    float maximum = 0.0f;
    int channel = -1, sample = -1;
    // Tracks only the first buffer's samples: a NaN difference fails the > test below and would
    // never reach maximum, so non-finite output is caught here instead.
    bool finite = true;
};

Difference difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            d.finite = d.finite && std::isfinite (x);
            // Keeps the largest absolute difference with its channel and sample for the failure
            // message.
            if (std::abs (x - y) > d.maximum)
                d = { std::abs (x - y), ch, i, d.finite };
        }
    return d;
}

double peakOf (const juce::AudioBuffer<float>& b)
{
    double p = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        p = juce::jmax (p, (double) b.getMagnitude (ch, 0, b.getNumSamples()));
    return p;
}

/** The differences come only from the approximated power (a few parts in 10^7 of a gain):
    this bound is a few times that, relative to the signal's peak. */
constexpr double relativeTolerance = 1.0e-6;
} // namespace

TEST (CompressorLanes, PowerMatchesTheExactPowerOverTheCompressorsRange)
{
    // Exponents 1 / ratio - 1 for ratios from just above 1 to the limiter's 1000; bases from
    // just above the threshold to 100 dB above it, and the exact 1 at the threshold.
    double worst = 0.0;
    float worstBase = 0.0f, worstExponent = 0.0f;
    for (const auto ratio : { 1.0001f, 1.1f, 1.18f, 1.65f, 2.05f, 3.85f, 4.0f, 4.55f, 20.0f, 1000.0f })
    {
        orvane::lanes::CompressorDesign design;
        // The gain law's exponent: ratio 4 gives -0.75, ratio 1000 gives -0.999, ratio 1.0001 an
        // exponent just below 0.
        design.exponent = 1.0f / ratio - 1.0f;
        orvane::lanes::CompressorLanes c;
        c.setAll (design);
        // Multiplying by 1.0007 and adding 1e-7 always advances the base; from 1 to 1e5 this is
        // about 16,450 steps per ratio.
        for (auto base = 1.0f; base < 1.0e5f; base = base * 1.0007f + 1.0e-7f)
        {
            // Four different bases per call, the second within a few parts in 10^5 of the first,
            // so each lane is checked independently of its neighbours.
            const auto b = orvane::lanes::Float4 { base, base * 1.00003f, base * 1.3f, base * 1.7f };
            const auto got = orvane::lanes::power (b, c);
            for (int lane = 0; lane < 4; ++lane)
            {
                // The reference power is computed in double so the measured error is the lanes'
                // alone.
                const auto exact = std::pow ((double) b[lane], (double) design.exponent);
                const auto error = std::abs (got[lane] / exact - 1.0);
                if (error > worst)
                {
                    worst = error;
                    worstBase = b[lane];
                    worstExponent = design.exponent;
                }
            }
        }
        // A base of exactly 1 must give exactly 1, so a signal sitting at the threshold gets no
        // gain change.
        EXPECT_EQ (orvane::lanes::power (orvane::lanes::splat (1.0f), c)[0], 1.0f) << "ratio " << ratio;
    }
    EXPECT_LT (worst, 2.5e-7) << "worst relative error at base " << worstBase << ", exponent " << worstExponent;

    // Ratio 1 is exactly unity gain whatever the level.
    orvane::lanes::CompressorLanes unity;
    // A default design must give exactly 1 even for a base of 9000, far above the threshold.
    unity.setAll (orvane::lanes::CompressorDesign {});
    EXPECT_EQ (orvane::lanes::power (orvane::lanes::Float4 { 1.5f, 3.0f, 70.0f, 9000.0f }, unity)[3], 1.0f);
}

TEST (CompressorLanes, MultibandMatchesTheFrameworkCompressorsAndLimiters)
{
    struct Case
    {
        double sampleRate;
        bool mixMaster, voiceMode;
        int numChannels;
        std::vector<int> blockSizes;
        float peak; // of the take
    } cases[] = {
        { 48000.0, true, false, 2, { 256 }, 1.0f },
        { 48000.0, false, false, 2, { 256 }, 1.0f },
        { 44100.0, true, true, 2, { 7, 129, 1, 256, 33 }, 4.0f },
        { 44100.0, false, true, 2, { 255, 3, 64 }, 4.0f },
        { 96000.0, false, false, 2, { 511, 1, 2, 512 }, 0.3f },
        { 96000.0, true, false, 1, { 100, 13 }, 1.0f },
        { 48000.0, false, false, 1, { 1, 17, 250 }, 2.0f },
    };

    for (const auto& c : cases)
    {
        const auto input = hits (c.numChannels, (int) (c.sampleRate * 1.5), c.sampleRate, c.peak);
        // Both engines are prepared for the largest block size in the cycle.
        const auto maxBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());

        // The settings move between blocks: the macros sweep, and Limiter Speed steps through
        // its three values (moving the limiters' thresholds and so their output-gain ramps).
        const auto settingsAt = [&] (int block)
        {
            Engine::Inputs in;
            in.mixMasterChain = c.mixMaster;
            in.voiceMode = c.voiceMode;
            in.homeVenue = block % 2 == 0;
            in.lookahead = (block / 5) % 3;
            const auto sweep = (float) (block % 23) / 22.0f;
            in.loud = sweep;
            in.sub = 1.0f - sweep;
            in.detail = in.smack = in.beast = in.air = in.smart = 0.5f * sweep;
            return Engine::settingsFor (in);
        };

        Engine engine;
        FrameworkMultiband reference;
        engine.prepare (c.sampleRate, maxBlock);
        reference.prepare (c.sampleRate, maxBlock);

        // The engine and the reference see the same input, block sizes and settings sequence, so
        // any difference comes from the gain computation.
        const auto got = inBlocks (
            input, c.blockSizes, [&] (int b) { engine.apply (settingsAt (b)); },
            [&] (auto& block) { engine.process (block); });
        const auto expected = inBlocks (
            input, c.blockSizes, [&] (int b) { reference.apply (settingsAt (b)); },
            [&] (auto& block) { reference.process (block); });

        // The four-lane gain law every x86-64 runs gives the same samples as the eight-lane one.
        Engine narrow;
        narrow.prepare (c.sampleRate, maxBlock);
        // Disables the eight-lane kernels; the result must match the default engine bit for bit.
        narrow.allowWideKernels (false);
        const auto narrowed = inBlocks (
            input, c.blockSizes, [&] (int b) { narrow.apply (settingsAt (b)); },
            [&] (auto& block) { narrow.process (block); });
        EXPECT_EQ (difference (got, narrowed).maximum, 0.0f) << c.sampleRate << " Hz: four and eight lanes differ";

        const auto d = difference (got, expected);
        // The tolerance scales with the take's peak but never falls below 1e-6 absolute, as for
        // the 0.3 peak take.
        const auto tolerance = relativeTolerance * juce::jmax (1.0, peakOf (expected));
        EXPECT_TRUE (d.finite) << "non-finite output at " << c.sampleRate << " Hz";
        EXPECT_LT (d.maximum, tolerance) << c.sampleRate << " Hz, " << (c.mixMaster ? "Mix / Master" : "Live")
                                         << (c.voiceMode ? ", voice mode" : "") << ", " << c.numChannels
                                         << " channel(s): largest difference " << d.maximum << " at channel "
                                         << d.channel << ", sample " << d.sample;
        // The compressors (and limiters) worked on this take: the output is not the plain sum.
        if (c.peak >= 1.0f)
        {
            auto unity = Engine::settingsFor ({});
            FrameworkMultiband plain;
            plain.prepare (c.sampleRate, maxBlock);
            // Ratio 1, no limiters and unity band gains leave just the crossover sum, the output
            // the compressed take must differ from.
            for (auto& comp : unity.compressors)
                comp.ratio = 1.0f;
            unity.limitersEnabled = false;
            unity.bandGains = { 1.0f, 1.0f, 1.0f };
            const auto uncompressed = inBlocks (
                input, c.blockSizes, [&] (int) { plain.apply (unity); }, [&] (auto& block) { plain.process (block); });
            EXPECT_GT (difference (expected, uncompressed).maximum, 0.05f) << "the take never crossed a threshold";
        }
    }
}

TEST (CompressorLanes, GlueMatchesTheFrameworkCompressor)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto numChannels : { 1, 2 })
        {
            // Sizes from 1 up to 512, the size glue is prepared for, in an uneven cycle.
            const std::vector<int> sizes { 255, 1, 64, 7, 512 };
            const auto input = hits (numChannels, (int) (sampleRate * 1.5), sampleRate, 2.0f);
            const auto settingsAt = [] (int block)
            {
                // loud steps 0..1 over nine blocks and the flag toggles every two blocks, so both
                // the settings and the block size change often.
                const auto loud = (float) (block % 9) / 8.0f;
                return orvane::GlueCompressor::settingsFor (loud, 0.4f, block % 4 < 2);
            };

            orvane::GlueCompressor glue;
            glue.prepare (sampleRate, 512);
            juce::dsp::Compressor<float> reference;
            // The reference is prepared for two channels even in the mono cases, where it only
            // processes channel 0.
            reference.prepare ({ sampleRate, 512, 2 });

            const auto got = inBlocks (
                input, sizes, [&] (int b) { glue.apply (settingsAt (b)); },
                [&] (auto& block) { glue.process (block); });
            const auto expected = inBlocks (
                input, sizes,
                [&] (int b)
                {
                    const auto s = settingsAt (b);
                    reference.setThreshold (s.thresholdDb);
                    reference.setRatio (s.ratio);
                    reference.setAttack (s.attackMs);
                    reference.setRelease (s.releaseMs);
                },
                [&] (auto& block)
                {
                    auto audio = juce::dsp::AudioBlock<float> (block);
                    reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
                });

            const auto d = difference (got, expected);
            EXPECT_TRUE (d.finite);
            // Unlike the multiband test there is no 1e-6 floor: the bound is purely relative to
            // the reference's peak.
            EXPECT_LT (d.maximum, relativeTolerance * peakOf (expected))
                << sampleRate << " Hz, " << numChannels << " channel(s): largest difference " << d.maximum
                << " at channel " << d.channel << ", sample " << d.sample;
        }
}

TEST (CompressorLanes, MonoBlocksLeaveTheGluesRightEnvelopeAlone)
{
    // Stereo, then a mono block, then stereo again: the right channel's envelope must carry on
    // from the first stereo block as the framework's per-channel envelope does.
    const auto input = hits (2, 3000, 48000.0, 2.0f);
    const auto settings = orvane::GlueCompressor::settingsFor (0.3f, 0.0f, true);

    orvane::GlueCompressor glue;
    glue.prepare (48000.0, 1000);
    glue.apply (settings);
    juce::dsp::Compressor<float> reference;
    reference.prepare ({ 48000.0, 1000, 2 });
    reference.setThreshold (settings.thresholdDb);
    reference.setRatio (settings.ratio);
    reference.setAttack (settings.attackMs);
    reference.setRelease (settings.releaseMs);

    auto got = input, expected = input;
    // The middle block passes one channel, so channel 1's samples 1000 to 1999 are left
    // unprocessed in both buffers and the last block checks that the right envelope carried over
    // from the first.
    for (const auto& [start, channels] : { std::pair { 0, 2 }, std::pair { 1000, 1 }, std::pair { 2000, 2 } })
    {
        // Each view refers to the shared buffer's memory, so processing it changes got or expected
        // directly.
        juce::AudioBuffer<float> a (got.getArrayOfWritePointers(), channels, start, 1000);
        juce::AudioBuffer<float> b (expected.getArrayOfWritePointers(), channels, start, 1000);
        glue.process (a);
        auto audio = juce::dsp::AudioBlock<float> (b);
        reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
    const auto d = difference (got, expected);
    EXPECT_LT (d.maximum, relativeTolerance * peakOf (expected))
        << "largest difference " << d.maximum << " at channel " << d.channel << ", sample " << d.sample;
}

TEST (CompressorLanes, SilenceStaysSilentAndHotInputStaysFinite)
{
    for (const auto mixMaster : { true, false })
    {
        Engine engine;
        engine.prepare (48000.0, 256);
        Engine::Inputs in;
        in.mixMasterChain = mixMaster;
        in.loud = 1.0f;
        engine.apply (Engine::settingsFor (in));

        // 1001 and 777 samples are odd lengths, not multiples of the four lanes.
        juce::AudioBuffer<float> silence (2, 1001);
        silence.clear();
        engine.process (silence);
        EXPECT_EQ (peakOf (silence), 0.0) << (mixMaster ? "Mix / Master" : "Live");

        // 40 dB above full scale: every band far over its threshold, the limiters clipping.
        auto hot = hits (2, 24000, 48000.0, 100.0f);
        engine.process (hot);
        // Comparing the buffer with itself uses difference only for its finite flag.
        EXPECT_TRUE (difference (hot, hot).finite);
        if (! mixMaster)
        {
            // The limited bands are clipped at full scale before the band gains (1 here).
            EXPECT_LE (peakOf (hot), 3.0);
        }
    }

    orvane::GlueCompressor glue;
    glue.prepare (48000.0, 256);
    juce::AudioBuffer<float> silence (2, 777);
    silence.clear();
    glue.process (silence);
    EXPECT_EQ (peakOf (silence), 0.0);
}
