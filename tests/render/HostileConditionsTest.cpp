#include "Plot.h"
#include "RenderTestSupport.h"
#include "SampleStore.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

extern char** environ;

using namespace orvane::render;
using namespace orvane::render::testing;

// The renderer as a demanding user meets it: damaged and unusual inputs, outputs that are
// already there or cannot be written, and runs stopped by a signal or a reader that went away.
// Every case runs the real executable and then looks at what is on disk.
namespace
{
void appendLittle (juce::MemoryBlock& block, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
    {
        const auto byte = (char) (value >> (8 * i));
        block.append (&byte, 1);
    }
}

void appendText (juce::MemoryBlock& block, const char* text)
{
    block.append (text, 4);
}

/** A take of a few hits, so the renderer has loudness to bring to the target. */
juce::AudioBuffer<float> hits (double seconds, double sampleRate = 48000.0)
{
    const auto frames = (int) (seconds * sampleRate);
    auto audio = makeNoise (2, frames, 0.4f, 77);
    for (int i = 0; i < frames; ++i)
    {
        const auto envelope = (float) std::exp (-30.0 * std::fmod (i / sampleRate, 0.25));
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, audio.getSample (ch, i) * envelope);
    }
    return audio;
}

/**
    A WAVE written by hand, so its header can say what a damaged or unusual file says: 16-bit
    PCM, or 64-bit floats; the RIFF and data sizes as given (all ones: the sizes of a stream),
    or as RF64 with the sizes in its ds64 chunk.
*/
struct WaveSpec
{
    int bits = 16;                                  // 16: PCM, 64: IEEE float
    std::optional<juce::uint64> riffSize, dataSize; // empty: the true ones
    bool rf64 = false;
};

juce::MemoryBlock makeWave (const juce::AudioBuffer<float>& audio, const WaveSpec& spec)
{
    const auto channels = audio.getNumChannels();
    const auto bytesPerSample = spec.bits / 8;
    const auto dataBytes = (juce::uint64) audio.getNumSamples() * (juce::uint64) (channels * bytesPerSample);
    const auto headerBytes = 12 + (spec.rf64 ? 36 : 0) + 24 + 8;

    juce::MemoryBlock block;
    appendText (block, spec.rf64 ? "RF64" : "RIFF");
    appendLittle (block, spec.rf64 ? 0xffffffff : spec.riffSize.value_or ((juce::uint64) (headerBytes - 8) + dataBytes),
                  4);
    appendText (block, "WAVE");
    if (spec.rf64)
    {
        appendText (block, "ds64");
        appendLittle (block, 28, 4);
        appendLittle (block, spec.riffSize.value_or ((juce::uint64) (headerBytes - 8) + dataBytes), 8);
        appendLittle (block, spec.dataSize.value_or (dataBytes), 8);
        appendLittle (block, (juce::uint64) audio.getNumSamples(), 8);
        appendLittle (block, 0, 4);
    }
    appendText (block, "fmt ");
    appendLittle (block, 16, 4);
    appendLittle (block, spec.bits == 64 ? 3 : 1, 2);
    appendLittle (block, (juce::uint64) channels, 2);
    appendLittle (block, 48000, 4);
    appendLittle (block, (juce::uint64) (48000 * channels * bytesPerSample), 4);
    appendLittle (block, (juce::uint64) (channels * bytesPerSample), 2);
    appendLittle (block, (juce::uint64) spec.bits, 2);
    appendText (block, "data");
    appendLittle (block, spec.rf64 ? 0xffffffff : spec.dataSize.value_or (dataBytes), 4);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto sample = audio.getSample (ch, i);
            if (spec.bits == 64)
            {
                const auto value = (double) sample;
                juce::uint64 bits;
                std::memcpy (&bits, &value, sizeof (bits));
                appendLittle (block, bits, 8);
            }
            else
                appendLittle (block, (juce::uint64) (juce::uint16) (juce::int16) juce::roundToInt (sample * 32767.0f),
                              2);
        }
    return block;
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
}

juce::int64 framesOf (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

//==============================================================================
/** The renderer started as its own process, its output in files, so it can be sent signals. */
class RendererProcess
{
public:
    /** stdoutFd: where its standard output goes (-1: a file beside its standard error). */
    RendererProcess (const juce::File& folder, const juce::StringArray& arguments, int stdoutFd = -1)
        : outFile (folder.getChildFile ("stdout.txt"))
        , errFile (folder.getChildFile ("stderr.txt"))
    {
        std::vector<std::string> words { ORVANE_RENDER_EXECUTABLE };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2 (&actions, stdoutFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~RendererProcess()
    {
        if (pid > 0 && ! finished)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }
    void send (int signalNumber) const { kill (pid, signalNumber); }

    /** Waits until the condition holds while the process runs; false when it ended first. */
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (condition())
                return true;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                finished = true;
                return condition();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    /** The exit status as a shell gives it (128 + the signal for a process a signal ended). */
    int wait()
    {
        if (! finished)
            waitpid (pid, &status, 0);
        finished = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    juce::String err() const { return errFile.loadFileAsString(); }
    juce::String out() const { return outFile.loadFileAsString(); }

private:
    juce::File outFile, errFile;
    pid_t pid = -1;
    int status = 0;
    bool finished = false;
};

juce::StringArray hiddenPartials (const juce::File& folder)
{
    juce::StringArray found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().contains (".partial-"))
            found.add (entry.getFile().getFileName());
    return found;
}

//==============================================================================
struct HostileCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    std::initializer_list<const char*> arguments; // {dir} is the case's folder
    int exitCode;
    const char* messageFragment;
    std::function<void (const juce::File& folder)> checkDisk;
};

const auto take = [] (const juce::File& folder) { writeWav (folder.getChildFile ("take.wav"), hits (3.0)); };

void expectMasterOf (const juce::File& folder, const juce::String& master, juce::int64 frames)
{
    EXPECT_EQ (framesOf (folder.getChildFile (master)), frames) << master;
}

void expectNoMaster (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*-master.*", juce::File::findFiles))
        ADD_FAILURE() << "unexpected output " << entry.getFile().getFileName();
}

constexpr juce::int64 takeFrames = 3 * 48000;

// The longest name whose master ("NAME-master.wav") still fits in 255 bytes: its temporary
// file, hidden and suffixed, would not.
const auto longName = juce::String::repeatedString ("n", 244);

// clang-format off
const HostileCase hostileCases[] {
    // A recorder that died before fixing its header, and a stream that never knew its length:
    // read to the end of the file, with a warning saying so.
    { "data size 0",
      [] (const juce::File& f) { writeBytes (f.getChildFile ("crashed.wav"), makeWave (hits (3.0), { 16, 0, 0 })); },
      { "{dir}/crashed.wav" }, 0, "gives no usable size for its audio data (0, ",
      [] (const juce::File& f) { expectMasterOf (f, "crashed-master.wav", takeFrames); } },
    { "data size 0xFFFFFFFF",
      [] (const juce::File& f) { writeBytes (f.getChildFile ("streamed.wav"), makeWave (hits (3.0), { 16, 0xffffffff, 0xffffffff })); },
      { "{dir}/streamed.wav" }, 0, "(0xFFFFFFFF, as a recording streamed",
      [] (const juce::File& f) { expectMasterOf (f, "streamed-master.wav", takeFrames); } },
    { "RF64 with a data size of 0",
      [] (const juce::File& f) { writeBytes (f.getChildFile ("rf.wav"), makeWave (hits (3.0), { 16, std::nullopt, 0, true })); },
      { "{dir}/rf.wav" }, 0, "read to the end of the file, 3.00 s (144000 frames)",
      [] (const juce::File& f) { expectMasterOf (f, "rf-master.wav", takeFrames); } },
    { "a truncated WAV is still said to be truncated",
      [] (const juce::File& f)
      {
          auto bytes = makeWave (hits (3.0), WaveSpec {});
          bytes.setSize (bytes.getSize() / 2);
          writeBytes (f.getChildFile ("cut.wav"), bytes);
      },
      { "{dir}/cut.wav" }, 0, "cut.wav is truncated: its header promises 3.00 s",
      // Half the file: half of its 44-byte header and four-byte frames, less the header.
      [] (const juce::File& f) { expectMasterOf (f, "cut-master.wav", ((44 + takeFrames * 4) / 2 - 44) / 4); } },
    // An AIFF cut inside its header is said as such (not as a strange sample rate).
    { "AIFF cut after 30 bytes",
      [] (const juce::File& f)
      {
          const auto whole = f.getChildFile ("whole.aiff");
          ASSERT_TRUE (writeWholeFile (whole, hits (1.0), 48000.0, { OutputFormat::Container::aiff, 24 }).wasOk());
          juce::MemoryBlock bytes;
          whole.loadFileAsData (bytes);
          bytes.setSize (30);
          writeBytes (f.getChildFile ("cut.aiff"), bytes);
          whole.deleteFile();
      },
      { "{dir}/cut.aiff" }, 1, "cut.aiff: is cut short inside its header: the file ends after 30 bytes",
      expectNoMaster },
    // A width the readers do not convert (found by the input fuzzer: its samples were left
    // unwritten, and the header's length was taken for the take's) is refused by name.
    { "a WAV of 4-bit samples",
      [] (const juce::File& f)
      {
          auto bytes = makeWave (hits (1.0), WaveSpec {});
          static_cast<juce::uint8*> (bytes.getData())[32] = 1; // block align
          static_cast<juce::uint8*> (bytes.getData())[34] = 4; // bits per sample
          writeBytes (f.getChildFile ("nibbles.wav"), bytes);
      },
      { "{dir}/nibbles.wav" }, 1, "nibbles.wav: is a WAV of 4-bit samples, which the renderer does not read",
      expectNoMaster },
    // ANALYZE listens from where the sound starts, and says when it still heard mostly silence.
    { "--analyze on a take that starts after 3 s of silence",
      [] (const juce::File& f)
      {
          juce::AudioBuffer<float> late (2, 6 * 48000);
          late.clear();
          const auto sound = hits (3.0);
          for (int ch = 0; ch < 2; ++ch)
              late.copyFrom (ch, 3 * 48000, sound, ch, 0, sound.getNumSamples());
          writeWav (f.getChildFile ("late.wav"), late);
      },
      { "--analyze", "--no-target", "{dir}/late.wav" }, 0,
      "ANALYZE listened from 3 s, where the take's sound starts (silence before it)",
      [] (const juce::File& f) { expectMasterOf (f, "late-master.wav", 6 * 48000); } },
    { "--calibrate on a take that is mostly a pause",
      [] (const juce::File& f)
      {
          juce::AudioBuffer<float> paused (2, 8 * 48000);
          paused.clear();
          const auto sound = hits (0.5);
          for (int ch = 0; ch < 2; ++ch)
              paused.copyFrom (ch, 0, sound, ch, 0, sound.getNumSamples());
          writeWav (f.getChildFile ("paused.wav"), paused);
      },
      { "--calibrate", "--no-target", "{dir}/paused.wav" }, 0,
      "CALIBRATE heard mostly silence (",
      [] (const juce::File& f) { expectMasterOf (f, "paused-master.wav", 8 * 48000); } },
    // Names: a dash first, and a name whose temporary file would be longer than the folder allows.
    { "a name beginning with a dash",
      [] (const juce::File& f) { writeWav (f.getChildFile ("-take.wav"), hits (1.0)); },
      { "-take.wav" }, 2, "put '--' before it: orvane-render -- -take.wav", expectNoMaster },
    { "a name as long as the master's may be",
      [] (const juce::File& f) { writeWav (f.getChildFile (longName + ".wav"), hits (1.0)); },
      { "{dir}/{long}.wav" },
      0, "-master.wav",
      [] (const juce::File& f)
      { expectMasterOf (f, longName + "-master.wav", 48000); } },
    // Inputs that are read once only.
    { "standard input", nullptr, { "-", "-o", "{dir}/piped.wav" }, 1, "-: standard input cannot be read", expectNoMaster },
    { "a pipe",
      [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0); },
      { "{dir}/fifo.wav" }, 1, "fifo.wav: is not a regular file (a pipe or a device)", expectNoMaster },
    // Outputs already there: replaced with a line that says so, or left alone.
    { "an existing master is replaced, and said",
      [] (const juce::File& f)
      {
          take (f);
          ASSERT_TRUE (f.getChildFile ("take-master.wav").replaceWithText ("an older master"));
      },
      { "{dir}/take.wav" }, 0, "take.wav: replaced the existing ",
      [] (const juce::File& f) { expectMasterOf (f, "take-master.wav", takeFrames); } },
    { "--skip-existing leaves an existing master alone",
      [] (const juce::File& f)
      {
          take (f);
          ASSERT_TRUE (f.getChildFile ("take-master.wav").replaceWithText ("an older master"));
      },
      { "--skip-existing", "{dir}/take.wav" }, 0, "take-master.wav exists; skipped (--skip-existing)",
      [] (const juce::File& f) { EXPECT_EQ (f.getChildFile ("take-master.wav").loadFileAsString(), "an older master"); } },
    // Outputs that cannot be written fail before the first pass, with exit status 1.
    { "--save-state into a missing folder", take, { "--save-state", "{dir}/nodir/x.state", "{dir}/take.wav" }, 1,
      "the state nodir/x.state cannot be written: the folder", expectNoMaster },
    { "--save-state into a missing folder without a target", take,
      { "--no-target", "--save-state", "{dir}/nodir/x.state", "{dir}/take.wav" }, 1,
      "--save-state {dir}/nodir/x.state cannot be written: the folder", expectNoMaster },
    { "--plot into a missing folder", take, { "--plot", "{dir}/nodir/x.png", "{dir}/take.wav" }, 1,
      "the picture nodir/x.png cannot be written: the folder", expectNoMaster },
    { "the master's folder missing", take, { "-o", "{dir}/nodir/x.wav", "{dir}/take.wav" }, 1,
      "the output folder '{dir}/nodir' does not exist", expectNoMaster },
    // The same take twice is mastered once.
    { "the same input twice", take, { "{dir}/take.wav", "{dir}/./take.wav" }, 0,
      "take.wav is given more than once; it is rendered once",
      [] (const juce::File& f) { expectMasterOf (f, "take-master.wav", takeFrames); } },
    // What a killed run left is removed by the next run in that folder; a live run's file is not touched.
    { "a killed run's partial file",
      [] (const juce::File& f)
      {
          take (f);
          ASSERT_TRUE (f.getChildFile (".take-master.wav.partial-7ffffff0-0").replaceWithText ("half a master"));
          ASSERT_TRUE (f.getChildFile (".other.wav.partial-" + juce::String::toHexString ((int) getpid()) + "-3")
                           .replaceWithText ("being written"));
          ASSERT_TRUE (f.getChildFile (".notes.partial-list").replaceWithText ("not ours"));
      },
      { "{dir}/take.wav" }, 0, "a partial file left by a render that was killed",
      [] (const juce::File& f)
      {
          EXPECT_FALSE (f.getChildFile (".take-master.wav.partial-7ffffff0-0").exists());
          EXPECT_TRUE (f.getChildFile (".other.wav.partial-" + juce::String::toHexString ((int) getpid()) + "-3").exists());
          EXPECT_TRUE (f.getChildFile (".notes.partial-list").exists());
          expectMasterOf (f, "take-master.wav", takeFrames);
      } },
};
// clang-format on
} // namespace

TEST (HostileConditions, ExitStatusMessageAndDiskOfEachCase)
{
    for (const auto& c : hostileCases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder folder;
        if (c.prepare)
            c.prepare (folder.get());

        juce::StringArray arguments;
        for (const auto* argument : c.arguments)
            arguments.add (
                juce::String (argument).replace ("{dir}", folder.get().getFullPathName()).replace ("{long}", longName));

        // Relative names (the dash case) are taken from the case's folder.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.get().setAsCurrentWorkingDirectory();
        const auto run = runExecutable (arguments);
        previous.setAsCurrentWorkingDirectory();

        EXPECT_EQ (run.exitCode, c.exitCode) << run.all();
        const auto fragment = juce::String (c.messageFragment).replace ("{dir}", folder.get().getFullPathName());
        EXPECT_TRUE (run.all().contains (fragment)) << "expected \"" << fragment << "\" in:\n" << run.all();
        c.checkDisk (folder.get());
        juce::StringArray partials = hiddenPartials (folder.get());
        // The files the killed-run case planted and expects to stay.
        partials.removeString (".other.wav.partial-" + juce::String::toHexString ((int) getpid()) + "-3");
        partials.removeString (".notes.partial-list");
        EXPECT_TRUE (partials.isEmpty()) << partials.joinIntoString (", ");
    }
}

// A 64-bit float WAV is read: its master is the master of the same samples in 32-bit floats.
TEST (HostileConditions, SixtyFourBitFloatWavMastersLikeItsThirtyTwoBitTwin)
{
    ScratchFolder folder;
    const auto audio = hits (2.0);
    writeBytes (folder / "double.wav", makeWave (audio, { 64, std::nullopt, std::nullopt, false }));
    writeWav (folder / "single.wav", audio);

    const auto run =
        runExecutable ({ "-q", "-o", (folder / "outs").getFullPathName(), (folder / "double.wav").getFullPathName(),
                         (folder / "single.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.all();
    juce::MemoryBlock a, b;
    ASSERT_TRUE ((folder / "outs/double-master.wav").loadFileAsData (a));
    ASSERT_TRUE ((folder / "outs/single-master.wav").loadFileAsData (b));
    EXPECT_TRUE (a == b) << "the two masters differ";
}

//==============================================================================
namespace
{
/** A take long enough that a signal lands while it renders (a few seconds of work). */
void writeLongTake (const juce::File& file)
{
    ASSERT_TRUE (writeWholeFile (file, hits (150.0), 48000.0, { OutputFormat::Container::wav, 16 }).wasOk());
}

struct SignalMoment
{
    const char* name;
    int signalNumber;
    bool duringWrite; // else during the first pass
};
} // namespace

// SIGINT, SIGTERM and SIGHUP sent to a real renderer during a pass and while it writes the
// master: exit 130, the words "interrupted", no partial file, no master; the master finished
// before the interruption is named and kept.
TEST (HostileConditions, SignalsDuringAPassAndDuringTheWriteLeaveNothingBehind)
{
    ScratchFolder folder;
    writeWav (folder / "a-short.wav", hits (1.0));
    writeLongTake (folder / "b-long.wav");

    for (const auto moment : { SignalMoment { "SIGINT during a pass", SIGINT, false },
                               SignalMoment { "SIGTERM during a pass", SIGTERM, false },
                               SignalMoment { "SIGHUP during a pass", SIGHUP, false },
                               SignalMoment { "SIGHUP during the write", SIGHUP, true },
                               SignalMoment { "SIGTERM during the write", SIGTERM, true } })
    {
        SCOPED_TRACE (moment.name);
        const auto out = folder / "out";
        out.deleteRecursively();
        out.createDirectory();

        RendererProcess renderer (folder.get(), { "--jobs", "1", "-o", out.getFullPathName(),
                                                  (folder / "a-short.wav").getFullPathName(),
                                                  (folder / "b-long.wav").getFullPathName() });
        ASSERT_TRUE (renderer.started());
        const auto reached = renderer.waitFor (
            [&]
            {
                return moment.duringWrite ? hiddenPartials (out).joinIntoString (" ").contains ("b-long")
                                          : renderer.err().contains ("b-long.wav: pass 1, 25%");
            });
        ASSERT_TRUE (reached) << "the moment was never reached:\n" << renderer.err();
        renderer.send (moment.signalNumber);

        EXPECT_EQ (renderer.wait(), 130) << renderer.err();
        const auto err = renderer.err();
        EXPECT_TRUE (err.contains ("b-long.wav was not written; finished before the "
                                   "interruption: "))
            << err;
        EXPECT_TRUE (err.contains ("b-long.wav: interrupted during pass")) << err;
        EXPECT_TRUE (hiddenPartials (out).isEmpty()) << hiddenPartials (out).joinIntoString (", ");
        EXPECT_FALSE (out.getChildFile ("b-long-master.wav").exists());
        EXPECT_EQ (framesOf (out.getChildFile ("a-short-master.wav")), 48000);
    }
}

// A run killed outright (SIGKILL) while writing leaves its partial file; the next run in that
// folder removes it and says so.
TEST (HostileConditions, TheNextRunRemovesWhatAKilledRunLeft)
{
    ScratchFolder folder;
    writeLongTake (folder / "take.wav");
    {
        RendererProcess renderer (folder.get(), { (folder / "take.wav").getFullPathName() });
        ASSERT_TRUE (renderer.waitFor ([&] { return ! hiddenPartials (folder.get()).isEmpty(); })) << renderer.err();
        renderer.send (SIGKILL);
        EXPECT_EQ (renderer.wait(), 128 + SIGKILL);
    }
    const auto left = hiddenPartials (folder.get());
    ASSERT_EQ (left.size(), 1);

    // What a killed run's store spilled to the temporary folder goes too (only that name there).
    const auto spilled =
        SampleStore::spillFolder().getChildFile ("." + juce::String (SampleStore::spillName) + ".partial-7ffffff1-0");
    ASSERT_TRUE (spilled.replaceWithText ("samples of a killed run"));

    writeWav (folder / "other.wav", hits (1.0));
    const auto run = runExecutable ({ (folder / "other.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.all();
    EXPECT_TRUE (run.all().contains ("removed " + (folder / left[0]).getFullPathName())) << run.all();
    EXPECT_TRUE (hiddenPartials (folder.get()).isEmpty());
    EXPECT_FALSE (spilled.exists());
    spilled.deleteFile();
}

// The reports' reader going away (a closed pipe) or their disk filling up does not stop the
// batch: every master is written, the failure and the masters written are said on standard
// error, and the exit status is 1 since the reports were asked for and not written.
TEST (HostileConditions, ALostReportStreamStillMastersEveryTake)
{
    ScratchFolder folder;
    writeWav (folder / "a.wav", hits (1.0));
    writeWav (folder / "b.wav", hits (1.5));

    int closedPipe[2];
    ASSERT_EQ (pipe (closedPipe), 0);
    const auto fullDisk = open ("/dev/full", O_WRONLY);

    for (const auto& [name, fd, reason] : { std::tuple { "closed pipe", closedPipe[1], "Broken pipe" },
                                            std::tuple { "full disk", fullDisk, "No space left on device" } })
    {
        SCOPED_TRACE (name);
        if (fd < 0)
            continue; // no /dev/full here
        const auto out = folder / "out";
        out.deleteRecursively();

        if (fd == closedPipe[1])
            close (closedPipe[0]);
        RendererProcess renderer (folder.get(),
                                  { "--report", "json", "--jobs", "1", "-o", out.getFullPathName(),
                                    (folder / "a.wav").getFullPathName(), (folder / "b.wav").getFullPathName() },
                                  fd);
        close (fd);
        EXPECT_EQ (renderer.wait(), 1) << renderer.err();
        const auto err = renderer.err();
        EXPECT_TRUE (err.contains (juce::String ("the reports cannot be written to standard output (") + reason))
            << err;
        EXPECT_TRUE (err.contains ("masters written: out/a-master.wav, out/b-master.wav")
                     || err.contains ("masters written: " + out.getChildFile ("a-master.wav").getFullPathName()))
            << err;
        EXPECT_EQ (framesOf (out.getChildFile ("a-master.wav")), 48000);
        EXPECT_EQ (framesOf (out.getChildFile ("b-master.wav")), 72000);
    }
}

// The picture's time axis counts in steps a reader knows, about ten labels whatever the length.
TEST (HostileConditions, PlotTimeAxisTicksAtReadableStepsWhateverTheLength)
{
    const double readable[] { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800 };
    for (const auto seconds : { 0.5, 7.0, 30.0, 90.0, 600.0, 3600.0, 7200.0, 10800.0 })
    {
        const auto step = timeAxisStep (seconds);
        EXPECT_TRUE (std::find (std::begin (readable), std::end (readable), step) != std::end (readable))
            << seconds << " s: step " << step;
        const auto labels = (int) std::floor (seconds / step + 1.0e-9) + 1;
        EXPECT_GE (labels, 3) << seconds << " s: step " << step;
        EXPECT_LE (labels, 11) << seconds << " s: step " << step;
    }
    EXPECT_EQ (timeAxisStep (3600.0), 600.0);
    EXPECT_EQ (timeAxisLabel (2.5, 0.5), "2.5 s");
    EXPECT_EQ (timeAxisLabel (40.0, 10.0), "40 s");
    EXPECT_EQ (timeAxisLabel (900.0, 300.0), "15 min");
    EXPECT_EQ (timeAxisLabel (5400.0, 1800.0), "1 h 30 min");
}
