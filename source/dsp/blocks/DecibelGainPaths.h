// The two builds of the decibel-to-gain loop behind decibelsToGains, for the test that holds
// them to each other. Units: decibels in, linear gains out.
#pragma once

namespace orvane::decibelgains
{
/** The loop every x86-64 machine runs: two doubles per register. */
void baselinePath (const float* decibels, float* gains, int numSamples) noexcept;

/** True where the processor has AVX2, so widePath runs the same loop four doubles wide;
    decibelsToGains picks it there. */
bool widePathAvailable() noexcept;

/** The same operations as baselinePath in each lane (no fused multiply-add), four doubles per
    register, so the gains are the same bit for bit. Falls back to baselinePath where the wide
    build does not exist; call it only where widePathAvailable() says the processor has it. */
void widePath (const float* decibels, float* gains, int numSamples) noexcept;
} // namespace orvane::decibelgains
