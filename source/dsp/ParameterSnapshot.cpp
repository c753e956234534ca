/*
 * Turns host parameter values into a plain snapshot that the audio code can read, and derives from
 * that snapshot which stages run. ParameterReader resolves each identifier to its atomic value
 * pointer once, at construction. After that, read fills every snapshot field through four helpers:
 * raw value, on/off flag, clamped choice and clamped fraction. Each helper substitutes a per-field
 * fallback when the parameter is missing or its value is not finite. deriveFlags then combines the
 * snapshot's modes into the chain's on/off switches.
 */
#include "ParameterSnapshot.h"

#include <cmath>
#include <iterator>

namespace orvane
{
// Example: chainMode 0, eqOn on and wildcardMode off give linearPhaseEqActive even with linearEq
// off. The same settings turn antiFeedbackActive off whatever the antiFeedback setting is, and
// turn loudness metering on whenever outputTarget is 1 or more.
ChainFlags deriveFlags (const ParameterSnapshot& s) noexcept
{
    ChainFlags f;
    f.mixMasterChain = s.chainMode < 1;
    // Wildcard with hybrid effects off disables the EQ path, and with it the linear-phase EQ.
    f.wildcardOnly = s.wildcardMode && ! s.wildcardHybridFx;
    f.eqPathActive = s.eqOn && ! f.wildcardOnly;
    f.linearPhaseEqActive = f.eqPathActive && (s.linearEq || f.mixMasterChain);
    f.antiFeedbackActive = s.antiFeedback && ! f.mixMasterChain;
    f.loudnessMeterActive = s.loudnessMeter || (f.mixMasterChain && s.outputTarget >= 1);
    // Beast saturation needs a mixMode of 1 or 2, and is never allowed in the mix/master chain.
    f.beastSaturationAllowed = ! f.mixMasterChain && s.mixMode >= 1;
    f.homeVenue = s.venue >= 1;
    return f;
}

//==============================================================================
namespace
{
    // Indices into the reader's pointer table; numIndices gives the count and must stay last.
    enum ParamIndex : int
    {
        chainmode,
        gate,
        smack,
        transientattack,
        transientsustain,
        transientband,
        transientsnap,
        transientceiling,
        transientsmooth,
        beast,
        sub,
        detail,
        loudness,
        width,
        air,
        smart,
        live,
        flavour,
        revdecay,
        revdamping,
        revlivedecay,
        revlivepredelay,
        revlivedamping,
        revlivelowcut,
        revlivehicut,
        revlivewidth,
        revflavourdecay,
        revflavourpredelay,
        revflavourdamping,
        revflavourlowcut,
        revflavourhicut,
        revflavourwidth,
        revducklive,
        revduckflavour,
        inputgain,
        autogain,
        wildcardmode,
        wildcardhybridfx,
        loudnessmeter,
        loudnessmatch,
        adaptivehit,
        adaptmix,
        eqon,
        dynamicson,
        saturationon,
        reverbon,
        widthon,
        limiteron,
        eqpct,
        dynpct,
        satpct,
        revpct,
        widpct,
        limpct,
        antipoppct,
        makeuppct,
        subharmpct,
        outputgain,
        revlowcut,
        eqlow,
        eqmid,
        eqhigh,
        lineareq,
        responseprofile,
        outputtarget,
        limiterceiling,
        lookahead,
        bypass,
        voicemode,
        mixmode,
        venue,
        mic,
        cupped,
        popfilter,
        antifeedback,
        gateknobon,
        smackknobon,
        punchknobon,
        loudknobon,
        widthknobon,
        airknobon,
        smartknobon,
        liveknobon,
        flavourknobon,
        beastknobon,
        subknobon,
        detailknobon,
        fbfreq1,
        fbfreq2,
        fbfreq3,
        speaker,
        output,
        numIndices
    };

    // Same order as the enumeration above.
    constexpr const char* readIds[] = { "chainmode",
                                        "gate",
                                        "smack",
                                        "transientattack",
                                        "transientsustain",
                                        "transientband",
                                        "transientsnap",
                                        "transientceiling",
                                        "transientsmooth",
                                        "beast",
                                        "sub",
                                        "detail",
                                        "loudness",
                                        "width",
                                        "air",
                                        "smart",
                                        "live",
                                        "flavour",
                                        "revdecay",
                                        "revdamping",
                                        "revlivedecay",
                                        "revlivepredelay",
                                        "revlivedamping",
                                        "revlivelowcut",
                                        "revlivehicut",
                                        "revlivewidth",
                                        "revflavourdecay",
                                        "revflavourpredelay",
                                        "revflavourdamping",
                                        "revflavourlowcut",
                                        "revflavourhicut",
                                        "revflavourwidth",
                                        "revducklive",
                                        "revduckflavour",
                                        "inputgain",
                                        "autogain",
                                        "wildcardmode",
                                        "wildcardhybridfx",
                                        "loudnessmeter",
                                        "loudnessmatch",
                                        "adaptivehit",
                                        "adaptmix",
                                        "eqon",
                                        "dynamicson",
                                        "saturationon",
                                        "reverbon",
                                        "widthon",
                                        "limiteron",
                                        "eqpct",
                                        "dynpct",
                                        "satpct",
                                        "revpct",
                                        "widpct",
                                        "limpct",
                                        "antipoppct",
                                        "makeuppct",
                                        "subharmpct",
                                        "outputgain",
                                        "revlowcut",
                                        "eqlow",
                                        "eqmid",
                                        "eqhigh",
                                        "lineareq",
                                        "responseprofile",
                                        "outputtarget",
                                        "limiterceiling",
                                        "lookahead",
                                        "bypass",
                                        "voicemode",
                                        "mixmode",
                                        "venue",
                                        "mic",
                                        "cupped",
                                        "popfilter",
                                        "antifeedback",
                                        "gateknobon",
                                        "smackknobon",
                                        "punchknobon",
                                        "loudknobon",
                                        "widthknobon",
                                        "airknobon",
                                        "smartknobon",
                                        "liveknobon",
                                        "flavourknobon",
                                        "beastknobon",
                                        "subknobon",
                                        "detailknobon",
                                        "fbfreq1",
                                        "fbfreq2",
                                        "fbfreq3",
                                        "speaker",
                                        "output" };

    // A missing or extra identifier fails to compile. The order is not checked, so two swapped
    // names would read each other's parameter.
    static_assert (std::size (readIds) == (size_t) numIndices, "one identifier per index");
} // namespace

// Every identifier is looked up once here, so reads during processing are indexed atomic loads
// with no string lookup.
ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& state)
{
    values.reserve ((size_t) numIndices);
    for (const auto* id : readIds)
        values.push_back (state.getRawParameterValue (id)); // nullptr when the layout lacks it
}

// The index must lie in [0, numIndices); it is used unchecked. A missing parameter and a
// non-finite value both give the fallback, e.g. NaN with fallback 0.9 returns 0.9.
float ParameterReader::plain (int index, float fallback) const noexcept
{
    const auto* pointer = values[(size_t) index];
    if (pointer == nullptr)
        return fallback;

    // A host that sends garbage automation must not push NaN into filter designs.
    const auto value = pointer->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : fallback;
}

bool ParameterReader::on (int index, bool fallback) const noexcept
{
    // Threshold at one half: 0.6 is on and 0.5 is off. A missing flag falls back through 1 or 0,
    // so it ends up as the given fallback.
    return plain (index, fallback ? 1.0f : 0.0f) > 0.5f;
}

int ParameterReader::choice (int index, int maxIndex, int fallback) const noexcept
{
    // Rounds to the nearest integer, then clamps to [0, maxIndex]. With maxIndex 2, a value of 2.6
    // rounds to 3 and clamps to 2, while -0.4 gives 0. The fallback is clamped the same way.
    return juce::jlimit (0, maxIndex, juce::roundToInt (plain (index, (float) fallback)));
}

float ParameterReader::fraction (int index, float fallback) const noexcept
{
    // Unlike plain, the result is clamped, so 1.3 becomes 1.0 and -0.2 becomes 0.0.
    return juce::jlimit (0.0f, 1.0f, plain (index, fallback));
}

// Reads the single bypass flag with the same fallback that read uses, without filling a whole
// snapshot.
bool ParameterReader::readBypass() const noexcept
{
    return on (bypass, false);
}

// Fills every snapshot field, each with its own fallback for a missing or non-finite parameter.
// Choice fields always land inside their stated range, and most other values pass through
// unclamped.
void ParameterReader::read (ParameterSnapshot& s) const noexcept
{
    s.chainMode = choice (chainmode, 1, 0);
    s.venue = choice (venue, 1, 1);
    s.mic = choice (mic, 14, 3);
    s.mixMode = choice (mixmode, 2, 0);
    s.outputTarget = choice (outputtarget, 4, 2);
    s.responseProfile = choice (responseprofile, 2, 1);
    s.lookahead = choice (lookahead, 2, 1);
    // Three notch slots, each an independent choice from 0 to 18.
    s.feedbackNotches = { choice (fbfreq1, 18, 0), choice (fbfreq2, 18, 0), choice (fbfreq3, 18, 0) };
    s.speaker = choice (speaker, 3, 0);
    s.outputPad = choice (output, 2, 1);

    s.bypass = on (bypass, false);
    s.voiceMode = on (voicemode, false);
    s.wildcardMode = on (wildcardmode, false);
    s.wildcardHybridFx = on (wildcardhybridfx, false);
    // Flags with a true fallback stay enabled when the layout lacks their parameter; the rest stay
    // off.
    s.eqOn = on (eqon, true);
    s.linearEq = on (lineareq, false);
    s.dynamicsOn = on (dynamicson, true);
    s.saturationOn = on (saturationon, true);
    s.reverbOn = on (reverbon, true);
    s.widthOn = on (widthon, true);
    s.limiterOn = on (limiteron, true);
    s.autoGain = on (autogain, false);
    s.loudnessMeter = on (loudnessmeter, true);
    s.loudnessMatch = on (loudnessmatch, true);
    s.adaptiveHit = on (adaptivehit, false);
    s.cupped = on (cupped, false);
    s.popFilter = on (popfilter, false);
    s.antiFeedback = on (antifeedback, false);

    // Gains in decibels, read without clamping, so any value the host sends within its layout
    // passes straight through.
    s.inputGainDb = plain (inputgain, 0.0f);
    s.outputGainDb = plain (outputgain, -1.5f);
    s.limiterCeilingDb = plain (limiterceiling, -1.0f);

    // These percentages are not clamped here; the EQ engine, for one, limits eqPct to [0, 1]
    // itself.
    s.eqPct = plain (eqpct, 0.9f);
    s.dynPct = plain (dynpct, 0.58f);
    s.satPct = plain (satpct, 0.15f);
    s.revPct = plain (revpct, 0.44f);
    s.widPct = plain (widpct, 0.6f);
    s.limPct = plain (limpct, 1.0f);
    // Only these three percentages are clamped to [0, 1] at read time.
    s.antiPopPct = fraction (antipoppct, 1.0f);
    s.makeupPct = fraction (makeuppct, 0.62f);
    s.subHarmPct = fraction (subharmpct, 0.1f);

    s.eqLowDb = plain (eqlow, -2.0f);
    s.eqMidDb = plain (eqmid, 1.3f);
    s.eqHighDb = plain (eqhigh, 1.4f);

    // The transient settings use plain reads, so their ranges come only from the layout or the
    // code that uses them.
    s.transientBandHz = plain (transientband, 160.0f);
    s.transientSnap = plain (transientsnap, 0.58f);
    s.transientCeiling = plain (transientceiling, 0.62f);
    s.transientSmooth = plain (transientsmooth, 0.4f);

    // Both reverb voices, live and flavour, get the same set of settings read straight through.
    // The damping and cut values are read with fallbacks in hertz, e.g. 7200 and 105.
    s.revLiveDecay = plain (revlivedecay, 1.6f);
    s.revLivePreDelayMs = plain (revlivepredelay, 10.5f);
    s.revLiveDamping = plain (revlivedamping, 7200.0f);
    s.revLiveLowCut = plain (revlivelowcut, 105.0f);
    s.revLiveHiCut = plain (revlivehicut, 19850.0f);
    s.revFlavourDecay = plain (revflavourdecay, 2.0f);
    s.revFlavourPreDelayMs = plain (revflavourpredelay, 14.0f);
    s.revFlavourDamping = plain (revflavourdamping, 7200.0f);
    s.revFlavourLowCut = plain (revflavourlowcut, 220.0f);
    s.revFlavourHiCut = plain (revflavourhicut, 19950.0f);
    s.revDuckLive = plain (revducklive, 1.0f);
    s.revDuckFlavour = plain (revduckflavour, 0.28f);

    // Knob values and their on switches go into a nested group, filled from the same reader in
    // this same call.
    auto& k = s.knobs;
    k.gate = plain (gate, 0.0f);
    k.smack = plain (smack, 0.26f);
    k.transientAttack = plain (transientattack, 0.38f);
    k.transientSustain = plain (transientsustain, 0.66f);
    k.beast = plain (beast, 0.0f);
    k.sub = plain (sub, 0.21f);
    k.detail = plain (detail, 0.44f);
    k.loudness = plain (loudness, 0.32f);
    k.width = plain (width, 0.1f);
    k.air = plain (air, 0.32f);
    k.smart = plain (smart, 0.0f);
    k.live = plain (live, 0.0f);
    k.flavour = plain (flavour, 0.2f);
    k.adaptMix = plain (adaptmix, 0.58f);

    // The knob on switches use the same one-half threshold as every other flag.
    k.gateOn = on (gateknobon, false);
    k.smackOn = on (smackknobon, true);
    k.punchOn = on (punchknobon, false);
    k.beastOn = on (beastknobon, false);
    k.subOn = on (subknobon, true);
    k.detailOn = on (detailknobon, true);
    k.loudOn = on (loudknobon, true);
    k.widthOn = on (widthknobon, true);
    k.airOn = on (airknobon, true);
    k.smartOn = on (smartknobon, false);
    k.liveOn = on (liveknobon, false);
    k.flavourOn = on (flavourknobon, true);

    k.revLiveWidth = plain (revlivewidth, 0.74f);
    k.revFlavourWidth = plain (revflavourwidth, 0.55f);
    k.revDecay = plain (revdecay, 2.1f);
    k.revLowCut = plain (revlowcut, 95.0f);
    k.revDamping = plain (revdamping, 6800.0f);

    // Copied from values already read above, so the knobs see the same profile and the same chain
    // test that deriveFlags applies.
    k.responseProfile = s.responseProfile;
    k.mixMasterChain = s.chainMode < 1;
}
} // namespace orvane
