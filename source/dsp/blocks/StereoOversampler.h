// Four times the sample rate and back, for the stages that shape or measure above the base rate
// (the output limiter, the Beast saturator, the true-peak meter): two 2x stages of half-band
// polyphase all-pass IIR filters. Units: plain sample values; latency in base-rate samples.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace orvane
{
namespace halfband
{
    /** Four floats. Inside a stage: the left and right channel of the direct branch, then of
        the delayed one. Up-sampled frames: two consecutive frames, left, right, left, right. */
    using Lanes = float __attribute__ ((vector_size (16)));

    /** The all-pass coefficients of each branch of each stage, in the order the signal meets
        them: the framework's design for the transition widths and stopbands the oversampler
        below is described with. */
    inline constexpr float firstUpDirect[] = { 4.572814703e-02f, 3.325011134e-01f, 6.632020473e-01f, 9.338558316e-01f };
    inline constexpr float firstUpDelayed[] = { 1.680875421e-01f, 5.044857264e-01f, 8.037808537e-01f };
    inline constexpr float secondUpDirect[] = { 5.423077941e-02f, 3.987969756e-01f, 8.629178405e-01f };
    inline constexpr float secondUpDelayed[] = { 1.996995807e-01f, 6.210968494e-01f };
    inline constexpr float secondDownDirect[] = { 7.076594979e-02f, 5.131675601e-01f };
    inline constexpr float secondDownDelayed[] = { 2.578530908e-01f, 8.173173666e-01f };
    inline constexpr float firstDownDirect[] = { 5.421752483e-02f, 3.830873370e-01f, 7.487209439e-01f };
    inline constexpr float firstDownDelayed[] = { 1.967979670e-01f, 5.731363893e-01f, 9.142937064e-01f };

    /** One Lanes per section: the direct branch's coefficient in lanes 0 and 1, the delayed
        branch's in lanes 2 and 3 (0 where the delayed branch has one section fewer). */
    template <std::size_t numDirect, std::size_t numDelayed>
    constexpr std::array<Lanes, numDirect> pairBranches (const float (&direct)[numDirect],
                                                         const float (&delayed)[numDelayed]) noexcept
    {
        static_assert (numDirect == numDelayed || numDirect == numDelayed + 1);
        std::array<Lanes, numDirect> lanes {};
        for (std::size_t k = 0; k < numDirect; ++k)
        {
            const auto d = direct[k];
            const auto e = k < numDelayed ? delayed[k] : 0.0f;
            lanes[k] = Lanes { d, d, e, e };
        }
        return lanes;
    }
} // namespace halfband

/**
    A stereo 4x oversampler made of two 2x stages. Each stage is a half-band low-pass built
    from two cascades of all-pass sections in z^-2, the direct branch and the delayed branch:
    going up, each input sample feeds both branches, the direct one giving the even output
    sample and the delayed one the odd; going down, the even samples feed the direct branch,
    the odd ones the delayed branch, and each output is half the sum of the direct branch's
    result and the delayed branch's previous one.

    The filters are the framework's half-band polyphase IIR oversampler at its maximum
    quality (transition width 0.05 up and 0.06 down, stopband -90 and -75 dB for the first
    stage; 0.10 and 0.12, -80 and -65 dB for the second): the same all-pass coefficients, the
    same operations in the same order, and the same flush of states within 1e-8 of zero to
    zero at the end of every call, so it gives the framework's samples to the bit. What differs is
    the layout: one register of four floats carries the left and right channel of both
    branches, the section counts are constants, and both stages run in one pass.

    Up-sampling and down-sampling are separate calls: a shaping stage changes the up-sampled
    frames in place between the two, a meter only up-samples. A mono block (no right channel)
    runs the left lanes and leaves the right channel's filter states as they were.
*/
class StereoOversampler final
{
public:
    using Lanes = halfband::Lanes;

    static constexpr int factor = 4;

    /** The delay of up- and down-sampling together at low frequencies, in base-rate samples,
        whatever the sample rate (the filters are designed relative to it): the figure the
        framework's oversampler gives for the same filters. */
    static constexpr float latencyInSamples() noexcept { return 4.4326725006103515625f; }

    StereoOversampler() = default;

    /** Sizes the up-sampled buffer for blocks of up to maximumBlockSize samples and clears the states. */
    void prepare (int maximumBlockSize);
    void reset() noexcept;

    /** The longest block the up-sampled buffer holds; 0 before prepare. */
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    /**
        Up-samples numSamples samples (at most the prepared size) of left and right, or of left
        alone when right is null. Returns the 4 x numSamples up-sampled frames as 2 x numSamples
        Lanes, each holding two frames (left, right, left, right), in time order; they stay
        valid, and may be changed in place, until the next call.
    */
    Lanes* processUp (const float* left, const float* right, int numSamples) noexcept;

    /**
        The same, with the input given frame by frame: source (i) returns sample i of the block
        as Lanes (left, right, left, right), so a stage can filter its input in the same pass.
        In mono the right lanes of the source are not used.
    */
    template <typename Source>
    Lanes* processUp (int numSamples, bool stereo, Source&& source) noexcept
    {
        numSamples = clampToPrepared (numSamples);

        auto first = firstUp;
        auto second = secondUp;
        auto* out = frames.data();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto pair = runBranches<true> (source (i), firstUpAlpha, first);
            out[2 * i] = runBranches<true> (__builtin_shufflevector (pair, pair, 0, 1, 0, 1), secondUpAlpha, second);
            out[2 * i + 1] =
                runBranches<true> (__builtin_shufflevector (pair, pair, 2, 3, 2, 3), secondUpAlpha, second);
        }

        keepStates (firstUp, first, stereo);
        keepStates (secondUp, second, stereo);
        return out;
    }

    /**
        Down-samples the 4 x numSamples frames that the last processUp left (changed in place or
        not) into numSamples samples of left and right, or of left alone when right is null.
    */
    void processDown (float* left, float* right, int numSamples) noexcept;

    /** The same for frames another oversampler's processUp gave, through this one's own
        down-sampling filters: a second path down from the same up-sampled signal. */
    void processDown (const Lanes* upsampledFrames, float* left, float* right, int numSamples) noexcept;

    /** Takes over another oversampler's filter states, so a path that starts running
        continues from where one fed with (nearly) the same signal is, instead of from silence. */
    void copyStatesFrom (const StereoOversampler& other) noexcept;

private:
    static constexpr auto firstUpAlpha = halfband::pairBranches (halfband::firstUpDirect, halfband::firstUpDelayed);
    static constexpr auto secondUpAlpha = halfband::pairBranches (halfband::secondUpDirect, halfband::secondUpDelayed);
    static constexpr auto secondDownAlpha =
        halfband::pairBranches (halfband::secondDownDirect, halfband::secondDownDelayed);
    static constexpr auto firstDownAlpha =
        halfband::pairBranches (halfband::firstDownDirect, halfband::firstDownDelayed);

    template <std::size_t numSections>
    using States = std::array<Lanes, numSections>;

    /**
        x through every section of both branches: y = a x + s, s = x - a y, section after
        section. With delayedIsShorter the last section belongs to the direct branch alone, and
        lanes 2 and 3 come out as they went in.
    */
    template <bool delayedIsShorter, std::size_t numSections>
    static inline __attribute__ ((always_inline)) Lanes
    runBranches (Lanes x, const std::array<Lanes, numSections>& alpha, States<numSections>& state) noexcept
    {
        for (std::size_t k = 0; k < numSections; ++k)
        {
            const auto y = alpha[k] * x + state[k];
            state[k] = x - alpha[k] * y;
            if (delayedIsShorter && k + 1 == numSections)
                x = __builtin_shufflevector (y, x, 0, 1, 6, 7);
            else
                x = y;
        }
        return x;
    }

    /** Stores the states after a call: the right lanes stay as they were after a mono block,
        and states within 1e-8 of zero are flushed to zero. */
    template <std::size_t numSections>
    static void keepStates (States<numSections>& kept, const States<numSections>& updated, bool stereo) noexcept
    {
        for (std::size_t k = 0; k < numSections; ++k)
            kept[k] = flushTiny (stereo ? updated[k] : keepRight (updated[k], kept[k]));
    }

    /** Lanes 0 and 2 (left) from updated, 1 and 3 (right) from previous. */
    static Lanes keepRight (Lanes updated, Lanes previous) noexcept
    {
        return __builtin_shufflevector (updated, previous, 0, 5, 2, 7);
    }

    static Lanes flushTiny (Lanes s) noexcept;
    int clampToPrepared (int numSamples) const noexcept;

    States<firstUpAlpha.size()> firstUp {};
    States<secondUpAlpha.size()> secondUp {};
    States<secondDownAlpha.size()> secondDown {};
    States<firstDownAlpha.size()> firstDown {};
    Lanes secondDownHeld {}, firstDownHeld {}; // each stage's previous delayed-branch result, in lanes 0 and 1

    std::vector<Lanes> frames;
    int maximumBlockSize = 0;
};
} // namespace orvane
