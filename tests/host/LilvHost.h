/*
 * Loads an LV2 plug-in with lilv, runs it block by block and exchanges atom messages with it. The
 * constructor finds the plug-in, hands it its features, connects the ports that stay put and
 * activates it. After that a caller alternates between run, which fills the input sequence and
 * processes audio, and the readers of what that block left behind. State and presets go in between
 * two runs. One URID map serves the plug-in, the forge and the reading of its output, so an id
 * means the same URI everywhere.
 */
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A small LV2 host over lilv, apart from JUCE's: it writes the atom messages a DAW sends (patch:Set,
// time:Position) straight into the plug-in's input sequence.
namespace lilvhost
{

// Gives each distinct URI a small integer and finds the URI again from it. Ids are handed out in
// order of first request, and `uris` holds the URI of id n at index n - 1.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // The size is read before the insertion, so the first URI gets 1 and the second 2. Zero
        // stays free because LV2 reserves it for "no URID". A URI already known keeps its id and
        // leaves `uris` alone.
        const auto [it, inserted] = ids.try_emplace (uri, (LV2_URID) (ids.size() + 1));
        if (inserted)
            uris.push_back (it->first);
        return it->second;
    }

    const char* unmap (LV2_URID id) const
    {
        // Zero and ids not handed out yet give null instead of reading outside the vector.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // LV2 wants a plain C function and a handle: the lambda captures nothing so that it converts
    // to one, and the handle carries `this`. A copied or moved map would still point at the old
    // object.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri)
                              { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                  { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One instance of a plug-in loaded from a bundle folder, stereo in and out, run block by block.
class Plugin
{
public:
    using Writer = std::function<void (LV2_Atom_Forge&)>;

    // Throws when the bundle lacks the plug-in or it will not instantiate, so a constructed Plugin
    // has a running instance. From then on, blocks must hold 1 to maxBlock frames, the bounds
    // announced to the plug-in here.
    Plugin (const std::string& bundleDir, const std::string& uri, double sampleRate, uint32_t maxBlock)
        : world (lilv_world_new(), &lilv_world_free)
        , rate ((float) sampleRate)
        , maxBlockLength ((int32_t) maxBlock)
    {
        // A bundle URI must end in a slash, or the relative paths in its manifest would resolve
        // against the parent folder.
        auto* bundle = lilv_new_file_uri (world.get(), nullptr, (bundleDir + "/").c_str());
        lilv_world_load_bundle (world.get(), bundle);
        lilv_node_free (bundle);

        auto* uriNode = lilv_new_uri (world.get(), uri.c_str());
        // The plug-in found here belongs to the world and is not freed separately; the node was
        // needed for the lookup alone.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
        lilv_node_free (uriNode);

        if (plugin == nullptr)
            throw std::runtime_error ("no plug-in " + uri + " in " + bundleDir);

        const auto atomInt = urids.map (LV2_ATOM__Int);
        const auto atomFloat = urids.map (LV2_ATOM__Float);
        // Options carry pointers to their values, so these point at members that live as long as
        // the instance, not at locals. The zeroed entry ends the list.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt,
              &one },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt,
              &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
              atomInt, &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt,
              &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat,
              &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The null ends the array, as lilv expects. The vector is a member because saving and
        // restoring state pass the same features again.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            throw std::runtime_error ("could not instantiate " + uri);

        // Control and atom ports need their buffers before the first run; the audio ports are only
        // noted here and get theirs in run.
        connectPorts();
        lilv_instance_activate (instance);
        lv2_atom_forge_init (&forge, &urids.mapFeature);
    }

    ~Plugin()
    {
        // This body runs before the members are destroyed, so the instance goes while the world,
        // the URID map and the port buffers still exist. LV2 asks for deactivation before cleanup.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // The features and options hold addresses of this object's members, and a second owner would
    // free the instance twice. Deleting the copies also rules out implicit moves.
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    LV2_URID map (const char* uri) { return urids.map (uri); }

    // What the plug-in's latency port said after the last block (a host reads it after each run).
    float latency() const { return latencyPort < controls.size() ? controls[latencyPort] : NAN; }

    // The plug-in's state as a host saves it (ports aside: the plug-in keeps its values in state).
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> saveState()
    {
        // A null value tells lilv to store nothing for that port, so the state holds just what the
        // plug-in's own save writes.
        const auto noPortValue = [] (const char*, void*, uint32_t*, uint32_t*) -> const void*
        { return nullptr; };
        return { lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr,
                                               nullptr, noPortValue, nullptr, 0, features.data()),
                 &lilv_state_free };
    }

    // A saved state or a preset of the bundle, restored between blocks as a host does.
    void restore (const LilvState& state)
    {
        // Port values found in a state are dropped, so `controls` keeps what it had and only the
        // plug-in's own restore takes effect.
        const auto ignorePortValue = [] (const char*, void*, const void*, uint32_t, uint32_t) {};
        lilv_state_restore (&state, instance, ignorePortValue, nullptr, 0, features.data());
    }

    void loadPreset (const std::string& presetUri)
    {
        auto* node = lilv_new_uri (world.get(), presetUri.c_str());
        // A preset's data usually sits in a file the manifest merely refers to; without loading
        // it, the world would know little more than the preset's URI.
        lilv_world_load_resource (world.get(), node);
        std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (
            lilv_state_new_from_world (world.get(), &urids.mapFeature, node), &lilv_state_free);
        lilv_node_free (node);

        if (state == nullptr)
            throw std::runtime_error ("no preset " + presetUri);
        restore (*state);
    }

    // The bundle's presets for this plug-in.
    std::vector<std::string> presets()
    {
        auto* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
        auto* related = lilv_plugin_get_related (plugin, presetClass);
        std::vector<std::string> result;
        // The nodes belong to the collection, so their URIs are copied into strings before it is
        // freed.
        LILV_FOREACH (nodes, i, related)
        result.push_back (lilv_node_as_uri (lilv_nodes_get (related, i)));
        lilv_nodes_free (related);
        lilv_node_free (presetClass);
        return result;
    }

    // Runs one block of stereo audio; `write` adds events (at frame 0 or later) to the input sequence.
    void run (const float* inL, const float* inR, float* outL, float* outR, uint32_t n,
              const Writer& write = {})
    {
        // Setting the buffer rewinds the forge, so each block starts with an empty sequence and
        // the events of the block before are gone.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()),
                                   input.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame frame;
        // Unit 0 means time stamps in frames. The sequence stays open while `write` runs, which
        // must pop every frame it pushes, since the forge closes frames innermost first.
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        if (write)
            write (forge);
        lv2_atom_forge_pop (&forge, &frame);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        // Before a run, an LV2 host marks an output sequence as a Chunk whose size is the room
        // after the header: 65536 - 8 = 65528 bytes. The plug-in overwrites both, so they are set
        // again for every block.
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

        // The caller's buffers may differ from block to block, so the audio ports are connected
        // anew each time. The first port found is left, the second right; the cast is there
        // because LV2 takes one pointer type for inputs and outputs.
        lilv_instance_connect_port (instance, audioIn[0], const_cast<float*> (inL));
        lilv_instance_connect_port (instance, audioIn[1], const_cast<float*> (inR));
        lilv_instance_connect_port (instance, audioOut[0], outL);
        lilv_instance_connect_port (instance, audioOut[1], outR);
        lilv_instance_run (instance, n);
    }

    // A patch:Set of one parameter (its plain value), as a host's generic controls send it.
    void writeParameter (LV2_Atom_Forge& f, const std::string& parameterUri, float value)
    {
        LV2_Atom_Forge_Frame object;
        // Events in a sequence must be in time order, so a writer calls this before adding
        // anything at a later frame. Several parameters at frame 0 are fine.
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&f, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, map (parameterUri.c_str()));
        lv2_atom_forge_key (&f, map (LV2_PATCH__value));
        lv2_atom_forge_float (&f, value);
        lv2_atom_forge_pop (&f, &object);
    }

    // The patch:Set messages the plug-in wrote in the last block: parameter URI to plain value.
    std::map<std::string, float> announcedValues()
    {
        // Call this before the next run, which resets the output buffer. If a parameter was
        // announced twice in the block, the later value wins.
        std::map<std::string, float> values;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());

        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (ev->body.type != map (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // A key the object lacks leaves its pointer null, hence the checks below; the 0 ends
            // the argument list. Values that are not floats are passed over.
            lv2_atom_object_get (obj, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value,
                                 0);
            if (property != nullptr && value != nullptr && value->type == map (LV2_ATOM__Float))
                values[urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return values;
    }

private:
    void connectPorts()
    {
        auto* w = world.get();
        auto* audio = lilv_new_uri (w, LV2_CORE__AudioPort);
        auto* atom = lilv_new_uri (w, LV2_ATOM__AtomPort);
        auto* control = lilv_new_uri (w, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (w, LV2_CORE__InputPort);

        if (lilv_plugin_has_latency (plugin))
            latencyPort = lilv_plugin_get_latency_port_index (plugin);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any address is taken: the plug-in keeps pointers to these elements,
        // so the vector must not grow later.
        controls.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audio))
                (isInput ? audioIn : audioOut).push_back (i);
            else if (lilv_port_is_a (plugin, port, atom))
                lilv_instance_connect_port (instance, i, isInput ? input.data() : output.data());
            else if (lilv_port_is_a (plugin, port, control))
            {
                // lilv reports NaN for a port that declares no default; such a port starts at 0.
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else
                lilv_instance_connect_port (instance, i, nullptr);
        }

        lilv_node_free (audio);
        lilv_node_free (atom);
        lilv_node_free (control);
        lilv_node_free (inputClass);

        if (audioIn.size() != 2 || audioOut.size() != 2)
            throw std::runtime_error ("expected a stereo plug-in");
    }

    // Declared first and so destroyed last, after the members that rely on it.
    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;

    float rate;
    int32_t maxBlockLength;
    int32_t one = 1;
    // In bytes, and equal to the two sequence buffers below: 8192 words of 8 bytes are 65536.
    // Change them together, or the plug-in is told a wrong size.
    int32_t sequenceSize = 1 << 16;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioIn, audioOut;
    std::vector<float> controls;
    // Stays beyond any port index when the plug-in reports no latency, which makes latency()
    // return NaN.
    uint32_t latencyPort = UINT32_MAX;
    // Words of 64 bits rather than bytes, because atoms must start on an 8-byte boundary.
    std::vector<uint64_t> input = std::vector<uint64_t> (1 << 13);
    std::vector<uint64_t> output = std::vector<uint64_t> (1 << 13);
    LV2_Atom_Forge forge {};
};

}  // namespace lilvhost
