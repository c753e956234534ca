#include "dsp/dynamics/MultibandDynamics.h"

namespace orvane
{
namespace
{
    float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }
} // namespace

void MultibandDynamics::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const auto blockSize = juce::jmax (1, maximumBlockSize);
    const juce::dsp::ProcessSpec stereo { sampleRate, (juce::uint32) blockSize, 2 };

    for (auto& compressor : compressors)
        compressor.prepare (stereo);
    for (auto& limiter : limiters)
        limiter.prepare (stereo);
    for (auto& band : bands)
        band.setSize (2, blockSize, false, true, false);

    // Every preparation starts from the same settings, so a re-prepared engine behaves as a
    // new one (the limiters' output gain ramps from whatever settings they were last given).
    designedLowHz = designedHighHz = -1.0;
    dynamicsApplied = false;
    apply (settingsFor (Inputs {}));
    for (auto& limiter : limiters)
        limiter.reset();
    reset();
}

void MultibandDynamics::reset() noexcept
{
    for (auto* filter : { &lowPass1, &highPass1, &lowPass2, &highPass2 })
        filter->reset();
}

MultibandDynamics::Settings MultibandDynamics::settingsFor (const Inputs& in) noexcept
{
    const auto mm = in.mixMasterChain;
    const auto v = in.voiceMode;
    const auto home = in.homeVenue || mm;
    const auto smartL = mm ? 0.0f : in.smart;
    const auto x = mm ? 0.62f : 1.0f;
    const auto s = mm ? 0.52f : 1.0f;
    const auto lx = x * in.loud;
    const auto vj = v ? 0.62f : (mm ? 0.35f : 1.1f);

    Settings out;
    out.limitersEnabled = ! mm;
    out.crossoverLowHz = v ? 180.0 : 160.0;
    out.crossoverHighHz = v ? 3200.0 : 2900.0;

    auto& lo = out.compressors[low];
    lo.thresholdDb = mm ? -22.0f + 3.5f * lx : -24.0f + 7.2f * lx;
    lo.ratio = clampTo (s * (1.18f + 0.52f * lx + 0.22f * vj * in.beast), 1.12f, mm ? 2.05f : 3.35f);
    lo.attackMs = mm ? 42.0f : (v ? 28.0f : 40.0f);
    lo.releaseMs = mm ? 220.0f : (home ? 198.0f : 170.0f);

    auto& mi = out.compressors[mid];
    mi.thresholdDb = mm ? -24.0f + 8.0f * lx : -25.0f + 11.5f * lx;
    mi.ratio = clampTo (s * (1.28f + 0.72f * lx + 0.38f * smartL + 0.24f * vj * in.beast + 0.10f * in.smack), 1.1f,
                        mm ? 2.25f : 3.85f);
    mi.attackMs = mm ? 18.0f : (v ? 12.0f : 22.0f - 14.2f * in.smack);
    mi.releaseMs = mm ? 165.0f : (home ? 142.0f : 120.0f);

    auto& hi = out.compressors[high];
    hi.thresholdDb = mm ? -23.0f + 8.0f * lx : -24.0f + 12.0f * lx;
    hi.ratio = clampTo (s * (1.32f + 0.88f * lx + 0.55f * smartL + 0.48f * in.detail), 1.1f, mm ? 2.45f : 4.55f);
    if (mm)
        hi.ratio = juce::jmin (hi.ratio, 1.22f + 0.4f * lx);
    hi.attackMs = mm ? 8.5f : (v ? 4.2f : 3.15f);
    hi.releaseMs = mm ? 145.0f : 86.0f;

    const auto base = in.lookahead <= 0 ? -1.0f : (in.lookahead == 1 ? -1.8f : -2.8f);
    out.limiters[low] = { base - 0.8f, 70.0f + 70.0f * in.sub };
    out.limiters[mid] = { base, 50.0f };
    out.limiters[high] = { base - 0.4f, 45.0f };

    if (mm)
        out.bandGains = { 1.0f + 0.12f * in.sub, 1.0f + 0.12f * in.detail, 1.0f + 0.10f * in.detail + 0.06f * in.air };
    else if (v)
        out.bandGains = { 1.0f + 0.2f * in.sub, 1.0f + 0.18f * in.detail + 0.04f * in.beast,
                          1.0f + 0.16f * in.detail + 0.10f * in.air };
    else
        out.bandGains = { 1.0f + 0.52f * in.sub + 0.22f * in.beast,
                          1.0f + 0.38f * in.detail + 0.30f * in.smack + 0.12f * in.beast,
                          1.0f + 0.30f * in.detail + 0.15f * in.smart + 0.16f * in.air + 0.05f * in.beast };
    return out;
}

void MultibandDynamics::apply (const Settings& settings) noexcept
{
    const auto previous = current;
    const auto force = ! dynamicsApplied;
    current = settings;
    dynamicsApplied = true;

    // The crossovers only change with the sample rate and voice mode; redesign them then.
    if (settings.crossoverLowHz != designedLowHz)
    {
        lowPass1.setCoefficients (bilinear::lowPass (sampleRate, settings.crossoverLowHz, crossoverQ));
        highPass1.setCoefficients (bilinear::highPass (sampleRate, settings.crossoverLowHz, crossoverQ));
        designedLowHz = settings.crossoverLowHz;
    }
    if (settings.crossoverHighHz != designedHighHz)
    {
        lowPass2.setCoefficients (bilinear::lowPass (sampleRate, settings.crossoverHighHz, crossoverQ));
        highPass2.setCoefficients (bilinear::highPass (sampleRate, settings.crossoverHighHz, crossoverQ));
        designedHighHz = settings.crossoverHighHz;
    }

    // The framework's setters each recompute their ballistics (and the limiters their whole
    // two-stage design), so only values that changed are handed on; the result is the same.
    for (size_t b = 0; b < numBands; ++b)
    {
        const auto& c = settings.compressors[b];
        const auto& was = previous.compressors[b];
        auto& compressor = compressors[b];
        if (force || c.thresholdDb != was.thresholdDb)
            compressor.setThreshold (c.thresholdDb);
        if (force || c.ratio != was.ratio)
            compressor.setRatio (c.ratio);
        if (force || c.attackMs != was.attackMs)
            compressor.setAttack (c.attackMs);
        if (force || c.releaseMs != was.releaseMs)
            compressor.setRelease (c.releaseMs);

        // Kept current even while the limiters sit out, so switching chains picks them up set.
        const auto& l = settings.limiters[b];
        if (force || l.thresholdDb != previous.limiters[b].thresholdDb)
            limiters[b].setThreshold (l.thresholdDb);
        if (force || l.releaseMs != previous.limiters[b].releaseMs)
            limiters[b].setRelease (l.releaseMs);
    }
}

void MultibandDynamics::process (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = juce::jmin (block.getNumSamples(), bands[low].getNumSamples());
    if (numChannels == 0 || numSamples == 0)
        return;

    // Split: low = LP1 (x), mid = LP2 (HP1 (x)), high = HP2 (HP1 (x)), both channels at once.
    // Each section runs over the whole block, the same cascade as sample by sample.
    const auto* x0 = block.getReadPointer (0);
    const auto* x1 = block.getReadPointer (numChannels - 1);
    auto* const* lo = bands[low].getArrayOfWritePointers();
    auto* const* mi = bands[mid].getArrayOfWritePointers();
    auto* const* hi = bands[high].getArrayOfWritePointers();

    lowPass1.process (x0, x1, lo[0], lo[1], numSamples);
    highPass1.process (x0, x1, hi[0], hi[1], numSamples); // the upper part, split again below
    lowPass2.process (hi[0], hi[1], mi[0], mi[1], numSamples);
    highPass2.process (hi[0], hi[1], hi[0], hi[1], numSamples);

    for (size_t b = 0; b < numBands; ++b)
    {
        auto bandBlock = juce::dsp::AudioBlock<float> (bands[b]).getSubBlock (0, (size_t) numSamples);
        const juce::dsp::ProcessContextReplacing<float> context (bandBlock);
        compressors[b].process (context);
        if (current.limitersEnabled)
            limiters[b].process (context);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getWritePointer (ch);
        juce::FloatVectorOperations::copyWithMultiply (out, bands[low].getReadPointer (ch), current.bandGains[low],
                                                       numSamples);
        juce::FloatVectorOperations::addWithMultiply (out, bands[mid].getReadPointer (ch), current.bandGains[mid],
                                                      numSamples);
        juce::FloatVectorOperations::addWithMultiply (out, bands[high].getReadPointer (ch), current.bandGains[high],
                                                      numSamples);
    }
}
} // namespace orvane
