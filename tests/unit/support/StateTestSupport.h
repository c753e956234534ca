#pragma once

// Helpers shared by the saved-state, profile-slot and Adaptive Hit tests. They build and read
// state blocks byte by byte and with the framework's own XML reader, never with the reader
// under test.

#include <gtest/gtest.h>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace orvane::test
{
/** A state container around the given bytes: "VC2!", the length field, the text, a zero. */
inline juce::MemoryBlock makeBlock (const std::string& text, juce::uint32 lengthField)
{
    juce::MemoryBlock block;
    const unsigned char magic[] = { 'V', 'C', '2', '!' };
    block.append (magic, 4);
    const unsigned char length[] = { (unsigned char) (lengthField & 0xff), (unsigned char) ((lengthField >> 8) & 0xff),
                                     (unsigned char) ((lengthField >> 16) & 0xff),
                                     (unsigned char) (lengthField >> 24) };
    block.append (length, 4);
    block.append (text.data(), text.size());
    const char zero = 0;
    block.append (&zero, 1);
    return block;
}

inline juce::MemoryBlock makeBlock (const std::string& text)
{
    return makeBlock (text, (juce::uint32) text.size() + 1);
}

/** A whole document in the container, with the usual declaration in front. */
inline juce::MemoryBlock makeDocumentBlock (const std::string& body)
{
    return makeBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body);
}

inline void load (KavriProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock save (KavriProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The text of a saved block (checked against the container layout) parsed by the framework. */
inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    if (block.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto length =
        (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    if (length != block.getSize() - 9 || bytes[block.getSize() - 1] != 0)
        return {};

    return juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) length));
}

/** Plain value of every parameter as the audio thread reads it, by identifier. */
inline std::map<juce::String, float> parameterValues (KavriProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto& id : orvane::parameterIds())
        values[id] = orvane::params::readPlain (processor.apvts, id);
    return values;
}

/** Moves every parameter to another legal value, deterministically per seed. */
inline void changeEveryParameter (KavriProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (const auto& id : orvane::parameterIds())
    {
        auto* parameter = orvane::params::find (processor.apvts, id);
        const auto legal = [parameter] (float normalised)
        { return parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised)); };

        const auto old = parameter->getValue();
        for (int attempt = 0; attempt < 8 && parameter->getValue() == old; ++attempt)
            parameter->setValueNotifyingHost (legal (random.nextFloat()));
        if (parameter->getValue() == old)
            parameter->setValueNotifyingHost (legal (old < 0.5f ? 1.0f : 0.0f));
    }
}

inline orvane::HitFingerprintSet someFingerprints (int seed)
{
    juce::Random random (seed);
    orvane::HitFingerprintSet set;
    for (auto& record : set)
    {
        record.count = random.nextInt (10);
        record.transient = random.nextFloat() * 0.01f;
        record.lowRatio = random.nextFloat();
        record.highRatio = random.nextFloat();
        record.zcr = random.nextFloat() * 0.5f;
    }
    set[0].count = 1 + random.nextInt (9); // at least one learned class
    return set;
}

/** Type, property names and property texts, recursively. */
inline ::testing::AssertionResult sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return ::testing::AssertionFailure() << "one tree is invalid";
    if (! a.isValid())
        return ::testing::AssertionSuccess();
    if (a.getType() != b.getType())
        return ::testing::AssertionFailure() << "type " << a.getType().toString() << " vs " << b.getType().toString();
    if (a.getNumProperties() != b.getNumProperties())
        return ::testing::AssertionFailure() << a.getType().toString() << ": property count differs";

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (! b.hasProperty (name) || a[name].toString() != b[name].toString())
            return ::testing::AssertionFailure() << a.getType().toString() << "." << name.toString() << ": "
                                                 << a[name].toString() << " vs " << b[name].toString();
    }

    if (a.getNumChildren() != b.getNumChildren())
        return ::testing::AssertionFailure() << a.getType().toString() << ": child count differs";

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto result = sameTree (a.getChild (i), b.getChild (i)); ! result)
            return result;

    return ::testing::AssertionSuccess();
}
} // namespace orvane::test
