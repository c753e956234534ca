// A minimal offline LV2 host: renders a WAV file through an LV2 plug-in the way a host does
// (URID map, options with bounded block lengths, atom control ports, the latency port), and
// writes the result as 32-bit float WAV with the input's length and channel count.
//
// Usage: orvane_lv2_host BUNDLE_DIR PLUGIN_URI INPUT.wav OUTPUT.wav [BLOCK_SIZE] [OPTIONS]
//   --bypassed      the host's bypass: the port designated lv2:enabled is 0 throughout; the
//                   output must then be the input delayed by the latency the plug-in reports,
//                   exactly (otherwise it fails)
//   --values FILE   writes the parameter values the plug-in told the host (patch:Set on its
//                   output), one "key value" line per parameter, key being the part of the
//                   property URI after "PLUGIN_URI:"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Audio
{
    int channels = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> data; // [channel][frame]

    size_t frames() const { return data.empty() ? 0 : data.front().size(); }
};

uint32_t readLe (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

bool readWav (const std::string& path, Audio& audio, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        error = "cannot open " + path;
        return false;
    }

    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
        || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a RIFF/WAVE file";
        return false;
    }

    int format = 0, bits = 0;
    size_t pos = 12;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    while (pos + 8 <= bytes.size())
    {
        const auto size = (size_t) readLe (&bytes[pos + 4], 4);
        const auto* body = &bytes[pos + 8];
        const auto available = std::min (size, bytes.size() - pos - 8);

        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = (int) readLe (body, 2);
            audio.channels = (int) readLe (body + 2, 2);
            audio.sampleRate = (double) readLe (body + 4, 4);
            bits = (int) readLe (body + 14, 2);
            if (format == 0xfffe && available >= 26)
                format = (int) readLe (body + 24, 2);
        }
        else if (std::memcmp (&bytes[pos], "data", 4) == 0)
        {
            samples = body;
            sampleBytes = available;
        }

        pos += 8 + size + (size & 1);
    }

    const bool supported = (format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32);
    if (samples == nullptr || audio.channels < 1 || ! supported)
    {
        error = path + ": unsupported WAV encoding";
        return false;
    }

    const auto frameBytes = (size_t) audio.channels * (size_t) (bits / 8);
    const auto frames = sampleBytes / frameBytes;
    audio.data.assign ((size_t) audio.channels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
    {
        for (int c = 0; c < audio.channels; ++c)
        {
            const auto* p = samples + f * frameBytes + (size_t) c * (size_t) (bits / 8);
            float value = 0.0f;
            if (format == 3)
                std::memcpy (&value, p, 4);
            else if (bits == 16)
                value = (float) (int16_t) readLe (p, 2) / 32768.0f;
            else if (bits == 24)
                value = (float) ((int32_t) (readLe (p, 3) << 8) >> 8) / 8388608.0f;
            else
                value = (float) ((double) (int32_t) readLe (p, 4) / 2147483648.0);
            audio.data[(size_t) c][f] = value;
        }
    }

    return true;
}

void writeLe (std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put ((char) ((value >> (8 * i)) & 0xff));
}

bool writeWav (const std::string& path, const Audio& audio)
{
    std::ofstream out (path, std::ios::binary);
    if (! out)
        return false;

    const auto dataBytes = (uint32_t) (audio.frames() * (size_t) audio.channels * 4);
    out.write ("RIFF", 4);
    writeLe (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    writeLe (out, 16, 4);
    writeLe (out, 3, 2); // IEEE float
    writeLe (out, (uint32_t) audio.channels, 2);
    writeLe (out, (uint32_t) audio.sampleRate, 4);
    writeLe (out, (uint32_t) (audio.sampleRate * audio.channels * 4), 4);
    writeLe (out, (uint32_t) audio.channels * 4, 2);
    writeLe (out, 32, 2);
    out.write ("data", 4);
    writeLe (out, dataBytes, 4);

    for (size_t f = 0; f < audio.frames(); ++f)
        for (int c = 0; c < audio.channels; ++c)
            out.write (reinterpret_cast<const char*> (&audio.data[(size_t) c][f]), 4);

    return (bool) out;
}

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        const auto id = (LV2_URID) (uris.size() + 1);
        uris.emplace_back (uri);
        ids.emplace (uri, id);
        return id;
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }
    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        return static_cast<UridMap*> (handle)->unmap (id);
    }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

struct AtomBuffer
{
    explicit AtomBuffer (size_t capacity)
        : storage ((capacity + 7) / 8 + 8)
    {
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    uint32_t capacity() const { return (uint32_t) (storage.size() * 8 - sizeof (LV2_Atom)); }

    std::vector<uint64_t> storage;
};

int fail (const std::string& message)
{
    std::fprintf (stderr, "orvane_lv2_host: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return fail ("usage: orvane_lv2_host BUNDLE_DIR PLUGIN_URI INPUT.wav OUTPUT.wav [BLOCK_SIZE] [--bypassed] "
                     "[--values FILE]");

    const std::string bundleDir = argv[1];
    const std::string pluginUri = argv[2];
    int blockSize = 512;
    bool bypassed = false;
    std::string valuesFile;

    for (int i = 5; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--bypassed")
            bypassed = true;
        else if (arg == "--values" && i + 1 < argc)
            valuesFile = argv[++i];
        else if (! arg.empty() && std::isdigit ((unsigned char) arg[0]))
            blockSize = std::max (1, std::atoi (arg.c_str()));
        else
            return fail ("unknown option " + arg);
    }

    Audio input;
    std::string error;
    if (! readWav (argv[3], input, error))
        return fail (error);

    auto* world = lilv_world_new();
    auto bundlePath = bundleDir.back() == '/' ? bundleDir : bundleDir + "/";
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundleUri);

    auto* uriNode = lilv_new_uri (world, pluginUri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        return fail ("plug-in " + pluginUri + " not found in " + bundleDir);

    UridMap urids;
    LV2_URID_Map mapFeatureData { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmapFeatureData { &urids, UridMap::unmapCallback };

    const int32_t minBlock = 1, maxBlock = blockSize, nominalBlock = blockSize;
    const float sampleRateOption = (float) input.sampleRate;
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto floatType = urids.map (LV2_ATOM__Float);
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
          &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
          floatType, &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, input.sampleRate, features);
    if (instance == nullptr)
        return fail ("the plug-in could not be instantiated");

    auto* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    auto* enabledDesignation = lilv_new_uri (world, LV2_CORE__enabled);
    const auto* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputClass, enabledDesignation);
    const auto enabledIndex = enabledPort != nullptr ? lilv_port_get_index (plugin, enabledPort) : UINT32_MAX;
    if (bypassed && enabledPort == nullptr)
        return fail ("the plug-in has no port designated lv2:enabled");

    const auto latencyIndex =
        lilv_plugin_has_latency (plugin) ? lilv_plugin_get_latency_port_index (plugin) : UINT32_MAX;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controlValues (numPorts, 0.0f);
    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<std::unique_ptr<AtomBuffer>> atomBuffers;
    std::vector<std::pair<AtomBuffer*, bool>> atomPorts; // buffer, is input
    const auto sequenceType = urids.map (LV2_ATOM__Sequence);
    const auto chunkType = urids.map (LV2_ATOM__Chunk);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            (isInput ? audioIns : audioOuts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            controlValues[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            if (bypassed && i == enabledIndex)
                controlValues[i] = 0.0f;
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atomBuffers.push_back (std::make_unique<AtomBuffer> (65536));
            atomPorts.emplace_back (atomBuffers.back().get(), isInput);
            lilv_instance_connect_port (instance, i, atomBuffers.back()->sequence());
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    if (audioIns.empty() || audioOuts.empty())
        return fail ("the plug-in has no audio input or output");

    std::vector<std::vector<float>> inBuffers (audioIns.size(), std::vector<float> ((size_t) blockSize));
    std::vector<std::vector<float>> outBuffers (audioOuts.size(), std::vector<float> ((size_t) blockSize));
    for (size_t i = 0; i < audioIns.size(); ++i)
        lilv_instance_connect_port (instance, audioIns[i], inBuffers[i].data());
    for (size_t i = 0; i < audioOuts.size(); ++i)
        lilv_instance_connect_port (instance, audioOuts[i], outBuffers[i].data());

    Audio output;
    output.channels = input.channels;
    output.sampleRate = input.sampleRate;
    output.data.assign ((size_t) input.channels, std::vector<float> (input.frames()));

    const auto objectType = urids.map (LV2_ATOM__Object);
    const auto patchSet = urids.map (LV2_PATCH__Set);
    const auto patchProperty = urids.map (LV2_PATCH__property);
    const auto patchValue = urids.map (LV2_PATCH__value);
    const auto uridType = urids.map (LV2_ATOM__URID);
    std::map<std::string, float> toldValues;

    // What the plug-in tells the host about its parameters, latest value per parameter.
    const auto readToldValues = [&] (LV2_Atom_Sequence* sequence)
    {
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != objectType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
                continue;

            const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            const std::string prefix = pluginUri + ":";
            if (uri != nullptr && std::string (uri).rfind (prefix, 0) == 0)
                toldValues[std::string (uri).substr (prefix.size())] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    };

    lilv_instance_activate (instance);

    for (size_t start = 0; start < input.frames(); start += (size_t) blockSize)
    {
        const auto n = std::min ((size_t) blockSize, input.frames() - start);

        for (size_t i = 0; i < audioIns.size(); ++i)
        {
            // A mono file feeds every input; extra file channels beyond the plug-in's are dropped.
            const auto& source = input.data[std::min (i, (size_t) input.channels - 1)];
            std::copy_n (source.begin() + (long) start, n, inBuffers[i].begin());
        }

        for (auto& [buffer, isInput] : atomPorts)
        {
            auto* seq = buffer->sequence();
            if (isInput)
            {
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
            }
            else
            {
                seq->atom.size = buffer->capacity();
                seq->atom.type = chunkType;
            }
            seq->body.unit = 0;
            seq->body.pad = 0;
        }

        lilv_instance_run (instance, (uint32_t) n);

        for (auto& [buffer, isInput] : atomPorts)
            if (! isInput)
                readToldValues (buffer->sequence());

        for (int c = 0; c < output.channels; ++c)
        {
            const auto& rendered = outBuffers[std::min ((size_t) c, audioOuts.size() - 1)];
            std::copy_n (rendered.begin(), n, output.data[(size_t) c].begin() + (long) start);
        }
    }

    const auto latency = latencyIndex < numPorts ? (int) std::lround (controlValues[latencyIndex]) : 0;

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    for (auto* node : { audioClass, controlClass, atomClass, inputClass, uriNode, bundleUri, enabledDesignation })
        lilv_node_free (node);
    lilv_world_free (world);

    for (const auto& channel : output.data)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return fail ("the plug-in produced a non-finite sample");

    if (! writeWav (argv[4], output))
        return fail (std::string ("cannot write ") + argv[4]);

    if (! valuesFile.empty())
    {
        std::ofstream out (valuesFile);
        for (const auto& [key, value] : toldValues)
            out << key << ' ' << value << '\n';
        if (! out)
            return fail ("cannot write " + valuesFile);
    }

    if (bypassed)
    {
        // The host keeps compensating the reported latency, so the bypassed audio must be
        // exactly that late: out[n] = in[n - latency].
        for (int c = 0; c < output.channels; ++c)
        {
            const auto& in = input.data[(size_t) c];
            const auto& out = output.data[(size_t) c];
            for (size_t i = 0; i < out.size(); ++i)
            {
                const auto expected = i >= (size_t) latency ? in[i - (size_t) latency] : 0.0f;
                if (out[i] != expected)
                    return fail ("bypassed output is not the input delayed by the reported latency ("
                                 + std::to_string (latency) + " samples): channel " + std::to_string (c) + " sample "
                                 + std::to_string (i));
            }
        }
        std::printf ("bypassed: output is the input delayed by %d samples\n", latency);
    }

    return 0;
}
