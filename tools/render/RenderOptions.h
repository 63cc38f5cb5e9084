#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

#include "presets/Library.h"

class PhaserProcessor;
namespace presets
{
class Bank;
}

// The command line of tavro-render, checked against the processor's parameters and presets.
struct RenderOptions
{
    juce::File input, output;
    juce::File key;                                        // the key input's signal, if any
    std::vector<std::pair<juce::String, float>> settings;  // parameter ID, plain value

    // --at: a parameter's plain value from a sample of the input on, as a host's automation point.
    struct Change
    {
        juce::int64 sample;
        juce::String id;
        float value;
    };
    std::vector<Change> changes;                           // in order of their samples
    int preset = -1;                                       // a factory preset, or
    std::optional<presets::Preset> userPreset;             // a user preset (from the folder or a file)
    juce::File presetFile;                                 // where that came from
    std::optional<juce::File> savePreset;                  // --save-preset: write the settings here and stop
    juce::String saveName, saveCategory;
    double bpm = 0.0;  // 0: no play head
    bool playing = false;
    double ppq = 0.0;
    int blockSize = 512;
    bool stats = false;
    bool listPresets = false;

    // Parses the arguments (without the program name). On a mistake, returns nothing and sets
    // `error` to a one-line message.
    static std::optional<RenderOptions> parse (const juce::StringArray& args, PhaserProcessor& processor,
                                               const presets::Library& library, juce::String& error);

    // The help: the options, then the parameters --set takes.
    static juce::String usage();
    static const char* usageLines();
    static juce::String parameterList();

    // What --preset takes to name a user preset of a listing: the argument that finds exactly that
    // preset, so that --list-presets and --preset agree. Category/Name; without a category, its
    // name where nothing comes first (a factory preset's number or name, a file's path), else
    // "/Name"; the path of its file when nothing else finds it.
    static juce::String presetArgument (const presets::Library::Entry& entry,
                                        const presets::Library::Index& index, const presets::Bank& bank);
};
