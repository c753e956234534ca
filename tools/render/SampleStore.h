#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace orvane::render
{
/**
    Audio kept to be read again: frames appended front to back, read back from any position.
    It stays in memory while the process's stores together fit a fixed budget, and otherwise
    goes to a temporary file (read back through the system's file cache, so a long take costs
    disk, not resident memory). A store that cannot write its file says so once (failed());
    what was appended before is still readable.
*/
class SampleStore final
{
public:
    /** expectedFrames decides where the store lives; appending more still works. */
    SampleStore (int numChannels, juce::int64 expectedFrames);
    ~SampleStore();

    /** Appends frames [start, start + numFrames) of the first getNumChannels() channels. */
    bool append (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    /** Reads numFrames frames from position into channels 0.. of dest, from its sample 0. */
    bool read (juce::int64 position, juce::AudioBuffer<float>& dest, int numFrames);

    int getNumChannels() const noexcept { return channels; }
    juce::int64 getNumFrames() const noexcept { return frames; }
    bool failed() const noexcept { return error.isNotEmpty(); }
    juce::String getError() const { return error; }

    /** True when the store lives in a file rather than in memory. */
    bool isSpilled() const noexcept { return spill != nullptr; }

    /** True when a store of that size would live in memory now. */
    static bool fitsInMemory (int numChannels, juce::int64 frames) noexcept;

    /** Where stores spill, and the name their files are made from (hidden, with the
        renderer's temporary suffix: ".orvane-render-store.partial-PROCESS-COUNT"). */
    static juce::File spillFolder();
    static constexpr const char* spillName = "orvane-render-store";

    /** The bytes all stores of the process may hold in memory (256 MB unless set). */
    static void setMemoryBudget (juce::int64 bytes) noexcept;
    static juce::int64 getMemoryBudget() noexcept;

private:
    struct Spill;

    int channels;
    juce::int64 frames = 0;
    juce::int64 reserved = 0;
    std::vector<std::vector<float>> blocks; // in memory: planar blocks of blockFrames frames
    std::unique_ptr<Spill> spill;
    std::vector<float> interleaved;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleStore)
};
} // namespace orvane::render
