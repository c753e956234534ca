#include "dsp/blocks/SectionTanh.h"

namespace orvane
{
namespace sectiontanh
{
    PowerTable::PowerTable() noexcept
    {
        for (int j = 0; j < 128; ++j)
        {
            const auto exact = std::exp2 ((long double) j / 128);
            head[j] = (double) exact;
            tail[j] = (double) (exact - (long double) head[j]);
        }
    }

    // Built when the library loads, never on the audio thread.
    const PowerTable powers;
} // namespace sectiontanh
} // namespace orvane
