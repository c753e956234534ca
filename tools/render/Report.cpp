#include "Report.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    // Three decimals are far below what loudness readings can resolve and keep the lines short.
    juce::var rounded (double value)
    {
        if (! std::isfinite (value))
            return {}; // null: silence has no loudness
        return std::round (value * 1000.0) / 1000.0;
    }

    juce::var figuresObject (const LoudnessFigures& figures)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("integrated_lufs", rounded (figures.integratedLufs));
        object->setProperty ("loudness_range_lu", rounded (figures.loudnessRangeLu));
        object->setProperty ("true_peak_dbtp", rounded (figures.truePeakDbtp));
        object->setProperty ("sample_peak_dbfs", rounded (figures.samplePeakDbfs));
        return juce::var (object);
    }

    juce::String column (double value, const char* unit)
    {
        const auto text = std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit;
        return text.paddedLeft (' ', 11);
    }

    juce::String figuresLine (const char* label, const LoudnessFigures& figures)
    {
        return "  " + juce::String (label).paddedRight (' ', 10) + column (figures.integratedLufs, "LUFS")
               + column (figures.loudnessRangeLu, "LU") + column (figures.truePeakDbtp, "dBTP")
               + column (figures.samplePeakDbfs, "dBFS") + "\n";
    }

    juce::String channelsName (int channels)
    {
        return channels == 1 ? "mono" : "stereo";
    }
} // namespace

juce::String formatTextReport (const RenderReport& report)
{
    juce::String text;
    text << report.inputFile << " -> " << report.outputFile << "\n";
    text << "  " << juce::String (report.sampleRate, 0) << " Hz, " << channelsName (report.inputChannels) << " in, "
         << channelsName (report.outputChannels) << " out, "
         << juce::String ((double) report.outputFrames / report.sampleRate, 2) << " s, latency "
         << report.latencySamples << " samples, " << juce::String (report.realtimeFactor, 1) << "x realtime\n";
    text << "            " << juce::String ("integrated").paddedLeft (' ', 11)
         << juce::String ("range").paddedLeft (' ', 11) << juce::String ("true peak").paddedLeft (' ', 11)
         << juce::String ("peak").paddedLeft (' ', 11) << "\n";
    text << figuresLine ("input", report.input);
    text << figuresLine ("output", report.output);
    text << "  " << juce::String ("plug-in").paddedRight (' ', 10) << column (report.pluginIntegratedLufs, "LUFS")
         << juce::String().paddedLeft (' ', 11) << column (report.pluginTruePeakDb, "dBTP") << "\n";

    for (const auto& warning : report.warnings)
        text << "  warning: " << warning << "\n";

    return text;
}

juce::String formatJsonReport (const RenderReport& report)
{
    auto* plugin = new juce::DynamicObject();
    plugin->setProperty ("integrated_lufs", rounded (report.pluginIntegratedLufs));
    plugin->setProperty ("true_peak_dbtp", rounded (report.pluginTruePeakDb));

    juce::Array<juce::var> warnings;
    for (const auto& warning : report.warnings)
        warnings.add (warning);

    auto* object = new juce::DynamicObject();
    object->setProperty ("file", report.inputFile);
    object->setProperty ("output", report.outputFile);
    object->setProperty ("sample_rate", report.sampleRate);
    object->setProperty ("input_channels", report.inputChannels);
    object->setProperty ("output_channels", report.outputChannels);
    object->setProperty ("input_frames", report.inputFrames);
    object->setProperty ("output_frames", report.outputFrames);
    object->setProperty ("input", figuresObject (report.input));
    object->setProperty ("output_measured", figuresObject (report.output));
    object->setProperty ("plugin", juce::var (plugin));
    object->setProperty ("latency_samples", report.latencySamples);
    object->setProperty ("latency_changes", report.latencyChanges);
    object->setProperty ("realtime_factor", rounded (report.realtimeFactor));
    object->setProperty ("warnings", warnings);
    return juce::JSON::toString (juce::var (object), true);
}

juce::String formatJsonFailure (const juce::String& file, const juce::String& reason)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", file);
    object->setProperty ("error", reason);
    return juce::JSON::toString (juce::var (object), true);
}
} // namespace orvane::render
