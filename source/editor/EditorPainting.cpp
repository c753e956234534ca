#include "PluginEditor.h"

#include "CanvasPainting.h"
#include "EditorAreas.h"
#include "HelpOverlay.h"

// Everything the editor draws that is not a child control, in one fixed order: the background,
// the level line, the header's title, the LUFS meter, the main page's captions or the open
// panel's frame, the CALIBRATE box and the help overlay. The groups and readouts draw their own
// parts; the frame decides when and in which order. Painting only reads the view state, the
// parameters and the processor's published values; what it keeps (the fonts and the level
// line's path) is made again whenever its inputs change, so the picture never depends on it.
//
// All geometry is on the 1240 x 840 design canvas, except the level line, which spans the whole
// window in window pixels.

namespace palette = orvane::palette;

orvane::LevelLine::Shape KavriProcessorEditor::levelLineShape() const
{
    return orvane::LevelLine::shapeFor (getWidth(), layoutScale, layoutOffset.y, waveLevel, wavePhase);
}

void KavriProcessorEditor::paint (juce::Graphics& g)
{
    const auto view = currentView();
    const auto chain = chainReader.read();
    const auto panelOpen = advancedView && openModule != None;

    // 1. Background.
    g.fillAll (palette::background);

    // 2. The level line, across the whole window, breathing with the output level.
    {
        const auto& line = levelLine.pathFor (levelLineShape());
        if (orvane::canvas::mayShow (g, line.getBounds(), orvane::editorarea::levelLineMargin))
        {
            g.setColour (palette::levelLine);
            g.strokePath (line, juce::PathStrokeType (1.0f));
        }
    }

    // 3. Everything else on the design canvas.
    g.addTransform (canvasTransform());

    // 4. The title, except over an open panel.
    if (! panelOpen)
        header.paintTitle (g, *fonts);

    // 5. LUFS meter.
    orvane::LufsReadout::read (kavriProcessor, chain).paint (g, *fonts);

    // 6. The main page or the open panel, under no overlay.
    if (! helpOverlayShown)
    {
        g.setFont (fonts->headline (17.0f));

        if (panelOpen)
        {
            if (auto* panel = openPanel())
                panel->paintBackdrop (g, *fonts);
        }
        else if (advancedView)
        {
            mainPage.paintAdvancedCaptions (g, *fonts, chain.liveChain, engineFlag, controlFlag, eqFlag);
            orvane::StatusReadout::read (view, statusMessage, statusCountdown).paint (g, *fonts);
        }
        else
        {
            mainPage.paintCompactCaptions (g, *fonts, chain.liveChain);
        }
    }

    // 7. CALIBRATE readout, also under the overlay's dimming.
    orvane::CalibrateReadout::read (kavriProcessor, legendShown, captureStatusText,
                                    { kickMeter, snareMeter, hiHatMeter })
        .paint (g, *fonts);

    // 8. Help pages.
    if (helpOverlayShown)
        orvane::HelpOverlay::paint (g, *fonts, updatesPageShown);
}

void KavriProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (helpOverlayShown || ! advancedView || openModule != Control)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (canvasTransform());
    controlPanel.paintHeaderOverControls (g, *fonts);
}
