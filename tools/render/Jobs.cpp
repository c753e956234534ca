/*
 * Turns the command line into a JobPlan. collectInputs gathers the named files and the audio files
 * of named folders into jobs, and planJobs then gives each job its master, picture and state file.
 * It refuses anything that would overwrite an input or another output, creates the folders needed
 * and checks that each folder a job writes into can be written. A mistake in the command as a
 * whole comes back as a PlanProblem and stops the run. A problem with one input goes into that
 * job's error, so the other jobs still render. The output folder is made after the usage checks
 * and the collision marking, and its writability is checked after it is made, so a folder just
 * created passes.
 */
#include "Jobs.h"

#include "DemoGroove.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::render
{
namespace
{
    // Compared without regard to case, with the extension's dot included, so "Take.WAV" is picked
    // up from a folder. Files named directly on the command line are not filtered by this list.
    const juce::StringArray readableExtensions { ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg" };
    const char* const stateExtension = ".state";

    // A mistake in the command (usage = true, exit 2); the file failures below build { false, ...
    // } directly.
    PlanProblem usage (const juce::String& message)
    {
        return { true, message };
    }

    // A job with an error stays in the plan so it can be reported, but addInput never matches
    // against it and checkOutputFolders skips it.
    Job jobFor (const juce::File& input, const juce::String& error = {})
    {
        Job job;
        job.input = input;
        job.error = error;
        return job;
    }

    /** The audio files directly in a folder, by name; our own results are left out so a
        second run over the same folder does not master the masters. */
    juce::Array<juce::File> audioFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        // Not recursive (false) and files only. Hidden files, dot-files and names already ending
        // in outputSuffix are left out.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            if (! file.isHidden() && ! file.getFileName().startsWithChar ('.')
                && readableExtensions.contains (file.getFileExtension(), true)
                && ! file.getFileNameWithoutExtension().endsWith (outputSuffix))
                files.add (file);
        }

        // Natural order, so "take2.wav" comes before "take10.wav" and a folder always renders in
        // the same order.
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });
        return files;
    }

    /** A take given twice (by two names, or in a folder and by name) is mastered once. */
    void addInput (JobPlan& plan, const juce::File& file, juce::StringArray& log)
    {
        auto& jobs = plan.jobs;
        // Counted before the duplicate check, so "a.wav a.wav" leaves one job but inputsNamed 2,
        // and -o and --save-state must then be folders.
        ++plan.inputsNamed;
        // Only jobs without an error are matched. With "- ./-", the error job for "-" does not
        // swallow the real file ./-.
        for (const auto& job : jobs)
            if (job.error.isEmpty() && isSameFile (job.input, file))
            {
                log.add ("orvane-render: " + displayPath (file) + " is given more than once; it is rendered once");
                return;
            }
        jobs.add (jobFor (file));
    }

    void collectInputs (const RenderOptions& options, JobPlan& plan, juce::StringArray& log)
    {
        auto& jobs = plan.jobs;
        for (const auto& argument : options.inputs)
        {
            // Every take is read more than once (the passes, the captures), which a pipe cannot do.
            if (argument == "-")
            {
                // The path (the working folder joined with "-") is kept only so the job can be
                // reported; its error means it never renders.
                jobs.add (jobFor (absoluteFile ("-"), "standard input cannot be read: the renderer reads a take "
                                                      "more than once, so it needs a file (save the stream to "
                                                      "one first; a file named '-' is given as ./-)"));
                continue;
            }

            const auto file = absoluteFile (argument);
            // Anything that is not a folder becomes a job here, including a path that does not
            // exist; no existence check is made.
            if (! file.isDirectory())
            {
                addInput (plan, file, log);
                continue;
            }

            const auto files = audioFilesIn (file);
            // An empty folder yields one error job so the user hears of it. Each file of a folder
            // goes through addInput and raises inputsNamed, so a folder of three takes counts as
            // three.
            if (files.isEmpty())
                jobs.add (jobFor (file, "is a folder without audio files"));
            for (const auto& f : files)
                addInput (plan, f, log);
        }
    }

    PlanProblem writeDemoGroove (const RenderOptions& options, juce::Array<Job>& jobs, juce::StringArray& log)
    {
        const auto folder = absoluteFile (options.demoFolder);
        const auto file = folder.getChildFile (demoGrooveFileName);
        const auto created = folder.createDirectory();
        // Failures here are file problems (usage false), not command mistakes.
        if (created.failed())
            return { false,
                     "cannot create the demo folder '" + folder.getFullPathName() + "': " + created.getErrorMessage() };

        // The demo take is written as a 24-bit WAV at 48 kHz and then becomes the run's only
        // input.
        const auto written = writeWholeFile (file, generateDemoGroove(), 48000.0, { OutputFormat::Container::wav, 24 });
        if (written.failed())
            return { false, displayPath (file) + ": " + written.getErrorMessage() };

        log.add ("Wrote the demo groove to " + displayPath (file));
        jobs.add (jobFor (file));
        return {};
    }

    juce::File withSuffix (const juce::File& folder, const juce::File& input, const juce::String& extension)
    {
        // With input "/takes/vocal.flac", folder "/out" and ".wav", this gives "/out/vocal" +
        // outputSuffix + ".wav". The input's own extension is dropped, so vocal.wav and vocal.flac
        // in one folder map to the same output, which refuseCollisions then catches.
        return folder.getChildFile (input.getFileNameWithoutExtension() + outputSuffix + extension);
    }

    /** Where the masters go, and in what format. */
    PlanProblem placeOutputs (const RenderOptions& options, JobPlan& plan)
    {
        // WAV unless --format names another container; a file named by -o can replace it below.
        auto container = OutputFormat::Container::wav;
        if (options.format.isNotEmpty())
            containerForExtension (options.format, container);

        juce::File folder, file;
        if (options.outputPath.isNotEmpty())
        {
            const auto target = absoluteFile (options.outputPath);
            OutputFormat::Container named;
            // named is used only when namesFile says the extension of -o is an output container.
            const auto namesFile = containerForExtension (target.getFileExtension(), named);
            // Several inputs named make -o a folder, even when one of them was named twice.
            if (target.isDirectory() || options.outputPath.endsWithChar ('/') || plan.jobs.size() > 1
                || plan.inputsNamed > 1)
            {
                // "-o master.wav a.wav b.wav" is a mistake, not a request for a folder of that name.
                if (target.existsAsFile() || (! target.exists() && namesFile))
                    return usage ("-o " + options.outputPath + " must be a folder when rendering several inputs");
                // "-o out a.wav b.wav" lands here with folder out, giving out/a and out/b masters
                // with the suffix. The folder itself is only made later, in createOutputFolder.
                folder = target;
            }
            else if (! namesFile)
                return usage ("cannot write '" + options.outputPath
                              + "': output files must end in .wav, .flac or .aiff");
            else if (options.format.isNotEmpty() && named != container)
                return usage ("--format " + options.format + " does not match the output file '" + options.outputPath
                              + "'");
            else
            {
                // Single-file mode: the extension of -o decides the container, and --format may
                // only agree with it.
                file = target;
                container = named;
            }
        }

        plan.format = { container, options.bitDepth };
        // Checked against the container finally chosen, so a bit depth that does not fit the
        // extension of -o is refused even without --format.
        const auto depthProblem = checkBitDepth (container, options.bitDepth);
        if (depthProblem.isNotEmpty())
            return usage (depthProblem);

        // Every job gets an output, error jobs included, so the collision and side-file checks see
        // all of them. Without -o, a master goes next to its input.
        for (auto& job : plan.jobs)
            job.output = file != juce::File()
                             ? file
                             : withSuffix (folder != juce::File() ? folder : job.input.getParentDirectory(), job.input,
                                           extensionFor (container));
        // Left empty unless -o names a folder; createOutputFolder does nothing when it is empty.
        plan.outputFolder = folder;
        return {};
    }

    /** The output folder is made last, once nothing can refuse the run any more. */
    void createOutputFolder (JobPlan& plan)
    {
        const auto& folder = plan.outputFolder;
        if (folder == juce::File() || folder.isDirectory())
            return;

        // One attempt serves every job. If it fails, every job not already in error gets the same
        // error, and checkOutputFolders then skips those jobs.
        const auto created = folder.createDirectory();
        for (auto& job : plan.jobs)
            if (created.failed() && job.error.isEmpty())
                job.error =
                    "cannot create the output folder '" + folder.getFullPathName() + "': " + created.getErrorMessage();
    }

    /** --plot: one picture file for one input, else a folder of pictures. */
    PlanProblem placePlots (const RenderOptions& options, juce::Array<Job>& jobs)
    {
        const auto target = absoluteFile (options.plotPath);
        // A path ending in .png (in any case) names one picture, unless a folder of that name
        // already exists. Any other path is a folder of per-input pictures.
        const auto oneFile = options.plotPath.endsWithIgnoreCase (".png") && ! target.isDirectory();
        // Counted by jobs, not names, so one input named twice still gets its single picture.
        if (oneFile && jobs.size() > 1)
            return usage ("--plot " + options.plotPath + " names one picture; give a folder for several inputs");

        for (auto& job : jobs)
            job.plot = oneFile ? target : withSuffix (target, job.input, ".png");
        return {};
    }

    /** --save-state with a target: every master has settings of its own. */
    PlanProblem placeStates (const RenderOptions& options, juce::Array<Job>& jobs, int inputsNamed)
    {
        const auto target = absoluteFile (options.saveStateFile);
        // A trailing '/' makes a folder even before it exists; createSideFolders creates it
        // afterwards.
        if (target.isDirectory() || options.saveStateFile.endsWithChar ('/'))
        {
            for (auto& job : jobs)
                job.state = withSuffix (target, job.input, stateExtension);
            return {};
        }
        // Unlike --plot, an input named twice counts here too.
        if (jobs.size() > 1 || inputsNamed > 1)
            return usage ("--save-state " + options.saveStateFile
                          + " must be a folder when several inputs are mastered to a target (each master has "
                            "settings of its own), or render with --no-target");
        // planJobs calls this only when there is at least one job, so element 0 exists.
        jobs.getReference (0).state = target;
        return {};
    }

    /** A state or a picture must never land on an input or a master. */
    PlanProblem checkSideFiles (const RenderOptions& options, const juce::Array<Job>& jobs)
    {
        const auto refuse = [] (const juce::String& written, const juce::File& kept)
        { return usage (written + " would overwrite " + displayPath (kept)); };

        // Each job's state and picture are compared with every job's input and output, its own
        // included. The cost is quadratic in the number of jobs.
        for (const auto& job : jobs)
            for (const auto& other : jobs)
                for (const auto& [file, option] : { std::pair<juce::File, juce::String> { job.state, "--save-state" },
                                                    std::pair<juce::File, juce::String> { job.plot, "--plot" } })
                    for (const auto& kept : { other.input, other.output })
                        if (file != juce::File() && isSameFile (file, kept))
                            return refuse (option + " " + displayPath (file), kept);

        // With --no-target, or with no jobs, no job.state is set, so the single state file from
        // the option is compared here instead.
        const auto stateTarget = absoluteFile (options.saveStateFile);
        for (const auto& job : jobs)
            for (const auto& kept : { job.input, job.output })
                if (options.saveStateFile.isNotEmpty() && isSameFile (stateTarget, kept))
                    return refuse ("--save-state " + options.saveStateFile, kept);
        return {};
    }

    PlanProblem createSideFolders (const RenderOptions& options)
    {
        for (const auto& path : { options.plotPath, options.saveStateFile })
        {
            const auto target = absoluteFile (path);
            const auto isPlot = path == options.plotPath;
            // For --plot, any path not ending in .png counts as a folder, as in placePlots; for
            // --save-state, only an existing folder or a trailing '/' does.
            const auto isFolder =
                path.isNotEmpty()
                && (target.isDirectory() || path.endsWithChar ('/') || (isPlot && ! path.endsWithIgnoreCase (".png")));
            // With --no-target the state is one file for the whole run, so no state folder is
            // made.
            if (isFolder && (isPlot || ! options.noTarget) && ! target.isDirectory())
            {
                const auto created = target.createDirectory();
                if (created.failed())
                    return usage ("cannot create the folder '" + target.getFullPathName()
                                  + "': " + created.getErrorMessage());
            }
        }
        return {};
    }

    /** Never overwrite an input, and never let two inputs write the same file. */
    void refuseCollisions (juce::Array<Job>& jobs)
    {
        for (int i = 0; i < jobs.size(); ++i)
        {
            auto& job = jobs.getReference (i);
            // Compared with every input, its own included, so an output that resolves to its own
            // input is refused.
            for (const auto& other : jobs)
                if (job.error.isEmpty() && isSameFile (job.output, other.input))
                    job.error = "the output " + displayPath (job.output) + " would overwrite the input "
                                + displayPath (other.input);

            // Only earlier jobs without an error are compared. The first job to claim an output
            // keeps it, and any later job with the same output gets the error.
            for (int j = 0; j < i && job.error.isEmpty(); ++j)
                if (jobs[j].error.isEmpty() && isSameFile (job.output, jobs[j].output))
                    job.error = "the output " + displayPath (job.output) + " is already the output of "
                                + displayPath (jobs[j].input);
        }
    }

    /** Every folder a job writes into is checked before the first pass, so an output that
        cannot be written fails now rather than after the take has been rendered. */
    PlanProblem checkOutputFolders (const RenderOptions& options, JobPlan& plan, juce::StringArray& log)
    {
        // Without a target, one state is written for the whole run.
        if (options.saveStateFile.isNotEmpty() && (options.noTarget || plan.jobs.isEmpty()))
        {
            // Only the parent folder is checked. A failure stops the whole run as a file problem
            // (usage false), since this one state serves all jobs.
            const auto problem = folderProblem (absoluteFile (options.saveStateFile).getParentDirectory());
            if (problem.isNotEmpty())
                return { false, "--save-state " + options.saveStateFile + " cannot be written: the " + problem };
        }

        for (auto& job : plan.jobs)
        {
            if (job.error.isNotEmpty())
                continue;

            // A file that was never set (no --plot, say) reports no problem.
            const auto problemOf = [] (const juce::File& file)
            { return file != juce::File() ? folderProblem (file.getParentDirectory()) : juce::String(); };

            // The first problem wins, in the order output, picture, state. The output's message
            // reads, for example, "the output folder '/out' does not exist".
            if (const auto problem = problemOf (job.output); problem.isNotEmpty())
                job.error = "the output " + problem;
            else if (const auto plotProblem = problemOf (job.plot); plotProblem.isNotEmpty())
                job.error = "the picture " + displayPath (job.plot) + " cannot be written: the " + plotProblem;
            else if (const auto stateProblem = problemOf (job.state); stateProblem.isNotEmpty())
                job.error = "the state " + displayPath (job.state) + " cannot be written: the " + stateProblem;
            else if (options.skipExisting && job.output.existsAsFile())
            {
                // A skipped job keeps an empty error; the flag alone marks it.
                job.skipped = true;
                log.add (displayPath (job.input) + ": " + displayPath (job.output)
                         + " exists; skipped (--skip-existing)");
            }
        }
        return {};
    }
} // namespace

juce::String folderProblem (const juce::File& folder)
{
    const auto name = "folder '" + folder.getFullPathName() + "'";
    if (! folder.exists())
        return name + " does not exist";
    if (! folder.isDirectory())
        return name + " is not a folder";
    // Creating a file in a folder needs both write and search permission, hence W_OK | X_OK.
    if (access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return name + " cannot be written to: " + juce::String (std::strerror (errno));
    return {};
}

juce::Array<juce::File> outputFolders (const RenderOptions& options, const JobPlan& plan)
{
    juce::Array<juce::File> folders;
    const auto add = [&folders] (const juce::File& file)
    {
        // Only folders that already exist are listed, each once. For the --save-state option, the
        // file's parent is taken.
        if (file != juce::File() && file.getParentDirectory().isDirectory())
            folders.addIfNotAlreadyThere (file.getParentDirectory());
    };
    for (const auto& job : plan.jobs)
    {
        add (job.output);
        add (job.plot);
        add (job.state);
    }
    if (options.saveStateFile.isNotEmpty())
        add (absoluteFile (options.saveStateFile));
    return folders;
}

juce::String displayPath (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // With the working folder /work, /work/takes/a.wav shows as takes/a.wav, while /tmp/a.wav
    // stays whole.
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

juce::File absoluteFile (const juce::String& path)
{
    // A relative path is joined to the working folder, so "-" becomes a file named "-" there.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

PlanProblem planJobs (const RenderOptions& options, JobPlan& plan, juce::StringArray& log)
{
    auto& jobs = plan.jobs;
    collectInputs (options, plan, log);

    // Listing parameters or saving a state is a complete job of its own.
    if (jobs.isEmpty() && ! options.listParameters && options.saveStateFile.isEmpty())
    {
        if (options.demoFolder.isEmpty())
            return usage ("no input files");
        const auto demo = writeDemoGroove (options, jobs, log);
        if (demo.message.isNotEmpty())
            return demo;
    }

    // Each step runs only while the earlier ones found nothing, so the first problem is the one
    // reported and no side folders are made after a refusal.
    auto problem = placeOutputs (options, plan);
    if (problem.message.isEmpty() && options.plotPath.isNotEmpty())
        problem = placePlots (options, jobs);
    // Per-job states only with a target and at least one job; otherwise checkOutputFolders checks
    // the one state file.
    if (problem.message.isEmpty() && options.saveStateFile.isNotEmpty() && ! options.noTarget && ! jobs.isEmpty())
        problem = placeStates (options, jobs, plan.inputsNamed);
    if (problem.message.isEmpty())
        problem = checkSideFiles (options, jobs);
    if (problem.message.isEmpty())
        problem = createSideFolders (options);
    if (problem.message.isNotEmpty())
        return problem;

    // Collisions are marked before the output folder is made and before the writability checks,
    // which skip jobs already in error.
    refuseCollisions (jobs);
    createOutputFolder (plan);
    // Can still return a file problem for the run's single state file; problems with one job stay
    // in that job.
    return checkOutputFolders (options, plan, log);
}
} // namespace orvane::render
