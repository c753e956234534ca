// The voice tone targets: the high-pass, low body, low-mid, presence and air settings
// computed per block from the microphone, the chain, voice mode and the macro amounts.
// Units: frequencies in Hz, gains in dB.
#pragma once

namespace orvane
{
struct PieceView;

struct MacroAmounts;

/** What the per-block tone design reads besides the macro amounts. */
struct VoiceToneInputs
{
    bool voiceMode = false;
    bool mixMasterChain = true;
    bool stageVenue = false;
    bool popFilter = false;
    int mic = 0; // "mic" choice, 0 "Flat" .. 14 "AKG D7"

    /** One piece's tone inputs, read from the chain's view of it. */
    static VoiceToneInputs from (const PieceView& piece) noexcept;
};

/** The tone curve of one block: the voice high-pass, presence, low-mid, air shelf and low body. */
struct ToneTargets
{
    double highPassHz = 68.0;
    double presenceHz = 2600.0, presenceDb = 0.0;
    double lowMidDb = 0.0; // the 400 Hz peak
    double airHz = 8000.0, airDb = 0.0;
    double lowBodyDb = 0.0; // the 96 Hz peak

    static constexpr double lowMidHz = 400.0, lowBodyHz = 96.0;
    static constexpr double highPassQ = 0.707, lowBodyQ = 0.55, lowMidQ = 0.82, presenceQ = 0.78, airSlope = 0.72;

    /** The second high-pass section joins below 96 Hz; the low body peak only when it does
        something audible. */
    bool secondHighPass() const noexcept { return highPassHz < 96.0; }
    bool lowBodyActive() const noexcept { return lowBodyDb > 0.02 || lowBodyDb < -0.02; }
};

/** Microphone compensation: the offsets each "mic" choice adds to the tone curve. */
struct MicOffsets
{
    double highPassHz, lowMidDb, presenceDb, airDb, lowWeight;
};

const MicOffsets& micOffsets (int micIndex) noexcept;

/** The anti-feedback notch frequency of an "fbfreq" choice; 0 for "Off". */
float notchFrequencyHz (int choiceIndex) noexcept;

/** The tone curve from the snapshot's switches and the block's final macro amounts. */
ToneTargets computeToneTargets (const VoiceToneInputs& in, const MacroAmounts& amounts) noexcept;
} // namespace orvane
