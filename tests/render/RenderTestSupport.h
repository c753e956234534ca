#pragma once

#include <gtest/gtest.h>

#include "AudioFileIO.h"
#include "OfflineHost.h"
#include "RenderApp.h"
#include "TruePeakReference.h"

#include <cmath>
#include <sstream>

namespace orvane::render::testing
{
/** A folder of its own for each test, removed afterwards. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("orvane-render-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

    /** Leftovers of an unfinished write: hidden ".NAME.partial-XXXX" files. */
    juce::StringArray partialFiles() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().contains (".partial-"))
                found.add (entry.getFile().getFullPathName());
        return found;
    }

private:
    juce::File folder;
};

/** The largest magnitude of a 16x reconstruction of any channel, in dB: the plain reference
    the renderer's true-peak figures are held to. */
inline double referenceTruePeakDb (const juce::AudioBuffer<float>& audio)
{
    const tpreference::Interpolator interpolator;
    auto peak = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, interpolator.peak (std::vector<float> (
                                   audio.getReadPointer (ch), audio.getReadPointer (ch) + audio.getNumSamples())));
    return 20.0 * std::log10 (peak);
}

/** A file's bytes, for comparing outputs byte for byte. */
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Deterministic noise in [-amplitude, amplitude). */
inline juce::AudioBuffer<float> makeNoise (int channels, int frames, float amplitude, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline juce::AudioBuffer<float> makeSine (int channels, int frames, double sampleRate, double frequency,
                                          double amplitude)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto value =
            (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

/** Writes a 32-bit float WAV, so what a test reads back is exactly what it wrote. */
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate = 48000.0)
{
    const auto written = writeWholeFile (file, audio, sampleRate, { OutputFormat::Container::wav, 32 });
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
}

struct AudioFileContent
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

inline AudioFileContent readAudio (const juce::File& file)
{
    AudioFileContent content;
    juce::String error;
    EXPECT_TRUE (readWholeFile (file, content.audio, content.sampleRate, error))
        << file.getFullPathName() << " " << error;
    return content;
}

/** What a run of the renderer printed and returned. */
struct RunResult
{
    int exitCode = -1;
    juce::String out, err;

    juce::String all() const { return out + err; }
};

/** Runs the renderer in this process, with standard output and error kept apart. */
inline RunResult runInProcess (const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    const std::atomic<bool> stop { false };
    RunResult result;
    result.exitCode = runRenderer (arguments, out, err, false, stop);
    result.out = out.str();
    result.err = err.str();
    return result;
}

/** Runs the built orvane-render executable; its standard output and error arrive together. */
inline RunResult runExecutable (const juce::StringArray& arguments)
{
    juce::StringArray command { ORVANE_RENDER_EXECUTABLE };
    command.addArray (arguments);

    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << ORVANE_RENDER_EXECUTABLE;
        return result;
    }

    result.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

/** An in-memory programme for the host loop. */
class BufferSource final : public BlockSource
{
public:
    BufferSource (const juce::AudioBuffer<float>& a, double rate)
        : audio (a)
        , sampleRate (rate)
    {
    }

    int getNumChannels() const override { return audio.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInFrames() const override { return audio.getNumSamples(); }

    bool readNext (juce::AudioBuffer<float>& dest, int numFrames) override
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            dest.copyFrom (ch, 0, audio, ch, position, numFrames);
        position += numFrames;
        return true;
    }

private:
    const juce::AudioBuffer<float>& audio;
    double sampleRate;
    int position = 0;
};

/** Collects the host's output in memory. */
class BufferSink final : public BlockSink
{
public:
    explicit BufferSink (int channels)
        : audio (channels, 0)
    {
    }

    bool append (const juce::AudioBuffer<float>& source, int start, int numFrames) override
    {
        const auto at = audio.getNumSamples();
        audio.setSize (audio.getNumChannels(), at + numFrames, true, true);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, at, source, ch, start, numFrames);
        return true;
    }

    bool appendSilence (int numFrames) override
    {
        audio.setSize (audio.getNumChannels(), audio.getNumSamples() + numFrames, true, true);
        return true;
    }

    juce::AudioBuffer<float> audio;
};
} // namespace orvane::render::testing
