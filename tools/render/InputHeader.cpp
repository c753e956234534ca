/*
 * Reads the chunk headers of WAV, RF64 and AIFF files to find the format fields, where the sample
 * data starts, the size the header claims for it, and the byte offsets of the size fields
 * themselves. inspectContainer checks the 12-byte outer header to choose the kind, then walks the
 * chunks; when a needed header runs past the end of the file, it sets headerEndsAt to the file
 * size. PatchedInputStream overlays chosen bytes, keyed by absolute position, on whatever its
 * wrapped stream returns. createFloat64WaveReader uses a layout from inspectContainer to read
 * 64-bit float WAV data as floats.
 */
#include "InputHeader.h"

#include <cmath>
#include <cstring>

namespace orvane::render
{
namespace
{
    // Assembles a little-endian value; for example, the bytes 10 00 00 00 give 16.
    juce::uint32 little32 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16)
               | ((juce::uint32) p[3] << 24);
    }

    juce::uint64 little64 (const juce::uint8* p)
    {
        return (juce::uint64) little32 (p) | ((juce::uint64) little32 (p + 4) << 32);
    }

    // AIFF stores its sizes big-endian.
    juce::uint32 big32 (const juce::uint8* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8)
               | (juce::uint32) p[3];
    }

    int little16 (const juce::uint8* p)
    {
        return (int) p[0] | ((int) p[1] << 8);
    }

    /** Reads exactly numBytes at position; false when the file ends first. */
    bool readAt (juce::InputStream& in, juce::int64 position, juce::uint8* destination, int numBytes)
    {
        // Fails both when the seek fails and when fewer than numBytes arrive.
        return in.setPosition (position) && in.read (destination, numBytes) == numBytes;
    }

    void readWaveChunks (juce::InputStream& in, ContainerLayout& layout)
    {
        const auto total = layout.fileBytes;
        auto sawFormat = false;
        juce::uint64 ds64DataBytes = 0;
        auto sawDs64 = false;

        // The first chunk follows the 12-byte "RIFF", size and "WAVE" header.
        for (auto position = (juce::int64) 12;;)
        {
            juce::uint8 head[8];
            // Reaching the end before a data chunk marks the header as cut at the file size, and
            // dataStart keeps its default.
            if (position + 8 > total || ! readAt (in, position, head, 8))
            {
                layout.headerEndsAt = total;
                return;
            }

            // In RF64 this 32-bit field is not the real size; the data size is taken from ds64
            // instead.
            const auto size = (juce::int64) little32 (head + 4);
            const auto body = position + 8;

            if (std::memcmp (head, "ds64", 4) == 0 && layout.kind == ContainerLayout::Kind::rf64)
            {
                juce::uint8 sizes[16];
                if (! readAt (in, body, sizes, 16))
                {
                    layout.headerEndsAt = total;
                    return;
                }
                // The ds64 body holds the 64-bit RIFF size at offset 0 and the 64-bit data size at
                // offset 8.
                ds64DataBytes = little64 (sizes + 8);
                layout.ds64RiffSizeAt = body;
                layout.ds64DataSizeAt = body + 8;
                sawDs64 = true;
            }
            else if (std::memcmp (head, "fmt ", 4) == 0)
            {
                juce::uint8 format[40] = {};
                // Reads between 16 and 40 bytes of the format body; the buffer is zeroed, so
                // fields past a short chunk read as 0.
                const auto wanted = (int) juce::jlimit ((juce::int64) 16, (juce::int64) 40, size);
                if (size < 16 || ! readAt (in, body, format, wanted))
                {
                    layout.headerEndsAt = total;
                    return;
                }
                // Fields sit at fixed offsets: tag at 0, channels at 2, rate at 4, block align at
                // 12, bits at 14.
                layout.formatTag = little16 (format);
                layout.channels = little16 (format + 2);
                layout.sampleRate = (double) little32 (format + 4);
                layout.blockAlign = little16 (format + 12);
                layout.bitsPerSample = little16 (format + 14);
                // WAVE_FORMAT_EXTENSIBLE names its real format in the first two bytes of its GUID.
                if (layout.formatTag == 0xfffe && wanted >= 26)
                    layout.formatTag = little16 (format + 24);
                sawFormat = true;
            }
            else if (std::memcmp (head, "data", 4) == 0)
            {
                layout.dataStart = body;
                // The size field is the 4 bytes after the chunk id.
                layout.dataSizeAt = position + 4;
                if (layout.kind == ContainerLayout::Kind::rf64)
                {
                    layout.declaredDataBytes = ds64DataBytes;
                    // The size counts as unknown when ds64 was absent, or when it holds 0 or all
                    // ones.
                    layout.dataSizeUnknown = ! sawDs64 || ds64DataBytes == 0 || ds64DataBytes == ~(juce::uint64) 0;
                }
                else
                {
                    layout.declaredDataBytes = (juce::uint64) size;
                    // A size past the end of the file is a truncation unless it is the
                    // all-ones mark of a stream that never knew its length.
                    layout.dataSizeUnknown = size == 0 || size == 0xffffffff;
                }
                // Without a format the file is not one the framework reads; say nothing more.
                juce::ignoreUnused (sawFormat);
                // The walk stops at the first data chunk; chunks after it are never examined.
                return;
            }

            // Odd sizes are padded by one byte; for example, a 17-byte body puts the next chunk at
            // body + 18.
            position = body + size + (size & 1); // chunks are padded to an even size
        }
    }

    void readAiffChunks (juce::InputStream& in, ContainerLayout& layout)
    {
        const auto total = layout.fileBytes;
        for (auto position = (juce::int64) 12;;)
        {
            juce::uint8 head[16];
            if (position + 8 > total || ! readAt (in, position, head, 8))
            {
                layout.headerEndsAt = total;
                return;
            }

            const auto size = (juce::int64) big32 (head + 4);
            // A COMM chunk whose 18-byte body would run past the end counts as a cut header; its
            // fields are not parsed here.
            if (std::memcmp (head, "COMM", 4) == 0 && position + 8 + 18 > total)
            {
                layout.headerEndsAt = total;
                return;
            }
            if (std::memcmp (head, "SSND", 4) == 0)
            {
                if (! readAt (in, position, head, 16))
                {
                    layout.headerEndsAt = total;
                    return;
                }
                // The SSND body begins with a 4-byte offset and a 4-byte block size, so the
                // samples start at position + 16 + offset.
                layout.dataStart = position + 16 + (juce::int64) big32 (head + 8);
                // Subtracts only those 8 bytes, never going below 0; the offset is not subtracted.
                layout.declaredDataBytes = (juce::uint64) juce::jmax ((juce::int64) 0, size - 8);
                return;
            }

            position += 8 + size + (size & 1);
        }
    }
} // namespace

ContainerLayout inspectContainer (juce::InputStream& in)
{
    ContainerLayout layout;
    layout.fileBytes = in.getTotalLength();

    juce::uint8 header[12] = {};
    // got is 0 when the seek fails, so no magic can match.
    const auto got = in.setPosition (0) ? in.read (header, 12) : 0;
    // A magic matches only if enough header bytes were actually read.
    const auto starts = [&] (const char* magic, int offset)
    { return got >= offset + 4 && std::memcmp (header + offset, magic, 4) == 0; };

    if (starts ("RIFF", 0) || starts ("RF64", 0))
        layout.kind = starts ("RF64", 0) ? ContainerLayout::Kind::rf64 : ContainerLayout::Kind::wave;
    else if (starts ("FORM", 0))
        layout.kind = ContainerLayout::Kind::aiff;
    else
        return layout;

    // "RIFF" or "FORM" followed by too little to say what it holds is a header cut short.
    if (got < 12)
    {
        layout.headerEndsAt = layout.fileBytes;
        return layout;
    }

    if (layout.kind == ContainerLayout::Kind::aiff)
    {
        if (! starts ("AIFF", 8) && ! starts ("AIFC", 8))
            layout.kind = ContainerLayout::Kind::other;
        else
            readAiffChunks (in, layout);
        return layout;
    }

    if (! starts ("WAVE", 8))
    {
        layout.kind = ContainerLayout::Kind::other;
        return layout;
    }

    // The RIFF size field is the 4 bytes after "RIFF".
    layout.riffSizeAt = 4;
    readWaveChunks (in, layout);
    return layout;
}

//==============================================================================
PatchedInputStream::PatchedInputStream (std::unique_ptr<juce::InputStream> s)
    : source (std::move (s))
{
}

// Stores one byte per position, least significant first; value 0x1234 with 4 bytes at 40 gives
// 0x34, 0x12, 0, 0 at positions 40 to 43. A later patch to the same position wins, because patches
// are applied in order.
void PatchedInputStream::patchLittleEndian (juce::int64 position, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        patches.push_back ({ position + i, (juce::uint8) (value >> (8 * i)) });
}

int PatchedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // The position before the read maps each patch's absolute position to an index in the buffer.
    const auto start = source->getPosition();
    const auto got = source->read (destBuffer, maxBytesToRead);
    auto* bytes = static_cast<juce::uint8*> (destBuffer);
    // Only bytes actually read are overwritten; patches outside [start, start + got) are left for
    // later reads.
    for (const auto& patch : patches)
        if (patch.position >= start && patch.position < start + got)
            bytes[patch.position - start] = patch.byte;
    return got;
}

//==============================================================================
namespace
{
    class Float64WaveReader final : public juce::AudioFormatReader
    {
    public:
        Float64WaveReader (juce::InputStream* stream, const ContainerLayout& layout)
            : juce::AudioFormatReader (stream, "WAV file")
            , dataStart (layout.dataStart)
        {
            sampleRate = layout.sampleRate;
            numChannels = (unsigned int) layout.channels;
            bitsPerSample = 64;
            usesFloatingPointData = true;
            // The length the header promises: a file cut short is counted as such by the caller.
            const auto bytes =
                layout.dataSizeUnknown ? (juce::uint64) layout.bytesAfterDataStart() : layout.declaredDataBytes;
            // Frames are bytes / (8 · channels); for example, 96000 bytes in stereo give 6000
            // frames.
            lengthInSamples = (juce::int64) (bytes / (juce::uint64) (8 * layout.channels));
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // Zero-fills the part of the request past lengthInSamples and shortens numSamples to
            // match.
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                               numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            const auto frameBytes = 8 * (int) numChannels;
            input->setPosition (dataStart + startSampleInFile * frameBytes);
            // Reads in blocks of at most 4096 frames.
            block.resize ((size_t) (frameBytes * juce::jmin (numSamples, 4096)));

            while (numSamples > 0)
            {
                const auto count = juce::jmin (numSamples, (int) block.size() / frameBytes);
                const auto got = input->read (block.data(), count * frameBytes);
                // A short read is padded with zeros, so the rest of the block decodes as silence.
                if (got < count * frameBytes)
                    std::fill (block.begin() + juce::jmax (0, got), block.begin() + count * frameBytes,
                               (juce::uint8) 0);

                for (int ch = 0; ch < numDestChannels; ++ch)
                {
                    if (destSamples[ch] == nullptr)
                        continue;
                    auto* dest = reinterpret_cast<float*> (destSamples[ch]) + startOffsetInDestBuffer;
                    // Destination channels beyond the file's channels repeat the last source
                    // channel; a mono file feeds channel 0 to every output.
                    const auto source = juce::jmin (ch, (int) numChannels - 1);
                    for (int i = 0; i < count; ++i)
                    {
                        double value;
                        const auto bits = little64 (block.data() + (size_t) (i * frameBytes + 8 * source));
                        // memcpy reinterprets the little-endian bits as a double.
                        std::memcpy (&value, &bits, sizeof (value));
                        // Beyond the float range the cast is undefined: such a sample is held at
                        // the largest float (the chain clips it anyway); NaN and infinity pass.
                        dest[i] = std::isfinite (value) ? (float) juce::jlimit (-3.0e38, 3.0e38, value) : (float) value;
                    }
                }
                startOffsetInDestBuffer += count;
                numSamples -= count;
            }
            return true;
        }

    private:
        juce::int64 dataStart;
        std::vector<juce::uint8> block;
    };
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFloat64WaveReader (std::unique_ptr<juce::InputStream> stream,
                                                                  const ContainerLayout& layout)
{
    // Returns null unless the layout is float64 WAV with a data start found, at least one channel
    // and a positive rate.
    if (! layout.isFloat64Wave() || layout.dataStart < 0 || layout.channels < 1 || layout.sampleRate <= 0.0)
        return nullptr;
    // The raw stream pointer is handed to the AudioFormatReader, which owns and deletes it.
    return std::make_unique<Float64WaveReader> (stream.release(), layout);
}
} // namespace orvane::render
