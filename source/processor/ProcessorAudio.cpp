#include "PluginProcessor.h"

void KavriProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    juce::ignoreUnused (maximumExpectedSamplesPerBlock);
    currentSampleRate = sampleRate;

    if (adaptiveHit != nullptr)
        adaptiveHit->prepare (sampleRate);

    hitClass.exchange (0);
    hitConfidence.exchange (0.0f);
    targetLufs.exchange (-14.0f);
    integratedLufs.exchange (-70.0f);
    truePeakDb.exchange (-90.0f);
    calibrateRunning.exchange (false);
    calibrateProgress.exchange (0.0f);
    analyzeRunning.exchange (false);
    analyzeProgress.exchange (0.0f);

    setLatencySamples (0);
    reportedLatency = 0;
}

void KavriProcessor::releaseResources()
{
    calibrateRunning.exchange (false);
    calibrateProgress.exchange (0.0f);
    analyzeRunning.exchange (false);
    analyzeProgress.exchange (0.0f);
    hitClass.exchange (0);
    hitConfidence.exchange (0.0f);
    targetLufs.exchange (-14.0f);
    setLatencySamples (0);
    reportedLatency = -1;
}

void KavriProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    juce::ScopedNoDenormals noDenormals;

    const auto numIn = getTotalNumInputChannels();
    for (auto ch = numIn; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto n = buffer.getNumSamples();
    const auto left = buffer.getNumChannels() > 0 && n > 0 ? buffer.getMagnitude (0, 0, n) : 0.0f;
    const auto right = buffer.getNumChannels() > 1 && n > 0 ? buffer.getMagnitude (1, 0, n) : left;
    outputPeakLeft.exchange (left);
    outputPeakRight.exchange (right);
}
