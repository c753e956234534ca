/*
 * Runs the processor's ANALYZE and CALIBRATE captures, and its hit learning, offline on an input
 * before a render, and reports what they chose. runCapturePrepass and learnFingerprints each build
 * a fresh KavriProcessor. They wrap the source in a ClipSource that can skip leading silence and
 * pads with silence after the end. play() drives it through renderOffline, pressing the request
 * once the processor is prepared and stopping when the results are published or a frame budget
 * runs out. The captured levels and the parameter values the captures wrote are collected into a
 * CaptureOutcome. applyCaptureWrites copies them onto another processor, and describeCaptures
 * turns them into text. The source is read forward and never rewound here.
 */
#include "CapturePrepass.h"

#include "AudioFileIO.h"
#include "dsp/analysis/LevelCaptures.h"
#include "processor/Parameters.h"

#include <cmath>
#include <functional>

namespace orvane::render
{
namespace
{
    // Indexed by a hit class of 1 to 3 minus one, after the class is clamped to that range.
    const char* const hitClassNames[] = { "kick", "snare", "hi-hat" };

    /** The level the captures report as silence (-100 dB): a sample at or under it is nothing heard. */
    constexpr float silenceLevel = 1.0e-5f;

    // A frame counts as silent only when every channel is at or under silenceLevel; one louder
    // channel is enough to make it heard.
    bool heard (const juce::AudioBuffer<float>& buffer, int numChannels, int frame)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (std::abs (buffer.getSample (ch, frame)) > silenceLevel)
                return true;
        return false;
    }

    /**
        The start of a source as a clip that plays on in silence after the source ends, up to
        a given length; counts the frames the host has taken from it. Asked to, it starts
        where the source's sound starts (its first sample above silence), as a user presses
        ANALYZE once the take is under way rather than on the silence before it.
    */
    class ClipSource final : public BlockSource
    {
    public:
        // carry starts with no frames, so a clip that does not seek the sound reads straight from
        // the source.
        ClipSource (BlockSource& s, juce::int64 frames, bool fromTheSound)
            : source (s)
            , length (frames)
            , seekSound (fromTheSound)
            , carry (s.getNumChannels(), 0)
        {
        }

        int getNumChannels() const override { return source.getNumChannels(); }
        double getSampleRate() const override { return source.getSampleRate(); }
        juce::int64 getLengthInFrames() const override { return length; }
        juce::String getError() const override { return source.getError(); }

        // Fills dest from three places in turn, with no gaps. Example: a 1000-frame source,
        // 512-frame blocks, no seeking: the third call has consumed 1024? No: after two calls
        // consumed is 1000 capped, so the second call takes 488 from the source and clears 24;
        // every later call is pure silence.
        bool readNext (juce::AudioBuffer<float>& dest, int numFrames) override
        {
            // findTheSound clears seekSound before searching, so it runs at most once. A failed
            // read there ends the playback.
            if (seekSound && ! findTheSound())
                return false;

            // What the search read past the sound's start comes first, then the source, then silence.
            const auto fromCarry = juce::jmin (numFrames, carry.getNumSamples() - carryPosition);
            for (int ch = 0; ch < getNumChannels() && fromCarry > 0; ++ch)
                dest.copyFrom (ch, 0, carry, ch, carryPosition, fromCarry);
            carryPosition += fromCarry;

            // Bounded by the source's own length, not the clip's: once the source is used up this
            // is 0, and the rest of the clip is silence.
            const auto fromSource = (int) juce::jlimit ((juce::int64) 0, (juce::int64) (numFrames - fromCarry),
                                                        source.getLengthInFrames() - consumed);
            if (fromSource > 0)
            {
                // rest points into dest's own channels, offset past the carried frames, so the
                // source writes its frames in place without a copy.
                juce::AudioBuffer<float> rest (dest.getArrayOfWritePointers(), getNumChannels(), fromCarry, fromSource);
                if (! source.readNext (rest, fromSource))
                    return false;
                consumed += fromSource;
            }

            // Only frames that came from the take are scored for silence. The padding after the
            // source's end would otherwise count as silence the capture heard.
            const auto fromTake = fromCarry + fromSource;
            for (int i = 0; i < fromTake; ++i)
                silentFrames += heard (dest, getNumChannels(), i) ? 0 : 1;
            takeFrames += fromTake;

            for (int ch = 0; ch < getNumChannels(); ++ch)
                dest.clear (ch, fromTake, numFrames - fromTake);

            // delivered includes padding, and it is what play() compares with its frame budget.
            delivered += numFrames;
            return true;
        }

        juce::int64 framesDelivered() const noexcept { return delivered; }

        /** The frames of silence skipped before the sound started. */
        juce::int64 framesSkipped() const noexcept { return skipped; }

        /** Of the take's frames the clip played, those at or under the silence level. */
        juce::int64 silentFramesPlayed() const noexcept { return silentFrames; }
        juce::int64 takeFramesPlayed() const noexcept { return takeFrames; }

    private:
        // Reads 4096-frame blocks until a frame is heard. Example: the first heard frame is at
        // 5000 in a long source. The second block starts at 4096 and finds it at i = 904, so
        // skipped is 5000. carry keeps the block's last 3192 frames, and consumed becomes 8192.
        bool findTheSound()
        {
            seekSound = false;
            juce::AudioBuffer<float> block (getNumChannels(), 4096);
            while (consumed < source.getLengthInFrames())
            {
                const auto count =
                    (int) juce::jmin ((juce::int64) block.getNumSamples(), source.getLengthInFrames() - consumed);
                if (! source.readNext (block, count))
                    return false;

                for (int i = 0; i < count; ++i)
                    if (heard (block, getNumChannels(), i))
                    {
                        skipped = consumed + i;
                        carry.setSize (getNumChannels(), count - i);
                        for (int ch = 0; ch < getNumChannels(); ++ch)
                            carry.copyFrom (ch, 0, block, ch, i, count - i);
                        consumed += count;
                        return true;
                    }
                consumed += count;
            }
            // The whole source was read and nothing was heard, so every later readNext plays
            // silence. A startFrame of 0 also keeps runCapturePrepass from adding its "listened
            // from" note.
            skipped = 0; // a silent take: nothing to skip to, the capture hears its silence
            return true;
        }

        BlockSource& source;
        juce::int64 length;
        bool seekSound;
        juce::AudioBuffer<float> carry;
        int carryPosition = 0;
        juce::int64 consumed = 0, delivered = 0, skipped = 0, silentFrames = 0, takeFrames = 0;
    };

    /** The captures publish what they measured; the audio itself is not needed. */
    class DiscardingSink final : public BlockSink
    {
    public:
        // Accepts and drops every block, so the render never fails at the sink.
        bool append (const juce::AudioBuffer<float>&, int, int) override { return true; }
        bool appendSilence (int) override { return true; }
    };

    /**
        Plays up to maximumFrames frames from the start of the source through the processor
        with the offline host (silence after the source's end), until done() says so after
        a block.
    */
    juce::Result play (KavriProcessor& processor, ClipSource& clip, int blockSize, juce::int64 maximumFrames,
                       const std::function<void()>& press, const std::function<bool()>& done)
    {
        DiscardingSink sink;

        OfflineSettings settings;
        // A block size under 1 is raised to 1 so the host always advances.
        settings.blockSize = juce::jmax (1, blockSize);
        settings.outputChannels = 2;

        // Returning false ends the playback: that is how the captures stop it, not a failure.
        auto finished = false;
        OfflineCallbacks callbacks;
        // The request is set only after the host has prepared the processor, so it is not set on a
        // processor that has not been prepared.
        callbacks.afterPrepare = [&press] (juce::AudioProcessor&) { press(); };
        callbacks.progress = [&] (juce::int64, juce::int64)
        {
            // Checked after each block. Whichever comes first, published results or the frame
            // budget, sets finished and cancels the render.
            finished = done() || clip.framesDelivered() >= maximumFrames;
            return ! finished;
        };
        const auto result = renderOffline (processor, clip, sink, settings, callbacks);

        // A render cancelled by the progress callback above is the normal end, not a failure. Any
        // other failure, or a cancellation that finished did not cause, is returned as it came.
        if (result.status.failed() && ! (result.cancelled && finished))
            return result.status;
        return juce::Result::ok();
    }

    juce::String seconds (double value)
    {
        // Two decimals under 10 s and one above, with trailing zeros and the dot trimmed: 2.50
        // becomes "2.5 s", 12.0 becomes "12 s", 0.0 becomes "0 s".
        return juce::String (value, value < 10.0 ? 2 : 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " s";
    }

    juce::String fixed (double value, int decimals)
    {
        const auto text = juce::String (value, decimals);
        // Drops the sign when rounding left only a negative zero: -0.04 at one decimal gives
        // "-0.0", shown as "0.0"; "-0.1" keeps its sign.
        return text.startsWith ("-") && text.removeCharacters ("-0.").isEmpty() ? text.substring (1) : text;
    }

} // namespace

// Needs a source positioned at its start, and it consumes it. The processor is built here from
// config, so the captures never change a processor the caller holds.
juce::Result runCapturePrepass (const ProcessorConfig& config, BlockSource& source, int blockSize, bool analyze,
                                bool calibrate, CaptureOutcome& outcome)
{
    // The outcome is reset first. When neither capture is asked for, it stays empty and the source
    // is not read at all.
    outcome = {};
    if (! analyze && ! calibrate)
        return juce::Result::ok();

    KavriProcessor processor;
    applyConfig (processor, config);

    // The captures count whole seconds of samples from the block that takes the press.
    const auto rate = source.getSampleRate();
    // Uses ANALYZE's length whenever ANALYZE is asked for, and CALIBRATE's only when it runs
    // alone.
    const auto needed =
        (juce::int64) (rate * (analyze ? orvane::AnalyzeCapture::seconds : orvane::CalibrateCapture::seconds));

    const auto press = [&]
    {
        processor.analyzeRequest.store (analyze);
        processor.calibrateRequest.store (calibrate);
    };

    const auto done = [&]
    {
        return (! analyze || processor.analyzeResultValid.load())
               && (! calibrate || processor.calibrateResultValid.load());
    };

    // The budget allows one block more than the capture's length, since counting starts with the
    // block that takes the press. For example, a 2 s capture at 48 kHz with 512-frame blocks
    // allows 96512 frames.
    ClipSource clip (source, needed + blockSize, true);
    const auto played = play (processor, clip, blockSize, needed + blockSize, press, done);
    if (played.failed())
        return played;

    // Reaching here undone means the budget ran out before the results were published. A bypass
    // left on is named as the likely reason.
    if (! done())
    {
        const auto bypassed = params::readBool (processor.apvts, "bypass");
        return juce::Result::fail (juce::String (analyze ? "ANALYZE" : "CALIBRATE") + " did not complete"
                                   + (bypassed ? ": \"bypass\" is on, which holds every capture" : ""));
    }

    const auto names = juce::String (analyze ? "ANALYZE" : "") + (analyze && calibrate ? " and " : "")
                       + (calibrate ? "CALIBRATE" : "");
    // startFrame is in source frames, the silence ClipSource skipped before the first heard
    // sample.
    outcome.startFrame = clip.framesSkipped();
    if (outcome.startFrame > 0)
        outcome.notes.add (names + " listened from " + seconds ((double) outcome.startFrame / rate)
                           + ", where the take's sound starts (silence before it)");

    const auto length = source.getLengthInFrames() - outcome.startFrame;
    auto shortTake = false;
    // Each capture asked for is checked against its own length, so both can add a warning.
    for (const auto& [wanted, name, secondsLong] :
         { std::tuple<bool, const char*, double> { analyze, "ANALYZE", orvane::AnalyzeCapture::seconds },
           std::tuple<bool, const char*, double> { calibrate, "CALIBRATE", orvane::CalibrateCapture::seconds } })
        if (wanted && length < (juce::int64) (rate * secondsLong))
        {
            shortTake = true;
            outcome.warnings.add (
                (outcome.startFrame > 0 ? "from where its sound starts, the input lasts " : "the input lasts ")
                + seconds ((double) length / rate) + ", less than the " + seconds (secondsLong) + " " + name
                + " listens to; it measured silence after the end");
        }

    // Sparse hits leave gaps, but a capture that heard silence most of the time measured the
    // wrong thing (a take that starts late in its file, a long pause): its settings are suspect.
    if (! shortTake && clip.silentFramesPlayed() * 2 > clip.takeFramesPlayed())
        outcome.silenceWarning =
            (names + " heard mostly silence ("
             + juce::String (juce::roundToInt (100.0 * (double) clip.silentFramesPlayed()
                                               / (double) juce::jmax ((juce::int64) 1, clip.takeFramesPlayed())))
             + " % of what it listened to was under -100 dBFS); the settings it chose may not "
               "suit the take");
    // silenceWarning stays empty for a short take, which already has its own warning, and when at
    // most half the played take frames were silent. For example, 60000 silent of 100000 played
    // reports 60 %. The text is kept in its own field as well as in the list.
    if (outcome.silenceWarning.isNotEmpty())
        outcome.warnings.add (outcome.silenceWarning);

    if (analyze)
    {
        outcome.analyzed = true;
        outcome.analyzeRmsDb = processor.analyzeRmsDb.load();
        outcome.analyzePeakDb = processor.analyzePeakDb.load();
        outcome.analyzeProgramLufs = processor.analyzeProgramLufs.load();
        // The values are read back from the processor after the captures ran, so writes lists what
        // they actually set, ANALYZE's first, then CALIBRATE's.
        for (const auto* id : orvane::analyzeWrites)
            outcome.writes.push_back ({ id, params::readPlain (processor.apvts, id) });
        const auto index = outputTargetIndex (processor);
        outcome.outputTargetText = juce::String (index) + " \"" + outputTargetName (index) + "\"";
    }

    if (calibrate)
    {
        outcome.calibrated = true;
        outcome.calibrateFloorDb = processor.calibrateFloorDb.load();
        outcome.calibratePeakDb = processor.calibratePeakDb.load();
        for (const auto* id : orvane::calibrateWrites)
            outcome.writes.push_back ({ id, params::readPlain (processor.apvts, id) });
    }

    return juce::Result::ok();
}

// Writes every recorded value in order; where an id appears twice, the later write wins.
void applyCaptureWrites (KavriProcessor& processor, const CaptureOutcome& outcome)
{
    for (const auto& write : outcome.writes)
        params::writePlain (processor.apvts, write.id, write.plainValue);
}

// The captures run on a processor of their own built from config. target only receives their
// writes, and text is set only on success.
juce::Result capturePrepassForFile (const juce::File& input, const juce::String& inputName,
                                    const ProcessorConfig& config, int blockSize, bool analyze, bool calibrate,
                                    KavriProcessor& target, juce::String& text)
{
    juce::String error;
    auto source = AudioFileSource::open (input, error);
    if (source == nullptr)
        return juce::Result::fail (error);

    CaptureOutcome outcome;
    const auto captured = runCapturePrepass (config, *source, blockSize, analyze, calibrate, outcome);
    if (captured.failed())
        return captured;

    applyCaptureWrites (target, outcome);
    text = describeCaptures (inputName, outcome);
    return juce::Result::ok();
}

juce::String describeCaptures (const juce::String& inputName, const CaptureOutcome& outcome)
{
    // An id the captures did not write reads as 0, which onOff reports as "off".
    const auto value = [&outcome] (const char* id)
    {
        for (const auto& write : outcome.writes)
            if (write.id == id)
                return write.plainValue;
        return 0.0f;
    };
    const auto onOff = [&value] (const char* id) { return value (id) > 0.5f ? "on" : "off"; };

    juce::String text;
    if (outcome.analyzed)
    {
        text << inputName << ": ANALYZE: RMS " << fixed (outcome.analyzeRmsDb, 1) << " dB, peak "
             << fixed (outcome.analyzePeakDb, 1) << " dB, programme " << fixed (outcome.analyzeProgramLufs, 1)
             << " LUFS (estimated)\n"
             << "  set limiterceiling " << fixed (value ("limiterceiling"), 2) << " dB, transientattack "
             << fixed (value ("transientattack"), 3) << ", transientsustain " << fixed (value ("transientsustain"), 3)
             << ", punchknobon " << onOff ("punchknobon") << ", limiteron " << onOff ("limiteron") << ", loudnessmatch "
             << onOff ("loudnessmatch") << ", outputtarget " << outcome.outputTargetText << "\n";
    }

    if (outcome.calibrated)
    {
        text << inputName << ": CALIBRATE: floor " << fixed (outcome.calibrateFloorDb, 1) << " dB, peak "
             << fixed (outcome.calibratePeakDb, 1) << " dB\n"
             << "  set gate " << fixed (value ("gate"), 3) << ", loudness " << fixed (value ("loudness"), 3)
             << ", smart " << fixed (value ("smart"), 3) << "\n";
    }

    for (const auto& note : outcome.notes)
        text << "  " << note << "\n";
    for (const auto& warning : outcome.warnings)
        text << "  warning: " << warning << "\n";

    return text;
}

// Learns in the order given, threading fingerprints through: each learn starts from what the
// earlier ones stored. The first failure returns at once, leaving fingerprints holding only the
// learns that succeeded.
juce::Result learnFingerprints (const std::vector<LearnAssignment>& learns, int blockSize,
                                HitFingerprintSet& fingerprints, juce::StringArray& log)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (const auto& learn : learns)
    {
        const auto file = cwd.getChildFile (learn.file);
        // The class is clamped only for its name here.
        const auto className = hitClassNames[juce::jlimit (1, 3, learn.hitClass) - 1];

        juce::String error;
        auto source = AudioFileSource::open (file, error);
        if (source == nullptr)
            return juce::Result::fail ("--learn " + juce::String (className) + "=" + learn.file + ": " + error);

        // Only the Live Performance chain listens for hits; nothing else shapes what is learned,
        // since the analysis hears the input before any processing.
        KavriProcessor processor;
        params::writePlain (processor.apvts, "chainmode", 1.0f);
        params::writePlain (processor.apvts, "bypass", 0.0f);
        auto& state = *processor.adaptiveHit;
        state.replaceFingerprints (fingerprints);
        // The class's pass count before learning, compared afterwards to tell whether this learn
        // added a pass.
        const auto countBefore = fingerprints[(size_t) learn.hitClass - 1].count;

        // The learn window in frames, rounded to the nearest frame; the clip and the budget add
        // two blocks to it.
        const auto window = (juce::int64) std::llround (source->getSampleRate() * AdaptiveHitState::learnWindowSeconds);
        ClipSource clip (*source, window + 2 * (juce::int64) blockSize, false);
        // The learn counts as done once the request has been taken and nothing is left waiting to
        // be published. The clip is played from the file's first frame, with no skipping of
        // silence.
        const auto played = play (
            processor, clip, blockSize, window + 2 * (juce::int64) blockSize,
            [&state, &learn] { state.requestLearn (learn.hitClass); }, // the press, once the processor runs
            [&state] { return state.learnRequest.load() == 0 && state.learnClassPublished.load() == 0; });
        if (played.failed())
            return juce::Result::fail ("--learn " + juce::String (className) + "=" + learn.file + ": "
                                       + played.getErrorMessage());

        const auto learned = state.readFingerprints();
        const auto& record = learned[(size_t) learn.hitClass - 1];
        // An unchanged count means no pass completed. The exception is a class already at
        // maxLearnCount, whose count cannot grow, so an unchanged count is accepted there.
        if (record.count == countBefore && countBefore < AdaptiveHitState::maxLearnCount)
            return juce::Result::fail ("--learn " + juce::String (className) + "=" + learn.file
                                       + ": the learn window did not complete");

        // The shared set is replaced only after this learn passed its check.
        fingerprints = learned;

        auto line = "Learned " + juce::String (className) + " from " + file.getFileName() + " (pass "
                    + juce::String (record.count) + " of at most " + juce::String (AdaptiveHitState::maxLearnCount)
                    + "): transient " + fixed (record.transient, 4) + ", lowRatio " + fixed (record.lowRatio, 3)
                    + ", highRatio " + fixed (record.highRatio, 3) + ", zcr " + fixed (record.zcr, 4);
        // The file's frames are compared with the window it needs; a shorter file was padded with
        // silence by ClipSource.
        if ((double) source->getLengthInFrames() < source->getSampleRate() * AdaptiveHitState::learnWindowSeconds)
            line << " (the file is shorter than the 1.15 s window: silence filled the rest)";
        log.add (line);
    }

    return juce::Result::ok();
}
} // namespace orvane::render
