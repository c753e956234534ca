// The last filter design a call site made, kept with the inputs it was made from. Units: as
// the design's inputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace orvane
{
/**
    A design made once per block from a few inputs (frequency, gain, Q, the sample rate) costs
    library calls (pow, sin, cos) that short blocks repeat hundreds of times a second, while
    the inputs mostly stay where they are. The memo keeps the last design and its inputs, and
    gives the stored design back while the inputs are the same bit for bit: the same inputs
    make the same design, so nothing the filters do changes.
*/
template <typename Design, std::size_t numInputs>
class DesignMemo
{
public:
    /** The design for these inputs: the stored one when they match the last ones, else make(). */
    template <typename Make>
    const Design& get (const std::array<double, numInputs>& inputs, Make&& make) noexcept
    {
        if (! valid || std::memcmp (inputs.data(), key.data(), sizeof (key)) != 0)
        {
            design = make();
            key = inputs;
            valid = true;
        }
        return design;
    }

    /** The next get() designs anew. */
    void forget() noexcept { valid = false; }

private:
    std::array<double, numInputs> key {};
    Design design {};
    bool valid = false;
};
} // namespace orvane
