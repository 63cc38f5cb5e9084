#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

#include "engine/Modulation.h"
#include "engine/Params.h"
#include "engine/SampleLoop.h"
#include "presets/Bank.h"
#include "processor/EditSession.h"
#include "processor/Oversampler.h"
#include "processor/ParameterLayout.h"
#include "processor/RealtimeAsyncUpdater.h"

// The object the host talks to: the parameter tree, the preset bank, the phaser engine's state and
// the values published for the editor. processBlock is the story of one block; the maths it tells
// lives in src/engine.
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

    // The parameters, in the order hosts see them: the nineteen of the sound, then quality and key.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The engine's view of the parameters for one block; bpm turns a synchronised rate into Hz.
    // Lock-free, callable from any thread.
    ph::Params currentParams (double bpm) const;

    juce::AudioProcessorValueTreeState apvts;
    presets::Bank bank;
    EditSession session { *this, bank };  // the panel's undo history and the A/B slots

    // Whether a saved state has been restored: a project saved before anything else was kept in
    // the tree opens as it was saved, not with this user's current preferences.
    std::atomic<bool> stateRestored { false };

    // Published for the editor: written by the audio thread, read by the message thread.
    std::atomic<float> sweepHzA { 500.0f };
    std::atomic<float> sweepHzB { 500.0f };
    std::atomic<float> sweepWeightA { 1.0f };
    std::atomic<float> sweepWeightB { 0.0f };
    std::atomic<float> duckDb { 0.0f };
    std::atomic<float> inputDb { -100.0f };
    std::atomic<float> outputDb { -100.0f };
    std::atomic<float> gainMatchDb { 0.0f };
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<double> displaySampleRate { 48000.0 };
    std::atomic<juce::uint32> blocksDone { 0 };

    // The editor's tick rests while nothing on the panel moves (editorResting); a block, a change of
    // a parameter or the editor itself wakes it: onEditorWake runs on the message thread. Lock- and
    // allocation-free from any thread.
    std::atomic<bool> editorResting { false };
    std::function<void()> onEditorWake;  // set and called on the message thread
    void wakeEditor() noexcept
    {
        if (editorResting.load (std::memory_order_relaxed) && editorResting.exchange (false))
            editorWake.requestUpdate();
    }

    // The filters 2x and 4x run on (takes effect at the next prepareToPlay); for measuring one
    // against the other.
    void useOversamplingFilter (Oversampler::Filter);

private:
    static BusesProperties busesFor (WrapperType);

    // A parameter's raw value; anything not finite (a broken host or project) reads as its default.
    float raw (params::Index index) const
    {
        const float v = rawValues[index]->load();
        return std::abs (v) <= std::numeric_limits<float>::max() ? v : rawDefaults[index];
    }

    // What the control update needs from the block it runs in.
    struct Sweep
    {
        const ph::Params& params;
        int stages;
        double centre, octaves;
        ph::BarberPole pole;
    };

    struct InputCopy
    {
        float peak = 0.0f;
        double squares = 0.0;
        bool clipped = false;  // a sample was beyond the ceiling
    };

    // The loudest sample the road takes, +24 dBFS: louder ones are clipped to it on the way in.
    static constexpr float kInputCeiling = 16.0f;

    InputCopy copyInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples);
    void copyKey (const juce::AudioBuffer<float>& buffer, int numSamples);
    void controlUpdate (const Sweep& sweep);

    // The road at the rate it runs at, in place on the wet channels: the sample loop (its detectors
    // reading `detector`), then the output stage against the dry channels. Returns the peak of what
    // it wrote.
    float runRoad (float* wetL, float* wetR, const float* dryL, const float* dryR, ph::Detector detector,
                   int n, double drySquares, const ph::LoopConstants& constants, Sweep& sweep);

    // The same road at 2x or 4x on the work buffer: up-sampled, run, down-sampled. With `keyed` the
    // key buffer is up-sampled by the same filters for the detectors.
    void runOversampled (int n, bool keyed, const ph::LoopConstants& constants, Sweep& sweep);

    // Gain match, compare and output gain, in place on the wet channels; returns their peak.
    float applyOutputStage (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                            double drySquares, double wetSquares);

    // Everything that depends on the rate the road runs at: the host's rate times the quality's factor.
    void setQuality (int quality);

    // A quality change fades out, switches and fades back in; true while the output is faded.
    bool followQuality();

    // The part of the switch's ramp that is silent: coming back in, the hold before the fade.
    float switchHeld() const;

    // The host hears of a new latency on the message thread: the audio thread switches quality,
    // and setLatencySamples calls the host's listeners under a lock. The audio thread only asks
    // (lock-free); nothing runs until it does.
    std::atomic<int> latencyForHost { 0 };

    double hostSampleRate = 48000.0;
    double dspSampleRate = 48000.0;

    // Standard (0), 2x (1) or 4x (2): the quality the road runs at now.
    int activeQuality = 0;
    Oversampler oversampler;
    juce::AudioBuffer<float> overDry;  // the up-sampled input, for the compare and the gain match
    Oversampler keyOversampler;        // its up-sampling alone, for the key
    bool keyFollowed = false;          // whether the last block's detectors read the key
    juce::SmoothedValue<float> switchGain { 1.0f };

    // Per-sample glides of the loop (mix, ducking, barber weights) at the rate the road runs at: the
    // values Standard uses, or the same times at 2x/4x.
    double glide = 0.002, barberGlide = 0.02;
    int controlPeriod = ph::kControlPeriod;  // in samples at the rate the road runs at

    // The sample loop's state: the four cascades (A and B of both sides), envelopes, ducking and mix
    // smoothing, the barber-pole weights, the tone filters and the control clock.
    ph::LoopState engine;

    double lfoPhase = 0.0;
    double lfoPhase2 = 0.37;
    double envSmooth = 0.0;
    double randPrev[2] = { 0.5, 0.5 };
    double randNext[2] = { 0.3, 0.7 };
    std::uint32_t rngState = 1;
    bool firstUpdate = true;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> keyBuffer;  // the key bus, both sides, for the detectors

    juce::SmoothedValue<float> outputGain;
    juce::SmoothedValue<float> compareMix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gainMatchGain { 1.0f };
    double powerDry = 0.0;
    double powerWet = 0.0;
    double powerCoef = 0.0;
    bool inputClipped = false;  // this block's input went beyond the ceiling: the averages hold

    // The tree's raw (denormalised) value of every parameter, looked up once, and their defaults.
    std::atomic<float>* rawValues[params::count] = {};
    float rawDefaults[params::count] = {};

    // Last: gone first, so no call arrives while the rest is being destroyed.
    RealtimeAsyncUpdater latencyNews { [this] {
        setLatencySamples (latencyForHost.load (std::memory_order_relaxed));
    } };
    RealtimeAsyncUpdater editorWake { [this] {
        if (onEditorWake)
            onEditorWake();
    } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserProcessor)
};
