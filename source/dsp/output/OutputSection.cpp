/*
 * Runs one piece that has passed the loudness match through one combined output gain, the
 * listening simulation, the offset blocker and the limiter, in that order. prepare must come
 * before process: it sizes the limiter and the two-channel dry buffer that the limiter fills for
 * the "limpct" blend.
 */
#include "dsp/output/OutputSection.h"

#include "dsp/chain/ParameterSnapshot.h"

namespace orvane
{
OutputSectionSettings OutputSectionSettings::from (const ParameterSnapshot& s) noexcept
{
    OutputSectionSettings settings;
    settings.mixMasterChain = deriveFlags (s).mixMasterChain;
    settings.outputPad = s.outputPad;
    settings.outputGainDb = s.outputGainDb;
    settings.limiterOn = s.limiterOn;
    settings.targetIndex = s.outputTarget;
    settings.limiterCeilingDb = s.limiterCeilingDb;
    settings.speaker = s.speaker;
    settings.limiterBlend = s.limiterMix;
    return settings;
}

void OutputSection::prepare (double sampleRate, int maximumBlockSize)
{
    // A zero or negative maximum still gives buffers one sample long.
    const auto blockSize = juce::jmax (1, maximumBlockSize);
    listening.prepare (sampleRate);
    dcBlocker.prepare (sampleRate);
    limiter.prepare (sampleRate, blockSize);
    dry.setSize (2, blockSize, false, false, false);
    dry.clear();
}

void OutputSection::reset() noexcept
{
    listening.reset();
    dcBlocker.reset();
    limiter.reset();
}

void OutputSection::process (juce::AudioBuffer<float>& piece, const OutputSectionSettings& s,
                             float matchGainDb) noexcept
{
    OutputGainSettings gainSettings;
    gainSettings.mixMasterChain = s.mixMasterChain;
    gainSettings.outputPad = s.outputPad;
    gainSettings.outputGainDb = s.outputGainDb;
    gainSettings.matchGainDb = matchGainDb;
    gainSettings.limiterOn = s.limiterOn;
    gainSettings.targetIndex = s.targetIndex;
    gainSettings.limiterCeilingDb = s.limiterCeilingDb;

    // The memo keeps pad, output gain and ceiling drop from earlier calls, recomputed only when
    // those controls change.
    const auto gain = outputGainFactor (gainSettings, gainMemo);
    if (gain != 1.0f)
        piece.applyGain (gain);

    // Index 0 leaves the piece alone and clears the simulation's filters.
    listening.process (piece, s.speaker);

    // Odd-symmetric shaping of lopsided waveforms (a kick's big first half-cycle) leaves an
    // offset behind; taken out before the limiter, so the ceiling still holds what leaves.
    dcBlocker.process (piece, 2);

    LimiterSettings limiterSettings;
    limiterSettings.limiterOn = s.limiterOn;
    // Target 2 (-1 dB) with "limiterceiling" at -3 gives -3 dB; the gain factor above has already
    // lowered the level by the 2 dB difference.
    limiterSettings.ceilingDb = outputtarget::effectiveCeilingDb (s.targetIndex, s.limiterCeilingDb);
    limiterSettings.blend = s.limiterBlend;
    limiter.process (piece, limiterSettings, dry);
}
} // namespace orvane
