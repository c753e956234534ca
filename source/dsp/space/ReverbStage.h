// The Live and Flavour reverbs with ducking, the wet laws and their caps.
// Chain: after the glue compressor, before auto-gain. Units: amounts 0..1, seconds, ms, Hz.
#pragma once

#include "dsp/space/ModernReverb.h"

namespace orvane
{
struct PieceView;
struct ParameterSnapshot;
struct MacroAmounts;

/** The Live room's voicing: a short, darker room. */
ModernReverb::Settings liveReverbSettings() noexcept;

/** The Flavour hall's voicing: long, bright and wider. */
ModernReverb::Settings flavourReverbSettings() noexcept;

constexpr float liveReverbSize = 0.84f;
constexpr float flavourReverbSize = 1.56f;

/** The ducking level from channel 0's mean square over an analysis window: its RMS, lifted
    (x4 in voice mode, else x6) and limited to 0..0.96. */
float reverbDuckLevel (double channel0MeanSquare, bool voiceMode) noexcept;

/** The Flavour send level from the raw knob: a gentle start below 0.2, then most of the range. */
float flavourLevel (float flavourKnob) noexcept;

/** Everything one block's reverb step reads, as plain values. */
struct ReverbBlockSettings
{
    bool mixMasterChain = true;
    float duckLevel = 0.0f;
    float reverbFactor = 1.0f; // the reverb switch's fade
    float reverbMix = 0.44f;

    float liveAmount = 0.0f;
    float flavourAmount = 0.0f;
    float flavourRaw = 0.0f; // the "flavour" knob, 0 when its toggle is off
    float liveWidth = 0.0f;  // already shaped, x^0.88
    float flavourWidth = 0.0f;

    // The legacy global controls as scales on both reverbs.
    float decayScale = 1.0f, lowCutScale = 1.0f, dampingScale = 1.0f;

    float liveDecay = 1.6f, livePredelayMs = 10.5f, liveDamping = 7200.0f, liveLowCut = 105.0f, liveHighCut = 19850.0f,
          liveDuck = 1.0f;
    float flavourDecay = 2.0f, flavourPredelayMs = 14.0f, flavourDamping = 7200.0f, flavourLowCut = 220.0f,
          flavourHighCut = 19950.0f, flavourDuck = 0.28f;

    /** What the reverbs read from the settings and the mapped amounts (no ducking, the switch
        fully on): also what the host is told the tail is made of. */
    static ReverbBlockSettings from (const ParameterSnapshot& snapshot, const MacroAmounts& amounts,
                                     bool mixMasterChain) noexcept;

    /** One piece's settings, with its ducking level and the reverb switch's fade. */
    static ReverbBlockSettings from (const PieceView& piece) noexcept;
};

/** How long the engaged reverbs ring after the input stops: the longer of their decays (to
    -60 dB) plus its pre-delay; 0 when neither runs. The settings' reverb factor stands for the
    reverb switch (0: off). */
double reverbTailSeconds (const ReverbBlockSettings& settings) noexcept;

/** The Live wet level for a block, ducked by its level. */
float liveReverbWet (const ReverbBlockSettings& s) noexcept;

/** The Flavour wet level for a block, ducked by its level within the chain's cap. */
float flavourReverbWet (const ReverbBlockSettings& s) noexcept;

/**
    The Live and Flavour reverbs as one send-and-return stage: Live first, then Flavour, each
    adding its tail onto the block. A reverb whose macro is off is not run at all, so its tail
    waits where it was and resumes when the macro comes back.
*/
class ReverbStage final
{
public:
    ReverbStage() = default;

    /** Prepares both engines, voices them and clears them. Message thread, audio stopped. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Both reverbs silent, their tails and glides cleared. */
    void reset() noexcept;

    void process (juce::AudioBuffer<float>& block, const ReverbBlockSettings& settings) noexcept;

    ModernReverb& getLive() noexcept { return live; }
    ModernReverb& getFlavour() noexcept { return flavour; }

private:
    ModernReverb live, flavour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbStage)
};
} // namespace orvane
