#include "dsp/tone/LinearPhaseEqEngine.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DryCopy.h"
#include "dsp/tone/VoiceTone.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int centre = LinearPhaseEqEngine::latencySamples;
    constexpr int historyLength = LinearPhaseEqEngine::numTaps - 1;

    /** out[i] = sum_k h[k] x[i - k], with x[i - k] at input[historyLength + i - k]. The
        response is symmetric (h[k] = h[256 - k]), so the taps are taken in mirrored pairs.
        Built once more for AVX2 machines and picked when the process loads: the same
        multiplies and adds in the same order (no fused multiply-add), so both builds give
        the same samples bit for bit, only wider. */
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
    __attribute__ ((target_clones ("avx2", "default")))
#endif
    void
    symmetricFir (const float* taps, const float* input, float* out, int n) noexcept
    {
        const auto* x = input + historyLength;
        const auto hc = taps[centre];
        for (int i = 0; i < n; ++i)
            out[i] = hc * x[i - centre];

        for (int k = 0; k < centre; ++k)
        {
            const auto h = taps[k];
            const auto* near = x - k;
            const auto* far = x - (LinearPhaseEqEngine::numTaps - 1 - k);
            for (int i = 0; i < n; ++i)
                out[i] += h * (near[i] + far[i]);
        }
    }

    void windowedSinc (double cutoffHz, double sampleRate, LinearPhaseEqEngine::Taps& taps) noexcept
    {
        const auto f = cutoffHz / sampleRate;
        double sum = 0.0;
        for (int n = 0; n < LinearPhaseEqEngine::numTaps; ++n)
        {
            const auto m = n - centre;
            const auto sinc = m == 0 ? 2.0 * f : std::sin (2.0 * pi * f * m) / (pi * m);
            const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * n / 256.0);
            taps[(size_t) n] = sinc * window;
            sum += taps[(size_t) n];
        }

        if (sum > 1.0e-6)
            for (auto& t : taps)
                t /= sum;
    }
} // namespace

//==============================================================================
void LinearPhaseEqEngine::Designer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    windowedSinc (std::min (0.45 * sampleRate, 220.0), sampleRate, lowPass1);
    windowedSinc (std::min (0.45 * sampleRate, 3600.0), sampleRate, lowPass2);
    for (int j = 0; j < numDesignPoints; ++j)
    {
        cosTable[(size_t) j] = std::cos (2.0 * pi * j / numDesignPoints);
        sinTable[(size_t) j] = std::sin (2.0 * pi * j / numDesignPoints);
    }
}

void LinearPhaseEqEngine::Designer::trimFir (double lowDb, double midDb, double highDb, Taps& out) const noexcept
{
    const auto gL = gainFromDb (lowDb), gM = gainFromDb (midDb), gH = gainFromDb (highDb);
    for (size_t n = 0; n < (size_t) numTaps; ++n)
    {
        const auto d = n == (size_t) centre ? 1.0 : 0.0;
        out[n] = gL * lowPass1[n] + gM * (lowPass2[n] - lowPass1[n]) + gH * (d - lowPass2[n]);
    }
}

void LinearPhaseEqEngine::Designer::design (const Target& t, Taps& out) noexcept
{
    trimFir (t.eqLowDb, t.eqMidDb, t.eqHighDb, trim);

    // The tone sections as the analog bank designs them, at this rate.
    ToneTargets tone;
    tone.highPassHz = t.highPassHz;
    tone.lowBodyDb = t.lowBodyDb;

    BiquadCoefficients sections[6];
    int numSections = 0;
    const auto sr = sampleRate;
    sections[numSections++] = cookbook::highPass (sr, t.highPassHz, ToneTargets::highPassQ);
    if (tone.secondHighPass())
        sections[numSections++] = sections[0];
    if (tone.lowBodyActive())
        sections[numSections++] = cookbook::peak (sr, ToneTargets::lowBodyHz, ToneTargets::lowBodyQ, t.lowBodyDb);
    sections[numSections++] = cookbook::peak (sr, ToneTargets::lowMidHz, ToneTargets::lowMidQ, t.lowMidDb);
    sections[numSections++] = cookbook::peak (sr, t.presenceHz, t.presenceQ, t.presenceDb);
    sections[numSections++] = cookbook::highShelf (sr, t.airHz, ToneTargets::airSlope, t.airDb);

    for (int j = 0; j < numDesignPoints; ++j)
    {
        // C(w_j) = sum c[n] e^{-i w_j n}, with the angle taken from the tables (j n mod 512).
        double re = 0.0, im = 0.0;
        for (int n = 0; n < numTaps; ++n)
        {
            const auto index = (size_t) ((j * n) & (numDesignPoints - 1));
            re += trim[(size_t) n] * cosTable[index];
            im -= trim[(size_t) n] * sinTable[index];
        }

        const auto w = 2.0 * pi * j / numDesignPoints;
        auto h = std::complex<double> (1.0, 0.0);
        for (int k = 0; k < numSections; ++k)
            h *= sections[k].response (w);

        magnitude[(size_t) j] = std::hypot (re, im) * std::abs (h);
    }

    // Frequency sampling: a zero-phase response centred on tap 128. The cosine is even, so
    // each tap pair around the centre is computed once: the response is exactly symmetric.
    for (int k = 0; k <= centre; ++k)
    {
        const auto m = k - centre;
        double sum = 0.0;
        for (int j = 0; j < numDesignPoints; ++j)
            sum += magnitude[(size_t) j] * cosTable[(size_t) ((j * m) & (numDesignPoints - 1))];
        out[(size_t) k] = out[(size_t) (numTaps - 1 - k)] = sum / numDesignPoints;
    }
}

//==============================================================================
void LinearPhaseEqEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    designer.prepare (sampleRate);

    for (auto& h : history)
        h.assign ((size_t) (historyLength + preparedBlockSize), 0.0f);
    fadeScratch.assign ((size_t) preparedBlockSize, 0.0f);
    fadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * sampleRate));

    ring.setSize (2, juce::jmax (preparedBlockSize, numTaps) + 256);

    Taps identity {};
    identity[(size_t) centre] = 1.0;
    install (identity, false);
    designCount = 0;
    reset();
}

void LinearPhaseEqEngine::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    ring.clear();
    written = 0;
    wasActive = false;
    fadeRemaining = 0;
    redesign = true;
    hasDesign = false;
}

bool LinearPhaseEqEngine::movedPast (const Target& a, const Target& b) noexcept
{
    const auto past = [] (float x, float y, float threshold) { return std::abs (x - y) > threshold; };
    constexpr auto db = 0.08f;
    return past (a.eqLowDb, b.eqLowDb, db) || past (a.eqMidDb, b.eqMidDb, db) || past (a.eqHighDb, b.eqHighDb, db)
           || past (a.lowMidDb, b.lowMidDb, db) || past (a.presenceDb, b.presenceDb, db) || past (a.airDb, b.airDb, db)
           || past (a.lowBodyDb, b.lowBodyDb, db) || past (a.highPassHz, b.highPassHz, 1.5f)
           || past (a.presenceHz, b.presenceHz, 4.0f) || past (a.airHz, b.airHz, 6.0f)
           || past (a.presenceQ, b.presenceQ, 0.04f);
}

void LinearPhaseEqEngine::setTarget (const Target& target) noexcept
{
    if (preparedBlockSize == 0 || fadeRemaining > 0)
        return;

    if (! redesign && ! movedPast (target, cached))
        return;

    cached = target;
    redesign = false;
    designer.design (target, designed);
    ++designCount;

    // The first design after a prepare or reset has no sounding response to fade from.
    install (designed, hasDesign);
    hasDesign = true;
}

void LinearPhaseEqEngine::install (const Taps& taps, bool fade) noexcept
{
    const auto slot = fade ? 1 - newest : newest;
    for (size_t k = 0; k < (size_t) numTaps; ++k)
        responses[(size_t) slot][k] = (float) taps[k];
    newest = slot;
    fadeRemaining = fade ? fadeLength : 0;
}

void LinearPhaseEqEngine::convolve (const float* taps, const float* input, float* out, int n) const noexcept
{
    symmetricFir (taps, input, out, n);
}

void LinearPhaseEqEngine::process (juce::AudioBuffer<float>& block, float eqPct,
                                   juce::AudioBuffer<float>& dryCopy) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    jassert (numSamples <= preparedBlockSize);

    if (! wasActive)
    {
        // Coming back starts from silence, not from a dry history of before the pause.
        ring.clear();
        written = 0;
        wasActive = true;
    }

    copyToDry (block, dryCopy);

    const auto ringLength = ring.getNumSamples();
    const auto hasRing = ringLength > 0;
    if (hasRing)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = dryCopy.getReadPointer (ch);
            auto* dryHistory = ring.getWritePointer (ch);
            auto pos = (int) (written % ringLength);
            for (int i = 0; i < numSamples; ++i)
            {
                dryHistory[pos] = in[i];
                if (++pos == ringLength)
                    pos = 0;
            }
        }
    }

    // The wet path. During a fade both responses run and the output moves linearly from the
    // old one to the new one, sample by sample, so the fade does not depend on block sizes.
    const auto fadeStart = fadeRemaining;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& line = history[(size_t) ch];
        auto* out = block.getWritePointer (ch);
        std::copy (out, out + numSamples, line.data() + historyLength);

        convolve (responses[(size_t) newest].data(), line.data(), out, numSamples);

        if (fadeStart > 0)
        {
            auto* old = fadeScratch.data();
            convolve (responses[(size_t) (1 - newest)].data(), line.data(), old, numSamples);
            auto remaining = fadeStart;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto fromOld = remaining > 0 ? (float) remaining / (float) fadeLength : 0.0f;
                out[i] += (old[i] - out[i]) * fromOld;
                if (remaining > 0)
                    --remaining;
            }
        }

        std::copy (line.begin() + numSamples, line.begin() + numSamples + historyLength, line.begin());
    }
    fadeRemaining = juce::jmax (0, fadeStart - numSamples);

    const auto wet = clamp01 (eqPct);
    if (wet < 0.999f && hasRing)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            const auto* undelayed = dryCopy.getReadPointer (ch);
            const auto* dryHistory = ring.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto position = written + i;
                const auto dry = position < latencySamples
                                     ? undelayed[i]
                                     : dryHistory[(int) ((position - latencySamples) % ringLength)];
                out[i] = (1.0f - wet) * dry + wet * out[i];
            }
        }
    }

    written += numSamples;
}
} // namespace orvane
