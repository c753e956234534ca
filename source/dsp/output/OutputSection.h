// The end of the chain after the loudness match: the output gain product, the listening
// simulation, an offset blocker, the final low-pass and the limiter with its safety clip. The chain runs it on
// every piece; an offline host can also run it on its own, on the signal the chain handed it,
// to try other output settings without running the chain again.
// Units: gains in dB, blends 0..1.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/chain/ChannelConditioning.h"
#include "dsp/output/OutputLimiter.h"
#include "dsp/output/OutputStage.h"

namespace orvane
{
struct ParameterSnapshot;

/** Everything the output section reads besides the piece's loudness-match gain. */
struct OutputSectionSettings
{
    bool mixMasterChain = true;
    int outputPad = 0; // "output": 0 dB, -3 dB, -6 dB; the Live Performance chain only
    float outputGainDb = 0.0f;
    bool limiterOn = true;
    int targetIndex = 2;
    float limiterCeilingDb = -1.0f;
    int speaker = 0;
    float limiterBlend = 1.0f; // "limpct"

    static OutputSectionSettings from (const ParameterSnapshot& snapshot) noexcept;
};

/**
    The output gain product (pad, "outputgain", the loudness match and the ceiling trim as one
    gain), the listening simulation, a 2 Hz offset blocker (the chain's shaping leaves an offset
    on lopsided waveforms; 0.05 dB at 20 Hz), then the final 18 kHz low-pass and the limiter. Nothing in
    it depends on anything before it but the signal and the match gain, so a host that keeps
    both can run it again with other settings and get exactly what the whole chain would give.
*/
class OutputSection final
{
public:
    OutputSection() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** One piece, in place; no longer than the prepared size. */
    void process (juce::AudioBuffer<float>& piece, const OutputSectionSettings& settings, float matchGainDb) noexcept;

    const OutputLimiter& getLimiter() const noexcept { return limiter; }

private:
    ListeningSimulation listening;
    DcBlocker dcBlocker; // the offset the chain's shaping of lopsided waveforms leaves
    OutputLimiter limiter;
    juce::AudioBuffer<float> dry; // the unclipped copy "limpct" blends back in
    OutputGainMemo gainMemo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputSection)
};

/** Where an offline host receives, piece by piece, the signal as it enters the output section
    and the loudness-match gain that goes with it. Called on the audio thread; a real-time host
    sets none. */
class OutputTap
{
public:
    virtual ~OutputTap() = default;
    virtual void pieceBeforeOutput (const juce::AudioBuffer<float>& piece, float matchGainDb) = 0;
};
} // namespace orvane
