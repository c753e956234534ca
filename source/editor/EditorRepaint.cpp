#include "PluginEditor.h"

#include "EditorAreas.h"

#include <tuple>

// Which parts of the window a refresh repaints. The window must always look exactly as a
// repaint of the whole editor would draw it, but most of it stays the same from one tick to
// the next, and repainting all of it 60 times a second costs a good part of a core. So every
// input that painting reads is captured here in the form it is drawn, compared with what was
// captured when the window was last asked to repaint, and only the rows whose inputs differ
// are repainted: the whole window when the view itself changed, otherwise the band of the
// level line (beside an open panel only), and the rows of the LUFS meter, the status message,
// the CALIBRATE or the ANALYZE box.
//
// The child controls repaint themselves when their own state changes (text, toggle state,
// visibility, bounds, opacity, colours); a region repainted for them is drawn from the same
// current state.

namespace
{
namespace area = orvane::editorarea;

// Knob enable switches whose state colours a caption, one bit each.
const char* const captionSwitchIds[] = {
    "gateknobon",  "smackknobon", "punchknobon",   "loudknobon",  "widthknobon", "airknobon",
    "smartknobon", "liveknobon",  "flavourknobon", "beastknobon", "subknobon",   "detailknobon",
};
} // namespace

//==============================================================================
bool KavriProcessorEditor::PaintedState::Page::operator== (const Page& o) const
{
    return std::tie (width, height, scale, offset, advanced, overlay, updatesPage, legend, module, engineFlag,
                     controlFlag, eqFlag, mixChain, lufsBox, captionSwitches)
           == std::tie (o.width, o.height, o.scale, o.offset, o.advanced, o.overlay, o.updatesPage, o.legend, o.module,
                        o.engineFlag, o.controlFlag, o.eqFlag, o.mixChain, o.lufsBox, o.captionSwitches);
}

bool KavriProcessorEditor::PaintedState::LevelLine::operator== (const LevelLine& o) const
{
    return std::tie (amplitude, phase, area) == std::tie (o.amplitude, o.phase, o.area);
}

bool KavriProcessorEditor::PaintedState::Lufs::operator== (const Lufs& o) const
{
    return std::tie (integrated, shortTerm, truePeak, target, match)
           == std::tie (o.integrated, o.shortTerm, o.truePeak, o.target, o.match);
}

bool KavriProcessorEditor::PaintedState::Status::operator== (const Status& o) const
{
    return std::tie (message, alpha) == std::tie (o.message, o.alpha);
}

bool KavriProcessorEditor::PaintedState::Calibrate::operator== (const Calibrate& o) const
{
    return std::tie (shown, running, resultValid, progress, caption, kickDot, snareDot, hiHatDot, gate, loud, smart,
                     floorDb, peakDb)
           == std::tie (o.shown, o.running, o.resultValid, o.progress, o.caption, o.kickDot, o.snareDot, o.hiHatDot,
                        o.gate, o.loud, o.smart, o.floorDb, o.peakDb);
}

bool KavriProcessorEditor::PaintedState::Analyze::operator== (const Analyze& o) const
{
    return std::tie (shown, running, resultValid, progress, programLufs, rmsDb, peakDb, ceilingDb, attack, sustain)
           == std::tie (o.shown, o.running, o.resultValid, o.progress, o.programLufs, o.rmsDb, o.peakDb, o.ceilingDb,
                        o.attack, o.sustain);
}

//==============================================================================
KavriProcessorEditor::PaintedState KavriProcessorEditor::capturePaintedState()
{
    const auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id)->load(); };
    const auto& p = kavriProcessor;

    PaintedState now;

    // Mirrors the conditions of paint() and its steps.
    auto& page = now.page;
    page.width = getWidth();
    page.height = getHeight();
    page.scale = layoutScale;
    page.offset = layoutOffset;
    page.advanced = advancedView;
    page.overlay = helpOverlayShown;
    page.updatesPage = updatesPageShown;
    page.legend = legendShown;
    page.module = openModule;
    page.engineFlag = engineFlag;
    page.controlFlag = controlFlag;
    page.eqFlag = eqFlag;
    page.mixChain = raw ("chainmode") < 0.5f;
    page.lufsBox = page.mixChain && raw ("loudnessmeter") > 0.5f;
    for (int bit = 0; bit < (int) std::size (captionSwitchIds); ++bit)
        page.captionSwitches |= (raw (captionSwitchIds[bit]) > 0.5f ? 1 : 0) << bit;

    const auto panelOpen = advancedView && openModule != None;

    // The level line's shape follows from its amplitude and phase once the page is fixed.
    {
        const auto& line = getLevelLine();
        now.levelLine.amplitude = levelLineShape.amplitude;
        now.levelLine.phase = levelLineShape.phase;
        now.levelLine.area = line.getBounds().expanded (area::levelLineMargin).getSmallestIntegerContainer();
    }

    if (page.lufsBox)
    {
        now.lufs.integrated = p.integratedLufs.load();
        now.lufs.shortTerm = p.shortTermLufs.load();
        now.lufs.truePeak = p.truePeakDb.load();
        now.lufs.target = p.targetLufs.load();
        now.lufs.match = raw ("loudnessmatch") > 0.5f;
    }

    if (! helpOverlayShown && advancedView && ! panelOpen && statusCountdown >= 1 && statusMessage.isNotEmpty())
    {
        now.status.message = statusMessage;
        now.status.alpha = statusBoxAlphaByte (statusCountdown);
    }

    {
        auto& c = now.calibrate;
        c.running = p.calibrateRunning.load();
        c.shown = legendShown || c.running;

        if (c.running)
        {
            c.progress = p.calibrateProgress.load();
            c.caption = captureStatusText;
            c.kickDot = hitDotAlpha (kickMeter);
            c.snareDot = hitDotAlpha (snareMeter);
            c.hiHatDot = hitDotAlpha (hiHatMeter);
        }
        else if (c.shown)
        {
            c.resultValid = p.calibrateResultValid.load();
            if (c.resultValid)
            {
                c.gate = p.calibrateGateResult.load();
                c.loud = p.calibrateLoudResult.load();
                c.smart = p.calibrateSmartResult.load();
                c.floorDb = p.calibrateFloorDb.load();
                c.peakDb = p.calibratePeakDb.load();
            }
        }
    }

    if (! helpOverlayShown && panelOpen && openModule == Engine)
    {
        auto& a = now.analyze;
        a.shown = true;
        a.running = p.analyzeRunning.load();

        if (a.running)
        {
            a.progress = p.analyzeProgress.load();
        }
        else
        {
            a.resultValid = p.analyzeResultValid.load();
            if (a.resultValid)
            {
                a.programLufs = p.analyzeProgramLufs.load();
                a.rmsDb = p.analyzeRmsDb.load();
                a.peakDb = p.analyzePeakDb.load();
                a.ceilingDb = p.analyzeCeilingDb.load();
                a.attack = p.analyzeAttack.load();
                a.sustain = p.analyzeSustain.load();
            }
        }
    }

    return now;
}

void KavriProcessorEditor::repaintCanvasArea (juce::Rectangle<float> canvasArea)
{
    // Whole rows of the window: the renderer blends the first pixel after a gap in the region
    // being repainted one way and a pixel inside a run another, which can differ by one level
    // where a shape or a glyph is partly covered. With every repainted row complete there is no
    // such gap, and nothing is cut except along rows, which is exact.
    const auto rows =
        canvasArea.expanded (area::margin).transformedBy (canvasTransform()).getSmallestIntegerContainer();
    repaint (0, rows.getY(), getWidth(), rows.getHeight());
}

void KavriProcessorEditor::repaintBesidePanel (juce::Rectangle<int> area)
{
    // A strip beside an open panel leaves a gap over the panel, so a control that the strip's
    // edge would cut through is taken in whole (with what it then touches): only the opaque
    // panel itself may lie across the edge of the gap.
    for (auto grown = true; grown;)
    {
        grown = false;
        for (auto* child : getChildren())
        {
            if (! child->isVisible())
                continue;

            const auto childArea =
                child->getBounds().toFloat().transformedBy (child->getTransform()).getSmallestIntegerContainer();
            if (childArea.intersects (area) && ! area.contains (childArea))
            {
                area = area.getUnion (childArea);
                grown = true;
            }
        }
    }

    repaint (area);
}

void KavriProcessorEditor::repaintChangedRegions()
{
    auto now = capturePaintedState();

    if (! (now.page == painted.page))
    {
        repaint();
    }
    else
    {
        if (! (now.levelLine == painted.levelLine))
        {
            // The old line is wiped and the new one drawn, across the whole width. Under an
            // open panel's opaque frame the line cannot be seen, so the pixels wholly inside the
            // frame are left out, but for a column on either side: the gap's edges must lie
            // where the frame covers everything (see repaintCanvasArea()).
            const auto band = now.levelLine.area.getUnion (painted.levelLine.area);
            juce::RectangleList<int> line (band.withX (0).withWidth (getWidth()));

            if (! helpOverlayShown && advancedView && openModule != None)
            {
                const auto covered = area::panelFrame (openModule == Control)
                                         .reduced (0.0f, area::panelCornerSize)
                                         .transformedBy (canvasTransform());
                const auto left = (int) std::ceil (covered.getX()) + 1, top = (int) std::ceil (covered.getY());
                const auto right = (int) std::floor (covered.getRight()) - 1,
                           bottom = (int) std::floor (covered.getBottom());
                if (right > left && bottom > top)
                    line.subtract (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
            }

            for (const auto& strip : line)
            {
                if (strip.getWidth() == getWidth())
                    repaint (strip);
                else
                    repaintBesidePanel (strip);
            }
        }

        if (! (now.lufs == painted.lufs))
            repaintCanvasArea (area::lufsBox);

        if (! (now.status == painted.status))
            repaintCanvasArea (area::statusBox);

        if (! (now.calibrate == painted.calibrate))
            repaintCanvasArea (area::calibrateBox);

        if (! (now.analyze == painted.analyze))
            repaintCanvasArea (area::analyzeBox);
    }

    painted = std::move (now);
}
