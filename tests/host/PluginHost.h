#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built plug-in through JUCE's hosting classes, the way a DAW does.
namespace host
{

enum class Format { vst3, lv2 };

inline const char* name (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

// The built bundles, from the build tree (set by CMake). The variables of the same names point the
// tests at an installed copy instead: the package check loads the bundles from /usr/lib this way.
inline juce::File bundle (const char* variable, const char* built)
{
    const auto installed = juce::SystemStats::getEnvironmentVariable (variable, {});
    return juce::File (installed.isNotEmpty() ? installed : juce::String (built));
}
inline juce::File vst3Bundle() { return bundle ("TAVRO_VST3_BUNDLE", TAVRO_VST3_BUNDLE); }
inline juce::File lv2Bundle() { return bundle ("TAVRO_LV2_BUNDLE", TAVRO_LV2_BUNDLE); }

class PluginHost
{
public:
    PluginHost()
    {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.addFormat (new juce::LV2PluginFormat());
    }

    juce::AudioPluginFormat& format (Format f)
    {
        for (auto* candidate : manager.getFormats())
            if (candidate->getName() == name (f))
                return *candidate;
        throw std::runtime_error ("format not registered");
    }

    juce::PluginDescription describe (Format f)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const auto bundle = f == Format::vst3 ? vst3Bundle() : lv2Bundle();
        format (f).findAllTypesForFile (found, bundle.getFullPathName());

        if (found.size() != 1)
            throw std::runtime_error ("expected one plug-in in " + bundle.getFullPathName().toStdString()
                                      + ", found " + std::to_string (found.size()));
        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (Format f, double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = manager.createPluginInstance (describe (f), sampleRate, blockSize, error);

        if (instance == nullptr)
            throw std::runtime_error ("could not load the " + std::string (name (f)) + ": " + error.toStdString());
        return instance;
    }

private:
    juce::AudioPluginFormatManager manager;
};

// Our own parameters come first, in host order; the VST3 wrapper appends Bypass and Program.
inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p->getName (100) != "Bypass" && p->getName (100) != "Program")
            result.add (p);
    return result;
}

} // namespace host
