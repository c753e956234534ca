#include "dsp/tone/VoiceTone.h"

#include "dsp/chain/MacroMapping.h"

#include <algorithm>
#include <array>

namespace orvane
{
namespace
{
    // Indexed by the "mic" choice: f_hp offset, low-mid, presence, air (dB), low weight.
    constexpr std::array<MicOffsets, 15> micTable { {
        { 0.0, 0.0, 0.0, 0.0, 0.0 },     // Flat
        { 0.0, -0.4, 1.6, 2.2, 0.1 },    // Shure SM7B
        { 6.0, 0.0, -1.4, -0.6, 0.05 },  // AKG D5
        { 8.0, 0.3, 0.8, -0.8, 0.04 },   // Shure SM58
        { 10.0, -0.5, 1.2, 0.6, 0.06 },  // Shure PGA58
        { 6.0, -0.2, 0.6, 0.4, 0.07 },   // Sennheiser e835
        { 0.0, 0.0, -0.4, -1.6, 0.0 },   // DPA 2028
        { 0.0, -0.1, 0.3, -1.0, 0.0 },   // DPA d:facto
        { 5.0, -0.3, 0.9, 0.7, 0.06 },   // sE V7
        { 7.0, -0.4, 1.4, 1.0, 0.05 },   // Shure Beta 58
        { 12.0, 0.1, -0.8, -1.4, 0.03 }, // Audix OM7
        { 2.0, -0.7, 1.8, 2.4, 0.02 },   // Shure KSM 9
        { 8.0, -0.3, 0.5, 0.8, 0.05 },   // Sennheiser e945
        { 10.0, 0.1, -0.2, -0.5, 0.06 }, // Mackie EM-89D
        { 12.0, 0.2, -0.9, -0.9, 0.04 }, // AKG D7
    } };

    constexpr int shureSm58 = 3;

    constexpr std::array<float, 19> notchTable { 0.0f,    160.0f,  200.0f,  250.0f,  315.0f,  400.0f,  500.0f,
                                                 630.0f,  800.0f,  1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f,
                                                 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f };
} // namespace

const MicOffsets& micOffsets (int micIndex) noexcept
{
    return micTable[(size_t) std::clamp (micIndex, 0, (int) micTable.size() - 1)];
}

float notchFrequencyHz (int choiceIndex) noexcept
{
    return notchTable[(size_t) std::clamp (choiceIndex, 0, (int) notchTable.size() - 1)];
}

ToneTargets computeToneTargets (const VoiceToneInputs& in, const MacroAmounts& a) noexcept
{
    const auto& mic = micOffsets (in.mic);
    const auto v = in.voiceMode;
    const auto mix = in.mixMasterChain;
    const auto live = ! mix;
    const auto p = in.popFilter ? 1.0 : 0.0;

    const double sub = a.sub, detail = a.detail, smack = a.smack, air = a.air, loud = a.loud, smart = a.smart,
                 beast = a.beast;

    ToneTargets t;

    const auto base = v ? 138.0 : (mix ? 68.0 : 50.0);
    const auto venueLift = live && in.stageVenue ? 26.0 : 0.0;
    t.highPassHz = base + mic.highPassHz + venueLift - 4.0 * p;

    if (v)
    {
        t.presenceHz = 2200.0;
        t.presenceDb = 1.35 * detail + 0.9 + 0.48 * smart;
    }
    else
    {
        t.presenceHz = 2600.0;
        t.presenceDb = mix ? 1.05 * detail + 0.45 + 0.55 * smack : 2.75 * detail + 0.8 + 1.62 * smack + 1.48 * smart;
    }
    t.presenceDb += mic.presenceDb + 0.9 * p;

    const auto w = v ? 0.58 * smart + 0.6 + 0.18 * detail
                     : (mix ? 0.42 * smart + 0.35 + 0.22 * detail : 1.95 * smart + 1.0 + 0.72 * detail);
    t.lowMidDb = mic.lowMidDb - w;
    if (mix && in.mic == shureSm58)
        t.lowMidDb -= 0.5;
    t.lowMidDb -= 0.5 * p;

    const auto k = v ? 0.46 * smart + 2.05 : (mix ? 0.25 * smart + 2.35 : 0.9 * smart + 4.2);
    t.airDb = k * air + mic.airDb + p * (0.6 + 0.15 * smart);
    t.airHz = std::clamp (3400.0 * air + 7950.0, 7400.0, 12200.0);

    if (v)
    {
        t.lowBodyDb = 0.0;
    }
    else
    {
        const auto m = mix ? 0.6 : 1.5, s = mix ? 0.85 : 1.82, cap = mix ? 1.35 : 2.45;
        t.lowBodyDb = std::clamp (m * std::max (mic.lowWeight, 0.0) + s * sub + 0.42 * beast + 0.28 * loud, 0.0, cap);
    }

    return t;
}
} // namespace orvane
