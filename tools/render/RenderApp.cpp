#include "RenderApp.h"

#include "AudioFileIO.h"
#include "CapturePrepass.h"
#include "DemoGroove.h"
#include "OfflineHost.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "Report.h"

namespace orvane::render
{
namespace
{
    const juce::StringArray readableExtensions { ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg" };

    struct Job
    {
        juce::File input;
        juce::File output;
        juce::String error; // set when the job failed before or during rendering
        bool interrupted = false;
    };

    juce::String displayPath (const juce::File& file)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
    }

    /** The audio files directly in a folder, by name; our own results are left out so a
        second run over the same folder does not master the masters. */
    juce::Array<juce::File> audioFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            if (file.isHidden() || file.getFileName().startsWithChar ('.'))
                continue;
            if (! readableExtensions.contains (file.getFileExtension(), true))
                continue;
            if (file.getFileNameWithoutExtension().endsWith (outputSuffix))
                continue;
            files.add (file);
        }

        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });
        return files;
    }

    juce::String versionString()
    {
#ifdef JucePlugin_VersionString
        return JucePlugin_VersionString;
#else
        return "3";
#endif
    }

    class Renderer
    {
    public:
        Renderer (const RenderOptions& o, std::ostream& outStream, std::ostream& errStream, bool errIsTerminal,
                  const std::atomic<bool>& stop)
            : options (o)
            , out (outStream)
            , err (errStream)
            , stopRequested (stop)
            , progress (errStream, o.quiet
                                       ? ProgressDisplay::Style::silent
                                       : (errIsTerminal ? ProgressDisplay::Style::bar : ProgressDisplay::Style::lines))
        {
        }

        int run()
        {
            // One processor checks the options; every input then gets a fresh one set up the
            // same way, so a file renders the same alone or in a batch.
            KavriProcessor reference;
            const auto built = buildConfig (options, reference, config);
            if (built.failed())
                return usageError (built.getErrorMessage());

            const auto planned = planJobs();
            if (planned != exitOk)
                return planned;

            const auto learned = learnFromCommandLine (reference);
            if (learned != exitOk)
                return learned;

            if (options.listParameters)
                out << describeParameters (reference, options.report == ReportFormat::json) << std::flush;

            auto rendered = 0;
            for (auto& job : jobs)
            {
                if (stopRequested.load())
                    return interrupted (job.input);

                if (job.error.isEmpty())
                    renderJob (job);

                if (job.interrupted)
                    return interrupted (job.input);

                if (job.error.isEmpty())
                    ++rendered;
                else
                    reportFailure (job);
            }

            auto status = rendered == jobs.size() ? (int) exitOk : (int) exitFileFailed;

            if (options.saveStateFile.isNotEmpty())
            {
                juce::MemoryBlock state;
                reference.getStateInformation (state);
                const auto target = absolute (options.saveStateFile);
                const auto saved = AtomicFile::write (target, state.getData(), state.getSize());
                if (saved.failed())
                {
                    err << "orvane-render: error: " << displayPath (target) << ": " << saved.getErrorMessage() << "\n";
                    status = exitFileFailed;
                }
                else if (! options.quiet)
                {
                    err << "Saved the plug-in state to " << displayPath (target) << "\n";
                }
            }

            printSummary (rendered);
            return status;
        }

    private:
        /** --learn: the passes run once, before any input; every processor then starts with their
            fingerprints, and --save-state keeps them. */
        int learnFromCommandLine (KavriProcessor& reference)
        {
            if (options.learns.empty())
                return exitOk;

            auto fingerprints = reference.adaptiveHit->readFingerprints();
            juce::StringArray log;
            const auto learned = learnFingerprints (options.learns, options.blockSize, fingerprints, log);
            if (learned.failed())
                return usageError (learned.getErrorMessage());

            config.fingerprints = fingerprints;
            reference.adaptiveHit->replaceFingerprints (fingerprints);
            if (! options.quiet)
                err << log.joinIntoString ("\n") << "\n";
            return exitOk;
        }

        juce::File absolute (const juce::String& path) const
        {
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }

        int usageError (const juce::String& message)
        {
            err << "orvane-render: " << message << "\nTry 'orvane-render --help' for more information.\n";
            return exitUsage;
        }

        int interrupted (const juce::File& file)
        {
            progress.finish();
            err << "orvane-render: interrupted; " << displayPath (file) << " was not written\n";
            return exitInterrupted;
        }

        int planJobs()
        {
            OutputFormat::Container container = OutputFormat::Container::wav;
            if (options.format.isNotEmpty())
                containerForExtension (options.format, container);

            for (const auto& argument : options.inputs)
            {
                const auto file = absolute (argument);
                if (file.isDirectory())
                {
                    const auto files = audioFilesIn (file);
                    if (files.isEmpty())
                        jobs.add ({ file, {}, "is a folder without audio files", false });
                    for (const auto& f : files)
                        jobs.add ({ f, {}, {}, false });
                }
                else
                {
                    jobs.add ({ file, {}, {}, false });
                }
            }

            // Listing parameters or saving a state is a complete job of its own.
            const auto onlyAsksForSettings = options.listParameters || options.saveStateFile.isNotEmpty();
            if (jobs.isEmpty() && ! onlyAsksForSettings)
            {
                if (options.demoFolder.isEmpty())
                    return usageError ("no input files");

                const auto created = writeDemoGroove();
                if (created != exitOk)
                    return created;
            }

            // Where the results go.
            juce::File outputFolder;
            juce::File outputFile;
            if (options.outputPath.isNotEmpty())
            {
                const auto target = absolute (options.outputPath);
                const auto namesFolder =
                    target.isDirectory() || options.outputPath.endsWithChar ('/') || jobs.size() > 1;

                if (namesFolder)
                {
                    // "-o master.wav a.wav b.wav" is a mistake, not a request for a folder of that name.
                    OutputFormat::Container ignored;
                    if (target.existsAsFile()
                        || (! target.exists() && containerForExtension (target.getFileExtension(), ignored)))
                        return usageError ("-o " + options.outputPath
                                           + " must be a folder when rendering several inputs");
                    outputFolder = target;
                }
                else
                {
                    if (! containerForExtension (target.getFileExtension(), container))
                        return usageError ("cannot write '" + options.outputPath
                                           + "': output files must end in .wav, .flac or .aiff");

                    OutputFormat::Container requested;
                    if (options.format.isNotEmpty() && containerForExtension (options.format, requested)
                        && requested != container)
                        return usageError ("--format " + options.format + " does not match the output file '"
                                           + options.outputPath + "'");
                    outputFile = target;
                }
            }

            format.container = container;
            format.bitDepth = options.bitDepth;
            const auto depthProblem = checkBitDepth (format.container, format.bitDepth);
            if (depthProblem.isNotEmpty())
                return usageError (depthProblem);

            for (auto& job : jobs)
            {
                if (outputFile != juce::File())
                    job.output = outputFile;
                else
                {
                    const auto folder = outputFolder != juce::File() ? outputFolder : job.input.getParentDirectory();
                    job.output = folder.getChildFile (job.input.getFileNameWithoutExtension() + outputSuffix
                                                      + extensionFor (format.container));
                }
            }

            const auto stateTarget =
                options.saveStateFile.isNotEmpty() ? absolute (options.saveStateFile) : juce::File();
            for (int i = 0; i < jobs.size(); ++i)
            {
                if (stateTarget != juce::File()
                    && (isSameFile (stateTarget, jobs[i].input) || isSameFile (stateTarget, jobs[i].output)))
                    return usageError (
                        "--save-state " + options.saveStateFile + " would overwrite "
                        + displayPath (isSameFile (stateTarget, jobs[i].input) ? jobs[i].input : jobs[i].output));
            }

            // Never overwrite an input, and never let two inputs write the same file.
            for (int i = 0; i < jobs.size(); ++i)
            {
                auto& job = jobs.getReference (i);
                if (job.error.isNotEmpty())
                    continue;

                for (const auto& other : jobs)
                {
                    if (isSameFile (job.output, other.input))
                    {
                        job.error = "the output " + displayPath (job.output) + " would overwrite the input "
                                    + displayPath (other.input);
                        break;
                    }
                }

                for (int j = 0; j < i && job.error.isEmpty(); ++j)
                    if (jobs[j].error.isEmpty() && isSameFile (job.output, jobs[j].output))
                        job.error = "the output " + displayPath (job.output) + " is already the output of "
                                    + displayPath (jobs[j].input);
            }

            if (outputFolder != juce::File() && ! outputFolder.isDirectory())
            {
                const auto created = outputFolder.createDirectory();
                if (created.failed())
                    for (auto& job : jobs)
                        if (job.error.isEmpty())
                            job.error = "cannot create the output folder '" + outputFolder.getFullPathName()
                                        + "': " + created.getErrorMessage();
            }

            return exitOk;
        }

        int writeDemoGroove()
        {
            const auto folder = absolute (options.demoFolder);
            const auto created = folder.createDirectory();
            const auto file = folder.getChildFile (demoGrooveFileName);
            if (created.failed())
            {
                err << "orvane-render: error: cannot create the demo folder '" << folder.getFullPathName()
                    << "': " << created.getErrorMessage() << "\n";
                return exitFileFailed;
            }

            const auto groove = generateDemoGroove();
            const auto written = writeWholeFile (file, groove, 48000.0, { OutputFormat::Container::wav, 24 });
            if (written.failed())
            {
                err << "orvane-render: error: " << displayPath (file) << ": " << written.getErrorMessage() << "\n";
                return exitFileFailed;
            }

            if (! options.quiet)
                err << "Wrote the demo groove to " << displayPath (file) << "\n";
            jobs.add ({ file, {}, {}, false });
            return exitOk;
        }

        void renderJob (Job& job)
        {
            juce::String error;
            auto source = AudioFileSource::open (job.input, error);
            if (source == nullptr)
            {
                job.error = error;
                return;
            }

            constexpr int outputChannels = 2;
            const auto sampleRate = source->getSampleRate();
            auto sink = AudioFileSink::create (job.output, format, sampleRate, outputChannels, error);
            if (sink == nullptr)
            {
                job.error = error;
                return;
            }

            KavriProcessor processor;
            applyConfig (processor, config);

            if (options.analyze || options.calibrate)
            {
                juce::String captured;
                const auto prepass =
                    capturePrepassForFile (job.input, displayPath (job.input), config, options.blockSize,
                                           options.analyze, options.calibrate, processor, captured);
                if (prepass.failed())
                {
                    job.error = prepass.getErrorMessage();
                    return;
                }

                // JSON keeps standard output to one object per input.
                (options.report == ReportFormat::json ? err : out) << captured << std::flush;
            }

            OfflineSettings settings;
            settings.blockSize = options.blockSize;
            settings.tailFrames = (juce::int64) std::llround (options.tailSeconds * sampleRate);
            settings.outputChannels = outputChannels;

            RenderReport report;
            report.pluginTruePeakDb = -90.0; // the meter's idle reading
            report.inputFile = displayPath (job.input);
            report.outputFile = displayPath (job.output);

            progress.start (job.input.getFileName(), sampleRate);
            const auto result = renderOffline (
                processor, *source, *sink, settings,
                [this, &report, &processor] (juce::int64 done, juce::int64 total)
                {
                    // The meter's true peak falls 0.4 dB per block: the report keeps its highest reading.
                    report.pluginTruePeakDb =
                        juce::jmax (report.pluginTruePeakDb, (double) processor.truePeakDb.load());
                    progress.update (done, total);
                    return ! stopRequested.load();
                },
                [&report, &processor] (juce::AudioProcessor&)
                { report.pluginIntegratedLufs = processor.integratedLufs.load(); });
            report.realtimeFactor = progress.getRealtimeFactor();
            progress.finish();

            if (result.cancelled)
            {
                job.interrupted = true;
                return;
            }

            if (result.status.failed())
            {
                job.error = result.status.getErrorMessage();
                return;
            }

            const auto outputFrames = source->getLengthInFrames() + settings.tailFrames;
            const auto committed = sink->commit (outputFrames);
            if (committed.failed())
            {
                job.error = committed.getErrorMessage();
                return;
            }

            report.sampleRate = sampleRate;
            report.inputChannels = source->getNumChannels();
            report.outputChannels = outputChannels;
            report.inputFrames = source->getLengthInFrames();
            report.outputFrames = outputFrames;
            report.input = source->getFigures();
            report.output = sink->getFigures();
            report.latencySamples = result.latencySamples;
            report.latencyChanges = result.latencyChanges;

            if (source->getNonFiniteSamples() > 0)
                report.warnings.add (juce::String (source->getNonFiniteSamples())
                                     + " input samples were not finite numbers and were read as silence");
            if (sink->getNonFiniteSamples() > 0)
                report.warnings.add (juce::String (sink->getNonFiniteSamples())
                                     + " output samples were not finite numbers and were written as silence");
            if (sink->getClippedSamples() > 0)
                report.warnings.add (juce::String (sink->getClippedSamples())
                                     + " output samples were above full scale and clipped in the "
                                     + juce::String (format.bitDepth)
                                     + "-bit file; use -b 32 (32-bit float WAV) to keep them");
            if (result.latencyChanges > 0)
                report.warnings.add ("the plug-in changed its latency " + juce::String (result.latencyChanges)
                                     + " times while rendering; the output follows the last value");

            out << (options.report == ReportFormat::json ? formatJsonReport (report) + "\n" : formatTextReport (report))
                << std::flush;
        }

        void reportFailure (const Job& job)
        {
            err << "orvane-render: error: " << displayPath (job.input) << ": " << job.error << "\n";
            if (options.report == ReportFormat::json)
                out << formatJsonFailure (displayPath (job.input), job.error) << "\n" << std::flush;
        }

        void printSummary (int rendered)
        {
            if (jobs.size() < 2)
                return;

            err << "Rendered " << rendered << " of " << jobs.size() << (jobs.size() == 1 ? " file" : " files");
            juce::StringArray failed;
            for (const auto& job : jobs)
                if (job.error.isNotEmpty())
                    failed.add (displayPath (job.input) + " (" + job.error + ")");
            if (! failed.isEmpty())
                err << "; failed: " << failed.joinIntoString ("; ");
            err << "\n";
        }

        const RenderOptions& options;
        std::ostream& out;
        std::ostream& err;
        const std::atomic<bool>& stopRequested;
        ProgressDisplay progress;
        ProcessorConfig config;
        OutputFormat format;
        juce::Array<Job> jobs;
    };
} // namespace

int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal,
                 const std::atomic<bool>& stopRequested)
{
    const auto parsed = parseCommandLine (arguments);
    if (! parsed.ok())
    {
        err << "orvane-render: " << parsed.error << "\nTry 'orvane-render --help' for more information.\n";
        return exitUsage;
    }

    if (parsed.options.help)
    {
        out << usageText();
        return exitOk;
    }

    if (parsed.options.version)
    {
        out << "orvane-render " << versionString() << "\n";
        return exitOk;
    }

    Renderer renderer (parsed.options, out, err, errIsTerminal, stopRequested);
    return renderer.run();
}
} // namespace orvane::render
