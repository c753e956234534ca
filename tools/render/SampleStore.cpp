/*
 * Keeps appended multichannel audio either in memory, as planar blocks counted against one byte
 * budget shared by the whole process, or in a temporary file of interleaved floats. The
 * constructor makes that choice once, based on whether it can reserve room for the expected size.
 * After that, append and read branch on whether a Spill exists. The destructor returns only the
 * bytes reserved at construction, and blocks appended past the expected size are never counted
 * against the budget.
 */
#include "SampleStore.h"

#include "AudioFileIO.h"

#include <atomic>

namespace orvane::render
{
namespace
{
    // Blocks of a few hundred milliseconds: appending never copies what is stored.
    constexpr int blockFrames = 1 << 15;

    std::atomic<juce::int64> memoryInUse { 0 };
    std::atomic<juce::int64> memoryBudget { 256 * 1024 * 1024 };

    /** Takes bytes from the process's budget, all or nothing. */
    bool reserve (juce::int64 bytes)
    {
        // On failure, compare_exchange_weak reloads used with the current total, so the budget
        // check runs again and two stores reserving at the same moment cannot both pass on a stale
        // total.
        auto used = memoryInUse.load();
        do
        {
            if (used + bytes > memoryBudget.load())
                return false;
        } while (! memoryInUse.compare_exchange_weak (used, used + bytes));
        return true;
    }
} // namespace

/** The temporary file a store spills to: interleaved floats, deleted with the store. Its name
    has the renderer's temporary pattern, so a run killed before it could delete it has the file
    removed by the next run (see spillFolder()). */
struct SampleStore::Spill
{
    ~Spill()
    {
        // The streams are closed first so no open stream holds the file when it is deleted.
        out.reset();
        in.reset();
        file.deleteFile();
    }

    juce::File file { AtomicFile::temporaryFor (spillFolder().getChildFile (spillName)) };
    std::unique_ptr<juce::FileOutputStream> out;
    std::unique_ptr<juce::FileInputStream> in;
    juce::int64 flushedFrames = 0;
};

juce::File SampleStore::spillFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

bool SampleStore::fitsInMemory (int numChannels, juce::int64 frames) noexcept
{
    return memoryInUse.load() + frames * juce::jmax (1, numChannels) * (juce::int64) sizeof (float)
           <= memoryBudget.load();
}

void SampleStore::setMemoryBudget (juce::int64 bytes) noexcept
{
    memoryBudget = bytes;
}

juce::int64 SampleStore::getMemoryBudget() noexcept
{
    return memoryBudget.load();
}

SampleStore::SampleStore (int numChannels, juce::int64 expectedFrames)
    : channels (juce::jmax (1, numChannels))
{
    // For example, 2 channels and 48000 expected frames ask for 384000 bytes. An expected size of
    // 0 always fits, so that store stays in memory.
    const auto bytes = expectedFrames * channels * (juce::int64) sizeof (float);
    if (reserve (bytes))
    {
        reserved = bytes;
        return;
    }

    spill = std::make_unique<Spill>();
    spill->out = std::make_unique<juce::FileOutputStream> (spill->file);
    if (! spill->out->openedOk())
        error = "cannot write a temporary file in " + spill->file.getParentDirectory().getFullPathName() + ": "
                + spill->out->getStatus().getErrorMessage();
}

SampleStore::~SampleStore()
{
    // This is zero for a spilled store, which never reserved anything.
    memoryInUse -= reserved;
}

bool SampleStore::append (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (failed())
        return false;

    if (spill != nullptr)
    {
        interleaved.resize ((size_t) numFrames * (size_t) channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            // A buffer with fewer channels than the store repeats its last channel, so a mono
            // buffer fills both channels of a stereo store.
            const auto* src = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start);
            for (int i = 0; i < numFrames; ++i)
                interleaved[(size_t) (i * channels + ch)] = src[i];
        }
        if (! spill->out->write (interleaved.data(), interleaved.size() * sizeof (float)))
        {
            error = "cannot write a temporary file: " + spill->out->getStatus().getErrorMessage();
            return false;
        }
        frames += numFrames;
        return true;
    }

    for (auto done = 0; done < numFrames;)
    {
        // A new block starts whenever the stored frame count is a multiple of blockFrames. At
        // 40000 frames, inBlock is 7232, so at most 25536 more frames fit before the next block.
        const auto inBlock = (int) (frames % blockFrames);
        if (inBlock == 0)
            blocks.emplace_back ((size_t) blockFrames * (size_t) channels);
        const auto n = juce::jmin (numFrames - done, blockFrames - inBlock);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start + done), n,
                         blocks.back().data() + (size_t) ch * blockFrames + (size_t) inBlock);
        done += n;
        frames += n;
    }
    return true;
}

bool SampleStore::read (juce::int64 position, juce::AudioBuffer<float>& dest, int numFrames)
{
    jassert (position + numFrames <= frames && dest.getNumChannels() >= channels);
    if (spill == nullptr)
    {
        for (auto done = 0; done < numFrames;)
        {
            const auto at = position + done;
            const auto inBlock = (int) (at % blockFrames);
            const auto n = juce::jmin (numFrames - done, blockFrames - inBlock);
            const auto& block = blocks[(size_t) (at / blockFrames)];
            for (int ch = 0; ch < channels; ++ch)
                dest.copyFrom (ch, done, block.data() + (size_t) ch * blockFrames + (size_t) inBlock, n);
            done += n;
        }
        return true;
    }

    // Flushing happens only when the requested range reaches past what was flushed, so repeated
    // reads of early frames don't flush the writer each time.
    if (position + numFrames > spill->flushedFrames)
    {
        spill->out->flush();
        // Everything appended so far counts as flushed, not just the requested range.
        spill->flushedFrames = frames;
    }
    if (spill->in == nullptr)
        spill->in = std::make_unique<juce::FileInputStream> (spill->file);
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    const auto bytes = (int) (interleaved.size() * sizeof (float));
    // The byte offset is frames times channels times 4, so position 1000 in a stereo store seeks
    // to byte 8000. A short read counts as a failure too.
    if (! spill->in->openedOk() || ! spill->in->setPosition (position * channels * (juce::int64) sizeof (float))
        || spill->in->read (interleaved.data(), bytes) != bytes)
    {
        error = "cannot read back a temporary file";
        return false;
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = dest.getWritePointer (ch);
        for (int i = 0; i < numFrames; ++i)
            out[i] = interleaved[(size_t) (i * channels + ch)];
    }
    return true;
}
} // namespace orvane::render
