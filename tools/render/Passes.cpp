/*
 * Plays one take through the whole plug-in chain and can replay what reached its output section
 * under other output settings. playChain renders through renderOffline, optionally after a
 * pre-roll, with a Recording installed as the processor's output tap; the Recording stores each
 * piece's samples and its match gain. The recording is kept only when the render succeeded, the
 * store did not fail, the latency never changed, and the stored length equals the output plus the
 * latency; canReplay reports whether it was kept. replay builds a Replay that runs the stored
 * pieces through a fresh OutputSection, regroups them into host-sized blocks, zeroes non-finite
 * samples, meters them if asked, and drops the chain's latency before writing.
 */
#include "Passes.h"

#include "SampleStore.h"

#include "dsp/chain/ChannelConditioning.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/output/TruePeakMeter.h"

#include <vector>

namespace orvane::render
{
/** What a chain pass handed its output section, piece by piece, and what it read. */
class PassPlayer::Recording final : public OutputTap
{
public:
    // The store always holds two channels. preparedSize is the block size the chain was prepared
    // with; the replay's section and piece buffer are sized from it.
    Recording (juce::int64 expectedFrames, double rate, int blockSize)
        : store (2, expectedFrames)
        , sampleRate (rate)
        , preparedSize (blockSize)
    {
    }

    // Piece lengths are kept in order so a replay can cut the store back at the same boundaries,
    // each with the gain it had in the chain pass.
    void pieceBeforeOutput (const juce::AudioBuffer<float>& piece, float matchGainDb) override
    {
        // The piece is a view onto the host's block: its samples are kept, not the view.
        store.append (piece, 0, piece.getNumSamples());
        pieces.push_back ({ piece.getNumSamples(), matchGainDb });
    }

    struct Piece
    {
        int length;
        float matchGainDb;
    };

    SampleStore store;
    std::vector<Piece> pieces;
    double sampleRate;
    int preparedSize;
    // Copied from the chain pass only once the recording has been kept whole.
    PassReadings readings;     // of the chain pass
    // False when the plug-in's true-peak meter never left its idle value during the chain pass.
    bool pluginMeters = false; // whether its true-peak meter was reading
};

/** One replay: the recording through a fresh output section, cut back into the host's blocks
    for the plug-in's true-peak meter and aligned as the host aligns the chain's output. */
class PassPlayer::Replay
{
public:
    // Metering happens only when it is asked for and the chain pass's meter was reading. The
    // section is prepared at the chain's block size, and the meter at the host's.
    Replay (Recording& r, const OfflineSettings& o, juce::int64 frames, bool pluginMeter)
        : recording (r)
        , offline (o)
        , outputFrames (frames)
        , metering (pluginMeter && r.pluginMeters)
        , block (2, o.blockSize)
        , piece (2, r.preparedSize)
    {
        section.prepare (r.sampleRate, r.preparedSize);
        meter.prepare (r.sampleRate, o.blockSize);
    }

    juce::Result run (const OutputSectionSettings& settings, BlockSink& sink, const ProgressCallback& progress,
                      PassReadings& readings)
    {
        // position is the read point in the store; it moves by each piece's length.
        juce::int64 position = 0;
        for (const auto& p : recording.pieces)
        {
            if (! recording.store.read (position, piece, p.length))
                return juce::Result::fail (recording.store.getError());
            // The view limits the section to this piece's length without resizing the piece
            // buffer.
            juce::AudioBuffer<float> view (piece.getArrayOfWritePointers(), 2, p.length);
            section.process (view, settings, p.matchGainDb);
            position += p.length;

            // Copies the processed piece into the host block in chunks that fill the block to
            // blockSize, so one piece can span two blocks and one block can hold several pieces.
            for (auto done = 0; done < p.length;)
            {
                const auto n = juce::jmin (p.length - done, offline.blockSize - inBlock);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, inBlock, view, ch, done, n);
                done += n;
                inBlock += n;
                // A block is also passed on once the last recorded frame is in it, so the final
                // short block is not lost.
                if (inBlock == offline.blockSize || position == recordedFrames())
                {
                    const auto passed = passOn (sink, readings);
                    if (passed.failed())
                        return passed;
                    // Progress is reported only after a block is passed on, in written frames
                    // against the output length, as in the chain pass.
                    if (progress != nullptr && ! progress (written, outputFrames))
                    {
                        readings.cancelled = true;
                        return juce::Result::fail ("interrupted");
                    }
                }
            }
        }
        return juce::Result::ok();
    }

private:
    juce::int64 recordedFrames() const { return recording.store.getNumFrames(); }

    /** One host block's worth: guarded and metered as the processor does, then the part of
        it that belongs in the master, past the latency. */
    juce::Result passOn (BlockSink& sink, PassReadings& readings)
    {
        juce::AudioBuffer<float> host (block.getArrayOfWritePointers(), 2, inBlock);
        // Non-finite samples are zeroed before both metering and writing, so neither sees them.
        zeroNonFiniteSamples (host, 2);
        if (metering)
        {
            // The meter is given its previous reading, so its fall carries across blocks; readings
            // keep only the highest.
            reading = meter.nextReading (host, reading);
            readings.pluginTruePeakDb = juce::jmax (readings.pluginTruePeakDb, (double) reading);
        }

        // This is the same alignment as the host's, with the chain's latency held constant,
        // because a recording with latency changes is discarded. Example: latency 64 and a first
        // block of 512 give firstIndex -64, offset 64 and count 448.
        const auto firstIndex = streamPosition - recording.readings.latencySamples;
        streamPosition += inBlock;
        const auto offset = (int) juce::jmax ((juce::int64) 0, written - firstIndex);
        // The recording holds latency frames beyond the output; this clamp stops the writing at
        // outputFrames, so those frames are never written.
        const auto count = (int) juce::jmin ((juce::int64) (inBlock - offset), outputFrames - written);
        // Reset before any return, so the next block starts filling from zero even when nothing
        // was written.
        inBlock = 0;
        if (count <= 0)
            return juce::Result::ok();
        if (! sink.append (host, offset, count))
            return juce::Result::fail (sink.getError());
        written += count;
        return juce::Result::ok();
    }

    Recording& recording;
    const OfflineSettings& offline;
    const juce::int64 outputFrames;
    const bool metering;
    OutputSection section;
    TruePeakMeter meter;
    juce::AudioBuffer<float> block, piece;
    int inBlock = 0;
    juce::int64 streamPosition = 0, written = 0;
    float reading = TruePeakMeter::idleDb;
};

//==============================================================================
OutputSectionSettings outputSettingsOf (KavriProcessor& processor)
{
    // Reads the processor's current parameter values and derives the output section's settings
    // from them.
    ParameterSnapshot snapshot;
    ParameterReader (processor.apvts).read (snapshot);
    return OutputSectionSettings::from (snapshot);
}

PassPlayer::PassPlayer (AudioFileSource& t, const OfflineSettings& o, bool prime)
    : take (t)
    , offline (o)
    , primed (prime)
{
}

PassPlayer::~PassPlayer() = default;

// The pre-roll is the shorter of the take and four seconds: 176400 frames at 44100 Hz. The take's
// taps are set empty for the read and restored afterwards, with a rewind on both sides, so the
// chain pass reads from the start. A failed read leaves an empty pre-roll, which primes nothing.
juce::AudioBuffer<float> PassPlayer::readPreRoll()
{
    const auto frames =
        (int) juce::jmin (take.getLengthInFrames(), (juce::int64) std::llround (preRollSeconds * take.getSampleRate()));
    juce::AudioBuffer<float> preRoll (take.getNumChannels(), frames);
    const auto taps = take.getTaps();
    take.setTaps ({});
    take.rewind();
    if (! take.readNext (preRoll, frames))
        preRoll.setSize (take.getNumChannels(), 0);
    take.rewind();
    take.setTaps (taps);
    return preRoll;
}

juce::Result PassPlayer::playChain (KavriProcessor& processor, BlockSink& sink, bool record,
                                    const ProgressCallback& progress, PassReadings& readings)
{
    const auto preRoll = primed ? readPreRoll() : juce::AudioBuffer<float>();
    const auto outputFrames = take.getLengthInFrames() + offline.tailFrames;
    // Dropping the last recording first makes canReplay describe this pass alone.
    recording.reset();
    if (record)
        recording =
            std::make_unique<Recording> (outputFrames + offline.blockSize, take.getSampleRate(), offline.blockSize);

    OfflineCallbacks callbacks;
    callbacks.afterPrepare = [&] (juce::AudioProcessor&)
    {
        if (primed)
        {
            playBlocks (processor, preRoll, offline.blockSize);
            processor.restartAudioKeepingLevels();
        }
        processor.setOutputTap (recording.get());
    };
    callbacks.progress = [&] (juce::int64 done, juce::int64 total)
    {
        // The meter's true peak falls 0.4 dB per block: the report keeps its highest reading.
        readings.pluginTruePeakDb = juce::jmax (readings.pluginTruePeakDb, (double) processor.truePeakDb.load());
        // Without a caller's callback the render goes on to the end.
        return progress == nullptr || progress (done, total);
    };
    callbacks.afterLastBlock = [&] (juce::AudioProcessor&)
    {
        // Read here, after the last block and while the processor is still prepared, so the figure
        // covers the whole take.
        readings.pluginIntegratedLufs = processor.integratedLufs.load();
        processor.setOutputTap (nullptr);
    };

    // After the take, its own mean per channel: what the DC blocker has settled on, no step.
    if (primed)
        callbacks.levelAfterInput = [this] (int channel) { return take.getMean (channel); };

    const auto result = renderOffline (processor, take, sink, offline, callbacks);
    // Cleared again because afterLastBlock, which also clears it, runs only after a successful
    // render.
    processor.setOutputTap (nullptr);
    readings.cancelled = result.cancelled;
    readings.latencySamples = result.latencySamples;
    readings.latencyChanges = result.latencyChanges;

    if (recording != nullptr)
    {
        // A recording that a replay could not line up as the host did is no use.
        const auto whole = result.status.wasOk() && ! recording->store.failed() && result.latencyChanges == 0
                           && recording->store.getNumFrames() == outputFrames + result.latencySamples;
        if (whole)
        {
            recording->readings = readings;
            recording->pluginMeters = readings.pluginTruePeakDb != (double) TruePeakMeter::idleDb;
        }
        else
            recording.reset();
    }
    return result.status;
}

bool PassPlayer::canReplay() const noexcept
{
    return recording != nullptr;
}

juce::Result PassPlayer::replay (const OutputSectionSettings& settings, BlockSink& sink, bool pluginMeter,
                                 const ProgressCallback& progress, PassReadings& readings)
{
    jassert (canReplay());
    // The chain pass's latency and loudness are carried over. The true peak restarts at idle, so
    // only this replay's metering raises it; without metering it stays idle.
    readings = recording->readings;
    readings.pluginTruePeakDb = TruePeakMeter::idleDb;
    // The replay writes the same number of frames as the chain pass: the take's length plus the
    // tail.
    Replay replayer (*recording, offline, take.getLengthInFrames() + offline.tailFrames, pluginMeter);
    return replayer.run (settings, sink, progress, readings);
}
} // namespace orvane::render
