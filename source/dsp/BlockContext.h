#pragma once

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
    // Set by the driver for every piece.
    double sampleRate = 44100.0;
    int numSamples = 0;

    //==============================================================================
    // Voice tone and EQ.

    //==============================================================================
    // Saturation, enhancers and dynamics.

    //==============================================================================
    // Reverbs.

    //==============================================================================
    // Output stage and loudness meter.

    //==============================================================================
    // Adaptive Hit and the level captures.
};
} // namespace orvane
