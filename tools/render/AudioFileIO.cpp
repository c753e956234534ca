/*
 * Reads audio takes into float buffers and writes rendered audio through temporary files that
 * replace their target only when complete. AudioFileSource::open checks the file's kind, header,
 * channel count, rate and length, then counts the frames the data really holds; readNext serves
 * frames from a SampleStore where they were kept and decodes the rest through the framework's
 * reader, handing every block to its StreamTaps. MeasuringSink counts non-finite and
 * over-full-scale samples before passing each block to take, which AudioFileSink overrides to
 * dither 16-bit output and write into an AtomicFile's temporary. AudioFileSink::commit reads the
 * header back before AtomicFile::commit renames the temporary over the target.
 */
#include "AudioFileIO.h"

#include "InputHeader.h"

#include "Plot.h"
#include "SampleStore.h"

#include <FLAC/stream_decoder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orvane::render
{
namespace
{
    // Zeroes each NaN or infinite sample in frames start to start + numFrames of the first
    // numChannels channels and returns how many it replaced, so callers can report them; one NaN
    // in each of two channels returns 2.
    juce::int64 replaceNonFinite (juce::AudioBuffer<float>& buffer, int start, int numFrames, int numChannels)
    {
        juce::int64 replaced = 0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start);
            for (int i = 0; i < numFrames; ++i)
            {
                if (! std::isfinite (samples[i]))
                {
                    samples[i] = 0.0f;
                    ++replaced;
                }
            }
        }
        return replaced;
    }

    // Every container but AIFF and FLAC, wav included, falls through to the WAV format after the
    // switch.
    std::unique_ptr<juce::AudioFormat> makeFormat (OutputFormat::Container container)
    {
        switch (container)
        {
            case OutputFormat::Container::aiff:
                return std::make_unique<juce::AiffAudioFormat>();
            case OutputFormat::Container::flac:
                return std::make_unique<juce::FlacAudioFormat>();
            case OutputFormat::Container::wav:
                break;
        }
        return std::make_unique<juce::WavAudioFormat>();
    }

    /**
        Decodes a FLAC file with libFLAC frame by frame into a store, stopping at the first
        error, so a damaged file ends where its good audio ends (the framework's reader would
        fill the rest with silence without a word). The samples are scaled exactly as the
        framework's reader scales them. Returns the frames decoded, -1 when libFLAC cannot
        start.
    */
    juce::int64 decodeFlac (const juce::File& file, SampleStore& store, juce::int64 maximumFrames)
    {
        // State handed to the libFLAC callbacks through the client pointer: the store receiving
        // frames, the frame cap, one block reused for every frame, and a failure flag that stops
        // the decode loop.
        struct Decoding
        {
            SampleStore& store;
            juce::int64 maximumFrames;
            juce::AudioBuffer<float> block;
            bool failed = false;
        } decoding { store, maximumFrames, juce::AudioBuffer<float> (store.getNumChannels(), 0) };

        const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const samples[],
                               void* client) -> FLAC__StreamDecoderWriteStatus
        {
            auto& d = *static_cast<Decoding*> (client);
            // Clamps the frame to the frames still allowed: blocksize 4096, cap 10000 and 8000
            // frames stored give n = 2000; a full store gives n of 0 or less, and nothing is
            // appended.
            const auto n =
                (int) juce::jmin ((juce::int64) frame->header.blocksize, d.maximumFrames - d.store.getNumFrames());
            // Left-aligns each sample in 32 bits so every bit depth shares one scale: a 16-bit
            // sample gets shift 16, and 16384 becomes 0x40000000, which the signed cast and the
            // scale turn into about 0.5.
            const auto shift = 32 - (int) frame->header.bits_per_sample;
            constexpr auto scale = 1.0f / static_cast<float> (0x7fffffff);
            // Resizes without reallocating when capacity allows; jmax keeps the size at zero when
            // n is not positive.
            d.block.setSize (d.block.getNumChannels(), juce::jmax (0, n), false, false, true);
            for (int ch = 0; ch < d.block.getNumChannels() && n > 0; ++ch)
                for (int i = 0; i < n; ++i)
                    d.block.setSample (ch, i, (float) (int) ((juce::uint32) samples[ch][i] << shift) * scale);
            // Once set, failed stays set; the callback keeps returning continue and lets the loop
            // below stop on the flag.
            d.failed = d.failed || (n > 0 && ! d.store.append (d.block, 0, n));
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        // Any error libFLAC reports marks the decode failed, so decoding ends at the first error
        // and the frames already stored are the good audio.
        const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
        { static_cast<Decoding*> (client)->failed = true; };

        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return -1;

        // Stays -1 only when the decoder cannot be initialised on the file.
        auto frames = (juce::int64) -1;
        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                            &decoding)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            // Decodes one frame per call until a failure, the cap, or a decoder state at or past
            // end of stream, since libFLAC orders its error states after that one.
            while (! decoding.failed && store.getNumFrames() < maximumFrames
                   && FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
                if (! FLAC__stream_decoder_process_single (decoder))
                    break;
            // Taken before finish, as the count of frames actually stored.
            frames = store.getNumFrames();
            FLAC__stream_decoder_finish (decoder);
        }

        FLAC__stream_decoder_delete (decoder);
        return frames;
    }

    juce::String describeFolder (const juce::File& folder)
    {
        return "folder '" + folder.getFullPathName() + "'";
    }
} // namespace

// One manager with the framework's basic formats, built on first use and shared by every reader
// and read-back check in this file.
juce::AudioFormatManager& audioFormats()
{
    static const auto manager = []
    {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}

//==============================================================================
void StreamTaps::add (const juce::AudioBuffer<float>& buffer, int start, int numFrames) const
{
    // Both taps are optional; each present one sees the same frames in the same order.
    if (meter != nullptr)
        meter->addFrames (buffer, start, numFrames);
    if (timeline != nullptr)
        timeline->addFrames (buffer, start, numFrames);
}

//==============================================================================
AudioFileSource::AudioFileSource (std::unique_ptr<juce::AudioFormatReader> r)
    : reader (std::move (r))
{
}

AudioFileSource::~AudioFileSource() = default;

namespace
{
    /** A pipe or a device is read once, front to back; opening a pipe would even wait for a writer. */
    bool isRegularFile (const juce::File& file)
    {
        // stat follows symbolic links, so a link to a regular file passes; a failed stat counts as
        // not regular.
        struct stat info;
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** The framework's reader for the file, read through what its header really says: a header
        cut short is said as such, a WAVE without a usable data size is read to the end of the
        file, and one of 64-bit floats is read by a reader of ours. */
    std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::FileInputStream> stream,
                                                           ContainerLayout& layout, juce::String& error)
    {
        // The header is inspected first; rewinding to 0 lets the framework's reader parse the file
        // from its start.
        layout = inspectContainer (*stream);
        stream->setPosition (0);

        // A non-negative headerEndsAt is the byte count at which the header was cut off.
        if (layout.headerEndsAt >= 0)
        {
            error = "is cut short inside its header: the file ends after " + juce::String (layout.headerEndsAt)
                    + " bytes, before its audio starts";
            return nullptr;
        }

        if (layout.isFloat64Wave())
            return createFloat64WaveReader (std::move (stream), layout);

        std::unique_ptr<juce::InputStream> source = std::move (stream);
        // Only a WAVE or RF64 whose data size is unknown but whose data start was found gets its
        // size fields rewritten in the stream as it is read.
        if (layout.dataSizeUnknown && layout.dataStart >= 0)
        {
            // The sizes the recorder never filled in are read as what the file holds.
            auto patched = std::make_unique<PatchedInputStream> (std::move (source));
            // A RIFF size counts everything after the 8-byte RIFF id and size field: a
            // 1,000,044-byte file gives 1,000,036.
            const auto riffBytes = (juce::uint64) juce::jmax ((juce::int64) 0, layout.fileBytes - 8);
            const auto dataBytes = (juce::uint64) layout.bytesAfterDataStart();
            // RF64 holds its true sizes as 64-bit fields in the ds64 chunk; a plain WAVE gets
            // 32-bit fields, clamped to the largest value below.
            if (layout.kind == ContainerLayout::Kind::rf64 && layout.ds64DataSizeAt >= 0)
            {
                patched->patchLittleEndian (layout.ds64RiffSizeAt, riffBytes, 8);
                patched->patchLittleEndian (layout.ds64DataSizeAt, dataBytes, 8);
            }
            else if (layout.kind == ContainerLayout::Kind::wave)
            {
                constexpr juce::uint64 largest = 0xfffffffe; // a plain RIFF cannot say more
                patched->patchLittleEndian (layout.riffSizeAt, juce::jmin (riffBytes, largest), 4);
                patched->patchLittleEndian (layout.dataSizeAt, juce::jmin (dataBytes, largest), 4);
            }
            source = std::move (patched);
        }

        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (std::move (source)));

        // The framework's WAV and AIFF readers take a header of any sample width but convert
        // only these, leaving the samples of any other unwritten.
        const auto container = juce::String (layout.kind == ContainerLayout::Kind::aiff ? "an AIFF" : "a WAV");
        // Uses the reader's width when it opened, otherwise the width the layout read from the
        // header.
        const auto bits = reader != nullptr ? (int) reader->bitsPerSample : layout.bitsPerSample;
        const auto pcmOrFloat =
            layout.kind == ContainerLayout::Kind::aiff || layout.formatTag == 1 || layout.formatTag == 3;
        // Rejects WAV or AIFF PCM or float of another width: a 12-bit WAV the reader opened is
        // refused with this message, while a 20-bit one the reader refused falls through to the
        // generic message in open.
        if (layout.kind != ContainerLayout::Kind::other && pcmOrFloat && bits != 8 && bits != 16 && bits != 24
            && bits != 32 && (reader != nullptr || bits > 32))
        {
            error = "is " + container + " of " + juce::String (bits) + "-bit samples, which the renderer does not read "
                    + "(it reads 8-, 16-, 24- and 32-bit samples, and 64-bit floating point in a WAV)";
            return nullptr;
        }
        return reader;
    }
} // namespace

std::unique_ptr<AudioFileSource> AudioFileSource::open (const juce::File& file, juce::String& error)
{
    // Each check runs only if all before it passed and sets error when it fails; stream and reader
    // are assigned inside the chain, and createReader takes the stream.
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::FileInputStream> stream;
    ContainerLayout layout;
    if (file.isDirectory())
        error = "is a folder, not an audio file";
    else if (! file.exists())
        error = "no such file";
    else if (! isRegularFile (file))
        error = "is not a regular file (a pipe or a device): the renderer reads a take more than once, so it needs "
                "a file (save the stream to one first)";
    else if (stream = std::make_unique<juce::FileInputStream> (file); ! stream->openedOk())
        error = "cannot be opened: " + stream->getStatus().getErrorMessage();
    else if (reader = createReader (std::move (stream), layout, error); reader == nullptr)
    {
        // createReader may already have set a more specific error, which is kept.
        if (error.isEmpty())
            error = "is not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis expected)";
    }
    else if (reader->numChannels < 1 || reader->numChannels > 2)
        error = "has " + juce::String ((int) reader->numChannels) + " channels; only mono and stereo are supported";
    else if (! (reader->sampleRate >= minimumSampleRate && reader->sampleRate <= maximumSampleRate))
        error = "has an unsupported sample rate of " + juce::String (reader->sampleRate, 0) + " Hz (supported: "
                + juce::String ((int) minimumSampleRate) + " to " + juce::String ((int) maximumSampleRate) + " Hz)";
    else if (reader->lengthInSamples <= 0)
        error = "holds no audio";
    // Every failure above ends here with its message in error.
    if (error.isNotEmpty())
        return nullptr;

    std::unique_ptr<AudioFileSource> source (new AudioFileSource (std::move (reader)));
    // Must be set before countFrames, which measures the data from this offset.
    source->dataStart = layout.dataStart;
    // Keeps the header's unusable declared size as text for reporting: 0 as "0", any other value
    // as upper-case hex such as "0xFFFFFFFF".
    if (layout.dataSizeUnknown && layout.dataStart >= 0)
        source->unusableDataSize =
            layout.declaredDataBytes == 0
                ? juce::String ("0")
                : "0x" + juce::String::toHexString ((juce::int64) layout.declaredDataBytes).toUpperCase();
    const auto promised = source->reader->lengthInSamples;
    // The header's length is only a promise; realLength is what the file holds, and a file
    // promising frames it lacks is refused below.
    source->realLength = source->countFrames (file);
    if (source->realLength <= 0)
    {
        // The promise is shown in seconds: 96,000 promised frames at 48,000 Hz reads "2.00 s".
        error = "holds no audio: its header promises " + juce::String ((double) promised / source->getSampleRate(), 2)
                + " s but the sample data ends before the first frame";
        return nullptr;
    }
    return source;
}

juce::int64 AudioFileSource::countFrames (const juce::File& file)
{
    // The header's length is the fallback for every format whose real length cannot be measured.
    const auto promised = reader->lengthInSamples;
    const auto format = reader->getFormatName();

    // A FLAC file is decoded right away: counting its frames takes decoding them anyway.
    if (format == "FLAC file")
    {
        store = std::make_unique<SampleStore> (getNumChannels(), promised);
        const auto decoded = decodeFlac (file, *store, promised);
        // If libFLAC cannot start or the store failed, the store is dropped, the header's length
        // is trusted, and reads go through the framework's reader.
        if (decoded >= 0 && ! store->failed())
        {
            // Marks the decoded frames as already counted, so readNext does not tally non-finite
            // samples for them; integer FLAC samples scale to finite floats.
            decodedUpTo = decoded;
            return decoded;
        }
        store.reset();
        return promised;
    }

    // Real length is the bytes after the data start divided by the frame size, clamped to what the
    // header promises: stereo 24-bit has 6 bytes per frame, so a 600,044-byte file with data at 44
    // holds 100,000 frames even if the header promises 120,000.
    if ((format == "WAV file" || format == "AIFF file") && reader->bitsPerSample >= 8)
    {
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
        if (dataStart >= 0 && bytesPerFrame > 0)
            return juce::jlimit ((juce::int64) 0, promised, (file.getSize() - dataStart) / bytesPerFrame);
    }
    // Other formats, such as Ogg Vorbis, keep the header's length.
    return promised;
}

// Creates the store once, sized to the real length; with mayUseFile false a store is made only
// when SampleStore::fitsInMemory accepts that size.
void AudioFileSource::keepWhatIsRead (bool mayUseFile)
{
    if (store == nullptr && (mayUseFile || SampleStore::fitsInMemory (getNumChannels(), realLength)))
        store = std::make_unique<SampleStore> (getNumChannels(), realLength);
}

bool AudioFileSource::readNext (juce::AudioBuffer<float>& dest, int numFrames)
{
    // Precondition: dest has at least the source's channels and room for numFrames.
    jassert (dest.getNumChannels() >= getNumChannels() && dest.getNumSamples() >= numFrames);

    // What was kept comes from memory (or its file); the rest is decoded, and kept when asked.
    const auto stored = store != nullptr ? store->getNumFrames() : 0;
    // Frames the store already holds from the read position, clamped to the request: 1000 stored,
    // position 900 and 256 asked give 100 from the store and 156 decoded.
    const auto fromStore = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, stored - position);
    if (fromStore > 0 && ! store->read (position, dest, fromStore))
    {
        error = store->getError();
        return false;
    }

    const auto decoded = numFrames - fromStore;
    if (decoded > 0)
    {
        const auto at = position + fromStore;
        // Refers to dest's own channel memory from frame fromStore, so the reader decodes straight
        // into dest after the stored part.
        juce::AudioBuffer<float> rest (dest.getArrayOfWritePointers(), getNumChannels(), fromStore, decoded);
        if (! reader->read (rest.getArrayOfWritePointers(), getNumChannels(), at, decoded))
        {
            error = "could not be read past sample " + juce::String (at);
            return false;
        }

        // Each frame is counted once, however often it is read.
        const auto counted = replaceNonFinite (rest, 0, decoded, getNumChannels());
        // Non-finite samples are added to the tally only when this read reaches past every frame
        // decoded before.
        if (at + decoded > decodedUpTo)
            nonFiniteSamples += counted;
        decodedUpTo = juce::jmax (decodedUpTo, at + decoded);
        // Appends only when the decoded run starts exactly at the store's end, keeping the store
        // contiguous from frame 0; a failed store stops growing.
        if (store != nullptr && at == stored && ! store->failed())
            store->append (rest, 0, decoded);
    }

    // The position and the taps cover the whole block, stored and decoded frames alike.
    position += numFrames;
    taps.add (dest, 0, numFrames);
    return true;
}

//==============================================================================
bool containerForExtension (const juce::String& extension, OutputFormat::Container& container)
{
    // Leading dots are dropped and case ignored, so ".WAV" and "wav" both select WAV.
    const auto ext = extension.trimCharactersAtStart (".").toLowerCase();
    if (ext == "wav" || ext == "wave")
        container = OutputFormat::Container::wav;
    else if (ext == "aif" || ext == "aiff")
        container = OutputFormat::Container::aiff;
    else if (ext == "flac")
        container = OutputFormat::Container::flac;
    else
        return false;
    return true;
}

// Every container but AIFF and FLAC, wav included, gets ".wav".
juce::String extensionFor (OutputFormat::Container container)
{
    switch (container)
    {
        case OutputFormat::Container::aiff:
            return ".aiff";
        case OutputFormat::Container::flac:
            return ".flac";
        case OutputFormat::Container::wav:
            break;
    }
    return ".wav";
}

// An empty result means the pair is accepted: WAV at 32 passes, FLAC at 32 and any container at 20
// are refused.
juce::String checkBitDepth (OutputFormat::Container container, int bitDepth)
{
    if (bitDepth != 16 && bitDepth != 24 && bitDepth != 32)
        return "bit depth must be 16, 24 or 32 (32-bit float), not " + juce::String (bitDepth);

    if (bitDepth == 32 && container != OutputFormat::Container::wav)
        return "32-bit float output needs a WAV file; FLAC and AIFF take 16 or 24 bits";

    return {};
}

//==============================================================================
namespace
{
    // Temporary names take the form "." + target name + this mark + process id in hex + "-" +
    // count in hex.
    const char* const temporaryMark = ".partial-";

    /** The process id in a name of the temporary pattern, or 0 when the name is not one. */
    int processOfTemporaryName (const juce::String& name)
    {
        // Parses from the last mark; the name must start with a dot and have text before the mark:
        // ".take.wav.partial-3f2a-1c" yields process "3f2a" and count "1c", so 16170.
        const auto mark = name.lastIndexOf (temporaryMark);
        if (! name.startsWithChar ('.') || mark < 1)
            return 0;

        const auto suffix = name.substring (mark + (int) std::strlen (temporaryMark));
        const auto dash = suffix.indexOfChar ('-');
        const auto process = suffix.substring (0, dash), count = suffix.substring (dash + 1);
        // Only lower-case hex of 1 to 8 digits is accepted, matching how uniqueSuffix writes it.
        const auto hex = [] (const juce::String& text)
        { return text.isNotEmpty() && text.length() <= 8 && text.containsOnly ("0123456789abcdef"); };
        if (dash < 1 || ! hex (process) || ! hex (count))
            return 0;
        return process.getHexValue32();
    }

    // Signal 0 only probes: kill succeeds or fails with EPERM when the process exists, and fails
    // otherwise.
    bool processIsRunning (int processId)
    {
        // EPERM: it exists, under another user.
        return processId > 0 && (kill ((pid_t) processId, 0) == 0 || errno == EPERM);
    }
} // namespace

AtomicFile::AtomicFile (const juce::File& targetFile)
    : target (targetFile)
    , temporary (temporaryFor (targetFile))
{
}

// The temporary sits in the target's folder so the rename in commit stays on one file system.
juce::File AtomicFile::temporaryFor (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto suffix = juce::String (temporaryMark) + uniqueSuffix();
    // The folder's longest file name in bytes, or 255 when pathconf gives no limit.
    auto longest = (juce::int64) pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = 255;

    // The master's name already fits; only what the temporary name adds can push it over.
    auto name = target.getFileName();
    // Trims the target's name from the end until the dot, name and suffix fit: with a 255-byte
    // limit and a 15-byte suffix, the name keeps at most 239 bytes.
    while (name.isNotEmpty() && (juce::int64) (1 + name.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8()) > longest)
        name = name.dropLastCharacters (1);
    return folder.getChildFile ("." + name + suffix);
}

// Lists temporaries left by other processes, each with whether its process still runs; this
// process's own are skipped, since they may be in use.
std::vector<AtomicFile::Leftover> AtomicFile::findLeftovers (const juce::File& folder)
{
    std::vector<Leftover> found;
    if (! folder.isDirectory())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto process = processOfTemporaryName (entry.getFile().getFileName());
        if (process != 0 && process != (int) getpid())
            found.push_back ({ entry.getFile(), process, processIsRunning (process) });
    }
    // Sorted by file so the list comes out in a stable order.
    std::sort (found.begin(), found.end(), [] (const Leftover& a, const Leftover& b) { return a.file < b.file; });
    return found;
}

// The atomic counter gives writers in one process distinct suffixes even when they start at once.
juce::String AtomicFile::uniqueSuffix()
{
    // The process and a count: unique among the files this run writes at once (several passes
    // and jobs may write beside the same target) and against another run's leftovers.
    static std::atomic<juce::uint32> count { 0 };
    return juce::String::toHexString ((int) getpid()) + "-" + juce::String::toHexString ((int) count++);
}

// An uncommitted file's temporary is deleted, so an abandoned or failed write does not leave it
// beside the target.
AtomicFile::~AtomicFile()
{
    if (! committed)
        temporary.deleteFile();
}

juce::Result AtomicFile::commit()
{
    // Recorded before the rename, which is what removes the old file.
    replaced = target.exists();
    // rename() replaces the target in one step, so a reader sees the old file or the new one.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("cannot move the finished file into place: " + juce::String (std::strerror (errno)));

    committed = true;
    return juce::Result::ok();
}

// Any early return leaves the AtomicFile uncommitted, so its destructor deletes the temporary.
juce::Result AtomicFile::write (const juce::File& target, const void* data, size_t numBytes, bool* replaced)
{
    AtomicFile file (target);
    {
        // The inner scope closes the stream before commit renames the file.
        juce::FileOutputStream out (file.getTemporary());
        if (! out.openedOk())
            return juce::Result::fail ("cannot write to " + describeFolder (target.getParentDirectory()) + ": "
                                       + out.getStatus().getErrorMessage());

        if (! out.write (data, numBytes))
            return juce::Result::fail ("cannot write: " + out.getStatus().getErrorMessage());

        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("cannot write: " + out.getStatus().getErrorMessage());
    }
    const auto committed = file.commit();
    // Reports whether an existing file was replaced, only when the caller asks.
    if (replaced != nullptr)
        *replaced = file.replacedExisting();
    return committed;
}

//==============================================================================
MeasuringSink::MeasuringSink (int numChannels, const OutputFormat& f)
    : channels (numChannels)
    , format (f)
{
}

// Copies into scratch, repeating the source's last channel for extra sink channels: a mono source
// feeds both channels of a stereo sink.
bool MeasuringSink::append (const juce::AudioBuffer<float>& source, int start, int numFrames)
{
    scratch.setSize (channels, numFrames, false, false, true);
    for (int ch = 0; ch < channels; ++ch)
        scratch.copyFrom (ch, 0, source, juce::jmin (ch, source.getNumChannels() - 1), start, numFrames);
    return measure (numFrames);
}

bool MeasuringSink::appendSilence (int numFrames)
{
    scratch.setSize (channels, numFrames, false, false, true);
    scratch.clear();
    return measure (numFrames);
}

bool MeasuringSink::measure (int numFrames)
{
    nonFiniteSamples += replaceNonFinite (scratch, 0, numFrames, channels);
    taps.add (scratch, 0, numFrames);

    // Over-full-scale samples are counted only for integer depths; 32-bit float output keeps
    // values beyond 1 as they are.
    if (format.bitDepth != 32)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* samples = scratch.getReadPointer (ch);
            for (int i = 0; i < numFrames; ++i)
                if (std::abs (samples[i]) > 1.0f)
                    ++clippedSamples;
        }
    // Counting happens before take, so dither added there does not change the clip count.
    return take (numFrames);
}

// The base sink only measures; it discards the frames and always succeeds.
bool MeasuringSink::take (int)
{
    return true;
}

//==============================================================================
AudioFileSink::AudioFileSink (const juce::File& target, const OutputFormat& f, int numChannels)
    : MeasuringSink (numChannels, f)
    , file (target)
{
}

AudioFileSink::~AudioFileSink()
{
    // The writer is released first, since it owns the stream.
    writer.reset();
}

std::unique_ptr<AudioFileSink> AudioFileSink::create (const juce::File& target, const OutputFormat& format,
                                                      double sampleRate, int numChannels, juce::String& error)
{
    const auto depthProblem = checkBitDepth (format.container, format.bitDepth);
    if (depthProblem.isNotEmpty())
    {
        error = depthProblem;
        return nullptr;
    }

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "the output " + describeFolder (folder) + (folder.exists() ? " is not a folder" : " does not exist");
        return nullptr;
    }

    std::unique_ptr<AudioFileSink> sink (new AudioFileSink (target, format, numChannels));

    // Everything is written to the temporary; the target is untouched until commit.
    auto stream = std::make_unique<juce::FileOutputStream> (sink->file.getTemporary());
    if (! stream->openedOk())
    {
        error = "cannot write to the output " + describeFolder (folder) + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }

    auto audioFormat = makeFormat (format.container);
    // FLAC compression level 5 is the reference encoder's default balance of size and speed.
    const auto quality = format.container == OutputFormat::Container::flac ? 5 : 0;
    auto* rawStream = stream.get();
    sink->writer.reset (
        audioFormat->createWriterFor (rawStream, sampleRate, (unsigned int) numChannels, format.bitDepth, {}, quality));
    if (sink->writer == nullptr)
    {
        error = "cannot write " + juce::String (format.bitDepth) + "-bit " + audioFormat->getFormatName() + " at "
                + juce::String (sampleRate, 0) + " Hz";
        return nullptr;
    }

    // Ownership passes to the writer only once it exists; stream stays a raw pointer used to check
    // status.
    sink->stream = stream.release(); // the writer owns it now
    // Kept for the no-space message, which reports free space at the start.
    sink->freeAtStart = folder.getBytesFreeOnVolume();
    return sink;
}

bool AudioFileSink::take (int numFrames)
{
    if (writer == nullptr)
    {
        error = "the output file is already closed";
        return false;
    }

    // Dither is added after measuring: two uniform values from a linear congruential generator
    // differ by a triangular value in -1 to 1 LSB; a = 0.75 and b = 0.25 give (0.5 + 0.5) x
    // 1/32768, about 3.05e-5.
    if (format.bitDepth == 16)
    {
        // TPDF dither of +-1 LSB. The writer truncates towards minus infinity when it drops
        // to 16 bits, so half an LSB is added to make that a rounding.
        constexpr auto lsb = 1.0f / 32768.0f;
        constexpr auto scale = 1.0f / 4294967296.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* samples = scratch.getWritePointer (ch);
            for (int i = 0; i < numFrames; ++i)
            {
                const auto a = (float) (ditherState = ditherState * 1664525u + 1013904223u) * scale;
                const auto b = (float) (ditherState = ditherState * 1664525u + 1013904223u) * scale;
                samples[i] += (a - b + 0.5f) * lsb;
            }
        }
    }

    // A writer that returns false and a stream that reports an error both fail the write.
    if (! writer->writeFromAudioSampleBuffer (scratch, 0, numFrames) || stream->getStatus().failed())
    {
        error = describeFailure (stream->getStatus().failed() ? stream->getStatus().getErrorMessage()
                                                              : juce::String ("write failed"));
        return false;
    }
    framesWritten += numFrames;
    return true;
}

juce::String AudioFileSink::describeFailure (const juce::String& reason) const
{
    // A writer that gives up says only that it failed: a full disk is said as such, with what
    // the file needs.
    const auto folder = file.getTarget().getParentDirectory();
    // Treated as a full disk when the reason says so or under 1 MiB (1,048,576 bytes) is free,
    // sized for the larger of the expected and written frames.
    if (reason.containsIgnoreCase ("no space") || folder.getBytesFreeOnVolume() < (1 << 20))
        return noSpaceMessage (folder, bytesNeeded (juce::jmax (expectedFrames, framesWritten)), freeAtStart);
    return "cannot write the output file: " + reason;
}

// 60 s of stereo 24-bit at 48 kHz is 2,880,000 frames x 2 x 3 + 4096 = 17,284,096 bytes.
juce::int64 AudioFileSink::bytesNeeded (juce::int64 frames) const
{
    // The samples as PCM and room for the header; a FLAC file takes less.
    return frames * channels * (format.bitDepth / 8) + 4096;
}

juce::Result AudioFileSink::commit (juce::int64 framesExpected)
{
    if (writer == nullptr)
        return juce::Result::fail ("the output file is already closed");

    // Both are flushed and checked before closing, so a write error is reported with the stream's
    // own message.
    writer->flush();
    stream->flush();
    if (stream->getStatus().failed())
        return juce::Result::fail (describeFailure (stream->getStatus().getErrorMessage()));

    // Closing the writer finalises the header and frees the stream, so the raw pointer must be
    // cleared right after.
    writer.reset();
    stream = nullptr;

    // Read the header back: a full disk or a writer that gave up shows here, before the
    // file replaces anything.
    std::unique_ptr<juce::AudioFormatReader> check (
        audioFormats().createReaderFor (file.getTemporary().createInputStream()));
    // The finished temporary must parse with the expected channels and exactly framesExpected
    // frames before it may replace the target.
    if (check == nullptr || (int) check->numChannels != channels || check->lengthInSamples != framesExpected)
        return juce::Result::fail (describeFailure ("the written file is incomplete"));
    // The read-back reader is closed before the rename.
    check.reset();

    return file.commit();
}

//==============================================================================
bool readWholeFile (const juce::File& file, juce::AudioBuffer<float>& destination, double& sampleRate,
                    juce::String& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file.createInputStream()));
    if (reader == nullptr)
    {
        error = "is not a readable audio file";
        return false;
    }

    // Buffer sizes are int, so longer files are refused rather than truncated.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "is too long to read at once";
        return false;
    }

    destination.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    if (! reader->read (destination.getArrayOfWritePointers(), destination.getNumChannels(), 0,
                        destination.getNumSamples()))
    {
        error = "could not be read";
        return false;
    }
    return true;
}

// Passes the buffer's length to commit, so the read-back check expects every frame appended.
juce::Result writeWholeFile (const juce::File& file, const juce::AudioBuffer<float>& source, double sampleRate,
                             const OutputFormat& format)
{
    juce::String error;
    auto sink = AudioFileSink::create (file, format, sampleRate, source.getNumChannels(), error);
    if (sink == nullptr)
        return juce::Result::fail (error);

    if (! sink->append (source, 0, source.getNumSamples()))
        return juce::Result::fail (sink->getError());

    return sink->commit (source.getNumSamples());
}

// Uses decimal megabytes with one decimal: 17,284,096 bytes reads "17.3 MB".
juce::String noSpaceMessage (const juce::File& folder, juce::int64 bytesNeeded, juce::int64 bytesFree)
{
    const auto megabytes = [] (juce::int64 bytes) { return juce::String ((double) bytes / 1.0e6, 1) + " MB"; };
    return "no space left on device: the master needs " + megabytes (bytesNeeded) + " in " + folder.getFullPathName()
           + ", where " + megabytes (bytesFree) + " were free";
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path pa (a.getFullPathName().toStdString());
    const fs::path pb (b.getFullPathName().toStdString());

    // When both exist, file-system identity decides, so a hard link or symbolic link to the same
    // file counts as the same.
    if (fs::exists (pa, ec) && fs::exists (pb, ec))
    {
        const auto same = fs::equivalent (pa, pb, ec);
        if (! ec)
            return same;
    }

    // Otherwise compares weakly canonical paths, which resolve the existing part and normalise the
    // rest; if either fails, the framework's File comparison decides.
    std::error_code ecA, ecB;
    const auto ca = fs::weakly_canonical (pa, ecA);
    const auto cb = fs::weakly_canonical (pb, ecB);
    if (ecA || ecB)
        return a == b;
    return ca == cb;
}
} // namespace orvane::render
