#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace orvane::render
{
/**
    What the chunks at the start of a RIFF WAVE, RF64 or AIFF / AIFF-C file say about its
    layout, read without trusting a single size in them: a damaged or unfinished file gives
    sizes that point past its end, and a recorder that stopped before it could go back to its
    header leaves the data size at 0 (or at all ones, as a streamed recording writes it).
*/
struct ContainerLayout
{
    enum class Kind
    {
        other, // not one of the three (FLAC, Ogg Vorbis, anything else)
        wave,
        rf64,
        aiff
    };

    Kind kind = Kind::other;
    juce::int64 fileBytes = 0;

    /** The file ends inside its header, before its sample data starts: its length, else -1. */
    juce::int64 headerEndsAt = -1;

    juce::int64 dataStart = -1;         // the first byte of the sample data; -1 when none was found
    juce::uint64 declaredDataBytes = 0; // the data size as the header gives it

    /** The header gives no usable data size (0, or all ones): the data runs to the end of the file. */
    bool dataSizeUnknown = false;

    // From the WAVE "fmt " chunk (the sub-format of an extensible one), when there is one.
    int formatTag = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    double sampleRate = 0.0;

    // Where the sizes sit, for reading a file whose header was never finished.
    juce::int64 riffSizeAt = -1, dataSizeAt = -1;         // 32-bit fields
    juce::int64 ds64RiffSizeAt = -1, ds64DataSizeAt = -1; // 64-bit fields of an RF64 file

    bool isWaveFamily() const noexcept { return kind == Kind::wave || kind == Kind::rf64; }

    /** A WAVE whose samples are 64-bit floating point (the framework's reader stops at 32 bits). */
    bool isFloat64Wave() const noexcept { return isWaveFamily() && formatTag == 3 && bitsPerSample == 64; }

    /** The bytes of sample data the file really holds after dataStart (0 without a data chunk). */
    juce::int64 bytesAfterDataStart() const noexcept { return dataStart >= 0 ? fileBytes - dataStart : 0; }
};

/** Reads the layout from the start of a stream; the stream's position is left anywhere. */
ContainerLayout inspectContainer (juce::InputStream& in);

/**
    A stream that shows the bytes of another with a few of them replaced: a header whose sizes
    were never filled in is read as if they gave the data that is really there, so the
    framework's reader can take the file as it is.
*/
class PatchedInputStream final : public juce::InputStream
{
public:
    explicit PatchedInputStream (std::unique_ptr<juce::InputStream> source);

    /** Shows value in little-endian order over the numBytes (4 or 8) bytes at position. */
    void patchLittleEndian (juce::int64 position, juce::uint64 value, int numBytes);

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

private:
    struct Patch
    {
        juce::int64 position;
        juce::uint8 byte;
    };

    std::unique_ptr<juce::InputStream> source;
    std::vector<Patch> patches;
};

/**
    Reads a WAVE of 64-bit floating-point samples, which the framework does not read, as
    32-bit floats (the chain works in 32 bits; what is lost is far below any audible level).
    Returns nullptr when the layout is not one.
*/
std::unique_ptr<juce::AudioFormatReader> createFloat64WaveReader (std::unique_ptr<juce::InputStream> stream,
                                                                  const ContainerLayout& layout);
} // namespace orvane::render
