// Feeds arbitrary bytes to the renderer's input path as a file on disk, as a damaged, cut or
// hostile take would reach it: AudioFileSource::open (the header checks, the reader of each
// container, the count of the frames really there), then every frame read front to back and
// once more from what was kept, as the passes of a master read them. Besides the sanitizers'
// own checks, a file that opens must describe itself sensibly and read back the same samples
// twice, all of them finite; a file that is refused must say why.

#include "AudioFileIO.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
// A few seconds at most: enough to reach every reader's steady state, quick enough to fuzz.
constexpr juce::int64 framesToRead = 1 << 16;
constexpr int blockFrames = 4096;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "InputFuzzer: %s\n", what);
    std::abort();
}

/** One file per process, in memory-backed storage where there is some. */
const juce::File& scratchFile()
{
    static const auto file = []
    {
        const juce::File shm ("/dev/shm");
        const auto folder = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return folder.getChildFile ("orvane-input-fuzz-" + juce::String ((int) getpid()) + ".bin");
    }();
    return file;
}

/** Reads up to framesToRead frames; the samples go to `into` when given, else are compared with it. */
void readAll (orvane::render::AudioFileSource& source, juce::AudioBuffer<float>& kept, bool keep)
{
    const auto frames = (int) juce::jmin (framesToRead, source.getLengthInFrames());
    if (keep)
        kept.setSize (source.getNumChannels(), frames);

    juce::AudioBuffer<float> block (source.getNumChannels(), blockFrames);
    for (int done = 0; done < frames;)
    {
        const auto count = juce::jmin (blockFrames, frames - done);
        if (! source.readNext (block, count))
        {
            if (source.getError().isEmpty())
                fail ("a read failed without a reason");
            return;
        }

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            for (int i = 0; i < count; ++i)
            {
                const auto sample = block.getSample (ch, i);
                if (! std::isfinite (sample))
                    fail ("a sample read is not a finite number");
                if (keep)
                    kept.setSample (ch, done + i, sample);
                else if (kept.getSample (ch, done + i) != sample)
                    fail ("a second reading gives other samples than the first");
            }
        done += count;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    scratchFile();
    return 0;
}

namespace
{
/** The scratch file goes with each input (an exit handler would run after the statics it needs are gone). */
struct ScratchRemover
{
    ~ScratchRemover() { scratchFile().deleteFile(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = scratchFile();
    const ScratchRemover remover;
    if (! file.replaceWithData (data, size))
        fail ("cannot write the scratch file");

    juce::String error;
    auto source = orvane::render::AudioFileSource::open (file, error);
    if (source == nullptr)
    {
        if (error.isEmpty())
            fail ("a file was refused without a reason");
        return 0;
    }

    if (source->getNumChannels() < 1 || source->getNumChannels() > 2)
        fail ("a file opened with a channel count the renderer does not take");
    if (! (source->getSampleRate() >= orvane::render::minimumSampleRate
           && source->getSampleRate() <= orvane::render::maximumSampleRate))
        fail ("a file opened with a sample rate the renderer does not take");
    if (source->getLengthInFrames() <= 0)
        fail ("a file opened without a frame of audio");

    // As a master is made: the first pass keeps what it decodes, the next ones read that again.
    juce::AudioBuffer<float> first;
    source->keepWhatIsRead (false);
    readAll (*source, first, true);
    source->rewind();
    readAll (*source, first, false);
    return 0;
}
