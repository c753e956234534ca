// The reverb engine behind the Live room and the Flavour hall: predelay, diffusers and an
// eight-line feedback delay network; adds its tail onto the block.
// Units: decay in seconds, predelay in ms, damping and cuts in Hz, wet and width 0..1.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace orvane
{
/**
    The reverb engine behind both the Live room and the Flavour hall: a predelay, six series
    all-pass diffusers and an eight-line feedback delay network mixed by an 8x8 Hadamard
    matrix, with damping in the loop and a low-cut / tone / high-cut chain on the tail.

    It works as a send and return: process() adds the wet tail onto the block in place.
    Every buffer is sized in prepare(); process() neither allocates nor waits.
*/
class ModernReverb final
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 6;

    /** The per-instance voicing; the defaults are the plain engine's. */
    struct Settings
    {
        float maximumDecaySeconds = 8.0f;
        float maximumFeedback = 0.93f;
        float dampingScale = 1.0f;
        float decayScale = 1.0f;
        float loopGain = 0.962f;
        float toneOffsetHz = 0.0f;
        float monoShare = 0.7f;
        float spread = 0.3f;
        float widthOffset = 0.0f;
    };

    ModernReverb();

    /** Sizes every line for the rate and the room size (clamped to 0.6..1.8) and clears it.
        Message thread, audio stopped. */
    void prepare (double sampleRate, int blockSize, float size);

    /** Clears the tail and the output filters; the targets and the size stay. */
    void reset() noexcept;

    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    /** New targets, clamped to their ranges; process() glides toward them per sample. */
    void setParameters (float decaySeconds, float predelayMs, float dampingHz, float lowCutHz,
                        float highCutHz) noexcept;

    /** Adds the tail to channel 0 (and 1 when present). A wet level and a smoothed wet level
        both at or below 0.0001 leave the block and the engine untouched. */
    void process (juce::dsp::AudioBlock<float>& block, float wet, float width) noexcept;

    /** The loop feedback that makes the tail fall by 60 dB in decaySeconds, before the clamp:
        the tail comes round the network once per meanLoopDelaySamples and is scaled by
        feedback x loopGain on every pass. */
    static double feedbackForDecay (double decaySeconds, double sampleRate, double meanLoopDelaySamples,
                                    double loopGain) noexcept;

    // Read-outs for the stage and for tests.
    double getSampleRate() const noexcept { return sampleRate; }
    float getSize() const noexcept { return size; }
    int getLineLength (int line) const noexcept { return lineLength[(size_t) line]; }
    int getDiffuserLength (int index) const noexcept { return diffusers[(size_t) index].length; }
    int getPredelayBufferLength() const noexcept { return (int) predelayBuffer.size(); }
    double getMeanLoopDelaySamples() const noexcept; // harmonic mean of the tap delays
    float getFeedbackTarget() const noexcept { return feedbackTarget; }
    float getPredelayTarget() const noexcept { return predelayTarget; }
    float getDampingTarget() const noexcept { return dampingTarget; }
    float getLowCutTarget() const noexcept { return lowCutTarget; }
    float getToneTarget() const noexcept { return toneTarget; }
    float getHighCutTarget() const noexcept { return highCutTarget; }
    bool isHighCutEnabled() const noexcept { return highCutEnabled; }
    float getHighCutMix() const noexcept { return highCutMix; }
    float getSmoothedWet() const noexcept { return wet; }

private:
    struct Diffuser
    {
        int offset = 0; // start in diffuserMemory
        int length = 8;
        int index = 0;
        float gain = 0.65f;
    };

    void clearState() noexcept;
    void updateTapWeights() noexcept;

    // The three passes of process(), over at most one scratch buffer of samples.
    void predelayAndSmooth (const float* left, const float* right, int numSamples) noexcept;
    void diffuse (int numSamples) noexcept;
    void runNetwork (float* left, float* right, int numSamples, float wetTarget, float widthTarget) noexcept;

    double sampleRate = 44100.0;
    float size = 1.0f;
    Settings settings;

    // The feedback delay network: all eight lines in one block of memory. Positions are
    // absolute indices into it; line j wraps within lineStart[j] .. lineStart[j] + lineLength[j].
    std::vector<float> lineMemory;
    alignas (16) std::array<int, numLines> lineStart {};
    alignas (16) std::array<int, numLines> lineLength {};
    alignas (16) std::array<int, numLines> writePosition {};
    alignas (16) std::array<int, numLines> readPosition {};  // the older sample of each tap's pair
    alignas (16) std::array<float, numLines> tapFraction {}; // weight of the newer sample of the pair
    alignas (16) std::array<float, numLines> dampState {};

    std::vector<float> predelayBuffer;
    int predelayWriteIndex = 0;
    float predelay = 0.0f, predelayTarget = 0.0f;

    float feedback = 0.6f, feedbackTarget = 0.6f;
    float damping = 0.2f, dampingTarget = 0.2f;
    float lowCut = 0.02f, lowCutTarget = 0.02f;
    float tone = 0.2f, toneTarget = 0.2f;
    float highCut = 1.0f, highCutTarget = 1.0f;
    float highCutMix = 0.0f;
    bool highCutEnabled = false;

    // Output filter states per side: low cut, 0.095 smoother, tone, high cut, 0.085 smoother.
    std::array<float, 2> lowCutState {}, bodyState {}, toneState {}, highCutState {}, finalState {};

    std::vector<float> diffuserMemory;
    std::array<Diffuser, numDiffusers> diffusers {};

    std::vector<float> networkInput; // one block of the diffused send, sized in prepare

    // The line samples one stretch of the network reads (the newer sample of every tap, eight
    // per sample) and the ones it writes back, sample-major; sized in prepare.
    std::vector<float> tapScratch, feedScratch;
    std::vector<float> returnScratch; // the stereo taps of the stretch, left and right per sample
    int longestStretch = 1;           // no line reads within a stretch what the stretch writes into it

    float inputSmoother = 0.0f;
    float wet = 0.0f;
    float width = 1.0f;

    // The stereo taps with the mono share folded in: T = sum of weight x line output.
    alignas (16) std::array<float, numLines> leftTapWeight {};
    alignas (16) std::array<float, numLines> rightTapWeight {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernReverb)
};
} // namespace orvane
