#pragma once

#include "OfflineHost.h"
#include "ProcessorSetup.h"

#include "dsp/analysis/AdaptiveHitState.h"

#include <vector>

namespace orvane::render
{
/** What ANALYZE and CALIBRATE measured over the start of a file and what they set. */
struct CaptureOutcome
{
    bool analyzed = false;
    float analyzeRmsDb = 0.0f, analyzePeakDb = 0.0f, analyzeProgramLufs = 0.0f;
    juce::String outputTargetText; // the target ANALYZE chose, as index and name

    bool calibrated = false;
    float calibrateFloorDb = 0.0f, calibratePeakDb = 0.0f;

    /** The parameters the captures wrote, with the values they wrote, in writing order. */
    std::vector<ResolvedAssignment> writes;

    juce::int64 startFrame = 0; // where the captures started listening: the take's first sound
    juce::StringArray notes;    // what the user is told beside the results (where they listened)
    juce::StringArray warnings;
    juce::String silenceWarning; // one of the warnings, repeated in the master's report
};

/**
    Presses ANALYZE and / or CALIBRATE in a processor set up like the one that will render,
    plays the source through it from where its sound starts (its first sample above the
    -100 dB the captures call silence) until the captures are done, and collects what they
    published and wrote; warns when they still heard mostly silence. An input shorter than a capture is followed by
   silence, as a host plays on after the end of a clip. Fails when a capture does not complete (for example with
   "bypass" on, which holds every capture).
*/
juce::Result runCapturePrepass (const ProcessorConfig& config, BlockSource& source, int blockSize, bool analyze,
                                bool calibrate, CaptureOutcome& outcome);

/** Writes what the captures set into a processor, the way the captures themselves do. */
void applyCaptureWrites (KavriProcessor& processor, const CaptureOutcome& outcome);

/** The pre-pass for one input file: runs the captures on its start and applies what they set
    to the processor that renders it. `text` gets the results, for the report. */
juce::Result capturePrepassForFile (const juce::File& input, const juce::String& inputName,
                                    const ProcessorConfig& config, int blockSize, bool analyze, bool calibrate,
                                    KavriProcessor& target, juce::String& text);

/** The published results and the parameters set, as text lines for the report. */
juce::String describeCaptures (const juce::String& inputName, const CaptureOutcome& outcome);

/**
    Learns Adaptive Hit fingerprints the way a user does: for each --learn in order, the
    Live Performance chain is played the first 1.15 s of the file (followed by silence when it
    is shorter) right after the LEARN press. Each pass starts from the fingerprints the
    previous ones left, the first from `fingerprints`; a class learned again blends the new
    pass into the stored one. `log` gets one line per pass.
*/
juce::Result learnFingerprints (const std::vector<LearnAssignment>& learns, int blockSize,
                                HitFingerprintSet& fingerprints, juce::StringArray& log);
} // namespace orvane::render
