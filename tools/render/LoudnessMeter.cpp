/*
 * Measures loudness and peaks in two ways. LoudnessMeter interleaves each block and hands it to
 * libebur128, then reads back integrated loudness, loudness range and the highest true and sample
 * peaks over all channels. ProgrammeMeter makes the same measurements itself. Its addFrames cuts
 * the audio into segments of about 100 ms, and each segment yields an energy sum (after two
 * K-weighting biquads per channel) and a true peak. Its getFigures gates windows of those segments
 * for integrated loudness and range, and getSteps turns them into a short-term loudness curve.
 * Both meters expect frames in time order.
 */
#include "LoudnessMeter.h"

#include "dsp/blocks/Simd.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane::render
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The K-weighting as BS.1770 specifies it at 48 kHz, designed for any rate from its two
    // analogue prototypes: a high shelf of +4 dB around 1.7 kHz (the head) and a second-order
    // high-pass at 38 Hz (the revised low-frequency B-curve).
    constexpr double shelfHz = 1681.974450955533, shelfGainDb = 3.999843853973347, shelfQ = 0.7071752369554196;
    constexpr double highPassHz = 38.13547087602444, highPassQ = 0.5003270373238773;

    constexpr double absoluteGateLufs = -70.0;
    constexpr double relativeGateLu = -10.0, rangeGateLu = -20.0;
    // Segments are 100 ms, so 4 segments make the 400 ms gating block and 30 the 3 s short-term
    // window, and range readings are taken every 10 segments (1 s).
    constexpr int blockSegments = 4, shortTermSegments = 30, rangeHopSegments = 10;

    double energyOf (double lufs)
    {
        // energy = 10^((L + 0.691) / 10); -70 LUFS gives about 1.17e-7 as a mean square.
        return std::pow (10.0, (lufs + 0.691) / 10.0);
    }

    double lufsOf (double energy)
    {
        // The inverse of energyOf; zero energy gives minus infinity.
        return energy > 0.0 ? 10.0 * std::log10 (energy) - 0.691 : -std::numeric_limits<double>::infinity();
    }

    /** The mean energy of the windows of `length` segments ending every `hop` segments, from
        the first whole one on (as a streaming meter reads them). */
    std::vector<double> windows (const std::vector<double>& segments, int length, int hop, double frames)
    {
        std::vector<double> result;
        // No window starts before the first segment. Ten segments with length 4 and hop 1 give 7
        // windows (ending at 4 to 10), and fewer segments than length give none. Dividing by
        // frames turns the summed squares into a mean square per frame, with the channels added
        // together.
        for (auto end = (size_t) length; end <= segments.size(); end += (size_t) hop)
            result.push_back (
                std::accumulate (segments.begin() + (long) (end - (size_t) length), segments.begin() + (long) end, 0.0)
                / frames);
        return result;
    }

    /** The mean of the energies at or above a gate; zero when none is. */
    double gatedMean (const std::vector<double>& energies, double gate)
    {
        auto sum = 0.0;
        auto count = 0;
        for (const auto e : energies)
            if (e >= gate)
            {
                sum += e;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    }
} // namespace

double linearToDecibels (double linear)
{
    // The negated test also sends NaN to minus infinity.
    if (! (linear > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 (linear);
}

//==============================================================================
LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : channels (numChannels)
{
    // Returns before creating a state, so addFrames then does nothing and getFigures returns
    // default figures.
    if (numChannels < 1 || ! (sampleRate >= 1.0))
        return;

    const auto mode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK;
    // libebur128 takes whole hertz, so the rate is rounded: 44100.4 becomes 44100.
    state = ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate), mode);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (state == nullptr || numFrames <= 0)
        return;

    // The buffer is reused between calls; resizing reallocates only when a call brings more frames
    // than before.
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        // When the meter has more channels than the buffer, the rest read the buffer's last
        // channel, so a mono buffer feeds both channels of a stereo meter.
        const auto* src = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = src[i];
    }

    ebur128_add_frames_float (state, interleaved.data(), (size_t) numFrames);
}

LoudnessFigures LoudnessMeter::getFigures() const
{
    LoudnessFigures figures;
    if (state == nullptr)
        return figures;

    // libebur128 answers minus infinity for a programme that never passes the absolute gate.
    auto value = 0.0;
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    // Unlike the integrated value, the range is kept only when it is finite.
    if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
        figures.loudnessRangeLu = value;

    auto truePeak = 0.0;
    auto samplePeak = 0.0;
    // The peaks are the largest linear value over all channels. With no successful reading they
    // stay 0, which becomes minus infinity in dB.
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }

    figures.truePeakDbtp = linearToDecibels (truePeak);
    figures.samplePeakDbfs = linearToDecibels (samplePeak);
    return figures;
}

//==============================================================================
ProgrammeMeter::ProgrammeMeter (int numChannels, double rate)
    : channels (juce::jlimit (1, 2, numChannels))
    , sampleRate (rate)
    , segmentFrames (juce::jmax (1, (int) ((std::lround (rate) + 5) / 10)))
{
    // segmentFrames rounds rate / 10 to the nearest whole frame: 48000 gives 4800, 44100 gives
    // 4410 and 22050 gives (22050 + 5) / 10 = 2205. Very low rates still get 1.
    truePeak.prepare (rate, segmentFrames);
    // Bilinear transform with the frequency prewarped by tan(pi f / rate). Dividing by a0 leaves
    // a0 at 1, and the coefficients go in the order b0, b1, b2, a1, a2, as the SIMD path reads
    // them.
    const auto k = std::tan (pi * shelfHz / rate);
    const auto vh = std::pow (10.0, shelfGainDb / 20.0);
    const auto vb = std::pow (vh, 0.4996667741545416);
    const auto a0 = 1.0 + k / shelfQ + k * k;
    const Biquad shelfDesign { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
                               (vh - vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                               (1.0 - k / shelfQ + k * k) / a0 };

    const auto h = std::tan (pi * highPassHz / rate);
    const auto h0 = 1.0 + h / highPassQ + h * h;
    // The high-pass numerator is kept at 1, -2, 1 rather than divided by h0, which the SIMD path
    // relies on. Its gain at Nyquist is therefore h0, about 1.005 at 48 kHz.
    const Biquad highPassDesign { 1.0, -2.0, 1.0, 2.0 * (h * h - 1.0) / h0, (1.0 - h / highPassQ + h * h) / h0 };

    // Every channel starts from the same design; each channel's filter state then advances on its
    // own.
    shelf.fill (shelfDesign);
    highPass.fill (highPassDesign);
}

ProgrammeMeter::~ProgrammeMeter() = default;

void ProgrammeMeter::addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    // Segment by segment, so each segment's true peak is known.
    for (auto done = 0; done < numFrames;)
    {
        // No addSegment call crosses a segment boundary. With 4000 of 4800 frames already in the
        // segment and 2000 new frames, it runs 800 frames, closes the segment, then runs 1200.
        const auto n = juce::jmin (numFrames - done, segmentFrames - inSegment);
        addSegment (start + done, n, buffer);
        done += n;
    }
}

void ProgrammeMeter::addSegment (int start, int numFrames, const juce::AudioBuffer<float>& buffer)
{
    // With a mono buffer both pointers read channel 0; a mono meter never filters the second one.
    const float* x[2] = { buffer.getReadPointer (0, start),
                          buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), start) };
#if ORVANE_SSE2
    if (channels == 2)
    {
        // Both channels side by side, each lane the same double-precision filters as alone.
        const auto coefficient = [] (double Biquad::*c, const Biquad& f) { return _mm_set1_pd (f.*c); };
        // The coefficients of channel 0's filters serve both lanes, since fill gave every channel
        // the same design.
        const auto &s = shelf[0], &h = highPass[0];
        const auto sb0 = coefficient (&Biquad::b0, s), sb1 = coefficient (&Biquad::b1, s),
                   sb2 = coefficient (&Biquad::b2, s), sa1 = coefficient (&Biquad::a1, s),
                   sa2 = coefficient (&Biquad::a2, s), ha1 = coefficient (&Biquad::a1, h),
                   ha2 = coefficient (&Biquad::a2, h), minusTwo = _mm_set1_pd (-2.0);
        // _mm_set_pd takes the high lane first, so lane 0 is channel 0 throughout, matching the
        // stores after the loop.
        auto s1 = _mm_set_pd (shelf[1].z1, shelf[0].z1), s2 = _mm_set_pd (shelf[1].z2, shelf[0].z2);
        auto h1 = _mm_set_pd (highPass[1].z1, highPass[0].z1), h2 = _mm_set_pd (highPass[1].z2, highPass[0].z2);
        auto energy = _mm_setzero_pd(), peak = _mm_set_pd (samplePeak[1], samplePeak[0]);
        // Clearing the sign bit gives the absolute value for the sample peak, which is taken from
        // the unweighted input.
        const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        for (int i = 0; i < numFrames; ++i)
        {
            const auto in = _mm_set_pd ((double) x[1][i], (double) x[0][i]);
            // Transposed direct form II: y = b0·x + s1, s1 = b1·x − a1·y + s2, s2 = b2·x − a2·y.
            // The high-pass then applies the same form to y.
            const auto y = _mm_add_pd (_mm_mul_pd (sb0, in), s1);
            s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (sb1, in), _mm_mul_pd (sa1, y)), s2);
            s2 = _mm_sub_pd (_mm_mul_pd (sb2, in), _mm_mul_pd (sa2, y));
            const auto k = _mm_add_pd (y, h1); // the high-pass's b0 and b2 are 1, its b1 -2
            h1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (minusTwo, y), _mm_mul_pd (ha1, k)), h2);
            h2 = _mm_sub_pd (y, _mm_mul_pd (ha2, k));
            energy = _mm_add_pd (energy, _mm_mul_pd (k, k));
            peak = _mm_max_pd (peak, _mm_and_pd (in, absMask));
        }
        double lanes[2];
        _mm_storeu_pd (lanes, energy);
        // The channels' weighted energies go into one sum, so a segment's energy is the sum over
        // its channels.
        segmentEnergy += lanes[0] + lanes[1];
        _mm_storeu_pd (samplePeak.data(), peak);
        _mm_storeu_pd (lanes, s1);
        shelf[0].z1 = lanes[0], shelf[1].z1 = lanes[1];
        _mm_storeu_pd (lanes, s2);
        shelf[0].z2 = lanes[0], shelf[1].z2 = lanes[1];
        _mm_storeu_pd (lanes, h1);
        highPass[0].z1 = lanes[0], highPass[1].z1 = lanes[1];
        _mm_storeu_pd (lanes, h2);
        highPass[0].z2 = lanes[0], highPass[1].z2 = lanes[1];
    }
    else
#endif
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& sf = shelf[(size_t) ch];
            auto& hp = highPass[(size_t) ch];
            auto energy = 0.0, peak = samplePeak[(size_t) ch];
            for (int i = 0; i < numFrames; ++i)
            {
                const auto y = hp.process (sf.process ((double) x[ch][i]));
                energy += y * y;
                peak = std::max (peak, (double) std::abs (x[ch][i]));
            }
            segmentEnergy += energy;
            samplePeak[(size_t) ch] = peak;
        }
    }

    // The true peak is taken from the unweighted input of both channels together.
    segmentTruePeak =
        std::max (segmentTruePeak, (double) truePeak.process (x[0], channels == 2 ? x[1] : nullptr, numFrames));
    inSegment += numFrames;
    // A partial segment keeps its energy and peak for the next call. getFigures counts its true
    // peak but not its energy.
    if (inSegment < segmentFrames)
        return;

    energies.push_back (segmentEnergy);
    truePeaks.push_back ((float) segmentTruePeak);
    overallTruePeak = std::max (overallTruePeak, segmentTruePeak);
    segmentEnergy = segmentTruePeak = 0.0;
    inSegment = 0;
}

LoudnessFigures ProgrammeMeter::getFigures() const
{
    LoudnessFigures figures;

    // Integrated: the 400 ms blocks over the absolute gate, then over the relative one.
    const auto blocks = windows (energies, blockSegments, 1, (double) (blockSegments * segmentFrames));
    const auto absoluteGate = energyOf (absoluteGateLufs);
    const auto ungated = gatedMean (blocks, absoluteGate);
    // With no block over the absolute gate (silence, or under 400 ms of complete segments),
    // integratedLufs keeps its default.
    if (ungated > 0.0)
        figures.integratedLufs =
            lufsOf (gatedMean (blocks, std::max (absoluteGate, ungated * std::pow (10.0, relativeGateLu / 10.0))));

    // Loudness range: the 10th to the 95th percentile of the gated short-term readings.
    auto shortTerm =
        windows (energies, shortTermSegments, rangeHopSegments, (double) (shortTermSegments * segmentFrames));
    const auto rangeGate =
        std::max (absoluteGate, gatedMean (shortTerm, absoluteGate) * std::pow (10.0, rangeGateLu / 10.0));
    shortTerm.erase (
        std::remove_if (shortTerm.begin(), shortTerm.end(), [rangeGate] (double e) { return e < rangeGate; }),
        shortTerm.end());
    std::sort (shortTerm.begin(), shortTerm.end());
    if (! shortTerm.empty())
    {
        const auto percentile = [&shortTerm] (double p)
        { return shortTerm[(size_t) ((double) (shortTerm.size() - 1) * p + 0.5)]; };
        figures.loudnessRangeLu = lufsOf (percentile (0.95)) - lufsOf (percentile (0.1));
    }

    // The peaks of every frame, the last partial segment's too, and what the detector still
    // owes after the last frame (its reconstruction lags the input).
    if (flushedTruePeak < 0.0)
        flushedTruePeak = truePeak.flush();
    // samplePeak has two entries whatever the channel count.
    figures.samplePeakDbfs = linearToDecibels (std::max (samplePeak[0], samplePeak[1]));
    figures.truePeakDbtp = linearToDecibels (std::max ({ overallTruePeak, segmentTruePeak, flushedTruePeak }));
    return figures;
}

std::vector<ProgrammeMeter::Step> ProgrammeMeter::getSteps() const
{
    std::vector<Step> steps;
    auto window = 0.0;
    const auto windowFrames = (double) (shortTermSegments * segmentFrames);
    for (size_t i = 0; i < energies.size(); ++i)
    {
        // The window is as long from the first step on; before 3 s, silence fills its start.
        window += energies[i] - (i >= (size_t) shortTermSegments ? energies[i - shortTermSegments] : 0.0);
        steps.push_back ({ (double) ((i + 1) * (size_t) segmentFrames) / sampleRate, lufsOf (window / windowFrames),
                           linearToDecibels (truePeaks[i]) });
    }
    return steps;
}
} // namespace orvane::render
