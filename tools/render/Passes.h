#pragma once

#include "AudioFileIO.h"
#include "OfflineHost.h"

#include "dsp/output/OutputSection.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace orvane::render
{
/** What a pass leaves besides its audio: what the plug-in's own meters read, and the latency
    the output was aligned with. */
struct PassReadings
{
    double pluginIntegratedLufs = 0.0; // published after the last block
    double pluginTruePeakDb = -90.0;   // the highest reading of the true-peak meter
    int latencySamples = 0, latencyChanges = 0;
    bool cancelled = false;
};

/**
    Plays the passes of one take. A chain pass runs the whole plug-in over the take, as a DAW
    bounces a track, and can record what enters the plug-in's output section, piece by piece
    with the loudness-match gain of each. A replay then runs only an output section of its own
    over that recording, with other output settings ("outputgain", "limiterceiling"), and gives
    exactly what the whole chain gives with them, aligned and measured the same way, at the
    cost of the output stage alone.

    A primed chain pass first plays the take's first seconds and restarts the audio keeping
    the level followers, so the master starts as loud as it goes on, and feeds the take's own
    mean after its end instead of silence, so the DC blocker sees no step.
*/
class PassPlayer final
{
public:
    PassPlayer (AudioFileSource& take, const OfflineSettings& offline, bool primed);
    ~PassPlayer();

    /** Plays the whole chain with the processor as it is set up; with `record`, keeps what
        enters its output section for replays (in memory, or in a temporary file). */
    juce::Result playChain (KavriProcessor& processor, BlockSink& sink, bool record, const ProgressCallback& progress,
                            PassReadings& readings);

    /** True when the last chain pass was recorded whole and replays can stand in for it. */
    bool canReplay() const noexcept;

    /** Runs the recorded signal through an output section with these settings; the plug-in's
        own true-peak meter reads it too when asked (else its reading is left as it was). */
    juce::Result replay (const OutputSectionSettings& settings, BlockSink& sink, bool pluginMeter,
                         const ProgressCallback& progress, PassReadings& readings);

    /** How long the pre-roll of a primed pass is, at most. */
    static constexpr double preRollSeconds = 4.0;

private:
    class Recording;
    class Replay;

    juce::AudioBuffer<float> readPreRoll();

    AudioFileSource& take;
    const OfflineSettings offline;
    const bool primed;
    std::unique_ptr<Recording> recording;
};

/** The output section's settings of a processor as it is set up. */
OutputSectionSettings outputSettingsOf (KavriProcessor& processor);
} // namespace orvane::render
