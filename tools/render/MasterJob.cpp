#include "MasterJob.h"

#include "CapturePrepass.h"
#include "OfflineHost.h"
#include "dsp/output/OutputStage.h"
#include "processor/Parameters.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    // libebur128 needs one whole gating block before it can state an integrated loudness.
    constexpr double gatingBlockSeconds = 0.4;

    juce::String seconds (double value)
    {
        return juce::String (value, 2) + " s";
    }

    juce::String targetName (KavriProcessor& processor, int index)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (params::find (processor.apvts, "outputtarget")))
            return "output target \"" + choice->choices[juce::jlimit (0, choice->choices.size() - 1, index)] + "\"";
        return "output target " + juce::String (index);
    }

    juce::Range<double> rangeOf (KavriProcessor& processor, const char* id)
    {
        if (auto* parameter = params::find (processor.apvts, id))
        {
            const auto& range = parameter->getNormalisableRange();
            return { (double) range.start, (double) range.end };
        }
        return {};
    }

    /** One rendered pass, kept while it is the best so far. */
    struct RenderedPass
    {
        std::unique_ptr<AudioFileSink> sink;
        std::unique_ptr<LevelTimeline> timeline;
        LoudnessFigures figures;
        double pluginIntegratedLufs = 0.0, pluginTruePeakDb = -90.0;
        int latencySamples = 0, latencyChanges = 0;
        juce::int64 clippedSamples = 0, nonFiniteSamples = 0;
    };
} // namespace

bool targetForIndex (int index, double& lufs, double& ceilingDb)
{
    if (index <= 0)
        return false;
    lufs = outputtarget::loudnessLufs (index);
    ceilingDb = outputtarget::ceilingDb (index);
    return true;
}

MasterOutcome masterFile (const MasterSettings& settings, const MasterRequest& request, const MasterProgress& progress)
{
    MasterOutcome outcome;
    auto& report = outcome.report;
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();

    juce::String error;
    auto probe = AudioFileSource::open (request.input, error);
    if (probe == nullptr)
    {
        outcome.error = error;
        return outcome;
    }

    const auto sampleRate = probe->getSampleRate();
    const auto inputFrames = probe->getLengthInFrames();
    constexpr int outputChannels = 2;

    CaptureOutcome captures;
    if (settings.analyze || settings.calibrate)
    {
        const auto captured = runCapturePrepass (settings.config, *probe, settings.blockSize, settings.analyze,
                                                 settings.calibrate, captures);
        if (captured.failed())
        {
            outcome.error = captured.getErrorMessage();
            return outcome;
        }
        outcome.captureText = describeCaptures (request.inputName, captures);
    }

    const auto setUp = [&settings, &captures] (KavriProcessor& processor)
    {
        applyConfig (processor, settings.config);
        applyCaptureWrites (processor, captures);
    };

    // What the user set up decides the target and where the knobs start.
    KavriProcessor reference;
    setUp (reference);
    const auto targetIndex = params::readChoice (reference.apvts, "outputtarget", 4);
    const auto startKnobs = LevelKnobs { params::readPlain (reference.apvts, "inputgain"),
                                         params::readPlain (reference.apvts, "outputgain"),
                                         params::readPlain (reference.apvts, "limiterceiling") };

    auto& target = report.target;
    double indexLufs = 0.0, indexCeiling = 0.0;
    const auto indexHasTarget = targetForIndex (targetIndex, indexLufs, indexCeiling);
    target.active = ! settings.noTarget && (indexHasTarget || settings.targetLufs.has_value());

    if (target.active)
    {
        target.lufs = settings.targetLufs.value_or (indexLufs);
        target.ceilingDbtp = settings.ceilingDbtp.value_or (
            juce::jmin ((double) outputtarget::ceilingDb (targetIndex), startKnobs.limiterCeilingDb));

        juce::StringArray from;
        if (settings.targetLufs.has_value() && settings.ceilingDbtp.has_value())
            from.add ("--target-lufs and --ceiling-dbtp");
        else
        {
            from.add (settings.targetLufs.has_value() ? juce::String ("--target-lufs")
                                                      : targetName (reference, targetIndex));
            from.add (settings.ceilingDbtp.has_value() ? juce::String ("--ceiling-dbtp")
                      : startKnobs.limiterCeilingDb < outputtarget::ceilingDb (targetIndex)
                          ? juce::String ("\"limiterceiling\"")
                          : juce::String());
        }
        from.removeEmptyStrings();
        target.source = from.joinIntoString (", ");
    }

    const auto bypassed = params::readBool (reference.apvts, "bypass");

    SearchSetup setup;
    setup.start = startKnobs;
    const auto inputRange = rangeOf (reference, "inputgain");
    const auto outputRange = rangeOf (reference, "outputgain");
    setup.inputMin = inputRange.getStart();
    setup.inputMax = inputRange.getEnd();
    setup.outputMin = outputRange.getStart();
    setup.outputMax = outputRange.getEnd();
    setup.ceilingMin = rangeOf (reference, "limiterceiling").getStart();
    setup.targetCeilingDb = outputtarget::ceilingDb (targetIndex);
    setup.ceilingTrims = params::readBool (reference.apvts, "limiteron");

    std::unique_ptr<TargetSearch> search;
    if (target.active && ! bypassed)
        search = std::make_unique<TargetSearch> (LoudnessTarget { target.lufs, target.ceilingDbtp }, setup);

    OfflineSettings offline;
    offline.blockSize = settings.blockSize;
    offline.tailFrames = (juce::int64) std::llround (settings.tailSeconds * sampleRate);
    offline.outputChannels = outputChannels;
    const auto outputFrames = inputFrames + offline.tailFrames;

    RenderedPass kept;
    LoudnessFigures inputFigures;
    juce::int64 inputNonFinite = 0;
    auto passCount = 0;
    LevelKnobs keptKnobs = startKnobs;

    for (;;)
    {
        const auto knobs = search != nullptr ? search->nextPass() : startKnobs;
        const auto pass = ++passCount;

        auto source = AudioFileSource::open (request.input, error);
        if (source == nullptr)
        {
            outcome.error = error;
            return outcome;
        }

        RenderedPass rendered;
        rendered.sink = AudioFileSink::create (request.output, settings.format, sampleRate, outputChannels, error);
        if (rendered.sink == nullptr)
        {
            outcome.error = error;
            return outcome;
        }

        if (settings.wantTimelines)
        {
            if (pass == 1)
            {
                outcome.inputTimeline =
                    std::make_unique<LevelTimeline> (source->getNumChannels(), sampleRate, outputFrames);
                source->setTimeline (outcome.inputTimeline.get());
            }
            rendered.timeline = std::make_unique<LevelTimeline> (outputChannels, sampleRate, outputFrames);
            rendered.sink->setTimeline (rendered.timeline.get());
        }

        KavriProcessor processor;
        setUp (processor);
        if (search != nullptr)
        {
            // Only the knobs that move are written, so a pass at the starting settings is the
            // plain render, bit for bit.
            for (const auto& [id, from, to] :
                 { std::tuple<const char*, double, double> { "inputgain", startKnobs.inputGainDb, knobs.inputGainDb },
                   std::tuple<const char*, double, double> { "outputgain", startKnobs.outputGainDb,
                                                             knobs.outputGainDb },
                   std::tuple<const char*, double, double> { "limiterceiling", startKnobs.limiterCeilingDb,
                                                             knobs.limiterCeilingDb } })
                if (std::abs (to - from) > 1.0e-4)
                    params::writePlain (processor.apvts, id, (float) to);
        }

        OfflineCallbacks callbacks;
        callbacks.progress = [&] (juce::int64 done, juce::int64 total)
        {
            // The meter's true peak falls 0.4 dB per block: the report keeps its highest reading.
            rendered.pluginTruePeakDb = juce::jmax (rendered.pluginTruePeakDb, (double) processor.truePeakDb.load());
            return progress == nullptr || progress (pass, done, total);
        };
        callbacks.afterLastBlock = [&] (juce::AudioProcessor&)
        { rendered.pluginIntegratedLufs = processor.integratedLufs.load(); };

        const auto result = renderOffline (processor, *source, *rendered.sink, offline, callbacks);
        if (result.cancelled)
        {
            outcome.interrupted = true;
            return outcome;
        }
        if (result.status.failed())
        {
            outcome.error = result.status.getErrorMessage();
            return outcome;
        }

        if (pass == 1)
        {
            inputFigures = source->getFigures();
            inputNonFinite = source->getNonFiniteSamples();
            if (outcome.inputTimeline != nullptr)
                source->setTimeline (nullptr);
        }

        rendered.figures = rendered.sink->getFigures();
        rendered.latencySamples = result.latencySamples;
        rendered.latencyChanges = result.latencyChanges;
        rendered.clippedSamples = rendered.sink->getClippedSamples();
        rendered.nonFiniteSamples = rendered.sink->getNonFiniteSamples();

        if (pass == 1)
            target.plain = rendered.figures;

        if (search == nullptr)
        {
            kept = std::move (rendered);
            break;
        }

        search->addMeasurement (
            { rendered.figures.integratedLufs, rendered.figures.truePeakDbtp, rendered.figures.samplePeakDbfs });

        // Only the best pass so far is kept on disk; the others' temporary files go.
        if (search->getBestPass() == pass - 1)
        {
            kept = std::move (rendered);
            keptKnobs = knobs;
        }

        if (search->isFinished())
            break;
    }

    const auto committed = kept.sink->commit (outputFrames);
    if (committed.failed())
    {
        outcome.error = committed.getErrorMessage();
        return outcome;
    }

    outcome.masterTimeline = std::move (kept.timeline);

    report.inputFile = request.inputName;
    report.outputFile = request.outputName;
    report.sampleRate = sampleRate;
    report.inputChannels = probe->getNumChannels();
    report.outputChannels = outputChannels;
    report.inputFrames = inputFrames;
    report.promisedFrames = probe->getPromisedLengthInFrames();
    report.outputFrames = outputFrames;
    report.input = inputFigures;
    report.output = kept.figures;
    report.pluginIntegratedLufs = kept.pluginIntegratedLufs;
    report.pluginTruePeakDb = kept.pluginTruePeakDb;
    report.latencySamples = kept.latencySamples;
    report.latencyChanges = kept.latencyChanges;
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startedMs) / 1000.0;
    report.realtimeFactor = elapsedSeconds > 0.0 ? ((double) outputFrames / sampleRate) / elapsedSeconds : 0.0;

    auto& warnings = report.warnings;
    if (probe->isTruncated())
        warnings.add (request.input.getFileName() + " is truncated: its header promises "
                      + seconds ((double) report.promisedFrames / sampleRate) + " ("
                      + juce::String (report.promisedFrames) + " frames) but its data ends after "
                      + seconds ((double) inputFrames / sampleRate) + " (" + juce::String (inputFrames)
                      + " frames); mastered what it holds");

    if (target.active)
    {
        target.passes = passCount;
        target.settings = keptKnobs;
        for (const auto& [id, from, to] :
             { std::tuple<const char*, double, double> { "inputgain", startKnobs.inputGainDb, keptKnobs.inputGainDb },
               std::tuple<const char*, double, double> { "outputgain", startKnobs.outputGainDb,
                                                         keptKnobs.outputGainDb },
               std::tuple<const char*, double, double> { "limiterceiling", startKnobs.limiterCeilingDb,
                                                         keptKnobs.limiterCeilingDb } })
            if (std::abs (to - from) > 1.0e-4)
                target.moves.push_back ({ id, roundToKnobStep (from), roundToKnobStep (to) });

        if (bypassed)
        {
            target.reached = false;
            target.shortfall =
                "\"bypass\" is on, so the plug-in passes the take through and no knob can bring it to the target";
            warnings.add ("the target was not reached: " + target.shortfall);
        }
        else
        {
            target.loudnessMeasured = ! search->loudnessUnmeasurable();
            target.reached = search->reachedTarget();
            target.shortfall = search->getShortfall();

            if (! target.loudnessMeasured)
            {
                // The one thing to say about such a take: why it has no loudness to bring anywhere.
                const auto silent = ! std::isfinite (inputFigures.truePeakDbtp);
                if (silent)
                    target.shortfall = "the take is silent: there is no loudness to bring to the target";
                else if ((double) inputFrames < gatingBlockSeconds * sampleRate)
                    target.shortfall = "the take lasts " + seconds ((double) inputFrames / sampleRate)
                                       + ", too short for an integrated loudness (at least "
                                       + seconds (gatingBlockSeconds)
                                       + " is needed): the master holds the ceiling but is not brought to the target";
                else
                    target.shortfall = "the master is too quiet for an integrated loudness (under the -70 LUFS "
                                       "gate): it holds the ceiling but is not brought to the target";
                warnings.add (target.shortfall);
            }
            else if (! target.reached)
            {
                const auto& out = report.output;
                auto text = juce::String ("the target was not reached: the master landed at ")
                            + (std::isfinite (out.integratedLufs) ? juce::String (out.integratedLufs, 1) + " LUFS"
                                                                  : juce::String ("no measurable loudness"))
                            + " with a true peak of " + juce::String (out.truePeakDbtp, 2) + " dBTP";
                if (target.shortfall.isNotEmpty())
                    text << "; " << target.shortfall;
                warnings.add (text);
            }
        }
    }

    if (inputNonFinite > 0)
        warnings.add (juce::String (inputNonFinite)
                      + " input samples were not finite numbers and were read as silence");
    if (kept.nonFiniteSamples > 0)
        warnings.add (juce::String (kept.nonFiniteSamples)
                      + " output samples were not finite numbers and were written as silence");
    if (kept.clippedSamples > 0)
        warnings.add (juce::String (kept.clippedSamples) + " output samples were above full scale and clipped in the "
                      + juce::String (settings.format.bitDepth)
                      + "-bit file; use -b 32 (32-bit float WAV) to keep them");
    if (kept.latencyChanges > 0)
        warnings.add ("the plug-in changed its latency " + juce::String (kept.latencyChanges)
                      + " times while rendering; the output follows the last value");

    if (settings.wantState)
    {
        KavriProcessor processor;
        setUp (processor);
        if (target.active)
            for (const auto& move : target.moves)
                params::writePlain (processor.apvts, move.id, (float) move.to);
        processor.getStateInformation (outcome.state);
    }

    return outcome;
}
} // namespace orvane::render
