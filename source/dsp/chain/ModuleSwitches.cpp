#include "dsp/chain/ModuleSwitches.h"

#include <algorithm>

namespace orvane
{
void ModuleSwitches::initialise (const States& on) noexcept
{
    for (std::size_t i = 0; i < factors.size(); ++i)
        factors[i] = on[i] ? 1.0f : 0.0f;
}

void ModuleSwitches::step (const States& on, int numSamples, double sampleRate) noexcept
{
    constexpr auto fadeSeconds = 0.02;
    const auto alpha = (float) std::clamp ((double) numSamples / std::max (fadeSeconds * sampleRate, 1.0), 0.02, 1.0);

    for (std::size_t i = 0; i < factors.size(); ++i)
    {
        const auto target = on[i] ? 1.0f : 0.0f;
        factors[i] += (target - factors[i]) * alpha;
    }
}
} // namespace orvane
