#include "PluginEditor.h"

#include "EditorParameterIds.h"

// Construction, layout and the rules: the frame creates the groups, places them on the scaled
// design canvas and runs their rules; the groups do the rest.

KavriProcessorEditor::KavriProcessorEditor (KavriProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , mainPage (processorToEdit, knobLookAndFeel, commandCallbacks())
    , enginePanel (processorToEdit, knobLookAndFeel)
    , outputPanel (processorToEdit, knobLookAndFeel, commandCallbacks())
    , eqPanel (processorToEdit.apvts, knobLookAndFeel)
    , reverbPanel (processorToEdit.apvts, knobLookAndFeel)
    , controlPanel (processorToEdit, knobLookAndFeel)
    , kavriProcessor (processorToEdit)
    , apvts (processorToEdit.apvts)
    , chainReader (processorToEdit.apvts)
{
    setLookAndFeel (&uiLookAndFeel);

    setResizable (true, true);
    setResizeLimits (720, 500, 4000, 2400);

    // The groups never overlap where they show controls at the same time. The keyboard focus
    // visits them as the eye reads the canvas: the header, the open panel, then the main page
    // (whose ANALYZE button sits below the ENGINE panel's controls while that panel is open).
    for (auto* group : groups())
        addAndMakeVisible (group);

    auto focusOrder = 1;
    header.setExplicitFocusOrder (focusOrder++);
    for (const auto& entry : finePanels())
        entry.first->setExplicitFocusOrder (focusOrder++);
    mainPage.setExplicitFocusOrder (focusOrder);

    header.showAdvancedButton.onClick = [this] { showAdvancedClicked(); };
    header.engineButton.onClick = [this] { moduleClicked (Engine); };
    header.outputButton.onClick = [this] { moduleClicked (Output); };
    header.eqButton.onClick = [this] { moduleClicked (Eq); };
    header.reverbButton.onClick = [this] { moduleClicked (Reverb); };
    header.controlButton.onClick = [this] { moduleClicked (Control); };
    header.closeButton.onClick = [this] { closePanelClicked(); };
    header.infoButton.onClick = [this] { infoClicked(); };
    header.updatesButton.onClick = [this] { updatesClicked(); };
    mainPage.legendButton.onClick = [this] { legendClicked(); };

    // The listener callback takes safe pointers to this editor from whatever thread changes a
    // parameter; creating the first one here keeps that lazy set-up on the message thread.
    const juce::Component::SafePointer<KavriProcessorEditor> firstSafePointer (this);

    for (const auto* id : orvane::editorids::listened())
        apvts.addParameterListener (id, this);

    updateControlVisibility();
    startTimer (16);
    setSize (1080, 732);
}

KavriProcessorEditor::~KavriProcessorEditor()
{
    // Losing the focus while the window closes must not run a command on a half-destroyed editor.
    outputPanel.profileNameEditor.onFocusLost = nullptr;

    for (const auto* id : orvane::editorids::listened())
        apvts.removeParameterListener (id, this);

    stopTimer();

    setLookAndFeel (nullptr);
    for (auto* control : getAllControls())
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            slider->setLookAndFeel (nullptr);
}

//==============================================================================
orvane::EditorCallbacks KavriProcessorEditor::commandCallbacks()
{
    // A preset or a profile may switch the chain, which has no listener: the rules run at once.
    return { [this] (const juce::String& message) { showStatus (message); }, [this] { updateControlVisibility(); } };
}

std::array<orvane::ControlGroup*, 7> KavriProcessorEditor::groups()
{
    return { &mainPage, &enginePanel, &outputPanel, &eqPanel, &reverbPanel, &controlPanel, &header };
}

std::array<std::pair<orvane::FinePanel*, orvane::Panel>, 5> KavriProcessorEditor::finePanels()
{
    using orvane::Panel;
    return { { { &enginePanel, Panel::engine },
               { &outputPanel, Panel::output },
               { &eqPanel, Panel::eq },
               { &reverbPanel, Panel::reverb },
               { &controlPanel, Panel::control } } };
}

orvane::FinePanel* KavriProcessorEditor::openPanel()
{
    for (const auto& [panel, module] : finePanels())
        if (openModule == (int) module)
            return panel;
    return nullptr;
}

std::vector<juce::Component*> KavriProcessorEditor::getAllControls()
{
    std::vector<juce::Component*> controls;
    for (const auto* group : groups())
        controls.insert (controls.end(), group->getControls().begin(), group->getControls().end());
    return controls;
}

orvane::EditorView KavriProcessorEditor::currentView() const
{
    return { advancedView, openModule, helpOverlayShown };
}

//==============================================================================
bool KavriProcessorEditor::LayoutKey::operator== (const LayoutKey& other) const
{
    return width == other.width && height == other.height && module == other.module && advanced == other.advanced
           && liveChain == other.liveChain;
}

KavriProcessorEditor::LayoutKey KavriProcessorEditor::layoutKey (bool liveChain) const
{
    // Everything resized() reads.
    return { getWidth(), getHeight(), openModule, advancedView, liveChain };
}

juce::AffineTransform KavriProcessorEditor::canvasTransform() const
{
    return juce::AffineTransform::scale (layoutScale).translated ((float) layoutOffset.x, (float) layoutOffset.y);
}

void KavriProcessorEditor::resized()
{
    const auto liveChain = chainReader.read().liveChain;
    laidOutFor = layoutKey (liveChain);

    // The canvas, scaled uniformly to fit the window and centred in it.
    const auto width = getWidth();
    const auto height = getHeight();
    layoutScale =
        juce::jmax (0.1f, juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight));
    const auto scaledWidth = juce::roundToInt ((float) designWidth * layoutScale);
    const auto scaledHeight = juce::roundToInt ((float) designHeight * layoutScale);
    layoutOffset = { (width - scaledWidth) / 2, (height - scaledHeight) / 2 };

    // Each group spans the canvas and places its own controls on it; only the main page's depend
    // on the view and the chain.
    const auto transform = canvasTransform();
    for (auto* group : groups())
    {
        group->setBounds (0, 0, designWidth, designHeight);
        group->setTransform (transform);
    }
    mainPage.placeControls (advancedView, openModule == Engine, liveChain);
}

//==============================================================================
void KavriProcessorEditor::showPanels (const orvane::EditorView& view, const orvane::ChainState& chain)
{
    for (const auto& [panel, module] : finePanels())
        panel->showOpen (view.isOpen (module), chain);
}

void KavriProcessorEditor::updatePanelVisibility()
{
    showPanels (currentView(), chainReader.read());
}

void KavriProcessorEditor::updateControlVisibility()
{
    // The parameters are read once, with the chain's own derivation of the chain and the
    // wildcard; every group's rules work from the same reading.
    const auto view = currentView();
    const auto chain = chainReader.read();

    mainPage.applyRules (view, chain);
    header.showView (view, updatesPageShown);
    showPanels (view, chain);
    for (const auto& [panel, module] : finePanels())
        panel->applyRules (view, view.isOpen (module), chain);

    // Layout only where its inputs changed; repaint only what changed on screen.
    if (layoutKey (chain.liveChain) != laidOutFor)
        resized();
    repaintChangedRegions();
}

void KavriProcessorEditor::parameterChanged (const juce::String&, float)
{
    // May run on any thread (host automation included): only post a message, never touch a
    // component here. The safe pointer drops the call when the window closed meanwhile.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<KavriProcessorEditor> (this)]
        {
            if (safeThis != nullptr)
                safeThis->updateControlVisibility();
        });
}
