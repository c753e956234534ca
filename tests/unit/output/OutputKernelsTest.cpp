// The output stage's two-channel kernels against what they replaced: the listening
// simulation's framework low-passes and the meter's float K-weighting sections.

#include <gtest/gtest.h>

#include "support/KernelTestSupport.h"
#include "dsp/blocks/Biquad.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/OutputStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

using kerneltest::compare;
using kerneltest::sampleRates;
using kerneltest::stereoTake;

namespace
{
/** The listening simulation as it ran before: a framework first-order low-pass per channel. */
class ReferenceListening
{
public:
    // Each filter is prepared as a one-channel filter at the given rate, starting at row 0's 4200
    // Hz cutoff, so a mono block uses only filters[0].
    explicit ReferenceListening (double rate)
    {
        for (auto& filter : filters)
        {
            filter.prepare ({ rate, 1, 1 });
            filter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
            filter.setCutoffFrequency (4200.0f);
        }
    }

    void process (juce::AudioBuffer<float>& block, int index)
    {
        struct Row
        {
            float mix, cutoffHz, gainDb;
        };
        // Rows are indexed by speaker number. The output is gain times ((1 - mix) dry + mix
        // low-passed). For example, row 1 is 0.36 dry plus 0.64 of a 3.6 kHz low-pass, scaled by
        // 10^(-1/20) ≈ 0.891.
        const Row rows[] = {
            { 0.0f, 4200.0f, 0.0f }, { 0.64f, 3600.0f, -1.0f }, { 0.44f, 5000.0f, 0.15f }, { 0.58f, 2700.0f, 0.45f }
        };
        // Speaker 0 leaves the block untouched but clears both filters, so the next nonzero row
        // starts from empty filter state.
        if (index == 0)
        {
            for (auto& filter : filters)
                filter.reset();
            return;
        }

        const auto& row = rows[index];
        const auto gain = std::pow (10.0f, row.gainDb / 20.0f);
        // Channels beyond the second pass through unprocessed.
        for (int ch = 0; ch < juce::jmin (block.getNumChannels(), 2); ++ch)
        {
            auto& filter = filters[(size_t) ch];
            // The cutoff is set only when the row's differs, so consecutive blocks on the same row
            // leave the filter's coefficients as they were.
            if (filter.getCutoffFrequency() != row.cutoffHz)
                filter.setCutoffFrequency (row.cutoffHz);
            auto* x = block.getWritePointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
                x[i] = gain * ((1.0f - row.mix) * x[i] + row.mix * filter.processSample (0, x[i]));
        }
    }

private:
    std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> filters;
};

/**
    The meter as it was: the K-weighting in the float stereo sections, the weighted squares
    summed sample by sample, and the two gates over the gating blocks.
*/
class ReferenceMeter
{
public:
    // A gating block is 0.4 s rounded to whole samples: 19200 samples at 48 kHz, 17640 at 44.1
    // kHz.
    explicit ReferenceMeter (double rate)
        : blockLength ((int) std::lround (0.4 * rate))
    {
        highPass.setCoefficients (orvane::bilinear::highPass (rate, 38.0, 0.5));

        // The shelf uses the cookbook high-shelf form with a = 10^(4/40) ≈ 1.259 (+4 dB) at 1500
        // Hz and Q 0.707. The coefficients are computed in double and rounded to float in the
        // order b0, b1, b2, a0, a1, a2.
        const auto a = std::sqrt (std::pow (10.0, 4.0 / 20.0));
        const auto w = 2.0 * juce::MathConstants<double>::pi * 1500.0 / rate;
        const auto beta = std::sin (w) * std::sqrt (a) / 0.707;
        const auto cw = std::cos (w);
        shelf.setCoefficients (orvane::BiquadCoefficients::fromSinglePrecision (
            { (float) (a * (a + 1.0 + (a - 1.0) * cw + beta)), (float) (-2.0 * a * (a - 1.0 + (a + 1.0) * cw)),
              (float) (a * (a + 1.0 + (a - 1.0) * cw - beta)), (float) (a + 1.0 - (a - 1.0) * cw + beta),
              (float) (2.0 * (a - 1.0 - (a + 1.0) * cw)), (float) (a + 1.0 - (a - 1.0) * cw - beta) }));
    }

    void process (const juce::AudioBuffer<float>& block)
    {
        // A mono block feeds the left sample to both sides of each section, but only the left
        // square counts toward the energy.
        const auto stereo = block.getNumChannels() > 1;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            auto l = block.getSample (0, i);
            auto r = stereo ? block.getSample (1, i) : l;
            highPass.processFrame (l, r);
            shelf.processFrame (l, r);
            auto energy = (double) l * (double) l;
            if (stereo)
                energy += (double) r * (double) r;
            sum += energy;
            // A gating block can complete in the middle of a host block; completeBlock resets sum
            // and count so the next sample starts a fresh one.
            if (++count >= blockLength)
                completeBlock();
        }
    }

    // The reading starts at the -70 floor, and filled counts the completed gating blocks.
    float integrated = -70.0f;
    int filled = 0;

private:
    // The mean square is floored at 1e-12, so silence reads -120.691 rather than -inf. energyOf
    // inverts this: -23 LUFS gives 10^(-2.2309) ≈ 0.00588.
    static double lufsOf (double meanSquare) { return 10.0 * std::log10 (std::max (meanSquare, 1.0e-12)) - 0.691; }
    static double energyOf (float lufs) { return std::pow (10.0, ((double) lufs + 0.691) / 10.0); }

    void completeBlock()
    {
        // The history keeps every block, and the integrated value is recomputed over all of it
        // each time a block completes.
        history.push_back ((float) lufsOf (sum / count));
        filled = (int) history.size();
        sum = 0.0;
        count = 0;

        double absoluteSum = 0.0, relativeSum = 0.0;
        int absoluteCount = 0, relativeCount = 0;
        // The absolute gate keeps blocks strictly above -70 and averages their energies, not their
        // LUFS values.
        for (const auto v : history)
            if (v > -70.0f)
            {
                absoluteSum += energyOf (v);
                ++absoluteCount;
            }
        // With no block above -70, the reading returns to the floor.
        if (absoluteCount == 0)
        {
            integrated = -70.0f;
            return;
        }
        const auto absoluteLufs = lufsOf (absoluteSum / absoluteCount);
        // The relative gate keeps blocks no more than 10 LU under the absolute-gated level. For
        // example, with absoluteLufs at -20, blocks at -30 and above remain.
        for (const auto v : history)
            if (v > -70.0f && v >= absoluteLufs - 10.0)
            {
                relativeSum += energyOf (v);
                ++relativeCount;
            }
        integrated = (float) (relativeCount > 0 ? lufsOf (relativeSum / relativeCount) : absoluteLufs);
    }

    orvane::FloatStereoBiquad highPass, shelf;
    int blockLength;
    // These are the running energy and sample count of the gating block in progress.
    double sum = 0.0;
    int count = 0;
    std::vector<float> history;
};
} // namespace

//==============================================================================
TEST (ListeningKernel, IsTheFrameworkLowPassBitForBit)
{
    // The speaker row changes between blocks, through 0 (which clears the filters).
    const int speakers[] = { 1, 1, 2, 3, 0, 3, 1, 2, 2 };

    // Every rate runs once in stereo and once in mono.
    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            orvane::ListeningSimulation simulation;
            simulation.prepare (rate);
            ReferenceListening reference (rate);

            const auto input = stereoTake (channels, rate);
            auto output = input, expected = input;
            // Both chains see the same input and the same speaker for each block, cycling through
            // the nine-entry schedule.
            kerneltest::runInBlocks (output,
                                     [&] (auto& block, int index) { simulation.process (block, speakers[index % 9]); });
            kerneltest::runInBlocks (expected,
                                     [&] (auto& block, int index) { reference.process (block, speakers[index % 9]); });

            const auto difference = compare (output, expected);
            EXPECT_TRUE (difference.finite);
            // A largest difference of exactly 0 requires identical samples, not merely close ones.
            EXPECT_EQ (difference.largest, 0.0f) << difference.describe();
        }
}

TEST (LoudnessMeterKernel, ReadsWhatTheFloatSectionsReadAfterEveryBlock)
{
    // Host blocks of every length in the schedule, and blocks longer than a gating block
    // (0.4 s), so gating blocks complete in the middle of a host block and several in one.
    for (const auto rate : sampleRates)
        for (const auto channels : { 2, 1 })
            for (const auto longBlocks : { false, true })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)"
                              + (longBlocks ? ", long blocks" : ""));
                orvane::LoudnessAnalyzer analyzer;
                analyzer.prepare (rate);
                ReferenceMeter reference (rate);

                // Five seconds holds twelve whole 0.4 s gating blocks (5 / 0.4 = 12.5), which is
                // where the count of 12 below comes from.
                auto audio = stereoTake (channels, rate, 5.0);
                int readingsDiffering = 0, blocks = 0;
                // After every host block, both the reading and the filled count must match
                // exactly. The third argument is unused.
                const auto step = [&] (int start, int n, int)
                {
                    const auto block = kerneltest::blockOf (audio, start, n);
                    analyzer.process (block);
                    reference.process (block);
                    readingsDiffering += analyzer.getIntegratedLufs() != reference.integrated
                                                 || analyzer.getFilledBlocks() != reference.filled
                                             ? 1
                                             : 0;
                    ++blocks;
                };

                // Host blocks of 25000 samples exceed a gating block at these rates, and the last
                // one is cut to the remaining length.
                if (longBlocks)
                    for (int start = 0; start < audio.getNumSamples(); start += 25000)
                        step (start, juce::jmin (25000, audio.getNumSamples() - start), 0);
                else
                    kerneltest::forEachBlock (audio.getNumSamples(), step);

                EXPECT_EQ (readingsDiffering, 0) << "of " << blocks << " blocks";
                EXPECT_EQ (analyzer.getFilledBlocks(), 12);
                // A reading above -40 shows that the take passed the gates rather than staying at
                // the floor.
                EXPECT_GT (analyzer.getIntegratedLufs(), -40.0f);
            }
}
