#pragma once

// Generated takes for tests and measurements that need material like a user's: a beatbox-like
// groove (kicks, snares, hi-hats, an inward K, a hummed bass line) at any level, hot and
// clipped, quiet, noisy, mono, one-sided or with a DC offset, and the plain test signals a
// limiter is held to (a full-scale square, a hot sine sweep). Plain C++ without the framework,
// so a measurement program can build it on its own; toBuffer() in TestTakesJuce.h hands a take
// to the processor. Every take is the same on every machine and run (fixed seeds).

#include <cstdint>
#include <string>
#include <vector>

namespace testtakes
{
/** Two channels of float samples at a sample rate. */
struct Take
{
    double sampleRate = 48000.0;
    std::vector<float> left, right;

    int numSamples() const noexcept { return (int) left.size(); }

    /** The largest |sample| over both channels. */
    float samplePeak() const noexcept;

    /** Multiplies both channels by a gain. */
    void applyGain (float gain) noexcept;

    /** Scales both channels so the sample peak sits at the given level (dBFS). */
    void normaliseTo (double peakDb) noexcept;

    /** Multiplies by 10^(driveDb / 20) and clips every sample to [-1, 1], as an interface
        driven too hard records it. */
    void driveIntoClip (double driveDb) noexcept;

    /** Appends seconds of silence: what a processor with a delay needs to give out the end of
        the take, and what a reconstruction assumes after the last sample. */
    Take& withSilenceAfter (double seconds);
};

/** How a groove is built and recorded. */
struct GrooveOptions
{
    double seconds = 4.0;
    double bpm = 96.0;
    double peakDb = -6.0;        // sample peak after normalising, before driveDb
    double driveDb = 0.0;        // above 0: driven into a clip at full scale after normalising
    double noiseFloorDb = -58.0; // the room and microphone hiss under the take, relative to full scale
    double dcOffset = 0.0;       // added after everything else
    double kickWeight = 1.0;     // how loud the kicks are against the rest
    bool mono = false;           // both channels the same (no room reflections)
    bool oneSided = false;       // the right channel silent, as a stereo file with one microphone
    std::uint32_t seed = 1;      // the hits' small timing and level variations, the noises
};

/** A beatbox-like groove: sixteenth-note pattern of kicks, snares, hi-hats and an inward K
    with a hummed bass line under it, a noise floor and two early reflections per side. */
Take groove (double sampleRate, const GrooveOptions& options = {});

/** A square wave at hz (997 by default) alternating between +amplitude and -amplitude on
    the sample grid, as a test generator writes it. */
Take square (double sampleRate, double seconds, double hz = 997.0, double amplitude = 1.0);

/** A logarithmic sine sweep from fromHz to toHz at a constant amplitude, the right channel
    a quarter cycle behind the left. */
Take sweep (double sampleRate, double seconds, double fromHz, double toHz, double amplitude);

/** A sine at hz and amplitude on both channels, starting at the given phase (radians). */
Take sine (double sampleRate, double seconds, double hz, double amplitude, double phase = 0.0);

/** A few named takes that cover the ways a user's recording differs: normal, hot, clipped,
    quiet, noisy, mono, one-sided, with a DC offset, busy. */
struct NamedTake
{
    std::string name;
    Take take;
};
std::vector<NamedTake> corpus (double sampleRate, double seconds);
} // namespace testtakes
