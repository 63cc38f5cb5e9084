#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

#include "parameters/ParameterTable.h"
#include "presets/Preset.h"

namespace presets
{

// Where the settings came from: a factory preset (by its index), a user preset (by its name and
// category) or neither; and the values its load left, for the edited mark (empty: not known, so no
// mark). Values are normalised, one per parameter of the processor in host order (those a preset
// leaves alone hold their defaults, and count for nothing).
struct Origin
{
    int factory = -1;
    juce::String name, category;
    std::vector<float> loaded;

    bool isUser() const { return factory < 0 && name.isNotEmpty(); }
    bool operator== (const Origin&) const = default;
};

// The presets of one plug-in instance: applies a factory preset (a host program) or a user preset
// to the processor's parameters (those of the sound, as the table says), remembers which one it
// applied and keeps a snapshot of the values it left, for the preset bar's edited mark.
//
// A host may change programs on any thread, the audio thread included: a factory load takes no
// lock and allocates nothing. The snapshot is a row of atomics behind a sequence count, the
// factory index an atomic. A user preset's name is guarded by `lock`, which the processor also
// holds while it saves or restores its state.
class Bank
{
public:
    Bank (juce::AudioProcessor& processor, std::vector<Preset> presets);

    // Sets every parameter of the sound once, to the preset's value or else its default, each a
    // complete gesture the host hears about, and records the index. Indices outside the list are
    // ignored. Any thread; lock- and allocation-free.
    void load (int index);

    // A user preset, applied the same way and remembered by its name and category (message thread).
    void load (const Preset& preset);

    // The parameters a preset sets (those of the sound), in host order.
    std::vector<juce::RangedAudioParameter*> parameters() const;
    bool sets (const juce::AudioProcessorParameter& parameter) const;

    // The normalised value of every parameter of the processor, in host order.
    std::vector<float> values() const;

    // The same row as a preset holds it: the values a preset sets as they play (a switch a host
    // left between its steps reads as the step it plays), the others at their defaults.
    std::vector<float> presetValues() const;

    // The factory preset loaded last (or restored with a saved state), -1 when none or a user preset.
    int current() const;

    // Where the settings came from, and setting it without touching a parameter (a restore, an undo,
    // a switch between A and B). Not on the audio thread.
    Origin origin() const;
    void setOrigin (const Origin& origin);

    // Whether the parameters have moved from what the last load left by more than the tolerance
    // (false without a snapshot).
    bool differsFromLoad (float tolerance) const;

    // Counts loads: odd while one is under way. A reader that sees the same even count before and
    // after reading the parameters has read no half-loaded preset.
    unsigned loadCount() const { return loads.load (std::memory_order_acquire); }

    int size() const { return (int) presetList.size(); }

    // One change as a host records a user's: begin, set, tell, end (told even when the value stays).
    static void setAsGesture (juce::RangedAudioParameter& parameter, float normalised);

    juce::AudioProcessor& processor;
    const std::vector<Preset> presetList;
    juce::CriticalSection lock;

    static inline const juce::Identifier presetProperty { "preset" };

private:
    static constexpr int kUserPreset = -2;

    void apply (const Preset& preset);

    const int numParameters;
    std::unique_ptr<std::atomic<float>[]> snapshot;  // by position in the processor's parameter list
    std::atomic<bool> hasSnapshot { false };
    std::atomic<unsigned> snapshotCount { 0 };  // odd while the snapshot is written
    std::atomic<unsigned> loads { 0 };
    std::atomic<int> currentIndex { -1 };
    juce::String userName, userCategory;  // guarded by lock
};

}  // namespace presets
