// What the stages of one processed piece hand on to each other and to the processor (levels,
// hit results, loudness); the driver owns it. Units: energies as sums of squares, loudness in
// LUFS, gains linear.
#pragma once

#include "dsp/blocks/ElapsedTime.h"

namespace orvane
{
/**
    What the stages of one processed piece hand to each other and to the processor, in one
    place: a stage writes its fields, later stages (and the processor, after the block) read
    them. Values that must survive from one block to the next (the previous short-term
    loudness read by the loudness match, the Adaptive Hit modulation state) live here too,
    so that no stage needs a wider signature to reach them.

    The driver owns one instance; it is never shared across threads. Each subsystem keeps
    its fields in its own section below.
*/
struct BlockContext
{
    //==============================================================================
    // Time. Slow steps move by the piece's duration, counted in reference blocks (512 samples
    // at 48 kHz); per-block analyses measure over fixed windows that a piece may complete.
    double elapsedBlocks = 1.0;  // the current piece's duration in reference blocks
    bool completesWindow = true; // the current piece ends an analysis window

    //==============================================================================
    // Voice tone and EQ.
    double inputEnergySum = 0.0; // sum of (L^2 + R^2) / 2 over the piece, for the output auto-gain
    float cuppedFactor = 0.0f;   // the smoothed cupped-grip factor (0..1), read by the air exciter

    //==============================================================================
    // Saturation, enhancers and dynamics.
    bool multibandRan = false; // the multiband stage processed this piece
    float makeupGain = 1.0f;   // the body / loudness makeup gain applied to the piece
    float glueWeight = 0.0f;   // the glue compressor's blend weight, 0 when it did not run

    //==============================================================================
    // Reverbs. Measured just before the reverbs, whether or not they run.
    float duckLevel = 0.0f;          // the last complete window's channel-0 level for ducking (0..0.96)
    double preReverbEnergySum = 0.0; // sum of (L^2 + R^2) / 2 before the reverbs, for the output auto-gain

    //==============================================================================
    // Output stage and loudness meter. The loudness match reads the values the meter left
    // after measuring the piece.
    float integratedLufs = -70.0f;
    float shortTermLufs = -70.0f;
    float targetLufs = -14.0f; // the loudness of the current output target, published every block

    //==============================================================================
    // Adaptive Hit and the level captures.
    int hitClass = 0; // 0 none, then kick, snare, hi-hat, inward K
    float hitConfidence = 0.0f;
    float kickPunch = 0.0f; // the learned-kick punch of the piece (0..1), drives the kick sub pulse

    struct HitModulation
    {
        float sub = 0.0f, detail = 0.0f, smack = 0.0f, air = 0.0f, loud = 0.0f;
        StepShareMemo<float> follow { 0.22f }, decay { 0.08f }; // the steps toward a hit's lean, and back
    };
    HitModulation hitModulation; // the smoothed per-hit offsets, carried from piece to piece
};
} // namespace orvane
