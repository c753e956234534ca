// Stereo width: the side above about 235 Hz raised, decorrelated highs added, lows kept mono,
// with a correlation guard in Mix / Master. Chain: after the kick sub pulse, before the glue
// compressor. Units: width amount 0..1, blend 0..1.
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
struct PieceView;

/** What the width stage reads from one block's snapshot and mapping. */
struct WidthSettings
{
    float amount = 0.0f;        // the width macro amount W
    bool mixMasterChain = true; // the correlation guard only acts on a mix
    bool voiceMode = false;
    int beastMode = 0;           // "mixmode": 0 Transparent, 1 Small Beast, 2 Total Beast
    float blend = 0.6f;          // "widpct"
    float onFactor = 1.0f;       // the faded "widthon" switch
    bool completesWindow = true; // the piece ends an analysis window: the guard takes its correlation

    /** The width stage's settings for one piece, read from the chain's view of it. */
    static WidthSettings from (const PieceView& piece) noexcept;
};

/**
    Stereo width above 540 Hz: the lows are summed to mono, the side of the highs is raised
    above about 235 Hz and, where the side is quiet, two different all-passes add a
    decorrelated side that a mono source lacks. On a mix, a passage that is almost mono
    already is widened less, so a near-mono master does not turn phasey: the correlation is
    measured over analysis windows of fixed duration across pieces, and each window's figure
    guards the width from the piece that completes it on.
*/
class WidthStage final
{
public:
    WidthStage() = default;

    void prepare (double sampleRate);
    /** Clears the filters and the correlation window in progress; the last window's guard
        stays until the next window completes. */
    void reset() noexcept;

    /** Widens the block in place and blends it with its input by the settings' blend; the
        right channel is written only when present (a mono block reads its left sample as the
        right input). */
    void process (juce::AudioBuffer<float>& block, const WidthSettings& settings) noexcept;

    /** The same, for callers that still hand over a dry work buffer: the blend is now formed
        sample by sample and needs none. */
    void process (juce::AudioBuffer<float>& block, const WidthSettings& settings, juce::AudioBuffer<float>&) noexcept
    {
        process (block, settings);
    }

    /** The sums a correlation is made of, carried over the pieces of a window. */
    struct CorrelationSums
    {
        double lr = 0.0, ll = 0.0, rr = 0.0;

        void add (const juce::AudioBuffer<float>& block) noexcept;

        /** Normalised correlation of what was added, in [-1, 1]. */
        double correlation() const noexcept;
    };

    /** Normalised correlation of the first two channels over the block, in [-1, 1]. */
    static double correlation (const juce::AudioBuffer<float>& block) noexcept;

    /** The width amount after the correlation guard: untouched up to 0.9, then scaled so it
        is 0 just above 0.9 and back to the full amount at 0.995. */
    static float guardedAmount (float amount, double correlation) noexcept;

    /** The gain of the side above the smoother's corner: 1 + k W. */
    static float sideGain (float amount, bool voiceMode, int beastMode) noexcept;

private:
    // The 540 Hz Linkwitz-Riley splitters and the first-order all-passes (2920 Hz left,
    // 6550 Hz right), computed as the framework's LinkwitzRileyFilter and FirstOrderTPTFilter
    // compute them; states left and right.
    float splitG = 0.0f, splitR2 = 0.0f, splitH = 1.0f;
    float splitS1[2] {}, splitS2[2] {}, splitS3[2] {}, splitS4[2] {};
    float allPassG[2] {};
    float allPassS[2] {};
    float sideSmootherCoefficient = 0.0f;
    float sideSmoother = 0.0f;

    CorrelationSums correlationWindow; // the analysis window in progress
    double guardCorrelation = 0.0;     // the last complete window's; none guards before the first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidthStage)
};
} // namespace orvane
