#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

#include "presets/Preset.h"

namespace presets
{

// The factory presets of one plug-in instance: applies a preset to the parameter tree, remembers
// which one was applied last (as the property "preset" of the tree's state, so it is saved with the
// project) and keeps a snapshot of the values it left, for the preset bar's edited mark.
//
// Loads may come from the host's program thread while the editor's timer reads: the snapshot is
// guarded by `lock` (which the processor also holds while it saves or restores its state), the
// current index is kept in an atomic, and the tree's property is only ever written on the message
// thread, where the parameter tree's own timer writes.
class Bank : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> presets);
    ~Bank() override;

    // Returns every parameter not in exemptIds to its default, applies the preset's settings (each
    // change a complete gesture the host hears about) and records the index. Indices outside the
    // list are ignored.
    void load (int index);

    // Normalised values of the non-exempt parameters, in host order.
    std::vector<float> values() const;

    // The last preset loaded (or restored with a saved state), -1 when none.
    int current() const { return currentIndex.load (std::memory_order_acquire); }

    // Whether the parameters have moved from what the last load left by more than the tolerance
    // (false without a snapshot, as after a project is reopened).
    bool differsFromLoad (float tolerance) const;

    int size() const { return (int) presetList.size(); }

    juce::AudioProcessorValueTreeState& tree;
    const std::vector<Preset> presetList;
    juce::StringArray exemptIds;
    std::vector<float> loadedValues;  // guarded by lock
    juce::CriticalSection lock;

    static inline const juce::Identifier presetProperty { "preset" };

private:
    static void setAsGesture (juce::RangedAudioParameter& parameter, float normalised);
    bool isExempt (const juce::String& id) const { return exemptIds.contains (id); }
    void readCurrent();
    void writeCurrent();
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::atomic<int> currentIndex { -1 };
};

} // namespace presets
