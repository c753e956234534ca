#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/analysis/AdaptiveHitState.h"

/**
    Reading values out of saved states and profile slots, and putting parameter trees and
    fingerprint sets back, shared by the state loader and the profile commands.

    Numbers in a state are text written by this plug-in or by a host project that may have been
    damaged: whatever does not read as a number counts as 0, and nothing that reaches a
    parameter or a fingerprint is NaN or outside the float range.
*/
namespace orvane::state
{
/** Leading blanks, an optional sign and the digits after it; saturates at the int range.
    0 when there are no digits ("2.7" gives 2, "abc" 0). */
int parseInteger (const juce::String& text) noexcept;

/** Leading blanks, an optional sign and the longest decimal number after it, read exactly and
    without regard to the C locale. 0 when there is no number; a number beyond the double range
    reads as an infinity, one below it as 0; "nan" and "inf" read as such. */
double parseReal (const juce::String& text) noexcept;

/** A property or attribute value as an integer: text as parseInteger, numbers truncated and
    saturated, anything else 0. */
int readInteger (const juce::var& value) noexcept;

/** A property or attribute value as a real: text as parseReal, numbers as they are, anything
    else 0. */
double readReal (const juce::var& value) noexcept;

/** A fingerprint feature: non-finite values become 0, the rest is limited to the float range. */
float toFeature (double value) noexcept;

/** Element and tree type names in a state are compared without regard to case. */
bool isNamed (const juce::String& name, const char* expected) noexcept;

/** The fingerprint tree of a slot ("ADAPTIVE_HIT_LEARN" with three "HIT" children). */
juce::ValueTree fingerprintsToTree (const HitFingerprintSet& records);

/** Reads the "HIT" children of a fingerprint tree, starting from three unlearned records:
    "class" limited to 1..3 (kick when missing), negative counts 0, missing features 0. A later
    "HIT" of a class replaces an earlier one. */
HitFingerprintSet fingerprintsFromTree (const juce::ValueTree& tree);

/** Turns every "value" of the tree's children into a finite number the parameters can take:
    text is read with parseReal, NaN becomes 0 and infinities the float extremes (which the
    parameter's range then clamps). */
void makeParameterValuesSafe (juce::ValueTree& tree);

/**
    Hands a parameter tree to the processor's parameters (replaceState): every parameter the
    tree names takes its value, the others keep theirs (records with their current values are
    added to the tree for them).

    Afterwards every parameter the tree names holds exactly the normalised value of its saved
    plain value, whatever a host set it to before (a switch at 0.3 becomes 0) and whether or
    not the framework's tree heard of that.

    A tree that changes "venue" makes the venue listener move "loudness" to the venue's
    starting value; when the tree also names "loudness", its own value is put back afterwards,
    so a recalled project or profile keeps the Loud setting the user saved.
*/
void applyParameterTree (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
} // namespace orvane::state
