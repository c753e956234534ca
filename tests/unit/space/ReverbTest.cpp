// The reverb engine (against a plain reference of the network and against measured decay
// times) and the reverb stage's voicings, wet laws and ducking.

#include <gtest/gtest.h>

#include "dsp/space/ModernReverb.h"
#include "dsp/space/ReverbStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using orvane::ModernReverb;

constexpr double pi = 3.14159265358979323846;

double alpha (double hz, double fs)
{
    const auto dt = 1.0 / fs;
    return dt / (1.0 / (2.0 * pi * std::max (1.0, hz)) + dt);
}

ModernReverb::Settings voicing (bool flavour)
{
    return flavour ? orvane::flavourReverbSettings() : orvane::liveReverbSettings();
}

/** A prepared, voiced and reset engine, as the processor holds it. */
void prepareVoiced (ModernReverb& reverb, bool flavour, double fs, int blockSize = 256)
{
    reverb.prepare (fs, blockSize, flavour ? orvane::flavourReverbSize : orvane::liveReverbSize);
    reverb.setSettings (voicing (flavour));
    reverb.reset();
}

/** Runs a whole stereo (or mono) signal through the engine in blocks. */
void run (ModernReverb& reverb, juce::AudioBuffer<float>& signal, float wet, float width, int blockSize = 256,
          int numChannels = -1)
{
    const auto channels = numChannels < 0 ? signal.getNumChannels() : numChannels;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, signal.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (signal.getArrayOfWritePointers(), (size_t) channels, (size_t) start,
                                            (size_t) n);
        reverb.process (block, wet, width);
    }
}

/** Lets the wet, width and coefficient glides settle on silence (the tail stays empty). */
void settle (ModernReverb& reverb, float wet, float width)
{
    juce::AudioBuffer<float> silence (2, 12000);
    silence.clear();
    run (reverb, silence, wet, width);
}

/** RT60 from the Schroeder backward integral of an impulse response's energy, fitted by
    least squares between -5 and -35 dB. */
double measureRt60 (const std::vector<double>& energy, double fs)
{
    std::vector<double> edc (energy.size());
    auto acc = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
    {
        acc += energy[i];
        edc[i] = acc;
    }

    const auto total = edc.front();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    auto count = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const auto db = 10.0 * std::log10 (std::max (edc[i] / total, 1.0e-30));
        if (db > -5.0)
            continue;
        if (db < -35.0)
            break;
        const auto t = (double) i / fs;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    const auto slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

/** The engine's impulse response energy (both sides) after the glides have settled. */
std::vector<double> impulseEnergy (ModernReverb& reverb, double seconds)
{
    const auto fs = reverb.getSampleRate();
    settle (reverb, 1.0f, 1.0f);

    juce::AudioBuffer<float> signal (2, (int) (seconds * fs));
    signal.clear();
    signal.setSample (0, 0, 1.0f);
    signal.setSample (1, 0, 1.0f);
    run (reverb, signal, 1.0f, 1.0f, 1024);
    signal.setSample (0, 0, signal.getSample (0, 0) - 1.0f);
    signal.setSample (1, 0, signal.getSample (1, 0) - 1.0f);

    std::vector<double> energy ((size_t) signal.getNumSamples());
    for (int i = 0; i < signal.getNumSamples(); ++i)
        energy[(size_t) i] = std::pow (signal.getSample (0, i), 2.0) + std::pow (signal.getSample (1, i), 2.0);
    return energy;
}

//==============================================================================
/** A second, plain implementation of the engine's sample loop, written from its description
    (positions by modulo, the Hadamard by its sign rule, the taps as written), used to check
    the optimised engine sample by sample. */
struct ReferenceReverb
{
    double fs;
    ModernReverb::Settings set;
    std::array<std::vector<float>, 8> line;
    std::array<int, 8> w {};
    std::array<float, 8> dampState {};
    std::vector<float> pre;
    int pw = 0;
    float predelay = 0, feedback = 0.6f, damping, lowCut, tone, highCut = 1, highCutMix = 0, wet = 0, width = 1;
    float predelayT = 0, feedbackT = 0.6f, dampingT, lowCutT, toneT, highCutT = 1;
    bool highCutOn = false;
    std::array<std::vector<float>, 6> ap;
    std::array<int, 6> apIndex {};
    float smoother = 0;
    float a[2] {}, b[2] {}, c[2] {}, d[2] {}, e[2] {};

    ReferenceReverb (double sampleRate, int blockSize, float size, ModernReverb::Settings s)
        : fs (sampleRate)
        , set (s)
    {
        const double ms[] = { 29, 37, 43, 53, 61, 71, 79, 89 };
        const double ts[] = { 0.003, 0.0048, 0.0075, 0.012, 0.0188, 0.0305 };
        for (int j = 0; j < 8; ++j)
            line[(size_t) j].assign ((size_t) std::max (17, (int) std::lround (fs * ms[j] * 0.001 * size)), 0.0f);
        for (int k = 0; k < 6; ++k)
            ap[(size_t) k].assign ((size_t) std::max (8, (int) std::lround (fs * ts[k] * size)), 0.0f);
        pre.assign ((size_t) (blockSize + std::lround (0.2 * fs) + 8), 0.0f);
        damping = dampingT = (float) alpha (6000, fs);
        lowCut = lowCutT = (float) alpha (85, fs);
        tone = toneT = (float) alpha (5200, fs);
    }

    void setParameters (float decay, float predelayMs, float dampingHz, float lowCutHz, float highCutHz,
                        float feedbackTarget)
    {
        predelayT = (float) std::clamp ((double) std::lround (predelayMs * 0.001 * fs), 0.0, pre.size() - 1.0);
        juce::ignoreUnused (decay);
        feedbackT = feedbackTarget; // the mapping is checked on its own, by measured decay
        const auto cHz = std::clamp ((double) dampingHz, 1200.0, 18000.0);
        dampingT = (float) alpha (std::min (0.97 * cHz * set.dampingScale, 19500.0), fs);
        lowCutT = (float) alpha (std::clamp ((double) lowCutHz, 20.0, 2600.0), fs);
        toneT =
            (float) alpha (std::clamp ((cHz - 1200) * 11000 / 16800 + 6200 + set.toneOffsetHz, 4800.0, 20000.0), fs);
        const auto h = std::clamp ((double) highCutHz, 2600.0, 20000.0);
        highCutOn = h < 19700;
        highCutT = highCutOn ? (float) alpha (h, fs) : 1.0f;
    }

    void process (float* left, float* right, int n, float wetT, float widthT)
    {
        const float gains[] = { 0.5f, 0.52f, 0.48f, 0.53f, 0.5f, 0.51f };
        const float cl[] = { 0.49f, -0.37f, 0.45f, -0.31f, 0.32f, -0.28f, 0.27f, -0.23f };
        const float cr[] = { -0.23f, 0.27f, -0.28f, 0.32f, -0.31f, 0.45f, -0.37f, 0.49f };
        if (wetT <= 0.0001f && wet <= 0.0001f)
            return;
        for (int i = 0; i < n; ++i)
        {
            predelay += 0.08f * (predelayT - predelay);
            feedback += 0.03f * (feedbackT - feedback);
            damping += 0.04f * (dampingT - damping);
            lowCut += 0.05f * (lowCutT - lowCut);
            tone += 0.045f * (toneT - tone);
            highCut += 0.05f * (highCutT - highCut);
            highCutMix += 0.08f * ((highCutOn ? 1.0f : 0.0f) - highCutMix);
            wet += 0.0028f * (wetT - wet);
            width += 0.0028f * (widthT - width);

            const auto xl = left[i];
            const auto xr = right != nullptr ? right[i] : xl;
            const auto size = (double) pre.size();
            pre[(size_t) pw] = (xl + xr) / 2;
            auto pos = std::fmod (pw - (double) predelay, size);
            if (pos < 0)
                pos += size;
            const auto p0 = (size_t) std::floor (pos);
            const auto read = pre[p0] + (float) (pos - std::floor (pos)) * (pre[(p0 + 1) % pre.size()] - pre[p0]);
            smoother += 0.092f * (read - smoother);
            auto u = smoother;
            for (size_t k = 0; k < 6; ++k)
            {
                auto& buf = ap[k];
                const auto v = buf[(size_t) apIndex[k]];
                buf[(size_t) apIndex[k]] = u + gains[k] * v;
                u = v - gains[k] * u;
            }
            const auto networkIn = 0.78f * u;

            float o[8];
            for (size_t j = 0; j < 8; ++j)
            {
                const auto len = (double) line[j].size();
                auto rp = std::fmod (w[j] - (len - 1.5), len);
                if (rp < 0)
                    rp += len;
                const auto r0 = (size_t) std::floor (rp);
                const auto tap =
                    line[j][r0] + (float) (rp - std::floor (rp)) * (line[j][(r0 + 1) % line[j].size()] - line[j][r0]);
                dampState[j] += 0.92f * damping * (tap - dampState[j]);
                o[j] = dampState[j];
            }
            for (size_t j = 0; j < 8; ++j)
            {
                auto h = 0.0f;
                for (size_t k = 0; k < 8; ++k)
                    h += (__builtin_popcount ((unsigned) (k & j)) % 2 == 0 ? 1.0f : -1.0f) * o[k];
                line[j][(size_t) w[j]] = feedback * set.loopGain * 0.353553f * h + networkIn;
                w[j] = (w[j] + 1) % (int) line[j].size();
            }

            const auto sum = std::accumulate (o, o + 8, 0.0f);
            float t[2] = { 0.125f * set.monoShare * sum, 0.125f * set.monoShare * sum };
            for (size_t j = 0; j < 8; ++j)
            {
                t[0] += set.spread * cl[j] * o[j];
                t[1] += set.spread * cr[j] * o[j];
            }
            for (int s = 0; s < 2; ++s)
            {
                a[s] += lowCut * (t[s] - a[s]);
                b[s] += 0.095f * (t[s] - 0.38f * a[s] - b[s]);
                c[s] += tone * (b[s] - c[s]);
                if (highCutMix > 0.02f)
                    d[s] += (highCutMix * highCut + 1 - highCutMix) * (c[s] - d[s]);
                else
                    d[s] = c[s];
                e[s] += 0.085f * (d[s] - e[s]);
            }
            const auto mid = (e[0] + e[1]) / 2, side = (e[0] - e[1]) / 2;
            const auto wg = std::clamp (width * (1 + 0.38f * width + set.widthOffset), 0.0f, 1.38f);
            left[i] = xl + 0.82f * wet * (mid + wg * side);
            if (right != nullptr)
                right[i] = xr + 0.82f * wet * (mid - wg * side);

            for (size_t k = 0; k < 6; ++k)
                apIndex[k] = (apIndex[k] + 1) % (int) ap[k].size();
            pw = (pw + 1) % (int) pre.size();
        }
    }
};

juce::AudioBuffer<float> noiseBurst (int numSamples, int burstLength, int seed = 3)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    signal.clear();
    juce::Random random (seed);
    for (int i = 0; i < burstLength; ++i)
    {
        signal.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
        signal.setSample (1, i, 0.6f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return signal;
}
} // namespace

//==============================================================================
TEST (ModernReverb, PrepareSizesEveryLineFromRateAndRoomSize)
{
    struct Case
    {
        double fs;
        float size;
    };
    const Case cases[] = { { 48000.0, 0.84f },
                           { 44100.0, 1.56f },
                           { 96000.0, 1.56f },
                           { 48000.0, 3.0f }, // clamped to 1.8
                           { 500.0, 0.6f } }; // the 17- and 8-sample floors
    const double ms[] = { 29, 37, 43, 53, 61, 71, 79, 89 };
    const double ts[] = { 0.003, 0.0048, 0.0075, 0.012, 0.0188, 0.0305 };

    for (const auto& c : cases)
    {
        ModernReverb reverb;
        reverb.prepare (c.fs, 300, c.size);
        const auto size = std::clamp ((double) c.size, 0.6, 1.8);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (reverb.getLineLength (j), std::max (17, (int) std::lround (c.fs * ms[j] * 0.001 * size)))
                << "line " << j << " at " << c.fs << " Hz, size " << c.size;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (reverb.getDiffuserLength (k), std::max (8, (int) std::lround (c.fs * ts[k] * size)))
                << "diffuser " << k << " at " << c.fs << " Hz";
        EXPECT_EQ (reverb.getPredelayBufferLength(), 300 + (int) std::lround (0.2 * c.fs) + 8);
    }

    ModernReverb broken;
    broken.prepare (std::nan (""), 0, std::nanf (""));
    EXPECT_EQ (broken.getSampleRate(), 1.0);
    EXPECT_EQ (broken.getSize(), 1.0f);
    EXPECT_EQ (broken.getLineLength (0), 17);
}

TEST (ModernReverb, SetParametersClampsEveryTarget)
{
    const auto fs = 48000.0;
    ModernReverb live, flavour;
    prepareVoiced (live, false, fs);
    prepareVoiced (flavour, true, fs);

    // Damping, tone (with the Flavour hall's offset and damping scale), low cut.
    struct Case
    {
        float damping, lowCut;
    };
    for (const auto c : { Case { 7200, 105 }, Case { 500, 5 }, Case { 30000, 9000 }, Case { 16000, 2000 } })
    {
        const auto cHz = std::clamp ((double) c.damping, 1200.0, 18000.0);
        for (auto* r : { &live, &flavour })
        {
            const auto& s = r->getSettings();
            r->setParameters (1.0f, 10.0f, c.damping, c.lowCut, 20000.0f);
            EXPECT_NEAR (r->getDampingTarget(), alpha (std::min (0.97 * cHz * s.dampingScale, 19500.0), fs), 1e-6);
            EXPECT_NEAR (r->getLowCutTarget(), alpha (std::clamp ((double) c.lowCut, 20.0, 2600.0), fs), 1e-6);
            const auto toneHz = std::clamp ((cHz - 1200) * 11000 / 16800 + 6200 + s.toneOffsetHz, 4800.0, 20000.0);
            EXPECT_NEAR (r->getToneTarget(), alpha (toneHz, fs), 1e-6) << "damping " << c.damping;
        }
    }

    // Predelay in whole samples, limited to the buffer.
    live.setParameters (1.0f, 10.51f, 7200, 100, 20000);
    EXPECT_EQ (live.getPredelayTarget(), 504.0f);
    live.setParameters (1.0f, 5000.0f, 7200, 100, 20000);
    EXPECT_EQ (live.getPredelayTarget(), (float) (live.getPredelayBufferLength() - 1));
    live.setParameters (1.0f, -3.0f, 7200, 100, 20000);
    EXPECT_EQ (live.getPredelayTarget(), 0.0f);

    // Feedback: rises with the decay, never past the voicing's maximum nor below 0.05.
    live.setParameters (0.0f, 0, 7200, 100, 20000);
    const auto shortest = live.getFeedbackTarget();
    live.setParameters (2.0f, 0, 7200, 100, 20000);
    const auto longer = live.getFeedbackTarget();
    EXPECT_GE (shortest, 0.05f);
    EXPECT_LT (shortest, longer);
    live.setParameters (100.0f, 0, 7200, 100, 20000);
    EXPECT_FLOAT_EQ (live.getFeedbackTarget(), 0.93f);
    flavour.setParameters (100.0f, 0, 7200, 100, 20000);
    EXPECT_FLOAT_EQ (flavour.getFeedbackTarget(), 0.972f);

    // Nothing non-finite gets in.
    live.setParameters (std::nanf (""), std::nanf (""), std::nanf (""), std::nanf (""), std::nanf (""));
    for (const auto v : { live.getFeedbackTarget(), live.getPredelayTarget(), live.getDampingTarget(),
                          live.getLowCutTarget(), live.getToneTarget(), live.getHighCutTarget() })
        EXPECT_TRUE (std::isfinite (v));
}

TEST (ModernReverb, MatchesAPlainReferenceSampleBySample)
{
    // Both voicings, two rates, a mono and a stereo run; parameters change mid-way so every
    // glide (predelay through fractional positions included) and the high-cut fade are exercised.
    struct Case
    {
        bool flavour;
        double fs;
        int channels;
    };
    // At 4 kHz the shortest line (97 samples) is shorter than a block, so the network runs a
    // block in several stretches.
    for (const auto c : { Case { false, 48000.0, 2 }, Case { true, 44100.0, 2 }, Case { true, 96000.0, 1 },
                          Case { false, 4000.0, 2 } })
    {
        ModernReverb reverb;
        prepareVoiced (reverb, c.flavour, c.fs, 128);
        ReferenceReverb reference (c.fs, 128, c.flavour ? 1.56f : 0.84f, voicing (c.flavour));

        auto signal = noiseBurst ((int) (0.5 * c.fs), 2000);
        auto expected = signal;
        const auto half = signal.getNumSamples() / 2;

        const float first[] = { 2.0f, 12.0f, 6000.0f, 120.0f, 20000.0f };
        const float second[] = { 1.2f, 55.0f, 3000.0f, 400.0f, 4000.0f };
        for (int start = 0; start < signal.getNumSamples(); start += 128)
        {
            const auto& p = start < half ? first : second;
            const auto n = std::min (128, signal.getNumSamples() - start);
            reverb.setParameters (p[0], p[1], p[2], p[3], p[4]);
            reference.setParameters (p[0], p[1], p[2], p[3], p[4], reverb.getFeedbackTarget());

            juce::dsp::AudioBlock<float> block (signal.getArrayOfWritePointers(), (size_t) c.channels, (size_t) start,
                                                (size_t) n);
            reverb.process (block, 0.7f, 0.6f);
            reference.process (expected.getWritePointer (0, start),
                               c.channels > 1 ? expected.getWritePointer (1, start) : nullptr, n, 0.7f, 0.6f);
        }

        auto worst = 0.0f, peak = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (signal.getSample (ch, i) - expected.getSample (ch, i)));
                peak = std::max (peak, std::abs (expected.getSample (ch, i)));
            }
        EXPECT_LT (worst, 1.0e-5f * peak) << (c.flavour ? "Flavour" : "Live") << " at " << c.fs << " Hz";
    }
}

TEST (ModernReverb, BlockSizesDoNotChangeASingleSample)
{
    // The network reads its lines ahead and writes them back in stretches that end at every
    // line's end, at the shortest line's length and at the block's end. Wherever those fall,
    // the output must be the one of a run one sample at a time, bit for bit: at 2 kHz the
    // shortest line holds 49 samples and the tap reads what was written 47 samples before.
    struct Case
    {
        bool flavour;
        double fs;
        int channels;
    };
    for (const auto c :
         { Case { false, 48000.0, 2 }, Case { true, 96000.0, 1 }, Case { false, 2000.0, 2 }, Case { true, 2000.0, 1 } })
    {
        const auto render = [&] (int blockSize)
        {
            ModernReverb reverb;
            prepareVoiced (reverb, c.flavour, c.fs, 256);
            reverb.setParameters (1.8f, 23.0f, 5200.0f, 150.0f, 9000.0f);
            auto signal = noiseBurst (9000, 600);
            run (reverb, signal, 0.9f, 0.7f, blockSize, c.channels);
            return signal;
        };

        const auto expected = render (1);
        auto heard = 0.0f;
        for (const auto blockSize : { 7, 47, 48, 49, 100, 255, 256, 1000 }) // 1000: pieces of the prepared 256
        {
            const auto signal = render (blockSize);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                {
                    ASSERT_EQ (signal.getSample (ch, i), expected.getSample (ch, i))
                        << (c.flavour ? "Flavour" : "Live") << " at " << c.fs << " Hz, blocks of " << blockSize
                        << ", channel " << ch << ", sample " << i;
                    ASSERT_TRUE (std::isfinite (signal.getSample (ch, i)));
                    if (i >= 600)
                        heard = std::max (heard, std::abs (signal.getSample (ch, i)));
                }
        }
        EXPECT_GT (heard, 1.0e-3f) << "the tail after the burst must be there to compare";
    }
}

TEST (ModernReverb, MeasuredDecayFollowsTheRequestUpToTheFeedbackCap)
{
    // The requested decay is the effective one, decay x the voicing's decay scale. Above the
    // cap the tail decays as slowly as the maximum feedback allows: one pass per harmonic-mean
    // tap delay D, each scaled by maxFeedback x loopGain, so -60 dB after -3 D / (fs log10 g).
    struct Case
    {
        bool flavour;
        double fs;
        float decay, damping;
    };
    const Case cases[] = {
        { false, 48000.0, 0.6f, 7200.0f }, { false, 48000.0, 1.6f, 7200.0f },
        { false, 48000.0, 2.4f, 7200.0f }, { false, 48000.0, 7.0f, 7200.0f }, // above the Live cap
        { false, 96000.0, 1.2f, 7200.0f }, { false, 44100.0, 1.6f, 1800.0f }, // a dark colour
        { true, 48000.0, 1.0f, 7200.0f },  { true, 48000.0, 4.0f, 7200.0f },
        { true, 48000.0, 30.0f, 7200.0f }, // above the Flavour cap
        { true, 96000.0, 2.0f, 7200.0f },  { true, 44100.0, 6.0f, 16000.0f },
    };

    const double ms[] = { 29, 37, 43, 53, 61, 71, 79, 89 };
    for (const auto& c : cases)
    {
        ModernReverb reverb;
        prepareVoiced (reverb, c.flavour, c.fs);
        const auto& s = reverb.getSettings();
        const auto size = c.flavour ? 1.56 : 0.84;

        auto passesPerSample = 0.0;
        for (const auto m : ms)
            passesPerSample += 1.0 / ((double) std::lround (c.fs * m * 0.001 * size) - 1.5);
        const auto meanDelay = 8.0 / passesPerSample;
        const auto capSeconds =
            -3.0 * meanDelay / (c.fs * std::log10 ((double) s.maximumFeedback * (double) s.loopGain));
        const auto requested = std::clamp ((double) c.decay, 0.3, (double) s.maximumDecaySeconds) * s.decayScale;
        const auto expected = std::min (requested, capSeconds);

        reverb.setParameters (c.decay, 0.0f, c.damping, 100.0f, 20000.0f);
        const auto rt60 = measureRt60 (impulseEnergy (reverb, std::max (2.0, 1.4 * expected)), c.fs);
        EXPECT_NEAR (rt60, expected, 0.15 * expected)
            << (c.flavour ? "Flavour" : "Live") << " at " << c.fs << " Hz, decay " << c.decay << ", damping "
            << c.damping << " (cap " << capSeconds << " s)";
    }
}

TEST (ModernReverb, WidthZeroGivesAMonoTailAndWidthOneASpreadOne)
{
    for (const auto flavour : { false, true })
    {
        for (const auto width : { 0.0f, 1.0f })
        {
            ModernReverb reverb;
            prepareVoiced (reverb, flavour, 48000.0);
            reverb.setParameters (1.5f, 5.0f, 7200.0f, 100.0f, 20000.0f);
            settle (reverb, 1.0f, width);

            auto signal = noiseBurst (24000, 4000);
            const auto dry = signal;
            run (reverb, signal, 1.0f, width);

            auto sideEnergy = 0.0, tailEnergy = 0.0;
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                const auto l = (double) signal.getSample (0, i) - dry.getSample (0, i);
                const auto r = (double) signal.getSample (1, i) - dry.getSample (1, i);
                sideEnergy += (l - r) * (l - r);
                tailEnergy += l * l + r * r;
            }
            ASSERT_GT (tailEnergy, 1.0e-3);
            if (width == 0.0f)
                EXPECT_LT (sideEnergy / tailEnergy, 1.0e-10) << (flavour ? "Flavour" : "Live");
            else
                EXPECT_GT (sideEnergy / tailEnergy, 0.05) << (flavour ? "Flavour" : "Live");
        }
    }
}

TEST (ModernReverb, MonoBlockTakesTheLeftSampleTwiceAndWritesOnlyChannelZero)
{
    ModernReverb mono, stereo;
    for (auto* r : { &mono, &stereo })
    {
        prepareVoiced (*r, true, 48000.0);
        r->setParameters (2.0f, 10.0f, 7200.0f, 200.0f, 12000.0f);
    }

    auto monoSignal = noiseBurst (20000, 3000);
    for (int i = 0; i < monoSignal.getNumSamples(); ++i)
        monoSignal.setSample (1, i, 0.25f); // a marker that must survive
    auto stereoSignal = monoSignal;
    stereoSignal.copyFrom (1, 0, stereoSignal, 0, 0, stereoSignal.getNumSamples());

    run (mono, monoSignal, 0.8f, 1.0f, 256, 1);
    run (stereo, stereoSignal, 0.8f, 1.0f);

    for (int i = 0; i < monoSignal.getNumSamples(); ++i)
    {
        ASSERT_EQ (monoSignal.getSample (1, i), 0.25f) << "sample " << i;
        // Channel 0 of the mono run is the left side of a stereo run fed L = R.
        ASSERT_NEAR (monoSignal.getSample (0, i), stereoSignal.getSample (0, i), 1.0e-6f) << "sample " << i;
    }
}

TEST (ModernReverb, HighCutEngagesBelow19700HzThroughItsFade)
{
    const auto fs = 48000.0;
    ModernReverb reverb;
    prepareVoiced (reverb, false, fs);

    reverb.setParameters (1.0f, 0, 7200, 100, 19700.0f);
    EXPECT_FALSE (reverb.isHighCutEnabled());
    EXPECT_EQ (reverb.getHighCutTarget(), 1.0f);

    reverb.setParameters (1.0f, 0, 7200, 100, 19699.0f);
    EXPECT_TRUE (reverb.isHighCutEnabled());
    EXPECT_NEAR (reverb.getHighCutTarget(), alpha (19699.0, fs), 1e-6);

    // The mix fades in by 0.08 of the remaining distance per sample.
    reverb.setParameters (1.0f, 0, 7200, 100, 2600.0f);
    juce::AudioBuffer<float> signal (2, 10);
    signal.clear();
    run (reverb, signal, 1.0f, 1.0f);
    EXPECT_NEAR (reverb.getHighCutMix(), 1.0 - std::pow (1.0 - 0.08, 10.0), 1e-5);

    // Audibly: a high cut at 2600 Hz darkens the tail against a disabled one.
    auto highEnergy = [] (float highCutHz)
    {
        ModernReverb r;
        prepareVoiced (r, true, 48000.0);
        r.setParameters (1.5f, 0, 18000, 20, highCutHz);
        auto tail = noiseBurst (24000, 4000);
        const auto dry = tail;
        run (r, tail, 1.0f, 1.0f);
        auto energy = 0.0;
        for (int i = 2; i < tail.getNumSamples(); ++i)
        {
            const auto wetAt = [&] (int k) { return (double) tail.getSample (0, k) - dry.getSample (0, k); };
            energy += std::pow (wetAt (i) - 2.0 * wetAt (i - 1) + wetAt (i - 2), 2.0); // second difference: the highs
        }
        return energy;
    };
    EXPECT_LT (highEnergy (2600.0f), 0.8 * highEnergy (20000.0f));
}

TEST (ModernReverb, SilenceInGivesExactSilenceOutOnceTheTailHasDied)
{
    for (const auto flavour : { false, true })
    {
        ModernReverb reverb;
        prepareVoiced (reverb, flavour, 48000.0);
        reverb.setParameters (0.6f, 0, 7200, 100, 20000);

        // A fresh engine on silence adds nothing: no noise is injected against denormals.
        auto silence = juce::AudioBuffer<float> (2, 4096);
        silence.clear();
        run (reverb, silence, 1.0f, 1.0f);
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

        // After a loud burst the tail falls all the way to zero (60 dB per 0.6-0.8 s reaches
        // float's smallest normal value, about 760 dB down, well within 15 s).
        auto signal = noiseBurst (48000 * 15, 4800);
        run (reverb, signal, 1.0f, 1.0f, 512);
        const auto lastSecond = signal.getNumSamples() - 48000;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (signal.getMagnitude (ch, lastSecond, 48000), 0.0f) << (flavour ? "Flavour" : "Live");
    }
}

TEST (ModernReverb, SilentWetLevelsStopTheEngine)
{
    ModernReverb reverb;
    prepareVoiced (reverb, false, 48000.0);
    reverb.setParameters (1.0f, 0, 7200, 100, 20000);

    // Wet 0 from reset: the block passes untouched and no state moves, so no tail follows later.
    auto burst = noiseBurst (4096, 4096);
    const auto dry = burst;
    run (reverb, burst, 0.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (burst.getReadPointer (ch), dry.getReadPointer (ch), 4096 * sizeof (float)));
    juce::AudioBuffer<float> silence (2, 8192);
    silence.clear();
    run (reverb, silence, 1.0f, 1.0f);
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

    // "revpct" at 0: the wet level glides down by 0.0028 of the distance per sample, then the
    // engine stops and the smoothed value stays where it fell below 0.0001.
    const auto start = reverb.getSmoothedWet();
    juce::AudioBuffer<float> block (2, 500);
    block.clear();
    run (reverb, block, 0.0f, 1.0f, 500);
    EXPECT_NEAR (reverb.getSmoothedWet(), start * std::pow (1.0 - 0.0028, 500.0), 1e-5);
    juce::AudioBuffer<float> longer (2, 48000);
    longer.clear();
    run (reverb, longer, 0.0f, 1.0f);
    const auto stopped = reverb.getSmoothedWet();
    EXPECT_LE (stopped, 0.0001f);
    // It stops at the end of the block in which it fell below (256 samples here).
    EXPECT_GT (stopped, 0.0001f * std::pow (1.0f - 0.0028f, 256.0f));
    run (reverb, longer, 0.0f, 1.0f);
    EXPECT_EQ (reverb.getSmoothedWet(), stopped);
}

TEST (ModernReverb, ANonFiniteInputSampleDoesNotPoisonTheTail)
{
    ModernReverb reverb;
    prepareVoiced (reverb, true, 48000.0);
    reverb.setParameters (10.0f, 0, 7200, 100, 20000);

    auto signal = noiseBurst (48000, 2000);
    signal.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    signal.setSample (1, 200, std::numeric_limits<float>::infinity());
    run (reverb, signal, 1.0f, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 300; i < signal.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (signal.getSample (ch, i))) << "channel " << ch << ", sample " << i;
    EXPECT_GT (signal.getMagnitude (0, 40000, 8000), 0.0f); // the tail is still there
}

//==============================================================================
TEST (ReverbStage, VoicingsAreTheLiveRoomAndTheFlavourHall)
{
    const auto live = orvane::liveReverbSettings();
    const auto flavour = orvane::flavourReverbSettings();
    EXPECT_EQ (orvane::liveReverbSize, 0.84f);
    EXPECT_EQ (orvane::flavourReverbSize, 1.56f);

    const std::array<float, 9> liveValues { live.maximumDecaySeconds, live.maximumFeedback, live.dampingScale,
                                            live.decayScale,          live.loopGain,        live.toneOffsetHz,
                                            live.monoShare,           live.spread,          live.widthOffset };
    const std::array<float, 9> flavourValues {
        flavour.maximumDecaySeconds, flavour.maximumFeedback, flavour.dampingScale,
        flavour.decayScale,          flavour.loopGain,        flavour.toneOffsetHz,
        flavour.monoShare,           flavour.spread,          flavour.widthOffset
    };
    EXPECT_EQ (liveValues, (std::array<float, 9> { 8.0f, 0.93f, 1.0f, 1.0f, 0.962f, 0.0f, 0.7f, 0.3f, 0.0f }));
    EXPECT_EQ (flavourValues,
               (std::array<float, 9> { 45.0f, 0.972f, 1.14f, 1.28f, 0.974f, 7000.0f, 0.58f, 0.42f, 0.15f }));
}

TEST (ReverbStage, DuckLevelIsTheLiftedChannelZeroRms)
{
    struct Case
    {
        float amplitude;
        bool voiceMode;
        float expected;
    };
    // A square wave of amplitude A has RMS A, so a mean square of A^2.
    for (const auto c : { Case { 0.05f, false, 0.3f }, Case { 0.05f, true, 0.2f }, Case { 0.5f, false, 0.96f },
                          Case { 0.0f, false, 0.0f } })
        EXPECT_NEAR (orvane::reverbDuckLevel ((double) c.amplitude * c.amplitude, c.voiceMode), c.expected, 1e-6f);
    EXPECT_EQ (orvane::reverbDuckLevel (std::nan (""), false), 0.96f); // a corrupt level ducks fully, never NaN
}

TEST (ReverbStage, WetLawsAndDuckingFollowTheirFormulas)
{
    // Expected values worked by hand from the laws:
    //   Live    (1 - min(0.995, duckLive x duck)) x live x (0.024 | 0.034) x factor x revpct
    //   Flavour (1 - min(cap, q x duck x duckFlavour)) x f(flavour) x (0.105 | 0.118) x factor x revpct
    // with q, cap = 0.42, 0.72 (mix) or 0.88, 0.995 (live performance). The duck level never
    // exceeds 0.96, so full ducking leaves 4 % of the Live reverb, 59.68 % of the Flavour hall
    // in the mix chain and 15.52 % in the live performance chain.
    struct Case
    {
        bool mix;
        float duck, duckLive, duckFlavour, live, flavourRaw, factor, reverbMix;
        float liveWet, flavourWet;
    };
    const Case cases[] = {
        // No ducking, knobs full: the chain levels themselves.
        { true, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.024f, 0.105f },
        { false, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.034f, 0.118f },
        // Full ducking at the 0.96 limit.
        { true, 0.96f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.024f * 0.04f, 0.105f * 0.5968f },
        { false, 0.96f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.034f * 0.04f, 0.118f * 0.1552f },
        // Partial: duck 0.5, Live depth 0.5, Flavour depth 0.28 (its default), flavour knob 0.6,
        // f(0.6) = 0.08 + 0.92 x 0.5^1.65 = 0.373149; factor 0.5, revpct 0.44.
        { true, 0.5f, 0.5f, 0.28f, 0.7f, 0.6f, 0.5f, 0.44f, 0.75f * 0.7f * 0.024f * 0.5f * 0.44f,
          (1.0f - 0.0588f) * 0.3731489f * 0.105f * 0.5f * 0.44f },
        // Depths outside 0..1 and revpct above 1 are clamped.
        { true, 0.8f, 3.0f, -1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.024f * 0.2f, 0.105f },
    };

    for (const auto& c : cases)
    {
        orvane::ReverbBlockSettings s;
        s.mixMasterChain = c.mix;
        s.duckLevel = c.duck;
        s.liveDuck = c.duckLive;
        s.flavourDuck = c.duckFlavour;
        s.liveAmount = c.live;
        s.flavourRaw = c.flavourRaw;
        s.reverbFactor = c.factor;
        s.reverbMix = c.reverbMix;
        EXPECT_NEAR (orvane::liveReverbWet (s), c.liveWet, 1e-6f) << "duck " << c.duck;
        EXPECT_NEAR (orvane::flavourReverbWet (s), c.flavourWet, 1e-6f) << "duck " << c.duck;
    }

    // The Flavour level: a gentle start below 0.2, continuous there, full at 1.
    EXPECT_NEAR (orvane::flavourLevel (0.1f), 0.08 * std::pow (0.5, 2.2), 1e-7);
    EXPECT_NEAR (orvane::flavourLevel (0.2f), 0.08f, 1e-7);
    EXPECT_NEAR (orvane::flavourLevel (1.0f), 1.0f, 1e-6);
    EXPECT_EQ (orvane::flavourLevel (0.0f), 0.0f);
}
