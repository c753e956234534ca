#include "PluginProcessor.h"

#include "dsp/chain/ChannelConditioning.h"

void KavriProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto preparedSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    parameterReader.read (snapshot);
    chain->prepare (sampleRate, preparedSize, snapshot);
    prepareLevelCaptures (sampleRate);
    truePeakMeter.prepare (sampleRate, preparedSize);

    publishPrepared();

    // Report what the current settings need right away: some hosts read the latency only when
    // they start playback, and a new instance (Mix Clean) already runs the linear-phase EQ.
    const auto latency = chain->requiredLatency (orvane::deriveFlags (snapshot));
    setLatencySamples (latency);
    reportedLatency = latency;

    // The LV2 wrapper prepares once, right after it starts listening to the parameters.
    publishParameterValuesToLv2Host();
}

void KavriProcessor::releaseResources()
{
    publishCapturesStopped();

    stopLevelCaptures();
    chain->release();
    truePeakMeter.reset();

    publishIdle();
    setLatencySamples (0);
    reportedLatency = -1;
}

void KavriProcessor::restartAudioKeepingLevels() noexcept
{
    chain->restartAudio();
    truePeakMeter.reset();
}

void KavriProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    for (auto ch = numInputs; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // One NaN or infinity from upstream would otherwise poison every recursive filter and
    // envelope of the chain, and the output guard would then write silence for good.
    orvane::zeroNonFiniteSamples (buffer, numInputs);
    orvane::conditionChannels (buffer, numInputs);

    if (hostBypassActive || parameterReader.readBypass())
    {
        // Hosts keep compensating the latency they were told, so the bypassed signal must
        // arrive just as late as the processed one: no comb on parallel tracks, no jump.
        takeSnapshot();
        chain->processBypassed (buffer, reportedLatency, snapshot);
        publishOutputPeaks (buffer);
        return;
    }

    // The captures measure the conditioned input itself: the offset blocker's start would
    // otherwise show up in their peaks.
    runLevelCaptures (buffer);
    chain->takeInput (buffer);

    takeSnapshot();
    chain->process (buffer, snapshot);

    hitClass.exchange (chain->getHitClass());
    hitConfidence.exchange (chain->getHitConfidence());

    // The guard comes before the true peak: a NaN inside its oversampler would stay there.
    orvane::zeroNonFiniteSamples (buffer, buffer.getNumChannels());
    publishLoudness (buffer);
    publishOutputPeaks (buffer);
}

void KavriProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host's own bypass switch takes the same path as "bypass": the host goes on
    // compensating the latency it was told, so the bypassed audio must stay just as late.
    const juce::ScopedValueSetter<bool> bypassing (hostBypassActive, true);
    processBlock (buffer, midi);
}

void KavriProcessor::takeSnapshot()
{
    parameterReader.read (snapshot);

    // Hosts are told only when the latency actually changes.
    const auto required = chain->requiredLatency (orvane::deriveFlags (snapshot));
    if (required == reportedLatency)
        return;

    setLatencySamples (required);
    reportedLatency = required;
}

void KavriProcessor::publishLoudness (const juce::AudioBuffer<float>& buffer)
{
    const auto& context = chain->getContext();
    targetLufs.exchange (context.targetLufs);
    integratedLufs.exchange (context.integratedLufs);
    shortTermLufs.exchange (context.shortTermLufs);

    // Measured as a whole host block: the reading falls by 0.4 dB per block the host sends.
    truePeakDb.exchange (chain->getStagePlan().loudnessMeasurement
                             ? truePeakMeter.nextReading (buffer, truePeakDb.load())
                             : orvane::TruePeakMeter::idleDb);
}

void KavriProcessor::publishOutputPeaks (const juce::AudioBuffer<float>& buffer)
{
    const auto left = orvane::channelPeak (buffer, 0);
    const auto right = buffer.getNumChannels() > 1 ? orvane::channelPeak (buffer, 1) : left;
    outputPeakLeft.exchange (left);
    outputPeakRight.exchange (right);
}
