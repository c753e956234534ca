// Feeds arbitrary bytes to KavriProcessor::setStateInformation, as a damaged or hostile host
// project would. Besides the sanitizers' own checks, every input must leave a processor
// whose parameters are finite and whose saved state is recalled exactly by another instance:
// nothing a load accepts may be half applied or lost on the way back.

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI framework;
    KavriProcessor target;
    KavriProcessor mirror;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

[[noreturn]] void fail (const char* what, const juce::MemoryBlock* first = nullptr,
                        const juce::MemoryBlock* second = nullptr)
{
    std::fprintf (stderr, "StateFuzzer: %s\n", what);

    for (const auto* block : { first, second })
        if (block != nullptr)
            std::fprintf (stderr, "---\n%s\n", block->toString().substring (8).toRawUTF8());

    std::abort();
}

void checkParametersAreFinite (KavriProcessor& processor)
{
    for (const auto& id : orvane::parameterIds())
        if (! std::isfinite (orvane::params::readPlain (processor.apvts, id)))
            fail ("a parameter is not finite after a load");

    for (const auto& record : processor.adaptiveHit->readFingerprints())
        if (! std::isfinite (record.transient) || ! std::isfinite (record.lowRatio)
            || ! std::isfinite (record.highRatio) || ! std::isfinite (record.zcr) || record.count < 0)
            fail ("a fingerprint is not a finite, counted record after a load");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) INT_MAX)
        return 0;

    auto& h = harness();
    h.target.setStateInformation (data, (int) size);
    checkParametersAreFinite (h.target);

    juce::MemoryBlock first;
    h.target.getStateInformation (first);

    h.mirror.setStateInformation (first.getData(), (int) first.getSize());
    checkParametersAreFinite (h.mirror);

    juce::MemoryBlock second;
    h.mirror.getStateInformation (second);

    if (first != second)
        fail ("a saved state is not recalled exactly by another instance", &first, &second);

    return 0;
}
