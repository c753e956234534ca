#include "RenderApp.h"

#include "CapturePrepass.h"
#include "Jobs.h"
#include "MasterJob.h"
#include "Progress.h"
#include "SampleStore.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

namespace orvane::render
{
namespace
{
    juce::String versionString()
    {
#ifdef JucePlugin_VersionString
        return JucePlugin_VersionString;
#else
        return "3";
#endif
    }

    ProgressDisplay::Style progressStyle (const RenderOptions& options, bool errIsTerminal)
    {
        if (options.quiet)
            return ProgressDisplay::Style::silent;
        return errIsTerminal ? ProgressDisplay::Style::bar : ProgressDisplay::Style::lines;
    }

    /** The outcomes of the jobs, handed from the workers to the reporting thread in any order. */
    class OutcomeBoard
    {
    public:
        explicit OutcomeBoard (int size)
            : outcomes ((size_t) size)
        {
        }

        void put (int index, std::unique_ptr<MasterOutcome> outcome)
        {
            const std::scoped_lock guard (lock);
            outcomes[(size_t) index] = std::move (outcome);
            ready.notify_all();
        }

        std::unique_ptr<MasterOutcome> take (int index)
        {
            std::unique_lock guard (lock);
            ready.wait (guard, [&] { return outcomes[(size_t) index] != nullptr; });
            return std::move (outcomes[(size_t) index]);
        }

    private:
        std::vector<std::unique_ptr<MasterOutcome>> outcomes;
        std::mutex lock;
        std::condition_variable ready;
    };

    class Renderer
    {
    public:
        Renderer (const RenderOptions& o, std::ostream& outStream, std::ostream& errStream, bool errIsTerminal,
                  const std::atomic<bool>& stop)
            : options (o)
            , out (outStream)
            , err (errStream)
            , stopRequested (stop)
            , progress (errStream, progressStyle (o, errIsTerminal))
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

            juce::StringArray log;
            const auto problem = planJobs (options, plan, log);
            if (! options.quiet && ! log.isEmpty())
                err << log.joinIntoString ("\n") << "\n";
            if (problem.message.isNotEmpty())
            {
                if (problem.usage)
                    return usageError (problem.message);
                err << "orvane-render: error: " << problem.message << "\n";
                return exitFileFailed;
            }

            const auto learned = learnFromCommandLine (reference);
            if (learned != exitOk)
                return learned;

            if (options.listParameters)
                writeReport (describeParameters (reference, options.report == ReportFormat::json));

            clearLeftovers();

            const auto rendered = renderAll();
            if (rendered < 0)
                return exitInterrupted;

            auto skipped = 0;
            for (const auto& job : plan.jobs)
                skipped += job.skipped ? 1 : 0;
            auto status = rendered + skipped == plan.jobs.size() ? (int) exitOk : (int) exitFileFailed;

            // Without a target every input renders with the same settings: they are the state.
            // With one, each master has its own, saved as it is rendered.
            if (options.saveStateFile.isNotEmpty() && (options.noTarget || plan.jobs.isEmpty()))
            {
                juce::MemoryBlock state;
                reference.getStateInformation (state);
                auto replaced = false;
                const auto target = absoluteFile (options.saveStateFile);
                if (! saveState (target, state, replaced))
                    unwrittenOutputs.add (displayPath (target));
                else if (replaced)
                    sayReplaced ({}, { displayPath (target) });
            }

            printSummary (rendered, skipped);
            if (! unwrittenOutputs.isEmpty() || reportWriteError.isNotEmpty())
                status = exitFileFailed;
            sayReportsLost();
            return status;
        }

    private:
        bool saveState (const juce::File& target, const juce::MemoryBlock& state, bool& replaced)
        {
            const auto saved = AtomicFile::write (target, state.getData(), state.getSize(), &replaced);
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

        /** Writes to the reports' stream. Once that fails (a reader that went away, a full
            disk) the run goes on without it: the masters still render, the failure is said
            once on standard error and the exit status becomes 1. */
        void writeReport (const juce::String& text)
        {
            if (reportWriteError.isNotEmpty())
                return;

            errno = 0;
            progress.print (out, text);
            if (! out.fail())
                return;

            const auto reason = errno != 0 ? juce::String (std::strerror (errno)) : juce::String ("the stream failed");
            reportWriteError = reason;
            progress.print (err, "orvane-render: error: the reports cannot be written to standard output (" + reason
                                     + "); the other takes are still mastered\n");
        }

        /** After a lost report stream, the masters that were written, since their reports are not. */
        void sayReportsLost()
        {
            if (reportWriteError.isEmpty())
                return;
            err << "orvane-render: the reports were not all written (" << reportWriteError
                << "); masters written: " << (written.isEmpty() ? juce::String ("none") : written.joinIntoString (", "))
                << "\n";
        }

        /** The same words for every file that took the place of one already there. */
        void sayReplaced (const juce::String& input, const juce::StringArray& files)
        {
            if (options.quiet)
                return;
            for (const auto& file : files)
                progress.print (err, "orvane-render: " + (input.isNotEmpty() ? input + ": " : juce::String())
                                         + "replaced the existing " + file + "\n");
        }

        /** Temporary files of this renderer's naming that a killed run left in the folders
            this run writes to: removed, unless their process is still running (a run going on
            beside this one), which is said and left alone. Nothing else is touched. */
        void clearLeftovers()
        {
            // The output folders, and the temporary folder for what the stores spilled (only
            // files of the stores' own name there).
            std::vector<AtomicFile::Leftover> leftovers;
            for (const auto& folder : outputFolders (options, plan))
                for (const auto& leftover : AtomicFile::findLeftovers (folder))
                    leftovers.push_back (leftover);
            const auto storeMark = "." + juce::String (SampleStore::spillName) + ".partial-";
            for (const auto& leftover : AtomicFile::findLeftovers (SampleStore::spillFolder()))
                if (leftover.file.getFileName().startsWith (storeMark) && ! leftover.processRunning
                    && std::none_of (leftovers.begin(), leftovers.end(),
                                     [&] (const AtomicFile::Leftover& l) { return l.file == leftover.file; }))
                    leftovers.push_back (leftover);

            for (const auto& leftover : leftovers)
            {
                const auto name = displayPath (leftover.file);
                if (leftover.processRunning)
                {
                    if (! options.quiet)
                        err << "orvane-render: " << name << " belongs to a render still running (process "
                            << leftover.processId << "); left alone\n";
                    continue;
                }

                const auto megabytes = juce::String ((double) leftover.file.getSize() / 1.0e6, 1);
                if (! leftover.file.deleteFile())
                    err << "orvane-render: warning: cannot remove " << name
                        << ", a partial file left by a render that was killed\n";
                else if (! options.quiet)
                    err << "orvane-render: removed " << name << " (" << megabytes
                        << " MB), a partial file left by a render that was killed\n";
            }
        }

        /** One worker: takes the next pending job until none is left or a stop was asked for. */
        void work (const std::vector<int>& pending, std::atomic<size_t>& next, OutcomeBoard& board,
                   const MasterSettings& settings)
        {
            for (auto slot = next++; slot < pending.size(); slot = next++)
            {
                const auto index = pending[slot];
                auto outcome = std::make_unique<MasterOutcome>();
                outcome->interrupted = stopRequested.load();
                if (! outcome->interrupted)
                {
                    const auto& job = plan.jobs.getReference (index);
                    progress.startFile ((int) slot, job.input.getFileName());
                    *outcome = masterFile (settings, job,
                                           [this, slot] (int pass, juce::int64 done, juce::int64 total)
                                           {
                                               progress.update ((int) slot, pass, done, total);
                                               return ! stopRequested.load();
                                           });
                    progress.finishFile ((int) slot, juce::jmax (1, outcome->report.target.passes),
                                         outcome->interrupted          ? ProgressDisplay::Ending::interrupted
                                         : outcome->error.isNotEmpty() ? ProgressDisplay::Ending::failed
                                                                       : ProgressDisplay::Ending::done);
                }
                board.put (index, std::move (outcome));
            }
        }

        /** Renders every job, options.jobs at a time, and reports them in input order as they
            complete. Returns how many rendered, or -1 when interrupted. */
        int renderAll()
        {
            const MasterSettings settings { options, config, plan.format };
            auto& jobs = plan.jobs;

            std::vector<int> pending;
            for (int i = 0; i < jobs.size(); ++i)
                if (jobs[i].error.isEmpty() && ! jobs[i].skipped)
                    pending.push_back (i);

            const auto cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
            const auto workers =
                juce::jlimit (1, juce::jmax (1, (int) pending.size()), options.jobs > 0 ? options.jobs : cores);

            OutcomeBoard board (jobs.size());
            std::atomic<size_t> next { 0 };
            // Each file counts by its length, read from its header (0 when it gives none).
            std::vector<double> lengths;
            for (const auto index : pending)
            {
                // Only a regular file: opening a pipe would wait for a writer.
                std::error_code ec;
                const auto regular =
                    std::filesystem::is_regular_file (jobs[index].input.getFullPathName().toStdString(), ec);
                std::unique_ptr<juce::AudioFormatReader> reader (
                    regular ? audioFormats().createReaderFor (jobs[index].input) : nullptr);
                lengths.push_back (reader != nullptr && reader->sampleRate > 0.0
                                       ? (double) reader->lengthInSamples / reader->sampleRate
                                       : 0.0);
            }
            progress.begin (lengths);
            std::vector<std::thread> threads;
            for (int i = 0; i < workers && ! pending.empty(); ++i)
                threads.emplace_back ([&] { work (pending, next, board, settings); });

            // Masters finished beside (or after) one that was interrupted are still reported:
            // they are on disk, complete.
            auto rendered = 0;
            juce::StringArray unwritten;
            for (int i = 0; i < jobs.size(); ++i)
            {
                auto& job = jobs.getReference (i);
                if (job.skipped)
                    continue;
                if (job.error.isNotEmpty())
                {
                    reportFailure (job);
                    continue;
                }

                const auto outcome = board.take (i);
                if (outcome->interrupted)
                {
                    unwritten.add (displayPath (job.input));
                    continue;
                }

                job.error = outcome->error;
                if (job.error.isNotEmpty())
                {
                    reportFailure (job);
                    continue;
                }
                report (job, *outcome);
                written.add (displayPath (job.output));
                ++rendered;
            }

            for (auto& thread : threads)
                thread.join();
            progress.finish();

            if (unwritten.isEmpty())
                return rendered;
            err << "orvane-render: interrupted; " << unwritten.joinIntoString (", ")
                << (unwritten.size() == 1 ? " was" : " were") << " not written"
                << (written.isEmpty() ? juce::String()
                                      : "; finished before the interruption: " + written.joinIntoString (", "))
                << "\n";
            sayReportsLost();
            return -1;
        }

        /** Prints one master's report and writes its picture and its state. */
        void report (const Job& job, MasterOutcome& outcome)
        {
            const auto json = options.report == ReportFormat::json;

            // JSON keeps standard output to one object per input.
            if (outcome.captureText.isNotEmpty())
            {
                if (json)
                    progress.print (err, outcome.captureText);
                else
                    writeReport (outcome.captureText);
            }

            auto& replaced = outcome.report.replaced;
            if (outcome.replacedOutput)
                replaced.add (displayPath (job.output));

            if (job.plot != juce::File() && outcome.inputTimeline != nullptr && outcome.masterTimeline != nullptr)
            {
                auto plotReplaced = false;
                const auto plotted = writePlot (
                    job.plot, drawMasterPlot (*outcome.inputTimeline, *outcome.masterTimeline, outcome.report),
                    &plotReplaced);
                if (plotted.failed())
                {
                    outcome.report.warnings.add ("the picture " + displayPath (job.plot)
                                                 + " was not written: " + plotted.getErrorMessage());
                    unwrittenOutputs.add (displayPath (job.plot));
                }
                else if (plotReplaced)
                    replaced.add (displayPath (job.plot));
            }

            // The state goes before the report, so the report can say when it replaced one.
            if (job.state != juce::File() && outcome.state.getSize() > 0)
            {
                auto stateReplaced = false;
                if (! saveState (job.state, outcome.state, stateReplaced))
                    unwrittenOutputs.add (displayPath (job.state));
                else if (stateReplaced)
                    replaced.add (displayPath (job.state));
            }

            writeReport (json ? formatJsonReport (outcome.report) + "\n" : formatTextReport (outcome.report));

            // Standard error too, where a user who keeps the reports in a file still sees them.
            if (! options.quiet)
                for (const auto& warning : outcome.report.warnings)
                    progress.print (err, "orvane-render: warning: " + displayPath (job.input) + ": " + warning + "\n");
            sayReplaced (displayPath (job.input), replaced);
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

        int usageError (const juce::String& message)
        {
            err << "orvane-render: " << message << "\nTry 'orvane-render --help' for more information.\n";
            return exitUsage;
        }

        void reportFailure (const Job& job)
        {
            progress.print (err, "orvane-render: error: " + displayPath (job.input) + ": " + job.error + "\n");
            if (options.report == ReportFormat::json)
                writeReport (formatJsonFailure (displayPath (job.input), job.error) + "\n");
        }

        void printSummary (int rendered, int skipped)
        {
            const auto& jobs = plan.jobs;
            if (jobs.size() < 2)
                return;

            juce::StringArray failed;
            for (const auto& job : jobs)
                if (job.error.isNotEmpty())
                    failed.add (displayPath (job.input) + " (" + job.error + ")");
            err << "Rendered " << rendered << " of " << jobs.size() << " files"
                << (skipped > 0 ? "; skipped " + juce::String (skipped) + " (their masters exist)" : juce::String())
                << (failed.isEmpty() ? juce::String() : "; failed: " + failed.joinIntoString ("; "))
                << (unwrittenOutputs.isEmpty() ? juce::String()
                                               : "; not written: " + unwrittenOutputs.joinIntoString (", "))
                << "\n";
        }

        const RenderOptions& options;
        std::ostream& out;
        std::ostream& err;
        const std::atomic<bool>& stopRequested;
        ProgressDisplay progress;
        ProcessorConfig config;
        JobPlan plan;
        juce::StringArray written;          // the masters written, in input order
        juce::StringArray unwrittenOutputs; // pictures and states that could not be written
        juce::String reportWriteError;      // why the reports' stream failed, once it has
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
