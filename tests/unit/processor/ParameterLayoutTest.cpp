// The parameter set is the plug-in's public vocabulary: hosts, saved projects and automation
// refer to these identifiers, ranges and version hints, so every column is pinned here against
// a listing stored once (the renderer's --list-params, and the steps it does not print).

#include <gtest/gtest.h>

#include "support/StoredListing.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
TEST (ParameterSet, MatchesTheStoredListingInOrder)
{
    const auto layoutProcessor = std::make_unique<KavriProcessor>();
    const auto& params = layoutProcessor->getParameters();
    const auto stored = listing::read ("list-params-defaults.txt");
    auto steps = listing::readSteps();

    ASSERT_EQ (stored.size(), 94u);
    ASSERT_EQ (steps.size(), 94u);
    ASSERT_EQ (params.size(), 94);

    for (size_t i = 0; i < stored.size(); ++i)
    {
        const auto& e = stored[i];
        SCOPED_TRACE (testing::Message() << "parameter " << i + 1 << " \"" << e.id << "\"");
        EXPECT_EQ (e.number, (int) i + 1);
        ASSERT_EQ (steps.count (e.id), 1u);
        const auto& step = steps[e.id];

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID().toStdString(), e.id);
        EXPECT_EQ (p->getName (100).toStdString(), e.name);
        EXPECT_EQ (p->getVersionHint(), step.version);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p->isMetaParameter(), e.id == "venue");

        const auto& range = p->getNormalisableRange();
        EXPECT_NEAR (range.start, e.start, listing::tolerance (e.start));
        EXPECT_NEAR (range.end, e.end, listing::tolerance (e.end));
        const auto defaultPlain = (double) p->convertFrom0to1 (p->getDefaultValue());
        EXPECT_NEAR (defaultPlain, e.defaultValue, listing::tolerance (e.defaultValue));

        if (e.type == "float")
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            EXPECT_FLOAT_EQ (range.interval, (float) step.interval);
            EXPECT_FLOAT_EQ (range.skew, (float) step.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        else if (e.type == "bool")
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
        }
        else
        {
            ASSERT_EQ (e.type, "choice");
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            ASSERT_EQ (choice->choices.size(), (int) e.choices.size());
            for (size_t c = 0; c < e.choices.size(); ++c)
                EXPECT_EQ (choice->choices[(int) c].toStdString(), e.choices[c]);
        }
    }
}

TEST (ParameterSet, TheTableSaysWhatNoStageReads)
{
    // Kept for saved states and automation, read by no stage: the table says so, and they are
    // the only ones the snapshot does not take.
    std::vector<std::string> unread;
    for (const auto& spec : orvane::parameterTable())
    {
        EXPECT_NE (spec.snapshot.isRead(), spec.unreadBecause != nullptr) << spec.id;
        if (! spec.snapshot.isRead())
            unread.push_back (spec.id);
    }
    EXPECT_EQ (unread, (std::vector<std::string> { "kickpunch", "revpredelay" }));
}

TEST (ParameterSet, SkewAndIntervalsShapeTheValues)
{
    const auto layoutProcessor = std::make_unique<KavriProcessor>();
    auto& state = layoutProcessor->apvts;

    // Skew 0.45: the knob's midpoint sits near 4.8 kHz, not halfway up the range.
    auto* damping = state.getParameter ("revlivedamping");
    const auto expectedMid = 1200.0 + 16800.0 * std::pow (0.5, 1.0 / 0.45);
    EXPECT_NEAR (damping->convertFrom0to1 (0.5f), std::round (expectedMid), 0.5);

    struct Snap
    {
        const char* id;
        double step;
    };
    const Snap snaps[] = { { "transientband", 1.0 },    { "revlivehicut", 1.0 },   { "inputgain", 0.01 },
                           { "outputgain", 0.01 },      { "eqmid", 0.01 },         { "limiterceiling", 0.01 },
                           { "revflavourdecay", 0.01 }, { "revlivepredelay", 0.1 } };

    for (const auto& snap : snaps)
    {
        auto* p = state.getParameter (snap.id);
        const auto& range = p->getNormalisableRange();
        for (const auto normalised : { 0.123f, 0.377f, 0.618f, 0.901f })
        {
            const auto plain = (double) p->convertFrom0to1 (normalised);
            const auto steps = (plain - (double) range.start) / snap.step;
            EXPECT_NEAR (steps, std::round (steps), 1e-3) << snap.id << " at " << normalised;
        }
    }
}

TEST (ParameterAccess, ReadsAndWritesByIdentifier)
{
    KavriProcessor processor;
    auto& state = processor.apvts;

    EXPECT_TRUE (orvane::params::writePlain (state, "outputgain", -7.25f));
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "outputgain"), -7.25f);

    // Values outside the range are clamped by the parameter's own range.
    orvane::params::writePlain (state, "mic", 40.0f);
    EXPECT_EQ (orvane::params::readChoice (state, "mic", 14), 14);

    orvane::params::writePlain (state, "bypass", 1.0f);
    EXPECT_TRUE (orvane::params::readBool (state, "bypass"));

    // An identifier the layout lacks is skipped without effect.
    EXPECT_FALSE (orvane::params::writePlain (state, "nosuchparameter", 1.0f));
    EXPECT_EQ (orvane::params::readPlain (state, "nosuchparameter"), 0.0f);

    EXPECT_EQ (orvane::notchFrequencyChoices().size(), 19);
}
} // namespace
