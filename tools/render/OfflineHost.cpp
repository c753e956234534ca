#include "OfflineHost.h"

namespace orvane::render
{
namespace
{
    juce::AudioChannelSet channelSetFor (int numChannels)
    {
        return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    /** Prepares on construction and releases on destruction, so every exit path releases. */
    struct ScopedPlayback
    {
        ScopedPlayback (juce::AudioProcessor& p, double sampleRate, int blockSize)
            : processor (p)
        {
            processor.setNonRealtime (true);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        ~ScopedPlayback() { processor.releaseResources(); }

        juce::AudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE (ScopedPlayback)
    };
} // namespace

OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const ProgressCallback& progress,
                             const std::function<void (juce::AudioProcessor&)>& afterLastBlock)
{
    return renderOffline (processor, source, sink, settings, OfflineCallbacks { progress, {}, afterLastBlock });
}

OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const OfflineCallbacks& callbacks)
{
    const auto& progress = callbacks.progress;
    const auto& afterLastBlock = callbacks.afterLastBlock;

    OfflineResult result;

    const auto inputChannels = source.getNumChannels();
    const auto sampleRate = source.getSampleRate();
    const auto blockSize = settings.blockSize;

    if (inputChannels < 1 || inputChannels > 2)
    {
        result.status = juce::Result::fail ("has " + juce::String (inputChannels)
                                            + " channels; only mono and stereo are supported");
        return result;
    }

    if (blockSize < 1 || settings.outputChannels < 1 || settings.outputChannels > 2 || settings.tailFrames < 0)
    {
        result.status = juce::Result::fail ("invalid render settings");
        return result;
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (inputChannels));
    layout.outputBuses.add (channelSetFor (settings.outputChannels));
    if (! processor.setBusesLayout (layout))
    {
        result.status = juce::Result::fail ("the processor does not accept a "
                                            + channelSetFor (inputChannels).getDescription().toLowerCase() + " input");
        return result;
    }

    const auto inputFrames = source.getLengthInFrames();
    const auto outputFrames = inputFrames + settings.tailFrames;
    const auto maximumLatency = (juce::int64) std::ceil (maximumLatencySeconds * sampleRate);

    const auto bufferChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(),
                                            settings.outputChannels);
    juce::AudioBuffer<float> buffer (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    ScopedPlayback playback (processor, sampleRate, blockSize);
    if (callbacks.afterPrepare != nullptr)
        callbacks.afterPrepare (processor);

    juce::int64 framesFed = 0;
    juce::int64 framesWritten = 0;
    auto latency = juce::jmax (0, processor.getLatencySamples());
    auto firstBlock = true;

    while (framesWritten < outputFrames)
    {
        // The next block's first frame lands at framesFed - latency; feed no more than the
        // output still needs, so the processor does not run past the end for nothing.
        const auto stillNeeded = outputFrames + latency - framesFed;
        const auto numFrames = (int) juce::jlimit ((juce::int64) 1, (juce::int64) blockSize, stillNeeded);

        buffer.setSize (bufferChannels, numFrames, false, false, true);
        buffer.clear();

        const auto framesFromInput =
            (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, inputFrames - framesFed);
        if (framesFromInput > 0 && ! source.readNext (buffer, framesFromInput))
        {
            result.status = juce::Result::fail (source.getError().isNotEmpty() ? source.getError()
                                                                               : juce::String ("cannot be read"));
            return result;
        }

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }

        midi.clear();

        // The latency reported after a block is the one its output carries.
        const auto reported = processor.getLatencySamples();
        if (reported < 0 || reported > maximumLatency)
        {
            result.status = juce::Result::fail ("the processor reported an implausible latency of "
                                                + juce::String (reported) + " samples");
            return result;
        }

        if (! firstBlock && reported != latency)
            ++result.latencyChanges;
        latency = reported;
        firstBlock = false;

        const auto firstIndex = framesFed - latency;
        framesFed += numFrames;
        result.framesProcessed = framesFed;

        if (firstIndex + numFrames > framesWritten)
        {
            // A latency that dropped leaves a gap: fill it with silence to keep the alignment.
            const auto gap = juce::jmin (firstIndex - framesWritten, outputFrames - framesWritten);
            if (gap > 0)
            {
                if (! sink.appendSilence ((int) gap))
                {
                    result.status = juce::Result::fail (sink.getError());
                    return result;
                }
                framesWritten += gap;
            }

            const auto offset = (int) juce::jmax ((juce::int64) 0, framesWritten - firstIndex);
            const auto count = (int) juce::jmin ((juce::int64) (numFrames - offset), outputFrames - framesWritten);
            if (count > 0)
            {
                if (! sink.append (buffer, offset, count))
                {
                    result.status = juce::Result::fail (sink.getError());
                    return result;
                }
                framesWritten += count;
            }
        }

        result.framesWritten = framesWritten;
        result.latencySamples = latency;

        if (progress != nullptr && ! progress (framesWritten, outputFrames))
        {
            result.cancelled = true;
            result.status = juce::Result::fail ("interrupted");
            return result;
        }
    }

    result.latencySamples = latency;
    result.framesWritten = framesWritten;

    if (afterLastBlock != nullptr)
        afterLastBlock (processor);

    return result;
}
} // namespace orvane::render
