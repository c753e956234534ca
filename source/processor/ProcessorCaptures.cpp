#include "PluginProcessor.h"

// ANALYZE and CALIBRATE measure the conditioned input before the parameter snapshot, so the
// parameters a completed capture writes are already the ones its own block processes with.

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
    // One press starts one capture however long it waited; a press during a capture restarts it.
    if (calibrateRequest.exchange (false))
    {
        calibrateCapture.start (captureSampleRate);
        calibrateProgress.exchange (0.0f);
        calibrateRunning.exchange (true);
    }

    if (analyzeRequest.exchange (false))
    {
        analyzeCapture.start (captureSampleRate);
        analyzeProgress.exchange (0.0f);
        analyzeResultValid.exchange (false);
        analyzeRunning.exchange (true);
    }

    const auto numSamples = input.getNumSamples();
    if (input.getNumChannels() < 1 || numSamples < 1)
        return;

    const auto* left = input.getReadPointer (0);
    const auto* right = input.getNumChannels() > 1 ? input.getReadPointer (1) : left;

    if (calibrateCapture.isRunning())
    {
        if (calibrateCapture.process (left, right, numSamples))
        {
            const auto results = calibrateCapture.getResults();
            captureParameters.write (results);

            calibrateGateResult.exchange (results.gate);
            calibrateLoudResult.exchange (results.loud);
            calibrateSmartResult.exchange (results.smart);
            calibrateFloorDb.exchange (results.floorDb);
            calibratePeakDb.exchange (results.peakDb);
            calibrateResultValid.exchange (true);
            calibrateRunning.exchange (false);
        }

        calibrateProgress.exchange (calibrateCapture.getProgress());
    }

    if (analyzeCapture.isRunning())
    {
        if (analyzeCapture.process (left, right, numSamples))
        {
            const auto results = analyzeCapture.getResults (captureParameters.mixMasterChain());
            captureParameters.write (results);

            analyzeRmsDb.exchange (results.rmsDb);
            analyzePeakDb.exchange (results.peakDb);
            analyzeProgramLufs.exchange (results.programLufs);
            analyzeCeilingDb.exchange (results.ceilingDb);
            analyzeAttack.exchange (results.attack);
            analyzeSustain.exchange (results.sustain);
            analyzeResultValid.exchange (true);
            analyzeRunning.exchange (false);
        }

        analyzeProgress.exchange (analyzeCapture.getProgress());
    }
}
