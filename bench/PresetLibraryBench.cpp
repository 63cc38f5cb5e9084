// A large presets folder: 10,000 presets in ten categories. What the renderer pays to list them or
// to find one, and what the panel's message thread pays when the preset bar is made and when its
// menu opens.

#include <benchmark/benchmark.h>

#include "editor/PresetBar.h"
#include "processor/PhaserProcessor.h"

#include <cstdlib>

namespace
{
constexpr int kCategories = 10, kPerCategory = 1000;

// The folder, filled once per run with presets as the panel saves them (every parameter a preset
// sets), and made the user's presets folder of this process.
const juce::File& largeFolder()
{
    static const auto folder = []
    {
        const auto data =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavro-bench-presets");
        setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        const presets::Library library;
        if (library.folder().getChildFile ("Category 9").getNumberOfChildFiles (juce::File::findFiles) !=
            kPerCategory)
        {
            library.folder().deleteRecursively();
            PhaserProcessor processor;
            for (int c = 0; c < kCategories; ++c)
                for (int i = 0; i < kPerCategory; ++i)
                {
                    processor.setCurrentProgram ((c * kPerCategory + i) % processor.getNumPrograms());
                    presets::Preset preset { "Category " + juce::String (c),
                                             "Preset " + juce::String (i),
                                             {} };
                    for (auto* parameter : processor.bank.parameters())
                        preset.values.push_back (
                            { parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });
                    if (library.save (preset).failed())
                        std::abort();
                }
        }
        return library.folder();
    }();
    return folder;
}

void perPreset (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * kCategories * kPerCategory);
}

// Every file read and checked, as --list-presets lists them with their reasons: the first time in a
// process, and again (the files unchanged, as the library remembers them).
void presetScan (benchmark::State& state)
{
    const auto& folder = largeFolder();
    const bool first = state.range (0) == 0;
    presets::Library (folder).scan();
    for (auto _ : state)
    {
        if (first)
            presets::Library::forgetReadFiles();
        const presets::Library library (folder);
        benchmark::DoNotOptimize (library.scan());
    }
    perPreset (state);
}

// The names and places alone, no file read.
void presetList (benchmark::State& state)
{
    const presets::Library library (largeFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize (library.list());
    perPreset (state);
}

// One preset by category and name, as --preset Category/Name finds it.
void presetFind (benchmark::State& state)
{
    const auto& folder = largeFolder();
    for (auto _ : state)
    {
        presets::Library::forgetReadFiles();
        const presets::Library library (folder);
        benchmark::DoNotOptimize (library.find ("Category 5/Preset 500"));
    }
}

// The message thread: the bar made (as the editor opens), then its menu built as it opens: the
// first time in the process (before a background scan has read the folder), and once it has.
void presetBarOpen (benchmark::State& state)
{
    largeFolder();
    PhaserProcessor processor;
    for (auto _ : state)
    {
        presets::PresetBar bar (processor.bank, processor.session, juce::Colours::white);
        benchmark::DoNotOptimize (&bar);
    }
}

void presetMenuOpen (benchmark::State& state)
{
    const bool first = state.range (0) == 0;
    presets::Library (largeFolder()).scan();
    PhaserProcessor processor;
    presets::PresetBar bar (processor.bank, processor.session, juce::Colours::white);
    for (auto _ : state)
    {
        if (first)
            presets::Library::forgetReadFiles();
        benchmark::DoNotOptimize (bar.buildMenu());
    }
}
}  // namespace

BENCHMARK (presetScan)->ArgName ("again")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (presetList)->Unit (benchmark::kMillisecond);
BENCHMARK (presetFind)->Unit (benchmark::kMillisecond);
BENCHMARK (presetBarOpen)->Unit (benchmark::kMillisecond);
BENCHMARK (presetMenuOpen)->ArgName ("again")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
