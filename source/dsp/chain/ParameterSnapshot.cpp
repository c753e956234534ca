#include "dsp/chain/ParameterSnapshot.h"

#include "dsp/blocks/Units.h"

#include <cmath>
#include <iterator>

namespace orvane
{
ChainFlags deriveFlags (const ParameterSnapshot& s) noexcept
{
    ChainFlags f;
    f.mixMasterChain = s.chainMode < 1;
    f.wildcardOnly = s.wildcardMode && ! s.wildcardHybridFx;
    f.eqPathActive = s.eqOn && ! f.wildcardOnly;
    f.linearPhaseEqActive = f.eqPathActive && (s.linearEq || f.mixMasterChain);
    f.antiFeedbackActive = s.antiFeedback && ! f.mixMasterChain;
    f.loudnessMeterActive = s.loudnessMeter || (f.mixMasterChain && s.outputTarget >= 1);
    f.beastSaturationAllowed = ! f.mixMasterChain && s.mixMode >= 1;
    f.homeVenue = s.venue >= 1;
    return f;
}

//==============================================================================
namespace
{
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

    static_assert (std::size (readIds) == (size_t) numIndices, "one identifier per index");
} // namespace

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& state)
{
    sources.reserve ((size_t) numIndices);
    for (const auto* id : readIds)
    {
        // nullptr when the layout lacks the identifier; its reads then give 0.
        const auto* parameter = state.getParameter (id);
        const auto defaultValue =
            parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
        sources.push_back ({ state.getRawParameterValue (id), defaultValue });
    }
}

float ParameterReader::plain (int index) const noexcept
{
    const auto& source = sources[(size_t) index];
    if (source.value == nullptr)
        return source.defaultValue;

    // A host that sends garbage automation must not push NaN into filter designs: a
    // non-finite value reads as the parameter's default.
    const auto value = source.value->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : source.defaultValue;
}

bool ParameterReader::on (int index) const noexcept
{
    return plain (index) > 0.5f;
}

int ParameterReader::choice (int index, int maxIndex) const noexcept
{
    return juce::jlimit (0, maxIndex, juce::roundToInt (plain (index)));
}

float ParameterReader::fraction (int index) const noexcept
{
    return clamp01 (plain (index));
}

bool ParameterReader::readBypass() const noexcept
{
    return on (bypass);
}

void ParameterReader::read (ParameterSnapshot& s) const noexcept
{
    s.chainMode = choice (chainmode, 1);
    s.venue = choice (venue, 1);
    s.mic = choice (mic, 14);
    s.mixMode = choice (mixmode, 2);
    s.outputTarget = choice (outputtarget, 4);
    s.responseProfile = choice (responseprofile, 2);
    s.lookahead = choice (lookahead, 2);
    s.feedbackNotches = { choice (fbfreq1, 18), choice (fbfreq2, 18), choice (fbfreq3, 18) };
    s.speaker = choice (speaker, 3);
    s.outputPad = choice (output, 2);

    s.bypass = on (bypass);
    s.voiceMode = on (voicemode);
    s.wildcardMode = on (wildcardmode);
    s.wildcardHybridFx = on (wildcardhybridfx);
    s.eqOn = on (eqon);
    s.linearEq = on (lineareq);
    s.dynamicsOn = on (dynamicson);
    s.saturationOn = on (saturationon);
    s.reverbOn = on (reverbon);
    s.widthOn = on (widthon);
    s.limiterOn = on (limiteron);
    s.autoGain = on (autogain);
    s.loudnessMeter = on (loudnessmeter);
    s.loudnessMatch = on (loudnessmatch);
    s.adaptiveHit = on (adaptivehit);
    s.cupped = on (cupped);
    s.popFilter = on (popfilter);
    s.antiFeedback = on (antifeedback);

    s.inputGainDb = plain (inputgain);
    s.outputGainDb = plain (outputgain);
    s.limiterCeilingDb = plain (limiterceiling);

    s.eqPct = plain (eqpct);
    s.dynPct = plain (dynpct);
    s.satPct = plain (satpct);
    s.revPct = plain (revpct);
    s.widPct = plain (widpct);
    s.limPct = plain (limpct);
    s.antiPopPct = fraction (antipoppct);
    s.makeupPct = fraction (makeuppct);
    s.subHarmPct = fraction (subharmpct);

    s.eqLowDb = plain (eqlow);
    s.eqMidDb = plain (eqmid);
    s.eqHighDb = plain (eqhigh);

    s.transientBandHz = plain (transientband);
    s.transientSnap = plain (transientsnap);
    s.transientCeiling = plain (transientceiling);
    s.transientSmooth = plain (transientsmooth);

    s.revLiveDecay = plain (revlivedecay);
    s.revLivePreDelayMs = plain (revlivepredelay);
    s.revLiveDamping = plain (revlivedamping);
    s.revLiveLowCut = plain (revlivelowcut);
    s.revLiveHiCut = plain (revlivehicut);
    s.revFlavourDecay = plain (revflavourdecay);
    s.revFlavourPreDelayMs = plain (revflavourpredelay);
    s.revFlavourDamping = plain (revflavourdamping);
    s.revFlavourLowCut = plain (revflavourlowcut);
    s.revFlavourHiCut = plain (revflavourhicut);
    s.revDuckLive = plain (revducklive);
    s.revDuckFlavour = plain (revduckflavour);

    auto& k = s.knobs;
    k.gate = plain (gate);
    k.smack = plain (smack);
    k.transientAttack = plain (transientattack);
    k.transientSustain = plain (transientsustain);
    k.beast = plain (beast);
    k.sub = plain (sub);
    k.detail = plain (detail);
    k.loudness = plain (loudness);
    k.width = plain (width);
    k.air = plain (air);
    k.smart = plain (smart);
    k.live = plain (live);
    k.flavour = plain (flavour);
    k.adaptMix = plain (adaptmix);

    k.gateOn = on (gateknobon);
    k.smackOn = on (smackknobon);
    k.punchOn = on (punchknobon);
    k.beastOn = on (beastknobon);
    k.subOn = on (subknobon);
    k.detailOn = on (detailknobon);
    k.loudOn = on (loudknobon);
    k.widthOn = on (widthknobon);
    k.airOn = on (airknobon);
    k.smartOn = on (smartknobon);
    k.liveOn = on (liveknobon);
    k.flavourOn = on (flavourknobon);

    k.revLiveWidth = plain (revlivewidth);
    k.revFlavourWidth = plain (revflavourwidth);
    k.revDecay = plain (revdecay);
    k.revLowCut = plain (revlowcut);
    k.revDamping = plain (revdamping);

    k.responseProfile = s.responseProfile;
    k.mixMasterChain = s.chainMode < 1;
}
} // namespace orvane
