#include "PluginProcessor.h"

#include "Parameters.h"
#include "editor/PluginEditor.h"

namespace
{
constexpr float homeVenueLoudness = 0.28f;
constexpr float stageVenueLoudness = 0.09f;
constexpr auto vst3ProgramName = "Default";
} // namespace

KavriProcessor::KavriProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMS", orvane::createParameterLayout())
{
    for (int slot = 0; slot < numProfileSlots; ++slot)
        userProfileNames[(size_t) slot] = defaultProfileName (slot);

    adaptiveHit = std::make_unique<AdaptiveHitState>();
    chain = std::make_unique<orvane::ChainDriver> (adaptiveHit.get());

    apvts.addParameterListener ("venue", this);

    loadMixCleanPreset();
}

KavriProcessor::~KavriProcessor()
{
    apvts.removeParameterListener ("venue", this);
}

//==============================================================================
// clang-format off
const juce::String KavriProcessor::getName() const               { return "Orvane v3"; }
double KavriProcessor::getTailLengthSeconds() const
{
    // Read from the parameters whenever the host asks, so it is never older than the settings.
    orvane::ParameterSnapshot current;
    parameterReader.read (current);
    return orvane::ChainDriver::tailSeconds (current);
}

bool KavriProcessor::acceptsMidi() const                         { return false; }
bool KavriProcessor::producesMidi() const                        { return false; }
bool KavriProcessor::hasEditor() const                           { return true; }
int KavriProcessor::getNumPrograms()                             { return 1; }
int KavriProcessor::getCurrentProgram()                          { return 0; }
void KavriProcessor::setCurrentProgram (int)                     {}
void KavriProcessor::changeProgramName (int, const juce::String&) {}
// clang-format on

const juce::String KavriProcessor::getProgramName (int)
{
    // The single program has no name of its own. VST3 hosts list it by name, though, and a
    // nameless entry there is a conformance error, so the VST3 wrapper alone gets one.
    return wrapperType == wrapperType_VST3 ? juce::String (vst3ProgramName) : juce::String();
}

juce::AudioProcessorEditor* KavriProcessor::createEditor()
{
    return new KavriProcessorEditor (*this);
}

bool KavriProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.isEmpty())
        return true;

    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

void KavriProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "venue")
        return;

    // Each venue has its own typical starting loudness; the user may move it afterwards.
    const auto isHome = juce::roundToInt (newValue) >= 1;
    orvane::params::writePlain (apvts, "loudness", isHome ? homeVenueLoudness : stageVenueLoudness);
}

void KavriProcessor::publishParameterValuesToLv2Host()
{
    // The framework's LV2 wrapper sends the host a value (patch:Set) only when it changes
    // inside the plug-in, and it does not answer a host asking for the current values
    // (patch:Get). A host would otherwise never learn the values a new instance starts with
    // (Mix Clean, not the declared defaults), nor those of a restored state that happen to
    // equal the ones before it. Reporting every value makes the wrapper send them all with its
    // next block. Other formats read the values themselves, and there a report would look like
    // a user edit to the host.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

juce::String KavriProcessor::defaultProfileName (int slot)
{
    return "Profile " + juce::String (slot + 1);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavriProcessor();
}
