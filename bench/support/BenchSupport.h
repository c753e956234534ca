// What every benchmark here shares: the test takes, the loop that feeds a take through a
// block function, and the realtime factor (audio seconds per CPU second, one thread) that the
// summary table and the comparison script read.

#pragma once

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace orvane::bench
{
constexpr double benchRate = 48000.0;
constexpr int takeLength = 48000; // one second of audio per iteration

/** Kick-like thumps and noisy snaps, eight hits a second, right at 0.9 of left; the same on
    every run. */
juce::AudioBuffer<float> percussiveTake();

/** A loud, busy stereo programme: the limiter and the gates all have work. */
juce::AudioBuffer<float> busyProgramme();

/** Independent uniform noise on both channels at the given peak. */
juce::AudioBuffer<float> noiseTake (float peak);

/** Noise bursts of 600 samples every 6000: a reverb's tail has room to ring. */
juce::AudioBuffer<float> burstTake();

using BlockFunction = std::function<void (juce::AudioBuffer<float>&)>;

/** Feeds a fresh copy of the take through the block function in blocks of blockSize per
    iteration (copying is not timed), with denormals off as in the plug-in, and sets the
    "realtime" counter. */
void runTake (benchmark::State& state, const juce::AudioBuffer<float>& take, int blockSize,
              const BlockFunction& process);

/** Sets the "realtime" counter for a benchmark that processed audioSecondsPerIteration. */
void setRealtimeFactor (benchmark::State& state, double audioSecondsPerIteration);
} // namespace orvane::bench
