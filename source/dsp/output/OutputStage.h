// Between the reverbs and the limiter: output auto-gain, the output targets and loudness
// match, the output gain product and the listening simulation.
// Units: gains in dB and linear, loudness in LUFS, cutoffs in Hz.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/DesignMemo.h"
#include "dsp/blocks/ElapsedTime.h"

namespace orvane
{
//==============================================================================
/**
    The output targets of the "outputtarget" choice: 0 Custom, 1 Live PA, 2 YouTube -14 LUFS,
    3 Streaming Safe, 4 Broadcast -23 LUFS. Indices outside 0..4 are clamped.
*/
namespace outputtarget
{
    /** The loudness the target aims for, in LUFS (Custom aims for -14). */
    float loudnessLufs (int index) noexcept;

    /** The peak ceiling the target asks for, in dB (Custom asks for none: 0 dB). */
    float ceilingDb (int index) noexcept;

    /** The ceiling that holds: the target's, or the user's "limiterceiling" when lower. */
    float effectiveCeilingDb (int index, float limiterCeilingDb) noexcept;

    /** The fixed turn-down the Live Performance chain starts from for a target, in dB. */
    float liveBaseOffsetDb (int index) noexcept;
} // namespace outputtarget

//==============================================================================
/**
    Output auto-gain: compares the level that came into the voice EQ with the level before
    the reverbs and moves the output toward the same loudness, within +3 / -4 dB, ignoring
    differences inside 1 dB. It turns down faster (80 ms) than it turns up (120 ms).

    The two levels are measured over analysis windows of fixed duration that run across the
    pieces of the chain and compared when a window completes; the gain glides toward the last
    comparison's target by elapsed time, piece by piece.
*/
class OutputAutoGain final
{
public:
    void reset() noexcept;

    /** Measures one piece and applies the gain to it. The energy sums are sums of
        (L^2 + R^2) / 2 over the piece's samples; completesWindow when the piece ends an
        analysis window. */
    void process (juce::AudioBuffer<float>& block, double inputEnergySum, double outputEnergySum, double sampleRate,
                  bool completesWindow = true) noexcept;

    /** A piece in which auto-gain does not run: nothing is applied, the gain drifts back to 1. */
    void relax (int numSamples, double sampleRate) noexcept;

    float getGain() const noexcept { return gain; }

    /** Drops the window in progress and keeps the levels, the target and the gain. */
    void forgetWindow() noexcept
    {
        inputWindow.clear();
        outputWindow.clear();
    }

    /** The correction in dB that a level ratio in / out asks for, before the +3 / -4 dB limit. */
    static float correctionDb (float inputLevel, float outputLevel) noexcept;

private:
    void compareWindow (double sampleRate) noexcept;

    float inputLevel = 0.0f, outputLevel = 0.0f; // smoothed RMS
    float gain = 1.0f;
    float target = 1.0f; // what the last compared window asks for
    WindowMean inputWindow, outputWindow;
    DesignMemo<double, 3> glideStep; // the glide's share for a piece: its length, time constant and rate
    DesignMemo<double, 2> relaxStep; // the relax's share for a piece: its length and rate
};

//==============================================================================
/** What the loudness match reads each block. */
struct MatchSettings
{
    int targetIndex = 2;
    bool mixMasterChain = true;
    bool matchOn = true; // "loudnessmatch"
    float integratedLufs = -70.0f;
    float shortTermLufs = -70.0f;
    bool completesWindow = true; // the piece ends an analysis window: its step is committed
    double windowBlocks = 1.0;   // an analysis window's duration in reference blocks (512 samples at 48 kHz)
};

/**
    The loudness-match gain in dB, smoothed toward the output target by 0.08 of the way per
    reference block (512 samples at 48 kHz). It steps once per analysis window, in time with
    the short-term reading it follows: every piece of a window gets the window's step toward
    what the reading says so far, and the piece that completes the window commits it. So a
    window's audio gets the same gain in one piece or in sixteen. On
    a mix with "loudnessmatch" on it turns up and down (at most 6 dB from its base); otherwise
    it only ever turns down. Until the meter has a reading above -55 LUFS the gain holds.
*/
class LoudnessMatch final
{
public:
    void reset() noexcept { committedDb = gainDb = 0.0f; }

    /** One piece's step; returns the gain in dB for the piece. */
    float step (const MatchSettings& settings) noexcept;

    float getGainDb() const noexcept { return gainDb; }

private:
    float committedDb = 0.0f; // as of the last complete window
    float gainDb = 0.0f;      // the current piece's
    StepShareMemo<float> smoothingShare { 0.08f };
};

//==============================================================================
/** What the output gain product is made of. */
struct OutputGainSettings
{
    bool mixMasterChain = true;
    int outputPad = 0; // "output": 0 dB, -3 dB, -6 dB; the Live Performance chain only
    float outputGainDb = 0.0f;
    float matchGainDb = 0.0f;
    bool limiterOn = true;
    int targetIndex = 2;
    float limiterCeilingDb = -1.0f;
};

/** The one gain that multiplies the output: pad, output gain, loudness match and, when the
    user's ceiling sits below the target's, the same drop in level ahead of the limiter. */
float outputGainFactor (const OutputGainSettings& settings) noexcept;

/** The parts of the output gain that move only with the controls, kept from block to block. */
struct OutputGainMemo
{
    DesignMemo<float, 3> padAndGain, ceilingDrop;
};

/** The same gain, the parts that did not move taken from the memo. */
float outputGainFactor (const OutputGainSettings& settings, OutputGainMemo& memo) noexcept;

//==============================================================================
/**
    The listening simulation ("speaker"): a first-order low-pass mixed into the signal and a
    level change, like hearing the master on a small speaker or through a room.

    The low-pass is the framework's first-order TPT low-pass (FirstOrderTPTFilter), computed
    the same way with both channels side by side in one register.
*/
class ListeningSimulation final
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;

    /** Index 0 clears the filters and leaves the block alone; 1..3 apply their row. */
    void process (juce::AudioBuffer<float>& block, int speakerIndex) noexcept;

private:
    void setCutoff (float cutoffHz) noexcept;

    double sampleRate = 44100.0;
    float designedCutoffHz = 0.0f;
    float gain = 0.0f; // the TPT integrator gain G = g / (1 + g)
    float state[2] {}; // left and right
};
} // namespace orvane
