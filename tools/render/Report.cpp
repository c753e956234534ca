/*
 * Formats the result of one render two ways: formatTextReport builds a fixed-width table for a
 * terminal, and formatJsonReport builds nested DynamicObjects and writes them as JSON text. Both
 * read only the RenderReport they are given, and the helpers in the unnamed namespace keep one set
 * of number rules for both. A non-finite figure shows as "-inf" in text and as null in JSON, and
 * JSON figures are rounded to three decimals. describeTarget and describeMoves supply the target
 * lines, and formatJsonFailure reports an input that failed under the same "file" key.
 */
#include "Report.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    // Three decimals are far below what loudness readings can resolve and keep the lines short.
    juce::var rounded (double value)
    {
        // NaN and the infinities both land here; a default var is void, which the JSON writer
        // emits as null.
        if (! std::isfinite (value))
            return {}; // null: silence has no loudness
        // Rounds half away from zero at the third decimal, for example -14.23456 gives -14234.56,
        // which rounds to -14235 and becomes -14.235.
        return std::round (value * 1000.0) / 1000.0;
    }

    juce::var figuresObject (const LoudnessFigures& figures)
    {
        // The var built from this pointer holds a reference to the object, so it outlives this
        // function without a delete.
        auto* object = new juce::DynamicObject();
        object->setProperty ("integrated_lufs", rounded (figures.integratedLufs));
        object->setProperty ("loudness_range_lu", rounded (figures.loudnessRangeLu));
        object->setProperty ("true_peak_dbtp", rounded (figures.truePeakDbtp));
        object->setProperty ("sample_peak_dbfs", rounded (figures.samplePeakDbfs));
        return juce::var (object);
    }

    juce::String column (double value, const char* unit)
    {
        // One decimal, then padded on the left to 11 characters so every column lines up under the
        // 11-wide headers; -14.23 becomes "-14.2 LUFS" with one leading space. NaN also prints as
        // "-inf".
        const auto text = std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit;
        return text.paddedLeft (' ', 11);
    }

    juce::String figuresLine (const char* label, const LoudnessFigures& figures)
    {
        // Two spaces plus a 10-character label make the 12-character lead that the header row in
        // formatTextReport matches with 12 spaces.
        return "  " + juce::String (label).paddedRight (' ', 10) + column (figures.integratedLufs, "LUFS")
               + column (figures.loudnessRangeLu, "LU") + column (figures.truePeakDbtp, "dBTP")
               + column (figures.samplePeakDbfs, "dBFS") + "\n";
    }

    juce::String signedDb (double value, int decimals = 2)
    {
        const auto text = juce::String (std::abs (value), decimals);
        // The sign comes from the value, but a minus is kept only when the rounded text has a
        // nonzero digit, so -0.001 prints "+0.00" rather than "-0.00"; -1.234 prints "-1.23".
        return (value < 0.0 && text.removeCharacters ("0.").isNotEmpty() ? "-" : "+") + text;
    }

    juce::String plainNumber (double value)
    {
        auto text = juce::String (value, 2);
        // Trailing zeros are cut only after a decimal point, so "10.00" becomes "10" and "8.50"
        // becomes "8.5", while a bare "10" keeps its zero.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A small negative such as -0.001 trims to "-0" and is shown as "0".
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String channelsName (int channels)
    {
        // Any count other than 1 is called stereo.
        return channels == 1 ? "mono" : "stereo";
    }
} // namespace

juce::String describeTarget (const RenderReport& report)
{
    const auto& t = report.target;
    // An inactive target yields an empty line; formatTextReport calls this only when the target is
    // active.
    if (! t.active)
        return {};

    juce::String text;
    text << juce::String (t.lufs, 1) << " LUFS, true peak at most " << juce::String (t.ceilingDbtp, 1) << " dBTP ("
         << t.source << "): ";

    const auto& out = report.output;
    // The offset needs both the measured flag and a finite reading; an output of -13.9 LUFS
    // against -14 prints "landed +0.10 LU from it".
    if (t.loudnessMeasured && std::isfinite (out.integratedLufs))
        text << "landed " << signedDb (out.integratedLufs - t.lufs) << " LU from it";
    else
        text << "loudness not measurable";

    text << ", true peak "
         << (std::isfinite (out.truePeakDbtp) ? juce::String (out.truePeakDbtp, 2) + " dBTP" : juce::String ("-inf"))
         << ", in " << t.passes << (t.passes == 1 ? " pass" : " passes");
    return text;
}

juce::String describeMoves (const TargetReport& t)
{
    juce::StringArray moves;
    // Positive values get no sign here, so a move from 0 to 8.58 reads "0 -> 8.58 dB".
    for (const auto& move : t.moves)
        moves.add (move.id + " " + plainNumber (move.from) + " -> " + plainNumber (move.to) + " dB");
    return moves.isEmpty() ? juce::String ("no knob moved") : moves.joinIntoString (", ");
}

juce::String formatTextReport (const RenderReport& report)
{
    juce::String text;
    text << report.inputFile << " -> " << report.outputFile << "\n";
    text << "  " << juce::String (report.sampleRate, 0) << " Hz, " << channelsName (report.inputChannels) << " in, "
         << channelsName (report.outputChannels) << " out, "
         << juce::String ((double) report.outputFrames / report.sampleRate, 2) << " s, latency "
         << report.latencySamples << " samples, " << juce::String (report.realtimeFactor, 1) << "x realtime\n";
    // Column headings are each 11 wide after a 12-space lead, matching the widths of column and
    // figuresLine.
    text << "            " << juce::String ("integrated").paddedLeft (' ', 11)
         << juce::String ("range").paddedLeft (' ', 11) << juce::String ("true peak").paddedLeft (' ', 11)
         << juce::String ("peak").paddedLeft (' ', 11) << "\n";
    text << figuresLine ("input", report.input);
    text << figuresLine ("output", report.output);
    // The plug-in publishes no loudness range, so that column is left as 11 blanks to keep true
    // peak in its own column.
    text << "  " << juce::String ("plug-in").paddedRight (' ', 10) << column (report.pluginIntegratedLufs, "LUFS")
         << juce::String().paddedLeft (' ', 11) << column (report.pluginTruePeakDb, "dBTP") << "\n";

    if (report.target.active)
    {
        text << "  " << juce::String ("target").paddedRight (' ', 10) << describeTarget (report) << "\n";
        // The figures in brackets are the first pass, at the starting settings, before any knob
        // moved.
        text << "  " << juce::String ("settings").paddedRight (' ', 10) << describeMoves (report.target)
             << " (the plug-in alone: " << juce::String (report.target.plain.integratedLufs, 1) << " LUFS, "
             << juce::String (report.target.plain.truePeakDbtp, 1) << " dBTP)\n";
    }

    if (! report.replaced.isEmpty())
        text << "  " << juce::String ("replaced").paddedRight (' ', 10) << report.replaced.joinIntoString (", ")
             << " (there before; now this render's)\n";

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

    // Truncation is reported only when the header promised more frames than were read; otherwise
    // the key is still written as null, so the key set stays the same.
    if (report.promisedFrames > report.inputFrames)
    {
        auto* truncated = new juce::DynamicObject();
        truncated->setProperty ("promised_frames", report.promisedFrames);
        truncated->setProperty ("real_frames", report.inputFrames);
        truncated->setProperty ("promised_seconds", rounded ((double) report.promisedFrames / report.sampleRate));
        truncated->setProperty ("real_seconds", rounded ((double) report.inputFrames / report.sampleRate));
        object->setProperty ("truncated", juce::var (truncated));
    }
    else
    {
        object->setProperty ("truncated", juce::var());
    }

    const auto& t = report.target;
    if (t.active)
    {
        auto* target = new juce::DynamicObject();
        target->setProperty ("lufs", rounded (t.lufs));
        target->setProperty ("ceiling_dbtp", rounded (t.ceilingDbtp));
        target->setProperty ("source", t.source);
        target->setProperty ("reached", t.reached);
        target->setProperty ("loudness_measured", t.loudnessMeasured);
        // offset_lu is null when loudness was not measurable. rounded also turns a non-finite
        // reading into null.
        target->setProperty ("offset_lu",
                             t.loudnessMeasured ? rounded (report.output.integratedLufs - t.lufs) : juce::var());
        // Positive margin means the master sits under the ceiling: ceiling -1 and peak -1.4 give
        // 0.4.
        target->setProperty ("true_peak_margin_db", rounded (t.ceilingDbtp - report.output.truePeakDbtp));
        target->setProperty ("shortfall", t.shortfall.isEmpty() ? juce::var() : juce::var (t.shortfall));
        target->setProperty ("passes", t.passes);

        auto* settings = new juce::DynamicObject();
        // Each entry pairs a key with a pointer to a member of LevelKnobs, so the settings object
        // carries one property per listed knob, read from t.settings.
        for (const auto& knob : levelKnobs)
            settings->setProperty (knob.id, rounded (t.settings.*knob.value));
        target->setProperty ("settings", juce::var (settings));

        juce::Array<juce::var> moves;
        for (const auto& move : t.moves)
        {
            auto* m = new juce::DynamicObject();
            m->setProperty ("id", move.id);
            m->setProperty ("from", rounded (move.from));
            m->setProperty ("to", rounded (move.to));
            moves.add (juce::var (m));
        }
        target->setProperty ("moves", moves);
        target->setProperty ("plugin_alone", figuresObject (t.plain));
        object->setProperty ("target", juce::var (target));
    }
    else
    {
        // An inactive target is written as null rather than omitted, keeping the same keys as an
        // active one.
        object->setProperty ("target", juce::var());
    }
    object->setProperty ("warnings", warnings);
    juce::Array<juce::var> replaced;
    for (const auto& file : report.replaced)
        replaced.add (file);
    object->setProperty ("replaced", replaced);
    // The true argument asks the JUCE writer for all on one line, which keeps each report to a
    // single line.
    return juce::JSON::toString (juce::var (object), true);
}

juce::String formatJsonFailure (const juce::String& file, const juce::String& reason)
{
    // A failure carries only the file and the reason, none of the figures of a successful report.
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", file);
    object->setProperty ("error", reason);
    return juce::JSON::toString (juce::var (object), true);
}
} // namespace orvane::render
