#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/EditorFonts.h"
#include "editor/EditorRules.h"

class KavriProcessor;

/**
    The painted readouts whose content changes while the view stays the same: the LUFS meter,
    the status message, the CALIBRATE box and the ANALYZE box. Each is read into a value first
    (what it shows, in the form it is drawn) and then painted from that value; painting reads it
    afresh, and the refresh compares it with what was last painted to repaint just its box when
    it changed (EditorRepaint.cpp). So the two can never disagree on what a readout shows.
*/
namespace orvane
{
/** The LUFS meter, top right in the mix chain while "loudnessmeter" is on. */
struct LufsReadout
{
    bool shown = false;
    float integrated = 0.0f, shortTerm = 0.0f, truePeak = 0.0f, target = 0.0f; // all 0 while not shown
    bool match = false;

    static LufsReadout read (const KavriProcessor& processor, const ChainState& chain);
    void paint (juce::Graphics& g, FontCache& fonts) const;

    bool operator== (const LufsReadout& other) const;
};

/** The last command's status message on the advanced main page, fading out over its last 140
    ticks; empty while it is not drawn. */
struct StatusReadout
{
    juce::String message;
    int alpha = 0; // of the box, 0..255

    static StatusReadout read (const EditorView& view, const juce::String& message, int countdown);
    void paint (juce::Graphics& g, FontCache& fonts) const;

    bool operator== (const StatusReadout& other) const;
};

/** The hit meters the CALIBRATE box shows while a capture runs, 0..1 each. */
struct HitMeters
{
    float kick = 0.0f, snare = 0.0f, hiHat = 0.0f;
};

/** The CALIBRATE box, bottom left, while its legend is on or a capture runs: the capture's
    progress, status line and hit meters, or the last result, or the legend. */
struct CalibrateReadout
{
    bool shown = false, running = false, resultValid = false;
    float progress = 0.0f;
    juce::String caption;                        // the status line while running
    int kickDot = 0, snareDot = 0, hiHatDot = 0; // the hit meters' dot opacities, 0..255
    float gate = 0.0f, loud = 0.0f, smart = 0.0f, floorDb = 0.0f, peakDb = 0.0f;

    static CalibrateReadout read (const KavriProcessor& processor, bool legendShown, const juce::String& captureStatus,
                                  const HitMeters& meters);
    void paint (juce::Graphics& g, FontCache& fonts) const;

    bool operator== (const CalibrateReadout& other) const;
};

/** The ANALYZE box of the ENGINE panel: the capture's progress, the last result, or what
    ANALYZE does. */
struct AnalyzeReadout
{
    bool shown = false, running = false, resultValid = false;
    float progress = 0.0f, programLufs = 0.0f, rmsDb = 0.0f, peakDb = 0.0f, ceilingDb = 0.0f, attack = 0.0f,
          sustain = 0.0f;

    static AnalyzeReadout read (const KavriProcessor& processor, bool shown);
    void paint (juce::Graphics& g, FontCache& fonts) const;

    bool operator== (const AnalyzeReadout& other) const;
};
} // namespace orvane
