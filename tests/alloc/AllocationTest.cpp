/*
 * Checks that processBlock makes no heap allocation once the processor has warmed up. Replacement
 * malloc, calloc, realloc, free and global new/delete forward to glibc's __libc_ entry points and
 * count each acquisition, but only while ScopedAllocationCount has set the thread-local flag on
 * the calling thread. A parameterised test drives three chain setups through blocks of varied
 * length with moving EQ trims. A second test lets analysis, calibration and learning complete
 * inside the counted stretch, and a third proves the counter sees both operator new and the
 * framework's buffers.
 */
#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Counts heap allocations made by the thread under test only: the framework's own threads
// (the message thread, the framework's helpers) may allocate whenever they like. Both
// operator new and the C allocator are counted, since the framework's buffers use malloc.
extern "C" void* __libc_malloc (std::size_t);
// The allocator's own entry points let the replacements below reach the real allocator without
// calling themselves.
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// Thread-local, so allocations made by other threads during a counted stretch are not counted.
thread_local bool countingThisThread = false;
std::atomic<int> allocationCount { 0 };

void countAllocation() noexcept
{
    if (countingThisThread)
        ++allocationCount;
}

void* allocate (std::size_t size)
{
    countAllocation();
    // A zero-size request is raised to 1 so operator new returns a usable non-null pointer; a null
    // from the allocator becomes std::bad_alloc as the language requires.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct ScopedAllocationCount
{
    ScopedAllocationCount()
    {
        // The count is reset before counting starts. The destructor only clears the flag, so the
        // test can read the total after the scope ends.
        allocationCount = 0;
        countingThisThread = true;
    }
    ~ScopedAllocationCount() { countingThisThread = false; }
};
} // namespace

extern "C" void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

// Releases are not counted; only acquisitions matter to these tests.
extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
// The sized forms are replaced too, so every delete ends in __libc_free, matching the
// __libc_malloc behind new.
void operator delete (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    __libc_free (p);
}

namespace
{
struct Setup
{
    const char* name;
    float chainMode;
    float bypass;
};

class SteadyState : public ::testing::TestWithParam<Setup>
{
};

// gtest prints a parameter through PrintTo, so failures show the setup's name instead of raw
// bytes.
void PrintTo (const Setup& s, std::ostream* os)
{
    *os << s.name;
}
} // namespace

TEST_P (SteadyState, ProcessingAllocatesNothing)
{
    const auto setup = GetParam();
    constexpr double rate = 48000.0;
    constexpr int prepared = 256;

    KavriProcessor processor;
    drivertest::set (processor, "chainmode", setup.chainMode);
    drivertest::set (processor, "lineareq", 1.0f);
    drivertest::set (processor, "gateknobon", 1.0f);
    drivertest::set (processor, "gate", 0.3f);
    drivertest::set (processor, "punchknobon", 1.0f);
    drivertest::set (processor, "inputgain", 2.0f);
    drivertest::set (processor, "eqpct", 0.8f);
    drivertest::set (processor, "antipoppct", 0.5f);
    drivertest::set (processor, "width", 0.6f);
    drivertest::set (processor, "widpct", 0.7f);
    drivertest::set (processor, "autogain", 1.0f);
    drivertest::set (processor, "speaker", 2.0f);
    drivertest::set (processor, "limpct", 0.8f);
    drivertest::set (processor, "mixmode", 2.0f); // Total Beast: the oversampled shaper in the Live chain
    drivertest::set (processor, "beastknobon", 1.0f);
    drivertest::set (processor, "beast", 0.5f);
    drivertest::set (processor, "subknobon", 1.0f);
    drivertest::set (processor, "sub", 0.5f);
    drivertest::set (processor, "airknobon", 1.0f);
    drivertest::set (processor, "air", 0.5f);
    drivertest::set (processor, "satpct", 0.6f);
    drivertest::set (processor, "dynpct", 0.3f); // multiband and glue both run
    drivertest::set (processor, "bypass", setup.bypass);
    processor.prepareToPlay (rate, prepared);

    // Varied input: hits, a NaN, silence, and host blocks of every awkward length.
    auto take = drivertest::percussiveTake (2, 48000, rate);
    take.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    take.clear (0, 20000, 3000);
    // The cycle includes 1 and 37 as well as 1000 and 4096, blocks larger than the 256 passed to
    // prepareToPlay.
    const int hostBlocks[] = { 256, 1, 37, 255, 1000, 4096, 256, 64 };

    // The user trims move every block, so the voice EQ and the linear-phase EQ redesign
    // as often as they can.
    juce::RangedAudioParameter* trims[] = { orvane::params::find (processor.apvts, "eqlow"),
                                            orvane::params::find (processor.apvts, "eqmid"),
                                            orvane::params::find (processor.apvts, "eqhigh") };

    juce::MidiBuffer midi;
    const auto processAll = [&] (juce::AudioBuffer<float>& audio)
    {
        int start = 0, index = 0;
        while (start < audio.getNumSamples())
        {
            for (int k = 0; k < 3; ++k)
                trims[k]->setValueNotifyingHost (0.5f + 0.3f * std::sin (0.7f * (float) (index + k)));
            // The last block is cut to the samples that remain.
            const auto n = juce::jmin (hostBlocks[index++ % 8], audio.getNumSamples() - start);
            // The block refers to the take's channel data from start on, without copying it.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
            start += n;
        }
    };

    auto warmUp = take;
    // The warm-up pass runs outside the counted scope, so first-time allocations are not counted.
    processAll (warmUp); // reports the latency once, settles the engines

    auto audio = take;
    {
        ScopedAllocationCount counting;
        processAll (audio);
        // Fifty more blocks at the prepared size follow the varied pass, still inside the counted
        // scope.
        for (int i = 0; i < 50; ++i)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, prepared);
            processor.processBlock (block, midi);
        }
    }
    EXPECT_EQ (allocationCount.load(), 0) << setup.name;
}

INSTANTIATE_TEST_SUITE_P (Chains, SteadyState,
                          ::testing::Values (Setup { "MixMaster", 0.0f, 0.0f }, Setup { "Live", 1.0f, 0.0f },
                                             Setup { "Bypassed", 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (CapturesAndLearning, AllocateNothingEvenWhenTheyComplete)
{
    // ANALYZE, CALIBRATE and a learn window run, and complete, inside the counted stretch:
    // their parameter writes and the fingerprint store happen on the audio thread.
    constexpr double rate = 48000.0;
    constexpr int prepared = 512;

    KavriProcessor processor;
    drivertest::set (processor, "chainmode", 1.0f);
    drivertest::set (processor, "adaptivehit", 1.0f);
    drivertest::set (processor, "adaptmix", 1.0f);
    processor.prepareToPlay (rate, prepared);

    // At 48000 Hz this is 264000 samples: 515 full blocks of 512 and a last block of 320.
    auto take = drivertest::percussiveTake (2, (int) (rate * 5.5), rate);
    juce::MidiBuffer midi;

    auto warmUp = drivertest::percussiveTake (2, 4 * prepared, rate);
    drivertest::run (processor, warmUp, prepared);

    // All three requests are made before counting starts, so their work and their completion both
    // fall inside the counted stretch.
    processor.adaptiveHit->requestLearn (1);
    processor.calibrateRequest.store (true);
    processor.analyzeRequest.store (true);
    {
        ScopedAllocationCount counting;
        for (int start = 0; start < take.getNumSamples(); start += prepared)
        {
            juce::AudioBuffer<float> block (take.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (prepared, take.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    }

    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_TRUE (processor.analyzeResultValid.load());
    EXPECT_TRUE (processor.calibrateResultValid.load());
    EXPECT_EQ (processor.adaptiveHit->readFingerprints()[0].count, 1);
}

TEST (AllocationCounter, SeesOperatorNewAndTheFrameworksBuffers)
{
    {
        ScopedAllocationCount counting;
        auto* p = new int (3);
        delete p;
    }
    // Exactly one: the new int. The delete goes through __libc_free and is not counted.
    EXPECT_EQ (allocationCount.load(), 1);

    {
        ScopedAllocationCount counting;
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
    }
    // At least one, because the buffer takes its storage through the C allocator and may allocate
    // more than once.
    EXPECT_GE (allocationCount.load(), 1);
}
