/*
 * Turns a set of tone and trim settings into one 257-tap linear-phase FIR and runs it over stereo
 * blocks, blending the result with a dry signal delayed by the same 128 samples. Designer::prepare
 * builds crossover lowpasses, angle tables, the three trim bands' responses and a bit-reversal
 * table once per rate. Designer::design then multiplies the trims' magnitude by the analog-style
 * tone sections' magnitude and frequency-samples the product into taps. The engine keeps two
 * response slots. setTarget designs into the spare slot and starts a per-sample crossfade, and
 * process convolves through a per-channel history line and mixes in the delayed dry ring. prepare
 * must run before setTarget and process, which both return early while preparedBlockSize is 0.
 */
#include "dsp/tone/LinearPhaseEqEngine.h"

#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/tone/VoiceTone.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DryCopy.h"
#include "dsp/tone/SymmetricFir.h"
#include "dsp/tone/VoiceTone.h"

#include <cmath>

namespace orvane
{
// The three trims come from the chain snapshot and the rest from the tone targets, narrowed to
// float. presenceQ is the fixed ToneTargets constant, so it never differs between two targets.
LinearPhaseEqEngine::Target LinearPhaseEqEngine::Target::from (const PieceView& piece, const ToneTargets& tone) noexcept
{
    const auto& s = piece.snapshot;
    Target target;
    target.eqLowDb = s.eqLowDb;
    target.eqMidDb = s.eqMidDb;
    target.eqHighDb = s.eqHighDb;
    target.highPassHz = (float) tone.highPassHz;
    target.lowMidDb = (float) tone.lowMidDb;
    target.presenceHz = (float) tone.presenceHz;
    target.presenceQ = (float) ToneTargets::presenceQ;
    target.presenceDb = (float) tone.presenceDb;
    target.airHz = (float) tone.airHz;
    target.airDb = (float) tone.airDb;
    target.lowBodyDb = (float) tone.lowBodyDb;
    return target;
}

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // The FIR's centre tap, 128, is where the unit impulse sits and where the even taps mirror.
    constexpr int centre = LinearPhaseEqEngine::latencySamples;
    // The 256 samples before each block that a 257-tap convolution needs.
    constexpr int historyLength = LinearPhaseEqEngine::numTaps - 1;
    // The design and the convolution kernel must agree on one length, since the kernel reads
    // exactly this many taps and this much history.
    static_assert (symmetricfir::numTaps == LinearPhaseEqEngine::numTaps, "one FIR length");

    // Fills taps with a Hann-windowed sinc lowpass of normalised cutoff f centred on tap 128. For
    // example, 220 Hz at 44.1 kHz gives f of about 0.005.
    void windowedSinc (double cutoffHz, double sampleRate, LinearPhaseEqEngine::Taps& taps) noexcept
    {
        const auto f = cutoffHz / sampleRate;
        double sum = 0.0;
        for (int n = 0; n < LinearPhaseEqEngine::numTaps; ++n)
        {
            const auto m = n - centre;
            const auto sinc = m == 0 ? 2.0 * f : std::sin (2.0 * pi * f * m) / (pi * m);
            // The window spans n = 0..256 over 256 steps, so both end taps are zero and tap 128
            // gets weight 1.
            const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * n / 256.0);
            taps[(size_t) n] = sinc * window;
            sum += taps[(size_t) n];
        }

        // Scaling the taps to sum to 1 makes the DC gain exactly unity. A sum at or below 1e-6 is
        // left unscaled.
        if (sum > 1.0e-6)
            for (auto& t : taps)
                t /= sum;
    }
} // namespace

//==============================================================================
void LinearPhaseEqEngine::Designer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The crossovers are held at or below 0.45 of the rate. At 8 kHz the 3600 Hz corner stays
    // 3600, but at 6 kHz it becomes 2700.
    windowedSinc (std::min (0.45 * sampleRate, 220.0), sampleRate, lowPass1);
    windowedSinc (std::min (0.45 * sampleRate, 3600.0), sampleRate, lowPass2);
    for (int j = 0; j < numDesignPoints; ++j)
    {
        cosTable[(size_t) j] = std::cos (2.0 * pi * j / numDesignPoints);
        sinTable[(size_t) j] = std::sin (2.0 * pi * j / numDesignPoints);
    }

    // The trim bands' responses B(w_j) = sum b[n] e^{-i w_j n}, with the angle taken from
    // the tables (j n mod 512). M_j is even in j, so only j = 0..256 are needed.
    for (int band = 0; band < 3; ++band)
    {
        // The three bands are LP1, LP2 - LP1 and delta - LP2. They add up to the delta at tap 128,
        // so equal gains g on all three give g times a pure 128-sample delay.
        for (int j = 0; j < numHalfPoints; ++j)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < numTaps; ++n)
            {
                const auto d = n == centre ? 1.0 : 0.0;
                const auto lp1 = lowPass1[(size_t) n], lp2 = lowPass2[(size_t) n];
                const auto tap = band == 0 ? lp1 : (band == 1 ? lp2 - lp1 : d - lp2);
                // With 512 points, j n mod 512 is the same as j n & 511. For example, j = 3 and n
                // = 200 give 600 & 511 = 88, the same angle as 600 steps.
                const auto index = (size_t) ((j * n) & (numDesignPoints - 1));
                re += tap * cosTable[index];
                im -= tap * sinTable[index];
            }
            bandRe[(size_t) band][(size_t) j] = re;
            bandIm[(size_t) band][(size_t) j] = im;
        }
    }

    for (int j = 0; j < numHalfPoints; ++j)
    {
        // These are the angles of 2 w_j for the z^-2 terms. At j = 256 the index 512 & 511 wraps
        // to 0.
        cos2[(size_t) j] = cosTable[(size_t) ((2 * j) & (numDesignPoints - 1))];
        sin2[(size_t) j] = sinTable[(size_t) ((2 * j) & (numDesignPoints - 1))];
    }

    // This is the 8-bit reversal for the 256-point FFT. For example, n = 1 maps to 128 and n = 3
    // maps to 192, so every result fits a uint8.
    for (int n = 0; n < fftSize; ++n)
    {
        int reversed = 0;
        for (int bit = 1, mirror = fftSize / 2; bit < fftSize; bit <<= 1, mirror >>= 1)
            if ((n & bit) != 0)
                reversed |= mirror;
        bitReversed[(size_t) n] = (std::uint8_t) reversed;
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
    // The tone sections as the analog bank designs them, at this rate.
    ToneTargets tone;
    // Only these two fields are filled, because secondHighPass() and lowBodyActive() are decided
    // from them here.
    tone.highPassHz = t.highPassHz;
    tone.lowBodyDb = t.lowBodyDb;

    // This holds up to six sections: the high-pass, an optional second copy of it, an optional low
    // body peak, the low-mid peak, the presence peak and the air shelf.
    BiquadCoefficients sections[6];
    int numSections = 0;
    const auto sr = sampleRate;
    sections[numSections++] = cookbook::highPass (sr, t.highPassHz, ToneTargets::highPassQ);
    // Repeating section 0 applies its squared magnitude twice, which matches a cascade of two
    // identical high-passes.
    if (tone.secondHighPass())
        sections[numSections++] = sections[0];
    if (tone.lowBodyActive())
        sections[numSections++] = cookbook::peak (sr, ToneTargets::lowBodyHz, ToneTargets::lowBodyQ, t.lowBodyDb);
    sections[numSections++] = cookbook::peak (sr, ToneTargets::lowMidHz, ToneTargets::lowMidQ, t.lowMidDb);
    sections[numSections++] = cookbook::peak (sr, t.presenceHz, t.presenceQ, t.presenceDb);
    sections[numSections++] = cookbook::highShelf (sr, t.airHz, ToneTargets::airSlope, t.airDb);

    // |C(w_j)|^2 of the trim FIR, from the bands' responses weighted by their gains.
    const auto gL = gainFromDb ((double) t.eqLowDb), gM = gainFromDb ((double) t.eqMidDb),
               gH = gainFromDb ((double) t.eqHighDb);
    for (size_t j = 0; j < (size_t) numHalfPoints; ++j)
    {
        // The trim FIR is linear in its band gains, so its response is the gain-weighted sum of
        // the band responses that prepare stored.
        const auto re = gL * bandRe[0][j] + gM * bandRe[1][j] + gH * bandRe[2][j];
        const auto im = gL * bandIm[0][j] + gM * bandIm[1][j] + gH * bandIm[2][j];
        numerator[j] = re * re + im * im;
        // The denominator starts at 1 so that the first section's product is its own squared pole
        // magnitude.
        denominator[j] = 1.0;
    }

    // |H(w_j)|^2 of each section: |b0 + b1 z^-1 + b2 z^-2|^2 / |1 + a1 z^-1 + a2 z^-2|^2 with
    // z = e^{i w_j}. The squares multiply up, and one square root per point gives M_j.
    for (int k = 0; k < numSections; ++k)
    {
        const auto s = sections[k];
        for (size_t j = 0; j < (size_t) numHalfPoints; ++j)
        {
            const auto c1 = cosTable[j], s1 = sinTable[j], c2 = cos2[j], s2 = sin2[j];
            // The true imaginary parts are -(b1 sin w + b2 sin 2w) and -(a1 sin w + a2 sin 2w).
            // The sign drops out once each is squared.
            const auto bRe = s.b0 + s.b1 * c1 + s.b2 * c2, bIm = s.b1 * s1 + s.b2 * s2;
            const auto aRe = 1.0 + s.a1 * c1 + s.a2 * c2, aIm = s.a1 * s1 + s.a2 * s2;
            numerator[j] *= bRe * bRe + bIm * bIm;
            denominator[j] *= aRe * aRe + aIm * aIm;
        }
    }

    for (size_t j = 0; j < (size_t) numHalfPoints; ++j)
        magnitude[j] = std::sqrt (numerator[j] / denominator[j]);

    frequencySample (out);
}

void LinearPhaseEqEngine::Designer::frequencySample (Taps& out) noexcept
{
    // h[128 + m] = h[128 - m] = (1 / 512) sum_j M_j cos(w_j m) = X_m / 512, where X is the
    // 512-point DFT of the even sequence M (real, since M is real and even). The real
    // sequence is packed as z_n = M_2n + i M_2n+1 into a 256-point FFT, and X_m is unpacked
    // from Z_m and Z_256-m.
    const auto sample = [this] (int j) { return magnitude[(size_t) (j < numHalfPoints ? j : numDesignPoints - j)]; };
    for (int n = 0; n < fftSize; ++n)
    {
        // The samples are stored in bit-reversed order, so the in-place butterflies below leave Z
        // in natural order.
        const auto slot = (size_t) bitReversed[(size_t) n];
        fftRe[slot] = sample (2 * n);
        fftIm[slot] = sample (2 * n + 1);
    }

    // Radix-2 decimation in time; the twiddle e^{-2 pi i k / size} is table entry k 512 / size.
    for (int size = 2; size <= fftSize; size *= 2)
    {
        // A stage of this size needs twiddle angles 2 pi k / size, which are table entries k *
        // (512 / size). At size 256 the stride is 2 and k runs to 127.
        const auto half = size / 2, stride = numDesignPoints / size;
        for (int start = 0; start < fftSize; start += size)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto wRe = cosTable[(size_t) (k * stride)], wIm = -sinTable[(size_t) (k * stride)];
                const auto a = (size_t) (start + k), b = a + (size_t) half;
                const auto tRe = fftRe[b] * wRe - fftIm[b] * wIm;
                const auto tIm = fftRe[b] * wIm + fftIm[b] * wRe;
                fftRe[b] = fftRe[a] - tRe;
                fftIm[b] = fftIm[a] - tIm;
                fftRe[a] += tRe;
                fftIm[a] += tIm;
            }
        }
    }

    // X_m = E_m + e^{-2 pi i m / 512} O_m, with E and O the transforms of the even and odd
    // samples: E_m = (Z_m + conj Z_256-m) / 2, O_m = (Z_m - conj Z_256-m) / 2i.
    for (int m = 0; m <= centre; ++m)
    {
        const auto a = fftRe[(size_t) m], b = fftIm[(size_t) m];
        // This is Z_256-m with index 256 read as 0. For example, m = 0 pairs with 0, and m = 128
        // pairs with itself.
        const auto mirror = (size_t) ((fftSize - m) & (fftSize - 1));
        const auto c = fftRe[mirror], d = fftIm[mirror];
        // This line is the real part of E_m + e^{-2 pi i m / 512} O_m, written out with a, b = Z_m
        // and c, d = Z_256-m. It is all the taps need, since X is real.
        const auto x = 0.5 * ((a + c) + cosTable[(size_t) m] * (b + d) - sinTable[(size_t) m] * (a - c));
        // Dividing by 512 is the inverse DFT's scale. Each m fills the mirrored pair of taps, and
        // m = 0 writes tap 128 twice.
        out[(size_t) (centre - m)] = out[(size_t) (centre + m)] = x / numDesignPoints;
    }
}

//==============================================================================
void LinearPhaseEqEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // A block size of 0 or less is raised to 1, so preparedBlockSize is nonzero from here on and
    // process and setTarget can run.
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    designer.prepare (sampleRate);

    for (auto& h : history)
        h.assign ((size_t) (historyLength + preparedBlockSize), 0.0f);
    fadeScratch.assign ((size_t) preparedBlockSize, 0.0f);
    // The fade length is 0.05 s in samples, for example 2400 at 48 kHz. It is at least 1 so that
    // the division in process never sees 0.
    fadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * sampleRate));

    // The ring is at least as long as the larger of the block and 257, plus 256. That exceeds the
    // 128-sample delay plus any block, so a block's writes never overwrite the delayed samples it
    // still reads.
    ring.setSize (2, juce::jmax (preparedBlockSize, numTaps) + 256);

    Taps identity {};
    identity[(size_t) centre] = 1.0;
    // Installing without a fade writes the identity into the sounding slot, so process delays by
    // exactly 128 samples until a design arrives.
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
    // Clearing hasDesign makes the next design install without a fade. Setting redesign makes
    // setTarget design even if the target equals cached.
    redesign = true;
    hasDesign = false;
}

bool LinearPhaseEqEngine::movedPast (const Target& a, const Target& b) noexcept
{
    // Each field counts as moved only when it differs by more than its own threshold: 0.08 dB for
    // gains, 1.5, 4 and 6 Hz for the three corners, and 0.04 for the Q.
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
    // During a fade the call returns before cached is updated. The next call after the fade then
    // compares against the old cached target and designs if the target is still far from it.
    if (preparedBlockSize == 0 || fadeRemaining > 0)
        return;

    if (! redesign && ! movedPast (target, cached))
        return;

    cached = target;
    redesign = false;
    // The design runs on the calling thread into designed, a member array, so no allocation
    // happens here.
    designer.design (target, designed);
    ++designCount;

    // The first design after a prepare or reset has no sounding response to fade from.
    install (designed, hasDesign);
    hasDesign = true;
}

void LinearPhaseEqEngine::install (const Taps& taps, bool fade) noexcept
{
    // A fade writes the new taps into the other slot and leaves the old taps there to fade from.
    // Without a fade, the sounding slot is overwritten in place.
    const auto slot = fade ? 1 - newest : newest;
    for (size_t k = 0; k < (size_t) numTaps; ++k)
        responses[(size_t) slot][k] = (float) taps[k];
    newest = slot;
    // Starting a fade blocks further designs, because setTarget returns while fadeRemaining is
    // above 0.
    fadeRemaining = fade ? fadeLength : 0;
}

void LinearPhaseEqEngine::convolve (const float* taps, const float* input, float* out, int n) const noexcept
{
    symmetricfir::run (taps, input, out, n);
}

void LinearPhaseEqEngine::process (juce::AudioBuffer<float>& block, float eqMix,
                                   juce::AudioBuffer<float>& dryCopy) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    jassert (numSamples <= preparedBlockSize);

    // wasActive is cleared by reset and by markInactive. The reset to written = 0 sends the first
    // 128 mixed samples to the undelayed branch below.
    if (! wasActive)
    {
        // Coming back starts from silence, not from a dry history of before the pause.
        ring.clear();
        written = 0;
        wasActive = true;
    }

    // dryCopy is read after this call both as the ring's input and as the undelayed dry signal.
    copyToDry (block, dryCopy);

    const auto ringLength = ring.getNumSamples();
    const auto hasRing = ringLength > 0;
    if (hasRing)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = dryCopy.getReadPointer (ch);
            auto* dryHistory = ring.getWritePointer (ch);
            // This continues the ring where the previous block stopped, wrapping at ringLength.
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
        // The block goes behind the 256 saved samples, so the line is exactly the layout the
        // kernel expects.
        std::copy (out, out + numSamples, line.data() + historyLength);

        convolve (responses[(size_t) newest].data(), line.data(), out, numSamples);

        if (fadeStart > 0)
        {
            auto* old = fadeScratch.data();
            convolve (responses[(size_t) (1 - newest)].data(), line.data(), old, numSamples);
            auto remaining = fadeStart;
            for (int i = 0; i < numSamples; ++i)
            {
                // The old response's weight falls linearly from fadeStart / fadeLength to 0. For
                // example, with fadeLength 2400 and 512-sample blocks, the first block moves from
                // weight 1 to about 0.79, and the fade ends within the fifth block.
                const auto fromOld = remaining > 0 ? (float) remaining / (float) fadeLength : 0.0f;
                out[i] += (old[i] - out[i]) * fromOld;
                if (remaining > 0)
                    --remaining;
            }
        }

        // The last 256 samples of the line move to the front as the next block's history.
        std::copy (line.begin() + numSamples, line.begin() + numSamples + historyLength, line.begin());
    }
    fadeRemaining = juce::jmax (0, fadeStart - numSamples);

    const auto wet = clamp01 (eqMix);
    // At 0.999 or above the output stays fully wet and the dry path is skipped.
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
                // position counts samples since activation. Once it reaches 128, the dry signal is
                // read 128 samples back. For example, written = 1000 and i = 0 read stored sample
                // 872, which matches the FIR's 128-sample latency.
                const auto dry = position < latencySamples
                                     ? undelayed[i]
                                     : dryHistory[(int) ((position - latencySamples) % ringLength)];
                out[i] = (1.0f - wet) * dry + wet * out[i];
            }
        }
    }

    // written advances only after the reads above, because they index from the block's first
    // sample.
    written += numSamples;
}
} // namespace orvane
