// libFuzzer target for the plug-in wrappers' decoding of a saved state, in the built binaries: each
// input is handed to the LV2 as its state string (the bytes a host's retrieve function returns,
// through the LV2 state interface) and to the VST3 as its component state (through JUCE's VST3 host,
// which streams it to the component's setState). Neither may crash or read beyond the input; what
// each saves afterwards must restore to itself; and a component state that cannot hold ours changes
// nothing.

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OurState.h"
#include "host/HostState.h"
#include "host/PluginHost.h"

namespace
{
[[noreturn]] void stop (const char* what)
{
    std::fprintf (stderr, "wrapper state fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        stop (what);
}

using fuzzing::cannotBeOurState;

// The built LV2, loaded as a plain LV2 host loads it: the bundle's library, its descriptor, an
// instance with the features JUCE's wrapper needs, and the state interface.
class Lv2Plugin
{
public:
    Lv2Plugin()
    {
        const juce::File bundle (TAVRO_LV2_BUNDLE);
        const auto libraries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
        if (libraries.size() != 1)
            stop ("the LV2 bundle holds no single library");
        library = dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            stop (dlerror());

        const auto descriptorOf = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
        for (uint32_t i = 0; descriptorOf != nullptr && (descriptor = descriptorOf (i)) != nullptr; ++i)
            if (std::string (descriptor->URI) == TAVRO_LV2_URI)
                break;
        if (descriptor == nullptr)
            stop ("no descriptor for the plug-in's URI");

        stateKey = map (TAVRO_LV2_URI ":StateString");
        stringType = map (LV2_ATOM__String);
        const auto intType = map (LV2_ATOM__Int), floatType = map (LV2_ATOM__Float);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &one },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType,
              &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
              &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType,
              &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &mapData };
        unmapFeature = { LV2_URID__unmap, &unmapData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        const auto path = bundle.getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, rate, path.toRawUTF8(), features.data());
        state =
            descriptor->extension_data != nullptr
                ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                : nullptr;
        if (handle == nullptr || state == nullptr)
            stop ("the LV2 did not instantiate with a state interface");
    }

    // The state string as the plug-in stores it.
    std::string save()
    {
        saved.clear();
        state->save (handle, &Lv2Plugin::store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     features.data());
        return saved;
    }

    // `size` bytes handed over as the state string, exactly: a host's retrieve returns a pointer and
    // a size, and nothing says the bytes end in a null.
    void restore (const void* data, size_t size)
    {
        restoring = { data, size };
        state->restore (handle, &Lv2Plugin::retrieve, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                        features.data());
    }

private:
    LV2_URID map (const char* uri)
    {
        const auto [it, inserted] = ids.try_emplace (uri, (LV2_URID) (ids.size() + 1));
        if (inserted)
            uris.push_back (it->first);
        return it->second;
    }

    static LV2_State_Status store (LV2_State_Handle self, uint32_t key, const void* value, size_t size,
                                   uint32_t type, uint32_t)
    {
        auto& p = *static_cast<Lv2Plugin*> (self);
        if (key == p.stateKey && type == p.stringType)
            p.saved.assign (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type,
                                 uint32_t* flags)
    {
        auto& p = *static_cast<Lv2Plugin*> (self);
        if (key != p.stateKey)
            return nullptr;
        *size = p.restoring.second;
        *type = p.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p.restoring.first;
    }

    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                           { return static_cast<Lv2Plugin*> (h)->map (uri); } };
    LV2_URID_Unmap unmapData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                               {
                                   auto& u = static_cast<Lv2Plugin*> (h)->uris;
                                   return id >= 1 && id <= u.size() ? u[id - 1].c_str() : nullptr;
                               } };
    int32_t one = 1, blockLength = 512, sequenceSize = 1 << 16;
    float rate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_URID stateKey = 0, stringType = 0;
    std::pair<const void*, size_t> restoring;
    std::string saved;
};

// The built VST3 in JUCE's VST3 host, which keeps the component's state as base64 in a document of
// its own and hands it to the component as a stream.
class Vst3Plugin
{
public:
    Vst3Plugin()
        : instance (host.load (host::Format::vst3, 48000.0, 512))
    {
        instance->getStateInformation (document);
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock blob;
        instance->getStateInformation (blob);
        return blob;
    }

    void restore (const juce::MemoryBlock& blob)
    {
        instance->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // The host's document with `component` as the component's state.
    juce::MemoryBlock holding (const void* component, size_t size) const
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (document.getData(), (int) document.getSize());
        auto* element = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        if (element == nullptr)
            stop ("JUCE's VST3 host keeps no IComponent state");
        element->deleteAllChildElements();
        element->addTextElement (juce::MemoryBlock (component, size).toBase64Encoding());
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

private:
    host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MemoryBlock document;
};

std::unique_ptr<juce::XmlElement> oursIn (const juce::MemoryBlock& vst3Blob)
{
    return hoststate::ours (host::Format::vst3, vst3Blob);
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lv2Plugin lv2;
    Vst3Plugin vst3;
    std::string lv2Defaults = lv2.save();
    juce::MemoryBlock vst3Defaults = vst3.save();
};

Fixture* fixture = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();  // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() / 2)
        return 0;

    // The LV2: the input as the state string; what it saves then restores to itself.
    auto& lv2 = fixture->lv2;
    lv2.restore (fixture->lv2Defaults.data(), fixture->lv2Defaults.size());
    lv2.restore (data, size);  // libFuzzer's copy is exactly size bytes long
    const auto lv2After = lv2.save();
    lv2.restore (lv2After.data(), lv2After.size());
    check (lv2.save() == lv2After, "an LV2 state string saved after a restore does not restore to itself");

    // The VST3: the input as the component's state.
    auto& vst3 = fixture->vst3;
    vst3.restore (fixture->vst3Defaults);
    const auto before = oursIn (vst3.save());
    vst3.restore (vst3.holding (data, size));
    const auto blobAfter = vst3.save();
    const auto after = oursIn (blobAfter);
    check (before != nullptr && after != nullptr, "the VST3 saves no state of ours");
    if (cannotBeOurState (data, size))
        check (after->isEquivalentTo (before.get(), false),
               "a component state that is not ours changed the state");

    vst3.restore (blobAfter);
    const auto again = oursIn (vst3.save());
    check (again != nullptr && again->isEquivalentTo (after.get(), false),
           "a VST3 state saved after a restore does not restore to itself");
    return 0;
}
