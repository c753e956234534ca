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
#include "processor/Presets.h"
#include "processor/ProfileSlots.h"
#include "processor/PublishedState.h"

/**
    The plug-in object the host creates: a shell over the parameter table (Parameters.h), the
    factory presets (Presets.h), the user profile slots (ProfileSlots.h), the values shared with
    the editor (PublishedState.h) and the processing chain (ChainDriver), which owns the stages.
*/
class KavriProcessor :
    public juce::AudioProcessor,
    public juce::AudioProcessorValueTreeState::Listener,
    public orvane::PublishedState, // what the editor reads and the requests it leaves
    public orvane::ProfileSlots    // the five user profile slots
{
public:
    using AdaptiveHitState = orvane::AdaptiveHitState;
    using AnalogEqEngine = orvane::AnalogEqEngine;
    using LinearPhaseEqEngine = orvane::LinearPhaseEqEngine;
    using LoudnessAnalyzer = orvane::LoudnessAnalyzer;
    using ModernReverb = orvane::ModernReverb;
    using MultibandDynamics = orvane::MultibandDynamics; // owned by the chain driver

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

    /** The one load every preset goes through: the reset, the SM58 base where the preset is
        a mix preset, then the preset's own writes in order. */
    void loadFactoryPreset (const orvane::FactoryPreset& preset);

    //==============================================================================
    // User profile slots (message thread). The commands return the status text to show.
    juce::String getUserProfileName (int slot) const;
    void setUserProfileName (int slot, const juce::String& name);
    juce::String saveUserProfile (int slot);
    juce::String loadUserProfile (int slot);
    juce::String renameUserProfile (int slot, const juce::String& text);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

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
