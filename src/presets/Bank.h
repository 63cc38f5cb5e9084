#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "presets/Preset.h"

namespace presets
{

// The factory presets of one plug-in instance: applies a preset to the parameter tree, remembers
// which one was applied last (as the property "preset" of the tree's state, so it is saved with the
// project) and keeps a snapshot of the values it left, for the preset bar's edited mark.
class Bank
{
public:
    Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> presets);

    // Returns every parameter not in exemptIds to its default, applies the preset's settings (each
    // change a complete gesture the host hears about) and records the index. Indices outside the
    // list are ignored.
    void load (int index);

    // Normalised values of the non-exempt parameters, in host order.
    std::vector<float> values() const;

    // The last preset loaded (or restored with a saved state), -1 when none.
    int current() const;

    int size() const { return (int) presetList.size(); }

    juce::AudioProcessorValueTreeState& tree;
    const std::vector<Preset> presetList;
    juce::StringArray exemptIds;
    std::vector<float> loadedValues;

    static inline const juce::Identifier presetProperty { "preset" };

private:
    static void setAsGesture (juce::RangedAudioParameter& parameter, float normalised);
    bool isExempt (const juce::String& id) const { return exemptIds.contains (id); }
};

} // namespace presets
