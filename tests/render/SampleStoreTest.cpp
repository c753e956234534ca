#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "SampleStore.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
/** Sets the stores' memory budget for a scope. */
struct ScopedBudget
{
    explicit ScopedBudget (juce::int64 bytes)
        : previous (SampleStore::getMemoryBudget())
    {
        SampleStore::setMemoryBudget (bytes);
    }

    ~ScopedBudget() { SampleStore::setMemoryBudget (previous); }

    juce::int64 previous;
};

} // namespace

// In memory or in its file, a store gives back what went in, from any position, and a read
// of what was just appended works while appending goes on.
TEST (SampleStore, GivesBackWhatWentInFromMemoryOrFromItsFile)
{
    const auto audio = makeNoise (2, 100000, 0.5f);
    for (const auto budget : { (juce::int64) 1 << 30, (juce::int64) 0 })
    {
        SCOPED_TRACE (budget == 0 ? "spilled" : "in memory");
        const ScopedBudget scoped (budget);
        SampleStore store (2, audio.getNumSamples());
        EXPECT_EQ (store.isSpilled(), budget == 0);

        juce::AudioBuffer<float> back (2, 7000);
        for (int start = 0; start < audio.getNumSamples(); start += 7000)
        {
            const auto n = juce::jmin (7000, audio.getNumSamples() - start);
            ASSERT_TRUE (store.append (audio, start, n));
            ASSERT_TRUE (store.read (start, back, n));
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (back.getReadPointer (ch), audio.getReadPointer (ch, start),
                                        sizeof (float) * (size_t) n),
                           0);
        }

        ASSERT_TRUE (store.read (12345, back, 5000));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (back.getReadPointer (ch), audio.getReadPointer (ch, 12345), sizeof (float) * 5000),
                       0);
    }
}

// A take decoded once and kept for the later passes, in memory or in a file, masters to the
// same bytes as one decoded for every pass: here a FLAC take (decoded into the store as it
// opens) and a WAV with a capture first.
TEST (SampleStore, MastersAreTheSameWhereverTheTakeIsKept)
{
    ScratchFolder folder;
    const auto groove = generateDemoGroove (48000.0, 4.0);
    ASSERT_TRUE (writeWholeFile (folder / "take.flac", groove, 48000.0, { OutputFormat::Container::flac, 24 }).wasOk());
    writeWav (folder / "take.wav", groove);

    for (const auto* name : { "take.flac", "take.wav" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock masters[2];
        for (const auto budget : { (juce::int64) 1 << 30, (juce::int64) 0 })
        {
            const ScopedBudget scoped (budget);
            const auto output = folder / (budget == 0 ? "spilled.wav" : "kept.wav");
            const auto run = runInProcess (
                { "--quiet", "--analyze", "-o", output.getFullPathName(), (folder / name).getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.err;
            masters[budget == 0 ? 1 : 0] = bytesOf (output);
        }
        EXPECT_GT (masters[0].getSize(), 0u);
        EXPECT_TRUE (masters[0] == masters[1]);
    }
}
