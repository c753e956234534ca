// Transient shaper (the Kick Punch engine): boosts each hit's onset and trims its sustain by a
// per-sample gain. Chain: after the saturation, before the multiband dynamics.
// Units: controls 0..1, detector band in Hz, gains in dB.
#pragma once

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DesignMemo.h"
#include "dsp/blocks/FloatLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orvane
{
struct PieceView;

/** The shaper's controls for one block, as read from the snapshot. */
struct TransientSettings
{
    bool punchOn = false;
    float attack = 0.0f, sustain = 1.0f; // "transientattack", "transientsustain"
    float bandHz = 160.0f, snap = 0.58f, ceiling = 0.62f, smooth = 0.4f;
    bool mixMasterChain = true;

    /** The shaper's settings for one piece: its knobs from the snapshot and the chain. */
    static TransientSettings from (const PieceView& piece) noexcept;
};

/**
    The Kick Punch engine: a low-passed detector with a fast and a slow envelope; their
    difference lifts the attack of each hit, and the slow one trims the sustain. The gain glides
    with its own slew so a change of setting never clicks.
*/
class TransientShaper final
{
public:
    TransientShaper() = default;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Forgets the detector frequency, so the next block designs the detector afresh. */
    void forgetDetectorFrequency() noexcept { designedBandHz = -1000.0f; }

    void process (juce::AudioBuffer<float>& block, const TransientSettings& settings) noexcept;

    /** The gain state of a channel in dB (0 = unity). */
    float getGainDb (int channel) const noexcept { return channels[(size_t) juce::jlimit (0, 1, channel)].gainDb; }

    // The derived per-block values, exposed for tests and the editor's help text.
    static float attackAmount (float attack, bool mixMasterChain) noexcept;
    static float sustainAmount (float sustain, bool mixMasterChain) noexcept;
    static float boostLimitDb (float ceiling, bool punchOn, bool mixMasterChain) noexcept;

private:
    struct ChannelState
    {
        float fastEnvelope = 0.0f; // e1
        float slowEnvelope = 0.0f; // e2
        float gainDb = 0.0f;       // g
    };

    /** The band the onsets are detected in: a float low-pass section, the left channel in lane
        0 and the right in lane 1, run in the shaper's own loop beside the envelopes, so its
        recursion and theirs overlap. */
    using Detector = BiquadSection<FloatLanes>;

    /** What the controls make of the envelopes and the gain: one-pole coefficients, amounts
        and limits. */
    struct Ballistics
    {
        bool active = false;
        float attackAmount = 0.0f;
        float sustainCoeff = 0.0f, attackCoeff = 0.0f, releaseCoeff = 0.0f, slewCoeff = 0.0f;
        float boostScale = 0.0f, upperDb = 0.0f, lowerDb = 0.0f, sustainCut = 0.0f;
    };
    static Ballistics ballisticsFor (const TransientSettings& settings, double sampleRate) noexcept;

    double sampleRate = 44100.0;
    DesignMemo<Ballistics, 8> ballistics;
    std::array<ChannelState, 2> channels;
    Detector detector;
    float designedBandHz = 160.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientShaper)
};
} // namespace orvane
