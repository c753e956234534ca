#pragma once

#include <atomic>

namespace orvane
{
/**
    What the audio thread publishes for the editor, and the requests the editor leaves for the
    audio thread: single atomic words, each written by one side only. The editor's timer reads
    them; the audio thread takes each request with an exchange, so a press is taken once.
*/
struct PublishedState
{
    // Output and loudness meters, written by the audio thread.
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<float> integratedLufs { -70.0f };
    std::atomic<float> shortTermLufs { -70.0f };
    std::atomic<float> truePeakDb { -90.0f };
    std::atomic<float> targetLufs { -14.0f };

    // Adaptive Hit, as published by the audio thread.
    std::atomic<int> hitClass { 0 };
    std::atomic<float> hitConfidence { 0.0f };

    // CALIBRATE: request from the editor, status and results from the audio thread.
    std::atomic<bool> calibrateRequest { false };
    std::atomic<bool> calibrateRunning { false };
    std::atomic<float> calibrateProgress { 0.0f };
    std::atomic<bool> calibrateResultValid { false };
    std::atomic<float> calibrateGateResult { 0.0f };
    std::atomic<float> calibrateLoudResult { 0.0f };
    std::atomic<float> calibrateSmartResult { 0.0f };
    std::atomic<float> calibrateFloorDb { -90.0f };
    std::atomic<float> calibratePeakDb { 0.0f };

    // ANALYZE: request from the editor, status and results from the audio thread.
    std::atomic<bool> analyzeRequest { false };
    std::atomic<bool> analyzeRunning { false };
    std::atomic<float> analyzeProgress { 0.0f };
    std::atomic<bool> analyzeResultValid { false };
    std::atomic<float> analyzeRmsDb { -90.0f };
    std::atomic<float> analyzePeakDb { -90.0f };
    std::atomic<float> analyzeProgramLufs { -70.0f };
    std::atomic<float> analyzeCeilingDb { -1.0f };
    std::atomic<float> analyzeAttack { 0.42f };
    std::atomic<float> analyzeSustain { 0.52f };

protected:
    /** Neither capture runs any more (their results stay). */
    void publishCapturesStopped() noexcept
    {
        calibrateRunning.exchange (false);
        calibrateProgress.exchange (0.0f);
        analyzeRunning.exchange (false);
        analyzeProgress.exchange (0.0f);
    }

    /** No hit heard, and the default target: what an idle processor shows. */
    void publishIdle() noexcept
    {
        hitClass.exchange (0);
        hitConfidence.exchange (0.0f);
        targetLufs.exchange (-14.0f);
    }

    /** A fresh start: idle, and the loudness readings back at their floors. */
    void publishPrepared() noexcept
    {
        publishIdle();
        integratedLufs.exchange (-70.0f);
        truePeakDb.exchange (-90.0f);
        publishCapturesStopped();
    }
};

} // namespace orvane
