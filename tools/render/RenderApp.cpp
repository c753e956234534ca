#include "RenderApp.h"

#include "AudioFileIO.h"
#include "CapturePrepass.h"
#include "DemoGroove.h"
#include "MasterJob.h"
#include "OfflineHost.h"
#include "Plot.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "Report.h"

#include <condition_variable>
#include <thread>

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
        juce::File plot;  // where its picture goes, with --plot
        juce::File state; // where its settings go, with --save-state and a target
    };

    Job makeJob (const juce::File& input, const juce::String& error = {})
    {
        Job job;
        job.input = input;
        job.error = error;
        return job;
    }

    const char* const stateExtension = ".state";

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

            const auto rendered = renderAll();
            if (rendered < 0)
                return exitInterrupted;

            auto status = rendered == jobs.size() ? (int) exitOk : (int) exitFileFailed;

            // Without a target every input renders with the same settings: they are the state.
            // With one, each master has its own, saved as it is rendered.
            if (options.saveStateFile.isNotEmpty() && (options.noTarget || jobs.isEmpty()))
            {
                juce::MemoryBlock state;
                reference.getStateInformation (state);
                if (! saveState (absolute (options.saveStateFile), state))
                    status = exitFileFailed;
            }

            printSummary (rendered);
            return status;
        }

    private:
        bool saveState (const juce::File& target, const juce::MemoryBlock& state)
        {
            const auto saved = AtomicFile::write (target, state.getData(), state.getSize());
            if (saved.failed())
            {
                progress.print (err, "orvane-render: error: " + displayPath (target) + ": " + saved.getErrorMessage()
                                         + "\n");
                return false;
            }
            if (! options.quiet)
                progress.print (err, "Saved the plug-in state to " + displayPath (target) + "\n");
            return true;
        }

        /** Renders every job, options.jobs at a time, and reports them in input order as they
            complete. Returns how many rendered, or -1 when interrupted. */
        int renderAll()
        {
            MasterSettings settings;
            settings.config = config;
            settings.format = format;
            settings.blockSize = options.blockSize;
            settings.tailSeconds = options.tailSeconds;
            settings.analyze = options.analyze;
            settings.calibrate = options.calibrate;
            settings.noTarget = options.noTarget;
            settings.targetLufs = options.targetLufs;
            settings.ceilingDbtp = options.ceilingDbtp;
            settings.wantTimelines = options.plotPath.isNotEmpty();
            settings.wantState = options.saveStateFile.isNotEmpty() && ! options.noTarget;

            std::vector<int> pending;
            for (int i = 0; i < jobs.size(); ++i)
                if (jobs[i].error.isEmpty())
                    pending.push_back (i);

            const auto cores = (int) std::thread::hardware_concurrency();
            const auto workers = juce::jlimit (1, juce::jmax (1, (int) pending.size()),
                                               options.jobs > 0 ? options.jobs : juce::jmax (1, cores));

            std::vector<std::unique_ptr<MasterOutcome>> outcomes ((size_t) jobs.size());
            std::mutex outcomesLock;
            std::condition_variable outcomeReady;
            std::atomic<size_t> next { 0 };

            progress.begin ((int) pending.size());

            const auto work = [&]
            {
                for (;;)
                {
                    const auto slot = next++;
                    if (slot >= pending.size())
                        return;

                    const auto index = pending[slot];
                    auto outcome = std::make_unique<MasterOutcome>();
                    if (stopRequested.load())
                    {
                        outcome->interrupted = true;
                    }
                    else
                    {
                        const auto& job = jobs.getReference (index);
                        progress.startFile ((int) slot, job.input.getFileName());
                        *outcome = masterFile (
                            settings, { job.input, job.output, displayPath (job.input), displayPath (job.output) },
                            [this, slot] (int pass, juce::int64 done, juce::int64 total)
                            {
                                progress.update ((int) slot, pass, done, total);
                                return ! stopRequested.load();
                            });
                        progress.finishFile ((int) slot, juce::jmax (1, outcome->report.target.passes));
                    }

                    const std::scoped_lock guard (outcomesLock);
                    outcomes[(size_t) index] = std::move (outcome);
                    outcomeReady.notify_all();
                }
            };

            std::vector<std::thread> threads;
            for (int i = 0; i < workers && ! pending.empty(); ++i)
                threads.emplace_back (work);

            auto rendered = 0;
            juce::StringArray unwritten;
            for (int i = 0; i < jobs.size(); ++i)
            {
                auto& job = jobs.getReference (i);
                if (job.error.isNotEmpty())
                {
                    if (unwritten.isEmpty())
                        reportFailure (job);
                    continue;
                }

                std::unique_ptr<MasterOutcome> outcome;
                {
                    std::unique_lock guard (outcomesLock);
                    outcomeReady.wait (guard, [&] { return outcomes[(size_t) i] != nullptr; });
                    outcome = std::move (outcomes[(size_t) i]);
                }

                if (outcome->interrupted || ! unwritten.isEmpty())
                {
                    if (outcome->interrupted)
                        unwritten.add (displayPath (job.input));
                    continue;
                }

                if (outcome->error.isNotEmpty())
                {
                    job.error = outcome->error;
                    reportFailure (job);
                    continue;
                }

                ++rendered;
                report (job, *outcome);
            }

            for (auto& thread : threads)
                thread.join();

            if (! unwritten.isEmpty())
            {
                progress.finish();
                err << "orvane-render: interrupted; " << unwritten.joinIntoString (", ")
                    << (unwritten.size() == 1 ? " was" : " were") << " not written\n";
                return -1;
            }

            progress.finish();
            return rendered;
        }

        /** Prints one master's report and writes its picture and its state. */
        void report (Job& job, MasterOutcome& outcome)
        {
            // JSON keeps standard output to one object per input.
            if (outcome.captureText.isNotEmpty())
                progress.print (options.report == ReportFormat::json ? err : out, outcome.captureText);

            if (job.plot != juce::File() && outcome.inputTimeline != nullptr && outcome.masterTimeline != nullptr)
            {
                const auto& r = outcome.report;
                PlotCaption caption;
                caption.inputName = job.input.getFileName();
                caption.outputName = job.output.getFileName();
                caption.hasTarget = r.target.active && r.target.loudnessMeasured;
                caption.reached = r.target.reached;
                caption.targetLufs = r.target.lufs;
                caption.ceilingDbtp = r.target.active ? r.target.ceilingDbtp : 0.0;
                caption.input = r.input;
                caption.output = r.output;
                if (r.target.active)
                {
                    caption.targetLine = "target " + describeTarget (r);
                    caption.settingsLine = "settings: " + describeMoves (r.target);
                }

                const auto written =
                    writePlot (job.plot, drawMasterPlot (*outcome.inputTimeline, *outcome.masterTimeline, caption));
                if (written.failed())
                    outcome.report.warnings.add ("the picture " + displayPath (job.plot)
                                                 + " was not written: " + written.getErrorMessage());
            }

            progress.print (out, options.report == ReportFormat::json ? formatJsonReport (outcome.report) + "\n"
                                                                      : formatTextReport (outcome.report));

            if (job.state != juce::File() && outcome.state.getSize() > 0)
                saveState (job.state, outcome.state);
        }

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
                        jobs.add (makeJob (file, "is a folder without audio files"));
                    for (const auto& f : files)
                        jobs.add (makeJob (f));
                }
                else
                {
                    jobs.add (makeJob (file));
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

            // --plot: one picture file for one input, else a folder of pictures.
            if (options.plotPath.isNotEmpty())
            {
                const auto target = absolute (options.plotPath);
                if (options.plotPath.endsWithIgnoreCase (".png") && ! target.isDirectory())
                {
                    if (jobs.size() > 1)
                        return usageError ("--plot " + options.plotPath
                                           + " names one picture; give a folder for several inputs");
                    for (auto& job : jobs)
                        job.plot = target;
                }
                else
                {
                    for (auto& job : jobs)
                        job.plot =
                            target.getChildFile (job.input.getFileNameWithoutExtension() + outputSuffix + ".png");
                }
            }

            // --save-state with a target: every master has settings of its own.
            if (options.saveStateFile.isNotEmpty() && ! options.noTarget && ! jobs.isEmpty())
            {
                const auto target = absolute (options.saveStateFile);
                if (target.isDirectory() || options.saveStateFile.endsWithChar ('/'))
                {
                    for (auto& job : jobs)
                        job.state = target.getChildFile (job.input.getFileNameWithoutExtension() + outputSuffix
                                                         + stateExtension);
                }
                else if (jobs.size() > 1)
                {
                    return usageError ("--save-state " + options.saveStateFile
                                       + " must be a folder when several inputs are mastered to a target (each "
                                         "master has settings of its own), or render with --no-target");
                }
                else
                {
                    jobs.getReference (0).state = target;
                }
            }

            const auto stateTarget =
                options.saveStateFile.isNotEmpty() ? absolute (options.saveStateFile) : juce::File();
            for (const auto& job : jobs)
            {
                for (const auto& other : jobs)
                {
                    for (const auto& [written, option] :
                         { std::pair<juce::File, const char*> { job.state, "--save-state" },
                           std::pair<juce::File, const char*> { job.plot, "--plot" } })
                    {
                        if (written == juce::File())
                            continue;
                        for (const auto& kept : { other.input, other.output })
                            if (isSameFile (written, kept))
                                return usageError (juce::String (option) + " " + displayPath (written)
                                                   + " would overwrite " + displayPath (kept));
                    }
                }
            }

            for (int i = 0; i < jobs.size(); ++i)
            {
                if (stateTarget != juce::File()
                    && (isSameFile (stateTarget, jobs[i].input) || isSameFile (stateTarget, jobs[i].output)))
                    return usageError (
                        "--save-state " + options.saveStateFile + " would overwrite "
                        + displayPath (isSameFile (stateTarget, jobs[i].input) ? jobs[i].input : jobs[i].output));
            }

            for (const auto& folder : { options.plotPath, options.saveStateFile })
            {
                if (folder.isEmpty())
                    continue;
                const auto target = absolute (folder);
                const auto isFolder = target.isDirectory() || folder.endsWithChar ('/')
                                      || (folder == options.plotPath && ! folder.endsWithIgnoreCase (".png"));
                if (isFolder && (folder == options.plotPath || ! options.noTarget) && ! target.isDirectory())
                {
                    const auto created = target.createDirectory();
                    if (created.failed())
                        return usageError ("cannot create the folder '" + target.getFullPathName()
                                           + "': " + created.getErrorMessage());
                }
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
            jobs.add (makeJob (file));
            return exitOk;
        }

        void reportFailure (const Job& job)
        {
            progress.print (err, "orvane-render: error: " + displayPath (job.input) + ": " + job.error + "\n");
            if (options.report == ReportFormat::json)
                progress.print (out, formatJsonFailure (displayPath (job.input), job.error) + "\n");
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
