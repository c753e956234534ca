#include "dsp/chain/ModuleSwitches.h"

#include "dsp/blocks/ElapsedTime.h"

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
    // A reference block (512 samples at 48 kHz) covers 512 / 960 of the 20 ms fade; any piece
    // moves the factors by the share its duration gives, so the fade takes the same time
    // whatever the host's block size or rate.
    const auto alpha = fadeShare (referenceblock::elapsed (numSamples, sampleRate));

    for (std::size_t i = 0; i < factors.size(); ++i)
    {
        const auto target = on[i] ? 1.0f : 0.0f;
        factors[i] += (target - factors[i]) * alpha;
    }
}
} // namespace orvane
