#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvane::render
{
/**
    A raw, beatbox-like microphone take made from nothing but arithmetic, so every machine
    generates the same samples: kicks, snares, hi-hats, an inward K click and a hummed
    (voiced) bass line at 96 BPM, 8 bars, with small timing and level variations, a room's
    first reflections for some stereo and a low noise floor. Peaks sit at -6 dBFS like a
    carefully gained recording.
*/
juce::AudioBuffer<float> generateDemoGroove (double sampleRate = 48000.0, double seconds = 20.0);

/** The file name the demo groove is written under. */
inline const char* const demoGrooveFileName = "demo-groove.wav";
} // namespace orvane::render
