#include "dsp/output/TruePeakHold.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
TruePeakHold::Timing TruePeakHold::timingAt (double sampleRate) noexcept
{
    Timing t;
    const auto rate = std::max (1.0, sampleRate);
    t.attack = std::max (1, (int) std::lround (attackSeconds * rate));
    t.hold = std::max (1, (int) std::lround (holdSeconds * rate));
    // The gain applied to a sample is computed once the window has seen attack - 1 + hold
    // needs after it, and those trail the input by the detector's delay.
    t.delay = TruePeakDetector::latencySamples + t.attack - 1 + t.hold;
    return t;
}

int TruePeakHold::latencyAt (double sampleRate) noexcept
{
    return timingAt (sampleRate).delay;
}

void TruePeakHold::prepare (double sampleRate, int maximumBlockSize)
{
    detector.prepare (sampleRate, maximumBlockSize);

    const auto t = timingAt (sampleRate);
    attack = t.attack;
    window = t.attack + 2 * t.hold;
    delay = t.delay;
    releaseCoefficient = 1.0 - std::exp (-1.0 / (releaseSeconds * std::max (1.0, sampleRate)));

    lineLeft.assign ((size_t) delay, 0.0f);
    lineRight.assign ((size_t) delay, 0.0f);
    queueNeed.assign ((size_t) window + 1, 1.0f);
    queueSample.assign ((size_t) window + 1, 0);
    averageLine.assign ((size_t) attack, 1.0f);
    reset();
}

void TruePeakHold::reset() noexcept
{
    detector.reset();
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    linePosition = 0;
    clearGainState();
}

void TruePeakHold::clearGainState() noexcept
{
    queueFront = queueSize = 0;
    sampleCount = 0;
    release = 1.0;
    std::fill (averageLine.begin(), averageLine.end(), 1.0f);
    averagePosition = 0;
    averageSum = (double) attack;
    belowOne = 0;
    lastGain = 1.0f;
}

namespace
{
    /** Delays x by the line (delay samples long, read and written from position on) and
        scales what comes out by gains (none: by 1), in runs that stop where the line wraps. */
    void delayAndScale (float* x, float* line, int delay, int position, const float* gains, int n) noexcept
    {
        for (int i = 0; i < n;)
        {
            const auto run = std::min (n - i, delay - position);
            auto* __restrict out = x + i;
            auto* __restrict slot = line + position;
            if (gains != nullptr)
            {
                const auto* __restrict g = gains + i;
                for (int k = 0; k < run; ++k)
                {
                    const auto delayed = slot[k];
                    slot[k] = out[k];
                    out[k] = g[k] * delayed;
                }
            }
            else
            {
                for (int k = 0; k < run; ++k)
                {
                    const auto delayed = slot[k];
                    slot[k] = out[k];
                    out[k] = delayed;
                }
            }
            i += run;
            position = position + run == delay ? 0 : position + run;
        }
    }
} // namespace

// Called once per sample while the hold works: inlined into the loop that calls it.
[[gnu::always_inline]] inline double TruePeakHold::nextAverageSum (float need) noexcept
{
    const auto capacity = (int) queueNeed.size();
    const auto wrap = [capacity] (int i) { return i >= capacity ? i - capacity : i; };
    const auto now = sampleCount++;

    // The least need over the last `window` samples: needs at or above a newer one can never
    // be the least again, so they leave from the back; the front leaves when it is too old.
    while (queueSize > 0)
    {
        const auto back = wrap (queueFront + queueSize - 1);
        if (queueNeed[(size_t) back] < need)
            break;
        --queueSize;
    }
    const auto slot = wrap (queueFront + queueSize);
    queueNeed[(size_t) slot] = need;
    queueSample[(size_t) slot] = now;
    ++queueSize;
    if (queueSample[(size_t) queueFront] <= now - window)
    {
        queueFront = wrap (queueFront + 1);
        --queueSize;
    }
    const auto least = (double) queueNeed[(size_t) queueFront];

    // Down at once, back up with the release; within a millionth of the least it arrives.
    if (least <= release)
        release = least;
    else
    {
        release += releaseCoefficient * (least - release);
        if (least - release < 1.0e-6)
            release = least;
    }

    // The average over the attack: a straight slide down to each need, never above it.
    auto& oldest = averageLine[(size_t) averagePosition];
    const auto entry = (float) release;
    belowOne += (entry < 1.0f ? 1 : 0) - (oldest < 1.0f ? 1 : 0);
    averageSum += (double) entry - (double) oldest;
    oldest = entry;
    averagePosition = averagePosition + 1 == attack ? 0 : averagePosition + 1;

    if (belowOne == 0)
        averageSum = (double) attack; // no drift survives a stretch without an over
    return averageSum;
}

void TruePeakHold::process (float* left, float* right, int numSamples, float ceiling, bool holding) noexcept
{
    if (delay == 0 || numSamples <= 0)
        return;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* l = left + start;
        auto* r = right != nullptr ? right + start : nullptr;

        auto idle = ! holding;
        if (holding)
        {
            detector.localPeaks (l, r, n, peaks.data(), ceiling);

            // Nothing over the ceiling in this piece and nothing still held from before: the
            // gain stays exactly 1 throughout, and the needs of 1 leave the window as they are.
            auto overs = 0;
            for (int i = 0; i < n; ++i)
                overs += peaks[(size_t) i] > ceiling ? 1 : 0;
            idle = overs == 0 && release == 1.0 && belowOne == 0
                   && (queueSize == 0 || queueNeed[(size_t) queueFront] >= 1.0f);
            if (idle)
            {
                queueSize = 0;
                sampleCount += n;
                lastGain = 1.0f;
            }
        }
        else
        {
            detector.skip (l, r, n);
        }

        // The gains replace the figures they come from: the average's sums one by one (each
        // needs the one before it), then the divisions, which do not, side by side.
        if (! idle)
        {
            std::array<double, chunkSize> sums;
            for (int i = 0; i < n; ++i)
            {
                const auto peak = peaks[(size_t) i];
                sums[(size_t) i] = nextAverageSum (peak > ceiling ? ceiling / peak : 1.0f);
            }
            const auto length = (double) attack;
            for (int i = 0; i < n; ++i)
                peaks[(size_t) i] = (float) std::min (1.0, sums[(size_t) i] / length);
            lastGain = peaks[(size_t) n - 1];
        }

        const auto* gains = idle ? nullptr : peaks.data();
        delayAndScale (l, lineLeft.data(), delay, linePosition, gains, n);
        if (r != nullptr)
            delayAndScale (r, lineRight.data(), delay, linePosition, gains, n);
        linePosition = (linePosition + n) % delay;

        if (! holding)
            clearGainState();
    }
}
} // namespace orvane
