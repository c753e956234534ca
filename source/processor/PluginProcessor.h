#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

#include "dsp/analysis/AdaptiveHitState.h"
#include "dsp/chain/ChainDriver.h"
#include "dsp/analysis/LevelCaptures.h"
#include "dsp/tone/LinearPhaseEqEngine.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "processor/Parameters.h"
#include "dsp/output/TruePeakMeter.h"

/**
    The plug-in object the host creates: parameters, the processing chain, the user profile
    slots and the values shared with the editor.
*/
class KavriProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    using AdaptiveHitState = orvane::AdaptiveHitState;
    using AnalogEqEngine = orvane::AnalogEqEngine;
    using LinearPhaseEqEngine = orvane::LinearPhaseEqEngine;
    using LoudnessAnalyzer = orvane::LoudnessAnalyzer;
    using ModernReverb = orvane::ModernReverb;
    using MultibandDynamics = orvane::MultibandDynamics; // owned by the chain driver

    static constexpr int numProfileSlots = 5;
    static constexpr int maxProfileNameLength = 30;

    KavriProcessor();
    ~KavriProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Factory presets (message thread).
    void resetToDefaults();
    void loadMixCleanPreset();
    void loadMixYouTubePunchPreset();
    void loadMixStreamingSafePreset();
    void loadMixMinimalPreset();
    void loadBeatboxTightPreset();

    //==============================================================================
    // User profile slots (message thread). The commands return the status text to show.
    juce::String getUserProfileName (int slot) const;
    void setUserProfileName (int slot, const juce::String& name);
    juce::String saveUserProfile (int slot);
    juce::String loadUserProfile (int slot);
    juce::String renameUserProfile (int slot, const juce::String& text);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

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

    // Owned engines.
    std::unique_ptr<AdaptiveHitState> adaptiveHit;

    /** The processing chain, for inspecting what the last block did. */
    const orvane::ChainDriver& getChain() const noexcept { return *chain; }

    //==============================================================================
    // Offline hosts (the renderer); call while no block is being processed.

    /** Receives the signal entering the output section, piece by piece, with its loudness-match
        gain, so the output section alone can be run again with other output settings. */
    void setOutputTap (orvane::OutputTap* tap) noexcept { chain->setOutputTap (tap); }

    /** Primes a start: after the first seconds of a take have been played, everything that holds
        audio goes back to rest while the level followers keep what they heard (see
        ChainDriver::restartAudio); playing the take from its start then gives a first bar as
        loud as the rest. */
    void restartAudioKeepingLevels() noexcept;

    // User profile slots; message thread only.
    std::array<juce::ValueTree, numProfileSlots> userProfiles;
    std::array<bool, numProfileSlots> userProfileSaved {};
    std::array<juce::ValueTree, numProfileSlots> userProfileLearn;
    std::array<bool, numProfileSlots> userProfileLearnSaved {};
    std::array<juce::String, numProfileSlots> userProfileNames;

private:
    static juce::String defaultProfileName (int slot);
    void publishParameterValuesToLv2Host();

    // Audio path ------------------------------------------------------------------------------
    void takeSnapshot();
    void publishOutputPeaks (const juce::AudioBuffer<float>& buffer);
    void publishLoudness (const juce::AudioBuffer<float>& buffer);
    void runLevelCaptures (const juce::AudioBuffer<float>& conditionedInput);
    void prepareLevelCaptures (double sampleRate);
    void stopLevelCaptures();

    std::unique_ptr<LinearPhaseEqEngine> linearPhaseEq;
    std::unique_ptr<LoudnessAnalyzer> loudnessAnalyzer;
    orvane::TruePeakMeter truePeakMeter;
    std::unique_ptr<orvane::ChainDriver> chain;
    orvane::ParameterReader parameterReader { apvts };
    orvane::ParameterSnapshot snapshot;

    // ANALYZE and CALIBRATE: their accumulators and the parameters they write when done.
    orvane::CalibrateCapture calibrateCapture;
    orvane::AnalyzeCapture analyzeCapture;
    orvane::CaptureParameters captureParameters { apvts };
    double captureSampleRate = 44100.0;

    int reportedLatency = -1;
    bool hostBypassActive = false; // audio thread only: inside processBlockBypassed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessor)
};
