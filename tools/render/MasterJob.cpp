/*
 * Masters one take into a file and reports on it. TakeMastering::run goes through the steps in
 * order, each only if the one before succeeded: open the input, optionally run the capture
 * prepass, plan the loudness target, render passes, then commit the kept pass's file. The
 * reference processor built in planTarget decides whether a TargetSearch exists. When one does,
 * each pass plays the processor with the knobs it proposes, is measured by a ProgrammeMeter, and
 * is kept while it is the search's best. masterTake wraps masterFile for a buffer held in memory,
 * going through temporary WAV files on disk.
 */
#include "MasterJob.h"

#include "CapturePrepass.h"
#include "OfflineHost.h"
#include "Passes.h"
#include "TargetSearch.h"
#include "dsp/output/OutputStage.h"
#include "processor/Parameters.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    // libebur128 needs one whole gating block before it can state an integrated loudness.
    constexpr double gatingBlockSeconds = 0.4;
    // Every master is stereo whatever the input's channel count; sinks, output meters and
    // timelines are all sized from this.
    constexpr int outputChannels = 2;

    // Two decimals, so 0.4 reads "0.40 s".
    juce::String seconds (double value)
    {
        return juce::String (value, 2) + " s";
    }

    // Each entry of levelKnobs names a parameter and a member pointer into LevelKnobs, so one loop
    // fills every field from the processor's plain parameter values.
    LevelKnobs readKnobs (KavriProcessor& processor)
    {
        LevelKnobs knobs;
        for (const auto& knob : levelKnobs)
            knobs.*knob.value = params::readPlain (processor.apvts, knob.id);
        return knobs;
    }

    /** The knobs that differ between two settings, as the report lists them. */
    std::vector<KnobMove> movesBetween (const LevelKnobs& from, const LevelKnobs& to)
    {
        // Differences of 1e-4 or less count as unmoved, so a knob that only picks up rounding
        // between float and double is neither written nor reported.
        std::vector<KnobMove> moves;
        for (const auto& knob : levelKnobs)
            if (std::abs (to.*knob.value - from.*knob.value) > 1.0e-4)
                moves.push_back ({ knob.id, from.*knob.value, to.*knob.value });
        return moves;
    }

    // The code reads levelKnobs entry 0 as the input range, entry 1 as the output range and entry
    // 2 for the ceiling minimum; the ceiling counts as trimmable only when "limiteron" is set on
    // the reference processor.
    SearchSetup searchSetupFor (KavriProcessor& reference, const LevelKnobs& start, int targetIndex)
    {
        // Each knob's range as the parameter table declares it.
        const auto range = [] (const LevelKnob& knob)
        {
            const auto& spec = *findParameterSpec (knob.id);
            return juce::Range<double> (spec.start, spec.end);
        };

        SearchSetup setup;
        setup.start = start;
        setup.inputMin = range (levelKnobs[0]).getStart();
        setup.inputMax = range (levelKnobs[0]).getEnd();
        setup.outputMin = range (levelKnobs[1]).getStart();
        setup.outputMax = range (levelKnobs[1]).getEnd();
        setup.ceilingMin = range (levelKnobs[2]).getStart();
        setup.targetCeilingDb = outputtarget::ceilingDb (targetIndex);
        setup.ceilingTrims = params::readBool (reference.apvts, "limiteron");
        setup.outputStageReplays = true;
        return setup;
    }

    /** One rendered pass, kept while it is the best so far: measured, and written to the
        master's temporary file when it was expected to be the master. */
    struct RenderedPass
    {
        std::unique_ptr<MeasuringSink> sink;
        AudioFileSink* file = nullptr; // the sink, when it writes
        std::unique_ptr<ProgrammeMeter> meter;
        std::unique_ptr<LevelTimeline> timeline;
        LoudnessFigures figures;
        LevelKnobs knobs;
        PassReadings readings;
    };

    /** One take on its way to a master. */
    class TakeMastering
    {
    public:
        TakeMastering (const MasterSettings& s, const Job& j, const MasterProgress& p)
            : settings (s)
            , options (s.options)
            , job (j)
            , progress (p)
        {
        }

        MasterOutcome run()
        {
            // Wall-clock start; the elapsed time feeds the report's realtime factor.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            auto done = open();
            if (done.wasOk())
                done = capture();
            if (done.wasOk())
            {
                planTarget();
                // Built only after planTarget, because it needs to know whether the target is
                // active; it plays from the probe opened in open().
                player = std::make_unique<PassPlayer> (*probe, offline, outcome.report.target.active);
                done = renderPasses();
            }
            // By this point the kept pass has a file: the single pass without a search plays as
            // the master, and a finished search either kept a written pass or had writeKept play
            // it into one.
            if (done.wasOk())
                done = kept.file->commit (outputFrames);
            // Counts as replaced only when the commit itself succeeded.
            outcome.replacedOutput = done.wasOk() && kept.file->replacedExisting();

            if (done.failed())
            {
                // A pass cancelled through the progress callback leaves the error empty, so
                // callers can tell an interruption from a failure.
                outcome.error = outcome.interrupted ? juce::String() : done.getErrorMessage();
                return std::move (outcome);
            }

            fillReport ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
            addWarnings();
            keepState();
            return std::move (outcome);
        }

    private:
        juce::Result open()
        {
            juce::String error;
            probe = AudioFileSource::open (job.input, error);
            if (probe == nullptr)
                return juce::Result::fail (error);

            // Every pass plays the take from the start: it is decoded once, by the first (a long
            // take is decoded again for the rare pass that changes "inputgain" rather than
            // kept in a file beside the recording of the output section's input).
            if (! options.noTarget)
                probe->keepWhatIsRead (false);
            sampleRate = probe->getSampleRate();
            inputFrames = probe->getLengthInFrames();
            offline.blockSize = options.blockSize;
            // Tail length in frames, rounded: 2.5 s at 48000 Hz gives 120000 frames, appended
            // after the input so effects can ring out.
            offline.tailFrames = (juce::int64) std::llround (options.tailSeconds * sampleRate);
            offline.outputChannels = outputChannels;
            outputFrames = inputFrames + offline.tailFrames;
            return juce::Result::ok();
        }

        juce::Result capture()
        {
            // Without --analyze or --calibrate, captures stays default and nothing is read ahead
            // of the passes.
            if (! options.analyze && ! options.calibrate)
                return juce::Result::ok();

            const auto captured = runCapturePrepass (settings.config, *probe, options.blockSize, options.analyze,
                                                     options.calibrate, captures);
            // The prepass has read through the source, so it is rewound before anything else reads
            // it.
            probe->rewind();
            if (captured.wasOk())
                outcome.captureText = describeCaptures (displayPath (job.input), captures);
            return captured;
        }

        /** Sets a processor up as the user asked: the options, then what the captures set. */
        void setUp (KavriProcessor& processor) const
        {
            applyConfig (processor, settings.config);
            applyCaptureWrites (processor, captures);
        }

        /** What the user set up decides the target and where the knobs start. */
        void planTarget()
        {
            // A throwaway processor set up exactly as every pass will be, read only for the target
            // index, the starting knobs and the bypass state.
            KavriProcessor reference;
            setUp (reference);
            const auto index = outputTargetIndex (reference);
            startKnobs = readKnobs (reference);
            bypassed = params::readBool (reference.apvts, "bypass");

            auto& target = outcome.report.target;
            // The target is on unless --no-target is given, and only when the processor's output
            // target index is above 0 or --target-lufs is given.
            target.active = ! options.noTarget && (index > 0 || options.targetLufs.has_value());
            if (! target.active)
                return;

            const double indexCeiling = outputtarget::ceilingDb (index);
            target.lufs = options.targetLufs.value_or ((double) outputtarget::loudnessLufs (index));
            // Without --ceiling-dbtp, the lower of the target's ceiling and the limiter ceiling
            // knob wins: a target ceiling of -1.0 with the knob at -2.0 gives -2.0.
            target.ceilingDbtp = options.ceilingDbtp.value_or (juce::jmin (indexCeiling, startKnobs.limiterCeilingDb));

            juce::StringArray from;
            // Names where the loudness and the ceiling came from for the report; the ceiling's
            // entry is left empty, then dropped, when the target's own ceiling applies.
            if (options.targetLufs.has_value() && options.ceilingDbtp.has_value())
                from.add ("--target-lufs and --ceiling-dbtp");
            else
            {
                from.add (options.targetLufs.has_value() ? "--target-lufs"
                                                         : "output target \"" + outputTargetName (index) + "\"");
                from.add (options.ceilingDbtp.has_value()              ? juce::String ("--ceiling-dbtp")
                          : startKnobs.limiterCeilingDb < indexCeiling ? "\"" + juce::String (levelKnobs[2].id) + "\""
                                                                       : juce::String());
            }
            from.removeEmptyStrings();
            target.source = from.joinIntoString (", ");

            // A bypassed processor gets no search, so renderPasses plays once at the starting
            // knobs.
            if (! bypassed)
                search = std::make_unique<TargetSearch> (LoudnessTarget { target.lufs, target.ceilingDbtp },
                                                         searchSetupFor (reference, startKnobs, index));
        }

        /** The passes the search asks for, each measured in memory, except one expected to be
            the master, which is written as it plays; the master is written once, at the end
            at the latest, so a take never needs more than its master's room on disk. */
        juce::Result renderPasses()
        {
            // Pass numbers start at 1; the loop returns only through a failure, the single pass
            // without a search, or the search finishing.
            for (auto pass = 1;; ++pass)
            {
                RenderedPass rendered;
                rendered.knobs = search != nullptr ? search->nextPass() : startKnobs;
                // A pass of the output stage alone is written as well as measured: it usually
                // lands, and writing it costs less than playing it again to write it.
                const auto lands = search == nullptr || search->isLanding()
                                   || (player->canReplay() && rendered.knobs.inputGainDb == recordedInputGain);
                const auto done = renderPass (pass, rendered, lands ? Use::master : Use::measure);
                if (done.failed())
                    return done;

                passes = pass;
                // The first pass's figures are reported as the plain render.
                if (pass == 1)
                    outcome.report.target.plain = rendered.figures;
                if (search == nullptr)
                {
                    kept = std::move (rendered);
                    return juce::Result::ok();
                }

                search->addMeasurement ({ rendered.figures.integratedLufs, rendered.figures.truePeakDbtp,
                                          rendered.figures.samplePeakDbfs });
                // getBestPass is compared with pass - 1, so it counts passes from 0. Moving a pass
                // into kept releases the previous kept pass's sink and file.
                if (search->getBestPass() == pass - 1)
                    kept = std::move (rendered);
                if (search->isFinished())
                    return kept.file != nullptr ? juce::Result::ok() : writeKept (pass + 1);
            }
        }

        /** What a pass is for: the search's measurement only, or the master as well (measured
            and written), or the master of a pass measured before (written only). */
        enum class Use
        {
            measure,
            master,
            write
        };

        /** The chosen pass was measured, not written: it plays once more, into the file, and
            keeps what it measured the first time. */
        juce::Result writeKept (int pass)
        {
            // The write pass plays with no taps into a fresh meter, so its figures and timeline
            // would read as silence; those of the earlier measurement are carried over. Its
            // plug-in readings come from this playing.
            RenderedPass rendered;
            rendered.knobs = kept.knobs;
            const auto done = renderPass (pass, rendered, Use::write);
            passes = pass;
            rendered.figures = kept.figures;
            rendered.timeline = std::move (kept.timeline);
            kept = std::move (rendered);
            return done;
        }

        /** The sink a pass plays into: the master's temporary file (one at a time: a pass kept
            before gives its file up), or memory. */
        juce::Result makeSink (RenderedPass& rendered, Use use)
        {
            if (use == Use::measure)
            {
                // Measurement only: the output stays in memory and no file is touched.
                rendered.sink = std::make_unique<MeasuringSink> (outputChannels, settings.format);
                return juce::Result::ok();
            }

            // Only one temporary master file exists at a time, all at job.output, so the previous
            // kept pass loses its file before the new one is created; its knobs and figures stay,
            // and writeKept can play it again later.
            if (kept.file != nullptr)
            {
                kept.sink.reset();
                kept.file = nullptr;
            }
            juce::String error;
            auto file = AudioFileSink::create (job.output, settings.format, sampleRate, outputChannels, error);
            if (file == nullptr)
                return juce::Result::fail (error);
            // The sink is told the full length, input plus tail.
            file->expectFrames (outputFrames);
            rendered.file = file.get();
            rendered.sink = std::move (file);
            return juce::Result::ok();
        }

        juce::Result renderPass (int pass, RenderedPass& rendered, Use use)
        {
            const auto made = makeSink (rendered, use);
            if (made.failed())
                return made;

            auto& source = *probe;
            source.rewind();
            rendered.meter = std::make_unique<ProgrammeMeter> (outputChannels, sampleRate);
            ProgrammeMeter inputMeter (source.getNumChannels(), sampleRate);
            // ProgrammeMeter reports invalid only for a sample rate below 1 Hz.
            if (! rendered.meter->isValid() || ! inputMeter.isValid())
                return juce::Result::fail ("cannot be measured at this sample rate");

            // Timelines exist only when a plot is asked for, and never for a write pass, whose
            // taps are off. The input's timeline is made once, on pass 1.
            if (job.plot != juce::File() && use != Use::write)
            {
                if (pass == 1)
                    outcome.inputTimeline =
                        std::make_unique<LevelTimeline> (source.getNumChannels(), sampleRate, outputFrames);
                rendered.timeline = std::make_unique<LevelTimeline> (outputChannels, sampleRate, outputFrames);
            }
            // The input is the same on every pass, so only pass 1 meters it.
            source.setTaps (pass == 1 ? StreamTaps { &inputMeter, outcome.inputTimeline.get() } : StreamTaps {});
            rendered.sink->setTaps (use == Use::write ? StreamTaps {}
                                                      : StreamTaps { rendered.meter.get(), rendered.timeline.get() });

            const auto done = play (pass, rendered, use);
            source.setTaps ({});
            // Input figures, non-finite counts and the input curve are taken from pass 1, and only
            // when it completed.
            if (done.wasOk() && pass == 1)
            {
                inputFigures = inputMeter.getFigures();
                inputNonFinite = source.getNonFiniteSamples();
                if (outcome.inputTimeline != nullptr)
                    outcome.inputTimeline->setSteps (inputMeter.getSteps());
            }
            // Read even when the pass failed; the failure itself is still returned to the caller.
            rendered.figures = rendered.meter->getFigures();
            if (rendered.timeline != nullptr)
                rendered.timeline->setSteps (rendered.meter->getSteps());
            return done;
        }

        /** A pass: the output section alone over the recording where only the output knobs
            move, else the whole chain (recorded when the search may ask for more). A pass only
            measured for the search leaves out the plug-in's own true-peak meter, which only the
            master's report reads. */
        juce::Result play (int pass, RenderedPass& rendered, Use use)
        {
            // With no callback set the lambda returns true; otherwise it returns what the callback
            // returns for this pass.
            const auto passProgress = [this, pass] (juce::int64 done, juce::int64 total)
            { return progress == nullptr || progress (pass, done, total); };

            KavriProcessor processor;
            setUp (processor);
            // Only the knobs that move are written, so a pass at the starting settings is the
            // plain render, bit for bit.
            for (const auto& move : movesBetween (startKnobs, rendered.knobs))
                params::writePlain (processor.apvts, move.id, (float) move.to);

            auto done = juce::Result::ok();
            // Replay needs a recording made at exactly this input gain (compared with ==); a gain
            // change forces the whole chain. The true-peak meter flag is on except for
            // measure-only passes.
            if (player->canReplay() && rendered.knobs.inputGainDb == recordedInputGain)
                done = player->replay (outputSettingsOf (processor), *rendered.sink, use != Use::measure, passProgress,
                                       rendered.readings);
            else
            {
                // The chain is recorded for replay only when a search exists and may ask for
                // further passes; the gain it was recorded at is remembered for the test above.
                done =
                    player->playChain (processor, *rendered.sink, search != nullptr, passProgress, rendered.readings);
                recordedInputGain = rendered.knobs.inputGainDb;
                ++outcome.chainPasses;
            }
            // Taken from this pass's readings, so it reflects only the last pass played.
            outcome.interrupted = rendered.readings.cancelled;
            return done;
        }

        void fillReport (double elapsedSeconds)
        {
            auto& report = outcome.report;
            report.inputFile = displayPath (job.input);
            report.outputFile = displayPath (job.output);
            report.sampleRate = sampleRate;
            report.inputChannels = probe->getNumChannels();
            report.outputChannels = outputChannels;
            report.inputFrames = inputFrames;
            report.promisedFrames = probe->getPromisedLengthInFrames();
            report.outputFrames = outputFrames;
            report.input = inputFigures;
            report.output = kept.figures;
            report.pluginIntegratedLufs = kept.readings.pluginIntegratedLufs;
            report.pluginTruePeakDb = kept.readings.pluginTruePeakDb;
            report.latencySamples = kept.readings.latencySamples;
            report.latencyChanges = kept.readings.latencyChanges;
            // Seconds of output per second of wall clock: 120 s of output rendered in 10 s gives
            // 12; zero when no time was measured.
            report.realtimeFactor = elapsedSeconds > 0.0 ? ((double) outputFrames / sampleRate) / elapsedSeconds : 0.0;
            outcome.masterTimeline = std::move (kept.timeline);

            auto& target = report.target;
            if (! target.active)
                return;
            target.passes = passes;
            target.settings = kept.knobs;
            // Moves are reported rounded to the knob's step, and keepState writes these rounded
            // values.
            for (auto move : movesBetween (startKnobs, kept.knobs))
                target.moves.push_back ({ move.id, roundToKnobStep (move.from), roundToKnobStep (move.to) });
            if (search != nullptr)
            {
                // Only a search sets these; with bypass on they keep their defaults and
                // targetWarning reports the bypass first.
                target.loudnessMeasured = ! search->loudnessUnmeasurable();
                target.reached = search->reachedTarget();
                target.shortfall = search->getShortfall();
            }
        }

        /** Why the target was not reached, as the report's one warning about it. */
        juce::String targetWarning()
        {
            auto& target = outcome.report.target;
            // Bypass is checked first because no pass could move the level at all.
            if (bypassed)
            {
                target.shortfall =
                    "\"bypass\" is on, so the plug-in passes the take through and no knob can bring it to the target";
                return "the target was not reached: " + target.shortfall;
            }

            // Checked in order: silent input (input true peak not finite), too short for one 400
            // ms gating block (0.3 s at 48000 Hz is 14400 frames, under 19200), else too quiet for
            // the absolute gate.
            if (! target.loudnessMeasured)
            {
                // The one thing to say about such a take: why it has no loudness to bring anywhere.
                if (! std::isfinite (inputFigures.truePeakDbtp))
                    target.shortfall = "the take is silent: there is no loudness to bring to the target";
                else if ((double) inputFrames < gatingBlockSeconds * sampleRate)
                    target.shortfall = "the take lasts " + seconds ((double) inputFrames / sampleRate)
                                       + ", too short for an integrated loudness (at least "
                                       + seconds (gatingBlockSeconds)
                                       + " is needed): the master holds the ceiling but is not brought to the target";
                else
                    target.shortfall = "the master is too quiet for an integrated loudness (under the -70 LUFS "
                                       "gate): it holds the ceiling but is not brought to the target";
                return target.shortfall;
            }

            // An empty warning is dropped by removeEmptyStrings in addWarnings.
            if (target.reached)
                return {};

            const auto& out = outcome.report.output;
            auto text = juce::String ("the target was not reached: the master landed at ")
                        + (std::isfinite (out.integratedLufs) ? juce::String (out.integratedLufs, 1) + " LUFS"
                                                              : juce::String ("no measurable loudness"))
                        + " with a true peak of " + juce::String (out.truePeakDbtp, 2) + " dBTP";
            if (target.shortfall.isNotEmpty())
                text << "; " << target.shortfall;
            return text;
        }

        void addWarnings()
        {
            auto& report = outcome.report;
            auto& warnings = report.warnings;
            // The header promised more frames than the data held; the report gives both lengths in
            // seconds and frames.
            if (probe->isTruncated())
                warnings.add (job.input.getFileName() + " is truncated: its header promises "
                              + seconds ((double) report.promisedFrames / sampleRate) + " ("
                              + juce::String (report.promisedFrames) + " frames) but its data ends after "
                              + seconds ((double) inputFrames / sampleRate) + " (" + juce::String (inputFrames)
                              + " frames); mastered what it holds");
            // An unusable data size of "0" and any other value get different explanations; both
            // say the file was read to its end.
            if (const auto& size = probe->getUnusableDataSize(); size.isNotEmpty())
                warnings.add (job.input.getFileName() + " gives no usable size for its audio data (" + size
                              + (size == "0" ? ", as a recorder that stopped before finishing its header leaves it"
                                             : ", as a recording streamed without knowing its length writes it")
                              + "): read to the end of the file, " + seconds ((double) inputFrames / sampleRate) + " ("
                              + juce::String (inputFrames) + " frames)");

            // May be empty, as may the target warning; both are cleared out before the warnings
            // that follow, which are only added when non-empty.
            warnings.add (captures.silenceWarning);
            if (report.target.active)
                warnings.add (targetWarning());
            warnings.removeEmptyStrings();

            // Counts from the kept pass's sink, which for a written master is the file that was
            // committed.
            const auto nonFiniteOut = kept.sink->getNonFiniteSamples();
            const auto clipped = kept.sink->getClippedSamples();
            if (inputNonFinite > 0)
                warnings.add (juce::String (inputNonFinite)
                              + " input samples were not finite numbers and were read as silence");
            if (nonFiniteOut > 0)
                warnings.add (juce::String (nonFiniteOut)
                              + " output samples were not finite numbers and were written as silence");
            if (clipped > 0)
                warnings.add (juce::String (clipped) + " output samples were above full scale and clipped in the "
                              + juce::String (settings.format.bitDepth)
                              + "-bit file; use -b 32 (32-bit float WAV) to keep them");
            // The count is from the kept pass's readings; per the warning, the output follows the
            // latency's last value.
            if (kept.readings.latencyChanges > 0)
                warnings.add ("the plug-in changed its latency " + juce::String (kept.readings.latencyChanges)
                              + " times while rendering; the output follows the last value");
        }

        /** The plug-in state that renders this master: the user's settings and the knobs moved. */
        void keepState()
        {
            // Only when a state file is requested: a fresh processor gets the user's setup plus
            // the reported, rounded moves, and its state is serialized into the outcome.
            if (job.state == juce::File())
                return;
            KavriProcessor processor;
            setUp (processor);
            for (const auto& move : outcome.report.target.moves)
                params::writePlain (processor.apvts, move.id, (float) move.to);
            processor.getStateInformation (outcome.state);
        }

        // Held by reference: a TakeMastering must not outlive the settings, job and progress it
        // was built from; masterFile builds one and runs it at once.
        const MasterSettings& settings;
        const RenderOptions& options;
        const Job& job;
        const MasterProgress& progress;
        MasterOutcome outcome;

        // Opened in open(); every pass rewinds it and reads it again.
        std::unique_ptr<AudioFileSource> probe;
        double sampleRate = 0.0;
        juce::int64 inputFrames = 0, outputFrames = 0;
        OfflineSettings offline;
        CaptureOutcome captures;

        LevelKnobs startKnobs;
        bool bypassed = false;
        std::unique_ptr<TargetSearch> search;
        std::unique_ptr<PassPlayer> player;
        // The input gain at which the chain was last recorded; replay is possible only while a
        // pass asks for this exact value.
        double recordedInputGain = 0.0;

        // The best pass so far; after renderPasses it is the master that is committed and
        // reported.
        RenderedPass kept;
        // Counts every pass played, including the extra write pass.
        int passes = 0;
        LoudnessFigures inputFigures;
        juce::int64 inputNonFinite = 0;
    };
} // namespace

// Runs one TakeMastering; all its state lives only for this call.
MasterOutcome masterFile (const MasterSettings& settings, const Job& job, const MasterProgress& progress)
{
    return TakeMastering (settings, job, progress).run();
}

// Writes the buffer to a 32-bit float WAV in a temporary folder, masters it with no progress
// callback, and reads the master back into the given buffer. The folder is deleted recursively on
// every path before returning.
MasterOutcome masterTake (const juce::AudioBuffer<float>& take, double sampleRate, const RenderOptions& options,
                          juce::AudioBuffer<float>& master)
{
    MasterOutcome outcome;
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    Job job;
    job.input = folder.getFile().getChildFile ("take.wav");
    job.output = folder.getFile().getChildFile ("master.wav");
    const OutputFormat format { OutputFormat::Container::wav, 32 };

    KavriProcessor reference;
    ProcessorConfig config;
    // Builds the processor configuration from the options first; a failure here skips writing and
    // mastering, and its message becomes the outcome's error.
    auto done = buildConfig (options, reference, config);
    if (done.wasOk())
        done = writeWholeFile (job.input, take, sampleRate, format);
    if (done.wasOk())
    {
        outcome = masterFile ({ options, config, format }, job, {});
        auto rate = 0.0;
        // The read-back is attempted only after a successful master; a read error is prefixed with
        // "the master ".
        if (outcome.error.isEmpty() && ! readWholeFile (job.output, master, rate, outcome.error))
            outcome.error = "the master " + outcome.error;
    }
    else
        outcome.error = done.getErrorMessage();

    folder.getFile().deleteRecursively();
    return outcome;
}
} // namespace orvane::render
