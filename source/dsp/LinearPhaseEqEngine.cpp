/*
 * Runs the linear-phase EQ stage. Prepare loads a unit impulse at the centre tap and sizes a
 * stereo ring of past dry input. Process writes the dry input into the ring, convolves the block
 * in place, then blends in the dry signal read latencySamples back so both paths stay aligned. The
 * running count and the active flag are shared state: prepare, reset and markInactive clear it, so
 * a return after a pause starts from silence.
 */
#include "LinearPhaseEqEngine.h"

#include "DryCopy.h"

namespace orvane
{
void LinearPhaseEqEngine::loadIdentityResponse()
{
    // One at the centre tap on both channels; with Trim and Normalise off, the response is an
    // exact delay of latencySamples at unity gain.
    juce::AudioBuffer<float> impulse (2, numTaps);
    impulse.clear();
    impulse.setSample (0, latencySamples, 1.0f);
    impulse.setSample (1, latencySamples, 1.0f);
    convolution.loadImpulseResponse (std::move (impulse), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

void LinearPhaseEqEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    // The framework runs every queued load before it builds its engine in prepare, so loading
    // first means the identity response is in place for the very first block.
    loadIdentityResponse();
    convolution.prepare ({ sampleRate, (juce::uint32) preparedBlockSize, 2 });
    convolution.reset();

    // Sized to at least one block or the filter length, plus 256 spare samples, e.g. block 512
    // gives 768. Since a block never exceeds the prepared size, this block's writes cannot
    // overwrite a sample that is still read latencySamples back.
    ring.setSize (2, juce::jmax (preparedBlockSize, numTaps) + 256);
    ring.clear();
    written = 0;
    wasActive = false;
}

void LinearPhaseEqEngine::reset() noexcept
{
    convolution.reset();
    ring.clear();
    written = 0;
    wasActive = false;
}

void LinearPhaseEqEngine::process (juce::AudioBuffer<float>& block, float eqPct,
                                   juce::AudioBuffer<float>& dryCopy) noexcept
{
    // At most two channels are filtered and blended; any further channels of the block are left as
    // they came in.
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    jassert (numSamples <= preparedBlockSize);

    if (! wasActive)
    {
        // Coming back starts from silence, not from a dry history of before the pause.
        ring.clear();
        written = 0;
        wasActive = true;
    }

    copyToDry (block, dryCopy);

    const auto ringLength = ring.getNumSamples();
    const auto hasRing = ringLength > 0;
    if (hasRing)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = dryCopy.getReadPointer (ch);
            auto* history = ring.getWritePointer (ch);
            // Writing starts at the running count modulo the ring length, so each block continues
            // where the previous one ended.
            auto pos = (int) (written % ringLength);
            for (int i = 0; i < numSamples; ++i)
            {
                history[pos] = in[i];
                if (++pos == ringLength)
                    pos = 0;
            }
        }
    }

    // The tone-curve design lands here; until then the identity response stays loaded.
    auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, (size_t) numChannels);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));

    const auto wet = juce::jlimit (0.0f, 1.0f, eqPct);
    // From 0.999 wet upward the blend is skipped and the convolved output stands alone.
    if (wet < 0.999f && hasRing)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            const auto* undelayed = dryCopy.getReadPointer (ch);
            const auto* history = ring.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                // Counts samples since activation. The first latencySamples have no history, so
                // they use the undelayed input: written 0, i 5 reads undelayed[5], while written
                // 1000, i 5 reads history[877 % ringLength].
                const auto position = written + i;
                const auto dry = position < latencySamples ? undelayed[i]
                                                           : history[(int) ((position - latencySamples) % ringLength)];
                out[i] = (1.0f - wet) * dry + wet * out[i];
            }
        }
    }

    // Advanced only after reading, so the next block's reads and writes line up with this block's
    // end.
    written += numSamples;
}
} // namespace orvane
