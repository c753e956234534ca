// orvane-snapshot: renders the plug-in's editor offscreen and writes PNG images.
//
//   orvane-snapshot --all DIR [--size WxH]...
//       every view (compact and advanced main page in both chains, each panel, both help pages,
//       ANALYZE running and its result, CALIBRATE's legend, run and result, a status message) at
//       each size (default 1080x732 and 1920x1200), one PNG per view and size
//   orvane-snapshot -o FILE.png [--size WxH] [--view compact|advanced]
//                   [--panel none|engine|output|eq|reverb|control] [--overlay none|info|updates]
//                   [--chain mix|live] [--analyze idle|running|result]
//                   [--calibrate none|legend|running|result] [--status TEXT] [--meters]
//                   [--set ID=VALUE]...
//       one view; --set writes any parameter in plain units before the editor opens. The
//       capture states and --meters put example values into the processor's published values,
//       as the audio thread would.

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>
#include <vector>

namespace
{
// Builds the plug-in's processor and editor offscreen, puts the editor into a chosen view state
// and writes a PNG of it. main turns the command line into Options, then renders either every View
// from allViews at each size under --all, or the single View in Options at its first size.
// renderView works in a fixed order: parameters, then editor creation, view flags and size,
// example values published into the processor, one timer refresh, then the meter and status
// fields, visibility, snapshot and file. Each render builds a fresh processor and editor, so
// nothing carries from one view to the next, while the --set values apply to every view.
struct View
{
    juce::String name;
    bool advanced = false;
    // Holds the index parsePanel finds in its name list, compared directly with the editor's panel
    // constants, so that list's order has to match their numbering.
    int panel = KavriProcessorEditor::None;
    int overlay = 0; // 0 none, 1 INFO page, 2 UPDATES page
    bool liveChain = false;
    int analyze = 0;   // 0 idle, 1 running, 2 a result
    int calibrate = 0; // 0 none, 1 legend shown, 2 running, 3 legend shown with a result
    juce::String status;
    bool meters = false; // example loudness readings and output level
};

// An empty File in outputFile or allDirectory means the option was not given; an empty sizes array
// gets defaults in main.
struct Options
{
    juce::File outputFile;
    juce::File allDirectory;
    juce::Array<juce::Rectangle<int>> sizes;
    View view;
    // The text after '=' for each parameter id; it becomes a number only when a view is rendered.
    juce::StringPairArray parameterValues;
    // Ids in the order first given, so writes follow the command line; a repeated id keeps its
    // first place but takes its last value.
    juce::StringArray parameterOrder;
};

// Returns 2 so main can hand it straight back as the exit code.
int usage (const juce::String& problem)
{
    std::cerr << "orvane-snapshot: " << problem << "\n"
              << "usage: orvane-snapshot --all DIR [--size WxH]...\n"
              << "       orvane-snapshot -o FILE.png [--size WxH] [--view compact|advanced]\n"
              << "                       [--panel none|engine|output|eq|reverb|control]\n"
              << "                       [--overlay none|info|updates] [--chain mix|live]\n"
              << "                       [--analyze idle|running|result] [--calibrate none|legend|running|result]\n"
              << "                       [--status TEXT] [--meters] [--set ID=VALUE]...\n";
    return 2;
}

std::optional<juce::Rectangle<int>> parseSize (const juce::String& text)
{
    // Without an "x", "800" gives width 800 but the part after "x" is empty, so height is 0 and
    // the size is rejected.
    const auto width = text.upToFirstOccurrenceOf ("x", false, true).getIntValue();
    const auto height = text.fromFirstOccurrenceOf ("x", false, true).getIntValue();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The rectangle sits at the origin; only its width and height are used.
    return juce::Rectangle<int> (width, height);
}

std::optional<int> parsePanel (const juce::String& text)
{
    const juce::StringArray names { "none", "engine", "output", "eq", "reverb", "control" };
    // Matched ignoring case, so "EQ" finds index 3.
    const auto index = names.indexOf (text, true);
    return index < 0 ? std::nullopt : std::optional<int> (index);
}

/** Example values in the processor's published members, as the audio thread would leave them. */
void publishExampleValues (KavriProcessor& processor, const View& view)
{
    // Running shows 37% progress; result fills in every reading and leaves running unset.
    if (view.analyze == 1)
    {
        processor.analyzeRunning = true;
        processor.analyzeProgress = 0.37f;
    }
    else if (view.analyze == 2)
    {
        processor.analyzeResultValid = true;
        processor.analyzeProgramLufs = -15.8f;
        processor.analyzeRmsDb = -19.4f;
        processor.analyzePeakDb = -3.2f;
        processor.analyzeCeilingDb = -1.0f;
        processor.analyzeAttack = 0.55f;
        processor.analyzeSustain = 0.46f;
    }

    // State 1 sets nothing here: the legend is an editor flag set in renderView.
    if (view.calibrate == 2)
    {
        processor.calibrateRunning = true;
        processor.calibrateProgress = 0.62f;
        processor.hitClass = 2;
        processor.hitConfidence = 0.8f;
    }
    else if (view.calibrate == 3)
    {
        processor.calibrateResultValid = true;
        processor.calibrateProgress = 1.0f;
        processor.calibrateGateResult = 0.12f;
        processor.calibrateLoudResult = 0.48f;
        processor.calibrateSmartResult = 0.36f;
        processor.calibrateFloorDb = -62.5f;
        processor.calibratePeakDb = -4.1f;
    }

    if (view.meters)
    {
        processor.integratedLufs = -14.0f;
        processor.shortTermLufs = -13.2f;
        processor.truePeakDb = -1.3f;
        processor.targetLufs = -14.0f;
        processor.outputPeakLeft = 0.62f;
        processor.outputPeakRight = 0.62f;
    }
}

bool renderView (const View& view, juce::Rectangle<int> size, const juce::StringPairArray& values,
                 const juce::StringArray& order, const juce::File& target)
{
    // Created before the editor and outlives it, as createEditor needs.
    KavriProcessor processor;
    // Written before the --set values, so "--set chainmode=..." overrides --chain.
    orvane::params::writePlain (processor.apvts, "chainmode", view.liveChain ? 1.0f : 0.0f);
    for (const auto& id : order)
        orvane::params::writePlain (processor.apvts, id, values[id].getFloatValue());

    // createEditor's pointer is owned here; a null or a different editor type makes the render
    // fail.
    std::unique_ptr<KavriProcessorEditor> editor (dynamic_cast<KavriProcessorEditor*> (processor.createEditor()));
    if (editor == nullptr)
        return false;

    // The same view state the header buttons produce.
    editor->advancedView = view.advanced;
    // A panel only opens on the advanced page; on the compact page it is ignored.
    editor->openModule = view.advanced ? view.panel : KavriProcessorEditor::None;
    editor->engineFlag = editor->openModule == KavriProcessorEditor::Engine;
    editor->outputFlag = editor->openModule == KavriProcessorEditor::Output;
    editor->eqFlag = editor->openModule == KavriProcessorEditor::Eq;
    editor->controlFlag = editor->openModule == KavriProcessorEditor::Control;
    // Overlay 1 and 2 both show the help overlay; 2 also switches it to the updates page.
    editor->helpOverlayShown = view.overlay != 0;
    editor->updatesPageShown = view.overlay == 2;
    editor->header.showAdvancedButton.setToggleState (view.advanced, juce::dontSendNotification);
    editor->header.infoButton.setToggleState (view.overlay != 0, juce::dontSendNotification);

    // Sized before the refresh and the snapshot, so both see the final bounds.
    editor->setSize (size.getWidth(), size.getHeight());
    publishExampleValues (processor, view);
    // Both the legend-only state and the result state show the legend.
    editor->legendShown = view.calibrate == 1 || view.calibrate == 3;
    editor->mainPage.legendButton.setToggleState (editor->legendShown, juce::dontSendNotification);

    // One refresh, as the timer runs it: the microphone box, learn captions, hit meters and
    // capture status follow the published values.
    editor->timerCallback();

    if (view.calibrate == 2)
        editor->kickMeter = 0.35f; // a kick a few ticks ago, still fading
    if (view.meters)
        editor->waveLevel = 0.62f;
    // The countdown starts at its full length, as a new message would.
    if (view.status.isNotEmpty())
    {
        editor->statusMessage = view.status;
        editor->statusCountdown = KavriProcessorEditor::statusMessageTicks;
    }
    // Run after every flag and value above is in place.
    editor->updateControlVisibility();

    // Scale 1.0 makes the image exactly the requested size, e.g. 1080 by 732 pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The editor goes before the file is written and before the processor leaves scope.
    editor.reset();

    target.getParentDirectory().createDirectory();
    // FileOutputStream writes after existing content, so the old file is deleted first to avoid
    // appending to it.
    target.deleteFile();
    juce::FileOutputStream stream (target);
    juce::PNGImageFormat png;
    // Fails when the file can't be opened or the encoder reports an error.
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// Twelve views from the list plus six with capture states or a status: 18 images per size.
std::vector<View> allViews()
{
    using E = KavriProcessorEditor;
    // Covers only the fields every view sets; the rest keep View's defaults.
    const auto make = [] (const char* name, bool advanced, int panel, int overlay, bool liveChain)
    {
        View view;
        view.name = name;
        view.advanced = advanced;
        view.panel = panel;
        view.overlay = overlay;
        view.liveChain = liveChain;
        return view;
    };

    std::vector<View> views {
        make ("compact-mix", false, E::None, 0, false),   make ("compact-live", false, E::None, 0, true),
        make ("advanced-mix", true, E::None, 0, false),   make ("advanced-live", true, E::None, 0, true),
        make ("panel-engine", true, E::Engine, 0, false), make ("panel-output", true, E::Output, 0, false),
        make ("panel-eq", true, E::Eq, 0, false),         make ("panel-eq-live", true, E::Eq, 0, true),
        make ("panel-reverb", true, E::Reverb, 0, false), make ("panel-control", true, E::Control, 0, false),
        make ("help-info", false, E::None, 1, false),     make ("help-updates", false, E::None, 2, false),
    };

    // These need fields make doesn't take, so they are set after it.
    auto analyzeRunning = make ("analyze-running", true, E::Engine, 0, false);
    analyzeRunning.analyze = 1;
    auto analyzeResult = make ("analyze-result", true, E::Engine, 0, false);
    analyzeResult.analyze = 2;
    auto status = make ("status-message", true, E::None, 0, false);
    status.status = "Loaded Streaming Safe";
    status.meters = true;
    // The CALIBRATE views use the live chain.
    auto calibrateLegend = make ("calibrate-legend", false, E::None, 0, true);
    calibrateLegend.calibrate = 1;
    auto calibrateRunning = make ("calibrate-running", false, E::None, 0, true);
    calibrateRunning.calibrate = 2;
    auto calibrateResult = make ("calibrate-result", true, E::None, 0, true);
    calibrateResult.calibrate = 3;

    for (auto& extra : { analyzeRunning, analyzeResult, status, calibrateLegend, calibrateRunning, calibrateResult })
        views.push_back (extra);
    return views;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option given as the last argument without its value fails this test and falls to the
        // final usage branch.
        const auto needsValue = [&] { return i + 1 < argc; };

        if ((arg == "-o" || arg == "--output") && needsValue())
            options.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--all" && needsValue())
            options.allDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--size" && needsValue())
        {
            const auto size = parseSize (argv[++i]);
            if (! size)
                return usage ("bad size, expected WxH");
            options.sizes.add (*size);
        }
        else if (arg == "--view" && needsValue())
        {
            const juce::String value (argv[++i]);
            if (value != "compact" && value != "advanced")
                return usage ("unknown view " + value);
            options.view.advanced = value == "advanced";
        }
        else if (arg == "--panel" && needsValue())
        {
            const auto panel = parsePanel (argv[++i]);
            if (! panel)
                return usage ("unknown panel");
            options.view.panel = *panel;
            // Choosing a panel implies the advanced page; a later "--view compact" clears advanced
            // again and renderView then ignores the panel, so argument order matters.
            if (*panel != KavriProcessorEditor::None)
                options.view.advanced = true;
        }
        else if (arg == "--overlay" && needsValue())
        {
            const juce::String value (argv[++i]);
            // The position in this list is the View overlay code: none 0, info 1, updates 2.
            const auto index = juce::StringArray { "none", "info", "updates" }.indexOf (value);
            if (index < 0)
                return usage ("unknown overlay " + value);
            options.view.overlay = index;
        }
        else if (arg == "--chain" && needsValue())
        {
            const juce::String value (argv[++i]);
            if (value != "mix" && value != "live")
                return usage ("unknown chain " + value);
            options.view.liveChain = value == "live";
        }
        else if (arg == "--analyze" && needsValue())
        {
            const juce::String value (argv[++i]);
            const auto index = juce::StringArray { "idle", "running", "result" }.indexOf (value);
            if (index < 0)
                return usage ("unknown ANALYZE state " + value);
            options.view.analyze = index;
        }
        else if (arg == "--calibrate" && needsValue())
        {
            const juce::String value (argv[++i]);
            const auto index = juce::StringArray { "none", "legend", "running", "result" }.indexOf (value);
            if (index < 0)
                return usage ("unknown CALIBRATE state " + value);
            options.view.calibrate = index;
        }
        else if (arg == "--status" && needsValue())
        {
            options.view.status = juce::String::fromUTF8 (argv[++i]);
        }
        else if (arg == "--meters")
        {
            options.view.meters = true;
        }
        else if (arg == "--set" && needsValue())
        {
            const juce::String assignment (argv[++i]);
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            // "gain" without '=' keeps the whole text as the id, so the '=' check rejects it even
            // when the id is known.
            if (! orvane::parameterIds().contains (id) || ! assignment.containsChar ('='))
                return usage ("unknown parameter in " + assignment);
            // The value is trimmed but not checked; text that isn't a number reads as 0 when
            // rendered.
            options.parameterValues.set (id, assignment.fromFirstOccurrenceOf ("=", false, false).trim());
            options.parameterOrder.addIfNotAlreadyThere (id);
        }
        else
        {
            return usage ("unknown or incomplete option " + arg);
        }
    }

    // With no --size, a single render uses 1080x732 and --all adds 1920x1200 as well.
    if (options.sizes.isEmpty())
    {
        options.sizes.add ({ 1080, 732 });
        if (options.allDirectory != juce::File())
            options.sizes.add ({ 1920, 1200 });
    }

    // --all wins over -o: the view options are not used, only the sizes and --set values.
    if (options.allDirectory != juce::File())
    {
        auto failures = 0;
        for (const auto& size : options.sizes)
        {
            for (const auto& view : allViews())
            {
                // Named view-WxH, e.g. "panel-eq-1080x732.png".
                const auto file = options.allDirectory.getChildFile (view.name + "-" + juce::String (size.getWidth())
                                                                     + "x" + juce::String (size.getHeight()) + ".png");
                // A failed view is counted and the loop goes on, so one failure doesn't stop the
                // rest.
                if (renderView (view, size, options.parameterValues, options.parameterOrder, file))
                    std::cout << file.getFullPathName() << "\n";
                else
                    ++failures;
            }
        }
        // The exit code is 1 if any image failed.
        return failures == 0 ? 0 : 1;
    }

    if (options.outputFile == juce::File())
        return usage ("give -o FILE.png or --all DIR");

    // A single render uses only the first size; further --size options are ignored.
    if (! renderView (options.view, options.sizes.getFirst(), options.parameterValues, options.parameterOrder,
                      options.outputFile))
    {
        std::cerr << "orvane-snapshot: could not write " << options.outputFile.getFullPathName() << "\n";
        return 1;
    }

    std::cout << options.outputFile.getFullPathName() << "\n";
    return 0;
}
