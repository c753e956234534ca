#include "RenderApp.h"

#include "CapturePrepass.h"
#include "Jobs.h"
#include "MasterJob.h"
#include "Progress.h"

#include <condition_variable>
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
                out << describeParameters (reference, options.report == ReportFormat::json) << std::flush;

            const auto rendered = renderAll();
            if (rendered < 0)
                return exitInterrupted;

            auto status = rendered == plan.jobs.size() ? (int) exitOk : (int) exitFileFailed;

            // Without a target every input renders with the same settings: they are the state.
            // With one, each master has its own, saved as it is rendered.
            if (options.saveStateFile.isNotEmpty() && (options.noTarget || plan.jobs.isEmpty()))
            {
                juce::MemoryBlock state;
                reference.getStateInformation (state);
                if (! saveState (absoluteFile (options.saveStateFile), state))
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
                    progress.finishFile ((int) slot, juce::jmax (1, outcome->report.target.passes));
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
                if (jobs[i].error.isEmpty())
                    pending.push_back (i);

            const auto cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
            const auto workers =
                juce::jlimit (1, juce::jmax (1, (int) pending.size()), options.jobs > 0 ? options.jobs : cores);

            OutcomeBoard board (jobs.size());
            std::atomic<size_t> next { 0 };
            progress.begin ((int) pending.size());
            std::vector<std::thread> threads;
            for (int i = 0; i < workers && ! pending.empty(); ++i)
                threads.emplace_back ([&] { work (pending, next, board, settings); });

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

                const auto outcome = board.take (i);
                if (outcome->interrupted || ! unwritten.isEmpty())
                {
                    if (outcome->interrupted)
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
                ++rendered;
            }

            for (auto& thread : threads)
                thread.join();
            progress.finish();

            if (unwritten.isEmpty())
                return rendered;
            err << "orvane-render: interrupted; " << unwritten.joinIntoString (", ")
                << (unwritten.size() == 1 ? " was" : " were") << " not written\n";
            return -1;
        }

        /** Prints one master's report and writes its picture and its state. */
        void report (const Job& job, MasterOutcome& outcome)
        {
            const auto json = options.report == ReportFormat::json;

            // JSON keeps standard output to one object per input.
            if (outcome.captureText.isNotEmpty())
                progress.print (json ? err : out, outcome.captureText);

            if (job.plot != juce::File() && outcome.inputTimeline != nullptr && outcome.masterTimeline != nullptr)
            {
                const auto written = writePlot (
                    job.plot, drawMasterPlot (*outcome.inputTimeline, *outcome.masterTimeline, outcome.report));
                if (written.failed())
                    outcome.report.warnings.add ("the picture " + displayPath (job.plot)
                                                 + " was not written: " + written.getErrorMessage());
            }

            progress.print (out, json ? formatJsonReport (outcome.report) + "\n" : formatTextReport (outcome.report));

            // Standard error too, where a user who keeps the reports in a file still sees them.
            if (! options.quiet)
                for (const auto& warning : outcome.report.warnings)
                    progress.print (err, "orvane-render: warning: " + displayPath (job.input) + ": " + warning + "\n");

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

        int usageError (const juce::String& message)
        {
            err << "orvane-render: " << message << "\nTry 'orvane-render --help' for more information.\n";
            return exitUsage;
        }

        void reportFailure (const Job& job)
        {
            progress.print (err, "orvane-render: error: " + displayPath (job.input) + ": " + job.error + "\n");
            if (options.report == ReportFormat::json)
                progress.print (out, formatJsonFailure (displayPath (job.input), job.error) + "\n");
        }

        void printSummary (int rendered)
        {
            const auto& jobs = plan.jobs;
            if (jobs.size() < 2)
                return;

            juce::StringArray failed;
            for (const auto& job : jobs)
                if (job.error.isNotEmpty())
                    failed.add (displayPath (job.input) + " (" + job.error + ")");
            err << "Rendered " << rendered << " of " << jobs.size() << " files"
                << (failed.isEmpty() ? juce::String() : "; failed: " + failed.joinIntoString ("; ")) << "\n";
        }

        const RenderOptions& options;
        std::ostream& out;
        std::ostream& err;
        const std::atomic<bool>& stopRequested;
        ProgressDisplay progress;
        ProcessorConfig config;
        JobPlan plan;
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
