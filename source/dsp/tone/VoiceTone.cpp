#include "dsp/tone/VoiceTone.h"

#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"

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

    /** The tone curve's tuning for one way the chain runs: voice mode (in either chain), or
        the Mix / Master or Live Performance chain. Each term is a line in the macro amounts. */
    struct ToneVoicing
    {
        double highPassBaseHz;
        double presenceHz;
        double presencePerDetail, presenceDb, presencePerSmack, presencePerSmart; // presence peak, dB
        double lowMidCutPerSmart, lowMidCutDb, lowMidCutPerDetail;                // taken off the 400 Hz peak
        double airPerSmart, airDbPerAir;                                          // the air shelf's dB per air amount
        bool lowBody; // voice mode leaves the 96 Hz peak flat
        double lowBodyPerMicWeight, lowBodyPerSub, lowBodyCapDb;
    };

    // clang-format off
    constexpr ToneVoicing voiceVoicing     { 138.0, 2200.0, 1.35, 0.9,  0.0,  0.48, 0.58, 0.6,  0.18, 0.46, 2.05, false, 0.0, 0.0,  0.0 };
    constexpr ToneVoicing mixMasterVoicing { 68.0,  2600.0, 1.05, 0.45, 0.55, 0.0,  0.42, 0.35, 0.22, 0.25, 2.35, true,  0.6, 0.85, 1.35 };
    constexpr ToneVoicing liveVoicing      { 50.0,  2600.0, 2.75, 0.8,  1.62, 1.48, 1.95, 1.0,  0.72, 0.9,  4.2,  true,  1.5, 1.82, 2.45 };
    // clang-format on

    // The Stage venue lifts the Live chain's high-pass; a pop filter lowers it and adds presence
    // and air; the SM58 in Mix / Master takes a little more off the low mids.
    constexpr double stageHighPassLiftHz = 26.0;

    constexpr std::array<float, 19> notchTable { 0.0f,    160.0f,  200.0f,  250.0f,  315.0f,  400.0f,  500.0f,
                                                 630.0f,  800.0f,  1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f,
                                                 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f };
} // namespace

VoiceToneInputs VoiceToneInputs::from (const PieceView& piece) noexcept
{
    VoiceToneInputs in;
    in.voiceMode = piece.snapshot.voiceMode;
    in.mixMasterChain = piece.flags.mixMasterChain;
    in.stageVenue = ! piece.flags.homeVenue;
    in.popFilter = piece.snapshot.popFilter;
    in.mic = piece.snapshot.mic;
    return in;
}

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
    const auto live = ! in.mixMasterChain;
    const auto& voicing = in.voiceMode ? voiceVoicing : (live ? liveVoicing : mixMasterVoicing);
    const auto p = in.popFilter ? 1.0 : 0.0;

    const double sub = a.sub, detail = a.detail, smack = a.smack, air = a.air, loud = a.loud, smart = a.smart,
                 beast = a.beast;

    ToneTargets t;

    const auto venueLift = live && in.stageVenue ? stageHighPassLiftHz : 0.0;
    t.highPassHz = voicing.highPassBaseHz + mic.highPassHz + venueLift - 4.0 * p;

    t.presenceHz = voicing.presenceHz;
    t.presenceDb = voicing.presencePerDetail * detail + voicing.presenceDb + voicing.presencePerSmack * smack
                   + voicing.presencePerSmart * smart;
    t.presenceDb += mic.presenceDb + 0.9 * p;

    const auto lowMidCut =
        voicing.lowMidCutPerSmart * smart + voicing.lowMidCutDb + voicing.lowMidCutPerDetail * detail;
    t.lowMidDb = mic.lowMidDb - lowMidCut;
    if (! live && in.mic == shureSm58)
        t.lowMidDb -= 0.5;
    t.lowMidDb -= 0.5 * p;

    const auto airDbPerAir = voicing.airPerSmart * smart + voicing.airDbPerAir;
    t.airDb = airDbPerAir * air + mic.airDb + p * (0.6 + 0.15 * smart);
    t.airHz = std::clamp (3400.0 * air + 7950.0, 7400.0, 12200.0);

    t.lowBodyDb = voicing.lowBody ? std::clamp (voicing.lowBodyPerMicWeight * std::max (mic.lowWeight, 0.0)
                                                    + voicing.lowBodyPerSub * sub + 0.42 * beast + 0.28 * loud,
                                                0.0, voicing.lowBodyCapDb)
                                  : 0.0;

    return t;
}
} // namespace orvane
