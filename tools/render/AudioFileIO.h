#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "LoudnessMeter.h"
#include "OfflineHost.h"

#include <memory>
#include <vector>

namespace orvane::render
{
class LevelTimeline;
class SampleStore;

/** Where a stream's frames are measured as they pass: a meter and a picture's timeline, each optional. */
struct StreamTaps
{
    ProgrammeMeter* meter = nullptr;
    LevelTimeline* timeline = nullptr;

    void add (const juce::AudioBuffer<float>& buffer, int start, int numFrames) const;
};

/** The audio formats the renderer reads: the framework's WAV, AIFF, FLAC and Ogg Vorbis. */
juce::AudioFormatManager& audioFormats();

/** The sample rates the renderer accepts, in hertz. */
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;

/**
    Reads an audio file front to back, replacing samples that are not finite numbers with
    silence (a damaged float file must not poison the chain or the measurement), and hands
    what it read to its taps.

    Each frame is decoded once: a source asked to keep what it reads reads it back from a
    SampleStore after rewind(). A FLAC file is decoded into its store as it opens (counting
    the frames a damaged file really holds takes decoding them).
*/
class AudioFileSource final : public BlockSource
{
public:
    /** Opens the file; on failure returns nullptr and sets the reason. */
    static std::unique_ptr<AudioFileSource> open (const juce::File& file, juce::String& error);
    ~AudioFileSource() override;

    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }

    /** The frames the file really holds: for a truncated file, fewer than its header promises. */
    juce::int64 getLengthInFrames() const override { return realLength; }

    /** The length the file's header states. */
    juce::int64 getPromisedLengthInFrames() const noexcept { return reader->lengthInSamples; }

    /** True when the data ends before the length the header promises. */
    bool isTruncated() const noexcept { return realLength < reader->lengthInSamples; }

    /** The data size a WAVE header gave where it gave none that can be used ("0", or all ones
        in hexadecimal), so the data was read to the end of the file instead; empty for every
        other file. */
    const juce::String& getUnusableDataSize() const noexcept { return unusableDataSize; }

    bool readNext (juce::AudioBuffer<float>& dest, int numFrames) override;
    juce::String getError() const override { return error; }

    juce::String getFormatName() const { return reader->getFormatName(); }

    /** Where what is read is measured; none by default. */
    void setTaps (const StreamTaps& t) noexcept { taps = t; }
    const StreamTaps& getTaps() const noexcept { return taps; }

    /** Samples that were not finite numbers, counted once each, over what was decoded so far. */
    juce::int64 getNonFiniteSamples() const noexcept { return nonFiniteSamples; }

    /** Keeps what is decoded from now on, to be read again after a rewind; in a file when it
        does not fit in memory, unless spilling is not allowed (then later passes decode again). */
    void keepWhatIsRead (bool mayUseFile = true);

    /** Reads from the start again. */
    void rewind() noexcept { position = 0; }

private:
    explicit AudioFileSource (std::unique_ptr<juce::AudioFormatReader> r);
    juce::int64 countFrames (const juce::File& file);

    juce::int64 dataStart = -1; // where a WAVE's or an AIFF's samples start, when known
    juce::String unusableDataSize;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<SampleStore> store;
    juce::int64 realLength = 0;
    juce::int64 position = 0;
    juce::int64 decodedUpTo = 0;
    StreamTaps taps;
    juce::int64 nonFiniteSamples = 0;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileSource)
};

/** What to write: the container comes from the file's extension. */
struct OutputFormat
{
    enum class Container
    {
        wav,
        aiff,
        flac
    };

    Container container = Container::wav;
    int bitDepth = 24; // 16, 24, or 32 for 32-bit float (WAV only)
};

/** The container for a file extension ("wav", ".flac", "aif"...); false when not writable. */
bool containerForExtension (const juce::String& extension, OutputFormat::Container& container);

/** The usual extension of a container, with its dot. */
juce::String extensionFor (OutputFormat::Container container);

/** Why a container cannot hold a bit depth, or empty when it can. */
juce::String checkBitDepth (OutputFormat::Container container, int bitDepth);

/**
    Writes a file all or nothing: the audio goes to a hidden temporary file beside the
    target, which replaces the target only in commit(), after it has been read back and
    found complete. Anything that is not committed is deleted, so a failed or interrupted
    render never leaves a partial file behind and never touches an existing target.
*/
class AtomicFile final
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    /** Moves the temporary file over the target. */
    juce::Result commit();

    /** True once commit() has replaced a file that was there before. */
    bool replacedExisting() const noexcept { return replaced; }

    /** Writes data to the temporary file and commits it; replaced (when given) tells whether
        a file was there before. */
    static juce::Result write (const juce::File& target, const void* data, size_t numBytes, bool* replaced = nullptr);

    /** A temporary file of this renderer's naming found in a folder, left by a run that was
        killed before it could remove it (or still being written by a run going on now). */
    struct Leftover
    {
        juce::File file;
        int processId = 0;
        bool processRunning = false; // its writer may still be at work: never touched
    };

    /** The temporary files of this naming in a folder, except this process's own. */
    static std::vector<Leftover> findLeftovers (const juce::File& folder);

    /** The hidden name beside the target: ".NAME.partial-PROCESS-COUNT", with NAME shortened
        where the whole would be longer than the folder allows (so it fits wherever the
        target's name fits). */
    static juce::File temporaryFor (const juce::File& target);

private:
    static juce::String uniqueSuffix();

    juce::File target, temporary;
    bool committed = false, replaced = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtomicFile)
};

/**
    Takes the rendered result in memory, only to measure it: its taps see what a file of the
    format would hold before any dither (non-finite samples as silence, counted), and the
    samples an integer file would clip are counted. A pass that is not the master ends here.
*/
class MeasuringSink : public BlockSink
{
public:
    MeasuringSink (int numChannels, const OutputFormat& format);

    bool append (const juce::AudioBuffer<float>& source, int start, int numFrames) override;
    bool appendSilence (int numFrames) override;
    juce::String getError() const override { return error; }

    /** Where what is taken is measured; none by default. */
    void setTaps (const StreamTaps& t) noexcept { taps = t; }

    juce::int64 getNonFiniteSamples() const noexcept { return nonFiniteSamples; }

    /** Samples beyond full scale that an integer file could not hold and clips (0 for float). */
    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }

protected:
    /** What becomes of each block once it is measured; the scratch may be changed. */
    virtual bool take (int numFrames);

    const int channels;
    const OutputFormat format;
    juce::AudioBuffer<float> scratch;
    juce::String error;

private:
    bool measure (int numFrames);

    StreamTaps taps;
    juce::int64 nonFiniteSamples = 0;
    juce::int64 clippedSamples = 0;
};

/**
    Writes the rendered result to an audio file through an AtomicFile, measured on the way as
    a MeasuringSink measures it; 16-bit output is dithered with triangular (TPDF) noise from a
    fixed seed, so renders stay repeatable.
*/
class AudioFileSink final : public MeasuringSink
{
public:
    /** Creates the temporary file and its writer; on failure returns nullptr and sets the reason. */
    static std::unique_ptr<AudioFileSink> create (const juce::File& target, const OutputFormat& format,
                                                  double sampleRate, int numChannels, juce::String& error);
    ~AudioFileSink() override;

    /** Closes the writer, checks the file holds that many frames, and moves it into place. */
    juce::Result commit (juce::int64 framesExpected);

    /** The frames the file will hold, for saying how much room it needs when the disk is full. */
    void expectFrames (juce::int64 frames) noexcept { expectedFrames = frames; }

    /** The bytes a file of that many frames takes at most. */
    juce::int64 bytesNeeded (juce::int64 frames) const;

    /** True once commit() has replaced a file that was there before. */
    bool replacedExisting() const noexcept { return file.replacedExisting(); }

private:
    AudioFileSink (const juce::File& target, const OutputFormat& format, int numChannels);

    bool take (int numFrames) override;
    juce::String describeFailure (const juce::String& reason) const;

    AtomicFile file;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::uint32 ditherState = 0x2545F491u;
    juce::int64 expectedFrames = 0, framesWritten = 0, freeAtStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileSink)
};

/** Reads a whole audio file into memory (tests and small files); false with a reason on failure. */
bool readWholeFile (const juce::File& file, juce::AudioBuffer<float>& destination, double& sampleRate,
                    juce::String& error);

/** Writes a buffer to a file through an AtomicFile. */
juce::Result writeWholeFile (const juce::File& file, const juce::AudioBuffer<float>& source, double sampleRate,
                             const OutputFormat& format);

/** What a full disk is told as: the room a master needs in its folder, and what is free. */
juce::String noSpaceMessage (const juce::File& folder, juce::int64 bytesNeeded, juce::int64 bytesFree);

/** True when both name the same file on disk (through links), or the same path. */
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace orvane::render
