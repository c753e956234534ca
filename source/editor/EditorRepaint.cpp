#include "PluginEditor.h"

#include "EditorAreas.h"

#include <tuple>

// Which parts of the window a refresh repaints. The window must always look exactly as a
// repaint of the whole editor would draw it, but most of it stays the same from one tick to
// the next, and repainting all of it 60 times a second costs a good part of a core. So every
// input that painting reads is captured here in the form it is drawn (the readouts read
// themselves exactly as they do when painted), compared with what was captured when the window
// was last asked to repaint, and only the rows whose inputs differ are repainted: the whole
// window when the view itself changed, otherwise the band of the level line (beside an open
// panel only), and the rows of the LUFS meter, the status message, the CALIBRATE or the
// ANALYZE box.
//
// The child controls repaint themselves when their own state changes (text, toggle state,
// visibility, bounds, opacity, colours); a region repainted for them is drawn from the same
// current state.

namespace area = orvane::editorarea;

bool KavriProcessorEditor::PaintedState::Page::operator== (const Page& other) const
{
    return std::tie (width, height, scale, offset, advanced, overlay, updatesPage, legend, module, engineFlag,
                     controlFlag, eqFlag, mixChain, lufsBox, captionSwitches)
           == std::tie (other.width, other.height, other.scale, other.offset, other.advanced, other.overlay,
                        other.updatesPage, other.legend, other.module, other.engineFlag, other.controlFlag,
                        other.eqFlag, other.mixChain, other.lufsBox, other.captionSwitches);
}

bool KavriProcessorEditor::PaintedState::LevelLineArea::operator== (const LevelLineArea& other) const
{
    return std::tie (amplitude, phase, area) == std::tie (other.amplitude, other.phase, other.area);
}

//==============================================================================
KavriProcessorEditor::PaintedState KavriProcessorEditor::capturePaintedState()
{
    const auto view = currentView();
    const auto chain = chainReader.read();

    PaintedState now;

    now.lufs = orvane::LufsReadout::read (kavriProcessor, chain);
    now.status = orvane::StatusReadout::read (view, statusMessage, statusCountdown);
    now.calibrate = orvane::CalibrateReadout::read (kavriProcessor, legendShown, captureStatusText,
                                                    { kickMeter, snareMeter, hiHatMeter });
    now.analyze = orvane::AnalyzeReadout::read (kavriProcessor, view.isOpen (orvane::Panel::engine));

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
    page.mixChain = ! chain.liveChain;
    page.lufsBox = now.lufs.shown;
    page.captionSwitches = mainPage.captionSwitchBits();

    // The level line's shape follows from its amplitude and phase once the page is fixed.
    const auto shape = levelLineShape();
    now.levelLine.amplitude = shape.amplitude;
    now.levelLine.phase = shape.phase;
    now.levelLine.area =
        levelLine.pathFor (shape).getBounds().expanded (area::levelLineMargin).getSmallestIntegerContainer();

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
    // panel itself may lie across the edge of the gap. The controls sit in their groups, which
    // span the canvas and carry its transform.
    auto grown = true;
    const auto takeInWhole = [&area, &grown] (const juce::Component& component, const juce::AffineTransform& transform)
    {
        if (! component.isVisible())
            return;

        const auto drawn = component.getBounds().toFloat().transformedBy (transform).getSmallestIntegerContainer();
        if (drawn.intersects (area) && ! area.contains (drawn))
        {
            area = area.getUnion (drawn);
            grown = true;
        }
    };

    while (grown)
    {
        grown = false;
        for (auto* child : getChildren())
        {
            if (auto* group = dynamic_cast<orvane::ControlGroup*> (child))
            {
                for (auto* control : group->getControls())
                    takeInWhole (*control, group->getTransform());
            }
            else
            {
                takeInWhole (*child, child->getTransform());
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
