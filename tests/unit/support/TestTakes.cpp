/*
 * Builds deterministic synthetic stereo test takes: beatbox-like grooves, plus square, sine and
 * swept-sine signals. groove() first writes a mono mix of events (kick, snare, inward K, hi-hat,
 * hummed bass) on a sixteenth-note grid, with jitter drawn from its own generator. It then spreads
 * the mix to two channels with early reflections, normalises the peak, and adds a hiss floor,
 * optional clipping, DC offset and a silenced right channel, in that order. Take's level helpers
 * act on both channels together. corpus() returns a fixed set of named grooves that differ in
 * their options and seeds.
 */
#include "support/TestTakes.h"

#include <algorithm>
#include <cmath>

namespace testtakes
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    /** xorshift32: the same numbers everywhere. */
    class Noise
    {
    public:
        // A zero state would stay zero under xorshift forever, so a zero seed is replaced.
        explicit Noise (std::uint32_t seed)
            : state (seed == 0 ? 0x9E3779B9u : seed)
        {
        }

        /** Uniform in [-1, 1). */
        double next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The state is never zero for a nonzero seed, so the value lies in (-1, 1).
            return (double) state / 2147483648.0 - 1.0;
        }

    private:
        std::uint32_t state;
    };

    /** One-pole low-pass and its complementary high-pass, to colour noise. */
    struct OnePole
    {
        OnePole (double hz, double sampleRate)
            : a (1.0 - std::exp (-twoPi * hz / sampleRate))
        {
        }

        // The state s is shared by low() and high(), so one OnePole should feed only one of them
        // per sample.
        double low (double x) noexcept { return s += a * (x - s); }
        double high (double x) noexcept { return x - low (x); }

        double a, s = 0.0;
    };

    /** Adds length samples of f (i, t) into mono from start on, clipped to the take. */
    template <typename F>
    void addEvent (std::vector<double>& mono, double sampleRate, long start, double seconds, F&& f)
    {
        const auto length = (long) (seconds * sampleRate);
        for (long i = 0; i < length; ++i)
        {
            const auto at = start + i;
            // An early start from timing jitter can be negative; those samples are skipped, and
            // the loop stops at the first sample past the end.
            if (at >= 0 && at < (long) mono.size())
                mono[(size_t) at] += f (i, (double) i / sampleRate);
            else if (at >= (long) mono.size())
                break;
        }
    }
} // namespace

float Take::samplePeak() const noexcept
{
    auto peak = 0.0f;
    // The peak is taken over both channels together, so normalising keeps their balance.
    for (const auto* channel : { &left, &right })
        for (const auto x : *channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

void Take::applyGain (float gain) noexcept
{
    for (auto* channel : { &left, &right })
        for (auto& x : *channel)
            x *= gain;
}

void Take::normaliseTo (double peakDb) noexcept
{
    const auto peak = samplePeak();
    // A silent take is left as it is rather than divided by zero. For example, peakDb -6 with a
    // peak of 0.8 gives a gain of 0.501 / 0.8 ≈ 0.627.
    if (peak > 0.0f)
        applyGain ((float) (std::pow (10.0, peakDb / 20.0) / peak));
}

void Take::driveIntoClip (double driveDb) noexcept
{
    // At 6 dB the gain is about 1.995, so anything above about 0.501 ends up at ±1.
    const auto gain = (float) std::pow (10.0, driveDb / 20.0);
    for (auto* channel : { &left, &right })
        for (auto& x : *channel)
            x = std::clamp (x * gain, -1.0f, 1.0f);
}

Take& Take::withSilenceAfter (double seconds)
{
    // A negative length adds nothing; the fraction of a sample is dropped. The take is returned so
    // calls can be chained.
    const auto extra = (size_t) std::max (0.0, seconds * sampleRate);
    left.resize (left.size() + extra, 0.0f);
    right.resize (right.size() + extra, 0.0f);
    return *this;
}

Take groove (double sampleRate, const GrooveOptions& o)
{
    const auto numSamples = (size_t) std::max (1.0, o.seconds * sampleRate);
    std::vector<double> mono (numSamples, 0.0);
    // Every event draws from noise in order, so adding or moving an event changes all the noise
    // after it. The jitter comes from feel, which is kept separate.
    Noise noise (o.seed * 2654435761u + 17u), feel (o.seed * 40503u + 3u);

    // One step is a sixteenth note: at 120 bpm, 60 / 120 / 4 = 0.125 s.
    const auto step = 60.0 / o.bpm / 4.0;
    const auto steps = (int) (o.seconds / step);
    const double bass[] = { 98.0, 87.31, 73.42, 82.41 };

    for (int s = 0; s < steps; ++s)
    {
        const auto bar = s / 16, position = s % 16;
        // feel is drawn twice on every step, even when no event plays, so each step's timing and
        // velocity stay the same whatever events the other steps hold. Timing moves by up to ±4 ms
        // and velocity by up to ±15%.
        const auto start = (long) std::lround ((s * step + 0.004 * feel.next()) * sampleRate);
        const auto velocity = 1.0 + 0.15 * feel.next();

        if (position == 0 || position == 7 || (position == 10 && bar % 2 == 1))
        {
            // A lip kick: a low thump whose pitch falls from the burst, and the burst's click.
            OnePole lips (2200.0, sampleRate);
            auto phase = 0.0;
            const auto gain = 0.7 * velocity * o.kickWeight;
            addEvent (mono, sampleRate, start, 0.4,
                      [&] (long, double t)
                      {
                          // The phase is accumulated so the pitch glides smoothly from 160 Hz down
                          // to 50 Hz with a 30 ms time constant. The body fades in over 1.5 ms.
                          phase += twoPi * (50.0 + 110.0 * std::exp (-t / 0.03)) / sampleRate;
                          const auto body = std::sin (phase) * std::exp (-t / 0.13) * std::min (1.0, t / 0.0015);
                          const auto click = lips.low (noise.next()) * 2.0 * std::exp (-t / 0.006);
                          return gain * (body + click);
                      });
        }

        if (position == 4 || (position == 12 && bar % 4 != 3))
        {
            // A "Pf" snare: breath noise in a band and a short lip tone.
            OnePole low (900.0, sampleRate), high (7000.0, sampleRate);
            auto phase = 0.0;
            const auto gain = 0.4 * velocity;
            addEvent (mono, sampleRate, start, 0.3,
                      [&] (long, double t)
                      {
                          phase += twoPi * 190.0 / sampleRate;
                          const auto tone = 0.4 * std::sin (phase) * std::exp (-t / 0.035);
                          // A high-pass at 900 Hz followed by a low-pass at 7 kHz leaves the
                          // breath in that band.
                          const auto breath = 2.5 * high.low (low.high (noise.next())) * std::exp (-t / 0.06);
                          return gain * (tone + breath) * std::min (1.0, t / 0.0008);
                      });
        }

        // On every fourth bar this K takes the place of the snare on step 12.
        if (position == 12 && bar % 4 == 3)
        {
            // An inward K: a sharp click ringing at two mouth resonances.
            const auto gain = 0.8 * velocity;
            addEvent (mono, sampleRate, start, 0.05,
                      [&] (long, double t)
                      {
                          return gain
                                 * (0.7 * std::sin (twoPi * 1850.0 * t) * std::exp (-t / 0.008)
                                    + 0.45 * std::sin (twoPi * 3400.0 * t) * std::exp (-t / 0.005));
                      });
        }

        // The hi-hat plays on steps 2, 6, 10 and 14; the one on step 14 rings longer (80 ms decay,
        // 0.25 s long).
        if (position % 4 == 2)
        {
            // A hi-hat: a hiss between the teeth, high-passed twice.
            OnePole first (5500.0, sampleRate), second (5500.0, sampleRate);
            const auto gain = 0.25 * velocity;
            const auto decay = position == 14 ? 0.08 : 0.025;
            addEvent (mono, sampleRate, start, position == 14 ? 0.25 : 0.1,
                      [&] (long, double t) {
                          return gain * 1.8 * second.high (first.high (noise.next())) * std::min (1.0, t / 0.001)
                                 * std::exp (-t / decay);
                      });
        }

        if (position == 1 || position == 9)
        {
            // A hummed bass note: a few harmonics falling off, with a slow swell.
            const auto f0 = bass[(size_t) ((bar * 2 + position / 8) % 4)];
            const auto length = step * 5.5;
            const auto gain = 0.18 * velocity;
            addEvent (mono, sampleRate, start, length,
                      [&] (long, double t)
                      {
                          auto value = 0.0;
                          for (int k = 1; k <= 8; ++k)
                              value += std::sin (twoPi * k * f0 * t) / std::pow ((double) k, 1.3);
                          // The note fades in over 30 ms and out over the last 60 ms. addEvent
                          // truncates the length, so t stays below length and the fade never turns
                          // negative.
                          const auto envelope = std::min (1.0, t / 0.03) * std::min (1.0, (length - t) / 0.06);
                          return gain * 0.45 * value * envelope;
                      });
        }
    }

    Take take;
    take.sampleRate = sampleRate;
    take.left.assign (numSamples, 0.0f);
    take.right.assign (numSamples, 0.0f);

    // Two early reflections per side give the stereo a room; mono has none.
    const struct
    {
        double seconds, gain;
    } reflections[2][2] = { { { 0.0067, 0.15 }, { 0.0171, 0.07 } }, { { 0.0093, 0.13 }, { 0.0187, 0.08 } } };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& out = ch == 0 ? take.left : take.right;
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto value = mono[i];
            if (! o.mono)
                for (const auto& r : reflections[ch])
                {
                    // For example, at 48 kHz the left reflections fall 322 and 821 samples late.
                    // Samples before the delay get no reflection.
                    const auto delay = (size_t) std::lround (r.seconds * sampleRate);
                    if (i >= delay)
                        value += r.gain * mono[i - delay];
                }
            out[i] = (float) value;
        }
    }

    // The hiss is added after normalising, so its level is set against full scale and is not
    // scaled with the take. The final peak can therefore rise a little above peakDb.
    take.normaliseTo (o.peakDb);

    const auto floorGain = std::pow (10.0, o.noiseFloorDb / 20.0);
    OnePole hissLeft (9000.0, sampleRate), hissRight (9000.0, sampleRate);
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto hiss = hissLeft.low (noise.next());
        take.left[i] += (float) (floorGain * hiss);
        // In mono both channels get the same hiss sample, so they stay identical.
        take.right[i] += (float) (floorGain * (o.mono ? hiss : hissRight.low (noise.next())));
    }

    if (o.driveDb > 0.0)
        take.driveIntoClip (o.driveDb);

    for (size_t i = 0; i < numSamples; ++i)
    {
        take.left[i] += (float) o.dcOffset;
        // The offset is added after clipping. A one-sided take zeroes the right channel last, so
        // it stays silent whatever the offset and floor.
        take.right[i] = o.oneSided ? 0.0f : take.right[i] + (float) o.dcOffset;
    }
    return take;
}

Take square (double sampleRate, double seconds, double hz, double amplitude)
{
    Take take;
    take.sampleRate = sampleRate;
    const auto numSamples = (size_t) (seconds * sampleRate);
    take.left.resize (numSamples);
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto cycles = (double) i * hz / sampleRate;
        // The wave starts high. At 44.1 kHz and 100 Hz, samples 0 to 220 are +amplitude (220 × 100
        // / 44100 ≈ 0.499) and samples 221 to 440 are -amplitude.
        take.left[i] = (float) (cycles - std::floor (cycles) < 0.5 ? amplitude : -amplitude);
    }
    take.right = take.left;
    return take;
}

Take sweep (double sampleRate, double seconds, double fromHz, double toHz, double amplitude)
{
    Take take;
    take.sampleRate = sampleRate;
    const auto numSamples = (size_t) (seconds * sampleRate);
    take.left.resize (numSamples);
    take.right.resize (numSamples);
    const auto rate = std::log (toHz / fromHz) / seconds;
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / sampleRate;
        // The phase is the integral of fromHz·e^(rate·t), so the frequency rises exponentially
        // from fromHz to toHz. For example, a 20 Hz to 20 kHz sweep over 10 s is near 632 Hz at 5
        // s.
        const auto phase = twoPi * fromHz * (std::exp (rate * t) - 1.0) / rate;
        take.left[i] = (float) (amplitude * std::sin (phase));
        // The right channel lags the left by a quarter turn (90°).
        take.right[i] = (float) (amplitude * std::sin (phase - 0.25 * twoPi));
    }
    return take;
}

Take sine (double sampleRate, double seconds, double hz, double amplitude, double phase)
{
    Take take;
    take.sampleRate = sampleRate;
    const auto numSamples = (size_t) (seconds * sampleRate);
    take.left.resize (numSamples);
    for (size_t i = 0; i < numSamples; ++i)
        take.left[i] = (float) (amplitude * std::sin (twoPi * hz * (double) i / sampleRate + phase));
    take.right = take.left;
    return take;
}

std::vector<NamedTake> corpus (double sampleRate, double seconds)
{
    // Only the length is forced here; every other option comes from the entry below it.
    const auto make = [&] (const char* name, GrooveOptions o)
    {
        o.seconds = seconds;
        return NamedTake { name, groove (sampleRate, o) };
    };

    // normal keeps GrooveOptions' defaults. Each other entry changes only the fields set under it,
    // plus its own seed so its noise differs.
    GrooveOptions normal;
    GrooveOptions hot;
    hot.peakDb = -0.5;
    hot.seed = 2;
    GrooveOptions clipped;
    clipped.peakDb = 0.0;
    clipped.driveDb = 6.0;
    clipped.seed = 3;
    GrooveOptions crushed;
    crushed.peakDb = 0.0;
    crushed.driveDb = 12.0;
    crushed.seed = 4;
    GrooveOptions quiet;
    quiet.peakDb = -24.0;
    quiet.noiseFloorDb = -75.0;
    quiet.seed = 5;
    GrooveOptions noisy;
    noisy.peakDb = -4.0;
    noisy.noiseFloorDb = -32.0;
    noisy.seed = 6;
    GrooveOptions mono;
    mono.peakDb = -3.0;
    mono.mono = true;
    mono.seed = 7;
    GrooveOptions oneSided;
    oneSided.peakDb = -2.0;
    oneSided.oneSided = true;
    oneSided.seed = 8;
    GrooveOptions offset;
    offset.peakDb = -6.0;
    offset.dcOffset = 0.04;
    offset.seed = 9;
    GrooveOptions busy;
    busy.bpm = 132.0;
    busy.peakDb = -1.0;
    busy.seed = 10;
    GrooveOptions heavyKick;
    heavyKick.kickWeight = 2.2;
    heavyKick.peakDb = -1.5;
    heavyKick.driveDb = 2.0;
    heavyKick.seed = 11;

    return {
        make ("groove", normal),    make ("hot", hot),     make ("clipped", clipped),     make ("crushed", crushed),
        make ("quiet", quiet),      make ("noisy", noisy), make ("mono", mono),           make ("one-sided", oneSided),
        make ("dc-offset", offset), make ("busy", busy),   make ("heavy-kick", heavyKick)
    };
}
} // namespace testtakes
