#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvane::render
{
/** Where the host reads the programme from, front to back. */
class BlockSource
{
public:
    virtual ~BlockSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInFrames() const = 0;

    /** Reads the next numFrames frames into channels 0..getNumChannels()-1 of dest, from
        sample 0. Returns false (with getError() set) when the source cannot be read. */
    virtual bool readNext (juce::AudioBuffer<float>& dest, int numFrames) = 0;

    virtual juce::String getError() const { return {}; }
};

/** Where the host writes the aligned result, front to back. */
class BlockSink
{
public:
    virtual ~BlockSink() = default;

    /** Appends frames [start, start + numFrames) of source; false (with getError() set) on failure. */
    virtual bool append (const juce::AudioBuffer<float>& source, int start, int numFrames) = 0;

    /** Appends numFrames frames of silence. */
    virtual bool appendSilence (int numFrames) = 0;

    virtual juce::String getError() const { return {}; }
};

struct OfflineSettings
{
    int blockSize = 512;
    juce::int64 tailFrames = 0;
    int outputChannels = 2;
};

struct OfflineResult
{
    juce::Result status = juce::Result::ok();
    bool cancelled = false;

    /** The latency the output was aligned with: the processor's report after the last block. */
    int latencySamples = 0;

    /** How often the reported latency changed between blocks after the first one. */
    int latencyChanges = 0;

    juce::int64 framesWritten = 0;
    juce::int64 framesProcessed = 0;
};

/** Called after each block with the output frames done and due; return false to stop. */
using ProgressCallback = std::function<bool (juce::int64 framesDone, juce::int64 framesTotal)>;

/** What the host calls besides the processor, all optional. */
struct OfflineCallbacks
{
    /** After each block, with the output frames done and due; return false to stop. */
    ProgressCallback progress;

    /** Once the processor is prepared, before the first block: where a host user would press
        a button that only a running processor takes. */
    std::function<void (juce::AudioProcessor&)> afterPrepare;

    /** After the last block, while the processor is still prepared, to read what it published. */
    std::function<void (juce::AudioProcessor&)> afterLastBlock;

    /** What each input channel is fed once the input has ended (the flush and the tail);
        silence when not given, as a DAW plays on after a region. */
    std::function<float (int channel)> levelAfterInput;
};

/**
    Plays a programme through an audio processor the way a host bounces a track offline:
    bus layout for the source's channel count, non-realtime mode, prepareToPlay, blocks of the
    chosen size under the callback lock, releaseResources.

    The output is aligned to the input sample for sample: the latency the processor reports
    (read after every block, since a processor may report it only once it runs) is dropped
    from the start, and the input is followed by enough silence to flush it. If the latency
    changes while rendering, the output follows the new value from that block on, dropping or
    inserting silence like a host re-aligning a track. The output always holds the input's
    length plus the tail. afterLastBlock runs while the processor is still prepared, to read
    what it published.
*/
OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const ProgressCallback& progress = {},
                             const std::function<void (juce::AudioProcessor&)>& afterLastBlock = {});

/** The same, with every callback in one place. */
OfflineResult renderOffline (juce::AudioProcessor& processor, BlockSource& source, BlockSink& sink,
                             const OfflineSettings& settings, const OfflineCallbacks& callbacks);

/** Plays audio through a prepared processor in blocks of at most blockSize, as a host plays a
    region, and discards what comes out (a pre-roll that only leaves its traces in the
    processor's state). */
void playBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& audio, int blockSize);

/** The largest latency the host accepts from a processor, in seconds; anything above is a fault. */
constexpr double maximumLatencySeconds = 10.0;
} // namespace orvane::render
