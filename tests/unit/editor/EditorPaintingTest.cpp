// What the editor paints beneath and above its controls: every view paints, the readouts'
// number formats, and the few things that must appear or vanish with the state.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"
#include "editor/EditorTexts.h"

#include <functional>

namespace
{
using orvane::test::OpenEditor;
using E = KavriProcessorEditor;
namespace text = orvane::editortext;

//==============================================================================
TEST (EditorPainting, ReadoutFormats)
{
    struct Case
    {
        juce::String actual, expected;
    };

    const Case cases[] = {
        // The meter's resting values after prepareToPlay.
        { text::lufsReadout (-70.0f, -70.0f, -90.0f), "INT -70.0   ST -70.0   TP -90.0 dBTP" },
        { text::lufsReadout (-14.04f, -9.96f, -0.95f), "INT -14.0   ST -10.0   TP -0.9 dBTP" },
        // Exactly on target carries a plus sign; below it a minus.
        { text::lufsTargetLine (-14.0f, -14.0f, true), "Target -14 LUFS   +0.0 LU   MATCH ON" },
        { text::lufsTargetLine (-15.5f, -14.0f, false), "Target -14 LUFS   -1.5 LU   MATCH OFF" },
        { text::lufsTargetLine (-20.0f, -23.0f, true), "Target -23 LUFS   +3.0 LU   MATCH ON" },
        { text::lufsTargetLine (-70.0f, -14.0f, true), "Target -14 LUFS   -56.0 LU   MATCH ON" },
        { text::analyzeLevelsLine (-15.84f, -19.4f, -3.2f), "Est. program ~ -15.8 LUFS   RMS -19.4 dB   Peak -3.2 dB" },
        { text::analyzeSettingsLine (-1.0f, 0.42f, 0.52f), "Limiter ceiling -1.00 dB   Attack 42%   Sustain 52%" },
        { text::analyzeSettingsLine (-2.345f, 0.555f, 0.0f), "Limiter ceiling -2.35 dB   Attack 56%   Sustain 0%" },
        { text::calibrateAmountsLine (0.12f, 0.475f, 1.0f), "GATE 12%   LOUD 48%   AUTO 100%" },
        { text::calibrateLevelsLine (-62.51f, 0.0f), "Noise floor -62.5 dB   Peak 0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);

    // The status box: 0.95 while fresh, fading linearly over its last 140 ticks.
    EXPECT_FLOAT_EQ (text::statusBoxAlpha (140), 0.95f);
    EXPECT_FLOAT_EQ (text::statusBoxAlpha (70), 0.475f);
    EXPECT_FLOAT_EQ (text::statusBoxAlpha (0), 0.0f);
}

//==============================================================================
struct PaintedView
{
    const char* name;
    std::function<void (OpenEditor&)> setUp;
};

const std::vector<PaintedView>& views()
{
    static const std::vector<PaintedView> list {
        { "compact, mix", [] (OpenEditor& o) { o.showView (false); } },
        { "compact, live",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.showView (false);
          } },
        { "advanced, mix, status message",
          [] (OpenEditor& o)
          {
              o.showView (true);
              o.editor->statusMessage = "Loaded Streaming Safe";
              o.editor->statusCountdown = 90;
          } },
        { "advanced, live, every flag",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.showView (true);
              o.editor->engineFlag = o.editor->eqFlag = o.editor->controlFlag = true;
          } },
        { "ENGINE, ANALYZE idle", [] (OpenEditor& o) { o.showView (true, E::Engine); } },
        { "ENGINE, ANALYZE running",
          [] (OpenEditor& o)
          {
              o.processor.analyzeRunning = true;
              o.processor.analyzeProgress = 0.37f;
              o.showView (true, E::Engine);
          } },
        { "ENGINE, ANALYZE result",
          [] (OpenEditor& o)
          {
              o.processor.analyzeResultValid = true;
              o.showView (true, E::Engine);
          } },
        { "OUTPUT", [] (OpenEditor& o) { o.showView (true, E::Output); } },
        { "EQ", [] (OpenEditor& o) { o.showView (true, E::Eq); } },
        { "REVERB", [] (OpenEditor& o) { o.showView (true, E::Reverb); } },
        { "CONTROL", [] (OpenEditor& o) { o.showView (true, E::Control); } },
        { "INFO", [] (OpenEditor& o) { o.showView (false, E::None, true); } },
        { "UPDATES", [] (OpenEditor& o) { o.showView (false, E::None, true, true); } },
        { "CALIBRATE legend",
          [] (OpenEditor& o)
          {
              o.set ("chainmode", 1.0f);
              o.editor->legendShown = true;
              o.showView (false);
          } },
        { "CALIBRATE running under the overlay",
          [] (OpenEditor& o)
          {
              o.processor.calibrateRunning = true;
              o.processor.calibrateProgress = 0.5f;
              o.processor.hitClass = 1;
              o.processor.hitConfidence = 1.0f;
              o.editor->timerCallback();
              o.showView (false, E::None, true);
          } },
        { "CALIBRATE result",
          [] (OpenEditor& o)
          {
              o.processor.calibrateResultValid = true;
              o.editor->legendShown = true;
              o.showView (true);
          } },
    };
    return list;
}

/** The whole window as the host shows it: the editor's painting and its controls. */
juce::Image paintWindow (E& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

TEST (EditorPainting, EveryViewPaintsAtSmallAndLargeSizes)
{
    for (const auto& size : { juce::Point<int> (720, 500), juce::Point<int> (2560, 1600) })
    {
        for (const auto& view : views())
        {
            SCOPED_TRACE (testing::Message() << view.name << " at " << size.x << " x " << size.y);
            OpenEditor open;
            open.editor->setSize (size.x, size.y);
            view.setUp (open);

            const auto image = paintWindow (*open.editor);
            ASSERT_EQ (image.getWidth(), size.x);
            ASSERT_EQ (image.getHeight(), size.y);

            // The background is painted: the corner, outside the scaled canvas at both sizes, is
            // the editor's near-black, not empty.
            EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff020304u);
        }
    }
}

TEST (EditorPainting, WindowNarrowerThanALineStep)
{
    OpenEditor open;
    open.editor->setSize (3, 500);
    juce::Image image (juce::Image::ARGB, 3, 500, true);
    juce::Graphics g (image);
    open.editor->paint (g); // the level line is a single point: nothing to stroke
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff020304u);
}

//==============================================================================
// Pixel checks at 1240 x 840, where the design canvas maps one to one onto the window. Only the
// editor's own painting is drawn (no controls), so each probe sees what paint() put there.

struct Canvas
{
    OpenEditor open;

    Canvas() { open.editor->setSize (E::designWidth, E::designHeight); }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, E::designWidth, E::designHeight, true);
        juce::Graphics g (image);
        open.editor->paint (g);
        open.editor->paintOverChildren (g);
        return image;
    }

    juce::Colour at (int x, int y) { return paint().getPixelAt (x, y); }
};

constexpr juce::uint32 background = 0xff020304;

// 2 + (0x0c - 2) x alpha, the panel colour blended over the background.
int blendedRed (float alpha)
{
    return juce::roundToInt (2.0f + (12.0f - 2.0f) * alpha);
}

TEST (EditorPainting, LufsBoxOnlyInTheMixChainWithTheMeterOn)
{
    Canvas c;
    const juce::Point<int> insideBox { 1200, 90 }; // right of "LUFS METER", left of the outline

    EXPECT_NEAR (c.at (insideBox.x, insideBox.y).getRed(), blendedRed (0xf0 / 255.0f), 1);

    c.open.set ("loudnessmeter", 0.0f);
    EXPECT_EQ (c.at (insideBox.x, insideBox.y).getARGB(), background);

    c.open.set ("loudnessmeter", 1.0f);
    c.open.set ("chainmode", 1.0f);
    EXPECT_EQ (c.at (insideBox.x, insideBox.y).getARGB(), background);
}

TEST (EditorPainting, StatusBoxFades)
{
    Canvas c;
    c.open.showView (true);
    c.open.editor->statusMessage = "Loaded Streaming Safe";
    const juce::Point<int> insideBox { 1180, 760 }; // past the text, inside the rounded box

    struct Case
    {
        int countdown;
        float alpha; // 0 means absent
    };

    for (const auto& k : { Case { 140, 0.95f }, Case { 200, 0.95f }, Case { 70, 0.475f }, Case { 0, 0.0f } })
    {
        c.open.editor->statusCountdown = k.countdown;
        const auto pixel = c.at (insideBox.x, insideBox.y);
        if (k.alpha == 0.0f)
            EXPECT_EQ (pixel.getARGB(), background) << "countdown " << k.countdown;
        else
            EXPECT_NEAR (pixel.getRed(), blendedRed (k.alpha), 1) << "countdown " << k.countdown;
    }

    c.open.editor->statusCountdown = 140;
    c.open.editor->statusMessage = {};
    EXPECT_EQ (c.at (insideBox.x, insideBox.y).getARGB(), background) << "an empty message draws no box";

    // Only on the advanced main page.
    c.open.editor->statusMessage = "Loaded Streaming Safe";
    c.open.showView (true, E::Output);
    EXPECT_NE (c.at (insideBox.x, insideBox.y).getRed(), blendedRed (0.95f));
}

TEST (EditorPainting, ProgressFills)
{
    Canvas c;
    auto& p = c.open.processor;
    const auto isOrange = [] (juce::Colour colour) { return colour.getRed() > 200 && colour.getBlue() < 60; };

    // ANALYZE at 0 % still shows a 4-unit stub of fill; at 50 % it reaches half the track.
    c.open.showView (true, E::Engine);
    p.analyzeRunning = true;
    p.analyzeProgress = 0.0f;
    EXPECT_TRUE (isOrange (c.at (70, 559)));
    EXPECT_FALSE (isOrange (c.at (80, 559)));
    p.analyzeProgress = 0.5f;
    EXPECT_TRUE (isOrange (c.at (68 + 540, 559)));
    EXPECT_FALSE (isOrange (c.at (68 + 570, 559)));

    // CALIBRATE at 0 % draws no fill at all.
    c.open.showView (false);
    p.calibrateRunning = true;
    p.calibrateProgress = 0.0f;
    EXPECT_FALSE (isOrange (c.at (48, 741)));
    p.calibrateProgress = 0.5f;
    EXPECT_TRUE (isOrange (c.at (48, 741)));
    EXPECT_TRUE (isOrange (c.at (46 + 150, 741)));
    EXPECT_FALSE (isOrange (c.at (46 + 175, 741)));
}

TEST (EditorPainting, HitMeterPillLightsWithItsMeter)
{
    Canvas c;
    c.open.processor.calibrateRunning = true;
    const juce::Point<int> kickDot { 46 + 8, 733 };

    c.open.editor->kickMeter = 0.0f;
    const auto dark = c.at (kickDot.x, kickDot.y);
    c.open.editor->kickMeter = 1.0f;
    const auto lit = c.at (kickDot.x, kickDot.y);

    EXPECT_GT (lit.getBlue(), 200); // the full cyan dot
    EXPECT_LT (dark.getBlue(), 80); // at its 0.12 floor
}

TEST (EditorPainting, HeaderHiddenOnlyOverAnOpenPanel)
{
    // A probe inside the "ORVANE V3" title's stroke band: the header draws white there.
    const auto titleBrightness = [] (Canvas& c)
    {
        const auto image = c.paint();
        auto brightest = 0.0f;
        for (int x = 560; x < 680; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, 90).getBrightness());
        return brightest;
    };

    Canvas c;
    c.open.showView (false);
    EXPECT_GT (titleBrightness (c), 0.8f);
    c.open.showView (true, E::Output);
    EXPECT_LT (titleBrightness (c), 0.2f);
}
} // namespace
