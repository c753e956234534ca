#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "LoudnessMeter.h"
#include "MasterJob.h"
#include "processor/PluginProcessor.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
/** A stereo 1 kHz sine in sections of (seconds, peak dBFS), as the EBU test signals are. */
juce::AudioBuffer<float> sineSections (std::initializer_list<std::pair<double, double>> sections, double rate)
{
    auto total = 0;
    for (const auto& [seconds, level] : sections)
        total += (int) std::lround (seconds * rate);

    juce::AudioBuffer<float> audio (2, total);
    auto at = 0;
    for (const auto& [seconds, level] : sections)
    {
        const auto amplitude = std::pow (10.0, level / 20.0);
        for (int i = 0; i < (int) std::lround (seconds * rate); ++i, ++at)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (
                    ch, at,
                    (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * at / rate)));
    }
    return audio;
}

/** Both meters over the same audio, fed in uneven blocks as the renderer feeds them. */
std::pair<LoudnessFigures, LoudnessFigures> measureBoth (const juce::AudioBuffer<float>& audio, double rate)
{
    ProgrammeMeter ours (audio.getNumChannels(), rate);
    LoudnessMeter reference (audio.getNumChannels(), rate);
    for (int start = 0, block = 1; start < audio.getNumSamples(); start += block, block = block * 7 % 1500 + 1)
    {
        const auto n = juce::jmin (block, audio.getNumSamples() - start);
        ours.addFrames (audio, start, n);
        reference.addFrames (audio, start, n);
    }
    return { ours.getFigures(), reference.getFigures() };
}

/** Within `tolerance`, or the same infinity. */
void expectClose (double ours, double reference, double tolerance)
{
    if (std::isinf (reference))
    {
        EXPECT_EQ (ours, reference);
    }
    else
    {
        EXPECT_NEAR (ours, reference, tolerance);
    }
}

/** Loudness as libebur128 reads it. The true peak is a 16x reconstruction, which libebur128's
    4x one reads low on clipped material (by up to a dB and a half on a take clipped 15 dB
    over, whose overs fall between its positions) and up to a tenth of a dB high where its
    interpolator overshoots near the Nyquist frequency; the 16x reference holds the renderer
    to 0.05 dB (below). */
void expectSameFigures (const LoudnessFigures& ours, const LoudnessFigures& reference)
{
    expectClose (ours.integratedLufs, reference.integratedLufs, 0.01);
    expectClose (ours.loudnessRangeLu, reference.loudnessRangeLu, 0.01);
    expectClose (ours.samplePeakDbfs, reference.samplePeakDbfs, 1.0e-9);
    if (std::isinf (reference.truePeakDbtp))
    {
        EXPECT_EQ (ours.truePeakDbtp, reference.truePeakDbtp);
    }
    else
    {
        EXPECT_GE (ours.truePeakDbtp, reference.truePeakDbtp - 0.2);
        EXPECT_LE (ours.truePeakDbtp, reference.truePeakDbtp + 2.0);
        EXPECT_GE (ours.truePeakDbtp, ours.samplePeakDbfs);
    }
}

} // namespace

// The EBU's minimum-requirement signals (Tech 3341 for the integrated loudness, Tech 3342 for
// the loudness range), made here: the stated reading within 0.1 LU, and libebur128's within
// 0.01 LU, at 48 and 44.1 kHz.
TEST (ProgrammeMeter, ReadsTheEbuTestSignalsAsLibebur128Does)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<double, double>> sections;
        double integrated, range; // NaN: not stated for this signal
    };
    const auto none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { "3341-1", { { 20.0, -23.0 } }, -23.0, none },
        { "3341-2", { { 20.0, -33.0 } }, -33.0, none },
        { "3341-3", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0, none },
        { "3341-4",
          { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
          -23.0,
          none },
        { "3341-5", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0, none },
        { "3342-1", { { 20.0, -20.0 }, { 20.0, -30.0 } }, none, 10.0 },
        { "3342-2", { { 20.0, -20.0 }, { 20.0, -15.0 } }, none, 5.0 },
        { "3342-3", { { 20.0, -40.0 }, { 20.0, -20.0 } }, none, 20.0 },
        { "3342-4",
          { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } },
          none,
          15.0 },
    };

    for (const auto rate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            const auto [ours, reference] = measureBoth (sineSections (c.sections, rate), rate);
            expectSameFigures (ours, reference);
            if (! std::isnan (c.integrated))
            {
                EXPECT_NEAR (ours.integratedLufs, c.integrated, 0.1);
            }
            if (! std::isnan (c.range))
            {
                EXPECT_NEAR (ours.loudnessRangeLu, c.range, 0.1);
            }
        }
}

// Real programmes: the demo groove as recorded, quiet, hot and clipped, mono, through the
// whole chain (what the renderer measures on every pass), at several rates, and silence.
TEST (ProgrammeMeter, MeasuresTakesAndRendersAsLibebur128Does)
{
    for (const auto rate : { 48000.0, 44100.0, 22050.0, 96000.0, 11025.0 })
    {
        const auto groove = generateDemoGroove (rate, 12.0);
        auto quiet = groove;
        quiet.applyGain (0.01f);
        auto clipped = groove;
        clipped.applyGain (6.0f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clip (clipped.getWritePointer (ch), clipped.getReadPointer (ch), -1.0f, 1.0f,
                                               clipped.getNumSamples());
        juce::AudioBuffer<float> mono (1, groove.getNumSamples());
        mono.copyFrom (0, 0, groove, 1, 0, groove.getNumSamples());
        juce::AudioBuffer<float> silence (2, (int) rate);
        silence.clear();

        auto rendered = groove;
        {
            KavriProcessor processor;
            processor.prepareToPlay (rate, 512);
            juce::MidiBuffer midi;
            for (int start = 0; start < rendered.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> block (rendered.getArrayOfWritePointers(), 2, start,
                                                juce::jmin (512, rendered.getNumSamples() - start));
                processor.processBlock (block, midi);
            }
        }

        const std::pair<const char*, const juce::AudioBuffer<float>*> takes[] {
            { "groove", &groove }, { "quiet", &quiet },     { "clipped", &clipped },
            { "mono", &mono },     { "silence", &silence }, { "rendered", &rendered },
        };
        for (const auto& [name, audio] : takes)
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (rate));
            const auto [ours, reference] = measureBoth (*audio, rate);
            expectSameFigures (ours, reference);
        }
    }
}

// The true peak, fed as the renderer feeds it (100 ms segments in uneven blocks, the
// reconstruction's tail flushed at the end), is the chain's detector's over the whole
// programme, and within 0.05 dB of a 16x reconstruction: a take as recorded, one clipped hot,
// one that ends on a hit, a mono one, and masters, at 48 and 44.1 kHz.
TEST (ProgrammeMeter, TruePeakIsTheSixteenTimesReconstruction)
{
    for (const auto rate : { 48000.0, 44100.0 })
    {
        const auto groove = generateDemoGroove (rate, 2.0);
        auto clipped = groove;
        clipped.applyGain (2.0f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clip (clipped.getWritePointer (ch), clipped.getReadPointer (ch), -1.0f, 1.0f,
                                               clipped.getNumSamples());
        const auto endsOnAHit = generateDemoGroove (rate, 0.55);
        juce::AudioBuffer<float> mono (1, clipped.getNumSamples());
        mono.copyFrom (0, 0, clipped, 1, 0, clipped.getNumSamples());
        juce::AudioBuffer<float> master;
        const auto mastered = masterTake (generateDemoGroove (rate, 4.0), rate, {}, master);
        ASSERT_TRUE (mastered.error.isEmpty()) << mastered.error;

        const juce::AudioBuffer<float>* programmes[] { &groove, &clipped, &endsOnAHit, &mono, &master };
        for (const auto* audio : programmes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (audio->getNumChannels()) + " channels, "
                          + juce::String (audio->getNumSamples()) + " frames");
            const auto ours = measureBoth (*audio, rate).first;

            orvane::TruePeakDetector whole;
            whole.prepare (rate, audio->getNumSamples());
            const auto right = audio->getNumChannels() > 1 ? audio->getReadPointer (1) : nullptr;
            const auto direct =
                std::max (whole.process (audio->getReadPointer (0), right, audio->getNumSamples()), whole.flush());
            EXPECT_EQ (ours.truePeakDbtp, linearToDecibels (direct));
            EXPECT_NEAR (ours.truePeakDbtp, referenceTruePeakDb (*audio), 0.05);
        }
    }
}
