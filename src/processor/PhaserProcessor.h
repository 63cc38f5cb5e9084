#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "pipeline/Pipeline.h"
#include "presets/Bank.h"
#include "processor/EditSession.h"
#include "processor/Parameters.h"

// What the host talks to, and nothing more: the buses, the parameters, prepare and processBlock
// handing each block to the pipeline, the saved state and the host programs. The block's work is the
// pipeline's (src/pipeline), its maths the engine's (src/engine).
class PhaserProcessor : public juce::AudioProcessor
{
public:
    PhaserProcessor();
    ~PhaserProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    Parameters parameters { *this };  // in the order hosts see them: the table's
    presets::Bank bank;
    EditSession session { *this, bank };  // the panel's undo history and the A/B slots

    // Whether a saved state has been restored: a project saved before anything else was kept in
    // the state opens as it was saved, not with this user's current preferences.
    std::atomic<bool> stateRestored { false };

    // What the panel reads of the road, and its wake.
    Feed& feed() { return pipeline.feed; }

    // The filters 2x and 4x run on (takes effect at the next prepareToPlay); for measuring one
    // against the other.
    void useOversamplingFilter (Oversampler::Filter filter) { pipeline.useOversamplingFilter (filter); }

private:
    static BusesProperties busesFor (WrapperType);

    // After a restore: every parameter reports exactly the value it plays (normalised values from
    // before the restore in `before`).
    void reportRestoredValues (const std::array<float, params::count>& before);

    Pipeline pipeline { [this] (int latency) { setLatencySamples (latency); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserProcessor)
};
