#include "PluginProcessor.h"

// ANALYZE and CALIBRATE measure the conditioned input before the parameter snapshot, so the
// parameters a completed capture writes are already the ones its own block processes with.

namespace
{
/** What a capture shares with the editor: its request, its running flag and its progress. */
struct CaptureStatus
{
    std::atomic<bool>& request;
    std::atomic<bool>& running;
    std::atomic<float>& progress;
    std::atomic<bool>* resultShownWhileRunning; // cleared when a capture starts, or none
};

/**
    Takes a press (one press starts one capture however long it waited; a press during a
    capture restarts it), measures the block while the capture runs and publishes its
    progress. complete() runs once, in the block that completes the capture, before its
    running flag falls.
*/
template <typename Capture, typename Complete>
void runCapture (Capture& capture, const CaptureStatus& status, double sampleRate,
                 const juce::AudioBuffer<float>& input, Complete&& complete)
{
    if (status.request.exchange (false))
    {
        capture.start (sampleRate);
        status.progress.exchange (0.0f);
        if (status.resultShownWhileRunning != nullptr)
            status.resultShownWhileRunning->exchange (false);
        status.running.exchange (true);
    }

    const auto numSamples = input.getNumSamples();
    if (input.getNumChannels() < 1 || numSamples < 1 || ! capture.isRunning())
        return;

    const auto* left = input.getReadPointer (0);
    const auto* right = input.getNumChannels() > 1 ? input.getReadPointer (1) : left;

    if (capture.process (left, right, numSamples))
    {
        complete (capture.getMeasure());
        status.running.exchange (false);
    }

    status.progress.exchange (capture.getProgress());
}
} // namespace

void KavriProcessor::prepareLevelCaptures (double sampleRate)
{
    captureSampleRate = sampleRate;
    stopLevelCaptures();
}

void KavriProcessor::stopLevelCaptures()
{
    calibrateCapture.stop();
    analyzeCapture.stop();
}

void KavriProcessor::runLevelCaptures (const juce::AudioBuffer<float>& input)
{
    runCapture (calibrateCapture, { calibrateRequest, calibrateRunning, calibrateProgress, nullptr }, captureSampleRate,
                input,
                [this] (const orvane::CalibrateMeasure& measure)
                {
                    const auto results = measure.results();
                    captureParameters.write (results);

                    calibrateGateResult.exchange (results.gate);
                    calibrateLoudResult.exchange (results.loud);
                    calibrateSmartResult.exchange (results.smart);
                    calibrateFloorDb.exchange (results.floorDb);
                    calibratePeakDb.exchange (results.peakDb);
                    calibrateResultValid.exchange (true);
                });

    runCapture (analyzeCapture, { analyzeRequest, analyzeRunning, analyzeProgress, &analyzeResultValid },
                captureSampleRate, input,
                [this] (const orvane::AnalyzeMeasure& measure)
                {
                    const auto results = measure.results (captureParameters.mixMasterChain());
                    captureParameters.write (results);

                    analyzeRmsDb.exchange (results.rmsDb);
                    analyzePeakDb.exchange (results.peakDb);
                    analyzeProgramLufs.exchange (results.programLufs);
                    analyzeCeilingDb.exchange (results.ceilingDb);
                    analyzeAttack.exchange (results.attack);
                    analyzeSustain.exchange (results.sustain);
                    analyzeResultValid.exchange (true);
                });
}
