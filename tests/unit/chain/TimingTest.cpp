// The processor's output lines up with its input at the latency it reports, in every preset,
// chain and "lineareq" state; the blends that mix an oversampled path with its dry copy never
// comb; engaging the Beast or the limiter moves nothing in time; a DC offset goes.

#include <gtest/gtest.h>

#include "dsp/chain/ChannelConditioning.h"
#include "support/DriverTestHelpers.h"

#include <complex>
#include <functional>
#include <vector>

using drivertest::maxDifference;
using drivertest::percussiveTake;
using drivertest::run;
using drivertest::set;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 256;

struct Preset
{
    const char* name;
    void (KavriProcessor::*load)();
    bool mixMaster; // the preset's own chain
};

const Preset presets[] = {
    { "Mix Clean", &KavriProcessor::loadMixCleanPreset, true },
    { "YT Punch", &KavriProcessor::loadMixYouTubePunchPreset, true },
    { "Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset, true },
    { "Minimal", &KavriProcessor::loadMixMinimalPreset, true },
    { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset, false },
};

/** White noise, the same on every run. */
juce::AudioBuffer<float> noise (int numSamples, float amplitude, int seed = 5)
{
    juce::AudioBuffer<float> out (2, numSamples);
    juce::Random random (seed);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = amplitude * (random.nextFloat() * 2.0f - 1.0f);
        const auto r = amplitude * (random.nextFloat() * 2.0f - 1.0f);
        out.setSample (0, i, l);
        out.setSample (1, i, 0.6f * l + 0.4f * r);
    }
    return out;
}

/** The lag (output after input, in samples, -maxLag..maxLag) at which the output of channel 0
    correlates best with the input, over [start, end). */
int bestLag (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int start, int end, int maxLag)
{
    auto best = 0;
    auto bestValue = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = start; i < end; ++i)
            sum += (double) out.getSample (0, i) * in.getSample (0, i - lag);
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

/** The output shifted back by the reported latency, as a host compensating it plays it. */
juce::AudioBuffer<float> compensated (const juce::AudioBuffer<float>& out, int latency)
{
    juce::AudioBuffer<float> aligned (out.getNumChannels(), out.getNumSamples());
    aligned.clear();
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        aligned.copyFrom (ch, 0, out, ch, latency, out.getNumSamples() - latency);
    return aligned;
}

/** Every stage that acts switched off or blended out: what is left is the chain's delays (the
    linear-phase EQ when it runs, the oversamplers) and filters far out of the way. */
void neutralise (KavriProcessor& p)
{
    for (const auto* id : { "dynamicson", "saturationon", "reverbon", "widthon", "gateknobon", "punchknobon",
                            "autogain", "loudnessmatch", "airknobon", "subknobon", "adaptivehit" })
        set (p, id, 0.0f);
    set (p, "antipoppct", 0.0f);
    set (p, "inputgain", 0.0f);
    set (p, "outputgain", 0.0f);
    set (p, "outputtarget", 0.0f);
    set (p, "speaker", 0.0f);
    set (p, "eqpct", 1.0f);
    set (p, "eqlow", 0.0f);
    set (p, "eqmid", 0.0f);
    set (p, "eqhigh", 0.0f);
}

struct AlignmentCase
{
    const Preset* preset;
    bool liveChain;
    bool linearEq;
    double rate;
};

std::string nameOf (const AlignmentCase& c)
{
    return std::string (c.preset->name) + (c.liveChain ? " / Live" : " / Mix") + (c.linearEq ? " / linear EQ" : "")
           + " / " + juce::String (c.rate / 1000.0).toStdString() + " kHz";
}

std::vector<AlignmentCase> alignmentCases()
{
    std::vector<AlignmentCase> cases;
    for (const auto& preset : presets)
        for (const auto live : { false, true })
            for (const auto linearEq : { false, true })
                for (const auto rate : { 44100.0, 48000.0, 96000.0 })
                    cases.push_back ({ &preset, live, linearEq, rate });
    return cases;
}

KavriProcessor& prepareCase (KavriProcessor& p, const AlignmentCase& c)
{
    (p.*(c.preset->load))();
    set (p, "chainmode", c.liveChain ? 1.0f : 0.0f);
    set (p, "lineareq", c.linearEq ? 1.0f : 0.0f);
    p.prepareToPlay (c.rate, blockSize);
    return p;
}

class Alignment : public ::testing::TestWithParam<AlignmentCase>
{
};
} // namespace

//==============================================================================
TEST_P (Alignment, AnImpulseThroughANeutralSettingComesOutAtTheReportedLatency)
{
    const auto& c = GetParam();
    KavriProcessor processor;
    prepareCase (processor, c);
    neutralise (processor);

    // The voice sections of the Live chain are minimum-phase filters, not delays: with the
    // linear-phase EQ off the neutral setting turns the EQ off too.
    const auto linearPhase = ! c.liveChain || c.linearEq;
    set (processor, "eqon", linearPhase ? 1.0f : 0.0f);

    const auto carried = drivertest::carriedLatency (c.rate);
    const auto expectedLatency = (linearPhase ? drivertest::linearPhaseLatency : 0) + carried;

    constexpr int at = 4000;
    juce::AudioBuffer<float> impulse (2, 8192);
    impulse.clear();
    impulse.setSample (0, at, 0.25f);
    impulse.setSample (1, at, 0.25f);
    const auto out = run (processor, impulse, blockSize);

    ASSERT_EQ (processor.getLatencySamples(), expectedLatency) << nameOf (c);

    // The final 18 kHz low-pass is a minimum-phase filter, not a delay: its group delay at low
    // frequencies, 0.5 + a / (1 - a) samples for its bilinear one-pole (pole a), is 0.15 sample
    // at 44.1 kHz and 0.2 at 48 kHz, but 0.79 at 96 kHz, where it may move the peak one sample on.
    const auto g = std::tan (pi * 18000.0 / c.rate);
    const auto a = (1.0 - g) / (1.0 + g);
    const auto lowPassDelay = 0.5 + a / (1.0 - a);

    auto peakIndex = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, peakIndex)))
            peakIndex = i;
    EXPECT_GE (peakIndex - at, expectedLatency) << nameOf (c);
    EXPECT_LE (peakIndex - at, expectedLatency + (lowPassDelay > 0.5 ? 1 : 0)) << nameOf (c);
}

TEST_P (Alignment, BroadbandNoiseLinesUpWithItsInput)
{
    // The whole preset, all its stages acting: what is left after the reported latency is the
    // group delay of the chain's minimum-phase filters, and the oversamplers' delay at low
    // frequencies (8.9 samples) being a little under the whole samples counted for them (10).
    // In Mix / Master (the tone curve in the linear-phase EQ) that stays within a sample. In
    // the Live chain the high band is compressed hard, so the mid band leads the correlation,
    // and it goes through the 2.9 kHz crossover low-pass, a second-order Butterworth whose
    // group delay at low frequencies is sqrt (2) / (2 pi 2900 Hz).
    const auto& c = GetParam();
    KavriProcessor processor;
    prepareCase (processor, c);
    set (processor, "reverbon", 0.0f); // a tail would only blur the correlation

    const auto input = noise (24000, 0.1f);
    const auto out = compensated (run (processor, input, blockSize), processor.getLatencySamples());
    const auto lag = bestLag (input, out, 4000, 20000, 16);

    const auto crossoverDelay = (int) std::ceil (std::sqrt (2.0) / (2.0 * pi * 2900.0) * c.rate);
    EXPECT_GE (lag, -1) << nameOf (c);
    EXPECT_LE (lag, c.liveChain ? crossoverDelay : 1) << nameOf (c);
}

INSTANTIATE_TEST_SUITE_P (PresetsChainsRates, Alignment, ::testing::ValuesIn (alignmentCases()),
                          [] (const auto& testInfo)
                          {
                              auto name = nameOf (testInfo.param);
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch))
                                      ch = '_';
                              return name;
                          });

//==============================================================================
namespace
{
/** |Y_a / Y_b| in dB per sixth of an octave from 20 Hz to 16 kHz, for two outputs of the same
    input through linear paths: the ratio of their transfer functions. */
std::vector<std::pair<double, double>> bandRatiosDb (const juce::AudioBuffer<float>& a,
                                                     const juce::AudioBuffer<float>& b, int start, double rate)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> fa (2 * size, 0.0f), fb (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const auto window = 0.5f - 0.5f * (float) std::cos (2.0 * pi * i / size);
        fa[(size_t) i] = window * a.getSample (0, start + i);
        fb[(size_t) i] = window * b.getSample (0, start + i);
    }
    fft.performFrequencyOnlyForwardTransform (fa.data());
    fft.performFrequencyOnlyForwardTransform (fb.data());

    std::vector<std::pair<double, double>> bands;
    for (double low = 20.0; low < 16000.0; low *= std::pow (2.0, 1.0 / 6.0))
    {
        const auto high = std::min (16000.0, low * std::pow (2.0, 1.0 / 6.0));
        double ea = 0.0, eb = 0.0;
        for (int k = (int) std::ceil (low * size / rate); k <= (int) (high * size / rate); ++k)
        {
            ea += (double) fa[(size_t) k] * fa[(size_t) k];
            eb += (double) fb[(size_t) k] * fb[(size_t) k];
        }
        if (eb > 0.0 && ea > 0.0)
            bands.emplace_back (low, 10.0 * std::log10 (ea / eb));
    }
    return bands;
}

/** The deepest dip of a band ratio below its median: a comb shows as notches, a plain level
    change does not. */
std::pair<double, double> deepestDip (const std::vector<std::pair<double, double>>& bands)
{
    std::vector<double> values;
    for (const auto& band : bands)
        values.push_back (band.second);
    auto sorted = values;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];

    std::pair<double, double> worst { 0.0, 0.0 };
    for (const auto& band : bands)
        if (band.second - median < worst.second)
            worst = { band.first, band.second - median };
    return worst;
}

struct BlendCase
{
    const char* what;
    const char* blendId;
    std::function<void (KavriProcessor&)> setUp;
};
} // namespace

TEST (Blends, NeverCombAgainstTheFullyProcessedPath)
{
    const BlendCase cases[] = {
        { "limpct, Mix Clean", "limpct", [] (KavriProcessor& p) { p.loadMixCleanPreset(); } },
        { "satpct, Beatbox Tight with Total Beast", "satpct",
          [] (KavriProcessor& p)
          {
              p.loadBeatboxTightPreset();
              set (p, "mixmode", 2.0f);
              set (p, "beast", 0.6f);
              set (p, "beastknobon", 1.0f);
              // The body saturator's amount follows "satpct" too, and with Sub and Loud it
              // lifts the lows of the full path by more than a dB on its own: not a comb.
              set (p, "subknobon", 0.0f);
              set (p, "loudknobon", 0.0f);
          } },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            // Quiet noise keeps every stage linear (nothing reaches a knee or a threshold that
            // would differ between the two renders), so the two outputs' spectra divide into the
            // ratio of the blend's transfer function to the full path's.
            const auto render = [&] (float blend)
            {
                KavriProcessor p;
                c.setUp (p);
                neutralise (p);
                set (p, "saturationon", 1.0f);
                set (p, c.blendId, blend);
                p.prepareToPlay (rate, blockSize);
                return run (p, noise (48000, 0.002f), blockSize);
            };

            const auto full = render (1.0f);
            for (const auto blend : { 0.25f, 0.5f, 0.75f })
            {
                const auto [hz, dipDb] = deepestDip (bandRatiosDb (render (blend), full, 8000, rate));
                EXPECT_GT (dipDb, -1.0) << c.what << " at " << blend << ", " << rate << " Hz: a dip at " << hz << " Hz";
            }
        }
    }
}

//==============================================================================
TEST (EngagingMidStream, TheBeastAndTheLimiterMoveNothingInTime)
{
    struct Case
    {
        const char* what;
        std::function<void (KavriProcessor&)> setUp;
        std::function<void (KavriProcessor&, bool engaged)> engage;
    };

    const Case cases[] = {
        { "the Beast",
          [] (KavriProcessor& p)
          {
              p.loadBeatboxTightPreset();
              set (p, "beast", 0.6f);
          },
          [] (KavriProcessor& p, bool engaged) { set (p, "mixmode", engaged ? 2.0f : 0.0f); } },
        { "the limiter", [] (KavriProcessor& p) { p.loadMixCleanPreset(); },
          [] (KavriProcessor& p, bool engaged) { set (p, "limiteron", engaged ? 1.0f : 0.0f); } },
    };

    const auto take = percussiveTake (2, 96 * blockSize, 48000.0);
    constexpr int switchBlock = 40;

    for (const auto& c : cases)
    {
        // The reference is engaged throughout; the other render engages at a block boundary.
        KavriProcessor reference, switched;
        for (auto* p : { &reference, &switched })
        {
            c.setUp (*p);
            p->prepareToPlay (48000.0, blockSize);
        }
        c.engage (reference, true);

        juce::AudioBuffer<float> a (take), b (take);
        juce::MidiBuffer midi;
        for (int block = 0; block * blockSize < take.getNumSamples(); ++block)
        {
            c.engage (switched, block >= switchBlock);
            juce::AudioBuffer<float> pa (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            juce::AudioBuffer<float> pb (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            reference.processBlock (pa, midi);
            switched.processBlock (pb, midi);
            ASSERT_EQ (switched.getLatencySamples(), reference.getLatencySamples()) << c.what;
        }

        // Once the state the two renders built differently has settled (a few milliseconds),
        // they null: the engaged render runs on the same timeline as the one engaged all along.
        const auto settled = (switchBlock + 8) * blockSize;
        EXPECT_LT (maxDifference (a, b, settled), 1.0e-4f * a.getMagnitude (0, settled, a.getNumSamples() - settled))
            << c.what;
        EXPECT_EQ (bestLag (a, b, settled, a.getNumSamples() - 16, 8), 0) << c.what;
    }
}

//==============================================================================
TEST (DcBlocker, MovesNothingAt20HzAndAboveByATenthOfADecibel)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto hz : { 20.0, 30.0, 50.0, 100.0, 1000.0, 10000.0, 0.45 * rate })
        {
            orvane::DcBlocker blocker;
            blocker.prepare (rate);

            const auto length = (int) (2.0 * rate);
            juce::AudioBuffer<float> sine (2, length);
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    sine.setSample (ch, i, (float) (0.5 * std::sin (2.0 * pi * hz * i / rate)));
            const auto input = sine;
            blocker.process (sine, 2);

            // The amplitude of the tone over the second half (the blocker settled).
            std::complex<double> in, out;
            for (int i = length / 2; i < length; ++i)
            {
                const auto w = std::polar (1.0, -2.0 * pi * hz * i / rate);
                in += (double) input.getSample (0, i) * w;
                out += (double) sine.getSample (1, i) * w;
            }
            EXPECT_NEAR (20.0 * std::log10 (std::abs (out) / std::abs (in)), 0.0, 0.1) << hz << " Hz at " << rate;
        }
    }
}

TEST (DcBlocker, ATakeWithAnOffsetMastersWithoutIt)
{
    // -26 dBFS of DC under the take, in both chains: the master's mean over its last half
    // second is the offset's 2 Hz high-pass residue, far under what came in.
    constexpr float offset = 0.05f;
    auto take = percussiveTake (2, 96000, 48000.0);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::add (take.getWritePointer (ch), offset, take.getNumSamples());

    for (const auto& preset : { presets[0], presets[4] })
    {
        KavriProcessor processor;
        (processor.*(preset.load))();
        processor.prepareToPlay (48000.0, blockSize);
        const auto out = run (processor, take, blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            double mean = 0.0;
            for (int i = 72000; i < 96000; ++i)
                mean += out.getSample (ch, i);
            mean /= 24000.0;
            EXPECT_LT (std::abs (mean), 1.0e-3) << preset.name << " channel " << ch;
        }
    }
}

//==============================================================================
TEST (SampleRates, NoStageBlowsUpWhereItsCornerPassesNyquist)
{
    // Fixed corners (the 18 kHz final low-pass, the 6.2 kHz trim shelf, the 6.55 kHz width
    // all-pass) are held under Nyquist at low rates; past it they would make their filters
    // unstable and the output a constant at the ceiling.
    for (const auto rate : { 8000.0, 11025.0, 16000.0, 22050.0 })
    {
        for (const auto& preset : presets)
        {
            KavriProcessor processor;
            (processor.*(preset.load))();
            processor.prepareToPlay (rate, blockSize);
            const auto length = (int) rate;
            const auto out = run (processor, percussiveTake (2, length, rate), blockSize);

            for (int ch = 0; ch < 2; ++ch)
            {
                double sum = 0.0, sumSquares = 0.0;
                for (int i = length / 2; i < length; ++i)
                {
                    const auto x = (double) out.getSample (ch, i);
                    sum += x;
                    sumSquares += x * x;
                }
                const auto n = (double) (length - length / 2);
                const auto rms = std::sqrt (sumSquares / n);
                EXPECT_GT (rms, 1.0e-3) << preset.name << " at " << rate;
                EXPECT_LT (std::abs (sum / n), 0.2 * rms) << preset.name << " at " << rate << ": a constant output";
            }
        }
    }
}
