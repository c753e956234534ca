// What the render benchmark needs besides the renderer itself: a corpus of generated takes
// (the demo groove at several lengths, levels and shapes, the same on every machine), and the
// time the processing chain alone takes over those takes, with no file, no meter and no host
// around it, to compare the renderer's wall time with.
//
//   orvane-render-bench takes FOLDER                    write the corpus
//   orvane-render-bench long FILE SECONDS               write one long take (the groove over and over)
//   orvane-render-bench length FILE                     the seconds a file lasts
//   orvane-render-bench chain [--preset NAME] FILE...   seconds the chain takes over each file

#include "AudioFileIO.h"
#include "DemoGroove.h"
#include "ProcessorSetup.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

using namespace orvane::render;

namespace
{
struct TakeShape
{
    const char* name;
    double seconds, sampleRate;
    float gain;
    bool clip, mono;
    float noiseDb; // a noise floor under the groove; -200: none
    float dcOffset;
};

// About eleven takes of a few minutes in all, spread over what the target search meets: as
// recorded, quiet, far too quiet, hot and clipped, hot in a float file, mono, noisy, another
// sample rate, a long one, a short one and one with a DC offset.
const TakeShape corpus[] {
    { "as-recorded", 30.0, 48000.0, 1.0f, false, false, -200.0f, 0.0f },
    { "quiet", 30.0, 48000.0, 0.1f, false, false, -200.0f, 0.0f },
    { "far-too-quiet", 20.0, 48000.0, 0.01f, false, false, -200.0f, 0.0f },
    { "hot-clipped", 30.0, 48000.0, 4.0f, true, false, -200.0f, 0.0f },
    { "hot-float", 25.0, 48000.0, 1.8f, false, false, -200.0f, 0.0f },
    { "mono", 25.0, 48000.0, 0.7f, false, true, -200.0f, 0.0f },
    { "noisy", 30.0, 48000.0, 0.5f, false, false, -42.0f, 0.0f },
    { "rate-44k1", 30.0, 44100.0, 0.8f, false, false, -200.0f, 0.0f },
    { "long", 60.0, 48000.0, 0.6f, false, false, -200.0f, 0.0f },
    { "short", 5.0, 48000.0, 1.2f, false, false, -200.0f, 0.0f },
    { "dc-offset", 30.0, 48000.0, 0.8f, false, false, -200.0f, 0.05f },
};

juce::AudioBuffer<float> makeTake (const TakeShape& shape)
{
    auto audio = generateDemoGroove (shape.sampleRate, shape.seconds);
    audio.applyGain (shape.gain);

    juce::Random random (0x1234);
    const auto noise = std::pow (10.0f, shape.noiseDb / 20.0f);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* x = audio.getWritePointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            auto value = x[i] + shape.dcOffset + noise * (2.0f * random.nextFloat() - 1.0f);
            x[i] = shape.clip ? juce::jlimit (-1.0f, 1.0f, value) : value;
        }
    }

    if (! shape.mono)
        return audio;
    juce::AudioBuffer<float> mono (1, audio.getNumSamples());
    mono.copyFrom (0, 0, audio, 0, 0, audio.getNumSamples());
    return mono;
}

int writeTakes (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto& shape : corpus)
    {
        const auto file = folder.getChildFile (juce::String (shape.name) + ".wav");
        // Float files keep the hot takes' overs; the rest are 24-bit, as recorders write them.
        const auto bits = shape.gain > 1.0f && ! shape.clip ? 32 : 24;
        const auto written =
            writeWholeFile (file, makeTake (shape), shape.sampleRate, { OutputFormat::Container::wav, bits });
        if (written.failed())
        {
            std::cerr << file.getFullPathName() << ": " << written.getErrorMessage() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}

/** A take of hours: five minutes of groove written over and over, never all in memory. */
int writeLongTake (const juce::File& file, double seconds)
{
    constexpr double rate = 48000.0;
    const auto groove = makeTake ({ "long", 300.0, rate, 0.6f, false, false, -200.0f, 0.0f });
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    for (auto left = (juce::int64) (seconds * rate); left > 0; left -= groove.getNumSamples())
        if (! writer->writeFromAudioSampleBuffer (groove, 0,
                                                  (int) juce::jmin (left, (juce::int64) groove.getNumSamples())))
            return 1;
    return 0;
}

/** The chain alone over a whole file, at 512-sample blocks, as the renderer drives it. */
double chainSeconds (const juce::File& file, const ProcessorConfig& config)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;
    if (! readWholeFile (file, audio, rate, error))
    {
        std::cerr << file.getFullPathName() << ": " << error << "\n";
        return -1.0;
    }

    KavriProcessor processor;
    applyConfig (processor, config);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono()
                                                       : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        const auto n = juce::jmin (512, audio.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, n);
        processor.processBlock (block, midi);
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    processor.releaseResources();
    return seconds;
}

int timeChain (const juce::StringArray& arguments)
{
    ProcessorConfig config;
    auto first = 0;
    if (arguments.size() >= 2 && arguments[0] == "--preset")
    {
        if (resolvePreset (arguments[1], config.presetIndex).failed())
        {
            std::cerr << "unknown preset " << arguments[1] << "\n";
            return 2;
        }
        first = 2;
    }

    for (int i = first; i < arguments.size(); ++i)
    {
        const auto seconds =
            chainSeconds (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i]), config);
        if (seconds < 0.0)
            return 1;
        std::cout << arguments[i] << " " << juce::String (seconds, 4) << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto command = arguments[0];
    arguments.remove (0);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (command == "takes" && arguments.size() == 1)
        return writeTakes (file);
    if (command == "long" && arguments.size() == 2)
        return writeLongTake (file, arguments[1].getDoubleValue());
    if (command == "length" && arguments.size() == 1)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file));
        if (reader == nullptr)
            return 1;
        std::cout << juce::String ((double) reader->lengthInSamples / reader->sampleRate, 3) << "\n";
        return 0;
    }
    if (command == "chain")
        return timeChain (arguments);

    std::cerr << "usage: orvane-render-bench takes FOLDER | long FILE SECONDS | length FILE | chain [--preset NAME] "
                 "FILE...\n";
    return 2;
}
