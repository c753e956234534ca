// The refresh repaints only the regions that changed: the window must still show, pixel for
// pixel, what a repaint of the whole editor draws from the same state, whatever moves.
//
// The editor sits in a window whose stand-in for the windowing system collects the regions the
// editor asks to repaint and paints only those into the window's image when a frame is due,
// as a real one does. After each frame that image is compared with the whole editor painted
// afresh.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

#include <cmath>
#include <functional>

namespace
{
using orvane::test::OpenEditor;
using E = KavriProcessorEditor;

//==============================================================================
/** A window without a display: repaints pile up until the next frame paints them. */
class FramePeer final : public juce::ComponentPeer
{
public:
    FramePeer (juce::Component& window, int windowStyle)
        : juce::ComponentPeer (window, windowStyle)
    {
    }

    /** Paints what was asked for since the last frame; returns the number of pixels painted. */
    int paintFrame()
    {
        const auto area = bounds.withZeroOrigin();
        if (image.getBounds() != area)
            image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

        auto region = pending;
        pending.clear();
        region.clipTo (area);
        if (region.isEmpty())
            return 0;

        auto painted = 0;
        for (const auto& rectangle : region)
        {
            image.clear (rectangle);
            painted += rectangle.getWidth() * rectangle.getHeight();
        }

        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
        handlePaint (context);
        return painted;
    }

    juce::Image image;

private:
    juce::Rectangle<int> bounds;
    juce::RectangleList<int> pending;

    void repaint (const juce::Rectangle<int>& area) override { pending.add (area); }
    void performAnyPendingRepaintsNow() override { paintFrame(); }
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
};

/** The host's window around the editor, on the stand-in desktop. */
class EditorWindow final : public juce::Component
{
public:
    EditorWindow (E& editorToShow, juce::Point<int> size)
        : editor (editorToShow)
    {
        addAndMakeVisible (editor);
        setSize (size.x, size.y);
        addToDesktop (0);
        setVisible (true);
    }

    ~EditorWindow() override { removeChildComponent (&editor); }

    void resized() override { editor.setBounds (getLocalBounds()); }

    FramePeer& peer() { return *static_cast<FramePeer*> (getPeer()); }

    /** What the whole editor draws now from scratch. */
    juce::Image repaintedWhole() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

private:
    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new FramePeer (*this, windowStyle); }

    E& editor;
};

/** The pixels where two images differ: their number and bounds. */
struct Difference
{
    int pixels = 0;
    juce::Rectangle<int> bounds;
};

Difference compare (const juce::Image& shown, const juce::Image& expected)
{
    Difference difference;
    if (shown.getBounds() != expected.getBounds())
        return { -1, expected.getBounds() };

    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < expected.getHeight(); ++y)
    {
        const auto* rowA = reinterpret_cast<const juce::uint32*> (a.getLinePointer (y));
        const auto* rowB = reinterpret_cast<const juce::uint32*> (b.getLinePointer (y));
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            if (rowA[x] != rowB[x])
            {
                ++difference.pixels;
                difference.bounds = difference.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                                : difference.bounds.getUnion ({ x, y, 1, 1 });
            }
        }
    }
    return difference;
}

//==============================================================================
struct Scenario
{
    const char* name;
    std::function<void (OpenEditor&, EditorWindow&)> setUp;
    // Runs before every tick: what the audio thread publishes meanwhile, or what the user does.
    std::function<void (OpenEditor&, EditorWindow&, int tick)> between;
    int ticks;
    int ticksPerFrame; // more than one: frames are late and repaints pile up
};

/** Output that beats and loudness readings that drift, as a running take gives them. */
void publishMovingMeters (KavriProcessor& p, int tick)
{
    const auto beat = std::abs (std::sin (0.31f * (float) tick));
    p.outputPeakLeft = 1.3f * beat; // above full scale too: the line's swing is capped
    p.outputPeakRight = 0.9f * beat;
    p.integratedLufs = -20.0f + 0.07f * (float) tick;
    p.shortTermLufs = -16.0f + 3.0f * std::sin (0.2f * (float) tick);
    p.truePeakDb = -6.0f + 5.0f * beat;
    p.hitClass = 1 + tick % 4;
    p.hitConfidence = tick % 5 == 0 ? 0.9f : 0.1f;
}

const std::vector<Scenario>& scenarios()
{
    const auto nothing = [] (OpenEditor&, EditorWindow&, int) {};
    const auto meters = [] (OpenEditor& o, EditorWindow&, int tick) { publishMovingMeters (o.processor, tick); };

    static const std::vector<Scenario> table {
        { "idle, compact view", [] (OpenEditor&, EditorWindow&) {}, nothing, 30, 1 },
        { "idle, ENGINE panel open (the line shows only beside the panel), a whole turn of its phase",
          [] (OpenEditor& o, EditorWindow&) { o.showView (true, E::Engine); }, nothing, 180, 1 },
        { "meters moving, advanced view, late frames", [] (OpenEditor& o, EditorWindow&) { o.showView (true); }, meters,
          60, 2 },
        { "meters moving under the help overlay",
          [] (OpenEditor& o, EditorWindow&) { o.showView (false, E::None, true); }, meters, 20, 1 },
        { "meters moving with the CONTROL panel learning a kick",
          [] (OpenEditor& o, EditorWindow&) { o.showView (true, E::Control); },
          [] (OpenEditor& o, EditorWindow&, int tick)
          {
              publishMovingMeters (o.processor, tick);
              o.processor.adaptiveHit->learnClassPublished = tick < 30 ? 1 : 0;
              o.processor.adaptiveHit->learnProgress = (float) tick / 30.0f;
              o.processor.adaptiveHit->learnedMask = tick < 30 ? 0 : 1;
          },
          40, 1 },
        { "status message fading out, late frames",
          [] (OpenEditor& o, EditorWindow&)
          {
              o.showView (true);
              o.editor->statusMessage = "Loaded Streaming Safe";
              o.editor->statusCountdown = E::statusMessageTicks;
          },
          nothing, E::statusMessageTicks + 10, 3 },
        { "CALIBRATE running with hits, then its result",
          [] (OpenEditor& o, EditorWindow&)
          {
              o.set ("chainmode", 1.0f);
              o.showView (false);
          },
          [] (OpenEditor& o, EditorWindow&, int tick)
          {
              auto& p = o.processor;
              publishMovingMeters (p, tick);
              p.calibrateRunning = tick < 40;
              p.calibrateProgress = (float) tick / 40.0f;
              if (tick == 40)
              {
                  p.calibrateResultValid = true;
                  p.calibrateGateResult = 0.12f;
                  p.calibrateLoudResult = 0.48f;
                  p.calibrateSmartResult = 0.36f;
                  p.calibrateFloorDb = -62.5f;
                  p.calibratePeakDb = -4.1f;
              }
              if (tick == 45)
                  o.editor->mainPage.legendButton.triggerClick(); // the result stays up with the legend
          },
          60, 1 },
        { "ANALYZE running in the ENGINE panel, then its result",
          [] (OpenEditor& o, EditorWindow&) { o.showView (true, E::Engine); },
          [] (OpenEditor& o, EditorWindow&, int tick)
          {
              auto& p = o.processor;
              publishMovingMeters (p, tick);
              p.analyzeRunning = tick < 30;
              p.analyzeProgress = (float) tick / 30.0f;
              if (tick == 30)
              {
                  p.analyzeResultValid = true;
                  p.analyzeProgramLufs = -15.8f;
                  p.analyzeRmsDb = -19.4f;
                  p.analyzePeakDb = -3.2f;
              }
          },
          40, 1 },
        { "resized while the meters move", [] (OpenEditor& o, EditorWindow&) { o.showView (true); },
          [] (OpenEditor& o, EditorWindow& window, int tick)
          {
              publishMovingMeters (o.processor, tick);
              if (tick == 8)
                  window.setSize (720, 500);
              if (tick == 16)
                  window.setSize (1600, 900);
              if (tick == 24)
                  window.setSize (1081, 733);
          },
          32, 1 },
        { "views and parameters changed by the user between ticks", [] (OpenEditor&, EditorWindow&) {},
          [] (OpenEditor& o, EditorWindow&, int tick)
          {
              auto& e = *o.editor;
              switch (tick)
              {
                  case 5:
                      e.header.showAdvancedButton.triggerClick();
                      break;
                  case 10:
                      o.set ("gateknobon", 0.0f); // a caption greys out, through the listener
                      break;
                  case 12:
                      o.set ("loudnessmatch", 0.0f); // the LUFS box's text; nothing listens
                      break;
                  case 15:
                      e.header.engineButton.triggerClick();
                      break;
                  case 20:
                      o.set ("chainmode", 1.0f); // no listener: the refresh relays it out
                      break;
                  case 25:
                      e.header.engineButton.triggerClick();
                      break;
                  case 30:
                      o.set ("loudnessmeter", 0.0f);
                      o.set ("chainmode", 0.0f);
                      break;
                  case 35:
                      e.mainPage.mixMasterButton.triggerClick();
                      break;
                  case 45:
                      e.header.infoButton.triggerClick();
                      break;
                  case 50:
                      e.header.updatesButton.triggerClick();
                      break;
                  default:
                      break;
              }
          },
          60, 1 },
    };
    return table;
}

/** Runs the refresh and the frames of a scenario; returns the share of the window the frames
    after the first repainted on average, or a negative value once a frame differs from a whole
    repaint. */
double runScenario (const Scenario& scenario)
{
    OpenEditor open;
    EditorWindow window (*open.editor, { 1080, 732 });
    scenario.setUp (open, window);

    auto& peer = window.peer();
    orvane::test::runPendingMessages();
    peer.paintFrame(); // the window as it first appears

    auto share = 0.0;
    auto frames = 0;
    for (int tick = 0; tick < scenario.ticks; ++tick)
    {
        scenario.between (open, window, tick);
        orvane::test::runPendingMessages(); // posted commands and refreshes, and maybe a timer tick
        open.editor->timerCallback();

        if ((tick + 1) % scenario.ticksPerFrame != 0 && tick + 1 < scenario.ticks)
            continue;

        const auto painted = peer.paintFrame();
        if (tick > 0) // the first refresh finds the window sized since the editor was made
        {
            share += (double) painted / (double) (window.getWidth() * window.getHeight());
            ++frames;
        }

        const auto difference = compare (peer.image, window.repaintedWhole());
        EXPECT_EQ (difference.pixels, 0) << "after tick " << tick << ", differing pixels within "
                                         << difference.bounds.toString();
        if (difference.pixels != 0)
            return -1.0;
    }
    return share / frames;
}

TEST (EditorRepaint, WindowShowsWhatAWholeRepaintDraws)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE (scenario.name);
        runScenario (scenario);
    }
}

TEST (EditorRepaint, IdleFramesRepaintOnlyTheLevelLine)
{
    // At rest the level line still drifts by 0.036 a tick; that band is all that is repainted.
    // Over an open panel only the strips beside the panel show the line.
    const auto nothing = [] (OpenEditor&, EditorWindow&, int) {};
    const Scenario compact { "compact", [] (OpenEditor&, EditorWindow&) {}, nothing, 20, 1 };
    const Scenario panel { "panel", [] (OpenEditor& o, EditorWindow&) { o.showView (true, E::Output); }, nothing, 20,
                           1 };

    const auto compactShare = runScenario (compact);
    EXPECT_GT (compactShare, 0.0) << "the line moves, so something is repainted";
    EXPECT_LT (compactShare, 0.06);

    const auto panelShare = runScenario (panel);
    EXPECT_GT (panelShare, 0.0);
    EXPECT_LT (panelShare, 0.01);
}
} // namespace
