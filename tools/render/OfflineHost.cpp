/*
 * Bounces a programme through an audio processor offline and hands the output on sample-aligned
 * with the input. renderOffline builds a HostLoop and runs its setUp, which checks the settings
 * and sets the bus layout. A ScopedPlayback then keeps the processor prepared while run calls
 * playBlock until the input's length plus the tail has been written. Each block is fed from the
 * source, then silence or a given level, and processed under the callback lock; passOn drops the
 * latency reported after it before writing to the sink. The callbacks come in a fixed order:
 * afterPrepare before the first block, progress after each block, and afterLastBlock only after a
 * successful run while still prepared.
 */
#include "OfflineHost.h"

namespace orvane::render
{
namespace
{
    // Every count but one maps to stereo; setUp rejects input counts outside 1..2 before building
    // a layout from them.
    juce::AudioChannelSet channelSetFor (int numChannels)
    {
        return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    /** Prepares on construction and releases on destruction, so every exit path releases. */
    struct ScopedPlayback
    {
        // The non-realtime flag and the rate and block size are set before prepareToPlay, so the
        // processor already sees them while it prepares.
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

    /** One render's loop, its state kept between the blocks. */
    class HostLoop
    {
    public:
        // outputFrames is the exact length the sink holds after a successful run. maximumLatency
        // is the ten-second limit in frames: at 48000 Hz it is 480000.
        HostLoop (juce::AudioProcessor& p, BlockSource& s, BlockSink& k, const OfflineSettings& o, OfflineResult& r)
            : processor (p)
            , source (s)
            , sink (k)
            , settings (o)
            , result (r)
            , inputFrames (s.getLengthInFrames())
            , outputFrames (inputFrames + o.tailFrames)
            , maximumLatency ((juce::int64) std::ceil (maximumLatencySeconds * s.getSampleRate()))
        {
        }

        /** Checks the settings and sets the buses up for the source; fails saying why. */
        juce::Result setUp()
        {
            // Both checks run before the buses are touched, so a render that fails here leaves the
            // processor's layout as it was.
            const auto inputChannels = source.getNumChannels();
            if (inputChannels < 1 || inputChannels > 2)
                return juce::Result::fail ("has " + juce::String (inputChannels)
                                           + " channels; only mono and stereo are supported");

            if (settings.blockSize < 1 || settings.outputChannels < 1 || settings.outputChannels > 2
                || settings.tailFrames < 0)
                return juce::Result::fail ("invalid render settings");

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSetFor (inputChannels));
            layout.outputBuses.add (channelSetFor (settings.outputChannels));
            if (! processor.setBusesLayout (layout))
                return juce::Result::fail ("the processor does not accept a "
                                           + channelSetFor (inputChannels).getDescription().toLowerCase() + " input");

            // processBlock works in place on one buffer, so it must be as wide as the widest of
            // the input buses, the output buses and the requested output; its length is the
            // largest block.
            buffer.setSize (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(),
                                        settings.outputChannels),
                            settings.blockSize);
            return juce::Result::ok();
        }

        /** Runs the prepared processor over the whole programme. */
        juce::Result run (const ProgressCallback& progress, const std::function<float (int)>& afterInput)
        {
            levelAfterInput = afterInput;
            // The latency known before any block limits how much the first block feeds; playBlock
            // replaces it with the value reported after each block.
            latency = juce::jmax (0, processor.getLatencySamples());
            while (framesWritten < outputFrames)
            {
                const auto played = playBlock();
                if (played.failed())
                    return played;

                // The result is updated after every block, so a failure or a stop still reports
                // how far the render got.
                result.framesWritten = framesWritten;
                result.latencySamples = latency;
                if (progress != nullptr && ! progress (framesWritten, outputFrames))
                {
                    result.cancelled = true;
                    return juce::Result::fail ("interrupted");
                }
            }
            return juce::Result::ok();
        }

    private:
        /** Feeds one block (input, then silence) and passes its output on, aligned. */
        juce::Result playBlock()
        {
            // The next block's first frame lands at framesFed - latency; feed no more than the
            // output still needs, so the processor does not run past the end for nothing.
            const auto numFrames = (int) juce::jlimit ((juce::int64) 1, (juce::int64) settings.blockSize,
                                                       outputFrames + latency - framesFed);

            // Shrinking keeps the allocation, so a short last block costs no memory churn.
            // Example: block size 512, outputFrames 1000, latency 64 and framesFed 1024 feed 1000
            // + 64 - 1024 = 40 frames.
            buffer.setSize (buffer.getNumChannels(), numFrames, false, false, true);
            buffer.clear();

            // This is zero once the input is used up. In the block where the input ends, with
            // inputFrames 1000 and framesFed 512, it is 488, and the other 24 frames come after
            // the input.
            const auto framesFromInput =
                (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, inputFrames - framesFed);
            if (framesFromInput > 0 && ! source.readNext (buffer, framesFromInput))
                return juce::Result::fail (source.getError().isNotEmpty() ? source.getError()
                                                                          : juce::String ("cannot be read"));
            // Only the source's channels receive the level; any further channels, and every
            // channel when no level is given, keep the silence from clear().
            if (framesFromInput < numFrames && levelAfterInput != nullptr)
                for (int ch = 0; ch < source.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch, framesFromInput),
                                                       levelAfterInput (ch), numFrames - framesFromInput);

            {
                // The processor's callback lock is held around processBlock, as a realtime host
                // holds it, so anything else that takes that lock waits for the block to finish.
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            // The processor may leave events in the MIDI buffer; clearing it feeds every block an
            // empty one.
            midi.clear();

            // The latency reported after a block is the one its output carries.
            const auto reported = processor.getLatencySamples();
            if (reported < 0 || reported > maximumLatency)
                return juce::Result::fail ("the processor reported an implausible latency of " + juce::String (reported)
                                           + " samples");

            // The first report is not counted as a change, because the value before it was read
            // before any audio had run.
            if (! firstBlock && reported != latency)
                ++result.latencyChanges;
            latency = reported;
            firstBlock = false;

            // This is where the block's first frame belongs in the aligned output. With framesFed
            // 0 and latency 100 it is -100, so passOn drops that block's first 100 frames.
            const auto firstIndex = framesFed - latency;
            framesFed += numFrames;
            result.framesProcessed = framesFed;
            return passOn (firstIndex, numFrames);
        }

        /** Writes the part of the block's output that belongs in the result. */
        juce::Result passOn (juce::int64 firstIndex, int numFrames)
        {
            // After a rise in latency, a block can fall wholly on frames already written; it is
            // dropped.
            if (firstIndex + numFrames <= framesWritten)
                return juce::Result::ok();

            // A latency that dropped leaves a gap: fill it with silence to keep the alignment.
            const auto gap = juce::jmin (firstIndex - framesWritten, outputFrames - framesWritten);
            // Example: the last block under latency 100 ended with framesFed 1100 and
            // framesWritten 1000. A new latency of 60 gives firstIndex 1040, so 40 frames of
            // silence are appended.
            if (gap > 0)
            {
                if (! sink.appendSilence ((int) gap))
                    return juce::Result::fail (sink.getError());
                framesWritten += gap;
            }

            // The offset skips frames already written, and the count stops at the output's end.
            // With firstIndex -100, framesWritten 0 and 512 frames, the offset is 100 and the
            // count is 412.
            const auto offset = (int) juce::jmax ((juce::int64) 0, framesWritten - firstIndex);
            const auto count = (int) juce::jmin ((juce::int64) (numFrames - offset), outputFrames - framesWritten);
            if (count > 0)
            {
                if (! sink.append (buffer, offset, count))
                    return juce::Result::fail (sink.getError());
                framesWritten += count;
            }
            return juce::Result::ok();
        }

        juce::AudioProcessor& processor;
        BlockSource& source;
        BlockSink& sink;
        const OfflineSettings& settings;
        OfflineResult& result;
        const juce::int64 inputFrames, outputFrames, maximumLatency;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::int64 framesFed = 0, framesWritten = 0;
        int latency = 0;
        bool firstBlock = true;
        std::function<float (int)> levelAfterInput;
    };
} // namespace

// There is no bus set-up, preparation or latency alignment here: the processor must already be
// prepared, and the output is discarded. The lock is taken per block, as HostLoop takes it, and
// empty audio plays no block.
void playBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& audio, int blockSize)
{
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(),
                                      audio.getNumChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
        // Channels beyond the audio's own stay cleared, so the processor's extra buses see
        // silence.
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, audio, ch, start, n);
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
        midi.clear();
    }
}

// The older signature, forwarding its two callbacks; afterPrepare and levelAfterInput stay empty.
OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const ProgressCallback& progress,
                             const std::function<void (juce::AudioProcessor&)>& afterLastBlock)
{
    OfflineCallbacks callbacks;
    callbacks.progress = progress;
    callbacks.afterLastBlock = afterLastBlock;
    return renderOffline (processor, source, sink, settings, callbacks);
}

// If setUp fails, the function returns before preparing, so the processor is then neither prepared
// nor released.
OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const OfflineCallbacks& callbacks)
{
    OfflineResult result;
    HostLoop loop (processor, source, sink, settings, result);
    result.status = loop.setUp();
    if (result.status.failed())
        return result;

    // The processor is prepared at the source's rate. playback is destroyed when the function
    // returns, so releaseResources comes after afterLastBlock.
    ScopedPlayback playback (processor, source.getSampleRate(), settings.blockSize);
    if (callbacks.afterPrepare != nullptr)
        callbacks.afterPrepare (processor);

    result.status = loop.run (callbacks.progress, callbacks.levelAfterInput);
    // A failed or cancelled run skips afterLastBlock, because what the processor published would
    // describe a partial programme.
    if (result.status.wasOk() && callbacks.afterLastBlock != nullptr)
        callbacks.afterLastBlock (processor);
    return result;
}
} // namespace orvane::render
