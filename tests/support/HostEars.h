#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Records what a host hears from a processor: gestures, parameter changes and new latencies.
struct HostEars : juce::AudioProcessorListener
{
    int begins = 0, ends = 0, changes = 0, openGestures = 0, maxOpen = 0, latencyChanges = 0;
    int latencyChangesOffMessageThread = 0;  // a host's listeners called from another thread
    juce::Array<int> changedIndices;
    juce::Array<float> changedValues;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes;
        changedIndices.add (index);
        changedValues.add (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        ++latencyChanges;
        latencyChangesOffMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        ++begins;
        maxOpen = std::max (maxOpen, ++openGestures);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        ++ends;
        --openGestures;
    }
};

// Listens for as long as it lives.
struct ScopedHostEars : HostEars
{
    explicit ScopedHostEars (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ScopedHostEars() override { processor.removeListener (this); }
    juce::AudioProcessor& processor;
};
