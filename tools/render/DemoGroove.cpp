/*
 * Builds a mono, fully deterministic beatbox take in memory, then spreads it to stereo.
 * generateDemoGroove walks a sixteenth-note grid and decides from each step's place in the bar and
 * the bar number which voices fire. Each add* voice sums its samples into the shared Take buffer,
 * so overlapping hits mix rather than replace one another. Two fixed-seed xorshift generators
 * supply the noise and the timing and level variation; because every draw happens in a fixed
 * order, the output stays identical only while the order of calls is kept. A filtered hiss is then
 * added, each channel gets its own two delayed copies, and the whole is scaled to a -6 dB peak.
 */
#include "DemoGroove.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane::render
{
namespace
{
    // Two pi in double precision, used for phase increments and for the filter and resonator
    // coefficients.
    constexpr double twoPi = 6.283185307179586;

    /** A fixed-seed generator: the groove must not depend on the machine or the run. */
    class Noise
    {
    public:
        explicit Noise (std::uint32_t seed)
            : state (seed)
        {
        }

        /** Uniform in [-1, 1). */
        float next()
        {
            // Xorshift32 with shifts 13, 17 and 5; a nonzero state never reaches zero, so the
            // sequence does not stall.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The unsigned state divided by 2^31 lies in [0, 2), so subtracting 1 gives [-1, 1);
            // for example, 0x80000000 maps to 0.
            return (float) ((double) state / 2147483648.0 - 1.0);
        }

    private:
        std::uint32_t state;
    };

    /** One-pole smoothing filter, enough to shape noise into breath and lip sounds. */
    struct OnePole
    {
        // Coefficient is 1 - e^(-2π fc / fs); for 2500 Hz at 48 kHz that is about 1 - 0.721 =
        // 0.279.
        OnePole (double cutoffHz, double sampleRate)
            : coefficient ((float) (1.0 - std::exp (-twoPi * cutoffHz / sampleRate)))
        {
        }

        // Every call advances the state, and highPass calls lowPass, so each instance must be fed
        // exactly one sample per output sample.
        float lowPass (float x) { return state += coefficient * (x - state); }
        float highPass (float x) { return x - lowPass (x); }

        float coefficient;
        float state = 0.0f;
    };

    /** Two-pole resonator, for the ringing of the mouth cavity after a click. */
    struct Resonator
    {
        Resonator (double frequencyHz, double decaySeconds, double sampleRate)
        {
            // The pole radius is chosen so the ringing falls by 1/e after decaySeconds, because
            // r^(decaySeconds·fs) = e^-1.
            const auto radius = std::exp (-1.0 / (decaySeconds * sampleRate));
            // With a1 = 2r·cos(w) and a2 = -r², the poles sit at r·e^(±jw), which rings at
            // frequencyHz.
            a1 = (float) (2.0 * radius * std::cos (twoPi * frequencyHz / sampleRate));
            a2 = (float) (-radius * radius);
        }

        float process (float x)
        {
            const auto y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }

        float a1, a2, y1 = 0.0f, y2 = 0.0f;
    };

    struct Take
    {
        std::vector<float> samples;
        double sampleRate;

        // Writes outside the buffer are dropped, so hits that start before sample 0 (negative
        // timing, the K inhale) or run past the end are cut off instead of overrunning.
        void add (juce::int64 start, int index, float value)
        {
            const auto position = start + index;
            if (position >= 0 && position < (juce::int64) samples.size())
                samples[(size_t) position] += value;
        }

        // Truncates to whole samples; 0.45 s at 48 kHz gives 21600.
        int length (double seconds) const { return (int) (seconds * sampleRate); }
    };

    void addKick (Take& take, juce::int64 start, float gain, Noise& noise)
    {
        const auto fs = take.sampleRate;
        OnePole lips (2500.0, fs);
        auto phase = 0.0;
        for (int i = 0; i < take.length (0.45); ++i)
        {
            const auto t = i / fs;
            // A lip "B": the pitch drops fast from the burst into a low thump.
            const auto frequency = 48.0 + 115.0 * std::exp (-t / 0.03);
            // The phase is accumulated rather than computed as sin(2π f t), so it stays continuous
            // while the frequency falls from 163 Hz at t = 0 toward 48 Hz with a 30 ms time
            // constant.
            phase += twoPi * frequency / fs;
            // The min term ramps the body in over 1.5 ms, so the sine does not start with a step.
            const auto body = std::sin (phase) * std::exp (-t / 0.14) * std::min (1.0, t / 0.0015);
            const auto burst = lips.lowPass (noise.next()) * std::exp (-t / 0.005) * 2.2;
            take.add (start, i, gain * (float) (body + burst));
        }
    }

    void addSnare (Take& take, juce::int64 start, float gain, Noise& noise)
    {
        const auto fs = take.sampleRate;
        OnePole low (950.0, fs), high (6500.0, fs);
        auto phase = 0.0;
        for (int i = 0; i < take.length (0.32); ++i)
        {
            const auto t = i / fs;
            // A "Pf" snare: a short tone of the lips under a band of breath noise.
            phase += twoPi * 185.0 / fs;
            const auto tone = 0.35 * std::sin (phase) * std::exp (-t / 0.04);
            // A high-pass at 950 Hz followed by a low-pass at 6500 Hz leaves a band of noise,
            // fading with a 65 ms time constant.
            const auto breath = high.lowPass (low.highPass (noise.next())) * 2.6 * std::exp (-t / 0.065);
            const auto attack = std::min (1.0, t / 0.0008);
            take.add (start, i, gain * (float) ((tone + breath) * attack));
        }
    }

    void addHiHat (Take& take, juce::int64 start, float gain, bool open, Noise& noise)
    {
        const auto fs = take.sampleRate;
        OnePole first (5200.0, fs), second (5200.0, fs);
        // An open hat decays with a 90 ms time constant over 0.3 s; a closed one decays with 28 ms
        // over 0.12 s.
        const auto decay = open ? 0.09 : 0.028;
        for (int i = 0; i < take.length (open ? 0.3 : 0.12); ++i)
        {
            const auto t = i / fs;
            // "ts": a tongue tap followed by a hiss between the teeth.
            const auto hiss = second.highPass (first.highPass (noise.next()));
            const auto envelope = std::min (1.0, t / 0.0015) * std::exp (-t / decay);
            take.add (start, i, gain * (float) (hiss * envelope * 1.8));
        }
    }

    void addInwardK (Take& take, juce::int64 start, float gain, Noise& noise)
    {
        const auto fs = take.sampleRate;
        // The inhale that builds up before the click, then the tongue snapping off the palate,
        // ringing in the mouth at two resonances.
        OnePole inhaleLow (1400.0, fs), inhaleHigh (4200.0, fs);
        const auto inhaleLength = take.length (0.05);
        for (int i = 0; i < inhaleLength; ++i)
        {
            const auto rise = (double) i / inhaleLength;
            const auto air = inhaleHigh.lowPass (inhaleLow.highPass (noise.next()));
            // Written at start - inhaleLength, so the 50 ms of air ends exactly where the click
            // begins; rise squared makes it swell toward the click.
            take.add (start - inhaleLength, i, gain * (float) (air * 0.35 * rise * rise));
        }

        // An impulse into a two-pole resonator peaks near 1 / sin(w); scale each back to 1.
        const auto w1 = twoPi * 1850.0 / fs;
        const auto w2 = twoPi * 3400.0 / fs;
        Resonator mouth1 (1850.0, 0.009, fs), mouth2 (3400.0, 0.006, fs);
        // The 12 ms ringLength only sets how fast the faint noise in the excitation dies away; the
        // jmax guards the division at very low rates.
        const auto ringLength = take.length (0.012);
        for (int i = 0; i < take.length (0.12); ++i)
        {
            const auto excitation =
                (i == 0 ? 1.0f : 0.0f)
                + noise.next() * 0.015f * std::exp (-(float) i / (float) juce::jmax (1, ringLength));
            // Multiplying by sin(w) brings each resonator's impulse peak to about 1 before the 0.7
            // and 0.45 mix weights are applied.
            const auto ring = mouth1.process (excitation) * (float) std::sin (w1) * 0.7f
                              + mouth2.process (excitation) * (float) std::sin (w2) * 0.45f;
            take.add (start, i, gain * ring);
        }
    }

    void addHum (Take& take, juce::int64 start, double seconds, double fundamentalHz, float gain)
    {
        const auto fs = take.sampleRate;
        const auto length = take.length (seconds);
        // Harmonics stay below 3500 Hz and are capped at 40: 98 Hz gives 35, while 73.42 Hz would
        // give 47 and is capped.
        const auto harmonics = juce::jmin (40, (int) (3500.0 / fundamentalHz));

        // Sized harmonics + 1 so that harmonic k indexes directly; element 0 is unused.
        std::vector<double> weights ((size_t) harmonics + 1);
        auto total = 0.0;
        for (int k = 1; k <= harmonics; ++k)
        {
            // A closed-mouth hum: the voice's harmonics fall off, with a nasal bump near 250 Hz.
            const auto f = k * fundamentalHz;
            // The nasal gain peaks at 2.5 at 250 Hz and falls off as a Gaussian with a 120 Hz
            // width.
            const auto nasal = 1.0 + 1.5 * std::exp (-std::pow ((f - 250.0) / 120.0, 2.0));
            weights[(size_t) k] = nasal / std::pow ((double) k, 1.4);
            // Dividing by the sum of the weights later keeps the summed harmonics within [-1, 1].
            total += weights[(size_t) k];
        }

        auto phase = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / fs;
            // A 0.6 % vibrato at 5.2 Hz, faded in over the first 0.3 s.
            const auto vibrato = 1.0 + 0.006 * std::sin (twoPi * 5.2 * t) * std::min (1.0, t / 0.3);
            phase += twoPi * fundamentalHz * vibrato / fs;
            // Wrapping keeps the phase small, so sin(k·phase) stays accurate over long notes.
            if (phase > twoPi)
                phase -= twoPi;

            auto value = 0.0;
            for (int k = 1; k <= harmonics; ++k)
                value += weights[(size_t) k] * std::sin (k * phase);

            // A 30 ms fade-in and an 80 ms fade-out ending at `seconds`.
            const auto envelope = std::min (1.0, t / 0.03) * std::min (1.0, (seconds - t) / 0.08);
            take.add (start, i, gain * (float) (value / total * envelope));
        }
    }
} // namespace

juce::AudioBuffer<float> generateDemoGroove (double sampleRate, double seconds)
{
    // The buffer holds at least one sample, even when seconds·sampleRate is zero or less.
    Take take { std::vector<float> ((size_t) juce::jmax (1.0, seconds * sampleRate), 0.0f), sampleRate };
    // Humanise takes exactly two draws per step, so timing and velocity do not depend on how much
    // noise the voices before them consumed.
    Noise noise (0x0A11CE5Du), humanise (0x5EEDBEEFu);

    constexpr double bpm = 96.0;
    // One step is 60 / 96 / 4 = 0.15625 s, so the default 20 s yields 128 steps, which is 8 bars.
    const auto step = 60.0 / bpm / 4.0; // sixteenth notes
    const auto totalSteps = (int) (seconds / step);

    // Hummed bass notes, two per bar (Hz): the voice sits low under the drums.
    constexpr double bassLine[] { 98.0, 87.31, 98.0, 73.42, 98.0, 87.31, 110.0, 82.41 };

    for (int s = 0; s < totalSteps; ++s)
    {
        const auto bar = s / 16;
        const auto position = s % 16;
        const auto timing = humanise.next() * 0.003; // a human is a few milliseconds off the grid
        // The ±3 ms offset can make step 0 start before sample 0; Take::add drops those samples.
        const auto start = (juce::int64) std::llround ((s * step + timing) * sampleRate);
        // Velocity ranges from 0.88 to 1.12.
        const auto velocity = 1.0f + 0.12f * humanise.next();

        // Kicks fall on steps 0 and 7, plus step 10 in odd bars; the snare on 12 gives way to the
        // inward K in every fourth bar; hats fall on 2, 6, 10 and 14, plus 15 in odd bars; the
        // step-14 hat is open in bars 1, 5, and so on.
        const auto kick = position == 0 || position == 7 || (position == 10 && bar % 2 == 1);
        const auto snare = position == 4 || (position == 12 && bar % 4 != 3);
        const auto inwardK = position == 12 && bar % 4 == 3;
        const auto hat = position % 4 == 2 || (bar % 2 == 1 && position == 15);

        if (kick)
            addKick (take, start, 0.62f * velocity, noise);
        if (snare)
            addSnare (take, start, 0.34f * velocity, noise);
        if (inwardK)
            addInwardK (take, start, 0.9f * velocity, noise);
        if (hat)
            addHiHat (take, start, 0.16f * velocity, position == 14 && bar % 4 == 1, noise);

        if (position == 1 || position == 9)
        {
            // The index cycles through the 8-note line every 4 bars; for example, bar 1 at
            // position 9 gives index 3, which is 73.42 Hz.
            const auto note = bassLine[(size_t) ((bar * 2 + position / 8) % 8)];
            // A note lasts 5.5 steps (about 0.86 s), ending before the next note starts 8 steps
            // later.
            addHum (take, start, step * 5.5, note, 0.16f * velocity);
        }
    }

    // A quiet room: microphone hiss, then two first reflections per side for some width.
    OnePole hissFilter (9000.0, sampleRate);
    // The hiss draws from the same generator after all the hits, so its samples follow on from the
    // voices' draws.
    for (auto& sample : take.samples)
        sample += hissFilter.lowPass (noise.next()) * 0.0012f;

    const auto length = (int) take.samples.size();
    juce::AudioBuffer<float> result (2, length);
    // Each channel has different delays, which decorrelates left from right; for example, 0.0071 s
    // at 48 kHz is 341 samples.
    const struct
    {
        double delaySeconds;
        float gain;
    } reflections[2][2] { { { 0.0071, 0.14f }, { 0.0163, 0.08f } }, { { 0.0089, 0.13f }, { 0.0191, 0.07f } } };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = result.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
            out[i] = take.samples[(size_t) i];

        for (const auto& reflection : reflections[ch])
        {
            const auto delay = (int) std::lround (reflection.delaySeconds * sampleRate);
            // The reflections read the dry mono take, not `out`, so they do not feed one another;
            // the first `delay` samples get none.
            for (int i = length - 1; i >= delay; --i)
                out[i] += reflection.gain * take.samples[(size_t) (i - delay)];
        }
    }

    // Scales so that the loudest sample lands at -6 dB (gain 0.501 / peak); a silent buffer is
    // left unscaled.
    const auto peak = result.getMagnitude (0, length);
    if (peak > 0.0f)
        result.applyGain (juce::Decibels::decibelsToGain (-6.0f) / peak);

    return result;
}
} // namespace orvane::render
