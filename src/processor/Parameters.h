#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "parameters/ParameterTable.h"

// The plug-in's parameters as hosts see them: one JUCE parameter per row of the table, in its order,
// owned by the processor (as hosts expect); the plain value of each for the audio thread; and the
// tree the saved state is written from and read into.
//
// In place of JUCE's AudioProcessorValueTreeState, which copies every value into its tree from a timer
// on the message thread, for every instance: here the tree takes in the values only when it is copied
// for a save, and nothing runs while nothing is asked. The rules are that class's, so that a project
// reads and writes the same: a PARAM child per parameter with its plain value (new trees list them by
// id), what else the tree holds kept as it is.
class Parameters : private juce::AudioProcessorParameter::Listener
{
public:
    // Makes the parameters and hands them to the processor.
    explicit Parameters (juce::AudioProcessor& processor);
    ~Parameters() override;

    static inline const juce::Identifier stateType { "TAVROPhaserState" }, paramType { "PARAM" },
        idProperty { "id" }, valueProperty { "value" };

    juce::RangedAudioParameter& operator[] (params::Index index) const { return *parameters[index]; }

    // The parameter with this id, or null.
    juce::RangedAudioParameter* find (const juce::String& id) const;

    // A parameter's plain value as it last changed; anything not finite (a broken host or project)
    // reads as its default. Lock-free, any thread.
    float plain (params::Index index) const
    {
        const float v = values[index].load (std::memory_order_relaxed);
        return std::abs (v) <= std::numeric_limits<float>::max() ? v : defaults[index];
    }

    // What a new instance holds (the table's default, as the parameter gives it back).
    float defaultOf (params::Index index) const { return defaults[index]; }

    // Every parameter's plain value at once, the same way.
    params::Values snapshot() const;

    // The store behind plain(): exactly what the parameter's last change left (a test plays a broken
    // host with it).
    std::atomic<float>& store (params::Index index) { return values[index]; }

    // The saved state's tree with every parameter's value in it.
    juce::ValueTree copyState();

    // Takes the tree as the state: each parameter gets its PARAM's value (its default when the PARAM
    // has no value) through the host's channels, a parameter without a PARAM keeps its value and gets
    // one, and everything else in the tree is kept for the next save.
    void replaceState (const juce::ValueTree& tree);

    // What the state keeps beside the parameters (the editor's zoom, say). Any thread.
    juce::var property (const juce::Identifier& name) const;
    void setProperty (const juce::Identifier& name, const juce::var& value);

private:
    void parameterValueChanged (int index, float normalised) override;
    void parameterGestureChanged (int, bool) override {}

    // Each parameter's PARAM child in `state`, adding the missing ones; then every value that
    // changed since the last time goes in.
    void connect();
    void flush();

    std::array<juce::RangedAudioParameter*, params::count> parameters {};
    std::array<std::atomic<float>, params::count> values {};
    std::array<float, params::count> defaults {};
    std::array<std::atomic<bool>, params::count> changed {};  // since the tree last took the value in
    std::array<std::atomic<bool>, params::count> announced {};  // the first change always counts

    juce::CriticalSection treeLock;
    juce::ValueTree state { stateType };
    std::array<juce::ValueTree, params::count> children;

    JUCE_DECLARE_NON_COPYABLE (Parameters)
};
