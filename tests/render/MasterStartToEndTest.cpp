// A master keeps its word from its first sample to its last: mastered the default way (to the
// target, primed, flushed with the take's own level), takes as users record them come out with
// their true peak under the ceiling by a 16x reconstruction, the first bar's hits as loud as
// the same hits once the chain has settled, no thump or click at either end, and no offset.

#include "RenderTestSupport.h"

#include "MasterJob.h"
#include "TestTakes.h"

#include <algorithm>
#include <cmath>

namespace orvane::render
{
namespace
{
    constexpr double bpm = 96.0; // the generated grooves' tempo: a bar is 2.5 s
    constexpr double barSeconds = 4.0 * 60.0 / bpm;
    constexpr double takeSeconds = 10.0;

    double toDb (double linear)
    {
        return 20.0 * std::log10 (std::max (linear, 1.0e-12));
    }

    juce::AudioBuffer<float> toBuffer (const testtakes::Take& take)
    {
        juce::AudioBuffer<float> buffer (2, take.numSamples());
        buffer.copyFrom (0, 0, take.left.data(), take.numSamples());
        buffer.copyFrom (1, 0, take.right.data(), take.numSamples());
        return buffer;
    }

    /** The largest |sample| of either channel over [from, from + length). */
    double peakOf (const juce::AudioBuffer<float>& audio, int from, int length)
    {
        auto peak = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            peak = std::max (peak, audio.getMagnitude (ch, from, length));
        return peak;
    }

    /** Both channels' mean square over [from, from + length). */
    double energyOf (const juce::AudioBuffer<float>& audio, int from, int length)
    {
        auto sum = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = from; i < from + length; ++i)
                sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
        return sum / (double) (length * audio.getNumChannels());
    }

    /** How much louder (dB) the first or last 10 ms are than the 190 ms beside them; levels under
        -90 dBFS count as -90 (a step nobody hears is no click). */
    double edgeRise (const juce::AudioBuffer<float>& audio, double rate, bool atStart)
    {
        const auto edge = (int) std::lround (0.010 * rate), beside = (int) std::lround (0.190 * rate);
        const auto n = audio.getNumSamples();
        const auto level = [&] (int from, int length) { return std::max (-90.0, toDb (peakOf (audio, from, length))); };
        return atStart ? level (0, edge) - level (edge, beside)
                       : level (n - edge, edge) - level (n - edge - beside, beside);
    }

    /** The gain (dB) the chain gave a stretch of the take: the master's level over the input's. */
    double gainOver (const juce::AudioBuffer<float>& take, const juce::AudioBuffer<float>& master, double fromSeconds,
                     double seconds, double rate)
    {
        const auto from = (int) std::lround (fromSeconds * rate), length = (int) std::lround (seconds * rate);
        return 10.0 * std::log10 (energyOf (master, from, length) / energyOf (take, from, length));
    }

    /** A groove whose first two bars repeat, so the third bar is the first one again, hit for hit
        and sample for sample (the same material, met once the chain has settled), and whose last
        1.5 s are silence, with the take's offset where it has one: an end the master must not
        click at. */
    juce::AudioBuffer<float> repeatedGroove (double rate, testtakes::GrooveOptions options)
    {
        options.seconds = 2.0 * barSeconds;
        const auto twoBars = toBuffer (testtakes::groove (rate, options));
        juce::AudioBuffer<float> take (2, (int) std::lround (takeSeconds * rate));
        for (int at = 0; at < take.getNumSamples(); at += twoBars.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                take.copyFrom (ch, at, twoBars, ch, 0, std::min (twoBars.getNumSamples(), take.getNumSamples() - at));
        const auto silenceFrom = (int) std::lround ((takeSeconds - 1.5) * rate);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (take.getWritePointer (ch, silenceFrom),
                                               ch == 1 && options.oneSided ? 0.0f : (float) options.dcOffset,
                                               take.getNumSamples() - silenceFrom);
        return take;
    }

    struct TakeCase
    {
        const char* name;
        testtakes::GrooveOptions options;
        bool at44k = false; // measured at 44.1 kHz as well
    };

    std::vector<TakeCase> takeCases()
    {
        const auto with = [] (auto change)
        {
            testtakes::GrooveOptions o;
            o.seconds = takeSeconds;
            o.bpm = bpm;
            change (o);
            return o;
        };
        return {
            { "steady groove", with ([] (auto&) {}) },
            { "hot and clipped",
              with (
                  [] (auto& o)
                  {
                      o.peakDb = 0.0;
                      o.driveDb = 8.0;
                      o.seed = 3;
                  }),
              true },
            { "quiet", with (
                           [] (auto& o)
                           {
                               o.peakDb = -26.0;
                               o.noiseFloorDb = -80.0;
                               o.seed = 5;
                           }) },
            { "DC offset", with (
                               [] (auto& o)
                               {
                                   o.dcOffset = std::pow (10.0, -26.0 / 20.0);
                                   o.seed = 9;
                               }) },
            { "mono", with (
                          [] (auto& o)
                          {
                              o.peakDb = -3.0;
                              o.mono = true;
                              o.seed = 7;
                          }) },
            { "one-sided", with (
                               [] (auto& o)
                               {
                                   o.peakDb = -2.0;
                                   o.oneSided = true;
                                   o.seed = 8;
                               }) },
        };
    }

    class MasterStartToEnd : public ::testing::TestWithParam<const char*>
    {
    };
} // namespace

TEST_P (MasterStartToEnd, TruePeakFirstBarEdgesAndOffset)
{
    for (const auto& c : takeCases())
        for (const auto rate : { 48000.0, 44100.0 })
        {
            if (rate != 48000.0 && ! c.at44k)
                continue;
            SCOPED_TRACE (juce::String (GetParam()) + ", " + c.name + ", " + juce::String (rate) + " Hz");

            const auto take = repeatedGroove (rate, c.options);
            RenderOptions options;
            options.presetName = GetParam();
            juce::AudioBuffer<float> master;
            const auto outcome = masterTake (take, rate, options, master);
            ASSERT_TRUE (outcome.error.isEmpty()) << outcome.error;
            ASSERT_EQ (master.getNumSamples(), take.getNumSamples());
            const auto& report = outcome.report;
            ASSERT_TRUE (report.target.active);

            // The true peak: the report's figure is the reconstruction's, and the master is
            // under the ceiling by it.
            const auto truePeak = testing::referenceTruePeakDb (master);
            EXPECT_NEAR (report.output.truePeakDbtp, truePeak, 0.05);
            // (A quiet take may be too quiet for a loud target: the knobs run out of range.)
            EXPECT_TRUE (report.target.reached || report.target.shortfall.contains ("maximum"))
                << report.target.shortfall;
            EXPECT_LE (truePeak, report.target.ceilingDbtp + 0.05);

            // The first bar's quarter beats get the gain the same hits get two bars on.
            if (rate == 48000.0)
                for (int quarter = 0; quarter < 4; ++quarter)
                {
                    const auto first = gainOver (take, master, quarter * barSeconds / 4.0, barSeconds / 4.0, rate);
                    const auto settled =
                        gainOver (take, master, 2.0 * barSeconds + quarter * barSeconds / 4.0, barSeconds / 4.0, rate);
                    EXPECT_NEAR (first, settled, 1.0) << "quarter " << quarter + 1;
                }

            // The edges: no more of a jump at either end than the take itself has.
            for (const auto atStart : { true, false })
                EXPECT_LE (edgeRise (master, rate, atStart), edgeRise (take, rate, atStart) + 6.0)
                    << (atStart ? "start" : "end");

            // No offset: neither the take's nor one the shaping makes.
            for (int ch = 0; ch < 2; ++ch)
            {
                auto sum = 0.0;
                for (int i = 0; i < master.getNumSamples(); ++i)
                    sum += master.getSample (ch, i);
                EXPECT_LT (toDb (std::abs (sum / master.getNumSamples())), -60.0) << "channel " << ch;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Presets, MasterStartToEnd, ::testing::Values ("Mix Clean", "Streaming Safe", "Beatbox Tight"),
                          [] (const auto& testParam)
                          {
                              auto name = std::string (testParam.param);
                              name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
                              return name;
                          });
} // namespace orvane::render
