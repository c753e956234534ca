// Realtime factor of the Adaptive Hit analysis alone (features, scores, decision, learning),
// 48 kHz stereo in blocks of 256, with all three fingerprints learned so the bonus is scored.

#include "support/BenchSupport.h"

#include "dsp/analysis/AdaptiveHitState.h"

#include <cmath>
#include <vector>

namespace
{
void adaptiveHitAnalysis (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int length = 48000;
    constexpr int blockSize = 256;

    std::vector<float> left (length), right (length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) (i % 6000) / sampleRate;
        left[(size_t) i] = (float) (0.8 * std::exp (-t * 30.0) * std::sin (2.0 * 3.141592653589793 * 60.0 * t));
        right[(size_t) i] = 0.9f * left[(size_t) i];
    }

    orvane::AdaptiveHitState hits;
    hits.prepare (sampleRate);
    hits.replaceFingerprints ({ orvane::HitFingerprint { 3, 0.03f, 0.78f, 0.22f, 0.0025f },
                                orvane::HitFingerprint { 2, 0.1f, 0.45f, 0.55f, 0.05f },
                                orvane::HitFingerprint { 1, 0.05f, 0.1f, 0.9f, 0.5f } });

    for (auto _ : state)
    {
        for (int start = 0; start < length; start += blockSize)
        {
            hits.beginAnalysedBlock();
            benchmark::DoNotOptimize (hits.analyse (left.data() + start, right.data() + start, blockSize));
        }
    }

    orvane::bench::setRealtimeFactor (state, length / sampleRate);
}
} // namespace

BENCHMARK (adaptiveHitAnalysis)->Unit (benchmark::kMillisecond);
