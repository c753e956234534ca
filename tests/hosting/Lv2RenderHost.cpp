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
//   --round-trip    recall through the LV2 interface alone: sets every parameter the plug-in
//                   declares writable to a value a new instance does not hold, saves the state
//                   with the LV2 state extension, restores it into a new instance and fails,
//                   naming each parameter, unless that instance reports every value the original
//                   holds and renders INPUT.wav exactly as the original does (see roundTrip()).
//                   OUTPUT.wav receives the restored instance's render.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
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
#include <utility>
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

std::string formatValue (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.7g", value);
    return text;
}

/** A parameter the plug-in declares writable (patch:writable), as its TTL describes it. */
struct ParameterInfo
{
    std::string key; // the property URI after "PLUGIN_URI:"
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<float> steps; // the values a choice or a switch takes; empty for a continuous value

    float range() const { return maximum - minimum; }
};

/** The lilv world with the bundle loaded, and the plug-in in it. */
class PluginWorld
{
public:
    PluginWorld (const std::string& bundleDir, const std::string& pluginUri)
        : uri (pluginUri)
        , world (lilv_world_new())
    {
        const auto bundlePath = ! bundleDir.empty() && bundleDir.back() == '/' ? bundleDir : bundleDir + "/";
        bundleNode = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
        lilv_world_load_bundle (world, bundleNode);
        uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    }

    ~PluginWorld()
    {
        lilv_node_free (uriNode);
        lilv_node_free (bundleNode);
        lilv_world_free (world);
    }

    PluginWorld (const PluginWorld&) = delete;
    PluginWorld& operator= (const PluginWorld&) = delete;

    /** The plug-in's writable parameters, ordered by key. */
    std::vector<ParameterInfo> parameters() const
    {
        // Loads the plug-in's own data (dsp.ttl) into the world, once.
        lilv_plugin_get_num_ports (plugin);

        auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
        auto* minimum = lilv_new_uri (world, LV2_CORE__minimum);
        auto* maximum = lilv_new_uri (world, LV2_CORE__maximum);
        auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);

        const auto readNumber = [this] (const LilvNode* subject, const LilvNode* predicate, float fallback)
        {
            auto* node = lilv_world_get (world, subject, predicate, nullptr);
            const auto isNumber = node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node));
            const auto value = isNumber ? lilv_node_as_float (node) : fallback;
            lilv_node_free (node);
            return value;
        };

        std::vector<ParameterInfo> result;
        const auto prefix = uri + ":";
        auto* properties = lilv_world_find_nodes (world, uriNode, writable, nullptr);

        LILV_FOREACH (nodes, i, properties)
        {
            const auto* property = lilv_nodes_get (properties, i);
            if (! lilv_node_is_uri (property))
                continue;

            const std::string propertyUri = lilv_node_as_uri (property);
            if (propertyUri.rfind (prefix, 0) != 0)
                continue;

            ParameterInfo info;
            info.key = propertyUri.substr (prefix.size());
            info.minimum = readNumber (property, minimum, 0.0f);
            info.maximum = readNumber (property, maximum, 1.0f);

            // A choice or a switch lists its entries as scale points. JUCE 7.0.5 writes their
            // values normalised (0, 0.5, 1 for three entries), but the parameter takes and reports
            // the entry's index, lv2:minimum to lv2:maximum; so the steps are those whole numbers.
            auto* points = lilv_world_find_nodes (world, property, scalePoint, nullptr);
            const auto numPoints = lilv_nodes_size (points);
            lilv_nodes_free (points);

            if (numPoints > 0)
                for (auto step = std::ceil (info.minimum); step <= info.maximum; step += 1.0f)
                    info.steps.push_back (step);

            result.push_back (std::move (info));
        }

        lilv_nodes_free (properties);
        for (auto* node : { writable, minimum, maximum, scalePoint })
            lilv_node_free (node);

        std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.key < b.key; });
        return result;
    }

    const std::string uri;
    LilvWorld* const world;
    const LilvPlugin* plugin = nullptr;

private:
    LilvNode* bundleNode = nullptr;
    LilvNode* uriNode = nullptr;
};

/**
    One instance of the plug-in, hosted as a DAW hosts it: features given, ports connected,
    activated, run block by block; parameters set with patch:Set on the atom input, and read
    from the patch:Set messages the plug-in sends on its atom output.
*/
class Instance
{
public:
    Instance (const PluginWorld& pluginWorld, double sampleRate, int blockSizeIn, UridMap& uridMap)
        : plugin (pluginWorld.plugin)
        , pluginUri (pluginWorld.uri)
        , urids (uridMap)
        , blockSize (blockSizeIn)
        , sampleRateOption ((float) sampleRate)
    {
        const auto intType = urids.map (LV2_ATOM__Int);
        floatType = urids.map (LV2_ATOM__Float);
        objectType = urids.map (LV2_ATOM__Object);
        chunkType = urids.map (LV2_ATOM__Chunk);
        uridType = urids.map (LV2_ATOM__URID);
        patchSet = urids.map (LV2_PATCH__Set);
        patchProperty = urids.map (LV2_PATCH__property);
        patchValue = urids.map (LV2_PATCH__value);

        const auto option = [this] (const char* key, uint32_t size, LV2_URID type, const void* value)
        { return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, type, value }; };

        options[0] = option (LV2_BUF_SIZE__minBlockLength, sizeof (int32_t), intType, &minBlock);
        options[1] = option (LV2_BUF_SIZE__maxBlockLength, sizeof (int32_t), intType, &blockSize);
        options[2] = option (LV2_BUF_SIZE__nominalBlockLength, sizeof (int32_t), intType, &blockSize);
        options[3] =
            option ("http://lv2plug.in/ns/ext/parameters#sampleRate", sizeof (float), floatType, &sampleRateOption);
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        lv2_atom_forge_init (&forge, &mapData);

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
        {
            error = "the plug-in could not be instantiated";
            return;
        }

        auto* world = pluginWorld.world;
        auto* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        auto* enabledDesignation = lilv_new_uri (world, LV2_CORE__enabled);

        const auto* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputClass, enabledDesignation);
        enabledIndex = enabledPort != nullptr ? lilv_port_get_index (plugin, enabledPort) : UINT32_MAX;
        latencyIndex = lilv_plugin_has_latency (plugin) ? lilv_plugin_get_latency_port_index (plugin) : UINT32_MAX;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controlValues.assign (numPorts, 0.0f);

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
                controlIndices[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
                lilv_instance_connect_port (instance, i, &controlValues[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atomPorts.push_back ({ std::make_unique<AtomBuffer> (65536), isInput });
                lilv_instance_connect_port (instance, i, atomPorts.back().buffer->sequence());
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }

        for (auto* node : { audioClass, controlClass, atomClass, inputClass, enabledDesignation })
            lilv_node_free (node);

        if (audioIns.empty() || audioOuts.empty())
        {
            error = "the plug-in has no audio input or output";
            return;
        }

        inBuffers.assign (audioIns.size(), std::vector<float> ((size_t) blockSize));
        outBuffers.assign (audioOuts.size(), std::vector<float> ((size_t) blockSize));
        for (size_t i = 0; i < audioIns.size(); ++i)
            lilv_instance_connect_port (instance, audioIns[i], inBuffers[i].data());
        for (size_t i = 0; i < audioOuts.size(); ++i)
            lilv_instance_connect_port (instance, audioOuts[i], outBuffers[i].data());

        lilv_instance_activate (instance);
        active = true;
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;

        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** Empty when the instance is ready to run; otherwise what went wrong. */
    const std::string& getError() const { return error; }

    LilvInstance* handle() const { return instance; }
    LV2_URID_Map* map() { return &mapData; }
    LV2_URID_Unmap* unmap() { return &unmapData; }
    const LV2_Feature* const* getFeatures() const { return features; }

    /** The port designated lv2:enabled; false is the host's bypass. False when there is none. */
    bool setEnabled (bool enabled)
    {
        if (enabledIndex >= controlValues.size())
            return false;

        controlValues[enabledIndex] = enabled ? 1.0f : 0.0f;
        return true;
    }

    /** The value of the control port with this symbol, or nullptr. */
    float* control (const char* symbol)
    {
        const auto found = controlIndices.find (symbol);
        return found != controlIndices.end() ? &controlValues[found->second] : nullptr;
    }

    int latency() const
    {
        return latencyIndex < controlValues.size() ? (int) std::lround (controlValues[latencyIndex]) : 0;
    }

    /** A patch:Set of the parameter to this value (plain units), sent with the next block. */
    void queueSet (const std::string& key, float value) { queuedSets.emplace_back (key, value); }

    /** Runs one block of `frames` frames: `input` from frame `start` in (silence when null), the
        output to `output` from frame `start` when given. */
    void run (const Audio* input, size_t start, size_t frames, Audio* output)
    {
        for (size_t i = 0; i < audioIns.size(); ++i)
        {
            if (input == nullptr)
            {
                std::fill_n (inBuffers[i].begin(), frames, 0.0f);
                continue;
            }

            // A mono file feeds every input; extra file channels beyond the plug-in's are dropped.
            const auto& source = input->data[std::min (i, (size_t) input->channels - 1)];
            std::copy_n (source.begin() + (long) start, frames, inBuffers[i].begin());
        }

        // The queued values go to the first atom input (the plug-in's control port).
        auto isFirstInput = true;
        for (auto& port : atomPorts)
        {
            if (port.isInput)
            {
                writeSequence (*port.buffer, isFirstInput);
                isFirstInput = false;
            }
            else
            {
                auto* sequence = port.buffer->sequence();
                sequence->atom.size = port.buffer->capacity();
                sequence->atom.type = chunkType;
            }
        }
        queuedSets.clear();

        lilv_instance_run (instance, (uint32_t) frames);

        lastBlockReports.clear();
        for (auto& port : atomPorts)
            if (! port.isInput)
                readReports (port.buffer->sequence());

        if (output != nullptr)
        {
            for (int c = 0; c < output->channels; ++c)
            {
                const auto& rendered = outBuffers[std::min ((size_t) c, audioOuts.size() - 1)];
                std::copy_n (rendered.begin(), frames, output->data[(size_t) c].begin() + (long) start);
            }
        }
    }

    /** The latest value the plug-in told the host for each parameter. */
    const std::map<std::string, float>& reported() const { return reports; }

    /** What the plug-in told the host during the last block. */
    const std::map<std::string, float>& reportedInLastBlock() const { return lastBlockReports; }

    /** For lilv_state_new_from_instance(): the value of a control port. */
    static const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        auto& self = *static_cast<Instance*> (userData);
        const auto* value = self.control (symbol);
        *size = value != nullptr ? (uint32_t) sizeof (float) : 0;
        *type = value != nullptr ? self.floatType : 0;
        return value;
    }

    /** For lilv_state_restore(): sets a control port. */
    static void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Instance*> (userData);
        if (auto* port = self.control (symbol); port != nullptr && type == self.floatType && size == sizeof (float))
            std::memcpy (port, value, sizeof (float));
    }

private:
    struct AtomPort
    {
        std::unique_ptr<AtomBuffer> buffer;
        bool isInput = false;
    };

    void writeSequence (AtomBuffer& buffer, bool withQueuedSets)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.storage.data()),
                                   buffer.storage.size() * sizeof (uint64_t));

        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        if (withQueuedSets)
        {
            for (const auto& [key, value] : queuedSets)
            {
                const auto propertyUri = pluginUri + ":" + key;
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, urids.map (propertyUri.c_str()));
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
        }

        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }

    void readReports (LV2_Atom_Sequence* sequence)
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
            const auto prefix = pluginUri + ":";
            if (uri == nullptr || std::string (uri).rfind (prefix, 0) != 0)
                continue;

            const auto key = std::string (uri).substr (prefix.size());
            const auto number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            reports[key] = number;
            lastBlockReports[key] = number;
        }
    }

    const LilvPlugin* const plugin;
    const std::string pluginUri;
    UridMap& urids;

    int32_t minBlock = 1;
    int32_t blockSize;
    float sampleRateOption;
    LV2_URID floatType = 0, objectType = 0, chunkType = 0, uridType = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;

    LV2_URID_Map mapData { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmapData { &urids, UridMap::unmapCallback };
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    LV2_Atom_Forge forge {};

    LilvInstance* instance = nullptr;
    bool active = false;
    std::string error;

    uint32_t enabledIndex = UINT32_MAX;
    uint32_t latencyIndex = UINT32_MAX;
    std::vector<float> controlValues;
    std::map<std::string, uint32_t> controlIndices;
    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<std::vector<float>> inBuffers, outBuffers;
    std::vector<AtomPort> atomPorts;

    std::vector<std::pair<std::string, float>> queuedSets;
    std::map<std::string, float> reports;
    std::map<std::string, float> lastBlockReports;
};

Audio silentLike (const Audio& shape)
{
    Audio audio;
    audio.channels = shape.channels;
    audio.sampleRate = shape.sampleRate;
    audio.data.assign ((size_t) shape.channels, std::vector<float> (shape.frames()));
    return audio;
}

bool isFinite (const Audio& audio)
{
    for (const auto& channel : audio.data)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return false;
    return true;
}

//==============================================================================
// Rendering a file.

int render (const PluginWorld& pluginWorld, const Audio& input, int blockSize, bool bypassed,
            const std::string& outputPath, const std::string& valuesFile)
{
    UridMap urids;
    auto output = silentLike (input);
    int latency = 0;
    std::map<std::string, float> toldValues;

    {
        Instance instance (pluginWorld, input.sampleRate, blockSize, urids);
        if (! instance.getError().empty())
            return fail (instance.getError());
        if (bypassed && ! instance.setEnabled (false))
            return fail ("the plug-in has no port designated lv2:enabled");

        for (size_t start = 0; start < input.frames(); start += (size_t) blockSize)
            instance.run (&input, start, std::min ((size_t) blockSize, input.frames() - start), &output);

        latency = instance.latency();
        toldValues = instance.reported();
    }

    if (! isFinite (output))
        return fail ("the plug-in produced a non-finite sample");

    if (! writeWav (outputPath, output))
        return fail ("cannot write " + outputPath);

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

//==============================================================================
// The state round trip.

/** A value the plug-in reports went through its normalised form, and a recalled one also
    through the state's text, so it may come back a float rounding away from the one set: a few
    1e-7 of the range. Every value the round trip sets lies a tenth of the range or a whole step
    away from what a new instance holds, so 1e-5 of the range tells a recalled value from one
    left behind with a wide margin either way. */
bool sameValue (const ParameterInfo& parameter, double a, double b)
{
    return std::abs (a - b) <= 1.0e-5 * std::max (1.0, (double) parameter.range());
}

/**
    A value for the parameter that a new instance does not hold, so a recall that leaves the
    parameter out shows. A choice or a switch takes another of its steps, spread over them by
    `index`. A continuous value lands between 15 % and 85 % of the range (spread by the golden
    ratio), at least a tenth of the range from the new instance's value, on a grid of 1 for
    ranges of 20 and wider, 0.01 otherwise. The TTL gives no step, but the plug-in's steps
    (0.01 anywhere, 0.1 and 1 only on ranges of 20 and wider) all count from starts on their own
    grid, so these values lie on every step and the value kept is the value set. The round trip
    checks that the original kept each one.
*/
float chooseValue (const ParameterInfo& parameter, float fresh, size_t index)
{
    if (! parameter.steps.empty())
    {
        std::vector<float> others;
        for (const auto step : parameter.steps)
            if (! sameValue (parameter, step, fresh))
                others.push_back (step);

        return others.empty() ? fresh : others[index % others.size()];
    }

    const auto range = (double) parameter.range();
    const auto grid = range >= 20.0 ? 1.0 : 0.01;

    for (size_t attempt = 0; attempt < 8; ++attempt)
    {
        const auto fraction = 0.15 + 0.7 * std::fmod ((double) (index + 1 + 5 * attempt) * 0.6180339887498949, 1.0);
        const auto value = std::round ((parameter.minimum + fraction * range) / grid) * grid;
        if (std::abs (value - fresh) >= 0.1 * range)
            return (float) value;
    }

    return fresh;
}

/**
    Recall through the LV2 binary, as a host does it:

    1. A new instance runs a block and reports every value it holds (for this plug-in the "Mix
       Clean" preset, not the declared defaults).
    2. Another new instance, the original, is sent a value for every writable parameter that the
       first does not hold (patch:Set with its first block) and runs a second block. The JUCE
       wrapper does not echo the values a host sets; what the host holds for the original is
       what it set, overwritten by whatever the plug-in reports afterwards (here all 94 values
       with the first block, taken after the sets, and "loudness" whenever "venue" moves it).
    3. Its state is saved through the state extension (lilv_state_new_from_instance), written
       out as text the way a host stores it in a project, and read back in another session
       whose URIDs all differ.
    4. A third new instance is restored from it (lilv_state_restore) before it runs, runs two
       blocks and must report every parameter with the original's value.
    5. The input goes through the original and the restored instance, as recalled and again
       with the processing switched on in both alike; each time the two renders must match
       sample for sample: same code, same values, same history since instantiation (silence
       with the same values), so any difference is something the recall lost.
    6. The state is restored into the original too, now running with switches the host moved,
       and the plug-in must report every saved value with the next block.

    Every difference is listed, with the parameter's identifier, before the round trip fails.
*/
int roundTrip (const PluginWorld& pluginWorld, const Audio& input, int blockSize, const std::string& outputPath)
{
    const auto block = std::min ((size_t) blockSize, std::max ((size_t) 1, input.frames()));
    UridMap session;

    std::map<std::string, float> fresh;
    {
        Instance probe (pluginWorld, input.sampleRate, blockSize, session);
        if (! probe.getError().empty())
            return fail (probe.getError());
        probe.run (nullptr, 0, block, nullptr);
        fresh = probe.reported();
    }

    const auto parameters = pluginWorld.parameters();
    if (parameters.empty())
        return fail ("round trip: the plug-in declares no writable parameters");

    const auto count = std::to_string (parameters.size());
    std::vector<std::pair<const ParameterInfo*, float>> targets;
    std::string problems;

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];
        const auto found = fresh.find (parameter.key);
        if (found == fresh.end())
        {
            problems += "\n  " + parameter.key + ": a new instance did not report its value";
            continue;
        }

        const auto value = chooseValue (parameter, found->second, i);
        if (sameValue (parameter, value, found->second))
            problems += "\n  " + parameter.key + ": has no value other than a new instance's";
        else
            targets.emplace_back (&parameter, value);
    }

    if (! problems.empty())
        return fail ("round trip: cannot set every parameter away from a new instance's value:" + problems);

    // "venue" moves "loudness" to the venue's starting value whenever it changes, so it goes
    // first and "loudness" keeps the value sent for it.
    std::stable_partition (targets.begin(), targets.end(),
                           [] (const auto& target) { return target.first->key == "venue"; });

    Instance original (pluginWorld, input.sampleRate, blockSize, session);
    if (! original.getError().empty())
        return fail (original.getError());

    std::map<std::string, float> originalValues; // what the host holds for the original
    for (const auto& [parameter, value] : targets)
    {
        original.queueSet (parameter->key, value);
        originalValues[parameter->key] = value;
    }

    for (int i = 0; i < 2; ++i)
    {
        original.run (nullptr, 0, block, nullptr);
        for (const auto& [key, value] : original.reportedInLastBlock())
            originalValues[key] = value;
    }

    for (const auto& [parameter, value] : targets)
        if (! sameValue (*parameter, originalValues[parameter->key], value))
            problems += "\n  " + parameter->key + ": set to " + formatValue (value) + ", the plug-in reports "
                        + formatValue (originalValues[parameter->key]);

    if (! problems.empty())
        return fail ("round trip: the original did not keep the values the test sent it (the values chosen, not "
                     "the recall, need a look):"
                     + problems);

    auto* savedState = lilv_state_new_from_instance (pluginWorld.plugin, original.handle(), original.map(), nullptr,
                                                     nullptr, nullptr, nullptr, Instance::getPortValue, &original,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, original.getFeatures());
    if (savedState == nullptr)
        return fail ("round trip: the state extension saved nothing");

    auto* text = lilv_state_to_string (pluginWorld.world, original.map(), original.unmap(), savedState,
                                       "urn:orvane:test:round-trip-state", nullptr);
    lilv_state_free (savedState);
    if (text == nullptr)
        return fail ("round trip: the saved state could not be written as text");
    const std::string savedText = text;
    lilv_free (text);

    // Another session: every URI maps to a number one higher than in the first.
    UridMap otherSession;
    otherSession.map ("urn:orvane:test:another-session");

    Instance restored (pluginWorld, input.sampleRate, blockSize, otherSession);
    if (! restored.getError().empty())
        return fail (restored.getError());

    auto* loadedState = lilv_state_new_from_string (pluginWorld.world, restored.map(), savedText.c_str());
    if (loadedState == nullptr)
        return fail ("round trip: the saved state could not be read back:\n" + savedText);

    lilv_state_restore (loadedState, restored.handle(), Instance::setPortValue, &restored, 0, restored.getFeatures());
    lilv_state_free (loadedState);

    for (int i = 0; i < 2; ++i)
        restored.run (nullptr, 0, block, nullptr);

    std::vector<std::string> failures;
    auto largestDifference = 0.0; // of a recalled value, relative to its range

    const auto compareValues = [&] (const std::map<std::string, float>& reported, const std::string& how)
    {
        auto differing = 0;
        std::string list;

        for (const auto& parameter : parameters)
        {
            const auto want = originalValues[parameter.key];
            const auto got = reported.find (parameter.key);

            if (got == reported.end())
            {
                ++differing;
                list += "\n  " + parameter.key + ": original " + formatValue (want) + ", not reported";
            }
            else if (! sameValue (parameter, got->second, want))
            {
                ++differing;
                list += "\n  " + parameter.key + ": original " + formatValue (want) + ", restored "
                        + formatValue (got->second)
                        + (sameValue (parameter, got->second, fresh[parameter.key]) ? " (a new instance's value)" : "");
            }
            else
            {
                largestDifference = std::max (largestDifference, std::abs ((double) got->second - want)
                                                                     / std::max (1.0, (double) parameter.range()));
            }
        }

        if (differing > 0)
            failures.push_back ("restored " + how + ", " + std::to_string (differing) + " of " + count
                                + " parameters differ from the original's:" + list);
    };

    compareValues (restored.reported(), "into a new instance");

    // The input through both instances twice: as recalled, then with the plug-in's own "bypass"
    // off and every stage and knob switch (the switches whose identifier ends in "on") on, in
    // both alike. Recalled, "bypass" is on and most of those switches are off (each was set to
    // the opposite of a new instance's), which leaves little of the chain to hear; switched on,
    // every setting that shapes the sound is heard, the recalled ones among them.
    std::vector<std::pair<std::string, float>> processingOn;
    for (const auto& parameter : parameters)
    {
        const auto& key = parameter.key;
        if (key == "bypass")
            processingOn.emplace_back (key, 0.0f);
        else if (parameter.steps.size() == 2 && key.size() > 2 && key.compare (key.size() - 2, 2, "on") == 0)
            processingOn.emplace_back (key, 1.0f);
    }

    auto restoredRender = silentLike (input);
    auto rms = 0.0;

    for (const auto switchOn : { false, true })
    {
        if (switchOn)
        {
            for (const auto& [key, value] : processingOn)
            {
                original.queueSet (key, value);
                restored.queueSet (key, value);
            }
        }

        auto originalRender = silentLike (input);
        for (size_t start = 0; start < input.frames(); start += block)
        {
            const auto n = std::min (block, input.frames() - start);
            original.run (&input, start, n, &originalRender);
            restored.run (&input, start, n, &restoredRender);
        }

        const std::string prefix = switchOn ? "rendered with the processing switched on, " : "rendered as recalled, ";

        if (restored.latency() != original.latency())
            failures.push_back (prefix + "the original reports " + std::to_string (original.latency())
                                + " samples of latency, the restored instance " + std::to_string (restored.latency()));

        if (! isFinite (originalRender) || ! isFinite (restoredRender))
        {
            failures.push_back (prefix + "the plug-in produced a non-finite sample");
            continue;
        }

        auto energy = 0.0;
        for (const auto& channel : originalRender.data)
            for (const auto sample : channel)
                energy += (double) sample * sample;
        rms = std::sqrt (energy / (double) std::max ((size_t) 1, input.frames() * originalRender.data.size()));
        if (rms < 1.0e-4)
            failures.push_back (prefix + "the original's output is silent (RMS " + formatValue (rms)
                                + "), so comparing it proves nothing");

        for (int c = 0; c < originalRender.channels; ++c)
        {
            const auto& a = originalRender.data[(size_t) c];
            const auto& b = restoredRender.data[(size_t) c];
            const auto first = std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin();
            if (first == (long) a.size())
                continue;

            auto largest = 0.0;
            for (size_t k = 0; k < a.size(); ++k)
                largest = std::max (largest, std::abs ((double) a[k] - b[k]));

            failures.push_back (prefix + "the restored instance's output differs from the original's from channel "
                                + std::to_string (c) + " frame " + std::to_string (first) + " on (original "
                                + formatValue (a[(size_t) first]) + ", restored " + formatValue (b[(size_t) first])
                                + "; largest difference " + formatValue (largest) + ")");
            break;
        }
    }

    // Last, what a host does when it reloads the project or a preset into an instance that runs
    // and whose controls it moved since: the state restored into the original, which runs with
    // the switches above set by the host. Every saved value must come back, and the plug-in
    // must report all of them with the next block (it tells the host every value after a
    // recall, not only those the recall changed).
    if (auto* again = lilv_state_new_from_string (pluginWorld.world, original.map(), savedText.c_str()))
    {
        lilv_state_restore (again, original.handle(), Instance::setPortValue, &original, 0, original.getFeatures());
        lilv_state_free (again);
        original.run (nullptr, 0, block, nullptr);
        compareValues (original.reportedInLastBlock(), "into the running original after the host moved its switches");
    }
    else
    {
        failures.push_back ("the saved state could not be read back for the original");
    }

    if (! writeWav (outputPath, restoredRender))
        failures.push_back ("cannot write " + outputPath);

    if (! failures.empty())
    {
        for (const auto& failure : failures)
            fail ("round trip: " + failure);
        return 1;
    }

    std::printf ("round trip: all %s parameter values recalled through the LV2 state interface (each set away from "
                 "a new instance's; largest difference %s of the range), and the restored instance renders %zu "
                 "frames x %d channels sample for sample as the original, as recalled and with the processing "
                 "switched on (RMS %s, latency %d samples)\n",
                 count.c_str(), formatValue (largestDifference).c_str(), input.frames(), input.channels,
                 formatValue (rms).c_str(), restored.latency());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return fail ("usage: orvane_lv2_host BUNDLE_DIR PLUGIN_URI INPUT.wav OUTPUT.wav [BLOCK_SIZE] [--bypassed] "
                     "[--values FILE] [--round-trip]");

    const std::string bundleDir = argv[1];
    const std::string pluginUri = argv[2];
    int blockSize = 512;
    bool bypassed = false;
    bool roundTripMode = false;
    std::string valuesFile;

    for (int i = 5; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--bypassed")
            bypassed = true;
        else if (arg == "--values" && i + 1 < argc)
            valuesFile = argv[++i];
        else if (arg == "--round-trip")
            roundTripMode = true;
        else if (! arg.empty() && std::isdigit ((unsigned char) arg[0]))
            blockSize = std::max (1, std::atoi (arg.c_str()));
        else
            return fail ("unknown option " + arg);
    }

    if (roundTripMode && (bypassed || ! valuesFile.empty()))
        return fail ("--round-trip takes neither --bypassed nor --values");

    Audio input;
    std::string error;
    if (! readWav (argv[3], input, error))
        return fail (error);

    const PluginWorld pluginWorld (bundleDir, pluginUri);
    if (pluginWorld.plugin == nullptr)
        return fail ("plug-in " + pluginUri + " not found in " + bundleDir);

    if (roundTripMode)
        return roundTrip (pluginWorld, input, blockSize, argv[4]);

    return render (pluginWorld, input, blockSize, bypassed, argv[4], valuesFile);
}
