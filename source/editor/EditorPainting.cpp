#include "PluginEditor.h"

#include "EditorAreas.h"
#include "EditorTexts.h"

// Everything the editor draws that is not a child component: the background, the level line,
// the header, the meters, the panel frames and captions and the help pages. Painting only reads
// the view state and the processor's published values; what it keeps (the fonts and the level
// line's path) is made again whenever its inputs change, so the picture never depends on it.
//
// The refresh usually repaints only small regions (the level line, a meter), so whatever lies
// wholly outside the region being repainted is skipped before its text is laid out.
//
// All geometry is on the 1240 x 840 design canvas, except the level line, which spans the whole
// window in window pixels.

namespace
{
namespace text = orvane::editortext;
namespace area = orvane::editorarea;

namespace palette
{
    const juce::Colour background (0xff020304);
    const juce::Colour panel (0xff0c0e12);
    const juce::Colour innerBox (0xff12161d);
    const juce::Colour track (0xff20242c);
    const juce::Colour separator (0xff262b33);
    const juce::Colour titleWhite (0xfff3f4f8);
    const juce::Colour orange (0xfff15a00);
    const juce::Colour cyan (0xff37c4ff);
    const juce::Colour bodyText (0xffd7dde7);
    const juce::Colour secondaryText (0xff9ea7b4);
    const juce::Colour captionOn (0xff838b96);
    const juce::Colour captionOff (0xff4f5866);
    const juce::Colour largeCaptionOff (0xff6a5a48);
    const juce::Colour hint (0xff7d8694);
    const juce::Colour detailText (0xffb8c0cb);
    const juce::Colour calibrateHint (0xff9399a4);
} // namespace palette

const juce::String panelHint = "Click the same module again to close it, or select another module to switch.";

juce::Rectangle<float> box (float x, float y, float width, float height)
{
    return { x, y, width, height };
}

/** Whether anything drawn inside drawnArea can land in the region being repainted. The margin
    covers anti-aliasing, outlines and, for text, glyphs reaching past their box. */
bool mayShow (juce::Graphics& g, juce::Rectangle<float> drawnArea, float margin)
{
    return g.clipRegionIntersects (drawnArea.expanded (margin).getSmallestIntegerContainer());
}

bool mayShowText (juce::Graphics& g, juce::Rectangle<float> textArea, const juce::Font& font)
{
    return mayShow (g, textArea, font.getHeight() + 2.0f);
}

void drawLine (juce::Graphics& g, const juce::String& line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centredLeft)
{
    if (! mayShowText (g, area, font))
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawText (line, area, justification, true);
}

// Fixed captions become strings only when they are drawn.
void drawLine (juce::Graphics& g, const char* line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centredLeft)
{
    if (mayShowText (g, area, font))
        drawLine (g, juce::String (line), colour, font, area, justification);
}

/** A help page entry: an orange title row and up to four lines of body text below it. */
void drawInfoItem (juce::Graphics& g, orvane::FontCache& fonts, juce::Rectangle<int> area, const char* title,
                   const char* body)
{
    const auto titleHeight = juce::jmin (area.getHeight(), 20);
    drawLine (g, title, palette::orange, fonts.headline (14.5f), area.withHeight (titleHeight).toFloat());

    const juce::Rectangle<int> bodyArea (area.getX(), area.getY() + titleHeight + 4, area.getWidth(),
                                         juce::jmax (0, area.getHeight() - titleHeight - 4));
    if (bodyArea.getHeight() <= 0)
        return;

    const auto font = fonts.ui (12.5f, false);
    if (! mayShowText (g, bodyArea.toFloat(), font))
        return;

    g.setColour (palette::bodyText);
    g.setFont (font);
    g.drawFittedText (juce::String::fromUTF8 (body), bodyArea, juce::Justification::topLeft, 4);
}
} // namespace

//==============================================================================
void KavriProcessorEditor::paint (juce::Graphics& g)
{
    const auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id)->load(); };
    const auto isOn = [&raw] (const char* id) { return raw (id) > 0.5f; };
    const auto mixChain = raw ("chainmode") < 0.5f;
    const auto panelOpen = advancedView && openModule != None;

    // 1. Background.
    g.fillAll (palette::background);

    // 2. The level line, across the whole window, breathing with the output level.
    {
        const auto& line = getLevelLine();
        if (mayShow (g, line.getBounds(), area::levelLineMargin))
        {
            g.setColour (juce::Colour (0x7af15a00));
            g.strokePath (line, juce::PathStrokeType (1.0f));
        }
    }

    // 3. Everything else on the design canvas.
    g.addTransform (canvasTransform());

    // 4. Header, except over an open panel.
    if (! panelOpen)
    {
        drawLine (g, "ORVANE V3", palette::titleWhite, fonts.display (52.0f), box (0, 58, 1240, 64),
                  juce::Justification::centred);
        drawLine (g, "MIX & MASTER FOR RECORDED BEATBOX", palette::orange, fonts.headline (28.0f),
                  box (0, 124, 1240, 32), juce::Justification::centred);
    }

    // 5. LUFS meter.
    if (mixChain && isOn ("loudnessmeter") && mayShow (g, area::lufsBox, area::margin))
    {
        const auto integrated = kavriProcessor.integratedLufs.load();
        const auto shortTerm = kavriProcessor.shortTermLufs.load();
        const auto truePeak = kavriProcessor.truePeakDb.load();
        const auto target = kavriProcessor.targetLufs.load();

        const auto meterBox = area::lufsBox;
        g.setColour (juce::Colour (0xf00c0e12));
        g.fillRoundedRectangle (meterBox, 8.0f);
        g.setColour (juce::Colour (0x8c37c4ff));
        g.drawRoundedRectangle (meterBox, 8.0f, 1.0f);

        drawLine (g, "LUFS METER", palette::cyan, fonts.headline (11.5f), box (902, 82, 316, 14));
        const auto font = fonts.ui (11.0f, false);
        drawLine (g, text::lufsReadout (integrated, shortTerm, truePeak), palette::bodyText, font,
                  box (902, 96, 316, 16));
        drawLine (g, text::lufsTargetLine (integrated, target, isOn ("loudnessmatch")), palette::secondaryText, font,
                  box (902, 112, 316, 16));
    }

    // 6. The main page, under no overlay.
    if (! helpOverlayShown)
    {
        g.setFont (fonts.headline (17.0f));

        if (panelOpen)
            paintPanel (g);
        else if (advancedView)
            paintAdvancedMainPage (g, mixChain);
        else
            paintCompactMainPage (g, mixChain);
    }

    // 7. CALIBRATE readout, also under the overlay's dimming.
    if ((legendShown || kavriProcessor.calibrateRunning.load()) && mayShow (g, area::calibrateBox, area::margin))
        paintCalibrateBox (g);

    // 8. Help pages.
    if (helpOverlayShown)
        paintHelpOverlay (g);
}

void KavriProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The CONTROL panel's controls reach up into its header area; the header is drawn again on
    // top of them so the title and hint stay readable.
    if (helpOverlayShown || ! advancedView || openModule != Control)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (canvasTransform());

    if (! mayShow (g, box (42, 84, 1156, 56), area::margin))
        return;

    g.setColour (palette::panel);
    g.fillRoundedRectangle (box (42, 84, 1156, 56), 8.0f);

    g.setColour (palette::orange);
    g.setFont (fonts.headline (18.0f));
    g.drawFittedText ("CONTROL - MODULE TOGGLES", { 56, 92, 1128, 24 }, juce::Justification::centredLeft, 1);

    g.setColour (palette::secondaryText);
    g.setFont (fonts.ui (12.6f, false));
    g.drawFittedText (panelHint, { 56, 116, 1128, 24 }, juce::Justification::centredRight, 2);
}

juce::AffineTransform KavriProcessorEditor::canvasTransform() const
{
    return juce::AffineTransform::scale (layoutScale).translated ((float) layoutOffset.x, (float) layoutOffset.y);
}

const juce::Path& KavriProcessorEditor::getLevelLine()
{
    const auto width = juce::jmax (1, getWidth());
    const auto scale = layoutScale;
    const auto level = 1.2f * waveLevel;
    const auto amplitude = level < 0.0f ? scale * 10.0f : scale * (10.0f + 18.0f * juce::jmin (1.0f, level));
    const auto centreY = 205.0f * scale + (float) layoutOffset.y;

    const auto& last = levelLineShape;
    if (last.width == width && last.scale == scale && last.centreY == centreY && last.amplitude == amplitude
        && last.phase == wavePhase)
        return levelLine;

    levelLineShape = { width, scale, centreY, amplitude, wavePhase };

    // One point every 4 pixels; clear() keeps the storage for the next shape.
    levelLine.clear();
    for (int x = 0; x <= width; x += 4)
    {
        const auto theta = juce::MathConstants<float>::twoPi * (float) x / (float) width;
        const auto y = centreY + amplitude * std::sin (2.2f * theta + wavePhase)
                       + 4.0f * scale * std::sin (5.0f * theta - 0.6f * wavePhase);
        if (x == 0)
            levelLine.startNewSubPath ((float) x, y);
        else
            levelLine.lineTo ((float) x, y);
    }

    return levelLine;
}

int KavriProcessorEditor::hitDotAlpha (float meter)
{
    auto dot = juce::jmin (1.0f, 0.88f * meter + 0.12f);
    if (dot < 0.08f)
        dot = 0.08f;
    return juce::roundToInt (255.0f * dot);
}

int KavriProcessorEditor::statusBoxAlphaByte (int countdown)
{
    const auto alpha = text::statusBoxAlpha (countdown);
    return alpha <= 0.0f ? 0 : juce::roundToInt (255.0f * alpha);
}

//==============================================================================
void KavriProcessorEditor::paintPanel (juce::Graphics& g)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (area::panelFrame (openModule == Control), area::panelCornerSize);

    const char* title = "";
    switch (openModule)
    {
        case Engine:
            title = "ENGINE - FINE CONTROL";
            break;
        case Output:
            title = "OUTPUT - FINE CONTROL";
            break;
        case Eq:
            title = "EQ - FINE CONTROL";
            break;
        case Reverb:
            title = "REVERB - FINE CONTROL";
            break;
        case Control:
            title = "CONTROL - MODULE TOGGLES";
            break;
        default:
            break;
    }

    drawLine (g, title, palette::orange, fonts.headline (18.0f), box (48, 84, 1158, 24));
    drawLine (g, panelHint, palette::secondaryText, fonts.ui (12.8f, false), box (34, 86, 1158, 22),
              juce::Justification::centredRight);

    struct RowLabel
    {
        const char* text;
        float x, y, width;
    };

    const auto rowFont = fonts.headline (13.0f);
    const auto drawRows = [&g, &rowFont] (std::initializer_list<RowLabel> rows)
    {
        for (const auto& row : rows)
            drawLine (g, row.text, palette::secondaryText, rowFont, box (row.x, row.y, row.width, 28));
    };

    switch (openModule)
    {
        case Engine:
            drawRows ({ { "LIMITER SPEED", 82, 118, 126 },
                        { "RESPONSE", 82, 156, 126 },
                        { "TARGET", 82, 194, 126 },
                        { "BEAST MODE", 82, 232, 126 },
                        { "VENUE", 82, 270, 126 },
                        { "MIC PRESET", 82, 308, 126 },
                        { "FB NOTCH 1", 82, 342, 126 },
                        { "FB NOTCH 2", 82, 372, 126 },
                        { "FB NOTCH 3", 82, 402, 126 },
                        { "ADAPT MIX", 82, 434, 126 } });
            paintEngineNoteAndAnalyzeBox (g);
            break;

        case Output:
            drawRows ({ { "PROFILE", 82, 118, 126 },
                        { "PRESET NAME", 82, 156, 126 },
                        { "INPUT GAIN", 82, 194, 126 },
                        { "AUTO GAIN", 82, 232, 126 },
                        { "OUT GAIN", 82, 270, 126 },
                        { "PAD", 82, 308, 126 },
                        { "LISTEN", 82, 346, 126 },
                        { "LIMIT TP", 82, 384, 126 },
                        { "MATCH", 330, 232, 126 } });
            break;

        case Eq:
            drawRows ({ { "LINEAR PHASE", 82, 118, 126 },
                        { "LOW", 82, 158, 126 },
                        { "MID", 82, 196, 126 },
                        { "HIGH", 82, 234, 126 } });
            break;

        case Reverb:
            drawLine (g, "LIVE REVERB", palette::secondaryText, rowFont, box (494, 94, 230, 22));
            drawLine (g, "FLAVOUR REVERB", palette::secondaryText, rowFont, box (748, 94, 230, 22));
            drawRows ({ { "LEVEL", 386, 128, 104 },
                        { "DECAY", 386, 166, 104 },
                        { "COLOR", 386, 204, 104 },
                        { "LOW-CUT", 386, 242, 104 },
                        { "HI-CUT", 386, 280, 104 },
                        { "WIDTH", 386, 318, 104 },
                        { "DUCK", 386, 356, 104 } });
            break;

        default:
            break; // CONTROL: its header is drawn over its controls by paintOverChildren
    }
}

void KavriProcessorEditor::paintEngineNoteAndAnalyzeBox (juce::Graphics& g)
{
    drawLine (g, "Anti-feedback notches are always active (stage-safe).", palette::hint, fonts.ui (10.5f, false),
              box (82, 458, 520, 18));

    if (! mayShow (g, area::analyzeBox, area::margin))
        return;

    g.setColour (palette::innerBox);
    g.fillRoundedRectangle (box (56, 500, 1128, 68), 6.0f);

    const auto& p = kavriProcessor;
    if (p.analyzeRunning.load())
    {
        const auto progress = p.analyzeProgress.load();
        drawLine (g, "ANALYZE: measuring input (5 seconds)", palette::orange, fonts.headline (12.6f),
                  box (68, 508, 1104, 18));
        drawLine (g, "Perform normally; RMS and peak are tracked at the plugin input.", palette::detailText,
                  fonts.ui (11.5f, false), box (68, 528, 1104, 34));

        g.setColour (palette::track);
        g.fillRoundedRectangle (box (68, 556, 1104, 6), 3.0f);
        g.setColour (palette::orange);
        g.fillRoundedRectangle (box (68, 556, (float) juce::jmax (4, (int) (1104.0f * progress)), 6), 3.0f);

        drawLine (g, text::percent (progress), palette::secondaryText, fonts.ui (11.0f, false), box (68, 554, 1104, 14),
                  juce::Justification::centredRight);
    }
    else if (p.analyzeResultValid.load())
    {
        drawLine (g, "ANALYZE: last pass", palette::orange, fonts.headline (12.6f), box (68, 508, 1104, 18));

        const auto font = fonts.ui (11.4f, false);
        drawLine (g,
                  text::analyzeLevelsLine (p.analyzeProgramLufs.load(), p.analyzeRmsDb.load(), p.analyzePeakDb.load()),
                  palette::bodyText, font, box (68, 528, 1104, 18));
        drawLine (g, "Applied: target mode, limiter, mix punch + MATCH assist.", palette::secondaryText, font,
                  box (68, 544, 1104, 14));
        drawLine (
            g, text::analyzeSettingsLine (p.analyzeCeilingDb.load(), p.analyzeAttack.load(), p.analyzeSustain.load()),
            palette::secondaryText, font, box (68, 558, 1104, 16));
    }
    else
    {
        drawLine (g, "ANALYZE", palette::hint, fonts.headline (12.4f), box (68, 508, 1104, 16));
        drawLine (g,
                  "Captures 5 seconds of input level (RMS + peak), then sets limiter ceiling and transient "
                  "Attack/Sustain toward a stable -14 LUFS-style balance.",
                  palette::detailText, fonts.ui (11.2f, false), box (68, 526, 1104, 46));
    }
}

//==============================================================================
void KavriProcessorEditor::paintKnobCaption (juce::Graphics& g, const char* caption, const char* switchId, float x,
                                             bool large)
{
    const auto on = apvts.getRawParameterValue (switchId)->load() > 0.5f;
    if (large)
        drawLine (g, caption, on ? palette::orange : palette::largeCaptionOff, fonts.headline (22.0f),
                  box (x, 540, 200, 30), juce::Justification::centred);
    else
        drawLine (g, caption, on ? palette::captionOn : palette::captionOff, fonts.headline (17.0f),
                  box (x, 316, 120, 24), juce::Justification::centred);
}

void KavriProcessorEditor::paintAdvancedMainPage (juce::Graphics& g, bool mixChain)
{
    if (controlFlag)
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (box (34, 212, 760, 112), 8.0f);
        drawLine (g, "CONTROLS", palette::secondaryText, fonts.headline (13.0f), box (44, 216, 750, 18));
        drawLine (g, "PERCUSSION LEARN", palette::secondaryText, fonts.headline (12.0f), box (664, 224, 520, 20));
    }

    if (eqFlag)
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (box (34, 330, 760, 92), 8.0f);
        drawLine (g, "EQ (3 BANDS)", palette::secondaryText, fonts.headline (13.0f), box (44, 334, 750, 18));
        const auto font = fonts.headline (12.0f);
        drawLine (g, "LOW", palette::secondaryText, font, box (56, 352, 86, 18));
        drawLine (g, "MID", palette::secondaryText, font, box (306, 352, 86, 18));
        drawLine (g, "HIGH", palette::secondaryText, font, box (556, 352, 86, 18));
    }

    if (mixChain)
    {
        const std::pair<const char*, const char*> captions[] = {
            { "GATE", "gateknobon" },       { "SMACK", "smackknobon" }, { "LOUD", "loudknobon" },
            { "WIDTH", "widthknobon" },     { "AIR", "airknobon" },     { "LIVE", "liveknobon" },
            { "FLAVOUR", "flavourknobon" },
        };
        const float xs[] = { 116, 264, 412, 560, 708, 856, 1004 };
        for (size_t k = 0; k < std::size (captions); ++k)
            paintKnobCaption (g, captions[k].first, captions[k].second, xs[k], false);
    }
    else
    {
        const std::pair<const char*, const char*> captions[] = {
            { "GATE", "gateknobon" }, { "SMACK", "smackknobon" }, { "LOUD", "loudknobon" }, { "WIDTH", "widthknobon" },
            { "AIR", "airknobon" },   { "SMART", "smartknobon" }, { "LIVE", "liveknobon" }, { "ROOM", "flavourknobon" },
        };
        for (int k = 0; k < (int) std::size (captions); ++k)
        {
            if ((engineFlag && k >= 5) || (eqFlag && k <= 5))
                continue;
            paintKnobCaption (g, captions[k].first, captions[k].second, (float) (112 + 128 * k), false);
        }
    }

    g.setColour (palette::separator);
    g.fillRect (box (70, 520, 1100, 1));

    if (mixChain)
    {
        paintKnobCaption (g, "SUB", "subknobon", 375, true);
        paintKnobCaption (g, "DETAIL", "detailknobon", 665, true);
    }
    else
    {
        paintKnobCaption (g, "BEAST", "beastknobon", 230, true);
        paintKnobCaption (g, "SUB", "subknobon", 520, true);
        paintKnobCaption (g, "DETAIL", "detailknobon", 810, true);
    }

    // The status message of the last command, fading out over its last 140 ticks.
    if (statusCountdown >= 1 && statusMessage.isNotEmpty())
    {
        g.setColour (palette::panel.withAlpha ((juce::uint8) statusBoxAlphaByte (statusCountdown)));
        g.fillRoundedRectangle (area::statusBox, 6.0f);
        drawLine (g, statusMessage, palette::secondaryText, fonts.ui (12.0f, true), box (882, 744, 302, 20));
    }
}

void KavriProcessorEditor::paintCompactMainPage (juce::Graphics& g, bool mixChain)
{
    paintKnobCaption (g, "GATE", "gateknobon", 320, false);
    paintKnobCaption (g, "SMACK", mixChain ? "smackknobon" : "punchknobon", 480, false);
    paintKnobCaption (g, "LOUD", "loudknobon", 640, false);
    if (mixChain)
        paintKnobCaption (g, "ROOM", "flavourknobon", 800, false);
    else
        paintKnobCaption (g, "SMART", "smartknobon", 800, false);

    g.setColour (palette::separator);
    g.fillRect (box (300, 520, 640, 1));

    if (mixChain)
        paintKnobCaption (g, "SUB", "subknobon", 375, true);
    else
        paintKnobCaption (g, "BEAST", "beastknobon", 375, true);
    paintKnobCaption (g, "DETAIL", "detailknobon", 665, true);
}

//==============================================================================
void KavriProcessorEditor::paintCalibrateBox (juce::Graphics& g)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (box (34, 662, 346, 94), 6.0f);

    const auto& p = kavriProcessor;
    if (p.calibrateRunning.load())
    {
        const auto progress = p.calibrateProgress.load();
        drawLine (g, "LISTENING " + text::percent (progress), palette::orange, fonts.headline (14.0f),
                  box (46, 670, 322, 20));
        drawLine (g, "Keep beatboxing in your normal volume.", palette::calibrateHint, fonts.ui (12.0f, false),
                  box (46, 692, 322, 18));
        drawLine (g, captureStatusText.isNotEmpty() ? captureStatusText : "Listening for kick/snare/hi-hat...",
                  palette::detailText, fonts.ui (11.5f, false), box (46, 710, 322, 16));

        const auto pillFont = fonts.ui (10.5f, true);
        const auto pill = [&g, &pillFont] (float x, const char* label, float value)
        {
            g.setColour (palette::track);
            g.fillRoundedRectangle (box (x, 726, 62, 16), 6.0f);

            g.setColour (palette::cyan.withAlpha ((juce::uint8) hitDotAlpha (value)));
            g.fillEllipse (box (x + 4, 729, 9, 9));

            drawLine (g, label, juce::Colour (0xffced6e1), pillFont, box (x + 16, 726, 44, 16));
        };
        pill (46, "K", kickMeter);
        pill (114, "S", snareMeter);
        pill (182, "H", hiHatMeter);

        g.setColour (palette::track);
        g.fillRoundedRectangle (box (46, 738, 322, 6), 3.0f);
        const auto fill = juce::jmax (0, (int) (322.0f * progress));
        if (fill > 0)
        {
            g.setColour (palette::orange);
            g.fillRoundedRectangle (box (46, 738, (float) fill, 6), 3.0f);
        }
    }
    else if (p.calibrateResultValid.load())
    {
        drawLine (g, "CALIBRATED", palette::cyan, fonts.headline (13.0f), box (46, 668, 322, 18));
        drawLine (g,
                  text::calibrateAmountsLine (p.calibrateGateResult.load(), p.calibrateLoudResult.load(),
                                              p.calibrateSmartResult.load()),
                  palette::bodyText, fonts.ui (12.0f, false), box (46, 692, 322, 18));
        drawLine (g, text::calibrateLevelsLine (p.calibrateFloorDb.load(), p.calibratePeakDb.load()), palette::hint,
                  fonts.ui (11.0f, false), box (46, 712, 322, 18));
        drawLine (g, "Press CALIBRATE to re-run", juce::Colour (0xff5f6772), fonts.ui (10.5f, false),
                  box (46, 730, 322, 18));
    }
    else
    {
        g.setColour (palette::calibrateHint);
        g.setFont (fonts.ui (12.5f, false));
        g.drawMultiLineText (
            "Press CALIBRATE and beatbox 4 sec.\nAuto-sets Gate, Loud and Smart.\nTip: keep your normal "
            "performance volume.",
            46, 680, 322, juce::Justification::left);
    }
}

//==============================================================================
void KavriProcessorEditor::paintHelpOverlay (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xdb000000));
    g.fillRect (box (0, 0, 1240, 840));

    const auto card = box (50, 54, 1140, 732);
    g.setColour (palette::panel);
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (juce::Colour (0xff2a313c));
    g.drawRoundedRectangle (card, 14.0f, 1.4f);

    drawLine (g, "MIX & MASTER GUIDE", palette::titleWhite, fonts.display (28.0f), box (50, 54, 320, 70));
    drawLine (g, "Recorded beatbox mix bus. For live stage use KORDAL.", juce::Colour (0xff8d97a5),
              fonts.ui (13.5f, false), box (370, 64, 820, 50), juce::Justification::centredRight);

    if (updatesPageShown)
    {
        const auto page = box (100, 160, 1040, 590);
        g.setColour (juce::Colour (0xff10151c));
        g.fillRoundedRectangle (page, 10.0f);
        g.setColour (juce::Colour (0xff27303a));
        g.drawRoundedRectangle (page, 10.0f, 1.0f);

        drawLine (g, "V3 CHANGELOG", palette::orange, fonts.display (24.0f), box (120, 176, 1000, 34));
        drawLine (g,
                  "Orvane v3 is the dedicated mix and master plugin for recorded beatbox (SM58 takes, studio bus, "
                  "YouTube and streaming exports). Live stage beatboxing now has its own plugin: KORDAL.",
                  juce::Colour (0xff7f8b9a), fonts.ui (12.8f, false), box (120, 210, 1000, 44),
                  juce::Justification::topLeft);

        static const char* const changes[] = {
            "Product focus: mix and master only \xe2\x80\x94 not a live PA plugin",
            "Default Mix / Master mode with SM58-recorded beatbox endpoint preset",
            "Mix macros: Smack, Loud, Width, Air, Live reverb, Flavour reverb, Sub, Detail",
            "Compact view: Smack, Loud, Room (Flavour), Air + Sub and Detail",
            "YouTube -14 LUFS output target with true-peak safe limiter",
            "Subtle Flavour reverb on by default for mix glue (~20% Room)",
            "Advanced pages: ENGINE, OUTPUT, EQ, REVERB and CONTROL",
            "Dual reverb buses in Advanced: Live (short) and Flavour (room)",
            "Click-free module bypass crossfades (~20 ms) on EQ / DYN / SAT / REV / WIDTH / LIM",
            "Live-only tools kept for legacy sessions: gate, adaptive hit, beast mode, stage notches",
            "For live battles, loops and stage use: install KORDAL instead",
            "UI: centered mix layout, full-width visualizer in fullscreen, unified button styling",
            "AU validation fixes and clearer plugin identity in DAW browsers",
        };

        const juce::Rectangle<int> listArea { 120, 264, 1000, 470 };
        const auto listFont = fonts.ui (12.2f, false);
        if (mayShowText (g, listArea.toFloat(), listFont))
        {
            static const auto list = []
            {
                juce::StringArray lines;
                for (const auto* change : changes)
                    lines.add ("- " + juce::String::fromUTF8 (change));
                return lines.joinIntoString ("\n");
            }();

            g.setColour (palette::secondaryText);
            g.setFont (listFont);
            g.drawFittedText (list, listArea, juce::Justification::topLeft, 22);
        }
        return;
    }

    struct Item
    {
        int x, y, height;
        const char* title;
        const char* body;
    };

    static const Item items[] = {
        { 78, 142, 64, "SMACK", "Adds attack and bite so snares, hats and clicks cut through a recorded mix." },
        { 78, 216, 64, "LOUD",
          "Raises overall density and loudness toward your output target. Higher feels fuller and more compact." },
        { 78, 290, 64, "WIDTH", "Expands the stereo image. Subtle settings work best on mono SM58 recordings." },
        { 78, 364, 64, "AIR", "Adds top-end openness and shine without pushing harshness." },
        { 78, 438, 64, "ROOM",
          "Compact view macro for Flavour reverb \xe2\x80\x94 subtle mix glue and space (default ~20%)." },
        { 78, 512, 64, "LIVE", "Advanced: short ambience reverb. For stage performance use KORDAL instead." },
        { 78, 586, 64, "FLAVOUR", "Advanced: stereo room reverb for depth and atmosphere on the mix bus." },
        { 632, 142, 64, "SUB", "Adds low-end body and weight to the recorded beatbox." },
        { 632, 216, 64, "DETAIL", "Keeps articulations and fine textures audible through the mix." },
        { 632, 290, 64, "MIX PRESETS",
          "Mix Clean, YT Punch, Streaming Safe, or Minimal \xe2\x80\x94 SM58 mix/master starting points." },
        { 632, 364, 64, "MATCH",
          "Bidirectional loudness assist toward Output Target in mix/master (\xc2\xb1"
          "6 dB, limiter-safe)." },
        { 632, 438, 64, "LUFS METER", "Integrated + short-term LUFS and true peak shown top-right in mix mode." },
        { 632, 512, 64, "ANALYZE", "5 s level capture: sets limiter, mix punch, MATCH and output target." },
        { 632, 586, 64, "OUTPUT TARGET", "Choose Custom, YouTube -14 LUFS, Streaming Safe or Broadcast -23 LUFS." },
        { 632, 660, 64, "MIC PRESET", "Starts from Shure SM58 by default. Other mics available in ENGINE." },
        { 632, 734, 34, "EQ (3 BANDS)", "User Low / Mid / High trim on top of the built-in beatbox tone curve." },
    };

    for (const auto& item : items)
        drawInfoItem (g, fonts, { item.x, item.y, 530, item.height }, item.title, item.body);
}
