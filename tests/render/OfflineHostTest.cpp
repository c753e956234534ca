/*
 * Tests for the offline render host. A parameterised suite runs a pure-delay processor through
 * renderOffline, from a BufferSource into a BufferSink. It checks that the output matches the
 * input sample for sample, that its length is the input plus the tail, and that latency changes
 * are counted. A separate test expects a latency beyond maximumLatencySeconds to fail the render.
 * A final suite sets KavriProcessor's parameters close to pass-through and checks that an
 * impulse's peak stays on the sample where it went in, with linear phase on and off.
 */
#include "RenderTestSupport.h"

#include "ProcessorSetup.h"
#include "processor/Parameters.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
/** A readable case name in the characters test names allow. */
std::string testName (const char* description)
{
    // Every character that is not a letter or digit becomes an underscore, so "single-sample
    // blocks" becomes "single_sample_blocks" and "linear phase on, Mix chain" becomes
    // "linear_phase_on__Mix_chain".
    juce::String name;
    for (auto c : juce::String (description))
        name << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("_"));
    return name.toStdString();
}

/**
    A pure delay that reports its latency the ways real plug-ins do: already in prepareToPlay,
    only once it processes (as the driver does), or switching to another delay at a given block.
*/
class DelayProcessor final : public juce::AudioProcessor
{
public:
    // The three ways the delay's latency becomes visible to the host, chosen per case in
    // alignmentCases.
    enum class Report
    {
        inPrepare,
        fromFirstBlock,
        changesAtBlock
    };

    DelayProcessor (int delay, Report r, int laterDelay = 0, int changeBlock = 0)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , firstDelay (delay)
        , secondDelay (laterDelay)
        , switchBlock (changeBlock)
        , report (r)
    {
    }

    const juce::String getName() const override { return "Delay"; }

    void prepareToPlay (double, int) override
    {
        history.clear();
        blocks = 0;
        // In the other two modes the host reads zero latency until the first processBlock call
        // sets it.
        setLatencySamples (report == Report::inPrepare ? firstDelay : 0);
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Chosen per block. In changesAtBlock mode, blocks counts the blocks already processed, so
        // with changeBlock 5 the sixth block and every later one use secondDelay. The latency is
        // set before the samples are produced, so it is already reported for the block that
        // carries it.
        const auto delay = report == Report::changesAtBlock && blocks >= switchBlock ? secondDelay : firstDelay;
        setLatencySamples (delay);
        ++blocks;

        // A mono input is played on both outputs, like the plug-in's channel conditioning.
        if (getTotalNumInputChannels() == 1)
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            history.push_back ({ buffer.getSample (0, i), buffer.getSample (1, i) });
            // Every frame is appended before it is read, so the last index is the current frame.
            // With delay 128, the first 128 frames give a negative index and output silence, and
            // frame 128 outputs input frame 0. A change of delay reads the same history at the new
            // offset, and the history is never trimmed.
            const auto from = (juce::int64) history.size() - 1 - delay;
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, from >= 0 ? history[(size_t) from][(size_t) ch] : 0.0f);
        }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    int firstDelay, secondDelay, switchBlock;
    Report report;
    int blocks = 0;
    // Each stereo frame received since prepareToPlay, in order; it is read at an offset of delay
    // frames.
    std::vector<std::array<float, 2>> history;
};

struct AlignmentCase
{
    const char* name;
    // channels is the input's channel count, so 1 means a mono source; the sink always has two
    // channels.
    int channels, frames, blockSize, delay;
    DelayProcessor::Report report;
    int laterDelay, changeBlock;
    double tailSeconds;
};

constexpr double rate = 48000.0;

// Each case covers an edge of alignment: latency longer than a block or than the whole input,
// blocks of one sample or larger than the input, odd lengths with a tail, and latency that rises
// or falls at block 5.
const AlignmentCase alignmentCases[] {
    { "no latency", 2, 3000, 512, 0, DelayProcessor::Report::inPrepare, 0, 0, 0.0 },
    { "reported in prepare", 2, 3000, 512, 128, DelayProcessor::Report::inPrepare, 0, 0, 0.0 },
    { "reported from the first block", 2, 3000, 512, 128, DelayProcessor::Report::fromFirstBlock, 0, 0, 0.0 },
    { "latency longer than a block", 2, 3000, 64, 300, DelayProcessor::Report::fromFirstBlock, 0, 0, 0.0 },
    { "latency longer than the input", 2, 50, 32, 128, DelayProcessor::Report::fromFirstBlock, 0, 0, 0.0 },
    { "single-sample blocks", 1, 700, 1, 128, DelayProcessor::Report::fromFirstBlock, 0, 0, 0.0 },
    { "odd block and length with a tail", 1, 2999, 333, 128, DelayProcessor::Report::fromFirstBlock, 0, 0, 0.01 },
    { "block larger than the input", 2, 100, 4096, 128, DelayProcessor::Report::inPrepare, 0, 0, 0.005 },
    { "latency rises while rendering", 2, 6000, 256, 0, DelayProcessor::Report::changesAtBlock, 128, 5, 0.0 },
    { "latency falls while rendering", 2, 6000, 256, 128, DelayProcessor::Report::changesAtBlock, 0, 5, 0.0 },
};

void PrintTo (const AlignmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfflineAlignment : public ::testing::TestWithParam<AlignmentCase>
{
};
} // namespace

TEST_P (OfflineAlignment, OutputLinesUpWithTheInputAndHasItsLengthPlusTheTail)
{
    const auto& c = GetParam();
    const auto input = makeNoise (c.channels, c.frames, 0.5f);
    DelayProcessor processor (c.delay, c.report, c.laterDelay, c.changeBlock);
    BufferSource source (input, rate);
    BufferSink sink (2);

    // The tail in frames, for example 0.01 s at 48 kHz gives 480 frames and 0.005 s gives 240.
    const auto tailFrames = (juce::int64) std::llround (c.tailSeconds * rate);
    const auto result = renderOffline (processor, source, sink, { c.blockSize, tailFrames, 2 });
    ASSERT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();

    const auto expectedLength = c.frames + (int) tailFrames;
    ASSERT_EQ (sink.audio.getNumSamples(), expectedLength);

    const auto changes = c.report == DelayProcessor::Report::changesAtBlock;
    EXPECT_EQ (result.latencyChanges, changes ? 1 : 0);
    // The result holds the last latency the processor reported, so change cases expect laterDelay.
    EXPECT_EQ (result.latencySamples, changes ? c.laterDelay : c.delay);

    // When the latency falls, the host cannot know the samples that the shorter delay skips:
    // that stretch is silence; everything else is the input, sample for sample.
    const auto changeAt = c.changeBlock * c.blockSize;
    // Only a falling latency leaves a gap; otherwise both bounds sit at expectedLength and no
    // sample falls inside. For "latency falls while rendering", changeAt is 5 × 256 = 1280, so
    // output samples 1152 to 1279 must be silent.
    const auto gapStart = changes && c.laterDelay < c.delay ? changeAt - c.delay : expectedLength;
    const auto gapEnd = changes && c.laterDelay < c.delay ? changeAt - c.laterDelay : expectedLength;

    for (int ch = 0; ch < 2; ++ch)
    {
        // A mono input is compared against its single channel on both outputs.
        const auto sourceChannel = juce::jmin (ch, c.channels - 1);
        for (int i = 0; i < expectedLength; ++i)
        {
            // Samples past the input's length, which form the tail, must be silent.
            const auto expected = i >= gapStart && i < gapEnd ? 0.0f
                                  : i < c.frames              ? input.getSample (sourceChannel, i)
                                                              : 0.0f;
            ASSERT_EQ (sink.audio.getSample (ch, i), expected) << "channel " << ch << ", sample " << i;
        }
    }
}

// Gives each instance a readable name built from its case name.
INSTANTIATE_TEST_SUITE_P (Cases, OfflineAlignment, ::testing::ValuesIn (alignmentCases),
                          [] (const ::testing::TestParamInfo<AlignmentCase>& param)
                          { return testName (param.param.name); });

TEST (OfflineHost, RefusesAnImplausibleLatencyInsteadOfRunningOn)
{
    const auto input = makeNoise (2, 1000, 0.5f);
    // A delay one sample above the maximum at 48 kHz; it is reported from the first block, so the
    // host only learns of it while rendering.
    DelayProcessor processor ((int) (maximumLatencySeconds * rate) + 1, DelayProcessor::Report::fromFirstBlock);
    BufferSource source (input, rate);
    BufferSink sink (2);

    const auto result = renderOffline (processor, source, sink, { 512, 0, 2 });
    EXPECT_TRUE (result.status.failed());
    EXPECT_TRUE (result.status.getErrorMessage().contains ("latency"));
}

//==============================================================================
namespace
{
struct ImpulseCase
{
    const char* name;
    bool linearPhase;
    int chainMode; // 0 Mix / Master, 1 Live Performance
    int channels;
};

// These cover both chain modes, linear phase on and off, and a mono source.
const ImpulseCase impulseCases[] {
    { "linear phase on, Mix chain", true, 0, 2 },
    { "linear phase on, Live chain", true, 1, 2 },
    { "linear phase off, Live chain", false, 1, 2 },
    { "linear phase on, mono input", true, 0, 1 },
};

void PrintTo (const ImpulseCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};
} // namespace

// The real processor, set as close to a straight wire as its controls go. Whatever the chain
// does to the impulse's shape, compensation must leave its peak where it went in: the reported
// latency holds the linear-phase EQ's 128 samples and the delay the oversamplers carry.

TEST_P (PluginImpulse, StaysAtItsSampleWithLinearPhaseOnAndOff)
{
    const auto& c = GetParam();
    // 0.2 s at 48 kHz, with the impulse far enough in for both the compensated and the
    // uncompensated position to fall inside.
    constexpr int frames = 9600;
    constexpr int impulseAt = 2000;

    juce::AudioBuffer<float> input (c.channels, frames);
    input.clear();
    for (int ch = 0; ch < c.channels; ++ch)
        input.setSample (ch, impulseAt, 0.5f);

    KavriProcessor processor;
    // Every control that could move or colour the impulse is switched off or zeroed; the two
    // controls under test come from the case.
    const std::pair<const char*, float> passThrough[] {
        { "chainmode", (float) c.chainMode },
        { "lineareq", c.linearPhase ? 1.0f : 0.0f },
        { "eqon", 1.0f },
        { "mic", 0.0f },
        { "eqlow", 0.0f },
        { "eqmid", 0.0f },
        { "eqhigh", 0.0f },
        { "eqpct", 1.0f },
        { "voicemode", 1.0f },
        { "dynamicson", 0.0f },
        { "saturationon", 0.0f },
        { "reverbon", 0.0f },
        { "widthon", 0.0f },
        { "limiteron", 0.0f },
        { "loudnessmatch", 0.0f },
        { "autogain", 0.0f },
        { "outputtarget", 0.0f },
        { "outputgain", 0.0f },
        { "output", 0.0f },
        { "inputgain", 0.0f },
        { "antipoppct", 0.0f },
        { "gateknobon", 0.0f },
        { "punchknobon", 0.0f },
        { "airknobon", 0.0f },
        { "subknobon", 0.0f },
        { "subharmpct", 0.0f },
        { "adaptivehit", 0.0f },
        { "speaker", 0.0f },
    };
    // Each write is asserted with its id, so an unknown id or a refused value stops the test at
    // that parameter.
    for (const auto& [id, value] : passThrough)
        ASSERT_TRUE (orvane::params::writePlain (processor.apvts, id, value)) << id;

    BufferSource source (input, rate);
    BufferSink sink (2);
    // Blocks of 512 and no tail, so the output must have exactly the input's length.
    const auto result = renderOffline (processor, source, sink, { 512, 0, 2 });
    ASSERT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();
    ASSERT_EQ (sink.audio.getNumSamples(), frames);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Spreading a mono input over both outputs is the chain's business; where it does,
        // the second channel must line up too.
        if (c.channels == 1 && ch == 1 && sink.audio.getMagnitude (1, 0, frames) == 0.0f)
            continue;

        const auto* samples = sink.audio.getReadPointer (ch);
        const auto peak =
            std::max_element (samples, samples + frames, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((int) (peak - samples), impulseAt) << "channel " << ch << ", latency " << result.latencySamples;
        // The impulse goes in at 0.5. This floor makes sure the position found belongs to the
        // impulse and not to near-silence.
        EXPECT_GT (std::abs (*peak), 0.05f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, PluginImpulse, ::testing::ValuesIn (impulseCases),
                          [] (const ::testing::TestParamInfo<ImpulseCase>& param)
                          { return testName (param.param.name); });
