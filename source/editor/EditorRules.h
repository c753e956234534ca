#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/chain/ParameterSnapshot.h"
#include "processor/Parameters.h"

/**
    What the editor's visibility, layout and painting rules start from: the view the user chose
    and the state of the chain the parameters select. Both are read afresh for every refresh, so
    a rule never sees a stale value.
*/
namespace orvane
{
/** The opacities the rules give a control: full, dimmed (shown but not working) or clear. */
namespace opacity
{
    constexpr float full = 1.0f;
    constexpr float dimmed = 0.38f;
    constexpr float clear = 0.0f;
} // namespace opacity

/** The fine-control panels of the advanced view, numbered as the editor's open module. */
enum class Panel
{
    none = 0,
    engine = 1,
    output = 2,
    eq = 3,
    reverb = 4,
    control = 5
};

/** Which page the editor shows: the compact or the advanced view, the open panel, the help
    overlay. */
struct EditorView
{
    bool advanced = false;
    int openModule = (int) Panel::none;
    bool helpOverlay = false;

    /** The knobs' page: no overlay, and the compact view or the advanced view with no panel open. */
    bool mainPage() const noexcept { return ! helpOverlay && (! advanced || openModule == (int) Panel::none); }
    bool advancedMainPage() const noexcept { return mainPage() && advanced; }
    bool compactPage() const noexcept { return ! advanced && ! helpOverlay; }

    /** The advanced view under no overlay: the module buttons and an open panel can be seen. */
    bool panelsShown() const noexcept { return advanced && ! helpOverlay; }

    /** The panel is the open one and can be seen. */
    bool isOpen (Panel panel) const noexcept { return panelsShown() && openModule == (int) panel; }
};

/**
    The state of the chain as the rules need it: which chain runs, whether the wildcard lets the
    modules run and which modules are active. The chain and the wildcard come from the chain's
    own derivation (deriveFlags), so the editor and the audio thread never disagree on them.
*/
struct ChainState
{
    bool liveChain = false;
    bool modulesMayRun = true; // "wildcardmode" off, or "wildcardhybridfx" on

    // A module is active when its switch is on and the modules may run.
    bool eqActive = true, dynamicsActive = true, saturationActive = true, reverbActive = true, widthActive = true,
         limiterActive = true;

    bool transientShaperOn = true; // "punchknobon"
    bool adaptiveHitOn = false;    // "adaptivehit"
    bool loudnessMeterOn = true;   // "loudnessmeter"
    bool loudnessMatchOn = true;   // "loudnessmatch"
};

/** Reads the chain state from the parameter tree: lock-free, allocation-free, message thread. */
class ChainStateReader
{
public:
    explicit ChainStateReader (juce::AudioProcessorValueTreeState& state);

    ChainState read() const noexcept;

private:
    ParameterReader parameters;
};
} // namespace orvane
