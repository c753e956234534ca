// The four module switches as 0..1 factors that fade over about 20 ms, so switching dynamics,
// saturation, reverb or width never steps the sound. Chain: stepped once per piece.
#pragma once

#include "dsp/blocks/ElapsedTime.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace orvane
{
/**
    The four module switches ("dynamicson", "saturationon", "reverbon", "widthon") as 0..1
    factors that fade over about 20 ms, so a switch never steps the wet share of its module.
*/
class ModuleSwitches final
{
public:
    enum Module
    {
        dynamics,
        saturation,
        reverb,
        width,
        numModules
    };

    using States = std::array<bool, numModules>;

    /** Jumps straight to the switch positions; no fade at start-up. */
    void initialise (const States& on) noexcept;

    /** Moves every factor toward its switch by the share of the fade that n samples at this rate
        cover. */
    void step (const States& on, int numSamples, double sampleRate) noexcept;

    float factor (Module module) const noexcept { return factors[(std::size_t) module]; }

    /** A module is fully off once its switch is off and its fade has run out. */
    bool isRunning (Module module, bool switchOn) const noexcept { return switchOn || factor (module) > 0.001f; }

private:
    std::array<float, numModules> factors { 1.0f, 1.0f, 1.0f, 1.0f };

    // A reference block covers 512 / 960 of the 20 ms fade.
    static constexpr double fadeSeconds = 0.02;
    StepShareMemo<float> fadeShare { (float) std::clamp (512.0 / std::max (fadeSeconds * 48000.0, 1.0), 0.02, 1.0) };
};
} // namespace orvane
