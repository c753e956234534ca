#include "PluginProcessor.h"

void KavriProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("ORVANEV3_STATE");
    root.setAttribute ("version", "3");
    if (auto params = apvts.copyState().createXml())
        root.addChildElement (params.release());
    copyXmlToBinary (root, destData);
}

void KavriProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (auto* params = xml->getChildByName ("PARAMS"))
        restoreParameterState (juce::ValueTree::fromXml (*params));
}
