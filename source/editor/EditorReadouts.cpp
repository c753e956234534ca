/*
 * Turns processor atomics and editor state into four readout values: the LUFS meter, the status
 * message, the CALIBRATE box and the ANALYZE box. Each is then painted from that value alone. Each
 * read() loads the processor's values once and leaves every field the current state does not draw
 * at its default, so two reads compare equal whenever the drawing would match. paint() draws only
 * from those fields, and operator== compares every one of them, so the refresh can repaint a box
 * exactly when its drawing would change. A field added to a readout must be filled in read(),
 * drawn in paint() and listed in operator==.
 */
#include "EditorReadouts.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorAreas.h"
#include "editor/EditorPalette.h"
#include "editor/EditorTexts.h"
#include "processor/PluginProcessor.h"

#include <tuple>

namespace orvane
{
namespace
{
    namespace area = editorarea;
    using canvas::box;
    using canvas::drawLine;

    /** A hit meter's dot: 0.88 of the meter over a floor of 0.12, never below 0.08. */
    int hitDotAlpha (float meter)
    {
        // Example: a meter of 0.5 gives 0.88 * 0.5 + 0.12 = 0.56, so 143 of 255. A silent meter
        // still shows 0.12 (31), and a meter of 1 or more is capped at 255.
        auto dot = juce::jmin (1.0f, 0.88f * meter + 0.12f);
        // Only a negative meter can bring the value below the 0.12 floor; this holds it at 0.08.
        if (dot < 0.08f)
            dot = 0.08f;
        return juce::roundToInt (255.0f * dot);
    }
} // namespace

//==============================================================================
LufsReadout LufsReadout::read (const KavriProcessor& processor, const ChainState& chain)
{
    LufsReadout lufs;
    // The meter is drawn only in the mix chain with "loudnessmeter" on. Otherwise no values are
    // loaded and all stay 0, so levels changing behind a hidden meter cause no repaint.
    lufs.shown = ! chain.liveChain && chain.loudnessMeterOn;
    if (lufs.shown)
    {
        lufs.integrated = processor.integratedLufs.load();
        lufs.shortTerm = processor.shortTermLufs.load();
        lufs.truePeak = processor.truePeakDb.load();
        lufs.target = processor.targetLufs.load();
        lufs.match = chain.loudnessMatchOn;
    }
    return lufs;
}

void LufsReadout::paint (juce::Graphics& g, FontCache& fonts) const
{
    // Nothing is drawn while hidden, or when canvas::mayShow returns false for the box and its
    // margin.
    if (! shown || ! canvas::mayShow (g, area::lufsBox, area::margin))
        return;

    g.setColour (palette::lufsBoxFill);
    g.fillRoundedRectangle (area::lufsBox, 8.0f);
    g.setColour (palette::lufsBoxOutline);
    g.drawRoundedRectangle (area::lufsBox, 8.0f, 1.0f);

    drawLine (g, "LUFS METER", palette::cyan, fonts.headline (11.5f), box (902, 82, 316, 14));
    const auto font = fonts.ui (11.0f, false);
    drawLine (g, editortext::lufsReadout (integrated, shortTerm, truePeak), palette::lightText, font,
              box (902, 96, 316, 16));
    // The second line shows the signed distance from integrated loudness to the target, e.g. -16.2
    // against -14 reads "-2.2 LU".
    drawLine (g, editortext::lufsTargetLine (integrated, target, match), palette::secondaryText, font,
              box (902, 112, 316, 16));
}

bool LufsReadout::operator== (const LufsReadout& other) const
{
    // Floats are compared exactly, so any change in a loaded value, however small, counts as a
    // change and repaints the box.
    return std::tie (shown, integrated, shortTerm, truePeak, target, match)
           == std::tie (other.shown, other.integrated, other.shortTerm, other.truePeak, other.target, other.match);
}

//==============================================================================
StatusReadout StatusReadout::read (const EditorView& view, const juce::String& message, int countdown)
{
    StatusReadout status;
    // The message is kept only on the advanced main page, with a countdown of at least 1 and
    // non-empty text. In every other case it stays empty, which paint() and operator== treat as
    // nothing drawn.
    if (view.advancedMainPage() && countdown >= 1 && message.isNotEmpty())
    {
        status.message = message;
        const auto alpha = editortext::statusBoxAlpha (countdown);
        // Example: a countdown of 70 gives 0.95 * 70 / 140 = 0.475, so alpha 121. At 140 or more
        // it stays at 0.95, alpha 242.
        status.alpha = alpha <= 0.0f ? 0 : juce::roundToInt (255.0f * alpha);
    }
    return status;
}

void StatusReadout::paint (juce::Graphics& g, FontCache& fonts) const
{
    // An empty message is the hidden state set by read().
    if (message.isEmpty())
        return;

    // Only the box fades; the text is drawn in its full secondary colour whatever the alpha.
    g.setColour (palette::panel.withAlpha ((juce::uint8) alpha));
    g.fillRoundedRectangle (area::statusBox, 6.0f);
    drawLine (g, message, palette::secondaryText, fonts.ui (12.0f, true), box (882, 744, 302, 20));
}

bool StatusReadout::operator== (const StatusReadout& other) const
{
    return std::tie (message, alpha) == std::tie (other.message, other.alpha);
}

//==============================================================================
CalibrateReadout CalibrateReadout::read (const KavriProcessor& processor, bool legendShown,
                                         const juce::String& captureStatus, const HitMeters& meters)
{
    CalibrateReadout calibrate;
    calibrate.running = processor.calibrateRunning.load();
    // The box stays visible while a capture runs, even with the legend off.
    calibrate.shown = legendShown || calibrate.running;

    // A running capture takes precedence over any stored result. The result fields stay 0 while it
    // runs, and progress, caption and dots stay 0 when it does not, so only what is drawn enters
    // the comparison.
    if (calibrate.running)
    {
        calibrate.progress = processor.calibrateProgress.load();
        calibrate.caption = captureStatus;
        calibrate.kickDot = hitDotAlpha (meters.kick);
        calibrate.snareDot = hitDotAlpha (meters.snare);
        calibrate.hiHatDot = hitDotAlpha (meters.hiHat);
    }
    else if (calibrate.shown)
    {
        calibrate.resultValid = processor.calibrateResultValid.load();
        // Results are loaded only when the processor marks them valid; otherwise paint() falls
        // back to the legend text.
        if (calibrate.resultValid)
        {
            calibrate.gate = processor.calibrateGateResult.load();
            calibrate.loud = processor.calibrateLoudResult.load();
            calibrate.smart = processor.calibrateSmartResult.load();
            calibrate.floorDb = processor.calibrateFloorDb.load();
            calibrate.peakDb = processor.calibratePeakDb.load();
        }
    }
    return calibrate;
}

void CalibrateReadout::paint (juce::Graphics& g, FontCache& fonts) const
{
    if (! shown || ! canvas::mayShow (g, area::calibrateBox, area::margin))
        return;

    g.setColour (palette::panel);
    g.fillRoundedRectangle (box (34, 662, 346, 94), 6.0f);

    if (running)
    {
        drawLine (g, "LISTENING " + editortext::percent (progress), palette::orange, fonts.headline (14.0f),
                  box (46, 670, 322, 20));
        drawLine (g, "Keep beatboxing in your normal volume.", palette::calibrateHint, fonts.ui (12.0f, false),
                  box (46, 692, 322, 18));
        // An empty capture status still shows a generic listening line.
        drawLine (g, caption.isNotEmpty() ? caption : "Listening for kick/snare/hi-hat...", palette::detailText,
                  fonts.ui (11.5f, false), box (46, 710, 322, 16));

        const auto pillFont = fonts.ui (10.5f, true);
        // Draws one hit pill: a track-coloured lozenge, a cyan dot whose opacity comes from
        // hitDotAlpha, and the letter to its right.
        const auto pill = [&g, &pillFont] (float x, const char* label, int dotAlpha)
        {
            g.setColour (palette::track);
            g.fillRoundedRectangle (box (x, 726, 62, 16), 6.0f);

            g.setColour (palette::cyan.withAlpha ((juce::uint8) dotAlpha));
            g.fillEllipse (box (x + 4, 729, 9, 9));

            drawLine (g, label, palette::pillText, pillFont, box (x + 16, 726, 44, 16));
        };
        // Pills are 62 units wide and start 68 apart from x 46, leaving a 6-unit gap.
        pill (46, "K", kickDot);
        pill (114, "S", snareDot);
        pill (182, "H", hiHatDot);

        g.setColour (palette::track);
        g.fillRoundedRectangle (box (46, 738, 322, 6), 3.0f);
        // Example: progress 0.5 fills 161 of the 322-unit track. A progress of 0 or less gives a
        // width of 0, so no orange is drawn.
        const auto fillWidth = juce::jmax (0, (int) (322.0f * progress));
        if (fillWidth > 0)
        {
            g.setColour (palette::orange);
            g.fillRoundedRectangle (box (46, 738, (float) fillWidth, 6), 3.0f);
        }
    }
    else if (resultValid)
    {
        drawLine (g, "CALIBRATED", palette::cyan, fonts.headline (13.0f), box (46, 668, 322, 18));
        drawLine (g, editortext::calibrateAmountsLine (gate, loud, smart), palette::lightText, fonts.ui (12.0f, false),
                  box (46, 692, 322, 18));
        drawLine (g, editortext::calibrateLevelsLine (floorDb, peakDb), palette::hint, fonts.ui (11.0f, false),
                  box (46, 712, 322, 18));
        drawLine (g, "Press CALIBRATE to re-run", palette::rerunHint, fonts.ui (10.5f, false), box (46, 730, 322, 18));
    }
    else
    {
        // Reached only with the legend on, since shown without running implies legendShown.
        g.setColour (palette::calibrateHint);
        g.setFont (fonts.ui (12.5f, false));
        g.drawMultiLineText (
            "Press CALIBRATE and beatbox 4 sec.\nAuto-sets Gate, Loud and Smart.\nTip: keep your normal "
            "performance volume.",
            46, 680, 322, juce::Justification::left);
    }
}

bool CalibrateReadout::operator== (const CalibrateReadout& other) const
{
    // Lists every field paint() reads, including those held at 0 for the other states.
    return std::tie (shown, running, resultValid, progress, caption, kickDot, snareDot, hiHatDot, gate, loud, smart,
                     floorDb, peakDb)
           == std::tie (other.shown, other.running, other.resultValid, other.progress, other.caption, other.kickDot,
                        other.snareDot, other.hiHatDot, other.gate, other.loud, other.smart, other.floorDb,
                        other.peakDb);
}

//==============================================================================
AnalyzeReadout AnalyzeReadout::read (const KavriProcessor& processor, bool shown)
{
    AnalyzeReadout analyze;
    // With the ENGINE panel closed the default readout is returned, so every hidden state compares
    // equal and the box never repaints.
    if (! shown)
        return analyze;

    analyze.shown = true;
    analyze.running = processor.analyzeRunning.load();
    // As in CalibrateReadout, a running capture leaves the result fields at 0, and a finished one
    // leaves progress at 0.
    if (analyze.running)
    {
        analyze.progress = processor.analyzeProgress.load();
    }
    else
    {
        analyze.resultValid = processor.analyzeResultValid.load();
        if (analyze.resultValid)
        {
            analyze.programLufs = processor.analyzeProgramLufs.load();
            analyze.rmsDb = processor.analyzeRmsDb.load();
            analyze.peakDb = processor.analyzePeakDb.load();
            analyze.ceilingDb = processor.analyzeCeilingDb.load();
            analyze.attack = processor.analyzeAttack.load();
            analyze.sustain = processor.analyzeSustain.load();
        }
    }
    return analyze;
}

void AnalyzeReadout::paint (juce::Graphics& g, FontCache& fonts) const
{
    if (! shown || ! canvas::mayShow (g, area::analyzeBox, area::margin))
        return;

    g.setColour (palette::innerBox);
    g.fillRoundedRectangle (box (56, 500, 1128, 68), 6.0f);

    if (running)
    {
        drawLine (g, "ANALYZE: measuring input (5 seconds)", palette::orange, fonts.headline (12.6f),
                  box (68, 508, 1104, 18));
        drawLine (g, "Perform normally; RMS and peak are tracked at the plugin input.", palette::detailText,
                  fonts.ui (11.5f, false), box (68, 528, 1104, 34));

        g.setColour (palette::track);
        g.fillRoundedRectangle (box (68, 556, 1104, 6), 3.0f);
        g.setColour (palette::orange);
        // The bar is at least 4 units wide, so a capture that has just started still shows a stub;
        // e.g. progress 0.25 draws 276 of 1104.
        g.fillRoundedRectangle (box (68, 556, (float) juce::jmax (4, (int) (1104.0f * progress)), 6), 3.0f);

        // The percentage is right-aligned on the bar's row rather than given its own line.
        drawLine (g, editortext::percent (progress), palette::secondaryText, fonts.ui (11.0f, false),
                  box (68, 554, 1104, 14), juce::Justification::centredRight);
    }
    else if (resultValid)
    {
        drawLine (g, "ANALYZE: last pass", palette::orange, fonts.headline (12.6f), box (68, 508, 1104, 18));

        const auto font = fonts.ui (11.4f, false);
        drawLine (g, editortext::analyzeLevelsLine (programLufs, rmsDb, peakDb), palette::lightText, font,
                  box (68, 528, 1104, 18));
        drawLine (g, "Applied: target mode, limiter, mix punch + MATCH assist.", palette::secondaryText, font,
                  box (68, 544, 1104, 14));
        drawLine (g, editortext::analyzeSettingsLine (ceilingDb, attack, sustain), palette::secondaryText, font,
                  box (68, 558, 1104, 16));
    }
    else
    {
        // Neither running nor holding a valid result, the box explains what ANALYZE does.
        drawLine (g, "ANALYZE", palette::hint, fonts.headline (12.4f), box (68, 508, 1104, 16));
        drawLine (g,
                  "Captures 5 seconds of input level (RMS + peak), then sets limiter ceiling and transient "
                  "Attack/Sustain toward a stable -14 LUFS-style balance.",
                  palette::detailText, fonts.ui (11.2f, false), box (68, 526, 1104, 46));
    }
}

bool AnalyzeReadout::operator== (const AnalyzeReadout& other) const
{
    return std::tie (shown, running, resultValid, progress, programLufs, rmsDb, peakDb, ceilingDb, attack, sustain)
           == std::tie (other.shown, other.running, other.resultValid, other.progress, other.programLufs, other.rmsDb,
                        other.peakDb, other.ceilingDb, other.attack, other.sustain);
}
} // namespace orvane
